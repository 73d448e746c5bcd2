"""Downloads made and serialised: tessam.result.DownloadResult beside the same class written plainly in Python.

Run by hand, after installing the package:

    python benchmarks/result_benchmark.py [--results 200] [--members 16] [--factors 1 2 4 8 16] [--repeat 5]

The plain side is the class as a good Python developer would write it from the same rules: the name and encoding
checked in line, the safe name from one compiled pattern, the content's kinds told apart by isinstance, the
archive written with zipfile into a `File`, the whole of an app's stream uploaded (a copy of its buffer, wherever the
app left its position); written twice, as a plain class and with `__slots__` for its four attributes (set once by the
constructor), the second the row "beside plain __slots__". Both sides upload through the same REST client
(`tessam.entiqa.API`, the job's client) to one fake session, which answers the request for upload URLs at once and
reads each multipart body to its end, as a real upload does; so what is timed is the class's own work and the
client's, which both sides share. The rows "own work" replace the client on both sides by a stand-in that reads
the stream it is given and names its URL: what is left is the class's own work alone.

Cases, each grown from 1x to 16x:

- made: `--results` downloads of a small text each, made (names with spaces and signs to make safe);
- text files: as many made and serialised (encoded, uploaded);
- bytes streams: as many of a `BytesIO` each, made and serialised;
- archive: one download of `--members` members (half `BytesIO`, half `File`) of 1 KB each, made and serialised.

Printed per size: the best time of each side (their runs interleaved), the ratio (plain over compiled: above 1
means the compiled class is faster), each side's time over its time at 1x, and the peak resident rise of a fresh
process per side that makes the input and does the work once. Both sides give the same URLs and upload bodies of
the same lengths.
"""
import argparse
import re
import sys
import zipfile
from io import BytesIO
from pathlib import Path

from measure import FACTORS, growth, serve_fresh

from tessam import result as compiled_module
from tessam.core import File, _Context, _SerializableObject
from tessam.entiqa import API

BASE = {"results": 200, "members": 16}
HOST = "https://platform.test/api/"


# --- The rules, written plainly

_UNSAFE = re.compile("[^A-Za-z0-9.]")


def _create_safe_file_name(file_name: str) -> str:
    return _UNSAFE.sub("_", file_name)


def _refuse(name, value):
    raise TypeError(f"Argument '{name}' has incorrect type (expected str, got {type(value).__name__})")


def plain_class(slots):
    class PlainDownloadResult(_SerializableObject):
        if slots:
            __slots__ = ("_file_content", "_file_name", "_encoding", "_zipped_files")

        def __init__(self, file_content=None, file_name: str = None, encoding: str = "utf-8", *, zipped_files=None):
            if type(file_name) is not str and file_name is not None:
                _refuse("file_name", file_name)
            if type(encoding) is not str and encoding is not None:
                _refuse("encoding", encoding)
            if file_name is None:
                raise ValueError("Provide a 'file_name'")
            if file_content is None and zipped_files is None:
                raise ValueError("Provide at least one of 'file_content' or 'zipped_files'")
            if file_content is not None and zipped_files is not None:
                raise ValueError("Provide one of 'file_content' or 'zipped_files', not both")
            safe_name = _create_safe_file_name(file_name)
            self._file_content = file_content
            self._file_name = safe_name
            self._encoding = encoding
            self._zipped_files = zipped_files

        def _serialize(self):
            zipped_files = self._zipped_files
            whole = False  # a stream made here, from its start
            if zipped_files is not None:
                content = File()
                with zipfile.ZipFile(content.source, "w", zipfile.ZIP_DEFLATED) as archive:
                    for name, member in zipped_files.items():
                        if isinstance(member, BytesIO):
                            data = member.getvalue()
                        elif isinstance(member, File):
                            data = member.getvalue_binary()
                        else:
                            raise NotImplementedError
                        archive.writestr(name, data)
            else:
                content = self._file_content
                if isinstance(content, str):
                    content, whole = BytesIO(content.encode(self._encoding)), True
                elif isinstance(content, bytes):
                    content, whole = BytesIO(content), True
            api = API()
            if isinstance(content, BytesIO):
                if not whole:
                    content = BytesIO(content.getvalue())  # the app's stream, wherever its position
                url = api._upload_temporary_file(content, self._file_name)
            elif isinstance(content, File):
                with content.open_binary() as stream:
                    url = api._upload_temporary_file(stream, self._file_name)
            else:
                raise NotImplementedError
            return {"url": url}

    return PlainDownloadResult


