// The settlement models: the shared base (options, materials, loads,
// calculation times, validation, the model document and the input file) and the
// one-dimensional soil column. The cross-section is in model_2d.cpp.
#include "tessam/external/sedvora/sedvora.hpp"

#include <string>
#include <vector>

namespace tessam::sedvora {

namespace {

using namespace nb::literals;

// --- The soil parameters of a material: name, declared type, default.

struct SoilParameter {
    // The name is used twice: as the keyword in the Python signature of create_material and as the
    // key by which model_create_material reads the argument back.
    std::string name;
    // Picks only the annotation written into the signature, float or int. Nothing here converts a
    // value by it.
    bool is_float;
    // Python source text, pasted unchanged after the equals sign of the signature, so it must be a
    // valid Python literal such as 1e+15.
    std::string default_text;
};

// The one table behind both the signature of create_material and the forwarding to _Material, so a
// parameter added here shows up in both. It is built on the first call and shared afterwards. The
// parameters are keyword-only, so their order affects how the signature reads and not how a call
// is bound.
const std::vector<SoilParameter>& soil_parameters() {
    static const std::vector<SoilParameter> parameters = [] {
        std::vector<SoilParameter> p;
        auto add = [&](const std::string& name, bool is_float, const char* value) {
            p.push_back({name, is_float, value});
        };
        add("initial_void_ratio", true, "0.0");
        add("cohesion", true, "0.0");
        add("phi", true, "0.0");
        add("precon_isotache_type", false, "0");
        add("precon_koppejan_type", false, "0");
        add("use_equivalent_age", false, "0");
        add("equivalent_age", true, "0.0");
        add("pc", true, "0.0");
        add("ocr", true, "1.0");
        add("pop", true, "0.0");
        add("limit_stress", true, "1.0");
        add("drained", false, "0");
        add("ap_as_approximation_by_cp_cs", false, "0");
        add("cv", true, "10.0");
        add("permeability_ver", true, "0.05");
        add("permeability_hor_factor", true, "1.0");
        add("storage_type", false, "0");
        add("permeability_strain_modulus", true, "1e+15");
        add("use_prob_defaults", false, "1");
        // Each of these 28 names yields two parameters, a std_ one with default 0.0 and a dist_
        // one with default 2, so the list adds 56 entries. gam_dry and gam_wet occur here although
        // their plain values are missing from the table, because those two are positional
        // arguments of create_material.
        const char* stochastic[] = {"gam_dry", "gam_wet", "cv", "pc", "pri_comp_index", "sec_comp_index",
                                    "sec_comp_rate", "ocr", "permeability_ver", "pop", "permeability_hor_factor",
                                    "initial_void_ratio", "permeability_strain_modulus", "limit_stress", "cp", "cp1",
                                    "cs", "cs1", "ap", "asec", "car", "ca", "r_ratio", "c_ratio", "s_ratio",
                                    "cr_index", "cc_index", "csw_index"};
        // Two separate loops keep the std_ entries together ahead of the dist_ entries:
        // std_gam_dry up to std_csw_index, then dist_gam_dry up to dist_csw_index.
        for (const char* name : stochastic) add(std::string("std_") + name, true, "0.0");
        for (const char* name : stochastic) add(std::string("dist_") + name, false, "2");
        for (const char* name : {"cor_cp_cp1", "cor_cs_cp1", "cor_cs1_cp1", "cor_ap_cp1", "cor_asec_cp1",
                                 "cor_cr_index_cc_index", "cor_r_ratio_c_ratio", "cor_ca_cc_index_or_c_ratio",
                                 "cor_pri_comp_index_sec_comp_index", "cor_sec_comp_rate_sec_comp_index"})
            add(name, true, "0.0");
        add("cp", true, "1.0");
        add("cp1", true, "1.0");
        add("cs", true, "1.0");
        add("cs1", true, "1.0");
        add("ap", true, "1.0");
        add("asec", true, "1.0");
        add("car", true, "0.0");
        add("ca", true, "1.0");
        add("comp_ratio", false, "1");
        add("r_ratio", true, "1.0");
        add("c_ratio", true, "1.0");
        add("s_ratio", true, "0.0");
        add("cr_index", true, "1.0");
        add("cc_index", true, "1.0");
        add("csw_index", true, "0.0");
        add("pri_comp_index", true, "0.01");
        add("sec_comp_index", true, "0.1");
        add("sec_comp_rate", true, "0.005");
        add("horizontal_behaviour_type", false, "2");
        add("elasticity", true, "1000.0");
        add("default_elasticity", false, "1");
        return p;
    }();
    return parameters;
}

// Joins the fixed head, the table entries and the return annotation into one Python signature. The
// string is static, so the c_str() that declare_model passes on stays valid until the program
// ends.
const std::string& create_material_signature() {
    static const std::string signature = [] {
        std::string s = "(self, name: str, gam_dry: float, gam_wet: float, color: Color = None, *";
        // The head ends in a bare star, which makes every table entry keyword-only. An entry turns
        // into text such as ", ocr: float = 1.0" or ", drained: int = 0".
        for (const SoilParameter& p : soil_parameters())
            s += ", " + p.name + (p.is_float ? ": float = " : ": int = ") + p.default_text;
        return s + ") -> None";
    }();
    return signature;
}

// --- _Model

constexpr const char* MODEL_INIT =
    "(self, calculation_model: CalculationModel, consolidation_model: ConsolidationModel, "
    "create_default_materials: bool = True, *, natural_strain: bool = False, reliability_analysis: bool = False, "
    "fit_for_settlement_plate: bool = False, horizontal_displacements: bool = False, "
    "limits: Tuple[float, float] = (0.0, 100.0), water_unit_weight: float = 9.81, "
    "verticals_discretization: int = 100, verticals_z_coordinate: float = 0.0, maintain_profile: bool = False, "
    "profile_time: int = 0, profile_unit_weight_above_phreatic_level: float = 10.0, "
    "profile_unit_weight_below_phreatic_level: float = 10.0, end_of_settlement_calculation: int = 10000, "
    "stress_distribution_loads: bool = False, vertical_drain: VerticalDrain = None)";

// Maps a material name to a tuple of dry weight, wet weight and Color. model_init unpacks exactly
// these three items in this order, so the tuple and that loop have to change together. Color must
// already be in the module body when this runs.
nb::dict default_materials(ModuleBody& body) {
    struct Row {
        const char* name;
        double dry, wet;
        long color;
    };
    constexpr Row rows[] = {{"Dense Sand", 19.0, 21.0, 15728396}, {"Gravel", 18.0, 20.0, 5244889},
                            {"Loam", 20.0, 20.0, 13407356},       {"Loose Sand", 17.0, 19.0, 42495},
                            {"Medium Clay", 17.0, 17.0, 11141025}, {"Muck", 11.0, 11.0, 4163021},
                            {"Peat", 12.0, 12.0, 7077877},         {"Sand", 18.0, 20.0, 851951},
                            {"Soft Clay", 14.0, 14.0, 16575398},   {"Stiff Clay", 19.0, 19.0, 2763429},
                            {"Undetermined", 0.01, 0.02, 16777215}};
    // The Color objects are made once, while the class is being declared. Models that use this
    // table get the same Color objects passed to create_material.
    nb::object from_zodozadi = body["Color"].attr("from_zodozadi"_name);
    nb::dict table;
    for (const Row& row : rows) table[row.name] = nb::make_tuple(row.dry, row.wet, from_zodozadi(row.color));
    return table;
}

// The drain a model holds when the caller gives none. It is built once as a class attribute, so
// DrainType, DrainGrid and VerticalDrain must be in the module body before _Model is declared.
nb::object default_vertical_drain(ModuleBody& body) {
    nb::object types = body["DrainType"], grids = body["DrainGrid"];
    nb::object strip = types.attr("STRIP"_name), triangular = grids.attr("TRIANGULAR"_name);
    return body["VerticalDrain"](strip, 0.0, 100.0, 0.0, 1.0, 0.1, "thickness"_a = 0.003, "grid"_a = triangular,
                                 "start_of_drainage"_a = 0.0,
                                 "phreatic_level_in_drain"_a = 0.0);
}


// Body of _Model.__init__, reached from a subclass through super. Options are stored step by step
// with the range checks in between, so a ModelError leaves the remaining attributes unset; the
// constructor call then returns no object.
nb::object model_init(const Args& a) {
    nb::handle self = a["self"];
    nb::object model_error = a.global("ModelError"), models = a.global("CalculationModel");
    set_attributes(a, {"_calculation_model", "_consolidation_model"});
    // The calculation model decides the strain type: NEN_BJERRUM is always linear, ISOTACHE always
    // natural, and only NEN_KOPPEJAN follows the natural_strain argument. With ISOTACHE and
    // natural_strain=False the stored value is still True. A calculation model outside these three
    // fails in the lookup with a KeyError.
    nb::dict strain;
    strain[models.attr("NEN_BJERRUM"_name)] = nb::bool_(false);
    strain[models.attr("ISOTACHE"_name)] = nb::bool_(true);
    strain[models.attr("NEN_KOPPEJAN"_name)] = a["natural_strain"];
    set_own(self, "_natural_strain"_name, strain[a["calculation_model"]]);
    set_attributes(a, {"_reliability_analysis", "_fit_for_settlement_plate", "_horizontal_displacements",
                       "_limits", "_water_unit_weight"});
    nb::handle discretization = a["verticals_discretization"];
    // Both ends are included: 5 and 500 pass, 4 and 501 raise. Negating the whole condition also
    // rejects a NaN, for which each comparison is false.
    if (!(nb::int_(5) <= discretization && discretization <= nb::int_(500)))
        raise_error(model_error, "verticals_discretization must be between 5 and 500");
    set_attributes(a, {"_verticals_discretization", "_verticals_z_coordinate", "_maintain_profile"});
    nb::handle profile_time = a["profile_time"], end = a["end_of_settlement_calculation"];
    // The effective upper bound is the smaller of 100000 and the end of the calculation. With the
    // default end of 10000, a profile_time of 10000 passes and 10001 raises.
    if (!(nb::int_(0) <= profile_time && profile_time <= nb::int_(100000) && profile_time <= end))
        raise_error(model_error, "profile_time must be between 0 and 100000 and <= end_of_settlement_calculation");
    set_attributes(a, {"_profile_time", "_profile_unit_weight_above_phreatic_level",
                       "_profile_unit_weight_below_phreatic_level", "_end_of_settlement_calculation",
                       "_stress_distribution_loads"});
    nb::handle drain = a["vertical_drain"];
    // Tests truth and not just None, so any falsy value switches the drains off.
    const bool has_drains = truthy(drain);
    set_own(self, "_has_vertical_drains"_name, nb::bool_(has_drains));
    // There is a drain object in either case, because model_serialize calls _serialize on it
    // whether or not drains are in use. _has_vertical_drains is what tells the two cases apart.
    // The default is looked up through self, so a subclass can supply its own.
    set_own(self, "_vertical_drain"_name,
            has_drains ? nb::borrow(drain) : get_own(self, "_DEFAULT_VERTICAL_DRAIN"_name));
    // The containers are created per instance and must exist before the default materials are
    // added, since create_material reads _materials.
    set_own(self, "_materials"_name, nb::dict());
    set_own(self, "_verticals"_name, nb::list());
    set_own(self, "_non_uniform_loads"_name, a.global("OrderedDict")());
    set_own(self, "_other_loads"_name, nb::dict());
    set_own(self, "_calculation_times"_name, nb::list());
    // The defaults go through the public create_material of the instance. They pass the same
    // checks on duplicate names and name length as a caller's materials, an override in a subclass
    // takes effect, and the soil parameters get their signature defaults.
    if (truthy(a["create_default_materials"])) {
        nb::object create = self.attr("create_material"_name);
        // A subclass may give a table of its own: any mapping, read by its items().
        for (nb::handle item : get_own(self, "_DEFAULT_MATERIALS"_name).attr("items"_name)()) {
            auto [name, entry] = unpack_pair(item);
            // Each entry has to hold three items: dry weight, wet weight and colour.
            std::vector<nb::object> row = unpack(entry, 3);
            create(name, row[0], row[1], "color"_a = row[2]);
        }
    }
    return nb::none();
}

// Both checks come before the insertion, so a rejected name leaves the registry as it was. An
// existing material is never overwritten.
nb::object model_create_material(const Args& a) {
    nb::handle name = a["name"];
    nb::object materials = get_own(a["self"], "_materials"_name), model_error = a.global("ModelError");
    if (contains(materials, name)) raise_error(model_error, message("Material with name '{}' already exists", name));
    // The length is that of the Python string, counted in characters and not in UTF-8 bytes: 25
    // characters pass, 26 raise.
    if (nb::len(name) > 25) raise_error(model_error, "Name can be max. 25 characters long");
    nb::dict parameters;
    parameters["color"_name] = a["color"];
    // Forwards every table entry as a keyword under its own name, except that pop reaches
    // _Material as pop_. A parameter added to the table must therefore also be accepted by
    // _Material.
    for (const SoilParameter& p : soil_parameters())
        parameters[interned(p.name == "pop" ? "pop_" : p.name.c_str())] = a[p.name.c_str()];
    // The name is stored only as the key and is not given to _Material; _serialize_materials
    // passes it back in when the material is written.
    materials[name] = call(a.global("_Material"), nb::make_tuple(a["gam_dry"], a["gam_wet"]), parameters);
    return nb::none();
}

// Replaces the whole list of times and does not add to it. The checks run before the assignment,
// so after an error the previous times still stand. A call without arguments passes both checks
// and clears the list.
nb::object model_set_calculation_times(const Args& a) {
    nb::handle times = a["time"];
    nb::object model_error = a.global("ModelError");
    // A set drops equal values, so a shorter set means a duplicate: 10, 20, 10 has length 3
    // against 2. Python equality counts, so 10 and 10.0 clash as well.
    if (nb::len(times) != nb::len(a.global("set")(times))) raise_error(model_error, "All times must be unique");
    nb::object end = get_own(a["self"], "_end_of_settlement_calculation"_name);
    // Zero and the end itself are allowed. With an end of 10000, the time 10000 passes and 10001
    // raises, with the end quoted in the message.
    for (nb::handle time : times)
        if (!(nb::int_(0) <= time && time <= end))
            raise_error(model_error,
                        message("All times must be >= 0 and <= end of settlement calculation ({})", end));
    set_own(a["self"], "_calculation_times"_name, new_list(times));
    return nb::none();
}

// Builds the document through _generate_input, posts it to the template endpoint and wraps the
// input_file text of the reply. The file text is therefore made by the service and not here, and
// the call needs a connection.
nb::object model_generate_input_file(const Args& a) {
    nb::dict document;
    // Done before the try block, so a ModelError from the validation reaches the caller unchanged.
    document["input"_name] = a["self"].attr("_generate_input"_name)(a["metadata"], a["dissipation_calculation"]);
    nb::object reply;
    try {
        reply = a.global("_post_on_addon_endpoint")("fillsedvoratemplate/v1/jobs/", document, "timeout"_a = 60);
    } catch (nb::python_error& e) {
        // Only InternalError is translated into the message about the model. Any other Python
        // error is rethrown as it came.
        if (!e.matches(a.global("InternalError"))) throw;
        Handling handling(e);
        // This raises a plain Exception, which an except clause for ModelError does not catch.
        raise_error_from(PyExc_Exception, "Input file could not be generated, please check your model", e.value());
    }
    nb::object text = reply["input_file"];
    // File.from_data receives the text itself, while BytesIO needs bytes and so gets the text
    // encoded as UTF-8.
    if (truthy(a["as_file"])) return a.global("File").attr("from_data"_name)(text);
    return a.global("BytesIO")(text.attr("encode"_name)("utf-8"));
}

// Checks the position of the drains against the model and returns at once when there are none. It
// runs when the document is generated and not when the drain is set, because the geometry can
// still change in between.
nb::object model_validate(const Args& a) {
    nb::handle self = a["self"];
    if (!truthy(get_own(self, "_has_vertical_drains"_name))) return nb::none();
    nb::object model_error = a.global("ModelError"), drain = get_own(self, "_vertical_drain"_name);
    // These are the horizontal limits. Model1D does not forward a limits option, so there the
    // default of 0.0 to 100.0 from the signature of _Model applies: a drain with range_to 120
    // raises.
    nb::object limits = get_own(self, "_limits"_name);
    nb::object left = limits[nb::int_(0)], right = limits[nb::int_(1)];
    // The bounds themselves are allowed. When both values lie outside, range_to is the one
    // reported, because it is tested first.
    for (const char* name : {"range_to", "range_from"}) {
        nb::object value = get_own(drain, interned(name));
        if (!(left <= value && value <= right))
            raise_error(model_error, message("Vertical drains '{}' ({}) must be between model limits ({} - {})", name,
                                             value, left, right));
    }
    // Tests a level against the two abstract properties, which the subclass answers from its
    // current geometry. With limits of -10 and 0, a level of -10 passes and -12 raises.
    auto check_level = [&](const char* name, nb::handle value) {
        if (!(get_own(self, "_min_vertical_drains"_name) <= value &&
              value <= get_own(self, "_max_vertical_drains"_name))) {
            nb::object minimum = get_own(self, "_min_vertical_drains"_name);
            nb::object maximum = get_own(self, "_max_vertical_drains"_name);
            raise_error(model_error,
                        message("Vertical drains '{}' ({}) must be between top and bottom limits ({} - {})", name,
                                value, minimum, maximum));
        }
    };
    check_level("bottom_position", get_own(drain, "bottom_position"_name));
    nb::object position = get_own(drain, "position_drain"_name);
    // position_drain may be None, which cannot be ordered against a number in Python, so it is
    // skipped in that case.
    if (!position.is_none()) check_level("position_drain", position);
    return nb::none();
}

// Builds the part of the document shared by the models. The method is declared abstract but has
// this body, which a subclass calls through super before adding its own keys.
nb::object model_serialize(const Args& a) {
    nb::handle self = a["self"];
    nb::dict document;
    // The value of the enum member goes into the document, not the member itself.
    document["calculation_model"_name] = get_own(self, "_calculation_model"_name).attr("value"_name);
    document["consolidation_model"_name] = get_own(self, "_consolidation_model"_name).attr("value"_name);
    document["strain_type"_name] = nb::str(truthy(get_own(self, "_natural_strain"_name)) ? "Natural" : "Linear");
    // Each key is the attribute name without its leading underscore: profile_time is read from
    // _profile_time. A new option that follows this pattern only needs its name in the list.
    for (const char* name : {"maintain_profile", "profile_time", "profile_unit_weight_above_phreatic_level",
                             "profile_unit_weight_below_phreatic_level", "end_of_settlement_calculation",
                             "verticals_discretization", "verticals_z_coordinate", "stress_distribution_loads",
                             "has_vertical_drains"})
        document[interned(name)] = get_own(self, interned((std::string("_") + name).c_str()));
    // The four collections are serialised through methods looked up on self, so a subclass can
    // override one of them without replacing this function.
    document["soils"_name] = self.attr("_serialize_materials"_name)();
    document["verticals"_name] = self.attr("_serialize_verticals"_name)();
    document["non_uniform_loads"_name] = self.attr("_serialize_non_uniform_loads"_name)();
    document["other_loads"_name] = self.attr("_serialize_other_loads"_name)();
    document["residual_times"_name] = get_own(self, "_calculation_times"_name);
    // Written even when has_vertical_drains is false; the class default then fills the entry.
    document["vertical_drain"_name] = get_own(self, "_vertical_drain"_name).attr("_serialize"_name)();
    return document;
}

// [load._serialize(name) for name, load in registry.items()]
nb::object serialize_registry(nb::object registry) {
    // The pieces follow the order in which the loads were registered, and an empty registry gives
    // an empty list. The name is passed in because it is the key of the registry.
    nb::list pieces;
    for (nb::handle pair : registry.attr("items"_name)()) {
        auto [name, load] = unpack_pair(pair);
        pieces.append(load.attr("_serialize"_name)(name));
    }
    return pieces;
}

// Declares the abstract base class. ABCMeta, Color, DrainType, DrainGrid and VerticalDrain are
// looked up in the module body and must have been put there first.
void declare_model(ModuleBody& body) {
    ClassStatement cls(body, "_Model", {}, body["ABCMeta"]);
    cls.attribute("_SOIL_VERSION", nb::int_(1005));
    cls.attribute("_GEOMETRY_VERSION", nb::int_(1000));
    cls.attribute("_SEDVORA_VERSION", nb::int_(1007));
    // Both defaults are class attributes that model_init reads through self, which lets a subclass
    // replace them by an attribute of the same name.
    cls.attribute("_DEFAULT_MATERIALS", default_materials(body));
    cls.attribute("_DEFAULT_VERTICAL_DRAIN", default_vertical_drain(body));
    // Abstract, so that a subclass has to define its own constructor, yet with a working body for
    // that constructor to call.
    cls.abstract_method("__init__", MODEL_INIT, model_init);
    // Returns a shallow copy. Adding to or deleting from the returned dict does not touch the
    // model, so create_material with its checks stays the way to register a material; the
    // _Material objects in it are the model's own.
    cls.property("materials", {.get = [](const Args& a) -> nb::object {
                                   nb::dict copy;
                                   copy.update(get_own(a["self"], "_materials"_name));
                                   return copy;
                               },
                               .get_signature = "(self) -> Dict[str, _Material]"});
    cls.property("verticals", {.get = [](const Args& a) -> nb::object {
                                   // A new list for the same reason as with materials: changing it
                                   // leaves the verticals of the model alone.
                                   return new_list(get_own(a["self"], "_verticals"_name));
                               },
                               .get_signature = "(self) -> List[_Vertical]"});
    cls.method("create_material", create_material_signature().c_str(),
               "Create a material with the given name and properties.\n"
               "\n"
               ":param name: max. 25 characters.\n"
               ":param gam_dry: unit weight above the phreatic level [kN/m³].\n"
               ":param gam_wet: unit weight below the phreatic level [kN/m³].\n"
               ":param color: color for visualization in zodozadi software (None for random color).",
               model_create_material);
    cls.method("create_uniform_load",
               "(self, name: str, time: int, unit_weight: float, height: float, y_application: float) -> None",
               "Create a uniform load with the given name and properties.\n"
               "\n"
               ":param time: time [days] at which the load is applied; -1 for an initial load.\n"
               ":param unit_weight: unit weight [kN/m³].\n"
               ":param height: height [m].\n"
               ":param y_application: level of application [m].",
               [](const Args& a) {
                   // The load is constructed before its name is checked, so an error from
                   // _UniformLoad comes ahead of the one for a duplicate name.
                   nb::object load =
                       a.global("_UniformLoad")(a["time"], a["unit_weight"], a["height"], a["y_application"]);
                   a["self"].attr("_add_other_load"_name)(a["name"], load);
               });
    cls.method("set_calculation_times", "(self, *time: int) -> None",
               "(Re)set calculation time(s)\n"
               "\n"
               ":param time: time(s) [days] at which results are obtained, each >= 0 and <= the end of the\n"
               "    settlement calculation, all unique.",
               model_set_calculation_times);
    cls.method("_generate_input",
               "(self, metadata: Metadata = None, dissipation_calculation: _Vertical = None) -> Dict[str, Any]",
               [](const Args& a) -> nb::object {
                   nb::handle self = a["self"], metadata = a["metadata"], dissipation = a["dissipation_calculation"];
                   // Validation comes first, so an invalid model raises before anything is
                   // serialised.
                   self.attr("_validate"_name)();
                   // Without metadata a new Metadata with default data takes its place, so the
                   // document always gets the metadata keys.
                   nb::object header = truthy(metadata) ? nb::borrow(metadata) : a.global("Metadata")();
                   nb::dict document;
                   // The model goes in first and the metadata second; if both had the same key,
                   // the metadata would win.
                   document.update(self.attr("_serialize"_name)());
                   document.update(header.attr("_serialize"_name)());
                   // The vertical is represented by its x coordinate alone, or by None when no
                   // dissipation calculation is asked for.
                   document["dissipation_calculation"_name] =
                       truthy(dissipation) ? get_own(dissipation, "x"_name) : nb::none();
                   return document;
               });
    cls.method("generate_input_file",
               "(self, metadata: Metadata = None, *, dissipation_calculation: _Vertical = None, "
               "as_file: bool = False) -> Union[BytesIO, File]",
               "Generate a sedvora input file.\n"
               "\n"
               ":param metadata: metadata to be written to the input file; default data when None.\n"
               ":param dissipation_calculation: vertical for a dissipation calculation, None for none.\n"
               ":param as_file: return as BytesIO (default) or File.",
               model_generate_input_file);
    cls.method("_validate", "(self) -> None", model_validate);
    cls.method("_add_other_load", "(self, name: str, load: _OtherLoad) -> None",
               [](const Args& a) {
                   nb::handle name = a["name"];
                   nb::object loads = get_own(a["self"], "_other_loads"_name);
                   // A taken name raises and the earlier load stays in place; there is no silent
                   // replacement.
                   if (contains(loads, name))
                       raise_error(a.global("ModelError"), message("Load with name '{}' already exists", name));
                   loads[name] = a["load"];
               });
    cls.abstract_method("_serialize", "(self) -> Dict[str, Any]", model_serialize);
    cls.method("_serialize_materials", "(self) -> List[Dict[str, Any]]",
               [](const Args& a) -> nb::object {
                   // Sorts the (name, material) pairs by name. Names are unique as dict keys, so
                   // the comparison never gets as far as two materials. The order is by code
                   // point, which puts Loam before my_mat, and does not depend on when a material
                   // was created.
                   nb::object pairs = a.global("sorted")(get_own(a["self"], "_materials"_name).attr("items"_name)());
                   nb::list pieces;
                   for (nb::handle pair : pairs) {
                       auto [name, material] = unpack_pair(pair);
                       pieces.append(material.attr("_serialize"_name)(name));
                   }
                   return pieces;
               });
    cls.method("_serialize_verticals", "(self) -> List[Dict[str, float]]",
               [](const Args& a) -> nb::object {
                   nb::list pieces;
                   for (nb::handle vertical : get_own(a["self"], "_verticals"_name))
                       pieces.append(vertical.attr("_serialize"_name)());
                   return pieces;
               });
    cls.method("_serialize_non_uniform_loads", "(self) -> List[Dict[str, Any]]",
               [](const Args& a) { return serialize_registry(get_own(a["self"], "_non_uniform_loads"_name)); });
    cls.method("_serialize_other_loads", "(self) -> List[Dict[str, Any]]",
               [](const Args& a) { return serialize_registry(get_own(a["self"], "_other_loads"_name)); });
    // The vertical range against which _validate checks the drain levels. A subclass must define
    // both properties, otherwise it cannot be instantiated.
    cls.abstract_property("_min_vertical_drains", {.get = nothing, .get_signature = "(self) -> float"});
    cls.abstract_property("_max_vertical_drains", {.get = nothing, .get_signature = "(self) -> float"});
    cls.finish();
}

// --- Model1D

constexpr const char* MODEL_1D_INIT =
    "(self, calculation_model: CalculationModel, consolidation_model: ConsolidationModel, "
    "create_default_materials: bool = True, *, natural_strain: bool = False, water_unit_weight: float = 9.81, "
    "verticals_discretization: int = 100, verticals_z_coordinate: float = 0.0, maintain_profile: bool = False, "
    "profile_unit_weight_above_phreatic_level: float = 10.0, "
    "profile_unit_weight_below_phreatic_level: float = 10.0, end_of_settlement_calculation: int = 10000, "
    "vertical_drain: VerticalDrain = None)";

constexpr const char* OPTIONS_DOC =
    ":param calculation_model: Specifies which calculation model is used.\n"
    ":param consolidation_model: Specifies which consolidation model is used.\n"
    ":param create_default_materials: start with default materials or none.\n"
    ":param natural_strain: Indicates if natural strain is used. If False, linear strain is used.\n"
    ":param water_unit_weight: unit weight of water in [kN/m³].\n"
    ":param verticals_discretization: discretisation of the verticals, 5 to 500.\n"
    ":param end_of_settlement_calculation: end of the settlement calculation [days].\n"
    ":param vertical_drain: parameters for vertical drains, or None (default) to disable option.\n"
    "\n"
    "Inherited public members: materials, create_material, create_uniform_load, set_calculation_times and\n"
    "generate_input_file.";

// The options passed on to _Model by name, so each must occur in both constructor signatures. The
// others keep the defaults of _Model: reliability_analysis, fit_for_settlement_plate,
// horizontal_displacements, limits, profile_time and stress_distribution_loads.
constexpr const char* MODEL_1D_OPTIONS[] = {
    "natural_strain", "water_unit_weight", "create_default_materials", "verticals_discretization",
    "verticals_z_coordinate", "maintain_profile", "profile_unit_weight_above_phreatic_level",
    "profile_unit_weight_below_phreatic_level", "end_of_settlement_calculation", "vertical_drain"};

// Replaces the geometry once every layer names a registered material, so materials have to be
// created before the layers that use them. On an error the old geometry stays. The layers are
// iterated here and then handed on, so they must be a list or another sequence; a generator would
// arrive exhausted.
nb::object model_1d_update_geometry(const Args& a) {
    nb::handle layers = a["layers"];
    nb::object materials = get_own(a["self"], "_materials"_name);
    std::size_t number = 0;
    for (nb::handle layer : layers) {
        // Counts from 1 for the message: if the second tuple of the list names an unknown
        // material, the error says layer 2.
        ++number;
        // Item 1 of a layer is the material name; item 0, the top level, is not examined in this
        // loop.
        nb::object material = layer[nb::int_(1)];
        if (!contains(materials, material))
            raise_error(a.global("ModelError"),
                        message("Material with name '{}' does not exist (layer {})", material, number));
    }
    nb::object geometry = a.global("_Geometry1D")(a["bottom_level"], layers, a["phreatic_level"]);
    set_own(a["self"], "_geometry"_name, geometry);
    return nb::none();
}

// Looks up _Model in the module body as its base class, so declare_model must have run before.
void declare_model_1d(ModuleBody& body) {
    ClassStatement cls(body, "Model1D", {body["_Model"]});
    cls.doc(
        "Model for a 1D sedvora analysis.\n"
        "\n"
        "Example::\n"
        "\n"
        "    model = Model1D(CalculationModel.NEN_KOPPEJAN, ConsolidationModel.TERZAGHI)\n"
        "    model.create_material('my_mat', 21.0, 19.0, color=Color(0, 0, 0))\n"
        "    model.update_geometry(-1.0, [(1.0, 'Loam'), (0.0, 'my_mat')], phreatic_level=-3.0)\n"
        "    model.create_uniform_load('my_load', 0, 0.001, 0.0, 0.0)\n"
        "    input_file = model.generate_input_file()\n");
    cls.method("__init__", MODEL_1D_INIT,
               OPTIONS_DOC,
               [](const Args& a) {
                   nb::dict options;
                   for (const char* name : MODEL_1D_OPTIONS) options[interned(name)] = a[name];
                   // The base constructor has to run first: it sets _verticals to an empty list
                   // and would wipe out the single vertical assigned below.
                   call(a.super().attr("__init__"_name),
                        nb::make_tuple(a["calculation_model"], a["consolidation_model"]), options);
                   nb::handle self = a["self"];
                   // The starting column is one layer of Undetermined with its top at 0.0 and the
                   // bottom level at -10.0, so the level properties can be read before
                   // update_geometry is called.
                   set_own(self, "_geometry"_name,
                           a.global("_Geometry1D")(-10.0, list_of(nb::make_tuple(0.0, "Undetermined"))));
                   // A one-dimensional model has exactly one vertical, placed at 0.0.
                   set_own(self, "_verticals"_name, list_of(a.global("_Vertical")(0.0)));
               });
    // This property and the three after it read from the current geometry object, so they follow
    // each update_geometry. They have no setter; the geometry is replaced as a whole.
    cls.property("bottom_level", {.get = [](const Args& a) -> nb::object {
                                      return get_own(get_own(a["self"], "_geometry"_name), "bottom_level"_name);
                                  },
                                  .get_signature = "(self) -> float"});
    cls.property("top_level", {.get = [](const Args& a) -> nb::object {
                                   return get_own(get_own(a["self"], "_geometry"_name), "top_level"_name);
                               },
                               .get_signature = "(self) -> float"});
    cls.property("layers", {.get = [](const Args& a) -> nb::object {
                                return get_own(get_own(a["self"], "_geometry"_name), "layers"_name);
                            },
                            .get_signature = "(self) -> List[Tuple[float, str]]"});
    cls.property("phreatic_level", {.get = [](const Args& a) -> nb::object {
                                        return get_own(get_own(a["self"], "_geometry"_name), "phreatic_level"_name);
                                    },
                                    .get_signature = "(self) -> Optional[float]"});
    cls.method("update_geometry",
               "(self, bottom_level: float, layers: List[Tuple[float, str]], phreatic_level: float = None) -> None",
               "Overwrite the current (default if not updated before) geometry with the given data.\n"
               "\n"
               ":param bottom_level: bottom level of the bottom-most layer [m].\n"
               ":param layers: (top level [m], material name) of each layer, from the top down.\n"
               ":param phreatic_level: phreatic level [m].",
               model_1d_update_geometry);
    cls.method("_serialize", "(self) -> Dict[str, Any]",
               [](const Args& a) -> nb::object {
                   nb::dict document;
                   // Starts from the shared document of _Model and then adds the two keys that
                   // belong to this class.
                   document.update(a.super().attr("_serialize"_name)());
                   document["model_type"_name] = nb::int_(0);
                   document["geometry"_name] = get_own(a["self"], "_geometry"_name).attr("_serialize"_name)();
                   return document;
               });
    // In one dimension the drain levels are bounded by the column itself, from bottom_level up to
    // top_level. Both are read when _validate runs, so the latest geometry counts.
    cls.property("_min_vertical_drains", {.get = [](const Args& a) -> nb::object {
                                              return get_own(a["self"], "bottom_level"_name);
                                          },
                                          .get_signature = "(self) -> float"});
    cls.property("_max_vertical_drains", {.get = [](const Args& a) -> nb::object {
                                              return get_own(a["self"], "top_level"_name);
                                          },
                                          .get_signature = "(self) -> float"});
    cls.finish();
}

}  // namespace

// The one function here visible to other source files. The order matters, because Model1D finds
// its base class _Model in the body that declare_model has filled.
void declare_models(ModuleBody& body) {
    declare_model(body);
    declare_model_1d(body);
    declare_model_2d(body);
}

}  // namespace tessam::sedvora
