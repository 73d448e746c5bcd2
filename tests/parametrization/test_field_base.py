"""The field base: visibility and bound evaluation for a request, and the validation step, through an app's field."""
import logging
import re
import warnings

import numpy as np
import pytest
from munch import Munch

from tessam import parametrization as p
from tessam.core import UserException
from tessam.errors import UserError, _ParamNotFoundError
from tessam.parametrization import DynamicArrayConstraint, Field, FunctionLookup, IsTrue, Lookup, RowLookup

ENTITY = dict(entity_id=7, entity_name="my entity")
VALIDATION = dict(entity_id=1, entity_name="entity")


class AppField(Field):
    """An app's own field that provides every abstract member and notes what it is asked to check."""

    _type = "app_field"

    def __init__(self, ui_name="App field", **kwargs):
        super().__init__(ui_name=ui_name, **kwargs)
        self.checked = []

    def _specific_validation(self, value, params):
        self.checked.append((value, params))
        if value == "bad":
            raise ValueError("The value is bad")

    def _generate_entity_type(self, name):
        return super()._generate_entity_type(name)

    def _generate(self, name, params, *, entity_id, entity_name, dynamic_array_name=None):
        return super()._generate(name, params, entity_id=entity_id, entity_name=entity_name,
                                 dynamic_array_name=dynamic_array_name)


class Answer:
    """A value whose equality is not a bool."""

    def __eq__(self, other):
        return "yes"


def returning(value, name="rule"):
    def rule(**kwargs):
        return value

    rule.__name__ = name
    return rule


def raising(error):
    def rule(params, **kwargs):
        raise error

    return rule


@pytest.fixture
def no_warnings():
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        yield


def messages(seen):
    assert all(w.category is UserWarning for w in seen)
    return [str(w.message) for w in seen]


def not_boolean(text):
    return (f"Operand '{text}' that is used to set visibility of an input field does not evaluate to a boolean, "
            "please check your logic. Visibility will be set to True.")


def not_booleans(text):
    return (f"Operand '{text}' that is used to set visibility of an input field does not evaluate to a list of "
            "booleans, please check your logic. Visibility will be set to True.")


def not_number(text):
    return (f"Operand '{text}' that is used to set the min / max of an input field does not evaluate to a number, "
            "please check your logic. Boundary will be set to None.")


def not_numbers(text):
    return (f"Operand '{text}' that is used to set the min / max of an input field does not evaluate to a list of "
            "numbers, please check your logic. Boundary will be set to None.")


# --- The constructor and the abstract members

def test_constructor_keeps_every_argument():
    rule = returning(True)
    field = AppField("Label", name="a.b", prefix="EUR", suffix="m", default=3, flex=50, visible=rule,
                     description="x" * 200)
    assert [getattr(field, "_" + n) for n in ("ui_name", "name", "prefix", "suffix", "default", "flex", "visible")] \
        == ["Label", "a.b", "EUR", "m", 3, 50, rule]
    assert field._description == "x" * 200
    plain = AppField()
    assert [getattr(plain, "_" + n) for n in ("name", "prefix", "suffix", "default", "flex", "description")] \
        == [None] * 6
    assert plain._visible is True


@pytest.mark.parametrize(
    "kwargs, error, message",
    [
        (dict(ui_name=None, description="x" * 201), ValueError,
         "The 'description' in field 'None' exceeds the maximum number of characters (201 / 200)"),
        (dict(ui_name=None, visible=lambda params: True), TypeError,
         "Signature of callback function '<lambda>' in field 'None' should be of format func(..., **kwargs)"),
        (dict(visible=type("Rule", (), {"__call__": lambda self, params: True, "__name__": "rule"})()), TypeError,
         "Signature of callback function 'rule' in field 'App field' should be of format func(..., **kwargs)"),
    ],
)
def test_constructor_refusals(kwargs, error, message):
    with pytest.raises(error, match=f"^{re.escape(message)}$"):
        AppField(**kwargs)


