"""A 50-field form: its specification, its state for one request and its valid params, beside a plain port.

Run by hand, after installing the package:

    python benchmarks/form_benchmark.py [--repeat 30] [--rows 48] [--sizes 1 2 4 8 16]

The form has three pages of sections, number, integer, text, toggle and option fields (fixed options and options
computed by a callback), callbacks for visibility and bounds, and a dynamic array of five fields with `--rows`
rows. A size of n is n copies of that form in one class (50 n fields, n arrays). The plain side is a Python port,
in this file, of the rules the compiled form module follows for these elements, written as a good Python developer
would: each specification built once per request, fixed options checked once when the field is declared. The
script checks that both sides give identical results at every size, then prints the best time of a few runs and
the speed-up (plain over compiled), the growth of each side's time from the smallest to the largest size, and the
peak growth of the resident set during one call, each side in a fresh interpreter.
"""
import argparse
import math
import numbers
import pathlib
import subprocess
import sys
import warnings

from munch import munchify

from measure import best_time, unit

from tessam import core
from tessam import parametrization as form
from tessam.errors import _ParamNotFoundError, UserError

# --- The rules, ported plainly


def get_key(params, key):
    value = params
    try:
        for part in key.split("."):
            value = value[part]
        return value
    except KeyError:
        if key in params:
            return params[key]
        raise _ParamNotFoundError(key) from None


def add_key(dictionary, keys, value):
    parts = keys.split(".") if isinstance(keys, str) else keys
    if len(parts) > 1:
        dictionary[parts[0]] = add_key(dictionary.get(parts[0], {}), parts[1:], value)
    else:
        dictionary[parts[0]] = value
    return dictionary


def record_of(error, origin):
    """The exception record of a failed rule or callback; the failure is logged, the request goes on."""
    form.logger.exception("", exc_info=error)
    shown = isinstance(error, (UserError, core.UserException))
    return {"origin": origin, "message": str(error) if shown else None}


def entries(element, name, records):
    return [{"label": element._ui_name, "parametrization_path": name, "message": record["message"]}
            for record in records]


def state(specification, callback_exceptions, constraint_violations):
    return {"parametrization": specification, "callback_exceptions": callback_exceptions,
            "constraint_violations": constraint_violations}


def _text_or_none(name, value):
    if value is not None and type(value) is not str:
        raise TypeError(f"Argument '{name}' has incorrect type (expected str, got {type(value).__name__})")


def check_callback(callback, ui_name):
    if callable(callback) and "**kwargs" not in str(form.signature(callback)):
        raise TypeError(f"Signature of callback function '{callback.__name__}' in field '{ui_name}' should be of "
                        f"format func(..., **kwargs)")


