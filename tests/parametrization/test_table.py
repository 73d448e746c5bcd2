"""Tables: column checks and field specification, per-request state, validation."""
import logging
import warnings

import pytest
from munch import Munch

from tessam import parametrization as p
from tessam.errors import UserError, _ParamNotFoundError

from tests.parametrization.element_layout import ENTITY, logged


def raises_user_error(params, **kwargs):
    raise UserError("No materials")


def numbers(params, **kwargs):
    return [1, 2]


def planets(**kwargs):
    table = p.Table("Planets", **kwargs)
    table.name = p.TextField("Planet")
    table.period = p.NumberField("Period", suffix="years")
    return table


def warned(produce):
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        result = produce()
    return result, [str(w.message) for w in caught]


# --- Field specification


def test_specification():
    table = planets(default=[{"name": "Earth", "period": 1, "moons": 1}], description="Known planets")
    spec, messages = warned(lambda: table._generate_entity_type("tab.planets"))
    assert messages == []
    assert list(spec) == ["name", "description", "parametrization_path", "type", "ui_name", "options", "default",
                          "column_fields", "visible", "callback_exceptions"]
    assert [spec[k] for k in ("name", "description", "parametrization_path", "type", "ui_name", "options", "default",
                              "visible", "callback_exceptions")] == [
        "tab.planets", "Known planets", "tab.planets", "table", "Planets", [], [{"name": "Earth", "period": 1,
                                                                                 "moons": 1}], None, []]
    # Columns are described under their keys, once for all rows.
    assert [(c["name"], c["type"]) for c in spec["column_fields"]] == [("name", "text"), ("period", "number")]


def test_own_name_and_empty_default():
    with pytest.warns(UserWarning, match="^No columns defined on table 't'!$"):
        spec = p.Table("T", "elsewhere", default=[])._generate_entity_type("t")
    assert (spec["name"], spec["parametrization_path"], spec["default"], spec["column_fields"]) == (
        "elsewhere", "t", [], [])


@pytest.mark.parametrize("path", ["planets", None])
def test_unsupported_columns_are_left_out(path):
    class MyNumber(p.NumberField):
        pass

    table = p.Table("T")
    table.when = p.DateField("When")
    table.name = p.TextField("Name")
    table.several = p.MultiSelectField("Several", ["a"])
    table.mine = MyNumber("Mine")
    table.count = p.IntegerField("Count")
    table.on = p.ToggleButton("On")
    table.choice = p.OptionField("Choice", ["a"])
    table.search = p.AutocompleteField("Search", ["a"])
    spec, messages = warned(lambda: table._generate_entity_type(path))
    assert [c["name"] for c in spec["column_fields"]] == ["name", "count", "on", "choice", "search"]
    assert messages == [
        "Field of type '<class 'tessam.parametrization.DateField'>' not allowed in a table, 'when' will be ignored.",
        "Field of type '<class 'tessam.parametrization.MultiSelectField'>' not allowed in a table, 'several' will be "
        "ignored.",
        f"Field of type '{MyNumber!s}' not allowed in a table, 'mine' will be ignored.",
    ]


COLUMN_WARNINGS = [
    (lambda: p.NumberField("N", default=0), []),
    (lambda: p.BooleanField("B", default=False), []),
    (lambda: p.TextField("T"), []),
    (lambda: p.NumberField("N", default=5), ["Setting default values of a field within a table is not supported. "
                                             "Default of table field 'col' will be ignored."]),
    (lambda: p.TextField("T", default="x"), ["Setting default values of a field within a table is not supported. "
                                             "Default of table field 'col' will be ignored."]),
    (lambda: p.TextField("T", flex=0), ["Setting a flex value of a field within a table is not supported. Flex of "
                                        "table field 'col' will be ignored."]),
    (lambda: p.NumberField("N", min=0), ["Setting a minimum value of a field within a table is not supported. Min. "
                                         "boundary of table field 'col' will be ignored."]),
    (lambda: p.IntegerField("N", max=3), ["Setting a maximum value of a field within a table is not supported. Max. "
                                          "boundary of table field 'col' will be ignored."]),
    (lambda: p.TextField("T", visible=False), ["Setting visibility of a field within a table is not supported. "
                                               "Visibility of table field 'col' will be ignored."]),
    (lambda: p.TextField("T", visible=p.IsTrue(p.Lookup("x"))),
     ["Setting visibility of a field within a table is not supported. Visibility of table field 'col' will be "
      "ignored."]),
    (lambda: p.OptionField("O", [1, 2, 3]),
     ["Using a number as an option value within a table is not supported. Please fix field 'tab.t.col'."]),
    (lambda: p.OptionField("O", [p.OptionListElement("a", visible=False), p.OptionListElement("b"),
                                 p.OptionListElement("c", visible=p.IsTrue(True))]),
     ["Setting visibility of an OptionListElement within a table is not supported. Visibility of table field 'col' "
      "options will be ignored."] * 2),
    (lambda: p.OptionField("O", numbers), []),
    (lambda: p.AutocompleteField("A", [2, 3.5]), []),
]


@pytest.mark.parametrize("make, expected", COLUMN_WARNINGS)
def test_column_settings_the_table_ignores(make, expected):
    table = p.Table("T")
    table.col = make()
    spec, messages = warned(lambda: table._generate_entity_type("tab.t"))
    assert messages == expected
    assert [c["name"] for c in spec["column_fields"]] == ["col"]


