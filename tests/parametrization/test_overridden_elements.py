"""A form whose elements are the module's own gives what the same form gives when an app's subclass, an instance
attribute or a patched module function stands in for a method: the stand-in is called, and everything else is as
before."""
import warnings

import pytest
from munch import munchify

from tessam import parametrization as p
from tessam.core import _OrderedClass


def wide(params, **kwargs):
    return params["page"]["main"]["width"] * 2


def shown(params, **kwargs):
    return bool(params["page"]["main"]["on"])


def colours(params, **kwargs):
    return ["red", "green"] if params["page"]["main"]["on"] else ["red"]


def rows_shown(params, **kwargs):
    return [row["flag"] for row in params["page"]["main"]["rows"]]


def declare(kinds):
    """A form of every kind the form walks know, each class taken from `kinds` (a subclass standing in for it)."""
    k = {name: kinds.get(name, getattr(p, name)) for name in
         ("Page", "Section", "Tab", "NumberField", "IntegerField", "TextField", "BooleanField", "OptionField",
          "DynamicArray")}
    body = {}
    page = body["page"] = k["Page"]("Page", views=["view"])
    page.main = k["Section"]("Main", description="main values")
    page.main.width = k["NumberField"]("Width", suffix="m", default=2, min=0, max=10, step=0.5)
    page.main.height = k["NumberField"]("Height", max=wide, visible=shown, min=p.Lookup("page.main.width"))
    page.main.count = k["IntegerField"]("Count", min=1, max=9)
    page.main.label = k["TextField"]("Label", prefix="#", visible=p.Lookup("page.main.on"))
    page.main.on = k["BooleanField"]("On", default=True)
    page.main.shape = k["OptionField"]("Shape", options=["square", p.OptionListElement("round", "Round")])
    page.main.colour = k["OptionField"]("Colour", options=colours, variant="radio")
    page.main.rows = k["DynamicArray"]("Rows", min=1, max=3, default=[{"size": 1.0}])
    page.main.rows.size = k["NumberField"]("Size", min=0, max=p.RowLookup("limit"))
    page.main.rows.limit = k["NumberField"]("Limit")
    page.main.rows.kind = k["OptionField"]("Kind", options=["a", "b"])
    page.main.rows.flag = k["BooleanField"]("Flag")
    page.main.rows.note = k["TextField"]("Note", visible=rows_shown)
    body["other"] = k["Tab"]("Other")
    body["other"].loose = k["TextField"]("Loose")
    return _OrderedClass("Form", (p.Parametrization,), body)


STORED = {
    "page": {"main": {"width": 4.0, "height": 6.0, "count": 3, "label": "x", "on": True, "shape": "round",
                      "colour": "green",
                      "rows": [{"size": 1.0, "limit": 2.0, "kind": "a", "flag": True, "note": "n"},
                               {"size": 5.0, "limit": 4.0, "kind": "b", "flag": False, "note": ""}]}},
    "other": {"loose": "y"},
}


def outcome(form_class):
    """What the three walks give for the form, with the warnings they raise, in order."""
    form = form_class()
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        results = [form._generate_entity_type(), form._generate(munchify(STORED), 3, "Entity")]
        try:
            results.append(form._create_valid_params(STORED))
        except ValueError as error:
            results.append(("ValueError", str(error)))
    return results, [(w.category, str(w.message)) for w in caught]


def through(cls, method, calls, owner):
    """`cls.<method>` as a class would hold it, recording its call and doing what `owner`'s inherited one does
    (`owner` None: what `cls`'s own does)."""
    for base in cls.__mro__:
        if method in base.__dict__:
            inherited = base.__dict__[method]
            break
    if isinstance(inherited, classmethod):
        def recorded(klass, *args, **kwargs):
            calls.append(method)
            bound = inherited.__get__(None, klass) if owner is None else getattr(super(owner, klass), method)
            return bound(*args, **kwargs)
        return classmethod(recorded)
    if isinstance(inherited, staticmethod):
        def recorded(*args, **kwargs):
            calls.append(method)
            return inherited.__func__(*args, **kwargs)
        return staticmethod(recorded)

    def recorded(self, *args, **kwargs):
        calls.append(method)
        bound = inherited.__get__(self) if owner is None else getattr(super(owner, self), method)
        return bound(*args, **kwargs)
    return recorded


