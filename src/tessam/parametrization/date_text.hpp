// Stored dates as text: the two forms params keep them in, parsed by strptime's own rules.
#pragma once

#include <optional>
#include <string_view>

namespace tessam::parametrization::date_text {

struct Date {
    int year;
    int month;
    int day;
};

// The date of an ASCII text in the form "%Y-%m-%d", else the date of one in the
// form "%Y-%m-%dT%H:%M:%S", each read exactly as strptime reads its format:
// the same alternatives for each field tried in the same order (months and
// days of one or two digits, a day of a space and a digit, "t" for "T"), the
// first match taken and the whole text required; then a date that does not
// exist (day 30 of February, year 0) or a second of 60 or 61 does not fit.
// Nothing when neither form fits. The text is ASCII: strptime reads other
// decimal digits as digits too, which this parse does not.
std::optional<Date> parse(std::string_view text);

}  // namespace tessam::parametrization::date_text
