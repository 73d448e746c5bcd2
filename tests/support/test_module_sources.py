"""What the modules' C++ may not hold: a counted reference in a static, the C API outside its fast path,
nb::setattr into the body's own object, or a read of an object's own attribute by the generic road.

A static nb::object gives its reference back when the process exits, after the
interpreter has been finalised; nothing at run time shows it, so the sources
are read. Module code keeps such a value with `kept(...)` or an interned name.

Module code speaks the support library's words. A module may keep one file
that uses the C API, named `*_fast_path.cpp` so that one pattern finds them all.
"""
import pathlib
import re

import pytest

ROOT = pathlib.Path(__file__).resolve().parents[2]
MODULE_ROOMS = ("src/tessam", "src/standins", "src/cores")

# `static [const] nb::<type other than handle> name =` (or `{`, `;`, `,`), the declaration of a counted static.
COUNTED_STATIC = re.compile(r"\bstatic\s+(?:thread_local\s+)?(?:const\s+)?nb::(?!handle\b)\w+\s+\w+\s*[={;,]")


def module_sources():
    for room in MODULE_ROOMS:
        yield from sorted((ROOT / room).rglob("*.[ch]pp"))


def test_the_pattern_tells_a_counted_static_from_a_kept_one():
    assert COUNTED_STATIC.search('    static nb::object point_class = nb::module_::import_("x").attr("P");')
    assert COUNTED_STATIC.search('static const nb::str name{"x"};')
    assert not COUNTED_STATIC.search('    static const nb::handle point_class = kept(nb::module_::import_("x"));')
    assert not COUNTED_STATIC.search("static nb::object point_init(const Args& a) {")


def test_module_code_keeps_no_counted_reference_in_a_static():
    sources = list(module_sources())
    assert any(path.parts[-2:] == ("geometry", "polylines.cpp") for path in sources)
    found = [f"{path.relative_to(ROOT)}:{number}: {line.strip()}"
             for path in sources
             for number, line in enumerate(path.read_text(encoding="utf-8").splitlines(), 1)
             if COUNTED_STATIC.search(line)]
    assert found == []


# The C API reached from a module's source: its header, the fast-path words, or a call of a `Py...` function.
USES_C_API = re.compile(r'#include\s*[<"](?:Python\.h|support/fast_path\.hpp)[>"]|\bPy[A-Z][A-Za-z]*_[A-Za-z]+\s*\(')


def test_the_pattern_tells_the_c_api_from_the_support_words():
    assert USES_C_API.search('#include "support/fast_path.hpp"')
    assert USES_C_API.search("#include <Python.h>")
    assert USES_C_API.search("    PyObject* value = PyDict_GetItemWithError(d, key);")
    assert not USES_C_API.search('#include "support/support.hpp"')
    assert not USES_C_API.search("    nb::object value = nb::getattr(layer, \"soil\"_name);")


def test_the_c_api_of_module_code_is_in_one_fast_path_file_per_module():
    users = [path for path in module_sources()
             if path.suffix == ".cpp" and USES_C_API.search(path.read_text(encoding="utf-8"))]
    assert any(path.parts[-2:] == ("geo", "layers_fast_path.cpp") for path in users)
    misnamed = [str(path.relative_to(ROOT)) for path in users if not path.name.endswith("_fast_path.cpp")]
    assert misnamed == []
    per_module = {}
    for path in users:
        per_module.setdefault(path.parent, []).append(path.name)
    assert {str(room.relative_to(ROOT)): names for room, names in per_module.items() if len(names) > 1} == {}
# `nb::setattr(self, "x"_name, ...)`: a body's store into its own object by the word that is not the page's.
OWN_STORE_BY_SETATTR = re.compile(r'\bnb::setattr\(\s*(?:self|a\["self"\]|a\[0\])\s*,\s*"\w*"_name\s*,')


def test_module_code_stores_its_own_attributes_with_set_own():
    assert OWN_STORE_BY_SETATTR.search('nb::setattr(a["self"],\n    "_label"_name, value);')
    assert not OWN_STORE_BY_SETATTR.search('set_own(self, "_label"_name, value); nb::setattr(file, "_data"_name, d);')
    found = [f"{path.relative_to(ROOT)}: {match.group(0)}"
             for path in module_sources()
             for match in OWN_STORE_BY_SETATTR.finditer(path.read_text(encoding="utf-8"))]
    assert found == []


