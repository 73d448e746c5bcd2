// The readers of the section-check program's result XML: streaming, one
// section at a time, and whole-tree, by section id. Both hand a section to the
// same SectionResult, whose checks run in C++ (check_rules.cpp).
#include "tessam/external/sectura/sectura/check_rules.hpp"
#include "tessam/external/sectura/sectura/sectura.hpp"
#include "support/xml.hpp"
#include "support/text.hpp"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace tessam::sectura {

namespace {

using namespace nb::literals;
using Status = xml::StreamParser::Status;

constexpr std::string_view section_tag = "SectionConcreteCheckResult";

// A section captured by the streaming reader reaches its SectionResult as a
// capsule of this name, which owns the compact tree.
constexpr const char* section_capsule = "tessam.external.sectura.section";

xml::CompactTree* captured(nb::handle element) {
    if (!nb::isinstance<nb::capsule>(element)) return nullptr;
    auto capsule = nb::borrow<nb::capsule>(element);
    // The name compared as the pointer it is: only hold()'s capsules carry this
    // very one.
    return capsule.name() == section_capsule ? static_cast<xml::CompactTree*>(capsule.data()) : nullptr;
}

nb::capsule hold(std::unique_ptr<xml::CompactTree> section) {
    nb::capsule held(section.get(), section_capsule,
                     [](void* tree) noexcept { delete static_cast<xml::CompactTree*>(tree); });
    section.release();
    return held;
}

// The section's rules, run on the captured tree itself or on the compact form
// of an ElementTree element.
template <class Rules>
nb::object on_section(nb::handle self, Rules&& rules) {
    nb::object element = get_own(self, "_element"_name);
    PausedCollection paused;  // the results are new containers only
    // The tree is the capsule's, which `element` holds for the call, and the
    // rules read it without running any app code that could replace it.
    if (const xml::CompactTree* section = captured(element)) return rules(*section);
    return rules(compact_from_tree(element, Attributes::left_out));  // the rules read none
}

// What both readers say when no section has the id asked for.
nb::str missing_section(nb::handle id) {
    return message("section with id '{}' is not available in the result file.", id);
}

// Captures each section element whole and pauses the parse at its end tag. A
// nested section is handed out too, at its end tag; the outer one keeps it as
// the emptied element.
class SectionCapture final : public xml::Handler {
public:
    std::unique_ptr<xml::CompactTree> ready;

    void start_element(std::string_view name, std::span<const xml::Attribute> attributes) override {
        if (!tree.building()) {
            if (name == section_tag) {
                tree.begin(name, attributes);
                depth_ = 0;
                nested_.clear();
            }
            return;
        }
        tree.start_element(name, attributes);
        ++depth_;
        if (name == section_tag) nested_.push_back(depth_);
    }

    void end_element(std::string_view) override {
        if (!tree.building()) return;
        tree.end_element();
        if (tree.done()) {
            ready = std::make_unique<xml::CompactTree>(tree.take());
            return suspend();
        }
        if (!nested_.empty() && nested_.back() == depth_) {
            nested_.pop_back();
            ready = std::make_unique<xml::CompactTree>(tree.split_last());
            suspend();
        }
        --depth_;
    }

    void characters(std::string_view text) override {
        if (tree.building()) tree.characters(text);
    }

    // Also takes back the storage of the sections handed out, once emptied.
    xml::CompactBuilder tree;

private:
    std::size_t depth_ = 0;
    std::vector<std::size_t> nested_;  // depths of the open sections inside the captured one
};

// One walk over the sections of a reader's stream, step by step.
class Walk {
public:
    explicit Walk(nb::handle reader) : reader_(nb::borrow(reader)) {}