class Field:
    def __init__(self, *, ui_name, name=None, prefix=None, suffix=None, default=None, flex=None, visible=True,
                 description=None):
        for key, value in (("ui_name", ui_name), ("name", name), ("prefix", prefix), ("suffix", suffix),
                           ("description", description)):
            _text_or_none(key, value)
        if description is not None and len(description) > 200:
            raise ValueError(f"The 'description' in field '{ui_name}' exceeds the maximum number of characters "
                             f"({len(description)} / 200)")
        check_callback(visible, ui_name)
        self._ui_name, self._name, self._description = ui_name, name, description
        self._prefix, self._suffix, self._default, self._flex, self._visible = prefix, suffix, default, flex, visible

    def _value_name(self, name):
        return self._name if self._name else name

    @classmethod
    def _handle_visible_constraint(cls, constraint, params, dynamic_array_name=None, *, entity_id, entity_name):
        try:
            return cls._get_visibility(constraint, params, dynamic_array_name, entity_id=entity_id,
                                       entity_name=entity_name), None
        except Exception as error:
            return None, record_of(error, "visible")

    @classmethod
    def _get_visibility(cls, visible, params, dynamic_array_name, *, entity_id, entity_name):
        if dynamic_array_name is None:
            if isinstance(visible, (form.DynamicArrayConstraint, form.RowLookup)):
                warnings.warn(f"Operand {visible} is used on a field which is not part of a dynamic array. "
                              f"Constraint is ignored and visibility will be set to True.")
                return True
            return cls._get_valid_visible_evaluation(visible, params, entity_id=entity_id, entity_name=entity_name)
        rows = get_key(params, dynamic_array_name)
        if rows is None:
            return []
        if isinstance(visible, form.RowLookup):
            return [cls._get_valid_visible_evaluation(visible, row, entity_id=entity_id, entity_name=entity_name)
                    for row in rows]
        result = cls._get_valid_visible_evaluation(visible, params, entity_id=entity_id, entity_name=entity_name)
        if type(result) is bool:
            return [result] * len(rows)
        if type(result) is list and len(result) != len(rows):
            warnings.warn(f"Callback function '{visible.__name__}' used to set the visibility of a field within a "
                          f"dynamic array does not evaluate to the correct amount of rows. Constraint is ignored "
                          f"and will be set to True for each row.")
            return [True] * len(rows)
        return result

    @staticmethod
    def _get_valid_visible_evaluation(operand, params, *, entity_id, entity_name):
        if type(operand) is bool:
            return operand
        try:
            if callable(operand):
                result = operand(params=params, entity_id=entity_id, entity_name=entity_name)
            else:
                result = operand._evaluate(params)
        except TypeError:
            warnings.warn(f"Operand '{operand}' that is used to set visibility of an input field does not evaluate "
                          f"to a boolean, please check your logic. Visibility will be set to True.")
            return True
        except _ParamNotFoundError as error:
            warnings.warn(f"Operand 'Lookup({error._key})' that is used to set visibility of an input field points "
                          f"to a target which cannot be found in the parametrization, please check your logic. "
                          f"Visibility will be set to True.")
            return True
        if type(result) is list:
            if all(type(item) is bool for item in result):
                return result
            warnings.warn(f"Operand '{operand}' that is used to set visibility of an input field does not evaluate "
                          f"to a list of booleans, please check your logic. Visibility will be set to True.")
            return [True] * len(result)
        if type(result) is not bool:
            warnings.warn(f"Operand '{operand}' that is used to set visibility of an input field does not evaluate "
                          f"to a boolean, please check your logic. Visibility will be set to True.")
            return True
        return result

    @classmethod
    def _get_min_max(cls, constraint, params, dynamic_array_name=None, *, entity_id, entity_name):
        if constraint is None:
            return None
        lookup = isinstance(constraint, (form.Lookup, form.FunctionLookup))
        row_lookup = isinstance(constraint, form.RowLookup)
        if dynamic_array_name is None:
            if row_lookup:
                warnings.warn(f"Operand {constraint} is used on a field which is not part of a dynamic array. "
                              f"Constraint is ignored and will be set to None.")
                return None
            if lookup or callable(constraint):
                return cls._get_valid_min_max_evaluation(constraint, params, entity_id=entity_id,
                                                         entity_name=entity_name)
            return constraint
        rows = get_key(params, dynamic_array_name)
        if lookup or callable(constraint):
            result = cls._get_valid_min_max_evaluation(constraint, params, entity_id=entity_id,
                                                       entity_name=entity_name)
            if type(result) is list and len(result) != len(rows):
                if lookup:
                    warnings.warn(f"Constraint '{constraint}' used to set the min or max of a field within a dynamic "
                                  f"array does not evaluate to the correct amount of rows.")
                    return result
                warnings.warn(f"Callback function '{constraint.__name__}' used to set the min or max of a field "
                              f"within a dynamic array does not evaluate to the correct amount of rows. Constraint "
                              f"is ignored and will be set to None for each row.")
                return [None] * len(rows)
            return result
        if row_lookup:
            return [cls._get_valid_min_max_evaluation(constraint, row, entity_id=entity_id, entity_name=entity_name)
                    for row in rows]
        return constraint

    @staticmethod
    def _get_valid_min_max_evaluation(operand, params, *, entity_id, entity_name):
        try:
            if callable(operand):
                result = operand(params=params, entity_id=entity_id, entity_name=entity_name)
            else:
                result = operand._evaluate(params)
        except TypeError:
            warnings.warn(f"Operand '{operand}' that is used to set the min / max of an input field does not "
                          f"evaluate to a number, please check your logic. Boundary will be set to None.")
            return None
        except _ParamNotFoundError as error:
            warnings.warn(f"Operand '{error._key}' that is used to set the min / max of an input field points to a "
                          f"target which cannot be found in the parametrization, please check your logic. "
                          f"Boundary will be set to None.")
            return None
        if type(result) is list:
            if all(type(item) in (int, float) for item in result):
                return result
            warnings.warn(f"Operand '{operand}' that is used to set the min / max of an input field does not "
                          f"evaluate to a list of numbers, please check your logic. Boundary will be set to None.")
            return [None] * len(result)
        if result is not None and type(result) not in (int, float):
            warnings.warn(f"Operand '{operand}' that is used to set the min / max of an input field does not "
                          f"evaluate to a number, please check your logic. Boundary will be set to None.")
            return None
        return result

    def _validate(self, name, params, valid_params, dynamic_array_name=None):
        path = name if self._name is None else self._name
        if not self._get_visibility(self._visible, params, dynamic_array_name, entity_id=1, entity_name="entity"):
            return valid_params
        if dynamic_array_name is None:
            value = get_key(params, path)
            self._specific_validation(value, params)
            add_key(valid_params, path, value)
            return valid_params
        item = path.replace(f"{dynamic_array_name}.", "")
        result = []
        for row in get_key(params, dynamic_array_name):
            value = get_key(row, item)
            self._specific_validation(value, row)
            result.append({item: value})
        return result

    def _visibility_only(self, name, params, entity_id, entity_name, dynamic_array_name):
        specification = self._generate_entity_type(name)
        visible, record = self._handle_visible_constraint(self._visible, params, dynamic_array_name,
                                                          entity_id=entity_id, entity_name=entity_name)
        records = [record] if record else []
        specification["visible"] = visible
        specification["callback_exceptions"] = records
        return state(specification, entries(self, name, records) if dynamic_array_name is None else [], [])