@pytest.mark.parametrize(
    "make, message",
    [
        (lambda: p.OptionField("O", ["a"], autoselect_single_option=True),
         "Setting 'autoselect_single_option=True' for an OptionField within a table is not supported. Please fix "
         "field 'tab.t.col'."),
        (lambda: p.TextField("T", name="a.b"),
         "Setting 'name' using dot-notation of a field within a table is not supported. Please fix field "
         "'tab.t.col'."),
    ],
)
def test_column_settings_that_are_refused(make, message):
    table = p.Table("T")
    table.first = p.NumberField("First", default=1)
    table.col = make()
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        with pytest.raises(ValueError) as raised:
            table._generate_entity_type("tab.t")
    assert str(raised.value) == message
    assert len(caught) == 1  # the earlier column had its say
    with pytest.raises(ValueError), pytest.warns(UserWarning, match="Default of table field 'first'"):
        table._generate("tab.t", Munch(), **ENTITY)


def test_plain_own_names_and_autocomplete_without_check():
    table = p.Table("T")
    table.col = p.TextField("T", name="c")
    table.search = p.AutocompleteField("A", ["a"])
    assert [c["name"] for c in table._generate_entity_type("t")["column_fields"]] == ["c", "search"]


# --- Per-request state


def test_state_evaluates_each_column_once_with_the_whole_params():
    seen = []

    def options(params, **kwargs):
        seen.append((params, kwargs))
        return ["x", "y"]

    table = p.Table("T")
    table.kind = p.OptionField("Kind", options)
    params = Munch(t=[{"kind": "x"}, {"kind": "y"}])
    state = table._generate("t", params, **ENTITY)
    assert len(seen) == 1 and seen[0][0] is params
    column = state["parametrization"]["column_fields"][0]
    assert [o["value"] for o in column["options"]] == ["x", "y"]
    assert (state["parametrization"]["visible"], state["callback_exceptions"], state["constraint_violations"]) == (
        True, [], [])


def test_numeric_options_of_the_request_are_warned_on_every_request():
    table = p.Table("T")
    table.kind = p.OptionField("Kind", numbers)
    assert warned(lambda: table._generate_entity_type("t"))[1] == []
    for _ in range(2):
        assert warned(lambda: table._generate("t", Munch(), **ENTITY))[1] == [
            "Using a number as an option value within a table is not supported. Please fix field 't.kind'."]


def test_unsupported_columns_are_warned_twice_per_request():
    table = planets()
    table.when = p.DateField("When")
    state, messages = warned(lambda: table._generate("t", Munch(), **ENTITY))
    assert len(messages) == 2 and messages[0] == messages[1]
    assert [c["name"] for c in state["parametrization"]["column_fields"]] == ["name", "period"]


def failing_table():
    def hidden(params, **kwargs):
        raise UserError("No table")

    table = p.Table("Loads", visible=hidden)
    table.case = p.TextField("Case")
    table.material = p.OptionField("Material", raises_user_error)
    return table


def test_column_and_visibility_failures_are_the_tables(caplog):
    caplog.set_level(logging.ERROR)
    state = failing_table()._generate("tab.loads", Munch(), **ENTITY)
    spec = state["parametrization"]
    column = spec["column_fields"][1]
    assert [r["message"] for r in column["callback_exceptions"]] == ["No materials"]
    assert spec["visible"] is None
    assert spec["callback_exceptions"] == [
        {"label": "Loads", "parametrization_path": "tab.loads", "message": "No materials"},
        {"origin": "visible", "message": "No table"},
    ]
    assert state["callback_exceptions"] == [
        {"label": "Loads", "parametrization_path": "tab.loads", "message": "No materials"},
        {"label": "Loads", "parametrization_path": "tab.loads", "message": "No table"},
    ]
    assert state["constraint_violations"] == []
    assert [str(error) for _, _, error in logged(caplog)] == ["No materials", "No table"]


def test_inside_a_dynamic_array_the_records_stay_in_the_state():
    table = failing_table()
    state = table._generate("loads", Munch(layers=[{}]), dynamic_array_name="layers", **ENTITY)
    assert state["callback_exceptions"] == []
    assert len(state["parametrization"]["callback_exceptions"]) == 2

    layers = p.DynamicArray("Layers")
    layers.loads = failing_table()
    array_state = layers._generate("layers", Munch(layers=[{}]), **ENTITY)
    assert [e["label"] for e in array_state["callback_exceptions"]] == ["Layers", "Layers"]


def test_column_violations_are_not_passed_on():
    table = p.Table("T")
    table.n = p.NumberField("N")
    state = table._generate("t", Munch(t=[{"n": 1}]), **ENTITY)
    assert state["constraint_violations"] == []


# --- Validation


@pytest.mark.parametrize("value", [[], [{"name": "Earth", "period": "long", "moons": [1]}, {"unknown": None}], 5])
def test_the_value_enters_as_it_is(value):
    params = {"tab": {"planets": value}}
    valid = planets()._validate("tab.planets", params, {})
    assert valid == {"tab": {"planets": value}} and valid["tab"]["planets"] is value


def test_own_name_places_the_value():
    assert planets(name="kept")._validate("tab.planets", {"kept": []}, {}) == {"kept": []}


def test_hidden_and_missing_tables():
    assert planets(visible=False)._validate("planets", {}, {}) == {}
    with pytest.raises(_ParamNotFoundError) as raised:
        planets()._validate("planets", {}, {})
    assert raised.value._key == "planets"


def test_table_in_a_form():
    class Form(p.Parametrization):
        tab = p.Tab("Tab")
        tab.planets = planets()

    rows = [{"name": "Mars", "period": 1.88}]
    assert Form()._create_valid_params({"tab": {"planets": rows}}) == {"tab": {"planets": rows}}
    spec = Form()._generate_entity_type()[0]["content"][0]
    assert spec["parametrization_path"] == "tab.planets" and spec["type"] == "table"