    // The next section's result, or null once the document is read to its end.
    nb::object next() {
        if (finished_) return {};
        if (running_) raise_error(PyExc_ValueError, "generator already executing");
        running_ = true;
        try {
            nb::object result = step();
            running_ = false;
            return result;
        } catch (...) {
            running_ = false;
            finished_ = true;
            parser_.reset();
            throw;
        }
    }

private:
    nb::object step() {
        if (!parser_) {
            stream_ = get_own(reader_, "_file"_name);
            stream_.attr("seek"_name)(0);
            result_class_ = get_own(reader_, "SectionResult"_name);
            parser_ = std::make_unique<xml::StreamParser>(capture_);
        } else if (handed_out_) {
            // Emptied: what the walk hands out next is captured in its storage.
            capture_.tree.recycle(*handed_out_);
            handed_out_ = nullptr;
            handed_out_capsule_.reset();
        }
        // A text stream's pieces are read as the interpreter's parser reads them, as UTF-8.
        auto feed = [&] { return feed_from_stream(*parser_, stream_, 1 << 16, TextPieces::utf8); };
        Status status = parser_->suspended() ? parser_->resume() : feed();
        while (status == Status::more) status = feed();
        if (status == Status::failed) raise_parse_error(parser_->error());
        if (status != Status::suspended) {
            finished_ = true;
            parser_.reset();
            reader_.attr("_reset_file"_name)();
            return {};
        }
        xml::CompactTree* section = capture_.ready.get();
        nb::capsule held = hold(std::move(capture_.ready));
        nb::object result = result_class_(section_id(*section), held);
        handed_out_ = section;
        handed_out_capsule_ = std::move(held);
        return result;
    }

    nb::object reader_, stream_, result_class_;
    SectionCapture capture_;
    std::unique_ptr<xml::StreamParser> parser_;
    xml::CompactTree* handed_out_ = nullptr;  // owned by the capsule, which is kept alive until it is emptied
    nb::object handed_out_capsule_;
    bool finished_ = false, running_ = false;
};

// What one `section_results` iterator steps through: its walk and the sentinel that ends it, in a capsule
// the step is bound to.
struct SectionWalk {
    static constexpr const char* NAME = "tessam.external.sectura.sectura.section_walk";
    Walk walk;
    nb::object sentinel;

