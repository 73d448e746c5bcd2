/*
 * Builds the answers a button method returns when it sets new params or combines several results.
 * Each class stores its arguments at construction and turns them into a dict only when _serialize
 * is called. The combined result calls _serialize on each part it holds and merges the dicts, so a
 * SetParamsResult gives the same "parameters" entry alone or inside a TessamResult. Both classes
 * derive from _SerializableObject, which must be in the module body before they are declared.
 */
#include "result/result.hpp"

namespace tessam::result {

namespace {

// --- SetParamsResult

nb::object set_params_init(const Args& a) {
    // Stores the caller's own object, not a copy: a change made to it before _serialize runs shows
    // up in the answer.
    nb::setattr(a["self"], "_data", a["params"]);
    return nb::none();
}

// The serializer is looked up among the module's globals at each call. The values are wrapped
// under one key, so {'tab_1': {...}} ends up inside "parameters".
nb::object set_params_serialize(const Args& a) {
    nb::dict document;
    document["parameters"] = a.global("_serialize_params")(a["self"].attr("_data"));
    return document;
}

// One top-level key, as a mapping lookup gives it: a missing key is the KeyError of the lookup.
nb::object set_params_get(const Args& a) { return a["self"].attr("_data")[a["key"]]; }

// --- TessamResult

nb::object tessam_result_init(const Args& a) {
    // Each of the first two results has two parameter names but one attribute, so the rest of the
    // class need not know which was used.
    nb::handle self = a["self"];
    // The current names win over the older ones when both are given.
    nb::handle optimization = a["optimization_result"];
    nb::handle set_params = a["set_params_result"];
    // Chosen by truth, not by a test for None: a false value under the current name also gives way
    // to the older one. With neither given, the attribute is None.
    nb::setattr(self, "_optimization_result", truthy(optimization) ? optimization : a["optimisation_result"]);
    nb::setattr(self, "_set_params_result", truthy(set_params) ? set_params : a["set_parameters_result"]);
    nb::setattr(self, "_download_result", a["download_result"]);
    return nb::none();
}

// Ordinary dictionary updates, so a later result's key replaces an earlier one's value in place.
nb::object tessam_result_serialize(const Args& a) {
    nb::handle self = a["self"];
    nb::dict merged;
    // This order decides which part wins when two share a key: the download comes last. The names
    // must match the attributes set in __init__.
    for (const char* name : {"_optimization_result", "_set_params_result", "_download_result"}) {
        nb::object part = self.attr(name);
        // Absent parts are skipped; with all three None the result is an empty dict.
        if (!part.is_none()) merged.attr("update")(part.attr("_serialize")());
    }
    return merged;
}

constexpr const char* set_params_doc =
    "New values for the params of the entity being edited, as the answer of a set-params button.\n"
    "\n"
    "    The values are nested by the form's structure; params that are not named keep their values. To set\n"
    "    the number field 'numberfield_1' in section 'section_1' of tab 'tab_1':\n"
    "\n"
    "    .. code-block:: python\n"
    "\n"
    "        @SetParamsButton('Set params', method='set_params')\n"
    "        def set_params(self, params, **kwargs):\n"
    "            return SetParamsResult({'tab_1': {'section_1': {'numberfield_1': 1234}}})\n"
    "\n"
    "    A field is cleared only by sending its empty value (None for a number field).\n"
    "    ";

constexpr const char* tessam_result_doc =
    "Several results of a button method combined into one answer: an optimisation table, new params and a\n"
    "    download, each optional.\n"
    "    ";

}  // namespace

void declare_set_params_result(ModuleBody& body) {
    ClassStatement cls(body, "SetParamsResult", {body["_SerializableObject"]});
    cls.doc(set_params_doc);
    cls.method("__init__", "(self, params: Union[dict, Munch])", set_params_init,
               ":param params: the new values, nested by the form's structure.\n");
    cls.method("_serialize", "(self) -> dict", set_params_serialize);
    cls.method("get", "(self, key: str) -> Any", set_params_get,
               "The value given under one top-level key (no dotted paths).\n");
    cls.finish();
}

void declare_tessam_result(ModuleBody& body) {
    ClassStatement cls(body, "TessamResult", {body["_SerializableObject"]});
    cls.doc(tessam_result_doc);
    // The older names come first and can be filled by position; the current ones are keyword-only.
    // A positional call therefore lands in the older names and reaches the attributes through the
    // fallback in __init__.
    cls.method("__init__",
               "(self, optimisation_result: OptimizationResult = None, set_parameters_result: SetParamsResult = None, "
               "download_result: DownloadResult = None, *, optimization_result: OptimizationResult = None, "
               "set_params_result: SetParamsResult = None)",
               tessam_result_init,
               ":param optimisation_result: older name of optimization_result.\n"
               ":param set_parameters_result: older name of set_params_result.\n"
               ":param download_result: a download.\n"
               ":param optimization_result: an optimisation table.\n"
               ":param set_params_result: new params.\n");
    cls.method("_serialize", "(self) -> dict", tessam_result_serialize);
    cls.finish();
}

}  // namespace tessam::result
