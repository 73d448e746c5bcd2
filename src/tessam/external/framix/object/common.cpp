// What the class statements and bodies of the structural object module share.
#include "tessam/external/framix/object/object.hpp"

#include <cctype>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_set>

namespace tessam::framix_object {

const char* const FREEDOM_DOC =
    "- **FREE** - The support is free in the direction: it imposes no constraint there.\n"
    "- **RIGID** - The support is fully rigid in the direction.\n"
    "- **FLEXIBLE** - The support is flexible (elastic) in the direction; the user has to give the stiffness.";
const char* const CDEF_BEAM_DOC =
    "- **ABSOLUTE** - absolute: the coordinate must lie between 0 and the length of the beam\n"
    "- **RELATIVE** - relative: the coordinate must lie between 0 and 1";
const char* const ORIGIN_BEAM_DOC =
    "- **FROM_START** - the position is measured from the beginning of the beam\n"
    "- **FROM_END** - the position is measured from the end of the beam";
const char* const CDEF_EDGE_DOC =
    "- **ABSOLUTE** - absolute: the coordinate must lie between 0 and the length of the plane edge\n"
    "- **RELATIVE** - relative: the coordinate must lie between 0 and 1";
const char* const ORIGIN_EDGE_DOC =
    "- **FROM_START** - the position is measured from the beginning of the plane edge\n"
    "- **FROM_END** - the position is measured from the end of the plane edge";

namespace {

// The enumeration classes the module made, which live as long as it does.
std::unordered_set<const void*> own_enumerations;

}  // namespace

// The member list is split at whitespace and numbered by a running counter that starts at 0 and
// that "NAME=n" resets. "CAT_H SNOW WIND=11 TEMPERATURE" continues from WIND with 12. The classes
// become attributes of the owner's class statement, so this has to run before the owner is
// finished.
void enumerations(ClassStatement& owner, std::initializer_list<Enumeration> list) {
    nb::object base = nb::module_::import_("enum").attr("Enum"_name);
    for (const Enumeration& e : list) {
        ClassStatement cls(owner, e.name, {base});
        if (e.doc) cls.doc(e.doc);
        long next = 0;
        std::string_view rest = e.members;
        while (true) {
            while (!rest.empty() && std::isspace(static_cast<unsigned char>(rest.front()))) rest.remove_prefix(1);
            if (rest.empty()) break;
            std::size_t end = 0;
            while (end < rest.size() && !std::isspace(static_cast<unsigned char>(rest[end]))) ++end;
            std::string_view item = rest.substr(0, end);
            rest.remove_prefix(end);
            std::string name(item);
            if (const auto equals = item.find('='); equals != std::string_view::npos) {
                name = std::string(item.substr(0, equals));
                next = std::stol(std::string(item.substr(equals + 1)));
            }
            cls.attribute(name.c_str(), nb::int_(next));
            ++next;
        }
        // The set keeps bare addresses and takes no reference. An entry is meaningful just as long
        // as its class is alive, which value_of relies on when it compares types.
        own_enumerations.insert(cls.finish().ptr());
    }
}

bool bases_own(const Args& a, std::initializer_list<Body::Function> chain) noexcept {
    return a.super_runs("__init__"_name, chain);
}

nb::object base_init(const Args& a) { return a.super().attr("__init__"_name); }

nb::object framix_object_init(const Args& a) {
    set_attributes(a, {"_object_id", "_name"});
    return nb::none();
}

void store_id_and_name(nb::handle self, nb::handle object_id, nb::handle name) {
    set_own(self, "_object_id"_name, object_id);
    set_own(self, "_name"_name, name);
}

// When the chain matches, the two stores are made directly; otherwise the base's `__init__` is
// really called through super(). Both routes have to leave the same attributes behind, so a change
// to framix_object_init belongs here too.
void keep_id_and_name(const Args& a, nb::handle object_id, nb::handle name) {
    if (bases_own(a, {framix_object_init})) store_id_and_name(a[0], object_id, name);
    else base_init(a)(object_id, name);
}

void keep_id_and_name(const Args& a) {
    if (bases_own(a, {framix_object_init})) set_attributes(a, {"_object_id", "_name"});
    else base_init(a)(a["object_id"], a["name"]);
}

// The list must start with "_object_id" and "_name". On the super() route the base stores those
// two and subspan(2) leaves the rest: of {"_object_id", "_name", "material"} just "material" is
// set here. A list shorter than two would break subspan.
void keep_with_id_and_name(const Args& a, std::initializer_list<const char*> names) {
    const std::span<const char* const> all(names.begin(), names.size());
    if (bases_own(a, {framix_object_init})) return set_attributes(a, all);
    base_init(a)(a["object_id"], a["name"]);
    set_attributes(a, all.subspan(2));
}

// An nb::dict is a reference, so the entries are not copied: a later change to them shows in the
// piece.
nb::dict piece(nb::handle class_name, nb::dict entries) {
    nb::dict outer;
    outer[class_name] = entries;
    return outer;
}

nb::dict id_and_name(nb::handle self) {
    nb::dict entries;
    entries["object_id"_name] = get_own(self, "_object_id"_name);
    entries["name"_name] = get_own(self, "_name"_name);
    return entries;
}

std::vector<nb::handle> interned_names(std::span<const char* const> names) {
    std::vector<nb::handle> made;
    for (const char* name : names) made.push_back(interned(name));
    return made;
}

// Members of the module's own enumerations are recognised by their exact type. Other objects go
// through the ordinary `value` attribute.
nb::object value_of(nb::handle member) {
    // Their `value` only gives `_value_` back, through a descriptor and a call.
    if (own_enumerations.contains(member.type().ptr())) return get_own(member, "_value_"_name);
    return get_own(member, "value"_name);
}

nb::list ids_of(nb::handle items) {
    nb::list ids;
    if (is_exactly<nb::list>(items)) {
        // By index to the list's current end, as its iterator reads it.
        nb::list list = nb::borrow<nb::list>(items);
        // The size is read again on each pass because id_of may run Python code that changes the
        // list. The nb::object holds its own reference, so the item outlives its removal from the
        // list.
        for (std::size_t i = 0; i < list.size(); ++i) ids.append(id_of(nb::object(list[i])));
        return ids;
    }
    for (nb::handle item : items) ids.append(id_of(item));
    return ids;
}

// The test is for None, not for truth, so 0.0 and an empty string are still written.
void put_present(nb::dict entries, nb::handle key, nb::handle value) {
    if (!value.is_none()) entries[key] = value;
}

void put_present_id(nb::dict entries, nb::handle key, nb::handle reference) {
    if (!reference.is_none()) entries[key] = id_of(reference);
}

void put_present_value(nb::dict entries, nb::handle key, nb::handle member) {
    if (!member.is_none()) entries[key] = value_of(member);
}

// Lists are copied at every depth, while other values, tuples and dicts included, are returned as
// the same object. [[1, 2], 3] gives a new outer and a new inner list.
nb::object plain_copy(nb::handle value) {
    if (!nb::isinstance<nb::list>(value)) return nb::borrow(value);
    RecursionGuard guard(" while copying a list of a piece");
    nb::list copy;
    for (nb::handle item : value) copy.append(plain_copy(item));
    return copy;
}

bool is_numbered_edge(nb::handle edge) { return nb::isinstance<nb::tuple>(edge); }

// A numbered edge's items are read as the interpreter indexes a sequence: a
// short tuple is an IndexError.
nb::object edge_plane(nb::handle edge) {
    return is_numbered_edge(edge) ? nb::object(edge[0]) : nb::object(get_own(edge, "plane"_name));
}

// Edge numbers count from 1, and a plane has as many edges as corner nodes: with four nodes, 1 to
// 4 pass and 0 and 5 raise. An edge that is no tuple is not checked. With polygons_only, a plane
// without corner nodes accepts whatever number it is given.
void check_edge_number(nb::handle edge, bool polygons_only) {
    if (!is_numbered_edge(edge)) return;
    nb::object plane = edge[0];
    const std::size_t edges = nb::len(nb::object(get_own(plane, "corner_nodes"_name)));
    if (polygons_only && edges == 0) return;
    nb::object number = edge[1];
    if (!(nb::int_(0) < number && number <= nb::int_(edges)))
        raise_error(PyExc_ValueError, message("edge must be between 1 and number of edges on plane ({}).", edges));
}

// With plane id 7 and edge 2 this gives (7, 2) or [7, 2]. The number is copied unchecked; its
// range is the business of check_edge_number.
nb::object edge_entry(nb::handle edge, bool as_tuple) {
    if (!is_numbered_edge(edge)) return id_of(edge);
    nb::object plane_id = id_of(edge[0]);
    nb::object number = edge[1];
    if (as_tuple) return nb::make_tuple(plane_id, number);
    nb::list entry;
    entry.append(plane_id);
    entry.append(number);
    return entry;
}

// The caller passes its own ABSOLUTE member. A c_def of None or RELATIVE asks for no positions,
// and a position of 0.0 counts as set.
void check_positions(nb::handle c_def, nb::handle absolute, nb::handle position_x1, nb::handle position_x2) {
    if (c_def.equal(absolute) && (position_x1.is_none() || position_x2.is_none()))
        raise_error(PyExc_ValueError, message("position_x1 and position_x2 must be set if c_def = {}", c_def));
}

}  // namespace tessam::framix_object