class NumberField(Field):
    _type = "number"

    def __init__(self, ui_name, name=None, prefix=None, *, suffix=None, default=None, step=None, min=None, max=None,
                 num_decimals=None, visible=True, flex=None, variant="standard", description=None):
        if default is not None:
            default = float(default)
        if step is not None:
            step = float(step)
        super().__init__(ui_name=ui_name, name=name, prefix=prefix, suffix=suffix, default=default, flex=flex,
                         visible=visible, description=description)
        check_callback(min, ui_name)
        check_callback(max, ui_name)
        if variant not in ("standard", "slider", None):
            raise ValueError(f"NumberField '{variant}' is not a valid variant.")
        self._step, self._min, self._max, self._num_decimals, self._variant = step, min, max, num_decimals, variant

    def _validate_parameters(self):
        low, high, step = self._min, self._max, self._step
        if isinstance(low, str) or isinstance(high, str):
            raise ValueError("Min or max is of type str!")
        if not isinstance(low, numbers.Number) or not isinstance(high, numbers.Number):
            return
        if low > high:
            raise ValueError("min is larger than max")
        if step is None:
            return
        remainder = (high - low) % step
        if not (math.isclose(remainder, 0, abs_tol=form.ISCLOSE_ATOL)
                or math.isclose(remainder, step, abs_tol=form.ISCLOSE_ATOL)):
            raise ValueError("Provided step not valid")

    def _specific_validation(self, value, params=None):
        if not isinstance(value, numbers.Number):
            raise ValueError(f"NumberField value {value} is not a number but {type(value)}")
        if self._type == "integer" and not isinstance(value, int):
            raise ValueError(f"IntegerField value {value} is not an integer but {type(value)}")
        self._validate_parameters()
        low = self._get_min_max(self._min, params, entity_id=1, entity_name="entity")
        high = self._get_min_max(self._max, params, entity_id=1, entity_name="entity")
        if low is not None and value < low:
            raise ValueError(f"NumberField value {value} is lower than minimum {low}")
        if high is not None and value > high:
            raise ValueError(f"NumberField value {value} is higher than maximum {high}")

    def _generate_entity_type(self, name):
        self._validate_parameters()
        options = {}
        if type(self._min) in (int, float):
            options["min"] = self._min
        if type(self._max) in (int, float):
            options["max"] = self._max
        specification = {
            "name": self._value_name(name), "description": self._description, "parametrization_path": name,
            "type": self._type, "ui_name": self._ui_name, "prefix": self._prefix, "suffix": self._suffix,
            "options": options, "default": self._default, "num_decimals": self._num_decimals, "flex": self._flex,
            "visible": None, "callback_exceptions": []}
        if self._step is not None:
            specification["step"] = self._step
        if self._variant is not None:
            specification["variant"] = self._variant
        return specification

    def _bound(self, origin, params, dynamic_array_name, entity_id, entity_name, param_path):
        try:
            bound = self._get_min_max(self._min if origin == "min" else self._max, params, dynamic_array_name,
                                      entity_id=entity_id, entity_name=entity_name)
        except Exception as error:
            return None, record_of(error, origin), False
        violated = False
        if dynamic_array_name is None and bound is not None:
            try:
                stored = get_key(params, param_path)
            except _ParamNotFoundError:
                stored = None
            if stored is not None:
                violated = stored < bound if origin == "min" else stored > bound
        return bound, None, violated

    def _generate(self, name, params, *, entity_id, entity_name, dynamic_array_name=None):
        specification = self._generate_entity_type(name)
        visible, record = self._handle_visible_constraint(self._visible, params, dynamic_array_name,
                                                          entity_id=entity_id, entity_name=entity_name)
        records = [record] if record else []
        bounds, violated = {}, False
        if visible:
            path = specification["name"]
            low, low_record, low_violated = self._bound("min", params, dynamic_array_name, entity_id, entity_name,
                                                        path)
            high, high_record, high_violated = self._bound("max", params, dynamic_array_name, entity_id,
                                                           entity_name, path)
            records += [r for r in (low_record, high_record) if r]
            violated = low_violated or high_violated
            if low is not None:
                bounds["min"] = low
            if high is not None:
                bounds["max"] = high
        specification["visible"] = visible
        specification["options"] = bounds
        specification["callback_exceptions"] = records
        if dynamic_array_name is not None:
            return state(specification, [], [])
        violations = [{"label": self._ui_name, "parametrization_path": name}] if violated else []
        return state(specification, entries(self, name, records), violations)


class IntegerField(NumberField):
    _type = "integer"

    def __init__(self, ui_name, name=None, prefix=None, *, suffix=None, default=None, step=None, min=None, max=None,
                 visible=True, flex=None, description=None):
        super().__init__(ui_name, name, prefix, suffix=suffix, default=default, step=step, min=min, max=max,
                         num_decimals=0, visible=visible, flex=flex, variant=None, description=description)


