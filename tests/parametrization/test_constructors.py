"""What the constructors keep, and what they refuse, with the texts an app sees."""
import re
import warnings

import pytest

from tessam import parametrization as p


def callback(params, **kwargs):
    return True


def no_kwargs(params):
    return True


def other_catch_all(params, entity_id, entity_name, **kw):
    return True


def attributes(element, *names):
    return {name: getattr(element, "_" + name) for name in names}


# --- Typed arguments: exactly str (or dict, list) or None, in declared order, before the body runs.

class Text(str):
    pass


TYPED = [
    (lambda: p.DateField(5), "ui_name", "str", "int"),
    (lambda: p.DateField("Date", 5), "name", "str", "int"),
    (lambda: p.NumberField("N", suffix=1.5), "suffix", "str", "float"),
    (lambda: p.NumberField("N", variant=1), "variant", "str", "int"),
    (lambda: p.IntegerField("I", min_message=3), "min_message", "str", "int"),
    (lambda: p.TextField("T", default=5), "default", "str", "int"),
    (lambda: p.TextAreaField("T", default=5), "default", "str", "int"),
    (lambda: p.OptionField("O", [1], name=5), "name", "str", "int"),
    (lambda: p.OptionField(Text("O"), [1]), "ui_name", "str", "Text"),
    (lambda: p.OptionListElement(1, 1), "label", "str", "int"),
    (lambda: p.EntityOptionField("E", ["t"], name=5), "name", "str", "int"),
    (lambda: p.GeoPointField("G", name=5), "name", "str", "int"),
    (lambda: p.FileField("F", description=1), "description", "str", "int"),
    (lambda: p.Lookup(5), "target", "str", "int"),
    (lambda: p.RowLookup(b"x"), "target", "str", "bytes"),
    (lambda: p.DynamicArrayConstraint(1, p.Lookup("x")), "dynamic_array_name", "str", "int"),
    (lambda: p.MapSelectInteraction(5), "view", "str", "int"),
    (lambda: p.ActionButton("A", 5), "method", "str", "int"),
    (lambda: p.DownloadButton("D", "m", description=5), "description", "str", "int"),
    (lambda: p.DynamicArray("D", row_label=5), "row_label", "str", "int"),
    (lambda: p.Table("T", 5), "name", "str", "int"),
    (lambda: p.Page("P", description=5), "description", "str", "int"),
    (lambda: p.Step("S", next_label=5), "next_label", "str", "int"),
    (lambda: p.HiddenField("H", 5), "name", "str", "int"),
    (lambda: p.Text(5), "value", "str", "int"),
    (lambda: p.OutputField("O", prefix=5), "prefix", "str", "int"),
    # in declared order: the first wrong argument is named
    (lambda: p.NumberField(1, 2, 3), "ui_name", "str", "int"),
    (lambda: p.Parametrization()._create_valid_params(p.Munch()), "params", "dict", "Munch"),
    (lambda: p.Parametrization()._validate_field_name(()), "parametrization", "list", "tuple"),
    (lambda: p.NumberField("N")._validate("n", {}, p.Munch()), "valid_params", "dict", "Munch"),
    (lambda: p._Group("G")._validate("g", {}, p.Munch()), "valid_params", "dict", "Munch"),
    (lambda: p._get_key_recursive({}, 5), "key", "str", "int"),
]


@pytest.mark.parametrize("call, argument, expected, given", TYPED)
def test_typed_argument_refusals(call, argument, expected, given):
    message = f"Argument '{argument}' has incorrect type (expected {expected}, got {given})"
    with pytest.raises(TypeError, match=f"^{re.escape(message)}$"):
        call()


@pytest.mark.parametrize(
    "call",
    [
        lambda: p._ActionButton.__init__(p.ActionButton("A", "m"), "A", "m", True, True, False, None, Text("d")),
        lambda: p.NumberField("N", default="text"),
        lambda: p.EntityOptionField("E", ["t"], flex="wide"),
        lambda: p.Parametrization()._generate(p.Munch(), "id", "name"),
    ],
)
def test_arguments_declared_otherwise_are_not_refused(call):
    try:
        call()
        outcome = "done"
    except NotImplementedError:
        outcome = "body reached"
    assert outcome in ("done", "body reached")


