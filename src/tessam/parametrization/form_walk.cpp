// The form walks: each element's method run directly while it is the module's own, and called otherwise.
#include "tessam/parametrization/form_walk.hpp"

namespace tessam::parametrization {

using namespace nb::literals;

bool own(nb::handle owner, nb::handle name, Body::Function body) {
    return runs_body(nb::getattr(owner, name, nb::none()), body);
}

Identity validation_identity() { return {nb::int_(validation_entity_id), nb::str(validation_entity_name)}; }

Identity identity_of(const Args& a) { return {nb::borrow(a["entity_id"]), nb::borrow(a["entity_name"])}; }

nb::handle class_of(nb::handle owner) {
    return nb::isinstance<nb::type_object>(owner) ? owner : nb::handle(owner.type());
}

bool resolves_to(nb::handle element, nb::handle name, std::initializer_list<Body::Function> bodies) {
    auto expected = bodies.begin();
    for (nb::handle base : element.type().attr("__mro__"_name)) {
        nb::object found = find_item(base.attr("__dict__"_name), name);
        if (!found.is_valid()) continue;
        if (!runs_body(found, *expected)) return false;
        if (++expected == bodies.end()) return true;
    }
    return false;
}

nb::object entity_type_of(const Args& a, nb::handle element, nb::handle name) {
    nb::object method = nb::getattr(element, "_generate_entity_type"_name);
    if (runs_body(method, number_field_generate_entity_type)) return number_field_entity_type_direct(a, element, name);
    if (runs_body(method, option_field_generate_entity_type) &&
        resolves_to(element, "_generate_entity_type"_name,
                    {option_field_generate_entity_type, select_field_generate_entity_type})) {
        nb::object specification = select_field_entity_type_direct(a, element, name);
        specification["variant"_name] = element.attr("_variant"_name);
        specification["autoselect_single_option"_name] = element.attr("_autoselect_single_option"_name);
        return specification;
    }
    if (runs_body(method, text_field_generate_entity_type)) return text_field_entity_type_direct(a, element, name);
    if (runs_body(method, boolean_field_generate_entity_type))
        return boolean_field_entity_type_direct(a, element, name);
    if (runs_body(method, select_field_generate_entity_type)) return select_field_entity_type_direct(a, element, name);
    if (runs_body(method, group_generate_entity_type)) return group_entity_type_direct(a, element, name, true, false);
    if (runs_body(method, page_generate_entity_type) &&
        resolves_to(element, "_generate_entity_type"_name, {page_generate_entity_type, group_generate_entity_type}))
        return group_entity_type_direct(a, element, name, true, true);
    if (runs_body(method, dynamic_array_generate_entity_type))
        return dynamic_array_entity_type_direct(a, element, name, true);
    return method(name);
}

nb::object generate_of(const Args& a, nb::handle element, nb::handle name, nb::handle params, nb::handle array,
                       Identity who) {
    nb::object method = nb::getattr(element, "_generate"_name);
    if (runs_body(method, number_field_generate))
        return number_field_generate_direct(a, element, name, params, array, who);
    if (runs_body(method, visibility_only_generate))
        return visibility_only_generate_direct(a, element, name, params, array, who);
    if (runs_body(method, select_field_generate))
        return select_field_generate_direct(a, element, name, params, array, who);
    // Groups and arrays take no dynamic_array_name: a call with one fails as it would.
    if (!array.is_valid()) {
        if (runs_body(method, group_generate)) return group_generate_direct(a, element, name, params, who, false);
        if (runs_body(method, page_generate) &&
            resolves_to(element, "_generate"_name, {page_generate, group_generate}))
            return group_generate_direct(a, element, name, params, who, true);
        if (runs_body(method, dynamic_array_generate))
            return dynamic_array_generate_direct(a, element, name, params, who);
        return method(name, params, "entity_id"_a = who.id, "entity_name"_a = who.name);
    }
    return method(name, params, "dynamic_array_name"_a = array, "entity_id"_a = who.id, "entity_name"_a = who.name);
}

nb::object validate_of(const Args& a, nb::handle element, nb::handle name, nb::handle params, nb::handle valid,
                       nb::handle array) {
    nb::object method = nb::getattr(element, "_validate"_name);
    if (runs_body(method, field_validate) && (is_exactly<nb::dict>(valid) || valid.is_none()))
        return field_validate_direct(a, element, name, params, valid, array.is_valid() ? array : Py_None);
    if (!array.is_valid()) {
        // `valid_params: dict` admits a plain dict or None only; anything else is refused by the call.
        if (is_exactly<nb::dict>(valid) && is_exactly<nb::dict>(params) && runs_body(method, group_validate))
            return group_validate_direct(a, element, name, params, valid);
        if (is_exactly<nb::dict>(valid) && runs_body(method, dynamic_array_validate))
            return dynamic_array_validate_direct(a, element, name, params, valid);
        return method(name, params, valid);
    }
    return method(name, params, valid, "dynamic_array_name"_a = array);
}

void specific_validation_of(const Args& a, nb::handle field, nb::handle value, nb::handle params) {
    nb::object method = nb::getattr(field, "_specific_validation"_name);
    if (runs_body(method, number_field_specific_validation)) {
        number_field_specific_validation_direct(a, field, value, params);
    } else if (runs_body(method, select_field_specific_validation)) {
        select_field_specific_validation_direct(a, field, value, params);
    } else if (runs_body(method, text_field_specific_validation)) {
        if (!nb::isinstance<nb::str>(value)) refuse_value("TextField value {} is not a string but {}", value);
    } else if (runs_body(method, boolean_field_specific_validation)) {
        if (!nb::isinstance<nb::bool_>(value)) refuse_value("Value {} is not a boolean but {}", value);
    } else if (!runs_body(method, does_nothing)) {
        method(value, params);
    }
}

}  // namespace tessam::parametrization
