// Floats as text: the shortest decimal that reads back to the same double,
// and float.__repr__'s text of it; support/README.md, "Floats as text".
#pragma once

#include <cstddef>
#include <cstdint>

namespace tessam {

// The room write_float_repr needs at `out`: it may write past the end of its text.
inline constexpr std::size_t float_repr_room = 40;

// float.__repr__(x) for a finite x, written at `out`: "-0.0", "123.0",
// "0.0001", "1e-05", "1e+16", "1.5e+300", "5e-324". Gives the text's end.
char* write_float_repr(char* out, double x);

}  // namespace tessam
