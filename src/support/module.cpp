// Module bodies: module-level statements, and the entry point that runs a body.
#include "support/module.hpp"

#include <string>

#include "support/errors.hpp"
#include "support/python.hpp"

namespace tessam {

// Runs a module's top-level statements from C++ against the module's own dict, so a name bound by
// one statement is visible to the next. run_module_body builds one ModuleBody, passes it to the
// body and turns anything thrown into a Python error and -1. The importing, binding and defining
// methods record their source location before they act, and that record tells the traceback which
// statement failed.
ModuleBody::ModuleBody(nb::handle module)
    : module_(module), ns_(nb::borrow<nb::dict>(PyModule_GetDict(module.ptr()))) {
    const char* name = PyModule_GetName(module.ptr());
    if (!name) throw nb::python_error();
    // Copied, because the pointer belongs to the module's __name__ string, which the body may
    // rebind.
    name_ = name;
}

nb::object ModuleBody::import(const char* name, Location where) {
    at(where);
    PyObject* top = PyImport_ImportModuleLevel(name, ns_.ptr(), nullptr, nullptr, 0);
    if (!top) throw nb::python_error();
    nb::object result = nb::steal(top);
    std::string first(name);
    // "os.path" becomes "os", matching the package the call above returns without a from-list;
    // with no dot, find gives npos and the whole name stays.
    first = first.substr(0, first.find('.'));
    ns_[first.c_str()] = result;
    return result;
}

nb::object ModuleBody::import_as(const char* name, const char* alias, Location where) {
    at(where);
    PyObject* module = PyImport_ImportModule(name);
    if (!module) throw nb::python_error();
    nb::object result = nb::steal(module);
    ns_[alias] = result;
    return result;
}

void ModuleBody::from_import(const char* module, std::initializer_list<const char*> names, int level,
                             Location where) {
    at(where);
    std::vector<const char*> wanted(names);
    nb::object source = import_from_list(ns_, module, wanted, level);
    for (const char* name : names) ns_[name] = imported_name(source, name);  // bound one by one, as Python does
}

void ModuleBody::bind(const char* name, nb::handle value, Location where) {
    at(where);
    ns_[name] = value;
}

nb::object ModuleBody::eval(const char* expression, Location where) {
    at(where);
    return detail::evaluate_text(expression, ns_);
}

nb::object ModuleBody::def(const char* name, const char* signature, const char* doc, Body body, Location where) {
    at(where);
    nb::object function = make_function(name, name, signature, body, ns_, nb::handle(), doc);
    ns_[name] = function;
    return function;
}

nb::object ModuleBody::operator[](const char* name) const {
    // Only the module's dict is searched, so a builtin that was never bound here is a NameError
    // too. The reference is borrowed, hence the new one taken on return.
    PyObject* value = PyDict_GetItemString(ns_.ptr(), name);
    if (!value) {
        PyErr_Format(PyExc_NameError, "name '%s' is not defined", name);
        throw nb::python_error();
    }
    return nb::borrow(value);
}

int run_module_body(PyObject* module, void (*body)(ModuleBody&)) noexcept {
    if (!detail::ready_thread()) return -1;
    // nanobind's handles and casts need its per-interpreter state.
    if (!nb::register_module(module)) return -1;
    // Stands in as the location if the ModuleBody constructor itself throws.
    ModuleBody::Location where = ModuleBody::Location::current();
    try {
        // The inner handler copies the location out because unwinding destroys this object before
        // the outer handler runs.
        ModuleBody statements(module);
        try {
            body(statements);
            return 0;
        } catch (...) {
            where = statements.where();
            throw;
        }
    } catch (...) {
        // The Python error must be set first: the traceback entry below is attached to the current
        // error.
        set_error_from_current_exception();
    }
    // The entry a failed Python module body shows, at the failing statement.
    _PyTraceback_Add("<module>", where.file_name(), static_cast<int>(where.line()));
    return -1;
}

}  // namespace tessam