# `x.attr("name"_name)` read from a variable or an argument: neither called nor stored into.
ATTRIBUTE_READ = re.compile(r'(?<![\w.])(?P<receiver>a\["\w+"\]|\w+)\.attr\(\s*"(?P<name>\w+)"_name\s*\)'
                            r'(?!\s*(?:\(|=(?!=)))')
# The methods our classes declare: such a name read and not called is a method handed on.
DECLARED_METHOD = re.compile(r'\.(?:method|class_method|static_method|abstract_method|function)\(\s*"(\w+)"')
# Receivers named for a class or a module, whose attributes are the generic road's.
NAMES_A_CLASS = re.compile(r'cls|a\["cls"\]|\w+_(?:class|module)')
# Reads that look like an object's own and are not, with why.
GENERIC_READS = {}


def own_reads_by_the_generic_road(text, methods):
    """The reads of an object's own attribute written with `.attr`: any attribute of self but a method or a
    dunder, and a private one (`_x`) of a walked object that no name marks as a class or a module."""
    found = []
    for match in ATTRIBUTE_READ.finditer(text):
        receiver, name = match["receiver"], match["name"]
        if name in methods or (name.startswith("__") and name.endswith("__")):
            continue
        if receiver in ("self", 'a["self"]') or (name.startswith("_") and not NAMES_A_CLASS.fullmatch(receiver)):
            found.append(match[0])
    return found


@pytest.mark.parametrize("line, read", [
    ('return a["self"].attr("_text"_name);', 'a["self"].attr("_text"_name)'),
    ('nb::object points = self.attr("points"_name), first = points[0];', 'self.attr("points"_name)'),
    ('for (nb::handle option : field.attr("_options"_name)) use(option);', 'field.attr("_options"_name)'),
    ('nb::object value = self.attr("_data"_name)[a["key"]];', 'self.attr("_data"_name)'),
    ('if (self.attr("_max"_name) == limit) return;', 'self.attr("_max"_name)'),
    ('nb::object items = self.attr("_data"_name).attr("items"_name)();', 'self.attr("_data"_name)'),
    ('return get_own(self, "_text"_name);', None),
    ('nb::object mapping = self.attr("_serialize"_name)();', None),       # a call
    ('self.attr("_label"_name) = label;', None),                         # a store
    ('nb::object check = self.attr("_validate"_name);', None),           # a declared method handed on
    ('nb::object kind = self.attr("__class__"_name);', None),
    ('nb::object pattern = a["cls"].attr("_PATTERN"_name);', None),
    ('nb::object inner = polyline_class.attr("_concatenate"_name);', None),
    ('nb::object handler = a.global("Field").attr("_handle"_name);', None),
    ('nb::object dumps = json.attr("dumps"_name);', None),               # a public name of a module
])
def test_the_pattern_tells_an_own_read_by_the_generic_road(line, read):
    assert own_reads_by_the_generic_road(line, {"_validate"}) == ([read] if read else [])


def test_module_code_reads_the_attributes_objects_keep_with_get_own():
    texts = {str(path.relative_to(ROOT)): path.read_text(encoding="utf-8") for path in module_sources()}
    methods = {match[1] for text in texts.values() for match in DECLARED_METHOD.finditer(text)}
    found = {(path, read) for path, text in texts.items() for read in own_reads_by_the_generic_road(text, methods)}
    assert sorted(found - GENERIC_READS.keys()) == []
    assert sorted(GENERIC_READS.keys() - found) == []  # each entry still met: the scan reads the sources


def test_the_support_pages_contents_list_its_headings_in_order():
    page = (ROOT / "src" / "support" / "README.md").read_text(encoding="utf-8")
    contents, rest = page.split("## Contents\n", 1)[1].split("\n## ", 1)
    listed = re.findall(r"^ *- \[(.+)\]\(#[\w-]+\)$", contents, re.M)
    headings = re.findall(r"^#{2,3} (.+)$", "## " + rest, re.M)
    assert listed == headings