class TextField(Field):
    _type = "text"

    def __init__(self, ui_name, name=None, prefix=None, *, suffix=None, default=None, visible=True, flex=None,
                 description=None):
        super().__init__(ui_name=ui_name, name=name, prefix=prefix, suffix=suffix,
                         default="" if default is None else default, flex=flex, visible=visible,
                         description=description)

    def _specific_validation(self, value, params=None):
        if not isinstance(value, str):
            raise ValueError(f"TextField value {value} is not a string but {type(value)}")

    def _generate_entity_type(self, name):
        return {"name": self._value_name(name), "description": self._description, "parametrization_path": name,
                "type": self._type, "ui_name": self._ui_name, "prefix": self._prefix, "suffix": self._suffix,
                "options": [], "default": self._default, "flex": self._flex, "visible": None,
                "callback_exceptions": []}

    def _generate(self, name, params, *, entity_id, entity_name, dynamic_array_name=None):
        return self._visibility_only(name, params, entity_id, entity_name, dynamic_array_name)


class BooleanField(Field):
    _type = "toggle"

    def __init__(self, ui_name, name=None, *, default=None, visible=True, flex=None, always_available=False,
                 description=None):
        super().__init__(ui_name=ui_name, name=name, default=False if default is None else default, flex=flex,
                         visible=visible, description=description)
        self._always_available = always_available

    def _specific_validation(self, value, params=None):
        if type(value) is not bool:
            raise ValueError(f"Value {value} is not a boolean but {type(value)}")

    def _generate_entity_type(self, name):
        return {"name": self._value_name(name), "description": self._description, "parametrization_path": name,
                "type": self._type, "ui_name": self._ui_name, "options": [], "default": self._default,
                "flex": self._flex, "alwaysAvailable": self._always_available, "visible": None,
                "callback_exceptions": []}

    def _generate(self, name, params, *, entity_id, entity_name, dynamic_array_name=None):
        return self._visibility_only(name, params, entity_id, entity_name, dynamic_array_name)


class OptionListElement:
    def __init__(self, value, label=None, visible=True):
        if value == "":
            raise ValueError("Empty string is not allowed as value.")
        if type(value) not in (int, float, str):
            raise TypeError("You are using an OptionListElement value which is not one of types 'int' | 'float' | "
                            "'str'.")
        self._value, self._label, self._visible = value, str(value) if label is None else label, visible

    @property
    def value(self):
        return self._value

    def _is_visible(self, params):
        return Field._get_valid_visible_evaluation(self._visible, params, entity_id=1, entity_name="entity")


def sanitize_options(options, field_name):
    result, seen, kinds = [], set(), set()
    for option in options:
        if not isinstance(option, OptionListElement):
            option = OptionListElement(option)
        if option.value in seen:
            warnings.warn(f"There is a duplicate option in selection field {field_name}: {option.value}, only the "
                          f"first option is used.")
            continue
        kinds.add(float if isinstance(option.value, numbers.Number) else type(option.value))
        seen.add(option.value)
        result.append(option)
    if len(kinds) > 1:
        warnings.warn(f"Mixed types are used in selection field {field_name}: {kinds}")
    return result


class OptionField(Field):
    _type = "select"

    def __init__(self, ui_name, options, name=None, prefix=None, suffix=None, default=None, visible=True, flex=None,
                 *, description=None, variant="standard", autoselect_single_option=False):
        super().__init__(ui_name=ui_name, name=name, prefix=prefix, suffix=suffix, default=default, flex=flex,
                         visible=visible, description=description)
        self._multiple = False
        if type(options) is list:
            self._dynamic_options, self._options = None, sanitize_options(options, ui_name)
        elif callable(options):
            check_callback(options, ui_name)
            self._dynamic_options, self._options = options, []
        else:
            raise TypeError("Use explicit option list or function")
        if variant not in ("standard", "radio", "radio-inline"):
            raise ValueError(f"OptionField '{variant}' is not a valid variant.")
        self._variant, self._autoselect_single_option = variant, autoselect_single_option

    def _options_for(self, params, entity_id, entity_name):
        if self._dynamic_options is None:
            return self._options, None
        try:
            given = self._dynamic_options(params=params, entity_id=entity_id, entity_name=entity_name)
            if type(given) is not list:
                raise TypeError(f"Expected list, got {type(given).__name__}")
        except Exception as error:
            return [], record_of(error, "options")
        return sanitize_options(given, self._ui_name), None

    def _specific_validation(self, value, params=None):
        if not isinstance(value, (str, numbers.Number)):
            raise ValueError(f"OptionField value {value} is not a string but {type(value)}")
        options = self._options
        if self._dynamic_options is not None:
            given = self._dynamic_options(params=params, entity_id=1, entity_name="entity")
            if type(given) is not list:
                raise TypeError(f"Expected list, got {type(given).__name__}")
            options = sanitize_options(given, self._ui_name)
        for option in options:
            if option.value == value:
                if option._is_visible(params):
                    return
                raise ValueError(f"OptionField value {value} is not a visible option")
        raise ValueError(f"OptionField value {value} is not a valid option")

    def _generate_entity_type(self, name):
        return {"name": self._value_name(name), "description": self._description, "parametrization_path": name,
                "type": self._type, "ui_name": self._ui_name, "prefix": self._prefix, "suffix": self._suffix,
                "options": [], "default": self._default, "multiple": self._multiple, "flex": self._flex,
                "visible": None, "callback_exceptions": [], "variant": self._variant,
                "autoselect_single_option": self._autoselect_single_option}

    def _generate(self, name, params, *, entity_id, entity_name, dynamic_array_name=None):
        specification = self._generate_entity_type(name)
        options, record = self._options_for(params, entity_id, entity_name)
        records = [record] if record else []
        shown = []
        for option in options:
            visible = option._is_visible(params)
            if visible:
                shown.append({"label": option._label, "value": option._value, "visible": visible})
        violated = False
        if dynamic_array_name is None:
            try:
                value = get_key(params, specification["name"])
            except _ParamNotFoundError:
                value = None
            if value is not None and value != []:
                values = [option["value"] for option in shown]
                if type(value) is list:
                    violated = not values or any(item not in values for item in value)
                else:
                    violated = value not in values
        visible, visible_record = self._handle_visible_constraint(self._visible, params, dynamic_array_name,
                                                                  entity_id=entity_id, entity_name=entity_name)
        if visible_record:
            records.append(visible_record)
        specification["options"] = shown
        specification["visible"] = visible
        specification["callback_exceptions"] = records
        if dynamic_array_name is not None:
            return state(specification, [], [])
        violations = [{"label": self._ui_name, "parametrization_path": name}] if violated else []
        return state(specification, entries(self, name, records), violations)


