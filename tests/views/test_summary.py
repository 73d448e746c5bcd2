from collections import OrderedDict

import pytest

from tessam.errors import SummaryError
from tessam.views import Summary, SummaryItem

ITEM_KEYS = ["label", "type", "view_method", "value_path", "suffix", "prefix"]


def item(item_type=float, source="data_view", **kwargs):
    return SummaryItem("Force", item_type, source, "output.force", **kwargs)


@pytest.mark.parametrize("item_type, stored", [(str, "str"), (float, "number")])
def test_serialised_item(recwarn, item_type, stored):
    serialized = SummaryItem("Length", item_type, "parametrization", "geometry.length", suffix="m")._serialize()
    assert list(serialized) == ITEM_KEYS
    assert serialized == {"label": "Length", "type": stored, "view_method": "parametrization",
                          "value_path": "geometry.length", "suffix": "m", "prefix": ""}
    assert len(recwarn) == 0


def test_int_item_type_warns_and_counts_as_number():
    with pytest.warns(UserWarning) as warned:
        made = item(int)
    assert [str(w.message) for w in warned] == [
        "SummaryItem type 'int' will be treated as floating type, please use 'float' instead."]
    assert made._serialize()["type"] == "number"


@pytest.mark.parametrize("item_type", ["str", "float", "number", bool, None])
def test_other_item_types_are_refused(item_type):
    with pytest.raises(SummaryError) as caught:
        item(item_type)
    assert str(caught.value) == (
        f"Invalid summary item type: {item_type}, should be one of: "
        "[<class 'str'>, <class 'float'>, <class 'int'>]. E.g. item_type=str.")


@pytest.mark.parametrize("name", ["label", "source", "value_path", "suffix", "prefix"])
def test_text_arguments_are_exactly_str_or_none(name):
    arguments = {"label": "Force", "item_type": float, "source": "view", "value_path": "a.b", name: 5}
    with pytest.raises(TypeError, match=rf"^Argument '{name}' has incorrect type \(expected str, got int\)$"):
        SummaryItem(**arguments)
    arguments[name] = None
    serialized_name = {"source": "view_method"}.get(name, name)
    assert SummaryItem(**arguments)._serialize()[serialized_name] is None


def test_suffix_and_prefix_are_keyword_only():
    with pytest.raises(TypeError):
        SummaryItem("Force", float, "view", "a.b", "N")


@pytest.mark.parametrize(
    "source, methods, key, message",
    [("parametrization", OrderedDict(), "k", None),
     ("data_view", OrderedDict(data_view=lambda: None), "k", None),
     ("other_view", OrderedDict(data_view=lambda: None), "force",
      "Source 'other_view' of summary item 'force' is not defined in controller."),
     ("other_view", OrderedDict(), None, "Source 'other_view' of summary item 'None' is not defined in controller.")],
)
def test_item_source_against_the_controller(source, methods, key, message):
    made = item(source=source)
    if message is None:
        assert made._validate(key, methods) is None
    else:
        with pytest.raises(SummaryError) as caught:
            made._validate(key, methods)
        assert str(caught.value) == message


def test_item_validate_key_is_exactly_str_or_none():
    with pytest.raises(TypeError, match="Argument 'key'"):
        item()._validate(1, OrderedDict())


@pytest.mark.parametrize("count", [0, 1, 6])
def test_summary_keeps_its_items_in_order(count):
    keys = [f"item_{i}" for i in reversed(range(count))]
    summary = Summary(**{key: item() for key in keys})
    assert isinstance(summary, OrderedDict) and list(summary) == keys
    serialized = summary._serialize()
    assert [entry["key"] for entry in serialized] == keys
    assert all(list(entry) == ["key"] + ITEM_KEYS for entry in serialized)


def test_summary_limit_and_positional_items():
    with pytest.raises(SummaryError, match="^Maximum 6 items in a summary$"):
        Summary(**{f"item_{i}": item() for i in range(7)})
    with pytest.raises(TypeError):
        Summary(item())


def test_summary_validates_every_item_until_the_first_failure():
    summary = Summary(a=item(source="parametrization"), b=item(source="missing"), c=item(source="also_missing"))
    with pytest.raises(SummaryError, match="^Source 'missing' of summary item 'b'"):
        summary._validate(OrderedDict())
    assert Summary(a=item(source="data_view"))._validate(OrderedDict(data_view=None)) is None


def test_serialised_summary_item_may_not_carry_a_key():
    class Keyed(SummaryItem):
        def _serialize(self):
            return dict(super()._serialize(), key="own")

    summary = Summary(a=Keyed("Force", float, "view", "a.b"))
    with pytest.raises(SummaryError) as caught:
        summary._serialize()
    assert str(caught.value) == 'Not allowed to have a key named "key" in serialized SummaryItem.'


def test_serialised_item_reads_what_the_object_shows():
    """A subclass's property and an attribute stored afresh are what the item writes, in the keys' order."""
    class Labelled(SummaryItem):
        @property
        def _label(self):
            return "Shown"

        @_label.setter
        def _label(self, value):
            pass

    item = Labelled("Length", float, "parametrization", "geometry.length", suffix="m")
    item._prefix = "~"
    assert list(item._serialize().items()) == [
        ("label", "Shown"), ("type", "number"), ("view_method", "parametrization"),
        ("value_path", "geometry.length"), ("suffix", "m"), ("prefix", "~")]
    del item._source
    with pytest.raises(AttributeError, match="_source"):
        item._serialize()
