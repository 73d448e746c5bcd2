// The section prototypes from which the simple model builds its members.
#include "tessam/external/sectura/sectura/sectura.hpp"

namespace tessam::sectura {

namespace {

nb::object nothing(const Args&) { return nb::none(); }

nb::object not_implemented(const Args&) { raise_error(PyExc_NotImplementedError); }

nb::object base_init(const Args& a) { return a.super().attr("__init__")(); }

nb::object rect_init(const Args& a) {
    nb::object width = nb::float_(to_float(a["width"])), height = nb::float_(to_float(a["height"]));
    a.super().attr("__init__")();
    nb::setattr(a[0], "_width", width);
    nb::setattr(a[0], "_height", height);
    return nb::none();
}

nb::object rect_type(const Args& a) { return a.global("CrossSectionType").attr("RECT"); }

nb::object rect_parameters(const Args& a) {
    nb::dict parameters;
    parameters["Width"] = a[0].attr("_width"_name);
    parameters["Height"] = a[0].attr("_height"_name);
    return parameters;
}

nb::object shape_init(const Args& a) {
    a.super().attr("__init__")();
    nb::setattr(a[0], "_outline", a["outline"]);
    nb::setattr(a[0], "_openings", a["openings"]);
    return nb::none();
}

nb::object shape_type(const Args& a) { return a.global("CrossSectionType").attr("GENERAL"); }

nb::object empty_parameters(const Args&) { return nb::dict(); }

nb::object plate_init(const Args& a) {
    nb::object thickness = nb::float_(to_float(a["thickness"]));
    a.super().attr("__init__")();
    nb::setattr(a[0], "_thickness", thickness);
    return nb::none();
}

void abstract_accessors(ClassStatement& cls) {
    cls.abstract_property("_type", {.get = not_implemented, .get_signature = "(self) -> CrossSectionType"});
    cls.abstract_property("_parameters", {.get = not_implemented, .get_signature = "(self) -> dict"});
}

}  // namespace

void declare_prototypes(ModuleBody& body) {
    {
        ClassStatement cls(body, "_SectionPrototype", {body["ABC"]});
        cls.doc("Abstract base class of all section prototypes.");
        cls.abstract_method("__init__", "(self) -> None", nothing);
        abstract_accessors(cls);
        cls.finish();
    }
    {
        ClassStatement cls(body, "SectionPrototype1D", {body["_SectionPrototype"], body["ABC"]});
        cls.doc("Abstract base class of all 1D (beam-like) section prototypes.");
        cls.abstract_method("__init__", "(self) -> None", base_init);
        abstract_accessors(cls);
        cls.finish();
    }
    {
        ClassStatement cls(body, "RectSection", {body["SectionPrototype1D"]});
        cls.method("__init__", "(self, width: float, height: float)", rect_init,
                   "Rectangular section.\n"
                   "The origin is located in the centroid of this section.\n"
                   ":param width: Width of the section.\n"
                   ":param height: Height of the section.");
        cls.property("_type", {.get = rect_type, .get_signature = "(self) -> CrossSectionType"});
        cls.property("_parameters", {.get = rect_parameters, .get_signature = "(self) -> dict"});
        cls.finish();
    }
    {
        ClassStatement cls(body, "GeneralShape", {body["SectionPrototype1D"]});
        cls.method("__init__",
                   "(self, outline: Sequence[Tuple[float, float]], *, "
                   "openings: Sequence[Sequence[Tuple[float, float]]] = None)",
                   shape_init,
                   "General cross-section, defined by a set of coordinates.\n"
                   ":param outline: Vertices which define the outline of the section (y, z). A minimum of 3 vertices "
                   "is required,\n"
                   "the outline is automatically closed.\n"
                   ":param openings: One or multiple openings, defined by vertices (y, z). A minimum of 3 vertices "
                   "per opening is\n"
                   "required, the opening is automatically closed.");
        cls.property("_type", {.get = shape_type, .get_signature = "(self) -> CrossSectionType"});
        cls.property("_parameters", {.get = empty_parameters, .get_signature = "(self) -> dict"});
        cls.finish();
    }
    {
        ClassStatement cls(body, "_SectionPrototype2D", {body["_SectionPrototype"], body["ABC"]});
        cls.doc("Abstract base class of all 2D (plate-like) section prototypes.");
        cls.abstract_method("__init__", "(self, thickness: float)", plate_init);
        abstract_accessors(cls);
        cls.finish();
    }
}

}  // namespace tessam::sectura
