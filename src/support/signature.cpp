// The parser of signature texts, in plain C++.
#include "support/signature.hpp"

#include <algorithm>
#include <cctype>
#include <stdexcept>

namespace tessam::signature {
namespace {

// The result is a view into the caller's text, so nothing is copied and it lasts only as long as
// that text. Blank input comes back empty, which parse tests for.
std::string_view trim(std::string_view s) {
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
    return s;
}

[[noreturn]] void fail(std::string_view text, const std::string& why) {
    throw std::invalid_argument("invalid signature " + std::string(text) + ": " + why);
}

// Positions of the separators `sep` that stand outside brackets and quotes.
// For '=' the comparison operators (==, <=, >=, !=) do not count.
std::vector<std::size_t> top_level(std::string_view s, char sep) {
    std::vector<std::size_t> found;
    int depth = 0;
    char quote = 0;
    for (std::size_t i = 0; i < s.size(); ++i) {
        const char c = s[i];
        if (quote) {
            // A backslash takes the next character with it, so an escaped quote does not end the
            // string.
            if (c == '\\') ++i;
            else if (c == quote) quote = 0;
            continue;
        }
        // The separator is tested before the brackets, which lets parse search for ')' itself: at
        // depth 0 it is recorded and the depth stays 0.
        if (c == sep && depth == 0) {
            if (sep == '=') {
                // Both halves of a double operator are passed over: in a=b==c only the first '='
                // is recorded.
                const bool joined = (i + 1 < s.size() && s[i + 1] == '=') ||
                                    (i > 0 && std::string_view("=<>!").find(s[i - 1]) != std::string_view::npos);
                if (joined) continue;
            }
            found.push_back(i);
        } else if (c == '\'' || c == '"') {
            quote = c;
        } else if (c == '(' || c == '[' || c == '{') {
            ++depth;
        } else if (c == ')' || c == ']' || c == '}') {
            --depth;
        }
    }
    return found;
}

bool is_identifier(std::string_view s) {
    if (s.empty() || std::isdigit(static_cast<unsigned char>(s.front()))) return false;
    return std::all_of(s.begin(), s.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
    });
}

// The annotation is compared as text, not evaluated, so "str | None" gives no check.
Check check_of(std::string_view annotation) {
    if (annotation == "str") return Check::exact_str;
    if (annotation == "dict") return Check::exact_dict;
    if (annotation == "list") return Check::exact_list;
    if (annotation == "float") return Check::to_float;
    return Check::none;
}

}  // namespace

