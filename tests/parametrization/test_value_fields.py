"""Number, integer, toggle, date and text fields: specifications, per-request states, value checks, stored dates."""
import datetime
import re
import warnings

import numpy as np
import pytest
from munch import Munch

from tessam import parametrization as p
from tessam.errors import UserError, _ParamNotFoundError

from tests.parametrization.element_layout import ENTITY, assert_layout, logged, state


def refuses(params, **kwargs):
    raise UserError("No access")


def breaks(params, **kwargs):
    raise KeyError("internal")


def head(path, type_, ui_name, name=None, description=None):
    return {"name": name or path, "description": description, "parametrization_path": path, "type": type_,
            "ui_name": ui_name}


def number_spec(path, type_, ui_name, options=None, num_decimals=None, tail=None, **extra):
    return {**head(path, type_, ui_name, extra.pop("name", None), extra.pop("description", None)),
            "prefix": extra.pop("prefix", None), "suffix": extra.pop("suffix", None), "options": options or {},
            "default": extra.pop("default", None), "num_decimals": num_decimals, "flex": extra.pop("flex", None),
            "visible": None, "callback_exceptions": [], **(tail or {})}


def text_spec(path, ui_name, type_="text", default="", **extra):
    return {**head(path, type_, ui_name, extra.get("name"), extra.get("description")),
            "prefix": extra.get("prefix"), "suffix": extra.get("suffix"), "options": [], "default": default,
            "flex": extra.get("flex"), "visible": None, "callback_exceptions": []}


SPECIFICATIONS = [
    (lambda: p.NumberField("Depth"), number_spec("soil.depth", "number", "Depth", tail={"variant": "standard"})),
    (lambda: p.NumberField("Depth", "depth", "~", suffix="m", default=2.5, step=0.5, min=0, max=10, num_decimals=2,
                           flex=30, description="Depth below surface"),
     number_spec("soil.depth", "number", "Depth", {"min": 0, "max": 10}, 2, {"step": 0.5, "variant": "standard"},
                 name="depth", prefix="~", suffix="m", default=2.5, flex=30, description="Depth below surface")),
    (lambda: p.NumberField("Depth", min=0, max=p.Lookup("soil.top"), variant=None),
     number_spec("soil.depth", "number", "Depth", {"min": 0})),
    (lambda: p.NumberField("Depth", min=True, max=2.5, variant="slider"),
     number_spec("soil.depth", "number", "Depth", {"min": True, "max": 2.5}, tail={"variant": "slider"})),
    (lambda: p.NumberField("Depth", name=""), number_spec("soil.depth", "number", "Depth", tail={"variant": "standard"})),
    (lambda: p.IntegerField("Count", step=2, min=p.RowLookup("low"), max=8),
     number_spec("soil.depth", "integer", "Count", {"max": 8}, 0, {"step": 2})),
    (lambda: p.BooleanField("On"),
     {**head("soil.depth", "toggle", "On"), "options": [], "default": False, "flex": None, "alwaysAvailable": False,
      "visible": None, "callback_exceptions": []}),
    (lambda: p.ToggleButton("On", "on", default=True, flex=10, always_available=True, description="Switch"),
     {**head("soil.depth", "toggle", "On", "on", "Switch"), "options": [], "default": True, "flex": 10,
      "alwaysAvailable": True, "visible": None, "callback_exceptions": []}),
    (lambda: p.DateField("Start", default=datetime.date(2024, 1, 31)),
     {**head("soil.depth", "date", "Start"), "prefix": None, "suffix": None, "options": [], "default": "2024-01-31",
      "flex": None, "visible": None, "callback_exceptions": []}),
    (lambda: p.DateField("Start", "start_date", flex=40),
     {**head("soil.depth", "date", "Start", "start_date"), "prefix": None, "suffix": None, "options": [],
      "default": None, "flex": 40, "visible": None, "callback_exceptions": []}),
    (lambda: p.DateField("Start", default=datetime.datetime(2024, 1, 31, 10, 0)),
     {**head("soil.depth", "date", "Start"), "prefix": None, "suffix": None, "options": [],
      "default": "2024-01-31T10:00:00", "flex": None, "visible": None, "callback_exceptions": []}),
    (lambda: p.TextField("Name"), text_spec("soil.depth", "Name")),
    (lambda: p.TextField("Price", None, "EUR", suffix="/t", default="10", flex=20, description="Unit price"),
     text_spec("soil.depth", "Price", default="10", prefix="EUR", suffix="/t", flex=20, description="Unit price")),
    (lambda: p.TextAreaField("Notes"),
     {**head("soil.depth", "textarea", "Notes"), "default": "", "flex": 100, "visible": None,
      "callback_exceptions": []}),
    (lambda: p.TextAreaInput("Notes", "notes", "hello", False, 50, description="Free text"),
     {**head("soil.depth", "textarea", "Notes", "notes", "Free text"), "default": "hello", "flex": 50,
      "visible": None, "callback_exceptions": []}),
]


