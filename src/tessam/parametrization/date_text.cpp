// Stored dates as text, parsed by strptime's rules without its regular expressions.
#include "tessam/parametrization/date_text.hpp"

#include <array>
#include <initializer_list>
#include <vector>

namespace tessam::parametrization::date_text {

namespace {

// One character of a field's alternative: a range of ASCII characters.
struct Range {
    char low, high;
    bool contains(char ch) const { return ch >= low && ch <= high; }
};

constexpr Range digit{'0', '9'};
constexpr Range one(char ch) { return {ch, ch}; }

using Alternative = std::vector<Range>;

// A field (its alternatives in strptime's order) or a literal character. 'T'
// matches either case, as strptime ignores case.
struct Token {
    std::vector<Alternative> alternatives;
    char literal = 0;
};

const Token year{{{digit, digit, digit, digit}}};
const Token month{{{one('1'), {'0', '2'}}, {one('0'), {'1', '9'}}, {{'1', '9'}}}};
const Token day{{{one('3'), {'0', '1'}}, {{'1', '2'}, digit}, {one('0'), {'1', '9'}}, {{'1', '9'}}, {one(' '), {'1', '9'}}}};
const Token hour{{{one('2'), {'0', '3'}}, {{'0', '1'}, digit}, {digit}}};
const Token minute{{{{'0', '5'}, digit}, {digit}}};
const Token second{{{one('6'), {'0', '1'}}, {{'0', '5'}, digit}, {digit}}};
Token literal(char ch) { return Token{{}, ch}; }

const std::vector<const Token*>& date_form() {
    static const Token dash = literal('-');
    static const std::vector<const Token*> tokens{&year, &dash, &month, &dash, &day};
    return tokens;
}

const std::vector<const Token*>& date_time_form() {
    static const Token dash = literal('-'), t = literal('T'), colon = literal(':');
    static const std::vector<const Token*> tokens{&year, &dash, &month, &dash, &day, &t,
                                                  &hour, &colon, &minute, &colon, &second};
    return tokens;
}

bool literal_matches(char wanted, char ch) {
    if (wanted == 'T') return ch == 'T' || ch == 't';
    return ch == wanted;
}

// The first match of the tokens from `token` on at `at`, trying alternatives in
// a backtracking regular expression's order. Each field's value (its digits; a
// space counts for nothing) goes to `values`.
bool match(std::string_view text, const std::vector<const Token*>& tokens, std::size_t token, std::size_t at,
           std::vector<int>& values, std::size_t& end) {
    if (token == tokens.size()) {
        end = at;
        return true;
    }
    const Token& t = *tokens[token];
    if (t.literal) {
        return at < text.size() && literal_matches(t.literal, text[at]) &&
               match(text, tokens, token + 1, at + 1, values, end);
    }
    for (const Alternative& alternative : t.alternatives) {
        if (at + alternative.size() > text.size()) continue;
        int value = 0;
        bool fits = true;
        for (std::size_t i = 0; i < alternative.size() && fits; ++i) {
            const char ch = text[at + i];
            fits = alternative[i].contains(ch);
            if (ch != ' ') value = value * 10 + (ch - '0');
        }
        if (!fits) continue;
        values.push_back(value);
        if (match(text, tokens, token + 1, at + alternative.size(), values, end)) return true;
        values.pop_back();
    }
    return false;
}

bool is_leap(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

bool exists(int year, int month, int day) {
    static constexpr std::array<int, 12> days{31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (year < 1) return false;
    const int last = days[month - 1] + (month == 2 && is_leap(year) ? 1 : 0);
    return day >= 1 && day <= last;
}

}  // namespace

std::optional<Date> parse(std::string_view text) {
    for (const auto* tokens : {&date_form(), &date_time_form()}) {
        std::vector<int> values;
        std::size_t end = 0;
        // strptime takes the first match and then wants the whole text used.
        if (!match(text, *tokens, 0, 0, values, end) || end != text.size()) continue;
        const Date date{values[0], values[1], values[2]};
        if (!exists(date.year, date.month, date.day)) continue;
        if (values.size() > 3 && values[5] > 59) continue;
        return date;
    }
    return std::nullopt;
}

}  // namespace tessam::parametrization::date_text
