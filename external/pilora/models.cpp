// The bearing-piles and tension-piles models: name-keyed registries of
// materials, profiles, pile types and piles, the model document and the input file.
#include "external/pilora/pilora.hpp"

#include <string>

namespace tessam::pilora {

namespace {

// Declares a private base class and two pile models, with docstrings put together from shared
// pieces of text. _Model holds the registries' properties, the private helpers and two abstract
// members; BearingPilesModel and TensionPilesModel take it as base through body["_Model"] and add
// their own create_ methods. Each method and property getter here is bound to not_available, which
// raises NotImplementedError with the __qualname__ of the called function, so the signatures and
// docstrings are what a caller can use. The constants below are joined in declare_models and
// passed on as C strings.
constexpr const char* MODEL_ARGUMENTS =
    ":param construction_sequence: the construction sequence of the model\n"
    ":param calculation_options: the calculation options\n"
    ":param excavation_level: excavation level [m]\n"
    ":param reduction_cone_resistance: distance from the pile edge to the excavation boundary [m], to apply the\n"
    "    Begemann reduction of the cone resistance; None applies the safe (NEN) reduction\n"
    ":param create_default_materials: whether the model starts with the pile program's default materials\n";

// Used for create_material of both models, and ends at diameter_d50 because the two signatures
// part after it. Each entry closes with a newline, so that the piece added next starts a fresh
// :param line. The ³ is not ASCII, so this source has to be stored and compiled as UTF-8 for the
// docstring to read right.
constexpr const char* MATERIAL_ARGUMENTS =
    ":param name: name of the new material (max. 25 characters, not yet in the model)\n"
    ":param soil_type: soil type [-]\n"
    ":param gamma_unsat: gamma-unsaturated, dry [kN/m³]\n"
    ":param gamma_sat: gamma-saturated, wet [kN/m³]\n"
    ":param friction_angle: phi [degree]\n"
    ":param diameter_d50: median [mm]\n";

// Holds x and y alone because they sit in the middle of the profile docstrings: layers comes
// before them, and measurements or phreatic_level after.
constexpr const char* PROFILE_ARGUMENTS =
    ":param x: [m]\n"
    ":param y: [m]\n";

// Goes last in the profile docstrings, as cpt_rule and min_layer_thickness are keyword-only and
// close the signatures of create_profile and import_profile.
constexpr const char* CPT_ARGUMENTS =
    ":param cpt_rule: CPT interpretation rule\n"
    ":param min_layer_thickness: minimum layer thickness [m]\n";

}  // namespace

// The order in here counts: _Model, then the strings, then the two models that use both. body must
// already hold ABCMeta. The strings are locals of this function and not of a block, so the
// pointers from c_str() stay valid past the finish() of both models.
void declare_models(ModuleBody& body) {
    {
        // There is no base, and ABCMeta comes in as the metaclass argument. With it Python refuses
        // to create an object while an abstract name is left undefined, so _Model serves as a base
        // only.
        ClassStatement cls(body, "_Model", {}, body["ABCMeta"]);
        // nb::int_ turns these into Python ints. As class attributes they are inherited, so both
        // models read the same two values unless one sets its own.
        cls.attribute("_SOIL_VERSION", nb::int_(1003));
        cls.attribute("_PILORA_VERSION", nb::int_(1011));
        // The type of calculation_options is the general one here; each model names its own
        // options class in the __init__ it declares. reduction_cone_resistance may be passed by
        // position, but create_default_materials must be named.
        cls.method("__init__",
                   "(self, construction_sequence: ConstructionSequence, calculation_options: _CalculationOptions, "
                   "excavation_level: float, reduction_cone_resistance: float = None, *, "
                   "create_default_materials: bool = True)",
                   not_available);
        // Materials are typed as a dict of dicts and the other three registries as lists of dicts,
        // so code that walks all four cannot treat them alike. Reading one raises
        // NotImplementedError and not AttributeError, so hasattr(model, "materials") lets the
        // error through and does not return False.
        cls.property("materials", {.get = not_available, .get_signature = "(self) -> Dict[str, Dict[str, Any]]",
                                   .doc = "Lists all materials currently in de model"});
        cls.property("profiles", {.get = not_available, .get_signature = "(self) -> List[Dict[str, Any]]",
                                  .doc = "Lists all profiles currently in the model"});
        cls.property("pile_types", {.get = not_available, .get_signature = "(self) -> List[Dict[str, Any]]",
                                    .doc = "Lists all pile types currently in the model"});
        cls.property("piles", {.get = not_available, .get_signature = "(self) -> List[Dict[str, Any]]",
                               .doc = "Lists all piles currently in the model"});
        // This and _serialize are the two abstract names of _Model. A further model class has to
        // define both, or it cannot be instantiated.
        cls.abstract_property("_default_materials", {.get = not_available, .get_signature = "(self) -> List[tuple]"});
        cls.property("_cone_resistance_reduction_type", {.get = not_available,
                                                         .get_signature = "(self) -> _ReductionConeResistance"});
        // as_file is keyword-only and decides which half of the Union a caller should expect: a
        // BytesIO at the default False, a File at True.
        cls.method("generate_input_file", "(self, metadata: Metadata = None, *, as_file: bool = False) -> "
                   "Union[File, BytesIO]",
                   not_available,
                   "Validates the model and returns the pile program's input file (.foi).\n"
                   "\n"
                   ":param metadata: metadata to be written to the input file; None for default data\n"
                   ":param as_file: the result type: a BytesIO (default) or, when True, a File\n");
        cls.method("_generate_input", "(self, metadata: Metadata = None) -> Dict[str, Any]", not_available);
        cls.method("_validate", "(self) -> None", not_available);
        // The _create_ helpers take a finished object together with its name, where the public
        // create_ methods take loose values. The public ones are left to the subclasses, since
        // their argument lists differ between the two models.
        cls.method("_create_material", "(self, name: str, material: _Material) -> None", not_available);
        cls.method("_create_default_materials", "(self) -> None", not_available);
        cls.method("_create_profile", "(self, name: str, profile: _Profile) -> None", not_available);
        // Being static, it has no self and so no access to the registries of a model. Its defaults
        // None, CPTRule.NEN and 0.1 are repeated in both import_profile signatures; change them
        // together, or the values depend on which signature fills them in.
        cls.static_method("_cpt_from_gef_data",
                          "(gef_data: GEFData, manual_ground_level: float = None, *, cpt_rule: CPTRule = CPTRule.NEN, "
                          "min_layer_thickness: float = 0.1) -> Tuple[str, _CPT]",
                          not_available);
        cls.method("_create_pile_type", "(self, name: str, pile_type: _PileType) -> None", not_available);
        cls.method("_create_pile", "(self, name: str, pile: _Pile) -> None", not_available);
        cls.abstract_method("_serialize", "(self) -> Dict[str, Any]", not_available);
        // The return types of these four mirror the public properties: a dict of dicts for
        // materials, lists of dicts for the rest.
        cls.method("_serialize_materials", "(self) -> Dict[str, Dict[str, Any]]", not_available);
        cls.method("_serialize_profiles", "(self) -> List[Dict[str, Any]]", not_available);
        cls.method("_serialize_pile_types", "(self) -> List[Dict[str, Any]]", not_available);
        cls.method("_serialize_piles", "(self) -> List[Dict[str, Any]]", not_available);
        cls.finish();
    }
    // The first piece is wrapped in std::string because + cannot join two C strings. One argument
    // text serves both models, as the two __init__ signatures use the same names in the same
    // order.
    const std::string bearing_doc = std::string("Bearing Piles (EC7-NL) model.\n\n") + MODEL_ARGUMENTS;
    const std::string tension_doc = std::string("Tension Piles (EC7-NL) model.\n\n") + MODEL_ARGUMENTS;
    // The pieces follow the create_profile signature from name down to pile_tip_level, where
    // bearing and tension part. The compiler joins neighbouring literals by itself;
    // PROFILE_ARGUMENTS is a pointer and not a literal, so it needs the + on both sides.
    const std::string profile_doc =
        std::string("Creates a profile from CPT measurements and adds it to the model.\n\n"
                    ":param name: name of the new profile, unique in the model\n"
                    ":param layers: list of layers.\n") +
        PROFILE_ARGUMENTS +
        ":param measurements: CPT measurement rows: (level [m], qc-value [MPa])\n"
        ":param phreatic_level: [m]\n"
        ":param pile_tip_level: [m]\n";
    // Has cpt in place of name and leaves out the measurement rows, which the parsed file
    // replaces. The name argument still exists for import_profile but is described later, in
    // import_tail.
    const std::string import_doc =
        std::string("Imports a profile from a parsed CPT file and adds it to the model.\n\n"
                    ":param cpt: the parsed CPT file\n"
                    ":param layers: list of layers.\n") +
        PROFILE_ARGUMENTS +
        ":param phreatic_level: [m]\n"
        ":param pile_tip_level: [m]\n";
    // The four bearing arguments, and in the next string the single tension argument, fill the gap
    // after pile_tip_level. Both are used twice, for create_profile and for import_profile.
    const std::string bearing_zone =
        ":param overconsolidation_ratio: overconsolidation ratio of bearing zone [-]\n"
        ":param top_positive_skin_friction: top of positive skin friction [m]\n"
        ":param bottom_negative_skin_friction: bottom of negative skin friction [m]\n"
        ":param expected_ground_level_settlement: [m]\n";
    const std::string tension_zone = ":param top_tension_zone: Top of tension zone [m]\n";
    // name and manual_ground_level have defaults, and Python wants such arguments behind the
    // required ones. This piece therefore follows the zone text and does not open the docstring.
    const std::string import_tail =
        ":param name: name of the new profile, unique in the model; None takes the name of the CPT\n"
        ":param manual_ground_level: ground level [m] overriding the one read from the CPT; None uses the CPT's\n";
    // The sum must read in the order of the signature. Here it gives name, layers, x, y,
    // measurements, phreatic_level, pile_tip_level, the four zone arguments, cpt_rule and
    // min_layer_thickness. A new argument belongs in the piece that covers its place, and a change
    // to a shared piece shows up in several docstrings.
    const std::string bearing_profile_doc = profile_doc + bearing_zone + CPT_ARGUMENTS;
    const std::string tension_profile_doc = profile_doc + tension_zone + CPT_ARGUMENTS;
    const std::string bearing_import_doc = import_doc + bearing_zone + import_tail + CPT_ARGUMENTS;
    const std::string tension_import_doc = import_doc + tension_zone + import_tail + CPT_ARGUMENTS;
    const std::string bearing_material_doc = std::string("Creates a material and adds it to the model.\n\n") +
                                             MATERIAL_ARGUMENTS +
                                             ":param color: colour of the material; None for white\n";
    // The tension arguments go between diameter_d50 and color, so color cannot be part of
    // MATERIAL_ARGUMENTS and is written out for each model.
    const std::string tension_material_doc =
        std::string("Creates a material and adds it to the model.\n\n") + MATERIAL_ARGUMENTS +
        ":param max_cone_resist_type: [-]\n"
        ":param max_cone_resist: [MPa]\n"
        ":param apply_tension: True (default) / False\n"
        ":param min_void_ratio: [-]\n"
        ":param max_void_ratio: [-]\n"
        ":param color: colour of the material; None for white\n";
    {
        ClassStatement cls(body, "BearingPilesModel", {body["_Model"]});
        cls.method("__init__",
                   "(self, construction_sequence: ConstructionSequence, "
                   "calculation_options: BearingPilesCalculationOptions, excavation_level: float, "
                   "reduction_cone_resistance: float = None, *, create_default_materials: bool = True)",
                   not_available, bearing_doc.c_str());
        cls.method("create_material",
                   "(self, name: str, soil_type: SoilType, gamma_unsat: float, gamma_sat: float, "
                   "friction_angle: float, diameter_d50: float = 0.2, color: Color = None) -> None",
                   not_available, bearing_material_doc.c_str());
        // A measurement is a pair with the level first: (-3.5, 12.0) is a qc of 12 MPa at -3.5 m.
        // Both halves are floats, so the type does not reveal a swapped pair.
        cls.method("create_profile",
                   "(self, name: str, layers: List[ProfileLayer], x: float, y: float, "
                   "measurements: List[Tuple[float, float]], phreatic_level: float, pile_tip_level: float, "
                   "overconsolidation_ratio: float, top_positive_skin_friction: float, "
                   "bottom_negative_skin_friction: float, expected_ground_level_settlement: float, *, "
                   "cpt_rule: CPTRule = CPTRule.NEN, min_layer_thickness: float = 0.1) -> None",
                   not_available, bearing_profile_doc.c_str());
        // The first argument is the parsed CPT and not the name, so positional calls do not carry
        // over from create_profile. Left at None, name and manual_ground_level stand for the CPT's
        // own values.
        cls.method("import_profile",
                   "(self, cpt: GEFData, layers: List[ProfileLayer], x: float, y: float, phreatic_level: float, "
                   "pile_tip_level: float, overconsolidation_ratio: float, top_positive_skin_friction: float, "
                   "bottom_negative_skin_friction: float, expected_ground_level_settlement: float, "
                   "name: str = None, manual_ground_level: float = None, *, cpt_rule: CPTRule = CPTRule.NEN, "
                   "min_layer_thickness: float = 0.1) -> None",
                   not_available, bearing_import_doc.c_str());
        // _Model declares the same name with the same signature. A lookup on a bearing model finds
        // this one first, while TensionPilesModel declares none and uses the inherited one.
        cls.method("_create_pile_type", "(self, name: str, pile_type: _PileType) -> None", not_available);
        // Only name, shape, pile_type and slip_layer are required. The factor_ arguments,
        // e_modulus and slip_layer_adhesion belong to user-defined choices: factor_pile_class=0.7
        // goes with a user-defined type_p and has no role beside a predefined one. The arguments
        // after the * must be named, so the two overrule_ factors, both plain floats, cannot be
        // swapped by position.
        cls.method("create_pile_type",
                   "(self, name: str, shape: _PileShape, pile_type: PileType, slip_layer: PileSlipLayer, "
                   "type_sand_gravel: PileType = None, type_clay_loam_peat: PileTypeClayLoamPeat = None, "
                   "type_p: PileType = None, load_settlement_curve: PileLoadSettlementCurve = None, "
                   "material: PileMaterial = None, factor_sand_gravel: float = None, "
                   "factor_clay_loam_peat: float = None, factor_pile_class: float = None, e_modulus: float = None, "
                   "slip_layer_adhesion: float = None, *, use_pre_2016: bool = False, as_prefab: bool = False, "
                   "qciii_reduction: float = None, overrule_tip_section_factor: float = None, "
                   "overrule_tip_shape_factor: float = None) -> None",
                   not_available,
                   "Creates a pile type and adds it to the model.\n"
                   "\n"
                   ":param name: name of the new pile type, unique in the model\n"
                   ":param shape: the pile's shape, an instance of a shape class\n"
                   ":param pile_type: predefined or user-defined pile type; only certain types are valid with\n"
                   "    the given shape\n"
                   ":param slip_layer: slip layer\n"
                   ":param type_sand_gravel: pile type for alpha_s sand/gravel\n"
                   ":param type_clay_loam_peat: pile type for alpha_s clay/loam/peat\n"
                   ":param type_p: pile type for alpha_p\n"
                   ":param load_settlement_curve: curve of pile load against settlement\n"
                   ":param material: pile material\n"
                   ":param factor_sand_gravel: alpha_s sand/gravel [-], for a user-defined type_sand_gravel\n"
                   ":param factor_clay_loam_peat: alpha_s clay/loam/peat [-], for a user-defined "
                   "type_clay_loam_peat\n"
                   ":param factor_pile_class: alpha_p [-], for a user-defined type_p\n"
                   ":param e_modulus: Young's modulus of the pile material [kN/m2], for a user-defined material\n"
                   ":param slip_layer_adhesion: representative cohesion of the slip layer [kN/m2], for a\n"
                   "    user-defined slip layer\n"
                   ":param use_pre_2016: use the rules from before 2016\n"
                   ":param as_prefab: as prefab\n"
                   ":param qciii_reduction: qc;III reduction [%]\n"
                   ":param overrule_tip_section_factor: pile tip cross-section factor s [-]\n"
                   ":param overrule_tip_shape_factor: pile tip shape factor beta [-]\n");
        // Nothing here has a default, so both loads must be given. They are floats in kN side by
        // side, and naming them in a call guards against a swap. The name may have 10 characters,
        // fewer than the 25 of a material.
        cls.method("create_pile",
                   "(self, name: str, x: float, y: float, pile_head_level: float, surcharge: float, "
                   "limit_state_str_geo: float, serviceability_limit_state: float) -> None",
                   not_available,
                   "Creates a pile and adds it to the model.\n"
                   "\n"
                   ":param name: name of the new pile, unique in the model (max. 10 characters)\n"
                   ":param x: [m]\n"
                   ":param y: [m]\n"
                   ":param pile_head_level: [m R.L.]\n"
                   ":param surcharge: [kN/m2]\n"
                   ":param limit_state_str_geo: load in the limit state STR/GEO [kN]\n"
                   ":param serviceability_limit_state: load in the serviceability limit state [kN]\n");
        // Together with _serialize below, this covers the abstract names of _Model. Without either
        // of them, BearingPilesModel(...) would fail with a TypeError from ABCMeta's check before
        // __init__ is reached.
        cls.property("_default_materials", {.get = not_available, .get_signature = "(self) -> List[tuple]"});
        cls.method("_serialize", "(self) -> Dict[str, Any]", not_available);
        cls.finish();
    }
    {
        ClassStatement cls(body, "TensionPilesModel", {body["_Model"]});
        cls.method("__init__",
                   "(self, construction_sequence: ConstructionSequence, "
                   "calculation_options: TensionPilesCalculationOptions, excavation_level: float, "
                   "reduction_cone_resistance: float = None, *, create_default_materials: bool = True)",
                   not_available, tension_doc.c_str());
        // The five extra arguments have defaults, so a call that names its arguments and fits the
        // bearing signature fits this one too. By position it does not: the seventh argument is
        // color there and max_cone_resist_type here, with color moved to twelfth place.
        cls.method("create_material",
                   "(self, name: str, soil_type: SoilType, gamma_unsat: float, gamma_sat: float, "
                   "friction_angle: float, diameter_d50: float = 0.2, "
                   "max_cone_resist_type: MaxConeResistType = MaxConeResistType.STANDARD, "
                   "max_cone_resist: float = 0.0, apply_tension: bool = True, min_void_ratio: float = 0.4, "
                   "max_void_ratio: float = 0.8, color: Color = None) -> None",
                   not_available, tension_material_doc.c_str());
        // top_tension_zone is the eighth argument, where the bearing signature has
        // overconsolidation_ratio. Both are floats, so a positional call meant for the other model
        // would not stand out by its types.
        cls.method("create_profile",
                   "(self, name: str, layers: List[ProfileLayer], x: float, y: float, "
                   "measurements: List[Tuple[float, float]], phreatic_level: float, pile_tip_level: float, "
                   "top_tension_zone: float, *, cpt_rule: CPTRule = CPTRule.NEN, "
                   "min_layer_thickness: float = 0.1) -> None",
                   not_available, tension_profile_doc.c_str());
        // With one zone argument and not four, name is the eighth argument here and the eleventh
        // in the bearing signature. Naming it in calls keeps them the same for both models.
        cls.method("import_profile",
                   "(self, cpt: GEFData, layers: List[ProfileLayer], x: float, y: float, phreatic_level: float, "
                   "pile_tip_level: float, top_tension_zone: float, name: str = None, "
                   "manual_ground_level: float = None, *, cpt_rule: CPTRule = CPTRule.NEN, "
                   "min_layer_thickness: float = 0.1) -> None",
                   not_available, tension_import_doc.c_str());
        // The third argument is type_sand_gravel, while the bearing signature has pile_type there;
        // both are of type PileType. material is required here and optional there, and no slip
        // layer or type_p is taken. The factors are alpha_t values, not alpha_s, so numbers from a
        // bearing pile type do not carry over. unit_weight_material=24.0 only has a role with a
        // user-defined material.
        cls.method("create_pile_type",
                   "(self, name: str, shape: _PileShape, type_sand_gravel: PileType, "
                   "type_clay_loam_peat: PileTypeClayLoamPeat, material: PileMaterial, "
                   "factor_sand_gravel: float = None, factor_clay_loam_peat: float = None, "
                   "unit_weight_material: float = None) -> None",
                   not_available,
                   "Creates a pile type and adds it to the model.\n"
                   "\n"
                   ":param name: name of the new pile type, unique in the model\n"
                   ":param shape: the pile's shape, an instance of a shape class\n"
                   ":param type_sand_gravel: pile type for alpha_t sand/gravel; only certain types are valid\n"
                   "    with the given shape\n"
                   ":param type_clay_loam_peat: pile type for alpha_t clay/loam/peat\n"
                   ":param material: pile material\n"
                   ":param factor_sand_gravel: alpha_t sand/gravel [-], for a user-defined type_sand_gravel\n"
                   ":param factor_clay_loam_peat: alpha_t clay/loam/peat [-], for a user-defined "
                   "type_clay_loam_peat\n"
                   ":param unit_weight_material: unit weight of the pile material [kN/m3], for a user-defined\n"
                   "    material\n");
        // The pair has the maximum first, so a load that alternates between 150 and 400 kN is
        // (400.0, 150.0). None says that there are no alternating loads, which is a different
        // statement from (0.0, 0.0).
        cls.method("create_pile",
                   "(self, name: str, x: float, y: float, pile_head_level: float, "
                   "load_max_min: Tuple[float, float] = None) -> None",
                   not_available,
                   "Creates a pile and adds it to the model.\n"
                   "\n"
                   ":param name: name of the new pile, unique in the model (max. 10 characters)\n"
                   ":param x: [m]\n"
                   ":param y: [m]\n"
                   ":param pile_head_level: [m R.L.]\n"
                   ":param load_max_min: (maximum load [kN], minimum load [kN]) of alternating loads; None\n"
                   "    when the pile has no alternating loads\n");
        // Defined per model and not in _Model, so each model can have its own list of materials.
        // It is needed here for the same reason as in BearingPilesModel.
        cls.property("_default_materials", {.get = not_available, .get_signature = "(self) -> List[tuple]"});
        cls.method("_serialize", "(self) -> Dict[str, Any]", not_available);
        cls.finish();
    }
}

}  // namespace tessam::pilora
