"""What every benchmark here shares: best-of timing on CPU time, peak memory and the table they print."""
import gc
import time
import timeit
import tracemalloc


def best_time(function, repeat=5, number=1):
    """Seconds per call: the best of `repeat` runs of `number` calls each.

    `function` is a callable, or the text of a statement paired with its namespace, `(text, namespace)`, which
    is timed without the cost of a call around it.
    """
    return best_times([function], repeat, number)[0]


def _timed(function, number):
    """A callable that times one run of `number` calls of `function` and gives the seconds per call."""
    if isinstance(function, tuple):
        statement, namespace = function
        timer = timeit.Timer(statement, timer=time.process_time, globals=namespace)
        return lambda: timer.timeit(number) / number

    def run():
        start = time.process_time()
        for _ in range(number):
            function()
        return (time.process_time() - start) / number
    return run


def best_times(functions, repeat=5, number=1):
    """The best seconds per call of each function, their runs interleaved: round after round, each function
    runs once (`number` calls), in turn, the order reversed every other round. A machine whose load changes
    during the measurement then slows every side alike, where runs of one side after the other's would give
    the later side the other load."""
    return interleaved([_timed(function, number) for function in functions], repeat)


def interleaved(runs, repeat):
    """The least of `repeat` results of each callable, each giving the seconds of one run, called in turn."""
    times = [[] for _ in runs]
    for round_ in range(repeat):
        order = range(len(runs)) if round_ % 2 == 0 else reversed(range(len(runs)))
        for i in order:
            gc.collect()
            times[i].append(runs[i]())
    return [min(each) for each in times]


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
    """Times each (name, compiled, plain) or (name, compiled, plain, peers) case, every side in this one run with
    their runs interleaved (`best_times`), and prints a row per case, then a row per peer ({library: callable}).

    The speed-up is the other side's time over compiled time (above 1: the compiled side is faster); the memory
    column is compiled peak over the other side's peak (below 1: the compiled side needs less).
    """
    header = f"{'work':<34}{'compiled':>12}{'plain':>12}{'speed-up':>10}"
    if memory:
        header += f"{'compiled KB':>13}{'plain KB':>10}{'memory':>8}"
    print(header)
    rows = []
    for name, compiled, plain, *rest in cases:
        peers = (rest[0] if rest else None) or {}
        compiled_time, plain_time, *peer_times = best_times([compiled, plain, *peers.values()], repeat, number)
        compiled_peak = peak_memory(compiled) if memory else None
        lines = [(name, plain_time, plain)] + [(f"  beside {library}", t, run)
                                               for (library, run), t in zip(peers.items(), peer_times)]
        for i, (label, other_time, other) in enumerate(lines):
            line = (f"{label:<34}{unit(compiled_time) if i == 0 else '':>12}{unit(other_time):>12}"
                    f"{other_time / compiled_time:>9.2f}x")
            if memory:
                other_peak = peak_memory(other)
                mine = f"{compiled_peak / 1e3:.1f}" if i == 0 else ""
                line += (f"{mine:>13}{other_peak / 1e3:>10.1f}"
                         f"{compiled_peak / max(other_peak, 1):>7.2f}x")
            print(line, flush=True)
        rows.append((name, compiled_time, plain_time, *peer_times))
    return rows


# --- Growth with the input and the peak resident memory of a fresh process per side.
#
# A script declares its cases as {name: make}, where make(factor) builds the input at that multiple of the base
# size and returns (compiled, plain, same) or (compiled, plain, same, peers): two callables doing the same work on
# it, a test that their results agree, and, where a library a user would pick instead does the same work, a dict
# {library name: callable} of it (`peer`, below, gives the callable only where the library is installed). `growth`
# times every side at each factor in this one process, their runs interleaved, and checks each result equal to
# the compiled one; for memory it starts the script again per side and factor (`--fresh name side factor`), where
# `serve_fresh` builds the input, resets the kernel's peak to the current size and prints how far one call raised
# it. tracemalloc does not see what C++ allocates, and the peak of a process that has already done other work (or
# that getrusage reports for children) says nothing about this call, hence a fresh process each time.

FACTORS = (1, 2, 4, 8, 16)


def peer(module_name, make):
    """{module_name: make(module)} where the library imports, {} where it is not installed: a case's peers."""
    import importlib
    try:
        module = importlib.import_module(module_name)
    except ImportError:
        return {}
    return {module_name.split(".")[0]: make(module)}


