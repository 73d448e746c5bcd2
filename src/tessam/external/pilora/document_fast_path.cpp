// The model document as JSON text, the input file's fast-path core. A full
// model holds millions of floats (350 profiles of 5000 CPT rows): the support
// library's writer writes it, json's standard output byte for byte, into one
// bytes object (benchmarks/pilora_document_benchmark.py). Non-finite numbers
// are refused, by the place they stand at: the template-filling service reads
// JSON, which has no NaN or Infinity.
//
// Records are copies of a template of their keys, each value written in its
// key's place (DictKeys). A dict filled key by key grows twice on the way to a
// material's sixteen entries, and each store looks its key up.
#include "tessam/external/pilora/pilora.hpp"
#include "support/fast_path.hpp"
#include "support/json.hpp"

#include <Python.h>

#include <charconv>
#include <cmath>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

namespace tessam::pilora {

namespace {

std::string step_of(PyObject* key) {
    if (PyUnicode_Check(key) && PyUnicode_IsIdentifier(key) == 1) return "." + to_utf8(nb::handle(key));
    return "[" + to_utf8(nb::repr(nb::handle(key))) + "]";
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
    static const JsonOptions refusing = [] {
        JsonOptions options;
        options.allow_nan = false;
        options.report_not_finite = true;
        return options;
    }();
    nb::object text;
    try {
        text = write_json(json, document, refusing, JsonOutput::utf8);
    } catch (JsonNotFinite& e) {
        std::string path;
        for (const JsonNotFinite::Step& step : e.path)
            path += step.key.is_valid() ? step_of(step.key.ptr()) : "[" + std::to_string(step.index) + "]";
        if (!path.empty() && path[0] == '.') path.erase(0, 1);
        raise_error(model_error, message("Invalid model: the number at {} is not finite ({})", from_utf8(path),
                                         nb::float_(e.value)));
    }
    if (!text.is_valid()) text = json.attr("dumps"_name)(document).attr("encode"_name)("utf-8");
    return nb::borrow<nb::bytes>(text);
}

}  // namespace tessam::pilora
