import enum
import functools
import math
import random
import subprocess
import sys
from collections import OrderedDict

import pytest

from tessam import views
from tessam.views import DataGroup, DataItem, DataStatus, SummaryItem

ITEM_KEYS = ["label", "value", "display_value", "prefix", "suffix", "children", "status", "status_message",
             "explanation_label"]


class Text(str):
    pass


def items(count, label="item"):
    return [DataItem(f"{label} {i}", i) for i in range(count)]


# --- Data items


@pytest.mark.parametrize(
    "value, decimals, shown",
    [(None, 2, ""), (None, None, ""), ("abc", None, "abc"), (True, None, "True"), (True, 1, "1.0"),
     (0.9, None, "0.9"), (3.0, None, "3.0"), (0.9, 2, "0.90"), (123, 0, "123"), (2.675, 2, "2.67"),
     (0.5, 0, "0"), (1.5, 0, "2"), (2.5, 0, "2"), (-0.001, 2, "-0.00"), (9.999, 2, "10.00"), (0.9, "3", "0.900"),
     (math.nan, 1, "nan"), (-math.inf, 2, "-inf"), (-0.0, 1, "-0.0"), (10**20, 2, "100000000000000000000.00"),
     (2**53 + 1, 0, "9007199254740992"), (0.1, 100, format(0.1, ".100f")), (1e300, 0, format(1e300, ".0f"))],
)
def test_display_value(value, decimals, shown):
    assert DataItem._construct_display_value(value, decimals) == shown
    item = DataItem("x", value, number_of_decimals=decimals)
    assert item._display_value == shown and item._serialize()["value"] is value


@pytest.mark.parametrize(
    "value, decimals, error, message",
    [("abc", 1, TypeError, "^number_of_decimals can only be used on numeric values$"),
     (1.0, 2.0, ValueError, "Invalid format specifier '.2.0f'"), (1.0, -1, ValueError, "missing precision")],
)
def test_display_value_refusals(value, decimals, error, message):
    with pytest.raises(error, match=message):
        DataItem("x", value, number_of_decimals=decimals)


def test_display_value_comes_from_the_class_of_the_item():
    class Shouting(DataItem):
        @staticmethod
        def _construct_display_value(value, number_of_decimals):
            return str(value).upper()

    assert Shouting("x", "abc")._serialize()["display_value"] == "ABC"


def test_serialized_item_with_every_argument():
    child = DataItem("Child", 1)
    item = DataItem("Force", 12.345, DataGroup(child), prefix="~", suffix="kN", number_of_decimals=1,
                    status=DataStatus.WARNING, status_message="high", explanation_label="F = m a")
    serialized = item._serialize()
    assert list(serialized) == ITEM_KEYS
    assert serialized == {
        "label": "Force", "value": 12.345, "display_value": "12.3", "prefix": "~", "suffix": "kN",
        "children": [dict(child._serialize(), key="pos0")], "status": "warning", "status_message": "high",
        "explanation_label": "F = m a",
    }


def test_item_defaults():
    serialized = DataItem("Label", "value")._serialize()
    assert serialized == {"label": "Label", "value": "value", "display_value": "value", "prefix": "", "suffix": "",
                          "children": [], "status": "info", "status_message": "", "explanation_label": ""}


@pytest.mark.parametrize("subgroup", [None, DataGroup()])
def test_missing_or_empty_subgroup_becomes_a_new_empty_group(subgroup):
    first, second = DataItem("a", 1, subgroup), DataItem("b", 2, subgroup)
    assert isinstance(first.subgroup, DataGroup) and len(first.subgroup) == 0
    assert first.subgroup is not subgroup and first.subgroup is not second.subgroup


def test_given_subgroup_is_kept_itself():
    group = DataGroup(DataItem("child", 1))
    assert DataItem("parent", 2, subgroup=group).subgroup is group


@pytest.mark.parametrize("name", ["label", "prefix", "suffix", "status_message", "explanation_label"])
@pytest.mark.parametrize("wrong, type_name", [(5, "int"), (Text("x"), "Text")])
def test_text_arguments_are_exactly_str_or_none(name, wrong, type_name):
    arguments = {"label": "x", "value": 1, name: wrong}
    with pytest.raises(TypeError, match=rf"^Argument '{name}' has incorrect type \(expected str, got {type_name}\)$"):
        DataItem(**arguments)
    arguments[name] = None
    assert DataItem(**arguments)._serialize()[name] is None


