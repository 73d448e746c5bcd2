// Reading XML from outside: the streaming reader of support/xml_stream.hpp,
// with results handed to Python as ElementTree's.
#pragma once

#include <nanobind/nanobind.h>

#include "support/xml_stream.hpp"

#include <cstddef>
#include <string_view>

namespace tessam {

namespace nb = nanobind;

// The captured tree as `xml.etree.ElementTree` elements: tags, attributes in
// order, text and tails (None where there was none), children in order. Any
// depth: the walks here keep their own stack, never the C stack.
nb::object element_tree(const xml::Element& element);

// The same of a compact capture.
nb::object element_tree(const xml::CompactTree& tree);

// The other way: an ElementTree element (or anything with its `tag`, `attrib`,
// `text`, `tail` and iteration over its children) in the compact form, for the
// C++ that reads what an app or the interpreter's parser built. Values that
// are no text are taken as str() writes them. Any depth is read; a tree that
// holds one of its own ancestors, which no walk could finish, is the
// interpreter's RecursionError.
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

// Feeds the bytes of a binary stream (anything with `read(size)`) to a parser
// piece by piece, from where the stream stands, until the parser stops, fails
// or the stream ends; returns the parser's last status. As ElementTree's
// readers take a stream, a read that gives something false (no bytes, an
// empty text, None) ends it; one that gives another object that is no
// bytes-like object raises TypeError.
xml::StreamParser::Status feed_from_stream(xml::StreamParser& parser, nb::handle stream,
                                           std::size_t piece_size = 1 << 16,
                                           TextPieces text = TextPieces::refused);

// Feeds one whole document, as `ET.fromstring(document)` feeds its parser: a
// bytes-like object, or a str where `text` takes one. Anything else, None
// too, is the TypeError of the interpreter's parser.
xml::StreamParser::Status feed_document(xml::StreamParser& parser, nb::handle document,
                                        TextPieces text = TextPieces::refused);

}  // namespace tessam
