#include "views/views.hpp"

namespace tessam::views {

nb::object not_available(const Args& a) {
    nb::object qualname = nb::getattr(a.function(), "__qualname__");
    raise_error(PyExc_NotImplementedError, nb::cast<std::string>(nb::str(qualname)) + " is not available yet");
}

}  // namespace tessam::views