@pytest.mark.parametrize(
    "args, kwargs, message",
    [((), {}, "missing 2 required positional arguments: 'label' and 'value'"),
     ((), {"value": 1}, "missing 1 required positional argument: 'label'"),
     (("label",), {}, "missing 1 required positional argument: 'value'"),
     (("label", 1, None, "prefix"), {}, "takes from 3 to 4 positional arguments but 5 were given"),
     (("label", 1), {"colour": 1}, "got an unexpected keyword argument 'colour'"),
     (("label", 1), {"label": "other"}, "got multiple values for argument 'label'")],
)
def test_item_binding_refusals(args, kwargs, message):
    # In the interpreter's words for a def of the constructor's signature.
    with pytest.raises(TypeError) as caught:
        DataItem(*args, **kwargs)
    assert str(caught.value) == "DataItem.__init__() " + message


def test_status_is_read_only_when_serialised():
    item = DataItem("x", 1, status="warning")
    with pytest.raises(AttributeError, match="value"):
        item._serialize()


# --- Validation against a summary item


def summary_item(item_type=float, prefix="", suffix=""):
    return SummaryItem("Summary", item_type, "data_view", "group.value", prefix=prefix, suffix=suffix)


@pytest.mark.parametrize(
    "item, summary, key, error, message",
    [
        (DataItem("x", 1.0), summary_item(), "k", None, None),
        (DataItem("x", 1.0, prefix=""), summary_item(prefix=None), "k", None, None),
        (DataItem("x", 1.0, prefix="€"), summary_item(), "total", ValueError,
         "SummaryItem 'total' should define prefix, since corresponding DataItem defines '€'."),
        (DataItem("x", 1.0, prefix="€"), summary_item(), None, ValueError,
         "SummaryItem 'None' should define prefix, since corresponding DataItem defines '€'."),
        (DataItem("x", 1.0, prefix="€"), summary_item(prefix="$"), "k", ValueError,
         "DataItem prefix does not match prefix on SummaryItem. DataItem path: group.value"),
        (DataItem("x", 1.0, suffix="kN"), summary_item(), "total", ValueError,
         "SummaryItem 'total' should define suffix, since corresponding DataItem defines 'kN'."),
        (DataItem("x", 1.0, suffix="kN"), summary_item(suffix="N"), "k", ValueError,
         "DataItem suffix does not match SummaryItem. DataItem path: group.value"),
        (DataItem("x", None), summary_item(str), "k", ValueError,
         "DataItem 'group.value' has a different type than the the corresponding SummaryItem. "
         "DataItem type: <class 'NoneType'>, SummaryItem type: str"),
        (DataItem("x", "1.0"), summary_item(float), "k", ValueError,
         "DataItem 'group.value' has a different type than the the corresponding SummaryItem. "
         "DataItem type: <class 'str'>, SummaryItem type: number"),
        (DataItem("x", None), summary_item(float), "k", None, None),
        (DataItem("x", True), summary_item(float), "k", None, None),
        (DataItem("x", Text("t")), summary_item(str), "k", None, None),
    ],
)
def test_validate_against_summary_item(recwarn, item, summary, key, error, message):
    if error is None:
        assert item._validate(summary, key) is None
    else:
        with pytest.raises(error) as caught:
            item._validate(summary, key)
        assert str(caught.value) == message
    assert len(recwarn) == 0


@pytest.mark.parametrize(
    "affix, message",
    [("prefix", "DataItem 'group.value' has no prefix, but the corresponding summary defines '€'. "
                "This is probably confusing for the user."),
     ("suffix", "DataItem 'group.value' has no suffix, but the corresponding SummaryItem defines 'kN'. "
                "This is probably confusing for the user.")],
)
def test_missing_affix_warns_and_the_type_rule_still_runs(affix, message):
    summary = summary_item(str, **{affix: "€" if affix == "prefix" else "kN"})
    with pytest.warns(UserWarning) as warned, pytest.raises(ValueError, match="different type"):
        DataItem("x", 1.0)._validate(summary, "k")
    assert [str(w.message) for w in warned] == [message]


def test_validate_key_is_exactly_str_or_none():
    with pytest.raises(TypeError, match=r"^Argument 'summary_item_key' has incorrect type \(expected str, got int\)$"):
        DataItem("x", 1.0)._validate(summary_item(), 5)


# --- Data groups


