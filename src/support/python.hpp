// Small Python operations that bodies often need, with the interpreter's own errors.
#pragma once

#include <nanobind/nanobind.h>

#include "support/errors.hpp"
#include "support/function.hpp"
#include "support/once.hpp"

#include <pthread.h>

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace tessam {

namespace nb = nanobind;

// The truth value of an object, as `if value:` takes it.
bool truthy(nb::handle value);

// The interned str of a C string, made once per text and kept. For names known
// only at run time, which would otherwise make and hash a new string at each
// lookup.
nb::object interned(const char* name);

// A reference kept for the process, never given back: one that a table of
// ours holds to the end (a static nb::object would give it back after the
// interpreter is gone). A value made once is `Once`'s (support/once.hpp).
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

// `"_label"_name`: a literal's interned string, found once, for names used on
// every call: `self.attr("_label"_name)`, `entries["label"_name] = v`.
template <detail::NameText Text>
nb::handle operator""_name() {
    static const nb::handle name = interned(Text.text).release();
    return name;
}

// `type(value) is T` for nb::str, nb::int_, nb::float_, nb::bool_, nb::bytes,
// nb::tuple, nb::list, nb::dict (no subclass); nb::type_object: a class made
// by `type` itself, no metaclass of its own.
template <class T>
bool is_exactly(nb::handle value) noexcept;

// A value's type name as the interpreter's messages give it ("int",
// "numpy.float64").
nb::str type_name_of(nb::handle value);

// A real number as a C double, as a `float` parameter takes it: TypeError for
// None or a text (no parsing).
double real_number(nb::handle value);

// Outside values into C++, with the interpreter's errors (nb::cast only says a
// cast failed).
//
// `float(value)`: ValueError "could not convert string to float: 'x'",
// OverflowError for a huge int, TypeError for a non-number.
double to_float(nb::handle value);
// `operator.index(value)`: TypeError for a non-integer, OverflowError out of
// range.
long long to_long_long(nb::handle value);
// `str(value)` as UTF-8. A lone surrogate is kept as three bytes
// ("surrogatepass"), so C++ can compare and look up any text Python can.
std::string to_utf8(nb::handle value);
// UTF-8 back to str, surrogates kept by to_utf8 restored.
nb::str from_utf8(std::string_view text);

// `item in container`, through the container's own __contains__ (or its iteration).
bool contains(nb::handle container, nb::handle item);
bool contains(nb::handle container, const char* item);

// `left == right` as the expression gives it; not always a bool (numpy compares
// element by element).
nb::object equal_to(nb::handle left, nb::handle right);

// `container[key]`, or null on KeyError (other errors propagate):
//
//     if (nb::object found = find_item(mapping, key)) use(found);
nb::object find_item(nb::handle container, nb::handle key);
nb::object find_item(nb::handle container, const char* key);

// `iter(value)`, failing with the caller's `TypeError(message) from None`.
nb::iterator iterate(nb::handle value, std::string_view message);

// The one message builder: `pattern.format(*values)`, as an f-string gives it.
// Values are handles or C++ strings and numbers.
template <class... Values>
nb::str message(const char* pattern, Values&&... values);

namespace detail {
// The text of `pattern` when every placeholder is a plain `{}` and each value
// is of a built-in type (str, int, float, bool, None): str() of each value in
// its place, which is what format gives. A null object for any other pattern
// or value.
nb::object plain_message(const char* pattern, std::span<const nb::handle> values);

template <class Value>
nb::object message_value(const Value& value) {
    if constexpr (std::is_base_of_v<nb::handle, Value>)
        return nb::borrow(value);
    else if constexpr (std::is_convertible_v<const Value&, nb::handle> && !std::is_arithmetic_v<Value> &&
                       !std::is_convertible_v<const Value&, std::string_view>)
        return nb::borrow(nb::handle(value));
    else
        return nb::cast(value);
}

template <std::size_t... I>
nb::str format_message(const char* pattern, const nb::object* objects, std::index_sequence<I...>) {
    return nb::str(pattern).format(objects[I]...);
}
}  // namespace detail

template <class... Values>
nb::str message(const char* pattern, Values&&... values) {
    if constexpr (sizeof...(Values) == 0) {
        return nb::str(pattern).format();
    } else {
        const nb::object objects[] = {detail::message_value(values)...};
        nb::handle handles[sizeof...(Values)];
        for (std::size_t i = 0; i < sizeof...(Values); ++i) handles[i] = objects[i];
        if (nb::object text = detail::plain_message(pattern, handles)) return nb::borrow<nb::str>(text);
        return detail::format_message(pattern, objects, std::index_sequence_for<Values...>{});
    }
}

// `self.<name> = <name>` for each name, in order. An attribute "_x" takes
// argument "x" when there is no parameter "_x"; "id=id_" names the attribute
// and then the argument. Each list of literals is resolved once, at its first
// call. Where a plain class keeps the attributes inline, each is written in
// its place, as the interpreter's specialised store writes it.
void set_attributes(const Args& a, std::initializer_list<const char*> names);
// The same for a names table the module keeps.
void set_attributes(const Args& a, std::span<const char* const> names);

// `next(iterator)`, or a null object when the iterator is exhausted (an error
// it raises propagates).
nb::object next_item(nb::handle iterator);

// `first, second, ... = value` for exactly `count` items, with the
// interpreter's errors.
std::vector<nb::object> unpack(nb::handle value, std::size_t count);

// `from <module> import <names>` in the namespace `globals` (`level`: leading
// dots). A missing name is the interpreter's ImportError. Values come in
// `names` order.
std::vector<nb::object> import_names(nb::handle globals, const char* module, const std::vector<const char*>& names,
                                     int level = 0);
// Its two steps: the module imported with `names` as the from-list, and one
// name of it.
nb::object import_from_list(nb::handle globals, const char* module, const std::vector<const char*>& names,
                            int level);
nb::object imported_name(nb::handle source, const char* name);

// `first, second = value`, with the interpreter's errors.
std::pair<nb::object, nb::object> unpack_pair(nb::handle value);

// `list(value)`: a new list of the items of any iterable.
nb::list new_list(nb::handle value);

// `items.append(item)`: in place where `items` is exactly a list, else through
// its own `append` (a list subclass's, or another object's put there).
void append(nb::handle items, nb::handle item);

// The whole stream from its first byte, its position kept: `position =
// s.tell(); s.seek(0); data = s.read(); s.seek(position)`.
nb::object read_from_start(nb::handle stream);

// Base64 from outside to bytes: `base64.b64decode(value, validate=True)`
// without ASCII whitespace. Wrapped lines are read. Any other stray character,
// non-ASCII ones included (a str goes as its UTF-8), or bad padding is the
// decoder's binascii.Error. `base64` is the caller's module
// (`a.global("base64")`), so a patched one decodes.
nb::object decode_base64(nb::handle base64, nb::handle value);

// `base64.b64encode(text.encode()).decode()`: the base64 of a str's UTF-8
// (padded, no line breaks), as a str. Written here, in one pass, while
// `base64` (the caller's `a.global("base64")`) is a module whose b64encode is
// its own function, its altchars default None, over binascii's own
// b2a_base64; and `text` is exactly a str that encodes. Otherwise the calls
// themselves, errors and all.
nb::object encode_base64_text(nb::handle base64, nb::handle text);

// `callee(*args, **kwargs)`. A tuple and a dict go as they are; any other
// iterable and mapping are unpacked as the call statement unpacks them, with
// its TypeError for a value that is neither.
nb::object call(nb::handle callee, nb::handle args, nb::handle kwargs);

// `callee(*args, **fixed, **more)`: TypeError when a key of `more` is in
// `fixed`.
nb::object call_with_keywords(nb::handle callee, nb::handle args, nb::dict fixed, nb::handle more);

namespace detail {
// A thread's paused collector, one for every module: how many pauses hold it,
// and the state the app gave it (on or off), as far as it is known.
struct CollectorPause {
    int depth = 0;
    bool app_enabled = false;
};
// This thread's, made at its first pause: std::bad_alloc when it cannot be.
CollectorPause& collector_pause();
// How many pauses are held in all threads, one count for every module: while
// none is, the app's code is called without a look at the thread's pause.
struct Pauses {
    long held = 0;
};
inline Pauses* pauses = nullptr;  // found before the module's body runs (ready_thread)
inline Pauses& shared_pauses() noexcept { return *pauses; }
}  // namespace detail

// Held while a body builds a large tree of new containers, none garbage yet.
// The cyclic collector, which would rescan the tree again and again, is paused.
// App code that the walk calls (a Method that is no compiled function,
// call_app) runs with the collector as the app has it. What that code leaves
// is the app's state: the outermost pause restores it, so an app that switched
// the collector off inside the walk finds it off.
class PausedCollection {
public:
    PausedCollection() : pause_(detail::collector_pause()) {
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
// thread, at its first level, and kept as the thread's value of floor_key,
// one key for every module. Not in a thread-local variable: a loaded module's
// is allocated at its first use in each thread, and the C library ends the
// process when it cannot allocate it.
inline pthread_key_t floor_key;  // found before the module's body runs (ready_thread)
// The floor of a thread's first level, which readies the thread (python.cpp),
// or `no_floor` with MemoryError set.
constexpr std::uintptr_t no_floor = UINTPTR_MAX;
std::uintptr_t first_level_of_thread() noexcept;
inline std::uintptr_t stack_floor() noexcept {
    const auto floor = reinterpret_cast<std::uintptr_t>(pthread_getspecific(floor_key));
    return floor ? floor : first_level_of_thread();
}
// RecursionError for a level below the floor; MemoryError stays for no_floor.
void refuse_level(std::uintptr_t floor, const char* where) noexcept;
// What a module does before its body runs, in the thread that imports it:
// finds what the modules share (the keys and the pauses held) and readies the
// thread. False with the error set.
bool ready_thread() noexcept;
}  // namespace detail

// The one gate of every entry from the interpreter into our C++: a slot of a
// type of ours, a vectorcall, a getter or setter, a function handed to the
// interpreter. A C++ exception needs the runtime's per-thread state, which the
// C library allocates at a thread's first exception and ends the process when
// it cannot; so nothing may throw before the thread is readied. The gate
// readies it (once per thread; after that it is one read of the thread's
// floor) and runs `work`, whose exceptions become the Python error. `failed`
// is what the slot gives with an error set (nullptr, -1, an invalid handle);
// a thread that finds no memory to be readied gets it with MemoryError.
[[gnu::always_inline]] inline bool gate_open() noexcept { return detail::stack_floor() != detail::no_floor; }

template <class Result, class Work>
[[gnu::always_inline]] inline Result gate(Result failed, Work&& work) noexcept {
    if (!gate_open()) [[unlikely]]
        return failed;
    try {
        return work();
    } catch (...) {
        set_error_from_current_exception();
        return failed;
    }
}

// `Py_EnterRecursiveCall(where)`, with the bound of the C stack as well: true
// when the level may go on, false with RecursionError set (MemoryError when a
// thread's first level finds no memory for what it needs). The interpreter's
// limit counts levels, and an app may raise it beyond what a thread's stack
// holds (a thread of 512 KiB, or any thread with a limit of 200,000); each
// level of ours takes C stack, so the stack that is left has the last word.
inline bool enter_recursive_call(const char* where) noexcept {
    const std::uintptr_t floor = detail::stack_floor();
    if (reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0)) < floor) {
        detail::refuse_level(floor, where);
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
template <> struct builtin_type<nb::type_object> { static PyTypeObject* get() noexcept { return &PyType_Type; } };
}  // namespace detail

template <class T>
bool is_exactly(nb::handle value) noexcept {
    return value.type().ptr() == reinterpret_cast<PyObject*>(detail::builtin_type<T>::get());
}

// `with manager as value: block(value)`. __exit__ gets the block's error or
// three Nones; false if it swallowed the error. A C++ failure reaches it as its
// Python error.
template <class Block>
bool with_block(nb::handle manager, Block&& block) {
    nb::handle type = manager.type();
    if (!nb::hasattr(type, "__enter__") || !nb::hasattr(type, "__exit__")) {
        PyErr_Format(PyExc_TypeError, "'%.200s' object does not support the context manager protocol",
                     Py_TYPE(manager.ptr())->tp_name);
        throw nb::python_error();
    }
    nb::object exit = type.attr("__exit__"_name);
    nb::object value = type.attr("__enter__"_name)(manager);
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
