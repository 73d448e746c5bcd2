"""The classes of the form module: bases, metaclasses, element types, abstract members, app subclasses."""
import abc

import pytest

from tessam import parametrization as p
from tessam.core import _OrderedClass

# class, bases (names), metaclass
CLASSES = [
    ("_AttrGroup", ["object"], type),
    ("Interaction", ["ABC"], abc.ABCMeta),
    ("MapSelectInteraction", ["Interaction"], abc.ABCMeta),
    ("_ActionButton", ["ABC"], abc.ABCMeta),
    ("DownloadButton", ["_ActionButton"], abc.ABCMeta),
    ("ActionButton", ["_ActionButton"], abc.ABCMeta),
    ("OptimizationButton", ["_ActionButton"], abc.ABCMeta),
    ("SetParamsButton", ["_ActionButton"], abc.ABCMeta),
    ("Lookup", ["object"], type),
    ("FunctionLookup", ["object"], type),
    ("RowLookup", ["object"], type),
    ("BoolOperator", ["ABC"], abc.ABCMeta),
    ("And", ["BoolOperator"], abc.ABCMeta),
    ("Or", ["BoolOperator"], abc.ABCMeta),
    ("Not", ["BoolOperator"], abc.ABCMeta),
    ("IsEqual", ["BoolOperator"], abc.ABCMeta),
    ("IsNotEqual", ["IsEqual"], abc.ABCMeta),
    ("IsTrue", ["IsEqual"], abc.ABCMeta),
    ("IsFalse", ["IsEqual"], abc.ABCMeta),
    ("IsNotNone", ["IsNotEqual"], abc.ABCMeta),
    ("DynamicArrayConstraint", ["object"], type),
    ("DynamicArray", ["_AttrGroup"], type),
    ("Field", ["ABC"], abc.ABCMeta),
    ("DateField", ["Field"], abc.ABCMeta),
    ("NumberField", ["Field"], abc.ABCMeta),
    ("IntegerField", ["NumberField"], abc.ABCMeta),
    ("TextField", ["Field"], abc.ABCMeta),
    ("OutputField", ["object"], type),
    ("LineBreak", ["object"], type),
    ("BooleanField", ["Field"], abc.ABCMeta),
    ("_SelectField", ["Field", "ABC"], abc.ABCMeta),
    ("OptionField", ["_SelectField"], abc.ABCMeta),
    ("MultiSelectField", ["_SelectField"], abc.ABCMeta),
    ("AutocompleteField", ["_SelectField"], abc.ABCMeta),
    ("_EntityField", ["Field", "ABC"], abc.ABCMeta),
    ("_EntitySelectField", ["_EntityField", "ABC"], abc.ABCMeta),
    ("EntityOptionField", ["_EntitySelectField"], abc.ABCMeta),
    ("_EntityOptionField", ["_EntitySelectField", "ABC"], abc.ABCMeta),
    ("ChildEntityOptionField", ["_EntityOptionField"], abc.ABCMeta),
    ("SiblingEntityOptionField", ["_EntityOptionField"], abc.ABCMeta),
    ("_EntityMultiField", ["_EntityField", "ABC"], abc.ABCMeta),
    ("_EntityMultiSelectField", ["_EntityMultiField", "ABC"], abc.ABCMeta),
    ("EntityMultiSelectField", ["_EntityMultiField"], abc.ABCMeta),
    ("ChildEntityMultiSelectField", ["_EntityMultiSelectField"], abc.ABCMeta),
    ("SiblingEntityMultiSelectField", ["_EntityMultiSelectField"], abc.ABCMeta),
    ("_FileField", ["Field", "ABC"], abc.ABCMeta),
    ("FileField", ["_FileField"], abc.ABCMeta),
    ("MultiFileField", ["_FileField"], abc.ABCMeta),
    ("Table", ["Field", "_AttrGroup"], abc.ABCMeta),
    ("_GeoField", ["Field"], abc.ABCMeta),
    ("GeoPointField", ["_GeoField"], abc.ABCMeta),
    ("GeoPolylineField", ["_GeoField"], abc.ABCMeta),
    ("GeoPolygonField", ["_GeoField"], abc.ABCMeta),
    ("_GeoMultiField", ["_GeoField"], abc.ABCMeta),
    ("_GeoMultiPointField", ["_GeoMultiField"], abc.ABCMeta),
    ("_GeoMultiPolylineField", ["_GeoMultiField"], abc.ABCMeta),
    ("_GeoMultiPolygonField", ["_GeoMultiField"], abc.ABCMeta),
    ("TextAreaField", ["Field"], abc.ABCMeta),
    ("Text", ["Field"], abc.ABCMeta),
    ("HiddenField", ["object"], type),
    ("OptionListElement", ["object"], type),
    ("Parametrization", ["object"], _OrderedClass),
    ("_Group", ["_AttrGroup"], type),
    ("Page", ["_Group"], type),
    ("Step", ["Page"], type),
    ("Tab", ["_Group"], type),
    ("Section", ["_Group"], type),
]


