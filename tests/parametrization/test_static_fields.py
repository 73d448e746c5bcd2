"""Line break, static text, hidden field and output field: what the editor is sent and what reaches the valid params."""
import re

import numpy as np
import pytest
from munch import Munch

from tessam import parametrization as p
from tessam.errors import UserError, _ParamNotFoundError

from tests.parametrization.element_layout import ENTITY, assert_layout, logged, state


def refuses(params, **kwargs):
    raise UserError("Not available")


def breaks(params, **kwargs):
    raise RuntimeError("internal")


def output_spec(path, ui_name="Result", options=None, **extra):
    return {"name": path, "description": extra.get("description"), "parametrization_path": path, "view": path,
            "type": "output", "disabled": None, "ui_name": ui_name, "prefix": extra.get("prefix"),
            "suffix": extra.get("suffix"), "options": {} if options is None else options, "flex": extra.get("flex"),
            "visible": None, "callback_exceptions": []}


def text_spec(path, value, flex=100):
    return {"type": "text_output", "flex": flex, "visible": None, "parametrization_path": path, "value": value,
            "callback_exceptions": []}


SPECIFICATIONS = [
    (lambda: p.LineBreak(), {"type": "lineBreak"}),
    (lambda: p.Text("a" * 25), text_spec("intro.text", "a" * 25)),
    (lambda: p.Text("", visible=False, flex=30), text_spec("intro.text", "", 30)),
    (lambda: p.HiddenField("Store"),
     {"name": "intro.text", "parametrization_path": "intro.text", "type": "hidden", "ui_name": "Store"}),
    (lambda: p.HiddenField("Store", "store"),
     {"name": "store", "parametrization_path": "intro.text", "type": "hidden", "ui_name": "Store"}),
    (lambda: p.HiddenField(None, ""),
     {"name": "intro.text", "parametrization_path": "intro.text", "type": "hidden", "ui_name": None}),
    (lambda: p.OutputField("Result"), output_spec("intro.text")),
    (lambda: p.OutputField("Result", value=3, prefix="~", suffix="kN", flex=25, description="Total load"),
     output_spec("intro.text", prefix="~", suffix="kN", flex=25, description="Total load")),
]


@pytest.mark.parametrize("make, expected", SPECIFICATIONS)
def test_element_specification(make, expected):
    assert_layout(make()._generate_entity_type("intro.text"), expected)


@pytest.mark.parametrize("make", [lambda: p.LineBreak(), lambda: p.HiddenField("Store", "store")])
def test_elements_without_rules_send_their_specification_per_request(make):
    element = make()
    expected = state(element._generate_entity_type("intro.text"))
    assert_layout(element._generate("intro.text", Munch(), **ENTITY), expected)
    assert_layout(element._generate("intro.text", Munch(), dynamic_array_name="rows", **ENTITY), expected)


@pytest.mark.parametrize(
    "value, label",
    [("Hello", "Text ('Hello')"), ("", "Text ('')"), ("x" * 20, f"Text ('{'x' * 20}')"),
     ("x" * 21, f"Text ('{'x' * 20}...')"), ("é" * 1800, f"Text ('{'é' * 20}...')")],
)
def test_static_text_label_is_made_from_the_text(value, label):
    text = p.Text(value)
    assert (text._ui_name, text._value) == (label, value)


def test_static_text_per_request():
    text = p.Text("Enter the layers below.", visible=p.Not(p.Lookup("simple")))
    result = text._generate("intro", Munch(simple=True), **ENTITY)
    assert_layout(result, state({**text_spec("intro", "Enter the layers below."), "visible": False}))


@pytest.mark.parametrize("callback, message", [(refuses, "Not available"), (breaks, None)])
def test_static_text_always_reports_a_failing_visibility(caplog, callback, message):
    text = p.Text("Note", visible=callback)
    entry = {"label": "Text ('Note')", "parametrization_path": "intro", "message": message}
    # it is never a column of a dynamic array, so it reports the record whatever it is told
    for extra in ({}, {"dynamic_array_name": "rows"}):
        result = text._generate("intro", Munch(), **extra, **ENTITY)
        expected = {**text_spec("intro", "Note"), "callback_exceptions": [{"origin": "visible", "message": message}]}
        assert_layout(result, state(expected, [entry]))
    assert len(logged(caplog)) == 2


