// Stored dates as text: params' two forms, parsed by strptime's own rules.
#pragma once

#include <optional>
#include <string_view>

namespace tessam::parametrization::date_text {

struct Date {
    int year;
    int month;
    int day;
};

// The date of an ASCII text in the form "%Y-%m-%d", else "%Y-%m-%dT%H:%M:%S",
// exactly as strptime reads it. Same alternatives per field in the same order,
// the first match, the whole text used. An impossible date or a second of 60 or
// 61 fails. Nothing when neither form fits. Unlike strptime, only ASCII digits
// count.
std::optional<Date> parse(std::string_view text);

}  // namespace tessam::parametrization::date_text
