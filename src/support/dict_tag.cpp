// A dict's change tag (dict_tag.hpp), read behind the fence of internals.h.
#include "support/dict_tag.hpp"

#include "support/internals.h"

namespace tessam {

std::uint64_t dict_tag(nb::handle dict) noexcept {
    if (!dict || !PyDict_CheckExact(dict.ptr())) return 0;
    return tessam_dict_version(dict.ptr());
}

}  // namespace tessam
