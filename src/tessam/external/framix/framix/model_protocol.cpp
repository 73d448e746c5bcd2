// Model's factory protocol: membership checks against the model's lists, id, name, construction and registration;
// and the factories that do more than a table entry says.
#include <array>
#include <cmath>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "tessam/external/framix/framix/model.hpp"

namespace tessam::framix {

using namespace nb::literals;

namespace {

// The most keywords a factory gives a constructor: a call's arguments are laid out on the stack.
constexpr std::size_t most_keywords = 28;

// A table entry as each call uses it: names interned and arguments found by position, once.
struct PreparedCheck {
    std::size_t argument;
    nb::handle list;
    std::size_t place;  // the list's among the checked lists
    const char* message;
    Mode mode;
};

struct Prepared {
    nb::handle cls;
    nb::handle list;
    std::size_t name, object_id;   // the arguments of those names, where the numbering reads them
    std::vector<PreparedCheck> checks;
    std::vector<nb::handle> keywords;        // the constructor's keywords, in order
    std::vector<std::size_t> sources;        // the argument each keyword takes
    std::vector<std::uint8_t> empty_when_false;  // a false collection reaches the constructor as a new empty list
    nb::handle names;                        // the keywords as a tuple
};

const Prepared& prepared(const Args& a, const Factory& f) {
    // Made on each entry's first call and kept for the process, like the interned names. Each on its own, never
    // changed once made: the reference a call holds while it runs an app's constructor and checks stays good
    // when that code makes another entry's.
    static auto* made = new std::unordered_map<const Factory*, const Prepared*>();
    if (auto found = made->find(&f); found != made->end()) return *found->second;
    auto position = [&](std::string_view argument) {
        const std::ptrdiff_t index = a.index(argument);
        if (index < 0) throw std::invalid_argument("a factory without the argument '" + std::string(argument) + "'");
        return static_cast<std::size_t>(index);
    };
    const bool named = f.numbering == Numbering::by_caller || f.numbering == Numbering::by_list;
    auto* p = new Prepared{interned(f.cls).release(), interned(f.list).release(),
                           named ? position("name") : 0, f.numbering == Numbering::by_caller ? position("object_id") : 0,
                           {}, {}, {}, {}, {}};
    for (const Check& c : f.checks) {
        if (!c.argument) break;
        if (c.list && checked_place(c.list) == unchecked)
            throw std::logic_error(std::string("a check against a list that is never checked: ") + c.list);
        p->checks.push_back({position(c.argument), c.list ? interned(c.list).release() : nb::handle(),
                             c.list ? checked_place(c.list) : unchecked, c.message, c.mode});
    }
    std::string_view rest(f.arguments);
    while (!rest.empty()) {
        const std::size_t end = rest.find(' ');
        // "keyword=argument" where the constructor names an argument otherwise.
        const std::string_view word = rest.substr(0, end);
        const std::size_t equals = word.find('=');
        const std::string keyword(word.substr(0, equals));
        const std::string_view argument = equals == std::string_view::npos ? word : word.substr(equals + 1);
        p->keywords.push_back(interned(keyword.c_str()).release());
        p->sources.push_back(position(argument));
        bool empty = false;
        for (const Check& c : f.checks) {
            if (!c.argument) break;
            if (c.mode == Mode::each_or_empty && keyword == c.argument) empty = true;
        }
        p->empty_when_false.push_back(empty);
        if (end == std::string_view::npos) break;
        rest.remove_prefix(end + 1);
    }
    if (p->keywords.size() > most_keywords) throw std::logic_error(std::string("too many keywords for ") + f.cls);
    nb::list names;
    for (nb::handle keyword : p->keywords) names.append(keyword);
    p->names = kept(nb::tuple(names));
    made->emplace(&f, p);
    return *p;
}

}  // namespace

// Appends a new object to a list.
void register_object(nb::handle self, nb::handle list, nb::handle object) {
    nb::object items = get_own(self, list);
    append(items, object);
}

std::size_t next_number(nb::handle self, nb::handle list) { return nb::len(get_own(self, list)) + 1; }

// A false name (None or empty) becomes the prefix followed by the id.
nb::object default_name(nb::handle name, const char* prefix, std::size_t id) {
    if (truthy(name)) return nb::borrow(name);
    return numbered_text(prefix, id);
}

namespace {

// `object` among the model's list, read now.
bool is_member(nb::handle self, nb::handle list, std::size_t place, nb::handle object) {
    nb::object items = get_own(self, list);
    return model_holds(self, place, items, object);
}

// Takes back the object that register_object appended last.
void take_back(nb::handle self, nb::handle list) { get_own(self, list).attr("pop"_name)(); }

// An edge is a plane and an edge number (any tuple), or an internal edge (anything else).
void check_edge(nb::handle self, nb::handle edge) {
    constexpr std::size_t planes = checked_place("_planes"), internal_edges = checked_place("_internal_edges");
    if (nb::isinstance<nb::tuple>(edge)) {
        nb::object plane = nb::borrow(edge)[nb::int_(0)];  // an empty tuple: IndexError, as indexing it does
        if (!is_member(self, "_planes"_name, planes, plane))
            raise_error(PyExc_ValueError, "Plane not defined in current model");
    } else if (!is_member(self, "_internal_edges"_name, internal_edges, edge)) {
        raise_error(PyExc_ValueError, "InternalEdge not defined in current model");
    }
}

// Each referenced object must be one this model made; a collection stops at its first stranger.
void check_members(nb::handle self, const Args& a, const Prepared& p) {
    for (const PreparedCheck& c : p.checks) {
        nb::handle value = a[c.argument];
        switch (c.mode) {
            case Mode::optional:
                if (!truthy(value)) continue;
                [[fallthrough]];
            case Mode::required:
                if (!is_member(self, c.list, c.place, value)) raise_error(PyExc_ValueError, c.message);
                break;
            case Mode::each_or_empty:
                if (!truthy(value)) continue;
                [[fallthrough]];
            case Mode::each:
                for (nb::handle item : iterate(value, "a collection of model objects is expected"))
                    if (!is_member(self, c.list, c.place, item)) raise_error(PyExc_ValueError, c.message);
                break;
            case Mode::edge:
                check_edge(self, value);
                break;
        }
    }
}

// The constructor's arguments: the id and the name (where the object has them), then its keywords, each the
// factory's argument of that name. A collection that may be left out reaches the constructor as a new empty
// list. `extra` keywords follow. The values are the call's own arguments, or ones made here and held.
class Arguments {
public:
    Arguments(const Args& a, const Prepared& p, std::initializer_list<std::pair<nb::handle, nb::object>> extra = {}) {
        // Two places for the id and the name, filled by make.
        count_ = 2;
        for (std::size_t i = 0; i < p.keywords.size(); ++i) {
            nb::handle value = a[p.sources[i]];
            if (p.empty_when_false[i] && !truthy(value)) hold(nb::list());
            else values_[count_++] = value;
        }
        if (extra.size() == 0) {
            names_ = nb::borrow(p.names);
            return;
        }
        nb::list names(p.names);
        for (const auto& [name, value] : extra) {
            hold(value);
            names.append(name);
        }
        names_ = nb::tuple(names);
    }

