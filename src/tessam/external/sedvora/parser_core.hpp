// The number tables of the settlement program's result file, read in plain C++
// over a text's code points: lines as str.splitlines cuts them, fields as
// str.split() cuts a line, and the numbers as float() and int() read the plain
// decimal forms. No Python in here.
//
// Every reader either gives exactly the values the interpreter's operations
// would give or says that it cannot (a field in a form it does not read, a
// line too short, an empty table): the caller then runs the same steps with
// the interpreter's own operations, which give the same values or raise the
// interpreter's own error. So the fast path never decides an outcome alone.
#pragma once

#include <charconv>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <system_error>
#include <vector>

namespace tessam::sedvora::sld {

struct Span {
    std::size_t begin = 0, end = 0;
    bool empty() const { return begin == end; }
};

// str.isspace() of one code point.
constexpr bool is_space(std::uint32_t c) {
    if (c <= 0x20) return c == 0x20 || (c >= 0x09 && c <= 0x0D) || (c >= 0x1C && c <= 0x1F);
    if (c < 0x85) return false;
    return c == 0x85 || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 ||
           c == 0x202F || c == 0x205F || c == 0x3000;
}

// What float() strips around a number: whitespace, but for 0x1C to 0x1F,
// which the interpreter strips only beyond ASCII.
constexpr bool is_number_space(std::uint32_t c) { return is_space(c) && (c < 0x1C || c > 0x1F); }

// A line boundary of str.splitlines.
constexpr bool is_line_break(std::uint32_t c) {
    return (c >= 0x0A && c <= 0x0D) || (c >= 0x1C && c <= 0x1E) || c == 0x85 || c == 0x2028 || c == 0x2029;
}

// The lines of text[range] as str.splitlines gives them, without their breaks.
template <class C>
std::vector<Span> split_lines(std::span<const C> text, Span range) {
    std::vector<Span> lines;
    std::size_t i = range.begin, start = range.begin;
    while (i < range.end) {
        const std::uint32_t c = text[i];
        if (!is_line_break(c)) {
            ++i;
            continue;
        }
        lines.push_back({start, i});
        ++i;
        if (c == 0x0D && i < range.end && text[i] == 0x0A) ++i;
        start = i;
    }
    if (start < range.end) lines.push_back({start, range.end});
    return lines;
}

// The fields of text[line] as str.split() gives them, appended to `fields`.
template <class C>
void split_fields(std::span<const C> text, Span line, std::vector<Span>& fields) {
    std::size_t i = line.begin;
    while (true) {
        while (i < line.end && is_space(text[i])) ++i;
        if (i == line.end) return;
        const std::size_t start = i;
        while (i < line.end && !is_space(text[i])) ++i;
        fields.push_back({start, i});
    }
}

// float() of a field in the plain decimal form [+-]digits[.digits][(e|E)[+-]digits];
// nothing for any other form (inf, nan, underscores, other digits) and for a
// value the C++ reading would not round as the interpreter does (out of range).
template <class C>
std::optional<double> read_float(std::span<const C> text, Span field) {
    constexpr std::size_t LONGEST = 64;
    const std::size_t size = field.end - field.begin;
    if (size == 0 || size > LONGEST) return std::nullopt;
    char buffer[LONGEST];
    std::size_t n = 0, i = field.begin;
    if (text[i] == '+' || text[i] == '-') {
        if (text[i] == '-') buffer[n++] = '-';
        ++i;
    }
    std::size_t digits = 0;
    while (i < field.end && text[i] >= '0' && text[i] <= '9') buffer[n++] = char(text[i++]), ++digits;
    if (i < field.end && text[i] == '.') {
        buffer[n++] = '.';
        ++i;
        while (i < field.end && text[i] >= '0' && text[i] <= '9') buffer[n++] = char(text[i++]), ++digits;
    }
    if (digits == 0) return std::nullopt;
    if (i < field.end && (text[i] == 'e' || text[i] == 'E')) {
        buffer[n++] = 'e';
        ++i;
        if (i < field.end && (text[i] == '+' || text[i] == '-')) buffer[n++] = char(text[i++]);
        std::size_t exponent = 0;
        while (i < field.end && text[i] >= '0' && text[i] <= '9') buffer[n++] = char(text[i++]), ++exponent;
        if (exponent == 0) return std::nullopt;
    }
    if (i != field.end) return std::nullopt;
    double value = 0;
    const auto [end, error] = std::from_chars(buffer, buffer + n, value);
    if (error != std::errc() || end != buffer + n) return std::nullopt;
    return value;
}

// int() of a field in the form [+-]digits, at most 18 digits.
template <class C>
std::optional<long long> read_int(std::span<const C> text, Span field) {
    std::size_t i = field.begin;
    bool negative = false;
    if (i < field.end && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    if (i == field.end || field.end - i > 18) return std::nullopt;
    long long value = 0;
    for (; i < field.end; ++i) {
        if (text[i] < '0' || text[i] > '9') return std::nullopt;
        value = value * 10 + (text[i] - '0');
    }
    return negative ? -value : value;
}

// A table read row by row: `width` values per row.
struct Table {
    std::size_t width = 0, rows = 0;
    std::vector<double> values;  // row after row
};

// Columns 0 to width - 1 of every line of text[range]; further fields are not read.
template <class C>
std::optional<Table> read_columns(std::span<const C> text, Span range, std::size_t width) {
    Table table;
    table.width = width;
    if (width == 0) return table;
    std::vector<Span> fields;
    for (const Span& line : split_lines(text, range)) {
        fields.clear();
        split_fields(text, line, fields);
        if (fields.size() < width) return std::nullopt;
        for (std::size_t i = 0; i < width; ++i) {
            const std::optional<double> value = read_float(text, fields[i]);
            if (!value) return std::nullopt;
            table.values.push_back(*value);
        }
        ++table.rows;
    }
    return table;
}

// Every field of every line of text[range], as many columns as the shortest
// row has; nothing when that leaves no column.
template <class C>
std::optional<Table> read_rows(std::span<const C> text, Span range) {
    std::vector<std::vector<double>> rows;
    std::vector<Span> fields;
    std::size_t width = SIZE_MAX;
    for (const Span& line : split_lines(text, range)) {
        fields.clear();
        split_fields(text, line, fields);
        std::vector<double>& row = rows.emplace_back();
        row.reserve(fields.size());
        for (const Span& field : fields) {
            const std::optional<double> value = read_float(text, field);
            if (!value) return std::nullopt;
            row.push_back(*value);
        }
        if (row.size() < width) width = row.size();
    }
    if (rows.empty() || width == 0) return std::nullopt;
    Table table;
    table.width = width;
    table.rows = rows.size();
    table.values.reserve(width * rows.size());
    for (const std::vector<double>& row : rows) table.values.insert(table.values.end(), row.begin(), row.begin() + width);
    return table;
}

// Each line of text[range] after the first as one number.
template <class C>
std::optional<std::vector<double>> read_numbers(std::span<const C> text, Span range) {
    std::vector<double> numbers;
    const std::vector<Span> lines = split_lines(text, range);
    for (std::size_t k = 1; k < lines.size(); ++k) {
        Span line = lines[k];
        while (line.begin < line.end && is_number_space(text[line.begin])) ++line.begin;
        while (line.end > line.begin && is_number_space(text[line.end - 1])) --line.end;
        const std::optional<double> value = read_float(text, line);
        if (!value) return std::nullopt;
        numbers.push_back(*value);
    }
    return numbers;
}

// The rows of the residual settlements: the vertical's number, then `width` values.
struct ResidualRows {
    std::vector<long long> numbers;
    Table table;
};

template <class C>
std::optional<ResidualRows> read_residuals(std::span<const C> text, Span range, std::size_t width) {
    ResidualRows residuals;
    residuals.table.width = width;
    std::vector<Span> fields;
    for (const Span& line : split_lines(text, range)) {
        fields.clear();
        split_fields(text, line, fields);
        if (fields.size() < width + 1) return std::nullopt;
        const std::optional<long long> number = read_int(text, fields[0]);
        if (!number) return std::nullopt;
        residuals.numbers.push_back(*number);
        for (std::size_t i = 1; i <= width; ++i) {
            const std::optional<double> value = read_float(text, fields[i]);
            if (!value) return std::nullopt;
            residuals.table.values.push_back(*value);
        }
        ++residuals.table.rows;
    }
    return residuals;
}

}  // namespace tessam::sedvora::sld
