"""GEF files parsed through the CPT parsing service: tessam.geo's GEFFile and GEFData beside the same classes
written plainly in Python, the service's own work taken out.

Run by hand, after installing the package:

    python benchmarks/gef_benchmark.py [--rows 2500] [--cpts 100] [--factors 1 2 4 8 16] [--repeat 5]

The system holds no reader of the GEF format: `parse` sends the text (base64 of its UTF-8) to the platform's
service and keeps what it asked for of the reply. So both sides send through `core`'s `_post_on_addon_endpoint`
(the same function) to one fake session, which answers at once with the reply the local platform's service gave
the file beforehand (testkit/samples/gef_files.py writes the files: five columns, a row every 2 cm). The plain side
is the classes as a good Python developer would write them from the same rules: the text checked in line, the
requested columns as one set, the kept columns by one dict comprehension, `GEFData` setting its attributes in the
rules' order and skipping a name that would replace one of the class's members, as the module does; written twice,
as plain classes and with `__slots__` on `GEFFile` (one attribute, set once; `GEFData` takes attributes of any
name, so it keeps its dict), the second the row "beside plain __slots__".

Cases, each grown from 1x to 16x:

- parse: `GEFFile(text).parse()` of a file of `--rows` rows at 1x (a 50 m test), a `GEFData` made;
- parse, dict: the same with `return_gef_data_obj=False`, and the columns fs, u2 and corrected_depth asked for too;
- GEFData: `--cpts` stored CPTs made again (`GEFData(stored)`, as an app does from its params) at 1x.

Printed per size: the best time of each side (their runs interleaved), the ratio (plain over compiled: above 1
means the compiled side is faster), each side's time over its time at 1x, and the peak resident rise of a fresh
process per side that makes the input and does the work once. Both sides give equal attributes and dictionaries.
"""
import argparse
import base64
import sys
from pathlib import Path

from measure import FACTORS, growth, serve_fresh

sys.path.insert(0, str(Path(__file__).resolve().parents[1]))
from local_platform.cpt import parse_gef  # noqa: E402  (the service's answer, made before the clock runs)
from testkit.samples.gef_files import gef_text  # noqa: E402

from tessam import geo  # noqa: E402
from tessam.core import _Context, _post_on_addon_endpoint  # noqa: E402
from tessam.errors import GEFParsingError  # noqa: E402

BASE = {"rows": 2500, "cpts": 100}
HOST = "https://platform.test/api/"


# --- The rules, written plainly

def _refuse(name, value):
    raise TypeError(f"Argument '{name}' has incorrect type (expected str, got {type(value).__name__})")


class PlainGEFData:
    def __init__(self, gef_dict):
        self.classification_data = gef_dict
        headers = gef_dict["headers"]
        self.name = headers["name"]
        columns = gef_dict["measurement_data"]
        self.Rf = columns["Rf"]
        self.qc = columns["qc"]
        self.elevation = columns["elevation"]
        self.num_of_measurements = len(self.elevation)
        self.max_measurement_depth_wrt_reference = None
        self.ground_level_wrt_reference = None
        self.height_system = None
        cls = type(self)
        for fields in (headers, columns):
            for name, value in fields.items():
                # A field that would replace a dunder, a member of the class or the stored dictionary is left out.
                if isinstance(name, str) and (name[:2] == "__" == name[-2:] and len(name) >= 4
                                          or name == "classification_data" or hasattr(cls, name)):
                    continue
                setattr(self, name, value)

    def serialize(self):
        return self.classification_data


_FIXED = ["elevation", "qc", "Rf"]
_ERRORS = {"NotImplementedError": NotImplementedError, "ParsingError": GEFParsingError}


