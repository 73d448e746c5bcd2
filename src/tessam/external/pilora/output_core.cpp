// Reading the pile program's output file (.fod) over the text's code points:
// linear-time searches for the module's patterns, and lines and cells split and
// read as numbers. No Python in here (see output_core.hpp).
#include "tessam/external/pilora/output_core.hpp"
#include "cores/code_points.hpp"
#include "cores/decimal.hpp"

#include <algorithm>
#include <cstring>
#include <unordered_map>
#include <utility>

namespace tessam::pilora::fod {

namespace {

// --- Characters, with the interpreter's classes for str.

namespace chars {

using code_points::is_decimal;
using code_points::is_line_break;
using code_points::is_space;

// The patterns' line end, one character of it.
inline bool is_eol(std::uint32_t c) { return c == '\n' || c == '\r'; }

}  // namespace chars

template <class C>
class Text {
public:
    using View = std::span<const C>;
    static constexpr std::size_t npos = static_cast<std::size_t>(-1);

    explicit Text(View t) : t_(t) {}
    std::size_t size() const { return t_.size(); }
    std::uint32_t operator[](std::size_t i) const { return t_[i]; }
    View view() const { return t_; }

    bool eol(std::size_t p) const { return p < t_.size() && chars::is_eol(t_[p]); }
    bool line_start(std::size_t p) const { return p == 0 || (p <= t_.size() && t_[p - 1] == '\n'); }

    bool at(std::size_t p, std::string_view lit) const {
        if (p > t_.size() || t_.size() - p < lit.size()) return false;
        for (std::size_t i = 0; i < lit.size(); ++i)
            if (t_[p + i] != static_cast<unsigned char>(lit[i])) return false;
        return true;
    }

    // The first position >= from where `lit` stands, or npos.
    std::size_t find(std::string_view lit, std::size_t from) const {
        const std::size_t n = t_.size(), m = lit.size();
        if (m == 0 || from > n || n - from < m) return npos;
        const C first = static_cast<unsigned char>(lit[0]);
        for (std::size_t p = from; p + m <= n; ++p) {
            if constexpr (sizeof(C) == 1) {
                const void* hit = std::memchr(t_.data() + p, first, n - m + 1 - p);
                if (!hit) return npos;
                p = static_cast<const C*>(hit) - t_.data();
            } else {
                if (t_[p] != first) continue;
            }
            if (at(p, lit)) return p;
        }
        return npos;
    }

    // The end of the line at p: the next LF, or the end of the text.
    std::size_t line_end(std::size_t p) const {
        while (p < t_.size() && t_[p] != '\n') ++p;
        return p;
    }

    // The deterministic line end before a '[' (never CR LF versus CR).
    std::size_t after_eol(std::size_t p) const {
        if (p + 1 < t_.size() && t_[p] == '\r' && t_[p + 1] == '\n') return p + 2;
        if (eol(p)) return p + 1;
        return npos;
    }

    bool equal(std::size_t a, std::size_t b, std::size_t length) const {
        if (a + length > t_.size() || b + length > t_.size()) return false;
        return std::equal(t_.begin() + a, t_.begin() + a + length, t_.begin() + b);
    }

private:
    View t_;
};

// --- The header sections, searched in the whole file as it stands.

// `<lead>(?P<group>.*)EOL<closing>`: the greedy group runs from v0 to the last
// position of its line (up to the next LF) followed by a line end and the
// closing. That position is the same for every candidate of a line, so it is
// found once per line.
template <class C>
class GreedyLine {
public:
    GreedyLine(const Text<C>& t, std::string_view closing) : t_(t), closing_(closing) {}

