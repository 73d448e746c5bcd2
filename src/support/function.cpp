// The compiled function type: argument binding, the call, and a Python function's attributes.
#include "support/function.hpp"

#include <structmember.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "support/errors.hpp"
#include "support/fast_path.hpp"
#include "support/internals.h"
#include "support/own.hpp"
#include "support/python.hpp"
#include "support/signature.hpp"

namespace tessam {

namespace {

using signature::Check;
using signature::Kind;
using namespace nb::literals;

// What is fixed when a function is made.
struct Compiled {
    signature::Signature sig;
    std::vector<nb::object> names;  // interned parameter names, in signature order
    std::vector<std::string_view> texts;  // the same names' texts, for Args::index
    std::vector<std::uint64_t> heads;     // the head of each text (detail::name_head), for Args::index
    std::vector<Kind> kinds;        // each parameter's kind, in signature order, read at each call
    std::size_t count = 0;          // of parameters
    std::string name;               // the bare name that a compiled module's binding errors show
    // Binding errors in a compiled module's words, not the interpreter's (see BindingTexts).
    bool compiled_module_texts = false;
    Body body;
    // All parameters positional (no "*", *args, **kwargs): positional
    // arguments alone bind in place. The first `positional_only` take no
    // keywords.
    bool positional_shape = false;
    Py_ssize_t positional_only = 0;
    // Parameters by position or keyword, then *args, **kwargs or both: the
    // shape of a function that passes its arguments on.
    bool passing_on_shape = false;
    // Some parameter converts its value (float) or checks its type (str, dict, list).
    bool checked = false;
    // Parameters converted to float, then those checked for an exact type, in
    // declared order.
    std::vector<std::size_t> floats;
    std::vector<std::pair<std::size_t, PyTypeObject*>> exacts;
    // The same as bits, for a function of at most 32 parameters, and each
    // parameter's exact type (or null).
    std::uint32_t float_bits = 0, exact_bits = 0;
    std::vector<PyTypeObject*> expected;
    PyTypeObject* result_type = nullptr;  // the exact type a result is declared, or null
    // For each parameter, the float last made for it, held here (or null).
    // When nothing else holds it any more, the next call gives it the new
    // value in place of making a float: no one can tell, as no one else can
    // reach it.
    mutable std::vector<PyObject*> made_floats;
    // The keyword-only parameters, in declared order.
    std::vector<std::size_t> keyword_only;
    // The keyword-only defaults as last read from __kwdefaults__ (null: none),
    // borrowed from that dict. Valid while the dict is the same and its version
    // unchanged: every change of a dict, and every new dict, gets a fresh
    // version. A dict with a non-str key is never read so, since that key's
    // comparison must run at each call.
    struct KeywordDefaults {
        PyObject* dict = nullptr;
        std::uint64_t version = 0;
        bool plain = false;  // every key an exact str, so the values below hold
        std::vector<PyObject*> values;
    };
    mutable KeywordDefaults keyword_defaults;
    // set_attributes' lists, each resolved once: interned names and argument
    // positions. Each stays at its address while the function lives: a store
    // may run an app's setter, which may call this function with a new list.
    struct Kept {
        std::vector<const char*> names;
        std::vector<std::pair<nb::object, std::size_t>> targets;
        std::vector<nb::handle> interned;  // the targets' names, in order
        mutable detail::InlinePlaces places;  // where a plain class keeps them
    };
    mutable std::vector<std::unique_ptr<const Kept>> kept;
};

struct FunctionObject {
    PyObject_HEAD
    vectorcallfunc vectorcall;
    PyObject* dict;
    PyObject* weaklist;
    PyObject* name;
    PyObject* qualname;
    PyObject* module;
    PyObject* doc;
    PyObject* globals;
    PyObject* defaults;     // tuple or null
    PyObject* kwdefaults;   // dict or null
    PyObject* annotations;  // dict or null
    PyObject* owner;        // the class whose statement made the function, or null
    PyObject* enclosed;     // the value kept for the body (enclose), or null
    Compiled* compiled;
};

FunctionObject* as_function(PyObject* self) { return reinterpret_cast<FunctionObject*>(self); }

// A few values of one call, inline unless there are many.
template <class T, std::size_t Inline>
class Small {
public:
    Small(std::size_t n, T fill) : Small(n) { std::fill(data_, data_ + n, fill); }
    // Left unset: each is written before it is read.
    explicit Small(std::size_t n) {
        if (n > Inline) {
            heap_ = std::make_unique<T[]>(n);
            data_ = heap_.get();
        }
    }
    Small(const Small&) = delete;
    Small& operator=(const Small&) = delete;

    T& operator[](std::size_t i) { return data_[i]; }
    const T& operator[](std::size_t i) const { return data_[i]; }
    T* data() { return data_; }
    const T* data() const { return data_; }

private:
    T inline_[Inline];
    std::unique_ptr<T[]> heap_;
    T* data_ = inline_;
};

// The bound values of one call, in signature order, and the references that
// keep them alive until it ends. A value is borrowed: from the caller's
// arguments (the caller holds them for the call), from the defaults tuple
// held here, or from a reference held here (a converted float, *args,
// **kwargs, a keyword-only default). A call then costs no reference count
// per argument.
class Bound {
public:
    explicit Bound(std::size_t n) {
        if (n > Inline) {
            heap_ = std::make_unique<PyObject*[]>(3 * n + 1);
            values_ = heap_.get();
            held_ = values_ + n;
        }
    }
    ~Bound() {
        for (std::size_t i = 0; i < count_; ++i) Py_DECREF(held_[i]);
    }
    Bound(const Bound&) = delete;
    Bound& operator=(const Bound&) = delete;

