"""The pile program's output readers on a 10 MB output file, beside the same rules written plainly in Python.

Run by hand, after installing the package:

    python benchmarks/fod_benchmark.py [--megabytes 0.125] [--factors 1 2 4 8 16] [--rows 500] [--repeat 3]

The output file is a shipped fixture repeated: its tables (version 19) or pile-group tables (version 17) with
their rows repeated to `--rows` rows, numbered, until the dump section holds about `--megabytes` MB times each factor (1x to 16x by default: up to
2 MB; a 10 MB file is --megabytes 0.625). The plain
side is `testkit/reference/pilora_output.py` (the module's patterns with `re`, pandas for the tables), its
tables found first by their `[TABLE]` lines and their rows cut by one expression instead of `shlex` (below). Both sides must give equal results; per size the script prints the best time of a few runs,
the ratio, the growth of each side's time from the first size and the rise of the peak resident size of a fresh
process per side that holds the file (and, for the tables, its dump section) and does the work once. Then the version 19 tables as the fixture has them,
after its parameter block, and a malformed table block that never ends (its rows hold brackets, every one a place
where a search with the table pattern starts its lazy name) show how time grows with size on each side.
"""
import argparse
import re
import shlex
import sys
import warnings
from functools import lru_cache
from io import StringIO
from pathlib import Path

import pandas as pd

ROOT = Path(__file__).resolve().parents[1]
sys.path.insert(0, str(ROOT))

from measure import FACTORS, best_times, growth, serve_fresh, unit  # noqa: E402

from tessam.external import pilora  # noqa: E402
from testkit.reference import pilora_output as plain  # noqa: E402
from testkit.reference.pilora_output import same  # noqa: E402

FIXTURES = ROOT / "tests" / "external" / "pilora" / "fixtures"


# --- The plain side's tables, as a careful Python developer reads them: each table found first, by its "[TABLE]"
# line, and the table pattern matched from the start of the name's line before it, instead of a search that
# starts the pattern's lazy name at every "[" of the text (a table's name is one line, as the program writes it);
# each row split by one regular expression that cuts cells as shlex's non-POSIX split does (a quoted cell runs to
# its closing quote, quotes kept; any other cell to the next blank), shlex itself left for a row that expression
# does not cover whole (an unclosed quote, which shlex refuses).

_CELL = r"""(?>"[^"]*"|'[^']*'|[^ \t\r\n"'][^ \t\r\n]*)"""  # atomic: one way to cut, as shlex cuts
_ROW = re.compile(rf"[ \t]*+(?:{_CELL}[ \t]*+)*+")
_CELLS = re.compile(_CELL)


def cells(line):
    return _CELLS.findall(line) if _ROW.fullmatch(line) else shlex.split(line, posix=False)


def strong_parse_tables(string, as_pandas=True):
    text = plain._normal(string)
    tables, at = {}, 0
    while (table := text.find("[TABLE]", at)) >= 0:
        start = max(text.rfind("\n", 0, table - 1), text.rfind("\r", 0, table - 1)) + 1
        match = plain.DATAFRAME.match(text, start) if start >= at else None
        if not match:
            at = table + 1
            continue
        rows = [cells(line) for line in match["data"].splitlines()]
        tables[match["name"]] = plain.table(rows, match["columns"].splitlines(), as_pandas)
        at = match.end()
    return tables