@pytest.mark.parametrize("make, expected", SPECIFICATIONS)
def test_field_specification(make, expected):
    assert_layout(make()._generate_entity_type("soil.depth"), expected)


@pytest.mark.filterwarnings("ignore:Operand")  # bounds computed from missing values are none, with a warning
@pytest.mark.parametrize("make, expected", SPECIFICATIONS)
def test_state_of_a_field_without_stored_value(make, expected):
    field = make()
    assert_layout(field._generate("soil.depth", Munch(), **ENTITY), state({**expected, "visible": field._visible}))


def test_specification_is_built_anew_for_every_call():
    field = p.NumberField("N", min=1)
    first = field._generate_entity_type("n")
    first["options"]["min"] = 5
    first["callback_exceptions"].append("changed")
    assert field._generate_entity_type("n")["options"] == {"min": 1}
    assert field._generate_entity_type("n")["callback_exceptions"] == []


@pytest.mark.parametrize("make", [lambda d: p.NumberField("N", default=d), lambda d: p.BooleanField("B", default=d)])
def test_specification_hands_out_a_copy_of_a_declared_list(make):
    declared = [1, 2]
    field = make(declared)
    field._generate_entity_type("f")["default"].append(3)
    field._generate("f", Munch(), **ENTITY)["parametrization"]["default"].clear()
    assert field._generate_entity_type("f")["default"] == [1, 2] and field._default is declared


def test_deprecated_arguments_change_nothing_but_warn():
    with pytest.warns(DeprecationWarning) as seen:
        field = p.IntegerField("I", max=3, min_message="too low")
    assert len(seen) == 1
    assert field._generate_entity_type("i") == p.IntegerField("I", max=3)._generate_entity_type("i")


# --- Number fields: declared bounds and step, checked when the field is described or a value validated

@pytest.mark.parametrize(
    "bounds, step",
    [((0, 10), 2.5), ((0, 1), 0.1), ((5, 5), 3), ((0, 10), None), ((0.5, 2), 0.5), ((p.Lookup("a"), 10), 3),
     ((0, None), 7), ((None, None), 0), ((np.float64(0), 1), 0.25)],
)
def test_consistent_bounds_and_steps(bounds, step):
    field = p.NumberField("N", min=bounds[0], max=bounds[1], step=step)
    assert field._validate_parameters() is None
    spec = field._generate_entity_type("n")
    assert ("step" in spec, spec.get("step")) == (step is not None, step)


@pytest.mark.parametrize(
    "bounds, step, error, message",
    [
        ((0, 10), 3, ValueError, "Provided step not valid"),
        ((0, 1), 0.3, ValueError, "Provided step not valid"),
        ((6, 5), None, ValueError, "min is larger than max"),
        (("1", 5), None, ValueError, "Min or max is of type str!"),
        ((p.Lookup("a"), "5"), None, ValueError, "Min or max is of type str!"),
        ((0, 10), 0, ZeroDivisionError, ""),
    ],
)
def test_inconsistent_bounds_fail_when_described_and_validated(bounds, step, error, message):
    field = p.NumberField("N", min=bounds[0], max=bounds[1], step=step)  # declaring is fine
    for call in (lambda: field._generate_entity_type("n"), lambda: field._generate("n", Munch(n=1), **ENTITY),
                 lambda: field._specific_validation(1)):
        with pytest.raises(error, match=f"^{re.escape(message)}"):
            call()


