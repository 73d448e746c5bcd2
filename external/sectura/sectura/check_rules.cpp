// The check results of a section element: where each check stands below an
// extreme, which of its values are read, and how.
#include "external/sectura/sectura/check_rules.hpp"

#include "support/support.hpp"

#include <array>
#include <charconv>
#include <cmath>
#include <limits>
#include <optional>
#include <vector>

namespace tessam::sectura {

namespace {

using xml::Element;

// --- Finding elements: tags are compared exactly.

const Element* first_child(const Element& parent, std::string_view tag) noexcept {
    // Only direct children are searched and the first match is taken. The pointer leads into the
    // tree, so it holds only while the tree is alive and unchanged.
    for (const Element& child : parent.children)
        if (child.tag == tag) return &child;
    return nullptr;
}

// The presence test: an element counts only with at least one child element.
bool non_empty(const Element* element) noexcept { return element && !element->children.empty(); }

// Whether all text inside the element, in document order (its text, then each
// child's whole text and tail), is `wanted`; compared piece by piece as it goes.
bool whole_text_matches(const Element& element, std::string_view wanted, std::size_t& at) noexcept {
    auto piece = [&](const std::string& text) {
        // `at` grows only by pieces that matched, so it never passes the end of `wanted` and
        // `substr` cannot throw, which matters in a noexcept function. An empty piece matches
        // anywhere.
        if (wanted.substr(at, text.size()) != text) return false;
        at += text.size();
        return true;
    };
    if (!piece(element.text)) return false;
    // A child's tail is the text after its end tag, so it belongs to this element. The tail of the
    // outermost element lies outside it and is not compared.
    for (const Element& child : element.children)
        if (!whole_text_matches(child, wanted, at) || !piece(child.tail)) return false;
    return true;
}

bool whole_text_is(const Element& element, std::string_view wanted) noexcept {
    std::size_t at = 0;
    // The final position is needed to refuse a mere beginning: an element reading "Crack" matches
    // piece by piece against "CrackWidthShort" but stops at 5 of 15 characters.
    return whole_text_matches(element, wanted, at) && at == wanted.size();
}

// `[tag="text"]`: a child of that tag whose whole text is `text`.
bool has_child_reading(const Element& element, std::string_view tag, std::string_view text) noexcept {
    // A later child of the same tag may also satisfy the test, not just the first. White space
    // counts, so " Shear" does not read as "Shear".
    for (const Element& child : element.children)
        if (child.tag == tag && whole_text_is(child, text)) return true;
    return false;
}

// All text inside an element that has child elements, in document order.
void append_whole_text(const Element& element, std::string& into) {
    into += element.text;
    for (const Element& child : element.children) {
        append_whole_text(child, into);
        into += child.tail;
    }
}

// The first element of that tag at any depth below `node`, not `node` itself.
const Element* first_below(const Element& node, std::string_view tag) noexcept {
    // A child is tested before its descendants, and those before its next sibling, which makes the
    // result the first in document order.
    for (const Element& child : node.children) {
        if (child.tag == tag) return &child;
        if (const Element* found = first_below(child, tag)) return found;
    }
    return nullptr;
}

// The check elements of a check results element whose `Check` reads `check`.
template <class Visit>
void each_check(const Element& results, std::string_view check, Visit&& visit) {
    for (const Element& element : results.children)
        if (element.tag == "ConcreteCheckResultBase" && has_child_reading(element, "Check", check)) visit(element);
}

const Element* first_check(const Element& results, std::string_view check) noexcept {
    // The test is the same as in `each_check`, but the search ends at the first match. The two
    // conditions must stay alike, or the checks would be selected differently.
    for (const Element& element : results.children)
        if (element.tag == "ConcreteCheckResultBase" && has_child_reading(element, "Check", check)) return &element;
    return nullptr;
}

// --- Reading values, with the errors of `element.text` on a missing element,
// `float(None)` on an empty one and `float(text)` on a text that is no number.

[[noreturn]] void missing(const char* attribute = "text") {
    raise_error(PyExc_AttributeError, message("'NoneType' object has no attribute '{}'", attribute));
}

double number_from(const std::string& text) {
    double value;
    // `value` is set only when parsing succeeds, and the raise leaves before it could be read. The
    // error quotes the text as it stood, with its surrounding white space.
    if (!parse_number(text, value))
        raise_error(PyExc_ValueError, message("could not convert string to float: {!r}", from_utf8(text)));
    return value;
}

double number_of(const Element* element) {
    if (!element) missing();
    // An empty element and a missing one raise different errors: TypeError here, AttributeError
    // above. Text that is present but not a number gives ValueError from `number_from`.
    if (!element->has_text)
        raise_error(PyExc_TypeError, "float() argument must be a string or a real number, not 'NoneType'");
    return number_from(element->text);
}

nb::object text_of(const Element* element) {
    if (!element) missing();
    return element->has_text ? nb::object(from_utf8(element->text)) : nb::none();
}

nb::object number_or_none(const Element* element) {
    // Only a missing element gives None. One that is present but empty still raises in
    // `number_of`.
    return element ? nb::object(nb::float_(number_of(element))) : nb::none();
}

// Pairs the text to look for in the XML with the key to store under. `key` is a bare handle that
// owns no reference, so the name behind it must outlive the static tables that hold it.
struct Field {
    std::string_view tag;
    nb::handle key;
};

// The numbers of a fixed list of children, then "Result".
template <std::size_t N>
nb::dict values_and_result(const Element& check, const std::array<Field, N>& fields) {
    nb::dict entry;
    // Fields are read in table order and the first missing or unreadable one raises, so no partial
    // dict gets out. The table order therefore decides both the key order and which error is seen.
    for (const Field& field : fields) entry[field.key] = nb::float_(number_of(first_child(check, field.tag)));
    entry["Result"_name] = text_of(first_child(check, "Result"));
    return entry;
}

const std::array<Field, 7>& shear_fields() {
    static const std::array<Field, 7> fields{{{"Ved", "Ved"_name},
                                              {"Vrd", "Vrd"_name},
                                              {"Vrdc", "Vrdc"_name},
                                              {"Vrdmax", "Vrdmax"_name},
                                              {"Vrdr", "Vrdr"_name},
                                              {"Vrds", "Vrds"_name},
                                              {"CheckValue", "CheckValue"_name}}};
    return fields;
}

const std::array<Field, 6>& internal_forces() {
    static const std::array<Field, 6> fields{
        {{"N", "N"_name}, {"Qy", "Qy"_name}, {"Qz", "Qz"_name}, {"Mx", "Mx"_name}, {"My", "My"_name}, {"Mz", "Mz"_name}}};
    return fields;
}

// A key under a child's own tag: the usual ones as the interned names they are.
nb::object tag_key(const std::string& tag) {
    // Force tags are the common case and reuse the shared key; another tag gets a new string made
    // from its text.
    for (const Field& field : internal_forces())
        if (field.tag == tag) return nb::borrow(field.key);
    return from_utf8(tag);
}

// --- The eight checks, each from the element its path finds.

nb::object forces(const Element* group) {
    // A group that is absent or has no children gives None, not an empty dict.
    if (!non_empty(group)) return nb::none();
    nb::dict values;
    // The children are taken as they come, whatever their tags, and each must hold a number. N
    // reading -10 and My reading 5 give {"N": -10.0, "My": 5.0}; a repeated tag keeps its last
    // value.
    for (const Element& child : group->children) values[tag_key(child.tag)] = nb::float_(number_of(&child));
    return values;
}

nb::object capacity(const Element& check) {
    nb::dict entry;
    entry["Fu"_name] = forces(first_child(check, "Fu"));
    entry["Fu1"_name] = forces(first_child(check, "Fu1"));
    entry["Fu2"_name] = forces(first_child(check, "Fu2"));
    // Unlike the three force groups above, which may be absent, CheckValue and Result are required
    // and raise when their elements are missing.
    entry["CheckValue"_name] = nb::float_(number_of(first_child(check, "CheckValue")));
    entry["Result"_name] = text_of(first_child(check, "Result"));
    return entry;
}

nb::object shear(const Element& check) { return values_and_result(check, shear_fields()); }

nb::object torsion(const Element& check) {
    static const std::array<Field, 6> fields{{{"Ted", "Ted"_name},
                                              {"Trdc", "Trdc"_name},
                                              {"Trdmax", "Trdmax"_name},
                                              {"Trds", "Trds"_name},
                                              {"Trd", "Trd"_name},
                                              {"CheckValue", "CheckValue"_name}}};
    return values_and_result(check, fields);
}

nb::object interaction(const Element& check) {
    static const std::array<Field, 8> fields{{{"Ned", "Ned"_name},
                                              {"Medy", "Medy"_name},
                                              {"Medz", "Medz"_name},
                                              {"Ved", "Ved"_name},
                                              {"Ted", "Ted"_name},
                                              {"CheckValue", "CheckValue"_name},
                                              {"CheckValueShearAndTorsion", "CheckValueShearAndTorsion"_name},
                                              {"CheckValueShearTorsionAndBending",
                                               "CheckValueShearTorsionAndBending"_name}}};
    return values_and_result(check, fields);
}

nb::object crack_width(const Element& results) {
    static const std::array<Field, 6> fields{{{"N", "N"_name},
                                              {"My", "My"_name},
                                              {"Mz", "Mz"_name},
                                              {"W", "W"_name},
                                              {"Wlim", "Wlim"_name},
                                              {"CheckValue", "CheckValue"_name}}};
    // The two terms are sibling check elements, which is why this function is given the whole
    // results element and not a single check.
    const Element* terms[] = {first_check(results, "CrackWidthShort"), first_check(results, "CrackWidthLong")};
    nb::object values[2];
    for (int i = 0; i < 2; ++i) {
        if (!terms[i]) {
            values[i] = nb::none();
            continue;
        }
        nb::dict term;
        // Reading the numbers of both terms first fixes which error wins: a bad number in the long
        // term is raised before a missing Result in the short one.
        for (const Field& field : fields) term[field.key] = nb::float_(number_of(first_child(*terms[i], field.tag)));
        values[i] = term;
    }
    // The results come after the numbers of both terms.
    for (int i = 0; i < 2; ++i)
        if (terms[i]) values[i]["Result"_name] = text_of(first_child(*terms[i], "Result"));
    nb::dict entry;
    entry["short"_name] = values[0];
    entry["long"_name] = values[1];
    return entry;
}

nb::object detailing(const Element& check) {
    const Element* longitudinal = first_child(check, "CheckValueLongReinf");
    const Element* shear = first_child(check, "CheckValueShearReinf");
    nb::dict entry;
    // The two optional numbers are each stored twice, under a short key here and under their XML
    // tag below. Both keys must be filled from the same element.
    entry["longitudinal"_name] = number_or_none(longitudinal);
    entry["shear"_name] = number_or_none(shear);
    entry["CheckValue"_name] = nb::float_(number_of(first_child(check, "CheckValue")));
    entry["CheckValueLongReinf"_name] = number_or_none(longitudinal);
    entry["CheckValueShearReinf"_name] = number_or_none(shear);
    entry["Result"_name] = text_of(first_child(check, "Result"));
    return entry;
}

constexpr std::string_view short_term = "StressLimitationShort", long_term = "StressLimitationLong";

bool is_nan_text(std::string_view text) noexcept {
    // Setting bit 0x20 turns an ASCII capital into its small letter, so "NaN" and "nan" both pass.
    // The length test limits the match to the bare word.
    return text.size() == 3 && (text[0] | 0x20) == 'n' && (text[1] | 0x20) == 'a' && (text[2] | 0x20) == 'n';
}

// The stresses of one term under each rule named by a `TypeCheck`: None for
// not-a-number (an empty stress counts as one); a later check of a rule wins.
nb::object term_summary(const Element& results, std::string_view term) {
    nb::dict summary;
    each_check(results, term, [&](const Element& check) {
        const Element* rule = first_child(check, "TypeCheck");
        const Element* stress = first_child(check, "Stress");
        // A check lacking either element is left out of the summary without an error, whereas the
        // loop over the rules in `stress_limitation` raises on a missing Stress.
        if (!rule || !stress) return;
        const double value = number_from(stress->has_text ? stress->text : std::string("nan"));
        // A TypeCheck without text is kept under the key None. Plain assignment is what lets a
        // later check of the same rule replace an earlier one.
        summary[rule->has_text ? nb::object(from_utf8(rule->text)) : nb::none()] =
            std::isnan(value) ? nb::none() : nb::object(nb::float_(value));
    });
    return nb::len(summary) ? nb::object(summary) : nb::none();
}

nb::object stress_limitation(const Element& results) {
    // In this table `tag` holds the text expected in a `TypeCheck` element, not the tag of an
    // element.
    static const std::array<Field, 6> rules{{{"Check_7_2_2_Concrete_fck", "Check_7_2_2_Concrete_fck"_name},
                                             {"Check_7_2_3_Concrete_fck", "Check_7_2_3_Concrete_fck"_name},
                                             {"Check_7_2_5_Tendons_fpk", "Check_7_2_5_Tendons_fpk"_name},
                                             {"Check_7_2_5_ReinforcementBars_fyk",
                                              "Check_7_2_5_ReinforcementBars_fyk"_name},
                                             {"Check_5_10_3_2_Tendons", "Check_5_10_3_2_Tendons"_name},
                                             {"Check_5_10_2_1_1_Tendons", "Check_5_10_2_1_1_Tendons"_name}}};
    nb::dict entry;
    entry["short"_name] = term_summary(results, short_term);
    entry["long"_name] = term_summary(results, long_term);
    for (const Field& rule : rules) {
        // Stays None until a check of this rule turns up, so None means the rule was not reported.
        // Each rule gets its key in the entry either way.
        nb::object checks = nb::none();
        for (const Element& check : results.children) {
            if (check.tag != "ConcreteCheckResultBase" || !has_child_reading(check, "TypeCheck", rule.tag)) continue;
            const Element* term = first_child(check, "Check");
            if (!term) missing();
            nb::handle key;
            // A rule's values are filed by term, so a check that carries the rule under some other
            // `Check` text has no place here and raises NotImplementedError.
            if (term->has_text && term->text == short_term) key = "short"_name;
            else if (term->has_text && term->text == long_term) key = "long"_name;
            else raise_error(PyExc_NotImplementedError);
            if (checks.is_none()) checks = nb::dict();
            const Element* stress = first_child(check, "Stress");
            if (!stress) missing();
            nb::dict values;
            // Here the text alone decides: "nan" gives None, while an empty Stress is passed to
            // `number_from` and raises ValueError. `term_summary` treats the empty one as
            // not-a-number.
            values["Stress"_name] = is_nan_text(stress->text) ? nb::none() : nb::object(nb::float_(number_from(stress->text)));
            values["CheckValue"_name] = nb::float_(number_of(first_child(check, "CheckValue")));
            values["Result"_name] = text_of(first_child(check, "Result"));
            checks[key] = values;
        }
        entry[rule.key] = checks;
    }
    return entry;
}

// `ConcreteCheckResultBase[Check="Fatigue"]/<tag>`, first match, for either tag given.
const Element* fatigue_value(const Element& results, std::string_view tag, std::string_view other = {}) noexcept {
    const Element* found = nullptr;
    // If the first Fatigue check lacks the tag, the search moves on to the next one, so values
    // fetched by separate calls can come from different check elements.
    for (const Element& check : results.children) {
        if (check.tag != "ConcreteCheckResultBase" || !has_child_reading(check, "Check", "Fatigue")) continue;
        for (const Element& child : check.children)
            if (child.tag == tag || (!other.empty() && child.tag == other)) return &child;
    }
    return found;
}

// A shear check belongs to a set of internal forces when the first of each
// force below it reads as the set's own, texts compared as they stand: an
// element without text reads "", a missing one reads as absent.
bool at_forces(const Element& shear, const Element* forces) {
    // Raises as Python does for `None.find(...)`. It is reached only when there is a Shear check
    // to compare, so results without one need no internal forces.
    if (!forces) missing("find");
    // The optional keeps a missing element apart from an empty one: two missing elements are
    // equal, but a missing one differs from "".
    auto read = [](const Element* element) -> std::optional<std::string_view> {
        if (!element) return std::nullopt;
        return std::string_view(element->text);
    };
    // The shear side is searched at any depth, the set's side among its direct children. The
    // comparison is textual, so "1.0" and "1" count as different forces.
    for (const Field& force : internal_forces())
        if (read(first_below(shear, force.tag)) != read(first_child(*forces, force.tag))) return false;
    return true;
}

nb::object fatigue(const Element& results) {
    // Either pointer may be null at this point; that raises nothing until a Shear check is
    // compared with it.
    const Element* largest = fatigue_value(results, "InternalForceMax");
    const Element* smallest = fatigue_value(results, "InternalForceMin");
    nb::dict values;
    values["CheckValue"_name] = nb::float_(number_of(fatigue_value(results, "CheckValue")));
    // The program writes "DecissionMethod"; a file that spells it right reads the same.
    values["DecisionMethod"_name] = text_of(fatigue_value(results, "DecissionMethod", "DecisionMethod"));
    values["Result"_name] = text_of(fatigue_value(results, "Result"));
    nb::dict pair;
    each_check(results, "Shear", [&](const Element& check) {
        // The two tests are independent: if both sets hold the same forces, one check fills "max"
        // and "min". A later match replaces an earlier one, and a set with no match leaves its key
        // out.
        if (at_forces(check, largest)) pair["max"_name] = values_and_result(check, shear_fields());
        if (at_forces(check, smallest)) pair["min"_name] = values_and_result(check, shear_fields());
    });
    nb::dict entry;
    entry["fatigue"_name] = values;
    entry["shear"_name] = pair;
    return entry;
}

// `kind` is the `ResultType` text to look for, and `entry` builds the Python value.
// `to_check_element` says what `entry` receives: a single check element, or the whole results
// element when it must choose among several checks itself.
struct Rule {
    std::string_view kind;
    bool to_check_element;
    nb::object (*entry)(const Element&);
};

// A rule's index is used in four places: as its bit in `wanted`, its slot in `Found`, the value of
// `Check` in `check_results` and its key in `all_checks`. A reordering must be made in all of them
// together.
constexpr Rule rules[] = {
    {"Capacity", true, capacity},           {"Shear", true, shear},
    {"Torsion", true, torsion},             {"Interaction", true, interaction},
    {"CrackWidth", false, crack_width},     {"Detailing", true, detailing},
    {"StressLimitation", false, stress_limitation}, {"Fatigue", false, fatigue},
};
constexpr std::size_t rule_count = std::size(rules);
using Found = std::array<const Element*, rule_count>;

// Where a holder's path leads: its first check results element, or the
// first check element below one of its check results elements.
const Element* follow(const Element& holder, bool to_check_element) noexcept {
    for (const Element& results : holder.children) {
        if (results.tag != "CheckResults") continue;
        if (!to_check_element) return &results;
        // A results element without a check element is passed over and the next one tried. With
        // `to_check_element` false the first results element is returned even when empty, and
        // `entries` then gives None for it.
        if (const Element* check = first_child(results, "ConcreteCheckResultBase")) return check;
    }
    return nullptr;
}

// `.//*[ResultType="<kind>"]/CheckResults[/ConcreteCheckResultBase]`, first
// match, for each kind still `wanted` (a bit per rule): the holders below
// `node` in document order, and of the first holder of a kind whose path
// leads somewhere, where it leads. One walk serves all kinds at once.
void find_checks(const Element& node, Found& found, unsigned& wanted) {
    std::string text;
    for (const Element& child : node.children) {
        for (const Element& type : child.children) {
            if (type.tag != "ResultType") continue;
            std::string_view kind = type.text;
            // Usually the type is plain text and is viewed in place without a copy. With child
            // elements the text is gathered into `text`, and `kind` then views that buffer, so it
            // must not be cleared before the comparisons below.
            if (!type.children.empty()) {
                text.clear();
                append_whole_text(type, text);
                kind = text;
            }
            for (std::size_t i = 0; i < rule_count; ++i)
                if ((wanted >> i & 1u) && kind == rules[i].kind)
                    if (const Element* reached = follow(child, rules[i].to_check_element)) {
                        found[i] = reached;
                        // The bit is cleared only when the path led somewhere, so a holder without
                        // usable results leaves its kind open for a later holder. Clearing it
                        // makes the first success final.
                        wanted &= ~(1u << i);
                    }
        }
        // Tested before going down and again after coming back, so that once the last kind is
        // found every level of the recursion returns without walking the rest of the tree.
        if (!wanted) return;
        find_checks(child, found, wanted);
        if (!wanted) return;
    }
}

// The extremes of a section and, for each, where each wanted check stands.
std::vector<Found> located(const Element& section, unsigned wanted) {
    std::vector<Found> extremes;
    const Element* holder = first_child(section, "ExtremeResults");
    // A section without extremes gives an empty vector, and so an empty list in Python instead of
    // an error.
    if (!non_empty(holder)) return extremes;
    extremes.reserve(holder->children.size());
    for (const Element& extreme : holder->children) {
        Found& found = extremes.emplace_back();
        found.fill(nullptr);
        // Each extreme needs its own copy, because `find_checks` clears the bits it has served;
        // sharing one would leave later extremes with nothing to look for.
        unsigned left = wanted;
        find_checks(extreme, found, left);
    }
    return extremes;
}

nb::list entries(const std::vector<Found>& extremes, std::size_t rule) {
    nb::list made;
    // A check that was not found, or has no children, still adds None. The list thus keeps one
    // item per extreme in document order, which `all_checks` relies on when it indexes the lists.
    for (const Found& found : extremes)
        made.append(non_empty(found[rule]) ? rules[rule].entry(*found[rule]) : nb::none());
    return made;
}

}  // namespace

nb::list check_results(const Element& section, Check check) {
    const auto rule = static_cast<std::size_t>(check);
    // The mask asks for this one rule, so the walk stops as soon as it is found: index 1 gives
    // binary 10.
    return entries(located(section, 1u << rule), rule);
}

nb::list all_checks(const Element& section) {
    static const nb::handle keys[] = {"capacity"_name,    "shear"_name,     "torsion"_name,
                                      "interaction"_name, "crack_width"_name, "detailing"_name,
                                      "stress_limitation"_name, "fatigue"_name};
    // Each check's whole list before the next one's, as its own method makes it.
    const std::vector<Found> extremes = located(section, (1u << rule_count) - 1);
    nb::list lists[rule_count];
    // Working rule by rule also fixes which error is raised first: a bad capacity in the last
    // extreme comes before a bad shear in the first.
    for (std::size_t i = 0; i < rule_count; ++i) lists[i] = entries(extremes, i);
    nb::list combined;
    for (std::size_t extreme = 0; extreme < extremes.size(); ++extreme) {
        nb::dict entry;
        // Turns the lists around, from one list per check to one dict per extreme. Extreme 0 takes
        // item 0 of each list.
        for (std::size_t i = 0; i < rule_count; ++i) entry[keys[i]] = lists[i][extreme];
        combined.append(entry);
    }
    return combined;
}

nb::object section_id(const Element& section) {
    const Element* id = first_child(section, "SectionId");
    if (!id) missing();
    // int() itself, for its own errors: int(None), int("x").
    nb::object text = id->has_text ? nb::object(from_utf8(id->text)) : nb::none();
    return nb::int_(nb::handle(text));
}

// --- Numbers.

namespace {

// White space as the interpreter's float() strips it, in UTF-8.
std::size_t space_at(std::string_view text, std::size_t at) noexcept {
    const auto byte = static_cast<unsigned char>(text[at]);
    if ((byte >= 0x09 && byte <= 0x0d) || (byte >= 0x1c && byte <= 0x20)) return 1;
    // The remaining bytes below 0xc2 are other ASCII characters or cannot begin a UTF-8 character,
    // so they are no white space.
    if (byte < 0xc2) return 0;
    const std::size_t size = byte < 0xe0 ? 2 : byte < 0xf0 ? 3 : 4;
    if (at + size > text.size()) return 0;
    // The mask keeps the payload bits of the lead byte, and the loop adds six bits per following
    // byte. For C2 A0, 0x02 shifted by six is 0x80, and with 0x20 it makes 0xa0, the no-break
    // space.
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
        // Going backwards, the start of the last character is found by stepping over continuation
        // bytes. For "5" followed by C2 A0, `start` moves from 2 to 1, the size 2 equals 3 - 1,
        // and `end` drops to 1.
        std::size_t start = end - 1;
        while (start > begin && (static_cast<unsigned char>(text[start]) & 0xc0) == 0x80) --start;
        if (space_at(text, start) != end - start) break;
        end = start;
    }
    return text.substr(begin, end - begin);
}

bool equals_ignoring_case(std::string_view text, std::string_view lower) noexcept {
    if (text.size() != lower.size()) return false;
    // Only ASCII capitals are folded, and only in `text`; `lower` has to be given in small
    // letters.
    for (std::size_t i = 0; i < text.size(); ++i)
        if ((text[i] >= 'A' && text[i] <= 'Z' ? text[i] | 0x20 : text[i]) != lower[i]) return false;
    return true;
}

bool is_digit(char c) noexcept { return c >= '0' && c <= '9'; }

}  // namespace