def standing_in(cls, method, calls):
    """A subclass of `cls` whose `method` records its call and does what the inherited one does."""
    subclass = type("Own" + cls.__name__, (cls,), {})
    setattr(subclass, method, through(cls, method, calls, subclass))
    return subclass


CASES = [
    ("NumberField", "_generate_entity_type"), ("NumberField", "_generate"), ("NumberField", "_validate"),
    ("NumberField", "_specific_validation"), ("NumberField", "_validate_parameters"),
    ("NumberField", "_handle_visible_constraint"), ("NumberField", "_get_visibility"),
    ("NumberField", "_get_valid_visible_evaluation"), ("NumberField", "_get_min_max"),
    ("NumberField", "_get_valid_min_max_evaluation"), ("NumberField", "_handle_min_constraint"),
    ("NumberField", "_handle_max_constraint"), ("NumberField", "_handle_min_max_constraint"),
    ("IntegerField", "_specific_validation"), ("TextField", "_generate_entity_type"), ("TextField", "_generate"),
    ("TextField", "_specific_validation"), ("BooleanField", "_generate_entity_type"),
    ("BooleanField", "_specific_validation"), ("OptionField", "_generate_entity_type"), ("OptionField", "_generate"),
    ("OptionField", "_specific_validation"), ("OptionField", "_handle_options_constraint"),
    ("OptionField", "_sanitize_and_check_options"), ("Page", "_generate_entity_type"), ("Page", "_generate"),
    ("Page", "_validate"), ("Page", "_specific_validation"), ("Section", "_generate_entity_type"),
    ("Section", "_generate"), ("Section", "_validate"), ("Section", "_specific_validation"),
    ("Tab", "_specific_validation"),
]

# Patched on the module's own classes: a dynamic array takes part in validation only as exactly that class, and
# an option is looked at through its class; a patch on Field reaches every field.
PATCHED = [
    ("DynamicArray", "_generate_entity_type"), ("DynamicArray", "_generate"), ("DynamicArray", "_validate"),
    ("DynamicArray", "_handle_min_constraint"), ("DynamicArray", "_handle_max_constraint"),
    ("DynamicArray", "_handle_min_max_constraint"), ("OptionListElement", "_is_visible"),
    ("OptionListElement", "_serialize"), ("Field", "_get_visibility"), ("Field", "_handle_visible_constraint"),
    ("Field", "_get_min_max"), ("NumberField", "_validate_parameters"), ("_Group", "_generate"),
    ("Parametrization", "_validate_field_name"),
]


@pytest.mark.parametrize("kind, method", CASES)
def test_a_subclass_method_is_called_and_the_form_is_as_before(kind, method):
    calls = []
    own = outcome(declare({}))
    assert outcome(declare({kind: standing_in(getattr(p, kind), method, calls)})) == own
    assert calls, f"{kind}.{method} was not called"


@pytest.mark.parametrize("kind, method", PATCHED)
def test_a_patched_method_is_called_and_the_form_is_as_before(monkeypatch, kind, method):
    calls = []
    own = outcome(declare({}))
    cls = getattr(p, kind)
    monkeypatch.setattr(cls, method, through(cls, method, calls, None))
    assert outcome(declare({})) == own
    assert calls, f"{kind}.{method} was not called"


@pytest.mark.parametrize("stored, message", [
    ({"count": 3.5}, "IntegerField value 3.5 is not an integer but <class 'float'>"),
    ({"width": 11.0}, "NumberField value 11.0 is higher than maximum 10"),
    ({"shape": "oval"}, "OptionField value oval is not a valid option"),
    ({"on": 1}, "Value 1 is not a boolean but <class 'int'>"),
])
def test_refused_values_are_refused_alike_on_both_roads(stored, message):
    # The column and field checks of an app's subclass that only calls the inherited ones refuse the same values.
    through = {kind: standing_in(getattr(p, kind), "_specific_validation", []) for kind in
               ("NumberField", "IntegerField", "OptionField", "BooleanField")}
    values = {"page": {"main": dict(STORED["page"]["main"], **stored)}, "other": STORED["other"]}
    refusals = []
    for kinds in ({}, through):
        with warnings.catch_warnings(record=True) as caught, pytest.raises(ValueError) as error:
            warnings.simplefilter("always")
            declare(kinds)()._create_valid_params(values)
        refusals.append((str(error.value), [str(w.message) for w in caught]))
    assert refusals[0] == refusals[1] and refusals[0][0] == message


