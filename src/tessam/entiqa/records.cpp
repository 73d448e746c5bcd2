// The values the platform answers: User, EntityType, _ResolvedEntity and EntityRevision.
#include "tessam/entiqa/entiqa.hpp"

namespace tessam::entiqa {

namespace {

using namespace nb::literals;

// `left == right`, keeping the comparison's own result.
nb::object equals(nb::handle left, nb::handle right) {
    return nb::module_::import_("operator").attr("eq")(left, right);
}

// --- User

constexpr const char* user_fields[] = {"first_name", "last_name", "email", "job_title"};

nb::object user_init(const Args& a) {
    set_attributes(a, {"first_name", "last_name", "email", "job_title"});
    return nb::none();
}

nb::object user_full_name(const Args& a) {
    nb::handle self = a["self"];
    nb::object first_name = self.attr("first_name"), last_name = self.attr("last_name");
    return nb::str(nb::handle(first_name)) + nb::str(" ") + nb::str(nb::handle(last_name));
}

nb::object user_eq(const Args& a) {
    nb::handle self = a["self"], other = a["other"];
    if (!truthy(a.global("isinstance")(other, a.global("User")))) return a.global("NotImplemented");
    nb::object result;
    for (const char* name : user_fields) {
        result = equals(self.attr(name), other.attr(name));
        if (!truthy(result)) return result;
    }
    return result;
}

// --- EntityType

nb::object entity_type_init(const Args& a) {
    nb::handle self = a["self"];
    set_attributes(a, {"name"});
    nb::setattr(self, "id", a["id_"]);
    return nb::none();
}

nb::object entity_type_eq(const Args& a) {
    nb::handle self = a["self"], other = a["other"];
    if (!truthy(a.global("isinstance")(other, a.global("EntityType")))) return a.global("NotImplemented");
    nb::object same_name = equals(self.attr("name"), other.attr("name"));
    if (!truthy(same_name)) return same_name;
    return equals(self.attr("id"), other.attr("id"));
}

nb::object entity_type_from_json(const Args& a) {
    nb::handle record = a["response_json"];
    nb::object name = record["class_name"];
    nb::object id = record["id"];
    return a["cls"](name, id);
}

// --- _ResolvedEntity

nb::object resolved_init(const Args& a) {
    nb::handle self = a["self"];
    set_attributes(a, {"_api", "name"});
    nb::setattr(self, "id", a["id_"]);
    set_attributes(a, {"entity_type"});
    nb::setattr(self, "_last_saved_params", a["params"]);
    nb::setattr(self, "_last_saved_summary", a["summary"]);
    return nb::none();
}

nb::object resolved_from_json(const Args& a) {
    nb::handle api = a["api"], record = a["response_json"];
    nb::object type_name = record["entity_type_name"];
    nb::object type_id = record["entity_type"];
    nb::object entity_type = a.global("EntityType")(type_name, type_id);

    nb::object properties = record.attr("get")("properties");
    nb::object param_types = record.attr("get")("param_types");
    nb::object params = nb::none();
    if (truthy(properties)) {
        nb::object deserialize_params = import_from_form_module(a, {"_deserialize_params"})[0];
        params = deserialize_params(param_types, properties, api);
    }

    nb::object summary = record.attr("get")("summary");
    if (!summary.is_none()) {
        nb::object deserialize_summary = import_from_form_module(a, {"_deserialize_summary"})[0];
        summary = deserialize_summary(summary);
    }
    nb::object name = record["name"];
    nb::object id = record["id"];
    return a["cls"](api, name, id, entity_type, params, summary);
}

nb::object resolved_last_saved_params(const Args& a) {
    nb::object params = a["self"].attr("_last_saved_params");
    if (params.is_none())
        raise_error(PyExc_AttributeError,
                    "`params` are not present because the entity type has no parametrization, or `include_params` "
                    "is not set to `True`");
    return params;
}

nb::object resolved_last_saved_summary(const Args& a) {
    nb::object summary = a["self"].attr("_last_saved_summary");
    if (summary.is_none()) raise_error(PyExc_AttributeError, "`last_saved_summary` is not present");
    return summary;
}

// --- EntityRevision

nb::object revision_init(const Args& a) {
    set_attributes(a, {"params", "created_date"});
    return nb::none();
}

nb::object revision_from_json(const Args& a) {
    nb::handle record = a["response_json"];
    nb::object deserialize_params = import_from_form_module(a, {"_deserialize_params"})[0];
    nb::object param_types = record["param_types"];
    nb::object properties = record["properties"];
    nb::object params = deserialize_params(param_types, properties, "api"_a = a["api"]);
    nb::object created_date = a.global("datetime")
                                  .attr("datetime")
                                  .attr("strptime")(record["created_at"], "%Y-%m-%dT%H:%M:%S.%fZ");
    return a["cls"](params, created_date);
}

}  // namespace

void declare_user(ModuleBody& body) {
    ClassStatement cls(body, "User");
    cls.method("__init__", "(self, *, first_name: str, last_name: str, email: str, job_title: str)", user_init,
               "User information.\n"
               "\n"
               ":param first_name: first name of the user\n"
               ":param last_name: last name of the user\n"
               ":param email: e-mail address of the user\n"
               ":param job_title: job title of the user\n");
    cls.property("full_name", {.get = user_full_name, .doc = "User's full name (first name + last name)."});
    cls.method("__eq__", "(self, other)", user_eq);
    cls.finish();
}

void declare_entity_type(ModuleBody& body) {
    ClassStatement cls(body, "EntityType");
    cls.method("__init__", "(self, name: str, id_: int)", entity_type_init,
               ":param name: Entity type name (not label)\n"
               ":param id_: Unique ID of the entity type\n");
    cls.method("__eq__", "(self, other)", entity_type_eq);
    cls.class_method("_from_json", "(cls, response_json: dict)", entity_type_from_json);
    cls.finish();
}

void declare_resolved_entity(ModuleBody& body) {
    ClassStatement cls(body, "_ResolvedEntity");
    cls.doc("Entity that has been resolved through a get-request. Can be done both with or without params.");
    cls.method("__init__",
               "(self, api: '_API', name: str, id_: int, entity_type: EntityType, params: Optional[Munch] = None, "
               "summary: Optional[Munch] = None)",
               resolved_init,
               ":param api: client through which the entity was requested\n"
               ":param name: name of the entity\n"
               ":param id_: id of the entity\n"
               ":param entity_type: type of the entity\n"
               ":param params: Note that these should be the deserialized params!\n"
               ":param summary: Deserialized summary.\n");
    cls.class_method("from_json", "(cls, api: '_API', response_json: dict)", resolved_from_json);
    cls.property("last_saved_params", {.get = resolved_last_saved_params});
    cls.property("last_saved_summary", {.get = resolved_last_saved_summary});
    cls.finish();
}

void declare_entity_revision(ModuleBody& body) {
    ClassStatement cls(body, "EntityRevision");
    cls.doc(":param params: Stored params in the entity's revision.\n"
            ":param created_date: Date(time) of creation of the entity's revision.\n");
    cls.method("__init__", "(self, params: Munch, created_date: datetime.datetime)", revision_init);
    cls.class_method("_from_json", "(cls, api: '_API', response_json: dict)", revision_from_json);
    cls.finish();
}

}  // namespace tessam::entiqa
