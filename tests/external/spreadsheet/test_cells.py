import gc
import sys

import pytest

from tessam.external.spreadsheet import DirectInputCell, DirectOutputCell, NamedInputCell, NamedOutputCell


@pytest.mark.parametrize("cell, new, old", [
    (NamedInputCell("rate", 1.5), {"name": "rate", "value": 1.5}, {"name": "rate", "value": "1.5"}),
    (NamedInputCell("flag", True), {"name": "flag", "value": True}, {"name": "flag", "value": "True"}),
    (DirectInputCell("Sheet1", "B", 3, 7), {"sheet_name": "Sheet1", "column": "B", "row": 3, "value": 7},
     {"sheet_name": "Sheet1", "column": "B", "row": 3, "value": "7"}),
])
def test_input_cells_give_their_value_as_text_only_to_an_older_worker(cell, new, old):
    assert cell.serialize(False) == cell.serialize() == new
    assert cell.serialize(True) == old


@pytest.mark.parametrize("cell, entry, own", [
    (NamedOutputCell("total"), {"name": "total", "value": 3}, True),
    (NamedOutputCell("total"), {"name": "other", "value": 3}, False),
    (NamedOutputCell("total"), {"value": 3}, False),
    (NamedOutputCell("total"), ["total"], False),
    (DirectOutputCell("Sheet1", "B", 3), {"sheet_name": "Sheet1", "column": "B", "row": 3, "value": 1}, True),
    (DirectOutputCell("Sheet1", "B", 3), {"sheet_name": "Sheet1", "column": "B", "row": 4, "value": 1}, False),
    (DirectOutputCell("Sheet1", "B", 3), {"sheet_name": "Sheet2", "column": "B", "row": 3, "value": 1}, False),
    (DirectOutputCell("Sheet1", "B", 3), {"column": "B", "row": 3}, False),
])
def test_output_cells_recognise_their_own_entry(cell, entry, own):
    assert bool(cell.equals(entry)) is own


def test_output_cells_serialise_their_address_and_hold_a_writable_result():
    named, direct = NamedOutputCell("total"), DirectOutputCell("Sheet1", "C", 2)
    assert named.serialize() == {"name": "total"}
    assert direct.serialize() == {"sheet_name": "Sheet1", "column": "C", "row": 2}
    assert named.result is None and direct.result is None
    named.result, direct.result = 4.5, "x"
    assert (named.result, direct.result) == (4.5, "x")
    assert (direct.sheet_name, direct.column, direct.row, named.name) == ("Sheet1", "C", 2, "total")


@pytest.mark.parametrize("make", [lambda: NamedOutputCell(1), lambda: DirectInputCell("S", 2, 1, 0),
                                  lambda: NamedInputCell(b"x", 1)])
def test_names_must_be_text(make):
    with pytest.raises(TypeError, match="incorrect type"):
        make()


# --- The class call, the attributes an app may replace, and the entries, each as plain classes give them.

CELL_CALLS = [
    (NamedInputCell, ("rate", 1.5), {}), (NamedInputCell, (), {"value": 2, "name": "rate"}),
    (NamedInputCell, ("rate",), {}), (NamedInputCell, ("rate", 1, 2), {}), (NamedInputCell, (1, 2), {}),
    (DirectInputCell, ("Sheet1", "B", 3, 7), {}), (DirectInputCell, ("Sheet1",), {"column": "B", "row": 3, "value": 7}),
    (DirectInputCell, ("Sheet1", "B", 3), {}), (NamedOutputCell, ("total",), {}), (NamedOutputCell, (), {"nom": "x"}),
    (DirectOutputCell, ("Sheet1", "C", 2), {}), (DirectOutputCell, ("Sheet1", "C", 2, 1), {}),
]


def made_or_refused(call):
    try:
        made = call()
    except TypeError as error:
        return (TypeError, str(error))
    return (type(made), vars(made))


@pytest.mark.parametrize("cls, args, kwargs", CELL_CALLS)
def test_cells_are_made_as_the_class_call_makes_them(cls, args, kwargs):
    made = made_or_refused(lambda: cls(*args, **kwargs))
    assert made == made_or_refused(lambda: type.__call__(cls, *args, **kwargs))
    assert made == made_or_refused(lambda: next(map(lambda pair: cls(*pair[0], **pair[1]), [(args, kwargs)])))


