"""The settlement module beside the same rules in plain Python.

Run by hand, after installing the package:

    python benchmarks/sedvora_benchmark.py [--megabytes 20] [--repeat 3]

1. The result-file reader on a result file of a two-dimensional model of about `--megabytes` MB (many verticals,
   41 time steps of 40 depths each): the results section cut out of the file (`_parse_results`, the constructor's
   work), `vertical_results` and `residual_times`, beside the same reading rules written plainly with `re` and `float`
   (testkit/reference/sedvora_output.py: the module's own compiled patterns, `str.splitlines`, `str.split`,
   `float`; the co-ordinate search bounded at the last "co-ordinate", as a careful Python developer writes it,
   since the pattern's lazy start is otherwise retried at every offset of the vertical). Both sides must give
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
import subprocess
import sys
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
sys.path.insert(0, str(ROOT / "benchmarks"))
sys.path.insert(0, str(ROOT))
from measure import best_time, report, rise_kb, unit  # noqa: E402

from tessam.external import sedvora as s  # noqa: E402
from testkit.reference import sedvora_output as plain_reader  # noqa: E402
from testkit.samples.sedvora_files import large_sld_text  # noqa: E402


def reader_cases(text, check=True):
    """(work, compiled, plain) of the reader for one result file; both sides checked to agree first."""
    parser = s.OutputFileParser(io.StringIO(text))
    results = plain_reader.parse_results(text)
    cases = [
        ("results section (_parse_results)", lambda: s.OutputFileParser._parse_results(text),
         lambda: plain_reader.parse_results(text)),
        ("vertical_results", lambda: parser.vertical_results, lambda: plain_reader.parse_verticals(results)),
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
            times = best_time(compiled, repeat), best_time(plain, repeat)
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
        made = time.perf_counter()
        model = model_2d(curves)
        made = time.perf_counter() - made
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
    parser.add_argument("--peak", nargs=2, help=argparse.SUPPRESS)
    parser.add_argument("--model-peak", type=int, help=argparse.SUPPRESS)
    options = parser.parse_args()
    if options.model_peak:
        return print(rise_kb(lambda: model_2d(options.model_peak)._serialize()))
    if options.peak:
        return measure_peak(options.megabytes, int(options.peak[0]), options.peak[1])
    reader(options.megabytes, options.repeat)
    growth()


if __name__ == "__main__":
    main()
