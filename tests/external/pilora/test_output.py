"""Reading the pile program's output file: version dispatch, the dump section, parameters and result tables."""
import array
import random
import re
from io import StringIO
from pathlib import Path

import pandas as pd
import pytest

from tessam.errors import ParsingError
from tessam.external import pilora as p
from tessam.external.pilora import OutputFileParser

from tests import decimal_cases

FIXTURES = Path(__file__).parent / "fixtures"


def fixture(name, eol="\n"):
    return (FIXTURES / f"{name}.fod").read_text().replace("\n", eol)


def header(version="19.1.2", model="1 : Model = Tension Piles", main="0", eol="\n"):
    return eol.join([
        "[VERSION EXTERNALS]", f"PiloraEngine.dll={version}", "[END OF VERSION EXTERNALS]",
        "[MODEL]", model, "[END OF MODEL]",
        "[CALCULATIONTYPE]", f" {main} : Main calculationtype = ", " 0 : Sub calculationtype = ",
        "[END OF CALCULATIONTYPE]", "[END OF INPUT DATA]", "[DUMPFILE OUTPUT]", "x", "[END OF DUMPFILE OUTPUT]", ""])


def with_dump(dump, eol="\n"):
    return eol.join(["[END OF INPUT DATA]", "[DUMPFILE OUTPUT]", dump, "[END OF DUMPFILE OUTPUT]"])


@pytest.mark.parametrize(
    "version, model, main, cls",
    [
        ("17.10.3", "0 : Model = Bearing Piles", "0", p._PreliminaryBearingParserV17),
        ("17.2.0", "1 : Model = Tension Piles", "2", p._PreliminaryTensionParserV17),
        ("19\n", "1 : Model = Tension Piles", "0", p._PreliminaryTensionParserV19),  # no dot
        ("19.1.2", "1 : Model = Tension Piles", "1", p._VerificationParserV19),  # verification, any model
        ("19.3.0", "0 : Model = Bearing Piles", "1", p._VerificationParserV19),
    ],
)
def test_the_reader_is_chosen_by_version_model_and_calculation_type(version, model, main, cls):
    text = header(version.rstrip("\n"), model, main)
    reader = OutputFileParser(StringIO(text))
    assert type(reader) is cls and reader.raw_results == "x"


@pytest.mark.parametrize(
    "version, model, main, text",
    [
        ("17.0", "0 : Model = Bearing Piles", "1",
         "Parser for calculation type 'Verification' is not (yet) implemented for version v17."),
        ("19.1", "0 : Model = Bearing Piles", "0",
         "Parser for model type 'Bearing Piles', calculation type 'Preliminary Design' is not (yet)implemented for "
         "version v19."),
        ("170.1", "1 : Model = Tension Piles", "0",
         "Parser for model type '1: Tension Piles' is not (yet) implemented for version 170."),
        ("17.0", "2 : Model = Something", "0",
         "Parser for model type '2: Something' is not (yet) implemented for version 17."),
    ],
)
@pytest.mark.parametrize("eol", ["\n", "\r\n"], ids=["LF", "CRLF"])
def test_file_kinds_without_a_reader(version, model, main, text, eol):
    with pytest.raises(ParsingError) as raised:
        OutputFileParser(StringIO(header(version, model, main, eol)))
    assert str(raised.value) == text  # no CR of a CR LF line end in a model name
    if "(yet) implemented for version 1" in text:
        assert raised.value.__cause__ is None and raised.value.__suppress_context__


@pytest.mark.parametrize(
    "broken, text",
    [
        (lambda t: t.replace("[END OF VERSION EXTERNALS]", "[END OF VERSION]"),
         "Could not extract version number ([VERSION EXTERNALS]) from the output file."),
        (lambda t: t.replace("PiloraEngine.dll=19.1.2\n", "PiloraEngine.dll=19.1.2\nextra\n"),
         "Could not extract version number ([VERSION EXTERNALS]) from the output file."),
        (lambda t: t.replace("[MODEL]", "[MODELS]").replace("[CALCULATIONTYPE]", "[CALC]"),
         "Could not extract model-type ([MODEL]) from the output file."),  # the first missing one is named
        (lambda t: t.replace(" 0 : Main", "0 : Main"),
         "Could not extract calculation-type ([CALCULATIONTYPE]) from the output file."),
        (lambda t: t.replace(" 0 : Main", " 10 : Main"),
         "Could not extract calculation-type ([CALCULATIONTYPE]) from the output file."),
        (lambda t: t.replace("[END OF INPUT DATA]", "[INPUT DATA]"),
         "Could not extract output ([DUMPFILE OUTPUT]) from the output file."),
    ],
)
def test_missing_or_malformed_sections(broken, text):
    with pytest.raises(ParsingError, match="^" + re.escape(text) + "$"):
        OutputFileParser(StringIO(broken(header())))


