// The result file's number tables read over a text's code points: the readers
// of parser_core.hpp, for each code point width.
#include "tessam/external/sedvora/parser_core.hpp"

namespace tessam::sedvora::sld {

namespace {

using code_points::is_line_break;

// The fields of text[line] as str.split() gives them, appended to `fields`.
template <class C>
void split_fields(std::span<const C> text, Span line, std::vector<Span>& fields) {
    // A run of blanks counts as one separator and blanks at either end give no field, so a blank
    // line appends nothing. The vector is not cleared here; callers that reuse it do that per
    // line.
    std::size_t i = line.begin;
    while (true) {
        while (i < line.end && is_space(text[i])) ++i;
        if (i == line.end) return;
        const std::size_t start = i;
        while (i < line.end && !is_space(text[i])) ++i;
        fields.push_back({start, i});
    }
}

}  // namespace

// Works as str.splitlines() does: empty lines are kept, but a break at the very end opens no
// further line. "a", two newlines, "b" and a newline give "a", an empty line and "b".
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
        // Takes CRLF as one break; otherwise an empty line would appear between the two. The bound
        // keeps it from reading an LF that lies beyond the range.
        if (c == 0x0D && i < range.end && text[i] == 0x0A) ++i;
        start = i;
    }
    if (start < range.end) lines.push_back({start, range.end});
    return lines;
}

