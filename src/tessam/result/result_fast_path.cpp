// The result module's fast path, on the C API. Every download made has its name
// made safe; the substitution through `re.sub` costs two Python frames and the
// pattern cache's lookup for what is a walk over the characters. Measured by
// benchmarks/result_benchmark.py.
#include "tessam/result/result_fast_path.hpp"

#include "support/fast_path.hpp"

#include <cstdint>

namespace tessam::result::fast {

namespace {

// What the substitution runs through, as the module body found it; held for
// the process, as the module holds `re`.
struct LoadedRe {
    PyObject* module = nullptr;
    PyObject* names = nullptr;  // its namespace
    PyObject* sub = nullptr;
    PyObject* sub_code = nullptr;
    PyObject* compile = nullptr;
    PyObject* compile_code = nullptr;
    std::uint64_t tag = 0;  // the namespace's tag when all were last seen in place
};
LoadedRe loaded;

PyObject* code_of(PyObject* function) { return PyFunction_Check(function) ? PyFunction_GET_CODE(function) : nullptr; }

// Whether `function` is still the one kept, with the code it had.
bool same_function(PyObject* now, PyObject* kept, PyObject* code) {
    return now && now == kept && code && code_of(now) == code;
}

bool re_as_loaded(PyObject* re) {
    if (!loaded.module || re != loaded.module) return false;
    const std::uint64_t tag = dict_tag(nb::handle(loaded.names));
    // The functions' code could be replaced without a change to the namespace.
    if (tag != 0 && tag == loaded.tag && code_of(loaded.sub) == loaded.sub_code &&
        code_of(loaded.compile) == loaded.compile_code)
        return true;
    if (!same_function(PyDict_GetItemString(loaded.names, "sub"), loaded.sub, loaded.sub_code) ||
        !same_function(PyDict_GetItemString(loaded.names, "_compile"), loaded.compile, loaded.compile_code))
        return false;
    loaded.tag = tag;
    return true;
}

// Whether `function` is a function of the module of namespace `names`, of that name.
bool defined_in(PyObject* function, PyObject* names, const char* name) {
    if (!function || !code_of(function) || PyFunction_GET_GLOBALS(function) != names) return false;
    auto* code = reinterpret_cast<PyCodeObject*>(code_of(function));
    return PyUnicode_CompareWithASCIIString(code->co_name, name) == 0;
}

constexpr bool kept(Py_UCS4 c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.';
}

}  // namespace

void remember_re(nb::handle re) {
    if (!PyModule_Check(re.ptr())) return;
    PyObject* names = PyModule_GetDict(re.ptr());
    PyObject* sub = PyDict_GetItemString(names, "sub");
    PyObject* compile = PyDict_GetItemString(names, "_compile");
    // Only the module's own functions count, not ones an app put there before.
    if (!defined_in(sub, names, "sub") || !defined_in(compile, names, "_compile")) return;
    loaded = {Py_NewRef(re.ptr()), Py_NewRef(names), Py_NewRef(sub), Py_NewRef(code_of(sub)), Py_NewRef(compile),
              Py_NewRef(code_of(compile)), 0};
}

nb::object safe_file_name(nb::handle re, nb::handle name) {
    PyObject* text = name.ptr();
    if (!PyUnicode_CheckExact(text) || !re_as_loaded(re.ptr())) return nb::object();
    const Py_ssize_t length = PyUnicode_GET_LENGTH(text);
    const int kind = PyUnicode_KIND(text);
    const void* data = PyUnicode_DATA(text);
    Py_ssize_t first = 0;
    while (first < length && kept(PyUnicode_READ(kind, data, first))) ++first;
    if (first == length) return nb::borrow(name);
    // Every character left is ASCII: the kept ones are, and each other one is an underscore.
    nb::object made = owned(PyUnicode_New(length, 127));
    Py_UCS1* out = PyUnicode_1BYTE_DATA(made.ptr());
    for (Py_ssize_t i = 0; i < length; ++i) {
        const Py_UCS4 c = PyUnicode_READ(kind, data, i);
        out[i] = kept(c) ? static_cast<Py_UCS1>(c) : Py_UCS1('_');
    }
    return made;
}

}  // namespace tessam::result::fast
