"""The patterns with which the output parsers find the sections of the pile program's output file."""
import re

import pytest

from tessam.external import pilora as p

EOL = r"(?:\r\n|\n|\r)"

PATTERNS = [
    ("OutputFileParser", "_VERSION_PATTERN", 0,
     r"\[VERSION EXTERNALS\](?:\r\n|\n|\r)PiloraEngine.dll=(?P<version>.*)(?:\r\n|\n|\r)\[END OF VERSION EXTERNALS\]"),
    ("OutputFileParser", "_MODEL_PATTERN", 0,
     r"\[MODEL\](?:\r\n|\n|\r)(?P<model_type>\d) : Model = (?P<model_type_name>.*)(?:\r\n|\n|\r)\[END OF MODEL\]"),
    ("OutputFileParser", "_CALCULATION_TYPE_PATTERN", 0,
     r"\[CALCULATIONTYPE\](?:\r\n|\n|\r)\s+(?P<main_calculation_type>\d) : Main calculationtype( = )?(?:\r\n|\n|\r)"
     r"\s+(?P<sub_calculation_type>\d) : Sub calculationtype( = )?(?:\r\n|\n|\r)\[END OF CALCULATIONTYPE\]"),
    ("OutputFileParser", "_OUTPUT_PATTERN", re.DOTALL,
     r"\[END OF INPUT DATA\](?:\r\n|\n|\r)\[DUMPFILE( OUTPUT)?\](?:\r\n|\n|\r)(?P<data>.*?)(?:\r\n|\n|\r)"
     r"\[END OF DUMPFILE( OUTPUT)?\]"),
    ("_ParserV19", "_DATAFRAME_PATTERN", re.DOTALL,
     r"\[(?P<name>.*?)\](?:\r\n|\n|\r)\[TABLE\](?:\r\n|\n|\r)\[COLUMN INDICATION\](?:\r\n|\n|\r)"
     r"(?P<columns>.*?)(?:\r\n|\n|\r)\[END OF COLUMN INDICATION\](?:\r\n|\n|\r)\[DATA\](?:\r\n|\n|\r)"
     r"(?P<data>.*?)(?:\r\n|\n|\r)\[END OF DATA\](?:\r\n|\n|\r)\[END OF TABLE\](?:\r\n|\n|\r)"
     r"\[END OF (?P=name)\](?:\r\n|\n|\r)"),
    ("_PreliminaryBearingParserV17", "_CALCULATION_PARAMETERS_PATTERN", re.DOTALL,
     r"\[CALCULATION PARAMETERS BEARING PILES EC 7 \](?:\r\n|\n|\r)(?P<data>.*?)(?:\r\n|\n|\r)"
     r"\[END OF CALCULATION PARAMETERS BEARING PILES EC 7\]"),
    ("_PreliminaryTensionParserV17", "_DATA_PATTERN", re.MULTILINE,
     r"(^(?P<cpt_name>(.+))(?:\r\n|\n|\r))?^(?P<pile_type>(.+))(?:\r\n|\n|\r)^\s+PILE GROUP (?P<pile_group>\d+)"
     r"(?:\r\n|\n|\r)^\s+\d+ : Number of piles in group(?:\r\n|\n|\r)^(?P<piles>(^\s+\d+(?:\r\n|\n|\r))*)"
     r"^\s+\d+ : Number of data rows(?:\r\n|\n|\r)^(?P<columns>(.+))(?:\r\n|\n|\r)"
     r"(?P<frame>(^(.+)(?:\r\n|\n|\r))+)^(?:\r\n|\n|\r)(^(?P<extra_data>(.+))(?:\r\n|\n|\r)(?:\r\n|\n|\r))?"),
    ("_PreliminaryTensionParserV17", "_CALCULATION_PARAMETERS_PATTERN", re.DOTALL,
     r"\[CALCULATION PARAMETERS TENSION PILES\](?:\r\n|\n|\r)(?P<data>.*?)(?:\r\n|\n|\r)"
     r"\[END OF CALCULATION PARAMETERS TENSION PILES\]"),
    ("_VerificationParserV19", "_CALCULATION_PARAMETERS_PATTERN", re.DOTALL,
     r"\[CALCULATION PARAMETERS BEARING PILES EC 7\](?:\r\n|\n|\r)(?P<data>.*?)(?:\r\n|\n|\r)"
     r"\[END OF CALCULATION PARAMETERS BEARING PILES EC 7\]"),
]


@pytest.mark.parametrize("owner, name, flags, text", PATTERNS, ids=[f"{o}.{n}" for o, n, _, _ in PATTERNS])
def test_pattern_text_and_flags(owner, name, flags, text):
    pattern = vars(getattr(p, owner))[name]
    assert isinstance(pattern, re.Pattern)
    assert pattern.pattern == text
    assert pattern.flags == flags | re.UNICODE


def test_results_pattern_repeats_the_data_pattern():
    cls = p._PreliminaryTensionParserV17
    assert cls._RESULTS_PATTERN.pattern == (
        r"^\[(?P<name>.+)\](?:\r\n|\n|\r)(?P<data>(" + cls._DATA_PATTERN.pattern + r")+)^\[END OF (?P=name)\]")
    assert cls._RESULTS_PATTERN.flags == re.MULTILINE | re.UNICODE
    assert p._PreliminaryTensionParserV19._RESULTS_PATTERN is cls._RESULTS_PATTERN


