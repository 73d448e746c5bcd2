// The controller results: what their class statements and bodies share.
#pragma once

#include "support/support.hpp"

namespace tessam::result {

// --- Statements of the module body, in the order it runs them.

void declare_set_params_result(ModuleBody& body);            // params_results.cpp: SetParamsResult
void declare_download_result(ModuleBody& body);              // download.cpp: DownloadResult
void declare_optimization_result_element(ModuleBody& body);  // optimization.cpp: OptimizationResultElement
void declare_optimization_result(ModuleBody& body);          // optimization.cpp: OptimizationResult
void declare_tessam_result(ModuleBody& body);                // params_results.cpp: TessamResult
void declare_safe_file_name(ModuleBody& body);               // download.cpp: _create_safe_file_name

// `with manager as value: block(value)`, as the interpreter runs it: __exit__
// sees the block's error (and may swallow it: then the result is false) or
// three Nones.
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
        exit(manager, nb::none(), nb::none(), nb::none());
        throw;
    }
    exit(manager, nb::none(), nb::none(), nb::none());
    return true;
}

}  // namespace tessam::result