SIDES = {"compiled": compiled_module.DownloadResult, "plain": plain_class(False),
         "plain __slots__": plain_class(True)}


# --- The fake session, and the stand-in of the client


class Reply:
    __slots__ = ("status_code", "_body")

    def __init__(self, body=None, status_code=200):
        self.status_code = status_code
        self._body = body

    def json(self):
        return self._body

    def raise_for_status(self):
        pass


class FakeSession:
    """Gives the upload URLs of a file at once; reads each upload's body to its end and keeps its length."""

    def __init__(self):
        self.lengths = []
        self._done = Reply()

    def post(self, url, json=None, data=None, headers=None, timeout=None):
        if data is None:
            name = json["file_name"]
            return Reply({"temporary_upload_url": "https://storage.test/upload",
                          "temporary_download_url": f"https://storage.test/{name}"})
        body = data.read()
        self.lengths.append(len(body))
        return self._done


class StandInAPI:
    """The client's upload alone: the stream read to its end, its length kept, the URL named."""

    lengths = []

    def _upload_temporary_file(self, file, file_name):
        self.lengths.append(len(file.read()))
        return f"https://storage.test/{file_name}"


def uploads(work, stand_in):
    """The work in a job's context on a fresh fake session: (its URLs, the uploaded lengths)."""
    def run():
        _Context.job_token, _Context.api_endpoint = "benchmark-token", HOST
        _Context.session = session = FakeSession()
        StandInAPI.lengths = lengths = []
        urls = work()
        return urls, (lengths if stand_in else session.lengths)
    return run


def with_api(api):
    """The client both sides call, as each module names it."""
    compiled_module.API = api
    globals()["API"] = api


# --- The cases: the inputs at a factor, and the work of one side on them

def texts(factor):
    count = round(BASE["results"] * factor)
    return [f"report {i} (v{i % 7}) é.txt" for i in range(count)], [text(i) for i in range(count)]


def text(i):
    return f"Result {i}: span 12.5 m, load 10 kN/m\n" * 24


def made_work(cls, inputs):
    return [result._file_name for result in map(cls, inputs[1], inputs[0])]


def texts_work(cls, inputs):
    return [cls(content, name)._serialize()["url"] for name, content in zip(*inputs)]


def streams(factor):
    names, contents = texts(factor)
    return names, [content.encode() for content in contents]


def streams_work(cls, inputs):
    # A fresh stream each run, which the app hands over at its end, where it wrote it.
    return [cls(BytesIO(content), name)._serialize()["url"] for name, content in zip(*inputs)]


def archive(factor):
    members = {}
    for i in range(round(BASE["members"] * factor)):
        data = text(i).encode()
        members[f"results/part {i}.txt"] = BytesIO(data) if i % 2 else File.from_data(data)
    return members


def archive_work(cls, members):
    return [cls(file_name="all results.zip", zipped_files=members)._serialize()["url"]]


def case(build, work, client):
    def make(factor):
        with_api(client)
        inputs = build(factor)
        runs = {side: uploads(lambda cls=cls: work(cls, inputs), client is StandInAPI) for side, cls in SIDES.items()}
        return runs["compiled"], runs["plain"], lambda a, b: a == b, {"plain __slots__": runs["plain __slots__"]}
    return make


CASES = {"made": case(texts, made_work, API)}
for label, build, work in (("text files", texts, texts_work), ("bytes streams", streams, streams_work),
                           ("archive", archive, archive_work)):
    CASES[label] = case(build, work, API)
    CASES[f"{label}, own work"] = case(build, work, StandInAPI)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--results", type=int, default=BASE["results"], help="downloads at 1x")
    parser.add_argument("--members", type=int, default=BASE["members"], help="archive members at 1x")
    parser.add_argument("--factors", type=float, nargs="+", default=FACTORS)
    parser.add_argument("--repeat", type=int, default=5)
    parser.add_argument("--fresh", nargs=3, help=argparse.SUPPRESS)
    args = parser.parse_args()
    BASE.update(results=args.results, members=args.members)
    if args.fresh:
        return serve_fresh(CASES, ["--fresh", *args.fresh])
    print(f"Python {sys.version.split()[0]}; both sides interleaved on one fake session")
    growth(CASES, Path(__file__), args.factors, args.repeat,
           base=f"of {args.results} downloads and archives of {args.members} members",
           extra=["--results", str(args.results), "--members", str(args.members)])


if __name__ == "__main__":
    main()
