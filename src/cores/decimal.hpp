// float() of a decimal number in its plain form, read from a text's code
// points (or its UTF-8, the same for ASCII), for the readers of result files:
// they meet such numbers by the million, and give every other text to the
// interpreter. No Python in here.
#pragma once

#include <charconv>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <system_error>
#include <type_traits>

#include "cores/code_points.hpp"

namespace tessam::decimal {

namespace detail {

template <class C>
constexpr std::uint32_t unit(C c) {
    return static_cast<std::make_unsigned_t<C>>(c);
}

constexpr bool is_digit(std::uint32_t c) { return c - '0' < 10; }

// The decimal exponent of the leading digit of a valid plain decimal other
// than zero: its mantissa text[begin:end] (digits and a point), then any
// exponent to the end. Only its sign is read, so a huge exponent is capped.
template <class C>
long long leading_exponent(std::span<const C> text, std::size_t begin, std::size_t end) {
    long long at = 0;
    std::size_t k = begin;
    while (k < end && unit(text[k]) != '.') ++k, ++at;  // the integer digits
    for (std::size_t z = begin; z < end && (unit(text[z]) == '0' || unit(text[z]) == '.'); ++z)
        if (unit(text[z]) == '0') --at;  // leading zeros
    long long exponent = 0;
    k = end + 1;
    const bool negative = k < text.size() && unit(text[k]) == '-';
    if (k < text.size() && (unit(text[k]) == '+' || negative)) ++k;
    for (; k < text.size(); ++k)
        if (exponent < 1'000'000'000'000'000) exponent = exponent * 10 + (unit(text[k]) - '0');
    return at - 1 + (negative ? -exponent : exponent);
}

}  // namespace detail

// float(text) when the text is a plain decimal and nothing else:
// [+-](digits[.digits]|.digits)([eE][+-]digits)?, ASCII digits only. Its value
// is float()'s for every such text: correctly rounded, a subnormal or a signed
// zero below the smallest double, a signed infinity beyond the largest.
// Nothing for any other text (white space, underscores, other digits, inf,
// nan), which float() may still take: the caller asks the interpreter.
template <class C>
std::optional<double> read(std::span<const C> text) {
    using detail::is_digit;
    using detail::unit;
    const std::size_t n = text.size();
    std::size_t i = 0;
    const bool negative = n > 0 && unit(text[0]) == '-';
    if (n > 0 && (negative || unit(text[0]) == '+')) ++i;
    const std::size_t unsigned_start = i;
    while (i < n && is_digit(unit(text[i]))) ++i;
    std::size_t digits = i - unsigned_start;
    if (i < n && unit(text[i]) == '.') {
        const std::size_t fraction = ++i;
        while (i < n && is_digit(unit(text[i]))) ++i;
        digits += i - fraction;
    }
    if (digits == 0) return std::nullopt;
    const std::size_t mantissa_end = i;
    if (i < n && (unit(text[i]) == 'e' || unit(text[i]) == 'E')) {
        ++i;
        if (i < n && (unit(text[i]) == '+' || unit(text[i]) == '-')) ++i;
        const std::size_t exponent_start = i;
        while (i < n && is_digit(unit(text[i]))) ++i;
        if (i == exponent_start) return std::nullopt;
    }
    if (i != n) return std::nullopt;

    // from_chars takes a "-" but no "+".
    const std::size_t from = negative ? 0 : unsigned_start;
    double value = 0;
    std::from_chars_result read;
    if constexpr (sizeof(C) == 1) {
        const char* first = reinterpret_cast<const char*>(text.data());
        read = std::from_chars(first + from, first + n, value);
        if (read.ptr != first + n) return std::nullopt;
    } else {
        // A wider str holds the same ASCII characters in wider units.
        char small[64];
        std::string large;
        char* buffer = small;
        if (n - from > sizeof small) {
            large.resize(n - from);
            buffer = large.data();
        }
        for (std::size_t k = from; k < n; ++k) buffer[k - from] = static_cast<char>(unit(text[k]));
        read = std::from_chars(buffer, buffer + (n - from), value);
        if (read.ptr != buffer + (n - from)) return std::nullopt;
    }
    if (read.ec == std::errc::result_out_of_range) {
        // Beyond the doubles: infinity above them, zero below, as float() rounds.
        const bool above = detail::leading_exponent(text, unsigned_start, mantissa_end) > 0;
        value = above ? std::numeric_limits<double>::infinity() : 0.0;
        if (negative) value = -value;
    } else if (read.ec != std::errc()) {
        return std::nullopt;
    }
    return value;
}

// float() of text[field].
template <class C>
std::optional<double> read(std::span<const C> text, code_points::Span field) {
    return read(text.subspan(field.begin, field.end - field.begin));
}

}  // namespace tessam::decimal
