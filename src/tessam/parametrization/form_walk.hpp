// The form walks: the element protocol (_generate_entity_type, _generate,
// _validate) done in C++. Before each call between elements the walk asks
// whether the method is still our own body (`own`). Then it does the work
// directly; else it calls the method as the body would, so subclasses and
// patches are honoured. Measured by benchmarks/form_benchmark.py.
#pragma once

#include <initializer_list>
#include <optional>
#include <utility>
#include <vector>

#include "tessam/parametrization/containers.hpp"

namespace tessam::parametrization {

// The entity that the request's rules and callbacks are evaluated for.
struct Identity {
    nb::object id, name;
};

// One walk over a form: the call that began it, through which the rules reach
// its module's names, warnings and logger. What the rules ask about those names
// again and again is found once per walk.
class Walk {
public:
    explicit Walk(const Args& args) noexcept : args_(args) {}
    Walk(const Walk&) = delete;
    Walk& operator=(const Walk&) = delete;

    operator const Args&() const noexcept { return args_; }
    // A name of the module, looked up now.
    nb::object global(const char* name) const { return args_.global(name); }

    // `isinstance(value, numbers.Number)` with the module's `numbers`.
    bool is_number(nb::handle value);
    // `math.isclose(x, y, abs_tol=ISCLOSE_ATOL)` with the module's names, as a truth value.
    bool is_close(nb::handle x, nb::handle y);
    // Whether `value` is an exact bool, int or float that no expression class
    // of the module (Lookup, FunctionLookup, RowLookup, DynamicArrayConstraint)
    // counts as an instance. Such an operand is its own value.
    bool is_plain_operand(nb::handle value);
    // The placeholder identity of validation, made once in a walk.
    const Identity& validating();
    // `own(cls, name, body)` for a class, asked once in a walk.
    bool class_runs(nb::handle cls, nb::handle name, Body::Function body);
    // `own(element, name, body)` for an element of the form, an instance
    // attribute of its own included.
    bool owns(nb::handle element, nb::handle name, Body::Function body);

private:
    const Args& args_;
    // The module's numbers.Number, and whether it is the interpreter's own (of
    // which every exact int, float and complex is an instance).
    nb::object number_;
    bool own_number_ = false;
    // Whether the module's math.isclose is the interpreter's own and
    // ISCLOSE_ATOL a float or an int it reads as given.
    bool math_known_ = false, own_isclose_ = false;
    double tolerance_ = 0;
    // Whether the expression classes admit no exact bool, int or float (-1: not asked yet).
    int plain_operands_ = -1;
    struct ClassMethod {
        nb::handle cls, name;
        Body::Function body;
        bool runs;
    };
    std::vector<ClassMethod> class_methods_;
    // What was asked of the element the walk is at.
    struct Memo {
        nb::handle name;
        Body::Function body;
        bool runs;
    };
    nb::object memo_element_;
    std::vector<Memo> memo_;
    std::optional<Identity> validating_;
};

// A number the rules may compute with in C++ as the interpreter would: an exact
// float, or an exact int a double holds exactly.
std::optional<double> plain_number(nb::handle value);

// Whether `owner.<name>` is still the module's own `body` (a method bound to
// it, or the function itself).
bool own(nb::handle owner, nb::handle name, Body::Function body);

// The placeholder identity of validation.
Identity validation_identity();
// The identity a body received as its `entity_id` and `entity_name` arguments.
Identity identity_of(const Args& a);

// The class a class method of `owner` binds to: `owner` itself when it is a
// class, else its type.
nb::handle class_of(nb::handle owner);

// Whether `name` resolves, on the element's class, to the first of `bodies`,
// and through each `super()` call to the next ones in turn.
bool resolves_to(nb::handle element, nb::handle name, std::initializer_list<Body::Function> bodies);

// A value a parameter annotated `str` admits: exactly a str, or None.
inline bool admitted_text(nb::handle value) { return value.is_none() || is_exactly<nb::str>(value); }

// --- Dotted paths, through the module's own functions (or what replaced them).

// `_get_key_recursive(params, key)`.
nb::object get_key(Walk& a, nb::handle params, nb::handle key);
// The same, None where that raises _ParamNotFoundError.
nb::object get_key_or_none(Walk& a, nb::handle params, nb::handle key);
// `_add_key_recursive(dictionary, key, value)`.
void add_key(Walk& a, nb::handle dictionary, nb::handle key, nb::handle value);

// --- The rules of fields, as the class methods of `cls` (a field class, or the module's Field).

// `cls._handle_visible_constraint(constraint, params, array, entity_id=..., entity_name=...)`;
// a null `array` is not passed. Gives (visibility, exception record or None).
std::pair<nb::object, nb::object> visible_constraint(Walk& a, nb::handle cls, nb::handle constraint,
                                                     nb::handle params, nb::handle array, Identity who);
// `cls._get_visibility(visible, params, array, entity_id=..., entity_name=...)`.
nb::object visibility_of(Walk& a, nb::handle cls, nb::handle visible, nb::handle params, nb::handle array,
                         Identity who);
// `cls._get_valid_visible_evaluation(operand, params, entity_id=..., entity_name=...)`.
nb::object visible_evaluation_of(Walk& a, nb::handle cls, nb::handle operand, nb::handle params,
                                 Identity who);
// `cls._get_min_max(constraint, params, array, entity_id=..., entity_name=...)`; a null `array` is not passed.
nb::object min_max_of(Walk& a, nb::handle cls, nb::handle constraint, nb::handle params, nb::handle array,
                      Identity who);

// --- The element protocol. A null `array` is not passed (the method's default).

// `element._generate_entity_type(name)`.
nb::object entity_type_of(Walk& a, nb::handle element, nb::handle name);
// `element._generate(name, params, [dynamic_array_name=array,] entity_id=..., entity_name=...)`.
nb::object generate_of(Walk& a, nb::handle element, nb::handle name, nb::handle params, nb::handle array,
                       Identity who);
// `element._validate(name, params, valid_params[, dynamic_array_name=array])`.
nb::object validate_of(Walk& a, nb::handle element, nb::handle name, nb::handle params, nb::handle valid,
                       nb::handle array);
// `field._specific_validation(value, params)`.
void specific_validation_of(Walk& a, nb::handle field, nb::handle value, nb::handle params);
// The same, `method` being the `field._specific_validation` already looked up.
void specific_validation_with(Walk& a, nb::handle field, nb::handle method, nb::handle value, nb::handle params);

// --- The bodies the walks recognise, and the direct forms of their work.

nb::object handle_visible_constraint(const Args& a);
nb::object get_visibility(const Args& a);
nb::object get_valid_visible_evaluation(const Args& a);
nb::object get_min_max(const Args& a);
nb::object field_validate(const Args& a);
nb::object field_validate_direct(Walk& a, nb::handle self, nb::handle name, nb::handle params,
                                 nb::handle valid, nb::handle array);

nb::object number_field_validate_parameters(const Args& a);
void number_field_validate_parameters_direct(Walk& a, nb::handle self);
nb::object number_field_specific_validation(const Args& a);
void number_field_specific_validation_direct(Walk& a, nb::handle self, nb::handle value, nb::handle params);
nb::object number_field_generate_entity_type(const Args& a);
nb::object number_field_entity_type_direct(Walk& a, nb::handle self, nb::handle name);
nb::object number_field_generate(const Args& a);
nb::object number_field_generate_direct(Walk& a, nb::handle self, nb::handle name, nb::handle params,
                                        nb::handle array, Identity who);
nb::object text_field_specific_validation(const Args& a);
nb::object text_field_generate_entity_type(const Args& a);
nb::object text_field_entity_type_direct(Walk& a, nb::handle self, nb::handle name);
nb::object boolean_field_specific_validation(const Args& a);
nb::object boolean_field_generate_entity_type(const Args& a);
nb::object boolean_field_entity_type_direct(Walk& a, nb::handle self, nb::handle name);

nb::object visibility_only_generate(const Args& a);
nb::object visibility_only_generate_direct(Walk& a, nb::handle self, nb::handle name, nb::handle params,
                                           nb::handle array, Identity who);

nb::object select_field_generate_entity_type(const Args& a);
nb::object select_field_entity_type_direct(Walk& a, nb::handle self, nb::handle name);
nb::object option_field_generate_entity_type(const Args& a);
nb::object select_field_generate(const Args& a);
nb::object select_field_generate_direct(Walk& a, nb::handle self, nb::handle name, nb::handle params,
                                        nb::handle array, Identity who);
nb::object select_field_specific_validation(const Args& a);
void select_field_specific_validation_direct(Walk& a, nb::handle self, nb::handle value, nb::handle params);

nb::object option_value(const Args& a);
nb::object option_is_visible(const Args& a);
nb::object option_serialize(const Args& a);
// `option.value`, `option._is_visible(params)` and `option._serialize(params)`.
nb::object option_value_of(nb::handle option);
nb::object option_is_visible_of(Walk& a, nb::handle option, nb::handle params);
nb::object option_serialized_of(Walk& a, nb::handle option, nb::handle params);

nb::object group_validate(const Args& a);
nb::object group_validate_direct(Walk& a, nb::handle self, nb::handle name, nb::handle params,
                                 nb::handle valid);
nb::object group_generate_entity_type(const Args& a);
nb::object page_generate_entity_type(const Args& a);
nb::object group_generate(const Args& a);
nb::object page_generate(const Args& a);
// A group's (or page's) specification; its children's only `with_children`.
nb::object group_entity_type_direct(Walk& a, nb::handle self, nb::handle name, bool with_children,
                                    bool page);
nb::object group_generate_direct(Walk& a, nb::handle self, nb::handle name, nb::handle params, Identity who,
                                 bool page);

nb::object dynamic_array_validate(const Args& a);
nb::object dynamic_array_validate_direct(Walk& a, nb::handle self, nb::handle name, nb::handle params,
                                         nb::handle valid);
nb::object dynamic_array_generate_entity_type(const Args& a);
nb::object dynamic_array_entity_type_direct(Walk& a, nb::handle self, nb::handle name, bool with_items);
nb::object dynamic_array_generate(const Args& a);
nb::object dynamic_array_generate_direct(Walk& a, nb::handle self, nb::handle name, nb::handle params,
                                         Identity who);

}  // namespace tessam::parametrization
