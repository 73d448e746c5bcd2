// Pile-type configurations of both model kinds with the pile types each shape
// allows, pile types (a shape and a configuration) and piles.
#include "external/pilora/pilora.hpp"

#include <utility>
#include <vector>

namespace tessam::pilora {

namespace {

// Declares how a pile is described: a configuration base with a bearing and a tension variant, a
// pile type that joins a shape with a configuration, and the pile itself. valid_types() runs once,
// while the base is declared, and its table becomes a class attribute that both variants inherit.
// It looks up PileType and the shape classes in the module body, so enumerations and shapes have
// to be declared first. pile_init is the constructor of _Pile and stores its seven arguments under
// underscore names; the other members are bound to not_available.
nb::object pile_init(const Args& a) {
    keep_arguments(a, {"x", "y", "pile_head_level", "surcharge", "limit_state_str_geo", "serviceability_limit_state",
                       "load_max_min"});
    return nb::none();
}

// `{RectPile: [PileType.PREFAB_CONCRETE, ...], ...}`
nb::dict valid_types(ModuleBody& body) {
    using Row = std::pair<const char*, std::vector<const char*>>;
    // One row for each concrete shape, held as plain names that are resolved below. A derived
    // shape needs its own row, because a dict lookup does not consult base classes: SectionPile
    // derives from RectPile, yet allows only STEEL and none of the types in the RectPile row. A
    // new shape without a row would have no entry in the table.
    const Row rows[] = {
        {"RectPile", {"PREFAB_CONCRETE", "BORED_DRILLING"}},
        {"RectEnlPile", {"PREFAB_CONCRETE"}},
        {"UserPile", {"STEEL", "MV"}},
        {"SectionPile", {"STEEL"}},
        {"RoundPile",
         {"DRIVEN_TUBE_BACK_DRIVING", "DRIVEN_TUBE_BACK_VIBRATION", "STRAIGHT_TIMBER", "SCREW_WITH_GROUT",
          "CONTINUOUS_FLIGHT_AUGER", "BORED_DRILLING", "BORED_SHELLING", "MICRO_DOUBLE_EXTORTED",
          "MICRO_DOUBLE_NOT_EXTORTED", "MICRO_SINGLE_EXTORTED", "MICRO_SINGLE_NOT_EXTORTED", "MICRO_ANCHOR_BORED",
          "MICRO_ANCHOR_SCREWED", "MICRO_VIBRATED"}},
        {"TaperPile", {"TAPERED_TIMBER"}},
        {"HollowPile",
         {"CLOSED_STEEL", "PREFAB_WITH_GROUT", "PREFAB_WITHOUT_GROUT", "GROUTED_STEEL_PROFILE", "GROUTED_STEEL_PIPE"}},
        {"HollowOpenPile", {"OPEN_STEEL"}},
        {"RoundEnlPile", {"PREFAB_CONCRETE"}},
        {"LostTipPile", {"SCREW_LOST_TIP"}},
        {"DrivenBasePile", {"DRIVEN_TUBE_BACK_DRIVING", "DRIVEN_TUBE_BACK_VIBRATION"}},
        {"HShapedPile", {"STEEL"}},
    };
    nb::object pile_type = body["PileType"];
    nb::dict table;
    for (const auto& [shape, members] : rows) {
        nb::list allowed;
        // Turns each name into the enum member, keeping the order of the row. A name that PileType
        // lacks raises here, which stops the module from loading with a wrong table.
        for (const char* member : members) allowed.append(pile_type.attr(member));
        // The key is the class object, not its name, which fits validate(), whose parameter is a
        // Type[_PileShape]. Each row has a list of its own, so changing one shape's list leaves
        // the others alone.
        table[body[shape]] = allowed;
    }
    return table;
}

}  // namespace

void declare_pile_types(ModuleBody& body) {
    {
        // Python enforces abstract members only under a metaclass such as ABCMeta. The empty
        // braces mean that no base class is given.
        ClassStatement cls(body, "_PileTypeConfig", {}, body["ABCMeta"]);
        cls.attribute("_VALID_TYPES", valid_types(body));
        cls.method("__init__",
                   "(self, type_sand_gravel: PileType = None, type_clay_loam_peat: PileTypeClayLoamPeat = None, "
                   "material: PileMaterial = None, factor_sand_gravel: float = None, "
                   "factor_clay_loam_peat: float = None, material_property: float = None)",
                   not_available);
        cls.abstract_property("_type_clay_naming", {.get = not_available,
                                                    .get_signature = "(self) -> Dict[PileTypeClayLoamPeat, str]"});
        // A variant can be instantiated only if it overrides both this method and
        // _type_clay_naming, which is why both variants below declare the two again.
        cls.abstract_method("validate", "(self, shape: Type[_PileShape]) -> None", not_available);
        cls.method("serialize", "(self) -> Dict[str, Any]", not_available);
        cls.finish();
    }
    {
        ClassStatement cls(body, "_BearingPileTypeConfig", {body["_PileTypeConfig"]});
        // Only pile_type and slip_layer are required here; the separate sand/gravel and
        // clay/loam/peat types are optional.
        cls.method("__init__",
                   "(self, pile_type: PileType, slip_layer: PileSlipLayer, type_sand_gravel: PileType = None, "
                   "type_clay_loam_peat: PileTypeClayLoamPeat = None, type_p: PileType = None, "
                   "load_settlement_curve: PileLoadSettlementCurve = None, material: PileMaterial = None, "
                   "factor_sand_gravel: float = None, factor_clay_loam_peat: float = None, "
                   "factor_pile_class: float = None, e_modulus_material: float = None, "
                   "slip_layer_adhesion: float = None, use_pre_2016: bool = False, as_prefab: bool = False, "
                   "qciii_reduction: float = None, overrule_tip_section_factor: float = None, "
                   "overrule_tip_shape_factor: float = None)",
                   not_available);
        cls.property("_type_clay_naming", {.get = not_available,
                                           .get_signature = "(self) -> Dict[PileTypeClayLoamPeat, str]"});
        cls.method("validate", "(self, shape: Type[_PileShape]) -> None", not_available);
        cls.method("serialize", "(self) -> Dict[str, Any]", not_available);
        cls.finish();
    }
    {
        ClassStatement cls(body, "_TensionPileTypeConfig", {body["_PileTypeConfig"]});
        // Unlike the bearing variant, this one requires both soil-related types and the material.
        // It declares no serialize of its own, so it uses the one from _PileTypeConfig.
        cls.method("__init__",
                   "(self, type_sand_gravel: PileType, type_clay_loam_peat: PileTypeClayLoamPeat, "
                   "material: PileMaterial, factor_sand_gravel: float = None, factor_clay_loam_peat: float = None, "
                   "unit_weight_material: float = None)",
                   not_available);
        cls.property("_type_clay_naming", {.get = not_available,
                                           .get_signature = "(self) -> Dict[PileTypeClayLoamPeat, str]"});
        cls.method("validate", "(self, shape: Type[_PileShape]) -> None", not_available);
        cls.finish();
    }
    {
        ClassStatement cls(body, "_PileType");
        cls.method("__init__", "(self, shape: _PileShape, config: _PileTypeConfig)", not_available);
        // The name is an argument of serialize and not of the constructor, so the object itself
        // does not carry one. _Pile follows the same pattern.
        cls.method("serialize", "(self, name: str) -> Dict[str, Any]", not_available);
        cls.finish();
    }
    {
        ClassStatement cls(body, "_Pile");
        // The parameter names must match the list in pile_init, which fetches the arguments by
        // name. _Pile(1.0, 2.0) ends with _x = 1.0, _y = 2.0, _surcharge = 0.0 and _load_max_min =
        // None; the None is stored as it is.
        cls.method("__init__",
                   "(self, x: float, y: float, *, pile_head_level: float = 0.0, surcharge: float = 0.0, "
                   "limit_state_str_geo: float = 0.0, serviceability_limit_state: float = 0.0, "
                   "load_max_min: Tuple[float, float] = None)",
                   pile_init);
        cls.method("serialize", "(self, name: str) -> Dict[str, Any]", not_available);
        cls.finish();
    }
}

}  // namespace tessam::pilora
