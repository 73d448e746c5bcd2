"""The form root and the layout groups: editor form description, per-request state, valid params, nesting rules."""
import warnings

import pytest
from munch import Munch

from tessam import parametrization as p
from tessam.core import _Context
from tessam.errors import UserError, _ParamNotFoundError

from tests.parametrization.element_layout import ENTITY, assert_layout

UNENFORCED = (
    "In the future, violation of field constraints (e.g. the min / max boundaries on a NumberField are exceeded, or an "
    "invalid option is selected in an OptionField), will block all actions. This means a user will not be able to use "
    "action buttons, render a view, or go to the next Step, until the violations are fixed. Please set "
    "`tessam_enforce_field_constraints = True` on the controller to simulate this behavior and change your code "
    "accordingly. \nSee upgrade instruction U83 for more detail."
)
ON_NEXT_NEEDS_FLAG = (
    "Controller flag 'tessam_enforce_field_constraints' should be set to True if you are using the 'on_next' callback "
    "for step validation.\nSee upgrade instruction U83 for more detail."
)


@pytest.fixture
def flag(monkeypatch):
    """Sets the controller flag for one test."""
    def set_flag(value):
        monkeypatch.setattr(_Context, "tessam_enforce_field_constraints", value)
    return set_flag


def refuses(params, **kwargs):
    raise UserError(f"refused by {sorted(kwargs)}")


class Probe:
    """An app's own form element that notes every call it gets."""

    def __init__(self, log):
        self.log = log

    def _generate_entity_type(self, name):
        self.log.append(("specification", name))
        return {"name": name, "type": "probe"}

    def _generate(self, name, params, *, entity_id, entity_name):
        self.log.append(("state", name, entity_id, entity_name))
        return {"parametrization": {"name": name}, "callback_exceptions": [{"from": name}],
                "constraint_violations": [{"at": name}]}


def number(path, ui_name):
    """The head of a number field's specification."""
    return {"name": path, "parametrization_path": path, "type": "number", "ui_name": ui_name}


def heads(specifications):
    """What identifies each specification, nested the way the editor nests them."""
    keys = ("title", "type", "name", "parametrization_path", "ui_name")
    result = []
    for spec in specifications:
        head = {k: spec[k] for k in keys if k in spec}
        if "content" in spec:
            head["content"] = heads(spec["content"])
        result.append(head)
    return result


def tab_form():
    class Form(p.Parametrization):
        tab = p.Tab("Tab")
        tab.a = p.NumberField("A")
        tab.b = p.NumberField("B")
        c = p.NumberField("C")
    return Form


# --- Form root


def test_form_without_public_attributes(flag):
    class Empty(p.Parametrization):
        _options = ["a", "b"]
        _field = p.NumberField("Kept aside")

    flag(False)
    with pytest.warns(DeprecationWarning) as caught:
        assert Empty()._generate_entity_type() == []
    assert [str(w.message) for w in caught] == [UNENFORCED]
    assert Empty()._generate(Munch(), 1, "e") == {"parametrization": [], "callback_exceptions": [],
                                                  "constraint_violations": []}
    params = {"name": "x", "url": ["u"], "_is_processed": True, "filename": "f", "other": 0}
    valid = Empty()._create_valid_params(params)
    assert list(valid.items()) == [("name", "x"), ("url", ["u"]), ("_is_processed", True)]
    assert valid["url"] is params["url"]


def test_tab_then_field():
    form = tab_form()()
    assert heads(form._generate_entity_type()) == [
        {"title": "Tab", "type": "tab", "name": "tab", "parametrization_path": "tab",
         "content": [number("tab.a", "A"), number("tab.b", "B")]},
        number("c", "C"),
    ]
    state = form._generate(Munch(tab=Munch(a=1, b=2), c=3), 1, "e")
    assert heads(state["parametrization"]) == heads(form._generate_entity_type())
    valid = form._create_valid_params({"c": 3, "tab": {"b": 2, "a": 1}, "name": "x", "other": 0})
    assert_layout(valid, {"tab": {"a": 1, "b": 2}, "c": 3, "name": "x"})


def test_with_the_flag_set_nothing_is_warned(flag):
    flag(True)
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        tab_form()()._generate_entity_type()


