import json
from collections import OrderedDict
from unittest.mock import MagicMock

import pytest

from tessam import views
from tessam.views import (DataGroup, DataItem, DataResult, PlotlyAndDataResult, PlotlyResult, Summary, SummaryItem,
                          _DataSubResult, _PlotlySubResult, _SubResult, _ViewResult)


class Part(_SubResult):
    """A part that records what is asked of it."""

    def __init__(self, log, name, value=None, error=None):
        self.log, self.name, self.value, self.error = log, name, value, error

    def _serialize(self):
        self.log.append(("serialize", self.name))
        return self.value

    def _validate(self, summary, method_name):
        self.log.append(("validate", self.name, summary, method_name))
        if self.error:
            raise self.error


def result_of(parts):
    """A view result of the given parts, counting how often its parts are read."""

    class Result(_ViewResult):
        _view_type_name = "custom"
        reads = 0

        def __init__(self):
            super().__init__(version=1)

        @property
        def _sub_results(self):
            type(self).reads += 1
            return parts

    return Result()


def nested(depth):
    """A group whose first item nests `depth` levels of groups in all."""
    group = DataGroup(DataItem("leaf", 1))
    for level in range(depth - 1):
        group = DataGroup(DataItem(f"level {level}", 1, subgroup=group))
    return group


# --- The view result document


def test_data_result_document():
    group = DataGroup(force=DataItem("Force", 12.5, suffix="kN"))
    document = DataResult(group)._serialize()
    assert list(document) == ["view_type", "version", "status", "error_message", "data"]
    assert document == {"view_type": "data", "version": 1, "status": "success", "error_message": "",
                        "data": group._serialize()}


def test_result_without_data_part_gets_empty_data_last():
    log = []
    document = result_of({"extra": Part(log, "extra", {"a": 1})})._serialize()
    assert list(document) == ["view_type", "version", "status", "error_message", "extra", "data"]
    assert document["extra"] == {"a": 1} and document["data"] == []


def test_data_part_keeps_its_place_among_the_parts():
    log = []
    parts = {"first": Part(log, "first", 1), "data": Part(log, "data", ["d"]), "last": Part(log, "last", 2)}
    document = result_of(parts)._serialize()
    assert list(document)[4:] == ["first", "data", "last"] and document["data"] == ["d"]
    assert log == [("serialize", "first"), ("serialize", "data"), ("serialize", "last")]


def test_document_keys_are_refused_as_part_keys_before_any_part_is_serialised():
    log = []
    result = result_of({"status": Part(log, "status"), "version": Part(log, "version")})
    with pytest.raises(KeyError) as raised:
        result._serialize()
    assert raised.value.args == ("Not allowed to use version for subview",)
    assert log == []


def test_every_serialisation_is_new_and_reads_the_parts_again():
    log = []
    result = result_of({"extra": Part(log, "extra", [])})
    first, second = result._serialize(), result._serialize()
    assert first == second and first is not second
    assert log == [("serialize", "extra")] * 2
    assert type(result).reads == 10  # the four key checks and the parts, each time


def test_a_failing_part_gives_no_document():
    class Failing(_SubResult):
        def _serialize(self):
            raise LookupError("part failed")

    with pytest.raises(LookupError, match="^part failed$"):
        result_of({"extra": Failing()})._serialize()


def test_validation_passes_summary_and_name_to_every_part_until_one_fails():
    log, summary = [], Summary()
    parts = {"a": Part(log, "a"), "b": Part(log, "b", error=RuntimeError("b")), "c": Part(log, "c")}
    with pytest.raises(RuntimeError, match="^b$"):
        result_of(parts)._validate(summary, "get_view")
    assert log == [("validate", "a", summary, "get_view"), ("validate", "b", summary, "get_view")]


def test_validation_checks_the_method_name_before_looking_at_parts():
    result = result_of({})
    with pytest.raises(TypeError, match=r"^Argument 'method_name' has incorrect type \(expected str, got int\)$"):
        result._validate(Summary(), 42)
    assert type(result).reads == 0
    assert result._validate(Summary(), None) is None and type(result).reads == 1


def test_parts_are_built_anew_on_every_read():
    result = DataResult(DataGroup())
    first, second = result._sub_results["data"], result._sub_results["data"]
    assert first is not second and first.data is second.data is result.data


# --- The data part


@pytest.mark.parametrize(
    "group, depth",
    [(DataGroup(), 1), (DataGroup(DataItem("a", 1), DataItem("b", 2)), 1),
     (DataGroup(DataItem("a", 1, subgroup=DataGroup())), 1),
     (DataGroup(*[DataItem(f"a{i}", 1, subgroup=DataGroup(DataItem("b", 2))) for i in range(5)]), 2),
     (nested(2), 2), (nested(3), 3), (nested(4), 4)],
)
def test_data_depth(group, depth):
    assert _DataSubResult._get_maximum_data_depth(group) == depth


@pytest.mark.parametrize("current, maximum, expected", [(1, 1, 2), (3, 1, 4), (1, 5, 5), (2, 3, 3)])
def test_data_depth_from_a_given_level(current, maximum, expected):
    assert _DataSubResult._get_maximum_data_depth(nested(2), current_depth=current, max_depth=maximum) == expected


def test_three_levels_serialise_and_four_do_not():
    assert _DataSubResult(nested(3))._serialize() == nested(3)._serialize()
    with pytest.raises(ValueError, match="^Data is not allowed to have more than 3 levels of depth. Currently: 4$"):
        DataResult(nested(4))._serialize()