def test_a_callback_without_a_signature_fails_as_taking_it_fails():
    with pytest.raises(ValueError, match="no signature found"):
        AppField(visible=max)


@pytest.mark.parametrize(
    "call, argument",
    [
        (lambda f: f._generate_entity_type(5), "name"),
        (lambda f: f._generate(5, Munch(), **ENTITY), "name"),
        (lambda f: f._generate("n", Munch(), entity_id=1, entity_name=5), "entity_name"),
        (lambda f: f._generate("n", Munch(), **ENTITY, dynamic_array_name=5), "dynamic_array_name"),
    ],
)
def test_abstract_members_check_their_text_arguments(call, argument):
    with pytest.raises(TypeError, match=f"^Argument '{argument}' has incorrect type \\(expected str, got int\\)$"):
        call(AppField())


def test_abstract_members_do_nothing_else():
    field = AppField()
    assert field._generate_entity_type("n") is None
    assert field._generate("n", Munch(), **ENTITY, dynamic_array_name="arr") is None
    assert Field._specific_validation(field, object(), None) is None


# --- One visibility rule against one mapping

@pytest.mark.parametrize("visible", [True, False])
def test_a_fixed_visibility_is_itself(visible, no_warnings):
    assert Field._get_valid_visible_evaluation(visible, None, **ENTITY) is visible
    assert Field._get_visibility(visible, None, None, **ENTITY) is visible
    assert Field._get_visibility(visible, Munch(arr=[{}, {}, {}]), "arr", **ENTITY) == [visible] * 3


@pytest.mark.parametrize(
    "rule, params, expected",
    [
        (Lookup("flag"), Munch(flag=False), False),
        (Lookup("section.flag"), Munch(section=Munch(flag=True)), True),
        (IsTrue(Lookup("n")), Munch(n=1), False),
        (returning([]), Munch(), []),
        (returning([True, False]), Munch(), [True, False]),
        (FunctionLookup(lambda a: [a, not a], Lookup("flag")), Munch(flag=True), [True, False]),
    ],
)
def test_rules_that_give_a_visibility(rule, params, expected, no_warnings):
    assert Field._get_valid_visible_evaluation(rule, params, **ENTITY) == expected


@pytest.mark.parametrize(
    "rule, params, expected, warning",
    [
        (Lookup("field_1"), Munch(field_1="text"), True, not_boolean("Lookup('field_1')")),
        (Lookup("section.flag"), Munch(section=Munch()), True,
         "Operand 'Lookup(section.flag)' that is used to set visibility of an input field points to a target which "
         "cannot be found in the parametrization, please check your logic. Visibility will be set to True."),
        (returning(1), Munch(), True, not_boolean),
        (returning(np.bool_(True)), Munch(), True, not_boolean),
        (returning(None), Munch(), True, not_boolean),
        (returning([True, 0]), Munch(), [True, True], not_booleans),
        (returning([None]), Munch(), [True], not_booleans),
        (raising(TypeError("wrong")), Munch(), True, not_boolean),
        (p.And(Lookup("n")), Munch(n=5), True, not_boolean),
        (p.IsEqual(Answer(), Answer()), Munch(), True, not_boolean),
    ],
)
def test_rules_that_give_no_visibility_warn_and_fall_back(rule, params, expected, warning):
    text = warning if isinstance(warning, str) else warning(str(rule))
    with pytest.warns(UserWarning) as seen:
        assert Field._get_valid_visible_evaluation(rule, params, **ENTITY) == expected
    assert messages(seen) == [text]


@pytest.mark.parametrize(
    "rule, error",
    [(None, AttributeError), (1, AttributeError), (raising(ValueError("broken")), ValueError),
     (raising(UserError("shown")), UserError), (FunctionLookup(lambda: 1 / 0), ZeroDivisionError)],
)
def test_other_failures_of_a_rule_propagate(rule, error, no_warnings):
    with pytest.raises(error):
        Field._get_valid_visible_evaluation(rule, Munch(), **ENTITY)