def test_a_reader_named_directly_skips_detection_but_needs_the_dump_section():
    reader = p._PreliminaryTensionParserV17(StringIO(with_dump("dump")))
    assert reader.raw_results == "dump"
    with pytest.raises(ParsingError, match="Could not extract output"):
        p._PreliminaryTensionParserV19(StringIO("no dump"))
    with pytest.raises(AttributeError):
        OutputFileParser("not a stream")


@pytest.mark.parametrize(
    "text, raw",
    [
        ("[END OF INPUT DATA]\n[DUMPFILE]\na\nb\n[END OF DUMPFILE OUTPUT]", "a\nb"),
        ("[END OF INPUT DATA]\r\n[DUMPFILE OUTPUT]\r\na\r\n[END OF DUMPFILE]\n[END OF DUMPFILE]", "a"),
        ("[END OF INPUT DATA]\r[DUMPFILE OUTPUT]\ra\r[END OF DUMPFILE OUTPUT]", "a"),
        ("[END OF INPUT DATA]\n[X]\n[END OF INPUT DATA]\n[DUMPFILE]\n\n\n[END OF DUMPFILE]", "\n"),
    ],
)
def test_the_dump_section_without_its_enclosing_line_ends(text, raw):
    stream = StringIO(text)
    stream.seek(3)
    assert p._VerificationParserV19(stream).raw_results == raw
    assert stream.tell() == 3


def test_version_17_bearing_parameters_and_no_results():
    reader = OutputFileParser(StringIO(fixture("bearing_v17")))
    assert reader.calculation_parameters == {
        "Ksi3Used": 1.39, "Ksi4Used": 1.39, "GammaBUsed": 1.2, "GammaSUsed": 1.0, "IsKsi3Used": True}
    with pytest.raises(ParsingError, match=r"^'results' for parser of model type 'Bearing Piles', calculation type "
                                           r"'Preliminary Design'is not \(yet\) implemented for version v17\.$"):
        reader.results()


BEARING_17 = "[CALCULATION PARAMETERS BEARING PILES EC 7 ]\n{}\n[END OF CALCULATION PARAMETERS BEARING PILES EC 7]"
BEARING_19 = "[CALCULATION PARAMETERS BEARING PILES EC 7]\n{}\n[END OF CALCULATION PARAMETERS BEARING PILES EC 7]"
TENSION = "[CALCULATION PARAMETERS TENSION PILES]\n{}\n[END OF CALCULATION PARAMETERS TENSION PILES]"


