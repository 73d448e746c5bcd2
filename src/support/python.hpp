// Small Python operations that bodies often need, with the interpreter's own errors.
#pragma once

#include <nanobind/nanobind.h>

#include "support/errors.hpp"
#include "support/function.hpp"

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tessam {

namespace nb = nanobind;

// The truth value of an object, as `if value:` takes it.
bool truthy(nb::handle value);

// The interned Python string of a C string, made once for each text and kept
// for the rest of the process: the key of a lookup by a name that is known only
// at run time (`obj.attr(interned(name))`, `d[interned(name)]`), which would
// otherwise make and hash a new string at every lookup.
nb::object interned(const char* name);

// A value that a static keeps for the rest of the process, such as a class
// imported once:
//
//     static const nb::handle point_class = kept(nb::module_::import_("tessam.geometry").attr("Point"));
//
// Its reference is never given back: a static nb::object would give it back
// when the process exits, after the interpreter has been finalised.
nb::handle kept(nb::object value) noexcept;

namespace detail {
template <std::size_t N>
struct NameText {
    char text[N];
    constexpr NameText(const char (&literal)[N]) {
        for (std::size_t i = 0; i < N; ++i) text[i] = literal[i];
    }
};
}  // namespace detail

// `"_label"_name`: the interned string of a literal, found once for each
// literal and then at no cost, for the names that bodies use on every call:
// `self.attr("_label"_name)`, `nb::setattr(self, "_label"_name, value)`,
// `entries["label"_name] = value`.
template <detail::NameText Text>
nb::handle operator""_name() {
    static const nb::handle name = interned(Text.text).release();
    return name;
}

// `type(value) is T` for the built-in types nanobind names: nb::str, nb::int_,
// nb::float_, nb::bool_, nb::bytes, nb::tuple, nb::list, nb::dict (no subclass).
template <class T>
bool is_exactly(nb::handle value) noexcept;

// The name of a value's type as the interpreter's own messages give it
// ("int", "numpy.float64"), for messages that must read as the interpreter's.
nb::str type_name_of(nb::handle value);

// The interpreter's conversion of a real number to a C double, as a parameter
// declared `float` takes it: its TypeError for None or a text (no parsing).
double real_number(nb::handle value);

// Conversions of outside values into C++ with the interpreter's own errors,
// where nb::cast would only say that a cast failed:
//
// `float(value)` as a C double: ValueError "could not convert string to float: 'x'",
// OverflowError for an int too large, TypeError for what is no number.
double to_float(nb::handle value);
// `operator.index(value)` as a C++ integer: TypeError for what is no integer,
// OverflowError for one out of the type's range.
long long to_long_long(nb::handle value);
// `str(value)` as UTF-8; a lone surrogate is kept as its three bytes (as the
// "surrogatepass" handler writes it), so that a text Python handles without
// complaint is one C++ handles too, e.g. compares or looks up.
std::string to_utf8(nb::handle value);
// The text of C++ UTF-8, where a surrogate that to_utf8 kept comes back as it was.
nb::str from_utf8(std::string_view text);

// `item in container`, through the container's own __contains__ (or its iteration).
bool contains(nb::handle container, nb::handle item);
bool contains(nb::handle container, const char* item);

// `left == right` as the expression gives it: the comparison's own result,
// which need not be a bool (numpy arrays compare element by element).
nb::object equal_to(nb::handle left, nb::handle right);

// `container[key]`, or a null object when the lookup raises KeyError (any other
// error propagates), for the `try: x = d[k] except KeyError: ...` of a body:
//
//     if (nb::object found = find_item(mapping, key)) use(found);
nb::object find_item(nb::handle container, nb::handle key);
nb::object find_item(nb::handle container, const char* key);

// `iter(value)`, where a value that cannot be iterated raises the caller's own
// `TypeError(message) from None` instead of the interpreter's message.
nb::iterator iterate(nb::handle value, std::string_view message);

// The one message builder: `pattern.format(*values)`, as an f-string would
// give it (`{}` is str() of the value, `{!r}` its repr, `{:.2f}` a format
// spec). Values are handles or C++ strings and numbers.
template <class... Values>
nb::str message(const char* pattern, Values&&... values) {
    return nb::str(pattern).format(std::forward<Values>(values)...);
}

// `self.<name> = <name>` for each name, in order, `self` being the first
// argument; an attribute "_x" takes the argument "x" when the signature has no
// parameter "_x" (the `self._x = x` of a constructor). The names are literals:
// each list is resolved once, on the function's first call with it.
void set_attributes(const Args& a, std::initializer_list<const char*> names);
// The same for a table of names that the module keeps (an array of literals).
void set_attributes(const Args& a, std::span<const char* const> names);

// `first, second, ... = value` for exactly `count` items, with the
// interpreter's errors for a value that does not unpack so.
std::vector<nb::object> unpack(nb::handle value, std::size_t count);

// `from <module> import <names>` run with `globals` as the importing module's
// namespace (`level` counts the leading dots), with the interpreter's
// ImportError for a missing name; the values come in the order of `names`.
std::vector<nb::object> import_names(nb::handle globals, const char* module, const std::vector<const char*>& names,
                                     int level = 0);
// Its two steps: the module, imported with `names` as the from-list, and one
// name of it, with the interpreter's ImportError when it is missing.
nb::object import_from_list(nb::handle globals, const char* module, const std::vector<const char*>& names,
                            int level);
nb::object imported_name(nb::handle source, const char* name);

// `first, second = value`, with the interpreter's errors for a value that
// does not unpack into exactly two.
std::pair<nb::object, nb::object> unpack_pair(nb::handle value);

// `list(value)`: a new list of the items of any iterable.
nb::list new_list(nb::handle value);

// The whole content of a stream from its first byte, the stream put back
// where it stood: `position = s.tell(); s.seek(0); data = s.read(); s.seek(position)`.
nb::object read_from_start(nb::handle stream);

// Base64 from outside (a worker's answer, a service's reply) to bytes:
// `base64.b64decode(value, validate=True)` of the value with its ASCII
// whitespace (space, \t, \n, \r, \v, \f) removed. Text wrapped in lines is
// read; every other character outside the alphabet (one outside ASCII too:
// a str is then given as its UTF-8), and a wrong padding, is the decoder's own
// binascii.Error, never skipped. `base64` is the module as the
// caller finds it (`a.global("base64")`), so a patched one is what decodes;
// a value without whitespace reaches it as it is.
nb::object decode_base64(nb::handle base64, nb::handle value);

// `callee(*args, **kwargs)`, with `args` a tuple and `kwargs` a dict.
nb::object call(nb::handle callee, nb::handle args, nb::handle kwargs);

// `callee(*args, **fixed, **more)`: the interpreter's TypeError when a key of `more`
// is already in `fixed`.
nb::object call_with_keywords(nb::handle callee, nb::handle args, nb::dict fixed, nb::handle more);

namespace detail {
// A thread's paused collector, one for every module: how many pauses hold it,
// and the state the app gave it (on or off), as far as it is known.
struct CollectorPause {
    int depth = 0;
    bool app_enabled = false;
};
CollectorPause& collector_pause() noexcept;
// How many pauses are held in all threads, one count for every module: while
// none is, the app's code is called without a look at the thread's pause.
struct Pauses {
    long held = 0;
};
inline Pauses* pauses = nullptr;
Pauses& find_pauses() noexcept;
inline Pauses& shared_pauses() noexcept { return pauses ? *pauses : find_pauses(); }
}  // namespace detail

// Held while a body builds a large tree of new containers in which nothing
// can be garbage yet: the cyclic collector, which would only walk the growing
// tree again and again, is paused. The app's own code that the walk calls
// (a Method that is no compiled function, call_app) runs with the collector
// as the app has it, and what that code leaves is the app's state from then
// on: the outermost pause gives the collector back in that state, so an app
// that switched it off from inside the walk finds it off. A pause that finds
// it on, inside another, takes that as the app's doing too.
class PausedCollection {
public:
    PausedCollection() noexcept : pause_(detail::collector_pause()) {
        ++detail::shared_pauses().held;
        const bool enabled = PyGC_Disable() == 1;
        if (pause_.depth++ == 0 || enabled) pause_.app_enabled = enabled;
    }
    ~PausedCollection() {
        if (--pause_.depth == 0 && pause_.app_enabled) PyGC_Enable();
        --detail::shared_pauses().held;
    }
    PausedCollection(const PausedCollection&) = delete;
    PausedCollection& operator=(const PausedCollection&) = delete;

private:
    detail::CollectorPause& pause_;
};

// Whether calling `callee` may run an app's Python code: anything but a
// compiled function (bound or not), a C function of the interpreter's, or a
// class that type's own call makes with those.
bool may_run_app_code(nb::handle callee) noexcept;

// Runs `block`, an app's code called from inside a walk that paused the
// collector, with the collector as the app has it; what the block leaves is
// the app's state. Outside a pause it simply runs the block.
template <class Block>
decltype(auto) run_app_code(Block&& block) {
    if (detail::shared_pauses().held == 0) return block();
    detail::CollectorPause& pause = detail::collector_pause();
    if (pause.depth == 0) return block();
    // A pause inside the block is one of the app's code: the outermost again.
    struct Lifted {
        detail::CollectorPause& pause;
        const int depth;
        explicit Lifted(detail::CollectorPause& held) : pause(held), depth(held.depth) {
            pause.depth = 0;
            if (pause.app_enabled) PyGC_Enable();
        }
        ~Lifted() {
            pause.app_enabled = PyGC_Disable() == 1;
            pause.depth = depth;
        }
        Lifted(const Lifted&) = delete;
        Lifted& operator=(const Lifted&) = delete;
    } lifted(pause);
    return block();
}

// `callee(*values)` where the callee may be an app's (a hook, a patched
// function, an app's class): run as the app's code unless it is one of ours.
template <class... Values>
nb::object call_app(nb::handle callee, Values&&... values) {
    if (detail::shared_pauses().held == 0 || !may_run_app_code(callee)) return callee(std::forward<Values>(values)...);
    return run_app_code([&]() -> nb::object { return callee(std::forward<Values>(values)...); });
}

namespace detail {
// The lowest address of this thread's stack that a nested level may start
// at: the stack's end, as the thread library reports it, and a margin above
// it for what one level and the interpreter's own error need. Found once per
// thread, at its first nested level.
inline thread_local std::uintptr_t stack_floor = 0;
std::uintptr_t find_stack_floor() noexcept;
void set_stack_exhausted(const char* where) noexcept;
}  // namespace detail

// `Py_EnterRecursiveCall(where)`, with the bound of the C stack as well: true
// when the level may go on, false with RecursionError set. The interpreter's
// limit counts levels, and an app may raise it beyond what a thread's stack
// holds (a thread of 512 KiB, or any thread with a limit of 200,000); each
// level of ours takes C stack, so the stack that is left has the last word.
inline bool enter_recursive_call(const char* where) noexcept {
    std::uintptr_t floor = detail::stack_floor;
    if (!floor) floor = detail::stack_floor = detail::find_stack_floor();
    if (reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0)) < floor) {
        detail::set_stack_exhausted(where);
        return false;
    }
    return Py_EnterRecursiveCall(where) == 0;
}

