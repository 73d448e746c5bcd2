// The plain C++ readers of the structural program's XML files.
#include "tessam/external/framix/framix/output_core.hpp"

#include <algorithm>

namespace tessam::framix::output {

// Turns a stream of XML start and end events into column lists for one wanted table, without
// building a tree. TableSearch follows the open table elements and passes events inside candidates
// to a Capture; ColumnsCapture gives each candidate a TableReader, which hands each block to a
// BlockReader. The readers know where they are only by counting depth, so each start they receive
// must be matched by an end. Failures are stored and reported by take, which is meant for after
// the element's end. Two helpers stand apart: one finds a definition's uri, the other reduces a
// name to its base name.
Text attribute_text(std::span<const xml::Attribute> attributes, std::string_view name) {
    if (const std::string_view* value = xml::find_attribute(attributes, name)) return std::string(*value);
    return std::nullopt;
}

// --- BlockReader

void BlockReader::start(std::string_view name, std::span<const xml::Attribute> attributes) {
    // Depth 1 is the block itself, depth 2 a header or row, depth 3 a cell. Only the first header
    // counts: a second one falls through to `other` and its cells are ignored.
    ++depth_;
    if (depth_ == 2) {
        if (name == header_name && !header_seen_) {
            header_seen_ = true;
            inside_ = header;
        } else if (name == row_name) {
            inside_ = row;
            cells_.clear();
        } else {
            inside_ = other;
        }
    } else if (depth_ == 3) {
        if (inside_ == header) {
            add_header_cell(xml::local_name(name), attribute_text(attributes, "t"));
        } else if (inside_ == row) {
            cells_.emplace_back(std::string(xml::local_name(name)), attribute_text(attributes, "v"));
        }
    }
}

void BlockReader::end() {
    if (depth_ == 2) {
        if (inside_ == header) {
            header_done_ = true;
            // Rows held back are converted before any later row, so the values stay in document
            // order. If no header ever ends, they are never converted.
            for (const Cells& cells : waiting_) convert_row(cells);
            waiting_.clear();
            waiting_.shrink_to_fit();
        } else if (inside_ == row) {
            // The moved-from cells_ is cleared when the next row starts, so it can be reused.
            if (header_done_) convert_row(cells_);
            else waiting_.push_back(std::move(cells_));
        }
        inside_ = other;
    }
    --depth_;
}

void BlockReader::add_header_cell(std::string_view local, Text title) {
    // The header cell "h3" names the column of the row cells "p3".
    std::string key(local);
    std::replace(key.begin(), key.end(), 'h', 'p');
    std::size_t column;
    if (title) {
        // Header cells that share a title share a column. With h0 and h1 both titled "x",
        // key_column_ is {0, 0} and every row adds two values to "x".
        auto [at, added] = title_index_.try_emplace(*title, columns_.titles.size());
        column = at->second;
        if (added) columns_.titles.push_back(std::move(title));
    } else {
        if (!none_title_index_) {
            none_title_index_ = columns_.titles.size();
            columns_.titles.emplace_back();
        }
        column = *none_title_index_;
    }
    // Sizing the value lists here gives each title a list even when no row follows, and lets
    // convert_row index them without a check.
    if (columns_.values.size() < columns_.titles.size()) columns_.values.resize(columns_.titles.size());
    // A repeated key takes the column of its last title. With h0 titled "a" and then h0 titled
    // "b", p0 fills column 1 and "a" keeps an empty list.
    auto [at, added] = key_index_.try_emplace(std::move(key), key_column_.size());
    if (added) key_column_.push_back(column);
    else key_column_[at->second] = column;
}

// A row gives each header key its cell's value: none without a cell, and a
// later cell of a key replaces an earlier one. A cell whose key no header cell
// bears stops the conversion.
void BlockReader::convert_row(const Cells& cells) {
    // The first failure is kept, and later rows are skipped.
    if (failure_.kind != Failure::none) return;
    row_values_.assign(key_column_.size(), std::nullopt);
    for (const auto& [key, value] : cells) {
        auto at = key_index_.find(key);
        if (at == key_index_.end()) {
            failure_ = {Failure::cell_without_header, key};
            return;
        }
        row_values_[at->second] = value;
    }
    // Values are appended only after all cells have matched a header, so a failing row adds
    // nothing to the columns.
    for (std::size_t i = 0; i < key_column_.size(); ++i) columns_.values[key_column_[i]].push_back(std::move(row_values_[i]));
}

// On success `failure` is left untouched, so the caller passes a fresh one. A missing header
// outranks the other failures. The columns are moved out, so this works once.
Columns BlockReader::take(Failure& failure) {
    if (!header_seen_) failure = {Failure::no_headers, {}};
    else if (failure_.kind != Failure::none) failure = failure_;
    return std::move(columns_);
}

// --- TableReader

void TableReader::start(std::string_view name, std::span<const xml::Attribute> attributes) {
    ++depth_;
    if (depth_ == 2) {
        // Only the first obj child of the table is read; obj_seen_ keeps later ones out.
        if (name == obj_name && !obj_seen_) obj_seen_ = in_obj_ = true;
    } else if (in_obj_ && depth_ == 3) {
        obj_has_blocks_ = true;
        if (failure_.kind == Failure::none) {
            const std::string_view* h = xml::find_attribute(attributes, "h");
            // The block is named by its "h" attribute, or by its tag without the namespace if it
            // has none.
            block_name_.assign(h ? *h : xml::local_name(name));
            block_.emplace();
            block_->start(name, attributes);
        }
    } else if (block_) {
        block_->start(name, attributes);
    }
}

void TableReader::end() {
    if (block_) {
        block_->end();
        if (depth_ == 3) {
            Failure failure;
            Columns columns = block_->take(failure);
            block_.reset();
            if (failure.kind != Failure::none) {
                failure_ = std::move(failure);
                // One bad block discards the whole table's blocks. The index can keep its entries,
                // because no block is opened after a failure.
                blocks_.clear();
            } else if (auto at = block_index_.find(block_name_); at != block_index_.end()) {
                blocks_[at->second].columns = std::move(columns);
            } else {
                block_index_.emplace(block_name_, blocks_.size());
                blocks_.push_back({block_name_, std::move(columns)});
            }
        }
    }
    if (depth_ == 2) in_obj_ = false;
    --depth_;
}

std::vector<Block> TableReader::take(Failure& failure) {
    if (!obj_seen_ || !obj_has_blocks_) failure = {Failure::no_results, {}};
    else failure = failure_;
    return std::move(blocks_);
}

// --- TableSearch

TableSearch::TableSearch(Query query, Capture& capture)
    : query_(std::move(query)), parent_given_(query_.parent && !query_.parent->empty()), capture_(capture) {}

void TableSearch::start_element(std::string_view name, std::span<const xml::Attribute> attributes) {
    bool candidate = false;
    if (xml::local_name(name) == "table") {
        const std::string_view* table = xml::find_attribute(attributes, "name");
        // A query without a name matches only a table without a name attribute. That is why
        // parent_given_ is tested first: an absent parent must not match unnamed tables.
        auto named = [&](const Text& wanted) { return table ? wanted && *wanted == *table : !wanted; };
        const bool parent = parent_given_ && named(query_.parent);
        candidate = !parent && named(query_.table_name);
        tables_.push_back({parent, candidate});
    }
    // The count starts at the outermost candidate and covers everything below it, so it returns to
    // 0 exactly when that candidate ends.
    if (captured_depth_ || candidate) {
        ++captured_depth_;
        capture_.start(name, attributes, candidate);
    }
}

void TableSearch::end_element(std::string_view name) {
    bool candidate = false, answer = false;
    if (xml::local_name(name) == "table") {
        OpenTable table = tables_.back();
        tables_.pop_back();
        if (table.parent) parent_found_ = true;
        candidate = table.candidate;
        // End order decides. A candidate inside the parent ends too early to be the answer, while
        // one that encloses the parent ends after it and qualifies. Without a parent, the inner of
        // two nested candidates wins.
        answer = candidate && (!parent_given_ || parent_found_);
    }
    if (captured_depth_) {
        --captured_depth_;
        capture_.end(candidate, answer);
    }
    if (answer) {
        found_ = true;
        stop();
    }
}

void TableSearch::characters(std::string_view text) {
    if (captured_depth_) capture_.characters(text);
}

// --- ColumnsCapture

// An element deeper than a reader reads changes nothing in it but the depth it counts, both at its start
// and at its end: leaving out both keeps the reader as it would be.
template <class Visit>
void ColumnsCapture::each_reader_within_reach(Visit&& visit) {
    // Runs from the innermost candidate outwards and stops at the first one too far away, since
    // those further out are further still. For a table at depth 1, a cell at depth 5 gives 4 and
    // is passed on; an element at depth 6 gives 5 and is not.
    for (auto open = open_.rbegin(); open != open_.rend() && depth_ - open->depth < read_levels; ++open)
        visit(*open->reader);
}

void ColumnsCapture::start(std::string_view name, std::span<const xml::Attribute> attributes, bool candidate) {
    ++depth_;
    if (candidate) open_.push_back({std::make_unique<TableReader>(), depth_});
    each_reader_within_reach([&](TableReader& reader) { reader.start(name, attributes); });
}

void ColumnsCapture::end(bool candidate, bool answer) {
    // Must run before depth_ drops, so that the end reaches the same readers as the matching
    // start.
    each_reader_within_reach([](TableReader& reader) { reader.end(); });
    --depth_;
    if (!candidate) return;
    if (answer) answer_ = std::move(open_.back().reader);
    open_.pop_back();
}

// --- DefinitionName

void DefinitionName::start_element(std::string_view name, std::span<const xml::Attribute> attributes) {
    if (name == def_name) open_.push_back(attribute_text(attributes, "uri"));
}

void DefinitionName::end_element(std::string_view name) {
    if (name != def_name) return;
    seen = true;
    // Nested definitions end inside out, so the outer one's uri replaces the inner one's, even
    // with none.
    uri = std::move(open_.back());
    open_.pop_back();
}

// Works on bytes: separators are ASCII and cannot occur inside a multi-byte UTF-8 character.
// "C:\dir\a.xml" is cleared at the colon and at both backslashes, leaving "a.xml". The result can
// be empty, as for "dir/".
std::string safe_base_name(std::string_view name) {
    std::string kept;
    kept.reserve(name.size());
    for (std::size_t i = 0; i < name.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(name[i]);
        if (c < 0x20 || c == 0x7f) continue;
        // The controls U+0080 to U+009F, as UTF-8.
        if (c == 0xc2 && i + 1 < name.size() && static_cast<unsigned char>(name[i + 1]) <= 0x9f &&
            static_cast<unsigned char>(name[i + 1]) >= 0x80) {
            ++i;
            continue;
        }
        // Whatever precedes a Unix or Windows path separator, or a drive, is a
        // directory.
        if (c == '/' || c == '\\' || c == ':') kept.clear();
        else kept.push_back(static_cast<char>(c));
    }
    // Tested on the finished name, because dropping control characters or directories can leave
    // just dots.
    if (kept == "." || kept == "..") kept.clear();
    return kept;
}

}  // namespace tessam::framix::output