@pytest.mark.parametrize(
    "cls, block, lines, expected",
    [
        (p._PreliminaryBearingParserV17, BEARING_17, ["1", "2", "3", "4", "0"], False),
        (p._PreliminaryBearingParserV17, BEARING_17, ["1", "2", "3", "4", " 1"], False),
        (p._PreliminaryBearingParserV17, BEARING_17, ["1", "2", "3", "4", "1", "1"], ValueError),
        (p._PreliminaryBearingParserV17, BEARING_17, ["1", "2", "x", "4", "1"], ValueError),
        (p._PreliminaryBearingParserV17, BEARING_19, ["1", "2", "3", "4", "1"], ParsingError),
        (p._VerificationParserV19, BEARING_19, ["a = 1", "b = 2", "c = 3", "d = 4", "e = 1.0"], False),
        (p._VerificationParserV19, BEARING_19, ["a = 1", "b = 2", "c = 3", "d = 4", "e = true"], False),
        (p._VerificationParserV19, BEARING_19, ["a = 1", "b = 2", "c = 3", "d = 4", "e = 1 = 1"], ValueError),
        (p._VerificationParserV19, BEARING_19, ["a = 1", "b = 2", "c = 3", "d = 4"], ValueError),
        (p._VerificationParserV19, BEARING_19, ["a = 1", "b = 2", "c = 3", "d = 4.5.1", "e = 1"], ValueError),
        (p._VerificationParserV19, BEARING_17, ["a = 1", "b = 2", "c = 3", "d = 4", "e = 1"], ParsingError),
        (p._PreliminaryTensionParserV17, TENSION, ["1 : a", "no separator"], ValueError),
        (p._PreliminaryTensionParserV17, TENSION, ["1 : a", "", "2 : b"], ValueError),
        (p._PreliminaryTensionParserV17, TENSION, ["1 : a : b"], ValueError),
    ],
)
def test_parameter_blocks(cls, block, lines, expected):
    reader = cls(StringIO(with_dump(block.format("\n".join(lines)))))
    if isinstance(expected, bool):
        assert list(reader.calculation_parameters.values())[-1] is expected
    else:
        with pytest.raises(expected):
            reader.calculation_parameters


def test_version_19_parameter_keys_stand_as_written_and_reads_are_fresh():
    reader = OutputFileParser(StringIO(fixture("verification_v19")))
    first = reader.calculation_parameters
    assert first == {"Xi3": 1.39, "Xi4": 1.11, " Gamma b": 1.2, "Gamma s": 1.0, "Use Xi3": True}
    second = reader.calculation_parameters
    assert second == first and second is not first
    with pytest.raises(ParsingError, match=r"^'calculation_parameters' for parser of model type 'Bearing Piles', "
                                           r"calculation type 'Preliminary Design' is not \(yet\) implemented"):
        object.__new__(p._PreliminaryBearingParserV19).calculation_parameters
    assert p._VerificationParserV17.results(None) == {} and p._VerificationParserV17.calculation_parameters.fget(None) == {}


TENSION_17 = {
    "pile_groups": [[4, 5], [3]],
    "data": {"DESIGN TENSION CAPACITY": {
        "CPT-A": {"Pile type 1": [
            {"Level": {0: -12.5, 1: -13.0}, "Rt;d": {0: 310.5, 1: 322.0}, "Status": {0: "OK", 1: "OK"}},
            {"Level": {0: -12.5}, "Rt;d": {0: 298.25}, "Status": {0: "n/a"}}]},
        "Pile type 2": [{"Level": {0: -14.0}, "Rt;d": {0: 401}, "Status": {0: "OK"}}]}},
}


@pytest.mark.parametrize("eol", ["\n", "\r\n"], ids=["LF", "CRLF"])
def test_version_17_tension_file(eol):
    reader = OutputFileParser(StringIO(fixture("tension_v17", eol)))
    assert reader.calculation_parameters == {"Gamma factor": 1.2, "Reduction": 0.9}
    assert reader.results(as_pandas=False) == TENSION_17
    frames = reader.results()
    first = frames["data"]["DESIGN TENSION CAPACITY"]["CPT-A"]["Pile type 1"][0]
    assert isinstance(first, pd.DataFrame) and list(first.columns) == ["Level", "Rt;d", "Status"]
    assert first["Level"].dtype == "float64" and frames["data"]["DESIGN TENSION CAPACITY"]["Pile type 2"][0][
        "Rt;d"].dtype == "int64"


def pile_table(group, piles, cpt=None):
    lines = ([cpt] if cpt else []) + ["P1", f"   PILE GROUP {group}", f"   {len(piles)} : Number of piles in group"]
    lines += [f"   {pile}" for pile in piles] + ["   1 : Number of data rows", "a b", "1 2", ""]
    return "\n".join(lines)


def test_pile_groups_keep_their_place_whatever_order_they_come_in():
    block = "\n".join(["[BLOCK]", pile_table(2, [7, 8]), pile_table(1, [1]), pile_table(2, [9]), "[END OF BLOCK]"])
    text = TENSION.format("1 : gamma") + "\n" + block
    results = p._PreliminaryTensionParserV17(StringIO(with_dump(text))).results(False)
    assert results["pile_groups"] == [[1], [9]]
    assert len(results["data"]["BLOCK"]["P1"]) == 3


