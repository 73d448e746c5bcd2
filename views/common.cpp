/*
 * Shared helpers for view code: one cuts a class name out of a function's qualified name, one
 * compares two Python values, and one uploads an opened file and returns its URL.
 */
#include "views/views.hpp"

namespace tessam::views {

// 'Label.serialize' gives 'Label' and 'A.B.f' gives 'A.B'. Without a dot, rfind returns npos and
// the whole name comes back.
std::string defining_class_name(const Args& a) {
    const std::string qualname = nb::cast<std::string>(nb::str(nb::getattr(a.function(), "__qualname__")));
    return qualname.substr(0, qualname.rfind('.'));
}

bool greater(nb::handle value, nb::handle other) {
    const int result = PyObject_RichCompareBool(value.ptr(), other.ptr(), Py_GT);
    // A negative result means that the comparison itself raised, so the pending Python error is
    // carried on as a C++ exception.
    if (result < 0) throw nb::python_error();
    return result != 0;
}

nb::object upload_temporary(const Args& a, nb::handle file, const char* file_name, const char* view_type) {
    nb::object url;
    const bool completed = with_block(file.attr("open_binary")(), [&](nb::handle stream) {
        nb::object upload = a.global("API")().attr("_upload_temporary_file");
        url = view_type ? upload(stream, file_name, view_type) : upload(stream, file_name);
    });
    // A stream whose exit swallowed the upload's error has given no URL to send.
    if (!completed)
        raise_error(PyExc_UnboundLocalError,
                    "cannot access local variable 'url' where it is not associated with a value");
    return url;
}

}  // namespace tessam::views
