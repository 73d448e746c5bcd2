"""Out of memory, compiled code raises MemoryError or does without: it never ends the process."""
import pathlib
import re
import textwrap

import pytest

from tests.out_of_memory import limited, run_out_of_memory
from tests.support import probe

_probe = probe()

ROOT = pathlib.Path(__file__).resolve().parents[2]

# The probe's C functions that take every block the allocator has left (of at least `smallest` bytes) and give them
# back, under a limit that keeps that quick.
SETUP = """
    import ctypes
    from tessam import _probe

    _memory = ctypes.CDLL(_probe.__file__)
    _memory.tessam_probe_take_all_memory.argtypes = [ctypes.c_size_t]
    _memory.tessam_probe_take_all_memory.restype = ctypes.c_void_p
    _memory.tessam_probe_give_back.argtypes = [ctypes.c_void_p]
    give_back = _memory.tessam_probe_give_back
    limit_memory(32)


    def exhaust(smallest=0):
        return _memory.tessam_probe_take_all_memory(smallest)
"""

# Each case runs out of memory right before one thing and prints what came of it.
CASES = {
    # A thread's first call of compiled code finds what the thread needs made, or MemoryError.
    "first call in a thread": ("""
        import threading
        f = _probe.make_empty_function("f", "(a)")

        def first_call():
            taken = exhaust()
            try:
                f(1)
                outcome = "called"
            except MemoryError:
                outcome = "MemoryError"
            give_back(taken)
            print(outcome)

        thread = threading.Thread(target=first_call)
        thread.start()
        thread.join()
    """, "MemoryError"),
    # Binding twenty keywords allocates (the call written out in full, as an app writes it).
    "binding": ("""
        names = [f"a{i}" for i in range(20)]
        f = _probe.make_empty_function("f", f"(*, {', '.join(names)})")
        call = eval(f"lambda: f({', '.join(name + '=0' for name in names)})", {"f": f})
        taken = exhaust()
        try:
            call()
            outcome = "called"
        except MemoryError:
            outcome = "MemoryError"
        give_back(taken)
        print(outcome)
    """, "MemoryError"),
    # expat runs out (of room for a long token) while small blocks are still there for the words of an error: the
    # error is MemoryError, not the document's.
    "expat": ("""
        taken = [None]

        class Stream:
            pieces = [b'"/>', b'<a b="' + b"x" * 200_000]

            def read(self, size):
                if len(self.pieces) == 2:
                    taken[0] = exhaust(4096)
                return self.pieces.pop() if self.pieces else b""

        try:
            _probe.first_element(Stream(), "absent")
            outcome = "read"
        except MemoryError:
            outcome = "MemoryError"
        give_back(taken[0])
        print(outcome)
    """, "MemoryError"),
    # A captured element tree is taken apart without allocating.
    "element tree taken apart": ("""
        taken = [None]
        _probe.take_apart_after(lambda: taken.__setitem__(0, exhaust()))
        give_back(taken[0])
        print("taken apart")
    """, "taken apart"),
}


@limited
@pytest.mark.parametrize("case", CASES)
def test_out_of_memory_is_a_memory_error_and_the_process_lives(case):
    code, outcome = CASES[case]
    done = run_out_of_memory(textwrap.dedent(SETUP) + textwrap.dedent(code))
    assert (done.returncode, done.stdout, done.stderr) == (0, outcome + "\n", "")


# Every way in from the interpreter, as the first compiled code a new thread meets while memory has run out: what
# the main thread makes first (before the limit), then the door the new thread goes through. Before the thread is
# readied nothing may throw, since the C++ runtime's first exception in a thread needs memory of its own.
FIRST_CALL = """
    import threading

    def through(door):
        def first_call():
            taken = exhaust()
            try:
                door()
                outcome = "called"
            except MemoryError:
                outcome = "MemoryError"
            give_back(taken)
            print(outcome)

        thread = threading.Thread(target=first_call)
        thread.start()
        thread.join()
"""

DOORS = {
    "class call": """
        from tessam.external.spreadsheet import NamedInputCell
        NamedInputCell("m", 1.0)
        door = lambda: NamedInputCell("n", 1.5)
    """,
    "deferred lookup": """
        import io
        from tessam.external.sectura import sectura
        parser = sectura.OutputFileParser(io.StringIO("<a><b>1</b></a>"))
        door = lambda: parser._root
    """,
    "deferred store of the class": """
        import io
        from tessam.external.sectura import sectura

        class AppParser(sectura.OutputFileParser):
            pass

        parser = sectura.OutputFileParser(io.StringIO("<a><b>1</b></a>"))

        def door():
            parser.__class__ = AppParser
    """,
    "deferred lookup of a method": """
        import io
        from tessam.external.sectura import sectura
        parser = sectura.OutputFileParser(io.StringIO("<a><b>1</b></a>"))
        door = lambda: getattr(parser, "raw_results")
    """,
    "data item constructor": """
        from tessam.views import DataItem
        DataItem("a", 1)
        door = lambda: DataItem("b", 2)
    """,
    "data group constructor": """
        from tessam.views import DataGroup
        DataGroup()
        door = DataGroup
    """,
    "iterator step": """
        from tessam import entiqa
        from tessam.core import _Context
        _Context.job_token, _Context.api_endpoint = "job-token", "http://127.0.0.1:9"
        steps = iter(entiqa.EntityList(entiqa.API(), "root", None, None, True))
        steps._finished = True
        door = lambda: next(steps, None)
    """,
    "signature getter": """
        from tessam import _probe
        f = _probe.make_empty_function("f", "(a, b=1)")
        door = lambda: f.__signature__
    """,
    "a hook handed to json": """
        import json, types
        from tessam.external.framix import framix
        hooks = []

        def dumps(value, default):
            hooks.append(default)
            return json.dumps(value, default=default)

        framix.json = types.SimpleNamespace(dumps=dumps, loads=json.loads)
        framix.Model()._serialize()
        framix.json = json
        door = lambda: hooks[0](object())
    """,
    "a walk's step": """
        import io
        from tessam.external.sectura import sectura
        from testkit.samples.sectura_result_files import document, section
        sections = sectura.SecturaOutputFileParser(io.BytesIO(document(section(1)).encode("utf-16"))).section_results()
        door = lambda: next(sections)
    """,
}


