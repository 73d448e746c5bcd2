// The request memo: read requests of the client are answered once per job.
#include "tessam/entiqa/entiqa.hpp"

#include "support/json.hpp"

namespace tessam::entiqa {

namespace {

using namespace nb::literals;

constexpr std::size_t memo_limit = 10;

// The memo key of a call of `fun` with `args` (the client first) and `kwargs`: the digest of its target's JSON
// text, json.dumps(target, sort_keys=True) in UTF-8: written by the support library's writer while json is the
// interpreter's own as loaded, with json's own errors (a TypeError for a value it cannot write); else by json.
nb::object memo_key(const Args& a, nb::handle fun, nb::handle args, nb::handle kwargs) {
    nb::dict target;
    target["name"_name] = fun.attr("__name__"_name);
    target["api_instance"_name] = a.global("vars")(args[0]);
    target["args"_name] = args[nb::slice(nb::int_(1), nb::none(), nb::none())];
    target["kwargs"_name] = kwargs;
    nb::object json = a.global("json");
    static const JsonOptions sorted = [] {
        JsonOptions options;
        options.sort_keys = true;
        return options;
    }();
    nb::object encoded = write_json(json, target, sorted, JsonOutput::utf8);
    if (!encoded.is_valid())
        encoded = json.attr("dumps"_name)(target, "sort_keys"_a = true).attr("encode"_name)("utf-8");
    nb::object digest = a.global("hashlib").attr("md5"_name)(encoded).attr("hexdigest"_name)();
    return nb::str("api-memoize-") + digest;
}

nb::object serialize_target(const Args& a) { return memo_key(a, a["fun"], a["args"], a["kwargs"]); }

// wrapped_fun(*args, **kwargs): its closure holds `fun` and the memo mapping.
nb::object wrapped_fun(const Args& a) {
    nb::object closure = a.function().attr("__closure__"_name);
    nb::object fun = closure[0].attr("cell_contents"_name);
    nb::object local_cache = closure[1].attr("cell_contents"_name);
    nb::handle args = a["args"], kwargs = a["kwargs"];
    // The module's _serialize_target as it is now: its own work is done here, a patched one is called.
    nb::object serialize = a.global("_serialize_target");
    const bool own = runs_body(serialize, serialize_target);
    auto key_of = [&](nb::handle keywords) {
        return own ? memo_key(a, fun, args, keywords) : nb::object(serialize(fun, args, keywords));
    };

    nb::object key;
    try {
        key = key_of(kwargs);
    } catch (nb::python_error& e) {
        if (!e.matches(PyExc_TypeError)) throw;
        // Arguments JSON cannot write are never remembered.
        Handling handling(e);
        return call(fun, args, kwargs);
    }
    if (contains(local_cache, key)) return local_cache[key];

    // An answer with params also answers the same request without them.
    nb::dict plain = nb::borrow<nb::dict>(kwargs);
    if (nb::object include = find_item(plain, "include_params"_name); include && include.is(nb::bool_(false))) {
        nb::dict with_params = nb::borrow<nb::dict>(plain.attr("copy"_name)());
        with_params["include_params"_name] = true;
        nb::object fuller = key_of(with_params);
        if (contains(local_cache, fuller)) return local_cache[fuller];
    }

    nb::object result = call(fun, args, kwargs);
    local_cache[key] = result;
    if (nb::len(local_cache) > memo_limit) local_cache.attr("popitem"_name)("last"_a = false);
    return result;
}

constexpr const char* memoize_doc =
    "Memoization decorator of the read requests of the API.\n"
    "\n"
    "- should only be used on _API class\n"
    "- works on non-serializable results\n"
    "- only in memory cache\n"
    "- should only last during job\n"
    "\n"
    "The key of an entry is made from the arguments as they were passed, so a value passed by position and the\n"
    "same value passed by keyword give two keys.\n"
    "For example, f(1, y=2) and f(x=1, y=2) will be treated as two different entries.\n"
    "Prefer to use functions with kwargs only to prevent this.\n";

}  // namespace

void declare_memo(ModuleBody& body) {
    // The key is a digest of the target. The target holds the client's headers,
    // and so the job's authorisation, which the keys never show.
    body.def("_serialize_target", "(fun, args, kwargs)",
             "The memo key of a call of `fun` with `args` (the client first) and `kwargs`.", serialize_target);
    body.def("_memoize", "(fun)", memoize_doc, [](const Args& a) {
        nb::handle fun = a["fun"];
        // Read once: every wrapped method keeps this one mapping for the job.
        nb::object local_cache = a.global("_Context").attr("api_local_cache"_name);
        nb::object wrapped = make_function("wrapped_fun", "_memoize.<locals>.wrapped_fun", "(*args, **kwargs)",
                                           wrapped_fun, a.globals());
        nb::object cell = nb::module_::import_("types").attr("CellType"_name);
        nb::setattr(wrapped, "__closure__"_name, nb::make_tuple(cell(fun), cell(local_cache)));
        return wrapped;
    });
}

}  // namespace tessam::entiqa
