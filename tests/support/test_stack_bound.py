"""The native walks over nested data are bounded by the C stack that is left, not by the recursion limit alone: an app
may raise the limit far beyond what a thread's stack holds, and deep data then gives the result or RecursionError,
never a crash, in the main thread and in threads of small stacks."""
import subprocess
import sys

import pytest

# Each walk of 50,000-deep data prints "ok" once its result was checked level by level (comparisons of deep data
# would themselves recurse in C), or the RecursionError it raised.
SCRIPT = """
import sys, threading
from munch import Munch
from tessam import parametrization as p
from tessam.views import DataGroup, DataItem

LEVELS = 50_000
sys.setrecursionlimit(200_000)


def nested(kind):
    value = 1
    for _ in range(LEVELS):
        value = {"a": value} if kind is dict else (value,) if kind is tuple else [value]
    return value


def unnest(value, kind):
    for _ in range(LEVELS):
        assert type(value) is kind, type(value)
        value = value["a"] if kind in (dict, Munch) else value[0]
    assert value == 1


class AppItem(DataItem):
    def _serialize(self):
        return dict(super()._serialize(), tag="app")


def group(item):
    made = DataGroup(item("leaf", 0))
    for level in range(LEVELS):
        made = DataGroup(item("x", level, made))
    return made


def ungroup(serialized):
    for level in reversed(range(LEVELS)):
        [entry] = serialized
        assert entry["value"] == level
        serialized = entry["children"]
    assert serialized[0]["label"] == "leaf"


WALKS = [
    *((f"serialize {kind.__name__}", lambda kind=kind: p._serialize_params({"v": nested(kind)})["v"],
       lambda made, kind=kind: unnest(made, list if kind is tuple else kind)) for kind in (list, dict, tuple)),
    *((f"munchify {kind.__name__}", lambda kind=kind: p._deserialize_params(None, {"v": nested(kind)}).v,
       lambda made, kind=kind: unnest(made, Munch if kind is dict else kind)) for kind in (list, dict, tuple)),
    *((f"copy {kind.__name__}", lambda kind=kind: p._deserialize_params({}, {"v": nested(kind)}).v,
       lambda made, kind=kind: unnest(made, Munch if kind is dict else kind)) for kind in (list, dict, tuple)),
    ("data group", lambda: group(DataItem)._serialize(), ungroup),
    ("data group of an app's items", lambda: group(AppItem)._serialize(), ungroup),
]


def run():
    for name, walk, check in WALKS:
        try:
            made = walk()
        except RecursionError as error:
            print(name, "RecursionError", error, flush=True)
            continue
        check(made)
        print(name, "ok", flush=True)


if sys.argv[1] == "main":
    run()
else:
    threading.stack_size(int(sys.argv[1]) * 1024)
    thread = threading.Thread(target=run)
    thread.start()
    thread.join()
"""


@pytest.mark.parametrize("stack", ["main", "512", "1024"], ids=["main thread", "thread of 512 KiB", "thread of 1 MiB"])
def test_deep_data_gives_the_result_or_a_recursion_error(stack):
    done = subprocess.run([sys.executable, "-c", SCRIPT, stack], capture_output=True, text=True, timeout=300)
    assert (done.returncode, done.stderr) == (0, "")
    lines = done.stdout.splitlines()
    names = [f"{walk} {kind}" for walk in ("serialize", "munchify", "copy") for kind in ("list", "dict", "tuple")]
    assert [line.split(" ok")[0].split(" RecursionError")[0] for line in lines] == [
        *names, "data group", "data group of an app's items"]
    for line in lines:
        assert line.endswith(" ok") or " RecursionError maximum recursion depth exceeded while " in line, line
