// JSON text as the interpreter's json.dumps writes it, byte for byte and
// error for error, for the options a caller passes; support/README.md, "JSON".
#pragma once

#include <nanobind/nanobind.h>

#include <optional>
#include <string>
#include <vector>

namespace tessam {

namespace nb = nanobind;

// The options of one json.dumps call, as its keywords give them.
struct JsonOptions {
    std::optional<std::string> indent;  // None; an int n is n spaces (none below 1)
    std::string item_separator = ", ";  // json's defaults: ", " without an indent, "," with one
    std::string key_separator = ": ";
    bool skipkeys = false, ensure_ascii = true, check_circular = true, allow_nan = true, sort_keys = false;
    nb::handle default_;  // the hook for other values; none: json's TypeError
    // Non-finite numbers where allow_nan is false: json's ValueError, or a
    // JsonNotFinite that names where the number stands (for a caller's own error).
    bool report_not_finite = false;

    // json.dumps(..., indent=n): its separators become "," and ": ".
    static JsonOptions indented(int spaces);
    // The options of json.dumps's keywords, where they are all of the kinds
    // json takes without running code of an app's (None, bool, int and str,
    // separators as a tuple or list of two str); nothing where any is not, or
    // where a keyword is none of dumps's own.
    static std::optional<JsonOptions> of(nb::handle kwargs);
};

// A non-finite number where the options refuse it and ask for its place: the
// keys and indices from the outermost container in.
struct JsonNotFinite {
    struct Step {
        nb::object key;  // the dict's key; none for an index
        Py_ssize_t index;
    };
    double value;
    std::vector<Step> path;
};

// Whether `json` (the module a caller's code names json) is the interpreter's
// own json as it was loaded, with every part that dumps runs still in its
// place: the module's dumps with its keyword defaults and default encoder,
// JSONEncoder and its methods, and json.encoder's escapes, C encoder,
// constants and Python encoder. One check, shared by every caller.
bool json_as_loaded(nb::handle json);

// Whether json.loads(text) of `json`, for a text that json.dumps wrote, reads
// it as the interpreter's own json as loaded: the module's loads with its
// keyword defaults, and its default decoder as JSONDecoder() makes it (json's
// decode and raw_decode, the accelerator's scanner without hooks, json's
// constants). One check, shared by every caller.
bool json_reads_as_loaded(nb::handle json);

enum class JsonOutput { text, utf8 };

// The text of json.dumps(value, **options) (or its UTF-8 bytes), written here
// where `json` is the interpreter's as loaded (json_as_loaded); json's own
// errors are raised as json raises them. Invalid where json.dumps must be
// called instead: json was changed, or the value nests so deep that the
// recursion limit decides, and no code of an app's has run yet.
nb::object write_json(nb::handle json, nb::handle value, const JsonOptions& options,
                      JsonOutput output = JsonOutput::text);

// json.dumps(value) as a module's code calls it, through `json` (the module
// its code names json): the writer's text where json is as loaded, else the
// call itself. With JsonOutput::utf8, json.dumps(value).encode("utf-8").
nb::object json_dumps(nb::handle json, nb::handle value, JsonOutput output = JsonOutput::text);

}  // namespace tessam
