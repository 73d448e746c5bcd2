"""Dynamic arrays: field specification, per-request state with row-count bounds, and validation."""
import logging

import pytest
from munch import Munch

from tessam import parametrization as p
from tessam.errors import UserError, _ParamNotFoundError

from tests.parametrization.element_layout import ENTITY, assert_layout, logged


def rows(n):
    return [{"depth": float(i)} for i in range(n)]


def array(**kwargs):
    layers = p.DynamicArray("Layers", **kwargs)
    layers.depth = p.NumberField("Depth")
    return layers


def fails_with(error):
    def bound(params, **kwargs):
        raise error
    return bound


# --- Field specification


def test_specification_keys_and_items():
    default = [{"depth": 1}]
    layers = p.DynamicArray("Layers", copylast=False, default=default, description="Soil", row_label="Layer")
    layers.depth = p.NumberField("Depth")
    layers.on = p.BooleanField("On")
    layers._aside = p.NumberField("Aside")
    spec = layers._generate_entity_type("tab.layers")
    assert list(spec) == ["ui_name", "name", "description", "row_label", "parametrization_path", "type", "dynamic",
                          "options", "arrayItems", "default", "visible", "callback_exceptions"]
    assert [spec[k] for k in ("ui_name", "name", "description", "row_label", "parametrization_path", "type",
                              "dynamic", "options", "visible", "callback_exceptions")] == [
        "Layers", "tab.layers", "Soil", "Layer", "tab.layers", "DynamicArray", True, {"copylast": False}, None, []]
    assert spec["default"] == default and spec["default"] is not default
    # Elements are described per row, under their attribute names.
    assert [item["name"] for item in spec["arrayItems"]] == ["depth", "on"]


def test_specification_without_elements_or_copylast():
    spec = p.DynamicArray("Empty")._generate_entity_type("empty")
    assert (spec["arrayItems"], spec["options"], spec["default"]) == ([], {}, [])


@pytest.mark.parametrize("make", [p.DynamicArray, p.Table], ids=["dynamic array", "table"])
def test_specification_hands_out_a_copy_of_the_default_rows(make):
    declared = [{"depth": 1, "tags": ["sand"]}]
    group = make("Layers", default=declared)
    group.depth = p.NumberField("Depth")
    spec = group._generate_entity_type("layers")
    spec["default"][0]["depth"] = 5
    spec["default"][0]["tags"].append("clay")
    spec["default"].append({"depth": 2})
    group._generate("layers", Munch(layers=[]), **ENTITY)["parametrization"]["default"][0].clear()
    # The editor's changes to one specification reach neither the declaration nor the next specification.
    assert group._default is declared and declared == [{"depth": 1, "tags": ["sand"]}]
    assert group._generate_entity_type("layers")["default"] == declared


REFUSED = [
    (lambda: p.ActionButton("Go", "go"), "Action buttons are not allowed in a dynamic array. Please remove field '"),
    (lambda: p.DownloadButton("Get", "get"), "Action buttons are not allowed in a dynamic array. Please remove field '"),
    (lambda: p.OptimizationButton("Opt", "opt"),
     "Action buttons are not allowed in a dynamic array. Please remove field '"),
    (lambda: p.SetParamsButton("Set", "set"), "Action buttons are not allowed in a dynamic array. Please remove field '"),
    (lambda: p.HiddenField("Kept", name="kept"), "A HiddenField is not allowed in a dynamic array. Please remove field '"),
    (lambda: p.OutputField("Out", value=1), "An OutputField is not allowed in a dynamic array. Please remove field '"),
    (lambda: p.Text("Note"), "A Text is not allowed in a dynamic array. Please remove field '"),
    (lambda: p.NumberField("Depth", name="layer.depth"),
     "Setting 'name' using dot-notation of a field within a dynamic array is not supported. Please fix field '"),
]


@pytest.mark.parametrize("make, message", REFUSED)
@pytest.mark.parametrize("path", ["tab.layers", None])
def test_refused_elements(make, message, path):
    layers = array()
    layers.info = make()  # setting it is accepted; the form fails when described
    layers.later = p.Text("Never looked at")
    expected = message + f"{path}.info'."
    with pytest.raises(ValueError) as raised:
        layers._generate_entity_type(path)
    assert str(raised.value) == expected
    with pytest.raises(ValueError):
        layers._generate(path, Munch(), **ENTITY)


def test_an_own_name_without_a_point_is_accepted():
    layers = p.DynamicArray("Layers")
    layers.depth = p.NumberField("Depth", name="z")
    assert layers._generate_entity_type("layers")["arrayItems"][0]["name"] == "z"


# --- Per-request state and row-count bounds


@pytest.mark.parametrize(
    "bounds, count, violated",
    [({"min": 2}, 2, False), ({"min": 2}, 1, True), ({"max": 3}, 4, True), ({"max": 3}, 3, False),
     ({"min": 5, "max": 1}, 3, True), ({"min": 2.5}, 2, True), ({"min": 0}, 0, False)],
)
def test_row_count_bounds(bounds, count, violated):
    state = array(**bounds)._generate("layers", Munch(layers=rows(count)), **ENTITY)
    assert state["parametrization"]["options"] == bounds
    assert state["parametrization"]["visible"] is True
    assert state["constraint_violations"] == ([{"label": "Layers", "parametrization_path": "layers"}] if violated else [])


