"""The settlement program's result-file reader on small hand-written result files."""
import gc
import random
import time
from io import BytesIO, StringIO

import pytest

from tessam.errors import ParsingError
from tessam.external.sedvora import OutputFileParser
from testkit.reference import sedvora_output as plain_reader
from testkit.samples.sedvora_files import sld_text
from tests import decimal_cases
from tests.sanitizers import timed

VERTICAL = """[Vertical]
      12.500 =  X co-ordinate
      -3.000 =  Z co-ordinate
[Time-Settlement per Load]
    3 = Time step count
    2 = Load step count
   0.000   0.000   0.000
   1.000   0.010   0.020
  10.000   0.050   0.080
[End of Time-Settlement per Load]
[Depths]
    2 = Depth count
   0.00
  -1.50
[End of Depths]
[Leakages]
    1 = Leakage count
   0.25
[End of Leakages]
[Stresses]
[Column Indication]
Depth
Effective stress
[End of Column Indication]
[Stress Data]
    2 = Depth step count
   0.00   0.0   extra
  -1.50  13.5   fields
[End of Stress Data]
[End of Stresses]
[Time-dependent Data]
[Column Indication]
Depth
Settlement
[End of Column Indication]
[Vertical Data at Time]
   1.000 = Time in days
   0.00   0.011
  -1.50   0.007
[End of Vertical Data at Time]
[Vertical Data at Time]
   12 = Time in days
   0.00   9.9
[End of Vertical Data at Time]
[Vertical Data at Time]
   10.000 = Time in days
   0.00   0.052
  -1.50   0.031
[End of Vertical Data at Time]
[End of Time dependent Data]
[End of Vertical]"""

RESIDUALS = """[RESIDUAL SETTLEMENTS]
[Column Indication]
Vertical
Time
Residual settlement
[End of Column Indication]
[DATA COUNT]
    3 = Data count
[END OF DATA COUNT]
[RESIDUAL SETTLEMENT DATA]
   1   100.0   0.030
   002 100.0   0.040
   1  1000.0   0.010
[END OF RESIDUAL SETTLEMENT DATA]"""

FILE = f"FILENAME            : C:\\work\\model.sld\n[Results]\n{VERTICAL}\n{RESIDUALS}\n[End of Results]\n"

ONE_VERTICAL = {
    "coordinates": {"x": 12.5, "z": -3.0},
    "depths": [0.0, -1.5],
    "leakages": [0.25],
    "drained_layers": [],
    "stresses": {"Depth": [0.0, -1.5], "Effective stress": [0.0, 13.5]},
    "time_settlement_per_load": {"load_step_count": 2, "time_step_count": 3, "time": [0.0, 1.0, 10.0],
                                 "load_1": [0.0, 0.01, 0.05], "load_2": [0.0, 0.02, 0.08]},
    "vertical_data": {1.0: {"Depth": [0.0, -1.5], "Settlement": [0.011, 0.007]},
                      10.0: {"Depth": [0.0, -1.5], "Settlement": [0.052, 0.031]}},
}


@pytest.mark.parametrize("newline", ["\n", "\r\n"])
def test_one_vertical_and_the_residual_settlements(newline):
    parser = OutputFileParser(StringIO(FILE.replace("\n", newline)))
    assert parser.vertical_results == {1: ONE_VERTICAL}
    assert list(parser.vertical_results[1]) == list(ONE_VERTICAL)
    assert parser.residual_times == {1: {"Time": [100.0, 1000.0], "Residual settlement": [0.03, 0.01]},
                                     2: {"Time": [100.0], "Residual settlement": [0.04]}}
    raw = parser.raw_results
    assert raw.startswith("[Results]") and raw.endswith("[End of Results]") and parser.raw_results is raw


def test_a_generated_file_reads_as_the_plain_rules_read_it():
    text = sld_text(verticals=4, times=(0.0, 0.5, 2.25), depths=6, newline="\r\n")
    parser = OutputFileParser(StringIO(text))
    results = plain_reader.parse_results(text)
    assert parser.vertical_results == plain_reader.parse_verticals(results)
    assert parser.residual_times == plain_reader.parse_residual_settlements(results)
    assert [v["coordinates"]["x"] for v in parser.vertical_results.values()] == [0.0, 33.333, 66.667, 100.0]


