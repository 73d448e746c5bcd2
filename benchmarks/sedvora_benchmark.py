"""The settlement module beside the same rules in plain Python.

Run by hand, after installing the package:

    python benchmarks/sedvora_benchmark.py [--megabytes 20] [--repeat 3]

1. The result-file reader on a result file of a two-dimensional model of about `--megabytes` MB (many verticals,
   41 time steps of 40 depths each): the results section cut out of the file (`_parse_results`, the constructor's
   work), `vertical_results` and `residual_times`, beside the same reading rules written plainly with `re` and `float`
   (testkit/reference/sedvora_output.py: the module's own compiled patterns, `str.splitlines`, `str.split`,
   `float`; the co-ordinate search bounded at the last "co-ordinate", as a careful Python developer writes it,
   since the pattern's lazy start is otherwise retried at every offset of the vertical), with the four long lazy
   scans (the results section, the verticals, the time-dependent block and its blocks per time) done with
   `str.find` in place of the engine, held first to the patterns' matches on `--check-texts` random texts. Both sides must give
   identical results. Memory is the peak growth of the resident set during one call, each side in a fresh
   process (tracemalloc sees no C++ buffers). Then the same at 1/16, 1/8, 1/4 and 1/2 of the size: how time
   grows from 1x to 16x on each side.
2. `Model2D` growth: a model with n curves (layers of 20 curves each) and 4n points, made and written as its model
   document, for n = 250 to 4,000 (1x to 16x): the time per n must grow no faster than n log n; memory is the peak
   resident rise of a fresh process.
"""
import argparse
import gc
import io
import re
import subprocess
import sys
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
sys.path.insert(0, str(ROOT / "benchmarks"))
sys.path.insert(0, str(ROOT))
from measure import best_time, best_times, report, rise_kb, unit  # noqa: E402

from tessam.external import sedvora as s  # noqa: E402
from testkit.reference import sedvora_output as plain_reader  # noqa: E402
from testkit.samples.sedvora_files import large_sld_text  # noqa: E402


# --- The plain side's four long scans without the engine: the same matches, found with str.find.
#
# The results section, the verticals, the time-dependent block and its blocks per time are lazy DOTALL patterns:
# `re` tries the rest of the pattern at every character of the section (17 to 24 ns a character here). Each is a
# fixed opening, a line break, lazy bodies that end at a line break followed by a fixed text, and at most one short
# part without a lazy body. A careful Python developer finds the fixed texts with str.find and takes the same
# choices the engine takes: the line break alternatives in their order (CR LF, LF, CR), the earliest end of each
# lazy body first, and backtracking to the next choice where the rest fails. `check_scans` holds them to the
# patterns on random texts.

NEWLINES = ("\r\n", "\n", "\r")


class Lazy:
    """A lazy DOTALL group, `(?P<name>.*?)`, always followed by a line break and a fixed text."""

    def __init__(self, name):
        self.name = name


NL = object()  # (?:\r\n|\n|\r)


def matched(text, pos, end, parts, k, groups):
    """Where parts[k:] matching at `pos` ends (the engine's first choice), else -1; the groups it took in `groups`."""
    while k < len(parts):
        part = parts[k]
        if isinstance(part, str):
            if not text.startswith(part, pos, end):
                return -1
            pos += len(part)
            k += 1
        elif part is NL:
            for newline in NEWLINES:
                if text.startswith(newline, pos, end):
                    found = matched(text, pos + len(newline), end, parts, k + 1, groups)
                    if found >= 0:
                        return found
            return -1
        elif isinstance(part, Lazy):
            # The body ends at the earliest line break that the fixed text follows; that text's occurrences,
            # in order, give those line breaks in order.
            closing = parts[k + 2]
            at = text.find(closing, pos + 1, end)
            while at >= 0:
                if text[at - 1] in "\r\n":
                    stop = at - 2 if at - 2 >= pos and text.startswith("\r\n", at - 2) else at - 1
                    found = matched(text, stop, end, parts, k + 1, groups)
                    if found >= 0:
                        groups[part.name] = (pos, stop)
                        return found
                at = text.find(closing, at + 1, end)
            return -1
        else:  # a short part without a lazy body, which the pattern matches in one way only
            m = part.match(text, pos, end)
            if not m:
                return -1
            groups.update((name, m.span(name)) for name in part.groupindex)
            pos = m.end()
            k += 1
    return pos


