// The class groups of the views module, declared by module.cpp in order, and
// what their class statements and bodies share.
#pragma once

#include <string>

#include "support/support.hpp"

namespace tessam::views {

// --- Class statements, in the order the module body runs them.

void declare_data(ModuleBody& body);         // data.cpp: DataStatus, DataItem, DataGroup
void declare_map(ModuleBody& body);          // map.cpp: MapEntityLink, MapFeature and its kinds, MapLegend, MapLabel
void declare_label(ModuleBody& body);        // label.cpp: Label
void declare_sub_results(ModuleBody& body);  // sub_results.cpp: _SubResult, _ViewResult, the seven parts
void declare_results(ModuleBody& body);      // results.cpp: the view results
void declare_summary(ModuleBody& body);      // summary.cpp: SummaryItem, Summary
void declare_views(ModuleBody& body);        // decorators.cpp: View and its decorators
void declare_interaction(ModuleBody& body);  // interaction.cpp: InteractionEvent

// --- Shared by the bodies (common.cpp).

// The name of the class whose statement declared the running method, e.g.
// "PNGResult" for "PNGResult.__init__": one body serves several classes that
// differ only in their name.
std::string defining_class_name(const Args& a);

// `value == other` and `value != other`, by the interpreter's comparison.
bool equals(nb::handle value, nb::handle other);
bool greater(nb::handle value, nb::handle other);

// Held by a body that calls itself again through the interpreter: each level
// counts against the recursion limit, as a Python function's call does, so
// endless nesting ends in RecursionError rather than in a stack overflow.
class RecursionGuard {
public:
    explicit RecursionGuard(const char* where) {
        if (Py_EnterRecursiveCall(where)) throw nb::python_error();
    }
    ~RecursionGuard() { Py_LeaveRecursiveCall(); }
    RecursionGuard(const RecursionGuard&) = delete;
    RecursionGuard& operator=(const RecursionGuard&) = delete;
};

// `with manager as value: block(value)`, as the interpreter runs it: __exit__
// is called with the block's error (which it may swallow: then the result is
// false) or with three Nones.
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

// The platform's temporary storage, through a new REST client:
// `with file.open_binary() as stream: url = API()._upload_temporary_file(stream, file_name[, view_type])`.
// Gives the download URL; a null view type is not passed at all.
nb::object upload_temporary(const Args& a, nb::handle file, const char* file_name, const char* view_type);

}  // namespace tessam::views
