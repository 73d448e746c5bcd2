import datetime
import warnings
from collections import OrderedDict

import numpy as np
import pytest
from munch import Munch

from tessam.core import File
from tessam.result import OptimizationResult, OptimizationResultElement
from tessam.views import ImageResult, JPGResult, PNGResult, SVGResult


def element(analysis=None, **params):
    return OptimizationResultElement(Munch(params), analysis)


class Image:
    """Anything with a view type and a serialisation serves as the image; its summary check is not made."""

    _view_type_name = "image"

    def __init__(self, document=None, error=None):
        self.document, self.error, self.log = document, error, []

    def _serialize(self):
        self.log.append("serialize")
        if self.error:
            raise self.error
        return self.document

    def _validate(self, summary, method_name):
        self.log.append("validate")
        raise AssertionError("the image's summary check is not made")


# --- The element


@pytest.mark.parametrize("analysis_result", [None, {}], ids=["None", "empty"])
def test_element_without_analysis_gets_its_own_empty_dict(analysis_result):
    first, second = (OptimizationResultElement({}, analysis_result) for _ in range(2))
    assert first._analysis_result == {} and type(first._analysis_result) is dict
    assert first._analysis_result is not second._analysis_result
    assert first._analysis_result is not analysis_result


def test_element_keeps_the_objects_given():
    params, analysis = Munch(a=1), {"r": 1}
    row = OptimizationResultElement(params, analysis)
    assert row._parameter_set is params and row._analysis_result is analysis


@pytest.mark.parametrize("analysis_result, given", [
    (Munch(r=1), "Munch"),
    (OrderedDict(r=1), "collections.OrderedDict"),
    ([("r", 1)], "list"),
])
def test_element_refuses_analysis_that_is_not_exactly_a_dict(analysis_result, given):
    with pytest.raises(TypeError) as error:
        OptimizationResultElement({}, analysis_result)
    assert str(error.value) == f"Argument 'analysis_result' has incorrect type (expected dict, got {given})"


@pytest.mark.parametrize("analysis, shown", [
    ({"result1": 10, "result2": 20}, ["10"]),
    ({"result2": 20}, [""]),
    ({"result1": None}, ["None"]),
    ({"result1": 1.5}, ["1.5"]),
    ({"result1": "text"}, ["text"]),
])
def test_element_shows_the_text_of_each_header_key(serialize_params, analysis, shown):
    document = OptimizationResultElement({"x": 1}, analysis)._serialize({"result1": "Result 1"})
    assert list(document) == ["design", "analysis", "output_display_data"]
    assert document["output_display_data"] == shown
    assert document["analysis"] is analysis


@pytest.mark.parametrize("headers, shown", [
    ({"b": "B", "a": "A"}, ["2", "1"]),
    (["a", "missing", "b"], ["1", "", "2"]),
    ((key for key in "ba"), ["2", "1"]),
    ({}, []),
], ids=["dict order", "list", "generator", "empty"])
def test_element_follows_the_order_of_the_headers(serialize_params, headers, shown):
    document = OptimizationResultElement({}, {"a": 1, "b": 2})._serialize(headers)
    assert document["output_display_data"] == shown


def test_element_without_headers_has_no_display_data(serialize_params):
    params = {"x": 1}
    document = OptimizationResultElement(params, {"r": 1})._serialize(None)
    assert document == {"design": {"serialized": {"x": 1}}, "analysis": {"r": 1}}
    assert serialize_params.given == [params]


def test_design_is_converted_and_analysis_is_not():
    analysis = {"r": np.float64(2.5), "n": np.int64(3)}
    params = Munch(tab=Munch(section=Munch(depth=np.float64(1.25), count=np.int64(4),
                                           when=datetime.date(2024, 5, 17), rows=(Munch(x=1),))))
    document = OptimizationResultElement(params, analysis)._serialize(None)
    assert document["design"] == {"tab": {"section": {"depth": 1.25, "count": 4, "when": "2024-05-17",
                                                      "rows": [{"x": 1}]}}}
    section = document["design"]["tab"]["section"]
    assert (type(section["depth"]), type(section["count"])) == (float, int)
    assert type(document["design"]["tab"]) is dict
    assert document["analysis"] is analysis and type(analysis["r"]) is np.float64


# --- The result


def test_empty_result_document():
    assert OptimizationResult([])._serialize() == {"input_columns": [], "optimization": [], "output_headers": [],
                                                   "views": {"definitions": [], "data": []}}


def test_result_table_without_image(serialize_params):
    rows = [element({"result1": 10, "result2": 20}, x=1), element({"result2": 5}, x=2),
            element({"result1": None}, x=3)]
    columns = ["tab.section.x"]
    document = OptimizationResult(rows, columns, {"result1": "Result 1"})._serialize()
    assert list(document) == ["input_columns", "optimization", "output_headers", "views"]
    assert document["input_columns"] is columns
    assert document["output_headers"] == ["Result 1"]
    assert document["optimization"] == [
        {"design": {"serialized": {"x": 1}}, "analysis": {"result1": 10, "result2": 20},
         "output_display_data": ["10"]},
        {"design": {"serialized": {"x": 2}}, "analysis": {"result2": 5}, "output_display_data": [""]},
        {"design": {"serialized": {"x": 3}}, "analysis": {"result1": None}, "output_display_data": ["None"]},
    ]
    assert document["views"] == {"definitions": [], "data": []}