def test_callbacks_get_the_params_and_the_entity_as_keywords_only(no_warnings):
    calls = []

    def recording(value):
        def rule(*args, **kwargs):
            calls.append((args, list(kwargs.items())))
            return value

        return rule

    params = Munch(a=1)
    assert Field._get_valid_visible_evaluation(recording(False), params, **ENTITY) is False
    assert Field._get_valid_min_max_evaluation(recording(1.5), params, **ENTITY) == 1.5
    expected = ((), [("params", params), ("entity_id", 7), ("entity_name", "my entity")])
    assert calls == [expected, expected] and calls[0][1][0][1] is params


# --- Visibility outside and inside a dynamic array

@pytest.mark.parametrize(
    "rule, text",
    [(RowLookup("x"), "RowLookup('x')"),
     (DynamicArrayConstraint("arr", Lookup("$row.x")), "DynamicArrayConstraint('arr', ...)")],
)
def test_row_rules_outside_a_dynamic_array_are_ignored(rule, text):
    with pytest.warns(UserWarning) as seen:
        assert Field._get_visibility(rule, Munch(x=False, arr=[]), None, **ENTITY) is True
    assert messages(seen) == [
        f"Operand {text} is used on a field which is not part of a dynamic array. Constraint is ignored and "
        "visibility will be set to True."]


@pytest.fixture
def three_rows():
    return Munch(flag=False, two=[{"x": True}, {"x": False}],
                 arr=[Munch(x=True, show=True), Munch(x=False, show=False), Munch(x=True)])


@pytest.mark.parametrize(
    "rule, expected",
    [
        (DynamicArrayConstraint("arr", IsTrue(Lookup("$row.x"))), [True, False, True]),
        (Lookup("flag"), [False, False, False]),
        (returning([False, True, False]), [False, True, False]),
        (RowLookup("x"), [True, False, True]),
    ],
)
def test_a_column_gets_one_visibility_per_row(three_rows, rule, expected, no_warnings):
    assert Field._get_visibility(rule, three_rows, "arr", **ENTITY) == expected


def test_a_column_keeps_a_list_of_the_right_length():
    result = [True, False, True]
    assert Field._get_visibility(returning(result), Munch(arr=[1, 2, 3]), "arr", **ENTITY) is result


def test_a_row_lookup_is_evaluated_once_per_row(no_warnings):
    rows = Munch(arr=[{"show": True}, {"show": False}])
    assert Field._get_visibility(RowLookup("show"), rows, "arr", **ENTITY) == [True, False]


def test_a_row_lookup_missing_in_one_row_falls_back_there(three_rows):
    with pytest.warns(UserWarning) as seen:
        assert Field._get_visibility(RowLookup("show"), three_rows, "arr", **ENTITY) == [True, False, True]
    assert messages(seen) == [
        "Operand 'Lookup(show)' that is used to set visibility of an input field points to a target which cannot be "
        "found in the parametrization, please check your logic. Visibility will be set to True."]


@pytest.mark.parametrize(
    "rule, warning",
    [
        (returning([True, False], "show_row"),
         "Callback function 'show_row' used to set the visibility of a field within a dynamic array does not "
         "evaluate to the correct amount of rows. Constraint is ignored and will be set to True for each row."),
        (DynamicArrayConstraint("two", Lookup("$row.x")),
         "Operand DynamicArrayConstraint('two', ...) that is used to set the visibility of a field within a dynamic "
         "array does not evaluate to the correct amount of rows. Constraint is ignored and will be set to True for "
         "each row."),
    ],
)
def test_a_column_rule_with_the_wrong_row_count_is_ignored(three_rows, rule, warning):
    with pytest.warns(UserWarning) as seen:
        assert Field._get_visibility(rule, three_rows, "arr", **ENTITY) == [True, True, True]
    assert messages(seen) == [warning]


