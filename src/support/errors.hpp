// Errors, warnings and assertions raised from C++ bodies, and their translation at the boundary.
#pragma once

#include <nanobind/nanobind.h>

#include <cstddef>
#include <string_view>

namespace tessam {

namespace nb = nanobind;

// `raise type(message)`. The exception is made by calling the class, so the
// classes of other modules run their own constructors.
[[noreturn]] void raise_error(nb::handle type, std::string_view message);
[[noreturn]] void raise_error(nb::handle type, nb::handle message);
// `raise type()`.
[[noreturn]] void raise_error(nb::handle type);
// `raise type(message) from cause`; a cause of None is `raise ... from None`.
[[noreturn]] void raise_error_from(nb::handle type, std::string_view message, nb::handle cause);
[[noreturn]] void raise_error_from(nb::handle type, nb::handle message, nb::handle cause);
// `raise exception` for an exception instance.
[[noreturn]] void raise_instance(nb::handle exception);
// `raise exception from None` for an exception instance: neither the error
// being handled nor a cause shows in its traceback.
[[noreturn]] void raise_from_none(nb::handle exception);

// TypeError "Argument 'name' has incorrect type (expected <expected>, got
// <the value's type>)": how a compiled module refuses an argument of the
// wrong kind. The setter leaves it set for a caller that reports failure.
[[noreturn]] void raise_incorrect_type(const char* name, const char* expected, nb::handle value);
void set_incorrect_type(const char* name, const char* expected, PyObject* value) noexcept;

// The interpreter's own errors where a body does what Python code would have
// failed at, with the interpreter's texts, written here once:
// `value.name` for a value without it: AttributeError "'NoneType' object has no attribute 'name'".
[[noreturn]] void raise_missing_attribute(nb::handle value, const char* name);
// A local variable read before any assignment: UnboundLocalError
// "cannot access local variable 'name' where it is not associated with a value".
[[noreturn]] void raise_unbound_local(const char* name);
// `items[i]` past the end of a list: IndexError "list index out of range".
[[noreturn]] void raise_list_index_out_of_range();
// `float(text)` refusing a text (a str), for a reader that must refuse texts
// float() itself takes (digit groups, digits of other scripts): ValueError
// "could not convert string to float: '1_0'", the text as its repr.
[[noreturn]] void raise_not_a_float(nb::handle text);
// A call of a Python function `name` that takes `expected` positional
// arguments with more given: TypeError "name() takes 2 positional arguments
// but 3 were given" ("1 positional argument", "1 was given").
[[noreturn]] void raise_too_many_positional(nb::handle name, std::size_t expected, std::size_t given);
// The same text in full, as the interpreter writes it for a function named
// `name` (its __qualname__) whose `positional` parameters have `defaults`
// defaults ("takes from 1 to 3 positional arguments"), where the keywords
// gave `keyword_only_given` keyword-only arguments ("but 4 positional
// arguments (and 1 keyword-only argument) were given"). Left set, for a
// caller that reports failure.
void set_too_many_positional(nb::handle name, std::ptrdiff_t positional, std::ptrdiff_t defaults,
                             std::ptrdiff_t given, std::ptrdiff_t keyword_only_given) noexcept;
// `{**value}` for a value that is not a mapping: TypeError "'int' object is not a mapping".
[[noreturn]] void raise_not_a_mapping(nb::handle value);
// A class call whose __init__ gave a value: TypeError "__init__() should
// return None, not 'int'", for a fast path that calls the __init__ itself.
[[noreturn]] void raise_init_gave(nb::handle result);

// Inside a C++ `catch` of a Python error: makes that error the one being
// handled, as in an `except` block, so that an error raised meanwhile carries
// it as its __context__.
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

// `warnings.warn(message, category, stacklevel)` in the body of the function
// `a` is bound for: through the `warnings` its module binds (so that a test or
// an app that patches the module's `warnings` sees it), else the interpreter's
// own; stacklevel counts as it would from a Python function standing where the
// compiled one stands.
void warn(const Args& a, nb::handle category, std::string_view message, int stacklevel = 1);
void warn(const Args& a, nb::handle category, nb::handle message, int stacklevel = 1);

// The result of a value declared as exactly str, dict or list: the value when
// it is of that very type (or None, unless `none_allowed` is false), else
// TypeError "Expected <type>, got <type>".
enum class Exact { str, dict, list };
nb::object expect_exact(nb::handle value, Exact type, bool none_allowed = true);

// An `assert` statement: checked unless the interpreter runs with -O.
void check_assert(bool condition, const char* message = nullptr);

// At the boundary between C++ and the interpreter: sets the Python error for
// the C++ exception in flight. Must be called from inside a catch block.
void set_error_from_current_exception() noexcept;

}  // namespace tessam
