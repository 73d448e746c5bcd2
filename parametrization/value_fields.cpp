/*
 * Declares the fields in which a user enters a single value: dates, numbers, text and on/off
 * choices. Construction runs up the class chain: an init function adjusts the arguments its class
 * treats specially, passes the common ones to the parent's __init__ by keyword, and gives what is
 * left to keep. IntegerField goes through NumberField's __init__ and so shares its checks, while
 * the others go straight to Field. The declare functions tie these bodies to Python signatures;
 * Field must be in the module body before they run, and each alias is bound after its class is
 * finished.
 */
#include "parametrization/parametrization.hpp"

namespace tessam::parametrization {

namespace {

using namespace nb::literals;

// Ends before the return annotation, because the classes annotate different return types; each one
// appends its own.
const char* const generate_signature =
    "(self, name: str, params: Munch, *, entity_id: int, entity_name: str, dynamic_array_name: str = None)";

// True for int and float objects and their subclasses, which includes bool. None, callbacks and
// constraint expressions such as Lookup give false, as their value is not known when the field is
// made.
bool is_static_number(nb::handle value) { return PyLong_Check(value.ptr()) || PyFloat_Check(value.ptr()); }

// --- DateField

nb::object date_field_init(const Args& a) {
    // Passes the arguments on unchanged. A default of None stays None, which is also the value of
    // an empty date field, so no substitute is needed as in the text fields.
    parent(a, "__init__")("ui_name"_a = a["ui_name"], "name"_a = a["name"], "default"_a = a["default"],
                          "flex"_a = a["flex"], "visible"_a = a["visible"], "description"_a = a["description"]);
    return nb::none();
}

// --- NumberField and IntegerField

void warn_deprecated(const Args& a, const char* argument) {
    // None means the argument was not given. Another value warns, even an empty text.
    if (a[argument].is_none()) return;
    // The name comes from the object's own type, so an IntegerField given min_message warns as
    // IntegerField although this runs inside NumberField's __init__.
    const std::string message = text(a["self"].type().attr("__name__")) + " `" + argument +
                                "` is deprecated and will be removed in the future. See upgrade instruction U80 "
                                "for more detail.";
    // Under a warnings filter that turns deprecations into errors, this call raises and the
    // construction stops here.
    a.global("warnings").attr("warn")(nb::str(message.c_str()), nb::handle(PyExc_DeprecationWarning));
}

// Also runs for IntegerField, which passes variant None. The two message arguments serve only to
// trigger the warnings: they are neither passed to Field nor kept.
nb::object number_field_init(const Args& a) {
    nb::handle ui_name = a["ui_name"], min = a["min"], max = a["max"], variant = a["variant"];
    warn_deprecated(a, "min_message");
    warn_deprecated(a, "max_message");
    parent(a, "__init__")("ui_name"_a = ui_name, "name"_a = a["name"], "prefix"_a = a["prefix"],
                          "suffix"_a = a["suffix"], "default"_a = a["default"], "flex"_a = a["flex"],
                          "visible"_a = a["visible"], "description"_a = a["description"]);
    // The bounds may be callbacks, so both get the check that value gets in OutputField. It
    // applies to each variant, before the stricter slider rules below.
    check_callback(a, min, ui_name);
    check_callback(a, max, ui_name);
    // None is accepted beside the two names because IntegerField passes it. Taking it out of this
    // tuple would make every IntegerField fail.
    nb::object variants = nb::make_tuple("standard", "slider", nb::none());
    // The result is 1 for found, 0 for not found and -1 when a comparison raised. Both of the last
    // two enter this branch.
    if (PySequence_Contains(variants.ptr(), variant.ptr()) != 1) {
        // For -1 the Python error is already set and is passed on as it is, instead of being
        // hidden behind the ValueError for an unknown variant.
        if (PyErr_Occurred()) throw nb::python_error();
        raise_error(PyExc_ValueError, "NumberField '" + text(variant) + "' is not a valid variant.");
    }
    // A slider needs two fixed ends. With min=0 and max=10 it passes; without max it is a
    // ValueError; with max=Lookup('x') it is a TypeError.
    if (!variant.is_none() && variant.equal(nb::str("slider"))) {
        // Tests for None and not for truth, so a bound of 0 counts as defined. It comes first so
        // that an absent bound gets this message and not the one about static values.
        if (min.is_none() || max.is_none())
            raise_error(PyExc_ValueError, "Both 'min' and 'max' need to be defined if variant is 'slider'");
        if (!is_static_number(min) || !is_static_number(max))
            raise_error(PyExc_TypeError, "Both 'min' and 'max' need to be static if variant is 'slider'");
    }
    // Reached only when the checks above have passed. The arguments common to all fields are left
    // out, since the parent's __init__ has received them.
    keep(a, {"step", "min", "max", "num_decimals", "variant"});
    return nb::none();
}

// The parent here is NumberField, so its deprecation warnings, callback checks and keep call apply
// to integers too. num_decimals is fixed at 0 and variant at None, which skips the slider rules;
// neither can be set by the caller, as the signature has no such parameter.
nb::object integer_field_init(const Args& a) {
    parent(a, "__init__")("ui_name"_a = a["ui_name"], "name"_a = a["name"], "prefix"_a = a["prefix"],
                          "suffix"_a = a["suffix"], "default"_a = a["default"], "step"_a = a["step"],
                          "min"_a = a["min"], "max"_a = a["max"], "min_message"_a = a["min_message"],
                          "max_message"_a = a["max_message"], "num_decimals"_a = 0, "visible"_a = a["visible"],
                          "flex"_a = a["flex"], "variant"_a = nb::none(), "description"_a = a["description"]);
    return nb::none();
}

// --- TextField, BooleanField, TextAreaField

nb::object text_field_init(const Args& a) {
    // An absent default becomes the empty text, so that an untouched field holds a str and not
    // None. Both arms of the conditional are made nb::object because they need one common type.
    nb::handle given = a["default"];
    parent(a, "__init__")("ui_name"_a = a["ui_name"], "name"_a = a["name"], "prefix"_a = a["prefix"],
                          "suffix"_a = a["suffix"],
                          "default"_a = given.is_none() ? nb::object(nb::str("")) : nb::borrow(given),
                          "flex"_a = a["flex"], "visible"_a = a["visible"], "description"_a = a["description"]);
    return nb::none();
}

// A default of None becomes False, which keeps the data to two states: a toggle has no empty
// value.
nb::object boolean_field_init(const Args& a) {
    nb::handle given = a["default"];
    parent(a, "__init__")("ui_name"_a = a["ui_name"], "name"_a = a["name"],
                          "default"_a = given.is_none() ? nb::object(nb::bool_(false)) : nb::borrow(given),
                          "flex"_a = a["flex"], "visible"_a = a["visible"], "description"_a = a["description"]);
    // Specific to this class, so it is kept here and not passed to Field.
    keep(a, {"always_available"});
    return nb::none();
}

// The signature has no prefix or suffix, so None is passed for both. Two arguments are replaced
// when None: default by the empty text and visible by True. The other fields in this group pass
// visible on as given.
nb::object text_area_field_init(const Args& a) {
    nb::handle given = a["default"], visible = a["visible"];
    parent(a, "__init__")("ui_name"_a = a["ui_name"], "name"_a = a["name"], "prefix"_a = nb::none(),
                          "suffix"_a = nb::none(),
                          "default"_a = given.is_none() ? nb::object(nb::str("")) : nb::borrow(given),
                          "flex"_a = a["flex"],
                          "visible"_a = visible.is_none() ? nb::object(nb::bool_(true)) : nb::borrow(visible),
                          "description"_a = a["description"]);
    return nb::none();
}

// The newline at the start leaves a blank line after a summary that ends in a newline itself, so
// the text can be placed between a summary and a data section.
const char* const shared_parameters_doc = "\nSee Field for the parameters ui_name, name, prefix, suffix, default, "
                                          "flex, visible and description.\n";

}  // namespace

// The order of the blocks matters: IntegerField looks up NumberField in the body, so NumberField
// has to be finished first.
void declare_value_fields(ModuleBody& body) {
    {
        ClassStatement cls(body, "DateField", {body["Field"]});
        cls.attribute("_type", nb::str("date"));
        // Everything after name is keyword-only, and there is no prefix or suffix.
        cls.method("__init__",
                   "(self, ui_name: str, name: str = None, *, default: datetime.date = None, flex: int = None, "
                   "visible: VisibleType = True, description: str = None)",
                   date_field_init,
                   "Date input.\n\n"
                   "See Field for the parameters.\n\n"
                   "Data: datetime.date; None when empty.\n");
        // A date has no limits to compare with, so this hook does nothing.
        cls.method("_specific_validation", "(self, value: Any, params: Union[dict, Munch]) -> None", does_nothing);
        cls.method("_generate_entity_type", "(self, name: str) -> dict", not_built);
        // The joined signature is a temporary string; its c_str() pointer is valid only until this
        // call ends.
        cls.method("_generate", (std::string(generate_signature) + " -> dict").c_str(), not_built);
        // This pair is declared only for dates in this group: a datetime.date travels as a str and
        // is turned back on the way in. Being static, both work without a field instance.
        cls.static_method("_serialize_param", "(value: datetime.date) -> str", not_built);
        cls.static_method("_deserialize_param", "(value: Any, api: _API = None) -> Optional[datetime.date]",
                          not_built);
        cls.finish();
    }
    {
        ClassStatement cls(body, "NumberField", {body["Field"]});
        cls.attribute("_type", nb::str("number"));
        // prefix may be given by position, but suffix and all that follows must be named. The
        // default variant is 'standard', while None is accepted as well.
        cls.method("__init__",
                   "(self, ui_name: str, name: str = None, prefix: str = None, *, suffix: str = None, "
                   "default: float = None, step: float = None, min: MinMaxType = None, max: MinMaxType = None, "
                   "min_message: str = None, max_message: str = None, num_decimals: int = None, "
                   "visible: VisibleType = True, flex: int = None, variant: str = 'standard', "
                   "description: str = None)",
                   number_field_init,
                   "Number input with a spinner step, minimum and maximum constraints, a number of decimals and a "
                   "'standard' or 'slider' look.\n\n"
                   "See Field for the parameters ui_name, name, prefix, suffix, default, visible, flex and "
                   "description.\n\n"
                   ":param step: Stepping interval of the spinner's up and down buttons, in the field's own unit.\n"
                   ":param min: Minimum value: a number, a constraint expression or a callback.\n"
                   ":param max: Maximum value: a number, a constraint expression or a callback.\n"
                   ":param num_decimals: Number of decimals.\n"
                   ":param variant: How the input looks: 'standard' (default) or 'slider' (ignored inside a "
                   "Table).\n\n"
                   "Data: an integer or a float; None when empty.\n");
        cls.method("_validate_parameters", "(self) -> None", not_built,
                   "Checks the static bounds against each other and against the step.");
        cls.method("_specific_validation", "(self, value: Any, params: Union[dict, Munch] = None) -> None",
                   not_built);
        cls.method("_generate_entity_type", "(self, name: str) -> dict", not_built);
        cls.method("_generate", (std::string(generate_signature) + " -> Dict[str, Union[dict, list]]").c_str(),
                   not_built);
        // Serves both bounds: origin tells which one is handled, and the two methods below have
        // the same signature without it.
        cls.method("_handle_min_max_constraint",
                   "(self, params: Munch, dynamic_array_name: str = None, *, origin: str, entity_id: int, "
                   "entity_name: str, param_path: str) -> Tuple[Union[float, list, None], Optional[dict], bool]",
                   not_built,
                   "Min / max constraint handler.\n\n"
                   "Returns (constraint, exception, constraint_violated); the exception is None or "
                   "{'origin': 'min' or 'max', 'message': the text of a UserError or UserException, else None}.");
        cls.method("_handle_min_constraint",
                   "(self, params: Munch, dynamic_array_name: str = None, *, entity_id: int, entity_name: str, "
                   "param_path: str) -> Tuple[Union[float, list, None], Optional[dict], bool]",
                   not_built, " Min constraint handler. ");
        cls.method("_handle_max_constraint",
                   "(self, params: Munch, dynamic_array_name: str = None, *, entity_id: int, entity_name: str, "
                   "param_path: str) -> Tuple[Union[float, list, None], Optional[dict], bool]",
                   not_built, " Max constraint handler. ");
        cls.finish();
    }
    {
        // Declares only its type and its __init__; validation, generation and the bound handlers
        // are inherited from NumberField.
        ClassStatement cls(body, "IntegerField", {body["NumberField"]});
        cls.attribute("_type", nb::str("integer"));
        cls.method("__init__",
                   "(self, ui_name: str, name: str = None, prefix: str = None, *, suffix: str = None, "
                   "default: int = None, step: int = None, min: MinMaxType = None, max: MinMaxType = None, "
                   "min_message: str = None, max_message: str = None, visible: VisibleType = True, "
                   "flex: int = None, description: str = None)",
                   integer_field_init,
                   "Whole-number input.\n\n"
                   "See NumberField for the parameters; an integer field has no num_decimals and no variant.\n\n"
                   "Data: an integer when filled; None when empty.\n");
        cls.finish();
    }
    {
        ClassStatement cls(body, "TextField", {body["Field"]});
        cls.attribute("_type", nb::str("text"));
        // The third positional argument is the prefix here but the default in TextAreaField, so
        // turning one into the other in a form can change the meaning of a positional call without
        // an error.
        cls.method("__init__",
                   "(self, ui_name: str, name: str = None, prefix: str = None, *, suffix: str = None, "
                   "default: str = None, visible: VisibleType = True, flex: int = None, description: str = None)",
                   text_field_init,
                   (std::string("One-line text input.\n") + shared_parameters_doc +
                    "\nData: text; the empty text when empty.\n")
                       .c_str());
        cls.method("_specific_validation", "(self, value: Any, params: Union[dict, Munch] = None) -> None",
                   not_built);
        cls.method("_generate_entity_type", "(self, name: str) -> dict", not_built);
        cls.method("_generate", (std::string(generate_signature) + " -> Dict[str, Any]").c_str(), not_built);
        cls.finish();
    }
}

void declare_boolean_field(ModuleBody& body) {
    ClassStatement cls(body, "BooleanField", {body["Field"]});
    cls.attribute("_type", nb::str("toggle"));
    cls.method("__init__",
               "(self, ui_name: str, name: str = None, *, default: bool = None, visible: VisibleType = True, "
               "flex: int = None, always_available: bool = False, description: str = None)",
               boolean_field_init,
               "On/off toggle.\n\n"
               "See Field for the parameters ui_name, name, default, visible, flex and description.\n\n"
               ":param always_available: True keeps the toggle usable for users who have no permission to change "
               "anything in the editor, so that they can still, for example, switch labels of a visualisation on "
               "and off.\n\n"
               "Data: False or True.\n");
    cls.method("_specific_validation", "(self, value: Any, params: Union[dict, Munch] = None) -> None", not_built);
    cls.method("_generate_entity_type", "(self, name: str) -> dict", not_built);
    cls.method("_generate", (std::string(generate_signature) + " -> Dict[str, Any]").c_str(), not_built);
    cls.finish();
    // Binds the same class object under a second name, so isinstance checks treat both alike. It
    // follows finish because the class is looked up in the body by name.
    body.bind("ToggleButton", body["BooleanField"]);
}

void declare_text_area_field(ModuleBody& body) {
    ClassStatement cls(body, "TextAreaField", {body["Field"]});
    cls.doc(" Multiple lines textual input. For one line use TextField. ");
    cls.attribute("_type", nb::str("textarea"));
    // default, visible and flex can be given by position, unlike in the other fields here; only
    // description is keyword-only. Reordering them would break such calls.
    cls.method("__init__",
               "(self, ui_name: str, name: str = None, default: str = None, visible: VisibleType = True, "
               "flex: int = 100, *, description: str = None)",
               text_area_field_init,
               "See Field for the parameters ui_name, name, default, visible, flex and description; the width "
               "defaults to the full 100.\n\n"
               "Data: text; the empty text when empty.\n");
    cls.method("_generate_entity_type", "(self, name: str) -> dict", not_built);
    cls.method("_generate", (std::string(generate_signature) + " -> Dict[str, Any]").c_str(), not_built);
    cls.method("_specific_validation", "(self, value: Any, params: Union[dict, Munch] = None) -> None", not_built);
    cls.finish();
    // As with ToggleButton, a second name for one class and not a subclass, bound once the class
    // is finished.
    body.bind("TextAreaInput", body["TextAreaField"]);
}

}  // namespace tessam::parametrization
