// Recognising SVG text by its start: one pass over the text, no backtracking.
#include "tessam/views/svg_sniff.hpp"

#include <cstddef>

namespace tessam::views::svg {

namespace {

// A letter, digit or underscore, as Python's \w sees the latin-1 character.
bool word(unsigned char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || c == '_' || (c >= 'a' && c <= 'z') || c == 0xAA ||
           c == 0xB2 || c == 0xB3 || c == 0xB5 || c == 0xB9 || c == 0xBA || (c >= 0xBC && c <= 0xBE) ||
           (c >= 0xC0 && c != 0xD7 && c != 0xF7);
}

// `word` ends at `end`: the next character is none of a word's.
bool boundary(std::string_view text, std::size_t end) {
    return end >= text.size() || !word(static_cast<unsigned char>(text[end]));
}

bool at(std::string_view text, std::size_t i, std::string_view piece) {
    return text.substr(i, piece.size()) == piece;
}

// The root element starts at i.
bool root(std::string_view text, std::size_t i) {
    return (at(text, i, "<svg") && boundary(text, i + 4)) || (at(text, i, "<!DOCTYPE svg") && boundary(text, i + 13));
}

// Comments, each followed by text up to a "<", then the root, from `start`. A
// comment may end at any later "-->", so the root may stand at the start or at
// the "<" after any "-->"; further comments add no place.
bool comments_then_root(std::string_view text, std::size_t start) {
    if (root(text, start)) return true;
    if (!at(text, start, "<!--")) return false;
    bool closed = false;  // a "-->" since the last "<"
    for (std::size_t i = start + 4; i < text.size(); ++i) {
        if (text[i] == '<') {
            if (closed && root(text, i)) return true;
            closed = false;
        } else if (text[i] == '-' && at(text, i, "-->")) {
            closed = true;
        }
    }
    return false;
}

}  // namespace

bool starts_as_svg(std::string_view text) {
    if (comments_then_root(text, 0)) return true;
    // The XML declaration ends at its first ">"; text up to the next "<" is
    // skipped.
    if (!at(text, 0, "<?xml") || !boundary(text, 5)) return false;
    const std::size_t end = text.find('>', 5);
    if (end == std::string_view::npos) return false;
    const std::size_t next = text.find('<', end + 1);
    return next != std::string_view::npos && comments_then_root(text, next);
}

}  // namespace tessam::views::svg