def v19_file(megabytes, rows, parameters=True):
    text = (FIXTURES / "verification_v19.fod").read_text()
    if not parameters:
        start = text.index("[CALCULATION PARAMETERS")
        end = text.index("[RESULTS PER CPT]")
        text = text[:start] + text[end:]
    head, rest = text.split("[RESULTS PER CPT]\n", 1)
    blocks, tail = rest.rsplit("[END OF DUMPFILE OUTPUT]", 1)
    blocks = "[RESULTS PER CPT]\n" + blocks
    # Each table's rows repeated to `rows` rows.
    grown = []
    for block in blocks.split("[END OF TABLE]\n"):
        if "[DATA]\n" not in block:
            grown.append(block)
            continue
        before, data = block.split("[DATA]\n", 1)
        lines, end = data.split("[END OF DATA]\n")
        lines = lines.splitlines()
        grown.append(before + "[DATA]\n" + "\n".join(lines[i % len(lines)] for i in range(rows)) + "\n[END OF DATA]\n"
                     + end)
    one = "[END OF TABLE]\n".join(grown)
    copies, size, i = [], 0, 0
    while size < megabytes * 1e6:
        copy = one.replace("[RESULTS PER CPT]", f"[RESULTS PER CPT {i}]").replace("[END OF RESULTS PER CPT]",
                                                                                  f"[END OF RESULTS PER CPT {i}]")
        copy = copy.replace("[SETTLEMENTS]", f"[SETTLEMENTS {i}]").replace("[END OF SETTLEMENTS]",
                                                                         f"[END OF SETTLEMENTS {i}]")
        copies.append(copy)
        size += len(copy)
        i += 1
    return head + "".join(copies) + "[END OF DUMPFILE OUTPUT]" + tail


def v17_file(megabytes, rows):
    text = (FIXTURES / "tension_v17.fod").read_text()
    start = text.index("[DESIGN TENSION CAPACITY]\n") + len("[DESIGN TENSION CAPACITY]\n")
    end = text.index("[END OF DESIGN TENSION CAPACITY]")
    tables = text[start:end]
    # The first table's rows repeated to `rows` rows.
    first_rows = "-12.50  310.5  OK\n-13.00  322  OK\n"
    tables = tables.replace(first_rows, "".join(f"{-12.5 - i * 0.01:.2f}  {310.5 + i}  OK\n" for i in range(rows)), 1)
    tables = tables.replace("   2 : Number of data rows\n", f"   {rows} : Number of data rows\n", 1)
    blocks, size, i = [], 0, 0
    while size < megabytes * 1e6:
        block = f"[DESIGN TENSION CAPACITY {i}]\n{tables}[END OF DESIGN TENSION CAPACITY {i}]\n"
        blocks.append(block)
        size += len(block)
        i += 1
    return text[:text.index("[DESIGN TENSION CAPACITY]")] + "".join(blocks) + text[end + len(
        "[END OF DESIGN TENSION CAPACITY]\n"):]