def test_a_subclass_and_a_replaced_constructor_make_their_cells(monkeypatch):
    class Labelled(NamedInputCell):
        def __init__(self, name, value):
            super().__init__(name.upper(), value)
            self.label = "labelled"

    assert vars(Labelled("rate", 1.5)) == {"name": "RATE", "value": 1.5, "label": "labelled"}

    def replaced(self, name, value):
        self.name, self.value = name, ("replaced", value)

    monkeypatch.setattr(NamedInputCell, "__init__", replaced)
    assert NamedInputCell("rate", 1).serialize() == {"name": "rate", "value": ("replaced", 1)}
    monkeypatch.undo()

    def made_elsewhere(cls, *args):
        made = object.__new__(cls)
        made.origin = "new"
        return made

    class Elsewhere(DirectOutputCell):
        __new__ = made_elsewhere

    assert vars(Elsewhere("Sheet1", "C", 2)) == {"origin": "new", "sheet_name": "Sheet1", "column": "C", "row": 2,
                                                 "_result": None}


class Doubled(DirectInputCell):
    @property
    def value(self):
        return self.__dict__["stored"] * 2

    @value.setter
    def value(self, value):
        self.__dict__["stored"] = value


class Renamed(NamedOutputCell):
    name = property(lambda self: "renamed", lambda self, value: None)


@pytest.mark.parametrize("make, entry", [
    (lambda: Doubled("Sheet1", "B", 3, 7), {"sheet_name": "Sheet1", "column": "B", "row": 3, "value": 14}),
    (lambda: Renamed("total"), {"name": "renamed"}),
    (lambda: vars(NamedInputCell("rate", 1.5)) and NamedInputCell("rate", 1.5), {"name": "rate", "value": 1.5}),
], ids=["a property of a subclass", "a property over the name", "a plain cell"])
def test_a_cell_serialises_what_its_attributes_give(make, entry):
    cell = make()
    for _ in range(2):  # the second time through the places the first one found
        assert cell.serialize() == entry
    vars(cell)  # the attributes move into a dict of the cell's own
    assert cell.serialize() == entry


def test_a_cell_whose_class_gains_a_property_serialises_through_it():
    class Fresh(DirectOutputCell):
        pass

    cell = Fresh("Sheet1", "C", 2)
    assert cell.serialize() == {"sheet_name": "Sheet1", "column": "C", "row": 2}
    Fresh.column = property(lambda self: "Z")
    assert cell.serialize() == {"sheet_name": "Sheet1", "column": "Z", "row": 2}
    del Fresh.column
    assert cell.serialize() == {"sheet_name": "Sheet1", "column": "C", "row": 2}


def test_an_input_cell_asks_its_flag_after_its_address_and_before_its_value():
    cell = DirectInputCell("Sheet1", "B", 3, 7)

    class Flag:
        def __bool__(self):
            cell.sheet_name, cell.value = "Sheet2", 8
            return True

    # As the entry's display reads them: the address, then the flag's truth, then the value.
    assert cell.serialize(Flag()) == {"sheet_name": "Sheet1", "column": "B", "row": 3, "value": "8"}
    assert cell.serialize(0) == {"sheet_name": "Sheet2", "column": "B", "row": 3, "value": 8}


@pytest.mark.parametrize("cell, display", [
    (NamedInputCell("rate", 1.5), {"name": "rate", "value": 1.5}),
    (NamedInputCell("rate", [1.5]), {"name": "rate", "value": [1.5]}),
    (DirectInputCell("Sheet1", "B", 3, {"a": 1}), {"sheet_name": "Sheet1", "column": "B", "row": 3, "value": {"a": 1}}),
    (DirectOutputCell("Sheet1", "C", 2), {"sheet_name": "Sheet1", "column": "C", "row": 2}),
    (NamedOutputCell("total"), {"name": "total"}),
])
def test_entries_are_the_dicts_their_displays_make(cell, display):
    entry = cell.serialize()
    assert entry == display and list(entry) == list(display)
    assert sys.getsizeof(entry) == sys.getsizeof(display)
    assert gc.is_tracked(entry) is gc.is_tracked(display)
