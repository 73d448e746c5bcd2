"""Values made once per process with Python's help (`Once`, support/once.hpp): no C++ lock is held while Python
runs, so threads whose first calls meet at such a value all go on.

A function-local static's initialiser runs under the C++ runtime's guard, and `std::call_once` under its flag. When
the initialiser runs Python code (an import, an attribute read, a call, a comparison, even the allocation of a
tuple, list or dict, which may start the collector and its finalizers), that code may hand the GIL to another
thread, which then waits on the guard while holding the GIL: neither goes on. So the sources are read: a
function-local static may be initialised only by the calls listed here, which run no Python code, and any other
value goes through `Once`. The threads' tests then meet each such value at a process's first calls.
"""
import pathlib
import re
import subprocess
import sys
import textwrap

import pytest

from tests.support import probe

ROOT = pathlib.Path(__file__).resolve().parents[2]

# The calls a static's initialiser may make, with why no Python code runs in them.
PYTHON_FREE = {
    # Names: a str is not tracked by the collector, and interning compares texts only.
    "interned": "an interned str, made from a C string",
    "interned_text": "the same, as a PyObject*",
    "interned_names": "a vector of interned strs",
    "PyUnicode_InternFromString": "an interned str",
    "PyUnicode_FromFormat": "a str of a C format",
    "release": "a handle given up, no count changed",
    "ptr": "a handle's pointer",
    # Reads of the interpreter's own types, whose namespaces hold str keys only.
    "_PyType_Lookup": "a type's MRO read through the type cache",
    "PyDict_GetItemWithError": "a str key looked up in a built-in type's own namespace",
    "class_namespace": "a type's own namespace, borrowed",
    "Py_NewRef": "a count raised",
    "reinterpret_cast": "a cast",
    "static_cast": "a cast",
    # Types of ours whose constructors make names only (their objects are made later, through Once).
    "OwnAttributes": "interned names and empty places",
    "DictKeys": "interned keys; the template dict is made at the first dict",
    "AttributeDict": "a DictKeys and an OwnAttributes",
    "Fields": "interned keys and an OwnAttributes",
    "SpecificationShape": "literals; the dict is made at the first specification",
    "JsonOptions": "C++ strings and flags",
    "indented": "JsonOptions of an indent",
    "Once": "a constant: no guard, nothing made",
    "InlinePlaces": "empty places",
    "Axis": "three interned names",
    "Token": "a C++ token of a date's text",
    "literal": "a C++ token of one character",
    "Keys": "interned names, the empty tuple (a singleton) and strs of a C format",
    "InternedStrings": "an empty table",
    "KeptBeside": "an empty C++ table",
    "Passed": "null pointers and zeros",
    "ReadPassed": "null pointers and zeros",
    "MadeAs": "empty handles, filled as the module loads",
    "Geometry": "empty handles, filled as the module loads",
    "Slots": "null slots",
    "ElementReads": "null slots",
    "Imported": "null pointers",
    "Answer": "null pointers",
    "Seen": "null pointers",
    "SoilParameter": "C++ strings and flags",
    "Option": "interned names",
    "unordered_map": "an empty C++ table",
    "unordered_multimap": "an empty C++ table",
    "unordered_set": "a C++ set of texts",
    "vector": "a C++ vector",
    "array": "a C++ array",
    "deque": "an empty C++ deque",
    "string": "a C++ string",
    "string_view": "a C++ text",
    "pair": "a C++ pair",
    "push_back": "a C++ vector grown",
    "emplace_back": "a C++ vector grown",
    "size": "a C++ size",
    "data": "a C++ buffer",
    "make_unique": "a C++ allocation",
    "make_positional": "strs of a C format",
    "numeric_limits": "a C++ constant",
    "logic_error": "a C++ exception",
    "runtime_error": "a C++ exception",
    "invalid_argument": "a C++ exception",
    "soil_parameters": "a C++ table of texts",
    "object": "a counted handle, copied",
    "handle": "a pointer",
}
STATEMENTS = {"return", "new", "delete", "throw", "case", "else", "goto", "using", "typedef"}
KEYWORDS = {"if", "for", "while", "switch", "return", "sizeof", "alignof", "decltype", "noexcept", "throw", "catch",
            "new", "delete", "auto", "const", "static", "constexpr"}