    PyObject*& operator[](std::size_t i) { return values_[i]; }
    PyObject* operator[](std::size_t i) const { return values_[i]; }
    PyObject** data() { return values_; }
    // Every value unset, so that a binder can tell what is still missing.
    void clear(std::size_t n) {
        for (std::size_t i = 0; i < n; ++i) values_[i] = nullptr;
    }
    // Takes over a new reference, which lives until the call ends.
    PyObject* hold(PyObject* owned) {
        held_[count_++] = owned;
        return owned;
    }

private:
    // A parameter holds two references at most (a keyword-only default and
    // the float made of it); the defaults tuple is one more.
    static constexpr std::size_t Inline = 16;
    PyObject* inline_values_[Inline];
    PyObject* inline_held_[2 * Inline + 1];
    std::unique_ptr<PyObject*[]> heap_;
    PyObject** values_ = inline_values_;
    PyObject** held_ = inline_held_;
    std::size_t count_ = 0;
};

// The parameter a keyword names, or -1. Distinct interned strings differ, so an
// interned keyword is compared by identity alone; others by text.
Py_ssize_t find_parameter(const Compiled& c, PyObject* key) {
    const std::size_t n = c.names.size();
    for (std::size_t i = 0; i < n; ++i)
        if (c.names[i].ptr() == key) return static_cast<Py_ssize_t>(i);
    if (PyUnicode_CHECK_INTERNED(key)) return -1;
    for (std::size_t i = 0; i < n; ++i)
        if (PyUnicode_Compare(c.names[i].ptr(), key) == 0) return static_cast<Py_ssize_t>(i);
    return -1;
}

// A compiled module's refusal of a count of positional arguments.
PyObject* count_error(const Compiled& c, const char* more_or_less, Py_ssize_t expected, Py_ssize_t given) {
    PyErr_Format(PyExc_TypeError, "%.200s() takes %.8s %zd positional argument%.1s (%zd given)",
                 c.name.c_str(), more_or_less, expected, expected == 1 ? "" : "s", given);
    return nullptr;
}

// --- Binding errors in the interpreter's words: the function by its current
// __qualname__, parameters by their repr.

// "f() missing 3 required positional arguments: 'a', 'b', and 'c'". `kind` is
// "positional" or "keyword-only"; `missing` is in signature order.
void set_missing_arguments(FunctionObject* f, const char* kind, const std::vector<std::size_t>& missing) {
    const std::size_t n = missing.size();
    nb::list head;  // all but the last two
    for (std::size_t k = 0; k + 2 < n; ++k) head.append(nb::repr(f->compiled->names[missing[k]]));
    nb::str last = nb::repr(f->compiled->names[missing[n - 1]]);
    nb::object listed = last;
    if (n >= 2) {
        nb::str before = nb::repr(f->compiled->names[missing[n - 2]]);
        listed = n == 2 ? nb::steal(PyUnicode_FromFormat("%U and %U", before.ptr(), last.ptr()))
                        : nb::steal(PyUnicode_FromFormat("%U, %U, and %U", nb::str(", ").attr("join"_name)(head).ptr(),
                                                         before.ptr(), last.ptr()));
        if (!listed.is_valid()) throw nb::python_error();
    }
    PyErr_Format(PyExc_TypeError, "%U() missing %zu required %s argument%s: %U", f->qualname, n, kind,
                 n == 1 ? "" : "s", listed.ptr());
}

// After an unknown keyword: whether some keyword names a positional-only
// parameter. If so, all such are named in one list, in parameter order.
// Keywords compare by identity, then equality (whose error is the call's).
bool set_positional_only_as_keyword(FunctionObject* f, PyObject* kwnames) {
    const Compiled& c = *f->compiled;
    nb::list named;
    for (std::size_t i = 0; i < c.kinds.size() && c.kinds[i] == Kind::positional_only; ++i) {
        for (Py_ssize_t j = 0; j < PyTuple_GET_SIZE(kwnames); ++j) {
            PyObject* key = PyTuple_GET_ITEM(kwnames, j);
            const int same = key == c.names[i].ptr() ? 1 : PyObject_RichCompareBool(c.names[i].ptr(), key, Py_EQ);
            if (same < 0) return true;
            if (same) named.append(nb::handle(key));
        }
    }
    if (nb::len(named) == 0) return false;
    nb::object listed = nb::str(", ").attr("join"_name)(named);
    PyErr_Format(PyExc_TypeError, "%U() got some positional-only arguments passed as keyword arguments: '%U'",
                 f->qualname, listed.ptr());
    return true;
}

// Sets the error of a call that does not bind, in a Python call's order. The
// keywords as given come first (doubled, positional-only, unknown), then too
// many positional arguments, then missing ones. Missing keyword-only arguments
// come last, after the defaults are read; bind() names them.
void set_binding_error(FunctionObject* f, Py_ssize_t nargs, PyObject* kwnames) {
    const Compiled& c = *f->compiled;
    const auto npos = static_cast<Py_ssize_t>(c.sig.positional);
    Small<char, 16> given(c.names.size(), 0);
    for (Py_ssize_t i = 0; i < std::min(nargs, npos); ++i) given[i] = 1;
    const Py_ssize_t nkw = kwnames ? PyTuple_GET_SIZE(kwnames) : 0;
    for (Py_ssize_t j = 0; j < nkw; ++j) {
        PyObject* key = PyTuple_GET_ITEM(kwnames, j);
        const Py_ssize_t p = find_parameter(c, key);
        if (p >= 0 && (c.kinds[p] == Kind::positional_or_keyword || c.kinds[p] == Kind::keyword_only)) {
            if (given[p]) {
                PyErr_Format(PyExc_TypeError, "%U() got multiple values for argument '%S'", f->qualname, key);
                return;
            }
            given[p] = 1;
            continue;
        }
        if (c.sig.var_keyword >= 0) continue;
        if (set_positional_only_as_keyword(f, kwnames)) return;
        PyErr_Format(PyExc_TypeError, "%U() got an unexpected keyword argument '%S'", f->qualname, key);
        return;
    }
    const Py_ssize_t defaults = f->defaults ? PyTuple_GET_SIZE(f->defaults) : 0;
    if (c.sig.var_positional < 0 && nargs > npos) {
        Py_ssize_t keyword_only_given = 0;
        for (const std::size_t i : c.keyword_only) keyword_only_given += given[i];
        set_too_many_positional(nb::handle(f->qualname), npos, defaults, nargs, keyword_only_given);
        return;
    }
    std::vector<std::size_t> missing;
    for (Py_ssize_t i = 0; i < npos - defaults; ++i)
        if (!given[i]) missing.push_back(static_cast<std::size_t>(i));
    if (!missing.empty()) return set_missing_arguments(f, "positional", missing);
    PyErr_SetString(PyExc_SystemError, "a call refused that binds");
}

// Rereads the keyword-only defaults when __kwdefaults__ is another dict or has
// changed. Without dict versions (TESSAM_DICT_VERSIONS) they are read at each
// call, after the keywords, as the interpreter reads them.
const Compiled::KeywordDefaults& keyword_defaults(FunctionObject* f) {
    Compiled::KeywordDefaults& kept = f->compiled->keyword_defaults;
    PyObject* dict = f->kwdefaults;
    const std::uint64_t version = tessam_dict_version(dict);
    if (version == 0) {
        kept.plain = false;
        return kept;
    }
    if (kept.dict == dict && kept.version == version) return kept;
    kept.dict = dict;
    kept.version = version;
    kept.plain = true;
    PyObject *key, *value;
    for (Py_ssize_t at = 0; PyDict_Next(dict, &at, &key, &value);)
        if (!PyUnicode_CheckExact(key)) kept.plain = false;
    kept.values.assign(f->compiled->keyword_only.size(), nullptr);
    if (kept.plain)
        for (std::size_t k = 0; k < kept.values.size(); ++k)
            kept.values[k] = PyDict_GetItemWithError(dict, f->compiled->names[f->compiled->keyword_only[k]].ptr());
    return kept;
}

// The faults that bind() finds, in the order it finds them.
enum class Fault { too_many, missing_positional, doubled, positional_only, unknown };

// Refuses a call in the function's declared words. A compiled module's name the
// fault found (`given`: positional arguments counted, `key`: the keyword). The
// interpreter's name the first fault a Python call finds. Cold: bind() calls it
// only to fail.
[[gnu::cold, gnu::noinline]] bool refuse(FunctionObject* f, Py_ssize_t nargs, PyObject* kwnames, Fault fault,
                                         Py_ssize_t given = 0, PyObject* key = nullptr) {
    const Compiled& c = *f->compiled;
    if (!c.compiled_module_texts) {
        try {
            set_binding_error(f, nargs, kwnames);
        } catch (...) {
            set_error_from_current_exception();
        }
        return false;
    }
    const auto npos = static_cast<Py_ssize_t>(c.sig.positional);
    const Py_ssize_t min_pos = npos - std::min(f->defaults ? PyTuple_GET_SIZE(f->defaults) : 0, npos);
    const bool exact = min_pos == npos && c.sig.var_positional < 0;
    const char* name = c.name.c_str();
    switch (fault) {
        case Fault::too_many: count_error(c, exact ? "exactly" : "at most", npos, nargs); break;
        case Fault::missing_positional: count_error(c, exact ? "exactly" : "at least", min_pos, given); break;
        case Fault::doubled:
            PyErr_Format(PyExc_TypeError, "%s() got multiple values for keyword argument '%U'", name, key);
            break;
        case Fault::positional_only:
            PyErr_Format(PyExc_TypeError, "%s() got some positional-only arguments passed as keyword arguments: '%U'",
                         name, key);
            break;
        case Fault::unknown:
            PyErr_Format(PyExc_TypeError, "%s() got an unexpected keyword argument '%U'", name, key);
            break;
    }
    return false;
}

// Keyword-only parameters left empty: a compiled module's words name the first,
// the interpreter's all.
[[gnu::cold, gnu::noinline]] bool refuse_missing_keyword_only(FunctionObject* f, const Bound& bound) {
    const Compiled& c = *f->compiled;
    std::vector<std::size_t> missing;
    for (const std::size_t i : c.keyword_only)
        if (!bound[i]) missing.push_back(i);
    if (c.compiled_module_texts) {
        PyErr_Format(PyExc_TypeError, "%s() needs keyword-only argument %U", c.name.c_str(),
                     c.names[missing.front()].ptr());
        return false;
    }
    try {
        set_missing_arguments(f, "keyword-only", missing);
    } catch (...) {
        set_error_from_current_exception();
    }
    return false;
}

// The value of a float parameter given what is neither a float nor an int
// of one digit, as the interpreter's own conversion reads it. False with the
// error set.
[[gnu::noinline]] bool other_float_value(PyObject* value, double& converted) {
    // An int converts itself, without an intermediate float.
    converted = PyLong_CheckExact(value) ? PyLong_AsDouble(value) : PyFloat_AsDouble(value);
    return !(converted == -1.0 && PyErr_Occurred());
}

// The value of a float parameter given what is not a float. False with the
// error set.
inline bool float_value(PyObject* value, double& converted) {
#if TESSAM_LONG_DIGITS
    // An int of one digit is exactly a double, read in place.
    if (PyLong_CheckExact(value)) {
        const Py_ssize_t size = Py_SIZE(value);
        if (size >= -1 && size <= 1) {
            const double digit = size == 0 ? 0.0 : reinterpret_cast<PyLongObject*>(value)->ob_digit[0];
            converted = size < 0 ? -digit : digit;
            return true;
        }
    }
#endif
    return other_float_value(value, converted);
}

#if TESSAM_FLOATS_IN_PLACE
// A new float for the i-th parameter, kept for the next call.
[[gnu::noinline]] PyObject* new_float_for(const Compiled& c, std::size_t i, double value) {
    PyObject* made = PyFloat_FromDouble(value);
    if (made) Py_XSETREF(c.made_floats[i], Py_NewRef(made));
    return made;
}
#endif

// A float of that value for the i-th parameter: the one made for it before
// when nothing else holds it, else a new one.
inline PyObject* float_for(const Compiled& c, std::size_t i, double value) {
#if TESSAM_FLOATS_IN_PLACE
    PyObject* kept = c.made_floats[i];
    if (!kept || Py_REFCNT(kept) != 1) return new_float_for(c, i, value);
    reinterpret_cast<PyFloatObject*>(kept)->ob_fval = value;
    return Py_NewRef(kept);
#else
    (void)c, (void)i;
    return PyFloat_FromDouble(value);
#endif
}

// The i-th value as a float parameter takes it; a float made is held by
// `holder` until the call ends.
template <class Holder>
[[gnu::always_inline]] inline bool convert(const Compiled& c, PyObject** values, Holder& holder, std::size_t i) {
    if (PyFloat_CheckExact(values[i])) return true;
    // The conversion may run the app's code, which may call this function
    // again: the kept float is looked at only after it.
    double value;
    if (!float_value(values[i], value)) return false;
    PyObject* made = float_for(c, i, value);
    if (!made) return false;
    values[i] = holder.hold(made);
    return true;
}

// Whether the i-th value is of the parameter's exact type, or None.
[[gnu::always_inline]] inline bool check(const Compiled& c, PyObject* const* values, std::size_t i,
                                         PyTypeObject* expected) {
    PyObject* value = values[i];
    if (value == Py_None || Py_TYPE(value) == expected) [[likely]] return true;
    set_incorrect_type(c.sig.parameters[i].name.c_str(), expected->tp_name, value);
    return false;
}

// The float conversions, then the exact-type checks, each in declared order.
template <class Holder>
[[gnu::always_inline]] inline bool convert_and_check(const Compiled& c, PyObject** values, Holder& holder) {
    if (c.count <= 32) {
        for (std::uint32_t left = c.float_bits; left; left &= left - 1)
            if (!convert(c, values, holder, std::countr_zero(left))) return false;
        for (std::uint32_t left = c.exact_bits; left; left &= left - 1) {
            const std::size_t i = std::countr_zero(left);
            if (!check(c, values, i, c.expected[i])) return false;
        }
        return true;
    }
    for (const std::size_t i : c.floats)
        if (!convert(c, values, holder, i)) return false;
    for (const auto& [i, expected] : c.exacts)
        if (!check(c, values, i, expected)) return false;
    return true;
}

// Binds, in order: positional arguments, keywords, positional defaults,
// keyword-only defaults, float conversions, exact-type checks. A refusal names
// the first fault a Python function would find (interpreter's words), or the
// first found here (a compiled module's words).
bool bind(FunctionObject* f, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames, Bound& bound) {
    const Compiled& c = *f->compiled;
    const auto npos = static_cast<Py_ssize_t>(c.sig.positional);
    const Py_ssize_t all_defaults = f->defaults ? PyTuple_GET_SIZE(f->defaults) : 0;
    const Py_ssize_t ndefaults = std::min(all_defaults, npos);
    const Py_ssize_t min_pos = npos - ndefaults;
    const bool has_varargs = c.sig.var_positional >= 0;

    if (!has_varargs && nargs > npos) return refuse(f, nargs, kwnames, Fault::too_many);

    const std::size_t nparams = c.count;
    bound.clear(nparams);
    const Py_ssize_t given = std::min(nargs, npos);
    for (Py_ssize_t i = 0; i < given; ++i) bound[i] = args[i];
    if (has_varargs) {
        PyObject* rest = PyTuple_New(nargs - given);
        if (!rest) return false;
        for (Py_ssize_t i = given; i < nargs; ++i) PyTuple_SET_ITEM(rest, i - given, Py_NewRef(args[i]));
        bound[c.sig.var_positional] = bound.hold(rest);
    }

    // Each keyword's value in the place of the parameter it names, when that
    // parameter takes keywords and has no value by position. `named` keeps
    // each other keyword's parameter (-1: none) for the checks below, and a
    // keyword so placed as placed(p).
    const Py_ssize_t nkw = kwnames ? PyTuple_GET_SIZE(kwnames) : 0;
    PyObject* const* kwvalues = args + nargs;
    auto placed = [](Py_ssize_t p) -> Py_ssize_t { return -2 - p; };
    Small<Py_ssize_t, 16> named(static_cast<std::size_t>(nkw));
    for (Py_ssize_t j = 0; j < nkw; ++j) {
        const Py_ssize_t p = find_parameter(c, PyTuple_GET_ITEM(kwnames, j));
        named[j] = p;
        if (p < given || (c.kinds[p] != Kind::positional_or_keyword && c.kinds[p] != Kind::keyword_only)) continue;
        // A parameter named twice (only a call from C can) takes the last
        // keyword; the earlier is left over.
        if (bound[p])
            for (Py_ssize_t earlier = 0; earlier < j; ++earlier)
                if (named[earlier] == placed(p)) named[earlier] = p;
        bound[p] = kwvalues[j];
        named[j] = placed(p);
    }

    bool defaults_held = false;
    for (Py_ssize_t i = given; i < npos; ++i) {
        if (bound[i]) continue;
        if (i < min_pos) return refuse(f, nargs, kwnames, Fault::missing_positional, i);
        // The tuple is held, not each default: an app may replace
        // __defaults__ during the call.
        if (!defaults_held) bound.hold(Py_NewRef(f->defaults));
        defaults_held = true;
        bound[i] = PyTuple_GET_ITEM(f->defaults, all_defaults - ndefaults + (i - min_pos));
    }

    // A __kwdefaults__ that may run its keys' code (see KeywordDefaults) is
    // read after all keywords, as the interpreter reads it.
    bool read_later = false, missing_keyword_only = false;
    if (!c.keyword_only.empty()) {
        const Compiled::KeywordDefaults* kept = f->kwdefaults ? &keyword_defaults(f) : nullptr;
        read_later = kept && !kept->plain;
        for (std::size_t k = 0; k < c.keyword_only.size(); ++k) {
            const std::size_t i = c.keyword_only[k];
            if (bound[i] || read_later) {
                continue;
            } else if (kept && kept->values[k]) {
                bound[i] = bound.hold(Py_NewRef(kept->values[k]));
            } else {
                missing_keyword_only = true;
            }
        }
    }

    PyObject* varkw = nullptr;
    if (c.sig.var_keyword >= 0) {
        varkw = PyDict_New();
        if (!varkw) return false;
        bound[c.sig.var_keyword] = bound.hold(varkw);
    }
    for (Py_ssize_t j = 0; j < nkw; ++j) {
        const Py_ssize_t p = named[j];
        if (p < -1) continue;
        PyObject* key = PyTuple_GET_ITEM(kwnames, j);
        const Kind kind = p >= 0 ? c.kinds[p] : Kind::var_keyword;
        if (p >= 0 && p < npos && kind != Kind::positional_only)
            return refuse(f, nargs, kwnames, Fault::doubled, 0, key);
        if (varkw) {
            if (PyDict_SetItem(varkw, key, kwvalues[j]) < 0) return false;
        } else if (p >= 0 && kind == Kind::positional_only) {
            return refuse(f, nargs, kwnames, Fault::positional_only, 0, key);
        } else {
            return refuse(f, nargs, kwnames, Fault::unknown, 0, key);
        }
    }

    if (read_later) {
        for (const std::size_t i : c.keyword_only) {
            if (bound[i]) continue;
            if (PyObject* fallback = PyDict_GetItemWithError(f->kwdefaults, c.names[i].ptr()))
                bound[i] = bound.hold(Py_NewRef(fallback));
            else if (PyErr_Occurred()) return false;
            else missing_keyword_only = true;
        }
    }
    if (missing_keyword_only) return refuse_missing_keyword_only(f, bound);

    return !c.checked || convert_and_check(c, bound.data(), bound);
}

// A failed body's traceback entry, as a Python frame shows it: the qualified
// name in its module's file, no line.
void add_traceback_entry(FunctionObject* f) {
    // The body's error is set aside meanwhile: a name that fails to convert
    // costs the entry, never that error.
    PyObject *type, *value, *traceback;
    PyErr_Fetch(&type, &value, &traceback);
    PyObject* file = nullptr;
    try {
        file = PyDict_GetItemWithError(f->globals, interned("__file__").ptr());
    } catch (...) {
    }
    const char* filename = file && PyUnicode_Check(file) ? PyUnicode_AsUTF8(file) : nullptr;
    const char* name = filename && PyUnicode_Check(f->qualname) ? PyUnicode_AsUTF8(f->qualname) : nullptr;
    PyErr_Clear();
    PyErr_Restore(type, value, traceback);
    if (filename && name) _PyTraceback_Add(name, filename, 0);
}

// A result declared str, dict or list, checked. Throws when it is not one.
[[gnu::cold, gnu::noinline]] PyObject* checked_result(Check check, PyObject* outcome) {
    nb::object result = nb::steal(outcome);
    switch (check) {
        case Check::exact_str: expect_exact(result, Exact::str); break;
        case Check::exact_dict: expect_exact(result, Exact::dict); break;
        case Check::exact_list: expect_exact(result, Exact::list); break;
        default: break;
    }
    return result.release().ptr();
}

// Enters a level of a compiled call, as enter_recursive_call does: against
// the stack that is left, then the recursion limit. The floor's read is the
// gate's (gate_open), so a thread's first call readies it here. The thread state's count
// of levels is read in place, as the interpreter's own inline code reads it.
// The thread state, for leave_level; null with the error set: RecursionError
// when no level is left.
[[gnu::always_inline]] inline PyThreadState* enter_level() noexcept {
    static constexpr const char* where = " while calling a compiled function";
    const std::uintptr_t floor = detail::stack_floor();
    if (reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0)) < floor) [[unlikely]] {
        detail::refuse_level(floor, where);
        return nullptr;
    }
#if TESSAM_RECURSION_COUNTER
    PyThreadState* tstate = _PyThreadState_UncheckedGet();
    if (tstate->recursion_remaining > 0) [[likely]] {
        --tstate->recursion_remaining;
        return tstate;
    }
#endif
    // At the limit: the interpreter's own check, which may raise it.
    return Py_EnterRecursiveCall(where) == 0 ? PyThreadState_Get() : nullptr;
}

