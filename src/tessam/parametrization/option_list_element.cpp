// OptionListElement, one option of a choice field: its value, label and visibility.
#include "tessam/parametrization/form_walk.hpp"

namespace tessam::parametrization {

// Doubles as the getter of the `value` property and as the marker option_value_of compares
// against: while a class's `value` still runs this body, native code may read `_value` without
// calling Python.
nb::object option_value(const Args& a) { return get_own(a["self"], "_value"_name); }

// Gives native callers an option's value while honouring a subclass that redefines `value`. The
// property is taken from the type with None as default, so a class lacking the attribute does not
// raise at this step.
nb::object option_value_of(nb::handle option) {
    // `value` is a property: no instance attribute can stand in for it, so the class alone says whether it is
    // still our own.
    nb::object property = nb::getattr(option.type(), "value"_name, nb::none());
    if (runs_body(nb::getattr(property, "fget"_name, nb::none()), option_value))
        return get_own(option, "_value"_name);
    // Reached when the class has its own `value`: the public name is read here, because `_value`
    // could differ from what that class reports.
    return get_own(option, "value"_name);
}

// An option's visibility does not depend on the entity: evaluated with the placeholder identity.
nb::object option_is_visible(const Args& a) {
    Walk walk(a);
    nb::object field = a.global("Field");
    nb::object visible = get_own(a["self"], "_visible"_name);
    return visible_evaluation_of(walk, field, visible, a["params"], walk.validating());
}

// Native counterpart of `_is_visible` for callers that already hold a Walk. It evaluates directly
// while the option still has this module's method.
nb::object option_is_visible_of(Walk& a, nb::handle option, nb::handle params) {
    if (a.owns(option, "_is_visible"_name, option_is_visible)) {
        nb::object field = a.global("Field");
        nb::object visible = get_own(option, "_visible"_name);
        return visible_evaluation_of(a, field, visible, params, a.validating());
    }
    // An overriding `_is_visible` is called as Python would call it, so its answer decides the
    // visibility.
    return option.attr("_is_visible"_name)(params);
}

namespace {

// Visibility goes through option_is_visible_of, so a subclass that overrides only `_is_visible` is
// still respected when its `_serialize` is the module's own.
nb::dict serialized_direct(Walk& a, nb::handle option, nb::handle params) {
    nb::dict serialized;
    serialized["label"_name] = get_own(option, "_label"_name);
    serialized["value"_name] = get_own(option, "_value"_name);
    serialized["visible"_name] = option_is_visible_of(a, option, params);
    return serialized;
}

}  // namespace

nb::object option_serialize(const Args& a) {
    Walk walk(a);
    return serialized_direct(walk, a["self"], a["params"]);
}

nb::object option_serialized_of(Walk& a, nb::handle option, nb::handle params) {
    // Same rule as for visibility: the shortcut holds only while `_serialize` is the module's own,
    // otherwise the override builds the result.
    if (a.owns(option, "_serialize"_name, option_serialize)) return serialized_direct(a, option, params);
    return option.attr("_serialize"_name)(params);
}

namespace {

}  // namespace

void declare_option_list_element(ModuleBody& body) {
    ClassStatement cls(body, "OptionListElement");
    cls.method("__init__",
               "(self, value: Union[float, str], label: str = None, "
               "visible: Union[bool, 'BoolOperator', 'Lookup', 'FunctionLookup'] = True)",
               "Creates an option of an OptionField (and of the other choice fields).\n\n"
               "Examples::\n\n"
               "    OptionListElement('apple')                     # value 'apple', label 'apple'\n"
               "    OptionListElement(33)                          # value 33, label '33'\n"
               "    OptionListElement('apple', 'Delicious apple')  # value 'apple', label 'Delicious apple'\n\n"
               ":param value: Identifier under which the chosen option is stored and retrieved.\n"
               ":param label: Text shown to the user; the value cast to text when none is given.\n"
               ":param visible: Whether the option is shown, mostly given as a constraint expression.\n",
               [](const Args& a) {
                   nb::handle self = a["self"], value = a["value"], label = a["label"];
                   // Needs its own check, because an empty string is an exact str and would pass
                   // the type test below.
                   if (value.equal(nb::str(""))) raise_error(PyExc_ValueError, "Empty string is not allowed as value.");
                   // Exact types only: True is refused although bool derives from int, and so are
                   // subclasses of str.
                   if (!is_exact_number(value) && !is_exactly<nb::str>(value))
                       raise_error(PyExc_TypeError, "You are using an OptionListElement value which is not one of "
                                                    "types 'int' | 'float' | 'str'.");
                   set_attributes(a, {"_value"});
                   // Only None triggers the default: value 33 without a label gets '33', while an
                   // explicitly given empty label is kept as it is.
                   set_own(self, "_label"_name, label.is_none() ? nb::object(nb::str(value)) : nb::borrow(label));
                   set_attributes(a, {"_visible"});
               });
    cls.property("label", {.get = [](const Args& a) -> nb::object { return get_own(a["self"], "_label"_name); },
                           .get_signature = "(self) -> str",
                           .doc = "The label shown to the user."});
    cls.property("value", {.get = option_value, .get_signature = "(self) -> Union[float, str]",
                           .doc = "The value stored in the params."});
    cls.method("_is_visible", "(self, params: Union[dict, Munch]) -> bool", option_is_visible);
    cls.method("_serialize", "(self, params: Union[dict, Munch]) -> dict", option_serialize);
    cls.finish();
}

}  // namespace tessam::parametrization
