// Recognising SVG text by its start, in one linear scan. Plain C++, no Python.
#pragma once

#include <string_view>

namespace tessam::views::svg {

// The pattern of an SVG document's start, matched with DOTALL against the
// text of its bytes read as latin-1: an optional XML declaration, any
// comments, then the root element.
inline constexpr const char* start_pattern = R"((?:<\?xml\b[^>]*>[^<]*)?(?:<!--.*?-->[^<]*)*(?:<svg|<!DOCTYPE svg)\b)";

// Whether `text` (a latin-1 character per byte) starts as an SVG document. Case
// counts; nothing, not even white space, may come first. It accepts exactly
// what `start_pattern` accepts at the start, with DOTALL and Python's str word
// characters. It runs in linear time; backtracking is exponential in the
// comments.
bool starts_as_svg(std::string_view text);

}  // namespace tessam::views::svg