@pytest.mark.parametrize("text, name", [
    ("FILENAME            : C:\\work\\model.sld\n[Results] \nnothing\n[End of Results]\n", "model.sld"),
    ("FILENAME   : /data/run/model.sld\n", "/data/run/model.sld"),
    ("no header at all", "sld-file"),
])
def test_a_file_without_results(text, name):
    with pytest.raises(ParsingError, match=f"^{name} contains no \\[Results\\]$"):
        OutputFileParser(StringIO(text))


def test_only_the_first_results_section_is_read():
    second = FILE.replace("12.500", "99.000")
    parser = OutputFileParser(StringIO(FILE + second))
    assert list(parser.vertical_results) == [1] and parser.vertical_results[1]["coordinates"]["x"] == 12.5
    outside = f"[Results]\n{VERTICAL}\n[End of Results]\n{RESIDUALS}\n"
    assert OutputFileParser(StringIO(outside)).residual_times == {}


@pytest.mark.parametrize("change, key, value", [
    (("[End of Time dependent Data]", "[End of Time-dependent Data]"), "vertical_data", {}),
    (("=  Z co-ordinate", "= Z co-ordinate"), "coordinates", {"x": 12.5}),
    (("[Depths]\n    2 = Depth count\n   0.00\n  -1.50\n", "[Depths]\n    2 = Depth count\n"), "depths", []),
    (("1.000 = Time in days", "1 = Time in days"), "vertical_data",
     {10.0: {"Depth": [0.0, -1.5], "Settlement": [0.052, 0.031]}}),
    (("   1.000 = Time in days\n   0.00   0.011\n  -1.50   0.007", "   10.0 = Time in days\n   7   8"),
     "vertical_data", {10.0: {"Depth": [0.0, -1.5], "Settlement": [0.052, 0.031]}}),
    (("Effective stress\n[End of Column Indication]\n[Stress", "Depth\n[End of Column Indication]\n[Stress"),
     "stresses", {"Depth": [0.0, 13.5]}),
    (("   0.000   0.000   0.000\n", "   0.000   0.000\n"), "time_settlement_per_load",
     {"load_step_count": 2, "time_step_count": 3, "time": [0.0, 1.0, 10.0], "load_1": [0.0, 0.01, 0.05]}),
])
def test_sections_as_the_patterns_find_them(change, key, value):
    vertical = OutputFileParser._parse_vertical(VERTICAL.replace(*change))
    assert vertical[key] == value


def test_a_vertical_without_sections():
    assert OutputFileParser._parse_verticals("[Results]\n[Vertical]\nnothing\n[End of Vertical]\n") == {1: {
        "coordinates": {}, "depths": [], "leakages": [], "drained_layers": [], "stresses": {},
        "time_settlement_per_load": {}, "vertical_data": {}}}
    assert OutputFileParser._parse_verticals("[Results]\n[Vertical Data at Time]\n[End of Results]") == {}


@pytest.mark.parametrize("change, error, text", [
    (("  -1.50\n[End of Depths]", "  -1.50 0\n[End of Depths]"), ValueError, "could not convert string to float: '  -1.50 0'"),
    (("-1.50  13.5   fields", "-1.50"), IndexError, "list index out of range"),
    (("   0.00   0.052", "   0.00   0,052"), ValueError, "could not convert string to float: '0,052'"),
    (("   1.000   0.010   0.020\n", "\n"), IndexError, "list index out of range"),
    # float() strips whitespace around a number, but for 0x1C to 0x1F (0x1F breaks no line)
    (("  -1.50\n[End of Depths]", "\x1f-1.50\n[End of Depths]"), ValueError,
     r"could not convert string to float: '\\x1f-1.50'"),
    (("      12.500 =  X", "\x1f12.500 =  X"), ValueError, r"could not convert string to float: '\\x1f12.500'"),
])
def test_numbers_that_do_not_convert(change, error, text):
    with pytest.raises(error, match=f"^{text}$"):
        OutputFileParser._parse_vertical(VERTICAL.replace(*change))


