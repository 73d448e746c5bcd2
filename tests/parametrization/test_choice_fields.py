"""Choice fields and their options: specifications, options per request, violations and value checks."""
import logging
import warnings

import pytest
from munch import Munch

from tessam import parametrization as p
from tessam.core import UserException
from tessam.errors import UserError
from tessam.parametrization import (
    AutocompleteField, IsTrue, Lookup, MultiSelectField, OptionField, OptionListElement,
)

ENTITY = dict(entity_id=7, entity_name="house")

SPEC_KEYS = ["name", "description", "parametrization_path", "type", "ui_name", "prefix", "suffix", "options",
             "default", "multiple", "flex", "visible", "callback_exceptions"]


@pytest.mark.parametrize(
    "make, keys, expected",
    [
        (lambda: OptionField("Fruit", ["a", "b"], "own", "€", "kg", "a", False, 50, description="Pick"),
         SPEC_KEYS + ["variant", "autoselect_single_option"],
         {"name": "own", "description": "Pick", "parametrization_path": "s.f", "type": "select", "ui_name": "Fruit",
          "prefix": "€", "suffix": "kg", "default": "a", "multiple": False, "flex": 50, "variant": "standard",
          "autoselect_single_option": False}),
        (lambda: OptionField("Fruit", [1], variant="radio-inline", autoselect_single_option=True),
         SPEC_KEYS + ["variant", "autoselect_single_option"],
         {"name": "s.f", "default": None, "variant": "radio-inline", "autoselect_single_option": True}),
        (lambda: OptionField("Fruit", [1], name=""), SPEC_KEYS + ["variant", "autoselect_single_option"],
         {"name": "s.f", "parametrization_path": "s.f"}),
        (lambda: MultiSelectField("Fruits", ["a"]), SPEC_KEYS, {"type": "select", "default": [], "multiple": True}),
        (lambda: MultiSelectField("Fruits", ["a"], default=["a"]), SPEC_KEYS, {"default": ["a"], "multiple": True}),
        (lambda: AutocompleteField("Search", ["a"], default="a"), SPEC_KEYS,
         {"type": "autocomplete", "default": "a", "multiple": False}),
    ],
    ids=["option", "option-variant", "option-empty-name", "multi", "multi-default", "autocomplete"],
)
def test_field_specification(make, keys, expected):
    specification = make()._generate_entity_type("s.f")
    assert list(specification) == keys
    assert {key: specification[key] for key in expected} == expected
    assert specification["options"] == [] and specification["visible"] is None
    assert specification["callback_exceptions"] == []


def test_specification_hands_out_copies():
    field = MultiSelectField("Fruits", ["a", "b"], default=["a"])
    first = field._generate_entity_type("f")
    first["default"].append("b")
    first["options"].append("x")
    first["callback_exceptions"].append("x")
    second = field._generate_entity_type("f")
    assert second["default"] == ["a"] and second["options"] == [] and second["callback_exceptions"] == []
    assert field._default == ["a"]


# --- Options per request


def fruit_options(params, **kwargs):
    return ["apple", OptionListElement("pear", "Pear", visible=IsTrue(Lookup("ripe")))]


@pytest.mark.parametrize("options", [["apple", OptionListElement("pear", "Pear", visible=IsTrue(Lookup("ripe")))],
                                     fruit_options], ids=["static", "callback"])
@pytest.mark.parametrize("ripe, shown", [(True, ["apple", "pear"]), (False, ["apple"])])
def test_visible_options_per_request(options, ripe, shown):
    field = OptionField("Fruit", options)
    state = field._generate("fruit", Munch(fruit=None, ripe=ripe), **ENTITY)
    assert list(state) == ["parametrization", "callback_exceptions", "constraint_violations"]
    specification = state["parametrization"]
    assert list(specification) == SPEC_KEYS + ["variant", "autoselect_single_option"]
    assert [option["value"] for option in specification["options"]] == shown
    assert specification["options"][0] == {"label": "apple", "value": "apple", "visible": True}
    assert specification["visible"] is True and specification["callback_exceptions"] == []
    assert state["callback_exceptions"] == [] and state["constraint_violations"] == []


def test_option_callback_receives_the_request():
    seen = []

    def options(**kwargs):
        seen.append(kwargs)
        return [1, 2]

    params = Munch(count=1)
    field = AutocompleteField("Count", options)
    field._generate_entity_type("count")
    assert seen == []
    state = field._generate("count", params, **ENTITY)
    assert seen == [{"params": params, "entity_id": 7, "entity_name": "house"}]
    assert [option["value"] for option in state["parametrization"]["options"]] == [1, 2]


class ListOfOptions(list):
    pass


def raising(error):
    def options(params, **kwargs):
        raise error
    return options


def returning(result):
    def options(params, **kwargs):
        return result
    return options


