// Errors, warnings and assertions raised from C++ bodies, and C++ exceptions at the boundary.
#include "support/errors.hpp"
#include "support/python.hpp"

#include "support/function.hpp"

#include <new>
#include <typeinfo>
#include <stdexcept>
#include <string>

namespace tessam {

namespace {

// A message made in C++ may carry a lone surrogate of a value's text (see to_utf8).
nb::object make_exception(nb::handle type, std::string_view message) { return nb::borrow(type)(from_utf8(message)); }

// What `raise value` raises: an exception as it is, an exception class called
// without arguments. Anything else (a class of an app's own in the place of an
// exception class, say) is the raise statement's TypeError.
nb::object raisable(nb::handle value) {
    PyObject* raw = value.ptr();
    // An instance goes on unchanged, as the same object. This test comes first because only a
    // class may be called below.
    if (PyExceptionInstance_Check(raw)) return nb::borrow(value);
    if (PyExceptionClass_Check(raw)) {
        // Calling the class runs its constructor, which can itself fail; that error is then the
        // one thrown, in place of the exception asked for.
        PyObject* made = PyObject_CallNoArgs(raw);
        if (!made) throw nb::python_error();
        // Owned before the check, so a result that is no exception is released when the throw
        // below unwinds, yet still lives while its type is put into the message.
        nb::object instance = nb::steal(made);
        if (PyExceptionInstance_Check(made)) return instance;
        PyErr_Format(PyExc_TypeError, "calling %R should have returned an instance of BaseException, not %R", raw,
                     reinterpret_cast<PyObject*>(Py_TYPE(made)));
        throw nb::python_error();
    }
    PyErr_SetString(PyExc_TypeError, "exceptions must derive from BaseException");
    throw nb::python_error();
}

// `exception` is an exception instance already.
[[noreturn]] void throw_exception(nb::handle exception) {
    // The type comes from the instance, not from the class the caller named, since a constructor
    // may return something else. PyErr_SetObject also records the exception being handled as
    // `__context__`, which is what makes Handling work.
    PyErr_SetObject(reinterpret_cast<PyObject*>(Py_TYPE(exception.ptr())), exception.ptr());
    throw nb::python_error();
}

// Calling a "type" can give any object at all: with `int` and the message "5" the result is 5,
// which raisable() turns into the raise statement's TypeError.
[[noreturn]] void throw_set(nb::handle value) { throw_exception(raisable(value)); }

}  // namespace

void raise_error(nb::handle type, std::string_view message) { throw_set(make_exception(type, message)); }

void raise_error(nb::handle type, nb::handle message) { throw_set(nb::borrow(type)(message)); }

void raise_error(nb::handle type) { throw_set(nb::borrow(type)()); }

void raise_error_with_note(nb::handle type, std::string_view message, std::string_view note) {
    // Checked before the note is added, so a result that is no exception meets the TypeError of
    // `raise` and not a failed lookup of `add_note`.
    nb::object exception = raisable(make_exception(type, message));
    exception.attr("add_note"_name)(from_utf8(note));
    throw_exception(exception);
}

namespace {

// `cause` must be None or an exception instance: it is stored without a check, while `value` goes
// through raisable().
[[noreturn]] void throw_from(nb::object value, nb::handle cause) {
    nb::object exception = raisable(value);
    if (cause.is_none()) {
        PyException_SetCause(exception.ptr(), nullptr);  // also suppresses the context
    } else {
        // Both setters steal a reference, so each is given one of its own. The context is set by
        // hand for the case where nothing is being handled; otherwise PyErr_SetObject puts the
        // handled exception there.
        PyException_SetContext(exception.ptr(), nb::borrow(cause).release().ptr());
        PyException_SetCause(exception.ptr(), nb::borrow(cause).release().ptr());
    }
    throw_exception(exception);
}

}  // namespace

void raise_error_from(nb::handle type, std::string_view message, nb::handle cause) {
    throw_from(make_exception(type, message), cause);
}

void raise_error_from(nb::handle type, nb::handle message, nb::handle cause) {
    throw_from(nb::borrow(type)(message), cause);
}

void set_incorrect_type(const char* name, const char* expected, PyObject* value) noexcept {
    PyErr_Format(PyExc_TypeError, "Argument '%.200s' has incorrect type (expected %.200s, got %.200s)", name,
                 expected, Py_TYPE(value)->tp_name);
}

void raise_incorrect_type(const char* name, const char* expected, nb::handle value) {
    set_incorrect_type(name, expected, value.ptr());
    throw nb::python_error();
}

void raise_missing_attribute(nb::handle value, const char* name) {
    // A value that has the attribute after all (an app's object) gets the
    // interpreter's words too.
    if (PyObject* found = PyObject_GetAttrString(value.ptr(), name)) {
        // The lookup succeeded, so no error is set and one must be made before the throw. Where
        // the lookup fails, its own error is thrown as it stands, whatever its type.
        Py_DECREF(found);
        PyErr_Format(PyExc_AttributeError, "'%.100s' object has no attribute '%.400s'", Py_TYPE(value.ptr())->tp_name,
                     name);
    }
    throw nb::python_error();
}

void raise_unbound_local(const char* name) {
    PyErr_Format(PyExc_UnboundLocalError, "cannot access local variable '%s' where it is not associated with a value",
                 name);
    throw nb::python_error();
}

void raise_list_index_out_of_range() {
    // Index 0 of an empty list is past its end, so the interpreter supplies both the type and the
    // wording.
    nb::list empty;
    PyList_GetItem(empty.ptr(), 0);  // sets the interpreter's IndexError
    throw nb::python_error();
}

void raise_not_a_float(nb::handle text) {
    // %R writes the text's repr, so quotes and escapes appear as float() shows them.
    PyErr_Format(PyExc_ValueError, "could not convert string to float: %R", text.ptr());
    throw nb::python_error();
}

// With positional 3, defaults 2 and given 4: "takes from 1 to 3 positional arguments but 4 were
// given". With 2, 0, 3 and one keyword-only: "takes 2 positional arguments but 3 positional
// arguments (and 1 keyword-only argument) were given".
void set_too_many_positional(nb::handle name, std::ptrdiff_t positional, std::ptrdiff_t defaults,
                             std::ptrdiff_t given, std::ptrdiff_t keyword_only_given) noexcept {
    // The interpreter's wording: any defaults make a range (even more defaults
    // than parameters); keyword-only arguments are counted after the positional
    // ones.
    PyObject* takes = defaults ? PyUnicode_FromFormat("from %zd to %zd", positional - defaults, positional)
                               : PyUnicode_FromFormat("%zd", positional);
    // Begins with a space or is empty, because the final format joins it directly to the number
    // given.
    PyObject* keyword_only =
        keyword_only_given ? PyUnicode_FromFormat(" positional argument%s (and %zd keyword-only argument%s)",
                                                  given != 1 ? "s" : "", keyword_only_given,
                                                  keyword_only_given != 1 ? "s" : "")
                           : PyUnicode_FromString("");
    // %U needs a str, so any other name goes through str(). A str gets a new reference, which lets
    // the release below treat both cases alike.
    PyObject* text = PyUnicode_Check(name.ptr()) ? Py_NewRef(name.ptr()) : PyObject_Str(name.ptr());
    // If a piece could not be made, the error from making it stays set instead of this one.
    if (takes && keyword_only && text)
        PyErr_Format(PyExc_TypeError, "%U() takes %U positional argument%s but %zd%U %s given", text, takes,
                     defaults || positional != 1 ? "s" : "", given, keyword_only,
                     given == 1 && !keyword_only_given ? "was" : "were");
    Py_XDECREF(takes);
    Py_XDECREF(keyword_only);
    Py_XDECREF(text);
}

void raise_too_many_positional(nb::handle name, std::size_t expected, std::size_t given) {
    // Zero defaults select the plain "takes N" wording, and zero keyword-only arguments leave out
    // the bracketed part.
    set_too_many_positional(name, static_cast<std::ptrdiff_t>(expected), 0, static_cast<std::ptrdiff_t>(given), 0);
    throw nb::python_error();
}

void raise_not_a_mapping(nb::handle value) {
    PyErr_Format(PyExc_TypeError, "'%.200s' object is not a mapping", Py_TYPE(value.ptr())->tp_name);
    throw nb::python_error();
}

void raise_init_gave(nb::handle result) {
    PyErr_Format(PyExc_TypeError, "__init__() should return None, not '%.200s'", Py_TYPE(result.ptr())->tp_name);
    throw nb::python_error();
}

void raise_instance(nb::handle exception) { throw_set(exception); }

// The None cause takes the branch of throw_from() that clears the cause and hides the context.
void raise_from_none(nb::handle value) { throw_from(nb::borrow(value), nb::none()); }

// The call gives a new reference, or null when nothing was being handled; the destructor releases
// it.
Handling::Handling(const nb::python_error& error) : previous_(PyErr_GetHandledException()) {
    PyErr_SetHandledException(error.value().ptr());
}

Handling::~Handling() {
    // Null puts back the state of handling nothing. Nested objects must end in reverse order, as
    // scopes do, or an outer exception would be restored too early.
    PyErr_SetHandledException(previous_);
    Py_XDECREF(previous_);
}

// Levels 1 and 2 both leave the argument out and get warn()'s default of 1; level 3 passes 2. A
// filter that turns warnings into errors makes this throw, so callers must be ready to unwind.
void warn(const Args& a, nb::handle category, nb::handle message, int stacklevel) {
    using namespace nb::literals;
    // The reference is borrowed, and null means either absent or failed; only PyErr_Occurred()
    // tells them apart. An absent name falls back to the import.
    PyObject* bound = PyDict_GetItemWithError(a.globals().ptr(), interned("warnings").ptr());
    if (!bound && PyErr_Occurred()) throw nb::python_error();
    nb::object warnings = bound ? nb::borrow(bound) : nb::module_::import_("warnings");
    // A compiled function has no frame of its own: level 1 already is its caller.
    if (stacklevel > 2) warnings.attr("warn"_name)(message, category, "stacklevel"_a = stacklevel - 1);
    else warnings.attr("warn"_name)(message, category);
}

void warn(const Args& a, nb::handle category, std::string_view message, int stacklevel) {
    warn(a, category, from_utf8(message), stacklevel);
}

nb::object expect_exact(nb::handle value, Exact type, bool none_allowed) {
    // Indexed by the enumerator's value, so this array and the next must keep the order of Exact:
    // str, dict, list.
    static constexpr const char* names[] = {"unicode", "dict", "list"};
    PyTypeObject* const types[] = {&PyUnicode_Type, &PyDict_Type, &PyList_Type};
    const auto i = static_cast<int>(type);
    // Compares the type itself, so subclasses are refused: an OrderedDict does not pass as a dict.
    if (!(value.is_none() && none_allowed) && Py_TYPE(value.ptr()) != types[i]) {
        PyErr_Format(PyExc_TypeError, "Expected %.16s, got %.200s", names[i], Py_TYPE(value.ptr())->tp_name);
        throw nb::python_error();
    }
    return nb::borrow(value);
}

void check_assert(bool condition, const char* message) {
    // The caller has already evaluated `condition`, so -O drops only the error, not the cost or
    // side effects of the test.
    if (condition || Py_OptimizeFlag) return;
    // A null message gives an AssertionError without arguments; an empty one still gives it one
    // argument, the empty str.
    if (message) raise_error(PyExc_AssertionError, message);
    raise_error(PyExc_AssertionError);
}

void set_error_from_current_exception() noexcept {
    // Rethrowing lets the handlers sort the exception by type. Their order matters: the specific
    // types derive from std::exception, so its handler placed earlier would turn them all into
    // RuntimeError.
    try {
        throw;
    } catch (nb::python_error& e) {
        e.restore();
    } catch (const nb::builtin_exception& e) {
        using T = nb::exception_type;
        // Kinds the switch does not list keep this type.
        PyObject* type = PyExc_RuntimeError;
        switch (e.type()) {
            case T::stop_iteration: type = PyExc_StopIteration; break;
            case T::index_error: type = PyExc_IndexError; break;
            case T::key_error: type = PyExc_KeyError; break;
            case T::value_error: type = PyExc_ValueError; break;
            case T::type_error: type = PyExc_TypeError; break;
            case T::buffer_error: type = PyExc_BufferError; break;
            case T::import_error: type = PyExc_ImportError; break;
            case T::attribute_error: type = PyExc_AttributeError; break;
            default: break;
        }
        PyErr_SetString(type, e.what());
    } catch (const std::bad_cast&) {
        PyErr_SetString(PyExc_TypeError, "a value could not be converted to the type a compiled body needs");
    } catch (const std::bad_alloc&) {
        PyErr_NoMemory();
    } catch (const std::exception& e) {
        PyErr_SetString(PyExc_RuntimeError, e.what());
    } catch (...) {
        // Catches thrown values outside std::exception; one that escaped this noexcept function
        // would end the process.
        PyErr_SetString(PyExc_RuntimeError, "unknown C++ exception");
    }
}

}  // namespace tessam
