"""A data view of 1,010 items: building its DataGroup and serialising it, beside the same rules in plain Python.

Run by hand, after installing the package:

    python benchmarks/data_group_benchmark.py [--repeat 20]

The group holds 10 items, each with a subgroup of 100 items of numbers shown with 2 decimals, as a data view of
a calculation's results does. The plain side is a Python port of DataItem and DataGroup with the same rules
(argument types, display values, positional keys, the limit of 100 items per group). The script checks that both
sides serialise identically, then prints the best time of a few runs and the peak memory of each side.
"""
import argparse
import enum
import sys
from collections import OrderedDict

from measure import report

from tessam import views

# --- The rules, written plainly


class PlainDataStatus(enum.Enum):
    INFO = "info"
    SUCCESS = "success"
    WARNING = "warning"
    ERROR = "error"


def _text_or_none(name, value):
    if value is not None and type(value) is not str:
        raise TypeError(f"Argument '{name}' has incorrect type (expected str, got {type(value).__name__})")


class PlainDataItem:
    def __init__(self, label: str, value, subgroup=None, *, prefix: str = "", suffix: str = "",
                 number_of_decimals=None, status=PlainDataStatus.INFO, status_message: str = "",
                 explanation_label: str = ""):
        _text_or_none("label", label)
        _text_or_none("prefix", prefix)
        _text_or_none("suffix", suffix)
        _text_or_none("status_message", status_message)
        _text_or_none("explanation_label", explanation_label)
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
        return f"{{:.{number_of_decimals}f}}".format(value)


class PlainDataGroup(OrderedDict):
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


# --- The view


def build(item, group, status):
    """10 items with 100 sub-items each."""
    return group(*(
        item(f"Stage {i}", None, group(*(
            item(f"Layer {j}", 0.25 * i * j + 1.0 / (j + 1), suffix="kN", number_of_decimals=2,
                 status=status.WARNING if j % 10 == 0 else status.INFO,
                 explanation_label="F = A * p" if j % 3 == 0 else "")
            for j in range(100))), prefix="#")
        for i in range(10)))


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--repeat", type=int, default=20)
    options = parser.parse_args(argv)

    def compiled_build():
        return build(views.DataItem, views.DataGroup, views.DataStatus)

    def plain_build():
        return build(PlainDataItem, PlainDataGroup, PlainDataStatus)

    compiled_group, plain_group = compiled_build(), plain_build()
    assert compiled_group._serialize() == plain_group._serialize(), "the two sides serialise differently"
    assert sum(1 + len(item.subgroup) for item in compiled_group.values()) == 1010

    cases = [
        ("DataGroup build (1,010 items)", compiled_build, plain_build),
        ("DataGroup._serialize", compiled_group._serialize, plain_group._serialize),
    ]
    print(f"data group: 10 items of 100 sub-items; best of {options.repeat} runs; Python {sys.version.split()[0]}")
    report(cases, options.repeat)


if __name__ == "__main__":
    main()