def test_rows_keep_the_list_order(serialize_params):
    rows = [element({"score": 3}, n=1), element({"score": 1}, n=2), element({"score": 2}, n=3)]
    document = OptimizationResult(rows, output_headers={"score": "Score"})._serialize()
    assert [row["design"] for row in document["optimization"]] == [{"serialized": {"n": n}} for n in (1, 2, 3)]
    assert [row["output_display_data"] for row in document["optimization"]] == [["3"], ["1"], ["2"]]


def test_headers_in_insertion_order_and_rows_aligned_with_them(serialize_params):
    headers = {"mass": "Mass [kg]", "cost": "Cost [EUR]", "co2": "CO2 [t]"}
    document = OptimizationResult([element({"cost": 7, "co2": 0.5, "mass": 12})], None, headers)._serialize()
    assert document["output_headers"] == ["Mass [kg]", "Cost [EUR]", "CO2 [t]"]
    assert document["optimization"][0]["output_display_data"] == ["12", "7", "0.5"]


@pytest.mark.parametrize("headers", [None, {}], ids=["None", "empty"])
def test_without_headers_every_row_shows_an_empty_list(serialize_params, headers):
    document = OptimizationResult([element({"a": 1}), element()], output_headers=headers)._serialize()
    assert document["output_headers"] == []
    assert [row["output_display_data"] for row in document["optimization"]] == [[], []]


@pytest.mark.parametrize("columns", [None, []], ids=["None", "empty"])
def test_without_columns_the_input_columns_are_empty(columns):
    made = OptimizationResult([], columns)
    assert made._serialize()["input_columns"] == []
    assert made.result_column_names_input is not columns


@pytest.mark.parametrize("headers, given", [(OrderedDict(a="A"), "collections.OrderedDict"), (Munch(a="A"), "Munch"),
                                            ([("a", "A")], "list")])
def test_result_refuses_headers_that_are_not_exactly_a_dict(headers, given):
    with pytest.raises(TypeError) as error:
        OptimizationResult([], None, headers)
    assert str(error.value) == f"Argument 'output_headers' has incorrect type (expected dict, got {given})"


def test_result_stores_what_the_app_gave():
    rows, columns, headers, image = [], ["a.b"], {"r": "R"}, Image()
    made = OptimizationResult(rows, columns, headers, image)
    assert made._OptimizationResult__results is rows
    assert made.result_column_names_input is columns and made._output_headers is headers
    assert made._view_results == [image]


def test_later_changes_of_the_app_show_in_the_next_document(serialize_params):
    rows, columns = [element(x=1)], ["x"]
    made = OptimizationResult(rows, columns)
    assert len(made._serialize()["optimization"]) == 1
    rows.append(element(x=2))
    columns.append("y")
    document = made._serialize()
    assert [row["design"] for row in document["optimization"]] == [{"serialized": {"x": 1}},
                                                                   {"serialized": {"x": 2}}]
    assert document["input_columns"] == ["x", "y"]


@pytest.mark.filterwarnings("ignore::DeprecationWarning")
@pytest.mark.parametrize("make_image, kind", [
    (lambda pictures: ImageResult(File.from_data(pictures["png"])), "png"),
    (lambda pictures: PNGResult(File.from_data(pictures["png"])), "png"),
    (lambda pictures: JPGResult(File.from_data(pictures["jpeg"])), "jpeg"),
    (lambda pictures: SVGResult(File.from_data(pictures["svg"])), "svg"),
], ids=["ImageResult", "PNGResult", "JPGResult", "SVGResult"])
def test_result_table_with_an_image(serialize_params, pictures, make_image, kind):
    image = make_image(pictures)
    document = OptimizationResult([element({"r": 1}, x=1)], ["x"], {"r": "R"}, image)._serialize()
    assert list(document) == ["input_columns", "optimization", "output_headers", "views"]
    assert document["views"]["definitions"] == [{"label": "", "type": "image"}]
    [data] = document["views"]["data"]
    assert data == image._serialize()
    assert (data["view_type"], data["image"]["type"]) == ("image", kind)
    assert document["optimization"][0]["output_display_data"] == ["1"]


def test_image_is_serialised_without_its_summary_check(serialize_params):
    image = Image({"view_type": "image", "image": {}})
    document = OptimizationResult([element(x=1)], image=image)._serialize()
    assert document["views"] == {"definitions": [{"label": "", "type": "image"}],
                                 "data": [{"view_type": "image", "image": {}}]}
    assert image.log == ["serialize"]


def test_fixed_type_image_warns_as_it_is_made_not_when_the_table_is(pictures):
    with pytest.warns(DeprecationWarning):
        image = PNGResult(File.from_data(pictures["png"]))
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        assert OptimizationResult([], image=image)._serialize()["views"]["definitions"][0]["type"] == "image"


@pytest.mark.parametrize("make, error", [
    (lambda: OptimizationResult([object()]), AttributeError),
    (lambda: OptimizationResult(5), TypeError),
    (lambda: OptimizationResult([], image=object()), AttributeError),
    (lambda: OptimizationResult([], image=Image(error=LookupError("image failed"))), LookupError),
])
def test_serialisation_failures_propagate(make, error):
    with pytest.raises(error):
        make()._serialize()


def test_image_is_read_before_any_row(serialize_params):
    image = Image(error=LookupError("image failed"))
    with pytest.raises(LookupError):
        OptimizationResult([element(x=1)], image=image)._serialize()
    assert serialize_params.given == []
