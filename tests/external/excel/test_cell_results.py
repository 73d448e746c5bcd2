"""A run's results on the output cells: every entry against every cell through the cell's `equals`, in that order,
whether the job finds the matches by an index (cells of the spreadsheet module) or by the scan (an app's cells)."""
import io

import pytest

from tessam.external.excel import Excel
from tessam.external.spreadsheet import DirectOutputCell, NamedOutputCell
from tests.growth import LINEAR_BOUND, growth

NAN = float("nan")


def scanned(cells, entries):
    """The rules as written, over twin cells."""
    for entry in entries:
        for cell in cells:
            if cell.equals(entry):
                cell.result = entry["value"]


class Entry(dict):
    """A result entry of a dict type of the app's own."""


COMPARED = []


class Text(str):
    """A text of the app's own type, compared as a str is, each comparison noted."""

    def __eq__(self, other):
        COMPARED.append((str(self), other))
        return str.__eq__(self, other)

    __hash__ = str.__hash__


def named(name):
    """A named output cell whose name the app set to any value."""
    cell = NamedOutputCell("")
    cell.name = name
    return cell


def fill(cells, entries, kind):
    job = Excel(io.BytesIO(), **{f"{kind}_output_cells": cells})
    job._fill_output_cells(**{f"{kind}_cell_results": entries})


NAMED = [
    # duplicates, several entries for one cell (the last wins), an entry that no cell has
    (("a", "b", "a", "c"), [{"name": "a", "value": 1}, {"name": "z", "value": 2}, {"name": "c", "value": 3},
                            {"name": "c", "value": 4}, {"name": "a", "value": 5, "more": 0}]),
    # values equal across types, None, one NaN object (equal to itself only)
    ((1, 1.0, True, None, NAN, "1", 0), [{"name": 1.0, "value": "one"}, {"name": None, "value": "none"},
                                         {"name": NAN, "value": "same nan"}, {"name": float("nan"), "value": "other"},
                                         {"name": "1", "value": "text"}, {"name": False, "value": "false"}]),
    # entries that are no dict or lack the name, a dict of the app's type, an app's text, a key of no text
    (("a", "b", "c"), [None, ["name", "a"], {"value": 5}, Entry(name="b", value=6), {"name": Text("a"), "value": 7},
                       {1: 2, "name": "c", "value": 8}, {"name": "b", "value": 9}]),
    # cell names of an app's type: nothing to index
    ((Text("a"), "a", ("a",)), [{"name": "a", "value": 1}, {"name": ("a",), "value": 2}]),
]

DIRECT = [
    ((("S", "B", 3), ("S", "B", 3), ("S", "B", 3.0), ("T", "B", 3), ("S", "C", 1), ("S", "C", True)),
     [{"sheet_name": "S", "column": "B", "row": 3, "value": "b3"}, {"sheet_name": "S", "column": "C", "row": 1.0,
                                                                      "value": "c1"},
      {"sheet_name": "S", "column": "B", "value": "no row"}, {"sheet_name": "S", "column": "B", "row": "3", "value": 0},
      {"sheet_name": "T", "column": "B", "row": 3, "value": "t"}, Entry(sheet_name="S", column="C", row=1, value="e"),
      {"sheet_name": Text("S"), "column": "B", "row": 3, "value": "last"}]),
]


@pytest.mark.parametrize("names, entries", NAMED)
def test_named_cells_get_the_values_the_scan_gives(names, entries):
    cells, twins = [named(name) for name in names], [named(name) for name in names]
    fill(cells, entries, "named")
    compared = COMPARED[:]
    COMPARED.clear()
    scanned(twins, entries)
    assert [cell.result for cell in cells] == [cell.result for cell in twins]
    assert compared == COMPARED
    COMPARED.clear()
    assert any(cell.result is not None for cell in cells)


@pytest.mark.parametrize("signatures, entries", DIRECT)
def test_direct_cells_get_the_values_the_scan_gives(signatures, entries):
    cells, twins = ([DirectOutputCell(*signature) for signature in signatures] for _ in range(2))
    fill(cells, entries, "direct")
    compared = COMPARED[:]
    COMPARED.clear()
    scanned(twins, entries)
    assert compared == COMPARED and len(compared) == 6
    COMPARED.clear()
    assert [cell.result for cell in cells] == [cell.result for cell in twins] == [
        "last", "last", "last", "t", "e", "e"]


