// The params functions: values at dotted paths, and params to and from the
// platform's stored form.
#include "tessam/parametrization/form_walk.hpp"
#include "tessam/parametrization/params_fast_path.hpp"

namespace tessam::parametrization {

namespace {

// Looks in two stages: first along the dotted path, then for the whole text as one key. With
// {'a.b': 1} the key 'a.b' fails as a path and is then found literally; when both forms exist, the
// path wins.
nb::object get_key_direct(Walk& a, nb::handle params, nb::handle key) {
    // Receives the error of the failed walk. It must be filled whenever `reach` finds nothing,
    // because it is dereferenced right after.
    std::optional<nb::python_error> miss;
    if (auto found = walk::reach(params, key, &miss)) return *found;
    // What follows runs as the except block of the failed look-up would.
    Handling handling(*miss);
    if (contains(params, key)) return params[key];
    // Raised without a cause, so the traceback shows the missing param and not the internal
    // look-up error before it.
    raise_from_none(a.global("_ParamNotFoundError")(key));
}

nb::object get_key_recursive(const Args& a) {
    Walk walk(a);
    return get_key_direct(walk, a["params"], a["key"]);
}

nb::object set_key_recursive(const Args& a) {
    walk::set(a["params"], a["key"], a["value"]);
    return nb::none();
}

// Declared ahead because the two functions need each other: add_key_direct compares the module's
// global with this body, and this body calls add_key_direct.
nb::object add_key_recursive(const Args& a);

// Descends one level per call. 'a.b.c' with value 1 on an empty dict splits into a, b, c, recurses
// with [b, c] and then [c], and ends as {'a': {'b': {'c': 1}}}. Only text is split; the rest
// travels as a list, so names are not split again.
void add_key_direct(Walk& a, nb::handle dictionary, nb::handle keys, nb::handle value) {
    nb::object parts = nb::isinstance<nb::str>(keys) ? walk::components(keys) : nb::borrow(keys);
    const std::size_t n = nb::len(parts);
    // At least one name is required: an empty list raises IndexError here.
    nb::object first = parts[0];
    if (n > 1) {
        // An existing level is reused, so its other entries survive: adding 'a.y' = 2 to {'a':
        // {'x': 1}} gives {'a': {'x': 1, 'y': 2}}. The new dict serves only when the level is
        // missing.
        nb::object inner = dictionary.attr("get"_name)(first, nb::dict());
        nb::object rest = parts[nb::slice(std::size_t(1), n)];
        // Through the module's name, so each level is checked as a call of the
        // function itself would check it.
        nb::object global = a.global("_add_key_recursive");
        // The direct recursion is limited to a plain dict and the module's own function. A
        // replaced function, or a level of another type, goes through the real call, including its
        // argument handling.
        if (runs_body(global, add_key_recursive) && is_exactly<nb::dict>(inner)) {
            add_key_direct(a, inner, rest, value);
            // Attached after the recursion, so a missing level that was newly made does not appear
            // in `dictionary` when something deeper raises.
            dictionary[first] = inner;
        } else {
            dictionary[first] = global(inner, rest, value);
        }
    } else {
        // The last name overwrites: a value already stored there is replaced, not merged.
        dictionary[first] = value;
    }
}

nb::object add_key_recursive(const Args& a) {
    Walk walk(a);
    add_key_direct(walk, a["dictionary"], a["keys"], a["value"]);
    // Hands back the dict it was given, which the recursion through the global relies on when it
    // stores the returned level.
    return nb::borrow(a["dictionary"]);
}

nb::object serialize_params(const Args& a) { return walk::serialize(a, a["params"]); }

// Produces a new Munch tree in three steps: copy, convert the values named by `param_types`,
// munchify. The first and last collapse into one when nothing outside the module can observe the
// difference.
nb::object deserialize_params(const Args& a) {
    nb::handle param_types = a["param_types"], params = a["params"], api = a["api"];
    // While the tree is copied, converted and munchified, nothing can be
    // garbage yet; the collector would only rescan the growing tree.
    PausedCollection paused;
    // Without types there is nothing to convert, so the separate copy is skipped too.
    if (param_types.is_none()) return walk::munchified(a, params);

    // A stored tree is copied straight into Munches while only the module's own
    // code sees its values before they are munchified. Any other tree, or one
    // that an app's converter or path function is handed, is deep-copied,
    // converted and then munchified, as the two steps say.
    const bool own_get = runs_body(a.global("_get_key_recursive"_name), get_key_recursive);
    const bool own_set = runs_body(a.global("_set_key_recursive"_name), set_key_recursive);
    // All three conditions must hold. If an app has replaced just `_set_key_recursive`, for
    // instance, that function must be handed the plain copied tree, so the slower route is taken.
    const bool unseen = own_get && own_set &&
                        walk::compiled_converters(a.global("_FIELD_TYPE_MAPPING"_name));
    // An invalid object means no Munch copy was made, either because the route was ruled out or
    // because copied_into_munch returned none; the deep copy below then takes over.
    nb::object tree = unseen ? walk::copied_into_munch(a, params) : nb::object();
    const bool munched = tree.is_valid();
    if (!munched) tree = walk::deep_copy(a, params);
    nb::object array_type = a.global("DynamicArray"_name).attr("_type"_name);
    nb::object table_type = a.global("Table"_name).attr("_type"_name);
    // `munched` tells the conversions which kind of tree they work on, and the two flags whether
    // the path functions are still the module's own.
    walk::Conversions conversions(a, api, munched, own_get, own_set);
    // Works on `tree` in place. As that is a copy on either route, the caller's `params` keep
    // their stored form.
    conversions.convert_all(param_types, tree, array_type, table_type);
    return munched ? tree : walk::munchified(a, tree);
}

// Reduces each summary item to its "value" entry: {'s': {'label': 'S', 'value': 3}} becomes {'s':
// {'value': 3}}. An item without a value stays under its key as an empty dict.
nb::object deserialize_summary(const Args& a) {
    nb::set supported;
    supported.add("value");
    nb::dict values;
    for (nb::handle pair : a["summary"].attr("items"_name)()) {
        auto [key, summary_item] = unpack_pair(pair);
        nb::dict kept;
        for (nb::handle entry : summary_item.attr("items"_name)()) {
            auto [name, value] = unpack_pair(entry);
            if (supported.contains(name)) kept[name] = value;
        }
        values[key] = kept;
    }
    return a.global("Munch")(values);
}

}  // namespace

// Entry point for native callers. The global is looked up on each call, so a replacement of
// `_get_key_recursive` takes effect here as it would for Python code.
nb::object get_key(Walk& a, nb::handle params, nb::handle key) {
    nb::object global = a.global("_get_key_recursive");
    if (runs_body(global, get_key_recursive)) return get_key_direct(a, params, key);
    return global(params, key);
}

// As get_key, but a missing key gives None instead of an error. A stored None gives the same
// result, so callers cannot tell the two apart.
nb::object get_key_or_none(Walk& a, nb::handle params, nb::handle key) {
    nb::object global = a.global("_get_key_recursive");
    // With the module's own function in place, a miss needs no Python exception to be created and
    // caught again.
    if (runs_body(global, get_key_recursive)) {
        // What the module's function would raise and the caller catch: nothing
        // found.
        if (auto found = walk::find(params, key)) return *found;
        return nb::none();
    }
    try {
        return global(params, key);
    } catch (nb::python_error& error) {
        // Only the not-found error means "no value"; other failures of a replaced function must
        // reach the caller.
        if (!error.matches(a.global("_ParamNotFoundError"))) throw;
        return nb::none();
    }
}

// Returns nothing, so callers depend on `dictionary` being updated in place; the result of a
// replaced function is dropped.
void add_key(Walk& a, nb::handle dictionary, nb::handle key, nb::handle value) {
    nb::object global = a.global("_add_key_recursive");
    if (runs_body(global, add_key_recursive))
        add_key_direct(a, dictionary, key, value);
    else
        global(dictionary, key, value);
}

void declare_key_functions(ModuleBody& body) {
    body.def("_get_key_recursive", "(params: Union[dict, Munch], key: str) -> Any",
             "\n:param params: Parameter set that contains the value.\n"
             ":param key: One key, or a concatenation of keys naming the levels of the parameter set separated "
             "by dots: 'this.key' on {'this': {'key': 'a value'}} gives 'a value'.\n"
             ":raises _ParamNotFoundError: when the key is not in the parameter set.\n",
             get_key_recursive);
    body.def("_set_key_recursive", "(params: Union[dict, Munch], key: str, value: Any) -> None",
             "\n:param params: Mapping that is updated in place.\n"
             ":param key: The key as text, levels separated by '.'.\n"
             ":param value: New value, stored at the place the key names.\n",
             set_key_recursive);
    body.def("_add_key_recursive", "(dictionary: dict, keys: Union[str, List[str]], value: Any) -> dict",
             "Stores a value at a dotted key: existing content under the key stays and missing levels are added, "
             "which makes it the function for building nested mappings such as the valid params.\n\n"
             ":param dictionary: The dict that is updated.\n"
             ":param keys: The key as text, levels separated by '.' (a list of the level names is accepted as "
             "well).\n"
             ":param value: New value.\n",
             add_key_recursive);
}

void declare_params_functions(ModuleBody& body) {
    body.def("_serialize_params", "(params: Union[dict, Munch]) -> dict",
             "A JSON-ready form of a parameter set, for the points where params leave the SDK (request bodies, "
             "controller results). It stays private, so that the stored form of objects (e.g. a GeoPoint as a "
             "mapping of 'lat' and 'lon') is not something apps build on.\n\n"
             ":param params: A parameter set.\n",
             serialize_params);
    body.def("_deserialize_params",
             "(param_types: Optional[dict], params: Union[dict, Munch], api: _API = None) -> Munch",
             "The parameter set with each value of a type found in _FIELD_TYPE_MAPPING converted into its "
             "object.\n\n"
             ":param param_types: Specification of an entity type's parametrization: a mapping from the dotted "
             "path of each element to a mapping with 'type' (the element type) and, for a dynamic array "
             "('DynamicArray') or a table ('table'), 'sub_types', a mapping from the name of each column or row "
             "member to its own mapping with 'type'.\n"
             ":param params: The parameter set.\n"
             ":param api: REST client handed to each converter, for values that refer to entities and files; may "
             "be None.\n",
             deserialize_params);
    body.def("_deserialize_summary", "(summary: dict) -> Munch", "\n:param summary: An entity's stored summary.\n",
             deserialize_summary);
}

}  // namespace tessam::parametrization
