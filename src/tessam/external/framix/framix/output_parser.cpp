// OutputFileParser: result tables from the structural program's output XML. The document is scanned in plain
// C++ (output_core.hpp); only the table asked for becomes Python values, so memory is that of one table
// whatever the file's size.
#include "tessam/external/framix/framix/framix.hpp"
#include "tessam/external/framix/framix/output_core.hpp"
#include "support/xml.hpp"

namespace tessam::framix {

namespace {

using namespace nb::literals;
using output::Text;

// Connects the plain C++ table readers to Python. A call wraps the caller's stream in a search,
// feeds it through the XML parser, and lets a capture collect the table: ColumnsCapture for
// dictionaries of columns, ElementCapture for an element tree. Failures found by the readers come
// back as values and are raised here as Python exceptions. An element supplied by the caller takes
// a shorter path, replayed as events into a BlockReader. Searching starts where the stream stands,
// so a caller that wants the whole document must seek first.
Text optional_text(nb::handle value) { return value.is_none() ? Text() : Text(to_utf8(value)); }

// An empty value stays an empty string; only an absent one becomes None.
nb::object python_text(const Text& text) { return text ? nb::object(from_utf8(*text)) : nb::none(); }

// The candidate tables as ElementTree elements, made as the interpreter's tree builder makes them: tags and
// attribute names shared, text and tails None where absent.
class ElementCapture final : public output::Capture {
public:
    explicit ElementCapture(nb::handle etree) : maker_(etree, true) {}

    void start(std::string_view name, std::span<const xml::Attribute> attributes, bool) override {
        // Text collected so far belongs before this element, so it must be stored before the new
        // element becomes the last child.
        flush();
        for (const xml::Attribute& attribute : attributes) maker_.attribute(attribute.name, attribute.value);
        // The outermost candidate becomes a root. Anything inside it, nested candidates included,
        // is attached to its parent, so they all share one tree.
        if (open_.empty()) {
            open_.push_back({maker_.element(name), nb::object()});
        } else {
            Open& parent = open_.back();
            parent.last_child = maker_.sub_element(parent.element, name);
            open_.push_back({parent.last_child, nb::object()});
        }
    }

    void end(bool, bool answer) override {
        flush();
        // The answer may be an inner element of the tree. Holding its own reference keeps it alive
        // once open_ is popped.
        if (answer) answer_ = open_.back().element;
        open_.pop_back();
    }

    void characters(std::string_view text) override {
        // Text may arrive in several pieces, so it is joined here and stored once, at the next
        // start or end.
        pending_.append(text);
        has_pending_ = true;
    }

    nb::object answer() const { return answer_; }

private:
    struct Open {
        nb::object element;
        nb::object last_child;
    };

    // Text before an element's first child is its text; after a child, that child's tail.
    void flush() {
        if (!has_pending_) return;
        // An element is open whenever text is pending: the search passes on characters only inside
        // a candidate, and end flushes before it pops.
        Open& top = open_.back();
        if (top.last_child.is_valid()) maker_.set_tail(top.last_child, pending_);
        else maker_.set_text(top.element, pending_);
        pending_.clear();
        has_pending_ = false;
    }