def test_every_class_is_declared():
    declared = [n for n, v in vars(p).items() if isinstance(v, type) and v.__module__ == p.__name__ and v.__name__ == n]
    assert declared == [name for name, _, _ in CLASSES]
    assert len(declared) == 67


@pytest.mark.parametrize("name, bases, metaclass", CLASSES)
def test_bases_metaclass_and_names(name, bases, metaclass):
    cls = getattr(p, name)
    names = ["object" if b is object else b.__name__ for b in cls.__bases__]
    assert names == bases
    assert type(cls) is metaclass
    assert (cls.__module__, cls.__qualname__) == ("tessam.parametrization", name)


def test_table_method_resolution_order():
    assert p.Table.__mro__ == (p.Table, p.Field, abc.ABC, p._AttrGroup, object)
    assert p.Table.__getattr__ is p._AttrGroup.__getattr__ and p.Table.__setattr__ is p._AttrGroup.__setattr__
    assert p.Table._validate is p.Field._validate


ELEMENT_TYPES = [
    ("MapSelectInteraction", "_type", "map_select"),
    ("DownloadButton", "_button_type", "download-button"),
    ("ActionButton", "_button_type", "analyse-button"),
    ("OptimizationButton", "_button_type", "optimise-button"),
    ("SetParamsButton", "_button_type", "set-params-button"),
    ("DynamicArray", "_type", "DynamicArray"),
    ("DateField", "_type", "date"),
    ("NumberField", "_type", "number"),
    ("IntegerField", "_type", "integer"),
    ("TextField", "_type", "text"),
    ("OutputField", "_type", "output"),
    ("LineBreak", "_type", "lineBreak"),
    ("BooleanField", "_type", "toggle"),
    ("OptionField", "_type", "select"),
    ("MultiSelectField", "_type", "select"),
    ("AutocompleteField", "_type", "autocomplete"),
    ("Table", "_type", "table"),
    ("TextAreaField", "_type", "textarea"),
    ("Text", "_type", "text_output"),
    ("HiddenField", "_type", "hidden"),
    ("Page", "_type", "page"),
    ("Step", "_type", "step"),
    ("Tab", "_type", "tab"),
    ("Section", "_type", "section"),
] + [(cls, "_type", key) for key, cls in [
    ("generic_entity", "EntityOptionField"), ("child_entity", "ChildEntityOptionField"),
    ("sibling_entity", "SiblingEntityOptionField"), ("multi_generic_entity", "EntityMultiSelectField"),
    ("multi_child_entity", "ChildEntityMultiSelectField"), ("multi_sibling_entity", "SiblingEntityMultiSelectField"),
    ("file", "FileField"), ("multi_file", "MultiFileField"), ("geo_point", "GeoPointField"),
    ("geo_polyline", "GeoPolylineField"), ("geo_polygon", "GeoPolygonField"),
    ("geo_multi_point", "_GeoMultiPointField"),
    ("geo_multi_polyline", "_GeoMultiPolylineField"), ("geo_multi_polygon", "_GeoMultiPolygonField")]]


@pytest.mark.parametrize("name, attribute, text", ELEMENT_TYPES)
def test_element_type_is_the_first_class_attribute(name, attribute, text):
    cls = getattr(p, name)
    own = [k for k in vars(cls) if not (k.startswith("__") and k.endswith("__"))]
    assert own[0] == attribute
    assert type(vars(cls)[attribute]) is str and getattr(cls, attribute) == text


# abstract class, its abstract members
ABSTRACT = [
    ("Interaction", {"__init__", "_type", "_serialize"}),
    ("_ActionButton", {"_button_type"}),
    ("BoolOperator", {"_evaluate"}),
    ("Field", {"_type", "_specific_validation", "_generate_entity_type", "_generate"}),
    ("_SelectField", {"_type"}),
    ("_EntityField", {"_type", "_specific_validation"}),
    ("_EntitySelectField", {"_type"}),
    ("_EntityOptionField", {"_type"}),
    ("_EntityMultiField", {"_type"}),
    ("_EntityMultiSelectField", {"_type"}),
    ("_FileField", {"_type", "_specific_validation"}),
    ("_GeoField", {"__init__", "_type"}),
    ("_GeoMultiField", {"__init__", "_type"}),
]