_LITERALS_AND_COMMENTS = re.compile(
    r'//[^\n]*|/\*.*?\*/|R"(?P<d>[^(\s]*)\(.*?\)(?P=d)"|"(?:\\.|[^"\\\n])*"|\'(?:\\.|[^\'\\\n])*\'', re.S)


def blanked(text):
    """The source with comments emptied and literals kept as `"..."` of the same length, so that braces and
    semicolons in them do not count and lines keep their numbers."""
    def blank(match):
        literal = match[0]
        if literal.startswith(("//", "/*")):
            return re.sub(r"[^\n]", " ", literal)
        return '"' + "_" * (len(literal) - 2) + '"'
    return _LITERALS_AND_COMMENTS.sub(blank, text)


# A brace that opens the body of a namespace, a class or an enumeration (not code).
_OPENS_A_SCOPE = re.compile(r'\b(?:namespace|struct|class|union|enum)\b[^(){};=]*$|\bextern\s*"_*"\s*$')
_FUNCTION_DEFINITION = re.compile(r"^static\s[^=;{]*?\b\w+\s*\([^;{]*\)\s*(?:const\s*)?(?:noexcept\s*)?(?:->[^{;]*)?\{")


def local_statics(text):
    """(line, declaration) of each function-local static of a source, up to its `;`."""
    code = blanked(text)
    scopes, last, found = [], 0, []
    for match in re.finditer(r"[{};]|\bstatic\b", code):
        token = match[0]
        if token == "{":
            before = code[last:match.start()]
            scopes.append(bool(scopes and scopes[-1]) or not _OPENS_A_SCOPE.search(before))
            last = match.end()
        elif token in "};":
            if token == "}" and scopes:
                scopes.pop()
            last = match.end()
        elif scopes and scopes[-1]:
            found.append(match.start())
    for start in found:
        depth, end = 0, start
        while end < len(code) and not (code[end] == ";" and depth == 0):
            depth += code[end] in "([{"
            depth -= code[end] in ")]}"
            end += 1
        declaration = code[start:end]
        if re.match(r"static\s+(?:inline\s+)?(?:constexpr|constinit)\b", declaration) or \
                _FUNCTION_DEFINITION.match(declaration):
            continue
        yield code.count("\n", 0, start) + 1, declaration


_DECLARATOR = re.compile(r"static\s+(?:(?:const|mutable|inline)\s+)*(?P<type>[\w:]+(?:\s*<[^=;{(]*>)?)"
                         r"(?P<pointer>(?:[\s*&]|const)*?)\s*\b(?P<name>\w+)\s*(?:\[\w*\]\s*)*")
# A declaration inside the initialiser (a lambda's local): its type, whether through a pointer, its name.
_LOCAL = re.compile(r"(?<![\w:.])(?P<type>[A-Za-z_][\w:]*(?:<[^;{}()]*>)?)(?P<pointer>[\s*&]+)(?:const\s+)?"
                    r"(?P<name>[A-Za-z_]\w*)\s*(?=[={(;,\[])")
_CALL = re.compile(r"\bnew\s+(?P<made>[\w:]+)|(?<![\w:])(?P<name>[A-Za-z_][\w:]*)\s*(?:<[^<>;]*>)?\s*[({]")
_BUILT_IN = {"auto", "bool", "int", "char", "double", "float", "unsigned", "long", "void", "PyObject", "PyTypeObject",
             "handle", "uint64_t", "uint32_t", "size_t"}


def constructed(type_text, pointer):
    type_name = type_text.split("<")[0].split("::")[-1]
    return [] if "*" in pointer or "&" in pointer or type_name in _BUILT_IN or type_name in KEYWORDS else [type_name]


def calls_of(declaration):
    """The names a static's declaration calls or constructs: its type where it is a class (not through a
    pointer), then in its initialiser (a lambda's body too) each name before a `(` or `{`, each class made with
    `new` and the class of each local it declares; the locals' own names are no calls."""
    names, rest = [], declaration
    if head := _DECLARATOR.match(declaration):
        names += constructed(head["type"], head["pointer"])
        rest = declaration[head.end():]
    local = set()
    for match in _LOCAL.finditer(rest):
        if match["type"].split("<")[0] not in STATEMENTS:
            local.add(match["name"])
            names += constructed(match["type"], match["pointer"])
    for match in _CALL.finditer(rest):
        if match["made"]:
            names.append(match["made"].split("::")[-1])
        elif match["name"] not in local:
            names.append(match["name"].split("::")[-1])
    return [name for name in names if name not in KEYWORDS]


