// The structural program's XML files as streams, in plain C++. It finds one result table of an output file
// and converts it into column lists per block. It finds the definition file an input file names.
// output_parser.cpp and analysis.cpp feed documents in and make Python values.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "support/xml_stream.hpp"

namespace tessam::framix::output {

// The namespace of the program's XML files, and the names in it the readers look for.
inline constexpr std::string_view program_namespace = "urn:framix:xml";
inline constexpr std::string_view obj_name = "{urn:framix:xml}obj";
inline constexpr std::string_view header_name = "{urn:framix:xml}h";
inline constexpr std::string_view row_name = "{urn:framix:xml}row";
inline constexpr std::string_view def_name = "{urn:framix:xml}def";

// An attribute's value, or none when the element has no attribute of that name.
using Text = std::optional<std::string>;

// The value of an unqualified attribute among the attributes of a start tag.
Text attribute_text(std::span<const xml::Attribute> attributes, std::string_view name);

// --- Converting a table into columns

// One block of a table: a list of cell values per column title. Titles come in the order their header cells
// first bear them; a header cell without one gives a none title.
struct Columns {
    std::vector<Text> titles;
    std::vector<std::vector<Text>> values;
};

struct Block {
    std::string name;
    Columns columns;
};

// Why a table or block holds no readable results.
struct Failure {
    enum Kind { none, no_results, no_headers, cell_without_header };
    Kind kind = none;
    std::string key;  // the row cell's key, for cell_without_header
};

// One block element's events, from its own start to its end, become its columns. Rows are converted as they
// end once the header is known; earlier rows wait for it.
class BlockReader {
public:
    void start(std::string_view name, std::span<const xml::Attribute> attributes);
    void end();
    // After the block's end: its columns, or the failure that stops the table's conversion.
    Columns take(Failure& failure);

private:
    using Cells = std::vector<std::pair<std::string, Text>>;
    void add_header_cell(std::string_view local, Text title);
    void convert_row(const Cells& cells);

    std::size_t depth_ = 0;
    enum { other, header, row } inside_ = other;  // the direct child of the block that is open
    bool header_done_ = false;
    bool header_seen_ = false;
    // The header: cell keys in order of first appearance, each with its (last) title's column.
    std::vector<std::size_t> key_column_;
    std::unordered_map<std::string, std::size_t> key_index_;
    std::unordered_map<std::string, std::size_t> title_index_;
    std::optional<std::size_t> none_title_index_;
    Columns columns_;
    Cells cells_;                   // the cells of the open row
    std::vector<Cells> waiting_;    // rows that came before the header
    std::vector<Text> row_values_;  // one value per header key, reused from row to row
    Failure failure_;
};

// One table element's events, from its own start to its end, become its blocks in document order. A later
// block of a name replaces the earlier one in its place.
class TableReader {
public:
    void start(std::string_view name, std::span<const xml::Attribute> attributes);
    void end();
    // After the table's end: its blocks, or why it holds none that can be read.
    std::vector<Block> take(Failure& failure);

private:
    std::size_t depth_ = 0;
    bool obj_seen_ = false;
    bool in_obj_ = false;
    bool obj_has_blocks_ = false;
    std::optional<BlockReader> block_;
    std::string block_name_;
    std::vector<Block> blocks_;
    std::unordered_map<std::string, std::size_t> block_index_;
    Failure failure_;
};

// --- Finding a table

// The table asked for: its "name" attribute (none: a table without one). And the table after whose end it
// must end (none or empty: the first table of the name).
struct Query {
    Text table_name;
    Text parent;
};

// The candidates are the tables that may turn out to be the one. Every event from a candidate's start to its
// end is kept, nested elements and candidates included.
class Capture {
public:
    virtual ~Capture() = default;
    // An element starts within a candidate, or a candidate starts.
    virtual void start(std::string_view name, std::span<const xml::Attribute> attributes, bool candidate) = 0;
    // The element opened last ends; `answer` when it is the table asked for (the search stops).
    virtual void end(bool candidate, bool answer) = 0;
    virtual void characters(std::string_view text) = 0;
};

// Searches a document for the table asked for, as end tags come: every element whose local name is "table"
// is looked at when it ends, in document order. Without a parent the first table of the name is the one;
// with a parent, the first that ends after the end of the first table named as the parent. Only tables of
// the asked name (not also named as the parent) are candidates and reach the capture, so that memory stays
// that of one table whatever the document's size. Any depth is read.
class TableSearch final : public xml::Handler {
public:
    TableSearch(Query query, Capture& capture);

    bool found() const noexcept { return found_; }

    void start_element(std::string_view name, std::span<const xml::Attribute> attributes) override;
    void end_element(std::string_view name) override;
    void characters(std::string_view text) override;

private:
    struct OpenTable {
        bool parent;
        bool candidate;
    };
    Query query_;
    bool parent_given_;
    Capture& capture_;
    std::size_t captured_depth_ = 0;  // open elements within the outermost open candidate
    std::vector<OpenTable> tables_;   // the open table elements
    bool parent_found_ = false;
    bool found_ = false;
};

// A capture that converts each candidate into its blocks as it goes: the answer's columns, with no tree.
// A table's reader looks no deeper than its row cells; an element below them reaches none of the readers
// of the candidates it lies in, so that each event reaches a few readers however many candidates nest.
class ColumnsCapture final : public Capture {
public:
    void start(std::string_view name, std::span<const xml::Attribute> attributes, bool candidate) override;
    void end(bool candidate, bool answer) override;
    void characters(std::string_view) override {}

    // The answer's reader once the search found it, else null.
    std::unique_ptr<TableReader> take_answer() { return std::move(answer_); }

private:
    // The levels of a table that its reader reads: the table, obj, a block, a header or row, a cell.
    static constexpr std::size_t read_levels = 5;
    struct Open {
        std::unique_ptr<TableReader> reader;
        std::size_t depth;  // of the table's own element, counted from the outermost candidate's
    };
    // The readers of the open candidates that the element opened last lies close enough below.
    template <class Visit>
    void each_reader_within_reach(Visit&& visit);

    std::vector<Open> open_;  // outermost first: deeper and deeper
    std::size_t depth_ = 0;   // of the element opened last
    std::unique_ptr<TableReader> answer_;
};

// --- The definition file named by an input file

// The "uri" of the last-ending def element of the program's namespace. None when it has no "uri", or when
// there is no such element (`seen` false).
class DefinitionName final : public xml::Handler {
public:
    void start_element(std::string_view name, std::span<const xml::Attribute> attributes) override;
    void end_element(std::string_view name) override;
    void characters(std::string_view) override {}

    bool seen = false;
    Text uri;

private:
    std::vector<Text> open_;  // the open def elements' uris
};

// The definition file's name as the job hands it to a worker: a plain base name without directory or drive,
// control characters, "." or "..".
std::string safe_base_name(std::string_view name);

}  // namespace tessam::framix::output