def plain_gef_file(slots):
    class PlainGEFFile:
        if slots:
            __slots__ = ("file_content",)

        def __init__(self, file_content: str):
            if type(file_content) is not str and file_content is not None:
                _refuse("file_content", file_content)
            self.file_content = file_content

        def parse(self, additional_columns=None, verbose=True, return_gef_data_obj=True):
            if additional_columns is None:
                additional_columns = []
            requested = set(_FIXED + additional_columns)
            request = {"file_content": base64.b64encode(self.file_content.encode()).decode()}
            reply = _post_on_addon_endpoint("parsecptfile/v2/jobs/", request, timeout=60,
                                            error_mapping=dict(_ERRORS))
            headers = reply["headers"]
            columns = reply["measurement_data"]
            parsed = {"headers": headers,
                      "measurement_data": {name: values for name, values in columns.items() if name in requested}}
            if return_gef_data_obj is True:
                return PlainGEFData(gef_dict=parsed)
            return parsed

    return PlainGEFFile


SIDES = {"compiled": (geo.GEFFile, geo.GEFData), "plain": (plain_gef_file(False), PlainGEFData),
         "plain __slots__": (plain_gef_file(True), PlainGEFData)}


# --- The fake session: the service's reply made beforehand, handed out at once


class Reply:
    __slots__ = ("status_code", "_body")

    def __init__(self, body, status_code=200):
        self.status_code = status_code
        self._body = body

    def json(self):
        return self._body


class FakeSession:
    def __init__(self, reply):
        self._reply = Reply(reply)

    def post(self, url, json=None, headers=None, timeout=None):
        return self._reply


def in_job(session, work):
    def run():
        _Context.job_token, _Context.api_endpoint, _Context.session = "benchmark-token", HOST, session
        return work()
    return run


def same_cpt(ours, theirs):
    if isinstance(ours, dict):
        return ours == theirs
    return vars(ours) == vars(theirs)


# --- The cases

def parse_case(as_dict):
    def make(factor):
        text = gef_text(round(BASE["rows"] * factor))
        session = FakeSession(parse_gef(text))
        if as_dict:
            def work(gef_file):
                return gef_file(text).parse(["fs", "u2", "corrected_depth"], return_gef_data_obj=False)
        else:
            def work(gef_file):
                return gef_file(text).parse()
        runs = {side: in_job(session, lambda classes=classes: work(classes[0])) for side, classes in SIDES.items()}
        return runs["compiled"], runs["plain"], same_cpt, {"plain __slots__": runs["plain __slots__"]}
    return make


def gef_data(factor):
    stored = parse_gef(gef_text(BASE["rows"]))
    stored = [{"headers": dict(stored["headers"], name=f"CPT-{i}"), "measurement_data": stored["measurement_data"]}
              for i in range(round(BASE["cpts"] * factor))]

    def work(cls):
        return [vars(cpt) for cpt in map(cls, stored)]
    return (lambda: work(geo.GEFData), lambda: work(PlainGEFData), lambda a, b: a == b)


CASES = {"parse": parse_case(False), "parse, dict": parse_case(True), "GEFData": gef_data}


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--rows", type=int, default=BASE["rows"], help="rows of the GEF file at 1x")
    parser.add_argument("--cpts", type=int, default=BASE["cpts"], help="stored CPTs made again at 1x")
    parser.add_argument("--factors", type=float, nargs="+", default=FACTORS)
    parser.add_argument("--repeat", type=int, default=5)
    parser.add_argument("--fresh", nargs=3, help=argparse.SUPPRESS)
    args = parser.parse_args()
    BASE.update(rows=args.rows, cpts=args.cpts)
    if args.fresh:
        return serve_fresh(CASES, ["--fresh", *args.fresh])
    print(f"Python {sys.version.split()[0]}; both sides interleaved on one fake session")
    growth(CASES, Path(__file__), args.factors, args.repeat,
           base=f"of a GEF file of {args.rows} rows and {args.cpts} stored CPTs",
           extra=["--rows", str(args.rows), "--cpts", str(args.cpts)])


if __name__ == "__main__":
    main()