def test_a_column_of_an_array_without_rows(no_warnings):
    assert Field._get_visibility(returning(False), Munch(arr=None), "arr", **ENTITY) == []
    assert Field._get_visibility(returning(False), Munch(arr=[]), "arr", **ENTITY) == []
    with pytest.raises(_ParamNotFoundError):
        Field._get_visibility(True, Munch(), "arr", **ENTITY)


# --- Visibility for a request: failures become exception records

def caught_records(caplog):
    return [r for r in caplog.records if r.name == "tessam.parametrization"]


@pytest.mark.parametrize(
    "error, message",
    [(UserError("Fill in the depth first"), "Fill in the depth first"),
     (UserException("Shown as well"), "Shown as well"), (ValueError("internal"), None), (KeyError("k"), None)],
)
def test_a_raising_callback_is_logged_and_handed_back(caplog, error, message):
    with caplog.at_level(logging.ERROR):
        result = Field._handle_visible_constraint(raising(error), Munch(), **ENTITY)
    assert result == (None, {"origin": "visible", "message": message}) and type(result) is tuple
    assert list(result[1]) == ["origin", "message"]
    [entry] = caught_records(caplog)
    assert entry.levelno == logging.ERROR and entry.getMessage() == ""
    assert entry.exc_info[1] is error and entry.exc_info[2] is not None


@pytest.mark.parametrize(
    "rule, params, dynamic_array_name",
    [(None, Munch(), None), (1, Munch(), None), (True, Munch(), "arr"), (returning(True), Munch(arr=5), "arr")],
)
def test_rules_that_cannot_run_give_an_anonymous_record(caplog, rule, params, dynamic_array_name, no_warnings):
    assert Field._handle_visible_constraint(rule, params, dynamic_array_name, **ENTITY) == (
        None, {"origin": "visible", "message": None})
    assert len(caught_records(caplog)) == 1


def test_expected_problems_are_warnings_not_records(caplog):
    with pytest.warns(UserWarning) as seen:
        assert Field._handle_visible_constraint(raising(TypeError("x")), Munch(), **ENTITY) == (True, None)
        assert Field._handle_visible_constraint(Lookup("absent"), Munch(), **ENTITY) == (True, None)
    assert len(seen) == 2 and caught_records(caplog) == []


def test_a_visibility_that_works_comes_with_no_record(no_warnings):
    rows = Munch(arr=[{"x": True}, {"x": False}])
    assert Field._handle_visible_constraint(RowLookup("x"), rows, "arr", **ENTITY) == ([True, False], None)
    assert Field._handle_visible_constraint(Lookup("arr"), Munch(arr=False), entity_id=None,
                                            entity_name=None) == (False, None)


def test_exceptions_that_are_no_errors_propagate():
    class Stop(BaseException):
        pass

    with pytest.raises(Stop):
        Field._handle_visible_constraint(raising(Stop()), Munch(), **ENTITY)


@pytest.mark.parametrize(
    "call, argument",
    [
        (lambda: Field._handle_visible_constraint(True, Munch(), 5, **ENTITY), "dynamic_array_name"),
        (lambda: Field._handle_visible_constraint(True, Munch(), entity_id=1, entity_name=5), "entity_name"),
        (lambda: Field._get_visibility(True, Munch(), None, entity_id=1, entity_name=b""), "entity_name"),
        (lambda: Field._get_valid_visible_evaluation(True, Munch(), entity_id=1, entity_name=5), "entity_name"),
        (lambda: Field._get_min_max(5, Munch(), 5, **ENTITY), "dynamic_array_name"),
        (lambda: Field._get_min_max(5, Munch(), entity_id=1, entity_name=5), "entity_name"),
        (lambda: Field._get_valid_min_max_evaluation(5, Munch(), entity_id=1, entity_name=5), "entity_name"),
    ],
)
def test_text_arguments_of_the_evaluations(call, argument):
    with pytest.raises(TypeError, match=f"^Argument '{argument}' has incorrect type"):
        call()


