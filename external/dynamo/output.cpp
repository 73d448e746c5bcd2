// get_dynamo_result: the value of one output node read from Dynamo's output
// XML. The interpreter's expat parser reads the stream chunk by chunk; its
// handlers keep only the elements still open, examine each "Node" as it ends
// and stop the parser at the first that matches. The document may come from
// anywhere, so entity declarations are refused and nothing is ever fetched.
#include "external/dynamo/dynamo.hpp"

#include <cstring>
#include <string_view>
#include <vector>

namespace tessam::dynamo {

namespace {

using namespace nb::literals;

constexpr std::size_t chunk_size = 64 * 1024;

// Whether a str is exactly the ASCII text.
bool is_text(nb::handle value, std::string_view text) {
    const TextView view = text_view(value);
    return view.width == 1 && view.size == text.size() && std::memcmp(view.data, text.data(), text.size()) == 0;
}

// Whether a node's guid, its hyphens removed, is the id.
bool same_id(nb::handle guid, nb::handle id) {
    const TextView g = text_view(guid), i = text_view(id);
    return g.visit([&](auto guid_points) {
        return i.visit([&](auto id_points) {
            std::size_t k = 0;
            for (auto c : guid_points) {
                if (c == '-') continue;
                if (k == id_points.size() || id_points[k] != c) return false;
                ++k;
            }
            return k == id_points.size();
        });
    });
}

// The value of an attribute in the parser's ordered list of names and values, or a null object.
nb::object attribute(nb::handle attributes, std::string_view name) {
    nb::list list = nb::borrow<nb::list>(attributes);
    const std::size_t size = list.size();
    for (std::size_t i = 0; i + 1 < size; i += 2)
        if (is_text(list[i], name)) return list[i + 1];
    return nb::object();
}

// What the scan knows of the elements that are open, innermost last.
struct Open {
    bool node = false;          // a "Node": its guid and its first direct "output0" matter
    bool has_output0 = false;
    nb::object guid, value;     // null where the attribute is missing
};

struct Scan {
    nb::handle id;
    std::vector<Open> open;
    bool matched = false;
    nb::object value;

    void start(nb::handle name, nb::handle attributes) {
        if (!nb::isinstance<nb::list>(attributes)) raise_error(PyExc_TypeError, "attributes must come as a list");
        if (!open.empty() && open.back().node && !open.back().has_output0 && is_text(name, "output0")) {
            open.back().has_output0 = true;
            open.back().value = attribute(attributes, "value");
        }
        Open element;
        if (is_text(name, "Node")) {
            element.node = true;
            element.guid = attribute(attributes, "guid");
        }
        open.push_back(std::move(element));
    }

    void end() {
        if (open.empty()) return;  // the parser pairs every end with a start; nothing relies on it here
        const Open element = std::move(open.back());
        open.pop_back();
        if (!element.node) return;
        if (!element.guid.is_valid()) raise_error(PyExc_AttributeError, "'NoneType' object has no attribute 'replace'");
        if (id.is_none() || !same_id(element.guid, id)) return;
        if (!element.has_output0) raise_error(PyExc_AttributeError, "'NoneType' object has no attribute 'get'");
        matched = true;
        value = element.value;
        raise_error(PyExc_StopIteration);  // stops the parser: nothing after the match is read
    }
};

// The handlers hold the scan of one call: they are taken off the parser when it ends.
class Handlers {
public:
    Handlers(nb::handle parser, Scan& scan, nb::handle parse_error) : parser_(parser) {
        nb::setattr(parser, "ordered_attributes", nb::bool_(true));
        nb::setattr(parser, "StartElementHandler", nb::cpp_function([&scan](nb::handle name, nb::handle attributes) {
                        scan.start(name, attributes);
                    }));
        nb::setattr(parser, "EndElementHandler", nb::cpp_function([&scan](nb::handle) { scan.end(); }));
        nb::setattr(parser, "EntityDeclHandler", nb::cpp_function([parser, parse_error](nb::args) {
                        refuse(parser, parse_error, "entity declarations are not accepted");
                    }));
    }
    ~Handlers() {
        try {
            for (const char* name : {"StartElementHandler", "EndElementHandler", "EntityDeclHandler"})
                nb::setattr(parser_, name, nb::none());
        } catch (...) {
            // The parser is dropped with the call all the same.
        }
    }
    Handlers(const Handlers&) = delete;
    Handlers& operator=(const Handlers&) = delete;

    // A parse error at the parser's position, as the XML parser reports its own; it has no code of the parser's.
    [[noreturn]] static void refuse(nb::handle parser, nb::handle parse_error, const char* what) {
        nb::object line = parser.attr("CurrentLineNumber"), column = parser.attr("CurrentColumnNumber");
        nb::object error = parse_error(message("{}: line {}, column {}", what, line, column));
        nb::setattr(error, "code", nb::none());
        nb::setattr(error, "position", nb::make_tuple(line, column));
        raise_instance(error);
    }

private:
    nb::handle parser_;
};

nb::object get_dynamo_result(const Args& a) {
    nb::handle file = a["file"], id = a["id_"];
    nb::object position = file.attr("tell")();
    file.attr("seek")(0);

    nb::object expat = a.global("expat");
    nb::object parse_error = a.global("ET").attr("ParseError");
    nb::object parser = expat.attr("ParserCreate")("namespace_separator"_a = "}");
    Scan scan;
    scan.id = id;
    try {
        Handlers handlers(parser, scan, parse_error);
        nb::object parse = parser.attr("Parse");
        for (bool last = false; !last;) {
            nb::object chunk = file.attr("read")(chunk_size);
            last = !truthy(chunk);
            parse(chunk, last);
        }
    } catch (nb::python_error& e) {
        if (!scan.matched) {
            if (!e.matches(expat.attr("ExpatError"))) throw;
            // Reported as the element tree's parse error, with its code and position.
            nb::object error = parse_error(nb::str(e.value()));
            nb::setattr(error, "code", e.value().attr("code"));
            nb::setattr(error, "position", nb::make_tuple(e.value().attr("lineno"), e.value().attr("offset")));
            raise_from_none(error);
        }
    }
    if (!scan.matched || !scan.value.is_valid())
        raise_error(PyExc_ValueError, message("Could not find output Node with id '{}'", id));
    file.attr("seek")(position);
    return scan.value;
}

}  // namespace

void declare_output(ModuleBody& body) {
    body.def("get_dynamo_result", "(file: BinaryIO, id_: str) -> str", get_dynamo_result,
             "The value of the output node with the id `id_`, read from Dynamo's output XML.\n"
             "\n"
             "The stream is read from its start; a File is passed opened:\n"
             "\n"
             "    with output_file.open_binary() as stream:\n"
             "        value = get_dynamo_result(stream, dynamo_file.get_node_id(\"Total area\"))\n"
             "\n"
             ":param file: the output XML as a byte stream; it is left where it stood.\n"
             ":param id_: the node's id, as DynamoFile.get_node_id gives it.\n"
             ":returns: the value of the node's first output, as text.\n");
}

}  // namespace tessam::dynamo
