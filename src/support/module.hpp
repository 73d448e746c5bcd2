// Module bodies: the statements an extension module runs in order, as a Python module's body.
#pragma once

#include <nanobind/nanobind.h>

#include <initializer_list>
#include <source_location>
#include <string_view>
#include <utility>

#include "support/function.hpp"
#include "support/python.hpp"

namespace tessam {

namespace nb = nanobind;

class ModuleBody {
public:
    using Location = std::source_location;

    explicit ModuleBody(nb::handle module);

    nb::handle module() const noexcept { return module_; }
    nb::dict ns() const noexcept { return ns_; }
    const std::string& name() const noexcept { return name_; }

    // `import name` (binds the top-level package) and `import name as alias`
    // (binds the module itself).
    nb::object import(const char* name, Location where = Location::current());
    nb::object import_as(const char* name, const char* alias, Location where = Location::current());
    // `from module import a, b`; `level` counts leading dots. Bound one by one,
    // in order.
    void from_import(const char* module, std::initializer_list<const char*> names, int level = 0,
                     Location where = Location::current());

    // `name = value` and `name = <expression>`.
    void bind(const char* name, nb::handle value, Location where = Location::current());
    nb::object eval(const char* expression, Location where = Location::current());
    // `def name<signature>: "doc"; <body>` at module level, the documentation
    // (when there is one) before the body, as the function reads.
    nb::object def(const char* name, const char* signature, const char* doc, Body body,
                   Location where = Location::current());
    nb::object def(const char* name, const char* signature, Body body, Location where = Location::current()) {
        return def(name, signature, nullptr, body, where);
    }

    // `with warnings.catch_warnings(): warnings.simplefilter("ignore");
    // <statements>`. The filters are restored afterwards, also on failure.
    template <class Statements>
    void ignoring_warnings(Statements&& statements, Location where = Location::current()) {
        at(where);
        nb::object warnings = nb::module_::import_("warnings");
        with_block(warnings.attr("catch_warnings"_name)(), [&](nb::handle) {
            warnings.attr("simplefilter"_name)("ignore");
            statements();
        });
    }

    // A name of the module namespace (NameError when unbound).
    nb::object operator[](const char* name) const;

    // Notes the statement that runs now, for the traceback of a failed load.
    void at(Location where) noexcept { where_ = where; }
    Location where() const noexcept { return where_; }

private:
    nb::handle module_;
    nb::dict ns_;
    std::string name_;
    Location where_;
};

// Runs a module body for its exec slot. On failure the error gets a traceback
// entry at the failing statement, and the module stays unregistered.
int run_module_body(PyObject* module, void (*body)(ModuleBody&)) noexcept;

}  // namespace tessam

#define TESSAM_STRINGIFY2(x) #x
#define TESSAM_STRINGIFY(x) TESSAM_STRINGIFY2(x)
#define TESSAM_CONCAT2(a, b) a##b
#define TESSAM_CONCAT(a, b) TESSAM_CONCAT2(a, b)
#define TESSAM_LEAF_NAME TESSAM_CONCAT2(TESSAM_MODULE_, LEAF)

// The entry point of the module being built:
//
//     TESSAM_MODULE("Module documentation.", body) {
//         body.from_import("errors", {"UserError"}, 1);
//         ...
//     }
//
// The build names the leaf directory as TESSAM_MODULE_LEAF, which this header
// pastes but never spells. All modules share one precompiled copy, and a
// precompiled header may not spell a macro that differs per module.
// Initialisation is multi-phase, as for a Python module.
#define TESSAM_MODULE(doc, body_name)                                                                  \
    static void tessam_module_body(::tessam::ModuleBody&);                                             \
    static int tessam_module_exec(PyObject* module) {                                                  \
        return ::tessam::run_module_body(module, tessam_module_body);                                  \
    }                                                                                                  \
    static PyModuleDef_Slot tessam_module_slots[] = {                                                  \
        {Py_mod_exec, reinterpret_cast<void*>(tessam_module_exec)}, {0, nullptr}};                     \
    static PyModuleDef tessam_module_def = {PyModuleDef_HEAD_INIT, TESSAM_STRINGIFY(TESSAM_LEAF_NAME), \
                                            doc, 0, nullptr, tessam_module_slots, nullptr, nullptr,  \
                                            nullptr};                                                  \
    extern "C" NB_EXPORT PyObject* TESSAM_CONCAT(PyInit_, TESSAM_LEAF_NAME)() {                        \
        return PyModuleDef_Init(&tessam_module_def);                                                   \
    }                                                                                                  \
    static void tessam_module_body(::tessam::ModuleBody& body_name)
