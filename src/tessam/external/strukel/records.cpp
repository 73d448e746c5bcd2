// The records that remote calls carry: points (_Point3D), circle arcs
// (CircleArc) and the instruction list that records the calls themselves.
#include "tessam/external/strukel/strukel.hpp"

namespace tessam::strukel {

// Appends to the stored list in place, so calls stay in the order they were recorded. Each entry
// is a (name, parameters) pair.
nb::object instruction_add_function(const Args& a) {
    get_own(a["self"], "_functions"_name).attr("append"_name)(nb::make_tuple(a["name"], a["parameters"]));
    return nb::none();
}

namespace {

void declare_point(ModuleBody& body) {
    ClassStatement cls(body, "_Point3D");
    // The signature converted the three coordinates before the body runs.
    cls.method("__init__", "(self, x: float, y: float, z: float)",
               [](const Args& a) { set_attributes(a, {"x", "y", "z"}); });
    // Calls `cls` rather than a fixed class, so a subclass gets its own type back. Only items 0, 1
    // and 2 are read: (1.0, 2.0, 0.5) gives x 1.0, y 2.0 and z 0.5.
    cls.class_method("from_tuple", "(cls, xyz: Tuple[float, float, float]) -> '_Point3D'", [](const Args& a) {
        nb::handle xyz = a["xyz"];
        nb::object x = xyz[nb::int_(0)], y = xyz[nb::int_(1)], z = xyz[nb::int_(2)];
        return a["cls"](x, y, z);
    });
    cls.method("serialize", "(self) -> dict", [](const Args& a) {
        nb::handle self = a["self"];
        nb::dict point;
        point["x"_name] = get_own(self, "x"_name);
        point["y"_name] = get_own(self, "y"_name);
        point["z"_name] = get_own(self, "z"_name);
        return point;
    });
    cls.finish();
}

void declare_circle_arc(ModuleBody& body) {
    ClassStatement cls(body, "CircleArc");
    // The tuples are stored as tuples; they become points only when `_serialize` runs. The normal
    // vector is not scaled to unit length.
    cls.method("__init__",
               "(self, center: Tuple[float, float, float], normal_vector: Tuple[float, float, float], "
               "alpha: float)",
               " Circular arc defined by its center, normal vector and angle. Used in various methods, in "
               "conjunction with\n"
               "        a start and end point.\n"
               "\n"
               "        :param center: (x, y, z) position [m] of the arc's center point.\n"
               "        :param normal_vector: (x, y, z) component [m] of the arc plane's normal vector.\n"
               "        :param alpha: signed angle [rad]. Positive angle is counterclockwise, from the start "
               "point.\n"
               "        ",
               [](const Args& a) { set_attributes(a, {"center", "normal_vector", "alpha"}); });
    cls.method("_serialize", "(self) -> dict", [](const Args& a) {
        nb::handle self = a["self"];
        nb::dict arc;
        // `_Point3D` is looked up among the module's globals at call time, not when the class is
        // declared. Each tuple then passes through a temporary point, so a center of (0.0, 0.0,
        // 3.0) becomes a dict with x 0.0, y 0.0 and z 3.0.
        nb::object from_tuple = a.global("_Point3D").attr("from_tuple"_name);
        arc["Center"_name] = from_tuple(get_own(self, "center"_name)).attr("serialize"_name)();
        from_tuple = a.global("_Point3D").attr("from_tuple"_name);
        arc["NormalVector"_name] = from_tuple(get_own(self, "normal_vector"_name)).attr("serialize"_name)();
        // The keys of this dict differ from the attribute names, and this one is spelled `Alfa`,
        // not `Alpha`. The signed angle goes out unchanged, in radians.
        arc["Alfa"_name] = get_own(self, "alpha"_name);
        return arc;
    });
    cls.finish();
}

void declare_instruction_list(ModuleBody& body) {
    ClassStatement cls(body, "_InstructionList");
    cls.method("__init__", "(self)", [](const Args& a) {
        // Functions and properties go into separate lists. Order is kept within each list, but not
        // between a function and a property recorded in turn.
        set_own(a["self"], "_functions"_name, nb::list());
        set_own(a["self"], "_properties"_name, nb::list());
    });
    cls.method("add_function", "(self, name: str, parameters: dict) -> None", instruction_add_function);
    cls.method("add_property", "(self, name: str, value: Any) -> None", [](const Args& a) {
        get_own(a["self"], "_properties"_name).attr("append"_name)(nb::make_tuple(a["name"], a["value"]));
    });
    cls.method("serialize", "(self) -> dict", [](const Args& a) {
        nb::dict record;
        // The record holds the stored lists themselves, not copies, so anything added after
        // `serialize` also shows up in a record returned earlier.
        record["Functions"_name] = get_own(a["self"], "_functions"_name);
        record["Properties"_name] = get_own(a["self"], "_properties"_name);
        return record;
    });
    cls.finish();
}

}  // namespace

void declare_records(ModuleBody& body) {
    declare_point(body);
    declare_circle_arc(body);
    declare_instruction_list(body);
}

}  // namespace tessam::strukel