@pytest.mark.parametrize("value", [False, None, 0])
def test_a_false_flag_warns_on_every_description(flag, value):
    flag(value)
    for _ in range(2):
        with pytest.warns(DeprecationWarning, match="will block all actions"):
            tab_form()()._generate_entity_type()


@pytest.mark.parametrize("reserved", ["name", "filename"])
def test_reserved_names_are_refused(flag, reserved):
    form = type("Form", (p.Parametrization,), {reserved: p.TextField("Reserved")})
    flag(False)
    with warnings.catch_warnings():
        warnings.simplefilter("error")  # no deprecation warning either
        with pytest.raises(ValueError) as raised:
            form()._generate_entity_type()
    assert str(raised.value) == f"Not allowed to use '{reserved}' as field name."


def test_reserved_names_below_the_top_level():
    class Passes(p.Parametrization):
        tab = p.Tab("Tab")
        tab.name = p.TextField("Name")
        layers = p.DynamicArray("Layers")
        layers.depth = p.NumberField("Depth", name="name")

    assert [s["name"] for s in Passes()._generate_entity_type()[0]["content"]] == ["tab.name"]

    class Refused(p.Parametrization):
        tab = p.Tab("Tab")
        tab.section = p.Section("Section")
        tab.section.file = p.TextField("File", name="filename")

    with pytest.raises(ValueError, match="^Not allowed to use 'filename' as field name.$"):
        Refused()._generate_entity_type()


@pytest.mark.parametrize("given", [None, Munch(), ({"name": "a"},), [{"content": Munch()}], [{"content": None}]])
def test_field_name_check_needs_plain_lists(given):
    with pytest.raises(TypeError):
        p.Parametrization()._validate_field_name(given)


def test_callback_exceptions_and_violations_in_declaration_order():
    class Form(p.Parametrization):
        tab = p.Tab("Tab")
        tab.a = p.NumberField("A", visible=refuses)
        tab.b = p.NumberField("B", max=1)
        tab.c = p.NumberField("C", visible=refuses)
        d = p.NumberField("D", visible=refuses, min=5)

    state = Form()._generate(Munch(tab=Munch(a=1, b=2, c=3), d=4), 7, "Project")
    assert [(e["label"], e["parametrization_path"]) for e in state["callback_exceptions"]] == [
        ("A", "tab.a"), ("C", "tab.c"), ("D", "d")]
    assert state["callback_exceptions"][0]["message"] == "refused by ['entity_id', 'entity_name']"
    assert state["constraint_violations"] == [{"label": "B", "parametrization_path": "tab.b"}]


def test_generate_hands_the_entity_on_by_keyword():
    log = []

    class Form(p.Parametrization):
        first = Probe(log)
        _aside = Probe(log)
        second = Probe(log)

    by_position = Form()._generate(Munch(), 7, "Project")
    by_keyword = Form()._generate(params=Munch(), entity_id=7, entity_name="Project")
    assert by_position == by_keyword == {
        "parametrization": [{"name": "first"}, {"name": "second"}],
        "callback_exceptions": [{"from": "first"}, {"from": "second"}],
        "constraint_violations": [{"at": "first"}, {"at": "second"}],
    }
    assert log == [("state", "first", 7, "Project"), ("state", "second", 7, "Project")] * 2


@pytest.mark.parametrize("arguments", [(Munch(), 1, 5), (Munch(), 1)])
def test_generate_argument_checks(arguments):
    with pytest.raises(TypeError):
        p.Parametrization()._generate(*arguments)


def test_valid_params_pass_over_line_breaks_and_buttons():
    class Form(p.Parametrization):
        line = p.LineBreak()
        go = p.ActionButton("Go", "go")
        kept = p.HiddenField("Kept", name="kept")
        n = p.NumberField("N")

    assert p.Parametrization._create_valid_params(Form(), {"n": 1, "kept": {"k": 1}, "line": 5}) == {
        "kept": {"k": 1}, "n": 1}


@pytest.mark.parametrize("params, message", [
    (Munch(n=1), "Argument 'params' has incorrect type (expected dict, got Munch)"),
    (None, None),
])
def test_valid_params_need_a_plain_dict(params, message):
    class Form(p.Parametrization):
        n = p.NumberField("N")

    with pytest.raises(TypeError) as raised:
        Form()._create_valid_params(params)
    if message:
        assert str(raised.value) == message


