"""The structural program's output table reader on a 200 MB output file, beside the same rules over iterparse.

    python benchmarks/framix_output_benchmark.py [--megabytes 2] [--factors 1 2 4 8 16] [--repeat 3]

Reads the file's last table and a table in its middle, as result columns (`get_result`) and as the table element
(`_get_table_element`), with the compiled reader and with the plain reader of
testkit/reference/framix_output.py (ElementTree's iterparse with end events only, every table that is not the one
asked for emptied with `clear()` as it ends), and beside the same rules over lxml's iterparse (end events of
tables only, the same `clear()`). All sides must give identical results. The file is `--megabytes` MB times each factor (1x to 16x by
default; a 200 MB file is --megabytes 12.5) in tables of about 1 MB; per size the script prints the best time of a
few runs, the ratio, the growth of each side's time from the first size and the rise of the peak resident size of
a fresh process per side that holds the file and reads once (C++ allocations are invisible to tracemalloc). Beside
it, the Python memory that one returned table holds (tracemalloc: the result's own size, not a peak).
"""
import argparse
import gc
import io
import sys
import tracemalloc
from functools import lru_cache
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
sys.path.insert(0, str(ROOT / "benchmarks"))
sys.path.insert(0, str(ROOT))
from measure import FACTORS, growth, peer, serve_fresh  # noqa: E402

from tessam.external.framix.framix import OutputFileParser  # noqa: E402
from testkit.reference import framix_output as plain_reader  # noqa: E402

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


def tree(element):
    """An element and its subtree as plain values, whichever parser made it."""
    return (element.tag, dict(element.attrib), element.text, element.tail, [tree(child) for child in element])


def same_element(a, b):
    a.tail = b.tail = None  # the text after the table is read by one parser and not the other
    return tree(a) == tree(b)


def lxml_finder(etree):
    """The finder's rules over lxml's iterparse: end events of tables only (the first end event of the file is an
    element inside the first table here, which the rules pass over as they pass over any element that is not a
    table), every table that is not the one asked for emptied (the files here hold no tables in tables, which the
    rules would keep whole in the one returned); comments and processing instructions left out of the tree, as
    ElementTree leaves them; no entities resolved, nothing fetched."""
    def find_table(file, table_name, parent=None):
        parent_given = bool(parent)
        parent_found = False
        for _, element in etree.iterparse(file, events=("end",), tag="{*}table", remove_comments=True,
                                          remove_pis=True, resolve_entities=False, no_network=True):
            name = element.get("name")
            if parent_given and name == parent:
                parent_found = True
            elif name == table_name and (not parent_given or parent_found):
                return element
            element.clear()
        raise plain_reader.FramixParsingError(f"Cannot find table '{table_name}' in output XML")
    return find_table


BASE = {"megabytes": 2.0}


@lru_cache(maxsize=1)
def file_at(factor):
    return output_file(BASE["megabytes"] * factor)


def columns(where):
    def make(factor):
        data, count = file_at(factor)
        name = f"Table {count - 1 if where == 'last' else count // 2}"
        stream = io.BytesIO(data)
        return (lambda: OutputFileParser.get_result(stream, name), lambda: plain_reader.get_result(stream, name),
                lambda a, b: a == b,
                peer("lxml.etree", lambda etree: lambda: plain_reader.get_result(stream, name,
                                                                                 find=lxml_finder(etree))))
    return make


def element(where):
    def make(factor):
        data, count = file_at(factor)
        name = f"Table {count - 1 if where == 'last' else count // 2}"
        return (lambda: OutputFileParser._get_table_element(io.BytesIO(data), name),
                lambda: plain_reader.find_table(io.BytesIO(data), name), same_element,
                peer("lxml.etree", lambda etree: lambda: lxml_finder(etree)(io.BytesIO(data), name)))
    return make


CASES = {"get_result, last table": columns("last"), "get_result, middle table": columns("middle"),
         "_get_table_element, last table": element("last"), "_get_table_element, middle table": element("middle")}


def main():
    arguments = argparse.ArgumentParser()
    arguments.add_argument("--megabytes", type=float, default=BASE["megabytes"])
    arguments.add_argument("--factors", type=float, nargs="+", default=FACTORS)
    arguments.add_argument("--repeat", type=int, default=3)
    arguments.add_argument("--fresh", nargs=3)
    options = arguments.parse_args()
    BASE["megabytes"] = options.megabytes
    if options.fresh:
        return serve_fresh(CASES, ["--fresh", *options.fresh])

    data, count = file_at(options.factors[-1])
    print(f"output file at {options.factors[-1]:g}x: {len(data) / 1e6:.0f} MB, {count} tables of "
          f"{len(data) / count / 1e6:.2f} MB")
    table = held(lambda: plain_reader.find_table(io.BytesIO(data), f"Table {count - 1}"))
    print(f"one table as ElementTree elements: {table / 1e3:.0f} KB (tracemalloc)")
    del data
    growth(CASES, Path(__file__), options.factors, options.repeat, base=f"of {options.megabytes} MB",
           extra=["--megabytes", str(options.megabytes)])


if __name__ == "__main__":
    main()