[[gnu::always_inline]] inline void leave_level([[maybe_unused]] PyThreadState* tstate) noexcept {
#if TESSAM_RECURSION_COUNTER
    ++tstate->recursion_remaining;
#else
    Py_LeaveRecursiveCall();
#endif
}

// Runs the body on the bound values and translates what it throws.
[[gnu::always_inline]] inline PyObject* run_body(FunctionObject* f, PyObject* const* values) {
    const Compiled& c = *f->compiled;
    // A compiled call counts against the recursion limit as a Python call
    // does, and against the stack that is left, so endless recursion through
    // bodies is a RecursionError.
    PyThreadState* tstate = enter_level();
    if (!tstate) return nullptr;
    PyObject* outcome = nullptr;
    try {
        nb::object result = c.body(Args(reinterpret_cast<PyObject*>(f), values, c.count));
        PyObject* made = result.is_valid() ? result.release().ptr() : Py_NewRef(Py_None);
        // A result declared str, dict or list: that type or None.
        if (c.result_type && made != Py_None && Py_TYPE(made) != c.result_type) [[unlikely]]
            made = checked_result(c.sig.return_check, made);
        outcome = made;
    } catch (...) {
        set_error_from_current_exception();
        add_traceback_entry(f);
    }
    leave_level(tstate);
    return outcome;
}