# --- Bounds

@pytest.mark.parametrize(
    "bound, params, expected",
    [
        (None, Munch(), None),
        (5, Munch(), 5),
        ("5", Munch(), "5"),
        (Lookup("depth"), Munch(depth=3.5), 3.5),
        (Lookup("depth"), Munch(depth=2), 2),
        (Lookup("depth"), Munch(depth=None), None),
        (returning([1, 2.5]), Munch(), [1, 2.5]),
        (returning([]), Munch(), []),
        (FunctionLookup(lambda a: a * 2, Lookup("depth")), Munch(depth=4), 8),
    ],
)
def test_bounds_outside_a_dynamic_array(bound, params, expected, no_warnings):
    assert Field._get_min_max(bound, params, **ENTITY) == expected


@pytest.mark.parametrize(
    "bound, params, expected, warning",
    [
        (Lookup("depth"), Munch(depth=True), None, not_number),
        (Lookup("depth"), Munch(depth="3"), None, not_number),
        (Lookup("depth"), Munch(depth=np.float64(3.0)), None, not_number),
        (Lookup("section.depth"), Munch(section=Munch()), None,
         "Operand 'section.depth' that is used to set the min / max of an input field points to a target which "
         "cannot be found in the parametrization, please check your logic. Boundary will be set to None."),
        (returning([1, None]), Munch(), [None, None], not_numbers),
        (returning((1, 2)), Munch(), None, not_number),
        (raising(TypeError("wrong")), Munch(), None, not_number),
        (RowLookup("m"), Munch(m=1), None,
         "Operand RowLookup('m') is used on a field which is not part of a dynamic array. Constraint is ignored and "
         "will be set to None."),
    ],
)
def test_bounds_that_are_no_numbers_warn_and_become_none(bound, params, expected, warning):
    text = warning if isinstance(warning, str) else warning(str(bound))
    with pytest.warns(UserWarning) as seen:
        assert Field._get_min_max(bound, params, **ENTITY) == expected
    assert messages(seen) == [text]


@pytest.mark.parametrize(
    "bound, error",
    [(raising(ValueError("broken")), ValueError), (raising(UserError("shown")), UserError),
     (FunctionLookup(lambda: 1 / 0), ZeroDivisionError)],
)
def test_other_failures_of_a_bound_propagate(bound, error, no_warnings):
    with pytest.raises(error):
        Field._get_min_max(bound, Munch(), **ENTITY)


def test_a_fixed_bound_is_not_checked():
    with pytest.raises(AttributeError):
        Field._get_valid_min_max_evaluation(5, Munch(), **ENTITY)


@pytest.fixture
def column():
    return Munch(pair=[1, 2], triple=[1, 2, 3], arr=[{"m": 1}, {"m": 2.5}, {}])


@pytest.mark.parametrize(
    "bound, expected",
    [
        (None, None),
        (5, 5),
        (Lookup("triple"), [1, 2, 3]),
        (FunctionLookup(lambda: [0.5, 1, 2]), [0.5, 1, 2]),
        (returning([3, 2, 1]), [3, 2, 1]),
        (returning(4.5), 4.5),
    ],
)
def test_bounds_of_a_column(column, bound, expected, no_warnings):
    assert Field._get_min_max(bound, column, "arr", **ENTITY) == expected


def test_a_row_lookup_bound_is_read_in_each_row(column):
    with pytest.warns(UserWarning) as seen:
        assert Field._get_min_max(RowLookup("m"), column, "arr", **ENTITY) == [1, 2.5, None]
    assert messages(seen) == [
        "Operand 'm' that is used to set the min / max of an input field points to a target which cannot be found in "
        "the parametrization, please check your logic. Boundary will be set to None."]


