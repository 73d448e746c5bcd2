"""The spreadsheet stand-in's cells, made and serialised, beside the same classes written plainly in Python.

Run by hand, after installing the package:

    python benchmarks/spreadsheet_benchmark.py [--cells 6250] [--factors 1 2 4 8 16] [--repeat 5]

An Excel job serialises each input cell with the worker's interface flag given by position, and each output cell
without arguments. The work here makes `cells` cells of each of the four kinds at 1x (100,000 of each at 16x by
default), serialises every one (the input cells for the newer and for the older worker) and keeps the entries.
The plain side is the four classes as a Python developer writes them: attributes set in `__init__`, the entries
built as dict displays. Both sides must give the same entries. The script prints, per factor, the best time of
each side (their runs interleaved), the ratio, the growth of each side's time from the first size and the rise of
the peak resident size of a fresh process per side that makes and serialises the cells once; then the same calls
one at a time, which show the cost of a call apart from the collector that every made object feeds.
"""
import argparse
import sys
from pathlib import Path

from measure import FACTORS, growth, report, serve_fresh

from tessam.external import spreadsheet


class NamedInputCell:
    def __init__(self, name, value):
        self.name = name
        self.value = value

    def serialize(self, use_old_worker_interface=False):
        return {"name": self.name, "value": str(self.value) if use_old_worker_interface else self.value}


class DirectInputCell:
    def __init__(self, sheet_name, column, row, value):
        self.sheet_name = sheet_name
        self.column = column
        self.row = row
        self.value = value

    def serialize(self, use_old_worker_interface=False):
        return {"sheet_name": self.sheet_name, "column": self.column, "row": self.row,
                "value": str(self.value) if use_old_worker_interface else self.value}


class NamedOutputCell:
    def __init__(self, name):
        self.name = name
        self._result = None

    def serialize(self):
        return {"name": self.name}


class DirectOutputCell:
    def __init__(self, sheet_name, column, row):
        self.sheet_name = sheet_name
        self.column = column
        self.row = row
        self._result = None

    def serialize(self):
        return {"sheet_name": self.sheet_name, "column": self.column, "row": self.row}


SIDES = {"compiled": spreadsheet, "plain": sys.modules[__name__]}


def work(module, names, count):
    """`count` cells of each kind made and serialised; their entries."""
    named_in, direct_in = module.NamedInputCell, module.DirectInputCell
    named_out, direct_out = module.NamedOutputCell, module.DirectOutputCell
    inputs = [named_in(names[i], i * 0.5) for i in range(count)]
    inputs += [direct_in("Sheet1", "B", i, i) for i in range(count)]
    outputs = [named_out(names[i]) for i in range(count)]
    outputs += [direct_out("Results", "C", i) for i in range(count)]
    return ([cell.serialize(False) for cell in inputs] + [cell.serialize(True) for cell in inputs]
            + [cell.serialize() for cell in outputs])


BASE = {"cells": 6250}


def make(factor):
    count = round(BASE["cells"] * factor)
    names = [f"cell_{i}" for i in range(count)]
    return (lambda: work(SIDES["compiled"], names, count), lambda: work(SIDES["plain"], names, count),
            lambda a, b: a == b)


CASES = {"cells: make and serialise": make}


def calls():
    """Each call alone, in a loop that keeps no object: the cost of the call, beside the collector."""
    cases = []
    for name, arguments in (("NamedInputCell", "('a', 1.5)"), ("DirectInputCell", "('Sheet1', 'B', 3, 7)"),
                            ("NamedOutputCell", "('a')"), ("DirectOutputCell", "('Sheet1', 'B', 3)")):
        cells = {side: eval(f"module.{name}{arguments}", {"module": module}) for side, module in SIDES.items()}
        namespace = {side: {"cls": getattr(module, name), "cell": cells[side]} for side, module in SIDES.items()}
        cases.append((f"{name}{arguments}", (f"cls{arguments}", namespace["compiled"]),
                      (f"cls{arguments}", namespace["plain"])))
        flag = "(False)" if "Input" in name else "()"
        cases.append((f"  .serialize{flag}", (f"cell.serialize{flag}", namespace["compiled"]),
                      (f"cell.serialize{flag}", namespace["plain"])))
    return cases


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--cells", type=int, default=BASE["cells"], help="cells of each kind at 1x")
    parser.add_argument("--factors", type=float, nargs="+", default=FACTORS)
    parser.add_argument("--repeat", type=int, default=5)
    parser.add_argument("--fresh", nargs=3, help=argparse.SUPPRESS)
    args = parser.parse_args()
    BASE["cells"] = args.cells
    if args.fresh:
        return serve_fresh(CASES, ["--fresh", *args.fresh])
    growth(CASES, Path(__file__), args.factors, args.repeat, base=f"of {args.cells} cells of each kind",
           extra=["--cells", str(args.cells)])
    print("\none call at a time (best of runs of 100,000 calls, interleaved):")
    report(calls(), repeat=args.repeat, number=100_000, memory=False)


if __name__ == "__main__":
    main()