[[gnu::noinline]] PyObject* call_body(FunctionObject* f, PyObject* const* values) { return run_body(f, values); }

// The values of a call on the roads for a few positional parameters (the
// positional road and passing on), and the references held until it ends.
struct PositionalFrame {
    static constexpr Py_ssize_t most = 16;  // positional parameters on these roads
    // Room for *args and **kwargs after them, and for holding those, the
    // defaults tuple and a float for each.
    PyObject* values[most + 2];
    PyObject* held[most + 3];
    int count = 0;

    PositionalFrame() = default;
    ~PositionalFrame() {
        for (int i = 0; i < count; ++i) Py_DECREF(held[i]);
    }
    PositionalFrame(const PositionalFrame&) = delete;
    PositionalFrame& operator=(const PositionalFrame&) = delete;

    PyObject* hold(PyObject* owned) {
        held[count++] = owned;
        return owned;
    }
};

// Copies a call's few values (at most PositionalFrame::most) by a jump into
// straight copies: for such counts a vectorised loop's set-up, or a call of
// memcpy, costs more than the copy.
inline void copy_values(PyObject** to, PyObject* const* from, Py_ssize_t n) {
    switch (n) {
        case 16: to[15] = from[15]; [[fallthrough]];
        case 15: to[14] = from[14]; [[fallthrough]];
        case 14: to[13] = from[13]; [[fallthrough]];
        case 13: to[12] = from[12]; [[fallthrough]];
        case 12: to[11] = from[11]; [[fallthrough]];
        case 11: to[10] = from[10]; [[fallthrough]];
        case 10: to[9] = from[9]; [[fallthrough]];
        case 9: to[8] = from[8]; [[fallthrough]];
        case 8: to[7] = from[7]; [[fallthrough]];
        case 7: to[6] = from[6]; [[fallthrough]];
        case 6: to[5] = from[5]; [[fallthrough]];
        case 5: to[4] = from[4]; [[fallthrough]];
        case 4: to[3] = from[3]; [[fallthrough]];
        case 3: to[2] = from[2]; [[fallthrough]];
        case 2: to[1] = from[1]; [[fallthrough]];
        case 1: to[0] = from[0]; [[fallthrough]];
        default: break;
    }
}

// The positional parameters from `nargs` on, at most PositionalFrame::most,
// from the defaults. False when there are not enough of them.
inline bool take_defaults(FunctionObject* f, PositionalFrame& frame, Py_ssize_t nargs, Py_ssize_t npos) {
    PyObject* defaults = f->defaults;
    const Py_ssize_t all_defaults = defaults ? PyTuple_GET_SIZE(defaults) : 0;
    if (nargs + all_defaults < npos) return false;
    // The tuple is held, not each default: an app may replace __defaults__
    // during the call.
    frame.hold(Py_NewRef(defaults));
    copy_values(frame.values + nargs, &PyTuple_GET_ITEM(defaults, all_defaults - (npos - nargs)), npos - nargs);
    return true;
}

// Any call: the binder's general road. Binding may allocate (for many
// parameters or keywords, or for a refusal's words): running out is
// MemoryError. The thread is readied first, so that its first exception may be
// thrown (see first_level_of_thread).
[[gnu::noinline]] PyObject* call_bound(FunctionObject* f, PyObject* const* args, Py_ssize_t nargs,
                                       PyObject* kwnames) {
    if (!gate_open()) return nullptr;
    try {
        Bound bound(f->compiled->count);
        if (!bind(f, args, nargs, kwnames, bound)) return nullptr;
        return call_body(f, bound.data());
    } catch (...) {
        set_error_from_current_exception();
        return nullptr;
    }
}

// The common shape: positional parameters only, the arguments by
// position. The values are the caller's, then the defaults'. A call of
// another count goes the general road, which refuses it.
[[gnu::noinline]] PyObject* call_positional(FunctionObject* f, PyObject* const* args, Py_ssize_t nargs) {
    const Compiled& c = *f->compiled;
    const auto npos = static_cast<Py_ssize_t>(c.sig.positional);
    // All given, nothing to convert or check: the caller's arguments are the
    // bound values.
    if (nargs == npos && !c.checked) return call_body(f, args);
    if (nargs > npos || npos > PositionalFrame::most) return call_bound(f, args, nargs, nullptr);
    PositionalFrame frame;
    if (nargs < npos && !take_defaults(f, frame, nargs, npos)) return call_bound(f, args, nargs, nullptr);
    copy_values(frame.values, args, nargs);
    if (c.checked && !convert_and_check(c, frame.values, frame)) return nullptr;
    return run_body(f, frame.values);
}

// The common shape called with keywords. When the keywords name, in any
// order, exactly the parameters right after the values given by position
// (none positional-only), the call binds as the one with all of them by
// position, in the parameters' order, would.
[[gnu::noinline]] PyObject* call_with_keywords(FunctionObject* f, PyObject* const* args, Py_ssize_t nargs,
                                               PyObject* kwnames) {
    const Compiled& c = *f->compiled;
    const Py_ssize_t nkw = PyTuple_GET_SIZE(kwnames);
    constexpr Py_ssize_t most = 24;
    if (nargs < c.positional_only || nargs + nkw > static_cast<Py_ssize_t>(c.sig.positional) || nargs + nkw > most)
        return call_bound(f, args, nargs, kwnames);
    Py_ssize_t j = 0;
    while (j < nkw && PyTuple_GET_ITEM(kwnames, j) == c.names[nargs + j].ptr()) ++j;
    if (j == nkw) return call_positional(f, args, nargs + nkw);
    PyObject* laid[most];
    for (Py_ssize_t i = 0; i < nargs; ++i) laid[i] = args[i];
    for (Py_ssize_t i = nargs; i < nargs + nkw; ++i) laid[i] = nullptr;
    for (j = 0; j < nkw; ++j) {
        PyObject* key = PyTuple_GET_ITEM(kwnames, j);
        Py_ssize_t i = nargs;
        while (i < nargs + nkw && c.names[i].ptr() != key) ++i;
        if (i == nargs + nkw || laid[i]) return call_bound(f, args, nargs, kwnames);
        laid[i] = args[nargs + j];
    }
    return call_positional(f, laid, nargs + nkw);
}

// A function that passes its arguments on, called with its positional
// parameters given by position (or their defaults) and keywords that name
// none of them: the rest by position make *args, the keywords **kwargs, in
// their order. Distinct interned names differ, so an interned keyword is
// told apart by identity; any other goes the general road.
[[gnu::noinline]] PyObject* call_passing_on(FunctionObject* f, PyObject* const* args, Py_ssize_t nargs,
                                            PyObject* kwnames) {
    const Compiled& c = *f->compiled;
    const auto npos = static_cast<Py_ssize_t>(c.sig.positional);
    const Py_ssize_t nkw = kwnames ? PyTuple_GET_SIZE(kwnames) : 0;
    const int var_positional = c.sig.var_positional, var_keyword = c.sig.var_keyword;
    if ((nargs > npos && var_positional < 0) || (nkw && var_keyword < 0) || npos > PositionalFrame::most)
        return call_bound(f, args, nargs, kwnames);
    for (Py_ssize_t j = 0; j < nkw; ++j) {
        PyObject* key = PyTuple_GET_ITEM(kwnames, j);
        if (!PyUnicode_CheckExact(key) || !PyUnicode_CHECK_INTERNED(key)) return call_bound(f, args, nargs, kwnames);
        for (Py_ssize_t i = 0; i < npos; ++i)
            if (c.names[i].ptr() == key) return call_bound(f, args, nargs, kwnames);
    }
    PositionalFrame frame;
    const Py_ssize_t given = std::min(nargs, npos);
    if (given < npos && !take_defaults(f, frame, given, npos)) return call_bound(f, args, nargs, kwnames);
    copy_values(frame.values, args, given);
    if (var_positional >= 0) {
        PyObject* rest = PyTuple_New(nargs - given);
        if (!rest) return nullptr;
        for (Py_ssize_t i = given; i < nargs; ++i) PyTuple_SET_ITEM(rest, i - given, Py_NewRef(args[i]));
        frame.values[var_positional] = frame.hold(rest);
    }
    if (var_keyword >= 0) {
        PyObject* named = PyDict_New();
        if (!named) return nullptr;
        frame.values[var_keyword] = frame.hold(named);
        for (Py_ssize_t j = 0; j < nkw; ++j)
            if (PyDict_SetItem(named, PyTuple_GET_ITEM(kwnames, j), args[nargs + j]) < 0) return nullptr;
    }
    if (c.checked && !convert_and_check(c, frame.values, frame)) return nullptr;
    return run_body(f, frame.values);
}

