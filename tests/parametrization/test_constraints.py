"""Constraint expressions evaluated over the params of a request, as the form evaluates them."""
import math
import warnings

import numpy as np
import pytest
from munch import Munch

from tessam import parametrization as p
from tessam.errors import _ParamNotFoundError
from tessam.parametrization import (
    And, DynamicArrayConstraint, FunctionLookup, IsEqual, IsFalse, IsNotEqual, IsNotNone, IsTrue, Lookup, Not, Or,
    RowLookup,
)


@pytest.fixture
def params():
    return Munch(
        on=True, off=False, count=5, ratio=5.0, sum=0.1 + 0.2, nan=math.nan, text="field_1", empty="", nothing=None,
        one=1, zero=0, np_float=np.float64(0.3), np_true=np.bool_(True), field_1=3,
        section=Munch(depth=2.5, flag=True), **{"dotted.key": "top"},
    )


def multiply(a, b=10):
    return a * b


def collect(a, b=None, c=None):
    return a, b, c


class Answer:
    """A value whose equality is not a bool."""

    def __eq__(self, other):
        return "yes"


@pytest.fixture
def no_warnings():
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        yield


# --- Lookups

@pytest.mark.parametrize(
    "target, expected",
    [("count", 5), ("section.depth", 2.5), ("section", Munch(depth=2.5, flag=True)), ("nothing", None),
     ("dotted.key", "top")],
)
def test_lookup_reads_the_value_at_its_path(params, target, expected, no_warnings):
    assert Lookup(target)._evaluate(params) == expected
    assert RowLookup(target)._evaluate(params) == expected


@pytest.mark.parametrize("lookup", [Lookup, RowLookup])
@pytest.mark.parametrize("target", ["absent", "section.absent", "absent.deeper"])
def test_lookup_of_an_absent_path_raises_with_the_whole_path(params, lookup, target):
    with pytest.raises(_ParamNotFoundError) as caught:
        lookup(target)._evaluate(params)
    assert caught.value._key == target


def test_lookup_through_a_value_that_is_no_mapping_fails_as_indexing_does(params):
    with pytest.raises(TypeError):
        Lookup("count.deeper")._evaluate(params)


def test_row_lookup_takes_its_row_by_its_own_name():
    assert RowLookup("x")._evaluate(row_params={"x": 4}) == 4


def test_expressions_show_their_text_form():
    assert repr(Lookup("field_1")) == "Lookup('field_1')" and str(RowLookup("x")) == "RowLookup('x')"
    assert repr(FunctionLookup(multiply, Lookup("a"), 3)) == "FunctionLookup(multiply, ...)"
    assert repr(DynamicArrayConstraint("array_name", Lookup("$row.x"))) == "DynamicArrayConstraint('array_name', ...)"
    assert repr(DynamicArrayConstraint(None, Lookup("$row.x"))) == "DynamicArrayConstraint('None', ...)"


# --- FunctionLookup

@pytest.mark.parametrize(
    "lookup, expected",
    [
        (FunctionLookup(multiply, Lookup("field_1"), Lookup("count")), 15),
        (FunctionLookup(multiply, Lookup("field_1")), 30),
        (FunctionLookup(multiply, 8, Lookup("count")), 40),
        (FunctionLookup(multiply, FunctionLookup(multiply, Lookup("count"), 2), 3), 30),
        (FunctionLookup(collect, IsTrue(Lookup("on")), None, [1]), (True, None, [1])),
        (FunctionLookup(multiply, 2, 3, b=100, unused="x"), 6),
    ],
)
def test_function_lookup_calls_the_function_with_evaluated_arguments(params, lookup, expected, no_warnings):
    assert lookup._evaluate(params) == expected


def test_function_lookup_hands_row_constraints_over_as_objects(params, no_warnings):
    row, array = RowLookup("x"), DynamicArrayConstraint("rows", Lookup("$row.x"))
    result = FunctionLookup(collect, row, array)._evaluate(params)
    assert result[0] is row and result[1] is array


