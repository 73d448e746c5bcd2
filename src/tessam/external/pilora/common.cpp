// Helpers that the pile-foundation bodies share.
#include "tessam/external/pilora/pilora.hpp"

#include <string>

namespace tessam::pilora {

// Builds both strings once: "name" is kept as the pair ("name", "_name"), record key and
// attribute.
Fields::Fields(std::initializer_list<const char*> names) {
    for (const char* name : names)
        names_.emplace_back(interned(name), interned((std::string("_") + name).c_str()));
}

void Fields::copy(nb::handle self, nb::dict& record) const {
    for (const auto& [key, attribute] : names_) record[key] = nb::getattr(self, attribute);
}

// unset must hold one number per name, in the constructor's order.
void Fields::copy(nb::handle self, nb::dict& record, const double* unset) const {
    for (const auto& [key, attribute] : names_) {
        nb::object value = nb::getattr(self, attribute);
        record[key] = value.is_none() ? nb::object(nb::float_(*unset)) : value;
        // Advances for set values too, keeping numbers and names aligned.
        ++unset;
    }
}

}  // namespace tessam::pilora
