// What the instruction-list module's bodies share: nested enumerations, point
// records, recording, ids, names, and the test that an object belongs to the
// interface's model.
#include "tessam/external/strukel/strukel.hpp"

#include <cstdint>
#include <algorithm>
#include <vector>

namespace tessam::strukel {

void enumeration(ModuleBody& body, ClassStatement& owner, const char* name, const char* doc, Members members) {
    ClassStatement cls(owner, name, {body["Enum"]});
    if (doc) cls.doc(doc);
    for (const auto& [member, value] : members) cls.attribute(member, nb::int_(value));
    cls.finish();
}

nb::object not_implemented(const Args&) { raise_error(PyExc_NotImplementedError); }

nb::handle zero_float() {
    // One 0.0 for every record that writes it, as a constant of Python code is one.
    static const nb::handle zero = kept(nb::float_(0.0));
    return zero;
}

nb::dict point_record(double x, double y, double z) {
    static const DictKeys keys{"x", "y", "z"};
    return keys.make({nb::float_(x), nb::float_(y), nb::float_(z)});
}

nb::dict point_record(nb::handle xyz) {
    // All three items are read and converted before the record exists, as the
    // point's constructor converts all three before storing one.
    const double x = real_number(xyz[nb::int_(0)]);
    const double y = real_number(xyz[nb::int_(1)]);
    const double z = real_number(xyz[nb::int_(2)]);
    return point_record(x, y, z);
}

nb::dict zero_point() {
    static const DictKeys keys{"x", "y", "z"};
    const nb::handle zero = zero_float();
    return keys.make({zero, zero, zero});
}

nb::object id_of(nb::handle object) { return get_through(object, "id"_name, object_id, "_id"_name); }

void record_call(nb::handle self, nb::handle name, nb::handle parameters) {
    // add_function with a name and a dictionary the interface built: the pair
    // goes to the end of the list's function calls.
    nb::object instructions = get_own(self, "_instructions"_name);
    append(get_own(instructions, "_functions"_name), nb::make_tuple(name, parameters));
}

nb::int_ next_id(nb::handle self) { return nb::int_(nb::len(get_own(self, "_objects"_name)) + 1); }

nb::object keep(nb::handle self, nb::handle item) {
    append(get_own(self, "_objects"_name), item);
    return nb::borrow(item);
}

nb::object effective_name(const Args& a, nb::handle self, nb::handle name, nb::handle id, const char* opening) {
    nb::object chosen = (!name.is_none() && truthy(name)) ? nb::borrow(name) : nb::object(nb::str(id));
    for (nb::handle object : get_own(self, "_objects"_name)) {
        if (get_own(object, "name"_name).equal(chosen))
            raise_error(a.global("ModelError"), message("{}{}' already exists", opening, chosen));
    }
    return chosen;
}

namespace {

// `getattr(self, "_model", None)`: an interface made outside a model has none.
nb::object model_of(nb::handle self) {
    try {
        return get_own(self, "_model"_name);
    } catch (nb::python_error& e) {
        if (!e.matches(PyExc_AttributeError)) throw;
        return nb::none();
    }
}

// Whether a family's object list holds `object` at the place its id names.
bool held_at(nb::handle objects, nb::handle id, nb::handle object) {
    if (!is_exactly<nb::int_>(id)) return false;
    const long long index = to_long_long(id) - 1;
    if (is_exactly<nb::list>(objects)) {
        // Read by place: nothing runs between the length and the item.
        nb::list list = nb::borrow<nb::list>(objects);
        return index >= 0 && index < static_cast<long long>(list.size()) &&
               nb::handle(list[static_cast<std::size_t>(index)]).is(object);
    }
    if (index < 0 || index >= static_cast<long long>(nb::len(objects))) return false;
    return objects[nb::int_(index)].is(object);
}

}  // namespace

nb::object owned_id(const Args& a, nb::handle self, nb::handle object, nb::handle family, const char* what) {
    nb::object id = id_of(object);
    nb::object model = model_of(self);
    if (model.is_none()) return id;
    if (!held_at(get_own(get_own(model, family), "_objects"_name), id, object))
        raise_error(a.global("ModelError"), message("{} is not part of this model", what));
    return id;
}

nb::object owned_id(const Args& a, nb::handle self, nb::handle object, const char* family, const char* what) {
    return owned_id(a, self, object, interned(family), what);
}

nb::object owned_member_id(const Args& a, nb::handle self, nb::handle member) {
    nb::object id = id_of(member);
    nb::object model = model_of(self);
    if (model.is_none()) return id;
    nb::object line = nb::getattr(member, "_line"_name, nb::none());
    if (line.is_none() || !held_at(get_own(get_own(model, "_lines"_name), "_objects"_name), id, line))
        raise_error(a.global("ModelError"), "member is not part of this model");
    return id;
}


// --- The end-node index of a line family's member map.
//
// The member at a node is the one member of the map whose line starts or ends
// there, counted over the ends of every member in the map's order. The index
// holds that count and the first place for each node of the map it was made
// for, and serves while the map is unchanged since (its change tag) and each
// class of its lines still gives its ends by Line's own properties; an app's
// change to the map, a class of lines of its own or a property assigned over
// Line's brings the scan back. The line and node attributes of members and
// lines are the module's own: only their properties are asked again. One
// index serves the map last asked, the model an app is building.

namespace {

struct EndIndex {
    const void* members = nullptr;  // the map, by address: the tag tells it is still the same
    std::uint64_t tag = 0;          // 0: no index
    std::vector<nb::handle> order;  // the map's members, held by the map while its tag holds
    std::vector<nb::handle> pending;  // members of the map not read yet, in its order (held by it too)
    std::vector<nb::object> line_classes;
    // Each node, by address (the map's lines hold the nodes), with how often it
    // is an end and the place of its first occurrence among the ends: an open
    // table of a power-of-two size, at most three quarters full. A map of more
    // members than the places count is scanned.
    struct Ends {
        const void* node = nullptr;
        std::uint32_t count = 0, position = 0;
    };
    std::vector<Ends> ends;
    std::size_t used = 0;

