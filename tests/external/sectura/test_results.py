"""The two readers of the section-check result XML: every check per section and extreme, the stream rules, hostile files."""
import copy
import io
import pickle
import math
import random
import sys
import tracemalloc
import xml.etree.ElementTree as ET

import pytest

from tessam.errors import ParsingError
from tessam.external.sectura import sectura

from testkit.reference import sectura_results as plain_reader
from testkit.samples.sectura_result_files import base, check, document, extreme, full_expected, full_extreme, section
from tests import decimal_cases
from tests.deep_xml import nested, shape
from tests.growth import LINEAR_BOUND, growth

CHECKS = plain_reader.CHECKS
TREE_CHECKS = ("capacity", "shear", "crack_width", "detailing", "stress_limitation", "fatigue")
Reader = sectura.SecturaOutputFileParser


def same(left, right):
    """Equal, with not-a-number equal to itself and -0.0 told apart from 0.0."""
    if isinstance(left, float) and isinstance(right, float):
        return (math.isnan(left) and math.isnan(right)) or (left == right and math.copysign(1, left) ==
                                                             math.copysign(1, right))
    if isinstance(left, dict) and isinstance(right, dict):
        return list(left) == list(right) and all(same(left[k], right[k]) for k in left)
    if isinstance(left, list) and isinstance(right, list):
        return len(left) == len(right) and all(same(a, b) for a, b in zip(left, right))
    return type(left) is type(right) and left == right


def utf16(text):
    return io.BytesIO(text.encode("utf-16"))


def streamed(text):
    """{section id: {check: list}} from the streaming reader, each section read inside the walk."""
    return {s.id_: {name: getattr(s, name)() for name in (*CHECKS, "extremes")}
            for s in Reader(utf16(text)).section_results()}


def one_section(*extremes):
    return document(section(1, *extremes))


def outcome(call):
    try:
        return call()
    except Exception as error:  # noqa: BLE001 - the kind is what is compared
        return type(error)


def every_reading(text, name):
    """What the streaming reader, the whole-tree parser and the plain rules give for one check of section 1."""
    readings = [outcome(lambda: getattr(Reader(utf16(text)).section_result(1), name)())]
    parser = sectura.OutputFileParser(utf16(text))
    if name in TREE_CHECKS:
        readings.append(outcome(lambda: getattr(parser, f"{name}_results")(1)))
    readings.append(outcome(lambda: getattr(Reader.SectionResult(1, parser._section_element(1)), name)()))
    root = ET.fromstring(text.encode("utf-16"))
    readings.append(outcome(lambda: plain_reader.check_results(root.find(plain_reader.SECTION), name)))
    return readings


FULL = document(
    section(1, full_extreme(1), full_extreme(2, name="E2"), extreme(name="E3")),
    section(2, extreme(check("Shear", base(**dict(zip(plain_reader.SHEAR_KEYS, "1234567")), Result="Not OK")))),
    section(3),
)


def test_every_check_of_every_kind_by_section_and_extreme():
    expected = {1: {name: [full_expected(1)[name], full_expected(2)[name], None] for name in CHECKS},
                2: {name: [None] for name in CHECKS},
                3: {name: [] for name in CHECKS}}
    expected[2]["shear"] = [{"Ved": 1.0, "Vrd": 2.0, "Vrdc": 3.0, "Vrdmax": 4.0, "Vrdr": 5.0, "Vrds": 6.0,
                             "CheckValue": 7.0, "Result": "Not OK"}]
    for results in expected.values():
        results["extremes"] = [dict(zip(CHECKS, entries)) for entries in zip(*(results[n] for n in CHECKS))]
    assert streamed(FULL) == expected
    parser = sectura.OutputFileParser(utf16(FULL))
    assert parser.section_ids == [1, 2, 3]
    for section_id, results in expected.items():
        for name in TREE_CHECKS:
            assert getattr(parser, f"{name}_results")(section_id) == results[name]
    assert plain_reader.read_all(utf16(FULL)) == [(i, r["extremes"]) for i, r in expected.items()]
    assert list(expected[1]["extremes"][0]) == list(CHECKS)
    assert list(expected[1]["capacity"][0]) == ["Fu", "Fu1", "Fu2", "CheckValue", "Result"]


def shear_values(**changes):
    values = dict(zip(plain_reader.SHEAR_KEYS, ("1", "2", "3", "4", "5", "6", "0.5")), Result="OK")
    values.update(changes)
    return [(k, v) for k, v in values.items() if v != "drop"]


def shear_base(**changes):
    return base(*shear_values(**changes))


def at(forces, **changes):
    """A shear check of a fatigue check, at these internal forces (below a group of its own)."""
    return base(("Check", "Shear"), ("InternalForces", forces), *shear_values(**changes))


SHEAR_ENTRY = {"Ved": 1.0, "Vrd": 2.0, "Vrdc": 3.0, "Vrdmax": 4.0, "Vrdr": 5.0, "Vrds": 6.0, "CheckValue": 0.5,
               "Result": "OK"}
FATIGUE = base(Check="Fatigue", InternalForceMax={"N": "100", "Qy": "1", "Mz": ""},
               InternalForceMin={"N": "50", "Qy": "1", "Mz": ""}, CheckValue="0.8", DecissionMethod="M",
               Result="OK")
MAX = {"N": "100", "Qy": "1", "Mz": ""}
MIN = {"N": "50", "Qy": "1", "Mz": ""}


def stress(check_text, rule, stress_text, value="0.2"):
    parts = [("Check", check_text)] if check_text is not None else []
    parts += [("TypeCheck", rule)] if rule is not None else []
    return base(*parts, Stress=stress_text, CheckValue=value, Result="R")


def rules_entry(**rules):
    return {r: rules.get(r) for r in plain_reader.RULES}


