// BooleanField, the on/off toggle.
#include "tessam/parametrization/form_walk.hpp"

namespace tessam::parametrization {

using namespace nb::literals;

// Accepts Python's True and False only. The test is strict in one direction: bool is a kind of int
// in Python, but the integers 0 and 1 are not bools and are refused, as is None.
nb::object boolean_field_specific_validation(const Args& a) {
    nb::handle value = a["value"];
    if (!nb::isinstance<nb::bool_>(value)) refuse_value("Value {} is not a boolean but {}", value);
    return nb::none();
}

nb::object boolean_field_entity_type_direct(Walk&, nb::handle self, nb::handle name) {
    // The set of keys is the same for every toggle, so the shape is built once, on the first call,
    // and each call takes a dictionary of its own from it.
    static const SpecificationShape shape{"name", "description", "parametrization_path", "type", "ui_name", "options",
                                          "default", "flex", "alwaysAvailable", "visible", "callback_exceptions"};
    nb::dict spec = shape.made();
    fill_head(spec, self, name);
    // A new list on every call, as for callback_exceptions below, so a change to one specification
    // cannot show up in another.
    spec["options"_name] = nb::list();
    spec["default"_name] = own_copy(get_own(self, "_default"_name));
    spec["flex"_name] = get_own(self, "_flex"_name);
    spec["alwaysAvailable"_name] = get_own(self, "_always_available"_name);
    spec["visible"_name] = nb::none();
    spec["callback_exceptions"_name] = nb::list();
    return spec;
}

// The entry point from Python. It sets up a walk from the call's arguments and leaves the rest to
// the direct function, so both routes give the same specification.
nb::object boolean_field_generate_entity_type(const Args& a) {
    Walk walk(a);
    return boolean_field_entity_type_direct(walk, a["self"], a["name"]);
}

// Field must already be in the module body, because it is looked up here as the base class.
void declare_boolean_field(ModuleBody& body) {
    ClassStatement cls(body, "BooleanField", {body["Field"]});
    cls.attribute("_type", nb::str("toggle"));
    cls.method("__init__",
               "(self, ui_name: str, name: str = None, *, default: bool = None, visible: VisibleType = True, "
               "flex: int = None, always_available: bool = False, description: str = None)",
               "On/off toggle.\n\n"
               "See Field for the parameters ui_name, name, default, visible, flex and description.\n\n"
               ":param always_available: True keeps the toggle usable for users who have no permission to change "
               "anything in the editor, so that they can still, for example, switch labels of a visualisation on "
               "and off.\n\n"
               "Data: False or True.\n",
               [](const Args& a) {
                   // A toggle has no unset state by default: None becomes False before Field sees
                   // it, so the default is a value that the validation above accepts. An explicit
                   // True or False passes unchanged.
                   nb::handle given = a["default"];
                   a.super().attr("__init__"_name)(
                       "ui_name"_a = a["ui_name"], "name"_a = a["name"],
                       "default"_a = given.is_none() ? nb::object(nb::bool_(false)) : nb::borrow(given),
                       "flex"_a = a["flex"], "visible"_a = a["visible"], "description"_a = a["description"]);
                   // Not an argument of the Field constructor call above, so the toggle stores it
                   // itself; the specification reads it back as alwaysAvailable.
                   set_attributes(a, {"_always_available"});
               });
    cls.method("_specific_validation", "(self, value: Any, params: Union[dict, Munch] = None) -> None",
               boolean_field_specific_validation);
    cls.method("_generate_entity_type", "(self, name: str) -> dict", boolean_field_generate_entity_type);
    cls.method("_generate",
               "(self, name: str, params: Munch, *, entity_id: int, entity_name: str, dynamic_array_name: str = None) "
               "-> Dict[str, Any]",
               visibility_only_generate);
    cls.finish();
}

}  // namespace tessam::parametrization
