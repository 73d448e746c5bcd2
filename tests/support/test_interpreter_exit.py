"""The interpreter exits cleanly while daemon threads are inside compiled bodies that call back into an app's code:
at exit such a thread is ended by the interpreter, and nothing of ours may run on its way out."""
import subprocess
import sys

import pytest

MODEL = """
from tessam.external.framix import framix as f
from tessam.external.framix import object as o

class AppNode(o.Node):
    def _serialize(self):
        piece = super()._serialize()
        piece["Node"]["tag"] = "app"
        return piece

walked = f.Model()
for i in range(200):
    walked._nodes.append(AppNode(i + 1, f"N{i}", i, 0, 0))
walk = walked._serialize
"""

DATA_GROUP = """
from tessam.views import DataGroup, DataItem

class AppItem(DataItem):
    def _serialize(self):
        return dict(super()._serialize(), tag="app")

walk = DataGroup(*[AppItem(f"item {i}", i, suffix="m") for i in range(50)])._serialize
"""

THREADS = """
import threading, time

def loop():
    while True:
        walk()

for _ in range(8):
    threading.Thread(target=loop, daemon=True).start()
time.sleep(0.2)
"""


@pytest.mark.parametrize("walk", [MODEL, DATA_GROUP], ids=["Model._serialize", "DataGroup._serialize"])
def test_exit_with_daemon_threads_inside_compiled_walks_is_clean(walk):
    for _ in range(5):
        done = subprocess.run([sys.executable, "-c", walk + THREADS], capture_output=True, text=True, timeout=60)
        assert (done.returncode, done.stderr) == (0, "")
