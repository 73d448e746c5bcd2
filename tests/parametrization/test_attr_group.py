"""Groups keep their attributes, in order of first assignment, in `_attrs`."""
import copy

import pytest

from tessam import parametrization as p

GROUPS = [
    lambda: p.Tab("Tab"),
    lambda: p.Section("Section"),
    lambda: p.Page("Page"),
    lambda: p.Step("Step"),
    lambda: p.DynamicArray("Array"),
    lambda: p.Table("Table"),
    lambda: p._AttrGroup(),
]


@pytest.fixture(params=GROUPS, ids=["tab", "section", "page", "step", "array", "table", "plain"])
def group(request):
    return request.param()


def test_children_in_order_of_first_assignment(group):
    own = list(group._attrs)
    first, second, again = p.NumberField("A"), p.TextField("B"), p.NumberField("A2")
    group.a = first
    group.b = second
    group.a = again
    assert list(group._attrs) == own + ["a", "b"]
    assert group.a is again and group.b is second
    assert vars(group) == {"_attrs": group._attrs}
    assert type(group._attrs) is p.OrderedDict


def test_missing_attribute(group):
    with pytest.raises(AttributeError) as caught:
        group.missing
    assert caught.value.args == ("missing",)
    assert caught.value.__cause__ is None and caught.value.__suppress_context__
    assert not hasattr(group, "missing") and getattr(group, "missing", 7) == 7


def test_class_members_are_found_first(group):
    group.__init__ = "assigned"
    assert group._attrs["__init__"] == "assigned" and callable(group.__init__)
    if hasattr(type(group), "_type"):
        group._type = "stored"
        assert group._type == type(group)._type != "stored"


def test_deleting_has_no_hook(group):
    group.child = p.LineBreak()
    with pytest.raises(AttributeError):
        del group.child
    assert "child" in group._attrs


@pytest.mark.parametrize("cls", [p.Tab, p.DynamicArray, p.Table, p._AttrGroup])
def test_instance_without_constructor(cls):
    bare = object.__new__(cls)
    for name in ("_attrs", "anything", "_ui_name"):
        with pytest.raises(AttributeError):
            getattr(bare, name)
    with pytest.raises(AttributeError):
        bare.child = 1
    bare._attrs = {"child": 1}
    assert bare.child == 1


def test_copies_keep_their_attributes():
    tab = p.Tab("Tab")
    tab.field = p.NumberField("N")
    duplicate = copy.copy(tab)
    assert duplicate.field is tab.field and duplicate._title == "Tab"


def test_table_keeps_field_settings_and_columns():
    table = p.TableInput("Planets", default=[{"name": "Earth"}])
    table.name = p.TextField("Planet")
    assert list(table._attrs)[-1] == "name" and table._ui_name == "Planets"
    assert table._default == [{"name": "Earth"}]


def test_supported_table_columns():
    assert p.Table._SUPPORTED_FIELDS == {p.TextField, p.NumberField, p.IntegerField, p.ToggleButton, p.OptionField,
                                         p.AutocompleteField}

    class OwnNumber(p.NumberField):
        pass

    for cls in (p.TextAreaField, p.DateField, p.MultiSelectField, OwnNumber):
        assert cls not in p.Table._SUPPORTED_FIELDS


def test_name_must_be_text():
    tab = p.Tab("Tab")
    with pytest.raises(TypeError, match=r"^Argument 'name' has incorrect type \(expected str, got int\)$"):
        tab.__getattr__(5)
    with pytest.raises(TypeError, match="Argument 'name' has incorrect type"):
        tab.__setattr__(5, "value")
