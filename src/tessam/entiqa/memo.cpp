// The request memo: read requests of the client are answered once per job.
#include "tessam/entiqa/entiqa.hpp"

namespace tessam::entiqa {

namespace {

using namespace nb::literals;

constexpr std::size_t memo_limit = 10;

// The key is a digest of the target: the target holds the client's headers and
// with them the job's authorisation, which the keys so never show.
nb::object serialize_target(const Args& a) {
    nb::handle fun = a["fun"], args = a["args"], kwargs = a["kwargs"];
    nb::dict target;
    target["name"] = fun.attr("__name__");
    target["api_instance"] = a.global("vars")(args[0]);
    target["args"] = args[nb::slice(nb::int_(1), nb::none(), nb::none())];
    target["kwargs"] = kwargs;
    nb::object text = a.global("json").attr("dumps")(target, "sort_keys"_a = true);
    nb::object digest = a.global("hashlib").attr("md5")(text.attr("encode")("utf-8")).attr("hexdigest")();
    return nb::str("api-memoize-") + digest;
}

// wrapped_fun(*args, **kwargs): its closure holds `fun` and the memo mapping.
nb::object wrapped_fun(const Args& a) {
    nb::object closure = a.function().attr("__closure__");
    nb::object fun = closure[0].attr("cell_contents");
    nb::object local_cache = closure[1].attr("cell_contents");
    nb::handle args = a["args"], kwargs = a["kwargs"];

    nb::object key;
    try {
        key = a.global("_serialize_target")(fun, args, kwargs);
    } catch (nb::python_error& e) {
        if (!e.matches(PyExc_TypeError)) throw;
        // Arguments JSON cannot write are never remembered.
        Handling handling(e);
        return fun(*args, **kwargs);
    }
    if (contains(local_cache, key)) return local_cache[key];

    // An answer with params also answers the same request without them.
    nb::dict plain = nb::borrow<nb::dict>(kwargs);
    if (plain.contains("include_params") && plain["include_params"].is(nb::bool_(false))) {
        nb::dict with_params = nb::borrow<nb::dict>(plain.attr("copy")());
        with_params["include_params"] = true;
        nb::object fuller = a.global("_serialize_target")(fun, args, with_params);
        if (contains(local_cache, fuller)) return local_cache[fuller];
    }

    nb::object result = fun(*args, **kwargs);
    local_cache[key] = result;
    if (nb::len(local_cache) > memo_limit) local_cache.attr("popitem")("last"_a = false);
    return result;
}

nb::object memoize(const Args& a) {
    nb::handle fun = a["fun"];
    // Read once: every wrapped method keeps this one mapping for the job.
    nb::object local_cache = a.global("_Context").attr("api_local_cache");
    nb::object wrapped = make_function("wrapped_fun", "_memoize.<locals>.wrapped_fun", "(*args, **kwargs)",
                                       wrapped_fun, a.globals());
    nb::object cell = nb::module_::import_("types").attr("CellType");
    nb::setattr(wrapped, "__closure__", nb::make_tuple(cell(fun), cell(local_cache)));
    return wrapped;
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
    body.def("_serialize_target", "(fun, args, kwargs)", serialize_target,
             "The memo key of a call of `fun` with `args` (the client first) and `kwargs`.");
    body.def("_memoize", "(fun)", memoize, memoize_doc);
}

}  // namespace tessam::entiqa
