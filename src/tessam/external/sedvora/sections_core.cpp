// Where the result file's sections stand: the searches of sections_core.hpp,
// over a Text of the code points, for each code point width. The searches below
// take the Text; the declared form takes the code points.
#include "tessam/external/sedvora/sections_core.hpp"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string_view>
#include <utility>

namespace tessam::sedvora::sld {

namespace {

inline constexpr std::size_t npos = static_cast<std::size_t>(-1);

using code_points::is_decimal;

// The text searched, with the pieces the patterns are made of.
template <class C>
class Text {
public:
    explicit Text(std::span<const C> t) : t_(t) {}

    std::size_t size() const { return t_.size(); }
    std::span<const C> view() const { return t_; }

    bool is(std::size_t p, char c) const { return p < t_.size() && t_[p] == static_cast<unsigned char>(c); }
    bool space(std::size_t p) const { return p < t_.size() && is_space(t_[p]); }
    // One character of the patterns' line end "(?:\r\n|\n|\r)".
    bool eol(std::size_t p) const { return is(p, '\n') || is(p, '\r'); }
    bool crlf(std::size_t p) const { return is(p, '\r') && is(p + 1, '\n'); }

    bool at(std::size_t p, std::string_view literal) const {
        if (p > t_.size() || t_.size() - p < literal.size()) return false;
        for (std::size_t i = 0; i < literal.size(); ++i)
            if (t_[p + i] != static_cast<unsigned char>(literal[i])) return false;
        return true;
    }

    // The first position at or after `from` where `literal` stands, or npos.
    std::size_t find(std::string_view literal, std::size_t from) const {
        const std::size_t n = t_.size(), m = literal.size();
        if (m == 0 || from > n || n - from < m) return npos;
        const C first = static_cast<unsigned char>(literal[0]);
        for (std::size_t p = from; p + m <= n; ++p) {
            if constexpr (sizeof(C) == 1) {
                const void* hit = std::memchr(t_.data() + p, first, n - m + 1 - p);
                if (!hit) return npos;
                p = static_cast<std::size_t>(static_cast<const C*>(hit) - t_.data());
            } else if (t_[p] != first) {
                continue;
            }
            if (at(p, literal)) return p;
        }
        return npos;
    }

    // The ends of the runs starting at p: whitespace (`\s`), `\d`, `[0-9]`.
    std::size_t spaces_end(std::size_t p) const {
        while (space(p)) ++p;
        return p;
    }
    std::size_t decimals_end(std::size_t p) const {
        while (p < t_.size() && is_decimal(t_[p])) ++p;
        return p;
    }
    std::size_t digits_end(std::size_t p) const {
        while (p < t_.size() && t_[p] >= '0' && t_[p] <= '9') ++p;
        return p;
    }

    // A line end at p and `literal` after it: the position after the literal,
    // or npos. The literal opens with "[", so only one reading of the line end
    // can lead to it.
    std::size_t line_then(std::size_t p, std::string_view literal) const {
        if (crlf(p) && at(p + 2, literal)) return p + 2 + literal.size();
        if (eol(p) && at(p + 1, literal)) return p + 1 + literal.size();
        return npos;
    }

