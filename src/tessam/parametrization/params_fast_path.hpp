// The params walk: values at dotted paths, stored forms of whole params trees,
// their deep copies and Munches.
#pragma once

#include <optional>
#include <unordered_map>

#include "tessam/parametrization/parametrization.hpp"

namespace tessam::parametrization::walk {


// --- Dotted paths

// `key.split('.')`: empty components stay; a non-text key splits by its own
// `split`.
nb::object components(nb::handle key);

// The interpreter's own module of that name in `sys.modules`, or null when not
// loaded.
nb::object interpreter_module(const char* name);

// `f"{path}.{key}"`, a child's dotted path: joined directly when both are
// exactly str.
nb::str joined(nb::handle path, nb::handle key);

// The value at the dotted path `key`, or nothing when a subscription raised
// KeyError. With `miss`, that KeyError is kept there as the error being handled
// (made for a plain dict, which raises none). Other errors pass.
std::optional<nb::object> reach(nb::handle params, nb::handle key, std::optional<nb::python_error>* miss = nullptr);

// The value at a dotted path, or nothing when it is neither there as a path nor
// as one whole top-level key.
std::optional<nb::object> find(nb::handle params, nb::handle key);

// Replaces the value at a dotted path. A path with missing levels is skipped,
// unless the whole key is a top-level key.
void set(nb::handle params, nb::handle key, nb::handle value);

// --- Stored forms

// `_serialize_params`: a new plain dict of the params' keys and their stored values.
nb::object serialize(const Args& a, nb::handle params);

// --- Copies and Munches

// `copy.deepcopy(params)`, done here for the plain trees the platform stores.
nb::object deep_copy(const Args& a, nb::handle params);

// `munchify(tree)`, done here for the plain trees the platform stores.
nb::object munchified(const Args& a, nb::handle tree);

// `munchify(copy.deepcopy(params))` in one pass for the platform's plain trees,
// so the copy and its Munches never live together. Null for any other tree; the
// caller then takes the two steps.
nb::object copied_into_munch(const Args& a, nb::handle params);

// Whether every converter of the element-type table is compiled code of the
// form module's own: then nothing but them sees the tree before it is
// munchified, and each is handed its value as the deep copy holds it. An
// app's field class or a patched converter in the table makes it false.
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

    // Converts the value at `key` of `tree` by the converter of `type`. No
    // converter, one failing with KeyError or AttributeError, or a failing
    // write leaves the value as stored.
    void convert(nb::handle tree, nb::handle key, nb::handle type, nb::handle value);

    // The same for each row of a dynamic array or a table.
    void convert_rows(nb::handle rows, nb::handle sub_types);

    // The walk of `_deserialize_params` over the element types: for each
    // (path, record) of `param_types.items()`, the value at the path of `tree`
    // converted by the record's type, the rows of a dynamic array or a table
    // row by row. A plain dict of records is read in place, as its items
    // iterator reads it.
    void convert_all(nb::handle param_types, nb::handle tree, nb::handle array_type, nb::handle table_type);

private:
    void write(nb::handle tree, nb::handle key, nb::handle value);
    void convert_element(nb::handle tree, nb::handle path, nb::handle record, nb::handle array_type,
                         nb::handle table_type);

    const Args& a_;
    nb::handle api_;
    nb::object mapping_;
    nb::object not_found_;
    bool munchify_changes(nb::handle value);

    PyTypeObject* munch_;  // the Munch class of a tree already in Munches, else null
    bool munchify_results_;
    bool own_get_, own_set_;
    nb::object mapping_abc_;
    std::unordered_map<PyTypeObject*, bool> mapping_types_;
};

}  // namespace tessam::parametrization::walk
