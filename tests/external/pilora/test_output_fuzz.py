"""Output files of any shape: seeded mutations of the fixture files, read by the compiled readers and by the
same rules written plainly in Python; both must agree, and the only errors are ParsingError and ValueError.

Run longer by hand:  python -m tests.external.pilora.test_output_fuzz [seed] [count]
"""
import random
import sys
import time
import warnings
from io import StringIO
from pathlib import Path

import pandas as pd

from tessam.errors import ParsingError
from tessam.external import pilora as p
from testkit.reference import pilora_output as plain
from testkit.reference.pilora_output import same

FIXTURES = sorted((Path(__file__).parent / "fixtures").glob("*.fod"))
INSERTS = ["[", "]", "\r", "\n", "\r\n", " ", "\t", '"', "'", "x", "0", ".", "1", "-", "e", ":", "=", "\u0660",
           "\x85", "\u2028", "\x0b", "é", "\U0001d7ce", "[END OF DATA]", "PILE GROUP 1", "\n\n"]


def mutate(rng, text):
    for _ in range(rng.randint(1, 4)):
        lines = text.splitlines(keepends=True)
        operation = rng.randrange(6)
        if operation == 0 and text:  # truncation
            text = text[:rng.randrange(len(text))]
        elif operation == 1 and text:  # a character replaced
            i = rng.randrange(len(text))
            text = text[:i] + rng.choice(INSERTS) + text[i + 1:]
        elif operation == 2 and lines:  # a line repeated
            i = rng.randrange(len(lines))
            text = "".join(lines[:i + 1] + lines[i:])
        elif operation == 3 and lines:  # a line dropped
            i = rng.randrange(len(lines))
            text = "".join(lines[:i] + lines[i + 1:])
        elif operation == 4 and lines:  # two lines swapped
            i, j = rng.randrange(len(lines)), rng.randrange(len(lines))
            lines[i], lines[j] = lines[j], lines[i]
            text = "".join(lines)
        elif operation == 5 and text:  # a character removed
            i = rng.randrange(len(text))
            text = text[:i] + text[i + 1:]
    return text




def outcome(read):
    """("ok", result) or the kind of the error; any other error fails the run."""
    try:
        return "ok", read()
    except (ParsingError, plain.PlainParsingError):
        return "ParsingError", None
    except ValueError:
        return "ValueError", None


def agree(compiled, reference):
    c, r = outcome(compiled), outcome(reference)
    assert c[0] == r[0], (c, r)
    if c[0] == "ok":
        same(c[1], r[1])


def reader(cls, raw):
    instance = object.__new__(cls)
    instance._raw_results = raw
    return instance


def plain_reader_name(text):
    """The reader the plain rules choose for a whole file, or "ParsingError"."""
    try:
        major, model, _, main = plain.detect(text)
        plain.dump(text)
    except plain.PlainParsingError:
        return "ParsingError"
    names = {("17", "1"): "_VerificationParserV17", ("19", "1"): "_VerificationParserV19"}
    if main != "1":
        names = {("17", "0"): "_PreliminaryBearingParserV17", ("17", "1"): "_PreliminaryTensionParserV17",
                 ("19", "0"): "_PreliminaryBearingParserV19", ("19", "1"): "_PreliminaryTensionParserV19"}
        main = model
    name = names.get((major, main), "ParsingError")
    # These two file kinds are refused when their reader is made.
    return "ParsingError" if name in ("_VerificationParserV17", "_PreliminaryBearingParserV19") else name


def check(text):
    """Every reader on one text, as a whole file and as a dump section."""
    chosen = outcome(lambda: type(p.OutputFileParser(StringIO(text))).__name__)
    assert (chosen[1] if chosen[0] == "ok" else chosen[0]) == plain_reader_name(text)
    agree(lambda: p._PreliminaryTensionParserV17(StringIO(text)).raw_results, lambda: plain.dump(text))
    for as_pandas in (False, True):
        agree(lambda: p._ParserV19._parse_tables(text, as_pandas), lambda: plain.parse_tables(text, as_pandas))
        agree(lambda: reader(p._PreliminaryTensionParserV17, text).results(as_pandas),
              lambda: plain.tension_results(text, as_pandas))
    for cls, block in [(p._PreliminaryTensionParserV17, plain.TENSION), (p._PreliminaryBearingParserV17,
                       plain.BEARING_V17), (p._VerificationParserV19, plain.BEARING_V19)]:
        agree(lambda: reader(cls, text).calculation_parameters, lambda: plain.parameters(text, block))


def run(seed, count):
    rng = random.Random(seed)
    texts = [path.read_text() for path in FIXTURES]
    texts += [plain.dump(text) for text in texts]
    texts += [text.replace("\n", "\r\n") for text in texts]
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")
        for case in range(count):
            text = mutate(rng, rng.choice(texts))
            try:
                check(text)
            except AssertionError as error:
                raise AssertionError(f"case {case} of seed {seed}: {text!r}") from error


def test_mutated_output_files_read_as_the_plain_rules_read_them():
    started = time.perf_counter()
    run(seed=20261216, count=2000)
    assert time.perf_counter() - started < 60


if __name__ == "__main__":
    seed = int(sys.argv[1]) if len(sys.argv) > 1 else 1
    count = int(sys.argv[2]) if len(sys.argv) > 2 else 100_000
    started = time.perf_counter()
    run(seed, count)
    print(f"{count} mutated output files, seed {seed}: all agree ({time.perf_counter() - started:.1f} s)")