// Each shape of call to its road; the commonest, all by position with
// nothing to check, straight to the body.
// Gated: each road opens with gate_open(), before anything may throw.
PyObject* function_vectorcall(PyObject* self, PyObject* const* args, size_t nargsf, PyObject* kwnames) {
    FunctionObject* f = as_function(self);
    const Compiled& c = *f->compiled;
    const Py_ssize_t nargs = PyVectorcall_NARGS(nargsf);
    if (kwnames && PyTuple_GET_SIZE(kwnames) == 0) kwnames = nullptr;
    if (c.passing_on_shape) return call_passing_on(f, args, nargs, kwnames);
    if (!c.positional_shape) return call_bound(f, args, nargs, kwnames);
    if (kwnames) return call_with_keywords(f, args, nargs, kwnames);
    if (nargs == static_cast<Py_ssize_t>(c.sig.positional) && !c.checked) return call_body(f, args);
    return call_positional(f, args, nargs);
}

// No gate: C API only, from which no C++ exception comes.
PyObject* function_descr_get(PyObject* self, PyObject* obj, PyObject*) {
    if (obj == nullptr || obj == Py_None) return Py_NewRef(self);
    return PyMethod_New(self, obj);
}

// No gate: C API only.
int function_traverse(PyObject* self, visitproc visit, void* arg) {
    FunctionObject* f = as_function(self);
    Py_VISIT(f->dict);
    Py_VISIT(f->name);
    Py_VISIT(f->qualname);
    Py_VISIT(f->module);
    Py_VISIT(f->doc);
    Py_VISIT(f->globals);
    Py_VISIT(f->defaults);
    Py_VISIT(f->kwdefaults);
    Py_VISIT(f->annotations);
    Py_VISIT(f->owner);
    Py_VISIT(f->enclosed);
    return 0;
}

// No gate: C API only.
int function_clear(PyObject* self) {
    FunctionObject* f = as_function(self);
    Py_CLEAR(f->dict);
    Py_CLEAR(f->name);
    Py_CLEAR(f->qualname);
    Py_CLEAR(f->module);
    Py_CLEAR(f->doc);
    Py_CLEAR(f->globals);
    Py_CLEAR(f->defaults);
    Py_CLEAR(f->kwdefaults);
    Py_CLEAR(f->annotations);
    Py_CLEAR(f->owner);
    Py_CLEAR(f->enclosed);
    return 0;
}

// No gate: C API and a destructor only.
void function_dealloc(PyObject* self) {
    FunctionObject* f = as_function(self);
    PyTypeObject* type = Py_TYPE(self);
    PyObject_GC_UnTrack(self);
    if (f->weaklist) PyObject_ClearWeakRefs(self);
    function_clear(self);
    for (PyObject* made : f->compiled->made_floats) Py_XDECREF(made);
    delete f->compiled;
    type->tp_free(self);
}

// No gate: C API only.
PyObject* function_repr(PyObject* self) {
    return PyUnicode_FromFormat("<function %U at %p>", as_function(self)->qualname, self);
}

// Getters and setters of the attributes Python functions have.

// No gate: C API only.
template <PyObject* FunctionObject::*Field>
PyObject* get_field_or_none(PyObject* self, void*) {
    PyObject* value = as_function(self)->*Field;
    return Py_NewRef(value ? value : Py_None);
}

// No gate: C API only.
template <PyObject* FunctionObject::*Field>
int set_text(PyObject* self, PyObject* value, void* closure) {
    if (!value || !PyUnicode_Check(value)) {
        PyErr_Format(PyExc_TypeError, "%s must be set to a string object", static_cast<const char*>(closure));
        return -1;
    }
    Py_XSETREF(as_function(self)->*Field, Py_NewRef(value));
    return 0;
}

// No gate: C API only.
template <PyObject* FunctionObject::*Field, PyTypeObject* Type>
int set_optional(PyObject* self, PyObject* value, void* closure) {
    if (value == Py_None) value = nullptr;
    if (value && !PyObject_TypeCheck(value, Type)) {
        PyErr_Format(PyExc_TypeError, "%s must be set to a %s object", static_cast<const char*>(closure),
                     Type->tp_name);
        return -1;
    }
    Py_XSETREF(as_function(self)->*Field, Py_XNewRef(value));
    return 0;
}

// No gate: C API only.
PyObject* get_annotations(PyObject* self, void*) {
    FunctionObject* f = as_function(self);
    if (!f->annotations && !(f->annotations = PyDict_New())) return nullptr;
    return Py_NewRef(f->annotations);
}

// inspect reads this first, so signature(), getfullargspec() and help() see the
// declared parameters.
PyObject* get_signature(PyObject* self, void*) {
    FunctionObject* f = as_function(self);
    const Compiled& c = *f->compiled;
    return gate<PyObject*>(nullptr, [&]() -> PyObject* {
        // Interned names throughout: a fresh string each time would stay in the type's attribute cache
        // until another name takes its slot.
        nb::object inspect = nb::module_::import_("inspect");
        nb::object parameter = inspect.attr("Parameter"_name);
        nb::object empty = parameter.attr("empty"_name);
        const nb::handle kind_names[] = {"POSITIONAL_ONLY"_name, "POSITIONAL_OR_KEYWORD"_name, "VAR_POSITIONAL"_name,
                                         "KEYWORD_ONLY"_name, "VAR_KEYWORD"_name};
        nb::handle annotations = f->annotations ? nb::handle(f->annotations) : nb::handle();
        auto annotation_of = [&](nb::handle key) -> nb::object {
            if (!annotations) return empty;
            PyObject* value = PyDict_GetItemWithError(annotations.ptr(), key.ptr());
            if (!value && PyErr_Occurred()) throw nb::python_error();
            return value ? nb::borrow(value) : empty;
        };

        const auto npos = static_cast<Py_ssize_t>(c.sig.positional);
        const Py_ssize_t all_defaults = f->defaults ? PyTuple_GET_SIZE(f->defaults) : 0;
        const Py_ssize_t ndefaults = std::min(all_defaults, npos);
        nb::list parameters;
        for (std::size_t i = 0; i < c.sig.parameters.size(); ++i) {
            const auto& p = c.sig.parameters[i];
            nb::object fallback = empty;
            const auto index = static_cast<Py_ssize_t>(i);
            if (index < npos && index >= npos - ndefaults) {
                fallback = nb::borrow(PyTuple_GET_ITEM(f->defaults, all_defaults - npos + index));
            } else if (p.kind == Kind::keyword_only && f->kwdefaults) {
                PyObject* value = PyDict_GetItemWithError(f->kwdefaults, c.names[i].ptr());
                if (!value && PyErr_Occurred()) throw nb::python_error();
                if (value) fallback = nb::borrow(value);
            }
            parameters.append(parameter(c.names[i], parameter.attr(kind_names[static_cast<int>(p.kind)]),
                                        "default"_a = fallback, "annotation"_a = annotation_of(c.names[i])));
        }
        return inspect.attr("Signature"_name)(parameters, "return_annotation"_a = annotation_of("return"_name))
            .release()
            .ptr();
    });
}

