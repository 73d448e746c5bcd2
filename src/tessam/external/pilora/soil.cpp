// The soil of a model: materials, a profile's CPT, profile layers and profiles.
//
// Wrong calls are refused in a compiled module's words, as for the options
// ("__init__() needs keyword-only argument imported").
#include "tessam/external/pilora/pilora.hpp"

namespace tessam::pilora {

// --- _Material

nb::dict material_record(nb::handle self) {
    // The sixteen keys follow the order in which the puts below supply them: two converted values,
    // nine numbers, another converted value, then the last four. A new material field needs its
    // key here, an entry at the matching place below, and an attribute set in the constructor.
    static const DictKeys keys{"color", "soil_type", "gam_dry", "gam_wet", "e0", "diameter_d50", "min_void_ratio",
                               "max_void_ratio", "cohesion", "phi", "cu", "max_cone_resist_type", "max_cone_resist",
                               "use_tension", "ca", "cc"};
    Record record(keys);
    // A property: read by the generic road, which looks it up on the class at once.
    record.put("color"_name, get_own(get_own(self, "color"_name), "zodozadi"_name));
    record.put("soil_type"_name, enum_value(get_own(self, "_soil_type"_name)));
    // These are the record's key names, without the underscore the constructor stores them under:
    // `gam_dry` here is kept on the instance as `_gam_dry`.
    static const Fields numbers{"gam_dry", "gam_wet", "e0", "diameter_d50", "min_void_ratio", "max_void_ratio",
                                "cohesion", "phi", "cu"};
    record.put(numbers, self);
    // This enum sits between plain values, so the plain fields are split into two lists around it
    // and the puts keep to the key order.
    record.put("max_cone_resist_type"_name, enum_value(get_own(self, "_max_cone_resist_type"_name)));
    static const Fields rest{"max_cone_resist", "use_tension", "ca", "cc"};
    record.put(rest, self);
    return record.done();
}

nb::object material_serialize(const Args& a) { return material_record(a["self"]); }

namespace {

// The defaults live in the signature text and the body picks the arguments up by name, so a new
// parameter has to be added both to the signature and to one of the `set_attributes` lists.
void declare_material(ModuleBody& body) {
    ClassStatement cls(body, "_Material");
    cls.binding_texts(BindingTexts::compiled_module);
    cls.method("__init__",
               "(self, soil_type: SoilType, gam_dry: float, gam_wet: float, color: Color = None, *, "
               "e0: float = 0.001001, diameter_d50: float = 0.2, min_void_ratio: float = 0.4, "
               "max_void_ratio: float = 0.8, cohesion: float = 0.0, phi: float = 20.0, cu: float = 0.0, "
               "max_cone_resist_type: MaxConeResistType = MaxConeResistType.STANDARD, "
               "max_cone_resist: float = 0.0, use_tension: bool = True, ca: float = 1.0, cc: float = 1.0)",
               [](const Args& a) {
                   nb::handle color = a["color"];
                   set_attributes(a, {"_gam_dry", "_gam_wet"});
                   // A falsy colour, such as the default None, is replaced by the result of
                   // calling `Color.white`; `Color` is looked up only in that case. With the
                   // colour set between the two lists, the attributes are set in the order
                   // `_gam_dry`, `_gam_wet`, `_color`, `_soil_type` and so on.
                   set_own(a["self"], "_color"_name,
                           truthy(color) ? nb::borrow(color) : a.global("Color").attr("white"_name)());
                   set_attributes(a, {"_soil_type", "_e0", "_diameter_d50", "_min_void_ratio", "_max_void_ratio",
                                      "_cohesion", "_phi", "_cu", "_max_cone_resist_type", "_max_cone_resist",
                                      "_use_tension", "_ca", "_cc"});
               });
    // `material_record` asks for `color`, not `_color`, so the colour that ends up in the record
    // comes through this property.
    cls.property("color", {.get = [](const Args& a) { return get_own(a[0], "_color"_name); },
                           .get_signature = "(self) -> Color"});
    cls.method("serialize", "(self) -> Dict[str, Any]", material_serialize);
    cls.finish();
}

// --- _CPT

constexpr std::size_t MAX_MEASUREMENT_ROWS = 5000;

// Counts the rows before storing anything, so a refused CPT gets none of its attributes.
nb::object cpt_init(const Args& a) {
    const std::size_t rows = nb::len(a["measurements"]);
    // The limit is inclusive: 5000 rows pass, 5001 raise ModelError with "(5001)" at the end of
    // the message. The message spells the limit out as text, so it has to change together with the
    // constant.
    if (rows > MAX_MEASUREMENT_ROWS)
        raise_error(a.global("ModelError"), message("Maximum number of rows in measurement data is 5000 ({})", rows));
    set_attributes(a, {"_measurements", "_ground_level", "_rule", "_min_layer_thickness", "_imported",
                       "_project_name", "_project_id", "_client_name"});
    nb::handle file_date = a["file_date"];
    // A falsy date becomes 1 January 1900, so `cpt_record` has a date to format even when none was
    // given; it then writes "1900-01-01".
    set_own(a["self"], "_file_date"_name,
            truthy(file_date) ? nb::borrow(file_date) : a.global("datetime")(1900, 1, 1));
    set_attributes(a, {"_gef_version", "_x", "_y", "_excavation_depth"});
    return nb::none();
}

// "%Y-%m-%d" of a date: written here for a plain date-time with a four-digit
// year, else by its own strftime.
nb::object file_date_text(const Args& a, nb::handle date) {
    // The test is for the exact type. An instance of a subclass of datetime fails it and goes to
    // its own `strftime`, which the subclass may have overridden.
    if (date.type().is(a.global("datetime"))) {
        const long long year = to_long_long(date.attr("year"_name));
        // Below 1000 the four digits would need leading zeros, and whether `strftime` pads `%Y`
        // depends on the platform, so such years are left to it.
        if (year >= 1000) {
            // A year of four digits, a month and a day of two (a date-time holds no other).
            const long long month = to_long_long(date.attr("month"_name)), day = to_long_long(date.attr("day"_name));
            // Keeps only the last decimal digit of its argument, so dividing first selects the
            // place. For 2023-04-07, 2023 / 100 = 20 gives '0', 2023 / 10 = 202 gives '2', and
            // month 4 / 10 = 0 gives the leading '0'.
            auto digit = [](long long n) { return static_cast<char>('0' + n % 10); };
            const char text[] = {digit(year / 1000), digit(year / 100), digit(year / 10), digit(year), '-',
                                 digit(month / 10), digit(month), '-', digit(day / 10), digit(day)};
            // The array has no terminating null, so its length of ten characters must be passed
            // along.
            return nb::str(text, sizeof text);
        }
    }
    return date.attr("strftime"_name)("%Y-%m-%d");
}

}  // namespace

// Takes the CPT apart from the call's arguments because `profile_record` calls it with the
// profile's arguments and the profile's CPT. The arguments serve only to look up the global
// `datetime` for the file date.
nb::dict cpt_record(const Args& a, nb::handle cpt) {
    static const DictKeys keys{"measurements", "ground_level", "rule", "min_layer_thickness", "imported",
                               "project_name", "project_id", "client_name", "file_date", "gef_version", "x", "y",
                               "excavation_depth"};
    Record record(keys);
    // The plain fields come in three lists, split around the rule and the file date, which are
    // converted before they are put.
    static const Fields rows{"measurements", "ground_level"};
    record.put(rows, cpt);
    record.put("rule"_name, enum_value(get_own(cpt, "_rule"_name)));
    static const Fields provenance{"min_layer_thickness", "imported", "project_name", "project_id", "client_name"};
    record.put(provenance, cpt);
    record.put("file_date"_name, file_date_text(a, get_own(cpt, "_file_date"_name)));
    static const Fields place{"gef_version", "x", "y", "excavation_depth"};
    record.put(place, cpt);
    return record.done();
}

// A named function rather than a lambda, because `profile_record` compares a CPT's `serialize`
// with it to decide whether it can build the record directly.
nb::object cpt_serialize(const Args& a) { return cpt_record(a, a["self"]); }

namespace {

// `imported` stands after the star and has no default, so each call must give it by name.
void declare_cpt(ModuleBody& body) {
    ClassStatement cls(body, "_CPT");
    cls.binding_texts(BindingTexts::compiled_module);
    cls.method("__init__",
               "(self, measurements: List[List[float]], ground_level: float, rule: CPTRule = CPTRule.NEN, "
               "min_layer_thickness: float = 0.1, *, imported: bool, project_name: str = 'Unknown', "
               "project_id: str = '', client_name: str = 'Unknown', file_date: datetime = None, "
               "gef_version: str = 'Unknown', x: float = 987000000.0, y: float = 987000000.0, "
               "excavation_depth: float = 0.0)",
               cpt_init);
    cls.method("serialize", "(self) -> Dict[str, Any]", cpt_serialize);
    cls.finish();
}

}  // namespace

// --- ProfileLayer

nb::dict layer_record(nb::handle layer) {
    static const DictKeys keys{"top_level", "material", "ad_pore_pressure_at_top", "ad_pore_pressure_at_bottom",
                               "ocr"};
    Record record(keys);
    // The five values go into the record unconverted. The material is the name the layer was
    // given, not a `_Material` record.
    static const Fields fields{"top_level", "material", "ad_pore_pressure_at_top", "ad_pore_pressure_at_bottom", "ocr"};
    record.put(fields, layer);
    return record.done();
}

// Named for the same reason as `cpt_serialize`: `profile_record` checks whether a layer's
// `_serialize` is this function.
nb::object layer_serialize(const Args& a) { return layer_record(a["self"]); }

namespace {

void declare_profile_layer(ModuleBody& body) {
    ClassStatement cls(body, "ProfileLayer");
    cls.binding_texts(BindingTexts::compiled_module);
    cls.method("__init__",
               "(self, top_level: float, material: str, ad_pore_pressure_at_top: float = 0.0, "
               "ad_pore_pressure_at_bottom: float = 0.0, ocr: float = 1.0)",
               "Data container for a single layer within a profile.\n"
               "\n"
               ":param top_level: [m]\n"
               ":param material: name of the material.\n"
               ":param ad_pore_pressure_at_top: [kN/m2] (Tension Piles only; ignored for other model types)\n"
               ":param ad_pore_pressure_at_bottom: [kN/m2] (Tension Piles only; ignored for other model "
               "types)\n"
               ":param ocr: [-] (Tension Piles only; ignored for other model types)\n",
               [](const Args& a) {
                   set_attributes(a, {"_top_level", "_material", "_ad_pore_pressure_at_top",
                                      "_ad_pore_pressure_at_bottom", "_ocr"});
               });
    cls.property("material", {.get = [](const Args& a) -> nb::object { return get_own(a["self"], "_material"_name); },
                              .get_signature = "(self) -> str"});
    // `profile_record` looks the method up under this exact name, with the underscore, unlike the
    // CPT's `serialize`; a rename has to be made in both places.
    cls.method("_serialize", "(self) -> Dict[str, Any]", layer_serialize);
    cls.finish();
}

// --- _Profile

constexpr std::size_t MAX_LAYERS = 100;

// As in `cpt_init`, the count comes before any attribute is set: 100 layers pass, 101 raise
// ModelError. The limit is repeated in the message text.
nb::object profile_init(const Args& a) {
    const std::size_t layers = nb::len(a["layers"]);
    if (layers > MAX_LAYERS)
        raise_error(a.global("ModelError"), message("Maximum number of layers in profile is 100 ({})", layers));
    // The six optional levels and factors are stored as given, None included. Their substitutes
    // appear only in `profile_record`, so the attributes still show which ones were left unset.
    set_attributes(a, {"_cpt", "_layers", "_x", "_y", "_phreatic_level", "_pile_tip_level", "_overconsolidation_ratio",
                       "_top_positive_skin_friction", "_bottom_negative_skin_friction",
                       "_expected_ground_level_settlement", "_top_tension_zone"});
    return nb::none();
}

}  // namespace

// The records of the profile's CPT and layers: each its own `serialize` (a
// layer's `_serialize`), whose work is done here while it is the module's.
nb::dict profile_record(const Args& a, nb::handle self, nb::handle name) {
    static const DictKeys keys{"name", "cpt", "layers", "x", "y", "phreatic_level", "pile_tip_level",
                               "overconsolidation_ratio", "top_positive_skin_friction", "bottom_negative_skin_friction",
                               "expected_ground_level_settlement", "top_tension_zone"};
    Record profile(keys);
    profile.put("name"_name, name);
    nb::object cpt = get_own(self, "_cpt"_name);
    // The method is looked up on the CPT itself, so a subclass with its own `serialize` is called
    // through Python, while the module's own takes the direct route to `cpt_record`.
    Method cpt_serialization(cpt, "serialize"_name);
    profile.put("cpt"_name,
                cpt_serialization.runs(cpt_serialize) ? nb::object(cpt_record(a, cpt)) : cpt_serialization());
    // A new list is filled in the stored order of the layers, and the choice between direct and
    // Python call is made for each layer separately. A profile without layers gives an empty list.
    nb::list layers;
    for (nb::handle layer : get_own(self, "_layers"_name)) {
        Method layer_serialization(layer, "_serialize"_name);
        layers.append(layer_serialization.runs(layer_serialize) ? nb::object(layer_record(layer))
                                                                : layer_serialization());
    }
    profile.put("layers"_name, layers);
    static const Fields place{"x", "y", "phreatic_level"};
    profile.put(place, self);
    // The values the program takes for levels and factors left unset.
    static const Fields levels{"pile_tip_level", "overconsolidation_ratio", "top_positive_skin_friction",
                               "bottom_negative_skin_friction", "expected_ground_level_settlement",
                               "top_tension_zone"};
    // Matched by position with `levels`: the overconsolidation ratio falls back to 1.0, the
    // expected settlement to 0.11, the other four to 0.0. Reordering or extending one list means
    // doing the same to the other.
    static const double unset[] = {0.0, 1.0, 0.0, 0.0, 0.11, 0.0};
    profile.put(levels, self, unset);
    return profile.done();
}

// The name is an argument of the call because the profile itself does not store one.
nb::object profile_serialize(const Args& a) { return profile_record(a, a["self"], a["name"]); }

namespace {

void declare_profile(ModuleBody& body) {
    ClassStatement cls(body, "_Profile");
    cls.binding_texts(BindingTexts::compiled_module);
    cls.method("__init__",
               "(self, cpt: _CPT, layers: List[ProfileLayer], x: float, y: float, phreatic_level: float, *, "
               "pile_tip_level: float = None, overconsolidation_ratio: float = None, "
               "top_positive_skin_friction: float = None, bottom_negative_skin_friction: float = None, "
               "expected_ground_level_settlement: float = None, top_tension_zone: float = None)",
               profile_init);
    // Hands out the same attribute that `profile_record` walks, so a change made to the returned
    // list shows in the next record.
    cls.property("layers", {.get = [](const Args& a) -> nb::object { return get_own(a["self"], "_layers"_name); },
                            .get_signature = "(self) -> List[ProfileLayer]"});
    cls.method("serialize", "(self, name: str) -> Dict[str, Any]", profile_serialize);
    cls.finish();
}

}  // namespace

// `_Profile` comes last because its signature names `_CPT` and `ProfileLayer`; keep a class ahead
// of the signatures that mention it.
void declare_soil(ModuleBody& body) {
    declare_material(body);
    declare_cpt(body);
    declare_profile_layer(body);
    declare_profile(body);
}

}  // namespace tessam::pilora
