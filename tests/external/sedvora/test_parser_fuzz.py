"""Seeded differential fuzzing of the result-file reader: mutated result files read by the module and by the same
rules written plainly in Python (re + float) give the same results or the same error, and nothing else.

Run longer by hand: SEDVORA_FUZZ_CASES=100000 python -m pytest tests/external/sedvora/test_parser_fuzz.py
"""
import os
import random
from io import StringIO

import pytest

from tessam.errors import ParsingError
from tessam.external.sedvora import OutputFileParser
from local_platform.reference import sedvora_output as plain_reader
from local_platform.samples.sedvora_files import sld_text

CASES = int(os.environ.get("SEDVORA_FUZZ_CASES", "2000"))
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