class Scan:
    """A pattern of fixed texts, line breaks, lazy bodies and short parts, searched for with str.find."""

    def __init__(self, *parts):
        self.parts = parts

    def search(self, text, pos=0, end=None):
        """(start, end, {group: (start, end)}) of the first match, or None."""
        end = len(text) if end is None else end
        opening = self.parts[0]
        at = text.find(opening, pos, end)
        while at >= 0:
            groups = {}
            found = matched(text, at, end, self.parts, 0, groups)
            if found >= 0:
                return at, found, groups
            at = text.find(opening, at + 1, end)
        return None

    def finditer(self, text):
        pos = 0
        while (m := self.search(text, pos)) is not None:
            yield m
            pos = m[1]


RESULTS = Scan("[Results]", NL, Lazy("results"), NL, "[End of Results]")
VERTICAL = Scan("[Vertical]", NL, Lazy("results"), NL, "[End of Vertical]")
TIME_DEPENDENT = Scan("[Time-dependent Data]", NL, "[Column Indication]", NL, Lazy("headers"), NL,
                      "[End of Column Indication]", NL, Lazy("data"), NL, "[End of Time dependent Data]")
AT_TIME = Scan("[Vertical Data at Time]", NL, re.compile(r"\s*(?P<time>\d+\.\d+)\s+=\s+Time\sin\sdays"), NL,
               Lazy("data"), NL, "[End of Vertical Data at Time]")
SCANS = {"_RESULTS_PATTERN": RESULTS, "_VERTICAL_PATTERN": VERTICAL,
         "_TIME_DEPENDENT_DATA_PATTERN": TIME_DEPENDENT, "_VERTICAL_DATA_AT_TIME": AT_TIME}


def text_of(text, span):
    return text[span[0]:span[1]]


def strong_parse_results(text):
    m = RESULTS.search(text)
    if m:
        return text[m[0]:m[1]]
    return plain_reader.parse_results(text)  # the refusal, with the file's name


def strong_parse_vertical(vertical):
    """The reference reader's rules, its time-dependent block and blocks per time found with str.find."""
    p = s.OutputFileParser
    coordinates = {}
    last = vertical.rfind("co-ordinate")
    for m in p._COORDINATE_PATTERN.finditer(vertical, 0, last + len("co-ordinate") if last >= 0 else 0):
        coordinates[m.group("axes").lower()] = float(m.group("coordinate"))

    def lines(pattern):
        m = pattern.search(vertical)
        return m.group("data").splitlines()[1:] if m else []

    depths, leakages, drained = lines(p._DEPTHS_PATTERN), lines(p._LEAKAGES_PATTERN), lines(
        p._DRAINED_LAYERS_PATTERN)
    m = p._STRESSES_PATTERN.search(vertical)
    stresses = plain_reader._float_columns(m.group("headers").splitlines(), m.group("data")) if m else {}
    m = p._TIME_SETTLEMENT_PER_LOAD_PATTERN.search(vertical)
    settlement = {}
    if m:
        settlement["load_step_count"] = int(m.group("load_step_count"))
        settlement["time_step_count"] = int(m.group("time_step_count"))
        rows = [[float(v) for v in line.split()] for line in m.group("data").splitlines()]
        columns = list(zip(*rows))
        settlement["time"] = list(columns[0])
        for j, column in enumerate(columns[1:], 1):
            settlement[f"load_{j}"] = list(column)
    m = TIME_DEPENDENT.search(vertical)
    headers, block = (text_of(vertical, m[2]["headers"]).splitlines(), text_of(vertical, m[2]["data"])) if m \
        else ([], "")
    at_times = {}
    for _, _, groups in AT_TIME.finditer(block):
        time_ = float(text_of(block, groups["time"]))
        at_times[time_] = {}
        at_times[time_].update(plain_reader._float_columns(headers, text_of(block, groups["data"])))
    depths, leakages, drained = ([float(line) for line in kept] for kept in (depths, leakages, drained))
    return {"coordinates": coordinates, "depths": depths, "leakages": leakages, "drained_layers": drained,
            "stresses": stresses, "time_settlement_per_load": settlement, "vertical_data": at_times}


def strong_parse_verticals(results):
    return {i: strong_parse_vertical(results[start:stop]) for i, (start, stop, _) in
            enumerate(VERTICAL.finditer(results), 1)}