def unterminated(size):
    head = "[T]\n[TABLE]\n[COLUMN INDICATION]\nname\nvalue\n[END OF COLUMN INDICATION]\n[DATA]\n"
    row = '"[pile]" 1.5\n'
    return head + row * (size // len(row))


BASE = {"megabytes": 0.125, "rows": 500}


@lru_cache(maxsize=2)
def files(factor):
    """The version 19 file (its dump section holds its tables only: the plain side's regular expression then
    searches in linear time; with the parameter block before the tables, every bracket before the first table
    starts a lazy search through the whole rest of the file for each later table, see below) and the version 17
    file, with their readers."""
    megabytes = BASE["megabytes"] * factor
    v19 = v19_file(megabytes, BASE["rows"], parameters=False)
    v17 = v17_file(megabytes, BASE["rows"])
    return v19, v17, pilora.OutputFileParser(StringIO(v19)), pilora.OutputFileParser(StringIO(v17))


def plain_open(stream):
    # As the readers do: the stream's text taken for the header sections, and again for the dump section.
    plain.detect(stream.getvalue())
    return plain.dump(stream.getvalue())


def agree(a, b):
    same(a, b)  # raises where they differ
    return True


def open_case(factor):
    v19 = files(factor)[0]
    return (lambda: pilora.OutputFileParser(StringIO(v19)).raw_results, lambda: plain_open(StringIO(v19)),
            lambda a, b: a == b)


def v19_case(as_pandas):
    def make(factor):
        r19 = files(factor)[2]
        raw = r19.raw_results
        return lambda: r19.results(as_pandas), lambda: strong_parse_tables(raw, as_pandas), agree
    return make


def v17_case(as_pandas):
    def make(factor):
        r17 = files(factor)[3]
        raw = r17.raw_results
        return lambda: r17.results(as_pandas), lambda: plain.tension_results(raw, as_pandas), agree
    return make


def v17_parameters(factor):
    r17 = files(factor)[3]
    raw = r17.raw_results
    return lambda: r17.calculation_parameters, lambda: plain.parameters(raw, plain.TENSION), agree


CASES = {"open the file (v19)": open_case, "v19 tables, DataFrames": v19_case(True),
         "v19 tables, dictionaries": v19_case(False), "v17 tension results, DataFrames": v17_case(True),
         "v17 tension results, dictionaries": v17_case(False), "v17 parameters": v17_parameters}


def main(argv=None):
    parser = argparse.ArgumentParser()
    parser.add_argument("--megabytes", type=float, default=BASE["megabytes"])
    parser.add_argument("--factors", type=float, nargs="+", default=FACTORS)
    parser.add_argument("--rows", type=int, default=BASE["rows"])
    parser.add_argument("--repeat", type=int, default=3)
    parser.add_argument("--fresh", nargs=3)
    args = parser.parse_args(argv)
    warnings.simplefilter("ignore")
    BASE.update(megabytes=args.megabytes, rows=args.rows)
    if args.fresh:
        return serve_fresh(CASES, ["--fresh", *args.fresh])

    check_cells(50_000)
    print("the plain side's row split gives shlex's non-POSIX split on 50,000 random rows")
    v19, v17, r19, r17 = files(args.factors[-1])
    print(f"version 19 file at {args.factors[-1]:g}x: {len(v19) / 1e6:.1f} MB, {len(r19.results(False))} tables of "
          f"{args.rows} rows")
    print(f"version 17 file at {args.factors[-1]:g}x: {len(v17) / 1e6:.1f} MB, {len(r17.results(False)['data'])} "
          "result blocks")
    assert r19.raw_results == plain.dump(v19) and plain.detect(v19)[0] == "19"
    growth(CASES, Path(__file__), args.factors, args.repeat, base=f"of {args.megabytes} MB",
           extra=["--megabytes", str(args.megabytes), "--rows", str(args.rows)])
    args.megabytes *= args.factors[-1]

    print("\nVersion 19 tables after the parameter block, as the shipped fixture has them (dictionaries):")
    print(f"{'size':>10}{'compiled':>12}{'plain':>12}{'ratio':>8}")
    for megabytes in (0.125, 0.25, max(0.5, args.megabytes)):
        raw = pilora.OutputFileParser(StringIO(v19_file(megabytes, args.rows))).raw_results
        assert strong_parse_tables(raw, False) == pilora._ParserV19._parse_tables(raw, False)
        compiled, plain_time = best_times([lambda: pilora._ParserV19._parse_tables(raw, False),
                                           lambda: strong_parse_tables(raw, False)], args.repeat)
        print(f"{megabytes:>8} MB{unit(compiled):>12}{unit(plain_time):>12}{plain_time / compiled:>7.2f}x")

    print("\nA table block that never ends, rows with brackets:")
    print(f"{'size':>10}{'compiled':>12}{'plain':>12}{'ratio':>8}")
    for size in (16_000, 32_000, 64_000, 250_000, 500_000, 1_000_000, 2_000_000):
        text = unterminated(size)
        assert pilora._ParserV19._parse_tables(text) == {} == strong_parse_tables(text)
        compiled, plain_time = best_times([lambda: pilora._ParserV19._parse_tables(text),
                                           lambda: strong_parse_tables(text)], args.repeat)
        print(f"{size:>10}{unit(compiled):>12}{unit(plain_time):>12}{plain_time / compiled:>7.2f}x")


def check_cells(count, seed=3):
    """The plain side's row split gives shlex's non-POSIX split (or its refusal) on `count` random rows."""
    import random
    rng = random.Random(seed)
    pieces = ['"', "'", " ", "\t", "a", "1.5", "-2", '"CPT 01"', "x y", "[pile]", ";", "\x0b", "\u00a0", "#"]
    for _ in range(count):
        line = "".join(rng.choice(pieces) for _ in range(rng.randint(0, 12)))
        try:
            expected = shlex.split(line, posix=False)
        except ValueError:
            expected = ValueError
        try:
            got = cells(line)
        except ValueError:
            got = ValueError
        assert got == expected, (line, got, expected)


if __name__ == "__main__":
    main()
