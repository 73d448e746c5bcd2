// Load groups and load cases.
#include "tessam/external/framix/object/object.hpp"

namespace tessam::framix_object {

namespace {

// "relation" and "load_type" are written as None where the group has none.
nb::object value_or_none(nb::handle member) { return member.is_none() ? nb::none() : value_of(member); }

// `LoadCase.__init__`'s stores after its base's.
void store_load_case(nb::handle self, nb::handle description, nb::handle action_type, nb::handle load_group) {
    // Nothing is checked or converted here. The load group sits behind a read-only property, while
    // description and action_type are plain attributes.
    set_own(self, "description"_name, description);
    set_own(self, "_load_group"_name, load_group);
    set_own(self, "action_type"_name, action_type);
}

nb::object load_case_init(const Args& a) {
    // The base's stores come first, then the load case's own. keep_load_case repeats both steps
    // directly when it recognises this function in the chain, so the two must be changed together.
    keep_id_and_name(a);
    store_load_case(a[0], a["description"], a["action_type"], a["load_group"]);
    return nb::none();
}

// `super().__init__(object_id, name, description, self.ActionType.<kind>, load_group)` in a class whose base is
// LoadCase.
void keep_load_case(const Args& a, nb::handle kind) {
    nb::handle self = a[0];
    // On the direct route the action type is looked up before anything is stored, so a failing
    // lookup leaves the object without any of these attributes.
    if (bases_own(a, {load_case_init, framix_object_init})) {
        nb::object action_type = get_own(self, "ActionType"_name).attr(kind);
        store_id_and_name(self, a["object_id"], a["name"]);
        store_load_case(self, a["description"], action_type, a["load_group"]);
        return;
    }
    // The bound `__init__` is fetched before the action type because Python evaluates the called
    // expression before its arguments. If both lookups would fail, the error from super() is the
    // one that appears.
    nb::object init = base_init(a);
    nb::object action_type = get_own(self, "ActionType"_name).attr(kind);
    init(a["object_id"], a["name"], a["description"], action_type, a["load_group"]);
}

// The other kind's values, which a load case lacks, and what the abstract members give a subclass that
// reaches them through super().
nb::object nothing(const Args&) { return nb::none(); }

// Both concrete load cases use this getter and the next one. That works because each of their
// initialisers sets `_load_type` and `_primary_effect`, the latter to None where it does not
// apply.
nb::object load_case_load_type(const Args& a) { return get_own(a["self"], "_load_type"_name); }
nb::object load_case_primary_effect(const Args& a) { return get_own(a["self"], "_primary_effect"_name); }

// The first six entries of both load cases' pieces, the load type read through its property.
nb::dict load_case_entries(nb::handle self) {
    nb::dict entries = id_and_name(self);
    entries["action_type"_name] = value_of(get_own(self, "action_type"_name));
    entries["description"_name] = get_own(self, "description"_name);
    entries["load_group"_name] = id_of(get_own(self, "_load_group"_name));
    // The number has to be read together with the class or the action type: 1 is STANDARD for a
    // permanent load case but PRIMARY_EFFECT for a variable one.
    entries["load_type"_name] = value_of(get_own(self, "load_type"_name));
    return entries;
}

// The noreturn mark tells the compiler that control ends here, so callers can go on to use the
// primary effect right after the None test.
[[noreturn]] void no_primary_effect() { raise_error(PyExc_ValueError, "Primary effect must be a valid load case'"); }

// --- LoadGroup

nb::object load_group_init(const Args& a) {
    nb::handle self = a[0];
    keep_id_and_name(a);
    nb::handle option = a["load_option"], relation = a["relation"], load_type = a["load_type"];
    // The option is stored as given, before it is examined. The relation and the load type wait
    // until a branch below has decided what to keep.
    set_own(self, "load_option"_name, option);
    nb::object options = get_own(self, "LoadOption"_name);
    nb::object relations = get_own(self, "RelationOption"_name);
    // Both start at None, and a branch fills in just what its option allows. An argument that the
    // option has no use for is dropped without an error, so the object may hold less than the
    // caller passed.
    nb::object kept_relation = nb::none(), kept_type = nb::none();
    if (option.equal(options.attr("PERMANENT"_name))) {
        // Permanent loads have neither a relation nor a load type.
    } else if (option.equal(options.attr("VARIABLE"_name))) {
        // Membership: one of the enumeration's own members, not a value equal to one.
        if (!nb::isinstance(relation, relations))
            raise_error(PyExc_ValueError, message("Relation type '{}' is not a valid option'", relation));
        // A variable group needs both arguments although the signature gives them a default of
        // None: None is not a member of either enumeration and raises. The relation is tested
        // first, so its error appears when both are missing.
        if (!nb::isinstance(load_type, get_own(self, "LoadTypeOption"_name)))
            raise_error(PyExc_ValueError, message("Load type '{}' is not a valid option'", load_type));
        kept_relation = nb::borrow(relation);
        kept_type = nb::borrow(load_type);
    } else if (option.equal(options.attr("ACCIDENTAL"_name))) {
        // The relation argument is ignored and EXCLUSIVE is kept in its place. An accidental group
        // created with STANDARD therefore reports EXCLUSIVE, and its load type is None even if one
        // was given.
        kept_relation = relations.attr("EXCLUSIVE"_name);
    } else if (option.equal(options.attr("SEISMIC"_name))) {
        // Here the test is by equality with two members, not by membership of the enumeration.
        // STANDARD and the default None both raise, and a given load type is not kept.
        if (!relation.equal(relations.attr("EXCLUSIVE"_name)) && !relation.equal(relations.attr("TOGETHER"_name)))
            raise_error(PyExc_ValueError,
                        message("Relation type '{}' is not valid in combination with load type 'seismic'", relation));
        kept_relation = nb::borrow(relation);
    } else {
        raise_error(PyExc_ValueError, message("Load option '{}' is currently not implemented", option));
    }
    // Both attributes are set for each accepted option, so the properties and the writer can read
    // them without asking which option it was.
    set_own(self, "_relation"_name, kept_relation);
    set_own(self, "_load_type"_name, kept_type);
    return nb::none();
}

void declare_load_group(ModuleBody& body) {
    nb::handle base = body["_FramixObject"];
    ClassStatement cls(body, "LoadGroup", {base});
    // The load types have gaps in their numbers: CAT_A to SNOW run from 0 to 8, WIND is 11,
    // TEMPERATURE 12, RAIN_WATER 20 and CONSTRUCTION_LOADS 21. Names are best added with an
    // explicit number, so that the values after them stay put.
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
    cls.method("__init__",
               "(self, object_id: int, name: str, load_option: LoadOption, relation: RelationOption = None, "
               "load_type: LoadTypeOption = None)",
               TESSAM_BUILDER_DOC("create_load_group") TESSAM_ID_AND_NAME_DOC
               ":param load_option: nature of the loads in the group\n"
               ":param relation: relation between the load cases of the group\n"
               ":param load_type: kind of variable load",
               load_group_init);
    cls.property("relation", {.get = [](const Args& a) -> nb::object { return get_own(a["self"], "_relation"_name); },
                              .get_signature = "(self) -> Optional[\"LoadGroup.RelationOption\"]"});
    cls.property("load_type", {.get = [](const Args& a) -> nb::object { return get_own(a["self"], "_load_type"_name); },
                               .get_signature = "(self) -> Optional[\"LoadGroup.LoadTypeOption\"]"});
    cls.method("_serialize", "(self) -> Dict[str, dict]",
               [](const Args& a) {
                   nb::handle self = a[0];
                   nb::dict entries = id_and_name(self);
                   // Relation and load type are always present in this piece, as None where the
                   // group has none. The load cases differ: they leave out an optional entry that
                   // is None.
                   entries["relation"_name] = value_or_none(get_own(self, "_relation"_name));
                   entries["load_option"_name] = value_of(get_own(self, "load_option"_name));
                   entries["load_type"_name] = value_or_none(get_own(self, "_load_type"_name));
                   return piece("LoadGroup"_name, entries);
               });
    instantiate_directly(cls.finish());
}

// --- LoadCase

void declare_load_case(ModuleBody& body) {
    nb::handle base = body["_FramixObject"];
    // ABC may stand first as long as _FramixObject does not itself derive from it. If it did,
    // Python would find no consistent method resolution order, and ABC would have to move behind
    // it.
    ClassStatement cls(body, "LoadCase", {body["ABC"], base});
    cls.doc(" Abstract base class of all load cases. ");
    // The enumerations live on the base class, so both concrete load cases inherit them and find
    // them through self. Specification starts at 100, which makes TEMPERATURE 101 and SNOW 104.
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
    // The abstract initialiser still does the storing for its subclasses, which reach it through
    // super() or repeat its stores when the chain is recognised.
    cls.abstract_method("__init__",
                        "(self, object_id: int, name: str, description: str, action_type: ActionType, "
                        "load_group: LoadGroup)",
                        load_case_init);
    // Unlike the properties after it, this one is concrete, because the group is stored in the
    // same way for both kinds of load case.
    cls.property("load_group",
                 {.get = [](const Args& a) -> nb::object { return get_own(a["self"], "_load_group"_name); },
                  .get_signature = "(self) -> LoadGroup"});
    // From here on the members are abstract, so a concrete load case must define each of them
    // before it can be instantiated. That includes those that mean nothing for its kind, which it
    // answers with None.
    cls.abstract_property("load_type", {.get = nothing,
                                        .get_signature = "(self) -> Union[\"LoadCase.PermanentLoadType\", "
                                                         "\"LoadCase.VariableLoadType\"]"});
    cls.abstract_property("direction", {.get = nothing,
                                        .get_signature = "(self) -> Optional[\"LoadCase.Direction\"]"});
    cls.abstract_property("specification", {.get = nothing,
                                            .get_signature = "(self) -> Optional[\"LoadCase.Specification\"]"});
    cls.abstract_property("duration", {.get = nothing,
                                       .get_signature = "(self) -> Optional[\"LoadCase.Duration\"]"});
    cls.abstract_property("master", {.get = nothing, .get_signature = "(self) -> Optional[str]"});
    cls.abstract_property("primary_effect", {.get = nothing,
                                             .get_signature = "(self) -> Optional[\"LoadCase\"]"});
    cls.abstract_method("_serialize", "(self) -> Dict[str, dict]", nothing);
    instantiate_directly(cls.finish());
}

// --- PermanentLoadCase

nb::object permanent_load_case_init(const Args& a) {
    nb::handle self = a[0];
    // The action type is not a parameter of this class; it is fixed to PERMANENT here. This call
    // comes first, so the id, name and load group are in place before the load type is looked at.
    keep_load_case(a, "PERMANENT"_name);
    nb::handle load_type = a["load_type"];
    set_own(self, "_load_type"_name, load_type);
    nb::object types = get_own(self, "PermanentLoadType"_name);
    nb::object direction = nb::none(), primary_effect = nb::none();
    // A direction is kept for SELF_WEIGHT alone, and None is accepted for it. With STANDARD, both
    // the direction and the primary effect are dropped, even if the caller gave them.
    if (load_type.equal(types.attr("SELF_WEIGHT"_name))) {
        direction = nb::borrow(a["direction"]);
    } else if (load_type.equal(types.attr("PRIMARY_EFFECT"_name))) {
        // PRIMARY_EFFECT cannot do without the load case it refers to, so None raises. What is
        // tested is just its presence, not its type.
        if (a["primary_effect"].is_none()) no_primary_effect();
        primary_effect = nb::borrow(a["primary_effect"]);
    }
    set_own(self, "_direction"_name, direction);
    set_own(self, "_primary_effect"_name, primary_effect);
    return nb::none();
}

void declare_permanent_load_case(ModuleBody& body) {
    ClassStatement cls(body, "PermanentLoadCase", {body["LoadCase"]});
    // The enumerations in this signature are written as LoadCase.X because they belong to the base
    // class and are not names in this class's own body.
    cls.method("__init__",
               "(self, object_id: int, name: str, description: str, load_group: LoadGroup, "
               "load_type: LoadCase.PermanentLoadType, direction: LoadCase.Direction = None, "
               "primary_effect: LoadCase = None)",
               TESSAM_BUILDER_DOC("create_permanent_load_case") TESSAM_ID_AND_NAME_DOC
               ":param description: description shown in the structural program\n"
               ":param load_group: load group in which the load case is placed\n"
               ":param load_type: type of the permanent load case\n"
               ":param direction: direction of the self weight; used when load_type is SELF_WEIGHT\n"
               ":param primary_effect: previously created load case whose primary effect is taken; used when "
               "load_type is PRIMARY_EFFECT",
               permanent_load_case_init);
    cls.property("load_type", {.get = load_case_load_type, .get_signature = "(self) -> LoadCase.PermanentLoadType"});
    cls.property("direction", {.get = [](const Args& a) -> nb::object { return get_own(a["self"], "_direction"_name); },
                               .get_signature = "(self) -> Optional[LoadCase.Direction]"});
    // A permanent load case has no specification, duration or master. The three properties are
    // defined all the same, since the base declares them abstract and the class could not be
    // instantiated without them.
    cls.property("specification", {.get = nothing, .get_signature = "(self) -> None"});
    cls.property("duration", {.get = nothing, .get_signature = "(self) -> None"});
    cls.property("master", {.get = nothing, .get_signature = "(self) -> None"});
    cls.property("primary_effect",
                 {.get = load_case_primary_effect, .get_signature = "(self) -> Optional[\"LoadCase\"]"});
    cls.method("_serialize", "(self) -> Dict[str, dict]",
               [](const Args& a) {
                   nb::handle self = a[0];
                   nb::dict entries = load_case_entries(self);
                   // The optional values are read through the public properties and not from the
                   // underscore attributes, so a subclass that overrides a property changes what
                   // is written. A value of None leaves its key out.
                   put_present_value(entries, "direction"_name, get_own(self, "direction"_name));
                   // The other load case is written by its id, not nested as a piece of its own.
                   put_present_id(entries, "primary_effect"_name, get_own(self, "primary_effect"_name));
                   return piece("PermanentLoadCase"_name, entries);
               });
    instantiate_directly(cls.finish());
}

// --- VariableLoadCase

nb::object variable_load_case_init(const Args& a) {
    nb::handle self = a[0];
    keep_load_case(a, "VARIABLE"_name);
    nb::handle load_type = a["load_type"], specification = a["specification"], duration = a["duration"];
    set_own(self, "_load_type"_name, load_type);
    // The master is kept for both load types and is not checked. The two None stores after it make
    // sure that the primary effect and the duration can be read whichever branch is taken.
    set_own(self, "_master"_name, a["master"]);
    set_own(self, "_primary_effect"_name, nb::none());
    set_own(self, "_duration"_name, nb::none());
    nb::object standard = get_own(self, "Specification"_name).attr("STANDARD"_name);
    // A primary effect is stored with the STANDARD specification whatever was passed, and a
    // different argument causes no error. It still has a say below, where the duration is decided.
    if (load_type.equal(get_own(self, "VariableLoadType"_name).attr("PRIMARY_EFFECT"_name))) {
        nb::handle primary_effect = a["primary_effect"];
        if (primary_effect.is_none()) no_primary_effect();
        set_own(self, "_primary_effect"_name, primary_effect);
        set_own(self, "_specification"_name, standard);
    } else {
        // Any other load type needs a specification, despite the default of None in the signature.
        // A primary_effect given along with it is not kept, so the property goes on returning
        // None.
        if (specification.is_none())
            raise_error(PyExc_ValueError, message("Specification '{}' is not a valid option'", specification));
        set_own(self, "_specification"_name, specification);
    }
    // The argument decides, not the kept specification: a primary effect given another one has no duration.
    if (specification.equal(standard)) {
        if (duration.is_none())
            raise_error(PyExc_ValueError, message("Duration '{}' is not a valid option'", duration));
        set_own(self, "_duration"_name, duration);
    }
    return nb::none();
}

void declare_variable_load_case(ModuleBody& body) {
    ClassStatement cls(body, "VariableLoadCase", {body["LoadCase"]});
    cls.method("__init__",
               "(self, object_id: int, name: str, description: str, load_group: LoadGroup, "
               "load_type: LoadCase.VariableLoadType, specification: LoadCase.Specification = None, "
               "duration: LoadCase.Duration = None, primary_effect: LoadCase = None, master: str = None)",
               TESSAM_BUILDER_DOC("create_variable_load_case") TESSAM_ID_AND_NAME_DOC
               ":param description: description shown in the structural program\n"
               ":param load_group: load group in which the load case is placed\n"
               ":param load_type: type of the variable load case\n"
               ":param specification: specification of the variable load\n"
               ":param duration: load-duration class\n"
               ":param primary_effect: previously created load case whose primary effect is taken; used when "
               "load_type is PRIMARY_EFFECT\n"
               ":param master: master of the load case, as text",
               variable_load_case_init);
    cls.property("load_type", {.get = load_case_load_type, .get_signature = "(self) -> LoadCase.VariableLoadType"});
    cls.property("master", {.get = [](const Args& a) -> nb::object { return get_own(a["self"], "_master"_name); },
                            .get_signature = "(self) -> Optional[str]"});
    cls.property("specification",
                 {.get = [](const Args& a) -> nb::object { return get_own(a["self"], "_specification"_name); },
                  .get_signature = "(self) -> Optional[LoadCase.Specification]"});
    cls.property("duration", {.get = [](const Args& a) -> nb::object { return get_own(a["self"], "_duration"_name); },
                              .get_signature = "(self) -> Optional[LoadCase.Duration]"});
    // A variable load case has no direction, but the base's abstract property has to be filled.
    // The writer below leaves the key out altogether.
    cls.property("direction", {.get = nothing, .get_signature = "(self) -> None"});
    cls.property("primary_effect",
                 {.get = load_case_primary_effect, .get_signature = "(self) -> Optional[\"LoadCase\"]"});
    cls.method("_serialize", "(self) -> Dict[str, dict]",
               [](const Args& a) {
                   nb::handle self = a[0];
                   nb::dict entries = load_case_entries(self);
                   // These entries follow the six shared ones, and those that are None are
                   // omitted. A STATIC case with SNOW and no master adds just its specification,
                   // 104.
                   put_present_value(entries, "specification"_name, get_own(self, "specification"_name));
                   put_present_value(entries, "duration"_name, get_own(self, "duration"_name));
                   // The master is text, so it is written as it stands. An empty string still gets
                   // its key, because the test is for None.
                   put_present(entries, "master"_name, get_own(self, "master"_name));
                   put_present_id(entries, "primary_effect"_name, get_own(self, "primary_effect"_name));
                   return piece("VariableLoadCase"_name, entries);
               });
    instantiate_directly(cls.finish());
}

}  // namespace

// LoadCase has to be in the module body before the two classes that derive from it. LoadGroup is
// no base of theirs and comes first simply because load cases refer to it.
void declare_load_cases(ModuleBody& body) {
    declare_load_group(body);
    declare_load_case(body);
    declare_permanent_load_case(body);
    declare_variable_load_case(body);
}

}  // namespace tessam::framix_object