def check_scans(count, seed=7):
    """The str.find scans give the patterns' matches (spans and groups) on `count` random texts: half of them
    pieces of the patterns, line breaks of each kind and filler in any order, half near-matches of a pattern (its
    parts in order, each line break of a random kind or none, bodies of random pieces, a part now and then
    replaced), so that every pattern matches, and fails near the end, often."""
    import random
    rng = random.Random(seed)
    pieces = ["[Results]", "[End of Results]", "[Vertical]", "[End of Vertical]", "[Time-dependent Data]",
              "[Column Indication]", "[End of Column Indication]", "[End of Time dependent Data]",
              "[Vertical Data at Time]", "[End of Vertical Data at Time]", " 12.50 = Time in days", "3.25", " = ",
              "Time in days", "\r\n", "\n", "\r", "\r\n", "\n", " ", "x", "[", "]", "1", ".", "\t", "\u2003", "\x85"]
    newlines = ["\r\n", "\n", "\r", "\r\n", "\n", "\r", "", "\n\r", "\r\n\r\n", " \n"]
    heads = [" 12.50 = Time in days", "3.25 = Time in days", "\n 1.5  =  Time in days", "12 = Time in days",
             "1.5 =Time in days", "\u2003 7.0 =\tTime in days", "1.5 = Time in days "]

    def filler(most):
        return "".join(rng.choice(pieces) for _ in range(rng.randint(0, most)))

    def near(scan):
        out = []
        for part in scan.parts:
            if rng.random() < 0.04:
                out.append(rng.choice(pieces))
            elif isinstance(part, str):
                out.append(part)
            elif part is NL:
                out.append(rng.choice(newlines))
            elif isinstance(part, Lazy):
                out.append(filler(4))
            else:
                out.append(rng.choice(heads))
        return "".join(out)

    patterns = {name: getattr(s.OutputFileParser, name) for name in SCANS}
    scans = list(SCANS.values())
    for i in range(count):
        if i % 2:
            text = filler(24)
        else:
            text = filler(3).join(near(rng.choice(scans)) for _ in range(rng.randint(1, 3))) + filler(3)
        for name, scan in SCANS.items():
            ours = [(a, b, {g: text_of(text, span) for g, span in groups.items()})
                    for a, b, groups in scan.finditer(text)]
            theirs = [(m.start(), m.end(), {g: m.group(g) for g in m.re.groupindex}) for m in
                      patterns[name].finditer(text)]
            assert ours == theirs, (name, text, ours, theirs)


def reader_cases(text, check=True):
    """(work, compiled, plain) of the reader for one result file; both sides checked to agree first."""
    parser = s.OutputFileParser(io.StringIO(text))
    results = strong_parse_results(text)
    cases = [
        ("results section (_parse_results)", lambda: s.OutputFileParser._parse_results(text),
         lambda: strong_parse_results(text)),
        ("vertical_results", lambda: parser.vertical_results, lambda: strong_parse_verticals(results)),
        ("residual_times", lambda: parser.residual_times, lambda: plain_reader.parse_residual_settlements(results)),
    ]
    for work, compiled, plain in cases if check else ():
        assert compiled() == plain(), work
    return cases


def resident(field):
    with open("/proc/self/status") as lines:
        return next(int(line.split()[1]) * 1024 for line in lines if line.startswith(field))


def measure_peak(megabytes, index, side):
    """In this fresh process: the peak growth of the resident set during one call, in bytes."""
    # Nothing read before: memory that an earlier call freed would hide the peak.
    work = reader_cases(large_sld_text(megabytes), check=False)[index][1 if side == "compiled" else 2]
    gc.collect()
    before = resident("VmRSS:")
    with open("/proc/self/clear_refs", "w") as peak:
        peak.write("5")  # the peak resident set starts again from here
    result = work()
    print(resident("VmHWM:") - before)
    del result


def fresh_peak(megabytes, index, side):
    command = [sys.executable, __file__, "--megabytes", str(megabytes), "--peak", str(index), side]
    return int(subprocess.run(command, check=True, capture_output=True, text=True).stdout)


