/*
 * Declares Field, the abstract Python base class of the input fields, with the constructor they
 * share and the methods a concrete field has to supply. The constructor checks the description and
 * the visibility argument and then stores the arguments on the instance. Visibility and minimum or
 * maximum handling are declared as class and static methods, so they take the constraint as an
 * argument and need no field instance.
 */
#include "parametrization/parametrization.hpp"

namespace tessam::parametrization {

namespace {

// Subclass constructors reach this function through their parent call, so its checks apply to them
// as well.
nb::object field_init(const Args& a) {
    nb::handle ui_name = a["ui_name"];
    // The label is passed along so that an error can say which field is meant; the last argument
    // is the opening of that message, up to the quote before the label.
    check_description(a["description"], ui_name, "The 'description' in field '");
    // Both checks come before keep, so when one raises, no attribute has been stored. This one
    // gets the visible argument, which may also be a plain boolean or a constraint expression.
    check_callback(a, a["visible"], ui_name);
    // Each argument is stored under its own name with a leading underscore, such as self._ui_name.
    // These strings must match the parameter names in the signature below. An omitted name stays
    // None here and is not replaced by the attribute name.
    keep(a, {"ui_name", "name", "description", "prefix", "suffix", "default", "flex", "visible"});
    return nb::none();
}

}  // namespace

// Must run before the functions that declare derived fields, because they fetch Field from body as
// a base.
void declare_field(ModuleBody& body) {
    ClassStatement cls(body, "Field", {body["ABC"]});
    // The bare star makes every parameter keyword-only, so subclasses have to name each argument
    // they pass up. In return, parameters can be reordered here without breaking those calls.
    cls.method("__init__",
               "(self, *, ui_name: str, name: str = None, prefix: str = None, suffix: str = None, "
               "default: Any = None, flex: int = None, visible: VisibleType = True, description: str = None)",
               field_init,
               "\n:param ui_name: Label shown to the user in the user interface.\n"
               ":param name: Position of the parameter in the stored params; when given, it replaces the "
               "attribute name as the field's location in the parameter set.\n"
               ":param prefix: Text put in front of the label, such as a currency sign.\n"
               ":param suffix: Text put behind the label, such as a unit.\n"
               ":param default: Value filled in as the default input.\n"
               ":param flex: Width of the field, a value between 0 and 100.\n"
               ":param visible: Visibility of the field, for when it depends on other input fields: a boolean, a "
               "constraint expression or a callback.\n"
               ":param description: More information shown to the user as a tooltip on hover "
               "(at most 200 characters).\n");
    // One of four abstract names, with _specific_validation, _generate_entity_type and _generate.
    // Python creates instances of a subclass only once all four are defined, whether by the class
    // itself or by one of its bases.
    abstract_property(cls, "_type", "(self) -> str", does_nothing, "Element type of the field, sent to the editor.");
    cls.class_method("_handle_visible_constraint",
                     "(cls, constraint: VisibleType, params: Munch, dynamic_array_name: str = None, *, "
                     "entity_id: int, entity_name: str) -> Tuple[Union[bool, List[bool], None], Optional[dict]]",
                     not_built,
                     "Evaluates the visibility for one request; a failing evaluation is logged and returned as "
                     "an exception record with origin 'visible'.");
    cls.class_method("_get_visibility",
                     "(cls, visible: VisibleType, params: Munch, dynamic_array_name: Optional[str], *, "
                     "entity_id: int, entity_name: str) -> Union[bool, List[bool]]",
                     not_built);
    cls.static_method("_get_valid_visible_evaluation",
                      "(operand: VisibleType, params: Munch, *, entity_id: int, entity_name: str) "
                      "-> Union[bool, List[bool]]",
                      not_built);
    cls.class_method("_get_min_max",
                     "(cls, constraint: Optional[MinMaxType], params: Munch, dynamic_array_name: str = None, *, "
                     "entity_id: int, entity_name: str) -> Union[float, list, None]",
                     not_built);
    cls.static_method("_get_valid_min_max_evaluation",
                      "(operand: Union[Lookup, FunctionLookup, RowLookup, Callable], params: Munch, *, "
                      "entity_id: int, entity_name: str) -> Optional[float]",
                      not_built);
    cls.method("_validate",
               "(self, name: str, params: Union[dict, Munch], valid_params: dict, dynamic_array_name: str = None) "
               "-> Union[dict, list]",
               not_built,
               "Adds the field's value, read at its location in the params, to the valid params when the field "
               "is visible and its value passes _specific_validation.");
    // Validity is signalled by the absence of an exception, not by a return value, so an override
    // that returns False does not reject anything.
    cls.abstract_method("_specific_validation", "(self, value: Any, params: Union[dict, Munch]) -> None",
                        does_nothing,
                        "Returns nothing for a valid value; raises an error saying what is wrong otherwise.");
    cls.abstract_method("_generate_entity_type", "(self, name: str) -> dict", does_nothing,
                        "The field specification the editor needs, for the attribute name the field is declared "
                        "under.");
    cls.abstract_method("_generate",
                        "(self, name: str, params: Munch, *, entity_id: int, entity_name: str, "
                        "dynamic_array_name: str = None) -> Dict[str, Union[dict, list]]",
                        does_nothing, "The field's state for one request.");
    cls.finish();
}

}  // namespace tessam::parametrization