def test_subclass_constructors_check_what_the_base_takes():
    with pytest.raises(TypeError, match="Argument 'description' has incorrect type"):
        p.ActionButton("A", "m", description=Text("d"))
    with pytest.raises(TypeError, match="Argument 'name' has incorrect type"):
        p.OptionField("O", [1], name=5)


def test_refusal_comes_before_the_body():
    with pytest.raises(TypeError, match="Argument 'name' has incorrect type"):
        p.NumberField("N")._generate_entity_type(5)
    assert p.NumberField("N")._generate_entity_type("n")["parametrization_path"] == "n"


# --- Descriptions and callbacks of every element kind

DESCRIBED = [
    (lambda d: p.NumberField("Label", description=d), "The 'description' in field 'Label'"),
    (lambda d: p.OutputField("Label", description=d), "The 'description' in field 'Label'"),
    (lambda d: p.OptionField("Label", [1], description=d), "The 'description' in field 'Label'"),
    (lambda d: p.Table("Label", description=d), "The 'description' in field 'Label'"),
    (lambda d: p.GeoPointField(None, description=d), "The 'description' in field 'None'"),
    (lambda d: p.ActionButton("Label", "m", description=d), "The 'description' in button 'Label'"),
    (lambda d: p.DynamicArray("Label", description=d), "The 'description' in DynamicArray 'Label'"),
    (lambda d: p.Tab("Label", description=d), "The 'description' in tab 'Label'"),
    (lambda d: p.Section("Label", description=d), "The 'description' in section 'Label'"),
    (lambda d: p.Page("Label", description=d), "The 'description' in page 'Label'"),
    (lambda d: p.Step("Label", description=d), "The 'description' in step 'Label'"),
]


@pytest.mark.parametrize("make, start", DESCRIBED)
def test_description_of_at_most_200_characters(make, start):
    assert make("x" * 200)._description == "x" * 200
    message = start + " exceeds the maximum number of characters (201 / 200)"
    with pytest.raises(ValueError, match=f"^{re.escape(message)}$"):
        make("x" * 201)


CALLBACKS = [
    lambda f: p.DateField("Label", visible=f),
    lambda f: p.NumberField("Label", min=f),
    lambda f: p.IntegerField("Label", max=f),
    lambda f: p.OutputField("Label", value=f),
    lambda f: p.OutputField("Label", visible=f),
    lambda f: p.AutocompleteField("Label", f),
    lambda f: p.DownloadButton("Label", "m", visible=f),
    lambda f: p.DynamicArray("Label", min=f),
    lambda f: p.Text("Label", visible=f),
]


@pytest.mark.parametrize("make", CALLBACKS)
@pytest.mark.parametrize("function", [no_kwargs, other_catch_all, lambda params: None])
def test_callbacks_must_take_kwargs(make, function):
    assert make(callback) is not None
    label = "Text ('Label')" if make is CALLBACKS[-1] else "Label"
    message = (f"Signature of callback function '{function.__name__}' in field '{label}' should be of format "
               "func(..., **kwargs)")
    with pytest.raises(TypeError, match=f"^{re.escape(message)}$"):
        make(function)


def test_order_of_the_constructor_checks():
    with pytest.raises(ValueError, match="description"):
        p.NumberField("N", description="x" * 201, visible=no_kwargs)
    with pytest.raises(TypeError, match="Signature of callback function 'no_kwargs'"):
        p.ActionButton("A", "m", description="x" * 201, visible=no_kwargs)
    with pytest.raises(TypeError, match="'no_kwargs' in field 'D'"):
        p.DynamicArray("D", min=other_catch_all, visible=no_kwargs)
    with pytest.raises(ValueError, match="row_label"):
        p.DynamicArray("D", row_label="x" * 31, description="x" * 201)


# --- What the constructors keep