def python_in(declaration):
    return [name for name in calls_of(declaration) if name not in PYTHON_FREE]


@pytest.mark.parametrize("source, python", [
    ('void f() { static const nb::handle point = kept(nb::module_::import_("x").attr("P")); }',
     ["kept", "import_", "attr"]),
    ("void f() { static const auto made = [] { return nb::make_tuple(1, 2); }(); }", ["make_tuple"]),
    ("void f() { static const nb::handle shape = specification_shape({1}); }", ["specification_shape"]),
    ("void f() { static const Defined* made = new Defined(); }", ["Defined"]),
    ("void f() { static Thing thing; }", ["Thing"]),
    ('void f() { static const DictKeys keys{"a", "b"}; }', []),
    ('void f() { static const nb::handle names[] = {"a"_name, "b"_name}; }', []),
    ("void f() { static Once<nb::object> point; point.get([] { return import(); }); }", []),
    ("void f() { static constexpr int n = g(); }", []),
    ("struct S { static nb::object make(int x) { return nb::dict(); } };", []),
    ("namespace n { static PyObject* g(nb::handle h) noexcept; }", []),
    ('void f() { static const char* const text = "( g( { "; }', []),
])
def test_the_scan_tells_python_in_a_static(source, python):
    assert [name for _, declaration in local_statics(source) for name in python_in(declaration)] == python


def test_no_static_or_once_flag_runs_python_outside_once():
    sources = sorted(path for path in (ROOT / "src").rglob("*") if path.suffix in (".cpp", ".hpp", ".h", ".c"))
    found, statics = [], 0
    for path in sources:
        text = path.read_text(encoding="utf-8")
        for number, declaration in local_statics(text):
            statics += 1
            if python_in(declaration):
                found.append(f"{path.relative_to(ROOT)}:{number}: {' '.join(declaration.split())[:120]} "
                             f"calls {python_in(declaration)}")
        found += [f"{path.relative_to(ROOT)}: {match[0]}"
                  for match in re.finditer(r"\b(?:std::)?(?:call_once|once_flag)\b", blanked(text))]
    assert statics > 100  # the scan reads the sources
    assert found == []


