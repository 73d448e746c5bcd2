"""A data view of 1,010 items: building its DataGroup and serialising it, beside the same rules in plain Python.

Run by hand, after installing the package:

    python benchmarks/data_group_benchmark.py [--repeat 20] [--factors 1 2 4 8 16]

The group holds 10 items, each with a subgroup of 100 items of numbers shown with 2 decimals, as a data view of
a calculation's results does. The plain side is a Python port of DataItem and DataGroup with the same rules
(argument types, display values, positional keys, the limit of 100 items per group), written twice: as plain
classes, and with `__slots__` (an item's attributes are set once by its constructor, and a group adds none of its
own), which makes and reads them faster; the second is the row "beside plain __slots__". The script checks that
every side serialises identically, then prints the best time of a few runs (interleaved) and the peak memory of
each side; then the growth of every side with the view's size (5 to 80 stages of 100 sub-items: 1x to 16x), their
runs interleaved, and the rise of the peak resident size of a fresh process per side and size.
"""
import argparse
import enum
import sys
from collections import OrderedDict
from pathlib import Path

from measure import FACTORS, growth, report, serve_fresh

from tessam import views

# --- The rules, written plainly


class PlainDataStatus(enum.Enum):
    INFO = "info"
    SUCCESS = "success"
    WARNING = "warning"
    ERROR = "error"


def _refuse(name, value):
    raise TypeError(f"Argument '{name}' has incorrect type (expected str, got {type(value).__name__})")


def plain_classes(slots):
    """The item and group classes written plainly; with `slots`, each keeps its attributes in slots."""

    class PlainDataItem:
        if slots:
            __slots__ = ("_label", "_value", "_subgroup", "_prefix", "_suffix", "_display_value", "_status",
                         "_status_message", "_explanation_label")

        def __init__(self, label: str, value, subgroup=None, *, prefix: str = "", suffix: str = "",
                     number_of_decimals=None, status=PlainDataStatus.INFO, status_message: str = "",
                     explanation_label: str = ""):
            # The checks in line (a call each would cost more than the test), the refusal out of line.
            if type(label) is not str and label is not None:
                _refuse("label", label)
            if type(prefix) is not str and prefix is not None:
                _refuse("prefix", prefix)
            if type(suffix) is not str and suffix is not None:
                _refuse("suffix", suffix)
            if type(status_message) is not str and status_message is not None:
                _refuse("status_message", status_message)
            if type(explanation_label) is not str and explanation_label is not None:
                _refuse("explanation_label", explanation_label)
            self._label = label
            self._value = value
            self._subgroup = subgroup if subgroup else PlainDataGroup()
            self._prefix = prefix
            self._suffix = suffix
            self._display_value = self._construct_display_value(value, number_of_decimals)
            self._status = status
            self._status_message = status_message
            self._explanation_label = explanation_label

        def _serialize(self):
            return {
                "label": self._label,
                "value": self._value,
                "display_value": self._display_value,
                "prefix": self._prefix,
                "suffix": self._suffix,
                "children": self._subgroup._serialize(),
                "status": self._status.value,
                "status_message": self._status_message,
                "explanation_label": self._explanation_label,
            }

        @staticmethod
        def _construct_display_value(value, number_of_decimals):
            if value is None:
                return ""
            if number_of_decimals is None:
                return str(value)
            if not isinstance(value, (float, int)):
                raise TypeError("number_of_decimals can only be used on numeric values")
            return f"{value:.{number_of_decimals}f}"

    class PlainDataGroup(OrderedDict):
        if slots:
            __slots__ = ()
        MAX_DATA_ITEMS_IN_GROUP = 100

        def __init__(self, *args, **kwargs):
            if len(kwargs) > self.MAX_DATA_ITEMS_IN_GROUP or len(args) > self.MAX_DATA_ITEMS_IN_GROUP:
                raise AttributeError(f"Too many DataItems in DataGroup, maximum is {self.MAX_DATA_ITEMS_IN_GROUP}")
            if args and kwargs:
                raise TypeError("DataGroup initialization contains both keyword arguments and positional arguments. "
                                "They cannot be mixed.")
            if args:
                super().__init__((f"pos{i}", item) for i, item in enumerate(args))
            else:
                super().__init__(kwargs)

        def _serialize(self):
            serialized = []
            for key, item in self.items():
                mapping = item._serialize()
                if "key" in mapping:
                    raise KeyError('Not allowed to have a key named "key" in the serialized DataItem')
                mapping["key"] = key
                serialized.append(mapping)
            return serialized

    return PlainDataItem, PlainDataGroup