CASES = [
    # presence and the location path
    ("capacity", extreme(check(" Capacity", base(CheckValue="1", Result="OK"))), [None]),
    ("capacity", extreme(check("capacity", base(CheckValue="1", Result="OK"))), [None]),
    ("shear", extreme(check("Shear", "<ConcreteCheckResultBase/>")), [None]),
    ("shear", extreme("<Deep><Deeper>" + check("Shear", shear_base()) + "</Deeper></Deep>"), [SHEAR_ENTRY]),
    ("shear", "<ConcreteExtremeResult><ResultType>Shear</ResultType><CheckResults>" + shear_base()
     + "</CheckResults></ConcreteExtremeResult>", [None]),
    ("shear", extreme(check("Sh<b>ea</b>r", shear_base())), [SHEAR_ENTRY]),
    ("torsion", extreme(check("Torsion", "<Other/>"), check("Torsion", base(
        Ted="1", Trdc="2", Trdmax="3", Trds="4", Trd="5", CheckValue="6", Result="OK"))),
     [{"Ted": 1.0, "Trdc": 2.0, "Trdmax": 3.0, "Trds": 4.0, "Trd": 5.0, "CheckValue": 6.0, "Result": "OK"}]),
    ("capacity", extreme(check("Capacity", base(CheckValue="1", Result="OK"))) + extreme()
     + extreme(check("Capacity", base(Fu={}, CheckValue="2", Result="OK"))),
     [{"Fu": None, "Fu1": None, "Fu2": None, "CheckValue": 1.0, "Result": "OK"}, None,
      {"Fu": None, "Fu1": None, "Fu2": None, "CheckValue": 2.0, "Result": "OK"}]),
    ("capacity", extreme(check("Capacity", base(("Fu", {"N": "1", "Qy": "2", "Qz": "3", "Mx": "4", "My": "5",
                                                        "Mz": "6", "Extra": "7"}), ("CheckValue", "nan"),
                                                ("Result", " not ok ")))),
     [{"Fu": {"N": 1.0, "Qy": 2.0, "Qz": 3.0, "Mx": 4.0, "My": 5.0, "Mz": 6.0, "Extra": 7.0}, "Fu1": None,
       "Fu2": None, "CheckValue": math.nan, "Result": " not ok "}]),
    ("capacity", extreme(check("Capacity", base(CheckValue=" 1.5E+02 ", Result=None).replace(
        "<ConcreteCheckResultBase>", "<ConcreteCheckResultBase><Fu><N>1</N><My>2</My><N>3</N></Fu>"))),
     [{"Fu": {"N": 3.0, "My": 2.0}, "Fu1": None, "Fu2": None, "CheckValue": 150.0, "Result": None}]),
    # required values
    ("shear", extreme(check("Shear", shear_base(Vrdr="drop"))), AttributeError),
    ("shear", extreme(check("Shear", shear_base(Vrdr=None))), TypeError),
    ("shear", extreme(check("Shear", shear_base(Vrdr="abc"))), ValueError),
    ("shear", extreme(check("Shear", shear_base(Result="drop"))), AttributeError),
    ("capacity", extreme(check("Capacity", base(Fu={"N": None}, CheckValue="1", Result="OK"))), TypeError),
    ("interaction", extreme(check("Interaction", base(Ned="1"))), AttributeError),
    # crack width
    ("crack_width", extreme(check("CrackWidth", base(Check="CrackWidthShort", N="1", My="2", Mz="3", W="4",
                                                     Wlim="5", CheckValue="6", Result="OK"))),
     [{"short": {"N": 1.0, "My": 2.0, "Mz": 3.0, "W": 4.0, "Wlim": 5.0, "CheckValue": 6.0, "Result": "OK"},
       "long": None}]),
    ("crack_width", extreme(check("CrackWidth"), check("CrackWidth", base(Check="CrackWidthLong"))), [None]),
    ("crack_width", extreme(check("CrackWidth", base(Check="Other"))), [{"short": None, "long": None}]),
    ("crack_width", extreme(check("CrackWidth", base(Check="CrackWidthShort", N="1"))), AttributeError),
    # detailing
    ("detailing", extreme(check("Detailing", base(CheckValue="1", CheckValueLongReinf="0.5", Result="OK"))),
     [{"longitudinal": 0.5, "shear": None, "CheckValue": 1.0, "CheckValueLongReinf": 0.5,
       "CheckValueShearReinf": None, "Result": "OK"}]),
    ("detailing", extreme(check("Detailing", base(CheckValueLongReinf="0.5", Result="OK"))), AttributeError),
    ("detailing", extreme(check("Detailing", base(CheckValue="1", CheckValueShearReinf=None, Result="OK"))),
     TypeError),
    # stress limitation
    ("stress_limitation", extreme(check("StressLimitation", stress("StressLimitationShort",
                                                                   "Check_7_2_2_Concrete_fck", "nan"))),
     [{"short": {"Check_7_2_2_Concrete_fck": None}, "long": None,
       **rules_entry(Check_7_2_2_Concrete_fck={"short": {"Stress": None, "CheckValue": 0.2, "Result": "R"}})}]),
    ("stress_limitation", extreme(check("StressLimitation", stress("StressLimitationLong",
                                                                   "Check_5_10_2_1_1_Tendons", "3"))),
     [{"short": None, "long": {"Check_5_10_2_1_1_Tendons": 3.0},
       **rules_entry(Check_5_10_2_1_1_Tendons={"long": {"Stress": 3.0, "CheckValue": 0.2, "Result": "R"}})}]),
    ("stress_limitation", extreme(check("StressLimitation", stress("StressLimitationShort", None, "1"))),
     [{"short": None, "long": None, **rules_entry()}]),
    ("stress_limitation", extreme(check("StressLimitation", stress("StressLimitationShort", "Own", "2"))),
     [{"short": {"Own": 2.0}, "long": None, **rules_entry()}]),
    ("stress_limitation", extreme(check("StressLimitation", stress("StressLimitationShort", "Check_7_2_2_Concrete_fck",
                                                                   " nan "))),
     [{"short": {"Check_7_2_2_Concrete_fck": None}, "long": None,
       **rules_entry(Check_7_2_2_Concrete_fck={"short": {"Stress": math.nan, "CheckValue": 0.2, "Result": "R"}})}]),
    ("stress_limitation", extreme(check("StressLimitation", stress("StressLimitationLong", "Check_7_2_2_Concrete_fck",
                                                                   "NAN"))),
     [{"short": None, "long": {"Check_7_2_2_Concrete_fck": None},
       **rules_entry(Check_7_2_2_Concrete_fck={"long": {"Stress": None, "CheckValue": 0.2, "Result": "R"}})}]),
    ("stress_limitation", extreme(check("StressLimitation", stress("StressLimitationShort",
                                                                   "Check_7_2_3_Concrete_fck", None))), ValueError),
    ("stress_limitation", extreme(check("StressLimitation", stress("StressLimitationShort", "Own", None))),
     [{"short": {"Own": None}, "long": None, **rules_entry()}]),
    ("stress_limitation", extreme(check("StressLimitation", stress("StressLimitationShort", "Own", "  "))),
     ValueError),
    ("stress_limitation", extreme(check("StressLimitation", stress("StressLimitation", "Check_5_10_3_2_Tendons",
                                                                   "1"))), NotImplementedError),
    ("stress_limitation", extreme(check("StressLimitation", stress("StressLimitation", None, "1"))),
     [{"short": None, "long": None, **rules_entry()}]),
    ("stress_limitation", extreme(check("StressLimitation", stress(None, "Check_7_2_2_Concrete_fck", "1"))),
     AttributeError),
    ("stress_limitation", extreme(check("StressLimitation",
                                        stress("StressLimitationShort", "Check_7_2_2_Concrete_fck", "1", "0.1"),
                                        stress("StressLimitationLong", "Check_7_2_2_Concrete_fck", "4", "0.4"),
                                        stress("StressLimitationShort", "Check_7_2_2_Concrete_fck", "2", "0.2"))),
     [{"short": {"Check_7_2_2_Concrete_fck": 2.0}, "long": {"Check_7_2_2_Concrete_fck": 4.0},
       **rules_entry(Check_7_2_2_Concrete_fck={"short": {"Stress": 2.0, "CheckValue": 0.2, "Result": "R"},
                                               "long": {"Stress": 4.0, "CheckValue": 0.4, "Result": "R"}})}]),
    # fatigue
    ("fatigue", extreme(check("Fatigue", FATIGUE)),
     [{"fatigue": {"CheckValue": 0.8, "DecisionMethod": "M", "Result": "OK"}, "shear": {}}]),
    ("fatigue", extreme(check("Fatigue", FATIGUE.replace("DecissionMethod", "DecisionMethod"))),
     [{"fatigue": {"CheckValue": 0.8, "DecisionMethod": "M", "Result": "OK"}, "shear": {}}]),
    ("fatigue", extreme(check("Fatigue", FATIGUE, at(MAX))),
     [{"fatigue": {"CheckValue": 0.8, "DecisionMethod": "M", "Result": "OK"}, "shear": {"max": SHEAR_ENTRY}}]),
    ("fatigue", extreme(check("Fatigue", FATIGUE.replace("<N>50</N>", "<N>100</N>"), at(MAX))),
     [{"fatigue": {"CheckValue": 0.8, "DecisionMethod": "M", "Result": "OK"},
       "shear": {"max": SHEAR_ENTRY, "min": SHEAR_ENTRY}}]),
    ("fatigue", extreme(check("Fatigue", FATIGUE, at(dict(MAX, N="100.0")))),
     [{"fatigue": {"CheckValue": 0.8, "DecisionMethod": "M", "Result": "OK"}, "shear": {}}]),
    ("fatigue", extreme(check("Fatigue", FATIGUE, at({"N": "100", "Qy": "1"}))),
     [{"fatigue": {"CheckValue": 0.8, "DecisionMethod": "M", "Result": "OK"}, "shear": {}}]),
    ("fatigue", extreme(check("Fatigue", FATIGUE.replace("<Mz></Mz>", ""), at({"N": "100", "Qy": "1"}))),
     [{"fatigue": {"CheckValue": 0.8, "DecisionMethod": "M", "Result": "OK"}, "shear": {"max": SHEAR_ENTRY}}]),
    ("fatigue", extreme(check("Fatigue", FATIGUE, at(MIN, Ved="9"), at(MAX))),
     [{"fatigue": {"CheckValue": 0.8, "DecisionMethod": "M", "Result": "OK"},
       "shear": {"min": dict(SHEAR_ENTRY, Ved=9.0), "max": SHEAR_ENTRY}}]),
    ("fatigue", extreme(check("Fatigue", FATIGUE.replace("InternalForceMin", "Other"), at(MAX))), AttributeError),
    ("fatigue", extreme(check("Fatigue", base(Check="Other", CheckValue="1", Result="OK"))), AttributeError),
    ("fatigue", extreme(check("Fatigue", FATIGUE.replace("<CheckValue>0.8", "<CheckValue>x"))), ValueError),
    ("fatigue", extreme(check("Fatigue", FATIGUE, at(MAX, Vrds="drop"))), AttributeError),
]


