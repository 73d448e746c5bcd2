// Reading XML from outside: the streaming reader of support/xml_stream.hpp,
// with results handed to Python as ElementTree's.
#pragma once

#include <nanobind/nanobind.h>

#include "support/python.hpp"
#include "support/xml_stream.hpp"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessam {

namespace nb = nanobind;

// Makes ElementTree elements one at a time, as the interpreter's own parser
// does: one str per distinct tag and attribute name for the maker's life, the
// attributes in their order, text and tail set only where there is one.
// `Element` (and, for `sub_element`, `SubElement`) are read from `etree` when
// the maker is made. Where they are the interpreter's accelerated ones, the
// elements are made, given their values and appended by the type's own slots,
// without argument tuples or attribute lookups; where an app put its own in
// place, they are called as `Element(tag, attrib)`, `SubElement(parent, tag,
// attrib)`, `element.text = ...` and so on, a fresh attrib dict each time.
// While they are the accelerator's, the maker pauses the collector for its
// life (a large tree of new elements, none garbage yet): app code called
// meanwhile goes through run_app_code, as feed_from_stream calls a stream's
// read.
class ElementMaker {
public:
    explicit ElementMaker(nb::handle etree, bool sub_elements = false);

    // An attribute of the next element made, in order.
    void attribute(std::string_view name, std::string_view value);
    // `Element(tag, attrib)` with the attributes given since the last element.
    nb::object element(std::string_view tag);
    // `SubElement(parent, tag, attrib)`, of a parent this maker made.
    nb::object sub_element(nb::handle parent, std::string_view tag);
    // `element.text = text` and `element.tail = text`.
    void set_text(nb::handle element, std::string_view text);
    void set_tail(nb::handle element, std::string_view text);

    // Whether the elements are the accelerator's own, made by its slots: then
    // `append` is its own append, which no app can replace. Never where the
    // short roads are off.
    bool direct() const noexcept { return slots_ != nullptr; }
    // `parent.append(child)` of a parent made while direct().
    void append(nb::handle parent, nb::handle child);

    // The shared str of a tag or attribute name; a fresh str of a text.
    nb::object name(std::string_view name);
    static nb::object text(std::string_view text);

    struct Slots;

private:
    nb::object attributes();  // the pending attributes' dict, given away
    void grow_names();

    struct NameSlot {
        std::uint64_t hash = 0;
        std::string bytes;
        nb::object name;
    };
    nb::object element_, sub_element_;
    const Slots* slots_ = nullptr;
    nb::object pending_;  // the dict of the next element's attributes, if any
    std::vector<NameSlot> names_;  // open addressing, a power of two in size
    std::size_t name_count_ = 0;
    std::optional<PausedCollection> paused_;
};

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
// interpreter's RecursionError. Rules that read no attribute leave them out:
// `attrib` is then never asked (which would give every element a dict).
enum class Attributes { kept, left_out };
xml::CompactTree compact_from_tree(nb::handle element, Attributes attributes = Attributes::kept);

// `element.tag`, `element.text`: the accelerator's own getters where the
// element is its own Element (no app's subclass), else the attribute read.
nb::object element_tag(nb::handle element);
nb::object element_text(nb::handle element);

// `for child in element`, one child at a time: the accelerator's Element by
// index up to its length, as the interpreter iterates it, anything else
// through its iterator.
class ElementChildren {
public:
    explicit ElementChildren(nb::handle element);
    nb::object next();  // null at the end

private:
    nb::object element_, iterator_;
    Py_ssize_t at_ = 0;
};

// `element.tail`, as element_text reads it.
nb::object element_tail(nb::handle element);

// Whether the element and all below it are the accelerator's own Elements (no
// app's subclass, nothing else), told without running app code: then
// element_tag, element_text, element_tail, ElementChildren and find_child run
// none on any of them. False where the road is off, and for a tree that holds
// one of its own ancestors.
bool only_own_elements(nb::handle element);

// compact_from_tree through the accelerator's own reads alone: empty where an
// element is not its own or a tag, text, tail or attribute no str, the cases
// where compact_from_tree would run app code or read more than it.
std::optional<xml::CompactTree> own_compact(nb::handle element, Attributes attributes);

// `element.find(tag)` for a plain tag name (no path or namespace characters):
// the accelerator's own search where the element is its own Element and every
// tag it compares is a str, else the element's `find`.
nb::object find_child(nb::handle element, nb::handle tag);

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
// bytes-like object raises TypeError. Each read is the app's code
// (run_app_code): inside a pause it finds the collector as the app has it.
xml::StreamParser::Status feed_from_stream(xml::StreamParser& parser, nb::handle stream,
                                           std::size_t piece_size = 1 << 16,
                                           TextPieces text = TextPieces::refused);

// Feeds one whole document, as `ET.fromstring(document)` feeds its parser: a
// bytes-like object, or a str where `text` takes one. Anything else, None
// too, is the TypeError of the interpreter's parser.
xml::StreamParser::Status feed_document(xml::StreamParser& parser, nb::handle document,
                                        TextPieces text = TextPieces::refused);

}  // namespace tessam
