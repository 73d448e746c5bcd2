// Text, a static text of the editor, and HiddenField, which keeps data in the
// params unseen.
#include "tessam/parametrization/parametrization.hpp"

namespace tessam::parametrization {

namespace {

using namespace nb::literals;

// Builds the label from the text itself, as there is no ui_name argument, and runs the base
// initialiser with it before checking the length. A text of 1801 characters therefore raises with
// its label already set but its value not stored.
nb::object text_init(const Args& a) {
    nb::handle self = a["self"], value = a["value"];
    const std::size_t n = nb::len(value);  // a text is required: None has no length
    // Up to 20 characters are shown whole; a text of 21 is cut to its first 20 plus three dots, so
    // the label holds at most 23 characters between the quotes.
    nb::object shown = n > 20 ? nb::object(value[nb::slice(0, 20)]) + nb::str("...") : nb::borrow(value);
    nb::object label = nb::str("Text ('") + shown + nb::str("')");
    a.super().attr("__init__"_name)("ui_name"_a = label, "flex"_a = a["flex"], "visible"_a = a["visible"]);
    // 1800 characters pass and 1801 raise. The check has to follow the base initialiser, because
    // the message reads _ui_name back from the field.
    if (n > 1800)
        raise_error(PyExc_ValueError, message("The 'value' in field '{!s}' exceeds the maximum number of characters "
                                              "({} / 1800)",
                                              get_own(self, "_ui_name"_name), n));
    set_attributes(a, {"_value"});
    return nb::none();
}

void declare_text(ModuleBody& body) {
    ClassStatement cls(body, "Text", {body["Field"]});
    cls.attribute("_type", nb::str("text_output"));
    cls.method("__init__", "(self, value: str, *, visible: VisibleType = True, flex: int = 100)",
               "Displays a static text.\n\n"
               ":param value: The text to be shown, at most 1800 characters.\n"
               ":param visible: See Field.\n"
               ":param flex: See Field.\n",
               text_init);
    cls.method("_specific_validation", "(self, value: Any, params: Union[dict, Munch]) -> None", does_nothing);
    // The None and the empty list hold the places of visibility and callback exceptions, which
    // _generate overwrites for each request.
    cls.method("_generate_entity_type", "(self, name: str) -> Dict[str, Any]", [](const Args& a) {
        nb::handle self = a["self"];
        nb::dict spec;
        spec["type"_name] = get_own(self, "_type"_name);
        spec["flex"_name] = get_own(self, "_flex"_name);
        spec["visible"_name] = nb::none();
        spec["parametrization_path"_name] = a["name"];
        spec["value"_name] = get_own(self, "_value"_name);
        spec["callback_exceptions"_name] = nb::list();
        return spec;
    });
    // A static text is never a dynamic array column: its visibility is one
    // value and its callback exceptions are always reported.
    cls.method("_generate",
               "(self, name: str, params: Munch, *, entity_id: int, entity_name: str, "
               "dynamic_array_name: str = None) -> Dict[str, Any]",
               [](const Args& a) {
                   nb::handle self = a["self"], name = a["name"];
                   // Called through the attribute, so a subclass that replaces
                   // _generate_entity_type changes what is generated here too.
                   nb::object spec = self.attr("_generate_entity_type"_name)(name);
                   nb::list records;
                   nb::object handler = self.attr("_handle_visible_constraint"_name);
                   nb::object given = get_own(self, "_visible"_name);
                   // records goes in empty and is read back after this call, so the call must come
                   // before both uses of it below. The empty handle takes the place of an array
                   // name; the dynamic_array_name argument is not read.
                   nb::object visible = request_visibility(handler, given, a["params"], nb::handle(), a["entity_id"],
                                                           a["entity_name"], records);
                   spec["visible"_name] = visible;
                   spec["callback_exceptions"_name] = records;
                   // The last list, for violations, is always empty: a text has no bounds that a
                   // value could break.
                   return request_state(spec, callback_exception_entries(self, name, records), nb::list());
               });
    cls.finish();
}

void declare_hidden_field(ModuleBody& body) {
    // Declared without a base, unlike Text: the initialiser calls no other one and just stores its
    // two arguments, and the methods below are written out in full.
    ClassStatement cls(body, "HiddenField");
    cls.doc(
        "Keeps data in the params without showing it in the editor.\n\n"
        "Do not store large amounts of data in a hidden field: it makes the application slow and perhaps "
        "unstable.");
    cls.attribute("_type", nb::str("hidden"));
    cls.method("__init__", "(self, ui_name: str, name: str = None)",
               "\n:param ui_name: User-defined name of the field.\n"
               ":param name: Position of the parameter in the stored params.\n",
               [](const Args& a) { set_attributes(a, {"_ui_name", "_name"}); });
    // A hidden field has no visibility and no value check: its value always
    // goes into the valid params.
    cls.method("_validate", "(self, name: str, params: Union[dict, Munch], valid_params: dict) -> dict",
               "Adds the value at the hidden field's location in the params to the valid params, whatever "
               "it is.",
               [](const Args& a) {
                   nb::handle self = a["self"], valid_params = a["valid_params"];
                   // The same value_name call gives the name entry in _generate_entity_type, so
                   // the place read here and the place announced there agree.
                   nb::object path = value_name(self, a["name"]);
                   nb::object value = a.global("_get_key_recursive")(a["params"], path);
                   // Writes into the caller's dictionary, at the same path the value was read
                   // from; that dictionary is then returned, not a copy. A value of None is passed
                   // on like any other.
                   a.global("_add_key_recursive")(valid_params, path, value);
                   return nb::borrow(valid_params);
               });
    cls.method("_generate_entity_type", "(self, name: str) -> dict", [](const Args& a) {
        nb::handle self = a["self"], name = a["name"];
        nb::dict spec;
        spec["name"_name] = value_name(self, name);
        spec["parametrization_path"_name] = name;
        spec["type"_name] = get_own(self, "_type"_name);
        spec["ui_name"_name] = get_own(self, "_ui_name"_name);
        return spec;
    });
    cls.method("_generate",
               "(self, name: str, params: Munch, *, entity_id: int, entity_name: str, "
               "dynamic_array_name: str = None) -> Dict[str, Any]",
               static_generate);
    cls.finish();
}

}  // namespace

// Text looks up Field in the module body as its base, so Field has to be declared there before
// this runs.
void declare_text_and_hidden_field(ModuleBody& body) {
    declare_text(body);
    declare_hidden_field(body);
}

}  // namespace tessam::parametrization
