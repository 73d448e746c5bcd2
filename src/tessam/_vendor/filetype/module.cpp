// `tessam._vendor.filetype` exists because the views module and apps import
// filetype from this path.
//
// It binds the installed library's public names as they are: nothing is copied
// or wrapped.
#include "support/support.hpp"

TESSAM_MODULE("The installed filetype library: detection of a file's type from its content.", body) {
    using namespace tessam;
    nb::object library = nb::module_::import_("filetype");
    for (auto [name, value] : nb::borrow<nb::dict>(library.attr("__dict__"_name))) {
        // What `from filetype import *` binds, and the library's version; each
        // name bound as the str it is.
        if (!truthy(name.attr("startswith"_name)("_")) || name.equal("__version__"_name)) body.ns()[name] = value;
    }
}