@pytest.mark.parametrize(
    "make, keys",
    [(lambda: DataGroup(), []),
     (lambda: DataGroup(*items(3)), ["pos0", "pos1", "pos2"]),
     (lambda: DataGroup(b=DataItem("b", 1), a=DataItem("a", 2)), ["b", "a"]),
     (lambda: DataGroup(*items(100)), [f"pos{i}" for i in range(100)]),
     (lambda: DataGroup(**{f"k{i}": item for i, item in enumerate(items(100))}), [f"k{i}" for i in range(100)])],
)
def test_group_keys_and_serialised_form(make, keys):
    group = make()
    assert isinstance(group, OrderedDict) and list(group) == keys
    serialized = group._serialize()
    assert [entry["key"] for entry in serialized] == keys
    assert [list(entry) for entry in serialized] == [ITEM_KEYS + ["key"]] * len(keys)
    assert [entry["label"] for entry in serialized] == [item._label for item in group.values()]


@pytest.mark.parametrize(
    "args, kwargs, error, message",
    [(items(101), {}, AttributeError, "^Too many DataItems in DataGroup, maximum is 100$"),
     ([], {f"k{i}": item for i, item in enumerate(items(101))}, AttributeError,
      "^Too many DataItems in DataGroup, maximum is 100$"),
     (items(101), {"a": DataItem("a", 1)}, AttributeError, "^Too many DataItems in DataGroup, maximum is 100$"),
     (items(1), {"a": DataItem("a", 1)}, TypeError,
      "^DataGroup initialization contains both keyword arguments and positional arguments. They cannot be mixed.$")],
)
def test_group_construction_refusals(args, kwargs, error, message):
    with pytest.raises(error, match=message):
        DataGroup(*args, **kwargs)


def test_items_added_later_are_not_held_to_the_rules():
    group = DataGroup(*items(100))
    group["extra"] = DataItem("extra", 1)
    assert len(group) == 101 and group._serialize()[-1]["key"] == "extra"


def test_nested_groups_serialise_level_by_level():
    third = DataGroup(deep=DataItem("deep", 3, suffix="m"))
    second = DataGroup(DataItem("middle", 2, third))
    top = DataGroup(top=DataItem("top", 1, second), sibling=DataItem("sibling", 0))
    serialized = top._serialize()
    assert [entry["key"] for entry in serialized] == ["top", "sibling"]
    middle = serialized[0]["children"]
    assert [entry["key"] for entry in middle] == ["pos0"]
    assert middle[0]["children"] == [dict(third["deep"]._serialize(), key="deep")]
    assert middle[0]["children"][0]["children"] == [] and serialized[1]["children"] == []


class Watched(DataItem):
    """An item whose every read of its own attributes is seen."""
    def __getattribute__(self, name):
        if name.startswith("_") and not name.startswith("__"):
            reads.append(name)
        return super().__getattribute__(name)


reads = []


@pytest.mark.parametrize("cls", [DataItem, Watched], ids=["plain", "own lookup"])
@pytest.mark.parametrize("in_group", [False, True], ids=["item", "entry"])
def test_an_item_is_read_in_the_order_of_its_mapping_around_its_childrens_serialisation(cls, in_group):
    # A child's own _serialize changes its parent midway: what the mapping
    # names before "children" was read before, what it names after, after.
    late = enum.Enum("Late", {"X": "late status"}).X

    class Meddling(DataItem):
        def _serialize(self):
            for name in ("_label", "_prefix", "_subgroup", "_status_message", "_explanation_label"):
                setattr(parent, name, "late")
            parent._status = late
            return super()._serialize()

    parent = cls("a", 1, DataGroup(Meddling("b", 2)), prefix="p", suffix="s", status=DataStatus.WARNING,
                 status_message="m", explanation_label="e")
    reads.clear()
    serialized = DataGroup(parent)._serialize()[0] if in_group else parent._serialize()
    assert list(serialized) == ITEM_KEYS + ["key"] * in_group
    assert [serialized[key] for key in ("label", "prefix", "status", "status_message", "explanation_label")] == \
        ["a", "p", "late status", "late", "late"]
    assert serialized["children"][0]["label"] == "b"
    if cls is Watched:
        assert [name for name in reads if name.lstrip("_") in ITEM_KEYS + ["subgroup"]] == [
            "_label", "_value", "_display_value", "_prefix", "_suffix", "_subgroup", "_status", "_status_message",
            "_explanation_label"]


