"""Seeded differential fuzzing of the result-file reader: mutated result files, texts made of the lines of its
sections, and every short text made of the pieces of one pattern, read by the module and by the same rules written
plainly in Python (re + float), give the same results or the same error, and nothing else.

Run longer by hand: TESSAM_FUZZ_SCALE=50 python -m pytest tests/external/sedvora/test_parser_fuzz.py
"""
import itertools
import random
from io import StringIO

import pytest

from tessam.errors import ParsingError
from tessam.external.sedvora import OutputFileParser
from testkit.reference import sedvora_output as plain_reader
from testkit.samples.sedvora_files import sld_text
from tests.fuzz import cases

CASES = cases(2000)
PIECES = ["\n", "\r\n", "\r", " ", "  ", "\t", "\x0b", "\x1c", "\x85", "\xa0", "\u2028", "\u3000", "=", "X", "Z",
          "|", "co-ordinate", " =  X co-ordinate", "1", "-2.5", "1e5", "1.0E-3", ".5", "5.", "inf", "nan", "1_0",
          "\u0661", "+", "-", "e", "[Vertical]", "[End of Vertical]", "[Results]", "[End of Results]",
          "[Vertical Data at Time]", "[End of Vertical Data at Time]", " 12.000 = Time in days",
          "[End of Time dependent Data]", "[Depths]", "[End of Depths]", "[End of Column Indication]",
          "[End of Stress Data]", "[RESIDUAL SETTLEMENT DATA]", "[END OF RESIDUAL SETTLEMENT DATA]", "\U0001F600",
          "\ud800", "x"]
ERRORS = (ParsingError, ValueError, IndexError)


def mutate(text, rng):
    for _ in range(rng.randint(1, 4)):
        kind = rng.random()
        at = rng.randrange(len(text) + 1)
        if kind < 0.4:
            text = text[:at] + rng.choice(PIECES) + text[at:]
        elif kind < 0.7:
            text = text[:at] + text[at + rng.randint(1, 40):]
        elif kind < 0.85:
            end = min(len(text), at + rng.randint(1, 200))
            text = text[:at] + text[at:end] * 2 + text[end:]
        else:
            text = text[:at] + "".join(rng.choice(PIECES) for _ in range(rng.randint(1, 12))) + text[at:]
    return text


def outcome(read):
    try:
        return "value", read()
    except ERRORS as error:
        return type(error).__name__, str(error)


def ours(text):
    parser = OutputFileParser(StringIO(text))
    return parser.vertical_results, parser.residual_times


def plain(text):
    try:
        results = plain_reader.parse_results(text)
    except ValueError as error:  # the plain reader's way of saying ParsingError
        raise ParsingError(str(error)) from None
    return plain_reader.parse_verticals(results), plain_reader.parse_residual_settlements(results)


def same(a, b):
    # NaN read from a file is not equal to itself: compare the texts of the values.
    return a == b or repr(a) == repr(b)