@pytest.mark.parametrize(
    "options, message",
    [
        (raising(UserError("No fruit in season")), "No fruit in season"),
        (raising(UserException("Ask the grocer")), "Ask the grocer"),
        (raising(KeyError("season")), None),
        (raising(ValueError("bad")), None),
        (returning(("apple", "pear")), None),
        (returning(ListOfOptions(["apple"])), None),
        (returning(None), None),
        (returning("apple"), None),
    ],
    ids=["user-error", "user-exception", "key-error", "value-error", "tuple", "list-subclass", "none", "text"],
)
def test_failing_option_callback_gives_an_exception_record(options, message, caplog):
    field = OptionField("Fruit", options)
    with caplog.at_level(logging.ERROR, logger="tessam.parametrization"):
        state = field._generate("tab.fruit", Munch(tab=Munch(fruit="apple")), **ENTITY)
    specification = state["parametrization"]
    assert specification["options"] == []
    assert specification["callback_exceptions"] == [{"origin": "options", "message": message}]
    assert state["callback_exceptions"] == [
        {"label": "Fruit", "parametrization_path": "tab.fruit", "message": message}]
    # The stored value is outside the (empty) options.
    assert state["constraint_violations"] == [{"label": "Fruit", "parametrization_path": "tab.fruit"}]
    assert [(record.levelno, record.getMessage()) for record in caplog.records] == [(logging.ERROR, "")]
    assert caplog.records[0].exc_info[0] is not None


def test_option_and_visibility_records_keep_their_order():
    def hide(params, **kwargs):
        raise UserError("no view")

    field = OptionField("Fruit", raising(UserError("no options")), visible=hide)
    state = field._generate("fruit", Munch(fruit=None), **ENTITY)
    assert state["parametrization"]["callback_exceptions"] == [
        {"origin": "options", "message": "no options"}, {"origin": "visible", "message": "no view"}]
    assert [entry["message"] for entry in state["callback_exceptions"]] == ["no options", "no view"]
    assert state["parametrization"]["visible"] is None


def test_invalid_options_from_a_callback_reach_the_request():
    field = OptionField("Fruit", returning(["apple", ""]))
    with pytest.raises(ValueError, match="^Empty string is not allowed as value.$"):
        field._generate("fruit", Munch(fruit=None), **ENTITY)


@pytest.mark.parametrize(
    "options",
    [lambda params, entity_id, entity_name, **kw: [], lambda params: [], lambda *args: []],
    ids=["named-kw", "params-only", "args-only"],
)
def test_option_callback_signature_is_checked_at_declaration(options):
    with pytest.raises(TypeError, match="^Signature of callback function '<lambda>' in field 'Fruit' should be of "
                                        r"format func\(\.\.\., \*\*kwargs\)$"):
        OptionField("Fruit", options)


# --- Constraint violations


@pytest.mark.parametrize(
    "make, stored, violated",
    [
        (lambda o: OptionField("F", o), "apple", False),
        (lambda o: OptionField("F", o), "plum", True),
        (lambda o: OptionField("F", o), "pear", True),  # hidden by its own visibility
        (lambda o: OptionField("F", o), None, False),
        (lambda o: AutocompleteField("F", o), [], False),
        (lambda o: MultiSelectField("F", o), ["apple"], False),
        (lambda o: MultiSelectField("F", o), ["apple", "plum"], True),
        (lambda o: MultiSelectField("F", o), ["apple", "pear"], True),
    ],
)
def test_stored_value_outside_the_visible_options(make, stored, violated):
    field = make(["apple", OptionListElement("pear", visible=False)])
    state = field._generate("f", Munch(f=stored), **ENTITY)
    assert state["constraint_violations"] == ([{"label": "F", "parametrization_path": "f"}] if violated else [])


def test_no_value_at_the_path_is_no_violation():
    state = OptionField("F", ["apple"])._generate("f", Munch(other=1), **ENTITY)
    assert state["constraint_violations"] == []


@pytest.mark.parametrize("stored, violated", [("apple", True), (0, True), (None, False), ([], False)])
def test_any_value_violates_when_no_option_is_visible(stored, violated):
    field = OptionField("F", [OptionListElement("apple", visible=False)])
    assert bool(field._generate("f", Munch(f=stored), **ENTITY)["constraint_violations"]) is violated


def test_own_name_is_where_the_value_is_read():
    field = OptionField("F", ["apple"], name="elsewhere")
    options, record, violated = field._handle_options_constraint(
        Munch(f="apple", elsewhere="plum"), entity_id=1, entity_name="e", param_path="elsewhere")
    assert (record, violated) == (None, True)
    state = field._generate("tab.f", Munch(f="apple", elsewhere="plum"), **ENTITY)
    assert state["parametrization"]["name"] == "elsewhere"
    assert state["constraint_violations"] == [{"label": "F", "parametrization_path": "tab.f"}]


def test_inside_a_dynamic_array_nothing_is_reported_at_top_level():
    field = OptionField("F", raising(UserError("no options")))
    state = field._generate("f", Munch(rows=[{"f": "plum"}]), dynamic_array_name="rows", **ENTITY)
    assert state["parametrization"]["callback_exceptions"] == [{"origin": "options", "message": "no options"}]
    assert state["callback_exceptions"] == [] and state["constraint_violations"] == []


def test_options_are_sanitised_on_every_request():
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")
        field = OptionField("F", [1, "a"])
    with pytest.warns(UserWarning, match="^Mixed types are used in selection field F: "):
        field._generate("f", Munch(f=None), **ENTITY)


