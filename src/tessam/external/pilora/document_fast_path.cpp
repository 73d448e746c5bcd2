// The model document as JSON text, the input file's fast-path core. A full
// model holds millions of floats (350 profiles of 5000 CPT rows), so it reads
// the document through the C API into one bytes object.
// benchmarks/pilora_document_benchmark.py measures it against json. The text is
// json's standard output, byte for byte. Non-finite numbers are refused: the
// template-filling service reads JSON, which has no NaN or Infinity.
//
// Records are copies of a template of their keys, each value written in its
// key's place (DictKeys). A dict filled key by key grows twice on the way to a
// material's sixteen entries, and each store looks its key up.
#include "tessam/external/pilora/pilora.hpp"
#include "support/fast_path.hpp"

#include <Python.h>

#include <charconv>
#include <cmath>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

namespace tessam::pilora {

namespace {

// Raised at a non-finite number. Each container on the way out adds its step of
// the path, so the happy path pays nothing.
struct NonFinite {
    double value;
    std::string path;
};

// Raised where json would refuse the document: a value or key it cannot write
// (the key held in a one-entry dict), or a cycle. Once the writer has left
// every container, json gets the value and raises its own error.
struct Refused {
    nb::object value;
};

class Writer {
public:
    Writer() : bytes_(PyBytes_FromStringAndSize(nullptr, INITIAL)) {
        if (!bytes_) throw nb::python_error();
        capacity_ = INITIAL;
    }
    ~Writer() { Py_XDECREF(bytes_); }
    Writer(const Writer&) = delete;
    Writer& operator=(const Writer&) = delete;

    void value(PyObject* item);

    nb::bytes finish() {
        if (_PyBytes_Resize(&bytes_, static_cast<Py_ssize_t>(size_)) < 0) {
            bytes_ = nullptr;
            throw nb::python_error();
        }
        PyObject* done = bytes_;
        bytes_ = nullptr;
        return nb::steal<nb::bytes>(done);
    }

private:
    static constexpr std::size_t INITIAL = 1 << 16;

    char* room(std::size_t more) {
        if (size_ + more > capacity_) {
            std::size_t grown = capacity_ + capacity_ / 2;
            if (grown < size_ + more) grown = size_ + more;
            if (_PyBytes_Resize(&bytes_, static_cast<Py_ssize_t>(grown)) < 0) {
                bytes_ = nullptr;
                throw nb::python_error();
            }
            capacity_ = grown;
        }
        return PyBytes_AS_STRING(bytes_) + size_;
    }
    void put(const char* text, std::size_t length) {
        std::memcpy(room(length), text, length);
        size_ += length;
    }
    void put(char c) {
        *room(1) = c;
        ++size_;
    }

    void number(double x);
    void integer(PyObject* item);
    void text(PyObject* item);
    void key(PyObject* item);
    void array(PyObject* item);
    void object(PyObject* item);

    // A container being written, while it is: json's circular check and the
    // recursion limit, undone also when an error leaves the container.
    class Open {
    public:
        Open(Writer& writer, PyObject* container) : writer_(writer), depth_(" while encoding a JSON object") {
            for (PyObject* open : writer.open_)
                if (open == container) throw Refused{nb::borrow(container)};
            writer.open_.push_back(container);
        }
        ~Open() { writer_.open_.pop_back(); }
        Open(const Open&) = delete;
        Open& operator=(const Open&) = delete;

    private:
        Writer& writer_;
        RecursionGuard depth_;
    };