bool parse_number(std::string_view text, double& value) noexcept {
    std::string_view s = stripped(text);
    bool negative = false;
    // The sign is taken off here because `std::from_chars` accepts no leading plus. Only one is
    // removed, so "--5" is left with a sign where a digit must stand and fails.
    if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
        negative = s[0] == '-';
        s.remove_prefix(1);
    }
    if (equals_ignoring_case(s, "nan")) {
        value = std::numeric_limits<double>::quiet_NaN();
        return true;
    }
    if (equals_ignoring_case(s, "inf") || equals_ignoring_case(s, "infinity")) {
        value = negative ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
        return true;
    }
    // digits [. digits] [e [sign] digits], with a digit somewhere before the exponent
    std::size_t at = 0, integer_digits = 0, first_nonzero = std::string_view::npos, digits = 0;
    // `digits` numbers the digits across the decimal point and `first_nonzero` keeps the index of
    // the first that is not 0. For "0.05" that is index 2, with one integer digit.
    for (; at < s.size() && is_digit(s[at]); ++at, ++integer_digits, ++digits)
        if (s[at] != '0' && first_nonzero == std::string_view::npos) first_nonzero = digits;
    if (at < s.size() && s[at] == '.')
        for (++at; at < s.size() && is_digit(s[at]); ++at, ++digits)
            if (s[at] != '0' && first_nonzero == std::string_view::npos) first_nonzero = digits;
    // Refuses texts without a digit before the exponent, such as "", "." and "e5".
    if (digits == 0) return false;
    long long exponent = 0;
    if (at < s.size() && (s[at] == 'e' || s[at] == 'E')) {
        ++at;
        bool negative_exponent = false;
        if (at < s.size() && (s[at] == '+' || s[at] == '-')) negative_exponent = s[at++] == '-';
        // An exponent mark must be followed by a digit, so "1e" and "1e+" are no numbers.
        if (at == s.size() || !is_digit(s[at])) return false;
        // Further digits are still consumed once the exponent reaches a thousand million, but no
        // longer added, so a very long exponent cannot overflow. Such a size is far outside the
        // range of a double anyway.
        for (; at < s.size() && is_digit(s[at]); ++at)
            if (exponent < 1'000'000'000) exponent = exponent * 10 + (s[at] - '0');
        if (negative_exponent) exponent = -exponent;
    }
    // Anything left over makes the whole text invalid, so "12abc" fails instead of reading as 12.
    if (at != s.size()) return false;
    double magnitude;
    auto [end, error] = std::from_chars(s.data(), s.data() + s.size(), magnitude, std::chars_format::general);
    if (end != s.data() + s.size()) return false;
    if (error == std::errc::result_out_of_range) {
        // Beyond the doubles: infinity above them, zero below, as float() rounds.
        const long long scale = static_cast<long long>(integer_digits) - static_cast<long long>(first_nonzero) - 1;
        // `from_chars` reports too large and too small alike, so the decimal position of the
        // leading digit decides. "1e400" gives 1 - 0 - 1 + 400 = 400 and becomes infinity;
        // "1e-400" gives -400 and becomes zero.
        magnitude = scale + exponent > 0 ? std::numeric_limits<double>::infinity() : 0.0;
    } else if (error != std::errc()) {
        return false;
    }
    // The sign goes on last, so it also reaches the replaced values: "-1e400" is minus infinity
    // and "-0" is negative zero.
    value = negative ? -magnitude : magnitude;
    return true;
}

}  // namespace tessam::sectura