    std::optional<std::size_t> end(std::size_t v0) {
        const std::size_t limit = t_.line_end(v0);
        if (limit != limit_) {
            limit_ = limit;
            best_.reset();
            std::size_t start = v0;
            while (start > 0 && t_[start - 1] != '\n') --start;
            for (std::size_t e = limit + 1; e-- > start;) {
                const std::size_t next = t_.after_eol(e);
                if (next != Text<C>::npos && t_.at(next, closing_)) {
                    best_ = e;
                    break;
                }
            }
        }
        if (best_ && *best_ >= v0) return best_;
        return std::nullopt;
    }

private:
    const Text<C>& t_;
    std::string_view closing_;
    std::size_t limit_ = Text<C>::npos;
    std::optional<std::size_t> best_;
};

}  // namespace

// Group "version" of "\[VERSION EXTERNALS\]EOL PiloraEngine.dll=(?P<version>.*)EOL\[END OF VERSION EXTERNALS\]".
template <class C>
std::optional<Span> find_version(std::span<const C> text) {
    const Text<C> t(text);
    constexpr std::string_view open = "[VERSION EXTERNALS]";
    GreedyLine<C> greedy(t, "[END OF VERSION EXTERNALS]");
    for (std::size_t p = t.find(open, 0); p != Text<C>::npos; p = t.find(open, p + 1)) {
        const std::size_t q = t.after_eol(p + open.size());
        // "PiloraEngine.dll=": the dot is any character but LF.
        if (q == Text<C>::npos || !t.at(q, "PiloraEngine") || q + 12 >= t.size() || t[q + 12] == '\n' ||
            !t.at(q + 13, "dll="))
            continue;
        if (auto e = greedy.end(q + 17)) return Span{q + 17, *e};
    }
    return std::nullopt;
}

// Groups "model_type" and "model_type_name" of
// "\[MODEL\]EOL(?P<model_type>\d) : Model = (?P<model_type_name>.*)EOL\[END OF MODEL\]".
template <class C>
std::optional<Model> find_model(std::span<const C> text) {
    const Text<C> t(text);
    constexpr std::string_view open = "[MODEL]";
    GreedyLine<C> greedy(t, "[END OF MODEL]");
    for (std::size_t p = t.find(open, 0); p != Text<C>::npos; p = t.find(open, p + 1)) {
        const std::size_t q = t.after_eol(p + open.size());
        if (q == Text<C>::npos || q >= t.size() || !chars::is_decimal(t[q]) || !t.at(q + 1, " : Model = ")) continue;
        if (auto e = greedy.end(q + 12)) return Model{Span{q, q + 1}, Span{q + 12, *e}};
    }
    return std::nullopt;
}

namespace {

// "EOL\s+(\d) : <what> calculationtype( = )?" at p: the digit's position and
// the position after the optional " = ", or npos.
template <class C>
std::pair<std::size_t, std::size_t> calculation_line(const Text<C>& t, std::size_t p, std::string_view what) {
    constexpr std::size_t npos = Text<C>::npos;
    if (!t.eol(p)) return {npos, npos};
    // The line end and the whitespace after it are one whitespace run.
    // Whichever line end the engine takes, `\s+` needs at least one character
    // of it.
    std::size_t q = p;
    while (q < t.size() && chars::is_space(t[q])) ++q;
    if (q - p < 2 || q >= t.size() || !chars::is_decimal(t[q])) return {npos, npos};
    std::size_t r = q + 1;
    if (!t.at(r, " : ") || !t.at(r + 3, what) || !t.at(r + 3 + what.size(), " calculationtype")) return {npos, npos};
    r += 3 + what.size() + 16;
    if (t.at(r, " = ")) r += 3;
    return {q, r};
}

}  // namespace

// Group "main_calculation_type" of the calculation-type section.
template <class C>
std::optional<Span> find_calculation_type(std::span<const C> text) {
    const Text<C> t(text);
    constexpr std::string_view open = "[CALCULATIONTYPE]";
    for (std::size_t p = t.find(open, 0); p != Text<C>::npos; p = t.find(open, p + 1)) {
        auto [main, after_main] = calculation_line(t, p + open.size(), "Main");
        if (main == Text<C>::npos) continue;
        auto [sub, after_sub] = calculation_line(t, after_main, "Sub");
        if (sub == Text<C>::npos) continue;
        const std::size_t q = t.after_eol(after_sub);
        if (q != Text<C>::npos && t.at(q, "[END OF CALCULATIONTYPE]")) return Span{main, main + 1};
    }
    return std::nullopt;
}

// --- Lazy blocks: "<opening>EOL(?P<data>.*?)EOL<closing>" with DOTALL.

namespace {

// The first e >= d with a line end and the closing right after it.
// closing_at(q) tells whether the closing stands at q. Asked with growing d,
// the last answer is reused while it is still at or after d.
template <class C, class ClosingAt>
class FirstClosing {
public:
    FirstClosing(const Text<C>& t, std::string_view head, ClosingAt closing_at)
        : t_(t), head_(head), closing_at_(closing_at) {}

    // Whether the closing stands at q.
    bool closes_at(std::size_t q) const { return t_.at(q, head_) && closing_at_(q); }

