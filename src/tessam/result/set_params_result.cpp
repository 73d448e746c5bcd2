// SetParamsResult: new values for the params of the entity being edited.
#include "tessam/result/result.hpp"

namespace tessam::result {

namespace {

// --- SetParamsResult

nb::object set_params_init(const Args& a) {
    // The params object is kept by reference, so a change the caller makes to it before
    // `_serialize` runs shows up in the answer.
    nb::setattr(a["self"], "_data", a["params"]);
    return nb::none();
}

nb::object set_params_serialize(const Args& a) {
    // The values are converted here rather than in `__init__`, so `get` reads them in the form
    // they were given. The helper is looked up by its global name while the method runs, so a
    // failure in it surfaces here and not at construction.
    nb::dict document;
    document["parameters"] = a.global("_serialize_params")(a["self"].attr("_data"));
    return document;
}

// One top-level key, as a mapping lookup gives it: a missing key is the KeyError of the lookup.
nb::object set_params_get(const Args& a) { return a["self"].attr("_data")[a["key"]]; }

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

}  // namespace

void declare_set_params_result(ModuleBody& body) {
    // The base is read from the module body, so `_SerializableObject` must be bound there before
    // this statement runs.
    ClassStatement cls(body, "SetParamsResult", {body["_SerializableObject"]});
    cls.doc(set_params_doc);
    cls.method("__init__", "(self, params: Union[dict, Munch])", set_params_init,
               ":param params: the new values, nested by the form's structure.\n");
    cls.method("_serialize", "(self) -> dict", set_params_serialize);
    cls.method("get", "(self, key: str) -> Any", set_params_get,
               "The value given under one top-level key (no dotted paths).\n");
    cls.finish();
}

}  // namespace tessam::result