def test_field_kinds_keep_their_arguments():
    assert attributes(p.DateField("D"), "ui_name", "name", "default", "prefix", "suffix", "flex", "visible") == {
        "ui_name": "D", "name": None, "default": None, "prefix": None, "suffix": None, "flex": None, "visible": True}
    assert attributes(p.NumberField("N", "n", "EUR", step=0.5, min=0, max=p.Lookup("m")), "prefix", "step", "min",
                      "num_decimals", "variant")["prefix"] == "EUR"
    integer = p.IntegerField("I", step=2, min=1)
    assert attributes(integer, "num_decimals", "variant", "step", "min", "max") == {
        "num_decimals": 0, "variant": None, "step": 2, "min": 1, "max": None}
    assert p.TextField("T")._default == "" and p.TextField("T", default="x")._default == "x"
    assert attributes(p.BooleanField("B"), "default", "always_available") == {"default": False,
                                                                             "always_available": False}
    area = p.TextAreaField("Notes", None, "hello", False, 50)
    assert attributes(area, "default", "visible", "flex", "prefix", "suffix") == {
        "default": "hello", "visible": False, "flex": 50, "prefix": None, "suffix": None}
    assert p.TextAreaField("T", visible=None)._visible is True and p.TextField("T", visible=None)._visible is None


DAC_OPERAND = "Argument 'operand' has incorrect type (expected Lookup, BoolOperator or FunctionLookup, got "