    // A line end at p as the engine takes it where the pattern ends (CR LF
    // before CR alone): the position after it, or npos.
    std::size_t line_end_after(std::size_t p) const { return crlf(p) ? p + 2 : eol(p) ? p + 1 : npos; }

private:
    std::span<const C> t_;
};

// What follows a lazy DOTALL group "(.*?)": a line end, `literal` (opening with
// "["), then what `rest` reads after the literal. For a stretch before another
// lazy group, `rest` gives the line end before that group; for the last
// stretch, the match's end; npos where the stretch does not match.
template <class C>
struct Stretch {
    std::string_view literal;
    std::size_t (*rest)(const Text<C>&, std::size_t);
};

template <class C>
std::size_t nothing_more(const Text<C>&, std::size_t p) {
    return p;
}

template <class C>
std::size_t line_end_more(const Text<C>& t, std::size_t p) {
    return t.line_end_after(p);
}

// A pattern's lazy groups and the stretches between them. A lazy group ends at
// the first place where the rest matches, and that does not depend on where the
// match began. So each place is tested once, last stretch first. A group can
// start at d if its stretch can go on at or after d. Places are sought from
// `from`, where the opening first stands.
template <class C>
class LazyGroups {
public:
    LazyGroups(const Text<C>& t, std::size_t from, std::initializer_list<Stretch<C>> stretches)
        : t_(t), stretches_(stretches), places_(stretches.size()) {
        for (std::size_t k = stretches_.size(); k-- > 0;) {
            const Stretch<C>& stretch = stretches_[k];
            std::vector<Place>& places = places_[k];
            for (std::size_t p = t.find(stretch.literal, from); p != npos; p = t.find(stretch.literal, p + 1)) {
                const std::size_t rest = stretch.rest(t, p + stretch.literal.size());
                if (rest == npos) continue;
                if (k + 1 < stretches_.size() && start(k + 1, rest) == npos) continue;
                // Either reading of a CR LF before the literal is a place of its own.
                if (p >= 2 && t.crlf(p - 2)) places.push_back({p - 2, rest});
                if (p >= 1 && t.eol(p - 1)) places.push_back({p - 1, rest});
            }
        }
    }

    // Where the first group starts after the line end at q, with the rest
    // matching. The line end is read as the engine reads it: CR LF first, then
    // CR alone. npos when no reading goes on.
    std::size_t first_group(std::size_t q) const { return start(0, q); }

    // The groups, the first starting at d (from first_group), appended to
    // `groups`; returns the end of the match.
    std::size_t groups(std::size_t d, std::vector<Span>& groups) const {
        for (std::size_t k = 0;; ++k) {
            const std::vector<Place>& places = places_[k];
            const auto place = std::lower_bound(places.begin(), places.end(), d,
                                                [](const Place& place, std::size_t d) { return place.at < d; });
            groups.push_back({d, place->at});
            if (k + 1 == places_.size()) return place->rest;
            d = start(k + 1, place->rest);
        }
    }

private:
    struct Place {
        std::size_t at;    // the line end before the stretch's literal
        std::size_t rest;  // what the stretch's `rest` gave
    };

    std::size_t start(std::size_t k, std::size_t q) const {
        const std::vector<Place>& places = places_[k];
        if (places.empty()) return npos;
        const std::size_t last = places.back().at;
        if (t_.crlf(q)) return q + 2 <= last ? q + 2 : q + 1 <= last ? q + 1 : npos;
        return t_.eol(q) && q + 1 <= last ? q + 1 : npos;
    }