// Reads an optional sign and ASCII digits. An empty result means "left to Python", not "not a
// number": int also accepts forms that are declined here, such as "1_000".
template <class C>
std::optional<long long> read_int(std::span<const C> text, Span field) {
    std::size_t i = field.begin;
    bool negative = false;
    if (i < field.end && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    // Eighteen digits always fit in a long long, so the loop below needs no overflow check. An
    // empty field and a lone sign are declined here as well.
    if (i == field.end || field.end - i > 18) return std::nullopt;
    long long value = 0;
    for (; i < field.end; ++i) {
        if (text[i] < '0' || text[i] > '9') return std::nullopt;
        value = value * 10 + (text[i] - '0');
    }
    return negative ? -value : value;
}

template <class C>
std::optional<Table> read_columns(std::span<const C> text, Span range, std::size_t width) {
    Table table;
    table.width = width;
    // Without headers no line is looked at, so even unreadable data gives an empty table, just as
    // the slow reading converts nothing.
    if (width == 0) return table;
    std::vector<Span> fields;
    for (const Span& line : split_lines(text, range)) {
        fields.clear();
        split_fields(text, line, fields);
        // Fields beyond the width are ignored and never converted. Too few, as on a blank line,
        // decline the whole table.
        if (fields.size() < width) return std::nullopt;
        for (std::size_t i = 0; i < width; ++i) {
            const std::optional<double> value = decimal::read(text, fields[i]);
            if (!value) return std::nullopt;
            // Values lie row after row: with a width of 3, column 1 of row 2 is at index 2 * 3 + 1
            // = 7.
            table.values.push_back(*value);
        }
        ++table.rows;
    }
    return table;
}

template <class C>
std::optional<Table> read_rows(std::span<const C> text, Span range) {
    std::vector<std::vector<double>> rows;
    std::vector<Span> fields;
    // Starts at the largest value so that the first row always sets it; afterwards only a shorter
    // row lowers it.
    std::size_t width = SIZE_MAX;
    for (const Span& line : split_lines(text, range)) {
        fields.clear();
        split_fields(text, line, fields);
        std::vector<double>& row = rows.emplace_back();
        row.reserve(fields.size());
        // Fields that the cut to the shortest row will drop are converted too, because the slow
        // reading would fail on a bad one.
        for (const Span& field : fields) {
            const std::optional<double> value = decimal::read(text, field);
            if (!value) return std::nullopt;
            row.push_back(*value);
        }
        if (row.size() < width) width = row.size();
    }
    // No rows, or a blank row, leaves no first column to serve as the time; the slow reading deals
    // with that.
    if (rows.empty() || width == 0) return std::nullopt;
    Table table;
    table.width = width;
    table.rows = rows.size();
    table.values.reserve(width * rows.size());
    // Rows of three and two fields give a width of 2, and the third value of the longer row is
    // left out.
    for (const std::vector<double>& row : rows)
        table.values.insert(table.values.end(), row.begin(), row.begin() + width);
    return table;
}

template <class C>
std::optional<std::vector<double>> read_numbers(std::span<const C> text, Span range) {
    std::vector<double> numbers;
    const std::vector<Span> lines = split_lines(text, range);
    // Starts at the second line. A range with one line or none gives an empty list, which is a
    // result and not a refusal.
    for (std::size_t k = 1; k < lines.size(); ++k) {
        // A line is taken as one number, so it is trimmed at its ends but not split into fields.
        Span line = lines[k];
        while (line.begin < line.end && is_number_space(text[line.begin])) ++line.begin;
        while (line.end > line.begin && is_number_space(text[line.end - 1])) --line.end;
        const std::optional<double> value = decimal::read(text, line);
        if (!value) return std::nullopt;
        numbers.push_back(*value);
    }
    return numbers;
}

template <class C>
std::optional<ResidualRows> read_residuals(std::span<const C> text, Span range, std::size_t width) {
    ResidualRows residuals;
    residuals.table.width = width;
    std::vector<Span> fields;
    for (const Span& line : split_lines(text, range)) {
        fields.clear();
        split_fields(text, line, fields);
        // One field for the vertical's number and one per header. Unlike read_columns, a width of
        // 0 still reads the lines, since the numbers alone make entries in the result.
        if (fields.size() < width + 1) return std::nullopt;
        const std::optional<long long> number = read_int(text, fields[0]);
        if (!number) return std::nullopt;
        // numbers[r] belongs to row r of the table, so both must grow by one for each line.
        residuals.numbers.push_back(*number);
        for (std::size_t i = 1; i <= width; ++i) {
            const std::optional<double> value = decimal::read(text, fields[i]);
            if (!value) return std::nullopt;
            residuals.table.values.push_back(*value);
        }
        ++residuals.table.rows;
    }
    return residuals;
}

// The code points of a str are 1, 2 or 4 bytes wide.
template std::vector<Span> split_lines<std::uint8_t>(std::span<const std::uint8_t>, Span);
// The templates are defined in this file, so a use elsewhere links only if its width is
// instantiated here. A new reader needs its three lines too.
template std::vector<Span> split_lines<std::uint16_t>(std::span<const std::uint16_t>, Span);
template std::vector<Span> split_lines<std::uint32_t>(std::span<const std::uint32_t>, Span);
template std::optional<long long> read_int<std::uint8_t>(std::span<const std::uint8_t>, Span);
template std::optional<long long> read_int<std::uint16_t>(std::span<const std::uint16_t>, Span);
template std::optional<long long> read_int<std::uint32_t>(std::span<const std::uint32_t>, Span);
template std::optional<Table> read_columns<std::uint8_t>(std::span<const std::uint8_t>, Span, std::size_t);
template std::optional<Table> read_columns<std::uint16_t>(std::span<const std::uint16_t>, Span, std::size_t);
template std::optional<Table> read_columns<std::uint32_t>(std::span<const std::uint32_t>, Span, std::size_t);
template std::optional<Table> read_rows<std::uint8_t>(std::span<const std::uint8_t>, Span);
template std::optional<Table> read_rows<std::uint16_t>(std::span<const std::uint16_t>, Span);
template std::optional<Table> read_rows<std::uint32_t>(std::span<const std::uint32_t>, Span);
template std::optional<std::vector<double>> read_numbers<std::uint8_t>(std::span<const std::uint8_t>, Span);
template std::optional<std::vector<double>> read_numbers<std::uint16_t>(std::span<const std::uint16_t>, Span);
template std::optional<std::vector<double>> read_numbers<std::uint32_t>(std::span<const std::uint32_t>, Span);
template std::optional<ResidualRows> read_residuals<std::uint8_t>(std::span<const std::uint8_t>, Span, std::size_t);
template std::optional<ResidualRows> read_residuals<std::uint16_t>(std::span<const std::uint16_t>, Span, std::size_t);
template std::optional<ResidualRows> read_residuals<std::uint32_t>(std::span<const std::uint32_t>, Span, std::size_t);

}  // namespace tessam::sedvora::sld