class _AttrGroup:
    def __init__(self):
        object.__setattr__(self, "_attrs", {})

    def __getattr__(self, name):
        try:
            return object.__getattribute__(self, "_attrs")[name]
        except KeyError:
            raise AttributeError(name) from None

    def __setattr__(self, name, value):
        self._attrs[name] = value

    def _children(self):
        return [(key, element) for key, element in self._attrs.items() if not key.startswith("_")]


def takes_part(element):
    return isinstance(element, (_Group, Field)) or type(element) is DynamicArray


class _Group(_AttrGroup):
    def __init__(self, title, description=None):
        super().__init__()
        self._title, self._description = title, description

    def _validate(self, name, params, valid_params):
        for key, element in self._attrs.items():
            if takes_part(element):
                element._validate(f"{name}.{key}", params, valid_params)
        return valid_params

    def _head(self, name, content):
        self._specific_validation(name)
        return {"title": self._title, "type": self._type, "name": name, "description": self._description,
                "parametrization_path": name, "content": content}

    def _generate_entity_type(self, name):
        specification = self._head(name, [])
        specification["content"] = [element._generate_entity_type(f"{name}.{key}")
                                    for key, element in self._children()]
        return specification

    def _generate(self, name, params, *, entity_id, entity_name):
        content, exceptions, violations = [], [], []
        for key, element in self._children():
            child = element._generate(f"{name}.{key}", params, entity_id=entity_id, entity_name=entity_name)
            content.append(child["parametrization"])
            exceptions += child["callback_exceptions"]
            violations += child["constraint_violations"]
        return state(self._head(name, content), exceptions, violations)

    def _refuse(self, name, refusals):
        for key, element in self._children():
            for kind, message in refusals:
                if isinstance(element, kind):
                    raise TypeError(f"{message}{name}.{key}')")


class Page(_Group):
    _type = "page"

    def __init__(self, title, *, views=None, description=None):
        super().__init__(title, description)
        self._views = [] if views is None else [views] if type(views) is str else list(views)

    def _specific_validation(self, name):
        self._refuse(name, [(Page, "Not allowed to add a Page/Step as attribute of a Page/Step ('")])

    def _head(self, name, content):
        specification = super()._head(name, content)
        specification["views"] = self._views
        return specification


class Tab(_Group):
    _type = "tab"


class Section(_Group):
    _type = "section"

    def __init__(self, title, *, description=None):
        super().__init__(title, description)

    def _specific_validation(self, name):
        self._refuse(name, [(Page, "Not allowed to add a Page/Step as attribute of a Section ('"),
                            (Tab, "Not allowed to add a Tab as attribute of a Section ('"),
                            (Section, "Not allowed to add a Section as attribute of a Section ('")])


