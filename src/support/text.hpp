// Text for C++ cores: a str's code points in place (1, 2 or 4 bytes each, no
// copy), and new str objects from code points.
#pragma once

#include <nanobind/nanobind.h>

#include <cstddef>
#include <cstdint>
#include <span>

namespace tessam {

namespace nb = nanobind;

// The code points of a str. The view lives as long as the str it was taken from.
struct TextView {
    int width;  // bytes per code point: 1, 2 or 4
    const void* data;
    std::size_t size;  // in code points

    // Calls `f` with a std::span of the code points' own type (std::uint8_t,
    // std::uint16_t or std::uint32_t).
    template <class F>
    decltype(auto) visit(F&& f) const {
        switch (width) {
            case 1: return f(std::span<const std::uint8_t>(static_cast<const std::uint8_t*>(data), size));
            case 2: return f(std::span<const std::uint16_t>(static_cast<const std::uint16_t*>(data), size));
            default: return f(std::span<const std::uint32_t>(static_cast<const std::uint32_t*>(data), size));
        }
    }
};

// The code points of `text`, which must be a str (TypeError otherwise).
TextView text_view(nb::handle text);

// `text[begin:end]` of a str, positions in code points.
nb::str substring(nb::handle text, std::size_t begin, std::size_t end);

// A new str of the given code points.
nb::str make_str(std::span<const std::uint8_t> code_points);
nb::str make_str(std::span<const std::uint16_t> code_points);
nb::str make_str(std::span<const std::uint32_t> code_points);

}  // namespace tessam
