// The interpreter's character classes of a str, for readers that scan a str's
// storage in plain C++: decimal digits (`\d`, str.isdecimal), whitespace (`\s`,
// str.isspace, str.split), line boundaries (str.splitlines); and the stretches
// of text they read. No Python in here.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tessam::code_points {

// A stretch of a text: text[begin:end], in code points.
struct Span {
    std::size_t begin = 0, end = 0;
    std::size_t size() const { return end - begin; }
    bool empty() const { return begin == end; }
};

// Starts and lengths of the runs of decimal digits.
inline constexpr std::uint32_t decimal_runs[][2] = {
    {0x30, 10},    {0x660, 10},   {0x6F0, 10},   {0x7C0, 10},   {0x966, 10},   {0x9E6, 10},   {0xA66, 10},
    {0xAE6, 10},   {0xB66, 10},   {0xBE6, 10},   {0xC66, 10},   {0xCE6, 10},   {0xD66, 10},   {0xDE6, 10},
    {0xE50, 10},   {0xED0, 10},   {0xF20, 10},   {0x1040, 10},  {0x1090, 10},  {0x17E0, 10},  {0x1810, 10},
    {0x1946, 10},  {0x19D0, 10},  {0x1A80, 10},  {0x1A90, 10},  {0x1B50, 10},  {0x1BB0, 10},  {0x1C40, 10},
    {0x1C50, 10},  {0xA620, 10},  {0xA8D0, 10},  {0xA900, 10},  {0xA9D0, 10},  {0xA9F0, 10},  {0xAA50, 10},
    {0xABF0, 10},  {0xFF10, 10},  {0x104A0, 10}, {0x10D30, 10}, {0x11066, 10}, {0x110F0, 10}, {0x11136, 10},
    {0x111D0, 10}, {0x112F0, 10}, {0x11450, 10}, {0x114D0, 10}, {0x11650, 10}, {0x116C0, 10}, {0x11730, 10},
    {0x118E0, 10}, {0x11950, 10}, {0x11C50, 10}, {0x11D50, 10}, {0x11DA0, 10}, {0x16A60, 10}, {0x16AC0, 10},
    {0x16B50, 10}, {0x1D7CE, 50}, {0x1E140, 10}, {0x1E2F0, 10}, {0x1E950, 10}, {0x1FBF0, 10},
};

constexpr bool is_decimal(std::uint32_t c) {
    if (c < 0x30) return false;
    if (c <= 0x39) return true;
    if (c < 0x660) return false;
    for (const auto& run : decimal_runs)
        if (c >= run[0] && c < run[0] + run[1]) return true;
    return false;
}

constexpr bool is_space(std::uint32_t c) {
    if (c <= 0x20) return c == 0x20 || (c >= 0x09 && c <= 0x0D) || (c >= 0x1C && c <= 0x1F);
    if (c < 0x85) return false;
    return c == 0x85 || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 ||
           c == 0x202F || c == 0x205F || c == 0x3000;
}

constexpr bool is_line_break(std::uint32_t c) {
    return (c >= 0x0A && c <= 0x0D) || (c >= 0x1C && c <= 0x1E) || c == 0x85 || c == 0x2028 || c == 0x2029;
}

}  // namespace tessam::code_points