PyGetSetDef function_getset[] = {
    {"__name__", get_field_or_none<&FunctionObject::name>, set_text<&FunctionObject::name>, nullptr,
     const_cast<char*>("__name__")},
    {"__qualname__", get_field_or_none<&FunctionObject::qualname>, set_text<&FunctionObject::qualname>, nullptr,
     const_cast<char*>("__qualname__")},
    {"__defaults__", get_field_or_none<&FunctionObject::defaults>,
     set_optional<&FunctionObject::defaults, &PyTuple_Type>, nullptr, const_cast<char*>("__defaults__")},
    {"__kwdefaults__", get_field_or_none<&FunctionObject::kwdefaults>,
     set_optional<&FunctionObject::kwdefaults, &PyDict_Type>, nullptr, const_cast<char*>("__kwdefaults__")},
    {"__annotations__", get_annotations, set_optional<&FunctionObject::annotations, &PyDict_Type>, nullptr,
     const_cast<char*>("__annotations__")},
    {"__signature__", get_signature, nullptr, nullptr, nullptr},
    {"__dict__", PyObject_GenericGetDict, PyObject_GenericSetDict, nullptr, nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

PyMemberDef function_members[] = {
    {"__module__", T_OBJECT, offsetof(FunctionObject, module), 0, nullptr},
    {"__doc__", T_OBJECT, offsetof(FunctionObject, doc), 0, nullptr},
    {"__globals__", T_OBJECT, offsetof(FunctionObject, globals), READONLY, nullptr},
    {nullptr, 0, 0, 0, nullptr},
};

PyTypeObject make_function_type() {
    PyTypeObject type{};
    Py_SET_REFCNT(&type, 1);
    type.tp_name = "function";  // as type(f) shows for a Python function
    type.tp_basicsize = sizeof(FunctionObject);
    type.tp_flags = Py_TPFLAGS_DEFAULT | Py_TPFLAGS_HAVE_GC | Py_TPFLAGS_HAVE_VECTORCALL |
                    Py_TPFLAGS_METHOD_DESCRIPTOR | Py_TPFLAGS_DISALLOW_INSTANTIATION;
    type.tp_vectorcall_offset = offsetof(FunctionObject, vectorcall);
    type.tp_dictoffset = offsetof(FunctionObject, dict);
    type.tp_weaklistoffset = offsetof(FunctionObject, weaklist);
    type.tp_dealloc = function_dealloc;
    type.tp_traverse = function_traverse;
    type.tp_clear = function_clear;
    type.tp_descr_get = function_descr_get;
    type.tp_call = PyVectorcall_Call;
    type.tp_repr = function_repr;
    type.tp_getset = function_getset;
    type.tp_members = function_members;
    return type;
}

PyTypeObject function_type_object = make_function_type();

// Each module links this library; the type is readied once per interpreter and
// shared, so all compiled functions are of one type.
PyTypeObject* function_type() {
    static PyTypeObject* type = nullptr;
    if (type) return type;
    PyObject* shared = PyInterpreterState_GetDict(PyInterpreterState_Get());
    if (!shared) throw std::runtime_error("no interpreter state dictionary");
    constexpr const char* key = "tessam.support.function.1";
    PyObject* found = PyDict_GetItemString(shared, key);
    if (!found) {
        if (PyType_Ready(&function_type_object) < 0) throw nb::python_error();
        found = reinterpret_cast<PyObject*>(&function_type_object);
        if (PyDict_SetItemString(shared, key, found) < 0) throw nb::python_error();
    }
    type = reinterpret_cast<PyTypeObject*>(found);
    return type;
}

nb::object text_object(std::string_view text) {
    PyObject* value = PyUnicode_FromStringAndSize(text.data(), static_cast<Py_ssize_t>(text.size()));
    if (!value) throw nb::python_error();
    return nb::steal(value);
}

// --- Evaluating default and annotation texts, as `eval(text, globals,
// locals)`.
//
// A module load evaluates over a thousand. Constants and dotted names are read
// directly, the rest compiled once per text. Anything unusual goes to compiled
// code, so the errors are the interpreter's.

bool is_identifier(std::string_view text) {
    static const std::unordered_set<std::string_view> keywords = {
        "False", "None", "True", "and", "as", "assert", "async", "await", "break", "class", "continue", "def", "del",
        "elif", "else", "except", "finally", "for", "from", "global", "if", "import", "in", "is", "lambda",
        "nonlocal", "not", "or", "pass", "raise", "return", "try", "while", "with", "yield"};
    if (text.empty() || std::isdigit(static_cast<unsigned char>(text[0]))) return false;
    for (char ch : text)
        if (!(std::isalnum(static_cast<unsigned char>(ch)) || ch == '_')) return false;
    return !keywords.contains(text);
}

// A name as the evaluation looks it up: the locals, the globals, the builtins.
PyObject* find_name(PyObject* name, nb::handle globals, nb::handle locals) {
    if (locals) {
        PyObject* value = PyDict_CheckExact(locals.ptr()) ? Py_XNewRef(PyDict_GetItemWithError(locals.ptr(), name))
                                                          : PyObject_GetItem(locals.ptr(), name);
        if (value || (PyErr_Occurred() && !PyErr_ExceptionMatches(PyExc_KeyError))) return value;
        PyErr_Clear();
    }
    if (PyObject* value = PyDict_GetItemWithError(globals.ptr(), name)) return Py_NewRef(value);
    if (PyErr_Occurred()) return nullptr;
    PyObject* builtins = PyDict_GetItemWithError(globals.ptr(), interned("__builtins__").ptr());
    if (!builtins) {
        if (PyErr_Occurred()) return nullptr;
        // As the interpreter's own evaluation does for a namespace without them.
        builtins = PyEval_GetBuiltins();
        if (PyDict_SetItem(globals.ptr(), interned("__builtins__").ptr(), builtins) < 0) return nullptr;
    }
    if (PyModule_Check(builtins)) builtins = PyModule_GetDict(builtins);
    if (!PyDict_Check(builtins)) return nullptr;
    return Py_XNewRef(PyDict_GetItemWithError(builtins, name));
}

// A constant or a dotted name, read without the compiler; null otherwise or
// when reading it does not go plainly.
nb::object read_plainly(std::string_view text, nb::handle globals, nb::handle locals) {
    if (text == "None") return nb::none();
    if (text == "True") return nb::bool_(true);
    if (text == "False") return nb::bool_(false);
    const std::string_view digits = text.starts_with('-') ? text.substr(1) : text;
    if (!digits.empty() && digits.size() < 18 && (digits == "0" || digits[0] != '0') &&
        std::all_of(digits.begin(), digits.end(), [](char ch) { return ch >= '0' && ch <= '9'; }))
        return nb::steal(PyLong_FromLongLong(std::stoll(std::string(text))));
    if (text.size() >= 2 && (text[0] == '\'' || text[0] == '"') && text.back() == text[0]) {
        const std::string_view inner = text.substr(1, text.size() - 2);
        if (inner.find_first_of("\\'\"") == std::string_view::npos &&
            std::all_of(inner.begin(), inner.end(), [](char ch) { return ch >= 0x20 && ch < 0x7f; }))
            return text_object(inner);
        return nb::object();
    }
    std::vector<std::string> parts;
    for (std::size_t start = 0;;) {
        const std::size_t dot = text.find('.', start);
        parts.emplace_back(text.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start));
        if (!is_identifier(parts.back())) return nb::object();
        if (dot == std::string_view::npos) break;
        start = dot + 1;
    }
    PyObject* value = find_name(interned(parts[0].c_str()).ptr(), globals, locals);
    for (std::size_t i = 1; value && i < parts.size(); ++i) {
        PyObject* next = PyObject_GetAttr(value, interned(parts[i].c_str()).ptr());
        Py_DECREF(value);
        value = next;
    }
    if (!value) {
        PyErr_Clear();
        return nb::object();
    }
    return nb::steal(value);
}

// A float literal of digits, a point and digits ("0.2", "-1.5"): the value the
// compiler gives it, as float() reads the same text; null for any other text.
nb::object read_float(std::string_view text) {
    const std::string_view digits = text.starts_with('-') ? text.substr(1) : text;
    const std::size_t point = digits.find('.');
    if (point == 0 || point == std::string_view::npos || point + 1 == digits.size()) return nb::object();
    for (std::size_t i = 0; i < digits.size(); ++i)
        if (i != point && !(digits[i] >= '0' && digits[i] <= '9')) return nb::object();
    const std::string copy(text);
    const double value = PyOS_string_to_double(copy.c_str(), nullptr, nullptr);
    if (value == -1.0 && PyErr_Occurred()) {
        PyErr_Clear();
        return nb::object();
    }
    return nb::steal(PyFloat_FromDouble(value));
}

// The subscripts and list displays of annotations, "Optional[Dict[str, Any]]",
// "Union[float, 'Lookup']", "Callable[[int], str]", read without the compiler:
// each name, constant or list as above, each subscript the item of a tuple of
// what it lists (or of its one item), in the order the interpreter evaluates
// them. Null for any other text, or when reading it does not go plainly; the
// compiler then reads the whole text and its errors are the interpreter's.
class PlainReader {
public:
    PlainReader(std::string_view text, nb::handle globals, nb::handle locals)
        : text_(text), globals_(globals), locals_(locals) {}

    nb::object read() {
        // Nothing is read from a text with any other operator or bracket: a
        // text the compiler must read has no part of it evaluated twice.
        for (std::size_t i = 0; i < text_.size(); ++i) {
            const char c = text_[i];
            if (c == '\'' || c == '"') {
                i = text_.find(c, i + 1);
                if (i == std::string_view::npos) return nb::object();
            } else if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '.' || c == '[' ||
                         c == ']' || c == ',' || c == ' ' || c == '-')) {
                return nb::object();
            }
        }
        nb::object value = expression(0);
        space();
        return value && at_ == text_.size() ? value : nb::object();
    }

private:
    void space() {
        while (at_ < text_.size() && text_[at_] == ' ') ++at_;
    }
    bool next_is(char c) {
        space();
        return at_ < text_.size() && text_[at_] == c;
    }

    nb::object expression(int depth) {
        if (depth > 32) return nb::object();
        nb::object value;
        if (next_is('[')) {
            ++at_;
            bool trailing = false;
            nb::object items = listed(']', depth, trailing);
            if (!items) return nb::object();
            value = items;
        } else {
            value = atom();
        }
        while (value && next_is('[')) {
            ++at_;
            bool trailing = false;
            nb::object items = listed(']', depth, trailing);
            if (!items || PyList_GET_SIZE(items.ptr()) == 0) return nb::object();
            nb::object key = PyList_GET_SIZE(items.ptr()) == 1 && !trailing
                                 ? nb::borrow(PyList_GET_ITEM(items.ptr(), 0))
                                 : nb::steal(PyList_AsTuple(items.ptr()));
            if (!key) return failed();
            PyObject* item = PyObject_GetItem(value.ptr(), key.ptr());
            if (!item) return failed();
            value = nb::steal(item);
        }
        return value;
    }

    // Expressions separated by commas up to `close`, which is consumed.
    nb::object listed(char close, int depth, bool& trailing) {
        nb::object items = nb::steal(PyList_New(0));
        if (!items) return failed();
        while (true) {
            if (next_is(close)) {
                ++at_;
                return items;
            }
            nb::object item = expression(depth + 1);
            if (!item) return nb::object();
            if (PyList_Append(items.ptr(), item.ptr()) < 0) return failed();
            trailing = false;
            if (next_is(',')) {
                ++at_;
                trailing = true;
            } else if (!next_is(close)) {
                return nb::object();
            }
        }
    }

    // A constant, a quoted text or a dotted name.
    nb::object atom() {
        space();
        const std::size_t start = at_;
        if (at_ < text_.size() && (text_[at_] == '\'' || text_[at_] == '"')) {
            const std::size_t end = text_.find(text_[at_], at_ + 1);
            if (end == std::string_view::npos) return nb::object();
            at_ = end + 1;
        } else {
            if (at_ < text_.size() && text_[at_] == '-') ++at_;
            while (at_ < text_.size() && (std::isalnum(static_cast<unsigned char>(text_[at_])) || text_[at_] == '_' ||
                                          text_[at_] == '.'))
                ++at_;
        }
        const std::string_view token = text_.substr(start, at_ - start);
        if (token.empty()) return nb::object();
        if (nb::object value = read_float(token)) return value;
        return read_plainly(token, globals_, locals_);
    }

    nb::object failed() {
        PyErr_Clear();
        return nb::object();
    }

    std::string_view text_;
    std::size_t at_ = 0;
    nb::handle globals_, locals_;
};

