// Errors, warnings and assertions raised from C++ bodies, and their translation at the boundary.
#pragma once

#include <nanobind/nanobind.h>

#include <cstddef>
#include <string_view>

namespace tessam {

namespace nb = nanobind;

// `raise type(message)`. The class is called, so other modules' classes run
// their own constructors.
[[noreturn]] void raise_error(nb::handle type, std::string_view message);
[[noreturn]] void raise_error(nb::handle type, nb::handle message);
// `raise type()`.
[[noreturn]] void raise_error(nb::handle type);
// `raise type(message) from cause`; a cause of None is `raise ... from None`.
[[noreturn]] void raise_error_from(nb::handle type, std::string_view message, nb::handle cause);
[[noreturn]] void raise_error_from(nb::handle type, nb::handle message, nb::handle cause);
// `raise exception` for an exception instance.
[[noreturn]] void raise_instance(nb::handle exception);
// `raise exception from None`: the traceback shows neither the error being
// handled nor a cause.
[[noreturn]] void raise_from_none(nb::handle exception);
// `error = type(message); error.add_note(note); raise error`: the traceback
// shows the note below the message, whose args and str() stay the message alone.
[[noreturn]] void raise_error_with_note(nb::handle type, std::string_view message, std::string_view note);

// TypeError "Argument 'name' has incorrect type (expected <expected>, got
// <type>)", a compiled module's refusal. The setter leaves it set for a caller
// that reports failure.
[[noreturn]] void raise_incorrect_type(const char* name, const char* expected, nb::handle value);
void set_incorrect_type(const char* name, const char* expected, PyObject* value) noexcept;

// The interpreter's own errors, for a body failing where Python code would.
// Their texts live here only.
//
// `value.name`: AttributeError "'NoneType' object has no attribute 'name'".
[[noreturn]] void raise_missing_attribute(nb::handle value, const char* name);
// A local read before assignment: UnboundLocalError "cannot access local
// variable 'name' where it is not associated with a value".
[[noreturn]] void raise_unbound_local(const char* name);
// `items[i]` past the end of a list: IndexError "list index out of range".
[[noreturn]] void raise_list_index_out_of_range();
// `float(text)` refusing a str that float() would take (digit groups, other
// scripts' digits): ValueError "could not convert string to float: '1_0'".
[[noreturn]] void raise_not_a_float(nb::handle text);
// Too many positional arguments: TypeError "name() takes 2 positional arguments
// but 3 were given" ("1 positional argument", "1 was given").
[[noreturn]] void raise_too_many_positional(nb::handle name, std::size_t expected, std::size_t given);
// The same in full, for a function of that __qualname__: "takes from 1 to 3
// positional arguments" with defaults, "(and 1 keyword-only argument)" when
// such were given. Left set, for a caller that reports failure.
void set_too_many_positional(nb::handle name, std::ptrdiff_t positional, std::ptrdiff_t defaults,
                             std::ptrdiff_t given, std::ptrdiff_t keyword_only_given) noexcept;
// `{**value}` for a value that is not a mapping: TypeError "'int' object is not a mapping".
[[noreturn]] void raise_not_a_mapping(nb::handle value);
// For a fast path that calls __init__ itself: TypeError "__init__() should
// return None, not 'int'".
[[noreturn]] void raise_init_gave(nb::handle result);

// Inside a C++ `catch` of a Python error: makes it the error being handled, as
// `except` does. Errors raised meanwhile get it as __context__.
class Handling {
public:
    explicit Handling(const nb::python_error& error);
    ~Handling();
    Handling(const Handling&) = delete;
    Handling& operator=(const Handling&) = delete;

private:
    PyObject* previous_;
};

class Args;

// `warnings.warn(message, category, stacklevel)` from the body `a` belongs to,
// through the `warnings` its module binds (so patching it is seen). stacklevel
// counts as from a Python function.
void warn(const Args& a, nb::handle category, std::string_view message, int stacklevel = 1);
void warn(const Args& a, nb::handle category, nb::handle message, int stacklevel = 1);

// A value declared exactly str, dict or list: returned if of that very type (or
// None, unless `none_allowed` is false). Else TypeError "Expected <type>, got
// <type>".
enum class Exact { str, dict, list };
nb::object expect_exact(nb::handle value, Exact type, bool none_allowed = true);

// An `assert` statement: checked unless the interpreter runs with -O.
void check_assert(bool condition, const char* message = nullptr);

// At the C++ boundary: sets the Python error for the C++ exception in flight.
// Call it inside a catch block.
void set_error_from_current_exception() noexcept;

}  // namespace tessam