def reader(megabytes, repeat):
    text = large_sld_text(megabytes)
    cases = reader_cases(text)
    verticals = len(s.OutputFileParser(io.StringIO(text)).vertical_results)
    print(f"result file: {len(text) / 1e6:.1f} MB, {verticals} verticals; both sides give identical results")
    report(cases, repeat=repeat, memory=False)
    print("\npeak growth of the resident set during one call, fresh process each:")
    print(f"{'work':<34}{'compiled MB':>12}{'plain MB':>12}{'memory':>8}")
    for index, (work, _, _) in enumerate(cases):
        compiled, plain = fresh_peak(megabytes, index, "compiled"), fresh_peak(megabytes, index, "plain")
        print(f"{work:<34}{compiled / 1e6:>12.1f}{plain / 1e6:>12.1f}{compiled / max(plain, 1):>7.2f}x", flush=True)

    print("\ngrowth from 1x to 16x (times of the same work; growth against the 1x row):")
    print(f"{'size':>8}  {'work':<34}{'compiled':>10}{'growth':>8}{'plain':>10}{'growth':>8}{'speed-up':>10}")
    first = {}
    for factor in (1, 2, 4, 8, 16):
        size = megabytes * factor / 16
        for work, compiled, plain in reader_cases(large_sld_text(size)):
            times = best_times([compiled, plain], repeat)
            base = first.setdefault(work, times)
            print(f"{size:>5.2f} MB  {work:<34}{unit(times[0]):>10}{times[0] / base[0]:>7.1f}x{unit(times[1]):>10}"
                  f"{times[1] / base[1]:>7.1f}x{times[1] / times[0]:>9.2f}x", flush=True)


def model_2d(curves):
    per_layer, layers = 20, curves // 20
    model = s.Model2D(s.CalculationModel.NEN_KOPPEJAN, s.ConsolidationModel.TERZAGHI,
                      [(100.0 * i / per_layer, 0.0) for i in range(per_layer + 1)])
    made = len(model._points)
    lines = []
    for layer in range(1, layers + 1):
        top = [model.create_point(100.0 * i / per_layer, layer + 0.01 * (i % 3)) for i in range(per_layer + 1)]
        made += len(top)
        pl_line = model.create_pl_line([model.create_point(0.0, layer - 0.5), model.create_point(100.0, layer - 0.5)],
                                       is_phreatic=layer == layers)
        made += 2
        lines.append(model.create_layer(top, "Sand", pl_line, 0 if layer == 1 else 99))
    while made < 4 * curves:
        model.create_point(made % 100, -1.0)
        made += 1
    for x in range(0, 101, 5):
        model.create_vertical(x)
    return model


def growth():
    print("\nModel2D: creation and model document")
    print(f"{'curves':>8}{'points':>8}{'create':>12}{'document':>12}{'per curve':>12}{'peak KB':>10}")
    previous = None
    for curves in (250, 500, 1000, 2000, 4000):  # 1x to 16x
        made = time.process_time()
        model = model_2d(curves)
        made = time.process_time() - made
        document = best_time(lambda: model._serialize(), repeat=3)
        total = made + document
        # The peak resident rise of making and writing the model, in a fresh process: C++ buffers count too.
        peak = int(subprocess.run([sys.executable, __file__, "--model-peak", str(curves)], check=True,
                                  capture_output=True, text=True).stdout.split()[-1])
        print(f"{len(model._curves):>8}{len(model._points):>8}{unit(made):>12}{unit(document):>12}"
              f"{unit(total / curves):>12}{peak:>10}")
        if previous:
            print(f"{'':>8}time x{total / previous:.2f} for twice the curves (n log n: x{2 * (1 + 1 / 12):.2f})")
        previous = total


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--megabytes", type=float, default=20)
    parser.add_argument("--repeat", type=int, default=3)
    parser.add_argument("--check-texts", type=int, default=200_000,
                        help="random texts on which the plain side's str.find scans are held to the patterns")
    parser.add_argument("--peak", nargs=2, help=argparse.SUPPRESS)
    parser.add_argument("--model-peak", type=int, help=argparse.SUPPRESS)
    options = parser.parse_args()
    if options.model_peak:
        return print(rise_kb(lambda: model_2d(options.model_peak)._serialize()))
    if options.peak:
        return measure_peak(options.megabytes, int(options.peak[0]), options.peak[1])
    started = time.process_time()
    check_scans(options.check_texts)
    print(f"the plain side's four str.find scans give the patterns' matches on {options.check_texts:,} random texts "
          f"({time.process_time() - started:.0f} s)")
    reader(options.megabytes, options.repeat)
    growth()


if __name__ == "__main__":
    main()