def test_an_element_must_answer_with_a_plain_dict():
    class Careless(p.NumberField):
        def _validate(self, name, params, valid_params, dynamic_array_name=None):
            return None

    class Form(p.Parametrization):
        n = Careless("N")

    with pytest.raises(TypeError, match="^Expected dict, got NoneType$"):
        Form()._create_valid_params({"n": 1})


def test_errors_of_elements_pass_unchanged():
    form = tab_form()()
    with pytest.raises(_ParamNotFoundError) as raised:
        form._create_valid_params({"tab": {"a": 1}, "c": 3})
    assert raised.value._key == "tab.b"
    with pytest.raises(ValueError, match="higher than maximum"):
        type("Form", (p.Parametrization,), {"n": p.NumberField("N", max=1)})()._create_valid_params({"n": 2})


def test_public_attributes_must_be_form_elements():
    class Form(p.Parametrization):
        n = p.NumberField("N")
        limit = 5

    with pytest.raises(AttributeError, match="_generate_entity_type"):
        Form()._generate_entity_type()
    with pytest.raises(AttributeError, match="_generate"):
        Form()._generate(Munch(n=1), 1, "e")
    assert Form()._create_valid_params({"n": 1}) == {"n": 1}


# --- Layout group base


GROUPS = [(p.Tab, "tab", {}), (p.Section, "section", {}), (p.Page, "page", {"views": []}),
          (p.Step, "step", {"views": [], "previous_label": None, "next_label": None, "has_on_next": False})]


@pytest.mark.parametrize("cls, type_, tail", GROUPS)
def test_group_without_children(cls, type_, tail):
    group = cls("Title", description="Hover")
    spec = {"title": "Title", "type": type_, "name": "g", "description": "Hover", "parametrization_path": "g",
            "content": [], **tail}
    assert_layout(group._generate_entity_type("g"), spec)
    assert_layout(group._generate("g", Munch(), **ENTITY), {"parametrization": spec, "callback_exceptions": [],
                                                            "constraint_violations": []})
    valid = {"x": 1}
    assert group._validate("g", {}, valid) is valid and valid == {"x": 1}


def test_group_constructor_called_unbound_with_none_raises_type_error():
    with pytest.raises(TypeError, match=r"^super\(type, obj\): obj must be an instance or subtype of type$"):
        p._Group.__init__(None, None)


def test_group_title_none_and_path_none():
    tab = p.Tab(None)
    tab.n = p.NumberField("N")
    spec = tab._generate_entity_type(None)
    assert spec["title"] is None and spec["name"] is None and spec["content"][0]["name"] == "None.n"


def test_nested_groups_nest_paths():
    class Form(p.Parametrization):
        t = p.Tab("T")
        t.s = p.Section("S")
        t.s.f = p.NumberField("F")

    spec = Form()._generate_entity_type()
    assert spec[0]["content"][0]["content"][0]["parametrization_path"] == "t.s.f"
    state = Form()._generate(Munch(t=Munch(s=Munch(f=2))), 1, "e")
    assert state["parametrization"][0]["content"][0]["content"][0]["name"] == "t.s.f"
    assert Form()._create_valid_params({"t": {"s": {"f": 2, "g": 3}}}) == {"t": {"s": {"f": 2}}}


def test_children_in_order_of_first_assignment():
    section = p.Section("S")
    section.b = p.NumberField("B", visible=refuses)
    section.a = p.NumberField("A", visible=refuses)
    section.b = p.NumberField("B2", visible=refuses)
    assert [c["name"] for c in section._generate_entity_type("s")["content"]] == ["s.b", "s.a"]
    state = section._generate("s", Munch(s=Munch(a=1, b=2)), **ENTITY)
    assert [e["label"] for e in state["callback_exceptions"]] == ["B2", "A"]


def test_private_children_are_validated_but_not_shown():
    tab = p.Tab("T")
    tab._hidden = p.NumberField("H")
    tab.shown = p.NumberField("S")
    assert [c["name"] for c in tab._generate_entity_type("t")["content"]] == ["t.shown"]
    assert [c["name"] for c in tab._generate("t", Munch(t=Munch(shown=1)), **ENTITY)["parametrization"]["content"]] == [
        "t.shown"]
    assert tab._validate("t", {"t": {"_hidden": 4, "shown": 1}}, {}) == {"t": {"_hidden": 4, "shown": 1}}