    const Text<C>& t_;
    std::vector<Stretch<C>> stretches_;
    std::vector<std::vector<Place>> places_;
};

// A match of a pattern made of lazy groups.
struct Match {
    Span whole;
    std::vector<Span> groups;
};

// The first match at or after `from` of "<opening>[EOL<second>]EOL(.*?)<stretches>"
// (`second` empty: none), by the lazy groups of `groups`.
template <class C>
std::optional<Match> first_match(const Text<C>& t, const LazyGroups<C>& groups, std::string_view opening,
                                 std::string_view second, std::size_t from = 0) {
    for (std::size_t s = t.find(opening, from); s != npos; s = t.find(opening, s + 1)) {
        std::size_t q = s + opening.size();
        if (!second.empty()) q = t.line_then(q, second);
        if (q == npos) continue;
        const std::size_t d = groups.first_group(q);
        if (d == npos) continue;
        Match match;
        match.whole = {s, groups.groups(d, match.groups)};
        return match;
    }
    return std::nullopt;
}

// --- The patterns.

// Group "path" of "FILENAME\s+: (?P<path>.*)(?:\r\n|\n|\r)" (no flags). The
// greedy group runs to the last place of its line that a line end follows (the
// dot stops at LF only). That line end is the line's LF, or on the last line
// its last CR.
template <class C>
std::optional<Span> find_file_name(const Text<C>& t) {
    constexpr std::string_view word = "FILENAME";
    const std::size_t n = t.size();
    std::size_t line_end = 0;  // the first LF at or after the last group start seen, or n
    std::optional<std::size_t> last_cr;  // the last CR of the last line, once looked for
    for (std::size_t s = t.find(word, 0); s != npos; s = t.find(word, s + 1)) {
        const std::size_t colon = t.spaces_end(s + word.size());
        if (colon == s + word.size() || !t.at(colon, ": ")) continue;
        const std::size_t v = colon + 2;
        if (line_end < v) {
            line_end = v;
            while (line_end < n && !t.is(line_end, '\n')) ++line_end;
        }
        if (line_end < n) return Span{v, line_end};
        if (!last_cr) {
            std::size_t p = n;
            while (p > 0 && !t.is(p - 1, '\n') && !t.is(p - 1, '\r')) --p;
            last_cr = p > 0 && t.is(p - 1, '\r') ? p - 1 : npos;
        }
        if (*last_cr != npos && *last_cr >= v) return Span{v, *last_cr};
    }
    return std::nullopt;
}

// The whole match of "\[Results\]EOL(?P<results>.*?)EOL\[End of Results\]" (DOTALL).
template <class C>
std::optional<Span> find_results(const Text<C>& t) {
    const std::size_t first = t.find("[Results]", 0);
    if (first == npos) return std::nullopt;
    const LazyGroups<C> groups(t, first, {{"[End of Results]", nothing_more<C>}});
    if (auto match = first_match(t, groups, "[Results]", "", first)) return match->whole;
    return std::nullopt;
}

// The whole matches of "\[Vertical\]EOL(?P<results>.*?)EOL\[End of Vertical\]"
// (DOTALL), in order and without overlap, as finditer gives them.
template <class C>
std::vector<Span> find_verticals(const Text<C>& t) {
    std::vector<Span> found;
    std::size_t from = t.find("[Vertical]", 0);
    if (from == npos) return found;
    const LazyGroups<C> groups(t, from, {{"[End of Vertical]", nothing_more<C>}});
    while (auto match = first_match(t, groups, "[Vertical]", "", from)) {
        found.push_back(match->whole);
        from = match->whole.end;
    }
    return found;
}

template <class C>
std::optional<Residuals> find_residuals(const Text<C>& t) {
    const std::size_t first = t.find("[RESIDUAL SETTLEMENTS]", 0);
    if (first == npos) return std::nullopt;
    const LazyGroups<C> groups(
        t, first,
        {{"[End of Column Indication]", [](const Text<C>& t, std::size_t p) { return t.line_then(p, "[DATA COUNT]"); }},
         {"[END OF DATA COUNT]",
          [](const Text<C>& t, std::size_t p) { return t.line_then(p, "[RESIDUAL SETTLEMENT DATA]"); }},
         {"[END OF RESIDUAL SETTLEMENT DATA]", nothing_more<C>}});
    auto match = first_match(t, groups, "[RESIDUAL SETTLEMENTS]", "[Column Indication]", first);
    if (!match) return std::nullopt;
    return Residuals{match->groups[0], match->groups[2]};
}

// --- One vertical section.

// Every match of the co-ordinate pattern, as finditer finds them. A match from
// s takes the fewest non-LF characters before a place p where the rest matches.
// The rest is the whitespace run at p ending in "=", a run of two or more
// characters ending in a blank, an axis, one whitespace character and
// "co-ordinate". It holds for all p of one run or for none. So from s the first
// run up to the line's end whose rest matches gives the match. Without one, no
// later start on that line matches either.
template <class C>
std::vector<Coordinate> find_coordinates(const Text<C>& t) {
    constexpr std::string_view word = "co-ordinate";
    // Every match ends in the word: no match starts after its last one ends.
    std::size_t n = 0;
    for (std::size_t p = t.find(word, 0); p != npos; p = t.find(word, p + 1)) n = p + word.size();
    // The last whitespace run looked at, and where its rest ends (npos: no
    // match).
    std::size_t run_begin = npos, run_end = npos, match_end = npos, axis = npos;
    auto look_at = [&](std::size_t p) {
        run_begin = p;
        run_end = t.spaces_end(p);
        match_end = axis = npos;
        const std::size_t q = run_end;
        if (!t.is(q, '=')) return;
        const std::size_t r = t.spaces_end(q + 1);
        if (r - (q + 1) < 2 || !t.is(r - 1, ' ')) return;
        if (!t.is(r, 'X') && !t.is(r, 'Z') && !t.is(r, '|')) return;
        if (!t.space(r + 1) || !t.at(r + 2, word)) return;
        axis = r;
        match_end = r + 2 + word.size();
    };
    std::vector<Coordinate> found;
    std::size_t s = 0;
    while (s < n) {
        // p: the next place after s that may start the rest. Without one, it
        // stops at the LF ending s's line (or the text's end).
        std::size_t p = s;
        bool matched = false;
        while (p < n) {
            if (!(p >= run_begin && p < run_end)) {
                if (!t.space(p)) {
                    ++p;
                    continue;
                }
                look_at(p);
            }
            if (match_end != npos) {
                matched = true;
                break;
            }
            // A run whose rest does not match; the line of s may end inside it.
            while (p < run_end && !t.is(p, '\n')) ++p;
            if (p < run_end) break;
        }
        if (matched) {
            found.push_back({{s, p}, axis});
            s = match_end;
        } else {
            s = p + 1;
        }
    }
    return found;
}

// "\s*(\d+)\s+=\s+<word>\sstep\scount" from p: the number's span and the end, or nothing.
template <class C>
std::optional<std::pair<Span, std::size_t>> count_line(const Text<C>& t, std::size_t p, std::string_view word) {
    const std::size_t b = t.spaces_end(p), c = t.decimals_end(b);
    if (c == b) return std::nullopt;
    const std::size_t f = t.spaces_end(c);
    if (f == c || !t.is(f, '=')) return std::nullopt;
    const std::size_t g = t.spaces_end(f + 1);
    if (g == f + 1 || !t.at(g, word)) return std::nullopt;
    std::size_t h = g + word.size();
    if (!t.space(h) || !t.at(h + 1, "step") || !t.space(h + 5) || !t.at(h + 6, "count")) return std::nullopt;
    return std::pair{Span{b, c}, h + 11};
}

// The first match of the time-settlement pattern (DOTALL):
// "\[Time-Settlement per Load\]EOL\s*(?P<time_step_count>\d+)\s+=\s+Time\sstep\scount\s*EOL
//  \s*(?P<load_step_count>\d+)\s+=\s+Load\sstep\scount\s*EOL(?P<data>.*?)EOL\[End of Time-Settlement per Load\]".
// The whitespace between the counts must hold a line end. The engine backtracks
// from the end of the whitespace after "count", so the data starts after its
// last line end that lets the rest match.
template <class C>
std::optional<Settlement> find_settlement(const Text<C>& t) {
    constexpr std::string_view opening = "[Time-Settlement per Load]";
    const std::size_t first = t.find(opening, 0);
    if (first == npos) return std::nullopt;
    const LazyGroups<C> groups(t, first, {{"[End of Time-Settlement per Load]", nothing_more<C>}});
    for (std::size_t s = first; s != npos; s = t.find(opening, s + 1)) {
        const std::size_t p = s + opening.size();
        if (!t.eol(p)) continue;
        const auto time_steps = count_line(t, p, "Time");
        if (!time_steps) continue;
        const std::size_t a = time_steps->second, b = t.spaces_end(a);
        bool line_end = false;
        for (std::size_t q = a; q < b && !line_end; ++q) line_end = t.eol(q);
        if (!line_end) continue;
        const auto load_steps = count_line(t, b, "Load");
        if (!load_steps) continue;
        const std::size_t a2 = load_steps->second, b2 = t.spaces_end(a2);
        std::size_t d = npos;
        for (std::size_t q = b2; q-- > a2 && d == npos;)
            if (t.eol(q)) d = groups.first_group(q);
        if (d == npos) continue;
        std::vector<Span> data;
        groups.groups(d, data);
        return Settlement{time_steps->first, load_steps->first, data[0]};
    }
    return std::nullopt;
}

// Every match of the pattern of the data at a time (DOTALL), in order:
// "\[Vertical Data at Time\]EOL\s*(?P<time>\d+\.\d+)\s+=\s+Time\sin\sdays EOL(?P<data>.*?)EOL
//  \[End of Vertical Data at Time\]".
// "\s*(?P<time>\d+\.\d+)\s+=\s+Time\sin\sdays" from p: the time's span and the end, or nothing.
template <class C>
std::optional<std::pair<Span, std::size_t>> time_line(const Text<C>& t, std::size_t p) {
    const std::size_t b = t.spaces_end(p), i = t.decimals_end(b);
    if (i == b || !t.is(i, '.')) return std::nullopt;
    const std::size_t j = t.decimals_end(i + 1);
    if (j == i + 1) return std::nullopt;
    const std::size_t f = t.spaces_end(j);
    if (f == j || !t.is(f, '=')) return std::nullopt;
    const std::size_t g = t.spaces_end(f + 1);
    if (g == f + 1 || !t.at(g, "Time") || !t.space(g + 4) || !t.at(g + 5, "in") || !t.space(g + 7) ||
        !t.at(g + 8, "days"))
        return std::nullopt;
    return std::pair{Span{b, j}, g + 12};
}

// Every match of the pattern of the data at a time (DOTALL), in order:
// "\[Vertical Data at Time\]EOL\s*(?P<time>\d+\.\d+)\s+=\s+Time\sin\sdays EOL(?P<data>.*?)EOL
//  \[End of Vertical Data at Time\]".
template <class C>
std::vector<AtTime> find_at_times(const Text<C>& t) {
    constexpr std::string_view opening = "[Vertical Data at Time]";
    std::vector<AtTime> found;
    std::size_t s = t.find(opening, 0);
    if (s == npos) return found;
    const LazyGroups<C> groups(t, s, {{"[End of Vertical Data at Time]", nothing_more<C>}});
    std::vector<Span> data;
    while (s != npos) {
        const std::size_t p = s + opening.size();
        const auto time = t.eol(p) ? time_line(t, p) : std::nullopt;
        const std::size_t d = time ? groups.first_group(time->second) : npos;
        if (d == npos) {
            s = t.find(opening, s + 1);
            continue;
        }
        data.clear();
        const std::size_t end = groups.groups(d, data);
        found.push_back({time->first, data[0]});
        s = t.find(opening, end);
    }
    return found;
}

template <class C>
std::optional<Span> block_data(const Text<C>& t, std::string_view opening, std::string_view closing) {
    const std::size_t first = t.find(opening, 0);
    if (first == npos) return std::nullopt;
    const LazyGroups<C> groups(t, first, {{closing, line_end_more<C>}});
    if (auto match = first_match(t, groups, opening, "", first)) return match->groups[0];
    return std::nullopt;
}

// What follows "[End of Column Indication]" in a stresses block:
// "EOL\[Stress Data\]EOL\s*[0-9]+\s+=\s+Depth step count", up to the line end before the data.
template <class C>
std::size_t stress_count_line(const Text<C>& t, std::size_t p) {
    const std::size_t y = t.line_then(p, "[Stress Data]");
    if (y == npos || !t.eol(y)) return npos;
    const std::size_t b = t.spaces_end(y), c = t.digits_end(b);
    if (c == b) return npos;
    const std::size_t f = t.spaces_end(c);
    if (f == c || !t.is(f, '=')) return npos;
    const std::size_t g = t.spaces_end(f + 1);
    if (g == f + 1 || !t.at(g, "Depth step count")) return npos;
    return g + 16;
}

template <class C>
VerticalSections find_sections(const Text<C>& t) {
    VerticalSections found;
    found.coordinates = find_coordinates(t);
    found.depths = block_data(t, "[Depths]", "[End of Depths]");
    found.leakages = block_data(t, "[Leakages]", "[End of Leakages]");
    found.drained_layers = block_data(t, "[Drained Layers]", "[End of Drained Layers]");
    if (const std::size_t first = t.find("[Stresses]", 0); first != npos) {
        // "\[Stresses\]EOL\[Column Indication\]EOL(?P<headers>.*?)EOL\[End of Column Indication\]EOL\[Stress Data\]
        //  EOL\s*[0-9]+\s+=\s+Depth step count EOL(?P<data>.*?)EOL\[End of Stress Data\]EOL\[End of Stresses\]"
        const LazyGroups<C> groups(t, first,
                                   {{"[End of Column Indication]", stress_count_line<C>},
                                    {"[End of Stress Data]", [](const Text<C>& t, std::size_t p) {
                                         return t.line_then(p, "[End of Stresses]");
                                     }}});
        if (auto match = first_match(t, groups, "[Stresses]", "[Column Indication]", first)) {
            found.stress_headers = match->groups[0];
            found.stress_data = match->groups[1];
        }
    }
    found.settlement = find_settlement(t);
    if (const std::size_t first = t.find("[Time-dependent Data]", 0); first != npos) {
        // "\[Time-dependent Data\]EOL\[Column Indication\]EOL(?P<headers>.*?)EOL\[End of Column Indication\]EOL
        //  (?P<data>.*?)EOL\[End of Time dependent Data\]"
        const LazyGroups<C> groups(t, first,
                                   {{"[End of Column Indication]", nothing_more<C>},
                                    {"[End of Time dependent Data]", nothing_more<C>}});
        if (auto match = first_match(t, groups, "[Time-dependent Data]", "[Column Indication]", first)) {
            found.time_headers = match->groups[0];
            const Span data = match->groups[1];
            // Searched in the block's data alone, as a text of its own.
            const Text<C> block(t.view().subspan(data.begin, data.end - data.begin));
            for (AtTime at_time : find_at_times(block)) {
                at_time.time = {at_time.time.begin + data.begin, at_time.time.end + data.begin};
                at_time.data = {at_time.data.begin + data.begin, at_time.data.end + data.begin};
                found.at_times.push_back(at_time);
            }
        }
    }
    return found;
}

}  // namespace

template <class C>
std::optional<Span> find_file_name(std::span<const C> text) {
    return find_file_name(Text<C>(text));
}

template <class C>
std::optional<Span> find_results(std::span<const C> text) {
    return find_results(Text<C>(text));
}

template <class C>
std::vector<Span> find_verticals(std::span<const C> text) {
    return find_verticals(Text<C>(text));
}

template <class C>
std::optional<Residuals> find_residuals(std::span<const C> text) {
    return find_residuals(Text<C>(text));
}

template <class C>
VerticalSections find_sections(std::span<const C> text) {
    return find_sections(Text<C>(text));
}

// The code points of a str are 1, 2 or 4 bytes wide.
template std::optional<Span> find_file_name<std::uint8_t>(std::span<const std::uint8_t>);
template std::optional<Span> find_file_name<std::uint16_t>(std::span<const std::uint16_t>);
template std::optional<Span> find_file_name<std::uint32_t>(std::span<const std::uint32_t>);
template std::optional<Span> find_results<std::uint8_t>(std::span<const std::uint8_t>);
template std::optional<Span> find_results<std::uint16_t>(std::span<const std::uint16_t>);
template std::optional<Span> find_results<std::uint32_t>(std::span<const std::uint32_t>);
template std::vector<Span> find_verticals<std::uint8_t>(std::span<const std::uint8_t>);
template std::vector<Span> find_verticals<std::uint16_t>(std::span<const std::uint16_t>);
template std::vector<Span> find_verticals<std::uint32_t>(std::span<const std::uint32_t>);
template std::optional<Residuals> find_residuals<std::uint8_t>(std::span<const std::uint8_t>);
template std::optional<Residuals> find_residuals<std::uint16_t>(std::span<const std::uint16_t>);
template std::optional<Residuals> find_residuals<std::uint32_t>(std::span<const std::uint32_t>);
template VerticalSections find_sections<std::uint8_t>(std::span<const std::uint8_t>);
template VerticalSections find_sections<std::uint16_t>(std::span<const std::uint16_t>);
template VerticalSections find_sections<std::uint32_t>(std::span<const std::uint32_t>);

}  // namespace tessam::sedvora::sld