class DynamicArray(_AttrGroup):
    _type = "DynamicArray"

    def __init__(self, ui_name, min=None, max=None, copylast=None, visible=True, default=None, *, description=None,
                 row_label=None):
        super().__init__()
        for callback in (visible, min, max):
            check_callback(callback, ui_name)
        self._ui_name, self._description, self._min, self._max = ui_name, description, min, max
        self._copylast, self._visible, self._default, self._row_label = copylast, visible, default or [], row_label

    def _validate(self, name, params, valid_params):
        rows = []
        if Field._get_valid_visible_evaluation(self._visible, params, entity_id=1, entity_name="entity"):
            value = get_key(params, name)
            if type(value) is not list:
                raise ValueError(f"Parameter for dynamic array {name} does not contain a list")
            if value:
                for key, element in self._children():
                    if not isinstance(element, Field):
                        continue
                    element_rows = element._validate(f"{name}.{key}", params, valid_params, dynamic_array_name=name)
                    if not rows:
                        rows = element_rows
                    else:
                        for row, mapping in zip(rows, element_rows):
                            row.update(mapping)
        add_key(valid_params, name, rows)
        return valid_params

    def _head(self, name, items):
        for key, element in self._children():
            if element._name and "." in element._name:
                raise ValueError(f"Setting 'name' using dot-notation of a field within a dynamic array is not "
                                 f"supported. Please fix field '{name}.{key}'.")
        options = {"copylast": self._copylast} if self._copylast is not None else {}
        return {"ui_name": self._ui_name, "name": name, "description": self._description,
                "row_label": self._row_label, "parametrization_path": name, "type": self._type, "dynamic": True,
                "options": options, "arrayItems": items, "default": self._default, "visible": None,
                "callback_exceptions": []}

    def _generate_entity_type(self, name):
        return self._head(name, [element._generate_entity_type(key) for key, element in self._children()])

    def _bound(self, origin, params, entity_id, entity_name, path):
        try:
            bound = Field._get_min_max(self._min if origin == "min" else self._max, params, entity_id=entity_id,
                                       entity_name=entity_name)
        except Exception as error:
            return None, record_of(error, origin), False
        if bound is None:
            return None, None, False
        try:
            value = get_key(params, path)
        except _ParamNotFoundError:
            return bound, None, False
        if value is None:
            return bound, None, False
        return bound, None, len(value) < bound if origin == "min" else len(value) > bound

    def _generate(self, name, params, *, entity_id, entity_name):
        items, exceptions = [], []
        for key, element in self._children():
            child = element._generate(key, params, dynamic_array_name=name, entity_id=entity_id,
                                      entity_name=entity_name)["parametrization"]
            items.append(child)
            exceptions += [{"label": self._ui_name, "parametrization_path": name, "message": record["message"]}
                           for record in child.get("callback_exceptions", [])]
        specification = self._head(name, items)
        low, low_record, below = self._bound("min", params, entity_id, entity_name, name)
        high, high_record, above = self._bound("max", params, entity_id, entity_name, name)
        exceptions += [r for r in (low_record, high_record) if r is not None]
        visible, visible_record = Field._handle_visible_constraint(self._visible, params, entity_id=entity_id,
                                                                   entity_name=entity_name)
        if visible_record is not None:
            exceptions.append(visible_record)
        options = dict(specification["options"])
        if low is not None:
            options["min"] = low
        if high is not None:
            options["max"] = high
        specification["visible"] = visible
        specification["options"] = options
        specification["callback_exceptions"] = exceptions
        violated = bool(visible) and (below or above)
        return state(specification, entries(self, name, exceptions),
                     [{"label": self._ui_name, "parametrization_path": name}] if violated else [])


class Parametrization:
    def __init__(self, *, width=None):
        self._width = width

    @classmethod
    def _elements(cls, self):
        for name in cls.__dict__:
            if not name.startswith("_"):
                yield name, getattr(self, name)

    def _create_valid_params(self, params):
        valid = {}
        for name, element in self._elements(self):
            if takes_part(element):
                valid = element._validate(name, params, valid)
                if type(valid) is not dict:
                    raise TypeError(f"Expected dict, got {type(valid).__name__}")
        for key in ("name", "url", "_is_processed"):
            if key in params:
                valid[key] = params[key]
        return valid

    def _validate_field_name(self, parametrization):
        for specification in parametrization:
            name = specification.get("name", None)
            if name in form._PARAMS_BLACKLIST:
                raise ValueError(f"Not allowed to use '{name}' as field name.")
            self._validate_field_name(specification.get("content", []))

    def _generate_entity_type(self):
        specifications = [element._generate_entity_type(name) for name, element in self._elements(self)]
        self._validate_field_name(specifications)
        if not core._Context.tessam_enforce_field_constraints:
            warnings.warn(form.parametrization_unenforced_warning, DeprecationWarning)
        return specifications

    def _generate(self, params, entity_id, entity_name):
        states, exceptions, violations = [], [], []
        for name, element in self._elements(self):
            child = element._generate(name, params, entity_id=entity_id, entity_name=entity_name)
            states.append(child["parametrization"])
            exceptions += child["callback_exceptions"]
            violations += child["constraint_violations"]
        return state(states, exceptions, violations)


# --- The form, declared alike on both sides


def detailed(params, **kwargs):
    return bool(params["general"]["options"]["detailed"])


def width_bound(params, **kwargs):
    return params["general"]["dimensions"]["width"] * 10


def grades(params, **kwargs):
    if params["general"]["options"]["detailed"]:
        return ["S235", "S275", "S355", "S420", "S460"]
    return ["S235", "S355"]


def row_visibility(params, **kwargs):
    return [row["active"] for row in params["loads"]["cases"]["layers"]]


def declare(f, size=1):
    """The form class of `size` copies of the 50-field form, made of the element classes of `f` (the form module,
    or the plain port). Copy j > 1 has its pages under the names general_j, loads_j and extra_j."""
    body = {}
    for copy in range(1, size + 1):
        suffix = "" if copy == 1 else f"_{copy}"
        declare_pages(f, body, suffix)
    base = f.Parametrization
    return (core._OrderedClass if base is form.Parametrization else type)("Form", (base,), body)