def test_empty_data_result_document_has_empty_data():
    assert DataResult(DataGroup())._serialize()["data"] == []


@pytest.mark.parametrize("value, message", [((), "Expected list, got tuple"),
                                            (OrderedDict(), "Expected list, got collections.OrderedDict")])
def test_data_part_result_must_be_exactly_a_list(value, message):
    class Odd(DataGroup):
        def _serialize(self):
            return value

    with pytest.raises(TypeError, match=f"^{message}$"):
        _DataSubResult(Odd())._serialize()


def test_data_part_of_no_group():
    with pytest.raises(AttributeError):
        _DataSubResult(None)._serialize()


@pytest.fixture
def data():
    return DataGroup(
        total=DataItem("Total", 10.0, suffix="kN", subgroup=DataGroup(part=DataItem("Part", 4.0, suffix="kN"))),
        name=DataItem("Name", "beam"),
    )


@pytest.mark.parametrize(
    "items",
    [{}, {"own": SummaryItem("Part", float, "get_data", "total.part", suffix="kN")},
     {"params": SummaryItem("Length", float, "parametrization", "no.such.path"),
      "other": SummaryItem("Other", float, "get_other", "missing")}],
)
def test_summary_items_that_agree_or_are_not_of_this_view(data, items):
    summary = Summary(**items)
    before = data._serialize()
    assert DataResult(data)._validate(summary, "get_data") is None
    assert data._serialize() == before and list(summary) == list(items)


@pytest.mark.parametrize("path, shown", [("missing", "missing"), ("total.missing", "total.missing"),
                                         ("name.child", "name.child")])
def test_summary_item_without_its_data_item(data, path, shown):
    summary = Summary(item=SummaryItem("x", str, "get_data", path))
    with pytest.raises(ValueError) as raised:
        DataResult(data)._validate(summary, "get_data")
    assert str(raised.value) == f"Missing key `{shown}` for summary"


def test_data_item_found_checks_itself_with_the_summary_key(data):
    # The item has a suffix, the summary item none: the item's check names the summary key.
    summary = Summary(first=SummaryItem("Name", str, "get_data", "name"),
                      the_key=SummaryItem("Part", float, "get_data", "total.part"))
    with pytest.raises(ValueError, match="^SummaryItem 'the_key' should define suffix, since corresponding "
                                         "DataItem defines 'kN'.$"):
        DataResult(data)._validate(summary, "get_data")


def test_depth_is_no_part_of_validation():
    summary = Summary(leaf=SummaryItem("Leaf", float, "get_data", "pos0.pos0.pos0.pos0"))
    assert DataResult(nested(4))._validate(summary, "get_data") is None


def test_validation_without_summary(data):
    with pytest.raises(AttributeError):
        DataResult(data)._validate(None, "get_data")


# --- The Plotly part


FIGURE = {"data": [{"type": "bar", "x": [1, 2], "y": [3.5, 4]}], "layout": {"title": {"text": "Load"}}}


@pytest.mark.parametrize(
    "figure, written",
    [(FIGURE, json.dumps(FIGURE)), (OrderedDict(FIGURE), json.dumps(FIGURE)), ({}, "{}"), ("{\"data\": []}", None),
     (42, None)],
)
def test_plotly_part(figure, written):
    part = _PlotlySubResult(figure)._serialize()
    assert list(part) == ["figure"]
    if written is None:
        assert part["figure"] is figure
    else:
        assert part["figure"] == written


def test_plotly_documents():
    text = json.dumps(FIGURE)
    alone = PlotlyResult(text)._serialize()
    assert list(alone) == ["view_type", "version", "status", "error_message", "plotly", "data"]
    assert (alone["view_type"], alone["plotly"], alone["data"]) == ("plotly", {"figure": text}, [])
    group = DataGroup(DataItem("Peak", 4))
    combined = PlotlyAndDataResult(FIGURE, group)._serialize()
    assert list(combined)[4:] == ["plotly", "data"]
    assert (combined["view_type"], combined["plotly"], combined["data"]) == (
        "plotly_and_data", {"figure": json.dumps(FIGURE)}, group._serialize())


class SaysDict:
    """A figure whose class says it is a dict: isinstance takes it for one, json.dumps refuses it."""

    @property
    def __class__(self):
        return dict


@pytest.mark.parametrize("figure", [{"data": [object()]}, MagicMock(spec=dict), SaysDict()],
                         ids=["holds an object", "mock of a dict", "says it is a dict"])
def test_plotly_figure_the_encoder_cannot_write(figure):
    with pytest.raises(TypeError) as expected:
        json.dumps(figure)
    with pytest.raises(TypeError, match="not JSON serializable") as raised:
        PlotlyResult(figure)._serialize()
    assert str(raised.value) == str(expected.value)


def test_results_keep_what_they_are_given():
    group, figure = DataGroup(), {"data": []}
    result = PlotlyAndDataResult(figure, group)
    assert result.figure is figure and result.data is group and result._version == 1
    assert isinstance(result._sub_results["plotly"], views._PlotlySubResult)


def test_data_that_holds_itself_is_refused_without_a_crash():
    group = DataGroup()
    item = DataItem("loop", 1)
    group["loop"] = item
    item._subgroup = group
    with pytest.raises(RecursionError):
        DataResult(group)._serialize()