    static SectionWalk& of(nb::handle capsule) {
        if (!nb::isinstance<nb::capsule>(capsule) || std::string_view(nb::borrow<nb::capsule>(capsule).name()) != NAME)
            raise_error(PyExc_TypeError, "section_results() steps a walk of its own");
        return *static_cast<SectionWalk*>(nb::borrow<nb::capsule>(capsule).data());
    }
};

// --- SecturaOutputFileParser

// The check a check method of SectionResult gives.
constexpr Check CAPACITY = Check::capacity, SHEAR = Check::shear, TORSION = Check::torsion,
                INTERACTION = Check::interaction, CRACK_WIDTH = Check::crack_width, DETAILING = Check::detailing,
                STRESS_LIMITATION = Check::stress_limitation, FATIGUE = Check::fatigue;

// A value on the rules' walk that is no str: the whole section is converted
// and read as any other.
struct NotPlain {};

bool tag_is(nb::handle element, nb::handle name) {
    nb::object tag = element_tag(element);
    if (!is_exactly<nb::str>(tag)) throw NotPlain{};
    return tag.equal(name);
}

// The first child tagged `name`, or null.
nb::object child_tagged(nb::handle element, nb::handle name) {
    ElementChildren children(element);
    while (nb::object child = children.next())
        if (tag_is(child, name)) return child;
    return {};
}

void append_text(nb::handle value, std::string& into) {
    if (value.is_none()) return;
    if (!is_exactly<nb::str>(value)) throw NotPlain{};
    into += to_utf8(value);
}

// All text inside the element, in document order: its text, then each child's
// whole text and tail. Any depth: the walk keeps its own stack.
void whole_text(nb::handle element, std::string& into) {
    struct Open {
        nb::object element;
        ElementChildren children;
    };
    append_text(element_text(element), into);
    std::vector<Open> open;
    open.push_back({nb::borrow(element), ElementChildren(element)});
    while (!open.empty()) {
        if (nb::object child = open.back().children.next()) {
            append_text(element_text(child), into);
            ElementChildren below(child);
            open.push_back({std::move(child), std::move(below)});
            continue;
        }
        nb::object done = std::move(open.back().element);
        open.pop_back();
        if (!open.empty()) append_text(element_tail(done), into);
    }
}

// Where a holder's path leads, as the rules follow it.
nb::object follow(nb::handle holder, const CheckPlace& place) {
    ElementChildren children(holder);
    while (nb::object results = children.next()) {
        if (!tag_is(results, "CheckResults"_name)) continue;
        if (!place.to_check_element) return results;
        if (nb::object check = child_tagged(results, "ConcreteCheckResultBase"_name)) return check;
    }
    return {};
}

// The first holder below `extreme` (document order) of the place's kind whose
// path leads somewhere: where it leads, or null.
nb::object located_below(nb::handle extreme, const CheckPlace& place) {
    std::vector<ElementChildren> open;
    open.emplace_back(extreme);
    std::string kind;
    while (!open.empty()) {
        nb::object holder = open.back().next();
        if (!holder) {
            open.pop_back();
            continue;
        }
        ElementChildren types(holder);
        while (nb::object type = types.next()) {
            if (!tag_is(type, "ResultType"_name)) continue;
            kind.clear();
            whole_text(type, kind);
            if (kind != place.kind) continue;
            if (nb::object reached = follow(holder, place)) return reached;
            break;  // the same holder leads nowhere for any of its types
        }
        open.emplace_back(holder);
    }
    return {};
}

// The check's entries of an ElementTree section whose elements are all the
// accelerator's own: the rules' walk to each extreme's check made over the
// elements, only the check found converted. What converting the whole section
// gives, as the Part's paths read no more than this either; null where a value
// on the walk is no str.
nb::object own_tree_check(nb::handle section, Check check) {
    try {
        const CheckPlace place = place_of(check);
        nb::list made;
        nb::object extremes = child_tagged(section, "ExtremeResults"_name);
        if (!extremes) return made;
        ElementChildren each(extremes);
        while (nb::object extreme = each.next()) {
            nb::object found = located_below(extreme, place);
            if (!found) {
                made.append(nb::none());
                continue;
            }
            std::optional<xml::CompactTree> tree = own_compact(found, Attributes::left_out);
            if (!tree) throw NotPlain{};
            made.append(check_entry(*tree, check));
        }
        return made;
    } catch (const NotPlain&) {
        return {};
    }
}

nb::object section_result_check(const Args& a) {
    const Check check = a.constant<Check>();
    nb::handle self = a["self"];
    nb::object element = get_own(self, "_element"_name);
    if (!captured(element) && only_own_elements(element)) {
        PausedCollection paused;  // the results are new containers only
        if (nb::object made = own_tree_check(element, check)) return made;
    }
    return on_section(self, [check](const xml::CompactTree& section) { return check_results(section, check); });
}

nb::object declare_stream_reader(ModuleBody& body) {
    ClassStatement cls(body, "SecturaOutputFileParser");
    cls.doc("Reads the result XML of the section-check program one section at a time, without holding the whole\n"
            "document in memory: the reader for result files of any size.\n\n"
            "Give it the result XML as a byte stream (``SecturaAnalysis.get_output_file()``, or the stream of an\n"
            "opened File, which must stay open while the results are read). Read each section inside the loop::\n\n"
            "    parser = SecturaOutputFileParser(analysis.get_output_file())\n"
            "    for section in parser.section_results():\n"
            "        capacity = section.capacity()\n"
            "        all_checks = section.extremes()\n\n"
            "The stream is read from its first byte, and put back where it stood once a walk has run to its end and\n"
            "when ``section_result`` returns.");
    cls.method("__init__", "(self, xml_file: BinaryIO)",
               ":param xml_file: the result XML, a byte stream with tell and seek", [](const Args& a) {
                   nb::handle self = a["self"], stream = a["xml_file"];
                   set_own(self, "_pos"_name, stream.attr("tell"_name)());
                   set_own(self, "_file"_name, stream);
               });
    cls.method("_reset_file", "(self) -> None", [](const Args& a) {
        nb::handle self = a["self"];
        nb::object file = get_own(self, "_file"_name);
        Method seek(file, "seek"_name);
        seek(get_own(self, "_pos"_name));
    });
    cls.method("section_result", "(self, id_: int) -> 'SecturaOutputFileParser.SectionResult'",
               "Returns the first section with the given id.\n\n"
               ":raises ParsingError: if no section has that id",
               [](const Args& a) {
                   nb::handle self = a["self"], id = a["id_"];
                   Walk walk(self);
                   while (nb::object section = walk.next())
                       if (get_own(section, "id_"_name).equal(id)) {
                           self.attr("_reset_file"_name)();
                           return section;
                       }
                   raise_error(a.global("ParsingError"), missing_section(id));
               });
    // A lazy sequence of the sections: `iter(step, sentinel)` over one walk, the step bound to the walk.
    nb::object section_results = cls.function(
        "section_results", "(self) -> Iterator['SecturaOutputFileParser.SectionResult']",
        "Yields the results of each section, one at a time.", [](const Args& a) {
            nb::object sentinel = a.global("object")();
            auto made = std::make_unique<SectionWalk>(Walk(a["self"]), sentinel);
            nb::capsule walk(made.get(), SectionWalk::NAME,
                             [](void* held) noexcept { delete static_cast<SectionWalk*>(held); });
            made.release();  // the capsule's now
            return a.global("iter")(a.enclosed().attr("__get__"_name)(walk), sentinel);
        });
    cls.attribute("section_results", section_results);
    enclose(section_results, cls.function("section_results", "(walk)", [](const Args& a) -> nb::object {
        SectionWalk& walk = SectionWalk::of(a["walk"]);
        nb::object section = walk.walk.next();
        return section ? section : walk.sentinel;
    }));
    {
        ClassStatement nested(cls, "SectionResult");
        nested.doc("Parsed result section, on which specific results can be retrieved.\n\n"
                   "Obtain these objects from ``SecturaOutputFileParser.section_results`` (or ``section_result``) rather\n"
                   "than creating them. Each check method gives one entry per extreme of the section: a dict, or None\n"
                   "where that extreme holds no result of the check.\n\n"
                   "A section handed out by the streaming reader is readable until the walk moves on: read its results\n"
                   "before asking for the next section. A result kept past the next step keeps its ``id_``, but every\n"
                   "check method of it then gives an empty list.");
        nested.method("__init__", "(self, id_, element)", [](const Args& a) {
            set_own(a["self"], "_id"_name, a["id_"]);
            set_own(a["self"], "_element"_name, a["element"]);
        });
        nested.property("id_", {.get = [](const Args& a) -> nb::object { return get_own(a["self"], "_id"_name); },
                                .get_signature = "(self) -> int"});
        nested.method("capacity", "(self) -> List[Optional[dict]]",
                      "Get the capacity results of all extremes for the current section.",
                      Body(section_result_check, &CAPACITY));
        nested.method("shear", "(self) -> List[Optional[dict]]",
                      "Get the shear resistances for all extremes for the current section.",
                      Body(section_result_check, &SHEAR));
        nested.method("torsion", "(self) -> List[Optional[dict]]",
                      "Get the torsion results for all extremes for the current section.",
                      Body(section_result_check, &TORSION));
        nested.method("interaction", "(self) -> List[Optional[dict]]",
                      "Get the interaction results for all extremes for the current section.",
                      Body(section_result_check, &INTERACTION));
        nested.method("crack_width", "(self) -> List[Optional[dict]]",
                      "Get the crack width (short/long) results for all extremes for the current section.",
                      Body(section_result_check, &CRACK_WIDTH));
        nested.method("detailing", "(self) -> List[Optional[dict]]",
                      "Get the unity checks of the longitudinal reinforcement and shear reinforcement for all "
                      "extremes for the current section.",
                      Body(section_result_check, &DETAILING));
        nested.method("stress_limitation", "(self) -> List[Optional[dict]]",
                      "Get the short- and long-term stress limitation results for all extremes for the current "
                      "section.",
                      Body(section_result_check, &STRESS_LIMITATION));
        nested.method("fatigue", "(self) -> List[Optional[dict]]",
                      "Get the fatigue results for all extremes for the current section.",
                      Body(section_result_check, &FATIGUE));
        nested.method("extremes", "(self) -> List[dict]",
                      "Get all results combined per extreme for the current section.", [](const Args& a) {
                          return on_section(a["self"],
                                            [](const xml::CompactTree& section) { return all_checks(section); });
                      });
        nested.finish();
    }
    return cls.finish();
}

// --- OutputFileParser

// The whole document, captured from its root by our own reader, which refuses
// entity declarations and fetches nothing.
class WholeDocument final : public xml::Handler {
public:
    xml::CompactBuilder tree;

private:
    void start_element(std::string_view name, std::span<const xml::Attribute> attributes) override {
        if (!tree.building()) tree.begin(name, attributes);
        else tree.start_element(name, attributes);
    }
    void end_element(std::string_view) override { tree.end_element(); }
    void characters(std::string_view text) override {
        if (tree.building()) tree.characters(text);
    }
};

// The whole document, read as ET.fromstring reads it. A text is read as its
// UTF-8 whatever it declares, as ElementTree reads a str. One without UTF-8 (a
// lone surrogate) fails with the interpreter's UnicodeEncodeError, and content
// that is neither text nor bytes (None say) with its TypeError, as there.
xml::CompactTree whole_document(nb::handle content) {
    WholeDocument handler;
    xml::StreamParser parser(handler);
    if (feed_document(parser, content, TextPieces::utf8) == Status::failed) raise_parse_error(parser.error());
    return handler.tree.take();
}

using Node = xml::CompactTree::Node;

// A plain decimal integer of up to 18 digits (ASCII digits, a sign, white
// space around), whose int() is plainly `value`; false for any other text,
// which int() decides.
bool plain_decimal(std::string_view text, std::int64_t& value) noexcept {
    auto space = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
    while (!text.empty() && space(text.front())) text.remove_prefix(1);
    while (!text.empty() && space(text.back())) text.remove_suffix(1);
    const bool negative = !text.empty() && text.front() == '-';
    if (!text.empty() && (text.front() == '-' || text.front() == '+')) text.remove_prefix(1);
    if (text.empty() || text.size() > 18) return false;
    std::int64_t read = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        read = read * 10 + (c - '0');
    }
    value = negative ? -read : read;
    return true;
}

