// Helpers that the pile-foundation bodies share.
#include "external/pilora/pilora.hpp"

#include <string>

namespace tessam::pilora {

nb::object not_available(const Args& a) {
    const std::string name = nb::cast<std::string>(a.function().attr("__qualname__"));
    raise_error(PyExc_NotImplementedError, name + " is not available in this build");
}

nb::object nothing(const Args&) { return nb::none(); }

}  // namespace tessam::pilora
