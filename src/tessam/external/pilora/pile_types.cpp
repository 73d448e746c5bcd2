// Pile-type configurations of both model kinds, with the pile types each shape
// allows; pile types (a shape and a configuration) and piles.
#include "tessam/external/pilora/pilora.hpp"

#include <utility>
#include <vector>

namespace tessam::pilora {

namespace {

// --- Shared by the configurations

nb::object pile_type(const Args& a, const char* member) { return a.global("PileType").attr(interned(member)); }

// The user-defined pile types, whose sand/gravel factor the app gives.
nb::object user_defined_types(const Args& a) {
    // The tuple serves twice in config_init: as the set the sand/gravel type is tested against,
    // and as the list of choices printed in the error text.
    return nb::make_tuple(pile_type(a, "USER_DEFINED_VIBRATING"), pile_type(a, "USER_DEFINED_LOW_VIBRATING"),
                          pile_type(a, "USER_DEFINED"));
}

// The user-defined pile types of a vibration class.
nb::object vibration_types(const Args& a) {
    // These two are special in both models. config_validate accepts them for each shape it looks
    // up, while bearing_config_init allows them as 'pile_type' but refuses them as
    // 'type_sand_gravel' and 'type_p'.
    return nb::make_tuple(pile_type(a, "USER_DEFINED_VIBRATING"), pile_type(a, "USER_DEFINED_LOW_VIBRATING"));
}

// `0 <= factor <= upper`, as two comparisons of the interpreter.
bool within(nb::handle factor, int upper) { return nb::int_(0) <= factor && factor <= nb::int_(upper); }

// Raises ModelError unless the argument called `name` lies in the closed range 0 to `upper`: with
// an upper of 9, both 0 and 9 pass and 9.5 is refused. A NaN fails the comparison and is refused
// too. Callers test for None first, because ordering None against an int raises a TypeError in the
// interpreter instead of a ModelError.
void check_factor(const Args& a, const char* name, int upper) {
    nb::handle factor = a[name];
    if (!within(factor, upper))
        raise_error(a.global("ModelError"),
                    message("'{}' must be between 0 and {} (currently {})", name, upper, factor));
}

// A choice as the program shows it: (value, display text), or None.
nb::object display_pair(nb::handle member, nb::handle naming) {
    // None is returned before the naming table is consulted, so an option left unset is written as
    // None and the tables need no entry for it.
    if (member.is_none()) return nb::none();
    nb::object value = enum_value(member);
    return nb::make_tuple(value, naming[member]);
}

// The clay/loam/peat choice's display texts: the standard's own choice reads
// differently by kind.
nb::object clay_naming(const Args& a, const char* according_to_standard) {
    // Keyed by the enumeration members themselves, so display_pair can look a configuration's
    // choice up directly. Only the text for ACCORDING_TO_STANDARD comes from the caller; a further
    // member of the enumeration would need an entry here before it could be serialised.
    nb::object choice = a.global("PileTypeClayLoamPeat");
    nb::dict naming;
    naming[choice.attr("ACCORDING_TO_STANDARD"_name)] = according_to_standard;
    naming[choice.attr("USER_DEFINED"_name)] = "User defined";
    return naming;
}

// What differs between the `validate` methods of the two models. One body, config_validate, serves
// both and reads its kind from the constant bound to the method. `tested` is the name shown to the
// user in the error text, `tested_attribute` the attribute actually read from the configuration.
struct ModelKind {
    const char* refused_shape;  // the shape class no pile type of this kind takes
    const char* tested;         // the pile type tested against the shape
    const char* tested_attribute;
    const char* model;
};

// Kept at namespace scope because the methods are bound to the addresses of these constants and
// read them at each later call.
constexpr ModelKind BEARING{"UserPile", "pile_type", "_pile_type", "Bearing Piles (EC7-NL)"},
    TENSION{"SectionPile", "type_sand_gravel", "_type_sand_gravel", "Tension Piles (EC7-NL)"};

// Tests a configuration against a shape class, not a shape instance: _PileType passes the type of
// its shape. The refused shape is tested first, so that it gets its own message even though the
// table has a row for it. Both that test and the table lookup go by the exact class, so a subclass
// needs its own row and does not inherit its parent's.
nb::object config_validate(const Args& a) {
    const ModelKind& kind = a.constant<ModelKind>();
    nb::handle self = a["self"], shape = a["shape"];
    nb::object model_error = a.global("ModelError");
    if (shape.is(a.global(kind.refused_shape)))
        raise_error(model_error,
                    message("Shape '{}' is not a valid option for {} model", shape.attr("__name__"_name), kind.model));
    // The row is put into a new list before the vibration types are appended; appending to the row
    // itself would lengthen the class's shared table at each call. For a RectPile the list becomes
    // PREFAB_CONCRETE, BORED_DRILLING and the two vibration types, so STEEL raises. A tested value
    // of None is not in the list and raises as well.
    nb::list valid = new_list(get_own(self, "_VALID_TYPES"_name)[shape]);
    for (nb::handle member : vibration_types(a)) valid.append(member);
    nb::object tested = get_own(self, interned(kind.tested_attribute));
    if (!contains(valid, tested))
        raise_error(model_error, message("'{}' for {} model must be one of {} (currently: {})", kind.tested,
                                         kind.model, valid, tested));
    return nb::none();
}

// --- _PileTypeConfig

// `{RectPile: [PileType.PREFAB_CONCRETE, ...], ...}`
nb::dict valid_types(ModuleBody& body) {
    using Row = std::pair<const char*, std::vector<const char*>>;
    // One row for each of the twelve shape classes; a new shape needs a row here, or `validate`
    // fails when it looks the shape up. The UserPile row is only reached by the tension model and
    // the SectionPile row only by the bearing model, since the other kind refuses that shape
    // beforehand. The vibration types are left out because config_validate adds them to each row.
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
    // Names are taken from the module body while it is still running, so the enumerations and the
    // shapes must be declared before this table is built. The local variable hides the helper of
    // the same name, which needs the Args of a call.
    nb::object pile_type = body["PileType"];
    nb::dict table;
    for (const auto& [shape, members] : rows) {
        nb::list allowed;
        for (const char* member : members) allowed.append(pile_type.attr(interned(member)));
        // The key is the shape class itself, which is what config_validate looks up.
        table[body[shape]] = allowed;
    }
    return table;
}

// Makes every check before it keeps anything, so a refused call leaves none of these six
// attributes behind. The factors are tested only where the matching type is user-defined; with
// another type, or none, a given factor is kept as it came.
nb::object config_init(const Args& a) {
    nb::object model_error = a.global("ModelError");
    nb::object user_defined = user_defined_types(a);
    if (contains(user_defined, a["type_sand_gravel"])) {
        // Only None counts as missing: a factor of 0 is a value and passes both this test and the
        // range check that follows.
        if (a["factor_sand_gravel"].is_none())
            raise_error(model_error,
                        message("'factor_sand_gravel' must be set if 'type_sand_gravel' is one of {}", user_defined));
        check_factor(a, "factor_sand_gravel", 9);
    }
    if (a["type_clay_loam_peat"].equal(a.global("PileTypeClayLoamPeat").attr("USER_DEFINED"_name))) {
        if (a["factor_clay_loam_peat"].is_none())
            raise_error(model_error, "'factor_clay_loam_peat' must be set if 'type_clay_loam_peat' is "
                                     "PileTypeClayLoamPeat.USER_DEFINED");
        check_factor(a, "factor_clay_loam_peat", 9);
    }
    // `material_property` is one slot with two meanings: the tension configuration passes its unit
    // weight and the bearing configuration its elasticity modulus. The base cannot tell which, so
    // the message names both arguments.
    if (a["material"].equal(a.global("PileMaterial").attr("USER_DEFINED"_name)) && a["material_property"].is_none())
        raise_error(model_error,
                    "'unit_weight_material/e_modulus_material' must be set if 'material' is PileMaterial.USER_DEFINED");
    // Each attribute is named after its argument with an underscore in front. config_serialize
    // reads these same names, so a renamed one must change in both places.
    set_attributes(a, {"_type_sand_gravel", "_type_clay_loam_peat", "_material", "_factor_sand_gravel",
                       "_factor_clay_loam_peat", "_material_property"});
    return nb::none();
}

// Writes the six settings that both models share. The three choices become (value, text) pairs
// through display_pair, the other three are written as they are, None included.
nb::object config_serialize(const Args& a) {
    nb::handle self = a["self"];
    // Static, so the keys are built once and outlive each Record, which holds only a reference to
    // them. The puts below must follow this order, because the record checks each key against the
    // next one it expects.
    static const DictKeys keys{"type_sand_gravel", "factor_sand_gravel", "type_clay_loam_peat",
                               "factor_clay_loam_peat", "material", "material_property"};
    Record config(keys);
    nb::object sand_gravel = get_own(self, "_type_sand_gravel"_name);
    config.put("type_sand_gravel"_name, display_pair(sand_gravel, a.global("_TYPE_NAMING")));
    config.put("factor_sand_gravel"_name, get_own(self, "_factor_sand_gravel"_name));
    nb::object clay_loam_peat = get_own(self, "_type_clay_loam_peat"_name);
    // The naming is read from `self`, so each subclass supplies its own wording through its
    // `_type_clay_naming` property while this body stays shared.
    config.put("type_clay_loam_peat"_name, display_pair(clay_loam_peat, get_own(self, "_type_clay_naming"_name)));
    config.put("factor_clay_loam_peat"_name, get_own(self, "_factor_clay_loam_peat"_name));
    nb::object material = get_own(self, "_material"_name);
    config.put("material"_name, display_pair(material, a.global("_MATERIAL_NAMING")));
    config.put("material_property"_name, get_own(self, "_material_property"_name));
    return config.done();
}

// The base cannot be instantiated: a concrete configuration has to supply both `_type_clay_naming`
// and `validate`. The table of pile types is built once, as the class is declared, and is
// inherited by both subclasses.
void declare_pile_type_config(ModuleBody& body) {
    ClassStatement cls(body, "_PileTypeConfig", {}, body["ABCMeta"]);
    cls.attribute("_VALID_TYPES", valid_types(body));
    cls.method("__init__",
               "(self, type_sand_gravel: PileType = None, type_clay_loam_peat: PileTypeClayLoamPeat = None, "
               "material: PileMaterial = None, factor_sand_gravel: float = None, "
               "factor_clay_loam_peat: float = None, material_property: float = None)",
               config_init);
    cls.abstract_property("_type_clay_naming", {.get = [](const Args&) {},
                                                .get_signature = "(self) -> Dict[PileTypeClayLoamPeat, str]"});
    cls.abstract_method("validate", "(self, shape: Type[_PileShape]) -> None", [](const Args&) {});
    cls.method("serialize", "(self) -> Dict[str, Any]", config_serialize);
    cls.finish();
}

// --- _BearingPileTypeConfig

nb::object bearing_config_init(const Args& a) {
    // The base constructor runs first, so its checks speak before the ones below: a
    // 'type_sand_gravel' of USER_DEFINED_VIBRATING without a factor is refused for the missing
    // factor, and with a valid factor for the type itself. The arguments go by position and must
    // follow the base signature, where the elasticity modulus fills the `material_property` slot.
    a.super().attr("__init__"_name)(a["type_sand_gravel"], a["type_clay_loam_peat"], a["material"],
                                    a["factor_sand_gravel"], a["factor_clay_loam_peat"], a["e_modulus_material"]);
    nb::object model_error = a.global("ModelError");
    nb::object vibration = vibration_types(a);
    for (const char* name : {"type_sand_gravel", "type_p"})
        if (contains(vibration, a[name]))
            raise_error(model_error,
                        message("'{}' is not a valid '{}' option for Bearing Piles (EC7-NL) model", a[name], name));
    // A vibration pile type makes five otherwise optional settings compulsory. The first one that
    // is None, in the order listed, is the one named in the error; with another pile type they may
    // stay None, as far as this check goes.
    if (contains(vibration, a["pile_type"]))
        for (const char* name : {"type_sand_gravel", "type_clay_loam_peat", "material", "type_p",
                                 "load_settlement_curve"})
            if (a[name].is_none())
                raise_error(model_error, message("'{}' must be set if 'pile_type' is one of {}", name, vibration));
    // USER_DEFINED is the only user-defined type still possible here, as the loop above has
    // already refused the two vibration types for 'type_p'.
    if (a["type_p"].equal(pile_type(a, "USER_DEFINED"))) {
        if (a["factor_pile_class"].is_none())
            raise_error(model_error, "'factor_pile_class' must be set if 'type_p' is PileType.USER_DEFINED");
        check_factor(a, "factor_pile_class", 9);
    }
    if (a["slip_layer"].equal(a.global("PileSlipLayer").attr("USER_DEFINED"_name)) &&
        a["slip_layer_adhesion"].is_none())
        raise_error(model_error, "'slip_layer_adhesion' must be set if 'slip_layer' is PileSlipLayer.USER_DEFINED");
    // Both overrules are optional, so None skips the check. Their closed range runs to 10, where
    // the other factors stop at 9.
    for (const char* name : {"overrule_tip_section_factor", "overrule_tip_shape_factor"})
        if (!a[name].is_none()) check_factor(a, name, 10);
    // The program shows every bearing pile type's slip layer: none is a member
    // of its own.
    if (a["slip_layer"].is_none())
        raise_error(model_error, "'slip_layer' must be set for Bearing Piles (EC7-NL) model (PileSlipLayer.NONE for "
                                 "no slip layer)");
    // Only the bearing model's own settings; the base constructor has already kept the six shared
    // ones.
    set_attributes(a, {"_pile_type", "_slip_layer", "_slip_layer_adhesion", "_type_p", "_factor_pile_class",
                       "_load_settlement_curve", "_use_pre_2016", "_as_prefab", "_qciii_reduction",
                       "_overrule_tip_section_factor", "_overrule_tip_shape_factor"});
    return nb::none();
}

// Builds the eleven bearing settings as a record of their own and then merges in the dict of the
// base's `serialize`.
nb::object bearing_config_serialize(const Args& a) {
    nb::handle self = a["self"];
    nb::object type_naming = a.global("_TYPE_NAMING");
    // Its own keys only: the base's serialisation adds what it gives.
    static const DictKeys keys{"pile_type", "slip_layer", "slip_layer_adhesion", "type_p", "factor_pile_class",
                               "load_settlement_curve", "use_pre_2016", "as_prefab", "qciii_reduction",
                               "overrule_tip_section_factor", "overrule_tip_shape_factor"};
    Record config(keys);
    config.put("pile_type"_name, display_pair(get_own(self, "_pile_type"_name), type_naming));
    nb::object slip_layer = get_own(self, "_slip_layer"_name);
    config.put("slip_layer"_name, display_pair(slip_layer, a.global("_SLIP_LAYER_NAMING")));
    config.put("slip_layer_adhesion"_name, get_own(self, "_slip_layer_adhesion"_name));
    config.put("type_p"_name, display_pair(get_own(self, "_type_p"_name), type_naming));
    config.put("factor_pile_class"_name, get_own(self, "_factor_pile_class"_name));
    nb::object curve = get_own(self, "_load_settlement_curve"_name);
    // Unlike the other choices, the curve is written as its bare enumeration value without a
    // display text. None is kept as it is, since it has no value to take.
    config.put("load_settlement_curve"_name, curve.is_none() ? curve : enum_value(curve));
    // These five are copied unchanged from the underscored attributes in one go. They must stay
    // the last five of `keys`, in the same order.
    static const Fields flags{"use_pre_2016", "as_prefab", "qciii_reduction", "overrule_tip_section_factor",
                              "overrule_tip_shape_factor"};
    config.put(flags, self);
    nb::dict made = config.done();
    // The six shared keys differ from the eleven above, so the update overwrites nothing and the
    // result has seventeen keys, the bearing model's own first.
    made.update(a.super().attr("serialize"_name)());
    return made;
}

void declare_bearing_pile_type_config(ModuleBody& body) {
    ClassStatement cls(body, "_BearingPileTypeConfig", {body["_PileTypeConfig"]});
    cls.method("__init__",
               "(self, pile_type: PileType, slip_layer: PileSlipLayer, type_sand_gravel: PileType = None, "
               "type_clay_loam_peat: PileTypeClayLoamPeat = None, type_p: PileType = None, "
               "load_settlement_curve: PileLoadSettlementCurve = None, material: PileMaterial = None, "
               "factor_sand_gravel: float = None, factor_clay_loam_peat: float = None, "
               "factor_pile_class: float = None, e_modulus_material: float = None, "
               "slip_layer_adhesion: float = None, use_pre_2016: bool = False, as_prefab: bool = False, "
               "qciii_reduction: float = None, overrule_tip_section_factor: float = None, "
               "overrule_tip_shape_factor: float = None)",
               bearing_config_init);
    cls.property("_type_clay_naming",
                 {.get =
                      [](const Args& a) {
                          return clay_naming(
                              a, "alpha_s clay/loam/peat according to table 7.f, art. 7.6.2.3 NEN 9997-1:2016 (i)");
                      },
                  .get_signature = "(self) -> Dict[PileTypeClayLoamPeat, str]"});
    // The same body as the tension model's `validate`, bound here to BEARING: it refuses UserPile
    // and tests `_pile_type`.
    cls.method("validate", "(self, shape: Type[_PileShape]) -> None", Body(config_validate, &BEARING));
    cls.method("serialize", "(self) -> Dict[str, Any]", bearing_config_serialize);
    cls.finish();
}

// Needs no `serialize` of its own: the base's six keys are all this model has. It adds no checks
// in its constructor either, and so relies on the base constructor and on `validate`.
void declare_tension_pile_type_config(ModuleBody& body) {
    ClassStatement cls(body, "_TensionPileTypeConfig", {body["_PileTypeConfig"]});
    cls.method("__init__",
               "(self, type_sand_gravel: PileType, type_clay_loam_peat: PileTypeClayLoamPeat, "
               "material: PileMaterial, factor_sand_gravel: float = None, factor_clay_loam_peat: float = None, "
               "unit_weight_material: float = None)",
               [](const Args& a) {
                   // By position, in the order of the base signature; the unit weight goes last,
                   // into the `material_property` slot.
                   a.super().attr("__init__"_name)(a["type_sand_gravel"], a["type_clay_loam_peat"], a["material"],
                                                   a["factor_sand_gravel"], a["factor_clay_loam_peat"],
                                                   a["unit_weight_material"]);
               });
    cls.property("_type_clay_naming",
                 {.get = [](const Args& a) { return clay_naming(a, "According to standard"); },
                  .get_signature = "(self) -> Dict[PileTypeClayLoamPeat, str]"});
    cls.method("validate", "(self, shape: Type[_PileShape]) -> None", Body(config_validate, &TENSION));
    cls.finish();
}

// --- _PileType and _Pile

void declare_pile_type(ModuleBody& body) {
    ClassStatement cls(body, "_PileType");
    // The configuration refuses a shape none of its pile types is made in.
    cls.method("__init__", "(self, shape: _PileShape, config: _PileTypeConfig)", [](const Args& a) {
        // The class of the shape is passed, because the table of allowed types is keyed by class.
        // This runs before anything is kept, so a refused combination raises while the object
        // still has neither shape nor configuration.
        a["config"].attr("validate"_name)(a["shape"].type());
        set_attributes(a, {"_shape", "_config"});
    });
    // The name is not stored in the pile type but given by the caller at each serialisation. Shape
    // and configuration each write their own part, through `_serialize` and `serialize`
    // respectively.
    cls.method("serialize", "(self, name: str) -> Dict[str, Any]", [](const Args& a) {
        nb::handle self = a["self"];
        nb::dict pile_type;
        pile_type["name"_name] = a["name"];
        pile_type["shape"_name] = get_own(self, "_shape"_name).attr("_serialize"_name)();
        pile_type["config"_name] = get_own(self, "_config"_name).attr("serialize"_name)();
        return pile_type;
    });
    cls.finish();
}

}  // namespace

// The name comes first and the seven fields follow in the order of `keys`; a new field has to be
// added to both lists at the same place. None is written as None here, which matters for
// `load_max_min`, whose default it is.
nb::dict pile_record(nb::handle self, nb::handle name) {
    static const DictKeys keys{"name", "x", "y", "pile_head_level", "surcharge", "limit_state_str_geo",
                               "serviceability_limit_state", "load_max_min"};
    Record pile(keys);
    pile.put("name"_name, name);
    static const Fields fields{"x", "y", "pile_head_level", "surcharge", "limit_state_str_geo",
                               "serviceability_limit_state", "load_max_min"};
    pile.put(fields, self);
    return pile.done();
}

nb::object pile_serialize(const Args& a) { return pile_record(a["self"], a["name"]); }

namespace {

void declare_pile(ModuleBody& body) {
    ClassStatement cls(body, "_Pile");
    // The two coordinates may be given by position, everything after the star only by keyword. The
    // values are kept without any check of their range.
    cls.method("__init__",
               "(self, x: float, y: float, *, pile_head_level: float = 0.0, surcharge: float = 0.0, "
               "limit_state_str_geo: float = 0.0, serviceability_limit_state: float = 0.0, "
               "load_max_min: Tuple[float, float] = None)",
               [](const Args& a) {
                   set_attributes(a, {"_x", "_y", "_pile_head_level", "_surcharge", "_limit_state_str_geo",
                                      "_serviceability_limit_state", "_load_max_min"});
               });
    cls.method("serialize", "(self, name: str) -> Dict[str, Any]", pile_serialize);
    cls.finish();
}

}  // namespace

// The order matters: the base configuration must exist before the two subclasses look it up by
// name in the module body. The enumerations and shapes must be declared earlier still, for the
// table of allowed pile types.
void declare_pile_types(ModuleBody& body) {
    declare_pile_type_config(body);
    declare_bearing_pile_type_config(body);
    declare_tension_pile_type_config(body);
    declare_pile_type(body);
    declare_pile(body);
}

}  // namespace tessam::pilora
