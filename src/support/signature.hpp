// Parsing of signature texts: "(a, b=1, /, c: str = None, *args, d, **kw) ->
// R". Plain C++; the function object evaluates the expressions.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tessam::signature {

enum class Kind { positional_only, positional_or_keyword, var_positional, keyword_only, var_keyword };

// The checks an annotation fixes (see make_function).
enum class Check { none, exact_str, exact_dict, exact_list, to_float };

struct Parameter {
    std::string name;
    Kind kind = Kind::positional_or_keyword;
    std::string annotation;    // expression text, empty when there is none
    std::string default_text;  // expression text, empty when required
    Check check = Check::none;
};

struct Signature {
    std::vector<Parameter> parameters;  // in text order
    std::size_t positional = 0;         // positional-only plus positional-or-keyword
    int var_positional = -1;            // index of *args, or -1
    int var_keyword = -1;               // index of **kwargs, or -1
    std::string return_annotation;
    Check return_check = Check::none;
};

// Throws std::invalid_argument with a description of the first fault.
Signature parse(std::string_view text);

}  // namespace tessam::signature