@pytest.mark.parametrize(
    "bound, expected, warning",
    [
        (Lookup("pair"), [1, 2],
         "Constraint 'Lookup('pair')' used to set the min or max of a field within a dynamic array does not evaluate "
         "to the correct amount of rows."),
        (returning([1, 2], "lower"), [None, None, None],
         "Callback function 'lower' used to set the min or max of a field within a dynamic array does not evaluate to "
         "the correct amount of rows. Constraint is ignored and will be set to None for each row."),
    ],
)
def test_a_column_bound_with_the_wrong_row_count(column, bound, expected, warning):
    with pytest.warns(UserWarning) as seen:
        assert Field._get_min_max(bound, column, "arr", **ENTITY) == expected
    assert messages(seen) == [warning]


def test_a_column_bound_needs_its_array_unless_there_is_none(no_warnings):
    assert Field._get_min_max(None, Munch(), "arr", **ENTITY) is None
    with pytest.raises(_ParamNotFoundError) as caught:
        Field._get_min_max(5, Munch(), "arr", **ENTITY)
    assert caught.value._key == "arr"


@pytest.mark.parametrize("bound", [RowLookup("m"), returning([1])])
def test_a_column_bound_over_rows_that_are_none_fails(bound):
    with pytest.raises(TypeError):
        Field._get_min_max(bound, Munch(arr=None), "arr", **ENTITY)


def test_a_column_fixed_bound_is_one_value_whatever_the_rows(no_warnings):
    assert Field._get_min_max(5, Munch(arr=None), "arr", **ENTITY) == 5
    assert Field._get_min_max(returning(2), Munch(arr=None), "arr", **ENTITY) == 2


# --- Validation

def test_a_hidden_field_is_not_read():
    field, valid = AppField(visible=False), {"kept": 1}
    assert field._validate("absent", Munch(), valid) is valid and valid == {"kept": 1}
    assert field.checked == []


@pytest.mark.parametrize(
    "name, path, params, value, expected",
    [
        ("x", None, Munch(x=3), 3, {"kept": 1, "x": 3}),
        ("section.x", None, Munch(section=Munch(x=None)), None, {"kept": 1, "section": {"x": None}}),
        ("x", "a.b", Munch(x=0, a=Munch(b="value")), "value", {"kept": 1, "a": {"b": "value"}}),
        ("x", "", Munch(x=0, **{"": 4}), 4, {"kept": 1, "": 4}),
    ],
)
def test_a_visible_field_is_read_checked_and_written(name, path, params, value, expected):
    field, valid = AppField(name=path), {"kept": 1}
    assert field._validate(name, params, valid) is valid
    assert valid == expected
    [(checked, given)] = field.checked
    assert checked == value and given is params


def test_validation_evaluates_the_rule_with_the_placeholder_identity():
    seen = []

    def rule(params, **kwargs):
        seen.append(kwargs)
        return params.show

    field = AppField(visible=rule)
    assert field._validate("x", Munch(show=False), {}) == {}
    assert field._validate("x", Munch(show=True, x=2), {}) == {"x": 2}
    assert seen == [VALIDATION, VALIDATION]


@pytest.mark.parametrize(
    "field, params, error",
    [
        (AppField(), Munch(), _ParamNotFoundError),
        (AppField(), Munch(x="bad"), ValueError),
        (AppField(visible=raising(UserError("shown"))), Munch(x=1), UserError),
        (AppField(visible=raising(ValueError("broken"))), Munch(x=1), ValueError),
    ],
)
def test_validation_refusals_propagate(field, params, error):
    valid = {"kept": 1}
    with pytest.raises(error):
        field._validate("x", params, valid)
    assert valid == {"kept": 1}


def test_validation_outside_an_array_ignores_a_row_rule():
    field = AppField(visible=DynamicArrayConstraint("arr", Lookup("$row.x")))
    with pytest.warns(UserWarning, match="is used on a field which is not part of a dynamic array"):
        assert field._validate("x", Munch(x=1), {}) == {"x": 1}


@pytest.fixture
def array():
    return Munch(arr=[Munch(x=1, on=True), Munch(x=2, on=False)])


