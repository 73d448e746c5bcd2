// The form module: the class statements its body runs, in load order, and what
// their bodies share.
#pragma once

#include <initializer_list>
#include <string>
#include <utility>

#include "support/support.hpp"

namespace tessam::parametrization {

// --- Class statements, in load order (module.cpp binds the older names between them).

void declare_attr_group(ModuleBody& body);             // attr_group.cpp: _AttrGroup
void declare_interactions(ModuleBody& body);           // buttons.cpp: Interaction, MapSelectInteraction
void declare_action_button_base(ModuleBody& body);     // buttons.cpp: _ActionButton
void declare_download_button(ModuleBody& body);        // buttons.cpp: DownloadButton
void declare_action_button(ModuleBody& body);          // buttons.cpp: ActionButton
void declare_optimization_button(ModuleBody& body);    // buttons.cpp: OptimizationButton
void declare_set_params_button(ModuleBody& body);      // buttons.cpp: SetParamsButton
void declare_constraints(ModuleBody& body);            // constraints.cpp: expressions, _check_string_in_params
void declare_dynamic_array(ModuleBody& body);          // dynamic_array.cpp: DynamicArray
void declare_field(ModuleBody& body);                  // field.cpp: Field
void declare_value_fields(ModuleBody& body);           // value_fields.cpp: date, number, integer, text
void declare_output_and_line_break(ModuleBody& body);  // output_and_line_break.cpp: OutputField, LineBreak
void declare_boolean_field(ModuleBody& body);          // boolean_field.cpp: BooleanField
void declare_select_field(ModuleBody& body);           // choice_fields.cpp: _SelectField
void declare_option_field(ModuleBody& body);           // choice_fields.cpp: OptionField
void declare_multi_select_field(ModuleBody& body);     // choice_fields.cpp: MultiSelectField
void declare_autocomplete_field(ModuleBody& body);     // choice_fields.cpp: AutocompleteField
void declare_entity_fields(ModuleBody& body);          // entity_fields.cpp
void declare_file_fields(ModuleBody& body);            // file_fields.cpp
void declare_table(ModuleBody& body);                  // table.cpp: Table
void declare_geo_fields(ModuleBody& body);             // geo_fields.cpp
void declare_text_area_field(ModuleBody& body);        // text_area_field.cpp: TextAreaField
void declare_text_and_hidden_field(ModuleBody& body);  // text_and_hidden_field.cpp: Text, HiddenField
void declare_option_list_element(ModuleBody& body);    // option_list_element.cpp: OptionListElement
void declare_parametrization(ModuleBody& body);        // groups.cpp: Parametrization
void declare_layout_groups(ModuleBody& body);          // groups.cpp: _Group, Page, Step, Tab, Section
void declare_key_functions(ModuleBody& body);          // params.cpp: the dotted-path functions
void declare_params_functions(ModuleBody& body);       // params.cpp: params to and from their stored form

// The class a body is declared for, bound to it where the body's text names its
// class: `Body(lookup_repr, &lookup_class)`.
struct ClassName {
    const char* name;
};

// --- Shared bodies (common.cpp).

// A body that does nothing: an abstract member or a hook that accepts everything.
nb::object does_nothing(const Args& a);
// `raise NotImplementedError`, the body of members a subclass must provide.
nb::object not_implemented(const Args& a);

// --- Helpers of the bodies (common.cpp).

// App callbacks are called with keywords and must take further ones: a
// callable whose signature text lacks "**kwargs" is refused.
void check_callback(const Args& a, nb::handle callback, nb::handle ui_name);

// A tooltip of more than 200 characters is refused; `element` names the kind of
// element in the message: "field", "button", "DynamicArray".
void check_description(nb::handle description, nb::handle ui_name, const char* element);

// Raises ValueError `pattern` filled with the value and its type, as an
// f-string writes them: "TextField value {} is not a string but {}".
[[noreturn]] void refuse_value(const char* pattern, nb::handle value);

// A value that counts as a number wherever one is computed per request: exactly
// an int or float. No bool, no subclass (numpy's float64 neither).
bool is_exact_number(nb::handle value);

// --- Validation knows no entity: rules and callbacks see this identity then.

inline constexpr long validation_entity_id = 1;
inline constexpr const char* validation_entity_name = "entity";

// `Field._get_valid_visible_evaluation(visible, params)` with the validation identity.
nb::object visible_while_validating(const Args& a, nb::handle visible, nb::handle params);

// --- Field specifications (common.cpp).

// Where a field keeps its value: `_name` when it is set and not empty, else
// the path the field is asked for.
nb::object value_name(nb::handle field, nb::handle name);

// The keys a field specification starts with: "name", "description",
// "parametrization_path", "type" and "ui_name".
nb::dict specification_head(nb::handle field, nb::handle name);

// A kind of specification's keys, in order, each None: a static's
// (`static const SpecificationShape shape{...}`), whose dict is made once, at
// the first specification, and copied for each, which then fills in without
// growing.
class SpecificationShape {
public:
    SpecificationShape(std::initializer_list<const char*> keys) : keys_(keys) {}
    // A new specification of that shape.
    nb::dict made() const;

private:
    std::vector<const char*> keys_;  // literals
    Once<nb::object> shape_;
};
// Sets specification_head's keys on a specification whose shape begins with
// them.
void fill_head(nb::dict specification, nb::handle field, nb::handle name);

// A declared value as a specification hands it out. A list is copied, so a
// request's specification never changes the declaration all requests share.
nb::object own_copy(nb::handle value);

// The default rows of a dynamic array or table as a specification hands them
// out. Plain lists and dicts are new at every level, their values shared, so
// the editor side never changes the declared rows.
nb::object own_rows(nb::handle rows);

// --- The records of the form element protocol, shared by every element's
// _generate (element_state.cpp).

// Inside the catch block of an Exception a rule or app callback raised during a
// request. Logs it with its traceback through the module logger. Returns the
// record {"origin": origin, "message": its text for a UserError or
// UserException, else None}.
nb::dict exception_record(const Args& a, const nb::python_error& error, const char* origin);

// Runs `evaluate()` for one request: (its result, None), or (None, the logged
// record) when it raises an Exception. Other exceptions propagate. The request
// goes on either way.
template <class Evaluate>
std::pair<nb::object, nb::object> guarded(const Args& a, const char* origin, Evaluate&& evaluate) {
    try {
        return {nb::object(evaluate()), nb::none()};
    } catch (nb::python_error& error) {
        if (!error.matches(PyExc_Exception)) throw;
        return {nb::none(), exception_record(a, error, origin)};
    }
}

// Step 3 of an element's _generate: `handler(visible, params[,
// dynamic_array_name], entity_id=..., entity_name=...)`. `handler` is the
// `_handle_visible_constraint` the element's course names (its own, or
// Field's). A null dynamic_array_name is left out (buttons, Text). Appends any
// exception record to `records`; returns the visibility.
nb::object request_visibility(nb::handle handler, nb::handle visible, nb::handle params,
                              nb::handle dynamic_array_name, nb::handle entity_id, nb::handle entity_name,
                              nb::list records);

// Appends one callback exception entry {"label": label, "parametrization_path":
// name, "message": record["message"_name]} per record to `entries`, in order.
void add_callback_exception_entries(nb::list entries, nb::handle label, nb::handle name, nb::handle records);
// The entries of an element's own records, labelled with its `_ui_name`.
nb::list callback_exception_entries(nb::handle element, nb::handle name, nb::list records);

// The per-request state {"parametrization", "callback_exceptions", "constraint_violations"}.
nb::dict request_state(nb::handle specification, nb::handle entries, nb::handle violations);

// The constraint violations of an element: [{"label": element._ui_name,
// "parametrization_path": name}] when its constraint is violated, else [].
nb::list constraint_violations(nb::handle element, nb::handle name, bool violated);

// `_generate` of the fields whose only per-request rule is visibility (date,
// text, text area, toggle, entity and file fields). The specification with the
// request's visibility and exception record, and no constraint violations.
// Dynamic array columns report their callback exceptions through the array.
nb::object visibility_only_generate(const Args& a);
// The same for the geographic fields, which report them also as columns.
nb::object visibility_only_generate_everywhere(const Args& a);

// `_generate` of an element without rules (line break, hidden field).
nb::object static_generate(const Args& a);

}  // namespace tessam::parametrization