def test_nesting_check_runs_before_the_description_and_after_the_state():
    log = []
    tab = p.Tab("T")
    tab.probe = Probe(log)
    tab.inner = p.Tab("Inner")
    with pytest.raises(TypeError, match=r"Tab as attribute of a Tab \('t.inner'\)"):
        tab._generate_entity_type("t")
    assert log == []
    with pytest.raises(TypeError, match=r"Tab as attribute of a Tab \('t.inner'\)"):
        tab._generate("t", Munch(), **ENTITY)
    assert log == [("state", "t.probe", ENTITY["entity_id"], ENTITY["entity_name"])]


@pytest.mark.parametrize("argument", ["params", "valid_params"])
def test_group_validate_needs_plain_dicts(argument):
    arguments = {"params": {}, "valid_params": {}, argument: Munch()}
    with pytest.raises(TypeError, match=f"^Argument '{argument}' has incorrect type"):
        p.Tab("T")._validate("t", **arguments)


def test_values_added_before_a_failure_remain():
    tab = p.Tab("T")
    tab.a = p.NumberField("A")
    tab.b = p.NumberField("B")
    valid = {}
    with pytest.raises(_ParamNotFoundError):
        tab._validate("t", {"t": {"a": 1}}, valid)
    assert valid == {"t": {"a": 1}}


# --- Pages and steps


def test_page_and_step_descriptions(flag):
    def check(params, **kwargs):
        pass

    page = p.Page("P", views="view_map")
    step = p.Step("S", views=("a", "b"), previous_label="", next_label="On", on_next=check)
    flag(True)
    assert list(page._generate_entity_type("p"))[-2:] == ["content", "views"]
    spec = step._generate_entity_type("s")
    assert list(spec.items())[-4:] == [("views", ["a", "b"]), ("previous_label", ""), ("next_label", "On"),
                                       ("has_on_next", True)]
    for group, name in ((page, "p"), (step, "s")):
        assert group._generate(name, Munch(), **ENTITY)["parametrization"]["views"] == group._views


@pytest.mark.parametrize("make", [p.Page, p.Step])
def test_views_are_handed_out_as_a_copy(make):
    group = make("G", views=["map"])
    group._generate_entity_type("g")["views"].append("data")
    group._generate("g", Munch(), **ENTITY)["parametrization"]["views"].clear()
    assert group._views == ["map"] and group._generate_entity_type("g")["views"] == ["map"]


@pytest.mark.parametrize("bases", [(p.Page, p.Tab), (p.Tab, p.Page), (p.Tab, p.Section), (p.Section, p.Page),
                                   (p.Step, p.Section)], ids=lambda bases: "-".join(b.__name__ for b in bases))
def test_a_class_deriving_from_two_groups_takes_a_title(bases):
    group = type("Both", bases, {})("Title", description="About")
    assert (group._title, group._description) == ("Title", "About")
    # The first base's constructor is the one that runs: a page keeps its views.
    assert getattr(group, "_views", None) == ([] if issubclass(bases[0], p.Page) else None)


@pytest.mark.parametrize("value", [False, None])
def test_on_next_needs_the_flag(flag, value):
    step = p.Step("S", on_next=lambda params, **kwargs: None)
    flag(value)
    for produce in (lambda: step._generate_entity_type("s"), lambda: step._generate("s", Munch(), **ENTITY)):
        with pytest.raises(ValueError) as raised:
            produce()
        assert str(raised.value) == ON_NEXT_NEEDS_FLAG


class Unreadable:
    def __bool__(self):
        raise AssertionError("the flag was read")


def test_a_step_without_on_next_never_reads_the_flag(flag):
    flag(Unreadable())
    step = p.Step("S", next_label="Next")
    assert step._generate_entity_type("s")["has_on_next"] is False
    assert step._generate("s", Munch(), **ENTITY)["parametrization"]["has_on_next"] is False


# --- Nesting rules