def sides(made):
    """(compiled, plain, same, peers) of what a case's make returned, with or without its peers."""
    compiled, plain, same, *rest = made
    return compiled, plain, same, (rest[0] if rest else None) or {}


def resident_kb(field="VmRSS"):
    """A memory figure of this process in kB (Linux): "VmRSS" now, "VmHWM" its peak."""
    with open("/proc/self/status") as status:
        return next(int(line.split()[1]) for line in status if line.startswith(field + ":"))


def rise_kb(function):
    """Kilobytes by which one call raises the peak resident size of this process above what it holds now."""
    gc.collect()
    before = resident_kb()
    with open("/proc/self/clear_refs", "w") as refs:
        refs.write("5")  # the peak starts again from what is resident now
    result = function()
    rise = resident_kb("VmHWM") - before
    del result
    return rise


def serve_fresh(cases, argv=None):
    """In a child started by `growth`: runs one side of one case once and prints its rise; False otherwise."""
    import sys
    argv = sys.argv[1:] if argv is None else argv
    if not argv or argv[0] != "--fresh":
        return False
    name, side, factor = argv[1], argv[2], float(argv[3])
    compiled, plain, _, peers = sides(cases[name](factor))
    print(rise_kb({"compiled": compiled, "plain": plain, **peers}[side]))
    return True


def fresh_rise_kb(script, name, side, factor, extra=()):
    """`extra`: the script's own options (sizes), given to the child ahead of --fresh."""
    import subprocess
    import sys
    out = subprocess.run([sys.executable, str(script), *extra, "--fresh", name, side, repr(factor)], check=True,
                         capture_output=True, text=True).stdout
    return int(out.split()[-1])


def growth(cases, script, factors=FACTORS, repeat=3, base="", extra=(), timer=None):
    """Per case and factor: best time of each side (their runs interleaved, as in `best_times`), the ratio, time
    over time at the first factor, and the peak resident rise of a fresh process per side; then a row per peer:
    its time, its time over the compiled time, its growth and its fresh process's rise. Returns {name: [(factor,
    compiled, plain, c_kb, p_kb, {peer: (time, kb)}), ...]}.

    `timer(name, side, factor, repeat)`, if given, times a side instead of calling the case's callables again: for
    work that changes its input, which then has to be made afresh, outside the clock, for every run. It is asked
    for one run at a time (repeat 1), the sides in turn, and the best of `repeat` such runs counts."""
    print(f"growth from {factors[0]:g}x to {factors[-1]:g}x{' ' + base if base else ''}; best of {repeat} runs; "
          "'ratio' is the other side's time over the compiled time (above 1: compiled is faster); 'growth' is time "
          "over time at the first size; KB: peak resident rise of a fresh process per side")
    print(f"{'work':<34}{'size':>6}{'compiled':>11}{'plain':>11}{'ratio':>8}{'growth c':>10}{'growth p':>10}"
          f"{'compiled KB':>13}{'plain KB':>10}")
    rows = {}
    for name, make in cases.items():
        first = None
        for factor in factors:
            compiled, plain, same, peers = sides(make(factor))
            result = compiled()
            assert same(result, plain()), f"{name} at {factor}x: the plain side differs"
            for library, run in peers.items():
                assert same(result, run()), f"{name} at {factor}x: {library} differs"
            del result
            labels = ["compiled", "plain", *peers]
            if timer:
                times = interleaved([lambda side=side: timer(name, side, factor, 1) for side in labels], repeat)
            else:
                times = best_times([compiled, plain, *peers.values()], repeat)
            del compiled, plain, peers
            kbs = [fresh_rise_kb(script, name, side, factor, extra) for side in labels]
            first = first or times
            c_time, p_time = times[:2]
            print(f"{name:<34}{f'{factor:g}x':>6}{unit(c_time):>11}{unit(p_time):>11}{p_time / c_time:>7.2f}x"
                  f"{c_time / first[0]:>10.2f}{p_time / first[1]:>10.2f}{kbs[0]:>13}{kbs[1]:>10}", flush=True)
            for i, library in enumerate(labels[2:], 2):
                label = f"  beside {library}"
                print(f"{label:<34}{'':>6}{'':>11}{unit(times[i]):>11}{times[i] / c_time:>7.2f}x{'':>10}"
                      f"{times[i] / first[i]:>10.2f}{'':>13}{kbs[i]:>10}", flush=True)
            rows.setdefault(name, []).append((factor, c_time, p_time, kbs[0], kbs[1],
                                              {library: (times[i], kbs[i]) for i, library in enumerate(labels[2:], 2)}))
    return rows
