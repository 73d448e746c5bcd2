"""The settlement module beside the same rules in plain Python.

Run by hand, after installing the package:

    python benchmarks/sedvora_benchmark.py [--megabytes 20] [--repeat 1]

1. The result-file reader: `vertical_results` and `residual_times` of a result file of a two-dimensional model of
   about `--megabytes` MB (many verticals, 41 time steps of 40 depths each), beside the same reading rules
   written plainly with `re` and `float` (local_platform/reference/sedvora_output.py: the module's own compiled
   patterns, `str.splitlines`, `str.split`, `float`). Both sides must give identical results.
2. `Model2D` growth: a model with n curves (layers of 20 curves each) and 4n points, made and written as its model
   document, for n = 500, 1,000, 2,000 and 4,000: the time per n must grow no faster than n log n.
"""
import argparse
import io
import sys
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
sys.path.insert(0, str(ROOT / "benchmarks"))
sys.path.insert(0, str(ROOT))
from measure import best_time, peak_memory, report, unit  # noqa: E402

from tessam.external import sedvora as s  # noqa: E402
from local_platform.reference import sedvora_output as plain_reader  # noqa: E402
from local_platform.samples.sedvora_files import large_sld_text  # noqa: E402


def reader(megabytes, repeat):
    text = large_sld_text(megabytes)
    parser = s.OutputFileParser(io.StringIO(text))
    results = plain_reader.parse_results(text)
    print(f"result file: {len(text) / 1e6:.1f} MB, {len(plain_reader.parse_verticals(results))} verticals")
    assert parser.raw_results == results
    assert parser.vertical_results == plain_reader.parse_verticals(results)
    assert parser.residual_times == plain_reader.parse_residual_settlements(results)
    print("both sides give identical results")
    report([
        ("vertical_results", lambda: parser.vertical_results, lambda: plain_reader.parse_verticals(results)),
        ("residual_times", lambda: parser.residual_times,
         lambda: plain_reader.parse_residual_settlements(results)),
    ], repeat=repeat)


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
    for curves in (500, 1000, 2000, 4000):
        made = time.perf_counter()
        model = model_2d(curves)
        made = time.perf_counter() - made
        document = best_time(lambda: model._serialize(), repeat=3)
        total = made + document
        peak = peak_memory(lambda: model_2d(curves)._serialize())
        print(f"{len(model._curves):>8}{len(model._points):>8}{unit(made):>12}{unit(document):>12}"
              f"{unit(total / curves):>12}{peak / 1e3:>10.0f}")
        if previous:
            print(f"{'':>8}time x{total / previous:.2f} for twice the curves (n log n: x{2 * (1 + 1 / 12):.2f})")
        previous = total


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--megabytes", type=float, default=20)
    parser.add_argument("--repeat", type=int, default=1)
    options = parser.parse_args()
    reader(options.megabytes, options.repeat)
    growth()


if __name__ == "__main__":
    main()