# The C++ function each door enters first.
ENTRIES = {
    "class call": "class_vectorcall",
    "deferred lookup": "deferring_getattro",
    "deferred store of the class": "deferring_setattro",
    "deferred lookup of a method": "deferring_getattro",
    "data item constructor": "construct",
    "data group constructor": "construct",
    "iterator step": "next_step",
    "signature getter": "get_signature",
    "a hook handed to json": "function_vectorcall",
    "a walk's step": "function_vectorcall",
}

# A build without the lookup and store slots stores the parser's tree itself: no compiled code is met.
THROUGH_THE_LOOKUP_SLOT = {"deferred lookup", "deferred store of the class", "deferred lookup of a method"}


@limited
@pytest.mark.parametrize("door", DOORS)
def test_a_threads_first_call_through_any_door_is_a_memory_error(door):
    if door in THROUGH_THE_LOOKUP_SLOT and not _probe.internals()["lookup_slots"]:
        pytest.skip("this build sets no lookup slot (TESSAM_SHORT_ROADS=OFF)")
    code = textwrap.dedent(DOORS[door]) + textwrap.dedent(SETUP) + textwrap.dedent(FIRST_CALL) + "through(door)\n"
    done = run_out_of_memory(code)
    assert (done.returncode, done.stdout, done.stderr) == (0, "MemoryError\n", "")


# Where a function is handed to the interpreter: a type's slot, a method or getter table, a module's slot.
HANDED_OVER = [
    re.compile(r"(?:->|\.)(?:tp_(?!members|methods|getset|name|doc|flags|base\b)\w+|vectorcall)\s*=\s*"
               r"(?P<name>\w+)\s*;"),
    re.compile(r"\{\s*Py_(?:tp|mod)_\w+\s*,\s*reinterpret_cast<void\*>\(\s*(?P<name>\w+)\s*\)"),
    re.compile(r'\{\s*"\w+"\s*,\s*(?P<name>\w+)\s*,\s*METH_'),
]
GETSET_TABLE = re.compile(r"PyGetSetDef\s+\w+\[\]\s*=\s*\{(?P<rows>.*?)\n\};", re.S)
GETSET_ROW = re.compile(r'\{\s*"\w+"\s*,\s*(?P<get>\w+)(?:<[^<>]*>)?\s*,\s*(?P<set>\w+)(?:<[^<>]*>)?')


def handed_over(text):
    names = {match["name"] for pattern in HANDED_OVER for match in pattern.finditer(text)}
    for table in GETSET_TABLE.finditer(text):
        for row in GETSET_ROW.finditer(table["rows"]):
            names |= {row["get"], row["set"]}
    # The interpreter's own functions, and no function at all.
    return {name for name in names if not name.startswith(("Py", "_Py")) and name not in ("nullptr", "NULL")}


# What opens a gated body: the gate, its check alone, or the module body's runner, which readies the thread first.
GATE = re.compile(r"\bgate\s*(?:<[^<>]*>)?\s*\(|\bgate_open\(\)|\brun_module_body\(")


def how_guarded(text, name):
    """'gate' where the gate opens the function's body (within its first three lines), the reason where a
    `// Gated:` or `// No gate:` line stands in the comment right above it, else None."""
    definition = re.search(rf"^(?P<comment>(?:[ \t]*//[^\n]*\n)*)(?:template <[^\n]*>\n)?[^\n;{{}}()]*\b{name}\s*"
                           rf"\([^;{{]*\)\s*(?:noexcept\s*)?\{{(?P<body>(?:[^\n]*\n){{1,4}})", text, re.M)
    if definition is None:
        return None
    if GATE.search(definition["body"]):
        return "gate"
    reason = re.search(r"// (?:Gated|No gate): (.+)", definition["comment"])
    return reason[1] if reason else None


def test_every_function_the_interpreter_calls_passes_the_gate_or_says_why_not():
    sources = {path: path.read_text(encoding="utf-8") for path in sorted((ROOT / "src").rglob("*.[ch]pp"))}
    entries = {name: path for path, text in sources.items() for name in handed_over(text)}
    assert {"class_vectorcall", "deferring_setattro", "function_vectorcall", "get_signature"} <= entries.keys()
    guarded = {name: how_guarded(sources[path], name) for name, path in entries.items()}
    assert sorted(name for name, how in guarded.items() if how is None) == []
    # Nor does a module hand nanobind a function of its own making, which aborts the process when the
    # allocation fails: a compiled function of the support library's serves instead.
    made = [f"{path.relative_to(ROOT)}" for path, text in sources.items() if "cpp_function" in text
            and path.parent.name != "support"]
    assert made == []
    # Every gated door has a row of its own in the table above.
    gated = {name for name, how in guarded.items() if how == "gate" or how.startswith("each road")}
    gated.discard("tessam_module_exec")  # the imports of CASES' first thread
    assert gated - set(ENTRIES.values()) == set()