def test_serialised_item_may_not_carry_a_key():
    class Keyed(DataItem):
        def _serialize(self):
            return dict(super()._serialize(), key="own")

    group = DataGroup(Keyed("x", 1))
    with pytest.raises(KeyError, match='Not allowed to have a key named "key" in the serialized DataItem'):
        group._serialize()
    assert list(group) == ["pos0"]


def keyword_group(prefix, count):
    return DataGroup(**{f"{prefix}{i}": item for i, item in enumerate(items(count, prefix))})


@pytest.mark.parametrize(
    "groups, keys",
    [(lambda: [DataGroup(*items(2)), DataGroup(*items(1))], ["pos0", "pos1", "pos2"]),
     (lambda: [keyword_group("a", 2), keyword_group("b", 1)], ["a0", "a1", "b0"]),
     (lambda: [keyword_group("a", 60), keyword_group("b", 40)], [f"a{i}" for i in range(60)] + [f"b{i}" for i in range(40)]),
     (lambda: [DataGroup(), DataGroup()], []),
     (lambda: [], [])],
)
def test_from_data_groups(groups, keys):
    given = groups()
    merged = DataGroup.from_data_groups(given)
    assert type(merged) is DataGroup and list(merged) == keys
    assert list(merged.values()) == [item for group in given for item in group.values()]


@pytest.mark.parametrize(
    "groups, error, message",
    [(lambda: [DataGroup(output_a=DataItem("a", 1)), DataGroup(output_a=DataItem("b", 2))], KeyError,
      "Key 'output_a' is already present in another DataGroup."),
     (lambda: [DataGroup(*items(1)), keyword_group("a", 1)], TypeError, "cannot be mixed"),
     (lambda: [keyword_group("a", 60), keyword_group("b", 41)], AttributeError, "maximum is 100"),
     (lambda: [DataGroup(*items(60)), DataGroup(*items(41))], AttributeError, "maximum is 100"),
     (lambda: [DataGroup(), None], AttributeError, "items")],
)
def test_from_data_groups_refusals(groups, error, message):
    given = groups()
    before = [list(group) if group is not None else None for group in given]
    with pytest.raises(error, match=message):
        DataGroup.from_data_groups(given)
    assert [list(group) if group is not None else None for group in given] == before


def test_from_data_groups_makes_the_class_it_is_called_on():
    class Results(DataGroup):
        pass

    merged = Results.from_data_groups([DataGroup(*items(1)), DataGroup(*items(1))])
    assert type(merged) is Results and list(merged) == ["pos0", "pos1"]


def test_renumbered_positional_keys_are_positional_again():
    merged = DataGroup.from_data_groups([DataGroup.from_data_groups([DataGroup(*items(2))]), DataGroup(*items(1))])
    assert list(merged) == ["pos0", "pos1", "pos2"]


def test_a_group_that_holds_itself_is_a_recursion_error_not_a_crash():
    from tessam.views import DataGroup, DataItem

    item = DataItem("b", 2)
    group = DataGroup(item)
    item._subgroup = group  # compiled bodies calling each other without end
    with pytest.raises(RecursionError):
        group._serialize()
    assert DataGroup(DataItem("a", 1))._serialize()  # and the interpreter goes on


def test_groups_combine_under_any_text_key():
    item = DataItem("a", 1)
    combined = DataGroup.from_data_groups([DataGroup(a=item), DataGroup(**{"k\ud800": item})])
    assert list(combined) == ["a", "k\ud800"]


def test_groups_serialise_and_fill_through_the_classes_of_their_members():
    class Tagged(DataItem):
        def _serialize(self):
            return dict(super()._serialize(), tag=True)

    class Logged(DataGroup):
        def __setitem__(self, key, value):
            seen.append(key)
            super().__setitem__(key, value)

    seen = []
    group = DataGroup(DataItem("a", 1, Logged(Tagged("b", 2), DataItem("c", 3))))
    serialized = group._serialize()
    assert [child.get("tag") for child in serialized[0]["children"]] == [True, None]
    assert "tag" not in serialized[0] and seen == ["pos0", "pos1"]


def replace_init(monkeypatch, made):
    def recording_init(self, *args, **kwargs):
        made.append(type(self))
    monkeypatch.setattr(DataGroup, "__init__", recording_init)
    return DataGroup


