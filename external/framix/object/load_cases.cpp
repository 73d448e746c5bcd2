// Load groups and load cases.
#include "external/framix/object/object.hpp"

namespace tessam::framix_object {

// Declares the Python classes for load groups and load cases, the latter as an abstract LoadCase
// with a permanent and a variable subclass. A load case takes its LoadGroup as a constructor
// argument, so the group is created first. The enumerations of LoadCase serve both subclasses,
// which pick out the ones that apply to them. The blocks have to keep this order, because the
// subclass blocks fetch LoadCase from the module body by name.
void declare_load_cases(ModuleBody& body) {
    nb::handle base = body["_FramixObject"];
    {
        ClassStatement cls(body, "LoadGroup", {base});
        // A number after a name pins its value, and the gaps matter. Nine names precede WIND, so
        // plain counting would give it 9 from zero or 10 from one, not 11. RAIN_WATER needs its
        // own pin too, as it comes just two places after WIND. Inserting a name into a run shifts
        // the names behind it up to the next pin.
        enumerations(cls, {
            {"LoadOption", "PERMANENT VARIABLE ACCIDENTAL SEISMIC"},
            {"RelationOption", "STANDARD EXCLUSIVE TOGETHER"},
            {"LoadTypeOption",
             "CAT_A CAT_B CAT_C CAT_D CAT_E CAT_F CAT_G CAT_H SNOW WIND=11 TEMPERATURE RAIN_WATER=20 "
             "CONSTRUCTION_LOADS",
             "- **CAT_A** - Domestic\n"
             "- **CAT_B** - Offices\n"
             "- **CAT_C** - Congregation\n"
             "- **CAT_D** - Shopping\n"
             "- **CAT_E** - Storage\n"
             "- **CAT_F** - Vehicle <30kN\n"
             "- **CAT_G** - Vehicle >30kN\n"
             "- **CAT_H** - Roofs\n"
             "- **SNOW** - Snow\n"
             "- **WIND** - Wind\n"
             "- **TEMPERATURE** - Temperature\n"
             "- **RAIN_WATER** - Rain water\n"
             "- **CONSTRUCTION_LOADS** - Construction loads"},
        });
        // load_type describes a variable load, and relation may be left out as well, hence the
        // None defaults and the Optional types of the two getters.
        cls.method("__init__",
                   "(self, object_id: int, name: str, load_option: LoadOption, relation: RelationOption = None, "
                   "load_type: LoadTypeOption = None)",
                   not_yet,
                   TESSAM_BUILDER_DOC("create_load_group") TESSAM_ID_AND_NAME_DOC
                   ":param load_option: nature of the loads in the group\n"
                   ":param relation: relation between the load cases of the group\n"
                   ":param load_type: kind of variable load");
        cls.property("relation", {.get = not_yet,
                                  .get_signature = "(self) -> Optional[\"LoadGroup.RelationOption\"]"});
        cls.property("load_type", {.get = not_yet,
                                   .get_signature = "(self) -> Optional[\"LoadGroup.LoadTypeOption\"]"});
        cls.method("_serialize", "(self) -> Dict[str, dict]", not_yet);
        cls.finish();
    }
    {
        // ABC makes the abstract members below binding: Python refuses to instantiate a subclass
        // until it overrides them. With ABC first, the class could not be built if _FramixObject
        // itself derived from ABC, since no consistent method resolution order would exist.
        ClassStatement cls(body, "LoadCase", {body["ABC"], base});
        cls.doc(" Abstract base class of all load cases. ");
        // PermanentLoadType and VariableLoadType both list PRIMARY_EFFECT, but as members of
        // different types, so a load case needs the one from its own enumeration.
        enumerations(cls, {
            {"ActionType", "PERMANENT VARIABLE"},
            {"PermanentLoadType", "SELF_WEIGHT STANDARD PRIMARY_EFFECT"},
            {"VariableLoadType", "STATIC PRIMARY_EFFECT"},
            {"Specification", "STANDARD=100 TEMPERATURE STATIC_WIND EARTHQUAKE SNOW"},
            {"Duration", "LONG MEDIUM SHORT INSTANTANEOUS"},
            {"Direction", "NEG_Z POS_Z NEG_Y POS_Y NEG_X POS_X",
             "- **NEG_Z** - -Z\n"
             "- **POS_Z** - +Z\n"
             "- **NEG_Y** - -Y\n"
             "- **POS_Y** - +Y\n"
             "- **NEG_X** - -X\n"
             "- **POS_X** - +X"},
        });
        // action_type appears here but not in the constructors of the subclasses, since the choice
        // of class already settles whether the case is PERMANENT or VARIABLE.
        cls.abstract_method("__init__",
                            "(self, object_id: int, name: str, description: str, action_type: ActionType, "
                            "load_group: LoadGroup)",
                            not_yet);
        // This getter is concrete and is inherited by both subclasses; the abstract ones after it
        // are declared again in each.
        cls.property("load_group", {.get = not_yet, .get_signature = "(self) -> LoadGroup"});
        cls.abstract_property("load_type", {.get = not_yet,
                                            .get_signature = "(self) -> Union[\"LoadCase.PermanentLoadType\", "
                                                             "\"LoadCase.VariableLoadType\"]"});
        cls.abstract_property("direction", {.get = not_yet,
                                            .get_signature = "(self) -> Optional[\"LoadCase.Direction\"]"});
        cls.abstract_property("specification", {.get = not_yet,
                                                .get_signature = "(self) -> Optional[\"LoadCase.Specification\"]"});
        cls.abstract_property("duration", {.get = not_yet,
                                           .get_signature = "(self) -> Optional[\"LoadCase.Duration\"]"});
        cls.abstract_property("master", {.get = not_yet, .get_signature = "(self) -> Optional[str]"});
        cls.abstract_property("primary_effect", {.get = not_yet,
                                                 .get_signature = "(self) -> Optional[\"LoadCase\"]"});
        cls.abstract_method("_serialize", "(self) -> Dict[str, dict]", not_yet);
        cls.finish();
    }
    {
        ClassStatement cls(body, "PermanentLoadCase", {body["LoadCase"]});
        // direction goes with SELF_WEIGHT and primary_effect with PRIMARY_EFFECT, so a STANDARD
        // case is documented with neither. The enumerations are written as LoadCase.Direction and
        // so on because a Python class body does not see inherited names as bare names.
        cls.method("__init__",
                   "(self, object_id: int, name: str, description: str, load_group: LoadGroup, "
                   "load_type: LoadCase.PermanentLoadType, direction: LoadCase.Direction = None, "
                   "primary_effect: LoadCase = None)",
                   not_yet,
                   TESSAM_BUILDER_DOC("create_permanent_load_case") TESSAM_ID_AND_NAME_DOC
                   ":param description: description shown in the structural program\n"
                   ":param load_group: load group in which the load case is placed\n"
                   ":param load_type: type of the permanent load case\n"
                   ":param direction: direction of the self weight; used when load_type is SELF_WEIGHT\n"
                   ":param primary_effect: previously created load case whose primary effect is taken; used when "
                   "load_type is PRIMARY_EFFECT");
        cls.property("load_type", {.get = not_yet, .get_signature = "(self) -> LoadCase.PermanentLoadType"});
        cls.property("direction", {.get = not_yet, .get_signature = "(self) -> Optional[LoadCase.Direction]"});
        // A permanent case has no specification, duration or master, yet the three are declared
        // again: they are abstract in LoadCase, and leaving one out would keep this class from
        // being instantiated. The None type lets code read them on either kind of load case.
        cls.property("specification", {.get = not_yet, .get_signature = "(self) -> None"});
        cls.property("duration", {.get = not_yet, .get_signature = "(self) -> None"});
        cls.property("master", {.get = not_yet, .get_signature = "(self) -> None"});
        cls.property("primary_effect", {.get = not_yet, .get_signature = "(self) -> Optional[\"LoadCase\"]"});
        cls.method("_serialize", "(self) -> Dict[str, dict]", not_yet);
        cls.finish();
    }
    {
        ClassStatement cls(body, "VariableLoadCase", {body["LoadCase"]});
        // primary_effect refers to a LoadCase object, so that case has to exist earlier, whereas
        // master is plain text and its type does not tie it to an existing object.
        cls.method("__init__",
                   "(self, object_id: int, name: str, description: str, load_group: LoadGroup, "
                   "load_type: LoadCase.VariableLoadType, specification: LoadCase.Specification = None, "
                   "duration: LoadCase.Duration = None, primary_effect: LoadCase = None, master: str = None)",
                   not_yet,
                   TESSAM_BUILDER_DOC("create_variable_load_case") TESSAM_ID_AND_NAME_DOC
                   ":param description: description shown in the structural program\n"
                   ":param load_group: load group in which the load case is placed\n"
                   ":param load_type: type of the variable load case\n"
                   ":param specification: specification of the variable load\n"
                   ":param duration: load-duration class\n"
                   ":param primary_effect: previously created load case whose primary effect is taken; used when "
                   "load_type is PRIMARY_EFFECT\n"
                   ":param master: master of the load case, as text");
        cls.property("load_type", {.get = not_yet, .get_signature = "(self) -> LoadCase.VariableLoadType"});
        cls.property("master", {.get = not_yet, .get_signature = "(self) -> Optional[str]"});
        cls.property("specification", {.get = not_yet,
                                       .get_signature = "(self) -> Optional[LoadCase.Specification]"});
        cls.property("duration", {.get = not_yet, .get_signature = "(self) -> Optional[LoadCase.Duration]"});
        // The mirror of the permanent class: direction belongs to self weight and is typed as None
        // here, while specification, duration and master may carry values.
        cls.property("direction", {.get = not_yet, .get_signature = "(self) -> None"});
        cls.property("primary_effect", {.get = not_yet, .get_signature = "(self) -> Optional[\"LoadCase\"]"});
        cls.method("_serialize", "(self) -> Dict[str, dict]", not_yet);
        cls.finish();
    }
}

}  // namespace tessam::framix_object
