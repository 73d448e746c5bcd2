// The form module: the class groups its module body declares, in the order
// module.cpp runs them, and what their bodies share.
#pragma once

#include <initializer_list>
#include <string>
#include <utility>

#include "support/support.hpp"

namespace tessam::parametrization {

// --- Class statements, in load order.

void declare_attr_group(ModuleBody& body);             // attr_groups.cpp: _AttrGroup
void declare_buttons(ModuleBody& body);                // buttons.cpp: interactions and action buttons
void declare_constraints(ModuleBody& body);            // constraints.cpp: expressions, _check_string_in_params
void declare_dynamic_array(ModuleBody& body);          // attr_groups.cpp: DynamicArray
void declare_field(ModuleBody& body);                  // field.cpp: Field
void declare_value_fields(ModuleBody& body);           // value_fields.cpp: date, number, integer, text
void declare_output_and_line_break(ModuleBody& body);  // static_fields.cpp: OutputField, LineBreak
void declare_boolean_field(ModuleBody& body);          // value_fields.cpp: BooleanField
void declare_choice_fields(ModuleBody& body);          // choice_fields.cpp: _SelectField and its fields
void declare_entity_fields(ModuleBody& body);          // entity_fields.cpp
void declare_file_fields(ModuleBody& body);            // file_fields.cpp
void declare_table(ModuleBody& body);                  // attr_groups.cpp: Table
void declare_geo_fields(ModuleBody& body);             // geo_fields.cpp
void declare_text_area_field(ModuleBody& body);        // value_fields.cpp: TextAreaField
void declare_text_and_hidden(ModuleBody& body);        // static_fields.cpp: Text, HiddenField
void declare_option_list_element(ModuleBody& body);    // choice_fields.cpp: OptionListElement
void declare_parametrization(ModuleBody& body);        // groups.cpp: Parametrization
void declare_layout_groups(ModuleBody& body);          // groups.cpp: _Group, Page, Step, Tab, Section
void declare_params(ModuleBody& body);                 // params.cpp: params functions, _FIELD_TYPE_MAPPING

// --- Shared bodies.

// A body that does nothing: an abstract member or a hook that accepts everything.
nb::object does_nothing(const Args& a);
// `raise NotImplementedError`, the body of members a subclass must provide.
nb::object not_implemented(const Args& a);

// --- Helpers of the bodies.

// `str(value)` as UTF-8.
std::string text(nb::handle value);

// `super().<name>` inside the method that is running: the class after the one
// that defines this very function, in the MRO of the instance's class.
nb::object parent(const Args& a, const char* name);

// self._<name> = <argument name>, for each name in order.
void keep(const Args& a, std::initializer_list<const char*> names);

// App callbacks are called with keywords and must take further ones: a
// callable whose signature text lacks "**kwargs" is refused.
void check_callback(const Args& a, nb::handle callback, nb::handle ui_name);

// A tooltip of more than 200 characters is refused; `where` is the start of
// the message, e.g. "The 'description' in field '".
void check_description(nb::handle description, nb::handle ui_name, const char* where);



// --- Field base: the records of the form element protocol, shared by every
// element's _generate (bodies in field.cpp).

// Inside the catch block of an exception derived from Exception that a rule or
// an app callback raised during a request: logs it through the module logger
// with its traceback and returns the exception record {"origin": origin,
// "message": its text for a UserError or UserException, else None}.
nb::dict exception_record(const Args& a, const nb::python_error& error, const char* origin);

// Runs `evaluate()` for one request: (its result, None), or (None, the logged
// exception record) when it raises an exception derived from Exception; any
// other exception propagates. The request goes on either way.
template <class Evaluate>
std::pair<nb::object, nb::object> guarded(const Args& a, const char* origin, Evaluate&& evaluate) {
    try {
        return {nb::object(evaluate()), nb::none()};
    } catch (nb::python_error& error) {
        if (!error.matches(PyExc_Exception)) throw;
        return {nb::none(), exception_record(a, error, origin)};
    }
}

// Step 3 of an element's _generate: `handler(visible, params[, dynamic_array_name],
// entity_id=..., entity_name=...)`, where `handler` is the `_handle_visible_constraint`
// the element's course names (its own, or Field's); a null dynamic_array_name
// leaves that argument out (buttons, Text). Appends the exception record, if
// any, to `records` and returns the visibility.
nb::object request_visibility(nb::handle handler, nb::handle visible, nb::handle params,
                              nb::handle dynamic_array_name, nb::handle entity_id, nb::handle entity_name,
                              nb::list records);

// One callback exception entry {"label": element._ui_name, "parametrization_path":
// name, "message": record["message"]} per record, in order.
nb::list callback_exception_entries(nb::handle element, nb::handle name, nb::handle records);

// The per-request state {"parametrization", "callback_exceptions", "constraint_violations"}.
nb::dict request_state(nb::handle specification, nb::handle entries, nb::handle violations);

// The constraint violations of an element: [{"label": element._ui_name,
// "parametrization_path": name}] when its constraint is violated, else [].
nb::list constraint_violations(nb::handle element, nb::handle name, bool violated);

// --- Shared by the field specifications (common.cpp).

// Where a field keeps its value: `_name` when it is set and not empty, else
// the path the field is asked for.
nb::object value_name(nb::handle field, nb::handle name);

// A value of the declaration as a specification hands it out: a list is
// copied, so that what happens to one request's specification leaves the
// declaration, shared by every request, as it was.
nb::object own_copy(nb::handle value);

}  // namespace tessam::parametrization