@pytest.mark.parametrize("name, extremes, expected", CASES)
def test_check_rules_on_hand_written_extremes(name, extremes, expected):
    readings = every_reading(one_section(extremes), name)
    if isinstance(expected, type):
        assert readings == [expected] * len(readings)
    else:
        assert all(same(reading, expected) for reading in readings), readings


@pytest.mark.parametrize("text", ["1e999", "-1E400", "1e-999", "-0", "+1.5", ".5", "5.", "-Infinity", "iNf",
                                  "\u00a0 2.5\u2003\n", "4.9e-324", "1.7976931348623157e308", "0.1",
                                  "123456789012345678901234567890", "1_0", "0x10", "1e", "e5", ".", "1.5.", "nan(1)",
                                  "\u0661", "+-1", "in f"])
def test_numbers_convert_as_float_does(text):
    readings = every_reading(one_section(extreme(check("Detailing", base(CheckValue=text, Result="OK")))),
                             "detailing")
    try:
        expected = float(text) if "_" not in text and text.strip().isascii() else ValueError
    except ValueError:
        expected = ValueError
    values = [r if isinstance(r, type) else r[0]["CheckValue"] for r in readings]
    assert all(same(v, expected) if isinstance(expected, float) else v is expected for v in values), values


@pytest.mark.parametrize("text", ["1_0", "\u0661", " 2_5 "])
def test_numbers_float_would_take_are_refused_in_its_words(text):
    document_text = one_section(extreme(check("Detailing", base(CheckValue=text, Result="OK"))))
    readings = [lambda: Reader(utf16(document_text)).section_result(1).detailing(),
                lambda: sectura.OutputFileParser(utf16(document_text)).detailing_results(1)]
    for read in readings:
        with pytest.raises(ValueError) as caught:
            read()
        assert str(caught.value) == f"could not convert string to float: {text!r}"