def test_result_blocks_without_tables_and_the_parameter_block_is_no_result_block():
    text = TENSION.format("1 : gamma") + "\n[EMPTY]\n[END OF EMPTY]"
    assert p._PreliminaryTensionParserV17(StringIO(with_dump(text))).results(False) == {"pile_groups": [], "data": {}}
    # With CR line ends only, no line starts after the first: no result block is found.
    cr = with_dump("\n".join(["[BLOCK]", pile_table(1, [1]), "[END OF BLOCK]"])).replace("\n", "\r")
    assert p._PreliminaryTensionParserV17(StringIO(cr)).results(False)["data"] == {}


def test_a_cpt_that_has_the_name_of_a_pile_type_beside_it():
    block = "\n".join(["[BLOCK]", pile_table(1, [1]), pile_table(1, [1], cpt="P1"), "[END OF BLOCK]"])
    with pytest.raises(ParsingError, match="The CPT name 'P1' of result block 'BLOCK' is also the name of a pile type"):
        p._PreliminaryTensionParserV17(StringIO(with_dump(block))).results()


V19_TABLES = {
    "PILE GROUPS": {"Pile name": {0: '"Pile 1"', 1: '"Pile 2"', 2: "'Pile 3'"}, "Group": {0: 1, 1: 1, 2: 2},
                    "Rt;d": {0: 310.5, 1: 322.0, 2: 298.25}},
    "CPT RESULTS": {"CPT": {0: "CPT-A", 1: "CPT-B"}, "Level": {0: -12.5, 1: -13.0}, "Status": {0: "1", 1: "n/a"}},
}


@pytest.mark.parametrize("eol", ["\n", "\r\n"], ids=["LF", "CRLF"])
def test_version_19_tension_file(eol):
    reader = OutputFileParser(StringIO(fixture("tension_v19", eol)))
    assert type(reader) is p._PreliminaryTensionParserV19
    assert reader.calculation_parameters == {"Gamma st": 1.25, "Xi": 1.0}
    # The last table stands right before the end of the dump section, and is read too.
    assert reader.results(False) == V19_TABLES
    frames = reader.results()
    assert list(frames) == ["PILE GROUPS", "CPT RESULTS"]
    groups = frames["PILE GROUPS"]
    assert pd.api.types.is_string_dtype(groups["Pile name"])
    assert (groups["Group"].dtype, groups["Rt;d"].dtype) == ("int64", "float64")


def test_version_19_verification_tables():
    reader = OutputFileParser(StringIO(fixture("verification_v19")))
    assert reader.results(False) == {
        "RESULTS PER CPT": {"CPT name": {0: '"CPT 01"', 1: '"CPT 02"'}, "Pile tip level": {0: -15.5, 1: -16.0},
                            "Rc;cal": {0: 1234.5, 1: 1190.0}, "Count": {0: 3, 1: 4}},
        "SETTLEMENTS": {"Level": {0: -15.5, 1: -16.0}, "s1": {0: 0.012, 1: 0.001}},
    }


def table_block(name, columns, rows):
    return "\n".join([f"[{name}]", "[TABLE]", "[COLUMN INDICATION]", *columns, "[END OF COLUMN INDICATION]",
                      "[DATA]", *rows, "[END OF DATA]", "[END OF TABLE]", f"[END OF {name}]", ""])


@pytest.mark.parametrize(
    "columns, rows, expected",
    [
        (["Pile name", "Force"], ['"Pile 1" 12.5', "'it''s' 3"], ValueError),  # a quoted cell ends at its mark
        (["Pile name", "Force"], ['"Pile 1" 12.5', '"Pile 2"  -1e2'],
         {"Pile name": {0: '"Pile 1"', 1: '"Pile 2"'}, "Force": {0: 12.5, 1: -100.0}}),
        (["n"], ["1", "2", "n/a"], {"n": {0: "1", 1: "2", 2: "n/a"}}),
        (["n"], ["1", "+2", "007"], {"n": {0: 1, 1: 2, 2: 7}}),
        (["n"], ["inf", "1"], {"n": {0: float("inf"), 1: 1.0}}),
        (["n"], ["9223372036854775808"], {"n": {0: 9223372036854775808}}),
        (["a"], ['ab"c d"'], ValueError),  # two cells for one column
        (["a"], ['"open'], ValueError),  # a quote left open
    ],
)
@pytest.mark.filterwarnings("ignore:Constructing a DataFrame from a list of sequences with mismatched lengths")
def test_version_19_table_cells_and_numbers(columns, rows, expected):
    text = table_block("T", columns, rows)
    if expected is ValueError:
        with pytest.raises(ValueError):
            p._ParserV19._parse_tables(text)
    else:
        assert p._ParserV19._parse_tables(text, False) == {"T": expected}


