/*
 * Declares the form's root class and the groups that lay it out: pages, steps, tabs and sections.
 * Constructors check their arguments, raise a TypeError or ValueError that names the offending
 * input, and keep the values in underscore attributes of the instance. Control runs up the class
 * chain first, so a step passes through the page constructor and then the group constructor before
 * its own checks. Messages take the element type from the concrete class, which lets shared checks
 * name the right kind of group. `_Group` must be declared before its subclasses, and `Page` before
 * `Step`.
 */
#include "parametrization/parametrization.hpp"

namespace tessam::parametrization {

namespace {

using namespace nb::literals;

// --- Parametrization

nb::object parametrization_init(const Args& a) {
    nb::handle width = a["width"];
    if (!width.is_none()) {
        // The exact type is compared, so `True` is refused although bool is a subclass of int.
        // Doing this before the range test gives a text such as '50' this message instead of a
        // failed comparison.
        if (Py_TYPE(width.ptr()) != &PyLong_Type)
            raise_error(PyExc_TypeError, "Parametrization input argument 'width' should be of type 'int'.");
        // Both bounds are allowed: 20 and 80 pass, 19 and 81 raise.
        if (width < nb::int_(20) || width > nb::int_(80))
            raise_error(PyExc_ValueError, "Parametrization input argument 'width' should be between 20 and 80.");
    }
    // A missing width is kept as None; no default number is filled in here.
    keep(a, {"width"});
    return nb::none();
}

// --- Layout groups

// The element type of the group's class, for messages: "page", "step", "tab", "section".
std::string group_type(nb::handle self) { return text(self.type().attr("_type")); }

// None means no label was given. A label of 30 characters passes, while one of 31 raises with "(31
// / 30)" at the end of the message. `which` is the argument's name as the app wrote it.
void check_label(nb::handle self, nb::handle title, nb::handle label, const char* which) {
    if (label.is_none()) return;
    const std::size_t n = length(label);
    if (n <= 30) return;
    raise_error(PyExc_ValueError, std::string("The '") + which + "' in " + group_type(self) + " '" + text(title) +
                                      "' exceeds the maximum number of characters (" + std::to_string(n) + " / 30)");
}

// Common end of the constructor chain for all groups. `_type` is read from the class of the
// instance, so a description of 201 characters on a Step is reported as "in step", although this
// body belongs to `_Group`.
nb::object group_init(const Args& a) {
    nb::handle self = a["self"], title = a["title"], description = a["description"];
    // The base constructor takes no arguments here and runs before the description is checked, so
    // a refused description leaves `_title` and `_description` unset.
    parent(a, "__init__")();
    if (!description.is_none() && length(description) > 200)
        raise_error(PyExc_ValueError, "The 'description' in " + group_type(self) + " '" + text(title) +
                                          "' exceeds the maximum number of characters (" +
                                          std::to_string(length(description)) + " / 200)");
    keep(a, {"title", "description"});
    return nb::none();
}

// Brings `views` into one shape, a list in `_views`: None gives `[]`, 'view_data' gives
// `['view_data']`, and ('view_map', 'view_data') gives a list of both names. Step's constructor
// comes through here as well.
nb::object page_init(const Args& a) {
    nb::handle self = a["self"], views = a["views"];
    parent(a, "__init__")(a["title"], a["description"]);
    nb::object kept;
    if (views.is_none()) {
        // A new list for each page, so that no two pages share one.
        kept = nb::list();
    } else if (Py_TYPE(views.ptr()) == &PyUnicode_Type) {
        // A text is itself iterable, so without this case 'view_data' would end up as a list of
        // single characters.
        nb::list one;
        one.append(views);
        kept = one;
    } else {
        // The iterator is made only to test whether the value can be iterated. Nothing is read
        // from it, so a generator still has all its items when the list is built.
        PyObject* iterator = PyObject_GetIter(views.ptr());
        if (!iterator) {
            // Only the TypeError of a value that cannot be iterated is reworded; an error of
            // another kind raised by the value's own `__iter__` passes unchanged.
            if (!PyErr_ExceptionMatches(PyExc_TypeError)) throw nb::python_error();
            PyErr_Clear();
            raise_error_from(PyExc_TypeError,
                             "Page/Step input 'views' should be of type 'str' or 'Sequence[str]', got " +
                                 text(views.type()),
                             nb::none());
        }
        Py_DECREF(iterator);
        // Copies the sequence, so later changes to the app's own list do not reach the page. The
        // elements are not checked to be texts.
        kept = a.global("list")(views);
    }
    // Set directly because `keep` would store the argument as given, not the list made from it.
    nb::setattr(self, "_views", kept);
    return nb::none();
}

// Title, description and views are handled by the page constructor first, so an error in those is
// reported before one in a label or the callback.
nb::object step_init(const Args& a) {
    nb::handle self = a["self"], title = a["title"], on_next = a["on_next"];
    parent(a, "__init__")(title, "views"_a = a["views"], "description"_a = a["description"]);
    check_label(self, title, a["previous_label"], "previous_label");
    check_label(self, title, a["next_label"], "next_label");
    // None and other false values count as no callback and skip the signature check.
    if (truthy(on_next)) {
        // The test is on the text of the signature: `(params, **kwargs)` passes, `(params)` is
        // refused, and so is `(params, **options)`, because the name itself must match.
        const std::string signature = text(a.global("signature")(on_next));
        if (signature.find("**kwargs") == std::string::npos)
            raise_error(PyExc_TypeError, "Signature of `on_next` callback '" + text(on_next.attr("__name__")) +
                                             "' in Step '" + text(title) + "' should be of format func(..., **kwargs)");
    }
    keep(a, {"previous_label", "next_label", "on_next"});
    return nb::none();
}

// Shared by Tab and Section, which add no state of their own: `group_init` checks and keeps both
// arguments.
nb::object tab_or_section_init(const Args& a) {
    parent(a, "__init__")(a["title"], a["description"]);
    return nb::none();
}

const char* const generate_signature =
    "(self, name: str, params: Munch, *, entity_id: int, entity_name: str) -> Dict[str, Union[dict, list]]";

}  // namespace

void declare_parametrization(ModuleBody& body) {
    // `_OrderedClass` is read from the module body, so module.cpp has to import it from `core`
    // before this runs.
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
    cls.method("__init__", "(self, *, width: int = None)", parametrization_init,
               "\n:param width: Width of the form side as a percentage of the whole width of the editor (input "
               "plus output): an integer between 20 and 80 (40 when none is given).\n");
    cls.method("_create_valid_params", "(self, params: dict) -> dict", not_built,
               "The valid params of the whole form: the values of the visible elements, validated by the "
               "elements themselves, at their dotted paths.");
    cls.method("_validate_field_name", "(self, parametrization: list) -> None", not_built);
    cls.method("_generate_entity_type", "(self) -> list", not_built);
    cls.method("_generate", "(self, params: Munch, entity_id: int, entity_name: str) -> Dict[str, Union[dict, list]]",
               not_built,
               "The form's state for one request: {'parametrization', 'callback_exceptions', "
               "'constraint_violations'}.");
    cls.finish();
    // A second name for the same class object, not a subclass, so `isinstance` gives the same
    // answer through either name. It is read back from the body, hence after `finish`.
    body.bind("TessamParametrization", body["Parametrization"]);
}

void declare_layout_groups(ModuleBody& body) {
    {
        ClassStatement cls(body, "_Group", {body["_AttrGroup"]});
        cls.method("__init__", "(self, title: str, description: str = None)", group_init);
        // Raises for a group without an element type; the classes below replace it with a plain
        // text, which `group_type` can read from the class without an instance.
        abstract_property(cls, "_type", "(self) -> str", not_implemented);
        cls.abstract_method("_specific_validation", "(self, name: str) -> None", not_implemented);
        cls.method("_validate", "(self, name: str, params: dict, valid_params: dict) -> dict", not_built,
                   "The group's name is also its location inside the params; the valid params are extended with "
                   "the group's elements and returned.");
        cls.method("_generate_entity_type", "(self, name: str) -> dict", not_built);
        cls.method("_generate", generate_signature, not_built);
        cls.finish();
    }
    // Shared by the constructor docs of the four public groups; the 200 repeats the limit that
    // `group_init` enforces and must change with it.
    const char* const title_doc =
        ":param title: Title shown in the user interface.\n"
        ":param description: More information shown to the user as a tooltip on hover (at most 200 characters).\n";
    const char* const views_doc =
        ":param views: The view method or methods of the controller that are visible on this page: one method "
        "name as text, or a sequence of names; None for no views.\n";
    {
        ClassStatement cls(body, "Page", {body["_Group"]});
        cls.doc(
            "A page groups inputs with outputs (views).\n\n"
            "Example::\n\n"
            "    page_1 = Page('Page 1')                                      # no views\n"
            "    page_2 = Page('Page 2', views='view_data')                   # one view\n"
            "    page_3 = Page('Page 3', views=['view_map', 'view_data'])     # two views\n"
            "    page_3.field_1 = NumberField('Field 1')\n");
        cls.attribute("_type", nb::str("page"));
        cls.method("__init__",
                   "(self, title: str, *, views: Union[str, Sequence[str]] = None, description: str = None)",
                   page_init, (std::string("\n") + title_doc + views_doc).c_str());
        cls.method("_specific_validation", "(self, name: str) -> None", not_built);
        cls.method("_generate_entity_type", "(self, name: str) -> dict", not_built);
        cls.method("_generate", generate_signature, not_built);
        cls.finish();
    }
    {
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
        // Overrides the "page" inherited from Page, so checks made in the shared constructors
        // report a step.
        cls.attribute("_type", nb::str("step"));
        cls.method("__init__",
                   "(self, title: str, *, views: Union[str, Sequence[str]] = None, description: str = None, "
                   "previous_label: str = None, next_label: str = None, on_next: Callable = None)",
                   step_init,
                   (std::string("\n") + title_doc + views_doc +
                    ":param previous_label: Text of the previous button, ignored for the first step (at most 30 "
                    "characters).\n"
                    ":param next_label: Text of the next button, ignored for the last step (at most 30 "
                    "characters).\n"
                    ":param on_next: Callback called when the user moves to the next step, e.g. to validate the "
                    "input of the current step by raising a UserError; it takes the params and **kwargs.\n")
                       .c_str());
        // `_generate` and `_specific_validation` are not declared again, so a step uses those of
        // Page.
        cls.method("_generate_entity_type", "(self, name: str) -> dict", not_built);
        cls.finish();
    }
    {
        ClassStatement cls(body, "Tab", {body["_Group"]});
        cls.attribute("_type", nb::str("tab"));
        cls.method("__init__", "(self, title: str, *, description: str = None)", tab_or_section_init,
                   (std::string("A tab of the editor; tabs, sections and fields give a form up to three layers.\n\n"
                                "Example::\n\n"
                                "    tab_1 = Tab('Tab 1')\n"
                                "    tab_1.section_1 = Section('Section 1')\n"
                                "    tab_1.section_1.field_1 = NumberField('Field 1')\n\n") +
                    title_doc)
                       .c_str());
        cls.method("_specific_validation", "(self, name: str) -> None", not_built);
        cls.finish();
    }
    {
        ClassStatement cls(body, "Section", {body["_Group"]});
        cls.attribute("_type", nb::str("section"));
        cls.method("__init__", "(self, title: str, *, description: str = None)", tab_or_section_init,
                   (std::string("A collapsible section of the editor.\n\n"
                                "Example::\n\n"
                                "    section_1 = Section('Section 1')\n"
                                "    section_1.field_1 = NumberField('Field 1')\n\n") +
                    title_doc)
                       .c_str());
        cls.method("_specific_validation", "(self, name: str) -> None", not_built);
        cls.finish();
    }
}

}  // namespace tessam::parametrization
