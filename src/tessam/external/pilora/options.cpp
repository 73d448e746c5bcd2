// The input file's metadata and both model kinds' calculation options.
//
// These classes, and the soil's, refuse a wrong call in a compiled module's
// words, as documented ("__init__() takes at most 12 positional arguments (13
// given)").
#include "tessam/external/pilora/pilora.hpp"

#include <iterator>
#include <string_view>
#include <utility>
#include <vector>

namespace tessam::pilora {

namespace {

// --- Metadata

nb::object metadata_init(const Args& a) {
    // Both limits are checked before anything is stored, so a refused call leaves none of these
    // attributes set. A title of exactly 50 characters passes and one of 51 raises ModelError. The
    // loop stops at the first title that is too long.
    nb::object model_error = a.global("ModelError");
    for (const char* title : {"title_1", "title_2"}) {
        const std::size_t length = nb::len(a[title]);
        if (length > 50)
            raise_error(model_error, message("Maximum amount of characters for title is 50 ({}).", length));
    }
    // The same inclusive bound as for the titles: 20 characters pass, 21 are refused, and the
    // default empty id has length 0.
    const std::size_t length = nb::len(a["project_id"]);
    if (length > 20)
        raise_error(model_error, message("Maximum amount of characters for project_id is 20 ({}).", length));
    // These names are a contract with metadata_serialize, which reads _current_date and
    // _current_time back under the same spelling. Those two hold flags, not a date or a time: the
    // clock is read only when the header is written.
    set_attributes(a, {"_file_name", "_company", "_title_1", "_title_2", "_geotechnical_consultant",
                       "_design_engineer", "_principal", "_project_id", "_location", "_current_date",
                       "_current_time"});
    return nb::none();
}

nb::object metadata_serialize(const Args& a) {
    nb::handle self = a["self"];
    // One reading of the clock serves both, so a header shows one instant.
    nb::object now = a.global("datetime").attr("now"_name)();
    // Built on the first call and reused afterwards. The order is that of the puts below: date,
    // time, then the nine texts. A field added to the header therefore has to be added both here
    // and in the list of texts.
    static const DictKeys keys{"date", "time", "file_name", "company", "title_1", "title_2", "project_id",
                               "geotechnical_consultant", "design_engineer", "principal", "location"};
    Record header(keys);
    // The flag decides between today's date and a fixed placeholder, so the key is present either
    // way. The format puts the day first: 5 March 2024 becomes 05/03/2024.
    header.put("date"_name, truthy(get_own(self, "_current_date"_name)) ? now.attr("strftime"_name)("%d/%m/%Y")
                                                                        : nb::str("01/01/1900"));
    // Decided separately from the date, so a header may pair the placeholder date with a real
    // time, or the reverse. Hours run from 00 to 23.
    header.put("time"_name, truthy(get_own(self, "_current_time"_name)) ? now.attr("strftime"_name)("%H:%M:%S")
                                                                        : nb::str("00:00:00"));
    static const Fields texts{"file_name", "company", "title_1", "title_2", "project_id", "geotechnical_consultant",
                              "design_engineer", "principal", "location"};
    header.put(texts, self);
    return header.done();
}

void declare_metadata(ModuleBody& body) {
    ClassStatement cls(body, "Metadata");
    cls.binding_texts(BindingTexts::compiled_module);
    // The signature text supplies the parameter names and defaults that metadata_init looks up
    // through a[...], so renaming a parameter means changing the lookups and the attribute list
    // there as well.
    cls.method("__init__",
               "(self, file_name: str = '-', company: str = '-', title_1: str = '-', title_2: str = '-', "
               "geotechnical_consultant: str = '', design_engineer: str = '', principal: str = '', "
               "project_id: str = '', location: str = '', current_date: bool = False, "
               "current_time: bool = False)",
               "Data container for metadata to be added to the pilora input file.\n"
               "\n"
               ":param file_name: file name, as shown in the input file header\n"
               ":param company: company name, as shown in the input file header\n"
               ":param title_1: first title line, as shown in the input file header (max. 50 characters)\n"
               ":param title_2: second title line, as shown in the input file header (max. 50 characters)\n"
               ":param geotechnical_consultant: geotechnical consultant, as shown in the input file header\n"
               ":param design_engineer: design engineer, as shown in the input file header\n"
               ":param principal: principal, as shown in the input file header\n"
               ":param project_id: project id, as shown in the input file header (max. 20 characters)\n"
               ":param location: location, as shown in the input file header\n"
               ":param current_date: date, as shown in the input file header: True for the current date\n"
               ":param current_time: time, as shown in the input file header: True for the current time\n",
               metadata_init);
    cls.method("_serialize", "(self) -> Dict[str, Any]", metadata_serialize);
    cls.finish();
}

// --- Calculation options

bool is_one_of(nb::handle value, nb::handle enumeration, std::initializer_list<const char*> members) {
    // Members are looked up by name on the Python enumeration at the time of the call and compared
    // with Python equality. A value that equals none of them, such as one of another type, gives
    // false rather than an error. The search ends at the first match, so a misspelled member name
    // shows up only when the loop reaches it.
    for (const char* member : members)
        if (value.equal(enumeration.attr(interned(member)))) return true;
    return false;
}

// The trajectory (begin, end, interval): steps from begin to end by the
// interval, at most 150.
void check_trajectory(const Args& a, nb::handle trajectory, nb::handle model_error) {
    // The vector owns the three values. The handles on the next line only refer to them, so it has
    // to stay in scope until the last check is done.
    std::vector<nb::object> parts = unpack(trajectory, 3);
    nb::handle begin = parts[0], end = parts[1], interval = parts[2];
    // Steps are counted as |end - begin| / interval: an interval that is not
    // positive would divide by zero or count negative steps.
    if (!(interval > nb::int_(0)))
        raise_error(model_error, message("'trajectory_begin_end_interval' must have an interval greater than 0 "
                                         "(currently {})",
                                         interval));
    // The absolute value lets a trajectory run downwards or upwards. From -10 to -47.5 by 0.25 is
    // 37.5 / 0.25 = 150 steps, which passes; ending at -47.75 gives 151 and is refused. The
    // quotient is not rounded, so 150.5 is refused as well.
    nb::object steps = a.global("abs")(end - begin) / interval;
    // The bound counts steps while the message counts iterations: 150 steps have 151 levels when
    // both ends are included. Equal begin and end give 0 steps and pass.
    if (steps > nb::int_(150))
        raise_error(model_error, "The number of iterations to be performed with the given trajectory is too large "
                                 "(max. 151). Please increase the interval");
}

// One list drives three things: the attributes options_init stores, the keys options_serialize
// writes, and the order of those keys. Each entry is the parameter name behind one underscore,
// which is skipped to get the key. The calculation type must stay first, because the loops over
// the written options start at index 1. A new entry also needs a parameter of that name in the
// base signature.
constexpr const char* OPTIONS[] = {
    "_calculation_type", "_rigid", "_unit_weight_water", "_surcharge", "_max_allowed_settlement_str_geo",
    "_max_allowed_relative_rotation_str_geo", "_max_allowed_settlement_sls", "_max_allowed_relative_rotation_sls",
    "_xi3", "_xi4", "_gamma_b", "_gamma_s", "_gamma_fnk", "_gamma_m_var_qc", "_gamma_st", "_gamma_gamma", "_area",
    "_e_ea_gem", "_write_intermediate_results", "_use_pile_group", "_overrule_excavation",
    "_suppress_qciii_reduction", "_use_almere_rules", "_use_extra_almere_rules", "_use_compaction",
    "_overrule_excess_pore_pressure", "_trajectory_begin_end_interval", "_net_bearing_capacity", "_cpt_test_level"};

nb::object options_init(const Args& a) {
    // Runs for both model kinds, reached through hand_on. The checks depend on the calculation
    // type and all come before the attributes are stored.
    nb::object model_error = a.global("ModelError"), type = a.global("CalculationType");
    nb::handle calculation_type = a["calculation_type"], trajectory = a["trajectory_begin_end_interval"];
    // Only a missing trajectory depends on the calculation type: COMPLETE_CALCULATION, for
    // example, may leave it out. One that is given goes through check_trajectory for every type,
    // so an interval of 0 is refused even where no trajectory is required.
    if (trajectory.is_none()) {
        if (is_one_of(calculation_type, type,
                      {"DESIGN_CALCULATION", "INDICATION_BEARING_CAPACITY", "PILE_TIP_LEVEL_AND_NET_BEARING_CAPACITY"}))
            raise_error(model_error,
                        message("'trajectory_begin_end_interval' must be set for calculation type {}",
                                calculation_type));
    } else {
        check_trajectory(a, trajectory, model_error);
    }
    // The test is for None, not for a false value, so an explicit capacity of 0 counts as set. For
    // the other calculation types None is accepted here and becomes 0 when the options are
    // written.
    if (a["net_bearing_capacity"].is_none() &&
        is_one_of(calculation_type, type, {"PILE_TIP_LEVEL_AND_NET_BEARING_CAPACITY"}))
        raise_error(model_error,
                    message("'net_bearing_capacity' must be set for calculation type {}", calculation_type));
    // A level of 0.0 counts as set, since only None is refused. DESIGN_CALCULATION is the one type
    // that needs both this level and a trajectory.
    if (a["cpt_test_level"].is_none() &&
        is_one_of(calculation_type, type, {"DESIGN_CALCULATION", "COMPLETE_CALCULATION"}))
        raise_error(model_error, message("'cpt_test_level' must be set for calculation type {}", calculation_type));
    // Values are stored as given, None included. Defaults are filled in by options_serialize, so
    // an object still shows which options were left unset.
    set_attributes(a, OPTIONS);
    return nb::none();
}

// The options after the calculation type, each with its key and the value the
// program takes where it is left unset (none: written as it is), found once.
struct Option {
    // The two names are non-owning handles to interned strings, while the default is owned. An
    // empty object in the default means that there is none, which differs from a Python None.
    nb::handle attribute, key;
    nb::object unset;
};

const std::vector<Option>& written_options() {
    static Once<std::vector<Option>> made;
    return made.get([] {
        // These defaults repeat those in the signatures of the two model kinds: the settlement and
        // rotation limits those of the bearing piles, 9.81 and 0.0 those of the tension piles.
        // They matter where a kind does not offer the option, or where a caller passes None, so a
        // change to one place belongs in the other too.
        const std::pair<const char*, nb::object> unset[] = {
            {"_unit_weight_water", nb::float_(9.81)},
            {"_surcharge", nb::float_(0.0)},
            {"_max_allowed_settlement_str_geo", nb::int_(150)},
            {"_max_allowed_relative_rotation_str_geo", nb::int_(100)},
            {"_max_allowed_settlement_sls", nb::int_(150)},
            {"_max_allowed_relative_rotation_sls", nb::int_(300)},
            {"_net_bearing_capacity", nb::int_(0)}};
        std::vector<Option> options;
        // Index 0, the calculation type, is left out because options_serialize writes it
        // separately, as the value of its enumeration member.
        for (std::size_t i = 1; i < std::size(OPTIONS); ++i) {
            // Adding 1 to the pointer steps over the underscore, so "_xi3" is the attribute and
            // "xi3" the key.
            Option option{interned(OPTIONS[i]), interned(OPTIONS[i] + 1), nb::object()};
            // The names are compared as string views, by their characters; comparing the bare
            // pointers would depend on whether equal literals share an address. An option without
            // a match keeps an empty default.
            for (const auto& [name, standard] : unset)
                if (std::string_view(name) == OPTIONS[i]) option.unset = standard;
            options.push_back(option);
        }
        return options;
    });
}

nb::object options_serialize(const Args& a) {
    nb::handle self = a["self"];
    // The two type keys come first, then the options in the order in which written_options yields
    // them. Both walk the same array from index 1, which keeps keys and values in step.
    static const DictKeys keys = [] {
        std::vector<const char*> names{"main_calculation_type", "calculation_type"};
        for (std::size_t i = 1; i < std::size(OPTIONS); ++i) names.push_back(OPTIONS[i] + 1);
        return DictKeys(names);
    }();
    Record options(keys);
    // This attribute is not stored by options_init: it is the property declared below, worked out
    // from the calculation type.
    options.put("main_calculation_type"_name, enum_value(get_own(self, "_main_calculation_type"_name)));
    options.put("calculation_type"_name, enum_value(get_own(self, "_calculation_type"_name)));
    for (const Option& option : written_options()) {
        nb::object value = get_own(self, option.attribute);
        // A default replaces only None, so an explicit 0 or False is written as it stands. An
        // unset surcharge is written as 0.0, while an unset xi3 has no default and stays None.
        // Borrowing takes a new reference, which leaves the shared default in place for the next
        // call.
        options.put(option.key, value.is_none() && option.unset ? nb::borrow(option.unset) : value);
    }
    return options.done();
}

void declare_calculation_options(ModuleBody& body) {
    ClassStatement cls(body, "_CalculationOptions");
    cls.binding_texts(BindingTexts::compiled_module);
    // Everything after the first two parameters is keyword-only, which suits hand_on: it passes
    // those two by position and the rest by name. The signature covers the options of both kinds,
    // and what a kind does not offer falls back to the default here.
    cls.method("__init__",
               "(self, calculation_type: CalculationType, rigid: bool, *, unit_weight_water: float = None, "
               "surcharge: float = None, max_allowed_settlement_str_geo: int = None, "
               "max_allowed_relative_rotation_str_geo: int = None, max_allowed_settlement_sls: int = None, "
               "max_allowed_relative_rotation_sls: int = None, xi3: float = None, xi4: float = None, "
               "gamma_b: float = None, gamma_s: float = None, gamma_fnk: float = None, "
               "gamma_m_var_qc: float = None, gamma_st: float = None, gamma_gamma: float = None, "
               "area: float = None, e_ea_gem: float = None, write_intermediate_results: bool = False, "
               "use_pile_group: bool = True, overrule_excavation: bool = False, "
               "suppress_qciii_reduction: bool = False, use_almere_rules: bool = False, "
               "use_extra_almere_rules: bool = False, use_compaction: bool = False, "
               "overrule_excess_pore_pressure: bool = True, "
               "trajectory_begin_end_interval: Tuple[float, float, float] = None, "
               "net_bearing_capacity: int = None, cpt_test_level: float = None)",
               options_init);
    // A design or complete calculation verifies; the others are preliminary
    // designs.
    cls.property("_main_calculation_type",
                 {.get =
                      [](const Args& a) -> nb::object {
                          // Derived at each read instead of stored, so it cannot disagree with the
                          // calculation type. DESIGN_CALCULATION gives VERIFICATION;
                          // INDICATION_BEARING_CAPACITY gives PRELIMINARY_DESIGN.
                          nb::object calculation_type = get_own(a["self"], "_calculation_type"_name);
                          const bool verification = is_one_of(calculation_type, a.global("CalculationType"),
                                                              {"DESIGN_CALCULATION", "COMPLETE_CALCULATION"});
                          return a.global("_MainCalculationType")
                              .attr(verification ? "VERIFICATION"_name : "PRELIMINARY_DESIGN"_name);
                      },
                  .get_signature = "(self) -> _MainCalculationType"});
    cls.property("calculation_type",
                 {.get = [](const Args& a) -> nb::object { return get_own(a["self"], "_calculation_type"_name); },
                  .get_signature = "(self) -> CalculationType"});
    cls.method("_serialize", "(self) -> Dict[str, Any]", options_serialize);
    cls.finish();
}

// The base options that a model kind offers, handed on by name.
void hand_on(const Args& a, std::initializer_list<const char*> names) {
    // Each name is used twice, to read the derived class's argument and as the keyword for the
    // base, so it must be a parameter in both signatures. The base constructor then runs
    // options_init, where the checks and the storing happen.
    nb::dict keywords;
    for (const char* name : names) keywords[interned(name)] = a[name];
    call(a.super().attr("__init__"_name), nb::make_tuple(a["calculation_type"], a["rigid"]), keywords);
}

void declare_bearing_options(ModuleBody& body) {
    // The base class is fetched from the module body at this point, so declare_calculation_options
    // must have run before.
    ClassStatement cls(body, "BearingPilesCalculationOptions", {body["_CalculationOptions"]});
    cls.binding_texts(BindingTexts::compiled_module);
    // The first six parameters can be passed by position, and both settlements come before both
    // rotations, unlike in the base signature. Reordering them would silently change what existing
    // positional calls mean.
    cls.method("__init__",
               "(self, calculation_type: CalculationType, rigid: bool, "
               "max_allowed_settlement_str_geo: int = 150, max_allowed_settlement_sls: int = 150, "
               "max_allowed_relative_rotation_str_geo: int = 100, max_allowed_relative_rotation_sls: int = 300, "
               "*, xi3: float = None, xi4: float = None, gamma_b: float = None, gamma_s: float = None, "
               "gamma_fnk: float = None, area: float = None, e_ea_gem: float = None, "
               "write_intermediate_results: bool = False, use_pile_group: bool = True, "
               "overrule_excavation: bool = False, suppress_qciii_reduction: bool = False, "
               "use_almere_rules: bool = False, use_extra_almere_rules: bool = False, "
               "trajectory_begin_end_interval: Tuple[float, float, float] = None, "
               "net_bearing_capacity: int = None, cpt_test_level: float = None)",
               ":param calculation_type: the calculation the program performs\n"
               ":param rigid: True for rigid, False for non-rigid\n"
               ":param max_allowed_settlement_str_geo: [mm]\n"
               ":param max_allowed_relative_rotation_str_geo: 1 : [-]\n"
               ":param max_allowed_settlement_sls: [mm]\n"
               ":param max_allowed_relative_rotation_sls: 1 : [-]\n"
               ":param xi3: ξ_3 [-]\n"
               ":param xi4: ξ_4 [-]\n"
               ":param gamma_b: γ_b [-]\n"
               ":param gamma_s: γ_s [-]\n"
               ":param gamma_fnk: γ_f;nk [-]\n"
               ":param area: [m²]\n"
               ":param e_ea_gem: E_ea;gem [kN/m2]\n"
               ":param write_intermediate_results: write the intermediate results\n"
               ":param use_pile_group: use the pile group\n"
               ":param overrule_excavation: overrule the excavation\n"
               ":param suppress_qciii_reduction: suppress the qc;III reduction\n"
               ":param use_almere_rules: use the Almere rules\n"
               ":param use_extra_almere_rules: use the extra Almere rules\n"
               ":param trajectory_begin_end_interval: tuple([m], [m], [m])\n"
               ":param net_bearing_capacity: [kN]\n"
               ":param cpt_test_level: [m]\n"
               "\n"
               ":raises ModelError:\n"
               "    - when 'trajectory_begin_end_interval' is not set for calculation type DESIGN_CALCULATION,\n"
               "      INDICATION_BEARING_CAPACITY or PILE_TIP_LEVEL_AND_NET_BEARING_CAPACITY\n"
               "    - when the trajectory asks for more than 151 iterations\n"
               "    - when 'net_bearing_capacity' is not set for calculation type\n"
               "      PILE_TIP_LEVEL_AND_NET_BEARING_CAPACITY\n"
               "    - when 'cpt_test_level' is not set for calculation type DESIGN_CALCULATION or\n"
               "      COMPLETE_CALCULATION\n",
               [](const Args& a) {
                   // Options missing from this list keep the base defaults, yet they are still
                   // written: water weight as 9.81, surcharge as 0.0, use_compaction as False and
                   // overrule_excess_pore_pressure as True, while gamma_m_var_qc, gamma_st and
                   // gamma_gamma are written as None.
                   hand_on(a, {"max_allowed_settlement_str_geo", "max_allowed_settlement_sls",
                               "max_allowed_relative_rotation_str_geo", "max_allowed_relative_rotation_sls", "xi3",
                               "xi4", "gamma_b", "gamma_s", "gamma_fnk", "area", "e_ea_gem",
                               "write_intermediate_results", "use_pile_group", "overrule_excavation",
                               "suppress_qciii_reduction", "use_almere_rules", "use_extra_almere_rules",
                               "trajectory_begin_end_interval", "net_bearing_capacity", "cpt_test_level"});
               });
    cls.finish();
}

void declare_tension_options(ModuleBody& body) {
    ClassStatement cls(body, "TensionPilesCalculationOptions", {body["_CalculationOptions"]});
    cls.binding_texts(BindingTexts::compiled_module);
    // The members are read while the class is being declared, not when it is used, so
    // CalculationType must already be in the module body. The module calls declare_enumerations
    // before declare_options for that reason.
    cls.attribute("_VALID_CALCULATION_TYPES",
                  nb::make_tuple(body["CalculationType"].attr("INDICATION_BEARING_CAPACITY"_name),
                                 body["CalculationType"].attr("BEARING_CAPACITY_AT_FIXED_PILE_TIP_LEVEL"_name),
                                 body["CalculationType"].attr("PILE_TIP_LEVEL_AND_NET_BEARING_CAPACITY"_name)));
    cls.method("__init__",
               "(self, calculation_type: CalculationType, rigid: bool, unit_weight_water: float = 9.81, "
               "surcharge: float = 0.0, *, xi3: float = None, xi4: float = None, gamma_m_var_qc: float = None, "
               "gamma_st: float = None, gamma_gamma: float = None, use_compaction: bool = False, "
               "overrule_excavation: bool = False, overrule_excess_pore_pressure: bool = True, "
               "trajectory_begin_end_interval: Tuple[float, float, float] = None, "
               "net_bearing_capacity: int = None)",
               "Data container for the calculation options for a Tension Piles (EC7-NL) model.\n"
               "\n"
               "Valid calculation types are INDICATION_BEARING_CAPACITY, BEARING_CAPACITY_AT_FIXED_PILE_TIP_LEVEL\n"
               "and PILE_TIP_LEVEL_AND_NET_BEARING_CAPACITY.\n"
               "\n"
               ":param calculation_type: the calculation the program performs\n"
               ":param rigid: True for rigid, False for non-rigid\n"
               ":param unit_weight_water: [kN/m3]\n"
               ":param surcharge: [kN/m2]\n"
               ":param xi3: ξ_3 [-]\n"
               ":param xi4: ξ_4 [-]\n"
               ":param gamma_m_var_qc: γ_m;var;qc [-]\n"
               ":param gamma_st: γ_st [-]\n"
               ":param gamma_gamma: γ_γ [-]\n"
               ":param use_compaction: use compaction\n"
               ":param overrule_excavation: overrule the excavation\n"
               ":param overrule_excess_pore_pressure: overrule the excess pore pressure\n"
               ":param trajectory_begin_end_interval: tuple([m], [m], [m])\n"
               ":param net_bearing_capacity: [kN]\n"
               "\n"
               ":raises ModelError:\n"
               "    - when the calculation type is not one of the valid types\n"
               "    - when 'trajectory_begin_end_interval' is not set for calculation type\n"
               "      INDICATION_BEARING_CAPACITY or PILE_TIP_LEVEL_AND_NET_BEARING_CAPACITY\n"
               "    - when the trajectory asks for more than 151 iterations\n"
               "    - when 'net_bearing_capacity' is not set for calculation type\n"
               "      PILE_TIP_LEVEL_AND_NET_BEARING_CAPACITY\n",
               [](const Args& a) {
                   // This check has to come before hand_on, because the base accepts every
                   // calculation type whose required options are present. It turns away
                   // DESIGN_CALCULATION and COMPLETE_CALCULATION, so an accepted tension model has
                   // PRELIMINARY_DESIGN as its main type.
                   nb::object valid = get_own(a["self"], "_VALID_CALCULATION_TYPES"_name);
                   nb::handle calculation_type = a["calculation_type"];
                   if (!contains(valid, calculation_type))
                       raise_error(a.global("ModelError"),
                                   message("Calculation type for Tension Piles (EC7-NL) model must be one of {} "
                                           "(current: {})",
                                           valid, calculation_type));
                   // The CPT test level is not offered here and stays None in the base. That never
                   // trips the base check, since the two types that require it have just been
                   // refused. The settlement and rotation limits are also left unset and are
                   // written as 150, 100, 150 and 300.
                   hand_on(a, {"unit_weight_water", "surcharge", "xi3", "xi4", "gamma_m_var_qc", "gamma_st",
                               "gamma_gamma", "use_compaction", "overrule_excavation",
                               "overrule_excess_pore_pressure", "trajectory_begin_end_interval",
                               "net_bearing_capacity"});
               });
    cls.finish();
}

}  // namespace

void declare_options(ModuleBody& body) {
    // The metadata class stands alone, but the base options must be declared before the two kinds
    // that derive from them.
    declare_metadata(body);
    declare_calculation_options(body);
    declare_bearing_options(body);
    declare_tension_options(body);
}

}  // namespace tessam::pilora
