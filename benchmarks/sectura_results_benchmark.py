"""The readers of section-check results beside the same rules over ElementTree (and lxml, where installed).

Run by hand, after installing the package:

    python benchmarks/sectura_results_benchmark.py [--megabytes 5] [--factors 1 2 4 8 16] [--repeat 3]

A result file of about `--megabytes` MB, UTF-16 as the program writes it, is generated on disk: sections of 100
extremes, one section of 400, each extreme with all eight checks. Both sides walk every section of it from the
open file and read all checks of every extreme (`extremes()`; testkit/reference/sectura_results.py on the plain
side: `ET.iterparse`, ElementTree's paths, `float`). They must give identical results, section by section.

The file is `--megabytes` MB times each factor (1x to 16x by default; a 200 MB file is --megabytes 12.5); per size
the script prints the best time of a few runs, the ratio, the growth of each side's time from the first size and
the rise of the peak resident size of a fresh process per side during one walk (tracemalloc does not see what C++
allocates). Memory that follows the largest section, not the file, stays flat from 1x to 16x; the walk that reads
all checks holds the results of the largest section's `extremes()` as well (the consumer's, alike on both sides),
the walk that reads only each section's id shows what the reader itself holds.

The "looked at:" rows time the whole-tree reader's checks once an app has read `_root` (the Part's way to reach
what the checks do not offer), on a file of `--megabytes` MB times the factor whose sections hold eight extremes
each (91 sections at 1x): every id's capacity check, one capacity and one shear check of the middle section, and
`section_ids`. The plain side is the Part's class written plainly (`TreeParser`) over the very same tree, the
compiled parser's `_root`.

The whole-tree reader (`OutputFileParser`, the "tree:" rows) is timed on the same files read into memory:
construction from an in-memory stream, `section_ids`, the capacity check of the middle section, and the whole
(construct, `section_ids`, capacity and shear of the middle section). The plain side is `ET.fromstring` with the
sections walked from the first at each question (testkit/reference/sectura_results.py, `TreeParser`), lxml's
side the same over `lxml.etree.fromstring`. `--only tree` runs those rows alone.
"""
import argparse
import io
import sys
import tempfile
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
sys.path.insert(0, str(ROOT / "benchmarks"))
sys.path.insert(0, str(ROOT))
from measure import FACTORS, growth, peer, serve_fresh  # noqa: E402

from tessam.external.sectura import sectura  # noqa: E402
from testkit.reference import sectura_results as plain_reader  # noqa: E402
from testkit.samples.sectura_result_files import HEADER, full_extreme, section  # noqa: E402

EXTREMES, LARGEST = 100, 400


def write_file(path, megabytes, only_largest=False, extremes_each=None):
    """Writes the result file; returns (bytes, sections, bytes of the largest section). `extremes_each`: every
    section that many extremes, none larger."""
    extremes = [full_extreme(i % 7 + 1, name=f"E{i}") for i in range(LARGEST)]
    head = HEADER + "<SecturaResults>\n<Version>10.1</Version>\n"
    largest = 0
    count = 0
    with open(path, "wb") as out:
        out.write(head.encode("utf-16"))
        while out.tell() < megabytes * 1e6 or count <= 1:
            size = extremes_each or (LARGEST if count == 1 else EXTREMES)
            data = (section(count + 1, *extremes[:size]) + "\n").encode("utf-16-le")
            count += 1
            if only_largest and size != LARGEST:
                continue
            largest = max(largest, len(data))
            out.write(data)
            if only_largest:
                break
        out.write("</SecturaResults>".encode("utf-16-le"))
        return out.tell(), count if not only_largest else 1, largest


def compiled_walk(stream):
    count = 0
    for result in sectura.SecturaOutputFileParser(stream).section_results():
        count += len(result.extremes())
    return count


def plain_walk(stream):
    count = 0
    for _, element in plain_reader.sections(stream):
        count += len(plain_reader.all_checks(element))
    return count


def compiled_ids(stream):
    return sum(result.id_ for result in sectura.SecturaOutputFileParser(stream).section_results())


def plain_ids(stream):
    return sum(section_id for section_id, _ in plain_reader.sections(stream))


def identical(path):
    with open(path, "rb") as ours, open(path, "rb") as theirs:
        walk = sectura.SecturaOutputFileParser(ours).section_results()
        sections = 0
        for (section_id, element), result in zip(plain_reader.sections(theirs), walk, strict=True):
            assert result.id_ == section_id and result.extremes() == plain_reader.all_checks(element), section_id
            sections += 1
    return sections


BASE = {"megabytes": 5.0, "folder": None}


def file_at(factor):
    """The result file at that size, written once into the folder the first process made."""
    path = Path(BASE["folder"]) / f"results-{factor:g}.xml"
    if not path.exists():
        write_file(path, BASE["megabytes"] * factor)
    return path


def small_sections_at(factor):
    """The file of sections of eight extremes at that size, written once."""
    path = Path(BASE["folder"]) / f"eight-{factor:g}.xml"
    if not path.exists():
        write_file(path, BASE["megabytes"] * factor, extremes_each=8)
    return path


