// The constraint expressions: lookups, boolean operators, comparisons and the dynamic-array constraint.
#include "tessam/parametrization/parametrization.hpp"

namespace tessam::parametrization {

namespace {

// Expressions never catch a failure: whoever evaluates them reports it.

nb::object get_key(const Args& a, nb::handle mapping, nb::handle key) {
    // The helper is fetched from the module's globals at each call. A path that leads nowhere
    // shows as `_ParamNotFoundError`, which check_string_in_params turns into "no warning" and the
    // lookups let through.
    return a.global("_get_key_recursive")(mapping, key);
}

// --- Lookups

// Lookup and RowLookup share their bodies.
nb::object lookup_init(const Args& a) {
    // Only a text can be looked up: None is refused as any other kind is.
    if (a["target"].is_none()) raise_incorrect_type("target", "str", a["target"]);
    set_attributes(a, {"_target"});
    return nb::none();
}

// Namespace-level constants, because the method bodies below are given their addresses and read
// them at each later call.
constexpr ClassName lookup_class{"Lookup"}, row_lookup_class{"RowLookup"};

// Lookup('field_1') and RowLookup('field_1'): named by the declaring class, not
// the instance's.
nb::object lookup_repr(const Args& a) {
    return message("{}('{!s}')", a.constant<ClassName>().name, get_own(a["self"], "_target"_name));
}

// Lookup reads the params, RowLookup one row: the same path reading.
nb::object lookup_evaluate(const Args& a) { return get_key(a, a[1], get_own(a["self"], "_target"_name)); }

void declare_lookup(ModuleBody& body) {
    ClassStatement cls(body, "Lookup");
    cls.doc(
        "Looks up the value of an input field. Can be used for the visibility of a field and for the minimum "
        "or maximum of a number field.\n\n"
        "Example::\n\n"
        "    field_1 = NumberField('Field 1')\n"
        "    field_2 = NumberField('Field 2', visible=Lookup('field_1'))\n"
        "    field_3 = NumberField('Field 3', min=Lookup('field_1'))\n");
    cls.method("__init__", "(self, target: str)",
               "\n:param target: Name of the input field (its dotted path in the params).\n",
               lookup_init);
    cls.method("__repr__", "(self) -> str", Body(lookup_repr, &lookup_class));
    cls.method("_evaluate", "(self, params: Munch) -> Any", lookup_evaluate);
    cls.finish();
}

// Compares the number of given arguments with the function's signature when the expression is
// created, so a wrong count fails at the declaration of the field and not at its first evaluation.
nb::object function_lookup_init(const Args& a) {
    nb::handle self = a["self"], func = a["func"], func_args = a["func_args"];
    nb::object spec = a.global("getfullargspec")(func);
    const std::size_t nargs = nb::len(nb::object(spec.attr("args"_name)));
    nb::object defaults = spec.attr("defaults"_name);
    // getfullargspec gives None, not an empty tuple, when no positional parameter has a default.
    const std::size_t ndefaults = defaults.is_none() ? 0 : nb::len(defaults);
    // Defaults belong to the last parameters, so the ones before them are required. `multiply(a,
    // b=10)` has nargs 2 and ndefaults 1, so least is 1, and one or two arguments are accepted.
    // The subtraction cannot wrap, as there are never more defaults than parameters.
    const std::size_t least = nargs - ndefaults;
    const std::size_t given = nb::len(func_args);
    // `args` holds positional parameters only, so a `*args` in the function's signature does not
    // raise the upper bound.
    if (given < least || given > nargs)
        raise_error(PyExc_TypeError, message("Lookup function {!s} requires from {} to {} arguments ({} given)",
                                             func.attr("__name__"_name), least, nargs, given));
    // Keyword arguments are accepted and take no part in the evaluation.
    set_attributes(a, {"_func", "_func_args"});
    set_own(self, "_nargs"_name, nb::int_(nargs));
    set_own(self, "_ndefaults"_name, nb::int_(ndefaults));
    return nb::none();
}

// Texts are passed as they are (with a warning when they name a param).
// Expressions with a value are evaluated first, depth first.
nb::object function_lookup_evaluate(const Args& a) {
    nb::handle self = a["self"], params = a["params"];
    // Subclasses count too, so And, Not, IsEqual and the other operators are covered by
    // BoolOperator. The names are looked up at call time, which lets FunctionLookup be declared
    // before BoolOperator exists.
    nb::object evaluated = nb::make_tuple(a.global("Lookup"), a.global("BoolOperator"), a.global("FunctionLookup"));
    nb::object args = get_own(self, "_func_args"_name);
    nb::list values;
    for (nb::handle argument : args) {
        if (nb::isinstance<nb::str>(argument)) {
            // At most warns about the text; the argument is handed to the function unchanged.
            a.global("_check_string_in_params")(params, argument);
            values.append(argument);
        } else if (nb::isinstance(argument, evaluated)) {
            // A nested FunctionLookup resolves its own arguments against the same params before
            // its result becomes an argument here.
            values.append(argument.attr("_evaluate"_name)(params));
        } else {
            values.append(argument);
        }
    }
    // Parameters without a given argument take the function's own defaults. With `field_1` at 4,
    // `FunctionLookup(multiply, Lookup('field_1'))` collects [4] and calls `multiply(4)`, which
    // gives 40.
    return self.attr("_func"_name)(*values);
}

void declare_function_lookup(ModuleBody& body) {
    ClassStatement cls(body, "FunctionLookup");
    cls.doc(
        "A lookup whose value is any function of several input fields.\n\n"
        "Example::\n\n"
        "    def multiply(a, b=10):\n"
        "        return a * b\n\n"
        "    field_1 = NumberField('Field 1')\n"
        "    field_2 = NumberField('Field 2')\n"
        "    field_3 = NumberField('Field 3', min=FunctionLookup(multiply, Lookup('field_1'), Lookup('field_2')))\n"
        "    field_4 = NumberField('Field 4', min=FunctionLookup(multiply, Lookup('field_1')))  # b takes its "
        "default\n"
        "    field_5 = NumberField('Field 5', min=FunctionLookup(multiply, 8, Lookup('field_2')))  # a constant "
        "for a\n");
    cls.method("__init__", "(self, func: Callable, *func_args: Any, **kwargs: Any)",
               "\n:param func: A function or lambda expression; it may have parameters with default values.\n"
               ":param func_args: The arguments given to the function. Arguments of type Lookup or "
               "BoolOperator are evaluated first (e.g. to refer to the value of a field in the editor).\n",
               function_lookup_init);
    cls.method("__repr__", "(self) -> str", [](const Args& a) {
        return message("FunctionLookup({!s}, ...)", get_own(a["self"], "_func"_name).attr("__name__"_name));
    });
    cls.method("_evaluate", "(self, params: Munch) -> Any", function_lookup_evaluate);
    cls.finish();
}

void declare_row_lookup(ModuleBody& body) {
    // Declared without a base, so a RowLookup is no Lookup to an isinstance test: And, Or and Not
    // refuse it as an operand, and so does DynamicArrayConstraint.
    ClassStatement cls(body, "RowLookup");
    cls.doc(
        "Looks up the value of an input field within the same row of a dynamic array. Can be used for the "
        "visibility of a field and for a minimum or maximum. For more complex constructions a callback is "
        "advised.\n\n"
        "Example::\n\n"
        "    array = DynamicArray('Array')\n"
        "    array.field_1 = NumberField('Field 1')\n"
        "    array.field_2 = NumberField('Field 2', min=RowLookup('field_1'))\n");
    cls.method("__init__", "(self, target: str)",
               "\n:param target: Name of the input field within the dynamic array.\n",
               lookup_init);
    cls.method("__repr__", "(self) -> str", Body(lookup_repr, &row_lookup_class));
    cls.method("_evaluate", "(self, row_params: Munch) -> Any", lookup_evaluate);
    cls.finish();
}

// --- Boolean operators

const char* const operands_doc = "\n:param operands: Operands to be evaluated.\n";
const char* const operand_doc = "\n:param operand: Operand to be evaluated.\n";

// Operands of And, Or and Not must be able to evaluate to a boolean.
void check_boolean_operand(const Args& a, nb::handle operand) {
    // A FunctionLookup is refused because it may return any kind of value, and the numbers 0 and 1
    // are refused because only real booleans pass. A Lookup is accepted here although its value is
    // unknown until evaluation; boolean_value checks that value later.
    nb::object accepted = nb::make_tuple(a.global("Lookup"), a.global("BoolOperator"), nb::handle(&PyBool_Type));
    if (!nb::isinstance(operand, accepted))
        raise_error(PyExc_TypeError, message("Operand '{!s}' cannot evaluate to a boolean. Please use types Lookup, "
                                             "BoolOperator, or boolean.",
                                             operand));
}

nb::object operands_init(const Args& a) {
    // All operands are checked before anything is stored. No operands at all is accepted too:
    // `And()` then evaluates to True and `Or()` to False, the starting values of their loops.
    for (nb::handle operand : a["operands"]) check_boolean_operand(a, operand);
    set_attributes(a, {"_operands"});
    return nb::none();
}

// An operand's truth value for And, Or and Not. An expression must evaluate to
// a bool (else TypeError with the operand); a bool is itself.
bool boolean_value(const Args& a, nb::handle operand) {
    // The constructors admitted only expressions and booleans, so what is no expression here is a
    // plain bool.
    if (!nb::isinstance(operand, nb::make_tuple(a.global("Lookup"), a.global("BoolOperator"))))
        return truthy(operand);
    nb::object value = operand.attr("_evaluate"_name)(a["params"]);
    // No conversion takes place: a looked-up None, 0 or empty text raises instead of counting as
    // False. The error carries the operand, so the message names the expression and not its value.
    if (!nb::isinstance<nb::bool_>(value)) raise_instance(nb::handle(PyExc_TypeError)(operand));
    return truthy(value);
}

void declare_bool_operator(ModuleBody& body) {
    // With ABC as its base and `_evaluate` abstract, the class cannot be instantiated, nor can a
    // subclass that leaves `_evaluate` undefined. Its main use in this module is as the common
    // type in the isinstance tests on operands.
    ClassStatement cls(body, "BoolOperator", {body["ABC"]});
    cls.doc(
        "Base of the operators for field visibility and for minimum and maximum. Not to be used directly in an "
        "application.");
    cls.abstract_method("_evaluate", "(self, params: Munch) -> bool", "Evaluate the operator.", does_nothing);
    cls.finish();
}

void declare_and(ModuleBody& body) {
    ClassStatement cls(body, "And", {body["BoolOperator"]});
    cls.doc(
        "Evaluates multiple operands to be True.\n\n"
        "Example::\n\n"
        "    field_1 = NumberField('Field 1')\n"
        "    field_2 = BooleanField('Field 2')\n"
        "    field_3 = NumberField('Field 3', visible=And(IsEqual(Lookup('field_1'), 5), Lookup('field_2')))\n");
    cls.method("__init__", "(self, *operands: Union[Lookup, BoolOperator, bool])", operands_doc, operands_init);
    // Every operand is evaluated, even once the result is settled, so a broken
    // rule shows whatever the others hold.
    cls.method("_evaluate", "(self, params: Munch) -> bool", [](const Args& a) {
        bool result = true;
        // The call must stay left of `&&`. With `result` first, the short circuit would skip the
        // remaining operands after the first False, and a lookup of a missing field among them
        // would go unnoticed.
        for (nb::handle operand : get_own(a["self"], "_operands"_name)) result = boolean_value(a, operand) && result;
        return nb::bool_(result);
    });
    cls.finish();
}

void declare_or(ModuleBody& body) {
    ClassStatement cls(body, "Or", {body["BoolOperator"]});
    cls.doc(
        "Evaluates whether at least one operand is True.\n\n"
        "Example::\n\n"
        "    field_1 = NumberField('Field 1')\n"
        "    field_2 = BooleanField('Field 2')\n"
        "    field_3 = NumberField('Field 3', visible=Or(IsEqual(Lookup('field_1'), 5), Lookup('field_2')))\n");
    cls.method("__init__", "(self, *operands: Union[Lookup, BoolOperator, bool])", operands_doc, operands_init);
    cls.method("_evaluate", "(self, params: Munch) -> bool", [](const Args& a) {
        bool result = false;
        // The call stands left of `||` for the same reason as in And: in `Or(True,
        // Lookup('missing'))` the second operand is still evaluated and its error still surfaces.
        for (nb::handle operand : get_own(a["self"], "_operands"_name)) result = boolean_value(a, operand) || result;
        return nb::bool_(result);
    });
    cls.finish();
}

void declare_not(ModuleBody& body) {
    ClassStatement cls(body, "Not", {body["BoolOperator"]});
    cls.doc(
        "Evaluates an operand to be False.\n\n"
        "Example::\n\n"
        "    field_1 = NumberField('Field 1')\n"
        "    field_2 = NumberField('Field 2', visible=Not(IsEqual(Lookup('field_1'), 5)))\n\n"
        "This is the same construction as IsNotEqual(Lookup('field_1'), 5).\n");
    cls.method("__init__", "(self, operand: Union[Lookup, BoolOperator, bool])", operand_doc,
               [](const Args& a) {
                   // The check runs at creation, as for And and Or, so a wrong operand fails where
                   // the form is declared.
                   check_boolean_operand(a, a["operand"]);
                   set_attributes(a, {"_operand"});
               });
    // boolean_value raises for a value that is not a bool, so an empty field under Not gives an
    // error and not True.
    cls.method("_evaluate", "(self, params: Munch) -> bool",
               [](const Args& a) { return nb::bool_(!boolean_value(a, get_own(a["self"], "_operand"_name))); });
    cls.finish();
}

void declare_is_equal(ModuleBody& body) {
    ClassStatement cls(body, "IsEqual", {body["BoolOperator"]});
    cls.doc(
        "Evaluates two operands to be equal.\n\n"
        "Example::\n\n"
        "    field_1 = NumberField('Field 1')\n"
        "    field_2 = NumberField('Field 2', visible=IsEqual(Lookup('field_1'), 5))\n");
    // Operands are stored unchecked, because any value can be compared, None included. IsTrue,
    // IsFalse and IsNotNone rely on this when they pass their fixed second operand.
    cls.method("__init__",
               "(self, operand1: Union[Lookup, BoolOperator, Any], operand2: Union[Lookup, BoolOperator, Any])",
               "\n:param operand1: First operand to be evaluated.\n"
               ":param operand2: Second operand to be evaluated.\n",
               [](const Args& a) { set_attributes(a, {"_operand1", "_operand2"}); });
    // Values of different types are never equal (5 and 5.0, True and 1); floats
    // compare within numpy's default tolerances.
    cls.method("_evaluate", "(self, params: Munch) -> bool", [](const Args& a) -> nb::object {
        nb::handle self = a["self"], params = a["params"];
        nb::object first = get_own(self, "_operand1"_name), second = get_own(self, "_operand2"_name);
        // Runs before the operands are evaluated, so it sees only texts written in the expression
        // itself. Afterwards a text looked up from the params could trigger the warning by
        // mistake.
        a.global("_check_string_in_params")(params, first, second);
        nb::object evaluated = nb::make_tuple(a.global("Lookup"), a.global("BoolOperator"));
        // Only expressions are replaced by their value; a constant operand is compared as it
        // stands.
        if (nb::isinstance(first, evaluated)) first = first.attr("_evaluate"_name)(params);
        if (nb::isinstance(second, evaluated)) second = second.attr("_evaluate"_name)(params);
        // Must come before the float comparison, which tests only the first operand and counts on
        // the second having the same type. It also keeps `True` from equalling 1, as plain Python
        // comparison would have it.
        if (!first.type().is(second.type())) return nb::bool_(false);
        // The tolerance is 1e-8 plus 1e-5 times the size of the second operand: 100000.0 and
        // 100000.5 differ by 0.5 with about 1.0 allowed, so they are equal. It follows that
        // swapping the operands can matter at the very edge, and that NaN does not equal NaN.
        if (nb::isinstance<nb::float_>(first)) return a.global("np").attr("allclose"_name)(first, second);
        return equal_to(first, second);
    });
    cls.finish();
}

// --- _check_string_in_params, which the expressions call on their texts

nb::object check_string_in_params(const Args& a) {
    nb::handle params = a["params"];
    nb::object not_found = a.global("_ParamNotFoundError");
    // Tries each text as a path in the params and warns when the path exists. Nothing is returned
    // or replaced, so the comparison or function call that follows works with the same operands.
    for (nb::handle operand : a["operands"]) {
        if (!nb::isinstance<nb::str>(operand)) continue;
        try {
            // Only the success of the read matters; the value found is dropped.
            get_key(a, params, operand);
        } catch (nb::python_error& error) {
            // The usual outcome: the text is an ordinary constant. Any other error is passed on,
            // since it does not tell whether the path exists.
            if (error.matches(not_found)) continue;
            throw;
        }
        warn(a, PyExc_UserWarning,
             message("Operand '{0!s}' is found in the params. Did you mean to use Lookup('{0!s}') instead?", operand));
    }
    return nb::none();
}

// --- Comparisons

void declare_is_not_equal(ModuleBody& body) {
    // Takes its constructor from IsEqual and replaces only the evaluation.
    ClassStatement cls(body, "IsNotEqual", {body["IsEqual"]});
    cls.doc(
        "Evaluates two operands to be not equal.\n\n"
        "Example::\n\n"
        "    field_1 = NumberField('Field 1')\n"
        "    field_2 = NumberField('Field 2', visible=IsNotEqual(Lookup('field_1'), 5))\n");
    // Negates the whole result of IsEqual, so its rules turn around as well: values of different
    // types are not equal, and 5 against 5.0 gives True here, while two floats within the
    // tolerance give False.
    cls.method("_evaluate", "(self, params: Munch) -> bool",
               [](const Args& a) { return nb::bool_(!truthy(a.super().attr("_evaluate"_name)(a["params"]))); });
    cls.finish();
}

void declare_is_true(ModuleBody& body) {
    // Inherits the evaluation of IsEqual and only fixes the second operand.
    ClassStatement cls(body, "IsTrue", {body["IsEqual"]});
    cls.doc(
        "Evaluates an operand to be True.\n\n"
        "Example::\n\n"
        "    field_1 = BooleanField('Field 1')\n"
        "    field_2 = NumberField('Field 2', visible=IsTrue(Lookup('field_1')))\n");
    // The type rule of IsEqual makes this strict: a field holding 1 or a non-empty text does not
    // count as True. Unlike And, Or and Not, a value that is no bool gives False here and raises
    // nothing.
    cls.method("__init__", "(self, operand: Union[Lookup, BoolOperator, Any])", operand_doc,
               [](const Args& a) { a.super().attr("__init__"_name)(a["operand"], true); });
    cls.finish();
}

void declare_is_false(ModuleBody& body) {
    ClassStatement cls(body, "IsFalse", {body["IsEqual"]});
    cls.doc(
        "Evaluates an operand to be False.\n\n"
        "Example::\n\n"
        "    field_1 = BooleanField('Field 1')\n"
        "    field_2 = NumberField('Field 2', visible=IsFalse(Lookup('field_1')))\n");
    // Strict in the same way: None and 0 are not False, so a field without a value satisfies
    // neither IsTrue nor IsFalse.
    cls.method("__init__", "(self, operand: Union[Lookup, BoolOperator, Any])", operand_doc,
               [](const Args& a) { a.super().attr("__init__"_name)(a["operand"], false); });
    cls.finish();
}

void declare_is_not_none(ModuleBody& body) {
    ClassStatement cls(body, "IsNotNone", {body["IsNotEqual"]});
    cls.doc(
        "Evaluates an operand to be not None.\n\n"
        "Example::\n\n"
        "    field_1 = NumberField('Field 1')\n"
        "    field_2 = NumberField('Field 2', visible=IsNotNone(Lookup('field_1')))\n");
    // IsNotEqual has no constructor of its own, so this call reaches the one of IsEqual. A value
    // of 5 differs from None in type, which IsEqual reports as False and IsNotEqual turns into
    // True; None against None gives False.
    cls.method("__init__", "(self, operand: Union[Lookup, BoolOperator, Any])", operand_doc,
               [](const Args& a) { a.super().attr("__init__"_name)(a["operand"], nb::none()); });
    cls.finish();
}

// --- DynamicArrayConstraint

// `{**params}`: a new plain dict of the same entries; the values are shared.
nb::dict plain_copy(nb::handle params) {
    nb::dict copy;
    bool mapping = true;
    try {
        // An object without `keys` fails here with AttributeError, which is the sign that it is no
        // mapping. Other errors, such as one raised while reading an entry, pass through
        // unchanged.
        copy.update(params);
    } catch (nb::python_error& error) {
        if (!error.matches(PyExc_AttributeError)) throw;
        mapping = false;
    }
    // Raised as the interpreter raises it for `{**params}`: in place of the
    // AttributeError, not from it.
    if (!mapping) raise_not_a_mapping(params);
    return copy;
}

void declare_dynamic_array_constraint(ModuleBody& body) {
    ClassStatement cls(body, "DynamicArrayConstraint");
    cls.doc(
        "Makes other constraints usable within a row of a dynamic array. Can only be used for the visibility "
        "of the components of a DynamicArray.\n\n"
        "Example::\n\n"
        "    _show_y = DynamicArrayConstraint('array_name', IsTrue(Lookup('$row.param_x')))\n\n"
        "    array_name = DynamicArray('My array')\n"
        "    array_name.param_x = BooleanField('X')\n"
        "    array_name.param_y = NumberField('Y', visible=_show_y)\n");
    cls.method("__init__", "(self, dynamic_array_name: str, operand: Union[Lookup, BoolOperator, FunctionLookup])",
               "\n:param dynamic_array_name: Name of the dynamic array on which the constraint is applied.\n"
               ":param operand: An expression whose targets address the row: the target for a field becomes "
               "'$row.{field_name}'.\n",
               [](const Args& a) {
                   nb::handle operand = a["operand"];
                   nb::object accepted =
                       nb::make_tuple(a.global("Lookup"), a.global("BoolOperator"), a.global("FunctionLookup"));
                   // A plain bool is refused although And, Or and Not accept one, because the
                   // operand's `_evaluate` is called for each row without a further test.
                   if (!nb::isinstance(operand, accepted))
                       raise_incorrect_type("operand", "Lookup, BoolOperator or FunctionLookup", operand);
                   set_attributes(a, {"_dynamic_array_name", "_operand"});
               });
    cls.method("__repr__", "(self) -> str", [](const Args& a) {
        return message("DynamicArrayConstraint('{!s}', ...)", get_own(a["self"], "_dynamic_array_name"_name));
    });
    // Each row is evaluated against its own shallow copy of the params, with
    // "$row" that row. The caller's params stay as they are.
    cls.method("_evaluate",
               "(self, params: Munch) -> Union[List[bool], List[int], List[float], bool, int, float]",
               [](const Args& a) -> nb::object {
                   nb::handle self = a["self"], params = a["params"];
                   // The name may be a dotted path. A path that is absent from the params raises,
                   // in contrast to a value that is present but no list.
                   nb::object rows = get_key(a, params, get_own(self, "_dynamic_array_name"_name));
                   // Without a list there are no rows to judge, and the answer is a single True in
                   // place of a list. An empty list does reach the loop and gives an empty list.
                   if (!nb::isinstance<nb::list>(rows)) return nb::bool_(true);
                   nb::object operand = get_own(self, "_operand"_name);
                   nb::list result;
                   for (nb::handle row : rows) {
                       // A new copy for each row keeps one row's `$row` from reaching the next.
                       // The copy is shallow, so its cost grows with the number of top-level
                       // entries and not with the depth of the params.
                       nb::dict copy = plain_copy(params);
                       // This entry is what makes a target such as `$row.param_x` an ordinary
                       // path. With rows whose `param_x` is True and then False,
                       // `IsTrue(Lookup('$row.param_x'))` gives [True, False].
                       copy["$row"_name] = row;
                       result.append(operand.attr("_evaluate"_name)(copy));
                   }
                   return result;
               });
    cls.finish();
}

}  // namespace

// The order matters where a base is read from the body: BoolOperator must precede And, Or, Not and
// IsEqual, IsEqual must precede IsNotEqual, IsTrue and IsFalse, and IsNotEqual must precede
// IsNotNone. Names that bodies fetch with `a.global` are resolved only when called and may be
// declared later.
void declare_constraints(ModuleBody& body) {
    declare_lookup(body);
    declare_function_lookup(body);
    declare_row_lookup(body);
    declare_bool_operator(body);
    declare_and(body);
    declare_or(body);
    declare_not(body);
    declare_is_equal(body);
    body.def("_check_string_in_params", "(params: Munch, *operands: Union[Lookup, 'BoolOperator', Any]) -> None",
             "Warns when an operand given as plain text names a path that is present in the params: a Lookup "
             "of that name was most likely meant.",
             check_string_in_params);
    declare_is_not_equal(body);
    declare_is_true(body);
    declare_is_false(body);
    declare_is_not_none(body);
    declare_dynamic_array_constraint(body);
}

}  // namespace tessam::parametrization