// The same of an element's text, where it is a str of one byte a character.
bool plain_decimal(nb::handle text, std::int64_t& value) {
    if (!is_exactly<nb::str>(text)) return false;
    const TextView view = text_view(text);
    return view.width == 1 && plain_decimal(std::string_view(static_cast<const char*>(view.data), view.size), value);
}

// The parsed document as the parser holds it until its `_root` is looked at,
// with the index of its sections by id. The index holds the ids that are
// plain decimal integers (ASCII digits, a sign, white space around); from the
// first section whose id is anything else on, the sections are read as
// `int(section.find("SectionId").text)` reads them, failures and all.
struct Document {
    xml::CompactTree tree;
    std::vector<Node> sections;          // the root's section children, in document order
    std::vector<std::int64_t> ids;       // the ids of sections[0, plain)
    std::size_t plain = 0;
    std::unordered_map<std::int64_t, std::size_t> first;  // id -> its first section, among the plain ones

    explicit Document(xml::CompactTree parsed) : tree(std::move(parsed)) {
        const Node root = tree.root();
        if (root == xml::CompactTree::none) return;
        const xml::CompactTree::Tag tag = tree.find_tag(section_tag);
        if (tag == xml::CompactTree::none) return;
        for (Node child : tree.children(root))
            if (tree.tag_of(child) == tag) sections.push_back(child);
        for (; plain < sections.size(); ++plain) {
            std::int64_t id;
            if (!plain_id(sections[plain], id)) break;
            ids.push_back(id);
            first.try_emplace(id, plain);
        }
    }

