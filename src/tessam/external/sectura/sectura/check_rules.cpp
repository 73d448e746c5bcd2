// The check results of a section element: where each check stands below an
// extreme, which of its values are read, and how.
#include "tessam/external/sectura/sectura/check_rules.hpp"

#include "cores/decimal.hpp"
#include "support/support.hpp"

#include <array>
#include <cmath>
#include <limits>
#include <optional>
#include <vector>

namespace tessam::sectura {

namespace {

using Tree = xml::CompactTree;
using Node = Tree::Node;
using Tag = Tree::Tag;
constexpr Node none = Tree::none;

// The names the rules read, each with its key where it gives one. Looked up
// once per call as the tree's tag numbers, so elements are told apart by
// comparing numbers. A name no element has gets `none`, which no tag equals.
enum Name : std::size_t {
    ExtremeResults, ResultType, CheckResults, ConcreteCheckResultBase, CheckTag, TypeCheck, SectionId,
    Result, CheckValue, Stress, Fu, Fu1, Fu2, InternalForceMax, InternalForceMin, DecissionMethod, DecisionMethod,
    CheckValueLongReinf, CheckValueShearReinf,
    N, Qy, Qz, Mx, My, Mz,
    Ved, Vrd, Vrdc, Vrdmax, Vrdr, Vrds,
    Ted, Trdc, Trdmax, Trds, Trd,
    Ned, Medy, Medz,
    CheckValueShearAndTorsion, CheckValueShearTorsionAndBending,
    W, Wlim,
    name_count
};

constexpr std::string_view spelled[name_count] = {
    "ExtremeResults", "ResultType", "CheckResults", "ConcreteCheckResultBase", "Check", "TypeCheck", "SectionId",
    "Result", "CheckValue", "Stress", "Fu", "Fu1", "Fu2", "InternalForceMax", "InternalForceMin", "DecissionMethod",
    "DecisionMethod", "CheckValueLongReinf", "CheckValueShearReinf",
    "N", "Qy", "Qz", "Mx", "My", "Mz",
    "Ved", "Vrd", "Vrdc", "Vrdmax", "Vrdr", "Vrds",
    "Ted", "Trdc", "Trdmax", "Trds", "Trd",
    "Ned", "Medy", "Medz",
    "CheckValueShearAndTorsion", "CheckValueShearTorsionAndBending",
    "W", "Wlim",
};

// The interned key of a name, made once.
nb::handle key(Name name) {
    static const auto keys = [] {
        std::array<nb::handle, name_count> made;
        for (std::size_t i = 0; i < name_count; ++i) made[i] = interned(spelled[i].data());
        return made;
    }();
    return keys[name];
}

// --- Reading values, with the errors of `element.text` for a missing element,
// `float(None)` for an empty one and `float(text)` for a non-number.

// `None.<attribute>`: what reading a missing element raises.
[[noreturn]] void missing(const char* attribute = "text") { raise_missing_attribute(nb::none(), attribute); }

// A text that is no number as the result files write one is refused in
// float()'s words, even digit groups and other scripts' digits, which float()
// would take.
double number_from(std::string_view text) {
    double value;
    if (!parse_number(text, value))
        raise_not_a_float(from_utf8(text));
    return value;
}

// Whether `text` is `lower`, a lower-case ASCII word, in any letter case.
bool equals_ignoring_case(std::string_view text, std::string_view lower) noexcept {
    if (text.size() != lower.size()) return false;
    for (std::size_t i = 0; i < text.size(); ++i)
        if ((text[i] >= 'A' && text[i] <= 'Z' ? text[i] | 0x20 : text[i]) != lower[i]) return false;
    return true;
}

constexpr std::string_view short_term = "StressLimitationShort", long_term = "StressLimitationLong";

// One call's reading of a section tree.
class Reader {
public:
    explicit Reader(const Tree& tree) : tree_(tree) {
        for (std::size_t i = 0; i < name_count; ++i) tags_[i] = tree.find_tag(spelled[i]);
    }