def number_readings(text):
    """What each reader gives for `text` as a check value: from the file where XML holds the text as it is, and from
    an ElementTree section whose value an app set."""
    document_text = one_section(extreme(check("Detailing", base(CheckValue="0", Result="OK"))))
    readings = []
    if text and all(c in "\t\n" or c >= " " for c in text) and not any(c in text for c in "<&"):
        readings = every_reading(document_text.replace("<CheckValue>0<", f"<CheckValue>{text}<"), "detailing")
    element = sectura.OutputFileParser(utf16(document_text))._section_element(1)
    element.find(".//CheckValue").text = text
    readings.append(outcome(lambda: Reader.SectionResult(1, element).detailing()))
    return [r if isinstance(r, type) else r[0]["CheckValue"] for r in readings]


@pytest.mark.parametrize("text", decimal_cases.TEXTS)
def test_numbers_of_the_shared_table_convert_as_float_does(text):
    expected = decimal_cases.float_or_error(text) if "_" not in text and text.strip().isascii() else ValueError
    assert all(decimal_cases.same(v, expected) for v in number_readings(text)), number_readings(text)


def test_random_numbers_convert_as_float_does():
    rng = random.Random(40)
    for text in decimal_cases.random_plain_texts(rng, 50):
        values = number_readings(text)
        assert all(decimal_cases.same(v, float(text)) for v in values), (text, values)


def test_a_section_without_extreme_results_gives_empty_lists():
    for text in (document(section(1)), document(section(1).replace("<ExtremeResults>\n\n</ExtremeResults>", ""))):
        assert all(readings == [[]] * len(readings) for name in CHECKS for readings in [every_reading(text, name)])


# --- The streaming reader and its stream

def sections_text(*ids):
    return document(*(section(i, extreme(check("Shear", shear_base(Ved=str(i))))) for i in ids))


