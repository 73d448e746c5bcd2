// OutputField, which shows a value the app computes, and LineBreak.
#include "tessam/parametrization/parametrization.hpp"

namespace tessam::parametrization {

namespace {

using namespace nb::literals;

// Builds the part of the specification that does not depend on a request. `name` fills three keys,
// and the entries for visibility, value and exceptions start as placeholders that
// output_field_generate fills in later.
nb::object output_field_generate_entity_type(const Args& a) {
    nb::handle self = a["self"], name = a["name"];
    nb::dict spec;
    spec["name"_name] = name;
    spec["description"_name] = get_own(self, "_description"_name);
    spec["parametrization_path"_name] = name;
    spec["view"_name] = name;
    spec["type"_name] = get_own(self, "_type"_name);
    spec["disabled"_name] = nb::none();
    spec["ui_name"_name] = get_own(self, "_ui_name"_name);
    spec["prefix"_name] = get_own(self, "_prefix"_name);
    spec["suffix"_name] = get_own(self, "_suffix"_name);
    // A new dict for each specification: compute_output_value writes the request's value into it,
    // and a shared one would carry that value over to other requests.
    spec["options"_name] = nb::dict();
    spec["flex"_name] = get_own(self, "_flex"_name);
    spec["visible"_name] = nb::none();
    spec["callback_exceptions"_name] = nb::list();
    return spec;
}

// Writes the value the field shows for this request into `options`. A failing
// app callback adds its exception record to `records` instead.
void compute_output_value(const Args& a, nb::handle value, nb::handle options, nb::list records) {
    // The kinds are tested in a fixed order: None, constraint expression, callback, plain number
    // or text. Expressions are handled ahead of the callable test, so they are evaluated through
    // `_evaluate` and do not receive the entity keywords.
    nb::handle params = a["params"];
    if (value.is_none()) {
        options["value"_name] = nb::none();
    } else if (nb::isinstance(value, nb::make_tuple(a.global("BoolOperator"), a.global("Lookup"),
                                                 a.global("FunctionLookup")))) {
        // An expression may refer to a param that is not filled in yet. That is a normal state of
        // the editor, so the field shows None and no exception record is made.
        try {
            options["value"_name] = value.attr("_evaluate"_name)(params);
        } catch (nb::python_error& error) {
            // Any other error of an expression leaves this function and ends the generation,
            // unlike an error of a callback, which is recorded.
            if (!error.matches(a.global("_ParamNotFoundError"))) throw;
            options["value"_name] = nb::none();
        }
    } else if (nb::isinstance<nb::callable>(value)) {
        // When the callback raises an Exception, `result` is None and `record` describes it. For
        // example, a ValueError leaves the value None and adds one record with origin "value", and
        // the rest of the form is still generated.
        auto [result, record] = guarded(a, "value", [&] {
            // All three are passed by keyword, so a callback may name only those it uses and
            // collect the others in `**kwargs`, which check_callback demands at construction.
            return value("params"_a = params, "entity_id"_a = a["entity_id"], "entity_name"_a = a["entity_name"]);
        });
        options["value"_name] = result;
        if (!record.is_none()) records.append(record);
    } else if (is_exact_number(value) || is_exactly<nb::str>(value)) {
        options["value"_name] = value;
    } else if (!nb::isinstance<nb::bool_>(value)) {
        // Reached by a value of no handled kind, such as a list or an instance of a float
        // subclass. A bool does not get here and leaves `options` without a "value" key.
        raise_error(PyExc_NotImplementedError);
    }
}

// The value is computed whether or not the field is shown. The field is never a
// dynamic array column, so its callback exceptions are always reported.
nb::object output_field_generate(const Args& a) {
    nb::handle self = a["self"], name = a["name"];
    // Called through the attribute, so a subclass may extend the specification. Its result must
    // contain an "options" entry, which is read below.
    nb::object spec = self.attr("_generate_entity_type"_name)(name);
    nb::list records;
    // Taken from Field by name, as the handler is not looked up on the output field itself.
    nb::object handler = a.global("Field").attr("_handle_visible_constraint"_name);
    nb::object given = get_own(self, "_visible"_name);
    // Visibility is evaluated before the value, and both append to the same list. If both
    // callbacks fail, the visibility record therefore comes first, in the specification as well as
    // in the reported entries.
    nb::object visible = request_visibility(handler, given, a["params"], a["dynamic_array_name"], a["entity_id"],
                                            a["entity_name"], records);
    // This refers to the dict inside `spec`, not to a copy, so the value written by
    // compute_output_value appears in the specification without being assigned back.
    nb::object options = spec["options"_name];
    compute_output_value(a, get_own(self, "_value"_name), options, records);
    spec["visible"_name] = visible;
    spec["callback_exceptions"_name] = records;
    // The records are used twice: raw in the specification, and here as entries carrying the
    // field's label and path. The empty list stands for constraint violations, which an output
    // field cannot have.
    return request_state(spec, callback_exception_entries(self, name, records), nb::list());
}

void declare_output_field(ModuleBody& body) {
    ClassStatement cls(body, "OutputField");
    // A class attribute, shared by the instances; output_field_generate_entity_type reads it
    // through the instance as the "type" of the specification.
    cls.attribute("_type", nb::str("output"));
    cls.method("__init__",
               "(self, ui_name: str, *, value: Union[float, str, BoolOperator, Lookup, FunctionLookup, Callable] "
               "= None, prefix: str = None, suffix: str = None, visible: VisibleType = True, flex: int = None, "
               "description: str = None)",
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
               ":param description: See Field.\n",
               [](const Args& a) {
                   nb::handle ui_name = a["ui_name"];
                   // The checks run before any attribute is stored, so a refused argument raises
                   // while the new object is still unfilled.
                   check_description(a["description"], ui_name, "field");
                   check_callback(a, a["visible"], ui_name);
                   // `value` may be a callback just like `visible`, so it has to meet the same
                   // signature rule; otherwise the fault would show only when a request calls it.
                   check_callback(a, a["value"], ui_name);
                   set_attributes(a, {"_ui_name", "_description", "_prefix", "_suffix", "_flex", "_value",
                                      "_visible"});
               });
    // The valid params get the value the editor sent back for the field; a
    // visible output field without one cannot be validated.
    cls.method("_validate", "(self, name: str, params: Union[dict, Munch], valid_params: dict) -> dict",
               "Adds the value at the output field's location in the params to the valid params, when the "
               "field is visible.",
               [](const Args& a) {
                   nb::handle self = a["self"], name = a["name"], params = a["params"];
                   nb::handle valid_params = a["valid_params"];
                   nb::object visible = visible_while_validating(a, get_own(self, "_visible"_name), params);
                   // A hidden field adds nothing and needs no value, so a missing one is not an
                   // error in this case.
                   if (!truthy(visible)) return nb::borrow(valid_params);
                   nb::object value = a.global("_get_key_recursive")(params, name);
                   // A path that exists but holds None is treated like a missing one. Only None
                   // counts: 0 and an empty string are accepted as values.
                   if (value.is_none()) raise_instance(a.global("_ParamNotFoundError")(name));
                   // `name` may be dotted: 'section.out' with value 5 adds {'section': {'out': 5}}
                   // and keeps what 'section' already holds. The dict is changed in place, so the
                   // caller's `valid_params` is the object returned.
                   a.global("_add_key_recursive")(valid_params, name, value);
                   return nb::borrow(valid_params);
               });
    cls.method("_generate_entity_type", "(self, name: str) -> dict", output_field_generate_entity_type);
    cls.method("_generate",
               "(self, name: str, params: Munch, *, entity_id: int, entity_name: str, "
               "dynamic_array_name: str = None) -> Dict[str, Any]",
               output_field_generate);
    cls.finish();
}

// A line break takes part in the same calls as a field but holds no value and has no visibility
// rule, so its bodies only need to return results of the expected shape.
void declare_line_break(ModuleBody& body) {
    ClassStatement cls(body, "LineBreak");
    cls.attribute("_type", nb::str("lineBreak"));
    cls.method("__init__", "(self) -> None",
               "Forces the next input fields onto a new row, for a cleaner editor.\n\n"
               "Example::\n\n"
               "    field_1 = NumberField('Field 1')\n"
               "    new_line = LineBreak()\n"
               "    field_2 = NumberField('Field 2')\n",
               does_nothing);
    // Called like every element when the valid params are built. It reads
    // nothing, so the declared types are recorded, not enforced.
    cls.method("_validate",
               "(self, name: (str), params: Union[dict, Munch], valid_params: (dict), "
               "dynamic_array_name: (str) = None) -> Union[dict, list]",
               [](const Args& a) {
                   // Nothing to add: the valid params as they are, or no values
                   // for an array's rows.
                   if (a["dynamic_array_name"].is_none()) return nb::object(nb::borrow(a["valid_params"]));
                   return nb::object(nb::list());
               });
    // The type is the whole specification; `name` is accepted because elements are called alike,
    // but it is not put into the result.
    cls.method("_generate_entity_type", "(self, name: str) -> dict", [](const Args& a) {
        nb::dict spec;
        spec["type"_name] = get_own(a["self"], "_type"_name);
        return spec;
    });
    cls.method("_generate",
               "(self, name: str, params: Munch, *, entity_id: int, entity_name: str, "
               "dynamic_array_name: str = None) -> Dict[str, Any]",
               static_generate);
    cls.finish();
}

}  // namespace

void declare_output_and_line_break(ModuleBody& body) {
    declare_output_field(body);
    declare_line_break(body);
}

}  // namespace tessam::parametrization