def test_static_text_accepts_any_value_and_is_validated_as_a_field():
    text = p.Text("Note")
    assert [text._specific_validation(v, {}) for v in (None, 5, "x")] == [None, None, None]
    assert p.Text("Note", visible=False)._validate("note", Munch(), {"a": 1}) == {"a": 1}
    assert text._validate("note", Munch(note=None), {}) == {"note": None}


# --- Line break

def test_line_break_adds_nothing_to_the_valid_params():
    valid = {"a": 1}
    assert p.LineBreak()._validate("line", Munch(), valid) is valid and valid == {"a": 1}
    assert p.LineBreak()._validate("rows.line", Munch(rows=[{"x": 1}]), valid, dynamic_array_name="rows") == []
    assert p.LineBreak()._validate("line", Munch(), None) is None


def test_line_break_takes_no_arguments():
    with pytest.raises(TypeError):
        p.LineBreak(1)


# --- Hidden field

@pytest.mark.parametrize(
    "name, params, expected",
    [
        (None, {"data": {"store": [1, 2]}}, {"data": {"store": [1, 2]}}),
        ("store", {"store": {"deep": 1}, "data": {"store": 0}}, {"store": {"deep": 1}}),
        (None, Munch(data=Munch(store=None)), {"data": {"store": None}}),
    ],
)
def test_hidden_field_value_always_goes_into_the_valid_params(name, params, expected):
    valid = {}
    assert p.HiddenField("Store", name)._validate("data.store", params, valid) is valid
    assert valid == expected


def test_hidden_field_keeps_what_others_wrote():
    valid = {"data": {"other": 1}}
    p.HiddenField("Store")._validate("data.store", {"data": {"store": "x"}}, valid)
    assert valid == {"data": {"other": 1, "store": "x"}}


def test_hidden_field_without_value_fails_validation():
    with pytest.raises(_ParamNotFoundError) as caught:
        p.HiddenField("Store")._validate("data.store", {"data": {}}, {})
    assert caught.value._key == "data.store"


# --- Output field

@pytest.mark.parametrize(
    "value, options",
    [
        (None, {"value": None}),
        (3, {"value": 3}),
        (2.5, {"value": 2.5}),
        ("text", {"value": "text"}),
        (True, {}),
        (False, {}),
        (p.Lookup("load"), {"value": 12.5}),
        (p.Lookup("missing"), {"value": None}),
        (p.IsEqual(p.Lookup("load"), 12.5), {"value": True}),
        (p.FunctionLookup(lambda a, b: a * b, p.Lookup("load"), 2), {"value": 25.0}),
        (lambda params, **kwargs: params.load + 1, {"value": 13.5}),
    ],
)
def test_output_value_per_request(value, options):
    field = p.OutputField("Result", value=value)
    result = field._generate("out", Munch(load=12.5), **ENTITY)
    assert_layout(result, state({**output_spec("out", options=options), "visible": True}))


@pytest.mark.parametrize("value", [np.float64(1.5), p.RowLookup("x"), [1, 2], p.DynamicArrayConstraint("a", p.IsTrue(1))])
def test_unsupported_output_value(value):
    with pytest.raises(NotImplementedError) as caught:
        p.OutputField("Result", value=value)._generate("out", Munch(), **ENTITY)
    assert caught.value.args == ()


def test_output_callback_is_called_with_the_request_even_when_hidden():
    seen = []

    def value(**kwargs):
        seen.append(kwargs)
        return "shown"

    params = Munch(a=1)
    result = p.OutputField("Result", value=value, visible=False)._generate("out", params, **ENTITY)
    assert result["parametrization"]["options"] == {"value": "shown"}
    assert result["parametrization"]["visible"] is False
    assert seen == [{"params": params, **ENTITY}]


