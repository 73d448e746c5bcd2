// get_dynamo_result: one output node's value from Dynamo's output XML, read as
// a stream by a plain C++ scan that stops at the first matching "Node". Only
// that value becomes a str. The document may come from anywhere: entity
// declarations are refused and nothing is fetched.
#include "tessam/external/dynamo/dynamo.hpp"

#include "support/xml.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace tessam::dynamo {

namespace {

// Whether a node's guid, its hyphens removed, is the id.
bool same_id(std::string_view guid, std::string_view id) {
    std::size_t k = 0;
    for (char c : guid) {
        if (c == '-') continue;
        if (k == id.size() || id[k] != c) return false;
        ++k;
    }
    return k == id.size();
}

// How the scan ended.
enum class Outcome {
    unfinished,     // no node matched (yet)
    found,          // the matching node's first output0 has a value
    no_value,       // ... has none
    no_output0,     // the matching node has no direct output0
    no_guid,        // a node examined before the match has no guid
};

class Scan final : public xml::Handler {
public:
    // Without an id (None) no node matches; every node is still examined.
    explicit Scan(std::optional<std::string> id) : id_(std::move(id)) {}

    Outcome outcome = Outcome::unfinished;
    std::string value;  // when found

    void start_element(std::string_view name, std::span<const xml::Attribute> attributes) override {
        // The match is the parent when it is the innermost open element.
        if (deciding_.level == open_ && deciding_.kind == Kind::match && !deciding_.has_output0 && name == "output0") {
            deciding_.has_output0 = true;
            if (const std::string_view* found = xml::find_attribute(attributes, "value"))
                deciding_.value.emplace(*found);
        }
        ++open_;
        if (name != "Node") return;
        const std::string_view* guid = xml::find_attribute(attributes, "guid");
        if (!guid) deciding_ = {open_, Kind::no_guid, false, std::nullopt};
        else if (id_ && same_id(*guid, *id_)) deciding_ = {open_, Kind::match, false, std::nullopt};
    }

    // A child ends before its parent: nodes are examined in the order their
    // ends are read.
    void end_element(std::string_view) override {
        if (open_ == 0) return;  // expat pairs every end with a start
        if (deciding_.level == open_--) {
            switch (deciding_.kind) {
                case Kind::none: return;
                case Kind::no_guid: return finish(Outcome::no_guid);
                case Kind::match:
                    if (!deciding_.has_output0) return finish(Outcome::no_output0);
                    if (!deciding_.value) return finish(Outcome::no_value);
                    value = std::move(*deciding_.value);
                    return finish(Outcome::found);
            }
        }
    }

    void characters(std::string_view) override {}

private:
    // Nothing after the end of the node that decides is read.
    void finish(Outcome how) {
        outcome = how;
        stop();
    }

    // Of the nodes, only a match and one without a guid decide the scan, when
    // they end. Open levels cost nothing but their count: the deciding node
    // is the innermost open one of these, as the scan ends with it, and
    // whatever is open around it can decide nothing.
    enum class Kind : std::uint8_t { none, match, no_guid };
    struct Deciding {
        std::size_t level = 0;             // its depth, the root's 1
        Kind kind = Kind::none;
        bool has_output0 = false;          // a match's first direct output0 was read,
        std::optional<std::string> value;  // with this value
    };

    std::optional<std::string> id_;
    std::size_t open_ = 0;  // the open elements
    Deciding deciding_;
};

nb::object get_dynamo_result(const Args& a) {
    nb::handle file = a["file"], id = a["id_"];
    nb::object position = file.attr("tell"_name)();
    file.attr("seek"_name)(0);

    Scan scan(id.is_none() ? std::nullopt : std::optional<std::string>(to_utf8(id)));
    xml::StreamParser parser(scan);
    // Read as the interpreter's own expat parser reads: any single-byte encoding its codecs know, and a text
    // stream's pieces as UTF-8.
    read_interpreter_encodings(parser);
    if (feed_from_stream(parser, file, 64 * 1024, TextPieces::utf8) == xml::StreamParser::Status::failed)
        raise_parse_error(parser.error());

    switch (scan.outcome) {
        case Outcome::found: break;
        case Outcome::no_guid: raise_missing_attribute(nb::none(), "replace");
        case Outcome::no_output0: raise_missing_attribute(nb::none(), "get");
        case Outcome::unfinished:
        case Outcome::no_value: raise_error(PyExc_ValueError, message("Could not find output Node with id '{}'", id));
    }
    nb::str value = from_utf8(scan.value);
    file.attr("seek"_name)(position);
    return value;
}

}  // namespace

void declare_output(ModuleBody& body) {
    body.def("get_dynamo_result", "(file: BinaryIO, id_: str) -> str",
             "The value of the output node with the id `id_`, read from Dynamo's output XML.\n"
             "\n"
             "The stream is read from its start; a File is passed opened:\n"
             "\n"
             "    with output_file.open_binary() as stream:\n"
             "        value = get_dynamo_result(stream, dynamo_file.get_node_id(\"Total area\"))\n"
             "\n"
             ":param file: the output XML as a byte stream; it is left where it stood.\n"
             ":param id_: the node's id, as DynamoFile.get_node_id gives it.\n"
             ":returns: the value of the node's first output, as text.\n",
             get_dynamo_result);
}

}  // namespace tessam::dynamo
