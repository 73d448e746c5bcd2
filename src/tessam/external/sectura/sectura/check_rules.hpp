// How a section element of the result XML gives its check results, over its
// compact C++ form. Streamed sections are read as captured, ElementTree
// sections after one conversion, so both readers follow the very same rules.
#pragma once

#include <nanobind/nanobind.h>

#include "support/xml_stream.hpp"

#include <string_view>

namespace tessam::sectura {

namespace nb = nanobind;

// A section result's check methods, in the order `extremes` combines them.
enum class Check { capacity, shear, torsion, interaction, crack_width, detailing, stress_limitation, fatigue };

// One entry per extreme of the section: a dict, or None where it holds no
// result of the check. Without extremes, an empty list.
nb::list check_results(const xml::CompactTree& tree, xml::CompactTree::Node section, Check check);
inline nb::list check_results(const xml::CompactTree& section, Check check) {
    return check_results(section, section.root(), check);
}

// Where a check stands below an extreme: the first element (document order)
// with a `ResultType` child whose whole text is `kind`, and whose first
// `CheckResults` child (with `to_check_element`: whose first
// `ConcreteCheckResultBase` below one of them) exists: that is the check.
struct CheckPlace {
    std::string_view kind;
    bool to_check_element;
};
CheckPlace place_of(Check check) noexcept;

// The entry of `check` for the check found, the root of `found`: a dict, or
// None where it holds no element.
nb::object check_entry(const xml::CompactTree& found, Check check);

// All eight checks side by side, one dict per extreme.
nb::list all_checks(const xml::CompactTree& section);

// `int(section.find("SectionId").text)`, with the errors of that expression
// for a missing, empty or non-integer id.
nb::object section_id(const xml::CompactTree& tree, xml::CompactTree::Node section);
inline nb::object section_id(const xml::CompactTree& section) { return section_id(section, section.root()); }

// The section's first `SectionId` child, or `none`.
xml::CompactTree::Node section_id_element(const xml::CompactTree& tree, xml::CompactTree::Node section) noexcept;

// A number as the result files write one: white space around, an optional sign,
// decimal digits with optional point and exponent, or nan, inf and infinity in
// any case. False for other texts.
bool parse_number(std::string_view text, double& value) noexcept;

}  // namespace tessam::sectura