@pytest.mark.parametrize("name, members", ABSTRACT)
def test_abstract_classes_refuse_instantiation(name, members):
    cls = getattr(p, name)
    assert cls.__abstractmethods__ == frozenset(members)
    with pytest.raises(TypeError, match=f"Can't instantiate abstract class {name}"):
        cls()


@pytest.mark.parametrize(
    "name, attribute",
    [("Interaction", "_type"), ("_ActionButton", "_button_type"), ("Field", "_type"), ("_Group", "_type")]
    + [(name, "_type") for name in ["_SelectField", "_EntityField", "_EntitySelectField", "_EntityOptionField",
                                    "_EntityMultiField", "_EntityMultiSelectField", "_FileField", "_GeoField",
                                    "_GeoMultiField"]],
)
def test_abstract_type_properties(name, attribute):
    prop = vars(getattr(p, name))[attribute]
    assert type(prop) is property and prop.__isabstractmethod__ and prop.fset is None
    assert prop.fget.__annotations__ == {"return": str}


@pytest.mark.parametrize(
    "base, body",
    [
        ("Interaction", {"_type": "mine"}),
        ("_ActionButton", {}),
        ("BoolOperator", {"__init__": lambda self: None}),
        ("Field", {"_type": "mine", "_specific_validation": lambda self, value, params: None,
                   "_generate_entity_type": lambda self, name: {}}),
        ("_SelectField", {}),
        ("_EntityField", {"_type": "mine"}),
        ("_EntityOptionField", {}),
        ("_FileField", {"_type": "mine"}),
        ("_GeoField", {"_type": "mine"}),
        ("_GeoMultiField", {"__init__": lambda self: None}),
    ],
)
def test_app_subclasses_that_leave_a_member_abstract_stay_abstract(base, body):
    subclass = type("AppClass", (getattr(p, base),), body)
    with pytest.raises(TypeError, match="Can't instantiate abstract class AppClass"):
        subclass()


def test_app_field_with_every_member_is_concrete():
    class Mine(p.Field):
        _type = "mine"

        def _specific_validation(self, value, params):
            return None

        def _generate_entity_type(self, name):
            return {"name": name}

        def _generate(self, name, params, *, entity_id, entity_name, dynamic_array_name=None):
            return {}

    field = Mine(ui_name="Mine")
    kept = {k: getattr(field, "_" + k) for k in
            ["ui_name", "name", "prefix", "suffix", "default", "flex", "visible", "description"]}
    assert kept == {"ui_name": "Mine", "name": None, "prefix": None, "suffix": None, "default": None,
                    "flex": None, "visible": True, "description": None}
    assert Mine._type == "mine" and type(p.Field._type) is property
    assert super(Mine, field)._specific_validation(1, {}) is None


@pytest.mark.parametrize(
    "name, bases",
    [
        ("IsNotNone", ["IsNotEqual", "IsEqual", "BoolOperator"]),
        ("IsTrue", ["IsEqual", "BoolOperator"]),
        ("IsFalse", ["IsEqual", "BoolOperator"]),
        ("IsNotEqual", ["IsEqual", "BoolOperator"]),
        ("ChildEntityMultiSelectField", ["_EntityMultiSelectField", "_EntityMultiField", "_EntityField", "Field"]),
        ("Step", ["Page", "_Group", "_AttrGroup"]),
    ],
)
def test_subclass_relations(name, bases):
    assert all(issubclass(getattr(p, name), getattr(p, base)) for base in bases)


@pytest.mark.parametrize(
    "name, not_base",
    [
        ("Lookup", "BoolOperator"), ("FunctionLookup", "BoolOperator"), ("RowLookup", "BoolOperator"),
        ("RowLookup", "Lookup"), ("DynamicArrayConstraint", "BoolOperator"),
        ("EntityOptionField", "_EntityOptionField"), ("EntityMultiSelectField", "_EntityMultiSelectField"),
        ("MultiFileField", "FileField"), ("OutputField", "Field"), ("LineBreak", "Field"),
        ("HiddenField", "Field"), ("DynamicArray", "Field"), ("IntegerField", "TextField"),
    ],
)
def test_classes_that_stand_beside_each_other(name, not_base):
    assert not issubclass(getattr(p, name), getattr(p, not_base))