// Held by a body that calls itself again through the interpreter: each level
// counts against the recursion limit, as a Python function's call does, and
// against the stack that is left (enter_recursive_call), so endless or very
// deep nesting ends in RecursionError rather than in a stack overflow.
class RecursionGuard {
public:
    explicit RecursionGuard(const char* where) {
        if (!enter_recursive_call(where)) throw nb::python_error();
    }
    ~RecursionGuard() { Py_LeaveRecursiveCall(); }
    RecursionGuard(const RecursionGuard&) = delete;
    RecursionGuard& operator=(const RecursionGuard&) = delete;
};

namespace detail {
template <class T> struct builtin_type;
template <> struct builtin_type<nb::str> { static PyTypeObject* get() noexcept { return &PyUnicode_Type; } };
template <> struct builtin_type<nb::int_> { static PyTypeObject* get() noexcept { return &PyLong_Type; } };
template <> struct builtin_type<nb::float_> { static PyTypeObject* get() noexcept { return &PyFloat_Type; } };
template <> struct builtin_type<nb::bool_> { static PyTypeObject* get() noexcept { return &PyBool_Type; } };
template <> struct builtin_type<nb::bytes> { static PyTypeObject* get() noexcept { return &PyBytes_Type; } };
template <> struct builtin_type<nb::tuple> { static PyTypeObject* get() noexcept { return &PyTuple_Type; } };
template <> struct builtin_type<nb::list> { static PyTypeObject* get() noexcept { return &PyList_Type; } };
template <> struct builtin_type<nb::dict> { static PyTypeObject* get() noexcept { return &PyDict_Type; } };
}  // namespace detail

