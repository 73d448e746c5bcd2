// A dict's change tag: what a cache that a body keeps beside an app's dict
// holds on to, so a change the app makes is seen at the next call.
#pragma once

#include <nanobind/nanobind.h>

#include <cstdint>

namespace tessam {

namespace nb = nanobind;

// A tag of `dict` as it is now: every change to the dict gives it a new one,
// and no other dict, made before or after, ever has the same. So a cache
// that took (the dict's address, its tag) holds while both are the dict's.
// 0 for anything that is not exactly a dict, and where the interpreter keeps
// no such tag (the short roads off): 0 matches nothing, so the cache is never
// used.
//
//     if (index.tag != 0 && index.tag == dict_tag(members)) ...   // nothing changed since
std::uint64_t dict_tag(nb::handle dict) noexcept;

}  // namespace tessam
