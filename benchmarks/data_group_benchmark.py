"""A data view of 1,010 items: building its DataGroup and serialising it, beside the same rules in plain Python.

Run by hand, after installing the package:

    python benchmarks/data_group_benchmark.py [--repeat 20]

The group holds 10 items, each with a subgroup of 100 items of numbers shown with 2 decimals, as a data view of
a calculation's results does. The plain side is a Python port of DataItem and DataGroup with the same rules
(argument types, display values, positional keys, the limit of 100 items per group). The script checks that both
sides serialise identically, then prints the best time of a few runs and the peak memory of each side; then the
growth of both with the view's size (5, 20 and 80 stages of 100 sub-items: 1x, 4x, 16x) and the rise of the peak
resident size of a fresh process that builds and serialises the largest view.
"""
import argparse
import enum
import subprocess
import sys
from collections import OrderedDict

from measure import best_time, report, unit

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
}


def resident_kb(field="VmRSS"):
    with open("/proc/self/status") as status:
        return next(int(line.split()[1]) for line in status if line.startswith(field + ":"))


def peak_resident(side, stages):
    """Kilobytes by which building and serialising a view raises the peak resident size of a fresh process.

    The kernel's peak is reset to the current size just before (Linux: /proc/self/clear_refs).
    """
    code = (f"import sys, gc; sys.path.insert(0, {sys.path[0]!r}); import data_group_benchmark as b; "
            f"gc.collect(); resident = b.resident_kb(); open('/proc/self/clear_refs', 'w').write('5'); "
            f"g = b.build(*b.SIDES[{side!r}], stages={stages}); s = g._serialize(); "
            f"print(b.resident_kb('VmHWM') - resident)")
    return int(subprocess.check_output([sys.executable, "-c", code]))


def growth(repeat):
    sizes = (5, 20, 80)
    print(f"growth: {' / '.join(f'{n} stages' for n in sizes)} (1x, 4x, 16x); time at 16x over time at 1x")
    print(f"{'work':<22}{'side':<10}" + "".join(f"{f'{n} stages':>12}" for n in sizes) + f"{'16x / 1x':>10}")
    for stages in sizes:
        made = {side: build(*classes, stages=stages) for side, classes in SIDES.items()}
        assert made["compiled"]._serialize() == made["plain"]._serialize(), f"the sides differ at {stages} stages"
    for work in ("build", "_serialize"):
        for side, classes in SIDES.items():
            times = []
            for stages in sizes:
                if work == "build":
                    times.append(best_time(lambda: build(*classes, stages=stages), repeat))
                else:
                    times.append(best_time(build(*classes, stages=stages)._serialize, repeat))
            print(f"{work:<22}{side:<10}" + "".join(f"{unit(t):>12}" for t in times) + f"{times[-1] / times[0]:>9.1f}x",
                  flush=True)
    print(f"peak resident rise of a fresh process, {sizes[-1]} stages built and serialised: " +
          ", ".join(f"{side} {peak_resident(side, sizes[-1])} KB" for side in SIDES))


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
    growth(max(3, options.repeat // 4))


if __name__ == "__main__":
    main()
