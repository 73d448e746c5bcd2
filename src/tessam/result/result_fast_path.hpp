// The result module's fast path: the safe download name without a call of the
// regular-expression module, while that module is the one loaded.
#pragma once

#include "support/support.hpp"

namespace tessam::result::fast {

// Keeps `re` as the module body imported it: the module, and the functions a
// substitution runs through (its `sub` and `_compile`, and their code).
void remember_re(nb::handle re);

// `re.sub("[^A-Za-z0-9.]", "_", name)` for an exact str `name` while `re` is
// the module remembered, with those functions in their places: each character
// other than an ASCII letter, a digit or a dot becomes one underscore, and a
// name with none such is given back itself, as the substitution gives it.
// Null for anything else; the caller then calls re.sub.
nb::object safe_file_name(nb::handle re, nb::handle name);

}  // namespace tessam::result::fast
