"""The streaming reader of section-check results beside the same rules over ElementTree's iterparse.

Run by hand, after installing the package:

    python benchmarks/sectura_results_benchmark.py [--megabytes 200] [--repeat 1]

A result file of about `--megabytes` MB, UTF-16 as the program writes it, is generated on disk: sections of 100
extremes, one section of 400, each extreme with all eight checks. Both sides walk every section of it from the
open file and read all checks of every extreme (`extremes()`; local_platform/reference/sectura_results.py on the plain
side: `ET.iterparse`, ElementTree's paths, `float`). They must give identical results, section by section.

Memory is the growth of the process's resident set at its peak during one walk, each side in a fresh
interpreter (tracemalloc does not see what C++ allocates). It is shown beside the size of the largest section in
the file (its bytes in the file, UTF-16), and beside the peak of the same walk over a file that holds that largest
section alone: memory that follows the largest section, not the file, keeps the two alike. The peak of a walk
that reads all checks holds the results of the largest section's `extremes()` as well, which are the consumer's
and the same on both sides; they are shown on their own (tracemalloc, one call), and so is the peak of a walk
that reads only each section's id: what the reader itself holds.
"""
import argparse
import io
import os
import subprocess
import sys
import tempfile
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
sys.path.insert(0, str(ROOT / "benchmarks"))
sys.path.insert(0, str(ROOT))
from measure import best_time, peak_memory, unit  # noqa: E402

from tessam.external.sectura import sectura  # noqa: E402
from local_platform.reference import sectura_results as plain_reader  # noqa: E402
from local_platform.samples.sectura_result_files import HEADER, full_extreme, section  # noqa: E402

EXTREMES, LARGEST = 100, 400


def write_file(path, megabytes, only_largest=False):
    """Writes the result file; returns (bytes, sections, bytes of the largest section)."""
    extremes = [full_extreme(i % 7 + 1, name=f"E{i}") for i in range(LARGEST)]
    head = HEADER + "<SecturaResults>\n<Version>10.1</Version>\n"
    largest = 0
    count = 0
    with open(path, "wb") as out:
        out.write(head.encode("utf-16"))
        while out.tell() < megabytes * 1e6 or count <= 1:
            size = LARGEST if count == 1 else EXTREMES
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


def results_bytes(path):
    """What the results of `extremes()` on the one section of the file take (tracemalloc, one call)."""
    with open(path, "rb") as stream:
        result = next(iter(sectura.SecturaOutputFileParser(stream).section_results()))
        return peak_memory(result.extremes)


def identical(path):
    with open(path, "rb") as ours, open(path, "rb") as theirs:
        walk = sectura.SecturaOutputFileParser(ours).section_results()
        sections = 0
        for (section_id, element), result in zip(plain_reader.sections(theirs), walk, strict=True):
            assert result.id_ == section_id and result.extremes() == plain_reader.all_checks(element), section_id
            sections += 1
    return sections


PEAK = """
import sys
sys.path[:0] = {paths!r}
from benchmarks.sectura_results_benchmark import compiled_walk, plain_walk, compiled_ids, plain_ids

def status(field):
    with open("/proc/self/status") as lines:
        return next(int(line.split()[1]) for line in lines if line.startswith(field))

with open({path!r}, "rb") as stream:
    before = status("VmRSS:")
    with open("/proc/self/clear_refs", "w") as peak:
        peak.write("5")  # the peak resident set starts again from here
    {side}(stream)
    print(status("VmHWM:") - before)
"""


def peak_kb(side, path):
    """Peak growth of the resident set during one walk, in KB, in a fresh interpreter."""
    code = PEAK.format(paths=[str(ROOT)], path=str(path), side=side)
    return int(subprocess.run([sys.executable, "-c", code], check=True, capture_output=True, text=True).stdout)


def main():
    options = argparse.ArgumentParser()
    options.add_argument("--megabytes", type=float, default=200)
    options.add_argument("--repeat", type=int, default=1)
    args = options.parse_args()
    with tempfile.TemporaryDirectory() as folder:
        path, alone = Path(folder) / "results.xml", Path(folder) / "largest.xml"
        size, sections, largest = write_file(path, args.megabytes)
        write_file(alone, 0, only_largest=True)
        print(f"result file: {size / 1e6:.1f} MB UTF-16, {sections} sections, largest {largest / 1e6:.2f} MB")
        assert identical(path) == sections
        print("both sides give identical results, section by section")

        def timed(walk):
            def run():
                with open(path, "rb") as stream:
                    walk(stream)
            return best_time(run, repeat=args.repeat)

        compiled, plain = timed(compiled_walk), timed(plain_walk)
        print(f"\n{'all checks of every section':<34}{'compiled':>12}{'plain':>12}{'speed-up':>10}")
        print(f"{'':<34}{unit(compiled):>12}{unit(plain):>12}{plain / compiled:>9.2f}x")
        print(f"{'':<34}{size / 1e6 / compiled:>9.0f} MB/s{size / 1e6 / plain:>7.0f} MB/s")

        print(f"\n{'peak memory of one walk':<34}{'compiled':>12}{'plain':>12}")
        whole = {side: peak_kb(f"{side}_walk", path) for side in ("compiled", "plain")}
        single = {side: peak_kb(f"{side}_walk", alone) for side in ("compiled", "plain")}
        ids = {side: peak_kb(f"{side}_ids", path) for side in ("compiled", "plain")}
        results = results_bytes(alone) / 1e3
        print(f"{'whole file, KB':<34}{whole['compiled']:>12}{whole['plain']:>12}")
        print(f"{'largest section alone, KB':<34}{single['compiled']:>12}{single['plain']:>12}")
        print(f"{'whole file / section alone':<34}{whole['compiled'] / single['compiled']:>11.2f}x"
              f"{whole['plain'] / single['plain']:>11.2f}x")
        print(f"{'whole file / largest section':<34}{whole['compiled'] * 1e3 / largest:>11.2f}x"
              f"{whole['plain'] * 1e3 / largest:>11.2f}x")
        print(f"{'  of it results of extremes(), KB':<34}{results:>12.0f}{results:>12.0f}")
        print(f"{'ids only (the reader itself), KB':<34}{ids['compiled']:>12}{ids['plain']:>12}")
        print(f"{'ids only / largest section':<34}{ids['compiled'] * 1e3 / largest:>11.2f}x"
              f"{ids['plain'] * 1e3 / largest:>11.2f}x")


if __name__ == "__main__":
    main()