def declare_pages(f, body, suffix):
    general = body["general" + suffix] = f.Page("General", views=["view_summary", "view_data"])
    general.dimensions = f.Section("Dimensions", description="Size of the structure")
    for i, label in enumerate(["Width", "Length", "Height", "Depth", "Thickness", "Span"]):
        setattr(general.dimensions, label.lower(), f.NumberField(label, suffix="m", default=1.0 + i, min=0, max=100,
                                                                 step=0.5, num_decimals=2))
    general.dimensions.offset = f.NumberField("Offset", suffix="m", default=0, min=-10, max=10)
    general.dimensions.limit = f.NumberField("Limit", suffix="m", max=width_bound, visible=detailed)
    general.dimensions.count = f.IntegerField("Count", default=3, min=1, max=20)
    general.dimensions.levels = f.IntegerField("Levels", default=2, min=1, max=8, visible=detailed)
    general.dimensions.margin = f.NumberField("Margin", prefix="+", default=0.1, num_decimals=3)
    general.dimensions.angle = f.NumberField("Angle", suffix="deg", default=0, min=0, max=90, variant="slider")
    general.options = f.Section("Options")
    general.options.detailed = f.BooleanField("Detailed", default=True)
    general.options.logged = f.BooleanField("Log results")
    general.options.metric = f.BooleanField("Metric units", default=True, always_available=True)
    general.options.shape = f.OptionField("Shape", options=["rectangle", "circle", "ellipse", "polygon"],
                                          default="rectangle")
    general.options.finish = f.OptionField("Finish", options=["raw", "painted", "galvanised", "coated"],
                                           default="raw", variant="radio")
    general.options.code = f.OptionField("Code", options=["EN", "ISO", "ASCE", "AS", "CSA"], default="EN")
    general.options.climate = f.OptionField("Climate", options=["dry", "humid", "marine"], default="dry",
                                            visible=detailed)
    general.options.grade = f.OptionField("Grade", options=grades, default="S235")
    general.options.project = f.TextField("Project", default="Harbour")
    general.options.author = f.TextField("Author")
    general.options.reference = f.TextField("Reference", prefix="#")
    general.options.remark = f.TextField("Remark", visible=detailed)
    loads = body["loads" + suffix] = f.Page("Loads", views="view_loads")
    loads.cases = f.Section("Load cases")
    for i in range(10):
        setattr(loads.cases, f"case_{i}", f.NumberField(f"Case {i}", suffix="kN", default=10.0 * i, min=0,
                                                        max=1000, num_decimals=1))
    loads.cases.combination = f.OptionField("Combination", options=["ULS", "SLS", "ALS"], default="ULS")
    loads.cases.factor = f.OptionField("Factor", options=[1.0, 1.35, 1.5], default=1.35)
    layers = loads.cases.layers = f.DynamicArray("Layers", min=1, max=5000, row_label="Layer",
                                                 default=[{"depth": 1.0}])
    layers.depth = f.NumberField("Depth", suffix="m", min=0, max=10000)
    layers.material = f.OptionField("Material", options=["sand", "clay", "peat", "gravel"])
    layers.active = f.BooleanField("Active", default=True)
    layers.note = f.TextField("Note")
    layers.weight = f.NumberField("Weight", suffix="kN/m3", visible=row_visibility)
    extra = body["extra" + suffix] = f.Page("Extra")
    extra.notes = f.Section("Notes")
    for i in range(3):
        setattr(extra.notes, f"note_{i}", f.TextField(f"Note {i}"))
    extra.notes.flag_a = f.BooleanField("Flag A")
    extra.notes.flag_b = f.BooleanField("Flag B", default=True)
    extra.notes.spare_a = f.NumberField("Spare A")
    extra.notes.spare_b = f.NumberField("Spare B", min=0)
    extra.notes.spare_c = f.IntegerField("Spare C", max=10)
    extra.notes.summary = f.TextField("Summary", suffix="(short)")


def field_count(specifications):
    count = 0
    for specification in specifications:
        if "content" in specification:
            count += field_count(specification["content"])
        elif "arrayItems" in specification:
            count += len(specification["arrayItems"])
        else:
            count += 1
    return count


def params_of(rows, size=1):
    """The params of one request for `size` copies of the form, each array with `rows` rows, as a plain dict
    (validation takes those) and as the Munch of a request."""
    values = {}
    for copy in range(1, size + 1):
        suffix = "" if copy == 1 else f"_{copy}"
        values["general" + suffix] = {
            "dimensions": {"width": 2.0, "length": 3.0, "height": 4.0, "depth": 5.0, "thickness": 6.0, "span": 7.0,
                           "offset": 0, "limit": 15.0, "count": 3, "levels": 2, "margin": 0.1, "angle": 0},
            "options": {"detailed": True, "logged": False, "metric": True, "shape": "rectangle", "finish": "raw",
                        "code": "EN", "climate": "dry", "grade": "S355", "project": "Harbour", "author": "",
                        "reference": "R-12", "remark": ""},
        }
        values["loads" + suffix] = {"cases": dict(
            {f"case_{i}": 10.0 * i for i in range(10)}, combination="ULS", factor=1.35,
            layers=[{"depth": 1.0 + i, "material": ("sand", "clay", "peat")[i % 3], "active": i % 4 != 0,
                     "note": f"layer {i}", "weight": 18.0} for i in range(rows)])}
        values["extra" + suffix] = {"notes": {"note_0": "", "note_1": "x", "note_2": "", "flag_a": False,
                                              "flag_b": True, "spare_a": 1.5, "spare_b": 2.5, "spare_c": 4,
                                              "summary": ""}}
    return values, munchify(values)


