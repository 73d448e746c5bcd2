"""Growth of reading time with the size of the input: the suite's checks that a reader stays linear."""
import gc
import time


def _seconds(call):
    started = time.process_time()
    call()
    return time.process_time() - started


def growth(read, make, size, factor=8, runs=5):
    """Time to read make(factor * size) over time to read make(size), each the shortest of a few runs in processor
    time (the runs least disturbed by whatever else the machine does), the two sizes taken in turn so that both see
    the same load. The collector is off while they run: a full collection walks every object the process holds,
    the earlier tests' included, and the larger read, which makes more objects, would meet more of them."""
    small, large = make(size), make(factor * size)
    small_best = large_best = float("inf")
    collecting = gc.isenabled()
    gc.collect()
    gc.disable()
    try:
        for _ in range(runs):
            small_best = min(small_best, _seconds(lambda: read(small)))
            large_best = min(large_best, _seconds(lambda: read(large)))
    finally:
        if collecting:
            gc.enable()
    return large_best / small_best


# For input 8 times as large: linear reading takes about 8 times as long (up to half as much again once the input
# outgrows the caches), quadratic 64 times (25 to 50 measured, the linear part included).
LINEAR_BOUND = 20
