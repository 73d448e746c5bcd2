// XML read from outside, handed to Python as ElementTree elements and errors.
#include "support/xml.hpp"

#include "support/errors.hpp"
#include "support/python.hpp"

#include <string>
#include <unordered_set>
#include <vector>

namespace tessam {

namespace {
nb::object etree() { return nb::module_::import_("xml.etree.ElementTree"); }

// The walks below keep the open elements on a stack of their own, never the C
// stack: a tree nests as deep as its document.

// An element made by `make`, appended to the open element it belongs in (the
// parent's `append` looked up once, at its first child).
struct OpenElement {
    nb::object made, append;
};

void append_to(OpenElement& parent, nb::handle child) {
    if (!parent.append.is_valid()) parent.append = parent.made.attr("append"_name);
    parent.append(child);
}

nb::object made_element(const xml::Element& element, nb::handle make) {
    nb::dict attributes;
    for (const auto& [name, value] : element.attributes) attributes[from_utf8(name)] = from_utf8(value);
    nb::object made = make(from_utf8(element.tag), attributes);
    if (element.has_text) made.attr("text") = from_utf8(element.text);
    if (element.has_tail) made.attr("tail") = from_utf8(element.tail);
    return made;
}

nb::object made_element(const xml::CompactTree& tree, xml::CompactTree::Node node, nb::handle make) {
    nb::dict attributes;
    tree.each_attribute(node, [&](const xml::Attribute& at) { attributes[from_utf8(at.name)] = from_utf8(at.value); });
    nb::object made = make(from_utf8(tree.tag(node)), attributes);
    if (tree.has_text(node)) made.attr("text") = from_utf8(tree.text(node));
    if (tree.has_tail(node)) made.attr("tail") = from_utf8(tree.tail(node));
    return made;
}
}  // namespace

nb::object element_tree(const xml::Element& root) {
    nb::object make = etree().attr("Element");
    struct Open : OpenElement {
        const xml::Element* element;
        std::size_t next;
    };
    nb::object top = made_element(root, make);
    std::vector<Open> open;
    if (!root.children.empty()) open.push_back({{top, {}}, &root, 0});
    while (!open.empty()) {
        Open& parent = open.back();
        if (parent.next == parent.element->children.size()) {
            open.pop_back();
            continue;
        }
        const xml::Element& child = parent.element->children[parent.next++];
        nb::object made = made_element(child, make);
        append_to(parent, made);
        if (!child.children.empty()) open.push_back({{std::move(made), {}}, &child, 0});
    }
    return top;
}

nb::object element_tree(const xml::CompactTree& tree) {
    if (tree.empty()) return nb::none();
    nb::object make = etree().attr("Element");
    struct Open : OpenElement {
        xml::CompactTree::Node end;
    };
    // The nodes in document order: each one's parent is the innermost open element.
    const xml::CompactTree::Node root = tree.root();
    nb::object top = made_element(tree, root, make);
    std::vector<Open> open;
    if (tree.has_children(root)) open.push_back({{top, {}}, tree.end(root)});
    for (xml::CompactTree::Node node = root + 1; node < tree.end(root); ++node) {
        while (open.back().end <= node) open.pop_back();
        nb::object made = made_element(tree, node, make);
        append_to(open.back(), made);
        if (tree.has_children(node)) open.push_back({{std::move(made), {}}, tree.end(node)});
    }
    return top;
}

void raise_parse_error(const xml::ParseError& error) {
    nb::object made = etree().attr("ParseError")(from_utf8(error.message));
    made.attr("code") = nb::int_(error.code);
    made.attr("position") = nb::make_tuple(nb::int_(error.line), nb::int_(error.column));
    raise_instance(made);
}

namespace {
// An element's start tag and text, into a builder: its tag, its attributes
// in their order, then its text, as ElementTree keeps them.
void replay_start(nb::handle from, xml::CompactBuilder& into, bool root) {
    const std::string tag = to_utf8(from.attr("tag"_name));
    std::vector<std::string> texts;
    std::vector<xml::Attribute> attributes;
    nb::object attrib = from.attr("attrib"_name);
    if (truthy(attrib)) {
        for (nb::handle item : attrib.attr("items")()) {
            auto [name, value] = unpack_pair(item);
            texts.push_back(to_utf8(name));
            texts.push_back(to_utf8(value));
        }
        for (std::size_t i = 0; i < texts.size(); i += 2) attributes.push_back({texts[i], texts[i + 1]});
    }
    if (root) into.begin(tag, attributes);
    else into.start_element(tag, attributes);
    if (nb::object text = from.attr("text"_name); !text.is_none()) into.characters(to_utf8(text));
}

// Beyond this depth each open element is remembered: a tree that holds one of
// its own ancestors (`e.append(e)`) would otherwise be walked without end.
constexpr std::size_t watched_depth = 64;
}  // namespace

// An ElementTree element's events, into a builder: each element's start and
// text, its children in the order its iteration gives them, its end and tail.
xml::CompactTree compact_from_tree(nb::handle element) {
    xml::CompactBuilder builder;
    struct Open {
        nb::object element, children;  // the element, for its tail, and the iterator over its children
    };
    std::vector<Open> open;
    std::unordered_set<PyObject*> ancestors;  // the open elements beyond the watched depth
    replay_start(element, builder, true);
    open.push_back({nb::borrow(element), nb::iter(element)});
    while (!open.empty()) {
        nb::object child = nb::steal(PyIter_Next(open.back().children.ptr()));
        if (child.is_valid()) {
            if (open.size() >= watched_depth && !ancestors.insert(child.ptr()).second)
                raise_error(PyExc_RecursionError, "maximum recursion depth exceeded while reading an element tree");
            replay_start(child, builder, false);
            nb::object children = nb::iter(child);
            open.push_back({std::move(child), std::move(children)});
            continue;
        }
        if (PyErr_Occurred()) throw nb::python_error();
        builder.end_element();
        nb::object done = std::move(open.back().element);
        open.pop_back();
        if (open.size() >= watched_depth) ancestors.erase(done.ptr());
        if (nb::object tail = done.attr("tail"_name); !tail.is_none()) builder.characters(to_utf8(tail));
    }
    return builder.take();
}

void read_interpreter_encodings(xml::StreamParser& parser) {
    parser.read_other_encodings([](std::string_view name, xml::StreamParser::ByteTable& table) {
        // As the interpreter's parsers: each byte on its own, U+FFFD if no character.
        char bytes[256];
        for (int i = 0; i < 256; ++i) bytes[i] = static_cast<char>(i);
        const std::string encoding(name);
        nb::object decoded = nb::steal(PyUnicode_Decode(bytes, 256, encoding.c_str(), "replace"));
        if (!decoded.is_valid()) throw nb::python_error();
        if (PyUnicode_GET_LENGTH(decoded.ptr()) != 256)
            raise_error(PyExc_ValueError, "multi-byte encodings are not supported");
        for (int i = 0; i < 256; ++i) {
            const Py_UCS4 point = PyUnicode_READ_CHAR(decoded.ptr(), i);
            table[static_cast<std::size_t>(i)] = point == 0xfffd ? -1 : static_cast<int>(point);
        }
        return true;
    });
}

namespace {

// One piece as the interpreter's XMLParser.feed() takes it: a str as its UTF-8
// (when `text` allows it), a bytes-like object as its bytes, anything else its
// TypeError.
xml::StreamParser::Status feed_piece(xml::StreamParser& parser, nb::handle piece, TextPieces text, bool last) {
    if (text == TextPieces::utf8 && PyUnicode_Check(piece.ptr())) {
        // The interpreter's UTF-8: a lone surrogate is a UnicodeEncodeError.
        Py_ssize_t length = 0;
        const char* data = PyUnicode_AsUTF8AndSize(piece.ptr(), &length);
        if (!data) throw nb::python_error();
        parser.set_encoding("UTF-8");
        std::string_view bytes(data, static_cast<std::size_t>(length));
        return parser.feed(bytes, last || bytes.empty());
    }
    if (!PyObject_CheckBuffer(piece.ptr()))
        raise_error(PyExc_TypeError, message("a bytes-like object is required, not '{}'", type_name_of(piece)));
    Py_buffer view;
    if (PyObject_GetBuffer(piece.ptr(), &view, PyBUF_SIMPLE) != 0) throw nb::python_error();
    // Released however feed() ends: a handler's error comes out of it.
    struct Release {
        Py_buffer& view;
        ~Release() { PyBuffer_Release(&view); }
    } release{view};
    std::string_view bytes(static_cast<const char*>(view.buf), static_cast<std::size_t>(view.len));
    return parser.feed(bytes, last || bytes.empty());
}

}  // namespace

xml::StreamParser::Status feed_from_stream(xml::StreamParser& parser, nb::handle stream, std::size_t piece_size,
                                           TextPieces text) {
    nb::object read = stream.attr("read");
    nb::int_ size(piece_size);
    for (;;) {
        nb::object piece = read(size);
        if (!truthy(piece)) return parser.feed({}, true);
        xml::StreamParser::Status status = feed_piece(parser, piece, text, false);
        if (status != xml::StreamParser::Status::more) return status;
    }
}

xml::StreamParser::Status feed_document(xml::StreamParser& parser, nb::handle document, TextPieces text) {
    return feed_piece(parser, document, text, true);
}

}  // namespace tessam
