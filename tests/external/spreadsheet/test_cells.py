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