    const Tree& tree() const noexcept { return tree_; }
    bool is(Node node, Name name) const noexcept { return tree_.tag_of(node) == tags_[name]; }

    Node first_child(Node parent, Name name) const noexcept {
        for (Node child : tree_.children(parent))
            if (is(child, name)) return child;
        return none;
    }

    // The presence test: an element counts only with at least one child element.
    bool non_empty(Node node) const noexcept { return node != none && tree_.has_children(node); }

    // The first element of that tag at any depth below `node`, not `node`.
    Node first_below(Node node, Name name) const noexcept {
        for (Node at = node + 1; at < tree_.end(node); ++at)
            if (is(at, name)) return at;
        return none;
    }

    // Whether all text inside the element, in document order (its text, then
    // each child's whole text and tail), is `wanted`. Compared piece by piece.
    bool whole_text_is(Node node, std::string_view wanted) const {
        if (!tree_.has_children(node)) return tree_.text(node) == wanted;
        std::size_t at = 0;
        return tree_.each_text(node, [&](std::string_view text) {
            if (wanted.substr(at, text.size()) != text) return false;
            at += text.size();
            return true;
        }) && at == wanted.size();
    }

    // `[tag="text"]`: a child of that tag whose whole text is `text`.
    bool has_child_reading(Node node, Name name, std::string_view text) const {
        for (Node child : tree_.children(node))
            if (is(child, name) && whole_text_is(child, text)) return true;
        return false;
    }

    bool is_check(Node node, std::string_view check) const {
        return is(node, ConcreteCheckResultBase) && has_child_reading(node, CheckTag, check);
    }

    // The check elements of a check results element whose `Check` reads `check`.
    template <class Visit>
    void each_check(Node results, std::string_view check, Visit&& visit) const {
        for (Node node : tree_.children(results))
            if (is_check(node, check)) visit(node);
    }

    Node first_check(Node results, std::string_view check) const {
        for (Node node : tree_.children(results))
            if (is_check(node, check)) return node;
        return none;
    }

    double number_of(Node node) const {
        if (node == none) missing();
        if (!tree_.has_text(node)) return to_float(nb::none());  // float(None): its TypeError
        return number_from(tree_.text(node));
    }

    nb::object number_or_none(Node node) const {
        return node != none ? nb::object(nb::float_(number_of(node))) : nb::none();
    }

    nb::object text_of(Node node) const {
        if (node == none) missing();
        return tree_.has_text(node) ? nb::object(from_utf8(tree_.text(node))) : nb::none();
    }

    // The numbers of a fixed list of children.
    template <std::size_t Count>
    nb::dict numbers(Node check, const std::array<Name, Count>& names) const {
        nb::dict entry;
        for (Name name : names) entry[key(name)] = nb::float_(number_of(first_child(check, name)));
        return entry;
    }

    // The numbers of a fixed list of children, then "Result".
    template <std::size_t Count>
    nb::dict values_and_result(Node check, const std::array<Name, Count>& names) const {
        nb::dict entry = numbers(check, names);
        entry[key(Result)] = text_of(first_child(check, Result));
        return entry;
    }