@pytest.mark.parametrize(
    "make, expected",
    [
        (lambda: p.NumberField("N", variant="dial"), (ValueError, "NumberField 'dial' is not a valid variant.")),
        (lambda: p.NumberField("N", variant="slider", min=0),
         (ValueError, "Both 'min' and 'max' need to be defined if variant is 'slider'")),
        (lambda: p.NumberField("N", variant="slider", min=0, max=p.Lookup("x")),
         (TypeError, "Both 'min' and 'max' need to be static if variant is 'slider'")),
        (lambda: p.OptionField("O", [1], variant="Radio"), (ValueError, "OptionField 'Radio' is not a valid variant.")),
        (lambda: p.OptionField("O", (1, 2)), (TypeError, "Use explicit option list or function")),
        (lambda: p.OptionListElement(""), (ValueError, "Empty string is not allowed as value.")),
        (lambda: p.OptionListElement(True), (TypeError, "You are using an OptionListElement value which is not one "
                                                        "of types 'int' | 'float' | 'str'.")),
        (lambda: p.OptionField("O", [None]), (TypeError, "You are using an OptionListElement value")),
        (lambda: p.EntityOptionField("Label", []),
         (ValueError, "EntityOptionField 'Label' should specify at least 1 'entity_type_names'.")),
        (lambda: p.EntityMultiSelectField("Label", ()),
         (ValueError, "EntityMultiSelectField 'Label' should specify at least 1 'entity_type_names'.")),
        (lambda: p.Text("x" * 1801), (ValueError, "The 'value' in field 'Text ('xxxxxxxxxxxxxxxxxxxx...')' exceeds "
                                                  "the maximum number of characters (1801 / 1800)")),
        (lambda: p.Text(None), (TypeError, "object of type 'NoneType' has no len()")),
        (lambda: p.Page("P", views=5), (TypeError, "Page/Step input 'views' should be of type 'str' or "
                                                   "'Sequence[str]', got <class 'int'>")),
        # A class may name its module and itself with any text; the message keeps it whole.
        (lambda: p.Page("P", views=type("T", (), {"__module__": "\ud800"})()),
         (TypeError, "Page/Step input 'views' should be of type 'str' or 'Sequence[str]', got <class '\ud800.T'>")),
        (lambda: p.Step("S", views=type("T", (), {"__module__": "m", "__qualname__": "a\x00b"})()),
         (TypeError, "Page/Step input 'views' should be of type 'str' or 'Sequence[str]', got <class 'm.a\x00b'>")),
        (lambda: p.Step("S", previous_label="x" * 31),
         (ValueError, "The 'previous_label' in step 'S' exceeds the maximum number of characters (31 / 30)")),
        (lambda: p.Step("S", next_label="x" * 31),
         (ValueError, "The 'next_label' in step 'S' exceeds the maximum number of characters (31 / 30)")),
        (lambda: p.Step("S", on_next=lambda params, **kw: None),
         (TypeError, "Signature of `on_next` callback '<lambda>' in Step 'S' should be of format func(..., **kwargs)")),
        (lambda: p.DynamicArray("D", row_label="x" * 31),
         (ValueError, "The 'row_label' in DynamicArray 'D' exceeds the maximum number of characters (31 / 30)")),
        (lambda: p.Parametrization(width=40.0),
         (TypeError, "Parametrization input argument 'width' should be of type 'int'.")),
        (lambda: p.Parametrization(width=True),
         (TypeError, "Parametrization input argument 'width' should be of type 'int'.")),
        (lambda: p.Parametrization(width=19),
         (ValueError, "Parametrization input argument 'width' should be between 20 and 80.")),
        (lambda: p.Parametrization(width=81),
         (ValueError, "Parametrization input argument 'width' should be between 20 and 80.")),
        (lambda: p.MapSelectInteraction("v", min_select=0), (ValueError, "min_select must be >= 1")),
        (lambda: p.MapSelectInteraction("v", min_select=0, max_select=-1), (ValueError, "min_select must be >= 1")),
        (lambda: p.MapSelectInteraction("v", min_select=3, max_select=2),
         (ValueError, "max_select must be >= min_select")),
        (lambda: p.Lookup(None), (TypeError, "Argument 'target' has incorrect type (expected str, got NoneType)")),
        (lambda: p.RowLookup(None), (TypeError, "Argument 'target' has incorrect type (expected str, got NoneType)")),
        (lambda: p.FunctionLookup(lambda a, b=10: a), (TypeError, "Lookup function <lambda> requires from 1 to 2 "
                                                                  "arguments (0 given)")),
        (lambda: p.FunctionLookup(lambda *args: 0, 1), (TypeError, "Lookup function <lambda> requires from 0 to 0 "
                                                                     "arguments (1 given)")),
        (lambda: p.And(True, p.RowLookup("x")),
         (TypeError, "Operand 'RowLookup('x')' cannot evaluate to a boolean. Please use types Lookup, BoolOperator, "
                     "or boolean.")),
        (lambda: p.Or(5), (TypeError, "Operand '5' cannot evaluate to a boolean.")),
        (lambda: p.Not(None), (TypeError, "Operand 'None' cannot evaluate to a boolean.")),
        # A lone surrogate reaches the message as Python's own formatting writes it.
        (lambda: p.Not("\ud800"), (TypeError, "Operand '\ud800' cannot evaluate to a boolean.")),
        (lambda: p.NumberField("\ud800", description="x" * 201),
         (ValueError, "The 'description' in field '\ud800' exceeds the maximum number of characters (201 / 200)")),
        (lambda: p.DynamicArrayConstraint("a", p.RowLookup("x")), (TypeError, DAC_OPERAND + "RowLookup)")),
        (lambda: p.DynamicArrayConstraint("a", True), (TypeError, DAC_OPERAND + "bool)")),
        (lambda: p.DynamicArrayConstraint("rows", 1), (TypeError, DAC_OPERAND + "int)")),
        (lambda: p.DynamicArrayConstraint("rows", operand=None), (TypeError, DAC_OPERAND + "NoneType)")),
    ],
)
def test_constructor_refusals(make, expected):
    error, text = expected
    with pytest.raises(error) as caught:
        make()
    assert str(caught.value).startswith(text)


@pytest.mark.parametrize(
    "make",
    [lambda: p.NumberField("N", variant=None), lambda: p.NumberField("N", variant="slider", min=0, max=True),
     lambda: p.OptionField("O", [1], variant="radio-inline"), lambda: p.Parametrization(width=20),
     lambda: p.Parametrization(width=80), lambda: p.MapSelectInteraction("v", min_select=1, max_select=1),
     lambda: p.MapSelectInteraction("v", min_select=5), lambda: p.Text("x" * 1800),
     lambda: p.Step("S", previous_label="x" * 30, next_label=""), lambda: p.FunctionLookup(lambda a, b=10: a, 1, 2),
     lambda: p.FunctionLookup(lambda a: a, 1, unused=3), lambda: p.And(), lambda: p.Or(p.Lookup("a"), p.IsTrue(1))],
)
def test_constructor_acceptances(make):
    assert make() is not None