    ElementMaker maker_;
    std::vector<Open> open_;
    std::string pending_;
    bool has_pending_ = false;
    nb::object answer_;
};

// The search over the stream from where it stands. A document that is not well-formed up to the table's end
// raises the interpreter's ParseError; no such table raises FramixParsingError. A text stream is read as the
// interpreter's parser reads its pieces, as UTF-8.
void find_table(const Args& a, output::Capture& capture) {
    nb::handle table_name = a["table_name"], parent = a["parent"];
    output::TableSearch search({optional_text(table_name), optional_text(parent)}, capture);
    xml::StreamParser parser(search);
    // Reads in pieces of 65536. A parse failure is raised before the search result is looked at,
    // so malformed input is not reported as a missing table.
    if (feed_from_stream(parser, a["file"], 1 << 16, TextPieces::utf8) == xml::StreamParser::Status::failed)
        raise_parse_error(parser.error());
    if (search.found()) return;
    // An empty parent counts as not given, as it does in TableSearch, so the message names a
    // parent only when one was used.
    if (truthy(parent))
        raise_error(a.global("FramixParsingError"),
                    message("Cannot find table '{}' in output XML for parent '{}'", table_name, parent));
    raise_error(a.global("FramixParsingError"), message("Cannot find table '{}' in output XML", table_name));
}

// The cases have no break: they rely on raise_error not returning. table_name may be a null handle
// when the caller has only an element; a lone BlockReader never reports no_results, so that
// message always has a name to show.
[[noreturn]] void raise_failure(const Args& a, const output::Failure& failure, nb::handle table_name) {
    nb::object error = a.global("FramixParsingError");
    switch (failure.kind) {
        case output::Failure::no_results:
            raise_error(error, message("No results were found in XML table '{}'.", table_name));
        case output::Failure::no_headers:
            raise_error(error, "No result headers were found in the provided XML table.");
        default:
            if (table_name.is_valid())
                raise_error(error, message("Row cell '{}' has no matching header in XML table '{}'.",
                                           from_utf8(failure.key), table_name));
            raise_error(error, message("Row cell '{}' has no matching header in the provided XML table.",
                                       from_utf8(failure.key)));
    }
}

// Titles are unique in Columns, so no entry overwrites another. A header cell without a title
// gives the key None, and a cell without a value gives None in the list.
nb::dict python_columns(const output::Columns& columns) {
    nb::dict made;
    for (std::size_t i = 0; i < columns.titles.size(); ++i) {
        const std::vector<Text>& values = columns.values[i];
        nb::list list;
        for (const Text& value : values) list.append(python_text(value));
        made[python_text(columns.titles[i])] = list;
    }
    return made;
}

// An element from the caller goes through the same conversion as a table's blocks read from a file: its
// events are told again, down to the row cells.
void replay(output::BlockReader& reader, nb::handle element, int depth) {
    // The attributes are views into these strings. All strings must be in place before the first
    // view is made, since a growing vector would move them and leave the views dangling.
    std::vector<std::pair<std::string, std::string>> texts;
    for (nb::handle item : element.attr("attrib"_name).attr("items"_name)()) {
        auto [name, value] = unpack_pair(item);
        std::string name_text = to_utf8(name);
        texts.emplace_back(std::move(name_text), to_utf8(value));
    }
    std::vector<xml::Attribute> attributes;
    for (const auto& [name, value] : texts) attributes.push_back({name, value});
    reader.start(to_utf8(element.attr("tag"_name)), attributes);
    // Depth 1 is the block, 2 a header or row, 3 a cell. BlockReader ignores anything deeper, so
    // the recursion stops there.
    if (depth < 3)
        for (nb::handle child : element) replay(reader, child, depth + 1);
    reader.end();
}

nb::object parser_get_result(const Args& a) {
    nb::handle file = a["file"];
    nb::object position = file.attr("tell"_name)();
    // The position is put back by the wrapper if anything in the body throws, and by the explicit
    // seek at the end if nothing does.
    return restoring_on_failure(file, position, [&] {
        // Makes the result independent of where the caller left the stream, so several tables can
        // be read in turn from one open file.
        file.attr("seek"_name)(0);
        output::ColumnsCapture capture;
        find_table(a, capture);
        output::Failure failure;
        // take_answer cannot be null here: find_table returns normally only after the search has
        // found the table, and by then the capture has stored its reader.
        std::vector<output::Block> blocks = capture.take_answer()->take(failure);
        // Checked before any column becomes a Python value, so a table that fails to convert never
        // yields a partial result.
        if (failure.kind != output::Failure::none) raise_failure(a, failure, a["table_name"]);
        nb::dict result;
        for (const output::Block& block : blocks) result[from_utf8(block.name)] = python_columns(block.columns);
        file.attr("seek"_name)(position);
        return nb::object(result);
    });
}

}  // namespace

void declare_output_parser(ModuleBody& body) {
    ClassStatement cls(body, "OutputFileParser");
    cls.doc(
        "\n"
        "    Reads results from the structural program's output file (.xml).\n"
        "\n"
        "    Example::\n"
        "\n"
        "        analysis = FramixAnalysis(input_file, xml_def_file, framix_model)\n"
        "        analysis.execute(timeout=300)\n"
        "        output_file = analysis.get_xml_output_file()\n"
        "        reactions = OutputFileParser.get_result(output_file, \"Reactions\")\n"
        "        internal_forces = OutputFileParser.get_result(output_file, \"2D internal forces\")\n"
        "\n"
        "    With the output file as a File (``get_xml_output_file(as_file=True)``), read from its byte stream::\n"
        "\n"
        "        with output_file.open_binary() as f:\n"
        "            reactions = OutputFileParser.get_result(f, \"Reactions\")\n"
        "            internal_forces = OutputFileParser.get_result(f, \"2D internal forces\")\n"
        "    ");
    nb::dict ns;
    // Maps the prefix "framix" to the namespace, the form ElementTree's find methods accept for
    // prefixed names.
    ns["framix"] = from_utf8(output::program_namespace);
    cls.attribute("_NS", ns);
    cls.class_method("get_result", "(cls, file: BinaryIO, table_name: str, *, parent: str = None) -> Dict[str, dict]",
                     "Reads one result table of the output file, from the file's start.\n"
                     "\n"
                     "        :param file: the output file (.xml) as a byte stream; it is put back where it was.\n"
                     "        :param table_name: the table's name, e.g. 'Result classes - UGT'.\n"
                     "        :param parent: the name of the table after which the table is read, e.g. a result "
                     "class, where the output document's indenting gives several tables the same name.\n"
                     "        :returns: each result block's name mapped to its columns: column title to the list of "
                     "values, one per row.\n"
                     "        ",
                     parser_get_result);
    // The table as an element tree, read from where the stream stands.
    cls.class_method("_get_table_element", "(cls, file: BinaryIO, table_name: str, parent: str = None) -> ET.Element",
                     [](const Args& a) {
                         nb::handle file = a["file"];
                         nb::object position = file.attr("tell"_name)();
                         // Unlike get_result, this neither seeks to the start nor goes back after
                         // success; the earlier position is restored only on failure.
                         return restoring_on_failure(file, position, [&] {
                             ElementCapture capture(a.global("ET"));
                             find_table(a, capture);
                             return capture.answer();
                         });
                     });
    cls.class_method("_result_element_to_dict", "(cls, element: ET.Element) -> Dict[str, list]", [](const Args& a) {
        output::BlockReader reader;
        // The element passed in is a block, not a table, so it is replayed from depth 1.
        replay(reader, a["element"], 1);
        output::Failure failure;
        output::Columns columns = reader.take(failure);
        // There is no table name to report here, so a null handle selects the wording without one.
        if (failure.kind != output::Failure::none) raise_failure(a, failure, nb::handle());
        return python_columns(columns);
    });
    cls.static_method("_tag_without_ns", "(elem: ET.Element) -> str", [](const Args& a) -> nb::object {
        // "{urn:framix:xml}obj" gives "obj". A tag without a brace comes back whole, because
        // rpartition then puts the entire string in its last part.
        return a["elem"].attr("tag"_name).attr("rpartition"_name)("}")[2];
    });
    cls.finish();
}

}  // namespace tessam::framix