# --- Value checks

REFUSED = [
    (lambda: p.NumberField("N"), None, "NumberField value None is not a number but <class 'NoneType'>"),
    (lambda: p.NumberField("N"), "3", "NumberField value 3 is not a number but <class 'str'>"),
    (lambda: p.IntegerField("I"), None, "NumberField value None is not a number but <class 'NoneType'>"),
    (lambda: p.IntegerField("I"), 3.0, "IntegerField value 3.0 is not an integer but <class 'float'>"),
    (lambda: p.NumberField("N", max=10), 11, "NumberField value 11 is higher than maximum 10"),
    (lambda: p.IntegerField("I", max=10), 11, "NumberField value 11 is higher than maximum 10"),
    (lambda: p.NumberField("N", min=0.5), 0.25, "NumberField value 0.25 is lower than minimum 0.5"),
    (lambda: p.NumberField("N", min=lambda params, **kwargs: 2), 1, "NumberField value 1 is lower than minimum 2"),
    (lambda: p.BooleanField("B"), None, "Value None is not a boolean but <class 'NoneType'>"),
    (lambda: p.BooleanField("B"), 0, "Value 0 is not a boolean but <class 'int'>"),
    (lambda: p.BooleanField("B"), 1, "Value 1 is not a boolean but <class 'int'>"),
    (lambda: p.BooleanField("B"), "true", "Value true is not a boolean but <class 'str'>"),
    (lambda: p.BooleanField("B"), np.bool_(True), f"Value True is not a boolean but {type(np.bool_(True))}"),
    (lambda: p.IntegerField("I"), np.int64(1), "IntegerField value 1 is not an integer but <class 'numpy.int64'>"),
    (lambda: p.TextField("T"), 5, "TextField value 5 is not a string but <class 'int'>"),
    (lambda: p.TextField("T"), ["a"], "TextField value ['a'] is not a string but <class 'list'>"),
    (lambda: p.TextAreaField("T"), None, "TextAreaField value None is not a string but <class 'NoneType'>"),
]


@pytest.mark.parametrize("make, value, message", REFUSED)
def test_value_refused(make, value, message):
    with pytest.raises(ValueError, match=f"^{re.escape(message)}$"):
        make()._specific_validation(value, Munch())


class Name(str):
    pass


ACCEPTED = [
    (lambda: p.NumberField("N", min=0, max=10, step=2.5), [0, 10, 2.5, 7.3, np.float64(1.5), True]),
    (lambda: p.IntegerField("I", min=-2, max=2), [-2, 2, True]),
    (lambda: p.NumberField("N", min=p.RowLookup("low"), max=p.Lookup("high")), [-100, 100]),
    (lambda: p.BooleanField("B"), [True, False]),
    (lambda: p.TextField("T"), ["", "any text", Name("subclass")]),
    (lambda: p.TextAreaField("T"), ["", "two\nlines"]),
    (lambda: p.DateField("D"), ["not a date", None, 5, datetime.date(2024, 1, 1)]),
]


@pytest.mark.parametrize("make, values", ACCEPTED)
def test_values_accepted(make, values):
    field = make()
    with warnings.catch_warnings():
        # a bound that cannot be evaluated here warns and is no bound
        warnings.simplefilter("ignore")
        assert [field._specific_validation(value, Munch(high=None)) for value in values] == [None] * len(values)


def test_computed_bounds_of_a_validation_see_the_placeholder_entity():
    seen = []

    def upper(params, **kwargs):
        seen.append(kwargs)
        return 4

    field = p.IntegerField("I", max=upper)
    field._specific_validation(4)
    with pytest.raises(ValueError, match="higher than maximum 4"):
        field._specific_validation(5, Munch())
    assert seen == [{"entity_id": 1, "entity_name": "entity"}] * 2