def test_deprecated_messages_only_warn():
    for cls in (p.NumberField, p.IntegerField):
        with pytest.warns(DeprecationWarning) as seen:
            field = cls("N", min_message="low", max_message="high")
        assert [str(w.message) for w in seen] == [
            f"{cls.__name__} `{name}` is deprecated and will be removed in the future. See upgrade instruction U80 "
            "for more detail." for name in ("min_message", "max_message")]
        assert not hasattr(field, "_min_message")


def test_options_are_cleaned_at_declaration():
    apple = p.OptionListElement("a", "Apple")
    with pytest.warns(UserWarning) as seen:
        field = p.OptionField("Fruit", [apple, "a", "b", 1, 1.0])
    assert [(o.value, o.label) for o in field._options] == [("a", "Apple"), ("b", "b"), (1, "1")]
    assert field._options[0] is apple and field._dynamic_options is None and field._multiple is False
    messages = [str(w.message) for w in seen]
    assert messages[:2] == [
        "There is a duplicate option in selection field Fruit: a, only the first option is used.",
        "There is a duplicate option in selection field Fruit: 1.0, only the first option is used.",
    ]
    # The text of a set of types: its order is the set's, which no interpreter promises.
    prefix = "Mixed types are used in selection field Fruit: "
    assert len(messages) == 3 and messages[2].startswith(prefix)
    assert messages[2][len(prefix):] in {"{%r, %r}" % pair for pair in ((float, str), (str, float))}
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        assert [o.value for o in p.OptionField("Numbers", [1, 2.5])._options] == [1, 2.5]
        assert p._SelectField._sanitize_and_check_options([]) == []


def test_choice_fields_keep_their_options():
    dynamic = p.MultiSelectField("M", callback)
    assert attributes(dynamic, "options", "dynamic_options", "multiple", "default") == {
        "options": [], "dynamic_options": callback, "multiple": True, "default": []}
    assert p.MultiSelectField("M", [1])._default is not p.MultiSelectField("M", [1])._default
    assert attributes(p.OptionField("O", ["a"], None, None, None, None, False), "visible", "flex", "variant",
                      "autoselect_single_option") == {"visible": False, "flex": None, "variant": "standard",
                                                      "autoselect_single_option": False}
    assert p.AutocompleteField("A", ["a"])._multiple is False
    examples = [p.OptionListElement("apple"), p.OptionListElement(33), p.OptionListElement("apple", "Delicious apple")]
    assert [(o.value, o.label) for o in examples] == [("apple", "apple"), (33, "33"), ("apple", "Delicious apple")]
    with pytest.raises(AttributeError):
        examples[0].label = "other"