def test_an_invisible_array_is_never_in_violation():
    state = array(min=2, max=3, visible=False)._generate("layers", Munch(layers=rows(9)), **ENTITY)
    assert (state["parametrization"]["visible"], state["parametrization"]["options"]) == (False, {"min": 2, "max": 3})
    assert state["constraint_violations"] == []


def test_bounds_without_a_value_in_params():
    state = array(min=2, copylast=True)._generate("layers", Munch(), **ENTITY)
    assert state["parametrization"]["options"] == {"copylast": True, "min": 2}
    assert state["constraint_violations"] == []


def test_bounds_from_the_params():
    layers = array(min=p.Lookup("count"), max=lambda params, **kwargs: params.count + 1)
    state = layers._generate("layers", Munch(count=3, layers=rows(5)), **ENTITY)
    assert state["parametrization"]["options"] == {"min": 3, "max": 4}
    assert len(state["constraint_violations"]) == 1


@pytest.mark.parametrize(
    "default, bounds, message",
    [
        (rows(1), {"min": 2}, "There are not enough default values provided for dynamic array `Layers`. "
                              "Default values: 1, minimum length 2."),
        (rows(3), {"max": 2}, "There are too many default values provided for dynamic array `Layers`. "
                              "Default values: 3, maximum length 2."),
        (rows(1), {"min": 1.5}, "There are not enough default values provided for dynamic array `Layers`. "
                                "Default values: 1, minimum length 1.5."),
        (None, {"min": 2}, None),
        (rows(2), {"min": 2, "max": 2}, None),
    ],
)
def test_default_rows_against_the_bounds(default, bounds, message, recwarn):
    layers = array(default=default, **bounds)
    state = layers._generate("layers", Munch(layers=rows(2)), **ENTITY)
    assert [str(w.message) for w in recwarn] == ([message] if message else [])
    assert state["parametrization"]["default"] == (default or [])


@pytest.mark.parametrize(
    "error, message", [(UserError("Too few layers"), "Too few layers"), (ValueError("internal"), None)],
)
def test_a_failing_bound(error, message, caplog):
    caplog.set_level(logging.ERROR)
    state = array(min=fails_with(error))._generate("layers", Munch(layers=rows(1)), **ENTITY)
    record = {"origin": "min", "message": message}
    assert state["parametrization"]["callback_exceptions"] == [record]
    assert state["parametrization"]["options"] == {}
    assert state["callback_exceptions"] == [{"label": "Layers", "parametrization_path": "layers", "message": message}]
    assert state["constraint_violations"] == []
    assert logged(caplog) == [(logging.ERROR, "", error)]


def test_a_bound_that_is_no_number_is_only_warned():
    with pytest.warns(UserWarning):
        state = array(min=fails_with(TypeError("no")))._generate("layers", Munch(layers=rows(1)), **ENTITY)
    assert state["parametrization"]["callback_exceptions"] == [] and state["parametrization"]["options"] == {}


def test_a_row_lookup_is_no_bound_of_the_array():
    with pytest.warns(UserWarning, match="not part of a dynamic array"):
        state = array(max=p.RowLookup("depth"))._generate("layers", Munch(layers=rows(1)), **ENTITY)
    assert state["parametrization"]["options"] == {}


def test_records_of_elements_then_of_the_array():
    def refuses(params, **kwargs):
        raise UserError("hidden")

    layers = p.DynamicArray("Layers", max=fails_with(UserError("max")), visible=fails_with(UserError("visible")))
    layers.depth = p.NumberField("Depth", visible=refuses)
    layers.kind = p.OptionField("Kind", fails_with(UserError("options")))
    state = layers._generate("tab.layers", Munch(tab=Munch(layers=rows(1))), **ENTITY)
    spec = state["parametrization"]
    element_records = [r for item in spec["arrayItems"] for r in item["callback_exceptions"]]
    assert {r["message"] for r in element_records} == {"hidden", "options"}
    assert [e["message"] for e in spec["callback_exceptions"]] == [r["message"] for r in element_records] + [
        "max", "visible"]
    assert spec["callback_exceptions"][:len(element_records)] == [
        {"label": "Layers", "parametrization_path": "tab.layers", "message": r["message"]} for r in element_records]
    assert spec["callback_exceptions"][-2:] == [{"origin": "max", "message": "max"},
                                                {"origin": "visible", "message": "visible"}]
    assert spec["visible"] is None
    assert state["callback_exceptions"] == [{"label": "Layers", "parametrization_path": "tab.layers", "message": m}
                                            for m in [r["message"] for r in element_records] + ["max", "visible"]]


@pytest.mark.parametrize("inner", [lambda: p.DynamicArray("Inner"), lambda: p.Section("Inner")])
def test_groups_cannot_repeat_per_row(inner):
    layers = array()
    layers.inner = inner()
    with pytest.raises(TypeError):
        layers._generate("layers", Munch(layers=[]), **ENTITY)