    std::optional<std::size_t> from(std::size_t d) {
        if (asked_ && d >= asked_from_ && (!answer_ || *answer_ >= d)) return answer_;
        asked_ = true;
        asked_from_ = d;
        answer_.reset();
        for (std::size_t q = t_.find(head_, d + 1); q != Text<C>::npos; q = t_.find(head_, q + 1)) {
            if (!closing_at_(q)) continue;
            // The earliest line end that leads to q: CR LF at q-2, else one
            // character at q-1.
            if (q >= d + 2 && t_[q - 2] == '\r' && t_[q - 1] == '\n') {
                answer_ = q - 2;
                break;
            }
            if (t_.eol(q - 1)) {
                answer_ = q - 1;
                break;
            }
        }
        return answer_;
    }

private:
    const Text<C>& t_;
    std::string_view head_;
    ClosingAt closing_at_;
    bool asked_ = false;
    std::size_t asked_from_ = 0;
    std::optional<std::size_t> answer_;
};

// The data of a lazy block whose opening ends at p (the line end follows). A CR
// LF after the opening may also read as CR alone, so the data may be empty when
// the closing follows at once.
template <class C, class Closing>
std::optional<Span> lazy_block(const Text<C>& t, std::size_t p, Closing& closing) {
    if (!t.eol(p)) return std::nullopt;
    const bool crlf = t[p] == '\r' && p + 1 < t.size() && t[p + 1] == '\n';
    const std::size_t d = crlf ? p + 2 : p + 1;
    if (auto e = closing.from(d)) return Span{d, *e};
    // Read as CR alone, the LF starts the data or is the line end before the
    // closing.
    if (crlf && closing.closes_at(p + 2)) return Span{p + 1, p + 1};
    return std::nullopt;
}

}  // namespace

// Group "data" of the dump section:
// "\[END OF INPUT DATA\]EOL\[DUMPFILE( OUTPUT)?\]EOL(?P<data>.*?)EOL\[END OF DUMPFILE( OUTPUT)?\]", DOTALL.
template <class C>
std::optional<Span> find_dump(std::span<const C> text) {
    const Text<C> t(text);
    constexpr std::string_view open = "[END OF INPUT DATA]", head = "[END OF DUMPFILE";
    auto closing_at = [&t](std::size_t q) { return t.at(q + 16, " OUTPUT]") || t.at(q + 16, "]"); };
    FirstClosing<C, decltype(closing_at)> closing(t, head, closing_at);
    for (std::size_t p = t.find(open, 0); p != Text<C>::npos; p = t.find(open, p + 1)) {
        const std::size_t q = t.after_eol(p + open.size());
        if (q == Text<C>::npos || !t.at(q, "[DUMPFILE")) continue;
        std::size_t r = q + 9;
        if (t.at(r, " OUTPUT]")) r += 8;
        else if (t.at(r, "]")) r += 1;
        else continue;
        if (auto data = lazy_block(t, r, closing)) return data;
    }
    return std::nullopt;
}

// The text with CR LF made LF, and CRs before a LF dropped with it. The
// parameter, table and result readers see the dump section so: a CR LF file
// reads as its LF twin. No CR stands before a LF afterwards.
template <class C>
std::vector<C> normalized(std::span<const C> t) {
    std::vector<C> out;
    out.reserve(t.size());
    for (std::size_t i = 0; i < t.size(); ++i) {
        if (t[i] == '\r') {
            std::size_t j = i;
            while (j < t.size() && t[j] == '\r') ++j;
            if (j < t.size() && t[j] == '\n') {
                i = j - 1;
                continue;
            }
        }
        out.push_back(t[i]);
    }
    return out;
}

template <class C>
bool has_crlf(std::span<const C> t) {
    for (std::size_t i = 0; i + 1 < t.size(); ++i)
        if (t[i] == '\r' && t[i + 1] == '\n') return true;
    return false;
}

// A block's matches from `from` on, in order, without overlap (as finditer).
template <class C>
std::vector<BlockMatch> find_blocks(std::span<const C> text, const Block& block, std::size_t limit) {
    const Text<C> t(text);
    std::vector<BlockMatch> found;
    auto closing_at = [&t, &block](std::size_t q) { return t.at(q, block.closing); };
    FirstClosing<C, decltype(closing_at)> closing(t, block.closing, closing_at);
    std::size_t from = 0;
    while (found.size() < limit) {
        std::optional<BlockMatch> match;
        for (std::size_t p = t.find(block.opening, from); p != Text<C>::npos; p = t.find(block.opening, p + 1)) {
            if (auto data = lazy_block(t, p + block.opening.size(), closing)) {
                match = BlockMatch{Span{p, data->end + 1 + block.closing.size()}, *data};
                // The closing line end is one character: the text is
                // normalised, or the closing follows a lone CR or LF.
                if (data->end + 1 < t.size() && t[data->end] == '\r' && t[data->end + 1] == '\n')
                    match->whole.end += 1;
                break;
            }
        }
        if (!match) break;
        found.push_back(*match);
        from = match->whole.end;
    }
    return found;
}

// The text without the matches of a block (re.sub with the empty text).
template <class C>
std::vector<C> without_blocks(std::span<const C> text, const Block& block) {
    const Text<C> t(text);
    std::vector<C> out;
    out.reserve(t.size());
    std::size_t at = 0;
    for (const BlockMatch& m : find_blocks(text, block, Text<C>::npos)) {
        out.insert(out.end(), t.view().begin() + at, t.view().begin() + m.whole.begin);
        at = m.whole.end;
    }
    out.insert(out.end(), t.view().begin() + at, t.view().end());
    return out;
}

// --- Splitting.

// str.splitlines of t[span]: the lines without their line breaks.
template <class C>
void split_lines(std::span<const C> text, Span span, std::vector<Span>& lines) {
    const Text<C> t(text);
    lines.clear();
    std::size_t start = span.begin;
    for (std::size_t i = span.begin; i < span.end; ++i) {
        if (!chars::is_line_break(t[i])) continue;
        lines.push_back(Span{start, i});
        if (t[i] == '\r' && i + 1 < span.end && t[i + 1] == '\n') ++i;
        start = i + 1;
    }
    if (start < span.end) lines.push_back(Span{start, span.end});
}

// str.split() of t[span]: runs of non-whitespace.
template <class C>
void split_whitespace(std::span<const C> text, Span span, std::vector<Span>& cells) {
    const Text<C> t(text);
    cells.clear();
    std::size_t i = span.begin;
    while (i < span.end) {
        while (i < span.end && chars::is_space(t[i])) ++i;
        if (i == span.end) break;
        const std::size_t start = i;
        while (i < span.end && !chars::is_space(t[i])) ++i;
        cells.push_back(Span{start, i});
    }
}

// The shell-like splitter, non-POSIX, without comments. Cells lie between
// blanks, tabs, CRs and LFs. A cell that begins with a quote mark runs to the
// next same mark, both marks kept. A quote inside a cell is ordinary. False for
// a quote left open.
template <class C>
bool split_shell(std::span<const C> text, Span line, std::vector<Span>& cells) {
    const Text<C> t(text);
    auto blank = [](std::uint32_t c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    cells.clear();
    std::size_t i = line.begin;
    while (i < line.end) {
        while (i < line.end && blank(t[i])) ++i;
        if (i == line.end) break;
        const std::size_t start = i;
        const std::uint32_t c = t[i];
        if (c == '"' || c == '\'') {
            ++i;
            while (i < line.end && t[i] != c) ++i;
            if (i == line.end) return false;
            cells.push_back(Span{start, ++i});
        } else {
            while (i < line.end && !blank(t[i])) ++i;
            cells.push_back(Span{start, i});
        }
    }
    return true;
}

// --- Version 19 table blocks: the finditer of
// "\[(?P<name>.*?)\]EOL\[TABLE\]EOL\[COLUMN INDICATION\]EOL(?P<columns>.*?)EOL\[END OF COLUMN INDICATION\]EOL
//  \[DATA\]EOL(?P<data>.*?)EOL\[END OF DATA\]EOL\[END OF TABLE\]EOL\[END OF (?P=name)\](?:EOL|\Z)", DOTALL,
// over normalised text (every line end one character).

template <class C>
std::vector<Table> find_tables(std::span<const C> text) {
    const Text<C> t(text);
    constexpr std::size_t npos = Text<C>::npos;
    const std::size_t n = t.size();
    // Where the fixed pieces stand.
    std::vector<std::size_t> heads;    // n: "]" EOL "[TABLE]" EOL "[COLUMN INDICATION]" EOL at n
    std::vector<std::size_t> columns_ends;  // c: EOL "[END OF COLUMN INDICATION]" EOL "[DATA]" EOL at c
    std::vector<std::size_t> closings;  // e: EOL "[END OF DATA]" EOL "[END OF TABLE]" EOL "[END OF " at e
    std::vector<std::size_t> bracket_ends;  // q: "]" EOL at q, or "]" ending the text
    for (std::size_t p = t.find("[TABLE]", 0); p != npos; p = t.find("[TABLE]", p + 1))
        if (p >= 2 && t[p - 2] == ']' && t.eol(p - 1) && t.eol(p + 7) && t.at(p + 8, "[COLUMN INDICATION]") &&
            t.eol(p + 27))
            heads.push_back(p - 2);
    for (std::size_t p = t.find("[END OF COLUMN INDICATION]", 0); p != npos;
         p = t.find("[END OF COLUMN INDICATION]", p + 1))
        if (p >= 1 && t.eol(p - 1) && t.eol(p + 26) && t.at(p + 27, "[DATA]") && t.eol(p + 33))
            columns_ends.push_back(p - 1);
    for (std::size_t p = t.find("[END OF DATA]", 0); p != npos; p = t.find("[END OF DATA]", p + 1))
        if (p >= 1 && t.eol(p - 1) && t.eol(p + 13) && t.at(p + 14, "[END OF TABLE]") && t.eol(p + 28) &&
            t.at(p + 29, "[END OF "))
            closings.push_back(p - 1);
    for (std::size_t q = 0; q + 1 < n; ++q)
        if (t[q] == ']' && chars::is_eol(t[q + 1])) bracket_ends.push_back(q);
    if (n && t[n - 1] == ']') bracket_ends.push_back(n - 1);

    auto first_at_or_after = [](const std::vector<std::size_t>& v, std::size_t x) {
        return std::lower_bound(v.begin(), v.end(), x);
    };
    // A closing's name starts 38 characters after it. Closings are grouped by
    // the length of their name's first segment (up to the first "]" EOL), which
    // a table name must repeat exactly in its closing.
    auto segment_end = [&](std::size_t x) -> std::size_t {
        auto it = first_at_or_after(bracket_ends, x);
        return it == bracket_ends.end() ? npos : *it;
    };
    std::unordered_map<std::size_t, std::vector<std::size_t>> closings_by_segment;
    for (std::size_t e : closings) {
        const std::size_t q = segment_end(e + 38);
        if (q != npos) closings_by_segment[q - (e + 38)].push_back(e);
    }

    std::vector<Table> tables;
    std::size_t from = 0;
    while (true) {
        bool matched = false;
        for (std::size_t s = from; s < n; ++s) {
            if (t[s] != '[') continue;
            auto head = std::upper_bound(heads.begin(), heads.end(), s);
            if (head == heads.end()) return tables;  // no name can end after s
            const std::size_t seg = segment_end(s + 1);
            if (seg == npos) continue;
            auto bucket = closings_by_segment.find(seg - (s + 1));
            if (bucket == closings_by_segment.end()) continue;
            const std::vector<std::size_t>& candidates = bucket->second;
            // The lazy name: each head in turn. Columns and data are the
            // shortest that lead on; a later end of the columns could only look
            // further on for the closing.
            const auto first_head = head;
            const std::vector<std::size_t>* pool = &candidates;
            std::vector<std::size_t> viable;
            for (; head != heads.end(); ++head) {
                if (head != first_head && pool == &candidates && seg == *first_head) {
                    // A longer name holds the first head's line end and
                    // "[TABLE]" right after its first segment. Only a closing
                    // whose name has a head there can close it.
                    const std::size_t offset = *first_head - (s + 1);
                    for (std::size_t e : candidates)
                        if (std::binary_search(heads.begin(), heads.end(), e + 38 + offset)) viable.push_back(e);
                    pool = &viable;
                }
                const std::size_t name_end = *head, length = name_end - (s + 1);
                const std::size_t columns_start = name_end + 30;
                auto columns_end = first_at_or_after(columns_ends, columns_start);
                if (columns_end == columns_ends.end()) break;
                const std::size_t data_start = *columns_end + 35;
                auto candidate = std::lower_bound(pool->begin(), pool->end(), data_start);
                if (candidate == pool->end()) break;
                std::optional<std::size_t> closing;
                for (; candidate != pool->end(); ++candidate) {
                    const std::size_t ns = *candidate + 38;
                    // The closing line ends with a line end or the text: a dump
                    // section's last table stands right before the section's
                    // end.
                    if (t.equal(s + 1, ns, length) && t.at(ns + length, "]") &&
                        (t.eol(ns + length + 1) || ns + length + 1 == n)) {
                        closing = *candidate;
                        break;
                    }
                }
                if (!closing) continue;
                const std::size_t ns = *closing + 38;
                tables.push_back(Table{Span{s + 1, name_end}, Span{columns_start, *columns_end},
                                       Span{data_start, *closing}});
                from = std::min(ns + length + 2, n);
                matched = true;
                break;
            }
            if (matched) break;
        }
        if (!matched) return tables;
    }
}

// --- Version 17 tension result blocks, over normalised text (no CR LF left).

namespace {

template <class C>
class PileTables {
public:
    explicit PileTables(const Text<C>& t) : t_(t) {
        // The maximal runs of whitespace, found once: `\s+` always takes one whole.
        for (std::size_t i = 0; i < t.size();) {
            if (!chars::is_space(t[i])) {
                ++i;
                continue;
            }
            const std::size_t start = i;
            while (i < t.size() && chars::is_space(t[i])) ++i;
            runs_.push_back(Span{start, i});
        }
    }

    // The end of the whitespace run that starts at p, or p.
    std::size_t space_run(std::size_t p) const {
        auto it = std::upper_bound(runs_.begin(), runs_.end(), p,
                                   [](std::size_t x, const Span& r) { return x < r.begin; });
        if (it == runs_.begin()) return p;
        --it;
        return p < it->end ? it->end : p;
    }

    std::size_t digit_run(std::size_t p) const {
        while (p < t_.size() && chars::is_decimal(t_[p])) ++p;
        return p;
    }

    // "^(.+)EOL" followed by a line start: a non-empty line ended by LF.
    std::size_t full_line(std::size_t p, Span& line) const {
        if (!t_.line_start(p)) return npos;
        const std::size_t e = t_.line_end(p);
        if (e == p || e == t_.size()) return npos;
        line = Span{p, e};
        return e + 1;
    }

    // "^\s+<lead>(\d+)<tail>EOL" followed by a line start; lead is empty for
    // the count lines, tail for the pile lines.
    std::size_t counted_line(std::size_t p, std::string_view lead, std::string_view tail, Span* digits) const {
        if (!t_.line_start(p)) return npos;
        const std::size_t w = space_run(p);
        if (w == p || !t_.at(w, lead)) return npos;
        const std::size_t d = w + lead.size(), de = digit_run(d);
        if (de == d || !t_.at(de, tail)) return npos;
        const std::size_t e = de + tail.size();
        if (e >= t_.size() || t_[e] != '\n') return npos;
        if (digits) *digits = Span{d, de};
        return e + 1;
    }

    // Every way the pile-group table matches at p, in the engine's order: each
    // one's end and groups. `take` returns true to stop.
    template <class Take>
    bool alternatives(std::size_t p, Take&& take) const {
        PileTable table;
        Span line;
        // With a CPT-name line first, then without.
        for (int with_cpt = 1; with_cpt >= 0; --with_cpt) {
            std::size_t at = p;
            table.has_cpt = with_cpt;
            if (with_cpt) {
                at = full_line(at, table.cpt_name);
                if (at == npos) continue;
            }
            at = full_line(at, table.pile_type);
            if (at == npos) continue;
            at = counted_line(at, "PILE GROUP ", "", &table.pile_group);
            if (at == npos) continue;
            at = counted_line(at, "", " : Number of piles in group", nullptr);
            if (at == npos) continue;
            const std::size_t piles_start = at;
            for (std::size_t next; (next = counted_line(at, "", "", nullptr)) != npos;) at = next;
            table.piles = Span{piles_start, at};
            at = counted_line(at, "", " : Number of data rows", nullptr);
            if (at == npos) continue;
            at = full_line(at, table.columns);
            if (at == npos) continue;
            // The rows: as many non-empty lines as there are, then fewer.
            const std::size_t frame_start = at;
            std::vector<std::size_t> row_ends;
            for (std::size_t next; (next = full_line(at, line)) != npos;) row_ends.push_back(at = next);
            for (std::size_t k = row_ends.size(); k >= 1; --k) {
                const std::size_t x = row_ends[k - 1];
                // "^EOL": an empty line, or a line that starts with a lone CR.
                if (!t_.line_start(x) || !t_.eol(x)) continue;
                table.frame = Span{frame_start, x};
                const std::size_t y = x + 1;
                // "(^(.+)EOLEOL)?": a line and two line ends, longest first;
                // then nothing.
                if (t_.line_start(y)) {
                    const std::size_t e = t_.line_end(y);
                    for (std::size_t q = e + 1; q-- > y + 1;) {
                        if (!t_.eol(q) || !t_.eol(q + 1)) continue;
                        if (take(q + 2, table)) return true;
                    }
                }
                if (take(y, table)) return true;
            }
        }
        return false;
    }

    // The finditer of the pile-group table pattern over the whole text.
    std::vector<PileTable> find_all() const {
        std::vector<PileTable> found;
        std::size_t p = 0;
        while (p < t_.size()) {
            if (!t_.line_start(p)) {
                p = t_.line_end(p) + 1;
                continue;
            }
            std::size_t end = npos;
            alternatives(p, [&](std::size_t e, const PileTable& table) {
                found.push_back(table);
                end = e;
                return true;
            });
            p = end == npos ? p + 1 : end;
        }
        return found;
    }

    static constexpr std::size_t npos = Text<C>::npos;

private:
    const Text<C>& t_;
    std::vector<Span> runs_;
};

}  // namespace

template <class C>
std::vector<PileTable> find_pile_tables(std::span<const C> text) {
    const Text<C> t(text);
    return PileTables<C>(t).find_all();
}

// The finditer of "^\[(?P<name>.+)\]EOL(?P<data>(<pile-group table>)+)^\[END OF (?P=name)\]", MULTILINE.
template <class C>
std::vector<ResultBlock> find_result_blocks(std::span<const C> text) {
    const Text<C> t(text);
    constexpr std::size_t npos = Text<C>::npos;
    PileTables<C> tables(t);
    std::vector<ResultBlock> blocks;
    std::size_t p = 0;
    while (p < t.size()) {
        const std::size_t line_end = t.line_end(p);
        // The greedy name takes the line up to its last "]", which must end it.
        if (t[p] != '[' || line_end == t.size() || line_end < p + 3 || t[line_end - 1] != ']') {
            p = line_end + 1;
            continue;
        }
        const Span name{p + 1, line_end - 1};
        auto closes_at = [&](std::size_t x) {
            return t.line_start(x) && t.at(x, "[END OF ") && t.equal(name.begin, x + 8, name.size()) &&
                   t.at(x + 8 + name.size(), "]");
        };
        // One or more tables, then the closing: depth-first in the engine's
        // order, each position tried once.
        struct Frame {
            std::size_t at;
            std::vector<std::size_t> ends;
            std::size_t next = 0;
        };
        std::unordered_map<std::size_t, bool> failed;
        auto ends_at = [&](std::size_t x) {
            std::vector<std::size_t> ends;
            tables.alternatives(x, [&](std::size_t e, const PileTable&) {
                ends.push_back(e);
                return false;
            });
            return ends;
        };
        std::vector<Frame> stack;
        stack.push_back(Frame{line_end + 1, ends_at(line_end + 1)});
        std::size_t close = npos;
        while (!stack.empty() && close == npos) {
            Frame& top = stack.back();
            if (top.next < top.ends.size()) {
                const std::size_t e = top.ends[top.next++];
                if (failed.count(e)) continue;
                stack.push_back(Frame{e, ends_at(e)});
                continue;
            }
            // No more tables from here: the closing, unless no table was read yet.
            if (stack.size() > 1 && closes_at(top.at)) {
                close = top.at;
                break;
            }
            failed[top.at] = true;
            stack.pop_back();
        }
        if (close != npos) {
            blocks.push_back(ResultBlock{name, Span{line_end + 1, close}});
            p = close + 8 + name.size() + 1;
        } else {
            p = line_end + 1;
        }
    }
    return blocks;
}

// --- Numbers of a table cell, as pandas' numeric conversion takes plain ones.

namespace {

// An integer "[-+]?[0-9]+".
template <class C>
bool integer_form(const Text<C>& t, Span s) {
    std::size_t i = s.begin;
    if (i < s.end && (t[i] == '-' || t[i] == '+')) ++i;
    if (i == s.end) return false;
    for (; i < s.end; ++i)
        if (t[i] < '0' || t[i] > '9') return false;
    return true;
}

// An integer "[-+]?[0-9]+" that fits 64 bits.
template <class C>
bool plain_integer(const Text<C>& t, Span s, std::int64_t& value) {
    std::size_t i = s.begin;
    bool negative = false;
    if (i < s.end && (t[i] == '-' || t[i] == '+')) negative = t[i++] == '-';
    if (i == s.end || s.end - i > 18) return false;
    std::int64_t v = 0;
    for (; i < s.end; ++i) {
        const std::uint32_t c = t[i];
        if (c < '0' || c > '9') return false;
        v = v * 10 + (c - '0');
    }
    value = negative ? -v : v;
    return true;
}

// A cell that pandas' numeric conversion can never take: it holds a character
// that no number it reads ("1e-3", "+inf", "Infinity", " 2 ") holds.
template <class C>
bool never_numeric(const Text<C>& t, Span s) {
    static constexpr std::string_view numeric = "0123456789+-.eEiInNfFtTyY \t\n\v\f\r";
    for (std::size_t i = s.begin; i < s.end; ++i)
        if (t[i] > 0x7F || numeric.find(static_cast<char>(t[i])) == std::string_view::npos) return true;
    return false;
}

}  // namespace

// Integers of a float column convert exactly up to 2**53.
constexpr std::int64_t exact_in_double = std::int64_t(1) << 53;

template <class C>
bool integer_column(std::span<const C> text, const Grid& grid, std::size_t column, std::vector<std::int64_t>& values) {
    const Text<C> t(text);
    const std::size_t rows = grid.rows();
    values.clear();
    values.reserve(rows);
    std::int64_t i;
    for (std::size_t r = 0; r < rows && plain_integer(t, grid.cell(r, column), i); ++r) values.push_back(i);
    return values.size() == rows;
}

template <class C>
bool real_column(std::span<const C> text, const Grid& grid, std::size_t column, std::vector<double>& values) {
    const Text<C> t(text);
    const std::size_t rows = grid.rows();
    values.clear();
    values.reserve(rows);
    for (std::size_t r = 0; r < rows; ++r) {
        const Span s = grid.cell(r, column);
        std::int64_t i;
        if (plain_integer(t, s, i)) {
            if (i > exact_in_double || i < -exact_in_double) break;
            // "-0" is -0.0, as pandas has it in a column of floats.
            values.push_back(i == 0 && t[s.begin] == '-' ? -0.0 : static_cast<double>(i));
            continue;
        }
        // pandas keeps a column of long integers as integers, and rounds a
        // decimal after a "+" in a way of its own.
        if (integer_form(t, s) || (s.size() && t[s.begin] == '+')) break;
        const std::optional<double> value = decimal::read(text, s);
        if (!value) break;
        values.push_back(*value);
    }
    return values.size() == rows;
}

template <class C>
bool never_numeric_column(std::span<const C> text, const Grid& grid, std::size_t column) {
    const Text<C> t(text);
    for (std::size_t r = 0; r < grid.rows(); ++r)
        if (never_numeric(t, grid.cell(r, column))) return true;
    return false;
}

// --- The code-point types of a str.

#define TESSAM_FOD_INSTANTIATE(C)                                                                                  \
    template std::optional<Span> find_version(std::span<const C>);                                                 \
    template std::optional<Model> find_model(std::span<const C>);                                                  \
    template std::optional<Span> find_calculation_type(std::span<const C>);                                        \
    template std::optional<Span> find_dump(std::span<const C>);                                                    \
    template std::vector<C> normalized(std::span<const C>);                                                        \
    template bool has_crlf(std::span<const C>);                                                                    \
    template std::vector<BlockMatch> find_blocks(std::span<const C>, const Block&, std::size_t);                   \
    template std::vector<C> without_blocks(std::span<const C>, const Block&);                                      \
    template void split_lines(std::span<const C>, Span, std::vector<Span>&);                                       \
    template void split_whitespace(std::span<const C>, Span, std::vector<Span>&);                                  \
    template bool split_shell(std::span<const C>, Span, std::vector<Span>&);                                       \
    template std::vector<Table> find_tables(std::span<const C>);                                                   \
    template std::vector<ResultBlock> find_result_blocks(std::span<const C>);                                      \
    template std::vector<PileTable> find_pile_tables(std::span<const C>);                                          \
    template bool integer_column(std::span<const C>, const Grid&, std::size_t, std::vector<std::int64_t>&);        \
    template bool real_column(std::span<const C>, const Grid&, std::size_t, std::vector<double>&);                 \
    template bool never_numeric_column(std::span<const C>, const Grid&, std::size_t);

TESSAM_FOD_INSTANTIATE(std::uint8_t)
TESSAM_FOD_INSTANTIATE(std::uint16_t)
TESSAM_FOD_INSTANTIATE(std::uint32_t)

#undef TESSAM_FOD_INSTANTIATE

}  // namespace tessam::pilora::fod
