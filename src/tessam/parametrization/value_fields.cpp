// The value fields: date, number, integer and one-line text inputs.
#include <cmath>

#include "tessam/parametrization/date_text.hpp"
#include "tessam/parametrization/form_walk.hpp"

namespace tessam::parametrization {

namespace {

using namespace nb::literals;

// A bound known at declaration: an int or float, a bool counting as an int.
bool is_declared_number(nb::handle value) {
    // Gives false for other values, such as None or a callback. number_field_init uses this to
    // refuse a slider without fixed bounds, and number_field_entity_type_direct to leave such
    // bounds out of the options.
    return nb::isinstance<nb::int_>(value) || nb::isinstance<nb::float_>(value);
}

// --- DateField

nb::object date_field_init(const Args& a) {
    a.super().attr("__init__"_name)("ui_name"_a = a["ui_name"], "name"_a = a["name"], "default"_a = a["default"],
                               "flex"_a = a["flex"], "visible"_a = a["visible"], "description"_a = a["description"]);
    return nb::none();
}

nb::object date_field_generate_entity_type(const Args& a) {
    nb::handle self = a["self"], name = a["name"];
    nb::object given = get_own(self, "_default"_name);
    nb::dict spec = specification_head(self, name);
    spec["prefix"_name] = nb::none();
    spec["suffix"_name] = nb::none();
    spec["options"_name] = nb::list();
    // A default of None has no isoformat, so it must not reach _serialize_param. Any other default
    // is turned to text through the attribute, so that a subclass can change the form: 5 March
    // 2024 becomes 2024-03-05.
    spec["default"_name] = given.is_none() ? nb::object(nb::none()) : self.attr("_serialize_param"_name)(given);
    spec["flex"_name] = get_own(self, "_flex"_name);
    spec["visible"_name] = nb::none();
    spec["callback_exceptions"_name] = nb::list();
    return spec;
}

// A datetime is a date too and keeps its time here, as in 2024-03-05T10:30:00;
// date_deserialize_param reads that form back as well, dropping the time.
nb::object date_serialize_param(const Args& a) { return a["value"].attr("isoformat"_name)(); }

// The date of a stored text, or None if it is no date. Params stored with a
// date and time (a datetime's text form) read back as their date.
nb::object date_deserialize_param(const Args& a) {
    // Two routes lead to the result, a direct parse for the usual case and strptime for the rest,
    // and both must agree: a change to one format or rule has to be made in both.
    nb::handle value = a["value"];
    if (value.is_none()) return nb::none();
    // The usual case, an ASCII text with the module's two formats and the
    // interpreter's datetime, is parsed directly by strptime's rules. The
    // interpreter's own module and class, taken once and kept.
    struct Own {
        nb::object module, datetime;
    };
    static Once<Own> own_made;
    const Own& own = own_made.get([] {
        nb::object module = nb::module_::import_("datetime");
        return Own{module, module.attr("datetime"_name)};
    });
    const nb::handle own_module = own.module, own_class = own.datetime;
    nb::object datetime = a.global("datetime");
    // Each condition names something Python code could have changed: a str subclass, a replaced
    // datetime module or class, other format texts. If one fails, the direct parse could differ
    // from what strptime would give, so the value takes the general route below.
    if (is_exactly<nb::str>(value) && datetime.is(own_module) && datetime.attr("datetime"_name).is(own_class) &&
        a.global("_DATE_FORMAT").equal(nb::str("%Y-%m-%d")) &&
        a.global("_DATETIME_FORMAT").equal(nb::str("%Y-%m-%dT%H:%M:%S"))) {
        const TextView text = text_view(value);
        // One byte per character still allows code points up to 0xFF, hence the test of each
        // point. Text beyond ASCII goes to strptime, whose digit patterns also match other Unicode
        // digits.
        const bool ascii = text.width == 1 && text.visit([](auto points) {
            for (auto point : points)
                if (point >= 0x80) return false;
            return true;
        });
        if (ascii) {
            // A failed parse is final: it covers both formats, so there is no second attempt with
            // strptime.
            const auto date = date_text::parse({static_cast<const char*>(text.data), text.size});
            if (!date) return nb::none();
            return datetime.attr("date"_name)(date->year, date->month, date->day);
        }
    }
    nb::object strptime = a.global("datetime").attr("datetime"_name).attr("strptime"_name);
    // The plain date is tried first. 2024-03-05T10:30:00 fails it, as text is left over, then
    // matches the second format and is cut to its date.
    for (const char* format : {"_DATE_FORMAT", "_DATETIME_FORMAT"}) {
        try {
            return strptime(value, a.global(format)).attr("date"_name)();
        } catch (nb::python_error& error) {
            // ValueError means that the text does not fit this format, so the next one gets its
            // turn. Other errors go on to the caller, such as the TypeError strptime raises for a
            // value that is no text.
            if (!error.matches(PyExc_ValueError)) throw;
        }
    }
    return nb::none();
}

void declare_date_field(ModuleBody& body) {
    ClassStatement cls(body, "DateField", {body["Field"]});
    cls.attribute("_type", nb::str("date"));
    cls.method("__init__",
               "(self, ui_name: str, name: str = None, *, default: datetime.date = None, flex: int = None, "
               "visible: VisibleType = True, description: str = None)",
               "Date input.\n\n"
               "See Field for the parameters.\n\n"
               "Data: datetime.date; None when empty.\n",
               date_field_init);
    cls.method("_specific_validation", "(self, value: Any, params: Union[dict, Munch]) -> None", does_nothing);
    cls.method("_generate_entity_type", "(self, name: str) -> dict", date_field_generate_entity_type);
    cls.method("_generate",
               "(self, name: str, params: Munch, *, entity_id: int, entity_name: str, "
               "dynamic_array_name: str = None) -> dict",
               visibility_only_generate);
    cls.static_method("_serialize_param", "(value: datetime.date) -> str", date_serialize_param);
    cls.static_method("_deserialize_param", "(value: Any, api: _API = None) -> Optional[datetime.date]",
                      date_deserialize_param);
    cls.finish();
}

// --- NumberField and IntegerField

void warn_deprecated(const Args& a, const char* argument) {
    // None counts as not given, so passing it explicitly gives no warning.
    if (a[argument].is_none()) return;
    // The message names the class of the instance, so an IntegerField is reported under its own
    // name though the warning comes from NumberField's initialiser.
    warn(a, PyExc_DeprecationWarning,
         message("{} `{}` is deprecated and will be removed in the future. See upgrade instruction U80 for more "
                 "detail.",
                 a["self"].type().attr("__name__"_name), argument));
}

nb::object number_field_init(const Args& a) {
    nb::handle ui_name = a["ui_name"], min = a["min"], max = a["max"], variant = a["variant"];
    // Both arguments are still accepted, but they are not in the list of attributes stored at the
    // end, so the warning is all they cause here.
    warn_deprecated(a, "min_message");
    warn_deprecated(a, "max_message");
    a.super().attr("__init__"_name)("ui_name"_a = ui_name, "name"_a = a["name"], "prefix"_a = a["prefix"],
                               "suffix"_a = a["suffix"], "default"_a = a["default"], "flex"_a = a["flex"],
                               "visible"_a = a["visible"], "description"_a = a["description"]);
    check_callback(a, min, ui_name);
    check_callback(a, max, ui_name);
    // None is valid beside the two names because integer_field_init passes it; the specification
    // then gets no variant entry.
    if (!contains(nb::make_tuple("standard", "slider", nb::none()), variant))
        raise_error(PyExc_ValueError, message("NumberField '{}' is not a valid variant.", variant));
    if (!variant.is_none() && variant.equal(nb::str("slider"))) {
        // Absence is tested before the kind of bound: None would fail is_declared_number too and
        // would get the less fitting TypeError. With min 0, a max of None gives the ValueError and
        // a callback as max the TypeError.
        if (min.is_none() || max.is_none())
            raise_error(PyExc_ValueError, "Both 'min' and 'max' need to be defined if variant is 'slider'");
        if (!is_declared_number(min) || !is_declared_number(max))
            raise_error(PyExc_TypeError, "Both 'min' and 'max' need to be static if variant is 'slider'");
    }
    // Last, so a refused declaration leaves none of these set. _min and _max are stored as
    // declared, callbacks included, and are turned into numbers only when a request or a
    // validation needs them.
    set_attributes(a, {"_step", "_min", "_max", "_num_decimals", "_variant"});
    return nb::none();
}

// Passes everything to NumberField's initialiser with two values fixed: num_decimals is 0 and
// variant None, so the slider checks there do not apply and no variant reaches the specification.
nb::object integer_field_init(const Args& a) {
    a.super().attr("__init__"_name)("ui_name"_a = a["ui_name"], "name"_a = a["name"], "prefix"_a = a["prefix"],
                               "suffix"_a = a["suffix"], "default"_a = a["default"], "step"_a = a["step"],
                               "min"_a = a["min"], "max"_a = a["max"], "min_message"_a = a["min_message"],
                               "max_message"_a = a["max_message"], "num_decimals"_a = 0, "visible"_a = a["visible"],
                               "flex"_a = a["flex"], "variant"_a = nb::none(), "description"_a = a["description"]);
    return nb::none();
}

}  // namespace

void number_field_validate_parameters_direct(Walk& a, nb::handle self) {
    nb::object min = get_own(self, "_min"_name), max = get_own(self, "_max"_name), step = get_own(self, "_step"_name);
    // Comes before the test for numbers, which would return silently: a text as bound raises even
    // if the other bound is None or a callback.
    if (nb::isinstance<nb::str>(min) || nb::isinstance<nb::str>(max))
        raise_error(PyExc_ValueError, "Min or max is of type str!");
    // Bounds computed per request cannot be checked against each other here.
    if (!a.is_number(min) || !a.is_number(max)) return;
    // Plain numbers are compared directly; if either bound has no plain form, Python's own
    // comparison decides. Equal bounds pass.
    const auto low = plain_number(min), high = plain_number(max);
    if (low && high ? *low > *high : min > max) raise_error(PyExc_ValueError, "min is larger than max");
    // Reached only with two numeric bounds, so a step beside a single bound is not checked.
    if (step.is_none()) return;
    nb::object remainder;
    const auto interval = plain_number(step);
    // A step of 0 is kept out of the float calculation, so that Python's own remainder raises its
    // ZeroDivisionError for it.
    if (low && high && interval && *interval != 0) {
        // The float remainder as the interpreter computes it: the sign of the step.
        double rest = std::fmod(*high - *low, *interval);
        if (rest != 0 ? (*interval < 0) != (rest < 0) : false) rest += *interval;
        remainder = nb::float_(rest == 0 ? std::copysign(0.0, *interval) : rest);
    } else {
        remainder = (max - min) % step;
    }
    // Rounding can leave the remainder just below the step (0 to 1 in steps of
    // 0.1), as good as none.
    if (a.is_close(remainder, nb::int_(0)) || a.is_close(remainder, step)) return;
    // Bounds 0 and 10 with a step of 3 leave a remainder of 1, near neither 0 nor 3, and end here;
    // a step of 2.5 leaves 0 and passes.
    raise_error(PyExc_ValueError, "Provided step not valid");
}

nb::object number_field_validate_parameters(const Args& a) {
    // The form Python calls. It wraps the call in a Walk and leaves the work to the direct
    // function, which other direct functions can call without going through Python; validation,
    // specification and generation below are paired the same way.
    Walk walk(a);
    number_field_validate_parameters_direct(walk, a["self"]);
    return nb::none();
}

namespace {

// `self._validate_parameters()`.
void validate_parameters_of(Walk& a, nb::handle self) {
    // The direct call is taken while the method is the module's own for this object; a subclass's
    // override is called through the attribute instead.
    if (a.owns(self, "_validate_parameters"_name, number_field_validate_parameters))
        number_field_validate_parameters_direct(a, self);
    else
        self.attr("_validate_parameters"_name)();
}

}  // namespace

// Checks run from the value's kind to its size: number, whole number, sound declaration, then the
// bounds. The order matters, since the comparisons at the end need a number.
void number_field_specific_validation_direct(Walk& a, nb::handle self, nb::handle value, nb::handle params) {
    if (!a.is_number(value)) refuse_value("NumberField value {} is not a number but {}", value);
    // An IntegerField inherits this method and is told apart by its _type alone, so 3.0 passes in
    // a NumberField and is refused here.
    if (get_own(self, "_type"_name).equal("integer"_name) && !nb::isinstance<nb::int_>(value))
        refuse_value("IntegerField value {} is not an integer but {}", value);
    validate_parameters_of(a, self);
    const Identity& who = a.validating();
    // A bound may be an expression or a callback, so it is worked out against these params. Both
    // are resolved before either comparison, so an error from the maximum comes before a value too
    // low is reported.
    nb::object minimum = min_max_of(a, self, get_own(self, "_min"_name), params, nb::handle(), who);
    nb::object maximum = min_max_of(a, self, get_own(self, "_max"_name), params, nb::handle(), who);
    // None means no limit on that side. The limits themselves are allowed: with a minimum of 10,
    // 10 passes and 9 raises.
    if (!minimum.is_none() && value < minimum)
        raise_error(PyExc_ValueError, message("NumberField value {} is lower than minimum {}", value, minimum));
    if (!maximum.is_none() && value > maximum)
        raise_error(PyExc_ValueError, message("NumberField value {} is higher than maximum {}", value, maximum));
}

nb::object number_field_specific_validation(const Args& a) {
    Walk walk(a);
    number_field_specific_validation_direct(walk, a["self"], a["value"], a["params"]);
    return nb::none();
}

nb::object number_field_entity_type_direct(Walk& a, nb::handle self, nb::handle name) {
    validate_parameters_of(a, self);
    nb::object min = get_own(self, "_min"_name), max = get_own(self, "_max"_name);
    nb::object step = get_own(self, "_step"_name), variant = get_own(self, "_variant"_name);
    // Only bounds known when the form is declared; the others come per request.
    nb::dict options;
    // These are what the declaration alone can tell; number_field_generate_direct replaces the
    // whole options entry with the bounds of the request.
    if (is_declared_number(min)) options["min"_name] = min;
    if (is_declared_number(max)) options["max"_name] = max;
    // Holds the entries every number field has. step and variant are not among them and are added
    // at the end, only when they are not None.
    static const SpecificationShape shape{"name", "description", "parametrization_path", "type", "ui_name", "prefix",
                                          "suffix", "options", "default", "num_decimals", "flex", "visible",
                                          "callback_exceptions"};
    nb::dict spec = shape.made();
    fill_head(spec, self, name);
    spec["prefix"_name] = get_own(self, "_prefix"_name);
    spec["suffix"_name] = get_own(self, "_suffix"_name);
    spec["options"_name] = options;
    spec["default"_name] = own_copy(get_own(self, "_default"_name));
    spec["num_decimals"_name] = get_own(self, "_num_decimals"_name);
    spec["flex"_name] = get_own(self, "_flex"_name);
    spec["visible"_name] = nb::none();
    spec["callback_exceptions"_name] = nb::list();
    if (!step.is_none()) spec["step"_name] = step;
    if (!variant.is_none()) spec["variant"_name] = variant;
    return spec;
}

nb::object number_field_generate_entity_type(const Args& a) {
    Walk walk(a);
    return number_field_entity_type_direct(walk, a["self"], a["name"]);
}

namespace {

// `_handle_min_max_constraint` for one origin: (bound, exception record or None, violated).
struct BoundOutcome {
    nb::object bound, record;
    bool violated;
};

// Works out one bound and tests the stored value against it. stored_value, when given, is shared
// by the calls for min and max: the first call that needs the value fills it, the next reuses it.
BoundOutcome min_max_constraint_direct(Walk& a, nb::handle self, nb::handle params, nb::handle array,
                                       bool is_min, Identity who, nb::handle param_path,
                                       nb::object* stored_value = nullptr) {
    nb::object declared = get_own(self, is_min ? "_min"_name : "_max"_name);
    // An exception in a bound's callback comes back as a record naming min or max, so the form can
    // still be generated with the failure reported.
    auto [bound, record] = guarded(a, is_min ? "min" : "max", [&] {
        return min_max_of(a, self, declared, params, array.is_valid() ? array : Py_None, who);
    });
    if (!record.is_none()) return {nb::none(), record, false};
    bool violated = false;
    // Inside a dynamic array bounds are per row; the array checks its rows.
    if ((!array.is_valid() || array.is_none()) && !bound.is_none()) {
        // Both bounds are checked against the one stored value, read once.
        nb::object stored;
        // An empty value is held as None, which is a valid object, so it too is looked up just
        // once.
        if (stored_value && stored_value->is_valid()) {
            stored = *stored_value;
        } else {
            stored = get_key_or_none(a, params, param_path);
            if (stored_value) *stored_value = stored;
        }
        // An empty field violates nothing. A stored 12 violates a maximum of 10, a stored 10 does
        // not.
        if (!stored.is_none()) violated = is_min ? stored < bound : stored > bound;
    }
    return {bound, nb::none(), violated};
}

nb::object number_field_handle_min_max_constraint(const Args& a) {
    Walk walk(a);
    nb::handle origin = a["origin"];
    const bool is_min = origin.equal(nb::str("min"));
    // Needed because is_min alone would treat an unknown origin as max.
    if (!is_min && !origin.equal(nb::str("max"))) raise_error(PyExc_ValueError, "'origin' should be 'min' or 'max'");
    BoundOutcome outcome = min_max_constraint_direct(walk, a["self"], a["params"], a["dynamic_array_name"], is_min,
                                                     identity_of(a), a["param_path"]);
    // bound_of reads this tuple by position when it goes through Python, so the order has to stay.
    return nb::make_tuple(outcome.bound, outcome.record, outcome.violated);
}

nb::object number_field_handle_bound(const Args& a, const char* origin) {
    return a["self"].attr("_handle_min_max_constraint"_name)(
        a["params"], a["dynamic_array_name"], "origin"_a = origin, "entity_id"_a = a["entity_id"],
        "entity_name"_a = a["entity_name"], "param_path"_a = a["param_path"]);
}

nb::object number_field_handle_min_constraint(const Args& a) { return number_field_handle_bound(a, "min"); }

nb::object number_field_handle_max_constraint(const Args& a) { return number_field_handle_bound(a, "max"); }

// `self._handle_min_constraint(...)` or `self._handle_max_constraint(...)`, through
// `_handle_min_max_constraint`, directly while both are the module's own.
BoundOutcome bound_of(Walk& a, nb::handle self, nb::handle params, nb::handle array, bool is_min,
                      Identity who, nb::handle param_path, nb::object* stored_value) {
    nb::handle handler = is_min ? "_handle_min_constraint"_name : "_handle_max_constraint"_name;
    // Both methods have to be the module's own, since the first calls the second. Overriding only
    // _handle_max_constraint sends the maximum through Python while the minimum stays direct.
    if (admitted_text(param_path) &&
        a.owns(self, handler, is_min ? number_field_handle_min_constraint : number_field_handle_max_constraint) &&
        a.owns(self, "_handle_min_max_constraint"_name, number_field_handle_min_max_constraint))
        return min_max_constraint_direct(a, self, params, array, is_min, who, param_path, stored_value);
    // An overriding handler is not given the shared stored value; stored_value stays as it was,
    // and a direct call for the other bound reads the value itself if it has not been read yet.
    nb::object triple = self.attr(handler)(params, array.is_valid() ? array : Py_None, "entity_id"_a = who.id,
                                           "entity_name"_a = who.name, "param_path"_a = param_path);
    nb::object bound = triple[0], record = triple[1];
    return {bound, record, truthy(triple[2])};
}

}  // namespace

nb::object number_field_generate_direct(Walk& a, nb::handle self, nb::handle name, nb::handle params,
                                        nb::handle array, Identity who) {
    nb::object spec = entity_type_of(a, self, name);
    nb::list records;
    auto [visible, visible_record] = visible_constraint(a, self, get_own(self, "_visible"_name), params,
                                                        array.is_valid() ? array : Py_None, who);
    if (truthy(visible_record)) records.append(visible_record);
    nb::dict bounds;
    bool violated = false;
    // A hidden field has no bounds to show and nothing to violate.
    if (truthy(visible)) {
        // The value's place in the params comes from the specification, so that has to be built
        // first.
        nb::object path = spec["name"_name];
        nb::object stored;
        BoundOutcome low = bound_of(a, self, params, array, true, who, path, &stored);
        if (truthy(low.record)) records.append(low.record);
        BoundOutcome high = bound_of(a, self, params, array, false, who, path, &stored);
        if (truthy(high.record)) records.append(high.record);
        violated = low.violated || high.violated;
        if (!low.bound.is_none()) bounds["min"_name] = low.bound;
        if (!high.bound.is_none()) bounds["max"_name] = high.bound;
    }
    // These overwrite what the declaration left there. For a hidden field options becomes empty,
    // so its static bounds are dropped too.
    spec["visible"_name] = visible;
    spec["options"_name] = bounds;
    spec["callback_exceptions"_name] = records;
    // The columns of a dynamic array report through the array.
    nb::list entries, violations;
    if (!array.is_valid() || array.is_none()) {
        entries = callback_exception_entries(self, name, records);
        violations = constraint_violations(self, name, violated);
    }
    return request_state(spec, entries, violations);
}

nb::object number_field_generate(const Args& a) {
    Walk walk(a);
    return number_field_generate_direct(walk, a["self"], a["name"], a["params"], a["dynamic_array_name"],
                                        identity_of(a));
}

namespace {

void declare_number_field(ModuleBody& body) {
    ClassStatement cls(body, "NumberField", {body["Field"]});
    cls.attribute("_type", nb::str("number"));
    cls.method("__init__",
               "(self, ui_name: str, name: str = None, prefix: str = None, *, suffix: str = None, "
               "default: float = None, step: float = None, min: MinMaxType = None, max: MinMaxType = None, "
               "min_message: str = None, max_message: str = None, num_decimals: int = None, "
               "visible: VisibleType = True, flex: int = None, variant: str = 'standard', "
               "description: str = None)",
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
               "Data: an integer or a float; None when empty.\n",
               number_field_init);
    cls.method("_validate_parameters", "(self) -> None",
               "Checks the static bounds against each other and against the step.",
               number_field_validate_parameters);
    cls.method("_specific_validation", "(self, value: Any, params: Union[dict, Munch] = None) -> None",
               number_field_specific_validation);
    cls.method("_generate_entity_type", "(self, name: str) -> dict", number_field_generate_entity_type);
    cls.method("_generate",
               "(self, name: str, params: Munch, *, entity_id: int, entity_name: str, "
               "dynamic_array_name: str = None) -> Dict[str, Union[dict, list]]",
               number_field_generate);
    cls.method("_handle_min_max_constraint",
               "(self, params: Munch, dynamic_array_name: str = None, *, origin: str, entity_id: int, "
               "entity_name: str, param_path: str) -> Tuple[Union[float, list, None], Optional[dict], bool]",
               "Min / max constraint handler\n\n"
               "Returns (constraint, exception, constraint_violated); the exception is None or "
               "{'origin': 'min' or 'max', 'message': the text of a UserError or UserException, else None}.",
               number_field_handle_min_max_constraint);
    cls.method("_handle_min_constraint",
               "(self, params: Munch, dynamic_array_name: str = None, *, entity_id: int, entity_name: str, "
               "param_path: str) -> Tuple[Union[float, list, None], Optional[dict], bool]",
               " Min constraint handler. ", number_field_handle_min_constraint);
    cls.method("_handle_max_constraint",
               "(self, params: Munch, dynamic_array_name: str = None, *, entity_id: int, entity_name: str, "
               "param_path: str) -> Tuple[Union[float, list, None], Optional[dict], bool]",
               " Max constraint handler. ", number_field_handle_max_constraint);
    cls.finish();
}

void declare_integer_field(ModuleBody& body) {
    // Only _type and the initialiser are replaced; the methods, with the bound handling, are
    // NumberField's. The _type set here turns on the whole-number check in
    // number_field_specific_validation_direct.
    ClassStatement cls(body, "IntegerField", {body["NumberField"]});
    cls.attribute("_type", nb::str("integer"));
    cls.method("__init__",
               "(self, ui_name: str, name: str = None, prefix: str = None, *, suffix: str = None, "
               "default: int = None, step: int = None, min: MinMaxType = None, max: MinMaxType = None, "
               "min_message: str = None, max_message: str = None, visible: VisibleType = True, "
               "flex: int = None, description: str = None)",
               "Whole-number input.\n\n"
               "See NumberField for the parameters; an integer field has no num_decimals and no variant.\n\n"
               "Data: an integer when filled; None when empty.\n",
               integer_field_init);
    cls.finish();
}

}  // namespace

namespace {

// --- TextField, BooleanField, TextAreaField

nb::object text_field_init(const Args& a) {
    // None becomes the empty text, so a field without a default starts with a text that
    // text_field_specific_validation accepts, which None would not be.
    nb::handle given = a["default"];
    a.super().attr("__init__"_name)("ui_name"_a = a["ui_name"], "name"_a = a["name"], "prefix"_a = a["prefix"],
                               "suffix"_a = a["suffix"],
                               "default"_a = given.is_none() ? nb::object(nb::str("")) : nb::borrow(given),
                               "flex"_a = a["flex"], "visible"_a = a["visible"], "description"_a = a["description"]);
    return nb::none();
}

}  // namespace

nb::object text_field_specific_validation(const Args& a) {
    nb::handle value = a["value"];
    if (!nb::isinstance<nb::str>(value)) refuse_value("TextField value {} is not a string but {}", value);
    return nb::none();
}

nb::object text_field_entity_type_direct(Walk&, nb::handle self, nb::handle name) {
    static const SpecificationShape shape{"name", "description", "parametrization_path", "type", "ui_name", "prefix",
                                          "suffix", "options", "default", "flex", "visible", "callback_exceptions"};
    nb::dict spec = shape.made();
    fill_head(spec, self, name);
    spec["prefix"_name] = get_own(self, "_prefix"_name);
    spec["suffix"_name] = get_own(self, "_suffix"_name);
    // A list, where a number field has a dictionary of bounds; it is left empty, as a text field
    // declares no options.
    spec["options"_name] = nb::list();
    spec["default"_name] = get_own(self, "_default"_name);
    spec["flex"_name] = get_own(self, "_flex"_name);
    spec["visible"_name] = nb::none();
    spec["callback_exceptions"_name] = nb::list();
    return spec;
}

nb::object text_field_generate_entity_type(const Args& a) {
    Walk walk(a);
    return text_field_entity_type_direct(walk, a["self"], a["name"]);
}

namespace {

void declare_text_field(ModuleBody& body) {
    ClassStatement cls(body, "TextField", {body["Field"]});
    cls.attribute("_type", nb::str("text"));
    cls.method("__init__",
               "(self, ui_name: str, name: str = None, prefix: str = None, *, suffix: str = None, "
               "default: str = None, visible: VisibleType = True, flex: int = None, description: str = None)",
               "One-line text input.\n\n"
               "See Field for the parameters ui_name, name, prefix, suffix, default, flex, visible and "
               "description.\n\n"
               "Data: text; the empty text when empty.\n",
               text_field_init);
    cls.method("_specific_validation", "(self, value: Any, params: Union[dict, Munch] = None) -> None",
               text_field_specific_validation);
    cls.method("_generate_entity_type", "(self, name: str) -> dict", text_field_generate_entity_type);
    cls.method("_generate",
               "(self, name: str, params: Munch, *, entity_id: int, entity_name: str, "
               "dynamic_array_name: str = None) -> Dict[str, Any]",
               visibility_only_generate);
    cls.finish();
}

}  // namespace

void declare_value_fields(ModuleBody& body) {
    declare_date_field(body);
    // NumberField has to come before IntegerField, which looks it up in the module body as its
    // base; the other three need Field there already.
    declare_number_field(body);
    declare_integer_field(body);
    declare_text_field(body);
}

}  // namespace tessam::parametrization