// Works from the outside in: the closing bracket, the return part, the list cut at its commas,
// then each item in text order, since the markers seen so far decide the kind of the next
// parameter.
Signature parse(std::string_view text) {
    std::string_view s = trim(text);
    if (s.empty() || s.front() != '(') fail(text, "expected '('");
    // The opening bracket is cut off first, so the ')' that matches it stands at depth 0. In "(a,
    // b=(1, 2)) -> R" it is found at 11 of the cut text, hence 12 in s.
    const auto closes = top_level(s.substr(1), ')');
    if (closes.empty()) fail(text, "expected ')'");
    const std::size_t close = closes.front() + 1;

    Signature sig;
    std::string_view rest = trim(s.substr(close + 1));
    if (!rest.empty()) {
        if (rest.substr(0, 2) != "->") fail(text, "unexpected text after ')'");
        sig.return_annotation = std::string(trim(rest.substr(2)));
        if (sig.return_annotation.empty()) fail(text, "empty return annotation");
        sig.return_check = check_of(sig.return_annotation);
        // A float return keeps its annotation but gets no check; the other checks stay.
        if (sig.return_check == Check::to_float) sig.return_check = Check::none;
    }

    std::string_view list = s.substr(1, close - 1);
    // An empty list still returns the annotation and check read above.
    if (trim(list).empty()) return sig;

    std::vector<std::string_view> items;
    std::size_t start = 0;
    for (std::size_t comma : top_level(list, ',')) {
        items.push_back(trim(list.substr(start, comma - start)));
        start = comma + 1;
    }
    items.push_back(trim(list.substr(start)));
    if (items.back().empty()) items.pop_back();  // a trailing comma

    bool seen_slash = false, seen_star = false, seen_default = false;
    for (std::string_view item : items) {
        // Only one empty item at the end was dropped, so "(a,,b)" and "(,)" fail here.
        if (item.empty()) fail(text, "empty parameter");
        if (sig.var_keyword >= 0) fail(text, "parameter after **kwargs");
        if (item == "/") {
            if (seen_slash || seen_star || sig.parameters.empty()) fail(text, "misplaced '/'");
            seen_slash = true;
            // No star has been seen yet, so every parameter so far was positional or keyword and
            // is already counted in sig.positional.
            for (auto& p : sig.parameters) p.kind = Kind::positional_only;
            continue;
        }
        if (item == "*") {
            if (seen_star) fail(text, "misplaced '*'");
            seen_star = true;
            continue;
        }

        Parameter p;
        // Tested before the single star, which "**kw" starts with too.
        if (item.substr(0, 2) == "**") {
            p.kind = Kind::var_keyword;
            item.remove_prefix(2);
        } else if (item.front() == '*') {
            if (seen_star) fail(text, "misplaced '*args'");
            seen_star = true;
            p.kind = Kind::var_positional;
            item.remove_prefix(1);
        } else if (seen_star) {
            p.kind = Kind::keyword_only;
        }

        // The default is cut off before the colon is looked for, so the colon in "f=lambda: 0" is
        // not taken for an annotation.
        const auto equals = top_level(item, '=');
        std::string_view head = item;
        if (!equals.empty()) {
            if (p.kind == Kind::var_positional || p.kind == Kind::var_keyword)
                fail(text, "a default for a variadic parameter");
            p.default_text = std::string(trim(item.substr(equals.front() + 1)));
            if (p.default_text.empty()) fail(text, "empty default");
            head = item.substr(0, equals.front());
        }
        const auto colons = top_level(head, ':');
        if (!colons.empty()) {
            p.annotation = std::string(trim(head.substr(colons.front() + 1)));
            if (p.annotation.empty()) fail(text, "empty annotation");
            head = head.substr(0, colons.front());
        }
        p.name = std::string(trim(head));
        if (!is_identifier(p.name)) fail(text, "bad parameter name '" + p.name + "'");
        for (const auto& other : sig.parameters)
            if (other.name == p.name) fail(text, "duplicate parameter '" + p.name + "'");

        // Keyword-only parameters skip this rule: "(*, a=1, b)" is valid. A '/' does not reset
        // seen_default, so "(a=1, /, b)" fails.
        if (p.kind == Kind::positional_or_keyword) {
            if (p.default_text.empty() && seen_default)
                fail(text, "parameter without a default follows one with a default");
            seen_default = seen_default || !p.default_text.empty();
            ++sig.positional;
        }
        p.check = check_of(p.annotation);
        if (p.kind == Kind::var_positional || p.kind == Kind::var_keyword) p.check = Check::none;
        // With None as its default a float parameter gets no check. Only the exact text "None"
        // counts.
        if (p.check == Check::to_float && p.default_text == "None") p.check = Check::none;

        // The index is taken before the push, so it is the parameter's own: "(a, *args, b, **kw)"
        // gives 1 and 3, with positional at 1.
        if (p.kind == Kind::var_positional) sig.var_positional = static_cast<int>(sig.parameters.size());
        if (p.kind == Kind::var_keyword) sig.var_keyword = static_cast<int>(sig.parameters.size());
        sig.parameters.push_back(std::move(p));
    }
    // A bare star needs a keyword-only parameter after it, and **kw is none: "(a, *)" and "(*,
    // **kw)" both fail.
    if (seen_star && sig.var_positional < 0 &&
        std::none_of(sig.parameters.begin(), sig.parameters.end(),
                     [](const Parameter& p) { return p.kind == Kind::keyword_only; }))
        fail(text, "named arguments must follow bare '*'");
    return sig;
}

}  // namespace tessam::signature
