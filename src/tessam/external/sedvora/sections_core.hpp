// Where the settlement result file's sections stand, found in plain C++ over a
// str's code points exactly where the module's patterns find them. The engine
// retries each unclosed marker against the rest of the text (quadratic). Here
// each place a pattern can go on is found once, from its end back (linear).
// Positions are code point indices. No Python in here.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <vector>

#include "tessam/external/sedvora/parser_core.hpp"

namespace tessam::sedvora::sld {

// --- The patterns.

// Group "path" of "FILENAME\s+: (?P<path>.*)(?:\r\n|\n|\r)" (no flags). The
// greedy group runs to the last place of its line that a line end follows (the
// dot stops at LF only). That line end is the line's LF, or on the last line
// its last CR.
template <class C>
std::optional<Span> find_file_name(std::span<const C> text);

// The whole match of "\[Results\]EOL(?P<results>.*?)EOL\[End of Results\]" (DOTALL).
template <class C>
std::optional<Span> find_results(std::span<const C> text);

// The whole matches of "\[Vertical\]EOL(?P<results>.*?)EOL\[End of Vertical\]"
// (DOTALL), in order and without overlap, as finditer gives them.
template <class C>
std::vector<Span> find_verticals(std::span<const C> text);

// The groups "headers" and "data" of the residual-settlements pattern (DOTALL):
// "\[RESIDUAL SETTLEMENTS\]EOL\[Column Indication\]EOL(?P<headers>.*?)EOL\[End of Column Indication\]EOL
//  \[DATA COUNT\]EOL.*?EOL\[END OF DATA COUNT\]EOL\[RESIDUAL SETTLEMENT DATA\]EOL(?P<data>.*?)EOL
//  \[END OF RESIDUAL SETTLEMENT DATA\]".
struct Residuals {
    Span headers, data;
};

template <class C>
std::optional<Residuals> find_residuals(std::span<const C> text);

// --- One vertical section.

// One match of the co-ordinate pattern
// "(?P<coordinate>.*?)\s+=\s+ (?P<axes>[X|Z])\sco-ordinate" (no flags).
struct Coordinate {
    Span number;       // the group "coordinate"
    std::size_t axis;  // the position of the group "axes"
};

// The sections of one vertical, as the patterns find them in its text.
struct Settlement {
    Span time_step_count, load_step_count, data;
};

struct AtTime {
    Span time, data;
};

struct VerticalSections {
    std::vector<Coordinate> coordinates;
    std::optional<Span> depths, leakages, drained_layers;  // the groups "data"
    std::optional<Span> stress_headers, stress_data;
    std::optional<Settlement> settlement;
    std::optional<Span> time_headers;  // the time-dependent block, whose data holds the blocks at a time
    std::vector<AtTime> at_times;
};

// The sections of one vertical, found in its text.
template <class C>
VerticalSections find_sections(std::span<const C> text);

}  // namespace tessam::sedvora::sld