    // The id of a section whose `SectionId` text is a plain decimal integer of
    // up to 18 digits; false for any other text, which int() decides.
    bool plain_id(Node section, std::int64_t& id) const noexcept {
        const Node element = section_id_element(tree, section);
        if (element == xml::CompactTree::none || !tree.has_text(element)) return false;
        return plain_decimal(tree.text(element), id);
    }

    nb::object id_at(std::size_t i) const {
        return i < plain ? nb::object(nb::int_(ids[i])) : section_id(tree, sections[i]);
    }

    // `[int(s.find("SectionId").text) for s in sections]`.
    nb::list section_ids() const {
        nb::list made;
        for (std::size_t i = 0; i < sections.size(); ++i) made.append(id_at(i));
        return made;
    }

    // The first section whose id equals `id`, compared as `int(...) == id`
    // from the first section on; `none` if there is none. An int is looked up.
    Node find(nb::handle id) const {
        std::size_t from = 0;
        if (is_exactly<nb::int_>(id)) {
            long long wanted = 0;
            if (nb::try_cast(id, wanted, false)) {  // false: an int beyond 64 bits
                if (auto at = first.find(wanted); at != first.end()) return sections[at->second];
            }
            // No plain id equals it: the comparisons there are all false.
            from = plain;
        }
        for (std::size_t i = from; i < sections.size(); ++i)
            if (id_at(i).equal(id)) return sections[i];
        return xml::CompactTree::none;
    }
};