    static std::size_t slot_of(const void* node, std::size_t mask) {
        return (reinterpret_cast<std::uintptr_t>(node) >> 4) * 0x9E3779B97F4A7C15u >> 20 & mask;
    }
    const Ends* find(const void* node) const {
        if (ends.empty()) return nullptr;
        const std::size_t mask = ends.size() - 1;
        for (std::size_t i = slot_of(node, mask);; i = (i + 1) & mask) {
            if (ends[i].node == node) return &ends[i];
            if (!ends[i].node) return nullptr;
        }
    }
    Ends& place(const void* node) {
        if ((used + 1) * 4 > ends.size() * 3) {
            std::vector<Ends> old(std::max<std::size_t>(64, ends.size() * 2));
            old.swap(ends);
            used = 0;
            for (const Ends& entry : old)
                if (entry.node) place(entry.node) = entry;
        }
        const std::size_t mask = ends.size() - 1;
        std::size_t i = slot_of(node, mask);
        while (ends[i].node && ends[i].node != node) i = (i + 1) & mask;
        if (!ends[i].node) {
            ends[i].node = node;
            ++used;
        }
        return ends[i];
    }

    void clear() {
        tag = 0;
        members = nullptr;
        order.clear();
        pending.clear();
        line_classes.clear();
        ends.clear();
        used = 0;
    }
    bool holds_for(nb::handle map) const {
        if (tag == 0 || members != map.ptr() || dict_tag(map) != tag) return false;
        for (const nb::object& cls : line_classes)
            if (!property_runs(cls, "start_node"_name, line_start_node) ||
                !property_runs(cls, "end_node"_name, line_end_node))
                return false;
        return true;
    }
    // The ends of one more member, at the end of the map's order. False where a
    // line's ends are not Line's own properties.
    bool add(nb::handle member) {
        nb::object line = get_own(member, "_line"_name);
        nb::handle cls = line.type();
        bool known = false;
        for (const nb::object& seen : line_classes) known = known || seen.is(cls);
        if (!known) {
            if (!property_runs(cls, "start_node"_name, line_start_node) ||
                !property_runs(cls, "end_node"_name, line_end_node))
                return false;
            line_classes.push_back(nb::borrow(cls));
        }
        const std::size_t first = order.size() * 2;
        if (first + 2 > UINT32_MAX) return false;
        order.push_back(member);
        nb::object start = get_own(line, "_node1"_name), finish = get_own(line, "_node2"_name);
        std::size_t position = first;
        for (nb::handle end : {nb::handle(start), nb::handle(finish)}) {
            Ends& at = place(end.ptr());
            if (at.count++ == 0) at.position = static_cast<std::uint32_t>(position);
            ++position;
        }
        return true;
    }
};

// Never destroyed: it may hold classes when the interpreter is gone.
EndIndex& end_index = *new EndIndex;
// While the members defined since the last question are read.
bool reading = false;

}  // namespace

NodeMember member_at_node(nb::handle map) {
    // A question asked from inside the reads below (an app's code) is answered
    // by the scan: the index is half made.
    if (reading) return {};
    if (!end_index.holds_for(map)) {
        end_index.clear();
        const std::uint64_t tag = dict_tag(map);
        if (tag == 0) return {};
        for (nb::handle member : new_list(map.attr("values"_name)())) end_index.pending.push_back(member);
        end_index.members = map.ptr();
        end_index.tag = tag;
    }
    // The members defined since the last question are read now, as the scan
    // reads them; the tag was taken before, so a change made meanwhile leaves
    // the index unused. They are held here while they are read: a read may
    // run code that changes the map.
    std::vector<nb::object> pending;
    pending.reserve(end_index.pending.size());
    for (nb::handle member : end_index.pending) pending.push_back(nb::borrow(member));
    end_index.pending.clear();
    reading = true;
    try {
        for (const nb::object& member : pending) {
            if (!end_index.add(member)) {
                reading = false;
                end_index.clear();
                return {};
            }
        }
    } catch (...) {
        reading = false;
        end_index.clear();
        throw;
    }
    reading = false;
    if (!end_index.holds_for(map)) {
        end_index.clear();
        return {};
    }
    return {true, &end_index};
}

std::size_t NodeMember::count(nb::handle node) const {
    const EndIndex::Ends* found = static_cast<const EndIndex*>(index)->find(node.ptr());
    return found ? found->count : 0;
}

nb::object NodeMember::member(nb::handle node) const {
    const EndIndex& at = *static_cast<const EndIndex*>(index);
    return nb::borrow(at.order[at.find(node.ptr())->position / 2]);
}

void member_defined(nb::handle map, nb::handle key, std::uint64_t tag_before, std::size_t size_before,
                    nb::handle member) {
    // Only a new key, stored last in the map's order, extends the index; a line
    // defined again replaces its member in place, and the index is made again.
    // An int key's store runs no code that could change the map besides.
    if (reading) {  // defined by an app's code amid the reads of a question
        end_index.clear();
        return;
    }
    if (tag_before != 0 && size_before == 0) {
        // The first member of a map: the index of the empty map it was is empty.
        end_index.clear();
        end_index.members = map.ptr();
        end_index.tag = tag_before;
    }
    if (tag_before == 0 || !is_exactly<nb::int_>(key) || end_index.tag != tag_before || end_index.members != map.ptr() ||
        nb::len(map) != size_before + 1) {
        end_index.clear();
        return;
    }
    end_index.tag = dict_tag(map);
    // Its line and ends are read now, while they are at hand, where those reads
    // run no code; else the next question reads them, as the scan would.
    if (end_index.pending.empty() && reads_plainly(member.type(), "_line"_name)) {
        try {
            nb::object line = get_own(member, "_line"_name);
            if (reads_plainly(line.type(), "_node1"_name) && reads_plainly(line.type(), "_node2"_name)) {
                if (!end_index.add(member)) end_index.clear();
                return;
            }
        } catch (nb::python_error&) {
            // An attribute missing: the question will meet it as the scan does.
            end_index.clear();
            return;
        }
    }
    end_index.pending.push_back(member);
}

}  // namespace tessam::strukel