# Each value made once, met by eight threads' first calls at once: (what the main thread does first, the call).
# The main thread imports and warms what comes before the value, so that the threads meet the value itself.
FIRST_CALLS = {
    "json's own files": (
        "from tessam.views import PlotlyResult",
        'PlotlyResult({"data": [1, 2, 3]})._serialize()'),
    "the Python encoder's sequence classes": (
        "from unittest.mock import MagicMock\nfrom tessam import _probe as probe\n"
        "probe.write_json([1], {'indent': 1}, False)",
        "probe.write_json([MagicMock(spec=list)], {'indent': 1}, False)"),
    "the Python encoder's infinities": (
        "from tessam import _probe as probe\n"
        "class Odd(float):\n    def __eq__(self, other): return False\n    __hash__ = float.__hash__\n"
        "probe.write_json([1], {'indent': 1}, False)",
        "probe.write_json([Odd(1.5)], {'indent': 1}, False)"),
    "the enum module's value": (
        "from tessam.external import pilora as p",
        "p.BearingPilesCalculationOptions(p.CalculationType.BEARING_CAPACITY_AT_FIXED_PILE_TIP_LEVEL, True)"
        "._serialize()"),
    "a class made directly": (
        "import tessam.external.framix.object as fo",
        "fo.ProjectData(name='Bridge')._serialize()"),
    "an entity made directly": (
        "from tessam import entiqa\n"
        "resolved = entiqa._ResolvedEntity.from_json(None, {'id': 5, 'name': 'Deck', 'entity_type': 3,"
        " 'entity_type_name': 'Bridge'})",
        "entiqa.Entity._from_resolved(resolved)"),
    "a pile model's options": (
        "from tessam.external import pilora as p\n"
        "options = p.BearingPilesCalculationOptions(p.CalculationType.BEARING_CAPACITY_AT_FIXED_PILE_TIP_LEVEL, True)",
        "options._serialize()"),
    "the structural records' zeros": (
        "import tessam.external.strukel as s",
        "s._ReferenceData().serialize()"),
    "a polyline's points": (
        "from tessam.geometry import Point, Polyline",
        "Polyline([Point(0, 0), Point(1, 1)]).is_monotonic_ascending_x()"),
    "a soil layer's profiles": (
        "from tessam.core import Color\nfrom tessam.geo import Soil, SoilLayer2D\n"
        "from tessam.geometry import Point, Polyline\n"
        "clay = Soil('clay', Color(0, 128, 0))\n"
        "top, bottom = Polyline([Point(0, 5), Point(10, 5)]), Polyline([Point(0, 0), Point(10, 0)])",
        "SoilLayer2D(clay, top, bottom).visualize_geometry()"),
    "the forms' specification shapes": (
        "from tessam.parametrization import (BooleanField, DateField, DynamicArray, NumberField, OptionField,\n"
        "    Parametrization, Section, TextField)\n"
        "class Form(Parametrization):\n"
        "    beam = Section('Beam')\n"
        "    beam.span = NumberField('Span', default=6)\n"
        "    beam.name = TextField('Name')\n"
        "    beam.kind = OptionField('Kind', ['a', 'b'])\n"
        "    beam.fixed = BooleanField('Fixed')\n"
        "    beam.rows = DynamicArray('Rows')\n"
        "    beam.rows.length = NumberField('Length')\n"
        "    beam.cast = DateField('Cast')",
        "Form()._generate_entity_type()"),
    "the interpreter's datetime": (
        "from tessam.parametrization import DateField",
        "DateField._deserialize_param('2024-01-02')"),
    "a view's data keys": (
        "from tessam.views import DataGroup, DataItem, DataResult",
        "DataResult(DataGroup(DataItem('Span', 6, suffix='m')))._serialize()"),
}

# How a thread may give the GIL away in the middle of a first call: by the interpreter's switch, at once, at each
# import (an app's own __import__), and at each collection (the collector started by any object made).
MODES = {
    "default switch": "",
    "switch at once": "sys.setswitchinterval(1e-6)",
    "app's import": ("import builtins\nown_import = builtins.__import__\n"
                     "def app_import(*args, **kwargs):\n    time.sleep(0)\n    return own_import(*args, **kwargs)\n"
                     "builtins.__import__ = app_import"),
    "collector at each object": ("import gc, itertools\ncollections = itertools.count()\n"
                                 "def give_way(phase, info):\n"
                                 "    if phase == 'start' and next(collections) < 400:\n        time.sleep(0.001)\n"
                                 "gc.set_threshold(1)\ngc.callbacks.append(give_way)"),
}

CHILD = """
import faulthandler, sys, threading, time
faulthandler.dump_traceback_later({limit}, exit=True)  # a hung process says where each thread waits
{setup}
{mode}
start = threading.Barrier(8)
errors = []
def first_call():
    start.wait()
    try:
        {call}
    except BaseException as error:
        errors.append(repr(error))
threads = [threading.Thread(target=first_call) for _ in range(8)]
for thread in threads:
    thread.start()
for thread in threads:
    thread.join()
print(errors or "done")
"""


@pytest.mark.parametrize("place", FIRST_CALLS)
def test_threads_first_calls_meet_at_a_value_made_once(place):
    setup, call = FIRST_CALLS[place]
    if "_probe" in setup:
        probe()
    limit = 60
    children = {mode: subprocess.Popen(
        [sys.executable, "-c", CHILD.format(limit=limit, setup=setup, mode=code, call=call)],
        stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True) for mode, code in MODES.items()}
    outcomes = {}
    for mode, child in children.items():
        try:
            out, err = child.communicate(timeout=limit + 30)
        except subprocess.TimeoutExpired:
            child.kill()
            out, err = child.communicate()
        outcomes[mode] = (child.returncode, out.strip(), err[-2000:] if child.returncode else "")
    assert outcomes == {mode: (0, "done", "") for mode in MODES}