    // A key under a child's own tag: the usual ones as their interned names.
    nb::object tag_key(Node node) const {
        for (Name force : {N, Qy, Qz, Mx, My, Mz})
            if (is(node, force)) return nb::borrow(key(force));
        return from_utf8(tree_.tag(node));
    }

private:
    const Tree& tree_;
    std::array<Tag, name_count> tags_;
};

constexpr std::array<Name, 7> shear_fields{Ved, Vrd, Vrdc, Vrdmax, Vrdr, Vrds, CheckValue};
constexpr std::array<Name, 6> internal_forces{N, Qy, Qz, Mx, My, Mz};

// --- The eight checks, each from the element its path finds.

nb::object forces(const Reader& r, Node group) {
    if (!r.non_empty(group)) return nb::none();
    nb::dict values;
    for (Node child : r.tree().children(group)) values[r.tag_key(child)] = nb::float_(r.number_of(child));
    return values;
}

nb::object capacity(const Reader& r, Node check) {
    nb::dict entry;
    entry[key(Fu)] = forces(r, r.first_child(check, Fu));
    entry[key(Fu1)] = forces(r, r.first_child(check, Fu1));
    entry[key(Fu2)] = forces(r, r.first_child(check, Fu2));
    entry[key(CheckValue)] = nb::float_(r.number_of(r.first_child(check, CheckValue)));
    entry[key(Result)] = r.text_of(r.first_child(check, Result));
    return entry;
}

nb::object shear(const Reader& r, Node check) { return r.values_and_result(check, shear_fields); }

nb::object torsion(const Reader& r, Node check) {
    static constexpr std::array<Name, 6> fields{Ted, Trdc, Trdmax, Trds, Trd, CheckValue};
    return r.values_and_result(check, fields);
}

nb::object interaction(const Reader& r, Node check) {
    static constexpr std::array<Name, 8> fields{
        Ned, Medy, Medz, Ved, Ted, CheckValue, CheckValueShearAndTorsion, CheckValueShearTorsionAndBending};
    return r.values_and_result(check, fields);
}

nb::object crack_width(const Reader& r, Node results) {
    static constexpr std::array<Name, 6> fields{N, My, Mz, W, Wlim, CheckValue};
    const Node terms[] = {r.first_check(results, "CrackWidthShort"), r.first_check(results, "CrackWidthLong")};
    nb::object values[2];
    for (int i = 0; i < 2; ++i) values[i] = terms[i] == none ? nb::none() : nb::object(r.numbers(terms[i], fields));
    // The results come after the numbers of both terms.
    for (int i = 0; i < 2; ++i)
        if (terms[i] != none) values[i][key(Result)] = r.text_of(r.first_child(terms[i], Result));
    nb::dict entry;
    entry["short"_name] = values[0];
    entry["long"_name] = values[1];
    return entry;
}

nb::object detailing(const Reader& r, Node check) {
    const Node longitudinal = r.first_child(check, CheckValueLongReinf);
    const Node shear = r.first_child(check, CheckValueShearReinf);
    nb::dict entry;
    entry["longitudinal"_name] = r.number_or_none(longitudinal);
    entry["shear"_name] = r.number_or_none(shear);
    entry[key(CheckValue)] = nb::float_(r.number_of(r.first_child(check, CheckValue)));
    entry[key(CheckValueLongReinf)] = r.number_or_none(longitudinal);
    entry[key(CheckValueShearReinf)] = r.number_or_none(shear);
    entry[key(Result)] = r.text_of(r.first_child(check, Result));
    return entry;
}

// One term's stresses under each rule a `TypeCheck` names: None for
// not-a-number (an empty stress counts as one). A later check of a rule wins.
nb::object term_summary(const Reader& r, Node results, std::string_view term) {
    const Tree& tree = r.tree();
    nb::dict summary;
    r.each_check(results, term, [&](Node check) {
        const Node rule = r.first_child(check, TypeCheck);
        const Node stress = r.first_child(check, Stress);
        if (rule == none || stress == none) return;
        const double value = number_from(tree.has_text(stress) ? tree.text(stress) : std::string_view("nan"));
        summary[tree.has_text(rule) ? nb::object(from_utf8(tree.text(rule))) : nb::none()] =
            std::isnan(value) ? nb::none() : nb::object(nb::float_(value));
    });
    return nb::len(summary) ? nb::object(summary) : nb::none();
}

nb::object stress_limitation(const Reader& r, Node results) {
    static const std::array<std::pair<std::string_view, nb::handle>, 6> rules{
        {{"Check_7_2_2_Concrete_fck", "Check_7_2_2_Concrete_fck"_name},
         {"Check_7_2_3_Concrete_fck", "Check_7_2_3_Concrete_fck"_name},
         {"Check_7_2_5_Tendons_fpk", "Check_7_2_5_Tendons_fpk"_name},
         {"Check_7_2_5_ReinforcementBars_fyk", "Check_7_2_5_ReinforcementBars_fyk"_name},
         {"Check_5_10_3_2_Tendons", "Check_5_10_3_2_Tendons"_name},
         {"Check_5_10_2_1_1_Tendons", "Check_5_10_2_1_1_Tendons"_name}}};
    const Tree& tree = r.tree();
    nb::dict entry;
    entry["short"_name] = term_summary(r, results, short_term);
    entry["long"_name] = term_summary(r, results, long_term);
    for (const auto& [rule, rule_key] : rules) {
        nb::object checks = nb::none();
        for (Node check : tree.children(results)) {
            if (!r.is(check, ConcreteCheckResultBase) || !r.has_child_reading(check, TypeCheck, rule)) continue;
            const Node term = r.first_child(check, CheckTag);
            if (term == none) missing();
            nb::handle term_key;
            if (tree.text(term) == short_term) term_key = "short"_name;
            else if (tree.text(term) == long_term) term_key = "long"_name;
            else raise_error(PyExc_NotImplementedError);
            if (checks.is_none()) checks = nb::dict();
            const Node stress = r.first_child(check, Stress);
            if (stress == none) missing();
            const std::string_view stress_text = tree.text(stress);
            nb::dict values;
            values[key(Stress)] =
                equals_ignoring_case(stress_text, "nan") ? nb::none() : nb::object(nb::float_(number_from(stress_text)));
            values[key(CheckValue)] = nb::float_(r.number_of(r.first_child(check, CheckValue)));
            values[key(Result)] = r.text_of(r.first_child(check, Result));
            checks[term_key] = values;
        }
        entry[rule_key] = checks;
    }
    return entry;
}

// `ConcreteCheckResultBase[Check="Fatigue"]/<tag>`, first match, for either tag given.
Node fatigue_value(const Reader& r, Node results, Name name, Name other = name_count) {
    for (Node check : r.tree().children(results)) {
        if (!r.is_check(check, "Fatigue")) continue;
        for (Node child : r.tree().children(check))
            if (r.is(child, name) || (other != name_count && r.is(child, other))) return child;
    }
    return none;
}

// A shear check belongs to a set of internal forces when the first of each
// force below it reads as the set's own. Texts compare as they stand: an
// element without text reads "", a missing one as absent.
bool at_forces(const Reader& r, Node shear, Node forces) {
    if (forces == none) missing("find");
    auto read = [&](Node node) -> std::optional<std::string_view> {
        if (node == none) return std::nullopt;
        return r.tree().text(node);
    };
    for (Name force : internal_forces)
        if (read(r.first_below(shear, force)) != read(r.first_child(forces, force))) return false;
    return true;
}

nb::object fatigue(const Reader& r, Node results) {
    const Node largest = fatigue_value(r, results, InternalForceMax);
    const Node smallest = fatigue_value(r, results, InternalForceMin);
    nb::dict values;
    values[key(CheckValue)] = nb::float_(r.number_of(fatigue_value(r, results, CheckValue)));
    // The program writes "DecissionMethod"; a file spelling it right reads the
    // same.
    values[key(DecisionMethod)] = r.text_of(fatigue_value(r, results, DecissionMethod, DecisionMethod));
    values[key(Result)] = r.text_of(fatigue_value(r, results, Result));
    nb::dict pair;
    r.each_check(results, "Shear", [&](Node check) {
        if (at_forces(r, check, largest)) pair["max"_name] = r.values_and_result(check, shear_fields);
        if (at_forces(r, check, smallest)) pair["min"_name] = r.values_and_result(check, shear_fields);
    });
    nb::dict entry;
    entry["fatigue"_name] = values;
    entry["shear"_name] = pair;
    return entry;
}

struct Rule {
    std::string_view kind;
    bool to_check_element;
    nb::object (*entry)(const Reader&, Node);
};

constexpr Rule rules[] = {
    {"Capacity", true, capacity},           {"Shear", true, shear},
    {"Torsion", true, torsion},             {"Interaction", true, interaction},
    {"CrackWidth", false, crack_width},     {"Detailing", true, detailing},
    {"StressLimitation", false, stress_limitation}, {"Fatigue", false, fatigue},
};
constexpr std::size_t rule_count = std::size(rules);
using Found = std::array<Node, rule_count>;

// Where a holder's path leads: its first check results element, or the first
// check element below one of them.
Node follow(const Reader& r, Node holder, bool to_check_element) noexcept {
    for (Node results : r.tree().children(holder)) {
        if (!r.is(results, CheckResults)) continue;
        if (!to_check_element) return results;
        if (Node check = r.first_child(results, ConcreteCheckResultBase); check != none) return check;
    }
    return none;
}

// The kind a `ResultType` names: its whole text.
std::string_view kind_of(const Reader& r, Node type, std::string& buffer) {
    const Tree& tree = r.tree();
    if (!tree.has_children(type)) return tree.text(type);
    buffer.clear();
    tree.each_text(type, [&](std::string_view text) {
        buffer += text;
        return true;
    });
    return buffer;
}

// `.//*[ResultType="<kind>"]/CheckResults[/ConcreteCheckResultBase]`, first
// match, for each kind still `wanted` (a bit per rule). The holders lie below
// the extreme in document order; the first holder of a kind whose path leads
// somewhere gives where it leads. One walk serves all kinds.
void find_checks(const Reader& r, Node extreme, Found& found, unsigned wanted) {
    const Tree& tree = r.tree();
    std::string buffer;
    for (Node holder = extreme + 1; holder < tree.end(extreme) && wanted; ++holder) {
        for (Node type : tree.children(holder)) {
            if (!r.is(type, ResultType)) continue;
            const std::string_view kind = kind_of(r, type, buffer);
            for (std::size_t i = 0; i < rule_count; ++i)
                if ((wanted >> i & 1u) && kind == rules[i].kind)
                    if (const Node reached = follow(r, holder, rules[i].to_check_element); reached != none) {
                        found[i] = reached;
                        wanted &= ~(1u << i);
                    }
        }
    }
}

// The extremes of a section and, for each, where each wanted check stands.
std::vector<Found> located(const Reader& r, Node section, unsigned wanted) {
    std::vector<Found> extremes;
    const Tree& tree = r.tree();
    if (section == none) return extremes;
    const Node holder = r.first_child(section, ExtremeResults);
    if (!r.non_empty(holder)) return extremes;
    for (Node extreme : tree.children(holder)) {
        Found& found = extremes.emplace_back();
        found.fill(none);
        find_checks(r, extreme, found, wanted);
    }
    return extremes;
}

nb::list entries(const Reader& r, const std::vector<Found>& extremes, std::size_t rule) {
    nb::list made;
    for (const Found& found : extremes)
        made.append(r.non_empty(found[rule]) ? rules[rule].entry(r, found[rule]) : nb::none());
    return made;
}

}  // namespace

CheckPlace place_of(Check check) noexcept {
    const Rule& rule = rules[static_cast<std::size_t>(check)];
    return {rule.kind, rule.to_check_element};
}

nb::object check_entry(const Tree& found, Check check) {
    const Reader reader(found);
    const Node node = found.root();
    return reader.non_empty(node) ? rules[static_cast<std::size_t>(check)].entry(reader, node) : nb::none();
}

nb::list check_results(const Tree& tree, Node section, Check check) {
    const Reader reader(tree);
    const auto rule = static_cast<std::size_t>(check);
    return entries(reader, located(reader, section, 1u << rule), rule);
}

nb::list all_checks(const Tree& section) {
    static const nb::handle keys[] = {"capacity"_name,    "shear"_name,     "torsion"_name,
                                      "interaction"_name, "crack_width"_name, "detailing"_name,
                                      "stress_limitation"_name, "fatigue"_name};
    const Reader reader(section);
    // Each check's whole list before the next, as its own method makes it.
    const std::vector<Found> extremes = located(reader, section.root(), (1u << rule_count) - 1);
    nb::list lists[rule_count];
    for (std::size_t i = 0; i < rule_count; ++i) lists[i] = entries(reader, extremes, i);
    nb::list combined;
    for (std::size_t extreme = 0; extreme < extremes.size(); ++extreme) {
        nb::dict entry;
        for (std::size_t i = 0; i < rule_count; ++i) entry[keys[i]] = lists[i][extreme];
        combined.append(entry);
    }
    return combined;
}

nb::object section_id(const Tree& tree, Node section) {
    const Node id = section == none ? none : section_id_element(tree, section);
    if (id == none) missing();
    // int() itself, for its own errors: int(None), int("x").
    nb::object text = tree.has_text(id) ? nb::object(from_utf8(tree.text(id))) : nb::none();
    return nb::int_(nb::handle(text));
}

Tree::Node section_id_element(const Tree& tree, Node section) noexcept {
    const Tag tag = tree.find_tag(spelled[SectionId]);
    if (tag == none) return none;
    for (Node child : tree.children(section))
        if (tree.tag_of(child) == tag) return child;
    return none;
}

// --- Numbers.

namespace {

// White space as the interpreter's float() strips it, in UTF-8.
std::size_t space_at(std::string_view text, std::size_t at) noexcept {
    const auto byte = static_cast<unsigned char>(text[at]);
    if ((byte >= 0x09 && byte <= 0x0d) || byte == 0x20) return 1;
    if (byte < 0xc2) return 0;
    const std::size_t size = byte < 0xe0 ? 2 : byte < 0xf0 ? 3 : 4;
    if (at + size > text.size()) return 0;
    char32_t code = byte & (size == 2 ? 0x1f : size == 3 ? 0x0f : 0x07);
    for (std::size_t i = 1; i < size; ++i) code = (code << 6) | (static_cast<unsigned char>(text[at + i]) & 0x3f);
    const bool space = code == 0x85 || code == 0xa0 || code == 0x1680 || (code >= 0x2000 && code <= 0x200a) ||
                       code == 0x2028 || code == 0x2029 || code == 0x202f || code == 0x205f || code == 0x3000;
    return space ? size : 0;
}

std::string_view stripped(std::string_view text) noexcept {
    std::size_t begin = 0;
    while (begin < text.size())
        if (std::size_t size = space_at(text, begin)) begin += size;
        else break;
    std::size_t end = text.size();
    while (end > begin) {
        std::size_t start = end - 1;
        while (start > begin && (static_cast<unsigned char>(text[start]) & 0xc0) == 0x80) --start;
        if (space_at(text, start) != end - start) break;
        end = start;
    }
    return text.substr(begin, end - begin);
}

}  // namespace

bool parse_number(std::string_view text, double& value) noexcept {
    const std::string_view s = stripped(text);
    std::string_view word = s;
    bool negative = false;
    if (!word.empty() && (word[0] == '+' || word[0] == '-')) {
        negative = word[0] == '-';
        word.remove_prefix(1);
    }
    const bool nan = equals_ignoring_case(word, "nan");
    if (nan || equals_ignoring_case(word, "inf") || equals_ignoring_case(word, "infinity")) {
        value = nan ? std::numeric_limits<double>::quiet_NaN() : std::numeric_limits<double>::infinity();
        if (negative) value = -value;
        return true;
    }
    const std::optional<double> read = decimal::read(std::span<const char>(s.data(), s.size()));
    if (read) value = *read;
    return read.has_value();
}

}  // namespace tessam::sectura