def test_failing_visibility_and_value_give_two_records_visibility_first(caplog):
    result = p.OutputField("Result", value=breaks, visible=refuses)._generate("out", Munch(), **ENTITY)
    expected = {**output_spec("out", options={"value": None}),
                "callback_exceptions": [{"origin": "visible", "message": "Not available"},
                                        {"origin": "value", "message": None}]}
    assert_layout(result, state(expected, [
        {"label": "Result", "parametrization_path": "out", "message": "Not available"},
        {"label": "Result", "parametrization_path": "out", "message": None}]))
    assert [type(error) for _, _, error in logged(caplog)] == [UserError, RuntimeError]


def test_a_failing_expression_value_reaches_the_form():
    def divide(a):
        return 1 / a

    with pytest.raises(ZeroDivisionError):
        p.OutputField("Result", value=p.FunctionLookup(divide, 0))._generate("out", Munch(), **ENTITY)


def test_output_validation_takes_the_value_sent_back():
    valid = {"kept": 1}
    field = p.OutputField("Result", value=5)
    assert field._validate("a.out", Munch(a=Munch(out=7)), valid) is valid
    assert valid == {"kept": 1, "a": {"out": 7}}


@pytest.mark.parametrize("params", [Munch(a=Munch(out=None)), Munch(a=Munch())])
def test_visible_output_field_without_value_fails_validation(params):
    with pytest.raises(_ParamNotFoundError) as caught:
        p.OutputField("Result")._validate("a.out", params, {})
    assert caught.value._key == "a.out"


def test_output_validation_evaluates_visibility_for_the_placeholder_entity():
    seen = []

    def visible(params, **kwargs):
        seen.append(kwargs)
        return False

    valid = {}
    assert p.OutputField("Result", visible=visible)._validate("out", Munch(), valid) is valid
    assert (valid, seen) == ({}, [{"entity_id": 1, "entity_name": "entity"}])


@pytest.mark.parametrize(
    "call, argument, expected, given",
    [
        (lambda: p.OutputField("R")._validate("out", {}, Munch()), "valid_params", "dict", "Munch"),
        (lambda: p.OutputField("R")._validate(5, {}, {}), "name", "str", "int"),
        (lambda: p.HiddenField("H")._validate("h", {}, Munch()), "valid_params", "dict", "Munch"),
        (lambda: p.OutputField("R")._generate("o", Munch(), dynamic_array_name=5, **ENTITY), "dynamic_array_name",
         "str", "int"),
        (lambda: p.Text("T")._generate_entity_type(5), "name", "str", "int"),
        (lambda: p.LineBreak()._generate("l", Munch(), entity_id=1, entity_name=5), "entity_name", "str", "int"),
    ],
)
def test_typed_arguments(call, argument, expected, given):
    message = f"Argument '{argument}' has incorrect type (expected {expected}, got {given})"
    with pytest.raises(TypeError, match=f"^{re.escape(message)}$"):
        call()


def test_line_break_validation_is_declared_as_every_element_is_called():
    annotations = p.LineBreak._validate.__annotations__
    assert {key: annotations[key] for key in ("name", "valid_params", "dynamic_array_name")} == {
        "name": str, "valid_params": dict, "dynamic_array_name": str}
    # it reads nothing, so it refuses nothing
    valid = Munch(a=1)
    assert p.LineBreak()._validate(5, None, valid) is valid


def test_a_form_takes_the_values_of_its_static_elements_as_each_one_says():
    class Form(p.Parametrization):
        depth = p.NumberField("Depth")
        line = p.LineBreak()
        kept = p.HiddenField("Kept")
        note = p.Text("Note", visible=False)
        out = p.OutputField("Out", value=p.Lookup("depth"))
        layers = p.DynamicArray("Layers")
        layers.gap = p.LineBreak()
        layers.top = p.NumberField("Top")
        layers.end = p.LineBreak()

    params = {"depth": 2, "kept": [1], "note": None, "out": 2, "layers": [{"top": 1}, {"top": 2.5}]}
    assert Form()._create_valid_params(params) == {"depth": 2, "kept": [1], "out": 2,
                                                   "layers": [{"top": 1}, {"top": 2.5}]}