@pytest.mark.parametrize("eol", ["\n", "\r\n", "\r"], ids=["LF", "CRLF", "CR"])
def test_header_sections_are_found_with_every_line_end(eol):
    text = eol.join([
        "[VERSION EXTERNALS]", "PiloraEngine.dll=19.1.2", "[END OF VERSION EXTERNALS]",
        "[MODEL]", "1 : Model = Tension piles (EC7-NL)", "[END OF MODEL]",
        "[CALCULATIONTYPE]", "    0 : Main calculationtype = ", "    2 : Sub calculationtype", "[END OF CALCULATIONTYPE]",
        "[END OF INPUT DATA]", "[DUMPFILE OUTPUT]", "line one", "line two", "[END OF DUMPFILE OUTPUT]",
    ])
    parser = p.OutputFileParser
    version = parser._VERSION_PATTERN.search(text).group("version")
    assert version.split(".")[0] == "19"
    # With CR LF line ends the group keeps the CR, which "." matches.
    assert version.rstrip("\r") == "19.1.2"
    model = parser._MODEL_PATTERN.search(text)
    assert model.group("model_type") == "1" and model.group("model_type_name").rstrip("\r") == "Tension piles (EC7-NL)"
    kind = parser._CALCULATION_TYPE_PATTERN.search(text)
    assert (kind.group("main_calculation_type"), kind.group("sub_calculation_type")) == ("0", "2")
    assert parser._OUTPUT_PATTERN.search(text).group("data") == eol.join(["line one", "line two"])


def test_version_section_must_hold_the_kernel_line_alone():
    text = "[VERSION EXTERNALS]\nPiloraEngine.dll=17.2.0\nOther.dll=1.0\n[END OF VERSION EXTERNALS]"
    assert p.OutputFileParser._VERSION_PATTERN.search(text) is None
    # The dot before "dll" is a wildcard.
    assert p.OutputFileParser._VERSION_PATTERN.search(
        "[VERSION EXTERNALS]\nPiloraEngine_dll=17.2.0\n[END OF VERSION EXTERNALS]").group("version") == "17.2.0"


def test_dump_block_without_output_suffix_and_only_after_the_input_data():
    pattern = p.OutputFileParser._OUTPUT_PATTERN
    assert pattern.search("[END OF INPUT DATA]\n[DUMPFILE]\nx\ny\n[END OF DUMPFILE]").group("data") == "x\ny"
    assert pattern.search("[DUMPFILE OUTPUT]\nx\n[END OF DUMPFILE OUTPUT]") is None


def test_calculation_parameter_tags_differ_in_one_blank_between_versions():
    v17 = p._PreliminaryBearingParserV17._CALCULATION_PARAMETERS_PATTERN
    v19 = p._VerificationParserV19._CALCULATION_PARAMETERS_PATTERN
    with_blank = "[CALCULATION PARAMETERS BEARING PILES EC 7 ]\n1.1\n[END OF CALCULATION PARAMETERS BEARING PILES EC 7]"
    without = "[CALCULATION PARAMETERS BEARING PILES EC 7]\nKsi3 = 1.1\n[END OF CALCULATION PARAMETERS BEARING PILES EC 7]"
    assert v17.search(with_blank).group("data") == "1.1" and v17.search(without) is None
    assert v19.search(without).group("data") == "Ksi3 = 1.1" and v19.search(with_blank) is None


TABLE = """[PILE RESULTS]
[TABLE]
[COLUMN INDICATION]
Level
"Pile name"
[END OF COLUMN INDICATION]
[DATA]
-1.00 "P 1"
-2.00 "P 2"
[END OF DATA]
[END OF TABLE]
[END OF PILE RESULTS]
"""


def test_dataframe_pattern_finds_named_tables():
    matches = list(p._ParserV19._DATAFRAME_PATTERN.finditer(TABLE + TABLE.replace("PILE RESULTS", "OTHER")))
    assert [m.group("name") for m in matches] == ["PILE RESULTS", "OTHER"]
    assert matches[0].group("columns").splitlines() == ["Level", '"Pile name"']
    assert matches[0].group("data").splitlines() == ['-1.00 "P 1"', '-2.00 "P 2"']
    # The closing tag must name the same section.
    assert p._ParserV19._DATAFRAME_PATTERN.search(TABLE.replace("[END OF PILE RESULTS]", "[END OF X]")) is None


BLOCK = """CPT 01
Pile type A
   PILE GROUP 2
   2 : Number of piles in group
   1
   3
   2 : Number of data rows
Level Rd
-10.0 100.0
-11.0 120.0

Extra line

"""


def test_result_sections_and_their_blocks():
    tension = p._PreliminaryTensionParserV17
    text = "[DESIGN RESULTS]\n" + BLOCK + "[END OF DESIGN RESULTS]\n"
    section = tension._RESULTS_PATTERN.search(text)
    assert section.group("name") == "DESIGN RESULTS"
    block = tension._DATA_PATTERN.search(section.group("data"))
    assert block.group("cpt_name") == "CPT 01" and block.group("pile_type") == "Pile type A"
    assert block.group("pile_group") == "2"
    assert block.group("piles").split() == ["1", "3"]
    assert block.group("columns") == "Level Rd"
    assert block.group("frame").splitlines() == ["-10.0 100.0", "-11.0 120.0"]
    assert block.group("extra_data") == "Extra line"
    # With CR line ends only "^" never follows a line end: no section is found.
    assert tension._RESULTS_PATTERN.search(text.replace("\n", "\r")) is None


def test_tension_parameter_block():
    text = "[CALCULATION PARAMETERS TENSION PILES]\nXi3 : 1.2\nXi4 : 1.1\n[END OF CALCULATION PARAMETERS TENSION PILES]"
    data = p._PreliminaryTensionParserV17._CALCULATION_PARAMETERS_PATTERN.search(text).group("data")
    assert data.splitlines() == ["Xi3 : 1.2", "Xi4 : 1.1"]
