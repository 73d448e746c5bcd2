"""What the modules' C++ may not hold: a counted reference in a static, the C API outside its fast path, or
nb::setattr into the body's own object.

A static nb::object gives its reference back when the process exits, after the
interpreter has been finalised; nothing at run time shows it, so the sources
are read. Module code keeps such a value with `kept(...)` or an interned name.

Module code speaks the support library's words. A module may keep one file
that uses the C API, named `*_fast_path.cpp` so that one pattern finds them all.
"""
import pathlib
import re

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