def test_the_field_base_validation_reaches_the_value_check():
    params = Munch(a=Munch(count=2.5), flag=1)
    with pytest.raises(ValueError, match="IntegerField value 2.5 is not an integer"):
        p.IntegerField("Count", "a.count")._validate("count", params, {})
    with pytest.raises(ValueError, match="Value 1 is not a boolean"):
        p.BooleanField("Flag")._validate("flag", params, {})
    assert p.TextField("T", visible=False)._validate("missing", params, {"kept": 1}) == {"kept": 1}


# --- Number fields per request: bounds evaluated, stored values checked against them

def at_most_ten(params, **kwargs):
    return 10


@pytest.mark.parametrize(
    "field, params, options, violated",
    [
        (p.NumberField("N", max=10), Munch(n=12), {"max": 10}, True),
        (p.NumberField("N", max=at_most_ten), Munch(n=12), {"max": 10}, True),
        (p.NumberField("N", min=p.Lookup("low")), Munch(n=1, low=2), {"min": 2}, True),
        (p.NumberField("N", min=0, max=10), Munch(n=10), {"min": 0, "max": 10}, False),
        (p.NumberField("N", min=0, max=10), Munch(n=None), {"min": 0, "max": 10}, False),
        (p.NumberField("N", min=0, max=10), Munch(), {"min": 0, "max": 10}, False),
        (p.NumberField("N", "stored", min=5), Munch(n=1, stored=6), {"min": 5}, False),
        (p.NumberField("N", "stored", min=5), Munch(n=6, stored=1), {"min": 5}, True),
        (p.IntegerField("N", min=1, max=3), Munch(n=0), {"min": 1, "max": 3}, True),
    ],
)
def test_stored_value_outside_a_bound_is_a_violation(field, params, options, violated):
    result = field._generate("n", params, **ENTITY)
    assert_layout(result["parametrization"]["options"], options)
    assert result["parametrization"]["visible"] is True
    assert result["constraint_violations"] == ([{"label": "N", "parametrization_path": "n"}] if violated else [])
    assert result["callback_exceptions"] == []


def test_a_hidden_number_field_evaluates_no_bound():
    calls = []

    def bound(params, **kwargs):
        calls.append(params)
        return 1

    result = p.NumberField("N", min=bound, max=5, visible=False)._generate("n", Munch(n=12), **ENTITY)
    assert (result["parametrization"]["options"], result["constraint_violations"], calls) == ({}, [], [])


@pytest.mark.parametrize("error, message", [(UserError("Give a depth first"), "Give a depth first"),
                                            (ZeroDivisionError("division by zero"), None)])
def test_a_failing_bound_is_reported_and_the_request_goes_on(caplog, error, message):
    def bound(params, **kwargs):
        raise error

    field = p.NumberField("Depth", min=bound, max=5)
    result = field._generate("soil.depth", Munch(soil=Munch(depth=7)), **ENTITY)
    assert result["parametrization"]["options"] == {"max": 5}
    assert result["parametrization"]["callback_exceptions"] == [{"origin": "min", "message": message}]
    assert result["callback_exceptions"] == [{"label": "Depth", "parametrization_path": "soil.depth",
                                              "message": message}]
    assert result["constraint_violations"] == [{"label": "Depth", "parametrization_path": "soil.depth"}]
    assert logged(caplog) == [(40, "", error)]


def test_records_of_a_request_come_in_bound_order():
    result = p.NumberField("N", min=refuses, max=breaks)._generate("n", Munch(n=1), **ENTITY)
    assert result["parametrization"]["callback_exceptions"] == [{"origin": "min", "message": "No access"},
                                                                {"origin": "max", "message": None}]
    assert [entry["message"] for entry in result["callback_exceptions"]] == ["No access", None]
    assert (result["parametrization"]["options"], result["constraint_violations"]) == ({}, [])