// Never released: the code objects serve every module until exit.
std::unordered_map<std::string, PyObject*>* const compiled = new std::unordered_map<std::string, PyObject*>;

nb::object evaluate(const std::string& text, nb::handle globals, nb::handle locals) {
    if (nb::object value = read_plainly(text, globals, locals)) return value;
    if (text.find_first_of("[.") != std::string::npos)
        if (nb::object value = PlainReader(text, globals, locals).read()) return value;
    auto found = compiled->find(text);
    if (found == compiled->end()) {
        PyObject* code = Py_CompileString(text.c_str(), "<string>", Py_eval_input);
        if (!code) throw nb::python_error();
        found = compiled->emplace(text, code).first;
    }
    PyObject* value = PyEval_EvalCode(found->second, globals.ptr(), locals ? locals.ptr() : globals.ptr());
    if (!value) throw nb::python_error();
    return nb::steal(value);
}


}  // namespace

nb::object make_function(std::string_view name, std::string_view qualname, std::string_view signature_text,
                         Body body, nb::handle globals, nb::handle locals, const char* doc) {
    auto compiled = std::make_unique<Compiled>();
    compiled->sig = signature::parse(signature_text);
    compiled->name = std::string(name);
    compiled->body = body;
    compiled->positional_shape = compiled->sig.var_positional < 0 && compiled->sig.var_keyword < 0;
    compiled->passing_on_shape = !compiled->positional_shape;
    compiled->count = compiled->sig.parameters.size();
    compiled->expected.assign(compiled->count, nullptr);
    switch (compiled->sig.return_check) {
        case Check::exact_str: compiled->result_type = &PyUnicode_Type; break;
        case Check::exact_dict: compiled->result_type = &PyDict_Type; break;
        case Check::exact_list: compiled->result_type = &PyList_Type; break;
        default: break;
    }
    compiled->made_floats.assign(compiled->count, nullptr);
    for (std::size_t i = 0; i < compiled->sig.parameters.size(); ++i) {
        const auto& p = compiled->sig.parameters[i];
        compiled->kinds.push_back(p.kind);
        if (p.kind == Kind::positional_only) ++compiled->positional_only;
        else if (p.kind != Kind::positional_or_keyword) compiled->positional_shape = false;
        if (p.kind == Kind::positional_only || p.kind == Kind::keyword_only) compiled->passing_on_shape = false;
        if (p.kind == Kind::keyword_only) compiled->keyword_only.push_back(i);
        switch (p.check) {
            case Check::none: continue;
            case Check::to_float: compiled->floats.push_back(i); break;
            case Check::exact_str: compiled->exacts.emplace_back(i, &PyUnicode_Type); break;
            case Check::exact_dict: compiled->exacts.emplace_back(i, &PyDict_Type); break;
            case Check::exact_list: compiled->exacts.emplace_back(i, &PyList_Type); break;
        }
        if (i < 32) {
            if (p.check == Check::to_float) compiled->float_bits |= std::uint32_t{1} << i;
            else compiled->exact_bits |= std::uint32_t{1} << i;
        }
        if (p.check != Check::to_float) compiled->expected[i] = compiled->exacts.back().second;
        compiled->checked = true;
    }

    nb::list defaults;
    nb::dict kwdefaults, annotations;
    for (const auto& p : compiled->sig.parameters) compiled->texts.emplace_back(p.name);
    for (std::string_view text : compiled->texts) compiled->heads.push_back(detail::name_head(text));
    for (const auto& p : compiled->sig.parameters) {
        PyObject* interned = PyUnicode_InternFromString(p.name.c_str());
        if (!interned) throw nb::python_error();
        nb::object key = nb::steal(interned);
        compiled->names.push_back(key);
        if (!p.annotation.empty()) annotations[key] = evaluate(p.annotation, globals, locals);
        if (p.default_text.empty()) continue;
        nb::object value = evaluate(p.default_text, globals, locals);
        if (p.kind == Kind::keyword_only) kwdefaults[key] = value;
        else defaults.append(value);
    }
    if (!compiled->sig.return_annotation.empty())
        annotations["return"] = evaluate(compiled->sig.return_annotation, globals, locals);

    nb::object name_object = text_object(name), qualname_object = text_object(qualname);
    nb::object module = nb::borrow(PyDict_GetItemString(globals.ptr(), "__name__"));
    nb::object doc_object = doc ? text_object(doc) : nb::none();

    PyTypeObject* type = function_type();
    FunctionObject* f = PyObject_GC_New(FunctionObject, type);
    if (!f) throw nb::python_error();
    f->vectorcall = function_vectorcall;
    f->dict = nullptr;
    f->weaklist = nullptr;
    f->name = name_object.release().ptr();
    f->qualname = qualname_object.release().ptr();
    f->module = module.is_valid() ? module.release().ptr() : Py_NewRef(Py_None);
    f->doc = doc_object.release().ptr();
    f->globals = Py_NewRef(globals.ptr());
    f->defaults = nb::len(defaults) ? PyList_AsTuple(defaults.ptr()) : nullptr;
    f->kwdefaults = nb::len(kwdefaults) ? kwdefaults.release().ptr() : nullptr;
    f->annotations = annotations.release().ptr();
    f->owner = nullptr;
    f->enclosed = nullptr;
    f->compiled = compiled.release();
    PyObject_GC_Track(f);
    return nb::steal(reinterpret_cast<PyObject*>(f));
}

nb::object detail::evaluate_text(const char* text, nb::handle globals, nb::handle locals) {
    return evaluate(text, globals, locals);
}

std::size_t detail::compiled_texts() noexcept { return compiled->size(); }

bool runs_body(nb::handle object, Body::Function body) noexcept {
    PyObject* function = object.ptr();
    if (function && PyMethod_Check(function)) function = PyMethod_GET_FUNCTION(function);
    return is_compiled_function(function) && as_function(function)->compiled->body.function() == body;
}

bool runs_body(nb::handle object, Body::Function body, nb::handle owner) noexcept {
    PyObject* function = object.ptr();
    if (function && PyMethod_Check(function)) {
        PyObject* bound = PyMethod_GET_SELF(function);
        if (bound != owner.ptr() && bound != reinterpret_cast<PyObject*>(Py_TYPE(owner.ptr()))) return false;
    }
    return runs_body(object, body);
}

void detail::enter_body_level() {
    if (!enter_recursive_call(" while calling a compiled function")) throw nb::python_error();
}

void detail::fail_as_body(nb::handle function) {
    set_error_from_current_exception();
    PyObject* f = function.ptr();
    if (f && PyMethod_Check(f)) f = PyMethod_GET_FUNCTION(f);
    if (is_compiled_function(f)) add_traceback_entry(as_function(f));
    throw nb::python_error();
}

nb::object detail::call_compiled(nb::handle function, PyObject* const* args, std::size_t count) {
    PyObject* result = function_vectorcall(function.ptr(), args, count, nullptr);
    if (!result) throw nb::python_error();
    return nb::steal(result);
}

bool is_compiled_function(nb::handle object) noexcept {
    try {
        return object && Py_TYPE(object.ptr()) == function_type();
    } catch (...) {
        return false;
    }
}

void set_attributes(const Args& a, std::initializer_list<const char*> names) {
    set_attributes(a, std::span<const char* const>(names.begin(), names.size()));
}

void set_attributes(const Args& a, std::span<const char* const> names) {
    const Compiled& c = *as_function(a.function().ptr())->compiled;
    const Compiled::Kept* kept = nullptr;
    for (const auto& candidate : c.kept) {
        if (std::equal(candidate->names.begin(), candidate->names.end(), names.begin(), names.end())) {
            kept = candidate.get();
            break;
        }
    }
    if (!kept) {
        auto made = std::make_unique<Compiled::Kept>();
        made->names.assign(names.begin(), names.end());
        for (const char* name : names) {
            // "attribute=parameter" where the two names differ otherwise.
            const std::string_view text = name;
            const std::size_t equals = text.find('=');
            const std::string attribute(text.substr(0, equals));
            const std::string_view parameter = equals == std::string_view::npos ? text : text.substr(equals + 1);
            std::ptrdiff_t index = a.index(parameter);
            if (index < 0 && equals == std::string_view::npos && parameter.starts_with('_'))
                index = a.index(parameter.substr(1));
            if (index < 0)
                throw std::invalid_argument(std::string("set_attributes: no parameter for attribute '") + name + "'");
            made->targets.emplace_back(interned(attribute.c_str()), static_cast<std::size_t>(index));
            made->interned.push_back(made->targets.back().first);
        }
        kept = made.get();
        c.kept.push_back(std::move(made));
    }
    // Each in the place a plain class keeps it, as the interpreter's store
    // does; the rest through set_own, where a subclass's __setattr__ or a
    // property still has the last word. `kept` stays where it is whatever
    // those run (see Compiled::Kept).
    const std::size_t count = kept->targets.size();
    Small<nb::handle, 24> values(count, nb::handle());
    for (std::size_t i = 0; i < count; ++i) values[i] = a[kept->targets[i].second];
    std::size_t stored = detail::store_inline(a[0], kept->places, kept->interned, {values.data(), count});
    for (; stored < count; ++stored) set_own(a[0], kept->targets[stored].first, values[stored]);
}

