// Sections on beams, load combinations, result classes, integration strips and sections on planes.
#include "external/framix/object/object.hpp"

namespace tessam::framix_object {

// Declares one Python class in the module body. The base is looked up by name, so _FramixObject
// has to be in the body before this runs.
void declare_section_on_beam(ModuleBody& body) {
    ClassStatement cls(body, "SectionOnBeam", {body["_FramixObject"]});
    // Each entry gives the enum's name, its member names in one string separated by spaces, and an
    // optional doc text. The enums come before the constructor because its signature refers to
    // CDef and Origin by their bare names, as code inside a Python class body would.
    enumerations(cls, {
        {"CDef", "ABSOLUTE RELATIVE", CDEF_BEAM_DOC},
        {"Origin", "FROM_START FROM_END", ORIGIN_BEAM_DOC},
    });
    // The signature is split over adjacent literals that the compiler joins, so each piece needs
    // its trailing space. The doc macros join the text the same way: a comma after either would
    // split the doc into separate arguments. As an example of the parameters, position_x = 0.5 on
    // a 6 m beam means 3 m from origin unless c_def is ABSOLUTE, when it means 0.5 m. With repeat
    // = 3 and delta_x = 1, the three sections span 2 m.
    cls.method("__init__",
               "(self, object_id: int, name: str, beam: Beam, c_def: CDef, position_x: float, origin: Origin, "
               "repeat: int, delta_x: float)",
               not_yet,
               TESSAM_BUILDER_DOC("create_section_on_beam") TESSAM_ID_AND_NAME_DOC
               ":param beam: beam on which the section lies\n"
               ":param c_def: how position_x is given: absolute or relative\n"
               ":param position_x: position of the (first) section on the beam, measured from origin ([m] with "
               "ABSOLUTE, else a fraction of the length)\n"
               ":param origin: end of the beam from which position_x is measured\n"
               ":param repeat: number of sections defined at the same time\n"
               ":param delta_x: distance between neighbouring sections when repeat is greater than 1");
    // Designated initializers name just the getter and its signature; no setter is supplied.
    cls.property("beam", {.get = not_yet, .get_signature = "(self) -> Beam"});
    cls.method("_serialize", "(self) -> Dict[str, dict]", not_yet);
    cls.finish();
}

// Declares five classes on the same base. The combination classes come before the result class,
// whose signatures name them, so keep that order when adding or moving a block.
void declare_results(ModuleBody& body) {
    // A handle holds no reference count of its own, so the base stays valid through this function
    // only because something else, such as the module body, keeps it alive.
    nb::handle base = body["_FramixObject"];
    {
        // Each class has its own block, so the name cls can be reused and one statement object is
        // destroyed before the next is built.
        ClassStatement cls(body, "LoadCombination", {base});
        // The member string and the doc text list the same twelve names in the same order. Edit
        // both together, or the help text will no longer match the enum.
        enumerations(cls, {
            {"Type",
             "ENVELOPE_ULTIMATE ENVELOPE_SERVICEABILITY LINEAR_ULTIMATE LINEAR_SERVICEABILITY EN_ULS_SET_B "
             "EN_ACC_ONE EN_ACC_TWO EN_SEISMIC EN_SLS_CHAR EN_SLS_FREQ EN_SLS_QUASI EN_ULS_SET_C",
             "- **ENVELOPE_ULTIMATE** - Envelope - ultimate\n"
             "- **ENVELOPE_SERVICEABILITY** - Envelope - serviceability\n"
             "- **LINEAR_ULTIMATE** - Linear - ultimate\n"
             "- **LINEAR_SERVICEABILITY** - Linear - serviceability\n"
             "- **EN_ULS_SET_B** - EN-ULS (STR/GEO) Set B\n"
             "- **EN_ACC_ONE** - EN-Accidental 1\n"
             "- **EN_ACC_TWO** - EN-Accidental 2\n"
             "- **EN_SEISMIC** - EN-Seismic\n"
             "- **EN_SLS_CHAR** - EN-SLS Characteristic\n"
             "- **EN_SLS_FREQ** - EN-SLS Frequent\n"
             "- **EN_SLS_QUASI** - EN-SLS Quasi-permanent\n"
             "- **EN_ULS_SET_C** - EN-ULS (STR/GEO) Set C"},
        });
        // The bare * makes description keyword-only. Because load_cases is a dict, a load case can
        // appear once with a single factor, for example {g: 1.35, q: 1.5}; a repeated key would
        // keep just its last factor.
        cls.method("__init__",
                   "(self, object_id: int, name: str, combination_type: Type, load_cases: Dict[LoadCase, float], "
                   "*, description: str = None)",
                   not_yet,
                   TESSAM_BUILDER_DOC("create_load_combination") TESSAM_ID_AND_NAME_DOC
                   ":param combination_type: type of the combination\n"
                   ":param load_cases: each previously created load case taken into the combination, with its "
                   "factor\n"
                   ":param description: description of the combination shown in the structural program");
        cls.property("load_cases", {.get = not_yet, .get_signature = "(self) -> Dict[LoadCase, float]"});
        cls.method("_serialize", "(self) -> Dict[str, dict]", not_yet);
        cls.finish();
    }
    {
        ClassStatement cls(body, "NonLinearLoadCombination", {base});
        // This Type is nested in its own class and is separate from LoadCombination.Type, with two
        // members instead of twelve. The doc text is left out, so that field takes its default.
        enumerations(cls, {{"Type", "ULTIMATE SERVICEABILITY"}});
        cls.method("__init__",
                   "(self, object_id: int, name: str, combination_type: Type, load_cases: Dict[LoadCase, float], "
                   "*, description: str = None)",
                   not_yet,
                   TESSAM_BUILDER_DOC("create_nonlinear_load_combination") TESSAM_ID_AND_NAME_DOC
                   ":param combination_type: limit state of the combination\n"
                   ":param load_cases: each previously created load case taken into the combination, with its "
                   "factor\n"
                   ":param description: description of the combination shown in the structural program");
        cls.property("load_cases", {.get = not_yet, .get_signature = "(self) -> Dict[LoadCase, float]"});
        cls.method("_serialize", "(self) -> Dict[str, dict]", not_yet);
        cls.finish();
    }
    {
        ClassStatement cls(body, "ResultClass", {base});
        // Linear and nonlinear combinations go in separate lists because the two classes are
        // siblings, with neither derived from the other. Neither list has a default, so a caller
        // using one kind must still pass both arguments.
        cls.method("__init__",
                   "(self, object_id: int, name: str, combinations: List[LoadCombination], "
                   "nonlinear_combinations: List[NonLinearLoadCombination])",
                   not_yet,
                   TESSAM_BUILDER_DOC("create_result_class") TESSAM_ID_AND_NAME_DOC
                   ":param combinations: the linear load combinations of the class\n"
                   ":param nonlinear_combinations: the nonlinear load combinations of the class");
        cls.property("combinations", {.get = not_yet, .get_signature = "(self) -> List[LoadCombination]"});
        cls.property("nonlinear_combinations", {.get = not_yet,
                                                .get_signature = "(self) -> List[NonLinearLoadCombination]"});
        cls.method("_serialize", "(self) -> Dict[str, dict]", not_yet);
        cls.finish();
    }
    {
        ClassStatement cls(body, "IntegrationStrip", {base});
        enumerations(cls, {
            {"_EffectiveWidthGeometry", "CONSTANT_SYMMETRIC CONSTANT_ASYMMETRIC"},
            {"_EffectiveWidthDefinition", "WIDTH NUMBER_OF_THICKNESS"},
        });
        // The two enum defaults are written by value, as member 0, not by member name. Renumbering
        // either enum would therefore change what an omitted argument means, or make the default
        // invalid if no member had the value 0.
        cls.method("__init__",
                   "(self, object_id: int, name: str, plane: Plane, point_1: Tuple[float, float, float], "
                   "point_2: Tuple[float, float, float], width: float, "
                   "effective_width_geometry: _EffectiveWidthGeometry = _EffectiveWidthGeometry(0), "
                   "effective_width_definition: _EffectiveWidthDefinition = _EffectiveWidthDefinition(0))",
                   not_yet,
                   TESSAM_BUILDER_DOC("create_integration_strip") TESSAM_ID_AND_NAME_DOC
                   ":param plane: plane on which the strip lies\n"
                   ":param point_1: coordinates (x, y, z) of the start of the strip [m]\n"
                   ":param point_2: coordinates (x, y, z) of the end of the strip [m]\n"
                   ":param width: width of the strip [m]\n"
                   ":param effective_width_geometry: how the effective width lies about the strip's line\n"
                   ":param effective_width_definition: how the effective width is given");
        cls.property("plane", {.get = not_yet, .get_signature = "(self) -> Plane"});
        cls.method("_serialize", "(self) -> Dict[str, dict]", not_yet);
        cls.finish();
    }
    {
        // Unlike the strip, this section takes no plane: its constructor locates it by two points
        // in space, and there is no plane property.
        ClassStatement cls(body, "SectionOnPlane", {base});
        enumerations(cls, {{"Draw", "UPRIGHT_TO_ELEMENT ELEMENT_PLANE X_DIRECTION Y_DIRECTION Z_DIRECTION"}});
        // Draw is written here as a quoted, qualified name. In Python, a class's own name is not
        // bound until its body has finished, so the quotes keep the annotation from being
        // evaluated too early. Both draw and direction_of_cut may be omitted, and None then marks
        // them as not given.
        cls.method("__init__",
                   "(self, object_id: int, name: str, point_1: Tuple[float, float, float], "
                   "point_2: Tuple[float, float, float], draw: \"SectionOnPlane.Draw\" = None, "
                   "direction_of_cut: Tuple[float, float, float] = None)",
                   not_yet,
                   TESSAM_BUILDER_DOC("create_section_on_plane") TESSAM_ID_AND_NAME_DOC
                   ":param point_1: coordinates (x, y, z) of the start of the section [m]\n"
                   ":param point_2: coordinates (x, y, z) of the end of the section [m]\n"
                   ":param draw: the plane in which the section is drawn\n"
                   ":param direction_of_cut: in-plane vector (x, y, z) that gives the direction of the cut [m]");
        cls.method("_serialize", "(self) -> Dict[str, dict]", not_yet);
        cls.finish();
    }
}

}  // namespace tessam::framix_object
