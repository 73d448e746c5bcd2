// Sections on beams, load combinations, result classes, integration strips and sections on planes.
#include "tessam/external/framix/object/object.hpp"

namespace tessam::framix_object {

namespace {

// Carries the class name a shared body writes its piece under. Both combination classes use
// combination_serialize, and the constant attached to each method tells the body which of them it
// is serving.
struct PieceKey {
    const char* name;
};
// Their addresses are handed to Body when the classes are declared; at namespace scope they have
// static storage, so the pointers stay valid as long as the methods can be called.
constexpr PieceKey LOAD_COMBINATION{"LoadCombination"}, NONLINEAR_LOAD_COMBINATION{"NonLinearLoadCombination"};

// The constructor of both combination classes. The load_cases dict is kept without a copy, so a
// factor the caller changes in it later is also what combination_serialize writes.
nb::object combination_init(const Args& a) {
    keep_with_id_and_name(a, {"_object_id", "_name", "combination_type", "_load_cases", "_description"});
    return nb::none();
}

// The getter of both combination classes. The dict is new but its keys are the same load case
// objects, so adding or removing a case in the result leaves the combination unchanged.
nb::object combination_load_cases(const Args& a) {
    nb::dict copy;
    copy.update(get_own(a["self"], "_load_cases"_name));
    return copy;
}

// The body of _serialize in both classes. The load cases are keys of a dict, and objects cannot
// stand as keys in the document, so they become a list of [id, factor] pairs in the dict's
// insertion order: cases with ids 1 and 2 and factors 1.35 and 1.5 give [[1, 1.35], [2, 1.5]].
nb::object combination_serialize(const Args& a) {
    nb::handle self = a[0];
    nb::dict entries = id_and_name(self);
    // The number alone does not identify the type, because each class has its own Type: 1 is
    // ENVELOPE_SERVICEABILITY in a LoadCombination and SERVICEABILITY in a
    // NonLinearLoadCombination. The class name around the entries settles which is meant.
    entries["combination_type"_name] = value_of(get_own(self, "combination_type"_name));
    nb::list load_cases;
    for (nb::handle item : get_own(self, "_load_cases"_name).attr("items"_name)()) {
        auto [load_case, factor] = unpack_pair(item);
        nb::list pair;
        pair.append(id_of(load_case));
        pair.append(factor);
        load_cases.append(pair);
    }
    // Set even when the combination has no load cases, as an empty list; the description below is
    // the one entry that can be missing.
    entries["load_cases"_name] = load_cases;
    put_present(entries, "description"_name, get_own(self, "_description"_name));
    // The class name comes from the PieceKey attached to the method that was called, not from the
    // type of self, so a subclass made by an app is still written under the name of the module's
    // class.
    return piece(interned(a.constant<PieceKey>().name), entries);
}

// A combination's id counts within its kind: one of the other kind would write another object's id.
void refuse_the_other_kind(nb::handle combinations, nb::handle other_kind, const char* text) {
    // Looks for the wrong kind and does not test for the right one: an instance of other_kind, or
    // of a subclass of it, raises the caller's text at the first match. An empty list passes.
    for (nb::handle combination : combinations)
        if (nb::isinstance(combination, other_kind)) raise_error(PyExc_ValueError, text);
}

}  // namespace

// Declared on its own, not from declare_results, because the module body places this class before
// the load cases.
void declare_section_on_beam(ModuleBody& body) {
    ClassStatement cls(body, "SectionOnBeam", {body["_FramixObject"]});
    // Values count from 0 in the order listed, ABSOLUTE 0 and RELATIVE 1, FROM_START 0 and
    // FROM_END 1, and these numbers are what _serialize writes.
    enumerations(cls, {
        {"CDef", "ABSOLUTE RELATIVE", CDEF_BEAM_DOC},
        {"Origin", "FROM_START FROM_END", ORIGIN_BEAM_DOC},
    });
    cls.method("__init__",
               "(self, object_id: int, name: str, beam: Beam, c_def: CDef, position_x: float, origin: Origin, "
               "repeat: int, delta_x: float)",
               TESSAM_BUILDER_DOC("create_section_on_beam") TESSAM_ID_AND_NAME_DOC
               ":param beam: beam on which the section lies\n"
               ":param c_def: how position_x is given: absolute or relative\n"
               ":param position_x: position of the (first) section on the beam, measured from origin ([m] with "
               "ABSOLUTE, else a fraction of the length)\n"
               ":param origin: end of the beam from which position_x is measured\n"
               ":param repeat: number of sections defined at the same time\n"
               ":param delta_x: distance between neighbouring sections when repeat is greater than 1",
               [](const Args& a) {
                   // The beam is stored under an underscore and offered through a property with a
                   // getter alone. The other values are plain attributes, so one that is changed
                   // after construction is written with its new value.
                   keep_with_id_and_name(a, {"_object_id", "_name", "_beam", "c_def", "position_x", "origin", "repeat",
                                      "delta_x"});
               });
    cls.property("beam", {.get = [](const Args& a) -> nb::object { return get_own(a["self"], "_beam"_name); },
                          .get_signature = "(self) -> Beam"});
    cls.method("_serialize", "(self) -> Dict[str, dict]",
               [](const Args& a) {
                   nb::handle self = a[0];
                   nb::dict entries = id_and_name(self);
                   entries["beam"_name] = id_of(get_own(self, "_beam"_name));
                   entries["c_def"_name] = value_of(get_own(self, "c_def"_name));
                   entries["position_x"_name] = get_own(self, "position_x"_name);
                   entries["origin"_name] = value_of(get_own(self, "origin"_name));
                   // A repeated section stays one object: with position_x 1.0, repeat 3 and
                   // delta_x 0.5 these three numbers are written as they are, and no separate
                   // sections are worked out here.
                   entries["repeat"_name] = get_own(self, "repeat"_name);
                   entries["delta_x"_name] = get_own(self, "delta_x"_name);
                   return piece("SectionOnBeam"_name, entries);
               });
    instantiate_directly(cls.finish());
}

namespace {

// --- LoadCombination

void declare_load_combination(ModuleBody& body) {
    nb::handle base = body["_FramixObject"];
    ClassStatement cls(body, "LoadCombination", {base});
    // The document holds the position of a member in this list, from ENVELOPE_ULTIMATE as 0 to
    // EN_ULS_SET_C as 11. A new type therefore belongs at the end; put in between, it would shift
    // the numbers of those after it.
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
    cls.method("__init__",
               "(self, object_id: int, name: str, combination_type: Type, load_cases: Dict[LoadCase, float], "
               "*, description: str = None)",
               TESSAM_BUILDER_DOC("create_load_combination") TESSAM_ID_AND_NAME_DOC
               ":param combination_type: type of the combination\n"
               ":param load_cases: each previously created load case taken into the combination, with its "
               "factor\n"
               ":param description: description of the combination shown in the structural program",
               combination_init);
    cls.property("load_cases", {.get = combination_load_cases, .get_signature = "(self) -> Dict[LoadCase, float]"});
    // Body pairs the shared function with this class's PieceKey, which the function reads back
    // through a.constant.
    cls.method("_serialize", "(self) -> Dict[str, dict]", Body(combination_serialize, &LOAD_COMBINATION));
    instantiate_directly(cls.finish());
}

// --- NonLinearLoadCombination

void declare_non_linear_load_combination(ModuleBody& body) {
    // The base is _FramixObject and not LoadCombination, although the two classes share their
    // bodies. ResultClass tells the kinds apart with isinstance, and a nonlinear combination that
    // derived from LoadCombination would be refused in its own list.
    nb::handle base = body["_FramixObject"];
    ClassStatement cls(body, "NonLinearLoadCombination", {base});
    // A Type separate from that of LoadCombination, with ULTIMATE 0 and SERVICEABILITY 1.
    enumerations(cls, {{"Type", "ULTIMATE SERVICEABILITY"}});
    cls.method("__init__",
               "(self, object_id: int, name: str, combination_type: Type, load_cases: Dict[LoadCase, float], "
               "*, description: str = None)",
               TESSAM_BUILDER_DOC("create_nonlinear_load_combination") TESSAM_ID_AND_NAME_DOC
               ":param combination_type: limit state of the combination\n"
               ":param load_cases: each previously created load case taken into the combination, with its "
               "factor\n"
               ":param description: description of the combination shown in the structural program",
               combination_init);
    cls.property("load_cases", {.get = combination_load_cases, .get_signature = "(self) -> Dict[LoadCase, float]"});
    cls.method("_serialize", "(self) -> Dict[str, dict]", Body(combination_serialize, &NONLINEAR_LOAD_COMBINATION));
    instantiate_directly(cls.finish());
}

// --- ResultClass

nb::object result_class_init(const Args& a) {
    // The checks run from general to specific: something must be given, then neither list may
    // repeat an item, then neither may hold the other kind. The two lists are stored after the
    // last check, so a rejected result class has its id and name alone.
    keep_id_and_name(a);
    nb::handle combinations = a["combinations"], nonlinear = a["nonlinear_combinations"];
    // One kind is enough. The length of both arguments is taken below, so a kind that is not used
    // is passed as an empty list.
    if (!truthy(combinations) && !truthy(nonlinear))
        raise_error(PyExc_ValueError,
                    "A result class should at least consist of 'combinations' or 'nonlinear_combinations'.");
    // A set drops equal items, so a repeat shows as a difference in size: [c1, c2, c1] has length
    // 3 but a set of 2, and is refused. The combinations must be hashable for this.
    if (nb::len(combinations) != nb::set(combinations).size())
        raise_error(PyExc_ValueError, "A result class can only consist of a unique set of load combinations.");
    if (nb::len(nonlinear) != nb::set(nonlinear).size())
        raise_error(PyExc_ValueError,
                    "A result class can only consist of a unique set of nonlinear load combinations.");
    // The class is looked up among the module's globals when the constructor runs, so this body
    // does not need the class at the time ResultClass is declared.
    refuse_the_other_kind(combinations, a.global("NonLinearLoadCombination"),
                          "A result class can only hold load combinations in 'combinations'; a nonlinear load "
                          "combination belongs in 'nonlinear_combinations'.");
    // The same test the other way round, which works because neither combination class derives
    // from the other.
    refuse_the_other_kind(nonlinear, a.global("LoadCombination"),
                          "A result class can only hold nonlinear load combinations in 'nonlinear_combinations'; "
                          "a load combination belongs in 'combinations'.");
    // Both lists are kept as the caller's own objects; the getters below copy them on the way out.
    set_attributes(a, {"_combinations", "_nonlinear_combinations"});
    return nb::none();
}

void declare_result_class(ModuleBody& body) {
    nb::handle base = body["_FramixObject"];
    ClassStatement cls(body, "ResultClass", {base});
    cls.method("__init__",
               "(self, object_id: int, name: str, combinations: List[LoadCombination], "
               "nonlinear_combinations: List[NonLinearLoadCombination])",
               TESSAM_BUILDER_DOC("create_result_class") TESSAM_ID_AND_NAME_DOC
               ":param combinations: the linear load combinations of the class\n"
               ":param nonlinear_combinations: the nonlinear load combinations of the class",
               result_class_init);
    // A new list on each read, so changing it cannot get round the checks of the constructor; the
    // same holds for nonlinear_combinations.
    cls.property("combinations", {.get = [](const Args& a) {
                                      return new_list(get_own(a["self"], "_combinations"_name));
                                  }, .get_signature = "(self) -> List[LoadCombination]"});
    cls.property("nonlinear_combinations", {.get = [](const Args& a) {
                                                return new_list(get_own(a["self"], "_nonlinear_combinations"_name));
                                            },
                                            .get_signature = "(self) -> List[NonLinearLoadCombination]"});
    cls.method("_serialize", "(self) -> Dict[str, dict]",
               [](const Args& a) {
                   nb::handle self = a[0];
                   nb::dict entries = id_and_name(self);
                   // An empty kind is left out and not written as []. With combinations of ids 1
                   // and 4 and no nonlinear ones, the entries are object_id, name and combinations
                   // [1, 4]. The constructor has refused the case where both are empty.
                   nb::object combinations = get_own(self, "_combinations"_name);
                   if (truthy(combinations)) entries["combinations"_name] = ids_of(combinations);
                   nb::object nonlinear = get_own(self, "_nonlinear_combinations"_name);
                   if (truthy(nonlinear)) entries["nonlinear_combinations"_name] = ids_of(nonlinear);
                   return piece("ResultClass"_name, entries);
               });
    instantiate_directly(cls.finish());
}

// --- IntegrationStrip

void declare_integration_strip(ModuleBody& body) {
    nb::handle base = body["_FramixObject"];
    ClassStatement cls(body, "IntegrationStrip", {base});
    // Nested before __init__ because the defaults in its signature call them with 0, the value of
    // the first member: CONSTANT_SYMMETRIC and WIDTH. Another member put first would change what a
    // strip gets by default.
    enumerations(cls, {
        {"_EffectiveWidthGeometry", "CONSTANT_SYMMETRIC CONSTANT_ASYMMETRIC"},
        {"_EffectiveWidthDefinition", "WIDTH NUMBER_OF_THICKNESS"},
    });
    cls.method("__init__",
               "(self, object_id: int, name: str, plane: Plane, point_1: Tuple[float, float, float], "
               "point_2: Tuple[float, float, float], width: float, "
               "effective_width_geometry: _EffectiveWidthGeometry = _EffectiveWidthGeometry(0), "
               "effective_width_definition: _EffectiveWidthDefinition = _EffectiveWidthDefinition(0))",
               TESSAM_BUILDER_DOC("create_integration_strip") TESSAM_ID_AND_NAME_DOC
               ":param plane: plane on which the strip lies\n"
               ":param point_1: coordinates (x, y, z) of the start of the strip [m]\n"
               ":param point_2: coordinates (x, y, z) of the end of the strip [m]\n"
               ":param width: width of the strip [m]\n"
               ":param effective_width_geometry: how the effective width lies about the strip's line\n"
               ":param effective_width_definition: how the effective width is given",
               [](const Args& a) {
                   keep_with_id_and_name(a, {"_object_id", "_name", "_plane", "point_1", "point_2", "width",
                                      "_effective_width_geometry", "_effective_width_definition"});
               });
    cls.property("plane", {.get = [](const Args& a) -> nb::object { return get_own(a["self"], "_plane"_name); },
                           .get_signature = "(self) -> Plane"});
    cls.method("_serialize", "(self) -> Dict[str, dict]",
               [](const Args& a) {
                   nb::handle self = a[0];
                   nb::dict entries = id_and_name(self);
                   // A dict keeps the order of insertion, so these entries come out in the order
                   // of the assignments, which is not that of the constructor's parameters.
                   entries["effective_width_geometry"_name] = value_of(get_own(self, "_effective_width_geometry"_name));
                   entries["effective_width_definition"_name] =
                       value_of(get_own(self, "_effective_width_definition"_name));
                   entries["width"_name] = get_own(self, "width"_name);
                   entries["plane"_name] = id_of(get_own(self, "_plane"_name));
                   // A point given as a list is copied, so editing the piece leaves the strip
                   // alone; a tuple cannot be changed and goes in as it is.
                   entries["point_1"_name] = plain_copy(get_own(self, "point_1"_name));
                   entries["point_2"_name] = plain_copy(get_own(self, "point_2"_name));
                   return piece("IntegrationStrip"_name, entries);
               });
    instantiate_directly(cls.finish());
}

// --- SectionOnPlane

void declare_section_on_plane(ModuleBody& body) {
    nb::handle base = body["_FramixObject"];
    ClassStatement cls(body, "SectionOnPlane", {base});
    // Values run from UPRIGHT_TO_ELEMENT as 0 to Z_DIRECTION as 4.
    enumerations(cls, {{"Draw", "UPRIGHT_TO_ELEMENT ELEMENT_PLANE X_DIRECTION Y_DIRECTION Z_DIRECTION"}});
    cls.method("__init__",
               "(self, object_id: int, name: str, point_1: Tuple[float, float, float], "
               "point_2: Tuple[float, float, float], draw: \"SectionOnPlane.Draw\" = None, "
               "direction_of_cut: Tuple[float, float, float] = None)",
               TESSAM_BUILDER_DOC("create_section_on_plane") TESSAM_ID_AND_NAME_DOC
               ":param point_1: coordinates (x, y, z) of the start of the section [m]\n"
               ":param point_2: coordinates (x, y, z) of the end of the section [m]\n"
               ":param draw: the plane in which the section is drawn\n"
               ":param direction_of_cut: in-plane vector (x, y, z) that gives the direction of the cut [m]",
               [](const Args& a) {
                   // The two points are required; _draw and _direction_of_cut may be None, and
                   // have no property to read them by.
                   keep_with_id_and_name(a, {"_object_id", "_name", "point_1", "point_2", "_draw", "_direction_of_cut"});
               });
    cls.method("_serialize", "(self) -> Dict[str, dict]",
               [](const Args& a) {
                   nb::handle self = a[0];
                   nb::dict entries = id_and_name(self);
                   entries["point_1"_name] = plain_copy(get_own(self, "point_1"_name));
                   entries["point_2"_name] = plain_copy(get_own(self, "point_2"_name));
                   // The test is for None, so UPRIGHT_TO_ELEMENT is written although its value is
                   // 0.
                   put_present_value(entries, "draw"_name, get_own(self, "_draw"_name));
                   // Tested here because the put_present helpers do not copy: a direction given as
                   // a list must not be shared with the piece.
                   nb::object cut = get_own(self, "_direction_of_cut"_name);
                   if (!cut.is_none()) entries["direction_of_cut"_name] = plain_copy(cut);
                   return piece("SectionOnPlane"_name, entries);
               });
    instantiate_directly(cls.finish());
}

}  // namespace

// Both combination classes come before ResultClass, whose signature names them.
void declare_results(ModuleBody& body) {
    declare_load_combination(body);
    declare_non_linear_load_combination(body);
    declare_result_class(body);
    declare_integration_strip(body);
    declare_section_on_plane(body);
}

}  // namespace tessam::framix_object
