// The result file's number tables, read in plain C++ over a str's code points
// as str.splitlines, str.split(), float() and int() read them. No Python in
// here. A reader gives exactly the interpreter's values or declines. The caller
// then takes the same steps in Python, which give the same values or the
// interpreter's error. The fast path never decides an outcome alone.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "cores/code_points.hpp"
#include "cores/decimal.hpp"

namespace tessam::sedvora::sld {

using code_points::Span;

// str.isspace() of one code point.
using code_points::is_space;

// What float() strips around a number: whitespace, but for 0x1C to 0x1F,
// which str.isspace counts and float() keeps.
constexpr bool is_number_space(std::uint32_t c) { return is_space(c) && (c < 0x1C || c > 0x1F); }

// The lines of text[range] as str.splitlines gives them, without their breaks.
template <class C>
std::vector<Span> split_lines(std::span<const C> text, Span range);

// int() of a field in the form [+-]digits, at most 18 digits.
template <class C>
std::optional<long long> read_int(std::span<const C> text, Span field);

// A table read row by row: `width` values per row.
struct Table {
    std::size_t width = 0, rows = 0;
    std::vector<double> values;  // row after row
};

// Columns 0 to width - 1 of every line of text[range]; later fields are not
// read.
template <class C>
std::optional<Table> read_columns(std::span<const C> text, Span range, std::size_t width);

// Every field of every line of text[range], as many columns as the shortest row
// has; nothing when that is none.
template <class C>
std::optional<Table> read_rows(std::span<const C> text, Span range);

// Each line of text[range] after the first as one number.
template <class C>
std::optional<std::vector<double>> read_numbers(std::span<const C> text, Span range);

// The rows of the residual settlements: the vertical's number, then `width` values.
struct ResidualRows {
    std::vector<long long> numbers;
    Table table;
};

// The rows of text[range], each the vertical's number then `width` values.
// Nothing when a row is short or holds a field in a form not read.
template <class C>
std::optional<ResidualRows> read_residuals(std::span<const C> text, Span range, std::size_t width);

}  // namespace tessam::sedvora::sld