@pytest.mark.parametrize(
    "name, member, owner",
    [
        ("IsTrue", "_evaluate", "IsEqual"), ("IsNotNone", "_evaluate", "IsNotEqual"),
        ("IsNotEqual", "__init__", "IsEqual"), ("Step", "_specific_validation", "Page"),
        ("Step", "_generate", "Page"), ("Tab", "_generate_entity_type", "_Group"), ("Section", "_generate", "_Group"),
        ("_GeoMultiPolygonField", "_generate_entity_type", "_GeoField"),
        ("_GeoMultiField", "_serialize_param", "_GeoField"),
        ("ChildEntityOptionField", "__init__", "_EntityOptionField"),
        ("ChildEntityOptionField", "_serialize_param", "_EntitySelectField"),
        ("EntityMultiSelectField", "_generate", "_EntityField"), ("FileField", "__init__", "_FileField"),
        ("AutocompleteField", "_generate_entity_type", "_SelectField"), ("IntegerField", "_generate", "NumberField"),
    ],
)
def test_inherited_members(name, member, owner):
    cls = getattr(p, name)
    assert member not in vars(cls)
    assert next(c for c in cls.__mro__ if member in vars(c)) is getattr(p, owner)


def test_documentation_of_classes_and_constructors():
    assert p.TextAreaField.__doc__ == " Multiple lines textual input. For one line use TextField. "
    assert p.Parametrization.__doc__.startswith(
        "The Parametrization class functions as the basis of the parameter set of an entity.")
    for cls in (p.DownloadButton, p.ActionButton, p.OptimizationButton, p.SetParamsButton):
        assert cls.__init__.__doc__ == p._ActionButton.__init__.__doc__ and "longpoll" in cls.__init__.__doc__
    undocumented = [p.Field, p._AttrGroup, p.Interaction, p.MapSelectInteraction, p.GeoPointField, p._GeoField,
                    p.EntityOptionField, p._EntityField, p._FileField, p.DateField, p.Tab, p.Section, p._Group,
                    p.OptionListElement, p.LineBreak, p.Text, p.OutputField]
    assert [cls.__name__ for cls in undocumented if cls.__doc__ is not None] == []
    documented = [p.ChildEntityOptionField, p.SiblingEntityMultiSelectField, p.FileField, p.MultiFileField,
                  p.HiddenField, p.Page, p.Step, p.DynamicArray, p.Table, p._SelectField, p.Lookup, p.BoolOperator]
    assert [cls.__name__ for cls in documented if not cls.__doc__] == []
    assert p.BoolOperator._evaluate.__doc__ == "Evaluate the operator."
    assert p.NumberField._handle_min_constraint.__doc__ == " Min constraint handler. "
    assert p.NumberField._handle_max_constraint.__doc__ == " Max constraint handler. "
    assert p.NumberField._handle_min_max_constraint.__doc__.startswith("Min / max constraint handler")
    assert p.GeoPointField.__init__.__doc__ and p._GeoField.__init__.__doc__ is None


def test_group_type_and_nesting_hooks_raise():
    group = p._Group("title")
    with pytest.raises(NotImplementedError):
        group._type
    with pytest.raises(NotImplementedError):
        group._specific_validation("path")
    assert p._Group("title", "described")._description == "described"


def test_app_forms_are_made_by_the_ordered_metaclass():
    class Form(p.TessamParametrization):
        first = p.NumberField("First")
        _hidden = 3
        second = p.TextField("Second")

    class Other(Form):
        third = p.BooleanField("Third")

    assert type(Form) is _OrderedClass and Form.__fields__ == ["first", "_hidden", "second"]
    assert type(Other) is _OrderedClass and "third" in Other.__fields__
    assert Form()._width is None


def test_app_subclasses_reach_the_constructors_of_their_bases():
    class Percentage(p.IntegerField):
        def __init__(self, ui_name, **kwargs):
            super().__init__(ui_name, suffix="%", min=0, max=100, **kwargs)

    class Again(p.NumberField):
        __init__ = p.NumberField.__init__

    field = Percentage("Share", flex=30)
    assert (field._suffix, field._max, field._num_decimals, field._variant, field._flex) == ("%", 100, 0, None, 30)
    assert Again("Again", step=2)._step == 2

    class Marked(p.Tab):
        def __init__(self, title):
            super().__init__(title, description="marked")

    assert list(Marked("Tab")._attrs) == ["_title", "_description"]
