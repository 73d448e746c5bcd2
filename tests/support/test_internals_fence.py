"""The one fence around the interpreter's internals (support/internals.h): the probe reports every switch, a road
behind a switch is left to the interpreter where the switch is off, an override on the compiler's command line may
only close a road, and no module reads a type's namespace past the fence."""
import pathlib
import re
import shutil
import subprocess
import sys
import sysconfig
import textwrap

import pytest

from tests.support import probe

_probe = probe()

ROOT = pathlib.Path(__file__).resolve().parents[2]
INTERNALS = ROOT / "src" / "support" / "internals.h"
SWITCHES = re.findall(r"^#ifndef TESSAM_(\w+)\n#define TESSAM_\1 ", INTERNALS.read_text(encoding="utf-8"), re.M)
SWITCHES.remove("SHORT_ROADS")


def test_the_probe_reports_every_switch():
    assert len(SWITCHES) >= 10
    assert sorted(_probe.internals()) == sorted(name.lower() for name in SWITCHES)


def test_the_iterator_slot_stands_behind_its_switch():
    # In a fresh process: a test that assigns the class's __next__ gives it the interpreter's step for good. Where
    # the switch is off the class keeps the step the interpreter gave it, as any class with a __next__.
    code = textwrap.dedent("""
        from tessam import _probe, entiqa

        class Iterator:
            def __iter__(self):
                return self

            def __next__(self):
                raise StopIteration

        iterator = iter(entiqa.EntityList(None, "root", None, None, False))
        print(_probe.same_step(type(iterator), Iterator), _probe.internals()["iterator_slots"])
    """)
    run = subprocess.run([sys.executable, "-c", code], capture_output=True, text=True, timeout=120)
    assert run.returncode == 0, run.stderr
    assert run.stdout.split() in (["True", "False"], ["False", "True"])


def compile_header(*definitions):
    compiler = shutil.which("cc") or shutil.which("gcc")
    if compiler is None:
        pytest.skip("no C compiler")
    return subprocess.run(
        [compiler, "-x", "c", "-fsyntax-only", "-Wall", "-Werror", f"-I{ROOT / 'src'}",
         f"-I{sysconfig.get_paths()['include']}", *definitions, str(INTERNALS)],
        capture_output=True, text=True, timeout=60)


@pytest.mark.parametrize("switch", SWITCHES)
def test_an_override_may_close_a_road_but_not_open_one(switch):
    closed = compile_header("-DTESSAM_SHORT_ROADS=1", f"-DTESSAM_{switch}=0")
    assert closed.returncode == 0, closed.stderr
    opened = compile_header("-DTESSAM_SHORT_ROADS=0", f"-DTESSAM_{switch}=1")
    assert opened.returncode != 0
    assert f"TESSAM_{switch}=1 opens a road" in opened.stderr


def test_a_types_namespace_is_read_through_the_support_word_only():
    word = ROOT / "src" / "support" / "fast_path.hpp"
    readers = [f"{path.relative_to(ROOT)}:{number}"
               for path in sorted((ROOT / "src").rglob("*.[ch]*")) if path not in (word, INTERNALS)
               for number, line in enumerate(path.read_text(encoding="utf-8").splitlines(), 1)
               if re.search(r"\btp_dict\b", line)]
    assert readers == []
