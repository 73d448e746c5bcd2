"""An app's form declared with every kind of element; the operations built later refuse to pretend."""
import datetime
import pydoc

import pytest
from munch import Munch

from tessam import parametrization as p
from tessam.parametrization import (
    ActionButton, And, AutocompleteField, BooleanField, ChildEntityMultiSelectField, ChildEntityOptionField,
    DateField, DownloadButton, DynamicArray, DynamicArrayConstraint, EntityMultiSelectField, EntityOptionField,
    FileField, FunctionLookup, GeoPointField, GeoPolygonField, GeoPolylineField, HiddenField, IntegerField, IsEqual,
    IsFalse, IsNotEqual, IsNotNone, IsTrue, LineBreak, Lookup, MapSelectInteraction, MultiFileField,
    MultiSelectField, Not, NumberField, OptimiseButton, OptionField, OptionListElement, Or, OutputField, Page,
    Parametrization, RowLookup, Section, SetParamsButton, SiblingEntityMultiSelectField, SiblingEntityOptionField,
    Step, Tab, Table, Text, TextAreaInput, TextField, ToggleButton,
)


def multiply(a, b=10):
    return a * b


def options(params, **kwargs):
    return ["x", "y"]


def check_step(params, **kwargs):
    return None


def make_form():
    class Form(Parametrization):
        _choices = ["a", "b", OptionListElement("c", "C", visible=IsTrue(Lookup("tab.section.on")))]

        tab = Tab("Tab", description="The first tab")
        tab.section = Section("Section")
        tab.section.on = BooleanField("On")
        tab.section.number = NumberField("Number", suffix="m", min=0, max=10, step=0.5,
                                         visible=And(Lookup("tab.section.on"), Not(IsFalse(Lookup("tab.section.on")))))
        tab.section.count = IntegerField("Count", min=FunctionLookup(multiply, Lookup("tab.section.number")))
        tab.date = DateField("Date", default=datetime.date(2024, 1, 31))
        text = TextField("Text", visible=Or(IsEqual(Lookup("tab.date"), None), IsNotNone(Lookup("text"))))
        notes = TextAreaInput("Notes")
        toggle = ToggleButton("Toggle", always_available=True)
        output = OutputField("Output", value=Lookup("tab.section.number"), visible=IsNotEqual(Lookup("text"), ""))
        line = LineBreak()
        choice = OptionField("Choice", _choices, variant="radio")
        several = MultiSelectField("Several", [1, 2, 3], default=[1])
        search = AutocompleteField("Search", options)
        entity = EntityOptionField("Entity", ["type"])
        child = ChildEntityOptionField("Child")
        sibling = SiblingEntityOptionField("Sibling", entity_type_names=["type"])
        entities = EntityMultiSelectField("Entities", ["type"])
        children = ChildEntityMultiSelectField("Children")
        siblings = SiblingEntityMultiSelectField("Siblings")
        file = FileField("File", [".png"], max_size=10_000_000)
        files = MultiFileField("Files")
        planets = Table("Planets", default=[{"name": "Earth", "period": 1}])
        planets.name = TextField("Planet")
        planets.period = NumberField("Period", suffix="years")
        point = GeoPointField("Point")
        line_on_map = GeoPolylineField("Line")
        area = GeoPolygonField("Area")
        points = p._GeoMultiPointField("Points")
        lines = p._GeoMultiPolylineField("Lines")
        areas = p._GeoMultiPolygonField("Areas")
        note = Text("Enter the soil layers below.")
        kept = HiddenField("Kept", name="kept")
        layers = DynamicArray("Layers", min=1, max=Lookup("tab.section.count"), row_label="Layer")
        layers.depth = NumberField("Depth", min=RowLookup("top"))
        layers.top = NumberField("Top", visible=DynamicArrayConstraint("layers", IsTrue(Lookup("$row.on"))))
        layers.on = BooleanField("On")
        page = Page("Page", views=["view_map", "view_data"])
        page.inner = Tab("Inner")
        step = Step("Step", on_next=check_step, next_label="Next")
        download = DownloadButton("Download", "download")
        analyse = ActionButton("Analyse", "analyse", interaction=MapSelectInteraction("map", selection=["points"]))
        optimise = OptimiseButton("Optimise", "optimise")
        set_params = SetParamsButton("Set", "set_params")

    return Form


def test_form_with_every_element_kind_loads():
    form = make_form()
    public = [name for name in form.__fields__ if not name.startswith("_")]
    assert public[:3] == ["tab", "text", "notes"] and public[-1] == "set_params" and len(public) == 33
    assert form.__fields__[0] == "_choices"
    assert list(form.tab._attrs) == ["_title", "_description", "section", "date"]
    assert list(form.tab.section._attrs)[2:] == ["on", "number", "count"]
    assert [n for n in form.layers._attrs if not n.startswith("_")] == ["depth", "top", "on"]
    assert [n for n in form.planets._attrs if not n.startswith("_")] == ["name", "period"]
    assert [o.value for o in form.choice._options] == ["a", "b", "c"]
    assert form.search._dynamic_options is options and form.step._on_next is check_step
    assert form(width=50)._width == 50


def test_form_documentation_renders():
    form = pydoc.plain(pydoc.render_doc(make_form()))
    assert "class Form(tessam.parametrization.Parametrization)" in form and "(*, width: int = None)" in form
    for obj in (p.NumberField, p.Table, p.OptionListElement, p._deserialize_params):
        assert "in module tessam.parametrization" in pydoc.render_doc(obj)


FORM = make_form()
ENTITY = dict(entity_id=1, entity_name="entity")

@pytest.mark.parametrize(
    "call",
    [
        lambda: p._GeoField._serialize_param(None),
        lambda: p._GeoField._deserialize_param(None),
        lambda: p._EntityField._specific_validation(FORM.entity, 1, {}),
        lambda: p._FileField._specific_validation(FORM.file, 1, {}),
    ],
)
def test_members_a_subclass_provides_raise_bare(call):
    with pytest.raises(NotImplementedError) as caught:
        call()
    assert caught.value.args == ()


@pytest.mark.parametrize(
    "call",
    [
        lambda: FORM.tab.date._specific_validation("not a date", {}),
        lambda: FORM.note._specific_validation(5, {}),
        lambda: FORM.planets._specific_validation(object()),
        lambda: FORM.point._specific_validation(None, {}),
        lambda: FORM.points._specific_validation(None),
        lambda: p.BoolOperator._evaluate(IsTrue(1), Munch()),
        lambda: p.Interaction._type.fget(FORM.analyse._interaction),
        lambda: FORM.line._validate("line", {}, None),
    ],
)
def test_members_that_accept_everything(call):
    assert call() is None