def test_function_lookup_passes_a_text_naming_a_param_as_the_text(params):
    with pytest.warns(UserWarning) as seen:
        assert FunctionLookup(collect, "count", "absent")._evaluate(params) == ("count", "absent", None)
    assert [str(w.message) for w in seen] == [
        "Operand 'count' is found in the params. Did you mean to use Lookup('count') instead?"]


def test_function_lookup_lets_failures_through(params):
    def fail(a):
        raise ValueError("broken")

    with pytest.raises(ValueError, match="broken"):
        FunctionLookup(fail, 1)._evaluate(params)
    with pytest.raises(_ParamNotFoundError):
        FunctionLookup(fail, Lookup("absent"))._evaluate(params)


# --- _check_string_in_params

def test_check_string_warns_for_each_text_that_names_a_param(params):
    with pytest.warns(UserWarning) as seen:
        assert p._check_string_in_params(params, "absent", 5, None, Lookup("count"), "section.depth") is None
    assert [str(w.message) for w in seen] == [
        "Operand 'section.depth' is found in the params. Did you mean to use Lookup('section.depth') instead?"]
    assert seen[0].category is UserWarning


def test_check_string_lets_other_read_failures_through(params):
    with pytest.raises(TypeError):
        p._check_string_in_params(params, "count.deeper")


# --- And, Or, Not

@pytest.mark.parametrize(
    "operator, expected",
    [
        (And(Lookup("on"), True, IsEqual(Lookup("count"), 5)), True),
        (And(Lookup("on"), Lookup("off")), False),
        (And(False, Lookup("on")), False),
        (Or(Lookup("off"), False), False),
        (Or(Lookup("off"), Lookup("section.flag")), True),
        (Or(True, Lookup("off")), True),
        (Not(Lookup("off")), True),
        (Not(True), False),
        (Not(Not(And(Lookup("on"), Or(False, IsTrue(Lookup("on")))))), True),
    ],
)
def test_boolean_operators(params, operator, expected, no_warnings):
    result = operator._evaluate(params)
    assert result is expected


@pytest.mark.parametrize("operator, expected", [(And(), True), (Or(), False)])
def test_operators_without_operands_read_nothing(operator, expected):
    assert operator._evaluate(None) is expected


@pytest.mark.parametrize(
    "make", [lambda o: And(Lookup("off"), o), lambda o: Or(Lookup("on"), o), lambda o: Not(o)])
def test_every_operand_is_evaluated_even_once_the_result_is_settled(params, make):
    with pytest.raises(_ParamNotFoundError) as caught:
        make(Lookup("absent"))._evaluate(params)
    assert caught.value._key == "absent"


@pytest.mark.parametrize("target", ["count", "nothing", "text", "np_true", "one"])
@pytest.mark.parametrize("make", [lambda o: And(True, o), lambda o: Or(False, o), Not])
def test_an_operand_that_is_no_bool_raises_type_error_carrying_it(params, make, target):
    operand = Lookup(target)
    with pytest.raises(TypeError) as caught:
        make(operand)._evaluate(params)
    assert caught.value.args == (operand,)


# --- IsEqual and its subclasses

@pytest.mark.parametrize(
    "operator, expected",
    [
        (IsEqual(Lookup("count"), 5), True),
        (IsEqual(Lookup("ratio"), 5), False),
        (IsEqual(Lookup("sum"), 0.3), True),
        (IsEqual(0.1 + 0.2, 0.3), True),
        (IsEqual(1.0, 1.0 + 1e-6), True),
        (IsEqual(1.0, 1.001), False),
        (IsEqual(Lookup("nan"), math.nan), False),
        (IsEqual(True, 1), False),
        (IsEqual(Lookup("np_float"), 0.3), False),
        (IsEqual(FunctionLookup(multiply, 5, 1), 5), False),
        (IsEqual(Lookup("on"), IsTrue(Lookup("on"))), True),
        (IsEqual(Lookup("section"), {"depth": 2.5, "flag": True}), False),
        (IsEqual(Lookup("nothing"), None), True),
        (IsNotEqual(Lookup("count"), 5), False),
        (IsNotEqual(Lookup("ratio"), 5), True),
        (IsTrue(Lookup("one")), False),
        (IsTrue(Lookup("on")), True),
        (IsFalse(Lookup("off")), True),
        (IsFalse(Lookup("zero")), False),
        (IsNotNone(Lookup("nothing")), False),
        (IsNotNone(Lookup("zero")), True),
        (IsNotNone(Lookup("empty")), True),
    ],
)
def test_comparisons(params, operator, expected, no_warnings):
    assert operator._evaluate(params) is expected