WORKS = ("_generate_entity_type", "_generate", "_create_valid_params")


def prepared(side, size, rows):
    """The form instance of one side and the calls of the three works on it."""
    # The plain side names the compiled form's own warning text, so that both warn alike.
    form.parametrization_unenforced_warning = "unused while the controller enforces constraints"
    instance = declare(form if side == "compiled" else sys.modules[__name__], size)()
    stored, params = params_of(rows, size)
    return instance, {
        "_generate_entity_type": instance._generate_entity_type,
        "_generate": lambda: instance._generate(params, 7, "Harbour"),
        "_create_valid_params": lambda: instance._create_valid_params(stored),
    }


def check(size, rows):
    """Both sides give identical results for the form of that size."""
    compiled, compiled_calls = prepared("compiled", size, rows)
    plain, plain_calls = prepared("plain", size, rows)
    specifications = compiled_calls["_generate_entity_type"]()
    assert specifications == plain_calls["_generate_entity_type"](), "the two sides specify the form differently"
    assert field_count(specifications) == 50 * size, field_count(specifications)
    request = compiled_calls["_generate"]()
    assert request == plain_calls["_generate"](), "the two sides give different request states"
    assert request["constraint_violations"] == [] and request["callback_exceptions"] == []
    valid = compiled_calls["_create_valid_params"]()
    assert valid == plain_calls["_create_valid_params"](), "the two sides validate differently"
    assert valid["loads"]["cases"]["layers"][1] == {"depth": 2.0, "material": "clay", "active": True,
                                                    "note": "layer 1", "weight": 18.0}
    return compiled_calls, plain_calls


PEAK = """
import sys, warnings
sys.path.insert(0, {here!r})
warnings.simplefilter("ignore")
from form_benchmark import prepared

def status(field):
    with open("/proc/self/status") as lines:
        return next(int(line.split()[1]) for line in lines if line.startswith(field))

instance, calls = prepared({side!r}, {size}, {rows})
call = calls[{work!r}]
before = status("VmRSS:")
with open("/proc/self/clear_refs", "w") as peak:
    peak.write("5")  # the peak resident set starts again from here
result = call()
print(status("VmHWM:") - before)
"""


def peak_kb(side, work, size, rows):
    """Peak growth of the resident set during one call, in KB, in a fresh interpreter."""
    code = PEAK.format(here=str(pathlib.Path(__file__).resolve().parent), side=side, size=size, rows=rows, work=work)
    return int(subprocess.run([sys.executable, "-c", code], check=True, capture_output=True, text=True).stdout)


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--repeat", type=int, default=30, help="runs at size 1 (fewer at larger sizes)")
    parser.add_argument("--rows", type=int, default=48, help="rows of each dynamic array")
    parser.add_argument("--sizes", type=int, nargs="+", default=[1, 2, 4, 8, 16],
                        help="copies of the 50-field form (each with its own dynamic array)")
    options = parser.parse_args(argv)

    warnings.simplefilter("ignore")  # both sides warn alike; the warnings themselves are not measured
    print(f"form: 50 fields on 3 pages with a dynamic array of {options.rows} rows, callbacks, times "
          f"{options.sizes} copies; Python {sys.version.split()[0]}")
    print(f"{'work':<24}{'size':>6}{'compiled':>12}{'plain':>12}{'speed-up':>10}")
    times = {}
    for size in options.sizes:
        compiled_calls, plain_calls = check(size, options.rows)
        repeat = max(5, options.repeat // size)
        for work in WORKS:
            compiled_time = best_time(compiled_calls[work], repeat)
            plain_time = best_time(plain_calls[work], repeat)
            times[work, size] = compiled_time, plain_time
            print(f"{work:<24}{size:>6}{unit(compiled_time):>12}{unit(plain_time):>12}"
                  f"{plain_time / compiled_time:>9.2f}x", flush=True)
    low, high = min(options.sizes), max(options.sizes)
    if high > low:
        print(f"\ngrowth from size {low} to {high} ({high // low}x the form): time at {high} over time at {low}")
        for work in WORKS:
            (c1, p1), (c2, p2) = times[work, low], times[work, high]
            print(f"{work:<24}compiled {c2 / c1:6.1f}x   plain {p2 / p1:6.1f}x")
    print("\npeak resident growth of one call, each side in a fresh interpreter (KB)")
    print(f"{'work':<24}{'size':>6}{'compiled':>10}{'plain':>10}")
    for size in sorted({low, high}):
        for work in WORKS:
            compiled_kb = peak_kb("compiled", work, size, options.rows)
            plain_kb = peak_kb("plain", work, size, options.rows)
            print(f"{work:<24}{size:>6}{compiled_kb:>10}{plain_kb:>10}", flush=True)


if __name__ == "__main__":
    main()
