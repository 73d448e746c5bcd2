// The entity fields: selections of one or several entities, stored as their ids.
#include "tessam/parametrization/platform_ids.hpp"

namespace tessam::parametrization {

namespace {

using namespace nb::literals;

// Declares the entity fields as a small class hierarchy and supplies the bodies of their methods.
// _EntityField holds the shared constructor and specification; two branches below it store either
// one id or a list of ids, using the same description of an entity for checking, serializing and
// deserializing. Each branch ends in a generic field, which requires entity types, and in child
// and sibling fields, which may go without. Constructors and specifications extend their base's
// result through super, and the bases must be declared before the classes that name them.
void init_base(const Args& a) {
    a.super().attr("__init__"_name)("ui_name"_a = a["ui_name"], "name"_a = a["name"], "flex"_a = a["flex"],
                               "visible"_a = a["visible"], "description"_a = a["description"],
                               "entity_type_names"_a = a["entity_type_names"]);
}

// EntityOptionField and EntityMultiSelectField select among given entity types only.
nb::object generic_entity_field_init(const Args& a) {
    init_base(a);
    // At least one name is needed: an empty list raises this error, and None already fails when
    // its length is taken. The class name comes from the constant bound to the method, so a
    // subclass is reported under the name of the field it derives from.
    if (nb::len(a["entity_type_names"]) == 0)
        raise_error(PyExc_ValueError, message("{} '{!s}' should specify at least 1 'entity_type_names'.",
                                              a.constant<ClassName>().name, a["ui_name"]));
    // Set on every new field, so with_common_ancestor finds the attribute even when nothing has
    // assigned a type.
    set_own(a["self"], "_common_ancestor_type"_name, nb::none());
    return nb::none();
}

nb::object related_entity_field_init(const Args& a) {
    // The entity types are not tested here, because for these fields None is a valid choice and
    // means all types.
    init_base(a);
    return nb::none();
}

// --- Specifications

// The fields that select among given entity types.
nb::object with_common_ancestor(const Args& a) {
    // The base's dict is extended rather than rebuilt, so what _EntityField puts into it is kept
    // and one key is added.
    nb::object specification = a.super().attr("_generate_entity_type"_name)(a["name"]);
    specification["common_ancestor_type"_name] = get_own(a["self"], "_common_ancestor_type"_name);
    return specification;
}

// The child and sibling fields, which may offer every entity type.
nb::object with_all_types_flag(const Args& a) {
    nb::object specification = a.super().attr("_generate_entity_type"_name)(a["name"]);
    // Only None raises the flag. An empty list is not None, so it gives false and leaves
    // allowed_types empty.
    specification["allow_all_types"_name] = nb::bool_(get_own(a["self"], "_entity_type_names"_name).is_none());
    return specification;
}

// --- Stored values: an entity is stored as its id.

// Without a client of its own, an entity belongs to the running job's platform.
nb::object entity_of(const Args& a, nb::handle id, nb::handle api) {
    // A client that was passed in is used for the lookup; otherwise a new API object is made for
    // each call.
    nb::object client = truthy(api) ? nb::borrow(api) : a.global("API")();
    return client.attr("get_entity"_name)(id);
}

// Shared by the single and the multiple fields, so both use the same id attribute, messages and
// lookup. It lives at namespace scope because the method bodies are given its address and are
// called long after the declaring functions have returned.
constexpr PlatformObject entity = {
    "EntityOptionField", "EntityMultiSelectField", "id",
    "Entity cannot be instantiated from a non-integer entity_id.",
    "Could not create a list of Entity objects: value is not a sequence.",
    "Could not create a list of Entity objects: array value cannot be None.", entity_of};

// One constant per class lets both constructors share a body and still name the right field in
// their error. Their addresses are handed out too, so they need the same lifetime.
constexpr ClassName entity_option_field{"EntityOptionField"}, entity_multi_select_field{"EntityMultiSelectField"};

const char* const type_doc = "Type of select field required for frontend.";

// Declares a field that differs from its base by its type and documentation alone. The plain _type
// attribute takes the place of the base's abstract property, which is what makes the class one
// that can be instantiated.
void declare_concrete(ModuleBody& body, const char* name, const char* base, const char* type, const char* doc) {
    ClassStatement cls(body, name, {body[base]});
    cls.doc(doc);
    cls.attribute("_type", nb::str(type));
    cls.finish();
}

void declare_entity_field(ModuleBody& body) {
    // ABC among the bases makes Python refuse to instantiate the class while _type or
    // _specific_validation is still abstract.
    ClassStatement cls(body, "_EntityField", {body["Field"], body["ABC"]});
    cls.method("__init__",
               "(self, *, ui_name: str, name: str = None, visible: VisibleType = True, flex: int = None, "
               "entity_type_names: List[str] = None, description: str = None)",
               [](const Args& a) {
                   a.super().attr("__init__"_name)("ui_name"_a = a["ui_name"], "name"_a = a["name"],
                                                   "flex"_a = a["flex"], "visible"_a = a["visible"],
                                                   "description"_a = a["description"]);
                   // Stored as given, None included: with_all_types_flag later tells None from a
                   // list.
                   set_attributes(a, {"_entity_type_names"});
               });
    cls.abstract_property("_type", {.get = does_nothing, .get_signature = "(self) -> str", .doc = type_doc});
    cls.abstract_method("_specific_validation", "(self, value: Any, params: Union[dict, Munch]) -> None",
                        not_implemented);
    cls.method("_generate_entity_type", "(self, name: str) -> dict", [](const Args& a) {
        nb::handle self = a["self"], name = a["name"];
        nb::dict specification = platform_field_head(self, name);
        // The specification gets a copy, so a change made to it does not reach the names held by
        // the field.
        specification["allowed_types"_name] = own_copy(get_own(self, "_entity_type_names"_name));
        // Neutral values for a specification asked for outside a request; visibility_only_generate
        // fills in both keys.
        specification["visible"_name] = nb::none();
        specification["callback_exceptions"_name] = nb::list();
        return specification;
    });
    // Visibility is the one rule these fields evaluate per request. Inside a dynamic array a
    // failed callback is left in the specification for the array to report.
    cls.method("_generate",
               "(self, name: str, params: Munch, *, entity_id: int, entity_name: str, "
               "dynamic_array_name: str = None) -> Dict[str, Any]",
               visibility_only_generate);
    cls.finish();
}

void declare_entity_select_field(ModuleBody& body) {
    // Implements the check on the value but leaves _type abstract, so it serves as a base for the
    // fields holding one entity.
    ClassStatement cls(body, "_EntitySelectField", {body["_EntityField"], body["ABC"]});
    cls.abstract_property("_type", {.get = does_nothing, .get_signature = "(self) -> str", .doc = type_doc});
    cls.method("_specific_validation", "(self, value: Any, params: Union[dict, Munch]) -> None",
               Body(check_id, &entity));
    // Static, so a stored value can be converted without a field instance. The constant is bound
    // to the body because no self is there to tell which kind of object is meant.
    cls.static_method("_serialize_param", "(value: Entity) -> int", Body(serialize_id, &entity));
    cls.static_method("_deserialize_param", "(value: Any, api: _API = None) -> Optional[Entity]",
                      Body(deserialize_id, &entity));
    cls.finish();
}

void declare_entity_option_field(ModuleBody& body) {
    // Derives from _EntitySelectField directly, not from _EntityOptionField. Its specification
    // therefore has common_ancestor_type but no allow_all_types.
    ClassStatement cls(body, "EntityOptionField", {body["_EntitySelectField"]});
    cls.attribute("_type", nb::str("generic_entity"));
    // entity_type_names is a required positional parameter here, while name, visible and flex can
    // be given by keyword only. In the related fields those three are positional and the types are
    // the optional keyword.
    cls.method("__init__",
               "(self, ui_name: str, entity_type_names: List[str], *, name: str = None, "
               "visible: VisibleType = True, flex: int = None, description: str = None)",
               "Lets the user select any entity of the given type(s); a single option is not pre-selected "
               "automatically.\n\n"
               "See Field for the parameters ui_name, name, visible, flex and description.\n\n"
               ":param entity_type_names: Names of the entity types among which the user may select.\n\n"
               "Data: an Entity; None when nothing is selected.\n",
               Body(generic_entity_field_init, &entity_option_field));
    cls.method("_generate_entity_type", "(self, name: str) -> dict", with_common_ancestor);
    cls.finish();
}

void declare_related_option_field(ModuleBody& body) {
    // The base of the child and sibling fields for one entity. It adds the optional entity types
    // and the allow_all_types flag; conversion and checking come from _EntitySelectField.
    ClassStatement cls(body, "_EntityOptionField", {body["_EntitySelectField"], body["ABC"]});
    cls.method("__init__",
               "(self, ui_name: str, name: str = None, visible: VisibleType = True, flex: int = None, *, "
               "entity_type_names: List[str] = None, description: str = None)",
               related_entity_field_init);
    cls.abstract_property("_type", {.get = does_nothing, .get_signature = "(self) -> str", .doc = type_doc});
    cls.method("_generate_entity_type", "(self, name: str) -> dict", with_all_types_flag);
    cls.finish();
}

void declare_entity_multi_field(ModuleBody& body) {
    // The counterpart of _EntitySelectField for lists: the same methods and the same constant,
    // with bodies that handle a sequence of ids.
    ClassStatement cls(body, "_EntityMultiField", {body["_EntityField"], body["ABC"]});
    cls.abstract_property("_type", {.get = does_nothing, .get_signature = "(self) -> str", .doc = type_doc});
    cls.method("_specific_validation", "(self, value: Any, params: Union[dict, Munch]) -> None",
               Body(check_ids, &entity));
    cls.static_method("_serialize_param", "(value: List[Entity]) -> List[int]", Body(serialize_ids, &entity));
    cls.static_method("_deserialize_param", "(value: Any, api: _API = None) -> List[Entity]",
                      Body(deserialize_ids, &entity));
    cls.finish();
}

void declare_related_multi_select_field(ModuleBody& body) {
    // Repeats the constructor and specification of _EntityOptionField on top of the list branch,
    // so a change to the signature of one belongs in the other too.
    ClassStatement cls(body, "_EntityMultiSelectField", {body["_EntityMultiField"], body["ABC"]});
    cls.method("__init__",
               "(self, ui_name: str, name: str = None, visible: VisibleType = True, flex: int = None, *, "
               "entity_type_names: List[str] = None, description: str = None)",
               related_entity_field_init);
    cls.abstract_property("_type", {.get = does_nothing, .get_signature = "(self) -> str", .doc = type_doc});
    cls.method("_generate_entity_type", "(self, name: str) -> dict", with_all_types_flag);
    cls.finish();
}

void declare_entity_multi_select_field(ModuleBody& body) {
    // Skips _EntityMultiSelectField for the same reason as EntityOptionField skips its related
    // base: it requires entity types, so it has no use for allow_all_types.
    ClassStatement cls(body, "EntityMultiSelectField", {body["_EntityMultiField"]});
    cls.attribute("_type", nb::str("multi_generic_entity"));
    cls.method("__init__",
               "(self, ui_name: str, entity_type_names: List[str], *, name: str = None, "
               "visible: VisibleType = True, flex: int = None, description: str = None)",
               "Lets the user select zero or more entities of the given type(s).\n\n"
               "See Field for the parameters ui_name, name, visible, flex and description.\n\n"
               ":param entity_type_names: Names of the entity types among which the user may select.\n\n"
               "Data: a list of Entity; an empty list when nothing is selected.\n",
               Body(generic_entity_field_init, &entity_multi_select_field));
    cls.method("_generate_entity_type", "(self, name: str) -> dict", with_common_ancestor);
    cls.finish();
}

}  // namespace

// The order is part of the declaration: a class statement looks its bases up in the module body.
// _EntityField comes first, and _EntityOptionField must stand before ChildEntityOptionField and
// SiblingEntityOptionField.
void declare_entity_fields(ModuleBody& body) {
    declare_entity_field(body);
    declare_entity_select_field(body);
    declare_entity_option_field(body);
    declare_related_option_field(body);
    declare_concrete(body, "ChildEntityOptionField", "_EntityOptionField", "child_entity",
                     "Lets the user select a child entity of the given type(s); a single option is not "
                     "pre-selected automatically.\n\n"
                     "See Field for the parameters ui_name, name, visible, flex and description; entity_type_names "
                     "lists the entity types to select from, None (the default) for all entities.\n\n"
                     "Data: an Entity; None when nothing is selected.");
    declare_concrete(body, "SiblingEntityOptionField", "_EntityOptionField", "sibling_entity",
                     "Lets the user select a sibling entity of the given type(s); a single option is not "
                     "pre-selected automatically.\n\n"
                     "See Field for the parameters ui_name, name, visible, flex and description; entity_type_names "
                     "lists the entity types to select from, None (the default) for all entities.\n\n"
                     "Data: an Entity; None when nothing is selected.");
    declare_entity_multi_field(body);
    declare_related_multi_select_field(body);
    declare_entity_multi_select_field(body);
    // Possible from here on because _EntityMultiSelectField has been declared above. The type text
    // is what sets this field apart from its sibling variant in the specification.
    declare_concrete(body, "ChildEntityMultiSelectField", "_EntityMultiSelectField", "multi_child_entity",
                     "Lets the user select zero or more child entities of the given type(s); up to 5000 entities "
                     "may be shown in the dropdown.\n\n"
                     "See Field for the parameters ui_name, name, visible, flex and description; entity_type_names "
                     "lists the entity types to select from, None (the default) for all entities.\n\n"
                     "Data: a list of Entity; an empty list when nothing is selected.");
    declare_concrete(body, "SiblingEntityMultiSelectField", "_EntityMultiSelectField", "multi_sibling_entity",
                     "Lets the user select zero or more sibling entities of the given type(s); up to 5000 entities "
                     "may be shown in the dropdown.\n\n"
                     "See Field for the parameters ui_name, name, visible, flex and description; entity_type_names "
                     "lists the entity types to select from, None (the default) for all entities.\n\n"
                     "Data: a list of Entity; an empty list when nothing is selected.");
}

}  // namespace tessam::parametrization