def test_other_elements_keep_their_arguments():
    related = p.ChildEntityOptionField("C", "c", False, 50)
    assert attributes(related, "ui_name", "name", "visible", "flex", "entity_type_names") == {
        "ui_name": "C", "name": "c", "visible": False, "flex": 50, "entity_type_names": None}
    assert attributes(p.EntityOptionField("E", ["a"]), "entity_type_names", "common_ancestor_type") == {
        "entity_type_names": ["a"], "common_ancestor_type": None}
    types = (".png", ".JPG")
    files = p.FileField("F", types, max_size=10)
    assert attributes(files, "file_types", "max_size") == {"file_types": [".png", ".JPG"], "max_size": 10}
    assert p.FileField("F")._file_types is None and p.MultiFileField("F", ".png")._file_types == [".", "p", "n", "g"]
    assert p.GeoPointField(ui_name="G")._default is None and p._GeoMultiPointField("G")._default == []
    assert attributes(p.OutputField("O"), "value", "prefix", "suffix", "visible", "flex", "description") == {
        "value": None, "prefix": None, "suffix": None, "visible": True, "flex": None, "description": None}
    text = p.Text("Hello")
    assert attributes(text, "ui_name", "value", "visible", "flex", "name") == {
        "ui_name": "Text ('Hello')", "value": "Hello", "visible": True, "flex": 100, "name": None}
    assert attributes(p.HiddenField("H", "h"), "ui_name", "name") == {"ui_name": "H", "name": "h"}
    assert p.LineBreak()._validate("line", {}, None) is None and vars(p.LineBreak()) == {}
    interaction = p.MapSelectInteraction("my_map_view", selection=["points"])
    assert attributes(interaction, "view", "selection", "min_select", "max_select") == {
        "view": "my_map_view", "selection": ["points"], "min_select": 1, "max_select": None}
    button = p.DownloadButton("D", "get", interaction=interaction)
    assert list(vars(button)) == ["_ui_name", "_description", "_method", "_longpoll", "_visible",
                                  "_always_available", "_flex", "_interaction"]
    assert (button._longpoll, button._interaction) == (False, interaction)
    assert p.AnalyseButton("A", "m")._longpoll is True and p.SetParamsButton("S", "m", False)._longpoll is False


def test_expressions_keep_their_operands():
    a, b = p.Lookup("a"), p.IsTrue(p.Lookup("b"))
    assert p.And(a, b, True)._operands == (a, b, True)
    assert p.Not(a)._operand is a
    assert (b._operand1._target, b._operand2) == ("b", True)
    assert (p.IsFalse(a)._operand2, p.IsNotNone(a)._operand2) == (False, None)
    assert attributes(p.IsEqual(a, 5), "operand1", "operand2") == {"operand1": a, "operand2": 5}

    def multiply(x, y=10):
        return x * y

    lookup = p.FunctionLookup(multiply, 8, a, extra=1)
    assert attributes(lookup, "func", "func_args", "nargs", "ndefaults") == {
        "func": multiply, "func_args": (8, a), "nargs": 2, "ndefaults": 1}
    constraint = p.DynamicArrayConstraint("array_name", b)
    assert attributes(constraint, "dynamic_array_name", "operand") == {"dynamic_array_name": "array_name",
                                                                      "operand": b}
    texts = [repr(a), repr(p.RowLookup("field_1")), repr(lookup), repr(constraint), repr(p.DynamicArrayConstraint(
        None, a))]
    assert texts == ["Lookup('a')", "RowLookup('field_1')", "FunctionLookup(multiply, ...)",
                     "DynamicArrayConstraint('array_name', ...)", "DynamicArrayConstraint('None', ...)"]


def test_groups_keep_their_arguments():
    assert p.Page("P")._views == [] and p.Page("P", views="v")._views == ["v"]
    assert p.Page("P", views=("a", "b"))._views == ["a", "b"]
    step = p.Step("S", views=["a"], on_next=callback, previous_label="Back")
    assert attributes(step, "title", "description", "views", "previous_label", "next_label", "on_next") == {
        "title": "S", "description": None, "views": ["a"], "previous_label": "Back", "next_label": None,
        "on_next": callback}
    assert list(step._attrs) == ["_title", "_description", "_views", "_previous_label", "_next_label", "_on_next"]
    array = p.DynamicArray("Layers")
    assert attributes(array, "ui_name", "min", "max", "copylast", "visible", "default", "description",
                      "row_label") == {"ui_name": "Layers", "min": None, "max": None, "copylast": None,
                                       "visible": True, "default": [], "description": None, "row_label": None}
    assert array._default is not p.DynamicArray("Other")._default
    rows = [{"a": 1}]
    assert p.DynamicArray("D", default=rows)._default is rows
    table = p.Table("T")
    assert list(table._attrs) == ["_ui_name", "_name", "_description", "_prefix", "_suffix", "_default", "_flex",
                                  "_visible"]
    assert attributes(table, "default", "prefix", "suffix", "flex", "visible") == {
        "default": [], "prefix": None, "suffix": None, "flex": None, "visible": True}
    assert p.Parametrization(width=40)._width == 40
