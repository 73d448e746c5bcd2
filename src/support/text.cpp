// Text views of str objects and str objects of code points.
#include "support/text.hpp"

namespace tessam {

// The check comes first because the macros below do not raise on other types. Subclasses of str
// pass. No reference is taken, so the caller keeps the str alive.
TextView text_view(nb::handle text) {
    if (!PyUnicode_Check(text.ptr())) {
        PyErr_Format(PyExc_TypeError, "expected str, got %.200s", Py_TYPE(text.ptr())->tp_name);
        throw nb::python_error();
    }
    PyObject* s = text.ptr();
    return TextView{static_cast<int>(PyUnicode_KIND(s)), PyUnicode_DATA(s),
                    static_cast<std::size_t>(PyUnicode_GET_LENGTH(s))};
}

nb::str substring(nb::handle text, std::size_t begin, std::size_t end) {
    // An end beyond the length is cut to it, and a begin at or past the end gives an empty str.
    PyObject* piece = PyUnicode_Substring(text.ptr(), static_cast<Py_ssize_t>(begin), static_cast<Py_ssize_t>(end));
    if (!piece) throw nb::python_error();
    return nb::steal<nb::str>(piece);
}

namespace {

// The size counts code points, not bytes. The data is copied and stored in the narrowest width
// that fits, so ASCII given as 4-byte units becomes a 1-byte str.
nb::str from_kind(int kind, const void* data, std::size_t size) {
    PyObject* s = PyUnicode_FromKindAndData(kind, data, static_cast<Py_ssize_t>(size));
    if (!s) throw nb::python_error();
    return nb::steal<nb::str>(s);
}

}  // namespace

nb::str make_str(std::span<const std::uint8_t> c) { return from_kind(PyUnicode_1BYTE_KIND, c.data(), c.size()); }
nb::str make_str(std::span<const std::uint16_t> c) { return from_kind(PyUnicode_2BYTE_KIND, c.data(), c.size()); }
nb::str make_str(std::span<const std::uint32_t> c) { return from_kind(PyUnicode_4BYTE_KIND, c.data(), c.size()); }

}  // namespace tessam
