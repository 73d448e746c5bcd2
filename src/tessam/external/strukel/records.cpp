// The records that remote calls carry: points (_Point3D), circle arcs
// (CircleArc) and the instruction list that records the calls themselves.
#include "tessam/external/strukel/strukel.hpp"

namespace tessam::strukel {

namespace {

// --- _Point3D

nb::object point_init(const Args& a) {
    // The signature converted the three coordinates before the body runs.
    set_attributes(a, {"x", "y", "z"});
    return nb::none();
}

nb::object point_from_tuple(const Args& a) {
    nb::handle xyz = a["xyz"];
    return a["cls"](xyz[nb::int_(0)], xyz[nb::int_(1)], xyz[nb::int_(2)]);
}

nb::object point_serialize(const Args& a) {
    nb::handle self = a["self"];
    nb::dict point;
    point["x"_name] = self.attr("x"_name);
    point["y"_name] = self.attr("y"_name);
    point["z"_name] = self.attr("z"_name);
    return point;
}

// --- CircleArc

nb::object arc_init(const Args& a) {
    set_attributes(a, {"center", "normal_vector", "alpha"});
    return nb::none();
}

nb::object arc_serialize(const Args& a) {
    nb::handle self = a["self"];
    nb::object point = a.global("_Point3D");
    nb::dict arc;
    arc["Center"_name] = point.attr("from_tuple"_name)(self.attr("center"_name)).attr("serialize"_name)();
    arc["NormalVector"_name] = point.attr("from_tuple"_name)(self.attr("normal_vector"_name)).attr("serialize"_name)();
    arc["Alfa"_name] = self.attr("alpha"_name);
    return arc;
}

// --- _InstructionList

nb::object instructions_init(const Args& a) {
    nb::setattr(a["self"], "_functions"_name, nb::list());
    nb::setattr(a["self"], "_properties"_name, nb::list());
    return nb::none();
}

nb::object instructions_add_function(const Args& a) {
    a["self"].attr("_functions"_name).attr("append"_name)(nb::make_tuple(a["name"], a["parameters"]));
    return nb::none();
}

nb::object instructions_add_property(const Args& a) {
    a["self"].attr("_properties"_name).attr("append"_name)(nb::make_tuple(a["name"], a["value"]));
    return nb::none();
}

nb::object instructions_serialize(const Args& a) {
    nb::dict record;
    record["Functions"_name] = a["self"].attr("_functions"_name);
    record["Properties"_name] = a["self"].attr("_properties"_name);
    return record;
}

}  // namespace

void declare_records(ModuleBody& body) {
    {
        ClassStatement cls(body, "_Point3D");
        cls.method("__init__", "(self, x: float, y: float, z: float)", point_init);
        cls.class_method("from_tuple", "(cls, xyz: Tuple[float, float, float]) -> '_Point3D'", point_from_tuple);
        cls.method("serialize", "(self) -> dict", point_serialize);
        cls.finish();
    }
    {
        ClassStatement cls(body, "CircleArc");
        cls.method("__init__",
                   "(self, center: Tuple[float, float, float], normal_vector: Tuple[float, float, float], "
                   "alpha: float)",
                   arc_init,
                   " Circular arc defined by its center, normal vector and angle. Used in various methods, in "
                   "conjunction with\n"
                   "        a start and end point.\n"
                   "\n"
                   "        :param center: (x, y, z) position [m] of the arc's center point.\n"
                   "        :param normal_vector: (x, y, z) component [m] of the arc plane's normal vector.\n"
                   "        :param alpha: signed angle [rad]. Positive angle is counterclockwise, from the start "
                   "point.\n"
                   "        ");
        cls.method("_serialize", "(self) -> dict", arc_serialize);
        cls.finish();
    }
    {
        ClassStatement cls(body, "_InstructionList");
        cls.method("__init__", "(self)", instructions_init);
        cls.method("add_function", "(self, name: str, parameters: dict) -> None", instructions_add_function);
        cls.method("add_property", "(self, name: str, value: Any) -> None", instructions_add_property);
        cls.method("serialize", "(self) -> dict", instructions_serialize);
        cls.finish();
    }
}

}  // namespace tessam::strukel