// The parser's `_root` until it is looked at: a capsule of this name, which
// owns the document.
constexpr const char* document_capsule = "tessam.external.sectura.document";

bool stands_for_root(nb::handle value) noexcept {
    // The name compared as the pointer it is, as for the sections' capsules.
    return nb::isinstance<nb::capsule>(value) && nb::borrow<nb::capsule>(value).name() == document_capsule;
}

const Document& document_of(nb::handle capsule) {
    return *static_cast<const Document*>(nb::borrow<nb::capsule>(capsule).data());
}

nb::object hold_document(std::unique_ptr<Document> document) {
    nb::capsule held(document.get(), document_capsule,
                     [](void* held) noexcept { delete static_cast<Document*>(held); });
    document.release();
    return held;
}

// The root as ElementTree elements, made from the document when `_root` is
// first looked at.
nb::object root_elements(nb::handle capsule) { return element_tree(document_of(capsule).tree); }

nb::object output_init(const Args& a) {
    nb::object content = a["xml_file"].attr("getvalue"_name)();
    nb::object ET = a.global("ET");
    xml::CompactTree tree;
    try {
        tree = whole_document(content);
    } catch (nb::python_error& e) {
        if (!e.matches(ET.attr("ParseError"_name))) throw;
        Handling handling(e);
        raise_error_from(a.global("ParsingError"), "Provided 'xml_file' is not a valid XML file.", e.value());
    }
    nb::handle self = a["self"];
    // Held as the document where the class makes `_root` on sight, else the
    // tree itself (a subclass, the short roads off).
    if (defers_attributes(self)) set_own(self, "_root"_name, hold_document(std::make_unique<Document>(std::move(tree))));
    else set_own(self, "_root"_name, element_tree(tree));
    return nb::none();
}

// `_root` while it is still the parsed document, else null.
nb::object unseen_document(nb::handle self) {
    (void)defers_attributes(self);  // the class's slots back, if an app's lookup came and went
    nb::object root = peek_own(self, "_root"_name);
    return stands_for_root(root) ? root : nb::object();
}

// `int(section.find("SectionId").text)` of an ElementTree section.
nb::object section_id_text(nb::handle section) {
    nb::object id = find_child(section, "SectionId"_name);
    if (id.is_none()) raise_missing_attribute(id, "text");
    return element_text(id);
}

nb::object tree_section_id(nb::handle section) {
    nb::object text = section_id_text(section);
    std::int64_t value;
    if (plain_decimal(text, value)) return nb::int_(value);
    return nb::int_(nb::handle(text));
}

// `tree_section_id(section) == id`; `wanted` holds id's value where it is an
// int of 64 bits, compared without making the section's.
bool section_has_id(nb::handle section, nb::handle id, const std::optional<long long>& wanted) {
    nb::object text = section_id_text(section);
    std::int64_t value;
    if (wanted && plain_decimal(text, value)) return value == *wanted;
    return nb::int_(nb::handle(text)).equal(id);
}

template <class Visit>
void each_section(nb::handle root, Visit&& visit) {
    nb::handle tag = interned(section_tag.data());
    ElementChildren children(root);
    while (nb::object child = children.next())
        if (element_tag(child).equal(tag) && visit(child)) return;
}

// {tag: [child dicts]} or {tag: text}; each child through the class's own
// `_element_to_dict`, unless that is still this one.
nb::object element_dict(nb::handle cls, nb::handle element, bool own) {
    RecursionGuard guard(" while converting an element to a dict");
    nb::list children;
    for (nb::handle child : nb::iter(element))
        children.append(own ? element_dict(cls, child, own) : cls.attr("_element_to_dict"_name)(child));
    nb::dict entry;
    entry[element.attr("tag"_name)] = nb::len(children) ? nb::object(children) : element.attr("text"_name);
    return entry;
}

