/*
 * Declares the fields with which a user selects one or several entities, as a small hierarchy of
 * Python classes under Field. Arguments travel up the constructors by keyword: a selecting class
 * passes them to _EntityField, which forwards the common ones to Field and keeps the entity type
 * names itself. Two constructor variants exist, one that demands at least one type name and one
 * where the names are optional. The intermediate classes stay abstract through _type, and a
 * concrete class becomes usable by giving that name a string value.
 */
#include "parametrization/parametrization.hpp"

namespace tessam::parametrization {

namespace {

using namespace nb::literals;

// Constructor of _EntityField. Field takes keyword arguments only, so each one is named here.
// Prefix, suffix and default are not passed on and so keep Field's own default of None.
nb::object entity_field_init(const Args& a) {
    parent(a, "__init__")("ui_name"_a = a["ui_name"], "name"_a = a["name"], "flex"_a = a["flex"],
                          "visible"_a = a["visible"], "description"_a = a["description"]);
    // Field has no parameter for the type names, so they are stored at this level, as
    // self._entity_type_names. This happens after the parent constructor, so a failed check there
    // leaves them unset.
    keep(a, {"entity_type_names"});
    return nb::none();
}

// Common first step of both constructor variants. The direct parents declare no __init__, so the
// call ends up in entity_field_init, whose parameters are all keyword-only.
void init_base(const Args& a) {
    parent(a, "__init__")("ui_name"_a = a["ui_name"], "name"_a = a["name"], "flex"_a = a["flex"],
                          "visible"_a = a["visible"], "description"_a = a["description"],
                          "entity_type_names"_a = a["entity_type_names"]);
}

// EntityOptionField and EntityMultiSelectField select among given entity types only.
nb::object generic_entity_field_init(const Args& a) {
    // The base runs first, so an invalid description or visible argument is reported before a
    // missing type name.
    init_base(a);
    // An empty list is an error here, as there would be nothing to select among.
    // EntityOptionField('Beam', []) raises "EntityOptionField 'Beam' should specify at least 1
    // 'entity_type_names'."
    if (length(a["entity_type_names"]) == 0) {
        // The constructor serves two classes. The part of the qualified name before the point, as
        // in 'EntityMultiSelectField.__init__', lets the message name the right one.
        const std::string qualname = text(a.function().attr("__qualname__"));
        raise_error(PyExc_ValueError, qualname.substr(0, qualname.find('.')) + " '" + text(a["ui_name"]) +
                                          "' should specify at least 1 'entity_type_names'.");
    }
    // Set to None on every instance, so the attribute can be read before a value has been worked
    // out. The related fields do not get this attribute.
    nb::setattr(a["self"], "_common_ancestor_type", nb::none());
    return nb::none();
}

// Constructor for the child and sibling fields. There is no minimum number of type names here,
// since None stands for all entities.
nb::object related_entity_field_init(const Args& a) {
    init_base(a);
    return nb::none();
}

// The type names are required and come second by position, as in EntityOptionField('Beam',
// ['Beam']); everything after them must be passed by keyword.
const char* const generic_signature =
    "(self, ui_name: str, entity_type_names: List[str], *, name: str = None, visible: VisibleType = True, "
    "flex: int = None, description: str = None)";
// Here the second positional argument is name, and the type names can only be given by keyword, as
// in ChildEntityOptionField('Beam', entity_type_names=['Beam']). Apps rely on these positions, so
// reordering either signature changes what existing calls mean.
const char* const related_signature =
    "(self, ui_name: str, name: str = None, visible: VisibleType = True, flex: int = None, *, "
    "entity_type_names: List[str] = None, description: str = None)";
const char* const type_doc = "Type of select field required for frontend.";

// Declares a class that differs from its base only in the _type string and the documentation. This
// is enough to make it concrete, because _type is the last abstract name its base leaves open. The
// base must already be in body.
void declare_concrete(ModuleBody& body, const char* name, const char* base, const char* type, const char* doc) {
    ClassStatement cls(body, name, {body[base]});
    cls.doc(doc);
    cls.attribute("_type", nb::str(type));
    cls.finish();
}

}  // namespace

// Goes from general to specific, since each class fetches its base from body by name. Field itself
// has to be declared before this function is called.
void declare_entity_fields(ModuleBody& body) {
    {
        // Field already derives from ABC, so it must come before ABC in the list; Python cannot
        // build a method resolution order for the reverse. The same holds for the other base lists
        // below that end in ABC.
        ClassStatement cls(body, "_EntityField", {body["Field"], body["ABC"]});
        cls.method("__init__",
                   "(self, *, ui_name: str, name: str = None, visible: VisibleType = True, flex: int = None, "
                   "entity_type_names: List[str] = None, description: str = None)",
                   entity_field_init);
        abstract_property(cls, "_type", "(self) -> str", does_nothing, type_doc);
        // Remains abstract at this level, while the two _generate methods are filled in. The
        // single and multiple branches each define their own validation, as one deals with one
        // entity and the other with a list.
        cls.abstract_method("_specific_validation", "(self, value: Any, params: Union[dict, Munch]) -> None",
                            not_implemented);
        cls.method("_generate_entity_type", "(self, name: str) -> dict", not_built);
        cls.method("_generate",
                   "(self, name: str, params: Munch, *, entity_id: int, entity_name: str, "
                   "dynamic_array_name: str = None) -> Dict[str, Any]",
                   not_built);
        cls.finish();
    }
    {
        ClassStatement cls(body, "_EntitySelectField", {body["_EntityField"], body["ABC"]});
        abstract_property(cls, "_type", "(self) -> str", does_nothing, type_doc);
        cls.method("_specific_validation", "(self, value: Any, params: Union[dict, Munch]) -> None", not_built);
        cls.static_method("_serialize_param", "(value: Entity) -> int", not_built);
        cls.static_method("_deserialize_param", "(value: Any, api: _API = None) -> Optional[Entity]", not_built);
        cls.finish();
    }
    {
        ClassStatement cls(body, "EntityOptionField", {body["_EntitySelectField"]});
        // A plain class attribute replaces the abstract property. Python determines abstractness
        // by name, so this lifts the last obstacle to creating instances.
        cls.attribute("_type", nb::str("generic_entity"));
        cls.method("__init__", generic_signature, generic_entity_field_init,
                   "Lets the user select any entity of the given type(s); a single option is not pre-selected "
                   "automatically.\n\n"
                   "See Field for the parameters ui_name, name, visible, flex and description.\n\n"
                   ":param entity_type_names: Names of the entity types among which the user may select.\n\n"
                   "Data: an Entity; None when nothing is selected.\n");
        cls.method("_generate_entity_type", "(self, name: str) -> dict", not_built);
        cls.finish();
    }
    {
        // Differs from EntityOptionField by the leading underscore only, but it is the abstract
        // base of the child and sibling fields and uses the related signature.
        ClassStatement cls(body, "_EntityOptionField", {body["_EntitySelectField"], body["ABC"]});
        cls.method("__init__", related_signature, related_entity_field_init);
        abstract_property(cls, "_type", "(self) -> str", does_nothing, type_doc);
        cls.method("_generate_entity_type", "(self, name: str) -> dict", not_built);
        cls.finish();
    }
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
    {
        // Starts the branch for multiple selection, which parallels _EntitySelectField but works
        // with lists of entities.
        ClassStatement cls(body, "_EntityMultiField", {body["_EntityField"], body["ABC"]});
        abstract_property(cls, "_type", "(self) -> str", does_nothing, type_doc);
        cls.method("_specific_validation", "(self, value: Any, params: Union[dict, Munch]) -> None", not_built);
        cls.static_method("_serialize_param", "(value: List[Entity]) -> List[int]", not_built);
        cls.static_method("_deserialize_param", "(value: Any, api: _API = None) -> List[Entity]", not_built);
        cls.finish();
    }
    {
        ClassStatement cls(body, "_EntityMultiSelectField", {body["_EntityMultiField"], body["ABC"]});
        cls.method("__init__", related_signature, related_entity_field_init);
        abstract_property(cls, "_type", "(self) -> str", does_nothing, type_doc);
        cls.method("_generate_entity_type", "(self, name: str) -> dict", not_built);
        cls.finish();
    }
    {
        // Derives from _EntityMultiField and not from _EntityMultiSelectField, so it takes the
        // generic constructor with its required type names instead of the related one.
        ClassStatement cls(body, "EntityMultiSelectField", {body["_EntityMultiField"]});
        cls.attribute("_type", nb::str("multi_generic_entity"));
        cls.method("__init__", generic_signature, generic_entity_field_init,
                   "Lets the user select zero or more entities of the given type(s).\n\n"
                   "See Field for the parameters ui_name, name, visible, flex and description.\n\n"
                   ":param entity_type_names: Names of the entity types among which the user may select.\n\n"
                   "Data: a list of Entity; an empty list when nothing is selected.\n");
        cls.method("_generate_entity_type", "(self, name: str) -> dict", not_built);
        cls.finish();
    }
    // Like the single-selection pair, this field and its sibling counterpart inherit constructor
    // and behaviour and only add their type string.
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