    PyObject* bytes_;
    std::size_t size_ = 0, capacity_ = 0;
    std::vector<PyObject*> open_;
};

// A float as repr writes it: the shortest digits that read back to the same
// double, fixed notation from 1e-4 to below 1e16, exponent notation outside.
void Writer::number(double x) {
    char shortest[32];
    const auto written = std::to_chars(shortest, shortest + sizeof shortest, x, std::chars_format::scientific);
    const char* end = written.ptr;
    const char* p = shortest;
    char out[40];
    std::size_t n = 0;
    if (*p == '-') {
        out[n++] = '-';
        ++p;
    }
    char digits[24];
    std::size_t count = 0;
    for (; p < end && *p != 'e'; ++p)
        if (*p != '.') digits[count++] = *p;
    int exponent = 0;
    std::from_chars(p + 1 + (p[1] == '+'), end, exponent);
    const int point = exponent + 1;  // digits before the decimal point
    if (point <= -4 || point > 16) {
        out[n++] = digits[0];
        if (count > 1) {
            out[n++] = '.';
            for (std::size_t i = 1; i < count; ++i) out[n++] = digits[i];
        }
        out[n++] = 'e';
        out[n++] = exponent < 0 ? '-' : '+';
        const int magnitude = exponent < 0 ? -exponent : exponent;
        if (magnitude < 10) out[n++] = '0';
        n = static_cast<std::size_t>(std::to_chars(out + n, out + sizeof out, magnitude).ptr - out);
    } else if (point <= 0) {
        out[n++] = '0';
        out[n++] = '.';
        for (int i = point; i < 0; ++i) out[n++] = '0';
        for (std::size_t i = 0; i < count; ++i) out[n++] = digits[i];
    } else if (static_cast<std::size_t>(point) >= count) {
        for (std::size_t i = 0; i < count; ++i) out[n++] = digits[i];
        for (std::size_t i = count; i < static_cast<std::size_t>(point); ++i) out[n++] = '0';
        out[n++] = '.';
        out[n++] = '0';
    } else {
        for (std::size_t i = 0; i < count; ++i) {
            if (i == static_cast<std::size_t>(point)) out[n++] = '.';
            out[n++] = digits[i];
        }
    }
    put(out, n);
}

void Writer::integer(PyObject* item) {
    int overflow = 0;
    const long long value = PyLong_AsLongLongAndOverflow(item, &overflow);
    if (value == -1 && PyErr_Occurred()) throw nb::python_error();
    if (!overflow) {
        char digits[24];
        put(digits, static_cast<std::size_t>(std::to_chars(digits, digits + sizeof digits, value).ptr - digits));
        return;
    }
    // A subclass writes its value as int does, not as its own repr.
    nb::object repr = owned(PyLong_Type.tp_repr(item));
    Py_ssize_t length = 0;
    const char* digits = PyUnicode_AsUTF8AndSize(repr.ptr(), &length);
    if (!digits) throw nb::python_error();
    put(digits, static_cast<std::size_t>(length));
}

// A text in double quotes, every character outside printable ASCII escaped.
void Writer::text(PyObject* item) {
    static constexpr char HEX[] = "0123456789abcdef";
    const Py_ssize_t length = PyUnicode_GET_LENGTH(item);
    const int kind = PyUnicode_KIND(item);
    const void* data = PyUnicode_DATA(item);
    put('"');
    for (Py_ssize_t i = 0; i < length; ++i) {
        const Py_UCS4 c = PyUnicode_READ(kind, data, i);
        if (c >= ' ' && c <= '~' && c != '"' && c != '\\') {
            put(static_cast<char>(c));
            continue;
        }
        char escape[12];
        std::size_t n = 0;
        escape[n++] = '\\';
        switch (c) {
            case '"': escape[n++] = '"'; break;
            case '\\': escape[n++] = '\\'; break;
            case '\b': escape[n++] = 'b'; break;
            case '\f': escape[n++] = 'f'; break;
            case '\n': escape[n++] = 'n'; break;
            case '\r': escape[n++] = 'r'; break;
            case '\t': escape[n++] = 't'; break;
            default: {
                auto unit = [&](Py_UCS4 u) {
                    escape[n++] = 'u';
                    for (int shift = 12; shift >= 0; shift -= 4) escape[n++] = HEX[(u >> shift) & 0xF];
                };
                if (c >= 0x10000) {
                    const Py_UCS4 v = c - 0x10000;
                    unit(0xD800 | (v >> 10));
                    escape[n++] = '\\';
                    unit(0xDC00 | (v & 0x3FF));
                } else {
                    unit(c);
                }
            }
        }
        put(escape, n);
    }
    put('"');
}

// A key as the json module writes it: texts as they are; numbers, truth values
// and None as their JSON text in quotes.
void Writer::key(PyObject* item) {
    if (PyUnicode_Check(item)) return text(item);
    nb::object converted;
    if (item == Py_True) converted = nb::str("true");
    else if (item == Py_False) converted = nb::str("false");
    else if (item == Py_None) converted = nb::str("null");
    else if (PyFloat_Check(item) || PyLong_Check(item)) {
        Writer inner;
        inner.value(item);
        nb::bytes written = inner.finish();
        converted = nb::str(written.c_str(), written.size());
    } else {
        nb::dict entry;
        entry[nb::handle(item)] = nb::none();
        throw Refused{entry};
    }
    text(converted.ptr());
}

std::string step_of(PyObject* key) {
    if (PyUnicode_Check(key) && PyUnicode_IsIdentifier(key) == 1) return "." + to_utf8(nb::handle(key));
    return "[" + to_utf8(nb::repr(nb::handle(key))) + "]";
}

void Writer::array(PyObject* item) {
    // A list or tuple of an app's own kind is written as the encoder writes
    // it: what its iteration gives, taken once; an empty one without more.
    nb::object iterated;
    if (!PyList_CheckExact(item) && !PyTuple_CheckExact(item)) {
        PyObject* iterator = PyObject_GetIter(item);
        if (!iterator) {
            if (!PyErr_ExceptionMatches(PyExc_TypeError)) throw nb::python_error();
            PyErr_Clear();
            throw Refused{nb::borrow(item)};
        }
        iterated = owned(PySequence_List(nb::steal(iterator).ptr()));
        if (PyList_GET_SIZE(iterated.ptr()) == 0) return put("[]", 2);
    }
    PyObject* items = iterated.is_valid() ? iterated.ptr() : item;
    Open open(*this, item);
    put('[');
    const bool list = PyList_Check(items);
    for (Py_ssize_t i = 0; i < (list ? PyList_GET_SIZE(items) : PyTuple_GET_SIZE(items)); ++i) {
        if (i) put(", ", 2);
        // A reference of its own while it is written.
        nb::object element = nb::borrow(list ? PyList_GET_ITEM(items, i) : PyTuple_GET_ITEM(items, i));
        try {
            value(element.ptr());
        } catch (NonFinite& e) {
            e.path = "[" + std::to_string(i) + "]" + e.path;
            throw;
        }
    }
    put(']');
}

void Writer::object(PyObject* item) {
    // As the encoder does: a dict that holds nothing is written without asking it more.
    if (PyDict_GET_SIZE(item) == 0) return put("{}", 2);
    Open open(*this, item);
    put('{');
    // The entries are taken first: writing a key may run the interpreter. An
    // app's own dict kind gives them through its items(), as to json's encoder;
    // a non-pair there is the encoder's to refuse.
    const bool exact = PyDict_CheckExact(item);
    nb::object entries = owned(exact ? PyDict_Items(item) : PyMapping_Items(item));
    const Py_ssize_t count = PyList_GET_SIZE(entries.ptr());
    if (!exact)
        for (Py_ssize_t i = 0; i < count; ++i) {
            PyObject* pair = PyList_GET_ITEM(entries.ptr(), i);
            if (!PyTuple_Check(pair) || PyTuple_GET_SIZE(pair) != 2) throw Refused{nb::borrow(item)};
        }
    for (Py_ssize_t i = 0; i < count; ++i) {
        if (i) put(", ", 2);
        PyObject* pair = PyList_GET_ITEM(entries.ptr(), i);
        PyObject* name = PyTuple_GET_ITEM(pair, 0);
        key(name);
        put(": ", 2);
        try {
            value(PyTuple_GET_ITEM(pair, 1));
        } catch (NonFinite& e) {
            e.path = step_of(name) + e.path;
            throw;
        }
    }
    put('}');
}

void Writer::value(PyObject* item) {
    if (PyFloat_Check(item)) {
        const double x = PyFloat_AS_DOUBLE(item);
        if (!std::isfinite(x)) throw NonFinite{x, ""};
        return number(x);
    }
    if (item == Py_None) return put("null", 4);
    if (item == Py_True) return put("true", 4);
    if (item == Py_False) return put("false", 5);
    if (PyUnicode_Check(item)) return text(item);
    if (PyLong_Check(item)) return integer(item);
    if (PyList_Check(item) || PyTuple_Check(item)) return array(item);
    if (PyDict_Check(item)) return object(item);
    throw Refused{nb::borrow(item)};
}

}  // namespace

namespace {

// The attribute names "_<name>" of a list of fields.
std::vector<std::string> attribute_names(std::initializer_list<const char*> names) {
    std::vector<std::string> made;
    for (const char* name : names) made.push_back(std::string("_") + name);
    return made;
}

std::vector<const char*> texts_of(const std::vector<std::string>& names) {
    std::vector<const char*> texts;
    for (const std::string& name : names) texts.push_back(name.c_str());
    return texts;
}

}  // namespace

Fields::Fields(std::initializer_list<const char*> names)
    : attributes_(std::span<const char* const>(texts_of(attribute_names(names)))) {
    if (names.size() > MOST) throw std::logic_error("a list of fields holds at most sixteen");
    for (const char* name : names) keys_.push_back(interned(name).release());
}

Record::Record(const DictKeys& keys) : keys_(keys) {
    if (keys.size() > MOST) throw std::logic_error("a record holds at most thirty-two keys");
}

Record::~Record() {
    for (std::size_t i = 0; i < given_; ++i) values_[i].dec_ref();
}

void Record::put(nb::handle key, nb::handle value) { take(key, nb::borrow(value)); }

void Record::put(const Fields& fields, nb::handle self) {
    nb::object values[Fields::MOST];
    fields.read(self, values);
    for (std::size_t i = 0; i < fields.size(); ++i) take(fields.key(i), std::move(values[i]));
}

void Record::put(const Fields& fields, nb::handle self, const double* unset) {
    nb::object values[Fields::MOST];
    fields.read(self, values);
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (values[i].is_none()) values[i] = owned(PyFloat_FromDouble(unset[i]));
        take(fields.key(i), std::move(values[i]));
    }
}

void Record::take(nb::handle key, nb::object value) {
    if (given_ == keys_.size() || !key.is(keys_.key(given_)))
        throw std::logic_error("a record's values are given in its keys' order");
    values_[given_++] = value.release();
}

nb::dict Record::done() {
    if (given_ != keys_.size()) throw std::logic_error("a record is done when every key has its value");
    return keys_.make(std::span<const nb::handle>(values_, given_));
}

nb::bytes document_json(nb::handle document, nb::handle model_error, nb::handle json) {
    Writer writer;
    try {
        writer.value(document.ptr());
    } catch (Refused& e) {
        json.attr("dumps"_name)(e.value);
        throw std::logic_error("the json module wrote a value the model document refused");
    } catch (NonFinite& e) {
        std::string path = e.path;
        if (!path.empty() && path[0] == '.') path.erase(0, 1);
        raise_error(model_error, message("Invalid model: the number at {} is not finite ({})", from_utf8(path),
                                         nb::float_(e.value)));
    }
    return writer.finish();
}

}  // namespace tessam::pilora
