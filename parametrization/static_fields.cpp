/*
 * Declares the form elements that show or hold something instead of taking typed input: a computed
 * output, a forced new row, a static text and hidden data. Each declare function opens a
 * ClassStatement on the module body, adds attributes and methods, and ends with finish. The init
 * functions above are the bodies of the Python __init__ methods and read their arguments from Args
 * by parameter name, so a name in a signature string and its key in the body must change together.
 * Only Text derives from Field and calls its parent's __init__; OutputField and HiddenField hand
 * their arguments directly to keep.
 */
#include "parametrization/parametrization.hpp"

namespace tessam::parametrization {

namespace {

using namespace nb::literals;

// Used by the four classes below, with the return annotation already included. What follows params
// is keyword-only, and entity_id and entity_name have no default, so a caller has to name both.
const char* const generate_signature =
    "(self, name: str, params: Munch, *, entity_id: int, entity_name: str, dynamic_array_name: str = None) "
    "-> Dict[str, Any]";

// OutputField has no Field base, so the checks are made here. Both visible and value may be
// callbacks and go through the same check. The checks come before keep: an exception from one of
// them leaves the instance without these attributes.
nb::object output_field_init(const Args& a) {
    nb::handle ui_name = a["ui_name"];
    check_description(a["description"], ui_name, "The 'description' in field '");
    check_callback(a, a["visible"], ui_name);
    check_callback(a, a["value"], ui_name);
    keep(a, {"ui_name", "description", "prefix", "suffix", "flex", "value", "visible"});
    return nb::none();
}

// A text has no ui_name parameter, so a label made from its own value is passed to Field in that
// role: 'Hello' becomes Text ('Hello').
nb::object text_init(const Args& a) {
    nb::handle self = a["self"], value = a["value"];
    const std::size_t n = length(value);  // a text is required: None has no length
    // Exactly 20 characters stay whole; a text of 21 is cut to its first 20, followed by three
    // dots. Slicing a str counts code points, so no character is split.
    nb::object shown = n > 20 ? nb::object(value[nb::slice(0, 20)]) + nb::str("...") : nb::borrow(value);
    nb::object label = nb::str("Text ('") + shown + nb::str("')");
    // Has to run before the length check, whose message reads _ui_name from self.
    parent(a, "__init__")("ui_name"_a = label, "flex"_a = a["flex"], "visible"_a = a["visible"]);
    // 1800 characters pass and 1801 raise. The error leaves before _value is set, although the
    // parent's __init__ has already run.
    if (n > 1800)
        raise_error(PyExc_ValueError, "The 'value' in field '" + text(self.attr("_ui_name")) +
                                          "' exceeds the maximum number of characters (" + std::to_string(n) +
                                          " / 1800)");
    nb::setattr(self, "_value", value);
    return nb::none();
}

nb::object hidden_field_init(const Args& a) {
    keep(a, {"ui_name", "name"});
    return nb::none();
}

}  // namespace

// Each class gets its own block, so one ClassStatement is destroyed before the next is opened on
// the same body.
void declare_output_and_line_break(ModuleBody& body) {
    {
        ClassStatement cls(body, "OutputField");
        cls.attribute("_type", nb::str("output"));
        cls.method("__init__",
                   "(self, ui_name: str, *, value: Union[float, str, BoolOperator, Lookup, FunctionLookup, Callable] "
                   "= None, prefix: str = None, suffix: str = None, visible: VisibleType = True, flex: int = None, "
                   "description: str = None)",
                   output_field_init,
                   "Presents a value in the editor, hard-coded or calculated.\n\n"
                   "Example::\n\n"
                   "    field_1 = NumberField('Field 1')\n"
                   "    output_1 = OutputField('Output 1', value=Lookup('field_1'))\n\n"
                   "    def get_value(params, entity_id, **kwargs):\n"
                   "        return params.field_1 * 2\n\n"
                   "    output_2 = OutputField('Output 2', value=get_value)\n\n"
                   ":param ui_name: See Field.\n"
                   ":param value: The value presented in the interface: a number or text, a constraint expression "
                   "(Lookup, FunctionLookup, a boolean operator) or a callback.\n"
                   ":param prefix: See Field.\n"
                   ":param suffix: See Field.\n"
                   ":param visible: See Field.\n"
                   ":param flex: See Field.\n"
                   ":param description: See Field.\n");
        cls.method("_validate", "(self, name: str, params: Union[dict, Munch], valid_params: dict) -> dict",
                   not_built,
                   "Adds the value at the output field's location in the params to the valid params, when the "
                   "field is visible.");
        cls.method("_generate_entity_type", "(self, name: str) -> dict", not_built);
        cls.method("_generate", generate_signature, not_built);
        cls.finish();
    }
    {
        ClassStatement cls(body, "LineBreak");
        cls.attribute("_type", nb::str("lineBreak"));
        cls.method("__init__", "(self) -> None", does_nothing,
                   "Forces the next input fields onto a new row, for a cleaner editor.\n\n"
                   "Example::\n\n"
                   "    field_1 = NumberField('Field 1')\n"
                   "    new_line = LineBreak()\n"
                   "    field_2 = NumberField('Field 2')\n");
        // Takes the value alone, unlike the _validate of OutputField and HiddenField, which take a
        // name, the params and the valid params.
        cls.method("_validate", "(self, value: Any) -> None", does_nothing);
        cls.method("_generate_entity_type", "(self, name: str) -> dict", not_built);
        cls.method("_generate", generate_signature, not_built);
        cls.finish();
    }
}

void declare_text_and_hidden(ModuleBody& body) {
    {
        // The base is looked up in the body at this point, so Field must be declared before this
        // function runs.
        ClassStatement cls(body, "Text", {body["Field"]});
        cls.attribute("_type", nb::str("text_output"));
        cls.method("__init__", "(self, value: str, *, visible: VisibleType = True, flex: int = 100)", text_init,
                   "Displays a static text.\n\n"
                   ":param value: The text to be shown, at most 1800 characters.\n"
                   ":param visible: See Field.\n"
                   ":param flex: See Field.\n");
        // The length limit is enforced once, in __init__; this hook adds no check of its own.
        cls.method("_specific_validation", "(self, value: Any, params: Union[dict, Munch]) -> None", does_nothing);
        cls.method("_generate_entity_type", "(self, name: str) -> Dict[str, Any]", not_built);
        cls.method("_generate", generate_signature, not_built);
        cls.finish();
    }
    {
        ClassStatement cls(body, "HiddenField");
        cls.doc(
            "Keeps data in the params without showing it in the editor.\n\n"
            "Do not store large amounts of data in a hidden field: it makes the application slow and perhaps "
            "unstable.");
        cls.attribute("_type", nb::str("hidden"));
        // Only ui_name is required. There is no visible or flex parameter, so code that handles
        // fields in general cannot count on either here.
        cls.method("__init__", "(self, ui_name: str, name: str = None)", hidden_field_init,
                   "\n:param ui_name: User-defined name of the field.\n"
                   ":param name: Position of the parameter in the stored params.\n");
        cls.method("_validate", "(self, name: str, params: Union[dict, Munch], valid_params: dict) -> dict",
                   not_built,
                   "Adds the value at the hidden field's location in the params to the valid params, whatever "
                   "it is.");
        cls.method("_generate_entity_type", "(self, name: str) -> dict", not_built);
        cls.method("_generate", generate_signature, not_built);
        cls.finish();
    }
}

}  // namespace tessam::parametrization