@pytest.mark.parametrize("newline", ["\n", "\r\n"])
def test_mutated_result_files(newline):
    rng = random.Random(2024 + len(newline))
    base = sld_text(verticals=2, times=(0.0, 1.5, 30.0), depths=3, newline=newline)
    for case in range(CASES // 2):
        text = mutate(base, rng)
        expected, got = outcome(lambda: plain(text)), outcome(lambda: ours(text))
        assert same(got, expected), (case, text)


def test_random_vertical_texts():
    rng = random.Random(7)
    for case in range(CASES):
        text = "".join(rng.choice(PIECES) for _ in range(rng.randint(0, 30)))
        expected, got = outcome(lambda: plain_reader.parse_vertical(text)), outcome(
            lambda: OutputFileParser._parse_vertical(text))
        assert same(got, expected), (case, text)


# Lines of every section, near misses among them, put together in any order with line breaks of every kind.
LINES = ["[Results]", "[End of Results]", "[Vertical]", "[End of Vertical]", "[Time-Settlement per Load]",
         "[End of Time-Settlement per Load]", "[Depths]", "[End of Depths]", "[Leakages]", "[End of Leakages]",
         "[Drained Layers]", "[End of Drained Layers]", "[Stresses]", "[Column Indication]",
         "[End of Column Indication]", "[Stress Data]", "[End of Stress Data]", "[End of Stresses]",
         "[Time-dependent Data]", "[End of Time dependent Data]", "[End of Time-dependent Data]",
         "[Vertical Data at Time]", "[End of Vertical Data at Time]", "[RESIDUAL SETTLEMENTS]", "[DATA COUNT]",
         "[END OF DATA COUNT]", "[RESIDUAL SETTLEMENT DATA]", "[END OF RESIDUAL SETTLEMENT DATA]", "[Depths] ",
         "   3 = Time step count", "  2 = Load step count ", "2 =\tTime step\u2028count",
         "\u0661\u0662 = Load step count",
         "  2 = Depth step count", "2 = Depth step count ", "\u0662 = Depth step count", "   1.500 = Time in days",
         "12 = Time in days", "\u0661.\u0665 = Time in days", "1.0 =  Time in days", "   0.0   1.5", "  1   2.5  3.5",
         "-1.5", " 1e3 2E-2 .5", "inf", "1_0 2", "", "  ", "\u0661.5 2", "\x1f2", "002 1 2", "1.0 2", "Depth",
         "Settlement", "Vertical", "   12.500 =  X co-ordinate", "  -3 =  Z co-ordinate", " 1 = X co-ordinate",
         "\t7 =\n |\tco-ordinate", "FILENAME   : C:\\work\\b.sld", "FILENAME : x\ry", "FILENAME\t:  ", "x"]
BREAKS = ["\n"] * 6 + ["\r\n"] * 4 + ["\r", "\r\r\n", "\n\r", " \n", "\n\n", "\x0b", "\u2028", ""]


ROWS = ["   0.0   1.5  2", "  -1.5   2.5  3.5", "  1e3 2E-2 .5"]
SECTIONS = [
    ["   12.500 =  X co-ordinate", "  -3.000 =  Z co-ordinate"],
    ["[Time-Settlement per Load]", "   3 = Time step count", "   2 = Load step count", *ROWS,
     "[End of Time-Settlement per Load]"],
    ["[Depths]", "   2 = Depth count", "   0.00", "  -1.50", "[End of Depths]"],
    ["[Leakages]", "   1 = Leakage count", "   0.25", "[End of Leakages]"],
    ["[Drained Layers]", "   1 = Layer count", "   1", "[End of Drained Layers]"],
    ["[Stresses]", "[Column Indication]", "Depth", "Effective stress", "[End of Column Indication]", "[Stress Data]",
     "   2 = Depth step count", *ROWS[:2], "[End of Stress Data]", "[End of Stresses]"],
    ["[Time-dependent Data]", "[Column Indication]", "Depth", "Settlement", "[End of Column Indication]",
     "[Vertical Data at Time]", "   1.000 = Time in days", *ROWS[:2], "[End of Vertical Data at Time]",
     "[Vertical Data at Time]", "  10.000 = Time in days", *ROWS[1:], "[End of Vertical Data at Time]",
     "[End of Time dependent Data]"],
]
RESIDUALS = ["[RESIDUAL SETTLEMENTS]", "[Column Indication]", "Vertical", "Time", "Settlement",
             "[End of Column Indication]", "[DATA COUNT]", "   2 = Data count", "[END OF DATA COUNT]",
             "[RESIDUAL SETTLEMENT DATA]", "   1  100.0  0.03", "   2  100.0  0.04",
             "[END OF RESIDUAL SETTLEMENT DATA]"]


def section_text(rng):
    """Whole sections, whose lines are now and then left out, doubled or replaced, or lines in any order."""
    if rng.random() < 0.3:
        lines = [rng.choice(LINES) for _ in range(rng.randint(0, 40))]
    else:
        lines = ["[Results]"]
        for _ in range(rng.randint(1, 3)):
            lines.append("[Vertical]")
            for section in rng.sample(SECTIONS, rng.randint(1, len(SECTIONS))):
                lines += section
            lines.append("[End of Vertical]")
        lines += RESIDUALS + ["[End of Results]"]
        for _ in range(rng.randint(0, 4)):
            at, kind = rng.randrange(len(lines)), rng.random()
            if kind < 0.3:
                del lines[at]
            elif kind < 0.5:
                lines.insert(at, lines[at])
            else:
                lines[at] = rng.choice(LINES)
    breaks = [rng.choice(BREAKS) for _ in range(3)] if rng.random() < 0.7 else BREAKS
    return "".join(line + rng.choice(breaks) for line in lines)


def test_texts_made_of_section_lines():
    rng = random.Random(11)
    for case in range(CASES):
        text = section_text(rng)
        if rng.random() < 0.5:
            text = "[Results]" + rng.choice(BREAKS) + text + rng.choice(BREAKS) + "[End of Results]"
        assert same(outcome(lambda: ours(text) + (OutputFileParser(StringIO(text)).raw_results,)),
                    outcome(lambda: plain(text) + (plain_reader.parse_results(text),))), (case, text)
        for read, rules in ((OutputFileParser._parse_vertical, plain_reader.parse_vertical),
                            (OutputFileParser._parse_residual_settlements, plain_reader.parse_residual_settlements)):
            assert same(outcome(lambda: read(text)), outcome(lambda: rules(text))), (case, read.__name__, text)


# The pieces of one pattern, line breaks of each kind among them: every text of up to `length` pieces.
SHORT_TEXTS = {
    "results": (["[Results]", "[End of Results]", "\r", "\n", "x", "[Vertical]", "[End of Vertical]"], 4),
    "depths": (["[Vertical]", "[Depths]", "[End of Depths]", "\r", "\n", "1", " "], 5),
    "stresses": (["[Stresses]", "[Column Indication]", "[End of Column Indication]", "[Stress Data]",
                  "1 = Depth step count", "[End of Stress Data]", "[End of Stresses]", "\r", "\n", "2"], 4),
    "settlement": (["[Time-Settlement per Load]\n1 = Time step count\n2 = Load step count",
                    "[Time-Settlement per Load]", "1 = Time step count", " ", "\r", "\n", "3\n[End of Time-Settlement per Load]", "3"], 4),
    "data at a time": (["[Time-dependent Data]\n[Column Indication]\nD\n[End of Column Indication]",
                        "[Vertical Data at Time]", "1.5 = Time in days", "[End of Vertical Data at Time]",
                        "[End of Time dependent Data]", "\r", "\n", "4"], 4),
    "residual settlements": (["[RESIDUAL SETTLEMENTS]\n[Column Indication]", "V\nT",
                              "[End of Column Indication]\n[DATA COUNT]",
                              "[END OF DATA COUNT]\n[RESIDUAL SETTLEMENT DATA]", "[END OF RESIDUAL SETTLEMENT DATA]",
                              "\r", "\n", "1 2"], 4),
    "co-ordinates": (["1", " ", "=", "  ", "X", "|", "co-ordinate", "\n", "\t"], 4),
    "file name": (["FILENAME", " ", ": ", "\r", "\n", "a\\b", "[Results]"], 5),
}


@pytest.mark.parametrize("case", list(SHORT_TEXTS))
def test_every_short_text_of_the_pieces_of_a_pattern(case):
    pieces, length = SHORT_TEXTS[case]
    for n in range(length + 1):
        for text in map("".join, itertools.product(pieces, repeat=n)):
            assert same(outcome(lambda: ours(text) + (OutputFileParser(StringIO(text)).raw_results,)),
                        outcome(lambda: plain(text) + (plain_reader.parse_results(text),))), text
            assert same(outcome(lambda: OutputFileParser._parse_vertical(text)),
                        outcome(lambda: plain_reader.parse_vertical(text))), text
            assert same(outcome(lambda: OutputFileParser._parse_residual_settlements(text)),
                        outcome(lambda: plain_reader.parse_residual_settlements(text))), text
