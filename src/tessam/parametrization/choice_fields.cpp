// The choice fields: _SelectField and the option, multiple-select and autocomplete fields built on it.
#include "tessam/parametrization/form_walk.hpp"

namespace tessam::parametrization {

namespace {

using namespace nb::literals;

// The option fields' shared description of their parameters.
const char* const options_doc =
    "See Field for the parameters ui_name, name, prefix, suffix, default, visible, flex and description.\n\n"
    ":param options: The choices: a list of numbers, texts or OptionListElement objects, or a callback that "
    "computes the list for each request (dynamic options).\n";

// --- _SelectField

nb::object select_field_init(const Args& a) {
    // Splits the options into two attributes: a fixed list goes to _options, a callback to
    // _dynamic_options. Later code tells the two cases apart by testing _dynamic_options for None,
    // so both attributes have to be set on either path.
    nb::handle self = a["self"], ui_name = a["ui_name"], options = a["options"];
    a.super().attr("__init__"_name)("ui_name"_a = ui_name, "name"_a = a["name"], "prefix"_a = a["prefix"],
                               "suffix"_a = a["suffix"], "default"_a = a["default"], "flex"_a = a["flex"],
                               "visible"_a = a["visible"], "description"_a = a["description"]);
    set_attributes(a, {"_multiple"});
    // With a callback this empty list stays in place, so _options can be read whatever kind of
    // options was given.
    set_own(self, "_options"_name, nb::list());
    // A fixed list is cleaned once, at construction. The call goes through self so that an
    // override in a subclass takes part, and ui_name is passed for use in the warnings.
    if (nb::isinstance<nb::list>(options)) {
        set_own(self, "_dynamic_options"_name, nb::none());
        set_own(self, "_options"_name, self.attr("_sanitize_and_check_options"_name)(options, ui_name));
    } else if (nb::isinstance<nb::callable>(options)) {
        // The callback is checked here but not called; it needs the params of a request, which do
        // not exist yet.
        check_callback(a, options, ui_name);
        set_own(self, "_dynamic_options"_name, options);
    } else {
        // Other sequences end up here as well: a tuple such as ('a', 'b') is neither a list nor
        // callable and raises TypeError.
        raise_error(PyExc_TypeError, "Use explicit option list or function");
    }
    return nb::none();
}

// Plain values become options; of several options with one value the first
// is kept. Mixing numbers and texts is allowed, but the app is told.
nb::object sanitize_direct(Walk& a, nb::handle options, nb::handle field_name) {
    // Example: [1, 1.0, 'a'] yields the options 1 and 'a'. The second value equals the first and
    // is dropped with a warning, and the remaining kinds, number and text, cause a second warning
    // about mixed types.
    nb::object element_class = a.global("OptionListElement");
    nb::object number = a.global("numbers").attr("Number"_name);
    // Stands for every number when the kinds are compared, so that 1 next to 2.5 does not count as
    // a mix although their Python types differ.
    nb::handle real(&PyFloat_Type);
    nb::list result, kinds;
    nb::set seen;
    for (nb::handle given : options) {
        nb::object element = nb::borrow(given);
        // A plain value is wrapped in an OptionListElement; a ready-made element is kept as it is,
        // with its own settings.
        if (!nb::isinstance(element, element_class)) element = element_class(element);
        nb::object value = option_value_of(element);
        // Membership follows Python's set rules: values that are equal and hash alike are one
        // option, such as 1 and 1.0. A value that cannot be hashed raises here.
        if (seen.contains(value)) {
            warn(a, PyExc_UserWarning,
                 message("There is a duplicate option in selection field {!s}: {!s}, only the first option is used.",
                         field_name, value));
            // Skipping the rest of the loop keeps a dropped option out of the kinds, so a
            // duplicate cannot cause the warning about mixed types.
            continue;
        }
        kinds.append(nb::isinstance(value, number) ? real : nb::handle(value.type()));
        seen.add(value);
        result.append(element);
    }
    // Turning the list of kinds into a set leaves one entry per kind; more than one entry means
    // that numbers and texts, or other types, occur together.
    nb::set kind_set(kinds);
    if (kind_set.size() > 1)
        warn(a, PyExc_UserWarning, message("Mixed types are used in selection field {!s}: {!s}", field_name, kind_set));
    return result;
}

// Python entry to sanitize_direct. Its address also serves sanitized_of as the mark by which it
// recognises that the method has not been replaced.
nb::object sanitize_and_check_options(const Args& a) {
    Walk walk(a);
    return sanitize_direct(walk, a["options"], a["field_name"]);
}

// `self._sanitize_and_check_options(options, field_name)`.
nb::object sanitized_of(Walk& a, nb::handle self, nb::handle options, nb::handle field_name) {
    // Takes the direct C++ route when the field still uses the method declared in this file and
    // the name is an admitted text. Otherwise the call goes through Python, so that an override is
    // respected.
    if (admitted_text(field_name) && a.owns(self, "_sanitize_and_check_options"_name, sanitize_and_check_options))
        return sanitize_direct(a, options, field_name);
    return self.attr("_sanitize_and_check_options"_name)(options, field_name);
}

// The options a stored value is checked against. A callback's options are asked
// for the params being validated, with validation's placeholder identity. What
// the callback raises reaches validation's caller.
nb::object validation_options(Walk& a, nb::handle self, nb::handle params) {
    nb::object callback = get_own(self, "_dynamic_options"_name);
    // Fixed options were cleaned in the constructor and are returned as they are.
    if (callback.is_none()) return get_own(self, "_options"_name);
    nb::object given =
        callback("params"_a = params, "entity_id"_a = validation_entity_id, "entity_name"_a = validation_entity_name);
    // The result has to pass as a list before it is cleaned. Nothing is caught in this function,
    // unlike in options_constraint_direct, where the same check runs under a guard.
    expect_exact(given, Exact::list, false);
    return sanitized_of(a, self, given, get_own(self, "_ui_name"_name));
}

// One chosen value: a text or number that is a visible option's value.
// `options` is computed on first need and kept for the values after.
void check_choice(Walk& a, nb::handle self, nb::handle value, nb::handle params, nb::object& options) {
    // None is neither a text nor a number and is rejected here, before any options are computed. A
    // bool passes, because Python registers it as a number.
    if (!nb::isinstance<nb::str>(value) && !nb::isinstance(value, a.global("numbers").attr("Number"_name)))
        raise_error(PyExc_ValueError, message("OptionField value {!s} is not a string but {!s}", value, value.type()));
    // An invalid handle means that the options have not been asked for yet. The caller owns the
    // variable, so checking several values against it runs the callback once.
    if (!options.is_valid()) options = validation_options(a, self, params);
    for (nb::handle option : options) {
        // Equality is Python's, so a stored 1.0 matches an option with value 1.
        if (!option_value_of(option).equal(value)) continue;
        // The first option with the value decides. If it is hidden, the search ends with an error
        // of its own and later options are not tried; cleaning has already left one option per
        // value.
        if (truthy(option_is_visible_of(a, option, params))) return;
        raise_error(PyExc_ValueError, message("OptionField value {!s} is not a visible option", value));
    }
    // Reached when no option has the value, which includes an empty option list.
    raise_error(PyExc_ValueError, message("OptionField value {!s} is not a valid option", value));
}

}  // namespace

// The field specification; "options", "visible" and "callback_exceptions" are filled per request.
nb::object select_field_entity_type_direct(Walk&, nb::handle self, nb::handle name) {
    // Built once and shared by all calls. The keys name, description, parametrization_path, type
    // and ui_name are not assigned below and are left to fill_head; a key added to the list needs
    // a value from one of the two places.
    static const SpecificationShape shape{"name", "description", "parametrization_path", "type", "ui_name", "prefix",
                                          "suffix", "options", "default", "multiple", "flex", "visible",
                                          "callback_exceptions"};
    nb::dict specification = shape.made();
    fill_head(specification, self, name);
    specification["prefix"_name] = get_own(self, "_prefix"_name);
    specification["suffix"_name] = get_own(self, "_suffix"_name);
    specification["options"_name] = nb::list();
    // The default can be a list, as in MultiSelectField, so a copy is handed out and changes to
    // the specification do not reach the field.
    specification["default"_name] = own_copy(get_own(self, "_default"_name));
    specification["multiple"_name] = get_own(self, "_multiple"_name);
    specification["flex"_name] = get_own(self, "_flex"_name);
    // Placeholder, like the empty options above and the empty exception list below;
    // select_field_generate_direct overwrites all three for each request.
    specification["visible"_name] = nb::none();
    specification["callback_exceptions"_name] = nb::list();
    return specification;
}

// Python entry to the direct function. OptionField reaches it through super and adds its own keys
// to the result.
nb::object select_field_generate_entity_type(const Args& a) {
    Walk walk(a);
    return select_field_entity_type_direct(walk, a["self"], a["name"]);
}

void select_field_specific_validation_direct(Walk& a, nb::handle self, nb::handle value, nb::handle params) {
    // Starts out invalid, which tells check_choice to compute the options once the type of the
    // value has been accepted.
    nb::object options;
    check_choice(a, self, value, params, options);
}

// Success shows as None; a value that is refused shows as a ValueError raised from check_choice.
nb::object select_field_specific_validation(const Args& a) {
    Walk walk(a);
    select_field_specific_validation_direct(walk, a["self"], a["value"], a["params"]);
    return nb::none();
}

namespace {

// One request's options: (serialised visible options, exception record or None,
// whether the stored value is outside them). Only the callback and its result
// are guarded; errors of the options themselves reach the request.
struct OptionsOutcome {
    nb::object options, record;
    bool violated = false;
};

// Works in four steps: get the options under a guard, clean them, keep the visible ones, then
// compare the stored value with those. Serialising comes last and does not affect the comparison.
OptionsOutcome options_constraint_direct(Walk& a, nb::handle self, nb::handle params, nb::handle array,
                                         Identity who, nb::handle param_path) {
    auto [given, record] = guarded(a, "options", [&]() -> nb::object {
        nb::object callback = get_own(self, "_dynamic_options"_name);
        if (callback.is_none()) return get_own(self, "_options"_name);
        nb::object result = callback("params"_a = params, "entity_id"_a = who.id, "entity_name"_a = who.name);
        // Checked inside the guard, so a callback that returns something other than a list is
        // treated like one that raises: it leaves a record and the request goes on.
        expect_exact(result, Exact::list, false);
        return result;
    });
    // After a failure the guard gives None, and the field carries on without options. Any value
    // stored at that moment is then reported as violated, next to the exception record.
    if (given.is_none()) given = nb::list();

    // The two lists run in parallel: each visible option and its value. The values serve the
    // comparison, the options are serialised at the end.
    nb::list visible, values;
    for (nb::handle option : sanitized_of(a, self, given, get_own(self, "_ui_name"_name))) {
        // A hidden option is left out of both lists, so a stored value that belongs to it counts
        // as outside the options.
        if (!truthy(option_is_visible_of(a, option, params))) continue;
        visible.append(option);
        values.append(option_value_of(option));
    }

    bool violated = false;
    // For a column of a dynamic array there is one stored value per row, so no single answer
    // exists here and violated stays false.
    if (array.is_none()) {
        nb::object value = get_key_or_none(a, params, param_path);
        const bool is_list = nb::isinstance<nb::list>(value);
        // None and [] mean that nothing was chosen and cannot violate anything. Other falsy
        // values, such as 0 or an empty text, are real choices and are compared.
        const bool empty = value.is_none() || (is_list && nb::len(value) == 0);
        if (!empty) {
            auto offered = [&](nb::handle item) { return contains(values, item); };
            // With no visible options, whatever is stored lies outside them, so no comparison is
            // needed.
            if (nb::len(values) == 0) {
                violated = true;
            } else if (is_list) {
                // One element outside the options is enough: with 'a' and 'b' offered, ['a', 'c']
                // is violated while ['a'] is not.
                for (nb::handle item : value)
                    if (!offered(item)) {
                        violated = true;
                        break;
                    }
            } else {
                violated = !offered(value);
            }
        }
    }

    // Runs over the visible options in their given order, so the editor receives them in the order
    // of the list or callback.
    nb::list serialized;
    for (nb::handle option : visible) serialized.append(option_serialized_of(a, option, params));
    return {serialized, record, violated};
}

// Python entry, which returns the outcome as a tuple. The order (options, record, violated) is
// relied on by select_field_generate_direct when it has to call the method through Python.
nb::object handle_options_constraint(const Args& a) {
    Walk walk(a);
    OptionsOutcome outcome = options_constraint_direct(walk, a["self"], a["params"], a["dynamic_array_name"],
                                                       identity_of(a), a["param_path"]);
    return nb::make_tuple(outcome.options, outcome.record, nb::bool_(outcome.violated));
}

}  // namespace

nb::object select_field_generate_direct(Walk& a, nb::handle self, nb::handle name, nb::handle params,
                                        nb::handle array, Identity who) {
    // C++ callers may leave the array out with a null handle. It becomes None here because the
    // code below tests with is_none, which a Python caller's missing name satisfies too.
    if (!array.is_valid()) array = Py_None;
    // The specification comes first, since its "name" serves as the path under which the stored
    // value is looked up.
    nb::object specification = entity_type_of(a, self, name);
    nb::list records;
    OptionsOutcome outcome;
    // Same choice as in sanitized_of: the direct route for the method of this file, a Python call
    // for an override, with both ending in the same outcome.
    if (admitted_text(specification["name"_name]) &&
        a.owns(self, "_handle_options_constraint"_name, handle_options_constraint)) {
        outcome = options_constraint_direct(a, self, params, array, who, specification["name"_name]);
    } else {
        nb::object triple = self.attr("_handle_options_constraint"_name)(
            params, array, "entity_id"_a = who.id, "entity_name"_a = who.name,
            "param_path"_a = specification["name"_name]);
        nb::object options = triple[0], record = triple[1], violated = triple[2];
        // An override may return any object as its third item; its truth value is what counts.
        outcome = {options, record, truthy(violated)};
    }
    // The record of the options goes in before that of the visibility, so the exceptions are
    // listed in that order when both callbacks fail.
    if (!outcome.record.is_none()) records.append(outcome.record);
    auto [visibility, visibility_record] =
        visible_constraint(a, self, get_own(self, "_visible"_name), params, array, who);
    if (truthy(visibility_record)) records.append(visibility_record);
    // Replaces the three placeholders of the entity type with the results for this request.
    specification["options"_name] = outcome.options;
    specification["visible"_name] = visibility;
    specification["callback_exceptions"_name] = records;

    nb::list entries, violations;
    // For a column of a dynamic array both lists stay empty, although the records are still
    // present in the specification under "callback_exceptions".
    if (array.is_none()) {
        entries = callback_exception_entries(self, name, records);
        violations = constraint_violations(self, name, outcome.violated);
    }
    return request_state(specification, entries, violations);
}

nb::object select_field_generate(const Args& a) {
    Walk walk(a);
    return select_field_generate_direct(walk, a["self"], a["name"], a["params"], a["dynamic_array_name"],
                                        identity_of(a));
}

// Field has to be in the body already, and this has to run before the three concrete fields are
// declared, since each looks up _SelectField as its base.
void declare_select_field(ModuleBody& body) {
    ClassStatement cls(body, "_SelectField", {body["Field"], body["ABC"]});
    cls.doc("Base class for fields with distinct choices.");
    // All parameters are keyword-only, which is why the subclasses pass theirs on by name. The
    // default of multiple is True, so a field with a single choice has to pass False.
    cls.method("__init__",
               "(self, *, ui_name: str, options: Union[List[Union[float, str, 'OptionListElement']], Callable], "
               "name: Optional[str], prefix: Optional[str], suffix: Optional[str], "
               "default: Union[List[Union[float, str]], float, str, None], flex: Optional[int], "
               "visible: VisibleType, multiple: bool = True, description: str = None)",
               select_field_init);
    cls.abstract_property("_type", {.get = does_nothing, .get_signature = "(self) -> str",
                                    .doc = "Type of select field required for frontend."});
    cls.method("_generate_entity_type", "(self, name: str) -> dict", select_field_generate_entity_type);
    cls.method("_generate",
               "(self, name: str, params: Munch, *, entity_id: int, entity_name: str, "
               "dynamic_array_name: str = None) -> Dict[str, Any]",
               select_field_generate);
    // Validates a single value. MultiSelectField replaces this method, while OptionField and
    // AutocompleteField inherit it.
    cls.method("_specific_validation", "(self, value: Any, params: Union[dict, Munch] = None) -> None",
               select_field_specific_validation);
    // Static, so it can clean a list without a field at hand; field_name then defaults to an empty
    // text and matters for the warnings alone.
    cls.static_method("_sanitize_and_check_options",
                      "(options: List[Union[float, str, 'OptionListElement']], field_name: str = '') "
                      "-> List['OptionListElement']",
                      "Checks a fixed option list and strips double values: the first option with a value "
                      "stays, later ones are dropped with a warning. Warns when the options mix types.",
                      sanitize_and_check_options);
    cls.method("_handle_options_constraint",
               "(self, params: Munch, dynamic_array_name: str = None, *, entity_id: int, entity_name: str, "
               "param_path: str) -> Tuple[list, Optional[dict], bool]",
               "Options constraint handler: returns the options, a possible exception and whether the "
               "constraint is violated.",
               handle_options_constraint);
    cls.finish();
}

namespace {

nb::object option_field_init(const Args& a) {
    nb::handle variant = a["variant"];
    // Fixes multiple to False, so that parameter is not offered to users of OptionField.
    a.super().attr("__init__"_name)("ui_name"_a = a["ui_name"], "options"_a = a["options"], "name"_a = a["name"],
                               "prefix"_a = a["prefix"], "suffix"_a = a["suffix"], "default"_a = a["default"],
                               "flex"_a = a["flex"], "visible"_a = a["visible"], "multiple"_a = false,
                               "description"_a = a["description"]);
    // The variant has to be one of the three exact texts; 'Radio', for example, raises ValueError.
    // The base constructor has already run by then, but _variant is not set.
    if (!contains(nb::make_tuple("standard", "radio", "radio-inline"), variant))
        raise_error(PyExc_ValueError, message("OptionField '{!s}' is not a valid variant.", variant));
    set_attributes(a, {"_variant", "_autoselect_single_option"});
    return nb::none();
}

}  // namespace

nb::object option_field_generate_entity_type(const Args& a) {
    // The base builds the common keys, and the two below are added to that same dict. The values
    // do not depend on the params, so _generate has nothing to fill in for them.
    nb::object specification = a.super().attr("_generate_entity_type"_name)(a["name"]);
    nb::handle self = a["self"];
    specification["variant"_name] = get_own(self, "_variant"_name);
    specification["autoselect_single_option"_name] = get_own(self, "_autoselect_single_option"_name);
    return specification;
}

void declare_option_field(ModuleBody& body) {
    ClassStatement cls(body, "OptionField", {body["_SelectField"]});
    // MultiSelectField has the same type; what separates the two in the specification is
    // "multiple", which is False here and True there.
    cls.attribute("_type", nb::str("select"));
    cls.method("__init__",
               "(self, ui_name: str, options: Union[List[Union[float, str, 'OptionListElement']], Callable], "
               "name: str = None, prefix: str = None, suffix: str = None, default: Union[float, str] = None, "
               "visible: VisibleType = True, flex: int = None, *, description: str = None, "
               "variant: str = 'standard', autoselect_single_option: bool = False)",
               (std::string("A dropdown list from which the user picks one option; use MultiSelectField when "
                            "several may be picked.\n\n") +
                options_doc +
                ":param variant: How the field is drawn: 'standard' (a dropdown list), 'radio' (radio buttons "
                "placed vertically) or 'radio-inline' (radio buttons placed horizontally). Both radio "
                "variants are ignored inside a Table.\n"
                ":param autoselect_single_option: True selects the option automatically whenever exactly one "
                "option is offered, for fixed and dynamic options alike; with False a single option stays "
                "unselected. With dynamic options an automatically selected option can change without the "
                "user noticing.\n\n"
                "Data: the value of the selected option (integer, float or text); None when nothing is "
                "selected.\n")
                   .c_str(),
               option_field_init);
    cls.method("_generate_entity_type", "(self, name: str) -> dict", option_field_generate_entity_type);
    cls.finish();
}

namespace {

nb::object multi_select_field_init(const Args& a) {
    // None and an empty list both become a new empty list, so the default is a list even when
    // nothing is given. A filled list is passed on unchanged.
    nb::handle given = a["default"];
    a.super().attr("__init__"_name)("ui_name"_a = a["ui_name"], "options"_a = a["options"], "name"_a = a["name"],
                               "prefix"_a = a["prefix"], "suffix"_a = a["suffix"],
                               "default"_a = truthy(given) ? nb::borrow(given) : nb::object(nb::list()),
                               "flex"_a = a["flex"], "visible"_a = a["visible"], "multiple"_a = true,
                               "description"_a = a["description"]);
    return nb::none();
}

// A multiple choice is a list, each element checked as a single choice.
nb::object multi_select_field_specific_validation(const Args& a) {
    Walk walk(a);
    nb::handle value = a["value"];
    // None raises as well: an empty multiple choice has to be stored as [] and not as None.
    if (!nb::isinstance<nb::list>(value))
        raise_error(PyExc_ValueError,
                    message("Multiple select value {!s} is not a list but {!s}", value, value.type()));
    // Shared by all elements, so validating ['a', 'b'] against dynamic options calls the callback
    // once, at the first element. For an empty list the loop does not run and the callback is not
    // called at all.
    nb::object options;
    for (nb::handle item : value) check_choice(walk, a["self"], item, a["params"], options);
    return nb::none();
}

}  // namespace

void declare_multi_select_field(ModuleBody& body) {
    ClassStatement cls(body, "MultiSelectField", {body["_SelectField"]});
    cls.attribute("_type", nb::str("select"));
    cls.method("__init__",
               "(self, ui_name: str, options: Union[List[Union[float, str, 'OptionListElement']], Callable], "
               "name: str = None, prefix: str = None, suffix: str = None, default: List[Union[float, str]] = None, "
               "visible: VisibleType = True, flex: int = None, *, description: str = None)",
               (std::string("A dropdown list in which several options can be picked; a single offered option "
                            "is not selected automatically.\n\n") +
                options_doc +
                "\nData: the list of the values of the selected options; an empty list when nothing is "
                "selected.\n")
                   .c_str(),
               multi_select_field_init);
    // Replaces the single-value check of the base, which would refuse any list for being neither a
    // text nor a number.
    cls.method("_specific_validation", "(self, value: Any, params: Union[dict, Munch] = None) -> None",
               "A multiple select value is always a list, whose elements are validated one by one as single "
               "option values.",
               multi_select_field_specific_validation);
    cls.finish();
}

namespace {

nb::object autocomplete_field_init(const Args& a) {
    // The same arguments as OptionField passes, without a variant or automatic selection to store
    // afterwards. The default goes on as given, None included.
    a.super().attr("__init__"_name)("ui_name"_a = a["ui_name"], "options"_a = a["options"], "name"_a = a["name"],
                               "prefix"_a = a["prefix"], "suffix"_a = a["suffix"], "default"_a = a["default"],
                               "flex"_a = a["flex"], "visible"_a = a["visible"], "multiple"_a = false,
                               "description"_a = a["description"]);
    return nb::none();
}

}  // namespace

// Inherits the specification and the validation of _SelectField unchanged, so the keys "variant"
// and "autoselect_single_option" do not appear for this field.
void declare_autocomplete_field(ModuleBody& body) {
    ClassStatement cls(body, "AutocompleteField", {body["_SelectField"]});
    // This type is what sets the field apart from OptionField in the specification, since both
    // have "multiple" set to False.
    cls.attribute("_type", nb::str("autocomplete"));
    cls.method("__init__",
               "(self, ui_name: str, options: Union[List[Union[float, str, 'OptionListElement']], Callable], "
               "name: str = None, prefix: str = None, suffix: str = None, default: Union[float, str] = None, "
               "visible: VisibleType = True, flex: int = None, *, description: str = None)",
               (std::string("Like OptionField, except that the user can type to search for an option and a "
                            "single offered option is not preselected.\n\n") +
                options_doc +
                "\nData: the value of the selected option (integer, float or text); None when nothing is "
                "selected.\n")
                   .c_str(),
               autocomplete_field_init);
    cls.finish();
}

}  // namespace tessam::parametrization
