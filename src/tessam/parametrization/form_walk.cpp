// The form walks: each element's method run directly while it is our own, else
// called.
#include "tessam/parametrization/form_walk.hpp"

#include <cmath>

#include "tessam/parametrization/params_fast_path.hpp"

namespace tessam::parametrization {

using namespace nb::literals;

// Gives a double only when it stands for exactly the same number. Subclasses and bool are turned
// down by the exact type tests, because a subclass may define its own arithmetic. An empty result
// is no error; it tells the caller to let Python do the work.
std::optional<double> plain_number(nb::handle value) {
    if (is_exactly<nb::float_>(value)) return real_number(value);
    if (!is_exactly<nb::int_>(value)) return std::nullopt;
    long long whole;
    try {
        whole = to_long_long(value);
    } catch (nb::python_error& error) {
        // An int too large for 64 bits is still a valid number for Python, so only the overflow is
        // swallowed.
        if (!error.matches(PyExc_OverflowError)) throw;
        return std::nullopt;
    }
    // Beyond 2**53 a double no longer holds every int.
    constexpr long long exact = 1LL << 53;
    // 2**53 + 1 would be rounded to 2**53 and compare equal to it. The limits themselves are left
    // out too, so the largest int that passes is 2**53 - 1, or 9007199254740991.
    if (whole >= exact || whole <= -exact) return std::nullopt;
    return static_cast<double>(whole);
}

bool Walk::is_number(nb::handle value) {
    // Looked up once per walk. The shortcut below counts only if the module's numbers.Number is
    // the interpreter's own class; if it has been replaced, the replacement is asked every time.
    if (!number_.is_valid()) {
        number_ = global("numbers").attr("Number"_name);
        nb::object numbers = walk::interpreter_module("numbers");
        own_number_ = numbers.is_valid() && number_.is(numbers.attr("Number"_name));
    }
    // The interpreter registers int, float and complex (and so bool) as
    // numbers.
    if (own_number_ && (is_exactly<nb::float_>(value) || is_exactly<nb::int_>(value) ||
                        is_exactly<nb::bool_>(value) || value.type().is(nb::handle(&PyComplex_Type))))
        return true;
    // Reached by subclasses and by types registered as numbers elsewhere, such as Decimal.
    return nb::isinstance(value, number_);
}

bool Walk::is_close(nb::handle x, nb::handle y) {
    // The flag is set before the lookups, so they are tried at most once per walk.
    if (!math_known_) {
        math_known_ = true;
        nb::object math = walk::interpreter_module("math");
        nb::object isclose = global("math").attr("isclose"_name);
        nb::object tolerance = global("ISCLOSE_ATOL");
        if (math.is_valid() && isclose.is(math.attr("isclose"_name))) {
            // math.isclose raises for a negative tolerance. The shortcut is left off in that case,
            // so the call at the end still raises. A NaN tolerance fails the comparison as well.
            if (auto known = plain_number(tolerance); known && *known >= 0) {
                own_isclose_ = true;
                tolerance_ = *known;
            }
        }
    }
    // Both values must convert, or the real function is called with the original objects. Large
    // ints and Decimals thus keep Python's own treatment.
    auto left = own_isclose_ ? plain_number(x) : std::nullopt;
    auto right = own_isclose_ ? plain_number(y) : std::nullopt;
    if (left && right) {
        // math.isclose with its default relative tolerance.
        const double a = *left, b = *right, relative = 1e-9;
        // Has to come before the test for infinity, since two equal infinities are close.
        if (a == b) return true;
        // Without this line an infinity would be close to everything: the difference and the
        // relative margin would both be infinite, and so pass as equal.
        if (std::isinf(a) || std::isinf(b)) return false;
        const double difference = std::fabs(b - a);
        // 1.0 and 1.0000000005 differ by about 5e-10, which is within the relative margin of 1e-9.
        // Near zero that margin vanishes and tolerance_ decides. With a NaN all three comparisons
        // are false.
        return difference <= std::fabs(relative * b) || difference <= std::fabs(relative * a) ||
               difference <= tolerance_;
    }
    return truthy(global("math").attr("isclose"_name)(x, y, "abs_tol"_a = global("ISCLOSE_ATOL")));
}

bool Walk::is_plain_operand(nb::handle value) {
    if (!is_exactly<nb::bool_>(value) && !is_exactly<nb::int_>(value) && !is_exactly<nb::float_>(value))
        return false;
    // Holds three states: negative while unknown, then 0 or 1 for the rest of the walk.
    if (plain_operands_ < 0) {
        // An exact bool, int or float is an instance of a plain-metaclass class
        // only when that class is one of its bases.
        bool plain = true;
        for (const char* kind : {"Lookup", "FunctionLookup", "RowLookup", "DynamicArrayConstraint"}) {
            nb::object cls = global(kind);
            // Two probes cover three types, because True is an instance of both bool and int. A
            // class with a metaclass of its own may answer isinstance in its own way, so a single
            // one among the four turns the shortcut off and sends callers to the full tests.
            if (!cls.type().is(nb::handle(&PyType_Type)) || nb::isinstance(nb::bool_(true), cls) ||
                nb::isinstance(nb::float_(0.0), cls))
                plain = false;
        }
        plain_operands_ = plain;
    }
    return plain_operands_ == 1;
}

const Identity& Walk::validating() {
    if (!validating_) validating_ = validation_identity();
    return *validating_;
}

bool Walk::class_runs(nb::handle cls, nb::handle name, Body::Function body) {
    // Compared by identity, which is cheap and enough for a short list. The same class may appear
    // several times with different names or bodies.
    for (const ClassMethod& known : class_methods_)
        if (known.cls.is(cls) && known.name.is(name) && known.body == body) return known.runs;
    const bool runs = own(cls, name, body);
    // The walk's caller holds the class and the name for the whole walk.
    class_methods_.push_back({cls, name, body, runs});
    return runs;
}

bool Walk::owns(nb::handle element, nb::handle name, Body::Function body) {
    // Asked of the element itself: reading its attributes apart would make the
    // interpreter give every element its own dict. Remembered while the walk
    // stays with that element, as over an array's rows.
    if (!element.is(memo_element_)) {
        // Holds a reference and not just the address. Otherwise a freed element could be followed
        // by a new one at the same address, which would get the old answers.
        memo_element_ = nb::borrow(element);
        memo_.clear();
    }
    for (const Memo& known : memo_)
        if (known.name.is(name) && known.body == body) return known.runs;
    const bool runs = own(element, name, body);
    memo_.push_back({name, body, runs});
    return runs;
}

bool own(nb::handle owner, nb::handle name, Body::Function body) {
    return runs_body(nb::getattr(owner, name, nb::none()), body, owner);
}

Identity validation_identity() { return {nb::int_(validation_entity_id), nb::str(validation_entity_name)}; }

Identity identity_of(const Args& a) { return {nb::borrow(a["entity_id"]), nb::borrow(a["entity_name"])}; }

// The handle is borrowed: it stays valid only as long as the owner keeps its class alive.
nb::handle class_of(nb::handle owner) {
    return nb::isinstance<nb::type_object>(owner) ? owner : nb::handle(owner.type());
}

// Tells whether the definitions of a method along the class order are exactly these bodies, one
// after the other. Classes that do not define the method are skipped. If a mixin with its own
// version sits between the two expected ones, the answer is false, because a direct path that
// joins both bodies would pass it over. The list must not be empty, as its first entry is read
// before the end is tested.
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

nb::object entity_type_of(Walk& a, nb::handle element, nb::handle name) {
    nb::object method = nb::getattr(element, "_generate_entity_type"_name);
    if (runs_body(method, number_field_generate_entity_type, element))
        return number_field_entity_type_direct(a, element, name);
    // Checking the bound method alone is not enough here, since the code below joins two bodies.
    // It builds the select field's specification first and then adds the two entries of the option
    // field.
    if (runs_body(method, option_field_generate_entity_type, element) &&
        resolves_to(element, "_generate_entity_type"_name,
                    {option_field_generate_entity_type, select_field_generate_entity_type})) {
        nb::object specification = select_field_entity_type_direct(a, element, name);
        specification["variant"_name] = get_own(element, "_variant"_name);
        specification["autoselect_single_option"_name] = get_own(element, "_autoselect_single_option"_name);
        return specification;
    }
    if (runs_body(method, text_field_generate_entity_type, element))
        return text_field_entity_type_direct(a, element, name);
    if (runs_body(method, boolean_field_generate_entity_type, element))
        return boolean_field_entity_type_direct(a, element, name);
    if (runs_body(method, select_field_generate_entity_type, element))
        return select_field_entity_type_direct(a, element, name);
    if (runs_body(method, group_generate_entity_type, element))
        return group_entity_type_direct(a, element, name, true, false);
    if (runs_body(method, page_generate_entity_type, element) &&
        resolves_to(element, "_generate_entity_type"_name, {page_generate_entity_type, group_generate_entity_type}))
        return group_entity_type_direct(a, element, name, true, true);
    if (runs_body(method, dynamic_array_generate_entity_type, element))
        return dynamic_array_entity_type_direct(a, element, name, true);
    // Anything that is not recognised, such as a field with its own version, gets the ordinary
    // call.
    return method(name);
}

// An invalid array handle means that no dynamic_array_name was given. The identity is passed
// through to callbacks unchanged.
nb::object generate_of(Walk& a, nb::handle element, nb::handle name, nb::handle params, nb::handle array,
                       Identity who) {
    nb::object method = nb::getattr(element, "_generate"_name);
    if (runs_body(method, number_field_generate, element))
        return number_field_generate_direct(a, element, name, params, array, who);
    if (runs_body(method, visibility_only_generate, element))
        return visibility_only_generate_direct(a, element, name, params, array, who);
    if (runs_body(method, select_field_generate, element))
        return select_field_generate_direct(a, element, name, params, array, who);
    // Groups and arrays take no dynamic_array_name; a call with one fails as it
    // would.
    if (!array.is_valid()) {
        if (runs_body(method, group_generate, element))
            return group_generate_direct(a, element, name, params, who, false);
        if (runs_body(method, page_generate, element) &&
            resolves_to(element, "_generate"_name, {page_generate, group_generate}))
            return group_generate_direct(a, element, name, params, who, true);
        if (runs_body(method, dynamic_array_generate, element))
            return dynamic_array_generate_direct(a, element, name, params, who);
        return method(name, params, "entity_id"_a = who.id, "entity_name"_a = who.name);
    }
    // Also reached by a group or an array that was given an array name, so that Python raises the
    // error for the unexpected argument.
    return method(name, params, "dynamic_array_name"_a = array, "entity_id"_a = who.id, "entity_name"_a = who.name);
}

nb::object validate_of(Walk& a, nb::handle element, nb::handle name, nb::handle params, nb::handle valid,
                       nb::handle array) {
    nb::object method = nb::getattr(element, "_validate"_name);
    // The type test comes along because the direct body skips the argument checks of a real call.
    // A subclass of dict therefore takes the ordinary path.
    if (runs_body(method, field_validate, element) && (is_exactly<nb::dict>(valid) || valid.is_none()))
        return field_validate_direct(a, element, name, params, valid, array.is_valid() ? array : Py_None);
    if (!array.is_valid()) {
        // `valid_params: dict` admits a plain dict or None only; the call
        // refuses anything else.
        if (is_exactly<nb::dict>(valid) && is_exactly<nb::dict>(params) && runs_body(method, group_validate, element))
            return group_validate_direct(a, element, name, params, valid);
        if (is_exactly<nb::dict>(valid) && runs_body(method, dynamic_array_validate, element))
            return dynamic_array_validate_direct(a, element, name, params, valid);
        return method(name, params, valid);
    }
    return method(name, params, valid, "dynamic_array_name"_a = array);
}

// Looks the check up for a single use. Over the rows of an array, field_validate_direct does the
// lookup once and calls specific_validation_with itself.
void specific_validation_of(Walk& a, nb::handle field, nb::handle value, nb::handle params) {
    specific_validation_with(a, field, nb::getattr(field, "_specific_validation"_name), value, params);
}

// The method must be the one read from this field, since it is compared with the known bodies for
// that owner. Text and boolean checks are short enough to stand here in full; an unknown check is
// called.
void specific_validation_with(Walk& a, nb::handle field, nb::handle method, nb::handle value, nb::handle params) {
    if (runs_body(method, number_field_specific_validation, field)) {
        number_field_specific_validation_direct(a, field, value, params);
    } else if (runs_body(method, select_field_specific_validation, field)) {
        select_field_specific_validation_direct(a, field, value, params);
    } else if (runs_body(method, text_field_specific_validation, field)) {
        // None is refused as well, because it is not a string. Subclasses of str pass.
        if (!nb::isinstance<nb::str>(value)) refuse_value("TextField value {} is not a string but {}", value);
    } else if (runs_body(method, boolean_field_specific_validation, field)) {
        // The ints 0 and 1 are refused, although they compare equal to False and True.
        if (!nb::isinstance<nb::bool_>(value)) refuse_value("Value {} is not a boolean but {}", value);
    } else if (!runs_body(method, does_nothing, field)) {
        method(value, params);
    }
}

}  // namespace tessam::parametrization
