"""What every benchmark here shares: best-of timing, peak memory and the table they print."""
import gc
import time
import timeit
import tracemalloc


def best_time(function, repeat=5, number=1):
    """Seconds per call: the best of `repeat` runs of `number` calls each.

    `function` is a callable, or the text of a statement paired with its namespace, `(text, namespace)`, which
    is timed without the cost of a call around it.
    """
    if isinstance(function, tuple):
        statement, namespace = function
        gc.collect()
        return min(timeit.Timer(statement, globals=namespace).repeat(repeat, number)) / number
    times = []
    for _ in range(repeat):
        gc.collect()
        start = time.perf_counter()
        for _ in range(number):
            function()
        times.append((time.perf_counter() - start) / number)
    return min(times)


def peak_memory(function):
    """Bytes allocated at the peak of one call, on top of what was allocated before it."""
    gc.collect()
    tracemalloc.start()
    try:
        before, _ = tracemalloc.get_traced_memory()
        tracemalloc.reset_peak()
        result = function()
        _, peak = tracemalloc.get_traced_memory()
        del result
    finally:
        tracemalloc.stop()
    return peak - before


def unit(seconds):
    """A time in the unit that suits it."""
    for factor, name in ((1, "s"), (1e3, "ms"), (1e6, "us")):
        if seconds * factor >= 1:
            return f"{seconds * factor:.3g} {name}"
    return f"{seconds * 1e9:.3g} ns"


def report(cases, repeat=5, number=1, memory=True):
    """Times each (name, compiled, plain) case, both sides in this one run, and prints a row per case.

    The speed-up is plain time over compiled time (above 1: the compiled side is faster); the memory column is
    compiled peak over plain peak (below 1: the compiled side needs less).
    """
    header = f"{'work':<34}{'compiled':>12}{'plain':>12}{'speed-up':>10}"
    if memory:
        header += f"{'compiled KB':>13}{'plain KB':>10}{'memory':>8}"
    print(header)
    rows = []
    for name, compiled, plain in cases:
        compiled_time = best_time(compiled, repeat, number)
        plain_time = best_time(plain, repeat, number)
        line = f"{name:<34}{unit(compiled_time):>12}{unit(plain_time):>12}{plain_time / compiled_time:>9.2f}x"
        if memory:
            compiled_peak, plain_peak = peak_memory(compiled), peak_memory(plain)
            line += (f"{compiled_peak / 1e3:>13.1f}{plain_peak / 1e3:>10.1f}"
                     f"{compiled_peak / max(plain_peak, 1):>7.2f}x")
        print(line, flush=True)
        rows.append((name, compiled_time, plain_time))
    return rows