    // The last keyword's value, given once it is made.
    void set_last(nb::object value) {
        held_.push_back(value);
        values_[count_ - 1] = held_.back();
    }

    // `cls(*first, *keyword values, **names)` with `first` the id and the name, one of them, or neither.
    nb::object construct(nb::handle cls, std::initializer_list<nb::handle> first) {
        std::size_t start = 2 - first.size();
        for (std::size_t i = 0; nb::handle value : first) values_[start + i++] = value;
        return instantiate(cls, std::span<const nb::handle>(values_.data() + start, count_ - start), names_);
    }

private:
    void hold(nb::object value) {
        held_.push_back(value);
        values_[count_++] = held_.back();
    }

    std::array<nb::handle, most_keywords + 4> values_;  // the id, the name, the keywords, two extras
    std::size_t count_ = 0;
    std::vector<nb::object> held_;  // made here, alive while the call runs
    nb::object names_;              // a tuple of the keywords, in the order of their values
};

}  // namespace

// The module's current class of that name (a patched one is seen), by interned name. Without one, `a.global`
// gives the builtin or the interpreter's NameError.
nb::object module_class(const Args& a, nb::handle key, const char* name) {
    if (nb::object found = find_item(a.globals(), key)) return found;
    return a.global(name);
}

namespace {

// The steps after the checks: the id, the name, the object, its registration.
nb::object make(const Args& a, const Factory& f, const Prepared& p, Arguments& arguments) {
    nb::handle self = a[0];
    nb::object cls = module_class(a, p.cls, f.cls);
    nb::object made;
    switch (f.numbering) {
        case Numbering::by_list:
        case Numbering::fixed_name: {
            const std::size_t number = next_number(self, p.list);
            nb::object id = nb::int_(number);
            nb::object name = f.numbering == Numbering::fixed_name ? numbered_text(f.prefix, number)
                              : f.prefix                           ? default_name(a[p.name], f.prefix, number)
                                                                   : nb::borrow(a[p.name]);
            made = arguments.construct(cls, {id, name});
            break;
        }
        case Numbering::by_caller:
            made = arguments.construct(cls, {a[p.object_id], a[p.name]});
            break;
        case Numbering::none:
            made = arguments.construct(cls, {});
            break;
    }
    register_object(self, p.list, made);
    return made;
}

// A vector's or node's coordinate, added as Python adds numbers (a text is no number).
double component(nb::handle vector, const char* name) { return real_number(get_own(vector, interned(name))); }

}  // namespace

nb::object model_factory(const Args& a) {
    const Factory& f = a.constant<Factory>();
    const Prepared& p = prepared(a, f);
    check_members(a[0], a, p);
    Arguments arguments(a, p);
    return make(a, f, p, arguments);
}

// Only the two parts the model document has a key for; any other would be dropped from it.
nb::object model_update_concrete_material(const Args& a) {
    nb::object parts = a.global("Concrete").attr("ECPart"_name);
    nb::handle part = a["part"];
    if (!part.equal(parts.attr("GENERAL"_name)) && !part.equal(parts.attr("BRIDGES"_name)))
        raise_error(PyExc_ValueError, message("Concrete part '{}' is not a valid option", part));
    return model_factory(a);
}

// The vertex node lies on the circle, half the diameter from the centre. Its direction is axis x (1, 0, 0),
// or (0, 1, 0) where that product is zero. Made through create_node; taken back when the plane is refused.
nb::object model_create_circular_plane(const Args& a) {
    const Factory& f = a.constant<Factory>();
    const Prepared& p = prepared(a, f);
    nb::handle self = a[0];
    check_members(self, a, p);

    nb::handle axis = a["axis"];
    nb::object vector = axis.is_none()                   ? a.global("Vector")(0, 0, 1)
                        : nb::isinstance<nb::tuple>(axis) ? call(a.global("Vector"), nb::borrow<nb::tuple>(axis), nb::dict())
                                                          : nb::borrow(axis);
    const double ax = component(vector, "x"), ay = component(vector, "y"), az = component(vector, "z");
    double dy = az, dz = -ay;  // axis x (1, 0, 0) = (0, az, -ay)
    if (dy == 0.0 && dz == 0.0) dy = 1.0;
    const double length = std::hypot(dy, dz), radius = real_number(a["diameter"]) * 0.5;
    const double ry = dy / length * radius, rz = dz / length * radius;
    nb::handle center = a["center_node"];
    const double cx = component(center, "x"), cy = component(center, "y"), cz = component(center, "z");

    // The vertex's name, made before anything else: a name that is no text is the interpreter's TypeError.
    nb::object vertex_name = get_own(center, "name"_name) + nb::str("_vertex");
    Arguments arguments(a, p, {{"axis"_name, nb::make_tuple(cx + ax, cy + ay, cz + az)},
                               {"vertex_node"_name, nb::none()}});
    nb::object vertex = self.attr("create_node"_name)(vertex_name, cx, cy + ry, cz + rz);
    arguments.set_last(vertex);
    try {
        return make(a, f, p, arguments);
    } catch (nb::python_error&) {
        take_back(self, "_nodes"_name);  // a refused call leaves the model as it was
        throw;
    }
}

}  // namespace tessam::framix
