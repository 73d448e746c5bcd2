// The factory protocol of Model: membership checks against identity sets, the id, the name, construction and
// registration; and the factories that do more than one table entry says.
#include <cmath>
#include <cstdint>

#include "tessam/external/framix/framix/model.hpp"

namespace tessam::framix {

using namespace nb::literals;

namespace {

// Beside each list, the set of its objects' identities: a membership check costs the same in a model of any size.
nb::handle known_sets(nb::handle self) { return self.attr("_known"_name); }

nb::object identity(nb::handle object) { return nb::int_(reinterpret_cast<std::uintptr_t>(object.ptr())); }

bool is_member(nb::handle self, const char* list, nb::handle object) {
    return contains(nb::borrow(known_sets(self))[interned(list)], identity(object));
}

// Appends a new object to a list and its identity to the list's set.
void register_object(nb::handle self, const char* list, nb::handle object) {
    nb::list(self.attr(interned(list))).append(object);
    nb::set(nb::borrow(known_sets(self))[interned(list)]).add(identity(object));
}

// Takes back the object that register_object appended last.
void take_back(nb::handle self, const char* list, nb::handle object) {
    nb::list items = self.attr(interned(list));
    items.attr("pop")();
    nb::set(nb::borrow(known_sets(self))[interned(list)]).discard(identity(object));
}

nb::object next_id(nb::handle self, const char* list) { return nb::int_(nb::len(nb::object(self.attr(interned(list)))) + 1); }

// A false name (None or empty) becomes the prefix followed by the id.
nb::object default_name(nb::handle name, const char* prefix, nb::handle id) {
    if (truthy(name)) return nb::borrow(name);
    return message("{}{}", prefix, id);
}

// An edge is a plane and an edge number (any tuple) or an internal edge (anything else).
void check_edge(nb::handle self, nb::handle edge) {
    if (nb::isinstance<nb::tuple>(edge)) {
        nb::object plane = nb::borrow(edge)[nb::int_(0)];  // an empty tuple: IndexError, as indexing it does
        if (!is_member(self, "_planes", plane)) raise_error(PyExc_ValueError, "Plane not defined in current model");
    } else if (!is_member(self, "_internal_edges", edge)) {
        raise_error(PyExc_ValueError, "InternalEdge not defined in current model");
    }
}

// Each referenced object must be one this model made; a collection stops at its first stranger.
void check_members(nb::handle self, const Args& a, const Factory& f) {
    for (const Check& c : f.checks) {
        if (!c.argument) break;
        nb::handle value = a[c.argument];
        switch (c.mode) {
            case Mode::optional:
                if (!truthy(value)) continue;
                [[fallthrough]];
            case Mode::required:
                if (!is_member(self, c.list, value)) raise_error(PyExc_ValueError, c.message);
                break;
            case Mode::each_or_empty:
                if (!truthy(value)) continue;
                [[fallthrough]];
            case Mode::each:
                for (nb::handle item : iterate(value, "a collection of model objects is expected"))
                    if (!is_member(self, c.list, item)) raise_error(PyExc_ValueError, c.message);
                break;
            case Mode::edge:
                check_edge(self, value);
                break;
        }
    }
}

// The constructor's keyword arguments, each the factory's argument of the same name; a collection that may be
// left out reaches the constructor as a new empty list.
nb::dict constructor_keywords(const Args& a, const Factory& f) {
    nb::dict keywords;
    std::string_view rest(f.arguments);
    while (!rest.empty()) {
        std::size_t end = rest.find(' ');
        // "keyword=argument" where the constructor names an argument otherwise.
        std::string_view word = rest.substr(0, end);
        std::size_t equals = word.find('=');
        std::string keyword(word.substr(0, equals));
        std::string argument(equals == std::string_view::npos ? word : word.substr(equals + 1));
        keywords[interned(keyword.c_str())] = a[argument];
        if (end == std::string_view::npos) break;
        rest.remove_prefix(end + 1);
    }
    for (const Check& c : f.checks) {
        if (!c.argument) break;
        if (c.mode == Mode::each_or_empty && !truthy(a[c.argument])) keywords[interned(c.argument)] = nb::list();
    }
    return keywords;
}

// The id, the name, the object and its registration: the steps after the checks.
nb::object make(const Args& a, const Factory& f, nb::dict keywords) {
    nb::handle self = a[0];
    nb::object cls = a.global(f.cls);
    nb::object made;
    switch (f.numbering) {
        case Numbering::by_list:
        case Numbering::fixed_name: {
            nb::object id = next_id(self, f.list);
            nb::object name = f.numbering == Numbering::fixed_name ? nb::object(message("{}{}", f.prefix, id))
                              : f.prefix                           ? default_name(a["name"], f.prefix, id)
                                                                   : nb::borrow(a["name"]);
            made = call(cls, nb::make_tuple(id, name), keywords);
            break;
        }
        case Numbering::by_caller:
            made = call(cls, nb::make_tuple(a["object_id"], a["name"]), keywords);
            break;
        case Numbering::none:
            made = call(cls, nb::tuple(), keywords);
            break;
    }
    register_object(self, f.list, made);
    return made;
}

// A coordinate of a vector or node, added as Python adds numbers (a text is no number).
double component(nb::handle vector, const char* name) { return real_number(vector.attr(interned(name))); }

}  // namespace

nb::object model_factory(const Args& a) {
    const Factory& f = a.constant<Factory>();
    check_members(a[0], a, f);
    return make(a, f, constructor_keywords(a, f));
}

// Only the two parts the model document has a key for: any other would be dropped from the document.
nb::object model_update_concrete_material(const Args& a) {
    nb::object parts = a.global("Concrete").attr("ECPart"_name);
    nb::handle part = a["part"];
    if (!part.equal(parts.attr("GENERAL"_name)) && !part.equal(parts.attr("BRIDGES"_name)))
        raise_error(PyExc_ValueError, message("Concrete part '{}' is not a valid option", part));
    return model_factory(a);
}

// The vertex node lies on the circle, the diameter's half from the centre, in the direction axis x (1, 0, 0), or
// (0, 1, 0) where that product is zero. It is made through create_node and taken back when the plane is refused.
nb::object model_create_circular_plane(const Args& a) {
    const Factory& f = a.constant<Factory>();
    nb::handle self = a[0];
    check_members(self, a, f);

    nb::handle axis = a["axis"];
    nb::object vector = axis.is_none()                   ? a.global("Vector")(0, 0, 1)
                        : nb::isinstance<nb::tuple>(axis) ? call(a.global("Vector"), nb::borrow<nb::tuple>(axis), nb::dict())
                                                          : nb::borrow(axis);
    const double ax = component(vector, "x"), ay = component(vector, "y"), az = component(vector, "z");
    double dy = az, dz = -ay;  // axis x (1, 0, 0) = (0, az, -ay)
    if (dy == 0.0 && dz == 0.0) dy = 1.0;
    const double length = std::hypot(dy, dz), radius = nb::cast<double>(a["diameter"]) * 0.5;
    const double ry = dy / length * radius, rz = dz / length * radius;
    nb::handle center = a["center_node"];
    const double cx = component(center, "x"), cy = component(center, "y"), cz = component(center, "z");

    nb::object center_name = center.attr("name"_name);
    if (!nb::isinstance<nb::str>(center_name))
        raise_error(PyExc_TypeError, message("unsupported operand type(s) for +: '{}' and 'str'", type_name_of(center_name)));
    nb::dict keywords = constructor_keywords(a, f);
    keywords["axis"_name] = nb::make_tuple(cx + ax, cy + ay, cz + az);
    nb::object vertex = self.attr("create_node"_name)(center_name + nb::str("_vertex"), cx, cy + ry, cz + rz);
    keywords["vertex_node"_name] = vertex;
    try {
        return make(a, f, keywords);
    } catch (nb::python_error&) {
        take_back(self, "_nodes", vertex);  // a refused call leaves the model as it was
        throw;
    }
}

nb::object model_create_layer(const Args& a) {
    nb::handle self = a[0];
    nb::dict layers = self.attr("_layers"_name);
    nb::object id = nb::int_(nb::len(layers) + 1);
    nb::object name = default_name(a["name"], "Layer", id);
    if (contains(layers, name))
        raise_error(PyExc_ValueError, message("Layer '{}' already exists in current model.", name));
    nb::object layer = a.global("Layer")(id, name, a["comment"], a["structural_model_only"], a["current_used_activity"]);
    layers[name] = layer;
    nb::set(nb::borrow(known_sets(self))["_layers"_name]).add(identity(layer));
    return layer;
}

nb::object model_create_node(const Args& a) {
    nb::handle self = a[0];
    nb::object node = a.global("Node")(next_id(self, "_nodes"), a["name"], a["x"], a["y"], a["z"]);
    register_object(self, "_nodes", node);
    return node;
}

}  // namespace tessam::framix
