import re
from collections import OrderedDict

import pytest
from munch import Munch

from tessam.views import InteractionEvent


def test_event_from_the_platforms_mapping():
    selected = ["borehole-1", 7]
    event = InteractionEvent._from_dict({"type": "map_select", "value": selected, "extra": "ignored"})
    assert (event.type, event.value) == ("map_select", selected) and event.value is selected
    assert vars(event) == {"type": "map_select", "value": selected}


def test_event_of_a_subclass():
    class Selection(InteractionEvent):
        pass

    assert type(Selection._from_dict({"type": None, "value": None})) is Selection


@pytest.mark.parametrize(
    "event, error, message",
    [({"type": "map_select"}, KeyError, "'value'"), ({}, KeyError, "'type'"), ({"value": 1}, KeyError, "'type'"),
     ({"type": 5, "value": []}, TypeError, r"^Argument 'event_type' has incorrect type \(expected str, got int\)$"),
     (OrderedDict(type="map_select", value=[]), TypeError,
      r"^Argument 'event' has incorrect type \(expected dict, got collections.OrderedDict\)$"),
     (Munch(type="map_select", value=[]), TypeError, r"expected dict, got Munch\)$"),
     ([("type", "map_select")], TypeError, r"expected dict, got list\)$"),
     (None, TypeError, "^'NoneType' object is not subscriptable$")],
)
def test_event_refusals(event, error, message):
    given = dict(event) if isinstance(event, dict) else event
    with pytest.raises(error, match=message):
        InteractionEvent._from_dict(event)
    assert event == given


@pytest.mark.parametrize("args, message", [
    (("map_select",), "missing 1 required positional argument: 'value'"),
    (("map_select", [], None), "takes 3 positional arguments but 4 were given"),
    ((), "missing 2 required positional arguments: 'event_type' and 'value'"),
])
def test_event_takes_a_type_and_a_value(args, message):
    with pytest.raises(TypeError, match=rf"^InteractionEvent.__init__\(\) {re.escape(message)}$"):
        InteractionEvent(*args)


def test_event_constructor_checks_the_type_only():
    with pytest.raises(TypeError, match="Argument 'event_type'"):
        InteractionEvent(1, [])
    assert InteractionEvent(None, object).value is object
