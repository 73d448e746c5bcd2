// Field, the base of the form fields: visibility and bound rules, and
// validation of a stored value.
#include "tessam/parametrization/form_walk.hpp"

namespace tessam::parametrization {

namespace {

using namespace nb::literals;

// Both checks run before set_attributes, so an argument that a check refuses leaves none of these
// eight attributes set by the call. Later walks depend on two of them: _name decides where the
// value is read, and _visible is the rule that is evaluated for each request.
nb::object field_init(const Args& a) {
    nb::handle ui_name = a["ui_name"];
    check_description(a["description"], ui_name, "field");
    check_callback(a, a["visible"], ui_name);
    set_attributes(a, {"_ui_name", "_name", "_description", "_prefix", "_suffix", "_default", "_flex", "_visible"});
    return nb::none();
}

// Subclasses of list count as lists, but a tuple does not. A rule that returns (True, False) is
// therefore judged as one single result and not item by item.
bool is_list(nb::handle value) { return nb::isinstance<nb::list>(value); }
// The ints 0 and 1 are not booleans here. A visibility rule that returns 1 gets a warning and is
// replaced by True.
bool is_bool(nb::handle value) { return nb::isinstance<nb::bool_>(value); }
bool is_callable(nb::handle value) { return nb::isinstance<nb::callable>(value); }

// Puts the same object into the list count times. The callers pass booleans or None, which cannot
// be changed, so sharing them between the rows has no effect. A count of 0 gives an empty list.
nb::list repeated(nb::handle value, std::size_t count) {
    nb::list result;
    for (std::size_t i = 0; i < count; ++i) result.append(value);
    return result;
}

// A rule or bound evaluated against one mapping. An app callback gets the
// params and the entity as keywords only; an expression, its own _evaluate.
nb::object evaluate_operand(nb::handle operand, nb::handle params, Identity who) {
    // Being callable is tested first, so an operand that is callable and also has an _evaluate
    // method is called. The mapping is the whole parameter set in most uses, but a single row when
    // a RowLookup is evaluated.
    if (is_callable(operand))
        return nb::borrow(operand)("params"_a = params, "entity_id"_a = who.id, "entity_name"_a = who.name);
    return operand.attr("_evaluate"_name)(params);
}

// How a visibility or bound rule's result is checked, and what the app is told
// when it fails. The messages carry the operand, or the missing path.
struct EvaluationCheck {
    // Spares a fixed visible=True any evaluation. It is off for bounds because min_max_direct
    // returns a fixed bound before it gets here.
    bool operand_stands;            // a boolean operand is its own result
    // The same test serves a single result and the items of a list, so a list of lists does not
    // pass as booleans.
    bool (*accepted)(nb::handle);   // a result, or each item of a list result
    // Applies to the result as a whole only. The items of a list are judged by accepted alone.
    bool none_accepted;             // a single None result passes as well
    // A handle owns no reference. That is enough here, as True and None live as long as the
    // interpreter.
    nb::handle fallback;            // what stands for a result that does not pass
    const char* not_evaluated;      // TypeError, or a single result that does not pass
    const char* not_found;          // a Lookup whose target is not in the params
    const char* not_a_list;         // an item of a list result that does not pass
};

// A rule that cannot be evaluated shows the field instead of hiding it. None is no valid answer
// either, so a callback that forgets its return statement gives a warning and True.
const EvaluationCheck visibility_check = {
    true, is_bool, false, Py_True,
    "Operand '{!s}' that is used to set visibility of an input field does not evaluate to a boolean, please check "
    "your logic. Visibility will be set to True.",
    "Operand 'Lookup({})' that is used to set visibility of an input field points to a target which cannot be "
    "found in the parametrization, please check your logic. Visibility will be set to True.",
    "Operand '{!s}' that is used to set visibility of an input field does not evaluate to a list of booleans, please "
    "check your logic. Visibility will be set to True.",
};

// None means no bound, so a rule may return it on purpose without a warning. A rule that fails
// ends in the same None, and then only the warning tells the two cases apart.
const EvaluationCheck bound_check = {
    false, is_exact_number, true, Py_None,
    "Operand '{!s}' that is used to set the min / max of an input field does not evaluate to a number, please check "
    "your logic. Boundary will be set to None.",
    "Operand '{!s}' that is used to set the min / max of an input field points to a target which cannot be found in "
    "the parametrization, please check your logic. Boundary will be set to None.",
    "Operand '{!s}' that is used to set the min / max of an input field does not evaluate to a list of numbers, "
    "please check your logic. Boundary will be set to None.",
};

// The operand's result for the params if it passes the check. Otherwise the app
// is warned and the fallback stands in (one per item for a list).
nb::object checked_evaluation(Walk& a, const EvaluationCheck& check, nb::handle operand, nb::handle params,
                              Identity who) {
    // With the visibility check, True or False comes back at once. With the bound check this line
    // never returns, so an operand given to it must be callable or have _evaluate.
    if (check.operand_stands && check.accepted(operand)) return nb::borrow(operand);
    nb::object result;
    // Two kinds of error become a warning and the fallback: TypeError and _ParamNotFoundError.
    // Anything else leaves this function, and for visibility it is then visible_constraint_direct
    // that deals with it.
    try {
        result = evaluate_operand(operand, params, who);
    } catch (nb::python_error& error) {
        // Catches a TypeError from anywhere inside the callback, not just from a wrong signature.
        // A callback that computes None + 1 ends here, with a warning and the fallback.
        if (error.matches(PyExc_TypeError)) {
            Handling handling(error);
            warn(a, PyExc_UserWarning, message(check.not_evaluated, operand));
            return nb::borrow(check.fallback);
        }
        if (error.matches(a.global("_ParamNotFoundError"))) {
            Handling handling(error);
            // The path comes from the error and not from the operand, because a nested expression
            // may have failed on one of its inner lookups. A missing 'tab.width' reads as
            // 'Lookup(tab.width)' in the visibility message.
            warn(a, PyExc_UserWarning, message(check.not_found, get_own(error.value(), "_key"_name)));
            return nb::borrow(check.fallback);
        }
        // Passes the original exception on unchanged, with its traceback.
        throw;
    }
    // One bad item discards the whole list, with a single warning: for visibility, [False, 1,
    // False] becomes [True, True, True]. The length is kept, so the row count checks in the
    // callers still see the length that the rule gave. An empty list passes.
    if (is_list(result)) {
        for (nb::handle item : result) {
            if (check.accepted(item)) continue;
            warn(a, PyExc_UserWarning, message(check.not_a_list, operand));
            return repeated(check.fallback, nb::len(result));
        }
        return result;
    }
    // A None result passes for a bound and fails for visibility, where is_bool refuses it.
    // Everything that fails is replaced by the fallback after one warning.
    if (!(check.none_accepted && result.is_none()) && !check.accepted(result)) {
        warn(a, PyExc_UserWarning, message(check.not_evaluated, operand));
        return nb::borrow(check.fallback);
    }
    return result;
}

// `cls._get_valid_min_max_evaluation(operand, mapping, entity_id=..., entity_name=...)`.
nb::object min_max_evaluation_of(Walk& a, nb::handle cls, nb::handle operand, nb::handle mapping,
                                 Identity who);

// --- Visibility

std::pair<nb::object, nb::object> visible_constraint_direct(Walk& a, nb::handle cls, nb::handle constraint,
                                                            nb::handle params, nb::handle array, Identity who) {
    // Goes through visibility_of and not straight to visibility_direct, so a class that replaces
    // _get_visibility is respected inside the guard too. The lambda takes its arguments by
    // reference, which works because it is run before this function returns.
    return guarded(a, "visible", [&] { return visibility_of(a, cls, constraint, params, array, who); });
}

nb::object visibility_direct(Walk& a, nb::handle cls, nb::handle visible, nb::handle params,
                             nb::handle array, Identity who) {
    // For a plain bool, int or float the isinstance tests against the operand classes below can be
    // skipped, as they could not succeed.
    const bool plain = a.is_plain_operand(visible);
    if (array.is_none()) {
        // Both kinds need the rows of an array. Without one they are not evaluated at all, and the
        // field stays visible.
        if (!plain &&
            nb::isinstance(visible, nb::make_tuple(a.global("DynamicArrayConstraint"), a.global("RowLookup")))) {
            warn(a, PyExc_UserWarning,
                 message("Operand {!s} is used on a field which is not part of a dynamic array. Constraint is "
                         "ignored and visibility will be set to True.",
                         visible));
            return nb::bool_(true);
        }
        return visible_evaluation_of(a, cls, visible, params, who);
    }

    nb::object rows = get_key(a, params, array);
    // An array stored as None is treated like one without rows, and the rule is not evaluated.
    if (rows.is_none()) return nb::list();
    // A RowLookup is evaluated once per row, with the row itself as the mapping, so its target is
    // searched inside that row. Three rows mean three evaluations, and up to three warnings when
    // the target is missing.
    if (!plain && nb::isinstance(visible, a.global("RowLookup"))) {
        nb::list result;
        for (nb::handle row : rows) result.append(visible_evaluation_of(a, cls, visible, row, who));
        return result;
    }
    // Every other operand is evaluated once, on the whole parameter set, and may answer with one
    // boolean for all rows or a list with one per row.
    nb::object result = visible_evaluation_of(a, cls, visible, params, who);
    // Spreads one answer over the rows: False with three rows gives [False, False, False], and
    // with no rows an empty list.
    if (is_bool(result)) return repeated(result, nb::len(rows));
    if (is_list(result)) {
        const std::size_t count = nb::len(rows);
        // A list must fit the rows exactly; it is neither cut nor filled up. Two answers for three
        // rows give a warning and [True, True, True], since it is unclear which row each answer
        // belongs to.
        if (nb::len(result) == count) return result;
        if (is_callable(visible))
            warn(a, PyExc_UserWarning,
                 message("Callback function '{}' used to set the visibility of a field within a dynamic array does "
                         "not evaluate to the correct amount of rows. Constraint is ignored and will be set to True "
                         "for each row.",
                         visible.attr("__name__"_name)));
        else
            warn(a, PyExc_UserWarning,
                 message("Operand {!s} that is used to set the visibility of a field within a dynamic array does not "
                         "evaluate to the correct amount of rows. Constraint is ignored and will be set to True for "
                         "each row.",
                         visible));
        return repeated(Py_True, count);
    }
    // checked_evaluation yields only booleans and lists for visibility, so this is reached only
    // when a class replaces _get_valid_visible_evaluation and returns something else. That result
    // is passed on as it is.
    return result;
}

// --- Minimum and maximum

nb::object min_max_direct(Walk& a, nb::handle cls, nb::handle constraint, nb::handle params,
                          nb::handle array, Identity who) {
    // A field without a bound is done before the params are touched, so this case needs no array
    // in them.
    if (constraint.is_none()) return nb::none();
    const bool plain = a.is_plain_operand(constraint);
    // The operand is sorted into its kind once, for both branches below. What fits none of the
    // three kinds is taken as a fixed bound. Inside an array, the lookup test comes before the
    // callback test, so an operand that is both is handled as a lookup.
    const bool lookup =
        !plain && nb::isinstance(constraint, nb::make_tuple(a.global("Lookup"), a.global("FunctionLookup")));
    const bool callback = !plain && is_callable(constraint);
    const bool row_lookup = !plain && nb::isinstance(constraint, a.global("RowLookup"));

    if (array.is_none()) {
        // There is no row to look into, so the bound is dropped with a warning and not searched
        // for in the whole parameter set.
        if (row_lookup) {
            warn(a, PyExc_UserWarning,
                 message("Operand {!s} is used on a field which is not part of a dynamic array. Constraint is "
                         "ignored and will be set to None.",
                         constraint));
            return nb::none();
        }
        if (lookup || callback) return min_max_evaluation_of(a, cls, constraint, params, who);
        // A fixed bound is returned as declared, without passing through bound_check.
        return nb::borrow(constraint);
    }

    // The rows are read whatever the bound: a missing array fails even for a
    // fixed one.
    nb::object rows = get_key(a, params, array);
    // A list of the wrong length gets a warning but is returned unchanged, unlike the result of a
    // callback below. A single number stays single: it is not repeated per row, as a visibility
    // would be.
    if (lookup) {
        nb::object result = min_max_evaluation_of(a, cls, constraint, params, who);
        if (is_list(result) && nb::len(result) != nb::len(rows))
            warn(a, PyExc_UserWarning,
                 message("Constraint '{!s}' used to set the min or max of a field within a dynamic array does not "
                         "evaluate to the correct amount of rows.",
                         constraint));
        return result;
    }
    // A callback's list must match the rows or it is replaced as a whole: two bounds for three
    // rows give a warning and [None, None, None]. A single number or None is returned as it is,
    // whatever the number of rows.
    if (callback) {
        nb::object result = min_max_evaluation_of(a, cls, constraint, params, who);
        if (is_list(result)) {
            const std::size_t count = nb::len(rows);
            if (nb::len(result) != count) {
                warn(a, PyExc_UserWarning,
                     message("Callback function '{}' used to set the min or max of a field within a dynamic array "
                             "does not evaluate to the correct amount of rows. Constraint is ignored and will be "
                             "set to None for each row.",
                             constraint.attr("__name__"_name)));
                return repeated(Py_None, count);
            }
        }
        return result;
    }
    // Each row is its own mapping here, so the list has one bound per row in row order, with None
    // for a row whose target is missing. An array without rows gives an empty list.
    if (row_lookup) {
        nb::list result;
        for (nb::handle row : rows) result.append(min_max_evaluation_of(a, cls, constraint, row, who));
        return result;
    }
    // One fixed value stands for all rows. A caller has to be ready for a single value as well as
    // a list.
    return nb::borrow(constraint);
}

// Entry for calls from Python. The Walk made here lives for this one call, so nothing it remembers
// carries over to the next.
nb::object get_valid_min_max_evaluation(const Args& a) {
    Walk walk(a);
    return checked_evaluation(walk, bound_check, a["operand"], a["params"], identity_of(a));
}

nb::object min_max_evaluation_of(Walk& a, nb::handle cls, nb::handle operand, nb::handle mapping,
                                 Identity who) {
    // cls may be a class or a field instance. For a class the answer is remembered for the whole
    // walk, for an instance while the walk stays with that element. If the method has been
    // replaced, the attribute is called below so that the replacement runs.
    if (nb::isinstance<nb::type_object>(cls)
            ? a.class_runs(cls, "_get_valid_min_max_evaluation"_name, get_valid_min_max_evaluation)
            : a.owns(cls, "_get_valid_min_max_evaluation"_name, get_valid_min_max_evaluation))
        return checked_evaluation(a, bound_check, operand, mapping, who);
    return cls.attr("_get_valid_min_max_evaluation"_name)(operand, mapping, "entity_id"_a = who.id,
                                                          "entity_name"_a = who.name);
}

}  // namespace

// --- The bodies, and the calls that run them directly while they are our own

nb::object handle_visible_constraint(const Args& a) {
    // From Python the array name is always present, as None when it was left out. The handle
    // passed on is therefore valid, unlike in the calls from C++ that go through
    // visible_constraint.
    Walk walk(a);
    auto [visibility, record] = visible_constraint_direct(walk, a["cls"], a["constraint"], a["params"],
                                                          a["dynamic_array_name"], identity_of(a));
    return nb::make_tuple(visibility, record);
}

std::pair<nb::object, nb::object> visible_constraint(Walk& a, nb::handle cls, nb::handle constraint,
                                                     nb::handle params, nb::handle array, Identity who) {
    // An invalid array handle means that the argument was not given, which differs from None. The
    // direct body knows None only, so the handle is mapped to it. class_of is needed because a
    // class method receives the class even when it is called on an instance.
    if (nb::isinstance<nb::type_object>(cls)
            ? a.class_runs(cls, "_handle_visible_constraint"_name, handle_visible_constraint)
            : a.owns(cls, "_handle_visible_constraint"_name, handle_visible_constraint))
        return visible_constraint_direct(a, class_of(cls), constraint, params, array.is_valid() ? array : Py_None,
                                         who);
    nb::object handler = cls.attr("_handle_visible_constraint"_name);
    // Leaves the argument out when it was not given, so a replaced method falls back on its own
    // default and may even lack the parameter.
    nb::object pair = array.is_valid()
                          ? handler(constraint, params, array, "entity_id"_a = who.id, "entity_name"_a = who.name)
                          : handler(constraint, params, "entity_id"_a = who.id, "entity_name"_a = who.name);
    return unpack_pair(pair);
}

nb::object get_visibility(const Args& a) {
    Walk walk(a);
    return visibility_direct(walk, a["cls"], a["visible"], a["params"], a["dynamic_array_name"], identity_of(a));
}

nb::object visibility_of(Walk& a, nb::handle cls, nb::handle visible, nb::handle params, nb::handle array,
                         Identity who) {
    // The same choice as in visible_constraint: run the body directly while the method is ours,
    // otherwise call it. The array is always passed on, because _get_visibility declares no
    // default for it.
    if (nb::isinstance<nb::type_object>(cls) ? a.class_runs(cls, "_get_visibility"_name, get_visibility)
                                             : a.owns(cls, "_get_visibility"_name, get_visibility))
        return visibility_direct(a, class_of(cls), visible, params, array, who);
    return cls.attr("_get_visibility"_name)(visible, params, array, "entity_id"_a = who.id,
                                            "entity_name"_a = who.name);
}

nb::object get_valid_visible_evaluation(const Args& a) {
    Walk walk(a);
    return checked_evaluation(walk, visibility_check, a["operand"], a["params"], identity_of(a));
}

nb::object visible_evaluation_of(Walk& a, nb::handle cls, nb::handle operand, nb::handle params,
                                 Identity who) {
    // The method is static, so the direct path needs cls only to find out whether it was replaced.
    if (nb::isinstance<nb::type_object>(cls)
            ? a.class_runs(cls, "_get_valid_visible_evaluation"_name, get_valid_visible_evaluation)
            : a.owns(cls, "_get_valid_visible_evaluation"_name, get_valid_visible_evaluation))
        return checked_evaluation(a, visibility_check, operand, params, who);
    // Looking the method up on cls, and not on Field, is what lets a subclass replace it.
    return cls.attr("_get_valid_visible_evaluation"_name)(operand, params, "entity_id"_a = who.id,
                                                          "entity_name"_a = who.name);
}

nb::object get_min_max(const Args& a) {
    Walk walk(a);
    return min_max_direct(walk, a["cls"], a["constraint"], a["params"], a["dynamic_array_name"], identity_of(a));
}

nb::object min_max_of(Walk& a, nb::handle cls, nb::handle constraint, nb::handle params, nb::handle array,
                      Identity who) {
    // Follows visible_constraint in its treatment of an array that was not given. There is no
    // guard around the evaluation, however: an error that checked_evaluation does not turn into a
    // warning reaches the caller.
    if (nb::isinstance<nb::type_object>(cls) ? a.class_runs(cls, "_get_min_max"_name, get_min_max)
                                             : a.owns(cls, "_get_min_max"_name, get_min_max))
        return min_max_direct(a, class_of(cls), constraint, params, array.is_valid() ? array : Py_None, who);
    nb::object method = cls.attr("_get_min_max"_name);
    return array.is_valid()
               ? method(constraint, params, array, "entity_id"_a = who.id, "entity_name"_a = who.name)
               : method(constraint, params, "entity_id"_a = who.id, "entity_name"_a = who.name);
}

// --- Validation

nb::object field_validate_direct(Walk& a, nb::handle self, nb::handle name, nb::handle params,
                                 nb::handle valid_params, nb::handle array) {
    nb::object own_name = get_own(self, "_name"_name);
    // An explicit _name replaces the attribute name as the location. A field declared as width
    // with _name 'geometry.w' is read and added at 'geometry.w'.
    nb::object path = own_name.is_none() ? nb::borrow(name) : own_name;

    // _validate receives no entity, so callbacks get the fixed identity kept for validation. The
    // rule is evaluated without the guard used by visible_constraint, so a callback that raises
    // makes the validation fail and leaves no record.
    nb::object visibility = visibility_of(a, self, get_own(self, "_visible"_name), params, array, a.validating());
    if (!truthy(visibility)) return nb::borrow(valid_params);

    if (array.is_none()) {
        // The value is added only after its check, so a refused value raises while valid_params is
        // still unchanged. The value is read first, so a missing location fails before the check
        // runs.
        nb::object value = get_key(a, params, path);
        specific_validation_of(a, self, value, params);
        add_key(a, valid_params, path, value);
        return nb::borrow(valid_params);
    }

    // In an array nothing is added to valid_params. The caller gets a new list with one dict per
    // row and has to merge it with the results of the array's other fields.
    nb::object rows = get_key(a, params, array);
    // Rows are keyed without the array's name, so the prefix is removed: for the array 'beams',
    // the path 'beams.width' becomes 'width'.
    nb::object item = path.attr("replace"_name)(message("{}.", array), "");
    nb::list result;
    // The field's own check is the same for every row.
    nb::object check = self.attr("_specific_validation"_name);
    // The row takes the place of the params in the check, so a check that reads other values finds
    // those of the same row. Rows {width: 1} and {width: 2} give a list of two such dicts. A
    // refused row raises, and the entries collected so far are dropped.
    for (nb::handle row : rows) {
        nb::object value = get_key(a, row, item);
        specific_validation_with(a, self, check, value, row);
        nb::dict entry;
        entry[item] = value;
        result.append(entry);
    }
    return result;
}

// The same body is reached from validate_of without a Python call, with the walk that is already
// going on.
nb::object field_validate(const Args& a) {
    Walk walk(a);
    return field_validate_direct(walk, a["self"], a["name"], a["params"], a["valid_params"], a["dynamic_array_name"]);
}

namespace {

}  // namespace

// The functions given here are also the ones that the walks compare against to see whether a
// method is still ours. When a body is exchanged here, the comparisons have to name the new one as
// well, or the direct paths no longer match.
void declare_field(ModuleBody& body) {
    ClassStatement cls(body, "Field", {body["ABC"]});
    cls.method("__init__",
               "(self, *, ui_name: str, name: str = None, prefix: str = None, suffix: str = None, "
               "default: Any = None, flex: int = None, visible: VisibleType = True, description: str = None)",
               "\n:param ui_name: Label shown to the user in the user interface.\n"
               ":param name: Position of the parameter in the stored params; when given, it replaces the "
               "attribute name as the field's location in the parameter set.\n"
               ":param prefix: Text put in front of the label, such as a currency sign.\n"
               ":param suffix: Text put behind the label, such as a unit.\n"
               ":param default: Value filled in as the default input.\n"
               ":param flex: Width of the field, a value between 0 and 100.\n"
               ":param visible: Visibility of the field, for when it depends on other input fields: a boolean, a "
               "constraint expression or a callback.\n"
               ":param description: More information shown to the user as a tooltip on hover "
               "(at most 200 characters).\n",
               field_init);
    cls.abstract_property("_type", {.get = does_nothing, .get_signature = "(self) -> str",
                                    .doc = "Element type of the field, sent to the editor."});
    cls.class_method("_handle_visible_constraint",
                     "(cls, constraint: VisibleType, params: Munch, dynamic_array_name: str = None, *, "
                     "entity_id: int, entity_name: str) -> Tuple[Union[bool, List[bool], None], Optional[dict]]",
                     "Evaluates the visibility for one request; a failing evaluation is logged and returned as "
                     "an exception record with origin 'visible'.",
                     handle_visible_constraint);
    cls.class_method("_get_visibility",
                     "(cls, visible: VisibleType, params: Munch, dynamic_array_name: Optional[str], *, "
                     "entity_id: int, entity_name: str) -> Union[bool, List[bool]]",
                     get_visibility);
    // Static, as is the one for bounds: the result depends on the operand, the params and the
    // entity, and not on the class.
    cls.static_method("_get_valid_visible_evaluation",
                      "(operand: VisibleType, params: Munch, *, entity_id: int, entity_name: str) "
                      "-> Union[bool, List[bool]]",
                      get_valid_visible_evaluation);
    cls.class_method("_get_min_max",
                     "(cls, constraint: Optional[MinMaxType], params: Munch, dynamic_array_name: str = None, *, "
                     "entity_id: int, entity_name: str) -> Union[float, list, None]",
                     get_min_max);
    cls.static_method("_get_valid_min_max_evaluation",
                      "(operand: Union[Lookup, FunctionLookup, RowLookup, Callable], params: Munch, *, "
                      "entity_id: int, entity_name: str) -> Optional[float]",
                      get_valid_min_max_evaluation);
    cls.method("_validate",
               "(self, name: str, params: Union[dict, Munch], valid_params: dict, dynamic_array_name: str = None) "
               "-> Union[dict, list]",
               "Adds the field's value, read at its location in the params, to the valid params when the field "
               "is visible and its value passes _specific_validation.",
               field_validate);
    // The walk recognises this empty body and skips the call, so a field that inherits it accepts
    // every value.
    cls.abstract_method("_specific_validation", "(self, value: Any, params: Union[dict, Munch]) -> None",
                        "Returns nothing for a valid value; raises an error saying what is wrong otherwise.",
                        does_nothing);
    cls.abstract_method("_generate_entity_type", "(self, name: str) -> dict",
                        "The field specification the editor needs, for the attribute name the field is declared "
                        "under.",
                        does_nothing);
    cls.abstract_method("_generate",
                        "(self, name: str, params: Munch, *, entity_id: int, entity_name: str, "
                        "dynamic_array_name: str = None) -> Dict[str, Union[dict, list]]",
                        "The field's state for one request.", does_nothing);
    cls.finish();
}

}  // namespace tessam::parametrization