# --- Value checks


REFUSED = [
    (OptionField, None, "OptionField value None is not a string but <class 'NoneType'>"),
    (OptionField, ["apple"], "OptionField value ['apple'] is not a string but <class 'list'>"),
    (OptionField, "plum", "OptionField value plum is not a valid option"),
    (AutocompleteField, "pear", "OptionField value pear is not a visible option"),
    (MultiSelectField, "apple", "Multiple select value apple is not a list but <class 'str'>"),
    (MultiSelectField, None, "Multiple select value None is not a list but <class 'NoneType'>"),
    (MultiSelectField, ["apple", "plum"], "OptionField value plum is not a valid option"),
    (MultiSelectField, ["pear"], "OptionField value pear is not a visible option"),
    (MultiSelectField, [None], "OptionField value None is not a string but <class 'NoneType'>"),
]


@pytest.mark.parametrize("cls, value, message", REFUSED)
def test_value_check_refusals(cls, value, message):
    field = cls("F", ["apple", OptionListElement("pear", visible=False)])
    with pytest.raises(ValueError) as refused:
        field._specific_validation(value, Munch())
    assert str(refused.value) == message


@pytest.mark.parametrize("cls, options, value", [
    (OptionField, ["apple"], "apple"),
    (OptionField, [1, 2.5], True),
    (OptionField, [1, 2.5], 1.0),
    (AutocompleteField, [1, 2.5], 2.5),
    (MultiSelectField, ["apple"], []),
    (MultiSelectField, [1, 2.5], [2.5, 1]),
])
def test_value_check_accepts(cls, options, value):
    assert cls("F", options)._specific_validation(value) is None


def test_visible_field_left_empty_fails_validation():
    field = OptionField("F", ["apple"])
    with pytest.raises(ValueError, match="^OptionField value None is not a string"):
        field._validate("f", Munch(f=None), {})
    assert field._validate("f", Munch(f="apple"), {}) == {"f": "apple"}


def ripe_options(params, **kwargs):
    return ["apple", "pear"] if params["ripe"] else ["apple"]


@pytest.mark.parametrize("cls, value, ripe, refused", [
    (OptionField, "pear", True, None),
    (OptionField, "pear", False, "OptionField value pear is not a valid option"),
    (MultiSelectField, ["apple", "pear"], True, None),
    (MultiSelectField, ["apple", "pear"], False, "OptionField value pear is not a valid option"),
])
def test_callback_options_validate_against_the_same_params(cls, value, ripe, refused):
    field = cls("F", ripe_options)
    params = Munch(f=value, ripe=ripe)
    if refused is None:
        assert field._validate("f", params, {}) == {"f": value}
    else:
        with pytest.raises(ValueError) as caught:
            field._validate("f", params, {})
        assert str(caught.value) == refused


def test_callback_options_are_asked_with_the_validation_identity():
    seen = []

    def options(**kwargs):
        seen.append((kwargs["entity_id"], kwargs["entity_name"]))
        return ["a"]

    MultiSelectField("F", options)._specific_validation(["a", "a"], Munch())
    assert seen == [(1, "entity")]


@pytest.mark.parametrize("options, error", [
    (raising(UserError("no options")), UserError),
    (returning(None), TypeError),
    (returning(("a",)), TypeError),
])
def test_failing_option_callback_fails_validation(options, error):
    with pytest.raises(error):
        OptionField("F", options)._specific_validation("a", Munch())


# --- Option list elements


def test_option_serialises_its_visibility_per_params():
    option = OptionListElement("pear", "Pear", visible=IsTrue(Lookup("ripe")))
    assert option._serialize(Munch(ripe=True)) == {"label": "Pear", "value": "pear", "visible": True}
    assert list(option._serialize(Munch(ripe=False))) == ["label", "value", "visible"]
    assert option._serialize(Munch(ripe=False))["visible"] is False
    assert option._is_visible(Munch(ripe=True)) is True


def test_option_visibility_callback_gets_the_placeholder_identity():
    seen = []

    def shown(**kwargs):
        seen.append(kwargs)
        return False

    params = Munch(a=1)
    assert OptionListElement(33, visible=shown)._serialize(params) == {"label": "33", "value": 33, "visible": False}
    assert seen == [{"params": params, "entity_id": 1, "entity_name": "entity"}]


@pytest.mark.parametrize("call, argument", [
    (lambda: OptionField("F", ["a"])._generate_entity_type(["f"]), "name"),
    (lambda: AutocompleteField("F", ["a"])._generate("f", Munch(f=None), dynamic_array_name=0, **ENTITY),
     "dynamic_array_name"),
    (lambda: MultiSelectField("F", ["a"])._handle_options_constraint(Munch(), entity_id=1, entity_name="e",
                                                                     param_path=("f",)), "param_path"),
    (lambda: OptionListElement("a", label=1), "label"),
])
def test_text_arguments_are_refused(call, argument):
    with pytest.raises(TypeError, match=rf"^Argument '{argument}' has incorrect type \(expected str, got"):
        call()
