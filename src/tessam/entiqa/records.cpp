// The values the platform answers: User, EntityType, _ResolvedEntity and EntityRevision.
#include "tessam/entiqa/entiqa.hpp"

namespace tessam::entiqa {

namespace {

using namespace nb::literals;

// `left == right`, keeping the comparison's own result.
nb::object equals(nb::handle left, nb::handle right) {
    // The operator function hands back whatever the operands' own comparison returns, which need
    // not be a bool. The callers test it with truthy and return the object itself, so a conversion
    // to bool here would change what their `==` answers.
    return nb::module_::import_("operator").attr("eq"_name)(left, right);
}

// The fields that decide equality, in the order they are compared. They match the attributes
// __init__ stores; a field added there takes no part in `==` until it is listed here too.
constexpr const char* user_fields[] = {"first_name", "last_name", "email", "job_title"};

void declare_user(ModuleBody& body) {
    ClassStatement cls(body, "User");
    cls.method("__init__", "(self, *, first_name: str, last_name: str, email: str, job_title: str)",
               "User information.\n"
               "\n"
               ":param first_name: first name of the user\n"
               ":param last_name: last name of the user\n"
               ":param email: e-mail address of the user\n"
               ":param job_title: job title of the user\n",
               [](const Args& a) { set_attributes(a, {"first_name", "last_name", "email", "job_title"}); });
    cls.property("full_name", {.get =
                                   [](const Args& a) {
                                       nb::handle self = a["self"];
                                       // Both parts go through Python's str(), so a None does not
                                       // fail: "Ada" and None give "Ada None".
                                       nb::object first_name = get_own(self, "first_name"_name),
                                                  last_name = get_own(self, "last_name"_name);
                                       return nb::str(nb::handle(first_name)) + nb::str(" ") +
                                              nb::str(nb::handle(last_name));
                                   },
                               .doc = "User's full name (first name + last name)."});
    cls.method("__eq__", "(self, other)", [](const Args& a) {
        nb::handle self = a["self"], other = a["other"];
        // A subclass of User passes this test. For anything else, NotImplemented lets Python try
        // the other operand's comparison before it falls back on identity.
        if (!truthy(a.global("isinstance")(other, a.global("User")))) return a.global("NotImplemented");
        nb::object result;
        for (const char* name : user_fields) {
            nb::object mine = get_own(self, interned(name)), theirs = get_own(other, interned(name));
            result = equals(mine, theirs);
            // Works like a chain of Python's `and`: the first falsy result is returned as it is
            // and the remaining fields are not read. Two users who differ in last_name stop at the
            // second round, and email is never compared.
            if (!truthy(result)) return result;
        }
        // Reached when no comparison was falsy; it holds the result for job_title, the last field.
        return result;
    });
    cls.finish();
}

// A named function rather than a lambda, because entity_type_of passes it to bare_instance to tell
// whether the class still has this __init__. What it stores must stay in step with the names and
// values listed there.
nb::object entity_type_init(const Args& a) {
    // "id=id_" stores the argument id_ under the attribute id.
    set_attributes(a, {"name", "id=id_"});
    return nb::none();
}

void declare_entity_type(ModuleBody& body) {
    ClassStatement cls(body, "EntityType");
    cls.method("__init__", "(self, name: str, id_: int)",
               ":param name: Entity type name (not label)\n"
               ":param id_: Unique ID of the entity type\n",
               entity_type_init);
    cls.method("__eq__", "(self, other)", [](const Args& a) {
        nb::handle self = a["self"], other = a["other"];
        if (!truthy(a.global("isinstance")(other, a.global("EntityType")))) return a.global("NotImplemented");
        nb::object name = get_own(self, "name"_name), other_name = get_own(other, "name"_name);
        nb::object same_name = equals(name, other_name);
        // A falsy name comparison is the answer itself, and the ids are then not read.
        if (!truthy(same_name)) return same_name;
        nb::object id = get_own(self, "id"_name), other_id = get_own(other, "id"_name);
        return equals(id, other_id);
    });
    // Expects the type's own record, with its name under "class_name" and its id under "id". An
    // entity's record carries the same two values under "entity_type_name" and "entity_type",
    // which resolved_of_record reads. Calling cls rather than EntityType lets a subclass build its
    // own instances.
    cls.class_method("_from_json", "(cls, response_json: dict)", [](const Args& a) {
        nb::handle record = a["response_json"];
        nb::object name = record["class_name"_name];
        nb::object id = record["id"_name];
        return a["cls"](name, id);
    });
    cls.finish();
}

// `record.get(key)`. The record is a dict of its own type by then (the
// signature refuses any other; None fails at the first member), so its lookup
// is the method's.
nb::object member_or_none(nb::handle record, nb::handle key) {
    // An absent key and a key holding None both come out as None, so callers cannot tell them
    // apart.
    nb::object found = find_item(record, key);
    return found.is_valid() ? found : nb::none();
}

// `name: str` of the records' constructors, checked as the binding checks it.
void check_name(nb::handle name) {
    // None passes although the annotation is a plain str, while an instance of a str subclass is
    // refused.
    if (!name.is_none() && !is_exactly<nb::str>(name)) raise_incorrect_type("name", "str", name);
}

// `EntityType(name, id)`: while the class's __init__ is the module's own, its body's stores are done on an
// instance made here, with the arguments checked here as its signature checks them.
nb::object entity_type_of(const Args& a, nb::handle name, nb::handle id) {
    // Looked up at each call, so a class rebound under this name in the module is the one used.
    nb::object cls = a.global("EntityType"_name);
    nb::object init;
    nb::object made = bare_instance(cls, entity_type_init, init);
    // No bare instance means the shortcut does not apply, and the class is called in the ordinary
    // way, with its own __init__ and checks.
    if (!made.is_valid()) return instantiate(cls, {name, id});
    // Refused as the binding refuses it, before the body is entered.
    check_name(name);
    static detail::InlinePlaces places;
    // Paired with values by position: the second name, "id", receives the second value, id.
    // Reordering one list without the other would store values under the wrong attributes.
    static const nb::handle names[] = {"name"_name, "id"_name};
    const nb::handle values[] = {name, id};
    // The stores run as the body of init, and the lambda returns None as an __init__ does.
    as_body(init, [&] {
        store_attributes(made, places, names, values);
        return nb::none();
    });
    return made;
}

// Declared ahead because resolved_entity_of needs its address, while the definition comes after
// this unnamed namespace is closed and reopened.
nb::object resolved_entity_init(const Args& a);

// `cls(api, name, id, entity_type, params, summary)`, the same way.
nb::object resolved_entity_of(nb::handle cls, nb::handle api, nb::handle name, nb::handle id, nb::handle entity_type,
                              nb::handle params, nb::handle summary) {
    nb::object init;
    nb::object made = bare_instance(cls, resolved_entity_init, init);
    // The positional order here is that of the constructor's signature after self, so a change to
    // the signature must be made here too.
    if (!made.is_valid()) return instantiate(cls, {api, name, id, entity_type, params, summary});
    check_name(name);
    static detail::InlinePlaces places;
    // The same attributes, in the same order, as resolved_entity_init stores. An entity may be
    // built by either route, so an attribute added to one must be added to the other.
    static const nb::handle names[] = {"_api"_name, "name"_name, "id"_name, "entity_type"_name,
                                       "_last_saved_params"_name, "_last_saved_summary"_name};
    const nb::handle values[] = {api, name, id, entity_type, params, summary};
    as_body(init, [&] {
        store_attributes(made, places, names, values);
        return nb::none();
    });
    return made;
}

// The work of from_json: `cls`'s entity of the record, made through `api`. `a` is a body of this module, whose
// names it reads.
nb::object resolved_of_record(const Args& a, nb::handle cls, nb::handle api, nb::handle record) {
    // The type's members are read first, so a record lacking both these and "name" fails on the
    // type.
    nb::object type_name = record_member(record, "entity_type_name"_name);
    nb::object type_id = record_member(record, "entity_type"_name);
    nb::object entity_type = entity_type_of(a, type_name, type_id);

    nb::object properties = member_or_none(record, "properties"_name);
    nb::object param_types = member_or_none(record, "param_types"_name);
    nb::object params = nb::none();
    // Missing, None and empty properties all leave params as None, and last_saved_params then
    // raises. With {"properties": {}} nothing is deserialized, even if param_types is present.
    if (truthy(properties)) {
        // Fetched from the form module only when there is something to deserialize.
        nb::object deserialize_params = form_module_name(a, "_deserialize_params"_name, "_deserialize_params");
        params = deserialize_params(param_types, properties, api);
    }

    nb::object summary = member_or_none(record, "summary"_name);
    // Tested against None and not for truth, unlike the properties above: an empty summary {} is
    // still deserialized and kept.
    if (!summary.is_none()) {
        nb::object deserialize_summary = form_module_name(a, "_deserialize_summary"_name, "_deserialize_summary");
        summary = deserialize_summary(summary);
    }
    nb::object name = record_member(record, "name"_name);
    nb::object id = record_member(record, "id"_name);
    return resolved_entity_of(cls, api, name, id, entity_type, params, summary);
}

}  // namespace

nb::object resolved_from_json(const Args& a) { return resolved_of_record(a, a["cls"], a["api"], a["response_json"]); }

// Does the work of from_json for a body that already holds the record, without a Python call. The
// caller passes the from_json it stands for, and `a` supplies only the module's names, so cls and
// api come as separate arguments.
nb::object resolved_record(const Args& a, nb::handle from_json, nb::handle cls, nb::handle api, nb::handle record) {
    // As the binding checks `response_json: dict` before the body runs.
    if (!record.is_none() && !is_exactly<nb::dict>(record)) raise_incorrect_type("response_json", "dict", record);
    return as_body(from_json, [&] { return resolved_of_record(a, cls, api, record); });
}

namespace {

// Stores params and summary under private names, which the two properties read. Any change here
// belongs in resolved_entity_of as well.
nb::object resolved_entity_init(const Args& a) {
    set_attributes(a, {"_api", "name", "id=id_", "entity_type", "_last_saved_params=params",
                       "_last_saved_summary=summary"});
    return nb::none();
}

void declare_resolved_entity(ModuleBody& body) {
    ClassStatement cls(body, "_ResolvedEntity");
    cls.doc("Entity that has been resolved through a get-request. Can be done both with or without params.");
    cls.method("__init__",
               "(self, api: '_API', name: str, id_: int, entity_type: EntityType, params: Optional[Munch] = None, "
               "summary: Optional[Munch] = None)",
               ":param api: client through which the entity was requested\n"
               ":param name: name of the entity\n"
               ":param id_: id of the entity\n"
               ":param entity_type: type of the entity\n"
               ":param params: Note that these should be the deserialized params!\n"
               ":param summary: Deserialized summary.\n",
               resolved_entity_init);
    cls.class_method("from_json", "(cls, api: '_API', response_json: dict)", resolved_from_json);
    // None marks params that were not delivered. Because the error is an AttributeError, hasattr
    // gives False and getattr with a default gives that default.
    cls.property("last_saved_params", {.get = [](const Args& a) {
                     nb::object params = get_own(a["self"], "_last_saved_params"_name);
                     if (params.is_none())
                         raise_error(PyExc_AttributeError,
                                     "`params` are not present because the entity type has no parametrization, or "
                                     "`include_params` is not set to `True`");
                     return params;
                 }});
    cls.property("last_saved_summary", {.get = [](const Args& a) {
                     nb::object summary = get_own(a["self"], "_last_saved_summary"_name);
                     // The same rule for the summary: only None counts as absent, so an empty one
                     // is returned.
                     if (summary.is_none()) raise_error(PyExc_AttributeError, "`last_saved_summary` is not present");
                     return summary;
                 }});
    cls.finish();
}

void declare_entity_revision(ModuleBody& body) {
    ClassStatement cls(body, "EntityRevision");
    cls.doc(":param params: Stored params in the entity's revision.\n"
            ":param created_date: Date(time) of creation of the entity's revision.\n");
    cls.method("__init__", "(self, params: Munch, created_date: datetime.datetime)",
               [](const Args& a) { set_attributes(a, {"params", "created_date"}); });
    // Stricter than the entity's from_json: both members are read by subscript, so a missing one
    // raises, and empty properties are deserialized too instead of becoming None.
    cls.class_method("_from_json", "(cls, api: '_API', response_json: dict)", [](const Args& a) {
        nb::handle record = a["response_json"];
        nb::object deserialize_params = import_from_form_module(a, {"_deserialize_params"})[0];
        nb::object param_types = record["param_types"_name];
        nb::object properties = record["properties"_name];
        nb::object params = deserialize_params(param_types, properties, "api"_a = a["api"]);
        // The format demands a fraction of one to six digits and a literal Z: a time of
        // 14:30:00.25Z gives 250000 microseconds, while 14:30:00Z raises ValueError. The Z is
        // matched as a plain letter, so the datetime carries no time zone.
        nb::object created_date = a.global("datetime")
                                      .attr("datetime"_name)
                                      .attr("strptime"_name)(record["created_at"_name], "%Y-%m-%dT%H:%M:%S.%fZ");
        return a["cls"](params, created_date);
    });
    cls.finish();
}

}  // namespace

// EntityType is declared before _ResolvedEntity, whose constructor's signature names it.
void declare_records(ModuleBody& body) {
    declare_user(body);
    declare_entity_type(body);
    declare_resolved_entity(body);
    declare_entity_revision(body);
}

}  // namespace tessam::entiqa