def replace_class(monkeypatch, made):
    from tessam import views

    class Recording(DataGroup):
        def __init__(self, *args, **kwargs):
            made.append(type(self))
            super().__init__(*args, **kwargs)
    monkeypatch.setattr(views, "DataGroup", Recording)
    return Recording


def replace_new(monkeypatch, made):
    class Sub(DataGroup):
        def __init__(self, *args, **kwargs):
            made.append(type(self))

    def new(cls, *args, **kwargs):
        return OrderedDict.__new__(Sub)
    monkeypatch.setattr(DataGroup, "__new__", new)
    return Sub


@pytest.mark.parametrize("replace", [replace_init, replace_class, replace_new])
def test_an_item_without_children_makes_its_group_as_the_class_stands(monkeypatch, replace):
    assert type(DataItem("a", 1).subgroup) is DataGroup
    made = []
    expected = replace(monkeypatch, made)
    item = DataItem("a", 1)
    assert type(item.subgroup) is expected and made == [expected]
    assert item._serialize()["children"] == []


def test_an_empty_subgroup_serialises_through_what_is_set_on_it():
    item = DataItem("a", 1)
    assert item._serialize()["children"] == []
    item._subgroup._serialize = lambda: ["its own"]
    assert item._serialize()["children"] == ["its own"]


@pytest.mark.parametrize("base", [list, dict, OrderedDict])
def test_an_empty_subgroup_of_an_apps_group_class_is_asked_for_its_items(monkeypatch, base):
    asked = []
    leaf = DataItem("leaf", 2)

    class Own(base):
        __slots__ = ()

        def items(self):
            asked.append(type(self))
            return [("x", leaf)]

    class Group(Own):
        __slots__ = ()
        _serialize = DataGroup._serialize

    monkeypatch.setattr(views, "DataGroup", Group)
    item = DataItem("a", 1)
    assert type(item._subgroup) is Group
    assert item._serialize()["children"] == [dict(leaf._serialize(), key="x")] and asked == [Group]


# --- Calls of DataItem, as its class stands


def replace_item_init(monkeypatch, seen):
    original = DataItem.__init__

    def recording_init(self, *args, **kwargs):
        seen.append((args, kwargs))
        original(self, *args, **kwargs)
    monkeypatch.setattr(DataItem, "__init__", recording_init)
    return DataItem


def subclass_item_init(monkeypatch, seen):
    class Recording(DataItem):
        def __init__(self, *args, **kwargs):
            seen.append((args, kwargs))
            super().__init__(*args, **kwargs)
    return Recording


@pytest.mark.parametrize("replace", [replace_item_init, subclass_item_init])
def test_an_item_is_made_through_what_stands_in_its_class(monkeypatch, replace):
    seen = []
    cls = replace(monkeypatch, seen)
    item = cls("Force", 1.25, suffix="kN", number_of_decimals=1)
    assert seen == [(("Force", 1.25), {"suffix": "kN", "number_of_decimals": 1})]
    assert type(item) is cls and item._serialize()["display_value"] == "1.2"
    monkeypatch.undo()
    seen.clear()
    assert DataItem("a", 1)._serialize()["label"] == "a" and seen == []


def test_an_item_is_made_through_a_new_assigned_to_its_class():
    # As for a Python class, a __new__ once assigned to the class cannot be
    # taken back (object's own then refuses the arguments): a process of its own.
    code = ("from tessam.views import DataItem\n"
            "seen = []\n"
            "def new(cls, *args, **kwargs):\n"
            "    seen.append((args, kwargs))\n"
            "    return object.__new__(cls)\n"
            "DataItem.__new__ = staticmethod(new)\n"
            "item = DataItem('a', 1.25, number_of_decimals=1)\n"
            "print(seen, item._serialize()['display_value'])\n")
    ran = subprocess.run([sys.executable, "-c", code], capture_output=True, text=True, check=True)
    assert ran.stdout == "[(('a', 1.25), {'number_of_decimals': 1})] 1.2\n"


@pytest.mark.parametrize(
    "make",
    [lambda: DataItem("a", 2.5, None, suffix="m", number_of_decimals=0),
     lambda: DataItem(*("a", 2.5), **{"suffix": "m", "number_of_decimals": 0}),
     lambda: DataItem(label="a", value=2.5, subgroup=None, suffix="m", number_of_decimals=0),
     lambda: functools.partial(DataItem, "a", suffix="m")(2.5, number_of_decimals=0),
     lambda: next(map(functools.partial(DataItem, suffix="m", number_of_decimals=0), ["a"], [2.5]))],
)
def test_calls_of_every_shape_make_the_same_item(make):
    assert vars(make()) == vars(DataItem("a", 2.5, suffix="m", number_of_decimals=0)) != vars(DataItem("a", 2.5))