nb::object element_to_dict(const Args& a) {
    nb::handle cls = a["cls"];
    return element_dict(cls, a["e"], runs_body(cls.attr("_element_to_dict"_name), element_to_dict));
}

// A check method of OutputFileParser answers with SectionResult's method of
// that name.
struct TreeCheck {
    const char* method;
    Check check;
};
constexpr TreeCheck CAPACITY_RESULTS{"capacity", Check::capacity}, SHEAR_RESULTS{"shear", Check::shear},
    CRACK_WIDTH_RESULTS{"crack_width", Check::crack_width}, DETAILING_RESULTS{"detailing", Check::detailing},
    STRESS_LIMITATION_RESULTS{"stress_limitation", Check::stress_limitation},
    FATIGUE_RESULTS{"fatigue", Check::fatigue};

// What the check methods of OutputFileParser call, as the module made them:
// while the calls find these very objects, a check reads the document itself.
struct MadeAs {
    nb::object stream_reader, section_result, section_element;
    nb::object result_init;
    nb::object result_methods[8];  // by Check
};
MadeAs& made_as() {
    static MadeAs* made = new MadeAs;  // kept to the end, with the module's classes
    return *made;
}

// Whether `SecturaOutputFileParser.SectionResult(id, section).<check>()` of
// `self._section_element(id)` would run nothing but the module's own code:
// the method found on the class and not shadowed, the global and the class
// attribute unchanged, the result class made plainly with its own `__init__`
// and check method.
bool own_check_road(nb::handle self, const Args& a, const TreeCheck& check) {
    const MadeAs& made = made_as();
    if (!made.section_result.is_valid()) return false;
    if (!found_on_class(self.type(), "_section_element"_name).is(made.section_element)) return false;
    nb::object bound = peek_own(self, "_section_element"_name);  // not shadowed: the method bound to self
    if (!nb::getattr(bound, "__func__"_name, nb::none()).is(made.section_element) ||
        !nb::getattr(bound, "__self__"_name, nb::none()).is(self))
        return false;
    if (!a.global("SecturaOutputFileParser").is(made.stream_reader)) return false;
    nb::object result_class = made.stream_reader.attr("SectionResult"_name);
    return result_class.is(made.section_result) && instantiates_plainly(result_class) &&
           found_on_class(result_class, "__init__"_name).is(made.result_init) &&
           found_on_class(result_class, interned(check.method))
               .is(made.result_methods[static_cast<std::size_t>(check.check)]);
}

nb::object output_check(const Args& a) {
    nb::handle self = a["self"], id = a["section_id"];
    const TreeCheck& check = a.constant<TreeCheck>();
    if (nb::object held = unseen_document(self); held && own_check_road(self, a, check)) {
        const Document& document = document_of(held);
        const Node section = document.find(id);
        if (section == xml::CompactTree::none) raise_error(a.global("ParsingError"), missing_section(id));
        PausedCollection paused;  // the results are new containers only
        return check_results(document.tree, section, check.check);
    }
    nb::object section = self.attr("_section_element"_name)(id);
    nb::object result = a.global("SecturaOutputFileParser").attr("SectionResult"_name)(id, section);
    return result.attr(interned(check.method))();
}

