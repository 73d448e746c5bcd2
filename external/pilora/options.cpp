// Metadata of the input file and the calculation options of both model kinds.
#include "external/pilora/pilora.hpp"

namespace tessam::pilora {

// Builds the Python classes for the input-file metadata and for the calculation options. Each
// class gets its own block: a ClassStatement is opened, members are added and finish() ends it.
// _CalculationOptions comes before the bearing and tension classes, because both fetch it from the
// module body by name as their base. CalculationType must already be in the body too, since the
// tension class reads three of its members while it is being declared. Methods and properties are
// all bound to not_available, so the classes carry names, signatures, docstrings, inheritance and
// one class attribute.
void declare_options(ModuleBody& body) {
    {
        ClassStatement cls(body, "Metadata");
        // Adjacent string literals join into one signature, so the space that ends each piece is
        // what separates it from the next parameter. The four header texts before
        // geotechnical_consultant default to '-', the later ones to an empty string. current_date
        // and current_time are switches, not texts: both are bool and default to False.
        cls.method("__init__",
                   "(self, file_name: str = '-', company: str = '-', title_1: str = '-', title_2: str = '-', "
                   "geotechnical_consultant: str = '', design_engineer: str = '', principal: str = '', "
                   "project_id: str = '', location: str = '', current_date: bool = False, "
                   "current_time: bool = False)",
                   not_available,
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
                   ":param current_time: time, as shown in the input file header: True for the current time\n");
        // The spelling of this name differs between classes. Metadata, the options, the shapes and
        // ProfileLayer use _serialize, while pile types, piles, materials, CPTs and profiles use
        // serialize without the underscore.
        cls.method("_serialize", "(self) -> Dict[str, Any]", not_available);
        // Members go in before finish(). Blocks that use a class as a base look it up only after
        // its own block has ended, and new classes should keep to that order.
        cls.finish();
    }
    {
        // Its constructor takes the union of the options of both model kinds. An option that
        // belongs to one kind, such as gamma_b for bearing or gamma_st for tension, is therefore
        // named here as well, and a new option in a subclass needs its place in this list to stay
        // consistent.
        ClassStatement cls(body, "_CalculationOptions");
        // Numeric options default to None at this level, and the concrete defaults sit in the
        // subclasses: max_allowed_settlement_sls is None here but 150 for bearing piles,
        // unit_weight_water is None here but 9.81 for tension piles. Everything after rigid is
        // keyword-only, so the order of the options here does not matter to a caller, unlike in
        // the subclasses.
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
                   not_available);
        // Only the getter and its signature are named, and C++ gives the remaining fields of the
        // aggregate their defaults. Designated initializers must follow the declaration order of
        // the fields, so .get stays ahead of .get_signature.
        cls.property("_main_calculation_type", {.get = not_available,
                                                .get_signature = "(self) -> _MainCalculationType"});
        cls.property("calculation_type", {.get = not_available, .get_signature = "(self) -> CalculationType"});
        // Neither subclass declares this method or the two properties above again, so a change
        // here reaches the bearing and the tension options alike.
        cls.method("_serialize", "(self) -> Dict[str, Any]", not_available);
        cls.finish();
    }
    {
        // The base is fetched by name when this line runs, so this block cannot move above the one
        // that declares _CalculationOptions.
        ClassStatement cls(body, "BearingPilesCalculationOptions", {body["_CalculationOptions"]});
        // The four limits can be passed by position, and their order differs from the base and
        // from the parameter list in the docstring: both settlements come first, then both
        // rotations. In (type, True, 150, 150, 100, 300) the 100 is the STR/GEO rotation, not an
        // SLS settlement. Rotations are given as the n of 1 : n, so a larger number is a stricter
        // limit: 300 means about 0.0033 and 100 means 0.01. Reordering these parameters would
        // silently change the meaning of positional calls.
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
                   not_available,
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
                   "      COMPLETE_CALCULATION\n");
        cls.finish();
    }
    {
        ClassStatement cls(body, "TensionPilesCalculationOptions", {body["_CalculationOptions"]});
        // The members are read from the enumeration here, while the class is being declared, so a
        // wrong name fails at import and not at first use. The tuple holds the enum members
        // themselves, not their names, and is one immutable object shared by all instances.
        // DESIGN_CALCULATION and COMPLETE_CALCULATION, which the bearing docstring mentions, are
        // not in it.
        cls.attribute("_VALID_CALCULATION_TYPES",
                      nb::make_tuple(body["CalculationType"].attr("INDICATION_BEARING_CAPACITY"),
                                     body["CalculationType"].attr("BEARING_CAPACITY_AT_FIXED_PILE_TIP_LEVEL"),
                                     body["CalculationType"].attr("PILE_TIP_LEVEL_AND_NET_BEARING_CAPACITY")));
        // Here unit_weight_water and surcharge may be positional and have real defaults, whereas
        // the base has them keyword-only and None. The bearing-only options, such as the
        // settlement limits, area and the pile group switch, are absent from this signature. The
        // two overrule switches start in opposite states: excavation is False, excess pore
        // pressure is True.
        cls.method("__init__",
                   "(self, calculation_type: CalculationType, rigid: bool, unit_weight_water: float = 9.81, "
                   "surcharge: float = 0.0, *, xi3: float = None, xi4: float = None, gamma_m_var_qc: float = None, "
                   "gamma_st: float = None, gamma_gamma: float = None, use_compaction: bool = False, "
                   "overrule_excavation: bool = False, overrule_excess_pore_pressure: bool = True, "
                   "trajectory_begin_end_interval: Tuple[float, float, float] = None, "
                   "net_bearing_capacity: int = None)",
                   not_available,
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
                   "      PILE_TIP_LEVEL_AND_NET_BEARING_CAPACITY\n");
        cls.finish();
    }
}

}  // namespace tessam::pilora
