// The enumerations of the pile-foundation module and the display texts of
// pile types, pile materials and slip layers.
#include "tessam/external/pilora/pilora.hpp"

#include <utility>

namespace tessam::pilora {

namespace {

using Members = std::initializer_list<std::pair<const char*, int>>;

// `class name(Enum): MEMBER = value ...`; a repeated value makes an alias.
void enumeration(ModuleBody& body, const char* name, Members members) {
    // Enum is read out of the module's own namespace, so it must be bound there before the first
    // enumeration is declared.
    ClassStatement cls(body, name, {body["Enum"]});
    // The members' order decides which name of a repeated value is the member: Python's Enum keeps
    // the first and makes later ones its aliases. CPTRule lists NEN and then NEN_STRESS with 0, so
    // CPTRule.NEN_STRESS is CPTRule.NEN and prints under that name.
    for (const auto& [member, value] : members) cls.attribute(member, nb::int_(value));
    cls.finish();
}

// `{Enum.MEMBER: text, ...}` in the order given; a key given twice keeps its
// place.
nb::dict naming(nb::handle enumeration, std::initializer_list<std::pair<const char*, const char*>> rows) {
    nb::dict table;
    // Members are looked up by name at run time, so a misspelt one raises an AttributeError while
    // the module is being set up, not at compile time. An alias resolves to its member, which
    // makes its row store under the key already there.
    for (const auto& [member, text] : rows) table[enumeration.attr(interned(member))] = nb::str(text);
    return table;
}

}  // namespace

// Runs before declare_naming, which reads PileType, PileMaterial and PileSlipLayer back from the
// body. Of these numbers, at least the construction sequence and the cone resistance reduction
// type are written into the model document through enum_value, so renumbering a member changes
// what is sent.
void declare_enumerations(ModuleBody& body) {
    enumeration(body, "SoilType", {{"GRAVEL", 0}, {"SAND", 1}, {"LOAM", 2}, {"CLAY", 3}, {"PEAT", 4}});
    enumeration(body, "MaxConeResistType", {{"STANDARD", 0}, {"MANUAL", 1}});
    // Five names but four members: iterating gives NEN, CUR, TYPE_3 and QC_ONLY, since NEN_STRESS
    // shares the value 0.
    enumeration(body, "CPTRule", {{"NEN", 0}, {"NEN_STRESS", 0}, {"CUR", 1}, {"TYPE_3", 2}, {"QC_ONLY", 3}});
    // Numbered from 1, unlike the other enumerations here, so CPT_EXCAVATION_INSTALL is 1 and no
    // member has the value 0.
    enumeration(body, "ConstructionSequence",
                {{"CPT_EXCAVATION_INSTALL", 1},
                 {"INSTALL_CPT_EXCAVATION", 2},
                 {"EXCAVATION_CPT_INSTALL", 3},
                 {"EXCAVATION_INSTALL_CPT", 4},
                 {"INSTALL_EXCAVATION_CPT", 5},
                 {"CPT_INSTALL_EXCAVATION", 6},
                 {"EXCAVATION_CPT_BOTH_BEFORE_AND_AFTER_INSTALL", 7}});
    // BearingPilesModel looks up VERIFICATION by this name when it limits a model to one pile
    // type.
    enumeration(body, "_MainCalculationType", {{"PRELIMINARY_DESIGN", 0}, {"VERIFICATION", 1}});
    enumeration(body, "CalculationType",
                {{"DESIGN_CALCULATION", 0},
                 {"COMPLETE_CALCULATION", 1},
                 {"INDICATION_BEARING_CAPACITY", 2},
                 {"BEARING_CAPACITY_AT_FIXED_PILE_TIP_LEVEL", 3},
                 {"PILE_TIP_LEVEL_AND_NET_BEARING_CAPACITY", 4}});
    // _Model picks one of these by name from the reduction it was given: None gives SAFE, a number
    // BEGEMANN, anything else MANUAL. A renamed member has to be renamed there too, since the
    // lookup happens at run time.
    enumeration(body, "_ReductionConeResistance", {{"SAFE", 0}, {"BEGEMANN", 1}, {"MANUAL", 2}});
    // Twenty-eight members, 0 to 27, without aliases. _TYPE_NAMING has one row for each, so a new
    // pile type needs a row there as well, or looking up its text fails.
    enumeration(body, "PileType",
                {{"PREFAB_CONCRETE", 0},
                 {"CLOSED_STEEL", 1},
                 {"DRIVEN_TUBE_BACK_DRIVING", 2},
                 {"DRIVEN_TUBE_BACK_VIBRATION", 3},
                 {"TAPERED_TIMBER", 4},
                 {"STRAIGHT_TIMBER", 5},
                 {"SCREW_LOST_TIP", 6},
                 {"SCREW_WITH_GROUT", 7},
                 {"PREFAB_WITH_GROUT", 8},
                 {"PREFAB_WITHOUT_GROUT", 9},
                 {"STEEL", 10},
                 {"CONTINUOUS_FLIGHT_AUGER", 11},
                 {"BORED_DRILLING", 12},
                 {"BORED_SHELLING", 13},
                 {"OPEN_STEEL", 14},
                 {"MV", 15},
                 {"MICRO_DOUBLE_EXTORTED", 16},
                 {"MICRO_DOUBLE_NOT_EXTORTED", 17},
                 {"MICRO_SINGLE_EXTORTED", 18},
                 {"MICRO_SINGLE_NOT_EXTORTED", 19},
                 {"MICRO_ANCHOR_BORED", 20},
                 {"MICRO_ANCHOR_SCREWED", 21},
                 {"MICRO_VIBRATED", 22},
                 {"GROUTED_STEEL_PROFILE", 23},
                 {"GROUTED_STEEL_PIPE", 24},
                 {"USER_DEFINED_VIBRATING", 25},
                 {"USER_DEFINED_LOW_VIBRATING", 26},
                 {"USER_DEFINED", 27}});
    // USER_DEFINED is a name in several enumerations and has its own number in each: 1 here, 27 in
    // PileType, 3 in PileMaterial and 4 in PileSlipLayer. Members of different Enum classes never
    // compare equal, so one cannot stand in for another.
    enumeration(body, "PileTypeClayLoamPeat", {{"ACCORDING_TO_STANDARD", 0}, {"USER_DEFINED", 1}});
    // The names count from one and the values from zero: ONE is 0 and THREE is 2.
    enumeration(body, "PileLoadSettlementCurve", {{"ONE", 0}, {"TWO", 1}, {"THREE", 2}});
    // TIMBER comes before WOOD so that TIMBER is the member and WOOD its alias. Swapping them
    // would change the name the member shows.
    enumeration(body, "PileMaterial", {{"CONCRETE", 0}, {"STEEL", 1}, {"TIMBER", 2}, {"WOOD", 2}, {"USER_DEFINED", 3}});
    // NONE is a member with the value 0, not Python's None, so a test for None does not find it.
    enumeration(body, "PileSlipLayer",
                {{"NONE", 0}, {"SYNTHETIC", 1}, {"BENTONITE", 2}, {"BITUMEN", 3}, {"USER_DEFINED", 4}});
}

// Needs the enumerations in the body already: the keys of the three tables are the Enum members
// themselves, not their names or numbers, so a lookup takes a member.
void declare_naming(ModuleBody& body) {
    body.bind("_TYPE_NAMING",
              naming(body["PileType"],
                     {{"PREFAB_CONCRETE", "Prefabricated concrete pile"},
                      {"CLOSED_STEEL", "Closed-ended steel pipe pile"},
                      {"DRIVEN_TUBE_BACK_DRIVING", "Driven cast-in-place pile, tube back by driving"},
                      {"DRIVEN_TUBE_BACK_VIBRATION", "Driven cast-in-place pile, tube back by vibration"},
                      {"TAPERED_TIMBER", "Tapered timber pile"},
                      {"STRAIGHT_TIMBER", "Straight timber pile"},
                      {"SCREW_LOST_TIP", "Screw pile, cast in place, lost tip"},
                      {"SCREW_WITH_GROUT", "Screw pile, cast in place, with grout"},
                      {"PREFAB_WITH_GROUT", "Prefabricated screw pile with grout*"},
                      {"PREFAB_WITHOUT_GROUT", "Prefabricated screw pile without grout"},
                      {"STEEL", "Steel section"},
                      {"CONTINUOUS_FLIGHT_AUGER", "Continuous flight auger pile"},
                      {"BORED_DRILLING", "Bored pile (drilling mud, uncased borehole)"},
                      {"BORED_SHELLING", "Bored pile (shelling tech., permanent casting)"},
                      {"OPEN_STEEL", "Open-ended steel pipe pile"},
                      {"MV", "MV pile"},
                      {"MICRO_DOUBLE_EXTORTED", "Micro pile, double pipe, extorted"},
                      {"MICRO_DOUBLE_NOT_EXTORTED", "Micro pile, double pipe, not extorted"},
                      {"MICRO_SINGLE_EXTORTED", "Micro pile, single pipe, extorted"},
                      {"MICRO_SINGLE_NOT_EXTORTED", "Micro pile, single pipe, not extorted"},
                      {"MICRO_ANCHOR_BORED", "Micro pile, anchor, bored"},
                      {"MICRO_ANCHOR_SCREWED", "Micro pile, anchor, screwed"},
                      {"MICRO_VIBRATED", "Micro pile, vibrated"},
                      {"GROUTED_STEEL_PROFILE", "Grouted steel profile (with footplate)"},
                      {"GROUTED_STEEL_PIPE", "Grouted steel pipe pile (screwed)"},
                      {"USER_DEFINED_VIBRATING", "User defined (vibrating)"},
                      {"USER_DEFINED_LOW_VIBRATING", "User defined (low vibrating)"},
                      {"USER_DEFINED", "User defined"}}));
    // WOOD is TIMBER under a second name: its row writes the same key again.
    body.bind("_MATERIAL_NAMING", naming(body["PileMaterial"], {{"CONCRETE", "Concrete"},
                                                                {"STEEL", "Steel"},
                                                                {"TIMBER", "Timber"},
                                                                {"WOOD", "Timber"},
                                                                {"USER_DEFINED", "User defined material type"}}));
    // No aliases here, so the five rows make five keys. The material table above has five rows and
    // four keys.
    body.bind("_SLIP_LAYER_NAMING", naming(body["PileSlipLayer"], {{"NONE", "None"},
                                                                   {"SYNTHETIC", "Synthetic"},
                                                                   {"BENTONITE", "Bentonite"},
                                                                   {"BITUMEN", "Bitumen"},
                                                                   {"USER_DEFINED", "User defined"}}));
}

}  // namespace tessam::pilora