def test_the_stream_is_read_from_its_first_byte_and_put_back_where_it_stood():
    data = sections_text(1, 2, 3).encode("utf-16")
    for position in (len(data), len(data) // 2, 0):
        stream = io.BytesIO(data)
        stream.seek(position)
        reader = Reader(stream)
        assert [s.id_ for s in reader.section_results()] == [1, 2, 3] and stream.tell() == position
        assert [s.id_ for s in reader.section_results()] == [1, 2, 3] and stream.tell() == position
        found = reader.section_result(3)
        assert found.shear()[0]["Ved"] == 3.0 and stream.tell() == position


def test_a_walk_given_up_keeps_its_section_and_leaves_the_stream_where_the_parser_stopped():
    stream = utf16(sections_text(1, 2))
    walk = Reader(stream).section_results()
    first = next(walk)
    assert first.shear()[0]["Ved"] == 1.0 and stream.tell() != 0
    second = next(walk)
    assert first.id_ == 1 and all(getattr(first, name)() == [] for name in (*CHECKS, "extremes"))
    assert second.shear()[0]["Ved"] == 2.0
    assert next(walk, None) is None and second.shear() == [] and stream.tell() == 0


def test_section_result_finds_the_first_of_an_id_and_reads_nothing_beyond_it():
    padding = "<!-- " + "x" * 300_000 + " -->"
    text = sections_text(1, 2, 3).replace("</SecturaResults>", section(3, extreme()) + padding
                                          + "<broken></SecturaResults>")
    stream = utf16(text)
    reader = Reader(stream)
    assert reader.section_result(3).shear()[0]["Ved"] == 3.0 and stream.tell() == 0
    for walk in (lambda: list(reader.section_results()), lambda: reader.section_result(4)):
        with pytest.raises(ET.ParseError, match="mismatched tag"):
            walk()
    with pytest.raises(ParsingError, match=r"^section with id '4' is not available in the result file\.$"):
        Reader(utf16(sections_text(1, 2, 3))).section_result(id_=4)


def test_a_document_without_sections_hands_out_nothing():
    stream = utf16(document())
    stream.seek(5)
    assert list(Reader(stream).section_results()) == [] and stream.tell() == 5
    with pytest.raises(ParsingError, match="section with id '1' is not"):
        Reader(stream).section_result(1)


def test_sections_at_any_depth_are_handed_out_as_their_end_tags_come():
    inner = section(2, extreme(check("Shear", shear_base())))
    text = document("<Group>" + section(1, extreme()) + "</Group>",
                    section(3, extreme(check("Shear", shear_base(Ved="3"))), inner))
    assert [s.id_ for s in Reader(utf16(text)).section_results()] == [1, 2, 3]
    assert [i for i, _ in plain_reader.read_all(utf16(text))] == [1, 2, 3]
    assert streamed(text)[3]["extremes"] == plain_reader.read_all(utf16(text))[2][1]
    assert sectura.OutputFileParser(utf16(text)).section_ids == [3]


@pytest.mark.parametrize("section_id, error", [(None, AttributeError), ("", TypeError), ("x1", ValueError)])
def test_a_section_without_a_usable_id_fails_at_its_step(section_id, error):
    text = sections_text(1, 2).replace("<SectionId>2</SectionId>", "" if section_id is None else
                                       f"<SectionId>{section_id}</SectionId>")
    walk = Reader(utf16(text)).section_results()
    first = next(walk)
    with pytest.raises(error):
        next(walk)
    assert first.shear() == [] and next(walk, None) is None
    with pytest.raises(error):
        sectura.OutputFileParser(utf16(text)).section_ids


def test_a_malformed_document_fails_at_the_step_that_meets_it():
    stream = utf16(sections_text(1, 2).replace("</SecturaResults>", "<a></b>"))
    walk = Reader(stream).section_results()
    assert [next(walk).id_, next(walk).id_] == [1, 2]
    with pytest.raises(ET.ParseError, match="mismatched tag"):
        next(walk)
    assert stream.tell() != 0
    for data in (b"", b"\xff\xfe<\x00"):
        with pytest.raises(ET.ParseError):
            list(Reader(io.BytesIO(data)).section_results())


@pytest.mark.parametrize("long", [lambda size: f'<Note text="{"a" * size}"/>',
                                  lambda size: f'<N{"a" * size}/>'], ids=["attribute", "tag name"])
def test_reading_time_grows_linearly_with_one_long_token(long):
    def make(size):
        return document(long(size), section(1, extreme(check("Shear", shear_base()))))

    def read(text):
        return [s.shear()[0]["Ved"] for s in Reader(utf16(text)).section_results()]

    assert read(make(100_000)) == [1.0]
    assert growth(read, make, 1 << 20) < LINEAR_BOUND


class NoneReads(io.BytesIO):
    """A stream whose every read gives None."""

    def read(self, size=-1):
        return None


def test_a_text_stream_is_read_as_iterparse_reads_it():
    # Its pieces are read as UTF-8, whatever the document declares (utf-16 here).
    walk = [(s.id_, s.extremes()) for s in Reader(io.StringIO(FULL)).section_results()]
    assert walk == [(i, r["extremes"]) for i, r in streamed(FULL).items()]
    assert walk == plain_reader.read_all(io.StringIO(FULL))
    stream = io.StringIO(FULL)
    stream.seek(9)
    assert Reader(stream).section_result(2).shear() == streamed(FULL)[2]["shear"] and stream.tell() == 9
    # A read that gives None ends the stream there, as iterparse takes it.
    for reads in (NoneReads(), NoneReads(FULL.encode("utf-16"))):
        with pytest.raises(ET.ParseError) as ours:
            list(Reader(reads).section_results())
        with pytest.raises(ET.ParseError) as theirs:
            plain_reader.read_all(reads)
        assert (str(ours.value), ours.value.code, ours.value.position) == (
            str(theirs.value), theirs.value.code, theirs.value.position) == ("no element found: line 1, column 0",
                                                                              3, (1, 0))


def test_a_stream_without_tell_fails_in_the_constructor():
    with pytest.raises(AttributeError):
        Reader(b"<a/>")


# --- Hostile files

HOSTILE = [
    b'<!DOCTYPE a [<!ENTITY l "lol"><!ENTITY l2 "&l;&l;&l;&l;">]><a><SectionConcreteCheckResult>'
    b'<SectionId>1</SectionId></SectionConcreteCheckResult>&l2;</a>',
    b'<!DOCTYPE a [<!ENTITY e SYSTEM "file:///etc/passwd">]><a>&e;</a>',
]


@pytest.mark.parametrize("data", HOSTILE)
def test_hostile_documents_are_refused_by_both_readers(data):
    for encoded in (data, data.decode().encode("utf-16")):
        with pytest.raises(ParsingError, match=r"^Provided 'xml_file' is not a valid XML file\.$") as refused:
            sectura.OutputFileParser(io.BytesIO(encoded))
        assert isinstance(refused.value.__cause__, ET.ParseError)
        with pytest.raises(ParsingError):
            sectura.OutputFileParser(io.StringIO(encoded.decode("utf-16" if encoded is not data else "utf-8")))
        with pytest.raises(ET.ParseError, match="entity declarations are not allowed"):
            list(Reader(io.BytesIO(encoded)).section_results())


# --- Documents nested deeper than any recursion over them could go

DEPTH = 100_000
SHEAR_CHECK = check("Shear", shear_base(Ved="4"))
DEEP = {
    # in a section, beside its checks
    "in a section": document(section(1, full_extreme()).replace("<ExtremeResults>", nested(DEPTH, "Note")
                                                                + "<ExtremeResults>")),
    # a check holder deep inside its extreme, and a deep element inside a check
    "in an extreme": document(section(1, extreme(nested(DEPTH, "Wrap", SHEAR_CHECK)),
                                      extreme(check("Shear", shear_base(Extra=nested(DEPTH, "Deep")))))),
    # the kind a check holder names, its text spread over a deep element
    "in a check's kind": document(section(1, extreme(SHEAR_CHECK.replace("<ResultType>Shear", "<ResultType>"
                                                                         + nested(DEPTH, "Part")),
                                             check("Shear", shear_base())))),
    # beside the sections, in the document's root
    "beside the sections": document(section(1, full_extreme()), nested(DEPTH, "Other"), section(2, extreme())),
    # sections inside sections, each handed out as it ends
    "nested sections": document("".join(f"<SectionConcreteCheckResult><SectionId>{i}</SectionId>"
                                        f"<ExtremeResults>{extreme(SHEAR_CHECK)}</ExtremeResults>"
                                        for i in range(5000))
                                + "</SectionConcreteCheckResult>" * 5000),
}


def element_to_dict(element):
    """The whole-tree reader's conversion, written plainly: recursive, as the reader's own."""
    return {element.tag: [element_to_dict(child) for child in element] or element.text}


@pytest.mark.parametrize("text", DEEP.values(), ids=DEEP.keys())
def test_valid_documents_of_any_depth_are_read_as_element_tree_reads_them(text):
    theirs = plain_reader.read_all(utf16(text))
    ours = [(s.id_, s.extremes()) for s in Reader(utf16(text)).section_results()]
    assert ours and same(ours, theirs)
    root = ET.fromstring(text.encode("utf-16"))
    parser = sectura.OutputFileParser(utf16(text))
    assert shape(parser._root) == shape(root)
    assert parser.section_ids == [int(s.find("SectionId").text) for s in root.findall(plain_reader.SECTION)]
    for section_id, element in zip(parser.section_ids, root.findall(plain_reader.SECTION)):
        for name in TREE_CHECKS:
            assert same(getattr(parser, f"{name}_results")(section_id), plain_reader.check_results(element, name))
        # An element an app hands over is read alike.
        assert same(Reader.SectionResult(section_id, element).extremes(), plain_reader.all_checks(element))
    # The whole file as nested dicts recurses over every element: as deep, the interpreter's RecursionError.
    with pytest.raises(RecursionError):
        element_to_dict(root)
    with pytest.raises(RecursionError):
        parser.raw_results()


def test_raw_results_go_as_deep_as_the_recursion_limit_lets_the_plain_conversion_go():
    text = document(section(1, extreme()), nested(2000, "Other"))
    parser = sectura.OutputFileParser(utf16(text))
    limit = sys.getrecursionlimit()
    sys.setrecursionlimit(10_000)
    try:
        assert parser.raw_results() == element_to_dict(ET.fromstring(text.encode("utf-16")))
    finally:
        sys.setrecursionlimit(limit)


# --- The whole-tree parser

def test_text_and_byte_streams_give_the_same_results_and_stay_where_they_stood():
    text = FULL
    streams = [io.StringIO(text), io.BytesIO(text.encode("utf-16")), io.BytesIO(text.replace("utf-16", "utf-8")
                                                                                .encode())]
    for stream in streams:
        stream.seek(0, 2)
    parsers = [sectura.OutputFileParser(stream) for stream in streams]
    assert all(stream.tell() == len(stream.getvalue()) for stream in streams)
    for name in TREE_CHECKS:
        first, *others = [getattr(p, f"{name}_results")(1) for p in parsers]
        assert all(other == first for other in others)
    assert parsers[0].raw_results() == parsers[1].raw_results()


@pytest.mark.parametrize("content", ["", "   ", "<a>", "<a/><b/>"])
def test_content_that_is_no_document_is_refused(content):
    for stream in (io.StringIO(content), io.BytesIO(content.encode())):
        with pytest.raises(ParsingError, match=r"^Provided 'xml_file' is not a valid XML file\.$") as refused:
            sectura.OutputFileParser(stream)
        assert isinstance(refused.value.__cause__, ET.ParseError)


def test_a_text_that_has_no_utf_8_fails_as_element_tree_fails_on_it():
    # Not a parse error: the str cannot be encoded at all, and that failure reaches the app as it is.
    text = "<a>\ud800</a>"
    with pytest.raises(UnicodeEncodeError):
        ET.fromstring(text)
    with pytest.raises(UnicodeEncodeError):
        sectura.OutputFileParser(io.StringIO(text))


class Given:
    """A stream whose getvalue gives whatever it is handed."""

    def __init__(self, value):
        self.value = value

    def getvalue(self):
        return self.value


@pytest.mark.parametrize("value", [None, 5, [b"<a/>"], bytearray(b"<a/>"), memoryview(b"<a/>")],
                         ids=["None", "int", "list", "bytearray", "memoryview"])
def test_content_of_any_kind_is_taken_or_refused_as_element_tree_takes_it(value):
    # Only the parse error is the reader's own: a value that is no document at all is the parser's TypeError.
    try:
        expected = ET.fromstring(value)
    except TypeError as error:
        with pytest.raises(TypeError) as refused:
            sectura.OutputFileParser(Given(value))
        assert str(refused.value) == str(error)
    else:
        assert sectura.OutputFileParser(Given(value))._root.tag == expected.tag


def test_section_ids_match_by_integer_value():
    text = document(section(" 007 ", extreme(check("Shear", shear_base(Ved="7")))), section(3, extreme()),
                    section(7, extreme(check("Shear", shear_base(Ved="8")))))
    parser = sectura.OutputFileParser(io.StringIO(text))
    assert parser.section_ids == [7, 3, 7]
    assert parser.shear_results(7)[0]["Ved"] == 7.0 and parser.shear_results(7.0)[0]["Ved"] == 7.0
    assert parser.shear_results(3) == [None] and parser.capacity_results(section_id=3) == [None]
    for missing in ("7", 8):
        for name in TREE_CHECKS:
            with pytest.raises(ParsingError, match=rf"^section with id '{missing}' is not available in the result"):
                getattr(parser, f"{name}_results")(missing)
    assert sectura.OutputFileParser(io.StringIO(document())).section_ids == []


def test_raw_results_keep_each_element_as_a_dict_of_its_tag():
    text = '<root a="1"><empty/><mixed>text<leaf> kept </leaf>tail</mixed><leaf x="attr"/><leaf>2</leaf></root>'
    assert sectura.OutputFileParser(io.StringIO(text)).raw_results() == {"root": [
        {"empty": None}, {"mixed": [{"leaf": " kept "}]}, {"leaf": None}, {"leaf": "2"}]}
    deep = top = ET.Element("a")
    for _ in range(100_000):
        deep = ET.SubElement(deep, "a")
    with pytest.raises(RecursionError):
        sectura.OutputFileParser._element_to_dict(top)


def test_an_app_subclass_converts_each_element_with_its_own_method():
    class Parser(sectura.OutputFileParser):
        @classmethod
        def _element_to_dict(cls, e):
            return {e.tag.upper(): [cls._element_to_dict(c) for c in e] or e.text}

    assert Parser(io.StringIO("<a><b>1</b></a>")).raw_results() == {"A": [{"B": "1"}]}


def test_section_result_reads_what_it_is_given_and_keeps_its_id():
    element = ET.fromstring(section(3, extreme(check("Shear", shear_base()))))
    result = Reader.SectionResult(id_=3, element=element)
    assert result.id_ == 3 and result.shear() == [SHEAR_ENTRY] and result._element is element
    with pytest.raises(AttributeError):
        result.id_ = 4
    with pytest.raises(TypeError):
        Reader.SectionResult(1)


# --- The whole-tree parser's _root, made the first time anything looks at it

def tree_text(element):
    return ET.tostring(element, encoding="unicode")


LOOKS = {
    "attribute": lambda p: p._root,
    "getattr": lambda p: getattr(p, "_root"),
    "getattr of a built name": lambda p: getattr(p, "".join(["_", "root"])),
    "vars": lambda p: vars(p)["_root"],
    "__dict__": lambda p: p.__dict__["_root"],
    "dir, then the generic read": lambda p: dir(p) and object.__getattribute__(p, "_root"),
    "copy": lambda p: copy.copy(p)._root,
    "deepcopy": lambda p: copy.deepcopy(p)._root,
    "pickle": lambda p: pickle.loads(pickle.dumps(p))._root,
    "__reduce_ex__": lambda p: p.__reduce_ex__(2)[2]["_root"],
}


@pytest.mark.parametrize("look", LOOKS.values(), ids=LOOKS.keys())
def test_root_is_the_element_tree_of_the_document_however_an_app_looks(look):
    text = document(section(4, extreme(check("Shear", shear_base()))), section(9)).replace(
        "<SectionId>9", '<SectionId a="1" b="2">9')
    expected = tree_text(ET.fromstring(text.encode("utf-16")))
    parser = sectura.OutputFileParser(utf16(text))
    # Questions answered from the parsed document first, then the tree.
    assert parser.section_ids == [4, 9] and isinstance(parser, sectura.OutputFileParser)
    assert parser.shear_results(4) == [SHEAR_ENTRY] and not isinstance(parser, Reader)
    parser.later = "set after construction"
    root = look(parser)
    assert tree_text(root) == expected
    if look not in (LOOKS["copy"], LOOKS["deepcopy"], LOOKS["pickle"]):
        assert root is parser._root is vars(parser)["_root"]
    assert list(vars(parser)) == ["_root", "later"]
    assert parser.shear_results(4) == [SHEAR_ENTRY] and parser.section_ids == [4, 9]


def test_root_stays_the_apps_own_once_it_was_replaced_or_removed():
    parser = sectura.OutputFileParser(utf16(document(section(4, extreme(check("Shear", shear_base()))))))
    own = ET.fromstring(document(section(4, extreme(check("Shear", shear_base(Ved="9")))), section(5)))
    parser._root = own
    assert parser._root is own and vars(parser) == {"_root": own}
    assert parser.section_ids == [4, 5] and parser.shear_results(4)[0]["Ved"] == 9.0
    own.remove(own.find(plain_reader.SECTION))
    assert parser.section_ids == [5]
    del parser._root
    with pytest.raises(AttributeError):
        parser.section_ids
    assert vars(parser) == {}


def raw_dict(element):
    return {element.tag: [raw_dict(child) for child in element] or element.text}


class HookedSubclass(sectura.OutputFileParser):
    def __getattr__(self, name):
        raise AttributeError(name)


def class_changes():
    """Ways an app changes the class a parser looks up through, after the parser was made: (change, undo)."""
    cls = sectura.OutputFileParser

    def on_class(name, value):
        return lambda parser: setattr(cls, name, value), lambda: cls.__dict__.get(name) and delattr(cls, name)

    def came_and_went(name, value):
        put, undo = on_class(name, value)
        return lambda parser: (put(parser), undo()), undo

    def reassigned(to):
        return lambda parser: setattr(parser, "__class__", to), lambda: None

    class Subclass(cls):
        pass

    def missing(self, name):
        raise AttributeError(name)

    def looked_up(self, name):
        return object.__getattribute__(self, name)

    def stored(self, name, value):
        object.__setattr__(self, name, value)

    return {
        "__getattr__ on the class": on_class("__getattr__", missing),
        "__getattribute__ on the class": on_class("__getattribute__", looked_up),
        "__getattr__ came and went": came_and_went("__getattr__", missing),
        "__getattribute__ came and went": came_and_went("__getattribute__", looked_up),
        "__setattr__ came and went, then __class__ = a subclass": (
            lambda parser: (came_and_went("__setattr__", stored)[0](parser), setattr(parser, "__class__", Subclass)),
            on_class("__setattr__", stored)[1]),
        "__class__ = a subclass": reassigned(Subclass),
        "__class__ = a subclass with __getattr__": reassigned(HookedSubclass),
    }


# Where the lookup that makes `_root` is the class's own again, or a store to `__class__` went through it.
SEEN_AT_ONCE = ("__class__ = a subclass", "__class__ = a subclass with __getattr__")


@pytest.mark.parametrize("change", list(class_changes()))
def test_the_parsers_members_and_root_see_the_tree_whatever_the_app_did_to_the_class(change):
    text = document(section(4, extreme(check("Shear", shear_base()))), section(9))
    expected = ET.fromstring(text)
    apply, undo = class_changes()[change]
    parser = sectura.OutputFileParser(io.StringIO(text))
    try:
        apply(parser)
        if change in SEEN_AT_ONCE:
            assert tree_text(parser._root) == tree_text(expected)
        assert parser.raw_results() == raw_dict(expected)
        assert parser.section_ids == [4, 9] and parser.shear_results(4) == [SHEAR_ENTRY]
        assert parser._section_element(9).find("SectionId").text == "9"
        with pytest.raises(ParsingError):
            parser.capacity_results(5)
        root = parser._root
        assert tree_text(root) == tree_text(expected) and root is vars(parser)["_root"] is parser._root
        assert list(vars(parser)) == ["_root"]
    finally:
        undo()
    # Once the app's own is gone, a parser made next defers its tree again and shows it at the first look.
    later = sectura.OutputFileParser(io.StringIO(text))
    assert tree_text(vars(later)["_root"]) == tree_text(expected) and later.raw_results() == raw_dict(expected)


def test_a_tree_looked_at_and_changed_is_what_the_checks_read():
    parser = sectura.OutputFileParser(utf16(document(section(4, extreme(check("Shear", shear_base()))))))
    parser._root.find(f"{plain_reader.SECTION}/SectionId").text = "6"
    parser._root.find(".//Ved").text = "3"
    assert parser.section_ids == [6] and parser.shear_results(6)[0]["Ved"] == 3.0
    with pytest.raises(ParsingError):
        parser.shear_results(4)


def looked_at(text):
    """A parser whose `_root` was read, and the plain class over that very tree."""
    parser = sectura.OutputFileParser(io.StringIO(text))
    plain = plain_reader.TreeParser.__new__(plain_reader.TreeParser)
    plain._root = parser._root
    return parser, plain


class AppElement(ET.Element):
    """An app's element whose text is its own property."""
    @property
    def text(self):
        return "7.5" if self.tag == "Ved" else super().text

    @text.setter
    def text(self, value):
        ET.Element.text.__set__(self, value)


class Tag(str):
    pass


def swap(root, path, make):
    """Puts make(old) in the place of the first element at `path` below the root."""
    parent = root.find(f"{path}/..")
    old = parent.find(path.rsplit("/", 1)[-1])
    new = make(old)
    new.extend(list(old))
    parent[list(parent).index(old)] = new


def as_app_element(old):
    new = AppElement(old.tag, old.attrib)
    new.text, new.tail = old.text, old.tail
    return new


def with_tag_object(old):
    new = ET.Element(Tag(old.tag), old.attrib)
    new.text, new.tail = old.text, old.tail
    return new


NOT_OWN = {
    "an app's element subclass": (".//ConcreteCheckResultBase/Ved", as_app_element),
    "an app's element holding a check": (".//ConcreteCheckResultBase", as_app_element),
    "a tag that is a str subclass": (".//ResultType", with_tag_object),
    "a text that is a str subclass": (".//ResultType", lambda old: (setattr(old, "text", Tag(old.text)), old)[1]),
}


@pytest.mark.parametrize("way", list(NOT_OWN))
def test_checks_over_a_tree_with_elements_of_the_apps_read_them_as_the_part_does(way):
    text = document(section(1, extreme(check("Capacity", base(CheckValue="2")), check("Shear", shear_base())),
                            extreme(check("Shear", shear_base(Ved="3")))), section(2))
    parser, plain = looked_at(text)
    path, make = NOT_OWN[way]
    swap(parser._root, path, make)
    for name in TREE_CHECKS:
        assert same(outcome(lambda: getattr(parser, f"{name}_results")(1)),
                    outcome(lambda: plain.results(1, name))), name
    if way == "an app's element subclass":
        assert parser.shear_results(1)[0]["Ved"] == 7.5


def test_checks_over_a_looked_at_tree_leave_its_elements_as_they_were():
    extremes = [full_extreme(i % 7 + 1, name=f"E{i}") for i in range(2)]
    parser, plain = looked_at(document(*(section(i, *extremes) for i in range(1, 21))))
    ids = parser.section_ids
    tracemalloc.start()
    try:
        before = tracemalloc.get_traced_memory()[0]
        results = {name: [getattr(parser, f"{name}_results")(i) for i in ids] for name in TREE_CHECKS}
        kept = tracemalloc.get_traced_memory()[0] - before - sum(map(deep_size, results.values()))
    finally:
        tracemalloc.stop()
    # Nothing is left on the tree's 7,000 elements (an attribute dict each would be some 450 KB).
    assert kept < 64 * 1024, kept
    assert results == {name: [plain.results(i, name) for i in ids] for name in TREE_CHECKS}


def deep_size(value):
    if isinstance(value, dict):
        return sys.getsizeof(value) + sum(deep_size(v) for v in value.values())
    if isinstance(value, list):
        return sys.getsizeof(value) + sum(deep_size(v) for v in value)
    return sys.getsizeof(value) if isinstance(value, (float, str)) else 0


SHEAR_TEXT = document(section(4, extreme(check("Shear", shear_base()))), section(5))


def overridden(calls):
    """Each way an app replaces a step of a check: (name, make a parser, undo), each step recording its call."""
    real_element, real_result = sectura.OutputFileParser._section_element, Reader.SectionResult
    real_init, real_shear = real_result.__init__, real_result.shear

    def element(self, section_id):
        calls.append(("_section_element", section_id))
        return real_element(self, section_id)

    class Result(real_result):
        def __init__(self, id_, element):
            calls.append(("SectionResult", id_, element.tag))
            super().__init__(id_, element)

        def shear(self):
            calls.append(("shear",))
            return super().shear()

    def init(self, id_, element):
        calls.append(("SectionResult", id_, element.tag))
        real_init(self, id_, element)

    def shear(self):
        calls.append(("shear",))
        return real_shear(self)

    class Subclass(sectura.OutputFileParser):
        _section_element = element

    class Outer(Reader):
        SectionResult = Result

    def parser():
        return sectura.OutputFileParser(utf16(SHEAR_TEXT))

    def shadowed():
        made = parser()
        made._section_element = element.__get__(made)
        return made

    def patched(owner, name, value):
        def make():
            setattr(owner, name, value)
            return parser()
        return make

    return {
        "subclass": (lambda: Subclass(utf16(SHEAR_TEXT)), ["_section_element"]),
        "instance attribute": (shadowed, ["_section_element"]),
        "class attribute": (patched(sectura.OutputFileParser, "_section_element", element), ["_section_element"]),
        "SectionResult": (patched(Reader, "SectionResult", Result), ["SectionResult", "shear"]),
        "SectionResult.__init__": (patched(real_result, "__init__", init), ["SectionResult"]),
        "SectionResult.shear": (patched(real_result, "shear", shear), ["shear"]),
        "the module's SecturaOutputFileParser": (patched(sectura, "SecturaOutputFileParser", Outer),
                                                 ["SectionResult", "shear"]),
    }, [(sectura.OutputFileParser, "_section_element", real_element), (Reader, "SectionResult", real_result),
        (real_result, "__init__", real_init), (real_result, "shear", real_shear),
        (sectura, "SecturaOutputFileParser", Reader)]


@pytest.mark.parametrize("way", ["subclass", "instance attribute", "class attribute", "SectionResult",
                                 "SectionResult.__init__", "SectionResult.shear",
                                 "the module's SecturaOutputFileParser"])
def test_a_check_runs_each_replaced_step_in_order(way):
    calls = []
    ways, originals = overridden(calls)
    make, steps = ways[way]
    try:
        parser = make()
        assert parser.shear_results(4) == [SHEAR_ENTRY]
        with pytest.raises(ParsingError):
            parser.shear_results(6)
    finally:
        for owner, name, value in originals:
            if owner.__dict__.get(name) is not value:
                setattr(owner, name, value)
    expected = {"_section_element": ("_section_element", 4), "SectionResult": ("SectionResult", 4, plain_reader.SECTION),
                "shear": ("shear",)}
    # The missing id fails in _section_element, before any result object.
    missed = [("_section_element", 6)] if "_section_element" in steps else []
    assert calls == [expected[step] for step in steps] + missed


def ids_document(*ids):
    return document(*(section(i, extreme(check("Shear", shear_base(Ved=str(n))))) for n, i in enumerate(ids)))


@pytest.mark.parametrize("ids, asked", [
    ((5, 7, 5), [5, 7, 8, 5.0, True, "5"]),
    ((1, 5, "x", 5), [5, 1, True, 6, 2**70]),
    (("1_0", 10, " +10 ", "٣"), [10, 3, 4]),
    ((10**20, -3, "-003", 10**20), [10**20, -3, 3, 0]),
    ((" 007 ", "", 7), [7, 8]),
    ((4, "<x/>", 4), [4]),
], ids=["duplicates", "an id that is no integer", "ids int() reads", "large and negative", "empty id",
        "no SectionId"])
def test_section_lookups_give_the_first_section_as_the_walk_from_the_first_does(ids, asked):
    text = ids_document(*ids).replace("<SectionId><x/></SectionId>", "")
    parser = sectura.OutputFileParser(io.StringIO(text))
    plain = plain_reader.TreeParser(io.StringIO(text))
    assert outcome(lambda: parser.section_ids) == outcome(lambda: plain.section_ids)
    for section_id in asked:
        expected = outcome(lambda: plain.results(section_id, "shear"))
        expected = ParsingError if expected is LookupError else expected
        assert same(outcome(lambda: parser.shear_results(section_id)), expected), section_id


def test_reading_time_grows_linearly_with_many_names_alike():
    # Distinct tag names that share their length and their first and last eight bytes.
    def make(count):
        names = "".join(f"<aaaaaaaa{i:012d}bbbbbbbb/>" for i in range(count))
        return document(names, section(1, extreme(check("Shear", shear_base()))))

    def read(text):
        return sectura.OutputFileParser(io.StringIO(text)).shear_results(1)[0]["Ved"]

    assert read(make(1000)) == 1.0
    assert growth(read, make, 2000) < LINEAR_BOUND
