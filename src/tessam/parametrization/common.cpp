// Small helpers of the whole form module: shared bodies, argument checks, specification heads.
#include "tessam/parametrization/parametrization.hpp"

namespace tessam::parametrization {

using namespace nb::literals;

// Shared by method declarations that need a body but have nothing to do, such as the abstract
// `_evaluate` of BoolOperator; the caller gets None.
nb::object does_nothing(const Args&) { return nb::none(); }

nb::object not_implemented(const Args&) { raise_error(PyExc_NotImplementedError); }

// The signature is read as text, so the parameter's name counts: `func(params, **kwargs)` passes,
// while `func(params, **options)` is refused.
void check_callback(const Args& a, nb::handle callback, nb::handle ui_name) {
    // A constant or an expression has no signature to check, so anything that cannot be called
    // passes here without an error.
    if (!nb::isinstance<nb::callable>(callback)) return;
    if (contains(nb::str(a.global("signature")(callback)), "**kwargs")) return;
    raise_error(PyExc_TypeError, message("Signature of callback function '{}' in field '{}' should be of format "
                                         "func(..., **kwargs)",
                                         callback.attr("__name__"_name), ui_name));
}

void check_description(nb::handle description, nb::handle ui_name, const char* element) {
    if (description.is_none()) return;
    const std::size_t n = nb::len(description);
    // The limit itself is allowed: 200 characters pass, 201 raise.
    if (n <= 200) return;
    raise_error(PyExc_ValueError, message("The 'description' in {} '{}' exceeds the maximum number of characters "
                                          "({} / 200)",
                                          element, nb::str(ui_name), n));
}

// The pattern receives two arguments in this order: the value, then its type.
void refuse_value(const char* pattern, nb::handle value) {
    raise_error(PyExc_ValueError, message(pattern, value, value.type()));
}

// Compares exact types because bool derives from int: an `isinstance` test would let True through
// as the number 1. Subclasses of float are refused for the same reason.
bool is_exact_number(nb::handle value) { return is_exactly<nb::int_>(value) || is_exactly<nb::float_>(value); }

nb::object visible_while_validating(const Args& a, nb::handle visible, nb::handle params) {
    return a.global("Field").attr("_get_valid_visible_evaluation"_name)(
        visible, params, "entity_id"_a = validation_entity_id, "entity_name"_a = validation_entity_name);
}

nb::object value_name(nb::handle field, nb::handle name) {
    nb::object own = get_own(field, "_name"_name);
    // None and an empty text both count as no name of its own, so the attribute's name is used.
    return truthy(own) ? own : nb::borrow(name);
}

nb::dict specification_head(nb::handle field, nb::handle name) {
    nb::dict specification;
    specification["name"_name] = value_name(field, name);
    specification["description"_name] = get_own(field, "_description"_name);
    // Stays the attribute's name even where `_name` replaces it: attribute `field_1` with own name
    // `width` gives name `width` and path `field_1`.
    specification["parametrization_path"_name] = name;
    specification["type"_name] = get_own(field, "_type"_name);
    specification["ui_name"_name] = get_own(field, "_ui_name"_name);
    return specification;
}

nb::dict SpecificationShape::made() const {
    // The dict of None values is built on first use and kept. Callers get a copy, so filling one
    // specification never changes the shape or another specification.
    const nb::object& shape = shape_.get([this] {
        nb::dict keys;
        for (const char* key : keys_) keys[interned(key)] = nb::none();
        return keys;
    });
    return nb::borrow<nb::dict>(shape.attr("copy"_name)());
}

// Writes the same five entries as specification_head, but into a dict the caller already has. Keys
// that are present keep their position, so a dict from SpecificationShape::made keeps the order of
// its shape.
void fill_head(nb::dict specification, nb::handle field, nb::handle name) {
    specification["name"_name] = value_name(field, name);
    specification["description"_name] = get_own(field, "_description"_name);
    specification["parametrization_path"_name] = name;
    specification["type"_name] = get_own(field, "_type"_name);
    specification["ui_name"_name] = get_own(field, "_ui_name"_name);
}

nb::object own_copy(nb::handle value) {
    // Only the list is new, its items are shared; a value of another kind is returned as the same
    // object.
    if (nb::isinstance<nb::list>(value)) return new_list(value);
    return nb::borrow(value);
}

nb::object own_rows(nb::handle rows) {
    // Exact lists and dicts are copied at each level, anything else is shared. For `[{'x': [1,
    // 2]}]` the outer list, the dict and the inner list are new.
    if (is_exactly<nb::list>(rows)) {
        // Rows can be nested to any depth, and a list that contains itself would otherwise recurse
        // without end.
        RecursionGuard depth(" while copying default rows");
        nb::list copied;
        for (nb::handle row : rows) copied.append(own_rows(row));
        return copied;
    }
    if (is_exactly<nb::dict>(rows)) {
        RecursionGuard depth(" while copying default rows");
        nb::dict copied;
        for (auto [key, value] : nb::borrow<nb::dict>(rows)) {
            // Held: a key's own comparison may run code that changes the row.
            nb::object k = nb::borrow(key), v = nb::borrow(value);
            copied[k] = own_rows(v);
        }
        return copied;
    }
    return nb::borrow(rows);
}

}  // namespace tessam::parametrization