PAGE = "Not allowed to add a Page/Step as attribute of a "
NESTING = [
    (p.Page, p.Page, PAGE + "Page/Step ('"),
    (p.Page, p.Step, PAGE + "Page/Step ('"),
    (p.Step, p.Page, PAGE + "Page/Step ('"),
    (p.Page, p.Tab, None),
    (p.Step, p.Section, None),
    (p.Tab, p.Step, PAGE + "Tab ('"),
    (p.Tab, p.Tab, "Not allowed to add a Tab as attribute of a Tab ('"),
    (p.Tab, p.Section, None),
    (p.Section, p.Page, PAGE + "Section ('"),
    (p.Section, p.Tab, "Not allowed to add a Tab as attribute of a Section ('"),
    (p.Section, p.Section, "Not allowed to add a Section as attribute of a Section ('"),
    (p.Section, lambda title: p.DynamicArray(title), None),
    (p.Section, lambda title: p.Table(title), None),
]


@pytest.mark.parametrize("container, child, message", NESTING)
def test_nesting_rules(container, child, message, recwarn):
    outer = container("Outer")
    outer.before = p.NumberField("Before")
    outer.inner = child("Inner")
    if message is None:
        assert outer._generate_entity_type("outer")["content"][1]["parametrization_path"] == "outer.inner"
        return
    for produce in (lambda: outer._generate_entity_type("outer"), lambda: outer._generate("outer", Munch(), **ENTITY)):
        with pytest.raises(TypeError) as raised:
            produce()
        assert str(raised.value) == message + "outer.inner')"


def test_subclasses_count_and_the_page_rule_wins():
    class MyTab(p.Tab):
        pass

    class PageTab(p.Page, p.Tab):
        def __init__(self, title):
            p._Group.__init__(self, title)
            self._views = []

    tab = p.Tab("T")
    tab._aside = p.Tab("Aside")  # not a child: never tested
    tab.mine = MyTab("Mine")
    with pytest.raises(TypeError, match=r"^Not allowed to add a Tab as attribute of a Tab \('t.mine'\)$"):
        tab._generate_entity_type("t")
    tab.mine = PageTab("Both")
    with pytest.raises(TypeError, match=r"^Not allowed to add a Page/Step as attribute of a Tab \('t.mine'\)$"):
        tab._generate_entity_type("t")


def test_violations_are_found_group_first_in_the_description_and_children_first_in_the_state():
    class Form(p.Parametrization):
        tab = p.Tab("Tab")
        tab.section = p.Section("Section")
        tab.section.deeper = p.Section("Deeper")
        tab.inner = p.Tab("Inner")

    with pytest.raises(TypeError, match=r"Tab as attribute of a Tab \('tab.inner'\)"):
        Form()._generate_entity_type()
    with pytest.raises(TypeError, match=r"Section as attribute of a Section \('tab.section.deeper'\)"):
        Form()._generate(Munch(), 1, "e")


def test_a_request_specifies_each_element_once():
    specified = []

    class Counted(p.NumberField):
        def _generate_entity_type(self, name):
            specified.append(name)
            return super()._generate_entity_type(name)

    class OwnSection(p.Section):
        # An app's own specification of a group is the one its requests use.
        def _generate_entity_type(self, name):
            return dict(super()._generate_entity_type(name), own=True)

    class Form(p.Parametrization):
        page = p.Page("Page", views="view")
        page.section = p.Section("Section")
        page.section.x = Counted("X")
        page.section.rows = p.DynamicArray("Rows")
        page.section.rows.y = Counted("Y")
        own = OwnSection("Own")
        own.z = Counted("Z")

    params = Munch(page=Munch(section=Munch(x=1, rows=[Munch(y=2)])), own=Munch(z=3))
    state = Form()._generate(params, 1, "entity")
    # The own section specifies its child once more, as its own method says.
    assert sorted(specified) == ["own.z", "own.z", "page.section.x", "y"]
    page, own = state["parametrization"]
    assert [child["name"] for child in page["content"][0]["content"]] == ["page.section.x", "page.section.rows"]
    assert page["content"][0]["content"][1]["arrayItems"][0]["name"] == "y" and page["views"] == ["view"]
    assert own["own"] is True and [child["name"] for child in own["content"]] == ["own.z"]