def test_residual_settlements_edge_cases():
    parse = OutputFileParser._parse_residual_settlements
    twice = RESIDUALS.replace("Time\nResidual settlement", "Time\nTime")
    assert parse(twice)[1] == {"Time": [100.0, 0.03, 1000.0, 0.01]}
    only_first = RESIDUALS.replace("Vertical\nTime\nResidual settlement", "Vertical")
    assert parse(only_first) == {1: {}, 2: {}}
    with pytest.raises(ValueError, match=r"^invalid literal for int\(\) with base 10: '1.0'$"):
        parse(RESIDUALS.replace("   1   100.0", "   1.0 100.0"))
    with pytest.raises(IndexError):
        parse(RESIDUALS.replace("   002 100.0   0.040", ""))
    assert parse("[Results]\n[End of Results]") == {}


def test_numbers_in_other_forms_read_as_float_reads_them():
    vertical = VERTICAL.replace("  -1.50   0.007", "  -1_5   inf").replace("   0.25\n", "   \u0661.5\n")
    result = OutputFileParser._parse_vertical(vertical)
    assert result["vertical_data"][1.0] == {"Depth": [0.0, -15.0], "Settlement": [0.011, float("inf")]}
    assert result["leakages"] == [1.5]


def outcome(read):
    try:
        return read()
    except ValueError as error:
        return ValueError, str(error)


def readings_of_a_number(text, wide=""):
    """(what float() gives, what the reader gives) for `text` in each place of a vertical that holds a number; `wide`
    in a column name sets how wide the characters of the text are kept."""
    def vertical(old, new):
        return lambda: OutputFileParser._parse_vertical(
            VERTICAL.replace(old, new, 1).replace("Effective stress", f"Effective stress{wide}"))

    places = [(lambda: float(f"   {text}"), vertical("   0.25\n", f"   {text}\n"), lambda v: v["leakages"][0])]
    if decimal_cases.single_field(text):
        places += [
            (lambda: float(f"      {text}"), vertical("      12.500 =  X", f"      {text} =  X"),
             lambda v: v["coordinates"]["x"]),
            (lambda: float(text), vertical("-1.50  13.5   fields", f"-1.50  {text}   fields"),
             lambda v: v["stresses"][f"Effective stress{wide}"][1]),
            (lambda: float(text), vertical("  10.000   0.050   0.080", f"  10.000   0.050   {text}"),
             lambda v: v["time_settlement_per_load"]["load_2"][2]),
            (lambda: float(text), vertical("  -1.50   0.031", f"  -1.50   {text}"),
             lambda v: v["vertical_data"][10.0]["Settlement"][1]),
            (lambda: float(text), lambda: OutputFileParser._parse_residual_settlements(
                RESIDUALS.replace("1000.0   0.010", f"1000.0   {text}")), lambda r: r[1]["Residual settlement"][1]),
        ]
    return [(outcome(expected), outcome(lambda: pick(read()))) for expected, read, pick in places]


@pytest.mark.parametrize("text", [t for t in decimal_cases.TEXTS if len(f"x{t}x".splitlines()) == 1])
@pytest.mark.parametrize("wide", ["", "\u0100", "\U0001f600"], ids=["1-byte text", "2-byte text", "4-byte text"])
def test_numbers_read_as_float_reads_them(text, wide):
    for expected, read in readings_of_a_number(text, wide):
        assert decimal_cases.same(expected, read), (expected, read)


def test_random_numbers_read_as_float_reads_them():
    rng = random.Random(40)
    for text in decimal_cases.random_plain_texts(rng, 100):
        for expected, read in readings_of_a_number(text):
            assert decimal_cases.same(expected, read), (text, expected, read)


@pytest.mark.parametrize("call, name", [
    (lambda: OutputFileParser._parse_results(b"x"), "sld_file"),
    (lambda: OutputFileParser._parse_verticals(1), "results"),
    (lambda: OutputFileParser._parse_vertical([]), "vertical"),
    (lambda: OutputFileParser(BytesIO(b"[Results]")), "sld_file"),
])
def test_texts_only(call, name):
    with pytest.raises(TypeError, match=f"^Argument '{name}' has incorrect type \\(expected str, got "):
        call()


@pytest.mark.parametrize("read", [OutputFileParser._parse_results, OutputFileParser._parse_verticals,
                                  OutputFileParser._parse_vertical, OutputFileParser._parse_residual_settlements])
def test_none_meets_the_search_of_the_patterns(read):
    with pytest.raises(TypeError, match=r"^expected string or bytes-like object, got 'NoneType'$"):
        read(None)


