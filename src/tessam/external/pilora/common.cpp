// Helpers that the pile-foundation bodies share.
#include "tessam/external/pilora/pilora.hpp"

#include <string>

namespace tessam::pilora {

nb::object not_available(const Args& a) {
    const std::string name = nb::cast<std::string>(a.function().attr("__qualname__"));
    raise_error(PyExc_NotImplementedError, name + " is not available in this build");
}

nb::object nothing(const Args&) { return nb::none(); }

Fields::Fields(std::initializer_list<const char*> names) {
    for (const char* name : names)
        names_.emplace_back(nb::str(name).release(), nb::str((std::string("_") + name).c_str()).release());
}

void Fields::copy(nb::handle self, nb::dict& record) const {
    for (const auto& [key, attribute] : names_) record[key] = nb::getattr(self, attribute);
}

void Fields::copy(nb::handle self, nb::dict& record, const double* unset) const {
    for (const auto& [key, attribute] : names_) {
        nb::object value = nb::getattr(self, attribute);
        record[key] = value.is_none() ? nb::object(nb::float_(*unset)) : value;
        ++unset;
    }
}

}  // namespace tessam::pilora