def test_an_array_without_elements_is_still_bounded():
    state = p.DynamicArray("Empty", max=0)._generate("empty", Munch(empty=[{}]), **ENTITY)
    assert state["parametrization"]["arrayItems"] == [] and len(state["constraint_violations"]) == 1


def test_state_leaves_the_declaration_as_it_was():
    layers = array(min=1, copylast=True, default=rows(1))
    first = layers._generate("layers", Munch(layers=rows(1)), **ENTITY)
    first["parametrization"]["options"]["extra"] = 1
    assert layers._generate_entity_type("layers")["options"] == {"copylast": True}
    assert layers._default == rows(1)


@pytest.mark.parametrize("origin", ["mid", None])
def test_bound_origin_must_be_min_or_max(origin):
    with pytest.raises(ValueError, match="^'origin' should be 'min' or 'max'$"):
        array(min=1)._handle_min_max_constraint(Munch(), origin=origin, param_path="layers", **ENTITY)


def test_a_value_without_length_is_not_caught():
    with pytest.raises(TypeError):
        array(min=1)._handle_min_constraint(Munch(layers=5), param_path="layers", **ENTITY)


def test_fixed_bound_handlers():
    layers = array(min=2, max=3)
    params = Munch(layers=rows(4))
    assert layers._handle_min_constraint(params, param_path="layers", **ENTITY) == (2, None, False)
    assert layers._handle_max_constraint(params, param_path="layers", **ENTITY) == (3, None, True)
    assert layers._handle_max_constraint(Munch(layers=None), param_path="layers", **ENTITY) == (3, None, False)


# --- Validation


def test_rows_are_merged_element_by_element():
    layers = p.DynamicArray("Layers", max=1)
    layers.a = p.NumberField("A")
    layers.line = p.LineBreak()
    layers.b = p.TextField("B")
    params = {"layers": [{"b": "x", "a": 1, "other": 0}, {"a": 2, "b": "y"}]}
    valid = layers._validate("layers", params, {})
    assert_layout(valid, {"layers": [{"a": 1, "b": "x"}, {"a": 2, "b": "y"}]})


@pytest.mark.parametrize("params", [{"layers": None}, {"layers": 5}, {}, {"layers": {"a": 1}}])
def test_an_invisible_array_is_an_empty_list_whatever_params_hold(params):
    assert array(visible=False)._validate("layers", params, {}) == {"layers": []}


def test_a_visible_empty_array_asks_no_element():
    class Unasked(p.NumberField):
        def _validate(self, *args, **kwargs):
            raise AssertionError("asked")

    layers = p.DynamicArray("Layers")
    layers.depth = Unasked("Depth")
    assert layers._validate("tab.layers", {"tab": {"layers": []}}, {"tab": {"x": 1}}) == {"tab": {"x": 1, "layers": []}}


@pytest.mark.parametrize("value", [None, {"depth": 1}, ({"depth": 1},), "rows"])
def test_a_value_that_is_not_a_list(value):
    with pytest.raises(ValueError, match="^Parameter for dynamic array tab.layers does not contain a list$"):
        array()._validate("tab.layers", {"tab": {"layers": value}}, {})


def test_missing_array_and_refused_values():
    with pytest.raises(_ParamNotFoundError):
        array()._validate("layers", {}, {})
    bounded = p.DynamicArray("Layers")
    bounded.depth = p.NumberField("Depth", max=1)
    with pytest.raises(ValueError, match="higher than maximum"):
        bounded._validate("layers", {"layers": [{"depth": 0}, {"depth": 2}]}, {})


def test_rows_without_elements_give_an_empty_list():
    assert p.DynamicArray("Layers")._validate("layers", {"layers": [{"a": 1}]}, {}) == {"layers": []}


def test_element_visibility_per_row_removes_no_row():
    layers = p.DynamicArray("Layers")
    layers.on = p.BooleanField("On")
    layers.depth = p.NumberField("Depth", visible=p.DynamicArrayConstraint("layers", p.IsTrue(p.Lookup("$row.on"))))
    valid = layers._validate("layers", {"layers": [{"on": True, "depth": 1}, {"on": False, "depth": 2}]}, {})
    assert len(valid["layers"]) == 2 and valid["layers"][0] == {"on": True, "depth": 1}


def test_validation_knows_no_entity():
    seen = []

    def visible(params, **kwargs):
        seen.append(kwargs)
        return True

    layers = array(visible=visible)
    layers._validate("layers", {"layers": rows(1)}, {})
    assert seen[0] == {"entity_id": 1, "entity_name": "entity"}


@pytest.mark.parametrize("argument, value", [("name", 5), ("valid_params", Munch())])
def test_validate_argument_checks(argument, value):
    arguments = {"name": "layers", "params": {"layers": []}, "valid_params": {}, argument: value}
    with pytest.raises(TypeError, match=f"^Argument '{argument}' has incorrect type"):
        array()._validate(**arguments)
