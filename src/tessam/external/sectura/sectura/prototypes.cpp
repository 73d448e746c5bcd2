// The section prototypes from which the simple model builds its members.
#include "tessam/external/sectura/sectura/sectura.hpp"

namespace tessam::sectura {

namespace {

// Raises instead of returning, so a subclass getter that defers to super() gets
// NotImplementedError rather than a silent None.
nb::object not_implemented(const Args&) { raise_error(PyExc_NotImplementedError); }

// What every prototype class declares abstract, with the bodies a subclass reaches through super().
void abstract_accessors(ClassStatement& cls) {
    // Being abstract, both properties block instantiation until a subclass overrides them: _type
    // says which kind of section it is, _parameters gives its dimensions as a dict.
    cls.abstract_property("_type", {.get = not_implemented, .get_signature = "(self) -> CrossSectionType"});
    cls.abstract_property("_parameters", {.get = not_implemented, .get_signature = "(self) -> dict"});
}

}  // namespace

// Bases are fetched from the body by name, so each class has to be finished before one that
// derives from it: _SectionPrototype, then SectionPrototype1D, then RectSection and GeneralShape.
void declare_prototypes(ModuleBody& body) {
    {
        ClassStatement cls(body, "_SectionPrototype", {body["ABC"]});
        cls.doc("Abstract base class of all section prototypes.");
        // Abstract yet with an empty body, so that the chain of super().__init__() calls from the
        // subclasses has somewhere to end.
        cls.abstract_method("__init__", "(self) -> None", [](const Args&) {});
        abstract_accessors(cls);
        cls.finish();
    }
    {
        ClassStatement cls(body, "SectionPrototype1D", {body["_SectionPrototype"], body["ABC"]});
        cls.doc("Abstract base class of all 1D (beam-like) section prototypes.");
        // Still abstract at this level, so a concrete 1D section must define its own __init__;
        // this body only passes the call up.
        cls.abstract_method("__init__", "(self) -> None",
                            [](const Args& a) { return a.super().attr("__init__"_name)(); });
        // Declared again on this class, so a super() call from a direct subclass finds these
        // bodies here.
        abstract_accessors(cls);
        cls.finish();
    }
    {
        ClassStatement cls(body, "RectSection", {body["SectionPrototype1D"]});
        cls.method("__init__", "(self, width: float, height: float)",
                   "Rectangular section.\n"
                   "The origin is located in the centroid of this section.\n"
                   ":param width: Width of the section.\n"
                   ":param height: Height of the section.",
                   [](const Args& a) {
                       // Both conversions run before anything is stored, so a value that fails to
                       // convert leaves neither attribute set. Integers become floats:
                       // RectSection(1, 0.5) holds 1.0 and 0.5.
                       nb::object width = nb::float_(to_float(a["width"])), height = nb::float_(to_float(a["height"]));
                       a.super().attr("__init__"_name)();
                       set_own(a["self"], "_width"_name, width);
                       set_own(a["self"], "_height"_name, height);
                   });
        cls.property("_type", {.get = [](const Args& a) -> nb::object {
                                   return a.global("CrossSectionType").attr("RECT"_name);
                               },
                               .get_signature = "(self) -> CrossSectionType"});
        // Builds a new dict on each read, so changing the returned one does not alter the section.
        // RectSection(1, 0.5) gives {"Width": 1.0, "Height": 0.5}.
        cls.property("_parameters", {.get = [](const Args& a) {
                                         nb::dict parameters;
                                         parameters["Width"_name] = get_own(a["self"], "_width"_name);
                                         parameters["Height"_name] = get_own(a["self"], "_height"_name);
                                         return parameters;
                                     },
                                     .get_signature = "(self) -> dict"});
        cls.finish();
    }
    {
        ClassStatement cls(body, "GeneralShape", {body["SectionPrototype1D"]});
        cls.method("__init__",
                   "(self, outline: Sequence[Tuple[float, float]], *, "
                   "openings: Sequence[Sequence[Tuple[float, float]]] = None)",
                   "General cross-section, defined by a set of coordinates.\n"
                   ":param outline: Vertices which define the outline of the section (y, z). A minimum of 3 vertices "
                   "is required,\n"
                   "the outline is automatically closed.\n"
                   ":param openings: One or multiple openings, defined by vertices (y, z). A minimum of 3 vertices "
                   "per opening is\n"
                   "required, the opening is automatically closed.",
                   [](const Args& a) {
                       a.super().attr("__init__"_name)();
                       set_own(a["self"], "_outline"_name, a["outline"]);
                       // When openings is left out, None is stored rather than an empty list, so
                       // code reading _openings must allow for it.
                       set_own(a["self"], "_openings"_name, a["openings"]);
                   });
        cls.property("_type", {.get = [](const Args& a) -> nb::object {
                                   return a.global("CrossSectionType").attr("GENERAL"_name);
                               },
                               .get_signature = "(self) -> CrossSectionType"});
        // Empty because a general shape has no fixed dimensions to name; its geometry is held in
        // _outline and _openings instead. The property must still be defined, or the class would
        // stay abstract.
        cls.property("_parameters", {.get = [](const Args&) { return nb::dict(); }, .get_signature = "(self) -> dict"});
        cls.finish();
    }
    {
        ClassStatement cls(body, "_SectionPrototype2D", {body["_SectionPrototype"], body["ABC"]});
        cls.doc("Abstract base class of all 2D (plate-like) section prototypes.");
        // Abstract but with a working body: a concrete plate section defines its own __init__ and
        // calls this one through super() to have _thickness set. The thickness is converted first,
        // so a failed conversion stores nothing.
        cls.abstract_method("__init__", "(self, thickness: float)", [](const Args& a) {
            nb::object thickness = nb::float_(to_float(a["thickness"]));
            a.super().attr("__init__"_name)();
            set_own(a["self"], "_thickness"_name, thickness);
        });
        abstract_accessors(cls);
        cls.finish();
    }
}

}  // namespace tessam::sectura
