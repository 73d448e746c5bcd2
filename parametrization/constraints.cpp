/*
 * Declares the Python classes with which an app makes a field's visibility, minimum or maximum
 * depend on other inputs, and supplies their constructors and reprs. Building an expression such
 * as And(IsEqual(Lookup('field_1'), 5), True) evaluates nothing: the constructors check operands
 * where a rule applies and store them on self under the parameter name with a leading underscore,
 * so nested calls form a tree. The comparisons with a fixed value store nothing themselves and
 * hand that value to IsEqual's constructor as the second operand. Declaration order matters,
 * because a derived class fetches its base from the module body by name.
 */
#include "parametrization/parametrization.hpp"

namespace tessam::parametrization {

namespace {

// --- Lookups

nb::object lookup_init(const Args& a) {
    // Shared by Lookup and RowLookup. A None target is refused before anything is stored on self.
    if (a["target"].is_none()) raise_error(PyExc_NotImplementedError, "Can only lookup string");
    // The target ends up in self._target, which lookup_repr reads back, so the parameter name and
    // that attribute name have to change together.
    keep(a, {"target"});
    // Python raises a TypeError when __init__ returns anything but None, so every constructor body
    // here ends this way.
    return nb::none();
}

// Lookup('field_1') and RowLookup('field_1'): the class that defines the body names itself.
nb::object lookup_repr(const Args& a) {
    // The qualified name belongs to the function being run, not to type(self). For RowLookup it is
    // 'RowLookup.__repr__', so the text before the first point gives 'RowLookup'. An app's
    // subclass that inherits the method still prints the name of the class that defined it.
    const std::string qualname = text(a.function().attr("__qualname__"));
    // Without a point in the name, find returns npos and substr yields the whole string, so this
    // step cannot throw.
    const std::string cls = qualname.substr(0, qualname.find('.'));
    return nb::str((cls + "('" + text(a["self"].attr("_target")) + "')").c_str());
}

// Checks the number of arguments when the lookup is declared, so a wrong count fails there and not
// later during an evaluation. The limits come from the function's own signature. Nothing is stored
// until the check has passed.
nb::object function_lookup_init(const Args& a) {
    nb::handle self = a["self"], func = a["func"], func_args = a["func_args"];
    // args lists the positional parameters, including those with defaults. Keyword-only parameters
    // and a *args parameter are not in it, so they do not shift either limit.
    nb::object spec = a.global("getfullargspec")(func);
    const std::size_t nargs = length(spec.attr("args"));
    nb::object defaults = spec.attr("defaults");
    // getfullargspec reports None, not an empty tuple, when no parameter has a default, so the
    // length is taken only after that test.
    const std::size_t ndefaults = defaults.is_none() ? 0 : length(defaults);
    // Defaults belong to the last positional parameters, so there are never more of them than args
    // and this unsigned subtraction does not wrap. For multiply(a, b=10), nargs is 2 and ndefaults
    // is 1, which makes least 1.
    const std::size_t least = nargs - ndefaults;
    const std::size_t given = length(func_args);
    // Both ends are inclusive. With multiply(a, b=10), one or two arguments pass; three raise
    // 'Lookup function multiply requires from 1 to 2 arguments (3 given)'.
    if (given < least || given > nargs)
        raise_error(PyExc_TypeError, "Lookup function " + text(func.attr("__name__")) + " requires from " +
                                         std::to_string(least) + " to " + std::to_string(nargs) + " arguments (" +
                                         std::to_string(given) + " given)");
    // Keyword arguments are accepted and take no part in the evaluation.
    nb::setattr(self, "_func", func);
    // The arguments are stored unevaluated: a nested Lookup stays a Lookup object here, and
    // constants such as 8 sit beside it in the same order as the function's parameters.
    nb::setattr(self, "_func_args", func_args);
    // Both counts are kept with the function, so code that needs them does not have to inspect the
    // signature again.
    nb::setattr(self, "_nargs", nb::int_(nargs));
    nb::setattr(self, "_ndefaults", nb::int_(ndefaults));
    return nb::none();
}

// Shows the function's own name and shortens the arguments to dots, as in
// 'FunctionLookup(multiply, ...)'. A lambda appears as '<lambda>'.
nb::object function_lookup_repr(const Args& a) {
    return nb::str(("FunctionLookup(" + text(a["self"].attr("_func").attr("__name__")) + ", ...)").c_str());
}

// --- Boolean operators

// Operands of And, Or and Not must be able to evaluate to a boolean.
void check_boolean_operand(const Args& a, nb::handle operand) {
    // The classes are looked up by name on each call, not when the function is declared.
    // FunctionLookup and RowLookup do not derive from Lookup, so neither passes this test. The
    // integers 0 and 1 fail too, since int is the base of bool and not the reverse.
    nb::object accepted = nb::make_tuple(a.global("Lookup"), a.global("BoolOperator"), nb::handle(&PyBool_Type));
    if (!is_instance(operand, accepted))
        raise_error(PyExc_TypeError, "Operand '" + text(operand) +
                                         "' cannot evaluate to a boolean. Please use types Lookup, BoolOperator, "
                                         "or boolean.");
}

// Constructor of both And and Or. All operands are checked before the tuple is stored, so one bad
// operand leaves self._operands unset. With no operands the loop is skipped and an empty tuple is
// kept.
nb::object operands_init(const Args& a) {
    for (nb::handle operand : a["operands"]) check_boolean_operand(a, operand);
    keep(a, {"operands"});
    return nb::none();
}

// The single-operand counterpart of operands_init: same check, but the value is stored as
// self._operand, without a tuple around it.
nb::object not_init(const Args& a) {
    check_boolean_operand(a, a["operand"]);
    keep(a, {"operand"});
    return nb::none();
}

// Equality makes sense for any values, so unlike And, Or and Not there is no type check: numbers,
// text and None are accepted on either side.
nb::object is_equal_init(const Args& a) {
    keep(a, {"operand1", "operand2"});
    return nb::none();
}

// IsTrue(x) is stored exactly like IsEqual(x, True): the parent constructor puts x in _operand1
// and True in _operand2. The order of the two arguments decides which attribute each one lands in.
nb::object is_true_init(const Args& a) {
    parent(a, "__init__")(a["operand"], true);
    return nb::none();
}

nb::object is_false_init(const Args& a) {
    parent(a, "__init__")(a["operand"], false);
    return nb::none();
}

// The parent is IsNotEqual, which declares no constructor, so the call reaches the one of IsEqual.
// IsNotNone(x) therefore holds x and None, the same state as IsNotEqual(x, None).
nb::object is_not_none_init(const Args& a) {
    parent(a, "__init__")(a["operand"], nb::none());
    return nb::none();
}

// --- DynamicArrayConstraint

nb::object dynamic_array_constraint_init(const Args& a) {
    nb::handle operand = a["operand"];
    // This differs from the boolean operand check: FunctionLookup is allowed, while a plain True
    // or False is refused. RowLookup is refused as well; fields of the row are addressed through a
    // Lookup whose target starts with '$row.'.
    nb::object accepted = nb::make_tuple(a.global("Lookup"), a.global("BoolOperator"), a.global("FunctionLookup"));
    if (!is_instance(operand, accepted))
        raise_error(PyExc_NotImplementedError,
                    "The operand of a DynamicArrayConstraint should be a Lookup, a BoolOperator or a FunctionLookup, "
                    "not '" + text(operand) + "'");
    // The array name is stored as given. The array itself is usually declared after the
    // constraint, as in the class example, so there is nothing to compare the name with yet.
    keep(a, {"dynamic_array_name", "operand"});
    return nb::none();
}

nb::object dynamic_array_constraint_repr(const Args& a) {
    return nb::str(("DynamicArrayConstraint('" + text(a["self"].attr("_dynamic_array_name")) + "', ...)").c_str());
}

// These three-part blocks open a class, add its members and close it with finish. The lookups take
// no base class, so this function does not depend on the other declaration functions for one.
void declare_lookups(ModuleBody& body) {
    {
        ClassStatement cls(body, "Lookup");
        cls.doc(
            "Looks up the value of an input field. Can be used for the visibility of a field and for the minimum "
            "or maximum of a number field.\n\n"
            "Example::\n\n"
            "    field_1 = NumberField('Field 1')\n"
            "    field_2 = NumberField('Field 2', visible=Lookup('field_1'))\n"
            "    field_3 = NumberField('Field 3', min=Lookup('field_1'))\n");
        cls.method("__init__", "(self, target: str)", lookup_init,
                   "\n:param target: Name of the input field (its dotted path in the params).\n");
        cls.method("__repr__", "(self) -> str", lookup_repr);
        cls.method("_evaluate", "(self, params: Munch) -> Any", not_built);
        cls.finish();
    }
    {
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
        cls.method("__init__", "(self, func: Callable, *func_args: Any, **kwargs: Any)", function_lookup_init,
                   "\n:param func: A function or lambda expression; it may have parameters with default values.\n"
                   ":param func_args: The arguments given to the function. Arguments of type Lookup or "
                   "BoolOperator are evaluated first (e.g. to refer to the value of a field in the editor).\n");
        cls.method("__repr__", "(self) -> str", function_lookup_repr);
        cls.method("_evaluate", "(self, params: Munch) -> Any", not_built);
        cls.finish();
    }
    {
        // Shares its constructor and repr with Lookup but is a separate class, not a subclass. An
        // isinstance test for Lookup therefore does not match a RowLookup.
        ClassStatement cls(body, "RowLookup");
        cls.doc(
            "Looks up the value of an input field within the same row of a dynamic array. Can be used for the "
            "visibility of a field and for a minimum or maximum. For more complex constructions a callback is "
            "advised.\n\n"
            "Example::\n\n"
            "    array = DynamicArray('Array')\n"
            "    array.field_1 = NumberField('Field 1')\n"
            "    array.field_2 = NumberField('Field 2', min=RowLookup('field_1'))\n");
        cls.method("__init__", "(self, target: str)", lookup_init,
                   "\n:param target: Name of the input field within the dynamic array.\n");
        cls.method("__repr__", "(self) -> str", lookup_repr);
        cls.method("_evaluate", "(self, row_params: Munch) -> Any", not_built);
        cls.finish();
    }
}

// BoolOperator has to be finished first, since the classes after it fetch it from body as their
// base. IsEqual is declared here too, because the comparisons declared later derive from it.
void declare_operators(ModuleBody& body) {
    {
        // With ABC as base and an abstract _evaluate, Python refuses to create a BoolOperator
        // itself. The class serves as the common type that the operand checks accept.
        ClassStatement cls(body, "BoolOperator", {body["ABC"]});
        cls.doc(
            "Base of the operators for field visibility and for minimum and maximum. Not to be used directly in an "
            "application.");
        cls.abstract_method("_evaluate", "(self, params: Munch) -> bool", does_nothing, "Evaluate the operator.");
        cls.finish();
    }
    const char* operands_doc = "\n:param operands: Operands to be evaluated.\n";
    const char* operand_doc = "\n:param operand: Operand to be evaluated.\n";
    {
        ClassStatement cls(body, "And", {body["BoolOperator"]});
        cls.doc(
            "Evaluates multiple operands to be True.\n\n"
            "Example::\n\n"
            "    field_1 = NumberField('Field 1')\n"
            "    field_2 = BooleanField('Field 2')\n"
            "    field_3 = NumberField('Field 3', visible=And(IsEqual(Lookup('field_1'), 5), Lookup('field_2')))\n");
        cls.method("__init__", "(self, *operands: Union[Lookup, BoolOperator, bool])", operands_init, operands_doc);
        cls.method("_evaluate", "(self, params: Munch) -> bool", not_built);
        cls.finish();
    }
    {
        ClassStatement cls(body, "Or", {body["BoolOperator"]});
        cls.doc(
            "Evaluates whether at least one operand is True.\n\n"
            "Example::\n\n"
            "    field_1 = NumberField('Field 1')\n"
            "    field_2 = BooleanField('Field 2')\n"
            "    field_3 = NumberField('Field 3', visible=Or(IsEqual(Lookup('field_1'), 5), Lookup('field_2')))\n");
        cls.method("__init__", "(self, *operands: Union[Lookup, BoolOperator, bool])", operands_init, operands_doc);
        cls.method("_evaluate", "(self, params: Munch) -> bool", not_built);
        cls.finish();
    }
    {
        ClassStatement cls(body, "Not", {body["BoolOperator"]});
        cls.doc(
            "Evaluates an operand to be False.\n\n"
            "Example::\n\n"
            "    field_1 = NumberField('Field 1')\n"
            "    field_2 = NumberField('Field 2', visible=Not(IsEqual(Lookup('field_1'), 5)))\n\n"
            "This is the same construction as IsNotEqual(Lookup('field_1'), 5).\n");
        cls.method("__init__", "(self, operand: Union[Lookup, BoolOperator, bool])", not_init, operand_doc);
        cls.method("_evaluate", "(self, params: Munch) -> bool", not_built);
        cls.finish();
    }
    {
        ClassStatement cls(body, "IsEqual", {body["BoolOperator"]});
        cls.doc(
            "Evaluates two operands to be equal.\n\n"
            "Example::\n\n"
            "    field_1 = NumberField('Field 1')\n"
            "    field_2 = NumberField('Field 2', visible=IsEqual(Lookup('field_1'), 5))\n");
        cls.method("__init__",
                   "(self, operand1: Union[Lookup, BoolOperator, Any], operand2: Union[Lookup, BoolOperator, Any])",
                   is_equal_init,
                   "\n:param operand1: First operand to be evaluated.\n"
                   ":param operand2: Second operand to be evaluated.\n");
        cls.method("_evaluate", "(self, params: Munch) -> bool", not_built);
        cls.finish();
    }
}

// Each class here derives from IsEqual, directly or through IsNotEqual, except
// DynamicArrayConstraint, so declare_operators must have run before this function.
void declare_comparisons(ModuleBody& body) {
    const char* operand_doc = "\n:param operand: Operand to be evaluated.\n";
    {
        // Only _evaluate is replaced. The constructor is inherited, so the two operands are stored
        // just as for IsEqual.
        ClassStatement cls(body, "IsNotEqual", {body["IsEqual"]});
        cls.doc(
            "Evaluates two operands to be not equal.\n\n"
            "Example::\n\n"
            "    field_1 = NumberField('Field 1')\n"
            "    field_2 = NumberField('Field 2', visible=IsNotEqual(Lookup('field_1'), 5))\n");
        cls.method("_evaluate", "(self, params: Munch) -> bool", not_built);
        cls.finish();
    }
    {
        // Has no _evaluate of its own: it inherits the one of IsEqual, and the constructor
        // supplies True as the second operand. IsFalse follows the same pattern with False.
        ClassStatement cls(body, "IsTrue", {body["IsEqual"]});
        cls.doc(
            "Evaluates an operand to be True.\n\n"
            "Example::\n\n"
            "    field_1 = BooleanField('Field 1')\n"
            "    field_2 = NumberField('Field 2', visible=IsTrue(Lookup('field_1')))\n");
        cls.method("__init__", "(self, operand: Union[Lookup, BoolOperator, Any])", is_true_init, operand_doc);
        cls.finish();
    }
    {
        ClassStatement cls(body, "IsFalse", {body["IsEqual"]});
        cls.doc(
            "Evaluates an operand to be False.\n\n"
            "Example::\n\n"
            "    field_1 = BooleanField('Field 1')\n"
            "    field_2 = NumberField('Field 2', visible=IsFalse(Lookup('field_1')))\n");
        cls.method("__init__", "(self, operand: Union[Lookup, BoolOperator, Any])", is_false_init, operand_doc);
        cls.finish();
    }
    {
        // Derives from IsNotEqual so that it inherits the negated comparison; with IsEqual as base
        // the same stored operands would mean the opposite. IsNotEqual must be finished before
        // this line.
        ClassStatement cls(body, "IsNotNone", {body["IsNotEqual"]});
        cls.doc(
            "Evaluates an operand to be not None.\n\n"
            "Example::\n\n"
            "    field_1 = NumberField('Field 1')\n"
            "    field_2 = NumberField('Field 2', visible=IsNotNone(Lookup('field_1')))\n");
        cls.method("__init__", "(self, operand: Union[Lookup, BoolOperator, Any])", is_not_none_init, operand_doc);
        cls.finish();
    }
    {
        // Not a BoolOperator, so it cannot be nested inside And, Or or Not; it wraps such an
        // expression from the outside.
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
                   dynamic_array_constraint_init,
                   "\n:param dynamic_array_name: Name of the dynamic array on which the constraint is applied.\n"
                   ":param operand: An expression whose targets address the row: the target for a field becomes "
                   "'$row.{field_name}'.\n");
        cls.method("__repr__", "(self) -> str", dynamic_array_constraint_repr);
        cls.method("_evaluate",
                   "(self, params: Munch) -> Union[List[bool], List[int], List[float], bool, int, float]",
                   not_built);
        cls.finish();
    }
}

}  // namespace

// Entry point for the whole group. The operators must precede the comparisons, which look up
// IsEqual in body.
void declare_constraints(ModuleBody& body) {
    declare_lookups(body);
    declare_operators(body);
    body.def("_check_string_in_params", "(params: Munch, *operands: Union[Lookup, 'BoolOperator', Any]) -> None",
             not_built,
             "Warns when an operand given as plain text names a path that is present in the params: a Lookup "
             "of that name was most likely meant.");
    declare_comparisons(body);
}

}  // namespace tessam::parametrization
