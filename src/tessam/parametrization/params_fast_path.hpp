// The params walk: values at dotted paths, stored forms of whole params trees, deep copies and Munches of them.
#pragma once

#include <optional>
#include <unordered_map>

#include "tessam/parametrization/parametrization.hpp"

namespace tessam::parametrization::walk {

// --- Dotted paths

// `key.split('.')`: empty components stay; a key that is not text splits as its own `split` does.
nb::object components(nb::handle key);

// The interpreter's own module of that name as `sys.modules` holds it, or a
// null object when it is not loaded.
nb::object interpreter_module(const char* name);

// `f"{path}.{key}"`, the dotted path of a child: the two texts joined
// directly when both are exactly str, as formatting gives them.
nb::str joined(nb::handle path, nb::handle key);

// The value at the dotted path `key` of `params`, component by component, or
// nothing when a subscription on the way raised KeyError. With `miss` given,
// that KeyError is kept there, as the error being handled afterwards (a plain
// dict raises none of its own, so one is made); every other error passes.
std::optional<nb::object> reach(nb::handle params, nb::handle key, std::optional<nb::python_error>* miss = nullptr);

// The value at a dotted path, or nothing when the path is not there, neither
// as a path nor as one whole top-level key.
std::optional<nb::object> find(nb::handle params, nb::handle key);

// Replaces the value at a dotted path; a path whose levels are missing is
// skipped, unless the whole key is a top-level key.
void set(nb::handle params, nb::handle key, nb::handle value);

// --- Stored forms

// `_serialize_params`: a new plain dict of the params' keys and their stored values.
nb::object serialize(const Args& a, nb::handle params);

// --- Copies and Munches

// `copy.deepcopy(params)`, done here for the plain trees the platform stores.
nb::object deep_copy(const Args& a, nb::handle params);

// `munchify(tree)`, done here for the plain trees the platform stores.
nb::object munchified(const Args& a, nb::handle tree);

// `munchify(copy.deepcopy(params))` in one pass for the plain trees the
// platform stores, so that the copy and its Munches are never alive together;
// a null object for any other tree (the caller then takes the two steps).
nb::object copied_into_munch(const Args& a, nb::handle params);

// Whether every converter of the element-type table is compiled code of the
// form module's own: then none can tell whether a value it is handed is a
// Munch or the plain dict it was copied from. An app's field class or a
// patched converter in the table makes it false.
bool compiled_converters(nb::handle mapping);

// The conversions of one `_deserialize_params` call: each stored value whose
// element type has a converter becomes its object again.
class Conversions {
public:
    // With `munchify_results`, the tree already is in Munches and each value a
    // converter makes is munchified before it is written, as munchifying the
    // whole tree afterwards would have done to it. `own_get` and `own_set`:
    // the module's `_get_key_recursive` and `_set_key_recursive` are its own,
    // and their work is done here; otherwise the module's names are called.
    Conversions(const Args& a, nb::handle api, bool munchify_results, bool own_get, bool own_set);

    // The value at a path of the params being converted; nothing when absent.
    std::optional<nb::object> read(nb::handle tree, nb::handle key);

    // Converts the value at `key` of `tree` by the converter of `type`. A type
    // without one, a converter that fails with KeyError or AttributeError, or
    // a write that does, leaves the value as stored.
    void convert(nb::handle tree, nb::handle key, nb::handle type, nb::handle value);

    // The same for each row of a dynamic array or a table.
    void convert_rows(nb::handle rows, nb::handle sub_types);

private:
    void write(nb::handle tree, nb::handle key, nb::handle value);

    const Args& a_;
    nb::handle api_;
    nb::object mapping_;
    nb::object not_found_;
    bool munchify_changes(nb::handle value);

    nb::str type_key_{"type"};
    bool munchify_results_;
    bool own_get_, own_set_;
    nb::object mapping_abc_;
    std::unordered_map<PyTypeObject*, bool> mapping_types_;
};

}  // namespace tessam::parametrization::walk