def test_bounds_are_not_evaluated_when_the_visibility_failed():
    def show(params, **kwargs):
        raise UserError("first")

    result = p.NumberField("N", min=refuses, max=3, visible=show)._generate("n", Munch(n=5), **ENTITY)
    assert result["parametrization"]["callback_exceptions"] == [{"origin": "visible", "message": "first"}]
    assert (result["parametrization"]["options"], result["constraint_violations"]) == ({}, [])


def test_bound_handler_records_and_violations():
    field = p.NumberField("N", min=refuses, max=3)
    record = {"origin": "min", "message": "No access"}
    arguments = dict(param_path="n", **ENTITY)
    assert field._handle_min_constraint(Munch(n=1), **arguments) == (None, record, False)
    assert field._handle_max_constraint(Munch(n=4), **arguments) == (3, None, True)
    assert field._handle_min_max_constraint(Munch(n=3), origin="max", **arguments) == (3, None, False)
    assert field._handle_max_constraint(Munch(), **arguments) == (3, None, False)
    with pytest.raises(ValueError, match="^'origin' should be 'min' or 'max'$"):
        field._handle_min_max_constraint(Munch(), origin="Max", **arguments)


def test_a_stored_value_that_cannot_be_compared_reaches_the_form():
    with pytest.raises(TypeError, match="'>' not supported"):
        p.NumberField("N", max=3)._generate("n", Munch(n="4"), **ENTITY)


def test_number_column_of_a_dynamic_array():
    def show(params, **kwargs):
        raise UserError("hidden rows")

    params = Munch(layers=[{"depth": 12, "top": 1}, {"depth": 2, "top": 5}])
    field = p.NumberField("Depth", min=p.RowLookup("top"), max=10)
    result = field._generate("depth", params, dynamic_array_name="layers", **ENTITY)
    assert result["parametrization"]["visible"] == [True, True]
    assert result["parametrization"]["options"] == {"min": [1, 5], "max": 10}
    assert (result["callback_exceptions"], result["constraint_violations"]) == ([], [])
    failing = p.NumberField("Depth", visible=show)._generate("depth", params, dynamic_array_name="layers", **ENTITY)
    assert failing["parametrization"]["callback_exceptions"] == [{"origin": "visible", "message": "hidden rows"}]
    assert failing["callback_exceptions"] == []


# --- Visibility per request, the same course for every value field

FIELDS = [
    lambda visible: p.NumberField("Label", visible=visible),
    lambda visible: p.IntegerField("Label", visible=visible),
    lambda visible: p.BooleanField("Label", visible=visible),
    lambda visible: p.DateField("Label", visible=visible),
    lambda visible: p.TextField("Label", visible=visible),
    lambda visible: p.TextAreaField("Label", visible=visible),
]


@pytest.mark.parametrize("make", FIELDS)
def test_visibility_rules_per_request(make):
    params = Munch(on=False)
    assert make(False)._generate("a.b", params, **ENTITY)["parametrization"]["visible"] is False
    assert make(p.IsTrue(p.Lookup("on")))._generate("a.b", params, **ENTITY)["parametrization"]["visible"] is False
    seen = []

    def rule(params, **kwargs):
        seen.append(kwargs)
        return True

    assert make(rule)._generate("a.b", params, **ENTITY)["parametrization"]["visible"] is True
    assert seen == [ENTITY]


@pytest.mark.parametrize("make", FIELDS)
@pytest.mark.parametrize("callback, message", [(refuses, "No access"), (breaks, None)])
def test_a_failing_visibility_is_reported_except_for_array_columns(caplog, make, callback, message):
    field = make(callback)
    result = field._generate("a.b", Munch(), **ENTITY)
    assert result["parametrization"]["visible"] is None
    assert result["parametrization"]["callback_exceptions"] == [{"origin": "visible", "message": message}]
    assert result["callback_exceptions"] == [{"label": "Label", "parametrization_path": "a.b", "message": message}]
    assert result["constraint_violations"] == []
    column = field._generate("b", Munch(a=[{}]), dynamic_array_name="a", **ENTITY)
    assert column["parametrization"]["callback_exceptions"] == [{"origin": "visible", "message": message}]
    assert column["callback_exceptions"] == []
    assert len(logged(caplog)) == 2