template <class T>
bool is_exactly(nb::handle value) noexcept {
    return value.type().ptr() == reinterpret_cast<PyObject*>(detail::builtin_type<T>::get());
}

// `with manager as value: block(value)`, as the interpreter runs it: __exit__
// is called with the block's error (which it may swallow: then the result is
// false) or with three Nones. A C++ failure of the block reaches __exit__ as
// the Python error it becomes at the boundary.
template <class Block>
bool with_block(nb::handle manager, Block&& block) {
    nb::handle type = manager.type();
    if (!nb::hasattr(type, "__enter__") || !nb::hasattr(type, "__exit__")) {
        PyErr_Format(PyExc_TypeError, "'%.200s' object does not support the context manager protocol",
                     Py_TYPE(manager.ptr())->tp_name);
        throw nb::python_error();
    }
    nb::object exit = type.attr("__exit__");
    nb::object value = type.attr("__enter__")(manager);
    try {
        block(nb::handle(value));
    } catch (nb::python_error& e) {
        bool swallowed;
        {
            Handling handling(e);
            // An error raised by compiled code alone may have no traceback yet.
            nb::object traceback = e.traceback();
            swallowed = truthy(exit(manager, e.type(), e.value(), traceback.is_valid() ? traceback : nb::none()));
        }
        if (swallowed) return false;
        throw;
    } catch (...) {
        set_error_from_current_exception();
        nb::python_error error;
        bool swallowed;
        {
            Handling handling(error);
            swallowed = truthy(exit(manager, error.type(), error.value(), nb::none()));
        }
        if (swallowed) return false;
        throw error;
    }
    exit(manager, nb::none(), nb::none(), nb::none());
    return true;
}

}  // namespace tessam
