// The form root Parametrization and the layout groups _Group, Page, Step, Tab and Section.
#include "tessam/parametrization/form_walk.hpp"

#include <span>
#include <utility>

namespace tessam::parametrization {

namespace {

using namespace nb::literals;

// --- Parametrization

// The names declared in the body of the instance's form class, in order.
nb::object declared_names(nb::handle self) { return self.type().attr("__fields__"_name); }

// The names come from the class and the values from the instance, so `visit` gets what attribute
// lookup on `self` yields, in declaration order. The walks for validation, specification and
// request state all go through here and therefore see the same elements.
template <class Visit>
void for_each_element(nb::handle self, Visit&& visit) {
    for (nb::handle name : declared_names(self)) {
        // The name is tested before the value is fetched, so a helper such as `_options` is never
        // looked up or treated as an element.
        if (is_private_name(name)) continue;
        visit(name, nb::getattr(self, name));
    }
}

// `specification.get(key, fallback)`.
nb::object get_of(nb::handle specification, nb::handle key, nb::handle fallback) {
    // Only an exact dict takes the direct lookup; a dict subclass may define its own `get`, so it
    // goes through the attribute call below.
    if (is_exactly<nb::dict>(specification)) {
        nb::object found = nb::borrow<nb::dict>(specification).contains(key) ? nb::object(specification[key])
                                                                             : nb::object();
        // The fallback stands in for a missing key only. A key stored with None returns None, just
        // as `dict.get` does.
        return found.is_valid() ? found : nb::borrow(fallback);
    }
    return specification.attr("get"_name)(key, fallback);
}

nb::object parametrization_validate_field_name(const Args& a);

// `self._validate_field_name(parametrization)`.
void validate_field_names(Walk& a, nb::handle self, nb::handle parametrization) {
    // The method is looked up on `self` again at every level of nesting, so an override in an
    // app's form class is asked for nested content too.
    nb::object method = self.attr("_validate_field_name"_name);
    // `parametrization: list` admits a plain list or None; the call refuses anything else.
    const bool admitted = parametrization.is_none() || is_exactly<nb::list>(parametrization);
    // The loop below replaces the Python call only when that call would accept the argument and
    // run our own body. In the other cases the real call decides, be it an override or a refused
    // argument type.
    if (!admitted || !runs_body(method, parametrization_validate_field_name)) {
        method(parametrization);
        return;
    }
    // From here on this repeats the body of parametrization_validate_field_name without the call,
    // so a change to the rule or the message belongs in both.
    nb::object blacklist = a.global("_PARAMS_BLACKLIST");
    for (nb::handle specification : parametrization) {
        nb::object name = get_of(specification, "name"_name, Py_None);
        if (contains(blacklist, name))
            raise_error(PyExc_ValueError, message("Not allowed to use '{!s}' as field name.", name));
        // A specification without "content" counts as having an empty list, which ends the
        // recursion. For [{'name': 'a', 'content': [{'name': 'filename'}]}] the outer pass accepts
        // 'a' and the inner pass raises for 'filename'.
        validate_field_names(a, self, get_of(specification, "content"_name, nb::list()));
    }
}

const char* const unenforced_constraints_warning =
    "In the future, violation of field constraints (e.g. the min / max boundaries on a NumberField are exceeded, "
    "or an invalid option is selected in an OptionField), will block all actions. This means a user will not be "
    "able to use action buttons, render a view, or go to the next Step, until the violations are fixed. Please "
    "set `tessam_enforce_field_constraints = True` on the controller to simulate this behavior and change your "
    "code accordingly. \nSee upgrade instruction U83 for more detail.";

// The result is threaded through the form: each element receives the dict its predecessor returned
// and hands back the one for its successor. An element can therefore build on the valid values of
// those declared before it, and reordering the walk changes what it sees.
nb::object parametrization_create_valid_params(const Args& a) {
    Walk walk(a);
    nb::handle self = a["self"], params = a["params"];
    nb::object valid = nb::dict();
    for_each_element(self, [&](nb::handle name, nb::handle element) {
        // A skipped element leaves `valid` as it was, so this loop carries no value over from
        // `params` for it.
        if (!takes_part_in_validation(a, element)) return;
        valid = validate_of(walk, element, name, params, valid, nb::handle());
        // The valid params are a plain dict throughout; None is no valid params either.
        valid = expect_exact(valid, Exact::dict, false);
    });
    // These entries are copied as they stand, without any element validating them, and only if
    // `params` has them. They come after the loop, so they replace an entry already stored under
    // the same key.
    for (nb::handle key : {"name"_name, "url"_name, "_is_processed"_name}) {
        if (contains(params, key)) valid[key] = params[key];
    }
    return valid;
}

// This is the body behind the Python method, and also the function that validate_field_names
// compares against to detect an override. It handles one level itself and leaves nested content to
// that helper.
nb::object parametrization_validate_field_name(const Args& a) {
    Walk walk(a);
    nb::handle self = a["self"], parametrization = a["parametrization"];
    nb::object blacklist = a.global("_PARAMS_BLACKLIST");
    for (nb::handle specification : parametrization) {
        // A specification without a "name" yields None, which is not in the blacklist and so
        // passes.
        nb::object name = specification.attr("get"_name)("name"_name, nb::none());
        if (contains(blacklist, name))
            raise_error(PyExc_ValueError, message("Not allowed to use '{!s}' as field name.", name));
        validate_field_names(walk, self, specification.attr("get"_name)("content"_name, nb::list()));
    }
    return nb::none();
}

}  // namespace

void declare_parametrization(ModuleBody& body) {
    ClassStatement cls(body, "Parametrization", {}, body["_OrderedClass"]);
    cls.doc(
        "The Parametrization class functions as the basis of the parameter set of an entity.\n\n"
        "Every class attribute of an app's subclass is treated as a tab, section or field of the form. A value "
        "that is only needed inside a field is defined outside the class, or as a class attribute whose name "
        "begins with an underscore.\n\n"
        "Example::\n\n"
        "    _options = ['a', 'b']\n\n"
        "    class MyParametrization(Parametrization):\n"
        "        tab_1 = Tab('Tab 1')\n"
        "        tab_1.section_1 = Section('Section 1')\n"
        "        tab_1.section_1.number = NumberField('Number')\n"
        "        choice = OptionField('Choice', options=_options)\n");
    cls.method("__init__", "(self, *, width: int = None)",
               "\n:param width: Width of the form side as a percentage of the whole width of the editor (input "
               "plus output): an integer between 20 and 80 (40 when none is given).\n",
               [](const Args& a) {
                   nb::handle width = a["width"];
                   // None skips both checks and is stored as None; the default of 40 is not filled
                   // in here.
                   if (!width.is_none()) {
                       // The type must be exactly int, so True is refused although bool derives
                       // from int. Testing the type first also keeps the comparisons below from
                       // meeting text, which Python cannot order against an int.
                       if (!is_exactly<nb::int_>(width))
                           raise_error(PyExc_TypeError,
                                       "Parametrization input argument 'width' should be of type 'int'.");
                       // Both ends are allowed: 20 and 80 pass, 19 and 81 raise.
                       if (width < nb::int_(20) || width > nb::int_(80))
                           raise_error(PyExc_ValueError,
                                       "Parametrization input argument 'width' should be between 20 and 80.");
                   }
                   // Reached only after the checks, so a refused width is never stored.
                   set_attributes(a, {"_width"});
               });
    cls.method("_create_valid_params", "(self, params: dict) -> dict",
               "The valid params of the whole form: the values of the visible elements, validated by the "
               "elements themselves, at their dotted paths.",
               parametrization_create_valid_params);
    cls.method("_validate_field_name", "(self, parametrization: list) -> None", parametrization_validate_field_name);
    // Specifications are collected for the whole form first and checked afterwards, because the
    // name check descends through the finished "content" lists. Nesting errors of our own groups
    // surface earlier, while the walk is still building them.
    cls.method("_generate_entity_type", "(self) -> list", [](const Args& a) {
        Walk walk(a);
        nb::handle self = a["self"];
        nb::list specifications;
        for_each_element(self, [&](nb::handle name, nb::handle element) {
            specifications.append(entity_type_of(walk, element, name));
        });
        validate_field_names(walk, self, specifications);
        // The form stays usable without enforcement: this warns and still returns the
        // specifications. A Step with an `on_next` callback is stricter and raises in its own
        // specification.
        if (!constraints_enforced(a))
            warn(a, PyExc_DeprecationWarning, unenforced_constraints_warning);
        return specifications;
    });
    cls.method("_generate", "(self, params: Munch, entity_id: int, entity_name: str) -> Dict[str, Union[dict, list]]",
               "The form's state for one request: {'parametrization', 'callback_exceptions', "
               "'constraint_violations'}.",
               [](const Args& a) {
                   Walk walk(a);
                   nb::handle self = a["self"], params = a["params"];
                   const Identity who = identity_of(a);
                   nb::list states, callback_exceptions, constraint_violations;
                   // Each element adds exactly one entry to `states`, while its exceptions and
                   // violations are merged into flat lists. Two tabs reporting one and two
                   // callback exceptions give two states and three exceptions.
                   for_each_element(self, [&](nb::handle name, nb::handle element) {
                       nb::object state = generate_of(walk, element, name, params, nb::handle(), who);
                       states.append(item(state, "parametrization"));
                       extend(callback_exceptions, item(state, "callback_exceptions"));
                       extend(constraint_violations, item(state, "constraint_violations"));
                   });
                   return request_state(states, callback_exceptions, constraint_violations);
               });
    cls.finish();
}

namespace {

// --- Layout groups: what _Group, Page, Step, Tab and Section share

// The element type of the group's class, for messages: "page", "step", "tab", "section".
nb::object group_type(nb::handle self) { return self.type().attr("_type"_name); }

// None means no label was given and passes. The length is Python's `len`, so for text it counts
// characters rather than bytes, and a value without a length raises a TypeError from there.
void check_label(nb::handle self, nb::handle title, nb::handle label, const char* which) {
    if (label.is_none()) return;
    const std::size_t n = nb::len(label);
    // Exactly 30 characters is still allowed; 31 raises.
    if (n <= 30) return;
    raise_error(PyExc_ValueError, message("The '{}' in {!s} '{!s}' exceeds the maximum number of characters ({} / 30)",
                                          which, group_type(self), title, n));
}

// Pages, tabs and sections initialise the group through _Group itself, not
// super(). In an app class deriving from two of them, the next class in the MRO
// is another group, whose constructor takes other arguments.
void init_group(const Args& a) { a.global("_Group").attr("__init__"_name)(a["self"], a["title"], a["description"]); }

// Tab and Section share this constructor. They differ in their `_type` and in the table of
// children they refuse.
nb::object tab_or_section_init(const Args& a) {
    init_group(a);
    return nb::none();
}

// Shared by the constructors of Page, Step, Tab and Section. It ends in a newline so that further
// parameter lines can be appended directly.
const char* const title_doc =
    ":param title: Title shown in the user interface.\n"
    ":param description: More information shown to the user as a tooltip on hover (at most 200 characters).\n";
// Appended after title_doc for Page and Step, the two groups that accept views.
const char* const views_doc =
    ":param views: The view method or methods of the controller that are visible on this page: one method "
    "name as text, or a sequence of names; None for no views.\n";

// `name` fills both "name" and "parametrization_path". For a nested group it is the path its
// parent built with child_path, not the bare attribute name.
nb::dict group_specification(nb::handle self, nb::handle name, nb::handle content) {
    // The shape is built once, on the first call, and serves every later one. Its six keys are the
    // ones assigned below, in the same order, so a new key belongs in both places.
    static const SpecificationShape shape{"title", "type", "name", "description", "parametrization_path", "content"};
    nb::dict specification = shape.made();
    specification["title"_name] = group_attribute(self, "_title"_name);
    specification["type"_name] = group_attribute(self, "_type"_name);
    specification["name"_name] = name;
    specification["description"_name] = group_attribute(self, "_description"_name);
    specification["parametrization_path"_name] = name;
    specification["content"_name] = content;
    return specification;
}

// Set by a group's _generate for the next _generate_entity_type, when that is
// an app's method calling our own. The children's own _generate gives the
// request's content, so the group's specification leaves them out rather than
// build the subtree only to discard it.
bool without_children = false;

nb::object page_specific_validation(const Args& a);
nb::object tab_specific_validation(const Args& a);
nb::object section_specific_validation(const Args& a);
void refuse_children_direct(Walk& a, nb::handle self, nb::handle name, nb::handle specific);

// The first direct child of a refused kind raises its message.
struct Refusal {
    const char* kind;     // the class a child must not be an instance of
    const char* message;  // the message, for the child's path
};

// Only direct children are examined; a deeper group checks its own children when its specification
// is made. The test is an isinstance check, so subclasses are refused along with the named class.
// For one child the refusals are tried in table order, and the first match supplies the message.
void refuse_children(Walk& a, nb::handle self, nb::handle name, std::span<const Refusal> refusals) {
    nb::object kinds[3];
    // The classes are fetched once, before the walk. The array fits the longest table,
    // section_refusals with three entries; a fourth entry would still work, but its class would be
    // looked up again for each child.
    for (std::size_t i = 0; i < refusals.size() && i < 3; ++i) kinds[i] = a.global(refusals[i].kind);
    for_each_child(self, [&](nb::handle key, nb::handle element) {
        for (std::size_t i = 0; i < refusals.size(); ++i)
            if (nb::isinstance(element, i < 3 ? nb::handle(kinds[i]) : nb::handle(a.global(refusals[i].kind))))
                raise_error(PyExc_TypeError, message(refusals[i].message, child_path(name, key)));
    });
}

// One entry covers both kinds because Step derives from Page. Tabs, sections and fields are
// accepted.
const Refusal page_refusals[] = {
    {"Page", "Not allowed to add a Page/Step as attribute of a Page/Step ('{}')"}};
// A Section is missing from this table on purpose of the rule: it is the one layout group a Tab
// may hold.
const Refusal tab_refusals[] = {
    {"Page", "Not allowed to add a Page/Step as attribute of a Tab ('{}')"},
    {"Tab", "Not allowed to add a Tab as attribute of a Tab ('{}')"}};
// No layout group may lie inside a Section, which makes page, tab, section the deepest nesting of
// groups.
const Refusal section_refusals[] = {
    {"Page", "Not allowed to add a Page/Step as attribute of a Section ('{}')"},
    {"Tab", "Not allowed to add a Tab as attribute of a Section ('{}')"},
    {"Section", "Not allowed to add a Section as attribute of a Section ('{}')"}};

// Precondition: `specific` runs one of the three bodies declared above. The last branch does not
// test for the section's body, so any other method would wrongly get the section rules.
void refuse_children_direct(Walk& a, nb::handle self, nb::handle name, nb::handle specific) {
    if (runs_body(specific, page_specific_validation))
        refuse_children(a, self, name, page_refusals);
    else if (runs_body(specific, tab_specific_validation))
        refuse_children(a, self, name, tab_refusals);
    else
        refuse_children(a, self, name, section_refusals);
}

// `self._specific_validation(name)`: the nesting rules, before any child is asked.
void specific_validation_of_group(Walk& a, nb::handle self, nb::handle name) {
    // The table is chosen by the body the method would run, not by the class of `self`. An app's
    // subclass of Tab that inherits the method keeps the tab rules, while one that overrides it
    // has its own method called.
    nb::object method = self.attr("_specific_validation"_name);
    if (runs_body(method, page_specific_validation) || runs_body(method, tab_specific_validation) ||
        runs_body(method, section_specific_validation))
        refuse_children_direct(a, self, name, method);
    else
        method(name);
}

nb::object step_generate_entity_type(const Args& a);

// The group's own specification for a request; its content is set by the caller.
nb::object own_specification(Walk& a, nb::handle self, nb::handle name) {
    // There are four routes, from cheapest to most general: the group's body directly, the page's
    // body directly, our page or step body through a Python call without children, and an app's
    // override called as it is.
    nb::object make = self.attr("_generate_entity_type"_name);
    // Only our own bodies are known to take their children from the content set
    // afterwards; an app's own class makes the whole specification.
    if (runs_body(make, group_generate_entity_type)) return group_entity_type_direct(a, self, name, false, false);
    // The page's body reaches the group's through super(), so knowing the first body is not
    // enough. The one behind it must be the group's as well before a single direct call can
    // replace both.
    if (runs_body(make, page_generate_entity_type) &&
        resolves_to(self, "_generate_entity_type"_name, {page_generate_entity_type, group_generate_entity_type}))
        return group_entity_type_direct(a, self, name, false, true);
    // Reached by a Step, whose body adds keys of its own, and by a page where another class's
    // method sits between the page's body and the group's. The Python call keeps that super()
    // chain intact.
    if (runs_body(make, page_generate_entity_type) || runs_body(make, step_generate_entity_type)) {
        without_children = true;
        try {
            nb::object made = make(name);
            // group_generate_entity_type normally clears the flag itself. If the chain never got
            // that far, it must be cleared here, or the next unrelated specification would lose
            // its children.
            without_children = false;
            return made;
        } catch (...) {
            // The same holds when the call throws, for example from a method in the chain that
            // raises before the group's body is reached.
            without_children = false;
            throw;
        }
    }
    // The flag stays false here, so an override that calls super() gets a specification with its
    // children filled in. The caller replaces "content" afterwards all the same.
    return make(name);
}

}  // namespace

// --- _Group: a titled frame whose children lie under its path in params.

nb::object group_validate_direct(Walk& a, nb::handle self, nb::handle name, nb::handle params,
                                 nb::handle valid_params) {
    // Every entry is looked at, whatever its name: the type decides.
    for_each_entry(self, [&](nb::handle key, nb::handle element) {
        // Unlike the form's own loop, this drops what validate_of returns. The group relies on its
        // children writing into the one `valid_params` it was given, and returns that same object.
        if (takes_part_in_validation(a, element))
            validate_of(a, element, child_path(name, key), params, valid_params, nb::handle());
    });
    return nb::borrow(valid_params);
}

// The Python entry point makes a Walk and delegates. The direct variant takes the caller's Walk
// instead, so C++ code that already has one can skip the Python call.
nb::object group_validate(const Args& a) {
    Walk walk(a);
    return group_validate_direct(walk, a["self"], a["name"], a["params"], a["valid_params"]);
}

// `with_children` false leaves "content" an empty list for the caller to replace. `page` true adds
// the views, which makes this one call equal to the page's body followed by the group's.
nb::object group_entity_type_direct(Walk& a, nb::handle self, nb::handle name, bool with_children,
                                    bool page) {
    nb::list content;
    // The nesting rules come before the children are asked, so a misplaced group is reported by
    // its parent before its own specification is attempted. They run even when the children are
    // left out.
    specific_validation_of_group(a, self, name);
    if (with_children) {
        for_each_child(self, [&](nb::handle key, nb::handle element) {
            content.append(entity_type_of(a, element, child_path(name, key)));
        });
    }
    nb::dict specification = group_specification(self, name, content);
    // Mirrors page_generate_entity_type, which sets the same key once super() has returned; keep
    // the two alike.
    if (page) specification["views"_name] = own_copy(group_attribute(self, "_views"_name));
    return specification;
}

// The flag is read and cleared before the specification is started, so it affects one call only
// and code run by the nesting check already sees it false. `page` is false because the page's body
// adds the views itself.
nb::object group_generate_entity_type(const Args& a) {
    Walk walk(a);
    return group_entity_type_direct(walk, a["self"], a["name"], !std::exchange(without_children, false), false);
}

// The children are generated first and the group's own specification second, so a failing child is
// met before the group's nesting check. As in the form's `_generate`, each child gives one entry
// of "content" and its exceptions and violations are passed up in flat lists.
nb::object group_generate_direct(Walk& a, nb::handle self, nb::handle name, nb::handle params, Identity who,
                                 bool page) {
    nb::list content, callback_exceptions, constraint_violations;
    for_each_child(self, [&](nb::handle key, nb::handle element) {
        nb::object state = generate_of(a, element, child_path(name, key), params, nb::handle(), who);
        content.append(item(state, "parametrization"));
        extend(callback_exceptions, item(state, "callback_exceptions"));
        extend(constraint_violations, item(state, "constraint_violations"));
    });
    // Made anew on every request, so its checks run on every request too.
    nb::object specification = own_specification(a, self, name);
    // Replaces whatever "content" the specification came with: the empty list of our own bodies,
    // or the children an app's override built.
    specification["content"_name] = content;
    nb::dict state = request_state(specification, callback_exceptions, constraint_violations);
    // Mirrors page_generate. The views are set here even if own_specification did so already,
    // because an app's `_generate_entity_type` may have returned a specification without them.
    if (page) state["parametrization"_name]["views"_name] = own_copy(group_attribute(self, "_views"_name));
    return state;
}

// `page` is false here because a page arrives through page_generate, which adds the views after
// this returns.
nb::object group_generate(const Args& a) {
    Walk walk(a);
    return group_generate_direct(walk, a["self"], a["name"], a["params"], identity_of(a), false);
}

namespace {

void declare_group(ModuleBody& body) {
    ClassStatement cls(body, "_Group", {body["_AttrGroup"]});
    cls.method("__init__", "(self, title: str, description: str = None)", [](const Args& a) {
        nb::handle self = a["self"], title = a["title"], description = a["description"];
        a.super().attr("__init__"_name)();
        // A description of exactly 200 characters passes and 201 raise. None is tested first
        // because it has no length.
        if (!description.is_none() && nb::len(description) > 200) {
            // The type is read from the class of `self`, so the message names the concrete group,
            // such as "tab", although this constructor belongs to _Group.
            nb::object kind = group_type(self);
            raise_error(PyExc_ValueError, message("The 'description' in {!s} '{!s}' exceeds the maximum number of "
                                                  "characters ({} / 200)",
                                                  kind, title, nb::len(description)));
        }
        set_attributes(a, {"_title", "_description"});
    });
    cls.abstract_property("_type", {.get = not_implemented, .get_signature = "(self) -> str"});
    // A concrete group has to supply this and `_type`. Page, Tab and Section define both; Step
    // sets its own `_type` and inherits the nesting rules from Page.
    cls.abstract_method("_specific_validation", "(self, name: str) -> None", not_implemented);
    cls.method("_validate", "(self, name: str, params: dict, valid_params: dict) -> dict",
               "The group's name is also its location inside the params; the valid params are extended with "
               "the group's elements and returned.",
               group_validate);
    cls.method("_generate_entity_type", "(self, name: str) -> dict", group_generate_entity_type);
    cls.method("_generate",
               "(self, name: str, params: Munch, *, entity_id: int, entity_name: str) "
               "-> Dict[str, Union[dict, list]]",
               group_generate);
    cls.finish();
}

// --- Page and Step

nb::object page_init(const Args& a) {
    nb::handle self = a["self"], views = a["views"];
    init_group(a);
    nb::object kept;
    // Whatever form the views arrive in, a list is stored: None gives [], 'view_data' gives
    // ['view_data'] and ('a', 'b') gives ['a', 'b']. Text has to be caught before the general
    // case, since iterating over 'view_data' would yield nine single letters.
    if (views.is_none()) {
        kept = nb::list();
    } else if (is_exactly<nb::str>(views)) {
        nb::list one;
        one.append(views);
        kept = one;
    } else {
        nb::str refused =
            message("Page/Step input 'views' should be of type 'str' or 'Sequence[str]', got {!s}", views.type());
        // A new list is built, so later changes to the sequence the app passed in do not reach the
        // page, and a one-shot iterator is used up only here.
        kept = a.global("list")(iterate(views, to_utf8(refused)));
    }
    set_own(self, "_views"_name, kept);
    return nb::none();
}

// Step inherits this body. specific_validation_of_group also recognises a page by it and then
// applies page_refusals without the call, so a rule added only here would be bypassed on that
// route.
nb::object page_specific_validation(const Args& a) {
    Walk walk(a);
    refuse_children(walk, a["self"], a["name"], page_refusals);
    return nb::none();
}

}  // namespace

// super() lets a class that an app places between Page and _Group take part. own_specification
// skips this body when there is none, so an added key must also go into group_entity_type_direct.
nb::object page_generate_entity_type(const Args& a) {
    nb::object specification = a.super().attr("_generate_entity_type"_name)(a["name"]);
    specification["views"_name] = own_copy(group_attribute(a["self"], "_views"_name));
    return specification;
}

nb::object page_generate(const Args& a) {
    // The two identity arguments are passed by keyword because `_generate` declares them
    // keyword-only.
    nb::object state = a.super().attr("_generate"_name)(a["name"], a["params"], "entity_id"_a = a["entity_id"],
                                                        "entity_name"_a = a["entity_name"]);
    // Set on the finished state, so the page's own views win over any that an overridden
    // `_generate_entity_type` put there.
    state["parametrization"_name]["views"_name] = own_copy(group_attribute(a["self"], "_views"_name));
    return state;
}

namespace {

void declare_page(ModuleBody& body) {
    ClassStatement cls(body, "Page", {body["_Group"]});
    cls.doc(
        "A page groups inputs with outputs (views).\n\n"
        "Example::\n\n"
        "    page_1 = Page('Page 1')                                      # no views\n"
        "    page_2 = Page('Page 2', views='view_data')                   # one view\n"
        "    page_3 = Page('Page 3', views=['view_map', 'view_data'])     # two views\n"
        "    page_3.field_1 = NumberField('Field 1')\n");
    // Serves both as the "type" of the specification and as the word used for the group in error
    // messages.
    cls.attribute("_type", nb::str("page"));
    // The joined text is a temporary that lives until the end of this statement, so its pointer
    // must not be kept beyond the call.
    cls.method("__init__",
               "(self, title: str, *, views: Union[str, Sequence[str]] = None, description: str = None)",
               (std::string("\n") + title_doc + views_doc).c_str(), page_init);
    cls.method("_specific_validation", "(self, name: str) -> None", page_specific_validation);
    cls.method("_generate_entity_type", "(self, name: str) -> dict", page_generate_entity_type);
    cls.method("_generate",
               "(self, name: str, params: Munch, *, entity_id: int, entity_name: str) "
               "-> Dict[str, Union[dict, list]]",
               page_generate);
    cls.finish();
}

nb::object step_init(const Args& a) {
    nb::handle self = a["self"], title = a["title"], on_next = a["on_next"];
    // The page's constructor runs first, so an unusable description or views argument is reported
    // before the labels and the callback are looked at.
    a.super().attr("__init__"_name)(title, "views"_a = a["views"], "description"_a = a["description"]);
    check_label(self, title, a["previous_label"], "previous_label");
    check_label(self, title, a["next_label"], "next_label");
    if (truthy(on_next)) {
        // The test searches the signature's text, so the parameter must really be called kwargs:
        // `(params, **kwargs)` passes, while `(params, **options)` is refused although Python
        // would accept extra arguments there.
        if (!contains(nb::str(a.global("signature")(on_next)), "**kwargs"))
            raise_error(PyExc_TypeError, message("Signature of `on_next` callback '{!s}' in Step '{!s}' should be of "
                                                 "format func(..., **kwargs)",
                                                 on_next.attr("__name__"_name), title));
    }
    // Stored only after every check has passed.
    set_attributes(a, {"_previous_label", "_next_label", "_on_next"});
    return nb::none();
}

// Runs on every request as well as for the form's definition, since own_specification calls it for
// the request's state. The step's keys are added after super() returns, on top of the page's.
nb::object step_generate_entity_type(const Args& a) {
    nb::handle self = a["self"];
    nb::object specification = a.super().attr("_generate_entity_type"_name)(a["name"]);
    specification["previous_label"_name] = nb::getattr(self, "_previous_label"_name);
    specification["next_label"_name] = nb::getattr(self, "_next_label"_name);
    // The specification carries only a boolean; the callback itself stays on the step.
    specification["has_on_next"_name] = nb::bool_(nb::isinstance<nb::callable>(nb::getattr(self, "_on_next"_name)));
    // Raised each time the specification is made, so a form with such a step fails here until the
    // controller sets the flag. Steps without a callback are unaffected.
    if (truthy(specification["has_on_next"_name]) && !constraints_enforced(a))
        raise_error(PyExc_ValueError,
                    "Controller flag 'tessam_enforce_field_constraints' should be set to True if you are using the "
                    "'on_next' callback for step validation.\nSee upgrade instruction U83 for more detail.");
    return specification;
}

void declare_step(ModuleBody& body) {
    ClassStatement cls(body, "Step", {body["Page"]});
    cls.doc(
        "A step groups inputs with outputs (views) within a fixed order, browsed through a previous and a "
        "next button.\n\n"
        "Example::\n\n"
        "    def validate_step_1(params, **kwargs):\n"
        "        if params.step_1.number < 0:\n"
        "            raise UserError('The number should not be negative')\n\n"
        "    step_1 = Step('Step 1', on_next=validate_step_1)\n"
        "    step_1.number = NumberField('Number')\n"
        "    step_2 = Step('Step 2', views=['view_data'])\n");
    // Replaces the "page" inherited from Page, so a step's messages and specification say "step".
    cls.attribute("_type", nb::str("step"));
    cls.method("__init__",
               "(self, title: str, *, views: Union[str, Sequence[str]] = None, description: str = None, "
               "previous_label: str = None, next_label: str = None, on_next: Callable = None)",
               (std::string("\n") + title_doc + views_doc +
                ":param previous_label: Text of the previous button, ignored for the first step (at most 30 "
                "characters).\n"
                ":param next_label: Text of the next button, ignored for the last step (at most 30 "
                "characters).\n"
                ":param on_next: Callback called when the user moves to the next step, e.g. to validate the "
                "input of the current step by raising a UserError; it takes the params and **kwargs.\n")
                   .c_str(),
               step_init);
    // The specification is the one method besides the constructor that Step overrides. Requests
    // run through page_generate, and group_generate_direct then returns to this body by way of
    // own_specification, with the children left out.
    cls.method("_generate_entity_type", "(self, name: str) -> dict", step_generate_entity_type);
    cls.finish();
}

// --- Tab and Section

nb::object tab_specific_validation(const Args& a) {
    Walk walk(a);
    // Fields and sections pass. A refused child raises with its path, so the message points at the
    // attribute to move.
    refuse_children(walk, a["self"], a["name"], tab_refusals);
    return nb::none();
}

void declare_tab(ModuleBody& body) {
    ClassStatement cls(body, "Tab", {body["_Group"]});
    cls.attribute("_type", nb::str("tab"));
    cls.method("__init__", "(self, title: str, *, description: str = None)",
               (std::string("A tab of the editor; tabs, sections and fields give a form up to three layers.\n\n"
                            "Example::\n\n"
                            "    tab_1 = Tab('Tab 1')\n"
                            "    tab_1.section_1 = Section('Section 1')\n"
                            "    tab_1.section_1.field_1 = NumberField('Field 1')\n\n") +
                title_doc)
                   .c_str(),
               tab_or_section_init);
    // Apart from its constructor, this is the only method Tab defines; validation, specification
    // and request state come from _Group.
    cls.method("_specific_validation", "(self, name: str) -> None", tab_specific_validation);
    cls.finish();
}

nb::object section_specific_validation(const Args& a) {
    Walk walk(a);
    // With pages, tabs and sections all refused, what remains is fields and other elements that
    // are not layout groups.
    refuse_children(walk, a["self"], a["name"], section_refusals);
    return nb::none();
}

void declare_section(ModuleBody& body) {
    ClassStatement cls(body, "Section", {body["_Group"]});
    cls.attribute("_type", nb::str("section"));
    cls.method("__init__", "(self, title: str, *, description: str = None)",
               (std::string("A collapsible section of the editor.\n\n"
                            "Example::\n\n"
                            "    section_1 = Section('Section 1')\n"
                            "    section_1.field_1 = NumberField('Field 1')\n\n") +
                title_doc)
                   .c_str(),
               tab_or_section_init);
    cls.method("_specific_validation", "(self, name: str) -> None", section_specific_validation);
    cls.finish();
}

}  // namespace

// Each declaration fetches its base class by name from the module body, so the order matters:
// _Group before all the others, and Page before Step. Tab and Section could change places.
void declare_layout_groups(ModuleBody& body) {
    declare_group(body);
    declare_page(body);
    declare_step(body);
    declare_tab(body);
    declare_section(body);
}

}  // namespace tessam::parametrization