PlainDataItem, PlainDataGroup = plain_classes(slots=False)
SlotDataItem, SlotDataGroup = plain_classes(slots=True)


# --- The view


def build(item, group, status, stages=10):
    """`stages` items (at most 100) with 100 sub-items each."""
    return group(*(
        item(f"Stage {i}", None, group(*(
            item(f"Layer {j}", 0.25 * i * j + 1.0 / (j + 1), suffix="kN", number_of_decimals=2,
                 status=status.WARNING if j % 10 == 0 else status.INFO,
                 explanation_label="F = A * p" if j % 3 == 0 else "")
            for j in range(100))), prefix="#")
        for i in range(stages)))


SIDES = {
    "compiled": (views.DataItem, views.DataGroup, views.DataStatus),
    "plain": (PlainDataItem, PlainDataGroup, PlainDataStatus),
    "plain __slots__": (SlotDataItem, SlotDataGroup, PlainDataStatus),
}


def serialize_case(factor):
    """Serialising a view of 5 stages at 1x (505 items), 80 at 16x."""
    groups = {side: build(*classes, stages=round(5 * factor)) for side, classes in SIDES.items()}
    return (groups["compiled"]._serialize, groups["plain"]._serialize, lambda a, b: a == b,
            {"plain __slots__": groups["plain __slots__"]._serialize})


def build_case(factor):
    """Building a view of 5 stages at 1x, 80 at 16x; its serialisation tells the sides apart."""
    stages = round(5 * factor)
    return (*(lambda classes=SIDES[side]: build(*classes, stages=stages) for side in ("compiled", "plain")),
            lambda a, b: a._serialize() == b._serialize(),
            {"plain __slots__": lambda: build(*SIDES["plain __slots__"], stages=stages)})


CASES = {"DataGroup build": build_case, "DataGroup._serialize": serialize_case}


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--repeat", type=int, default=20)
    parser.add_argument("--factors", type=float, nargs="+", default=FACTORS)
    parser.add_argument("--fresh", nargs=3, help=argparse.SUPPRESS)
    options = parser.parse_args(argv)
    if options.fresh:
        return serve_fresh(CASES, ["--fresh", *options.fresh])

    groups = {side: build(*classes) for side, classes in SIDES.items()}
    serialized = groups["compiled"]._serialize()
    assert all(group._serialize() == serialized for group in groups.values()), "the sides serialise differently"
    assert sum(1 + len(item.subgroup) for item in groups["compiled"].values()) == 1010

    def builds(side):
        return lambda: build(*SIDES[side])

    cases = [
        ("DataGroup build (1,010 items)", builds("compiled"), builds("plain"),
         {"plain __slots__": builds("plain __slots__")}),
        ("DataGroup._serialize", groups["compiled"]._serialize, groups["plain"]._serialize,
         {"plain __slots__": groups["plain __slots__"]._serialize}),
    ]
    print(f"data group: 10 items of 100 sub-items; best of {options.repeat} runs; Python {sys.version.split()[0]}")
    report(cases, options.repeat)
    print()
    growth(CASES, Path(__file__), options.factors, max(3, options.repeat // 4), base="of 5 stages (505 items)")


if __name__ == "__main__":
    main()