void declare_tree_reader(ModuleBody& body, nb::handle stream_reader) {
    ClassStatement cls(body, "OutputFileParser");
    cls.doc("Reads the result XML of the section-check program as one tree held in memory, and answers by section\n"
            "id: ``section_ids`` lists the sections, the check methods give the results of one section per\n"
            "extreme, and ``raw_results`` gives the whole file as nested dicts, for results that the check methods\n"
            "do not offer. For very large result files, use the streaming ``SecturaOutputFileParser``.");
    cls.method("__init__", "(self, xml_file: StringIO)",
               ":param xml_file: the result XML, a text stream (a byte stream is read alike)", output_init);
    cls.property("section_ids", {.get = [](const Args& a) {
                                     if (nb::object held = unseen_document(a["self"]))
                                         return document_of(held).section_ids();
                                     nb::list ids;
                                     each_section(get_deferred(a["self"], "_root"_name), [&](nb::handle section) {
                                         ids.append(tree_section_id(section));
                                         return false;
                                     });
                                     return ids;
                                 },
                                 .get_signature = "(self) -> List[int]",
                                 .doc = "The ids of the sections in the file, in file order."});
    cls.method("raw_results", "(self) -> dict",
               "The whole result file as nested dicts: {tag: [children]} or {tag: text}.", [](const Args& a) {
                   nb::handle self = a["self"];
                   Method to_dict(self, "_element_to_dict"_name);
                   return to_dict(get_deferred(self, "_root"_name));
               });
    cls.class_method("_element_to_dict", "(cls, e: ET.Element) -> dict", element_to_dict);
    cls.method("_section_element", "(self, section_id: int) -> ET.Element", [](const Args& a) {
        nb::handle id = a["section_id"];
        std::optional<long long> wanted;
        if (long long value = 0; is_exactly<nb::int_>(id) && nb::try_cast(id, value, false)) wanted = value;
        nb::object found;
        each_section(get_deferred(a["self"], "_root"_name), [&](nb::handle section) {
            if (!section_has_id(section, id, wanted)) return false;
            found = nb::borrow(section);
            return true;
        });
        if (!found) raise_error(a.global("ParsingError"), missing_section(id));
        return found;
    });
    cls.method("capacity_results", "(self, section_id: int) -> List[Optional[dict]]",
               "Get the result of the applied internal forces for all extremes of the section.\n\n"
               ":raises ParsingError: if section_id is not in the file",
               Body(output_check, &CAPACITY_RESULTS));
    cls.method("shear_results", "(self, section_id: int) -> List[Optional[dict]]",
               "Get the shear resistances for all extremes of the section.\n\n"
               ":raises ParsingError: if section_id is not in the file",
               Body(output_check, &SHEAR_RESULTS));
    cls.method("crack_width_results", "(self, section_id: int) -> List[Optional[dict]]",
               "Get the crack width (short and long term) for all extremes of the section.\n\n"
               ":raises ParsingError: if section_id is not in the file",
               Body(output_check, &CRACK_WIDTH_RESULTS));
    cls.method("detailing_results", "(self, section_id: int) -> List[Optional[dict]]",
               "Get the unity checks of the longitudinal and the shear reinforcement for all extremes of the "
               "section.\n\n"
               ":raises ParsingError: if section_id is not in the file",
               Body(output_check, &DETAILING_RESULTS));
    cls.method("stress_limitation_results", "(self, section_id: int) -> List[Optional[dict]]",
               "Get the short- and long-term stress limitation for all extremes of the section.\n\n"
               ":raises ParsingError: if section_id is not in the file",
               Body(output_check, &STRESS_LIMITATION_RESULTS));
    cls.method("fatigue_results", "(self, section_id: int) -> List[Optional[dict]]",
               "Get the fatigue results for all extremes of the section.\n\n"
               ":raises ParsingError: if section_id is not in the file",
               Body(output_check, &FATIGUE_RESULTS));
    nb::object made = cls.finish();
    MadeAs& own = made_as();
    own.stream_reader = nb::borrow(stream_reader);
    own.section_result = stream_reader.attr("SectionResult"_name);
    own.section_element = nb::borrow(found_on_class(made, "_section_element"_name));
    own.result_init = nb::borrow(found_on_class(own.section_result, "__init__"_name));
    static const char* const checks[] = {"capacity",    "shear",     "torsion",           "interaction",
                                         "crack_width", "detailing", "stress_limitation", "fatigue"};
    for (std::size_t i = 0; i < 8; ++i)
        own.result_methods[i] = nb::borrow(found_on_class(own.section_result, interned(checks[i])));
    // `_root` is made on sight; until then the section ids and checks answer
    // from the parsed document. `__class__`, which isinstance() reads, is the
    // type's own and shows nothing of the instance.
    defer_attribute(made, {.name = "_root"_name,
                           .quiet = {"__class__", "section_ids", "capacity_results", "shear_results", "crack_width_results",
                                     "detailing_results", "stress_limitation_results", "fatigue_results"},
                           .stands_in = stands_for_root,
                           .make = root_elements});
}

}  // namespace

void declare_results(ModuleBody& body) {
    nb::object stream_reader = declare_stream_reader(body);
    declare_tree_reader(body, stream_reader);
}

}  // namespace tessam::sectura
