"""The structural program's output table reader on a 200 MB output file, beside the same rules over iterparse.

    python benchmarks/framix_output_benchmark.py [--megabytes 200]

Reads the file's last table and a table in its middle, as result columns (`get_result`) and as the table element
(`_get_table_element`), with the compiled reader and with the plain reader of
local_platform/reference/framix_output.py (ElementTree's iterparse, every element dropped as it ends unless it may belong to the table asked
for). Both sides must give identical results. Memory is the peak growth of the process's resident memory during
one read (C++ allocations are invisible to tracemalloc), beside the size of the table read: the Python memory
that the returned table holds (tracemalloc).
"""
import argparse
import gc
import io
import re
import subprocess
import sys
import tracemalloc
import xml.etree.ElementTree as ET
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
sys.path.insert(0, str(ROOT / "benchmarks"))
sys.path.insert(0, str(ROOT))
from measure import best_time, unit  # noqa: E402

from tessam.external.framix.framix import OutputFileParser  # noqa: E402
from local_platform.reference import framix_output as plain_reader  # noqa: E402

NS = "urn:framix:xml"


def output_file(megabytes):
    """An output file of about that size: tables of about 1 MB each (one block of 8 columns), in containers."""
    header = "".join(f'<h{c} t="Column {c}"/>' for c in range(8))
    rows = "".join("\n    <row>" + "".join(f'<p{c} v="{r * 0.125 + c:.6g}"/>' for c in range(8)) + "</row>"
                   for r in range(6000))
    body = f'<obj>\n  <blk h="Results">\n    <h>{header}</h>{rows}\n  </blk>\n</obj>'
    count = max(2, round(megabytes * 1e6 / len(body)))
    tables = "".join(f'\n<container><table id="{i}" t="Table" name="Table {i}">{body}</table></container>'
                     for i in range(count))
    return f'<?xml version="1.0" encoding="UTF-8"?>\n<project xmlns="{NS}">{tables}\n</project>\n'.encode(), count


def status(field):
    return int(re.search(rf"{field}:\s+(\d+) kB", Path("/proc/self/status").read_text()).group(1)) * 1024


def peak_growth(function):
    """Peak growth of resident memory during one call, in bytes."""
    gc.collect()
    before = status("VmRSS")
    Path("/proc/self/clear_refs").write_text("5")  # resets the peak to what is resident now
    result = function()
    peak = status("VmHWM") - before
    del result
    return peak


def held(function):
    """The Python memory that the call's result holds, in bytes."""
    gc.collect()
    tracemalloc.start()
    try:
        before, _ = tracemalloc.get_traced_memory()
        result = function()
        gc.collect()  # iterparse leaves reference cycles behind
        after, _ = tracemalloc.get_traced_memory()
    finally:
        tracemalloc.stop()
    del result
    return after - before


def same_element(a, b):
    a.tail = b.tail = None  # the text after the table is read by one parser and not the other
    return ET.tostring(a) == ET.tostring(b)


def cases(data, count):
    """(work, compiled, plain, same) for the last and a middle table, as columns and as the table element."""
    stream = io.BytesIO(data)
    made = []
    for where, name in (("last", f"Table {count - 1}"), ("middle", f"Table {count // 2}")):
        made.append((f"get_result, {where} table", lambda name=name: OutputFileParser.get_result(stream, name),
                     lambda name=name: plain_reader.get_result(stream, name), lambda a, b: a == b))
        made.append((f"_get_table_element, {where} table",
                     lambda name=name: OutputFileParser._get_table_element(io.BytesIO(data), name),
                     lambda name=name: plain_reader.find_table(io.BytesIO(data), name), same_element))
    return made


def measure_memory(megabytes, index, side):
    """In a fresh process: the peak growth of one read, so that memory freed before cannot hide it."""
    data, count = output_file(megabytes)
    work = cases(data, count)[index]
    print(peak_growth(work[1 if side == "compiled" else 2]))


def fresh_peak(megabytes, index, side):
    command = [sys.executable, __file__, "--megabytes", str(megabytes), "--memory", str(index), side]
    return int(subprocess.run(command, capture_output=True, text=True, check=True).stdout)


def main():
    arguments = argparse.ArgumentParser()
    arguments.add_argument("--megabytes", type=float, default=200)
    arguments.add_argument("--repeat", type=int, default=3)
    arguments.add_argument("--memory", nargs=2)
    options = arguments.parse_args()
    if options.memory:
        return measure_memory(options.megabytes, int(options.memory[0]), options.memory[1])

    data, count = output_file(options.megabytes)
    print(f"output file: {len(data) / 1e6:.0f} MB, {count} tables of {len(data) / count / 1e6:.2f} MB")
    table = held(lambda: plain_reader.find_table(io.BytesIO(data), f"Table {count - 1}"))
    print(f"one table as ElementTree elements: {table / 1e6:.1f} MB (tracemalloc); peaks: growth of resident memory")
    print(f"{'work':<36}{'compiled':>10}{'plain':>10}{'speed-up':>10}{'compiled peak':>20}{'plain peak':>20}")
    for index, (work, compiled, plain, same) in enumerate(cases(data, count)):
        assert same(compiled(), plain()), work
        compiled_time = best_time(compiled, options.repeat)
        plain_time = best_time(plain, options.repeat)
        compiled_peak = fresh_peak(options.megabytes, index, "compiled")
        plain_peak = fresh_peak(options.megabytes, index, "plain")
        print(f"{work:<36}{unit(compiled_time):>10}{unit(plain_time):>10}{plain_time / compiled_time:>9.1f}x"
              f"{compiled_peak / 1e6:>9.1f} MB {compiled_peak / table:>5.2f}x"
              f"{plain_peak / 1e6:>9.1f} MB {plain_peak / table:>5.2f}x", flush=True)


if __name__ == "__main__":
    main()
