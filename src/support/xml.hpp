// Reading XML from outside: the streaming reader of support/xml_stream.hpp,
// with results handed to Python as ElementTree's.
#pragma once

#include <nanobind/nanobind.h>

#include "support/xml_stream.hpp"

#include <cstddef>
#include <string_view>

namespace tessam {

namespace nb = nanobind;

// The captured tree as `xml.etree.ElementTree` elements: attributes and
// children in order, None for an absent text or tail.
nb::object element_tree(const xml::Element& element);

// The same of a compact capture.
nb::object element_tree(const xml::CompactTree& tree);

// The other way: an ElementTree element (or anything with `tag`, `attrib`,
// `text`, `tail` and children) in compact form. Non-text values are taken as
// str() writes them. Nesting counts against the recursion limit.
xml::CompactTree compact_from_tree(nb::handle element);

// `raise xml.etree.ElementTree.ParseError(message)` with its `code` and
// `position` (line, column), as the interpreter's parser raises it.
[[noreturn]] void raise_parse_error(const xml::ParseError& error);

// Adds every one-byte encoding the interpreter's codecs know (windows-1252,
// koi8-r, ...), as its XML parsers read. An unknown name is LookupError, a
// multi-byte codec ValueError "multi-byte encodings are not supported", both
// out of feed().
void read_interpreter_encodings(xml::StreamParser& parser);

// What feed_from_stream does with a piece that is a str.
enum class TextPieces {
    refused,  // TypeError, as for anything else that is no bytes-like object
    utf8,     // its UTF-8 is read, as the interpreter's expat parser takes a str: when the
              // first piece is a str, the document is read as UTF-8 whatever it declares
};

// Feeds a binary stream (`read(size)`) to a parser from where it stands, until
// the parser stops or fails or the stream ends; returns the last status. An
// empty read ends the stream; a read that is not bytes-like is TypeError.
xml::StreamParser::Status feed_from_stream(xml::StreamParser& parser, nb::handle stream,
                                           std::size_t piece_size = 1 << 16,
                                           TextPieces text = TextPieces::refused);

}  // namespace tessam