def numbers_as_pandas_converts_them(cells, name="T"):
    """The column of a table of `cells` as the reader gives it and as pandas converts the cells; the table's name
    sets how wide the characters of the text are kept."""
    try:
        expected = pd.to_numeric(pd.Series(cells)).tolist()
    except ValueError:
        expected = cells
    text = table_block(name, ["n"], cells)
    read = p._ParserV19._parse_tables(text, False)[name]["n"]
    framed = p._ParserV19._parse_tables(text)[name]["n"].tolist()
    return expected, list(read.values()), framed


@pytest.mark.parametrize("text", [t for t in decimal_cases.TEXTS if decimal_cases.single_field(t)])
@pytest.mark.parametrize("other, name", [("1.5", "T"), ("1", "T"), ("1.5", "T\u0100"), ("1.5", "T\U0001f600")],
                         ids=["floats", "integers", "floats, 2-byte text", "floats, 4-byte text"])
def test_table_numbers_as_pandas_converts_them(text, other, name):
    expected, read, framed = numbers_as_pandas_converts_them([text, other], name)
    assert all(decimal_cases.same(e, v) for e, v in zip(expected, read)), (expected, read)
    assert all(decimal_cases.same(e, v) for e, v in zip(expected, framed)), (expected, framed)


def test_random_table_numbers_as_pandas_converts_them():
    rng = random.Random(40)
    for text in decimal_cases.random_plain_texts(rng):
        expected, read, framed = numbers_as_pandas_converts_them([text, "1.5"])
        assert all(decimal_cases.same(e, v) for e, v in zip(expected * 2, read + framed)), (text, expected, read)


def test_equal_column_names_as_pandas_has_them():
    frame = p._ParserV19._parse_tables(table_block("T", ["a", "a"], ["1 x"]))["T"]
    assert list(frame.columns) == ["a", "a"] and frame.iloc[0, 0] == 1 and frame.iloc[0, 1] == "x"
    with pytest.warns(UserWarning, match="not unique"):
        assert p._ParserV19._parse_tables(table_block("T", ["a", "a"], ["1 x"]), False) == {"T": {"a": {0: "x"}}}


def test_version_19_tables_of_a_text_without_blocks_and_of_no_text():
    assert p._ParserV19._parse_tables("no tables here") == {}
    with pytest.raises(TypeError, match="'string' has incorrect type"):
        p._ParserV19._parse_tables(b"bytes")
    with pytest.raises(TypeError):
        p._ParserV19._parse_tables(None)


class _Stream:
    def __init__(self, value):
        self.value = value

    def getvalue(self):
        return self.value


@pytest.mark.parametrize("value", [b"[MODEL]", bytearray(b"[MODEL]"), array.array("b", b"[MODEL]"), 7, None])
@pytest.mark.parametrize("parser", [OutputFileParser, p._PreliminaryTensionParserV17])
def test_a_stream_that_gives_no_text_is_refused_as_a_text_pattern_refuses_it(parser, value):
    with pytest.raises(TypeError) as searched:
        re.search("x", value)
    with pytest.raises(TypeError) as read:
        parser(_Stream(value))
    assert str(read.value) == str(searched.value)


def test_a_later_table_of_the_same_name_replaces_the_earlier_in_its_place():
    text = table_block("A", ["x"], ["1"]) + table_block("B", ["y"], ["2"]) + table_block("A", ["x"], ["3"])
    assert p._ParserV19._parse_tables(text, False) == {"A": {"x": {0: 3}}, "B": {"y": {0: 2}}}
