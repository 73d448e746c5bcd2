"""The one fence around the interpreter's internals (support/internals.h): the probe reports every switch, a road
behind a switch is left to the interpreter where the switch is off, an override on the compiler's command line may
only close a road, and no module reads a type's namespace past the fence."""
import json
import os
import pathlib
import re
import shlex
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


# The build's own tools run without what a test leg preloads into its processes, and without the flags of the
# environment.
TOOLS_ENVIRONMENT = {name: value for name, value in os.environ.items()
                     if name not in ("LD_PRELOAD", "CFLAGS", "CXXFLAGS")}


def switches_seen(command, probe):
    """The switches that a compile command of the build sees: the command run as the preprocessor over `probe`."""
    words = shlex.split(command)
    kept = []
    while words:
        word = words.pop(0)
        if word in ("-o", "-c", "-include"):  # the object, the source, the precompiled header
            words.pop(0)
        elif word != "-Winvalid-pch":
            kept.append(word)
    done = subprocess.run([*kept, "-E", "-P", str(probe)], capture_output=True, text=True, timeout=60,
                          env=TOOLS_ENVIRONMENT)
    assert done.returncode == 0, done.stderr
    return dict(re.findall(r"^switch (\w+) (\d)$", done.stdout, re.M))


@pytest.mark.parametrize("c_flags, cxx_flags, environment", [
    ("-DTESSAM_DICT_TABLES=0", "", {}),
    (None, "", {"CFLAGS": "-DTESSAM_INLINE_VALUES=0"}),
    ("-DTESSAM_SHORT_ROADS=0", "", {}),
    ("", "-D TESSAM_DICT_VERSIONS=0 -DTESSAM_LONG_DIGITS=1 -UTESSAM_LONG_DIGITS -DTESSAM_LONG_DIGITS=0", {}),
    ("-DTESSAM_TYPE_VERSIONS=0", "-DTESSAM_TYPE_VERSIONS=0", {}),
], ids=["C flags", "CFLAGS", "C flags close every road", "C++ flags", "both"])
def test_the_layout_check_sees_the_switches_of_the_cpp(tmp_path, c_flags, cxx_flags, environment):
    cmake, ninja = shutil.which("cmake"), shutil.which("ninja")
    if cmake is None or ninja is None:
        pytest.skip("no CMake or Ninja")
    configured = subprocess.run(
        [cmake, "-S", str(ROOT), "-B", str(tmp_path / "build"), "-G", "Ninja", f"-DCMAKE_MAKE_PROGRAM={ninja}",
         f"-DPython_EXECUTABLE={sys.executable}", "-DCMAKE_BUILD_TYPE=Release", "-DCMAKE_EXPORT_COMPILE_COMMANDS=ON",
         f"-DCMAKE_CXX_FLAGS={cxx_flags}", *([] if c_flags is None else [f"-DCMAKE_C_FLAGS={c_flags}"])],
        capture_output=True, text=True, timeout=120, env={**TOOLS_ENVIRONMENT, **environment})
    assert configured.returncode == 0, configured.stderr
    commands = {pathlib.Path(entry["file"]).name: entry["command"]
                for entry in json.loads((tmp_path / "build" / "compile_commands.json").read_text())}
    if "internals_check.c" not in commands:
        pytest.skip("this interpreter has no internal headers: the roads are off and nothing is checked")
    probe = tmp_path / "switches.h"
    probe.write_text('#include "support/internals.h"\n' + "".join(
        f"#if TESSAM_{name}\nswitch {name} 1\n#else\nswitch {name} 0\n#endif\n" for name in SWITCHES))
    check, cpp = (switches_seen(commands[name], probe) for name in ("internals_check.c", "own.cpp"))
    assert sorted(cpp) == sorted(SWITCHES)
    assert check == cpp


def test_a_types_namespace_is_read_through_the_support_word_only():
    word = ROOT / "src" / "support" / "fast_path.hpp"
    readers = [f"{path.relative_to(ROOT)}:{number}"
               for path in sorted((ROOT / "src").rglob("*.[ch]*")) if path not in (word, INTERNALS)
               for number, line in enumerate(path.read_text(encoding="utf-8").splitlines(), 1)
               if re.search(r"\btp_dict\b", line)]
    assert readers == []
