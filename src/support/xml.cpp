// XML read from outside, handed to Python as ElementTree elements and errors.
#include "support/xml.hpp"

#include "support/errors.hpp"
#include "support/python.hpp"

#include <string>
#include <vector>

namespace tessam {

namespace {
nb::object etree() { return nb::module_::import_("xml.etree.ElementTree"); }

nb::object build(const xml::Element& element, nb::handle make) {
    nb::dict attributes;
    for (const auto& [name, value] : element.attributes) attributes[from_utf8(name)] = from_utf8(value);
    nb::object made = make(from_utf8(element.tag), attributes);
    if (element.has_text) made.attr("text") = from_utf8(element.text);
    if (element.has_tail) made.attr("tail") = from_utf8(element.tail);
    if (!element.children.empty()) {
        nb::object append = made.attr("append");
        for (const xml::Element& child : element.children) append(build(child, make));
    }
    return made;
}

nb::object build(const xml::CompactTree& tree, xml::CompactTree::Node node, nb::handle make) {
    RecursionGuard guard(" while building an element tree");
    nb::dict attributes;
    tree.each_attribute(node, [&](const xml::Attribute& at) { attributes[from_utf8(at.name)] = from_utf8(at.value); });
    nb::object made = make(from_utf8(tree.tag(node)), attributes);
    if (tree.has_text(node)) made.attr("text") = from_utf8(tree.text(node));
    if (tree.has_tail(node)) made.attr("tail") = from_utf8(tree.tail(node));
    if (tree.has_children(node)) {
        nb::object append = made.attr("append");
        for (xml::CompactTree::Node child : tree.children(node)) append(build(tree, child, make));
    }
    return made;
}
}  // namespace

// The builder bounds the depth of a tree, and so the recursion here.
nb::object element_tree(const xml::Element& element) { return build(element, etree().attr("Element")); }

nb::object element_tree(const xml::CompactTree& tree) {
    if (tree.empty()) return nb::none();
    return build(tree, tree.root(), etree().attr("Element"));
}

void raise_parse_error(const xml::ParseError& error) {
    nb::object made = etree().attr("ParseError")(from_utf8(error.message));
    made.attr("code") = nb::int_(error.code);
    made.attr("position") = nb::make_tuple(nb::int_(error.line), nb::int_(error.column));
    raise_instance(made);
}

namespace {
// An ElementTree element's events, into a builder.
void replay(nb::handle from, xml::CompactBuilder& into, bool root) {
    RecursionGuard guard(" while reading an element tree");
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
    else (void)into.start_element(tag, attributes);  // a builder without a depth bound
    if (nb::object text = from.attr("text"_name); !text.is_none()) into.characters(to_utf8(text));
    for (nb::handle child : nb::iter(from)) replay(child, into, false);
    into.end_element();
    if (nb::object tail = from.attr("tail"_name); !tail.is_none()) into.characters(to_utf8(tail));
}
}  // namespace

xml::CompactTree compact_from_tree(nb::handle element) {
    xml::CompactBuilder builder(static_cast<std::size_t>(-1));
    replay(element, builder, true);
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

xml::StreamParser::Status feed_from_stream(xml::StreamParser& parser, nb::handle stream, std::size_t piece_size,
                                           TextPieces text) {
    nb::object read = stream.attr("read");
    nb::int_ size(piece_size);
    for (;;) {
        nb::object piece = read(size);
        if (text == TextPieces::utf8 && PyUnicode_Check(piece.ptr())) {
            // The interpreter's UTF-8: a lone surrogate is a UnicodeEncodeError.
            Py_ssize_t length = 0;
            const char* data = PyUnicode_AsUTF8AndSize(piece.ptr(), &length);
            if (!data) throw nb::python_error();
            parser.set_encoding("UTF-8");
            std::string_view bytes(data, static_cast<std::size_t>(length));
            xml::StreamParser::Status status = parser.feed(bytes, bytes.empty());
            if (status != xml::StreamParser::Status::more) return status;
            continue;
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
        xml::StreamParser::Status status = parser.feed(bytes, bytes.empty());
        if (status != xml::StreamParser::Status::more) return status;
    }
}

}  // namespace tessam
