// The value fields: date, number, integer and one-line text inputs.
#include "tessam/parametrization/date_text.hpp"
#include "tessam/parametrization/parametrization.hpp"

namespace tessam::parametrization {

namespace {

using namespace nb::literals;

// A bound known when the form is declared: an int or a float, a bool counting as an int.
bool is_declared_number(nb::handle value) {
    return nb::isinstance<nb::int_>(value) || nb::isinstance<nb::float_>(value);
}

// --- DateField

nb::object date_field_init(const Args& a) {
    a.super().attr("__init__")("ui_name"_a = a["ui_name"], "name"_a = a["name"], "default"_a = a["default"],
                               "flex"_a = a["flex"], "visible"_a = a["visible"], "description"_a = a["description"]);
    return nb::none();
}

nb::object date_field_generate_entity_type(const Args& a) {
    nb::handle self = a["self"], name = a["name"];
    nb::object given = self.attr("_default");
    nb::dict spec = specification_head(self, name);
    spec["prefix"] = nb::none();
    spec["suffix"] = nb::none();
    spec["options"] = nb::list();
    spec["default"] = given.is_none() ? nb::object(nb::none()) : self.attr("_serialize_param")(given);
    spec["flex"] = self.attr("_flex");
    spec["visible"] = nb::none();
    spec["callback_exceptions"] = nb::list();
    return spec;
}

nb::object date_serialize_param(const Args& a) { return a["value"].attr("isoformat")(); }

// The date of a stored text, or None when the text is no date. Params stored
// with a date and time (a datetime's own text form) read back as their date.
nb::object date_deserialize_param(const Args& a) {
    nb::handle value = a["value"];
    if (value.is_none()) return nb::none();
    // The usual case, an ASCII text read with the module's own two formats and
    // the interpreter's datetime, is parsed directly by strptime's rules.
    // The interpreter's own module and class, taken once and kept.
    static const nb::handle own_module = kept(nb::module_::import_("datetime"));
    static const nb::handle own_class = kept(own_module.attr("datetime"));
    nb::object datetime = a.global("datetime");
    if (is_exactly<nb::str>(value) && datetime.is(own_module) && datetime.attr("datetime").is(own_class) &&
        a.global("_DATE_FORMAT").equal(nb::str("%Y-%m-%d")) &&
        a.global("_DATETIME_FORMAT").equal(nb::str("%Y-%m-%dT%H:%M:%S"))) {
        const TextView text = text_view(value);
        const bool ascii = text.width == 1 && text.visit([](auto points) {
            for (auto point : points)
                if (point >= 0x80) return false;
            return true;
        });
        if (ascii) {
            const auto date = date_text::parse({static_cast<const char*>(text.data), text.size});
            if (!date) return nb::none();
            return datetime.attr("date")(date->year, date->month, date->day);
        }
    }
    nb::object strptime = a.global("datetime").attr("datetime").attr("strptime");
    for (const char* format : {"_DATE_FORMAT", "_DATETIME_FORMAT"}) {
        try {
            return strptime(value, a.global(format)).attr("date")();
        } catch (nb::python_error& error) {
            if (!error.matches(PyExc_ValueError)) throw;
        }
    }
    return nb::none();
}

// --- NumberField and IntegerField

void warn_deprecated(const Args& a, const char* argument) {
    if (a[argument].is_none()) return;
    warn(a, PyExc_DeprecationWarning,
         message("{} `{}` is deprecated and will be removed in the future. See upgrade instruction U80 for more "
                 "detail.",
                 a["self"].type().attr("__name__"), argument));
}

nb::object number_field_init(const Args& a) {
    nb::handle ui_name = a["ui_name"], min = a["min"], max = a["max"], variant = a["variant"];
    warn_deprecated(a, "min_message");
    warn_deprecated(a, "max_message");
    a.super().attr("__init__")("ui_name"_a = ui_name, "name"_a = a["name"], "prefix"_a = a["prefix"],
                               "suffix"_a = a["suffix"], "default"_a = a["default"], "flex"_a = a["flex"],
                               "visible"_a = a["visible"], "description"_a = a["description"]);
    check_callback(a, min, ui_name);
    check_callback(a, max, ui_name);
    if (!contains(nb::make_tuple("standard", "slider", nb::none()), variant))
        raise_error(PyExc_ValueError, message("NumberField '{}' is not a valid variant.", variant));
    if (!variant.is_none() && variant.equal(nb::str("slider"))) {
        if (min.is_none() || max.is_none())
            raise_error(PyExc_ValueError, "Both 'min' and 'max' need to be defined if variant is 'slider'");
        if (!is_declared_number(min) || !is_declared_number(max))
            raise_error(PyExc_TypeError, "Both 'min' and 'max' need to be static if variant is 'slider'");
    }
    set_attributes(a, {"_step", "_min", "_max", "_num_decimals", "_variant"});
    return nb::none();
}

nb::object integer_field_init(const Args& a) {
    a.super().attr("__init__")("ui_name"_a = a["ui_name"], "name"_a = a["name"], "prefix"_a = a["prefix"],
                               "suffix"_a = a["suffix"], "default"_a = a["default"], "step"_a = a["step"],
                               "min"_a = a["min"], "max"_a = a["max"], "min_message"_a = a["min_message"],
                               "max_message"_a = a["max_message"], "num_decimals"_a = 0, "visible"_a = a["visible"],
                               "flex"_a = a["flex"], "variant"_a = nb::none(), "description"_a = a["description"]);
    return nb::none();
}

nb::object number_field_validate_parameters(const Args& a) {
    nb::handle self = a["self"];
    nb::object min = self.attr("_min"), max = self.attr("_max"), step = self.attr("_step");
    if (nb::isinstance<nb::str>(min) || nb::isinstance<nb::str>(max))
        raise_error(PyExc_ValueError, "Min or max is of type str!");
    // Bounds computed per request cannot be checked against each other here.
    nb::object number = a.global("numbers").attr("Number");
    if (!nb::isinstance(min, number) || !nb::isinstance(max, number)) return nb::none();
    if (min > max) raise_error(PyExc_ValueError, "min is larger than max");
    if (step.is_none()) return nb::none();
    nb::object remainder = (max - min) % step;
    // Floating-point error can leave the remainder just below the step
    // (0 to 1 in steps of 0.1), which is as good as no remainder.
    nb::object isclose = a.global("math").attr("isclose");
    nb::object tolerance = a.global("ISCLOSE_ATOL");
    if (truthy(isclose(remainder, 0, "abs_tol"_a = tolerance)) ||
        truthy(isclose(remainder, step, "abs_tol"_a = tolerance)))
        return nb::none();
    raise_error(PyExc_ValueError, "Provided step not valid");
}

nb::object number_field_specific_validation(const Args& a) {
    nb::handle self = a["self"], value = a["value"], params = a["params"];
    if (!nb::isinstance(value, a.global("numbers").attr("Number")))
        refuse_value("NumberField value {} is not a number but {}", value);
    if (self.attr("_type").equal(nb::str("integer")) && !nb::isinstance<nb::int_>(value))
        refuse_value("IntegerField value {} is not an integer but {}", value);
    self.attr("_validate_parameters")();
    nb::object minimum = self.attr("_get_min_max")(self.attr("_min"), params, "entity_id"_a = validation_entity_id,
                                                   "entity_name"_a = validation_entity_name);
    nb::object maximum = self.attr("_get_min_max")(self.attr("_max"), params, "entity_id"_a = validation_entity_id,
                                                   "entity_name"_a = validation_entity_name);
    if (!minimum.is_none() && value < minimum)
        raise_error(PyExc_ValueError, message("NumberField value {} is lower than minimum {}", value, minimum));
    if (!maximum.is_none() && value > maximum)
        raise_error(PyExc_ValueError, message("NumberField value {} is higher than maximum {}", value, maximum));
    return nb::none();
}

nb::object number_field_generate_entity_type(const Args& a) {
    nb::handle self = a["self"], name = a["name"];
    self.attr("_validate_parameters")();
    nb::object min = self.attr("_min"), max = self.attr("_max");
    nb::object step = self.attr("_step"), variant = self.attr("_variant");
    // Only bounds known when the form is declared; the others come per request.
    nb::dict options;
    if (is_declared_number(min)) options["min"] = min;
    if (is_declared_number(max)) options["max"] = max;
    nb::dict spec = specification_head(self, name);
    spec["prefix"] = self.attr("_prefix");
    spec["suffix"] = self.attr("_suffix");
    spec["options"] = options;
    spec["default"] = own_copy(self.attr("_default"));
    spec["num_decimals"] = self.attr("_num_decimals");
    spec["flex"] = self.attr("_flex");
    spec["visible"] = nb::none();
    spec["callback_exceptions"] = nb::list();
    if (!step.is_none()) spec["step"] = step;
    if (!variant.is_none()) spec["variant"] = variant;
    return spec;
}

nb::object number_field_handle_min_max_constraint(const Args& a) {
    nb::handle self = a["self"], params = a["params"], dynamic_array_name = a["dynamic_array_name"];
    nb::handle origin = a["origin"];
    const bool is_min = origin.equal(nb::str("min"));
    if (!is_min && !origin.equal(nb::str("max"))) raise_error(PyExc_ValueError, "'origin' should be 'min' or 'max'");
    nb::object declared = self.attr(is_min ? "_min" : "_max");
    auto [bound, record] = guarded(a, is_min ? "min" : "max", [&] {
        return self.attr("_get_min_max")(declared, params, dynamic_array_name, "entity_id"_a = a["entity_id"],
                                         "entity_name"_a = a["entity_name"]);
    });
    if (!record.is_none()) return nb::make_tuple(nb::none(), record, false);
    bool violated = false;
    // Inside a dynamic array the bounds are per row; the array checks its rows itself.
    if (dynamic_array_name.is_none() && !bound.is_none()) {
        nb::object stored = nb::none();
        try {
            stored = a.global("_get_key_recursive")(params, a["param_path"]);
        } catch (nb::python_error& error) {
            if (!error.matches(a.global("_ParamNotFoundError"))) throw;
        }
        if (!stored.is_none()) violated = is_min ? stored < bound : stored > bound;
    }
    return nb::make_tuple(bound, nb::none(), violated);
}

nb::object number_field_handle_bound(const Args& a, const char* origin) {
    return a["self"].attr("_handle_min_max_constraint")(a["params"], a["dynamic_array_name"], "origin"_a = origin,
                                                         "entity_id"_a = a["entity_id"],
                                                         "entity_name"_a = a["entity_name"],
                                                         "param_path"_a = a["param_path"]);
}

nb::object number_field_handle_min_constraint(const Args& a) { return number_field_handle_bound(a, "min"); }

nb::object number_field_handle_max_constraint(const Args& a) { return number_field_handle_bound(a, "max"); }

nb::object number_field_generate(const Args& a) {
    nb::handle self = a["self"], name = a["name"], params = a["params"], dynamic_array_name = a["dynamic_array_name"];
    nb::object spec = self.attr("_generate_entity_type")(name);
    nb::list records;
    nb::object visible = request_visibility(self.attr("_handle_visible_constraint"), self.attr("_visible"), params,
                                            dynamic_array_name, a["entity_id"], a["entity_name"], records);
    nb::dict bounds;
    nb::object violated = nb::bool_(false);
    // A hidden field has no bounds to show and nothing to violate.
    if (truthy(visible)) {
        auto handle = [&](const char* handler) {
            nb::object triple = self.attr(handler)(params, dynamic_array_name, "entity_id"_a = a["entity_id"],
                                                   "entity_name"_a = a["entity_name"],
                                                   "param_path"_a = spec["name"]);
            nb::object bound = triple[0], record = triple[1];
            if (truthy(record)) records.append(record);
            return std::pair{bound, nb::object(triple[2])};
        };
        auto [minimum, min_violated] = handle("_handle_min_constraint");
        auto [maximum, max_violated] = handle("_handle_max_constraint");
        violated = truthy(min_violated) ? min_violated : max_violated;
        if (!minimum.is_none()) bounds["min"] = minimum;
        if (!maximum.is_none()) bounds["max"] = maximum;
    }
    spec["visible"] = visible;
    spec["options"] = bounds;
    spec["callback_exceptions"] = records;
    // The columns of a dynamic array report through the array.
    nb::list entries, violations;
    if (dynamic_array_name.is_none()) {
        entries = callback_exception_entries(self, name, records);
        violations = constraint_violations(self, name, truthy(violated));
    }
    return request_state(spec, entries, violations);
}

// --- TextField, BooleanField, TextAreaField

nb::object text_field_init(const Args& a) {
    nb::handle given = a["default"];
    a.super().attr("__init__")("ui_name"_a = a["ui_name"], "name"_a = a["name"], "prefix"_a = a["prefix"],
                               "suffix"_a = a["suffix"],
                               "default"_a = given.is_none() ? nb::object(nb::str("")) : nb::borrow(given),
                               "flex"_a = a["flex"], "visible"_a = a["visible"], "description"_a = a["description"]);
    return nb::none();
}

nb::object text_field_specific_validation(const Args& a) {
    nb::handle value = a["value"];
    if (!nb::isinstance<nb::str>(value)) refuse_value("TextField value {} is not a string but {}", value);
    return nb::none();
}

nb::object text_field_generate_entity_type(const Args& a) {
    nb::handle self = a["self"];
    nb::dict spec = specification_head(self, a["name"]);
    spec["prefix"] = self.attr("_prefix");
    spec["suffix"] = self.attr("_suffix");
    spec["options"] = nb::list();
    spec["default"] = self.attr("_default");
    spec["flex"] = self.attr("_flex");
    spec["visible"] = nb::none();
    spec["callback_exceptions"] = nb::list();
    return spec;
}

}  // namespace

void declare_value_fields(ModuleBody& body) {
    {
        ClassStatement cls(body, "DateField", {body["Field"]});
        cls.attribute("_type", nb::str("date"));
        cls.method("__init__",
                   "(self, ui_name: str, name: str = None, *, default: datetime.date = None, flex: int = None, "
                   "visible: VisibleType = True, description: str = None)",
                   date_field_init,
                   "Date input.\n\n"
                   "See Field for the parameters.\n\n"
                   "Data: datetime.date; None when empty.\n");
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
    {
        ClassStatement cls(body, "NumberField", {body["Field"]});
        cls.attribute("_type", nb::str("number"));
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
        cls.method("_validate_parameters", "(self) -> None", number_field_validate_parameters,
                   "Checks the static bounds against each other and against the step.");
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
                   number_field_handle_min_max_constraint,
                   "Min / max constraint handler\n\n"
                   "Returns (constraint, exception, constraint_violated); the exception is None or "
                   "{'origin': 'min' or 'max', 'message': the text of a UserError or UserException, else None}.");
        cls.method("_handle_min_constraint",
                   "(self, params: Munch, dynamic_array_name: str = None, *, entity_id: int, entity_name: str, "
                   "param_path: str) -> Tuple[Union[float, list, None], Optional[dict], bool]",
                   number_field_handle_min_constraint, " Min constraint handler. ");
        cls.method("_handle_max_constraint",
                   "(self, params: Munch, dynamic_array_name: str = None, *, entity_id: int, entity_name: str, "
                   "param_path: str) -> Tuple[Union[float, list, None], Optional[dict], bool]",
                   number_field_handle_max_constraint, " Max constraint handler. ");
        cls.finish();
    }
    {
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
        cls.method("__init__",
                   "(self, ui_name: str, name: str = None, prefix: str = None, *, suffix: str = None, "
                   "default: str = None, visible: VisibleType = True, flex: int = None, description: str = None)",
                   text_field_init,
                   "One-line text input.\n\n"
                   "See Field for the parameters ui_name, name, prefix, suffix, default, flex, visible and "
                   "description.\n\n"
                   "Data: text; the empty text when empty.\n");
        cls.method("_specific_validation", "(self, value: Any, params: Union[dict, Munch] = None) -> None",
                   text_field_specific_validation);
        cls.method("_generate_entity_type", "(self, name: str) -> dict", text_field_generate_entity_type);
        cls.method("_generate",
                   "(self, name: str, params: Munch, *, entity_id: int, entity_name: str, "
                   "dynamic_array_name: str = None) -> Dict[str, Any]",
                   visibility_only_generate);
        cls.finish();
    }
}

}  // namespace tessam::parametrization