@pytest.mark.parametrize("visible", [True, RowLookup("on"), DynamicArrayConstraint("arr", Lookup("$row.on"))])
def test_a_column_is_validated_row_by_row(array, visible, no_warnings):
    field, valid = AppField(visible=visible), {"kept": 1}
    assert field._validate("arr.x", array, valid, "arr") == [{"x": 1}, {"x": 2}]
    assert valid == {"kept": 1}
    assert field.checked == [(1, array.arr[0]), (2, array.arr[1])]
    assert all(given is row for (_, given), row in zip(field.checked, array.arr))


@pytest.mark.parametrize("rows", [[], None])
def test_a_column_of_an_array_without_rows_adds_nothing(rows, no_warnings):
    field, valid = AppField(), {"kept": 1}
    assert field._validate("arr.x", Munch(arr=rows), valid, "arr") is valid and valid == {"kept": 1}
    assert field.checked == []


@pytest.mark.parametrize(
    "params, error",
    [(Munch(arr=[{"x": 1}, {"y": 2}]), _ParamNotFoundError), (Munch(arr=[{"x": "bad"}]), ValueError),
     (Munch(), _ParamNotFoundError)],
)
def test_a_column_refusal_propagates(params, error):
    with pytest.raises(error):
        AppField()._validate("arr.x", params, {}, "arr")


# --- The same rules inside a form

def test_a_form_shows_and_takes_values_by_its_rules(caplog):
    def refuse(params, **kwargs):
        raise UserError("No access")

    class Form(p.Parametrization):
        tab = p.Tab("Tab")
        tab.on = p.BooleanField("On")
        tab.depth = p.NumberField("Depth", visible=IsTrue(Lookup("tab.on")))
        tab.note = p.TextField("Note", visible=refuse)
        layers = p.DynamicArray("Layers")
        layers.x = p.BooleanField("X")
        layers.y = p.NumberField("Y", visible=DynamicArrayConstraint("layers", IsTrue(Lookup("$row.x"))))

    params = Munch(tab=Munch(on=False, depth=3, note="n"), layers=[Munch(x=True, y=1), Munch(x=False, y=2)])
    state = Form()._generate(params, 1, "entity")
    tab, layers = state["parametrization"]
    assert [(item["name"], item["visible"]) for item in tab["content"]] == [
        ("tab.on", True), ("tab.depth", False), ("tab.note", None)]
    assert [(item["name"], item["visible"]) for item in layers["arrayItems"]] == [("x", [True, True]),
                                                                                  ("y", [True, False])]
    assert tab["content"][2]["callback_exceptions"] == [{"origin": "visible", "message": "No access"}]
    assert state["callback_exceptions"] == [{"label": "Note", "parametrization_path": "tab.note",
                                             "message": "No access"}]
    assert [r.exc_info[1].args for r in caught_records(caplog)] == [("No access",)]

    # While values are validated a failing rule is no record: it stops the validation.
    with pytest.raises(UserError, match="No access"):
        Form()._create_valid_params(dict(params))


def test_a_form_takes_the_values_its_rules_show():
    class Form(p.Parametrization):
        tab = p.Tab("Tab")
        tab.on = p.BooleanField("On")
        tab.depth = p.NumberField("Depth", visible=IsTrue(Lookup("tab.on")))
        layers = p.DynamicArray("Layers")
        layers.x = p.BooleanField("X")
        layers.y = p.NumberField("Y", visible=DynamicArrayConstraint("layers", IsTrue(Lookup("$row.x"))))

    params = {"tab": Munch(on=False, depth=3), "layers": [Munch(x=True, y=1), Munch(x=False, y=2)]}
    assert Form()._create_valid_params(params) == {"tab": {"on": False},
                                                   "layers": [{"x": True, "y": 1}, {"x": False, "y": 2}]}
    params["tab"].on = True
    assert Form()._create_valid_params(params)["tab"] == {"on": True, "depth": 3}