def looked_at_case(work):
    """`work(parser, ids, middle id)` on a compiled parser whose `_root` was read, and on the plain class over
    that very tree."""
    def make(factor):
        compiled = sectura.OutputFileParser(io.BytesIO(small_sections_at(factor).read_bytes()))
        plain = plain_reader.TreeParser.__new__(plain_reader.TreeParser)
        plain._root = compiled._root
        section_ids = plain.section_ids
        middle = section_ids[len(section_ids) // 2]
        return lambda: work(compiled, section_ids, middle), lambda: work(plain, section_ids, middle), \
            lambda a, b: a == b
    return make


def every_capacity(parser, section_ids, middle):
    return [results(parser, "capacity", section_id) for section_id in section_ids]


def middle_capacity(parser, section_ids, middle):
    return results(parser, "capacity", middle)


def middle_shear(parser, section_ids, middle):
    return results(parser, "shear", middle)


def looked_at_ids(parser, section_ids, middle):
    return parser.section_ids


def walk(compiled, plain):
    def make(factor):
        path = file_at(factor)

        def run(side):
            with open(path, "rb") as stream:
                return side(stream)
        return lambda: run(compiled), lambda: run(plain), lambda a, b: a == b
    return make


def tree_case(work, same=lambda a, b: a == b):
    """`work(build, parser, data, middle id)` on the whole-tree reader of each side: `construct` and `whole` build
    their parser on the clock, the others are given one built before it."""
    def make(factor):
        data = file_at(factor).read_bytes()
        builders = {"compiled": sectura.OutputFileParser, "plain": plain_reader.TreeParser}
        lxml_parse = peer("lxml.etree", lambda etree: etree.fromstring)
        for library, parse in lxml_parse.items():
            builders[library] = lambda stream, parse=parse: plain_reader.TreeParser(stream, parse)
        section_ids = plain_reader.TreeParser(io.BytesIO(data)).section_ids
        middle = section_ids[len(section_ids) // 2]
        sides = {}
        for side, build in builders.items():
            made = build(io.BytesIO(data)) if work not in (construct, whole) else None
            sides[side] = (lambda build=build, made=made: work(build, made, data, middle))
        return sides["compiled"], sides["plain"], same, \
            {name: run for name, run in sides.items() if name not in ("compiled", "plain")}
    return make


def results(parser, name, section_id):
    if isinstance(parser, plain_reader.TreeParser):
        return parser.results(section_id, name)
    return getattr(parser, f"{name}_results")(section_id)


def construct(build, made, data, middle):
    return build(io.BytesIO(data))


def ids(build, made, data, middle):
    return made.section_ids


def check(build, made, data, middle):
    return results(made, "capacity", middle)


def whole(build, made, data, middle):
    parser = build(io.BytesIO(data))
    return parser.section_ids, results(parser, "capacity", middle), results(parser, "shear", middle)


CASES = {"all checks of every section": walk(compiled_walk, plain_walk),
         "section ids only": walk(compiled_ids, plain_ids),
         "tree: construct": tree_case(construct, lambda a, b: a.section_ids == b.section_ids),
         "tree: section_ids": tree_case(ids),
         "tree: capacity of the middle": tree_case(check),
         "tree: whole": tree_case(whole),
         "looked at: every id's capacity": looked_at_case(every_capacity),
         "looked at: capacity of the middle": looked_at_case(middle_capacity),
         "looked at: shear of the middle": looked_at_case(middle_shear),
         "looked at: section_ids": looked_at_case(looked_at_ids)}


def main():
    options = argparse.ArgumentParser()
    options.add_argument("--megabytes", type=float, default=BASE["megabytes"])
    options.add_argument("--factors", type=float, nargs="+", default=FACTORS)
    options.add_argument("--repeat", type=int, default=3)
    options.add_argument("--folder")
    options.add_argument("--fresh", nargs=3)
    options.add_argument("--only", help="the cases whose name holds this text")
    args = options.parse_args()
    BASE["megabytes"] = args.megabytes
    if args.fresh:
        BASE["folder"] = args.folder
        return serve_fresh(CASES, ["--fresh", *args.fresh])
    with tempfile.TemporaryDirectory() as folder:
        BASE["folder"] = folder
        cases = {name: make for name, make in CASES.items() if args.only is None or args.only in name}
        for factor in args.factors if any(not name.startswith("looked at:") for name in cases) else ():
            path = file_at(factor)
            size, sections = path.stat().st_size, identical(path)
            print(f"{factor:g}x: {size / 1e6:.1f} MB UTF-16, {sections} sections, identical on both sides")
        largest = write_file(Path(folder) / "largest.xml", 0, only_largest=True)[2]
        print(f"largest section: {largest / 1e6:.2f} MB ({LARGEST} extremes; the others {EXTREMES})")
        growth(cases, Path(__file__), args.factors, args.repeat, base=f"of {args.megabytes} MB",
               extra=["--megabytes", str(args.megabytes), "--folder", folder])


if __name__ == "__main__":
    main()