def test_an_own_reading_of_a_vertical_is_called_with_its_text():
    class Reader(OutputFileParser):
        @classmethod
        def _parse_vertical(cls, vertical):
            return vertical

    text = "[Results]\n[Vertical]\na\n[End of Vertical]\n[Vertical]\r\nb\r\n[End of Vertical]\n[End of Results]"
    assert Reader(StringIO(text)).vertical_results == {1: "[Vertical]\na\n[End of Vertical]",
                                                       2: "[Vertical]\r\nb\r\n[End of Vertical]"}


def test_patterns_are_compiled_once_and_verbatim():
    assert OutputFileParser._COORDINATE_PATTERN.pattern == r"(?P<coordinate>.*?)\s+=\s+ (?P<axes>[X|Z])\sco-ordinate"
    assert OutputFileParser._VERTICAL_DATA_AT_TIME.pattern == (
        r"\[Vertical Data at Time\](?:\r\n|\n|\r)\s*(?P<time>\d+\.\d+)\s+=\s+Time\sin\sdays(?:\r\n|\n|\r)"
        r"(?P<data>.*?)(?:\r\n|\n|\r)\[End of Vertical Data at Time\]")
    import re
    names = [n for n, value in vars(OutputFileParser).items() if isinstance(value, re.Pattern)]
    assert names == ["_FILE_NAME_PATTERN", "_RESULTS_PATTERN", "_VERTICAL_PATTERN", "_COORDINATE_PATTERN",
                     "_TIME_SETTLEMENT_PER_LOAD_PATTERN", "_DEPTHS_PATTERN", "_LEAKAGES_PATTERN",
                     "_DRAINED_LAYERS_PATTERN", "_STRESSES_PATTERN", "_TIME_DEPENDENT_DATA_PATTERN",
                     "_VERTICAL_DATA_AT_TIME", "_RESIDUAL_SETTLEMENTS_PATTERN"]
    dotall = [n for n in names if getattr(OutputFileParser, n).flags & re.DOTALL]
    assert set(names) - set(dotall) == {"_FILE_NAME_PATTERN", "_COORDINATE_PATTERN"}


def best_time(read, text, runs=5):
    times = []
    for _ in range(runs):
        gc.collect()
        started = time.perf_counter()
        try:
            read(text)
        except ParsingError:
            pass
        times.append(time.perf_counter() - started)
    return min(times)


# Sections that are opened again and again and never closed, and long lines that almost hold a co-ordinate:
# the patterns' own search takes quadratic time over them.
UNCLOSED = {
    "depths": (OutputFileParser._parse_vertical, "", "[Depths]\n", ""),
    "stresses": (OutputFileParser._parse_vertical, "", "[Stresses]\n[Column Indication]\n", ""),
    "settlement": (OutputFileParser._parse_vertical, "",
                   "[Time-Settlement per Load]\n  1 = Time step count\n  1 = Load step count\n", ""),
    "time-dependent": (OutputFileParser._parse_vertical, "", "[Time-dependent Data]\n[Column Indication]\n", ""),
    "data at a time": (OutputFileParser._parse_vertical,
                       "[Time-dependent Data]\n[Column Indication]\nDepth\n[End of Column Indication]\n",
                       "[Vertical Data at Time]\n  1.0 = Time in days\n", "[End of Time dependent Data]"),
    "co-ordinates": (OutputFileParser._parse_vertical, "", "1.5 = \t=  Y co-ordinate ", ""),
    "verticals": (OutputFileParser._parse_verticals, "[Results]\n", "[Vertical]\n", ""),
    "residual settlements": (OutputFileParser._parse_residual_settlements, "",
                             "[RESIDUAL SETTLEMENTS]\n[Column Indication]\n", ""),
    "results": (OutputFileParser._parse_results, "", "[Results]\n", ""),
    "file name": (OutputFileParser._parse_results, "", "FILENAME : x", ""),
}


@timed
@pytest.mark.parametrize("case", list(UNCLOSED))
def test_time_grows_linearly_with_sections_never_closed(case):
    read, head, unit, tail = UNCLOSED[case]
    count = 64_000 // len(unit)
    small, large = (best_time(read, head + unit * n + tail) for n in (count, 8 * count))
    # Linear: about 8 times as long for 8 times the text; quadratic: 64 times.
    assert large / small < 24, (small, large)
