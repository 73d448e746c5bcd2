// Recognising SVG text by its start, in one linear scan. Plain C++, no Python.
#pragma once

#include <string_view>

namespace tessam::views::svg {

// Whether `text`, each byte one character as latin-1 decodes it, starts as an
// SVG document: from its very first character, an optional XML declaration
// ("<?xml" ending at a word boundary, up to the first ">") and the text after
// it up to a "<", then any number of comments ("<!--" ... "-->") each followed
// by text up to a "<", then "<svg" or "<!DOCTYPE svg" ending at a word
// boundary. Case counts; nothing, not even white space, may come first.
//
// It accepts exactly what the pattern
//     (?:<\?xml\b[^>]*>[^<]*)?(?:<!--.*?-->[^<]*)*(?:<svg|<!DOCTYPE svg)\b
// matched at the start with DOTALL accepts (word characters as Python's str
// patterns know them), in time linear in the length of the text, where a
// backtracking match takes time exponential in the number of comments.
bool starts_as_svg(std::string_view text);

}  // namespace tessam::views::svg