@pytest.mark.parametrize("make", FIELDS)
@pytest.mark.parametrize(
    "call, argument",
    [
        (lambda f: f._generate_entity_type(1.5), "name"),
        (lambda f: f._generate(1.5, Munch(), **ENTITY), "name"),
        (lambda f: f._generate("a", Munch(), entity_id=1, entity_name=1.5), "entity_name"),
        (lambda f: f._generate("a", Munch(), dynamic_array_name=1.5, **ENTITY), "dynamic_array_name"),
    ],
)
def test_paths_and_names_must_be_text(make, call, argument):
    message = f"Argument '{argument}' has incorrect type (expected str, got float)"
    with pytest.raises(TypeError, match=f"^{re.escape(message)}$"):
        call(make(True))


# --- Dates: stored as text, read back as dates

@pytest.mark.parametrize(
    "stored, expected",
    [
        ("2024-01-31", datetime.date(2024, 1, 31)),
        ("2024-1-5", datetime.date(2024, 1, 5)),
        ("2024-01-31T10:00:00", datetime.date(2024, 1, 31)),
        ("2023-12-31T23:59:59", datetime.date(2023, 12, 31)),
        ("2024-02-30", None),
        ("31-01-2024", None),
        ("", None),
        (" 2024-01-31", None),
        ("2024-01-31T25:00:00", None),
        ("2024-01-31T10:00", None),
        (None, None),
    ],
)
def test_stored_date_read_back(stored, expected):
    assert p.DateField._deserialize_param(stored) == expected
    assert p.DateField._deserialize_param(stored, api=None) == expected


@pytest.mark.parametrize(
    "value",
    [datetime.date(2024, 1, 5), datetime.date(1999, 12, 31), datetime.date(1, 1, 1),
     datetime.datetime(2024, 3, 1, 8, 30, 15)],
)
def test_date_round_trip(value):
    stored = p.DateField._serialize_param(value)
    assert stored == value.isoformat() and type(stored) is str
    expected = value.date() if isinstance(value, datetime.datetime) else value
    assert p.DateField._deserialize_param(stored) == expected


def test_date_conversion_refusals():
    with pytest.raises(TypeError, match="strptime"):
        p.DateField._deserialize_param(5)
    with pytest.raises(TypeError):
        p.DateField._deserialize_param(datetime.date(2024, 1, 1))
    with pytest.raises(AttributeError):
        p.DateField._serialize_param("2024-01-31")
    field = p.DateField("Start", default="2024-01-31")  # declaring is fine, describing is not
    with pytest.raises(AttributeError, match="isoformat"):
        field._generate_entity_type("start")


def test_date_format_is_read_when_a_date_is_converted(monkeypatch):
    monkeypatch.setattr(p, "_DATE_FORMAT", "%d/%m/%Y")
    assert p.DateField._deserialize_param("31/01/2024") == datetime.date(2024, 1, 31)


def test_dates_of_a_stored_param_set_become_dates():
    deserialized = p._deserialize_params({"start": {"type": "date"}}, {"start": "2024-01-31T00:00:00"})
    assert deserialized["start"] == datetime.date(2024, 1, 31)


@pytest.mark.parametrize("make", [lambda v: p.NumberField("F", visible=v), lambda v: p.BooleanField("F", visible=v),
                                  lambda v: p.TextField("F", visible=v)])
def test_a_visible_field_left_empty_fails_validation(make):
    with pytest.raises(ValueError, match="^(NumberField value|Value|TextField value) None is not a"):
        make(True)._validate("f", Munch(f=None), {})
    assert make(False)._validate("f", Munch(f=None), {}) == {}
    with pytest.raises(_ParamNotFoundError):
        make(True)._validate("f", Munch(), {})
