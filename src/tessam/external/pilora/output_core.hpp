// Reading the pile program's output file (.fod) in plain C++ over a str's code
// points. It finds the sections, blocks and tables the module's regular
// expressions find, with the same matches but in linear time; the engine is
// quadratic on unterminated blocks. The readers see CR LF as LF (see
// `normalized`). Positions are code point indices. No Python in here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "cores/code_points.hpp"

namespace tessam::pilora::fod {

using code_points::Span;

// --- The header sections, searched in the whole file as it stands.

// Group "version" of "\[VERSION EXTERNALS\]EOL PiloraEngine.dll=(?P<version>.*)EOL\[END OF VERSION EXTERNALS\]".
template <class C>
std::optional<Span> find_version(std::span<const C> text);

struct Model {
    Span type, name;
};

// Groups "model_type" and "model_type_name" of
// "\[MODEL\]EOL(?P<model_type>\d) : Model = (?P<model_type_name>.*)EOL\[END OF MODEL\]".
template <class C>
std::optional<Model> find_model(std::span<const C> text);

// Group "main_calculation_type" of the calculation-type section.
template <class C>
std::optional<Span> find_calculation_type(std::span<const C> text);

// Group "data" of the dump section:
// "\[END OF INPUT DATA\]EOL\[DUMPFILE( OUTPUT)?\]EOL(?P<data>.*?)EOL\[END OF DUMPFILE( OUTPUT)?\]", DOTALL.
template <class C>
std::optional<Span> find_dump(std::span<const C> text);

// --- The dump section as the readers below take it.

// The text with CR LF made LF, and CRs before a LF dropped with it. The
// parameter, table and result readers see the dump section so: a CR LF file
// reads as its LF twin. No CR stands before a LF afterwards.
template <class C>
std::vector<C> normalized(std::span<const C> text);

// Whether a CR LF stands anywhere in the text (else it is already normalised).
template <class C>
bool has_crlf(std::span<const C> text);

// --- Calculation-parameter blocks: "<opening>EOL(?P<data>.*?)EOL<closing>", DOTALL.

struct Block {
    std::string_view opening, closing;
};
inline constexpr Block bearing_v17_parameters{"[CALCULATION PARAMETERS BEARING PILES EC 7 ]",
                                              "[END OF CALCULATION PARAMETERS BEARING PILES EC 7]"};
inline constexpr Block bearing_v19_parameters{"[CALCULATION PARAMETERS BEARING PILES EC 7]",
                                              "[END OF CALCULATION PARAMETERS BEARING PILES EC 7]"};
inline constexpr Block tension_parameters{"[CALCULATION PARAMETERS TENSION PILES]",
                                          "[END OF CALCULATION PARAMETERS TENSION PILES]"};

struct BlockMatch {
    Span whole, data;
};

// A block's first `limit` matches, in order, without overlap (as finditer).
template <class C>
std::vector<BlockMatch> find_blocks(std::span<const C> text, const Block& block,
                                    std::size_t limit = static_cast<std::size_t>(-1));

// The text without the matches of a block (re.sub with the empty text).
template <class C>
std::vector<C> without_blocks(std::span<const C> text, const Block& block);

// --- Splitting.

// str.splitlines of text[span]: the lines without their line breaks.
template <class C>
void split_lines(std::span<const C> text, Span span, std::vector<Span>& lines);

// str.split() of text[span]: runs of non-whitespace.
template <class C>
void split_whitespace(std::span<const C> text, Span span, std::vector<Span>& cells);

// The shell-like splitter, non-POSIX, without comments. Cells lie between
// blanks, tabs, CRs and LFs. A cell that begins with a quote mark runs to the
// next same mark, both marks kept. A quote inside a cell is ordinary. False for
// a quote left open.
template <class C>
bool split_shell(std::span<const C> text, Span line, std::vector<Span>& cells);

// --- Version 19 table blocks: the finditer of
// "\[(?P<name>.*?)\]EOL\[TABLE\]EOL\[COLUMN INDICATION\]EOL(?P<columns>.*?)EOL\[END OF COLUMN INDICATION\]EOL
//  \[DATA\]EOL(?P<data>.*?)EOL\[END OF DATA\]EOL\[END OF TABLE\]EOL\[END OF (?P=name)\](?:EOL|\Z)", DOTALL,
// over normalised text (every line end one character).

struct Table {
    Span name, columns, data;
};

template <class C>
std::vector<Table> find_tables(std::span<const C> text);

// --- Version 17 tension result blocks, over normalised text (no CR LF left).

struct ResultBlock {
    Span name, data;
};

// The finditer of "^\[(?P<name>.+)\]EOL(?P<data>(<pile-group table>)+)^\[END OF (?P=name)\]", MULTILINE.
template <class C>
std::vector<ResultBlock> find_result_blocks(std::span<const C> text);

// The groups of one pile-group table of a result block's data.
struct PileTable {
    bool has_cpt = false;
    Span cpt_name, pile_type, pile_group, piles, columns, frame;
};

// The finditer of the pile-group table pattern over a result block's data.
template <class C>
std::vector<PileTable> find_pile_tables(std::span<const C> text);

// --- A table's cells and their numbers, as pandas' numeric conversion takes
// plain ones.

// The cells of a table, row by row.
struct Grid {
    std::vector<Span> columns;
    std::vector<Span> cells;
    std::vector<std::size_t> row_starts;  // into cells; one past the last row at the end

    std::size_t rows() const { return row_starts.empty() ? 0 : row_starts.size() - 1; }
    std::size_t width(std::size_t r) const { return row_starts[r + 1] - row_starts[r]; }
    Span cell(std::size_t r, std::size_t c) const { return cells[row_starts[r] + c]; }
};

// Column `column` of a grid whose every row has it, as 64-bit integers: true
// when every cell is a plain integer "[-+]?[0-9]+" that fits.
template <class C>
bool integer_column(std::span<const C> text, const Grid& grid, std::size_t column, std::vector<std::int64_t>& values);

// The same column as doubles: true when every cell is a plain decimal
// (decimal::read) that pandas' conversion surely reads as float() does: an
// integer up to 2**53 in size, or a decimal that is no integer and has no "+".
// "-0" is -0.0.
template <class C>
bool real_column(std::span<const C> text, const Grid& grid, std::size_t column, std::vector<double>& values);

// Whether a cell of the column is one pandas' numeric conversion never takes:
// it holds a character no number it reads ("1e-3", "+inf", "Infinity", " 2 ")
// holds.
template <class C>
bool never_numeric_column(std::span<const C> text, const Grid& grid, std::size_t column);

}  // namespace tessam::pilora::fod
