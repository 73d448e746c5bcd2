// Recognising SVG text by its start, in one linear scan. Plain C++, no Python.
#pragma once

#include <string_view>

namespace tessam::views::svg {

// Whether `text` (a latin-1 character per byte) starts as an SVG document. Case
// counts; nothing, not even white space, may come first. It accepts exactly
// what this pattern accepts at the start, with DOTALL and Python's str word
// characters:
//     (?:<\?xml\b[^>]*>[^<]*)?(?:<!--.*?-->[^<]*)*(?:<svg|<!DOCTYPE svg)\b
// It runs in linear time; backtracking is exponential in the comments.
bool starts_as_svg(std::string_view text);

}  // namespace tessam::views::svg