void Args::no_parameter(std::string_view name) const {
    const Compiled& c = *as_function(function_)->compiled;
    throw std::invalid_argument("no parameter named '" + std::string(name) + "' in " + c.name + "()");
}

void set_binding_texts(nb::handle function, BindingTexts texts) {
    if (!is_compiled_function(function)) throw std::invalid_argument("not a compiled function");
    as_function(function.ptr())->compiled->compiled_module_texts = texts == BindingTexts::compiled_module;
}

void set_owner(nb::handle function, nb::handle cls) {
    if (!is_compiled_function(function)) throw std::invalid_argument("not a compiled function");
    Py_XSETREF(as_function(function.ptr())->owner, Py_NewRef(cls.ptr()));
}

void enclose(nb::handle function, nb::handle value) {
    if (!is_compiled_function(function)) throw std::invalid_argument("not a compiled function");
    Py_XSETREF(as_function(function.ptr())->enclosed, Py_NewRef(value.ptr()));
}

nb::handle Args::enclosed() const {
    PyObject* value = as_function(function_)->enclosed;
    if (!value) throw std::logic_error(as_function(function_)->compiled->name + "() encloses no value");
    return value;
}

nb::object Args::super() const {
    PyObject* owner = as_function(function_)->owner;
    if (!owner || size_ == 0) {
        PyErr_SetString(PyExc_RuntimeError, "super(): no class or no first argument");
        throw nb::python_error();
    }
    // super(cls, None) would be unbound, with super's own attributes. A method
    // called unbound with None gets the interpreter's TypeError instead.
    if (values_[0] == Py_None) {
        PyErr_SetString(PyExc_TypeError, "super(type, obj): obj must be an instance or subtype of type");
        throw nb::python_error();
    }
    PyObject* made = PyObject_CallFunctionObjArgs(reinterpret_cast<PyObject*>(&PySuper_Type), owner, values_[0], nullptr);
    if (!made) throw nb::python_error();
    return nb::steal(made);
}

namespace {

// What `super(owner, self).<name>` finds on `type`: the first class after `owner` in the MRO that holds the name,
// as super looks (no descriptor bound), or null. Borrowed from that class.
PyObject* found_after(PyTypeObject* type, PyObject* owner, PyObject* name) noexcept {
    PyObject* mro = type->tp_mro;
    if (!mro || !PyTuple_Check(mro)) return nullptr;
    const Py_ssize_t count = PyTuple_GET_SIZE(mro);
    Py_ssize_t i = 0;
    while (i < count && PyTuple_GET_ITEM(mro, i) != owner) ++i;
    for (++i; i < count; ++i) {
        PyObject* namespace_ = class_namespace(PyTuple_GET_ITEM(mro, i));
        if (!namespace_) continue;
        PyObject* found = PyDict_GetItemWithError(namespace_, name);
        if (found) return found;
        if (PyErr_Occurred()) {
            PyErr_Clear();
            return nullptr;
        }
    }
    return nullptr;
}

bool chain_found(PyTypeObject* type, PyObject* owner, PyObject* name,
                 std::initializer_list<Body::Function> chain) noexcept {
    for (Body::Function body : chain) {
        PyObject* found = owner ? found_after(type, owner, name) : nullptr;
        if (!found || !runs_body(found, body)) return false;
        owner = as_function(found)->owner;
    }
    return true;
}

// What was found for one class, function, name and chain, kept for the class's tag. The entry holds the function
// and the name, so no other comes to stand at their address.
struct SuperSeen {
    unsigned int version = 0;
    PyObject* function = nullptr;
    PyObject* name = nullptr;
    std::array<Body::Function, 4> chain{};
    bool ours = false;
};

SuperSeen super_seen[256];

bool same_chain(const SuperSeen& entry, std::initializer_list<Body::Function> chain) noexcept {
    if (chain.size() > entry.chain.size()) return false;
    std::size_t i = 0;
    for (Body::Function body : chain)
        if (entry.chain[i++] != body) return false;
    return i == entry.chain.size() || !entry.chain[i];
}

}  // namespace

bool Args::super_runs(nb::handle name, std::initializer_list<Body::Function> chain) const noexcept {
    PyObject* owner = as_function(function_)->owner;
    if (!owner || size_ == 0 || chain.size() == 0) return false;
    PyTypeObject* type = Py_TYPE(values_[0]);
    const unsigned int version = tessam_type_tag(type);
    SuperSeen& entry = super_seen[(version * 2654435761u ^ (reinterpret_cast<std::uintptr_t>(function_) >> 4) ^
                                   (reinterpret_cast<std::uintptr_t>(name.ptr()) >> 4)) &
                                  255];
    if (version != 0 && entry.version == version && entry.function == function_ && entry.name == name.ptr() &&
        same_chain(entry, chain))
        return entry.ours;
    const bool ours = chain_found(type, owner, name.ptr(), chain);
    // A lookup gives the class a tag where it has none; the answer is kept for that tag.
    _PyType_Lookup(type, name.ptr());
    const unsigned int found_for = tessam_type_tag(type);
    if (found_for != 0 && chain.size() <= entry.chain.size()) {
        // What the entry held is given back once it is whole again: that may run a finalizer, which may ask too.
        PyObject* const held[] = {entry.function, entry.name};
        entry.function = Py_NewRef(function_);
        entry.name = Py_NewRef(name.ptr());
        entry.version = found_for;
        entry.chain.fill(nullptr);
        std::copy(chain.begin(), chain.end(), entry.chain.begin());
        entry.ours = ours;
        for (PyObject* given_back : held) Py_XDECREF(given_back);
    }
    return ours;
}

std::ptrdiff_t Args::index(std::uint64_t head, std::string_view name) const noexcept {
    const Compiled& c = *as_function(function_)->compiled;
    // One comparison of heads tells a name of up to seven letters, and most
    // longer ones, from each other; the rest of a longer name is compared
    // where the heads agree.
    const std::uint64_t* heads = c.heads.data();
    for (std::size_t i = 0, n = c.heads.size(); i < n; ++i) {
        if (heads[i] != head) continue;
        if (name.size() <= detail::name_head_letters) return static_cast<std::ptrdiff_t>(i);
        const std::string_view candidate = c.texts[i];
        if (candidate.size() != name.size()) continue;
        std::size_t j = detail::name_head_letters;
        while (j < name.size() && candidate[j] == name[j]) ++j;
        if (j == name.size()) return static_cast<std::ptrdiff_t>(i);
    }
    return -1;
}

const Body& Args::body() const noexcept { return as_function(function_)->compiled->body; }

nb::handle Args::globals() const noexcept { return as_function(function_)->globals; }

nb::object Args::global(nb::handle name) const {
    // The value is the namespace's, held by it while its version stands. Two
    // places for each slot of the table, so the few names one body reads
    // together do not push each other out.
    struct Seen {
        PyObject* dict;
        std::uint64_t version;
        PyObject* name;
        PyObject* value;
    };
    static Seen seen[128][2] = {};
    PyObject* globals = as_function(function_)->globals;
    const std::uint64_t version = PyDict_CheckExact(globals) ? tessam_dict_version(globals) : 0;
    Seen* pair = seen[(reinterpret_cast<std::uintptr_t>(name.ptr()) * 0x9E3779B97F4A7C15u) >> 57];
    for (int i = 0; i < 2; ++i)
        if (version && pair[i].dict == globals && pair[i].name == name.ptr() && pair[i].version == version)
            return nb::borrow(pair[i].value);
    PyObject* value = version ? PyDict_GetItemWithError(globals, name.ptr()) : nullptr;
    if (!value) {
        if (PyErr_Occurred()) throw nb::python_error();
        // A builtin, by the name as it is: no key is made from its text.
        if (version && (value = PyDict_GetItemWithError(PyEval_GetBuiltins(), name.ptr()))) return nb::borrow(value);
        if (PyErr_Occurred()) throw nb::python_error();
        const char* text = PyUnicode_AsUTF8(name.ptr());
        if (!text) throw nb::python_error();
        return global(text);  // a builtin, or the NameError
    }
    if (pair[0].name != name.ptr()) pair[1] = pair[0];
    pair[0] = {globals, version, name.ptr(), value};
    return nb::borrow(value);
}

nb::object Args::global(const char* name) const {
    // Looked up in the namespace at each call, by a key made once.
    nb::object key = interned(name);
    PyObject* value = PyDict_GetItemWithError(as_function(function_)->globals, key.ptr());
    if (!value && !PyErr_Occurred()) value = PyDict_GetItemWithError(PyEval_GetBuiltins(), key.ptr());
    if (!value) {
        if (PyErr_Occurred()) throw nb::python_error();
        PyErr_Format(PyExc_NameError, "name '%s' is not defined", name);
        throw nb::python_error();
    }
    return nb::borrow(value);
}

}  // namespace tessam