def test_is_equal_gives_the_comparison_as_it_comes_and_is_not_equal_a_bool(params):
    assert IsEqual(Answer(), Answer())._evaluate(params) == "yes"
    assert IsNotEqual(Answer(), Answer())._evaluate(params) is False


def test_is_equal_warns_for_a_text_naming_a_param_and_compares_the_text(params):
    with pytest.warns(UserWarning) as seen:
        assert IsEqual(Lookup("text"), "field_1")._evaluate(params) is True
    assert [str(w.message) for w in seen] == [
        "Operand 'field_1' is found in the params. Did you mean to use Lookup('field_1') instead?"]


def test_comparisons_let_a_missing_target_through(params):
    with pytest.raises(_ParamNotFoundError):
        IsNotNone(Lookup("absent"))._evaluate(params)


def test_evaluation_changes_no_expression(params):
    operator = And(IsEqual(Lookup("count"), 5), Not(Lookup("off")))
    before = (operator._operands, vars(operator._operands[0]).copy())
    assert operator._evaluate(params) is True and operator._evaluate(params) is True
    assert (operator._operands, vars(operator._operands[0])) == before


# --- DynamicArrayConstraint

@pytest.fixture
def rows():
    return Munch(on=True, array_name=[Munch(param_x=True), Munch(param_x=False), Munch(param_x=True)])


@pytest.mark.parametrize(
    "operand, expected",
    [
        (IsTrue(Lookup("$row.param_x")), [True, False, True]),
        (Lookup("$row.param_x"), [True, False, True]),
        (Lookup("on"), [True, True, True]),
        (FunctionLookup(lambda x: "yes" if x else 0, Lookup("$row.param_x")), ["yes", 0, "yes"]),
    ],
)
def test_dynamic_array_constraint_evaluates_per_row(rows, operand, expected, no_warnings):
    assert DynamicArrayConstraint("array_name", operand)._evaluate(rows) == expected


@pytest.mark.parametrize("value, expected", [([], []), (None, True), ("text", True), ({"a": 1}, True)])
def test_dynamic_array_constraint_without_rows(value, expected):
    def never(x):
        raise AssertionError("evaluated")

    assert DynamicArrayConstraint("a.b", FunctionLookup(never, 1))._evaluate({"a": {"b": value}}) == expected


def test_dynamic_array_constraint_hides_a_param_named_row_and_leaves_the_params(rows):
    rows["$row"] = "top"
    before = dict(rows)
    assert DynamicArrayConstraint("array_name", Lookup("$row.param_x"))._evaluate(rows) == [True, False, True]
    assert rows == before and rows["$row"] == "top"


@pytest.mark.parametrize(
    "name, params, error",
    [
        ("absent", Munch(), _ParamNotFoundError),
        (None, Munch(), AttributeError),
        ("array_name", Munch(array_name=[{"x": 1}]), _ParamNotFoundError),
    ],
)
def test_dynamic_array_constraint_lets_failures_through(name, params, error):
    with pytest.raises(error) as caught:
        DynamicArrayConstraint(name, Lookup("$row.param_x"))._evaluate(params)
    if error is _ParamNotFoundError:
        assert caught.value._key == (name if name == "absent" else "$row.param_x")


def test_dynamic_array_constraint_needs_params_it_can_copy():
    class Rows:
        """A mapping only as far as reading a key goes."""

        def __getitem__(self, key):
            return {"array": [{"x": True}]}[key]

    with pytest.raises(TypeError, match="^'Rows' object is not a mapping$"):
        DynamicArrayConstraint("array", Lookup("$row.x"))._evaluate(Rows())
