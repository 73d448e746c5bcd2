// XML read from outside, handed to Python as ElementTree elements and errors.
#include "support/xml.hpp"

#include "support/errors.hpp"
#include "support/python.hpp"

namespace tessam {

namespace {
nb::object etree() { return nb::module_::import_("xml.etree.ElementTree"); }

// Builds the element, then its children depth first. `make` is the Element class, passed down so
// that it is looked up once for the whole tree.
nb::object build(const xml::Element& element, nb::handle make) {
    nb::dict attributes;
    for (const auto& [name, value] : element.attributes) attributes[from_utf8(name)] = from_utf8(value);
    nb::object made = make(from_utf8(element.tag), attributes);
    // Element starts with text and tail as None. Setting them only when the flag is on keeps
    // absent text apart from text that is present but empty.
    if (element.has_text) made.attr("text") = from_utf8(element.text);
    if (element.has_tail) made.attr("tail") = from_utf8(element.tail);
    if (!element.children.empty()) {
        nb::object append = made.attr("append");
        for (const xml::Element& child : element.children) append(build(child, make));
    }
    return made;
}
}  // namespace

// The builder bounds the depth of a tree, and so the recursion here.
nb::object element_tree(const xml::Element& element) { return build(element, etree().attr("Element")); }

namespace {
void take(nb::handle from, xml::Element& into) {
    // This tree comes from Python, so no builder has bounded its depth, and an element can even
    // contain itself. The guard is therefore taken at each level of the recursion.
    RecursionGuard guard(" while reading an element tree");
    into.tag = to_utf8(from.attr("tag"_name));
    nb::object attributes = from.attr("attrib"_name);
    if (truthy(attributes))
        for (nb::handle item : attributes.attr("items")()) {
            auto [name, value] = unpack_pair(item);
            into.attributes.emplace_back(to_utf8(name), to_utf8(value));
        }
    nb::object text = from.attr("text"_name), tail = from.attr("tail"_name);
    // The assignments inside the conditions are intended: each stores the flag and tests it. None
    // turns the flag off, while an empty string leaves it on, so build() can restore the same
    // difference.
    if ((into.has_text = !text.is_none())) into.text = to_utf8(text);
    if ((into.has_tail = !tail.is_none())) into.tail = to_utf8(tail);
    // The reference from emplace_back stays valid during the recursion, which adds only to the
    // child's own children; the next sibling is added after it returns.
    for (nb::handle child : nb::iter(from)) take(child, into.children.emplace_back());
}
}  // namespace

xml::Element element_from_tree(nb::handle element) {
    xml::Element made;
    take(element, made);
    return made;
}

void raise_parse_error(const xml::ParseError& error) {
    nb::object made = etree().attr("ParseError")(from_utf8(error.message));
    // ElementTree's ParseError carries its details as attributes, with position as a (line,
    // column) tuple. A document refused by the reader itself, as for an entity declaration, has
    // code 0.
    made.attr("code") = nb::int_(error.code);
    made.attr("position") = nb::make_tuple(nb::int_(error.line), nb::int_(error.column));
    raise_instance(made);
}

void read_interpreter_encodings(xml::StreamParser& parser) {
    // The callback runs inside feed(), for an encoding expat does not know. What it throws is held
    // back until expat has returned, and then comes out of feed().
    parser.read_other_encodings([](std::string_view name, xml::StreamParser::ByteTable& table) {
        // The table of the interpreter's parsers: each byte decoded on its own, U+FFFD where it is no character.
        char bytes[256];
        for (int i = 0; i < 256; ++i) bytes[i] = static_cast<char>(i);
        const std::string encoding(name);
        nb::object decoded = nb::steal(PyUnicode_Decode(bytes, 256, encoding.c_str(), "replace"));
        if (!decoded.is_valid()) throw nb::python_error();
        // Position i stands for byte i only if each byte gave one character. UTF-16, for example,
        // yields far fewer than 256 and is refused.
        if (PyUnicode_GET_LENGTH(decoded.ptr()) != 256)
            raise_error(PyExc_ValueError, "multi-byte encodings are not supported");
        for (int i = 0; i < 256; ++i) {
            const Py_UCS4 point = PyUnicode_READ_CHAR(decoded.ptr(), i);
            // expat reads -1 as a byte that is not valid. In windows-1252, byte 0x80 maps to
            // 0x20AC, while the undefined 0x81 decodes to U+FFFD and becomes -1.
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
            // The interpreter's own UTF-8 of it: a lone surrogate is its UnicodeEncodeError.
            Py_ssize_t length = 0;
            const char* data = PyUnicode_AsUTF8AndSize(piece.ptr(), &length);
            if (!data) throw nb::python_error();
            // The text is already decoded, so UTF-8 must override whatever encoding the document
            // declares. This takes effect before the first piece only; later calls return false
            // and change nothing.
            parser.set_encoding("UTF-8");
            std::string_view bytes(data, static_cast<std::size_t>(length));
            // An empty piece is the stream's end and is fed as the last one. The status is then no
            // longer `more`, which is what ends the loop.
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
            // Declared only after PyObject_GetBuffer has succeeded, so a view that was never
            // filled is not released.
            Py_buffer& view;
            ~Release() { PyBuffer_Release(&view); }
        } release{view};
        std::string_view bytes(static_cast<const char*>(view.buf), static_cast<std::size_t>(view.len));
        xml::StreamParser::Status status = parser.feed(bytes, bytes.empty());
        if (status != xml::StreamParser::Status::more) return status;
    }
}

}  // namespace tessam