def test_display_values_are_the_interpreters_own_formatting():
    rng = random.Random(7)
    values = [rng.uniform(-1e6, 1e6) for _ in range(200)]
    values += [rng.random() * 10.0 ** rng.randint(-20, 300) for _ in range(200)]
    values += [(2 * k + 1) / 2**7 for k in range(-40, 40)]  # exact ties at every count of decimals up to 7
    for value in values:
        for decimals in (0, 1, 2, 3, 4, 5, 6, 7, 17, 30, 100):
            assert DataItem._construct_display_value(value, decimals) == format(value, f".{decimals}f")


def test_serialised_statuses_are_the_values_of_the_members_as_they_stand(monkeypatch):
    Other = enum.Enum("Other", {"INFO": "other info"})
    group = DataGroup(*(DataItem(member.name, 1, status=member) for member in [*DataStatus, DataStatus.ERROR, Other.INFO]))
    assert [entry["status"] for entry in group._serialize()] == ["info", "success", "warning", "error", "error",
                                                                  "other info"]
    monkeypatch.setattr(DataStatus, "value", property(lambda member: member.name.lower() + "!"), raising=False)
    assert [entry["status"] for entry in group._serialize()] == ["info!", "success!", "warning!", "error!", "error!",
                                                                  "other info"]


def replace_group_init(monkeypatch, seen):
    original = DataGroup.__init__

    def recording_init(self, *args, **kwargs):
        seen.append((args, kwargs))
        original(self, *args, **kwargs)
    monkeypatch.setattr(DataGroup, "__init__", recording_init)
    return DataGroup


def subclass_group_init(monkeypatch, seen):
    class Recording(DataGroup):
        def __init__(self, *args, **kwargs):
            seen.append((args, kwargs))
            super().__init__(*args, **kwargs)
    return Recording


@pytest.mark.parametrize("replace", [replace_group_init, subclass_group_init])
@pytest.mark.parametrize("args, kwargs", [((DataItem("a", 1), DataItem("b", 2)), {}), ((), {"force": DataItem("a", 1)})])
def test_a_group_is_made_through_what_stands_in_its_class(monkeypatch, replace, args, kwargs):
    seen = []
    cls = replace(monkeypatch, seen)
    group = cls(*args, **kwargs)
    assert seen == [(args, kwargs)] and type(group) is cls
    assert [entry["key"] for entry in group._serialize()] == (["pos0", "pos1"] if args else ["force"])
    monkeypatch.undo()
    seen.clear()
    assert list(DataGroup(*args, **kwargs)) == list(group) and seen == []


@pytest.mark.parametrize(
    "make",
    [lambda a, b: DataGroup(a, b),
     lambda a, b: DataGroup(*[a, b]),
     lambda a, b: functools.partial(DataGroup, a)(b),
     lambda a, b: next(map(DataGroup, [a], [b]))],
)
def test_calls_of_every_shape_make_the_same_group(make):
    a, b = DataItem("a", 1), DataItem("b", 2)
    group = make(a, b)
    assert type(group) is DataGroup and list(group.items()) == [("pos0", a), ("pos1", b)]


@pytest.mark.parametrize("cls, args", [(DataItem, ("a", 1)), (DataGroup, (DataItem("a", 1),))])
def test_an_init_put_in_the_class_takes_part_in_a_class_call_as_the_interpreter_has_it(monkeypatch, cls, args):
    monkeypatch.setattr(cls, "__init__", lambda self, *args: 1)
    with pytest.raises(TypeError, match="should return None, not 'int'"):
        cls(*args)
    seen = []
    monkeypatch.setattr(cls, "__init__", staticmethod(lambda *args: seen.append(args)))
    made = cls(*args)
    assert seen == [args] and type(made) is cls


def test_a_patched_group_items_is_asked_for_an_items_children_too(monkeypatch):
    # An item's empty subgroup serialises through DataGroup.items like any group.
    asked = []
    monkeypatch.setattr(DataGroup, "items", lambda group: asked.append(group) or [])
    item = DataItem("a", 1)
    assert item._serialize()["children"] == []
    assert asked == [item.subgroup]