def test_what_a_subclass_method_returns_is_what_the_form_uses():
    class Tagged(p.NumberField):
        def _generate_entity_type(self, name):
            return dict(super()._generate_entity_type(name), tag=name)

    class Strict(p.TextField):
        def _specific_validation(self, value, params=None):
            if value == "n":
                raise ValueError("no n")

    class Narrow(p.OptionField):
        def _handle_options_constraint(self, params, dynamic_array_name=None, **kwargs):
            options, record, violated = super()._handle_options_constraint(params, dynamic_array_name, **kwargs)
            return options[:1], record, violated

    form = declare({"NumberField": Tagged, "TextField": Strict, "OptionField": Narrow})()
    specification = form._generate_entity_type()[0]["content"][0]
    assert specification["content"][0]["tag"] == "page.main.width"
    assert specification["content"][7]["arrayItems"][0]["tag"] == "size"
    state = form._generate(munchify(STORED), 3, "Entity")["parametrization"][0]["content"][0]["content"]
    assert state[0]["tag"] == "page.main.width" and state[1]["tag"] == "page.main.height"
    assert [option["value"] for option in state[5]["options"]] == ["square"]
    with warnings.catch_warnings(), pytest.raises(ValueError, match="no n"):
        warnings.simplefilter("ignore")  # the bound of a column given by its row is not one while validating
        form._create_valid_params(STORED)


def test_an_instance_attribute_stands_in_for_the_method():
    form_class = declare({})
    width = form_class.page.main.width
    width._generate_entity_type = lambda name: {"name": name, "replaced": True}
    try:
        assert form_class()._generate_entity_type()[0]["content"][0]["content"][0] == {
            "name": "page.main.width", "replaced": True}
        state = form_class()._generate(munchify(STORED), 3, "Entity")
        assert state["parametrization"][0]["content"][0]["content"][0]["replaced"] is True
    finally:
        del width._generate_entity_type


def test_a_method_bound_to_another_field_does_that_fields_work():
    # The element holds another field's own method: validating is the other field's, with its bounds.
    wide = p.NumberField("Wide", min=1, max=100)

    class Form(p.Parametrization):
        count = p.NumberField("Count", min=1, max=9)

    Form.count._specific_validation = wide._specific_validation
    assert Form()._create_valid_params({"count": 50}) == {"count": 50}
    Form.count._specific_validation = p.NumberField("Narrow", min=1, max=9)._specific_validation
    with pytest.raises(ValueError, match="higher than maximum 9"):
        Form()._create_valid_params({"count": 50})


@pytest.mark.parametrize("name", ["_get_key_recursive", "_add_key_recursive"])
def test_a_patched_module_function_is_called_and_the_form_is_as_before(monkeypatch, name):
    own = outcome(declare({}))
    original, calls = getattr(p, name), []

    def patched(*args):
        calls.append(args[1])
        return original(*args)

    monkeypatch.setattr(p, name, patched)
    assert outcome(declare({})) == own
    assert calls


def test_a_patched_module_function_decides():
    def missing(params, key):
        raise p._ParamNotFoundError(key)

    form = declare({})()
    high = munchify({"page": {"main": dict(STORED["page"]["main"], height=9.0)}, "other": STORED["other"]})
    own = form._generate(high, 3, "Entity")
    assert own["constraint_violations"] == [{"label": "Height", "parametrization_path": "page.main.height"}]
    original = p._get_key_recursive
    p._get_key_recursive = missing
    try:
        # Nothing is found: no stored value violates a bound, and validation misses its first value.
        with warnings.catch_warnings():
            warnings.simplefilter("ignore")
            state = form._generate(high, 3, "Entity")
        assert state["constraint_violations"] == []
        with pytest.raises(p._ParamNotFoundError):
            form._create_valid_params(STORED)
    finally:
        p._get_key_recursive = original
