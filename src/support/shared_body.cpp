// Bodies shared between modules. Each module links its own copy of this
// library, so the table lives where every copy finds it: the interpreter's
// state dictionary, which no Python code reaches.
#include "support/function.hpp"

#include <Python.h>

#include <string>

namespace tessam {

namespace {

std::string shared_key(std::string_view key) { return "tessam.support.body." + std::string(key); }

}  // namespace

void share_body(std::string_view key, Body::Function body) {
    PyObject* shared = PyInterpreterState_GetDict(PyInterpreterState_Get());
    if (!shared) throw std::runtime_error("no interpreter state dictionary");
    nb::object address = nb::steal(PyLong_FromVoidPtr(reinterpret_cast<void*>(body)));
    if (!address) throw nb::python_error();
    if (PyDict_SetItemString(shared, shared_key(key).c_str(), address.ptr()) < 0) throw nb::python_error();
}

Body::Function shared_body(std::string_view key) noexcept {
    PyObject* shared = PyInterpreterState_GetDict(PyInterpreterState_Get());
    if (!shared) return nullptr;
    std::string name;
    try {
        name = shared_key(key);
    } catch (...) {
        return nullptr;
    }
    PyObject* address = PyDict_GetItemString(shared, name.c_str());
    if (!address || !PyLong_Check(address)) return nullptr;
    void* found = PyLong_AsVoidPtr(address);
    if (!found) {
        PyErr_Clear();
        return nullptr;
    }
    return reinterpret_cast<Body::Function>(found);
}

}  // namespace tessam
