import io
from collections import OrderedDict

import pytest
from munch import Munch

from tessam.result import (DownloadResult, OptimizationResult, OptimizationResultElement, SetParamsResult,
                           TessamResult)


class Part:
    """A stored result that gives a fixed document and counts its serialisations."""

    def __init__(self, document):
        self.document, self.calls = document, 0

    def _serialize(self):
        self.calls += 1
        return self.document


# --- SetParamsResult


def test_params_are_serialised_by_the_form_module(serialize_params):
    params = Munch(tab_1=Munch(section_1=Munch(numberfield_1=1234)))
    document = SetParamsResult(params)._serialize()
    assert document == {"parameters": {"serialized": {"tab_1": {"section_1": {"numberfield_1": 1234}}}}}
    assert len(serialize_params.given) == 1 and serialize_params.given[0] is params


def test_each_serialisation_converts_anew(serialize_params):
    params = {"a": 1}
    result = SetParamsResult(params)
    first = result._serialize()
    params["b"] = 2
    second = result._serialize()
    assert first == {"parameters": {"serialized": {"a": 1}}}
    assert second == {"parameters": {"serialized": {"a": 1, "b": 2}}}


@pytest.mark.parametrize("params, expected", [
    ({}, {}),
    (Munch(tab_1=Munch(section_1=Munch(numberfield_1=1234, textfield=None))),
     {"tab_1": {"section_1": {"numberfield_1": 1234, "textfield": None}}}),
    (Munch(rows=[Munch(x=1), Munch(x=2)]), {"rows": [{"x": 1}, {"x": 2}]}),
])
def test_params_document_holds_plain_dicts(params, expected):
    document = SetParamsResult(params)._serialize()
    assert document == {"parameters": expected}

    def plain(value):
        if isinstance(value, dict):
            return type(value) is dict and all(plain(item) for item in value.values())
        if isinstance(value, list):
            return all(plain(item) for item in value)
        return True

    assert plain(document)


@pytest.mark.parametrize("params", [None, ["a"]], ids=["None", "list"])
def test_params_without_items_fail_at_serialisation(params):
    with pytest.raises(AttributeError):
        SetParamsResult(params)._serialize()


def test_get_gives_the_stored_top_level_value():
    section = Munch(numberfield_1=1234)
    params = Munch(tab_1=Munch(section_1=section), **{"tab_1.section_1": "flat"})
    result = SetParamsResult(params)
    assert result.get("tab_1")["section_1"] is section
    assert result.get("tab_1.section_1") == "flat"


@pytest.mark.parametrize("key", ["missing", "tab_1.section_1", None], ids=["missing", "dotted path", "None"])
def test_get_of_an_absent_key_raises_key_error_with_the_key(key):
    with pytest.raises(KeyError) as error:
        SetParamsResult({"tab_1": {"section_1": {}}}).get(key)
    assert error.value.args == (key,)


def test_get_looks_none_up_like_any_key():
    assert SetParamsResult({None: "none key"}).get(None) == "none key"


@pytest.mark.parametrize("key, given", [
    (type("Key", (str,), {})("tab_1"), "Key"),
    (1, "int"),
    (b"tab_1", "bytes"),
])
def test_get_refuses_keys_that_are_not_exactly_text(key, given):
    with pytest.raises(TypeError) as error:
        SetParamsResult({"tab_1": 1}).get(key)
    assert str(error.value) == f"Argument 'key' has incorrect type (expected str, got {given})"


# --- TessamResult


def test_empty_combination_serialises_to_an_empty_dict():
    assert TessamResult()._serialize() == {}


@pytest.mark.parametrize("args, kwargs, chosen", [
    (("a",), {}, {"optimization": "a"}),
    (("a",), {"optimization_result": "b"}, {"optimization": "b"}),
    ((None, "s"), {}, {"set_params": "s"}),
    ((None, "s"), {"set_params_result": "t"}, {"set_params": "t"}),
    ((None, None, "d"), {}, {"download": "d"}),
    ((), {"optimization_result": "b", "set_params_result": "t", "download_result": "d"},
     {"optimization": "b", "set_params": "t", "download": "d"}),
])
def test_current_names_win_over_the_older_ones(args, kwargs, chosen):
    parts = {name: Part({name: name}) for name in "abstd"}
    combined = TessamResult(*[parts[arg] if arg else None for arg in args],
                            **{key: parts[value] for key, value in kwargs.items()})
    stored = {"optimization": combined._optimization_result, "set_params": combined._set_params_result,
              "download": combined._download_result}
    assert stored == {kind: parts[chosen[kind]] if kind in chosen else None for kind in stored}


def test_merge_order_is_optimisation_set_params_download():
    download = Part({"url": "u", "shared": "download"})
    set_params = Part({"parameters": {}, "shared": "set params"})
    optimization = Part({"input_columns": [], "shared": "optimization"})
    document = TessamResult(download_result=download, set_params_result=set_params,
                            optimization_result=optimization)._serialize()
    # A later key replaces the value and keeps the earlier position.
    assert list(document.items()) == [("input_columns", []), ("shared", "download"), ("parameters", {}),
                                      ("url", "u")]


def test_every_serialisation_asks_its_parts_again():
    parts = [Part({"a": 1}), Part({"b": 2}), Part({"c": 3})]
    combined = TessamResult(*parts)
    assert combined._serialize() == combined._serialize() == {"a": 1, "b": 2, "c": 3}
    assert [part.calls for part in parts] == [2, 2, 2]


@pytest.mark.parametrize("part, error", [
    (object(), AttributeError),
    (Part(5), TypeError),
    (Part(["ab", "abc"]), ValueError),
    (Part(None), TypeError),
])
def test_parts_that_do_not_give_a_mapping_fail(part, error):
    with pytest.raises(error):
        TessamResult(download_result=part)._serialize()


def test_error_of_a_part_propagates_unchanged():
    class Failing:
        def _serialize(self):
            raise LookupError("part failed")

    with pytest.raises(LookupError, match="^part failed$"):
        TessamResult(set_params_result=Failing(), download_result=Part({"url": "u"}))._serialize()


def test_real_results_combine_in_order_through_the_platform(storage, serialize_params):
    rows = [OptimizationResultElement({"x": 1}, {"r": 2})]
    combined = TessamResult(
        OptimizationResult(rows, ["x"], {"r": "R"}),
        SetParamsResult(OrderedDict(x=3)),
        DownloadResult(io.BytesIO(b"content"), "down load.txt"),
    )
    document = combined._serialize()
    assert list(document) == ["input_columns", "optimization", "output_headers", "views", "parameters", "url"]
    assert document["parameters"] == {"serialized": {"x": 3}}
    assert document["optimization"] == [{"design": {"serialized": {"x": 1}}, "analysis": {"r": 2},
                                         "output_display_data": ["2"]}]
    assert document["url"] == storage.only.download_url
    assert (storage.only.file_name, storage.fetch(document["url"])) == ("down_load.txt", b"content")
