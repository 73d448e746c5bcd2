// The module's fast-path core file: lists of floats made from C++ doubles with
// the C API, a list of known length filled in place, because a result file of
// a two-dimensional model holds millions of numbers and appending each through
// a handle costs as much again as reading it. Measured by
// benchmarks/sedvora_benchmark.py (vertical_results beside plain Python).
#include "tessam/external/sedvora/float_lists.hpp"

#include <Python.h>

namespace tessam::sedvora {

namespace {

template <class Value>
nb::object filled(std::size_t count, Value&& value) {
    PyObject* list = PyList_New(static_cast<Py_ssize_t>(count));
    if (!list) throw nb::python_error();
    for (std::size_t i = 0; i < count; ++i) {
        PyObject* number = PyFloat_FromDouble(value(i));
        if (!number) {
            Py_DECREF(list);
            throw nb::python_error();
        }
        PyList_SET_ITEM(list, static_cast<Py_ssize_t>(i), number);
    }
    return nb::steal(list);
}

}  // namespace

nb::object float_column(const sld::Table& table, std::size_t column) {
    const double* values = table.values.data() + column;
    const std::size_t stride = table.width;
    return filled(table.rows, [&](std::size_t i) { return values[i * stride]; });
}

nb::object float_list(const std::vector<double>& values) {
    return filled(values.size(), [&](std::size_t i) { return values[i]; });
}

}  // namespace tessam::sedvora
