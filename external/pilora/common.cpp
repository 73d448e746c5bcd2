// Helpers that the pile-foundation bodies share.
#include "external/pilora/pilora.hpp"

#include <string>

namespace tessam::pilora {

nb::object not_available(const Args& a) {
    const std::string name = nb::cast<std::string>(a.function().attr("__qualname__"));
    raise_error(PyExc_NotImplementedError, name + " is not available in this build");
}

void keep_arguments(const Args& a, std::initializer_list<const char*> names) {
    nb::handle self = a["self"];
    for (const char* name : names) nb::setattr(self, (std::string("_") + name).c_str(), a[name]);
}

}  // namespace tessam::pilora