def test_a_matching_entry_without_value_stops_the_fill_where_the_scan_stops():
    cells = [NamedOutputCell("a"), NamedOutputCell("b"), NamedOutputCell("b")]
    with pytest.raises(KeyError, match="value"):
        fill(cells, [{"name": "a", "value": 1}, {"name": "z"}, {"name": "b"}, {"name": "a", "value": 2}], "named")
    assert [cell.result for cell in cells] == [1, None, None]


def test_a_cell_without_its_name_fails_where_the_scan_meets_it():
    class Bare(NamedOutputCell):
        def __init__(self):
            pass

    cells = [NamedOutputCell("a"), Bare()]
    with pytest.raises(AttributeError, match="name"):
        fill(cells, [{"name": "a", "value": 1}], "named")
    assert cells[0].result == 1


def logged_cells(calls):
    class Logged(NamedOutputCell):
        def equals(self, result):
            calls.append((self.name, result.get("name")))
            return super().equals(result)
    return Logged


def test_an_apps_equals_sees_every_call_of_the_scan_in_order():
    calls = []
    logged = logged_cells(calls)
    cells = [NamedOutputCell("a"), logged("b"), NamedOutputCell("b"), logged("a")]
    entries = [{"value": 0}, {"name": "a", "value": 1}, {"name": "b", "value": 2}, {"name": "a", "value": 3}]
    fill(cells, entries, "named")
    assert calls == [(name, entry.get("name")) for entry in entries for name in ("b", "a")]
    assert [cell.result for cell in cells] == [3, 2, 2, 3]


@pytest.mark.parametrize("own", [False, True])
def test_a_patched_or_an_instances_own_equals_is_called_as_the_scan_calls_it(monkeypatch, own):
    calls, original = [], NamedOutputCell.equals
    cells = [NamedOutputCell("a"), NamedOutputCell("b")]
    if own:
        cells[1].equals = lambda result: calls.append(("own", result["name"])) or True
    else:
        monkeypatch.setattr(NamedOutputCell, "equals",
                            lambda self, result: calls.append((self.name, result["name"])) or original(self, result))
    fill(cells, [{"name": "a", "value": 1}, {"name": "b", "value": 2}], "named")
    if own:
        assert calls == [("own", "a"), ("own", "b")] and [cell.result for cell in cells] == [1, 2]
    else:
        assert calls == [("a", "a"), ("b", "a"), ("a", "b"), ("b", "b")] and [cell.result for cell in cells] == [1, 2]


def test_what_a_store_runs_is_seen_by_the_rest_of_the_fill():
    # An app's result setter and an old result's finaliser both rename a later cell.
    class Renaming(NamedOutputCell):
        @property
        def result(self):
            return self._result

        @result.setter
        def result(self, value):
            self._result = value
            later.name = "x"

    class Renames:
        def __del__(self):
            last.name = "y"

    later, last = NamedOutputCell("b"), NamedOutputCell("b")
    entries = [{"name": "a", "value": 1}, {"name": "b", "value": 2}, {"name": "x", "value": 3}]
    fill([Renaming("a"), later], entries, "named")
    assert later.result == 3
    first = NamedOutputCell("a")
    first.result = Renames()
    cells = [first, NamedOutputCell("a"), last]
    fill(cells, [{"name": "a", "value": 1}, {"name": "b", "value": 2}, {"name": "y", "value": 3}], "named")
    assert [cell.result for cell in cells] == [1, 1, 3]


def test_filling_the_spreadsheet_modules_cells_grows_linearly():
    def make(count):
        named = [NamedOutputCell(f"n{i}") for i in range(count)]
        direct = [DirectOutputCell("S", "B", i) for i in range(count)]
        job = Excel(io.BytesIO(), named_output_cells=named, direct_output_cells=direct)
        return job, [{"name": f"n{i}", "value": i} for i in range(count)], [
            {"sheet_name": "S", "column": "B", "row": i, "value": i} for i in range(count)]

    def read(made):
        job, named, direct = made
        job._fill_output_cells(named, direct)

    assert growth(read, make, 200) < LINEAR_BOUND
