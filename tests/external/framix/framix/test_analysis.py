"""The structural analysis job: its settings, the job content streamed to the worker, the definition file's name,
the worker's exit-status messages and the result getters, through the local platform's job interface."""
import base64
import io
import json
import random
import xml.etree.ElementTree as ET
from xml.parsers.expat import errors as expat_errors

import pytest

from tessam.core import File
from tessam.errors import ExecutionError, LicenseError
from tessam.external.framix.framix import CalcSetting, FramixAnalysis, ResultType
from tests.fuzz import cases, mutated

NS = "urn:framix:xml"
INPUT = f'<?xml version="1.0"?><project xmlns="{NS}"><def uri="frame.def"/><node id="1"/></project>'.encode()
DEF_FILE = bytes(range(256)) * 800  # more than one piece of the base's stream
MODEL = b"esa model \x00\xff"


def job(*args, **kwargs):
    return FramixAnalysis(io.BytesIO(INPUT), io.BytesIO(DEF_FILE), io.BytesIO(MODEL), *args, **kwargs)


def members(tail):
    files = [{"filename": "framix_input.xml", "type": "xml", "body": base64.b64encode(INPUT).decode()},
             {"filename": "frame.def", "type": "def", "body": base64.b64encode(DEF_FILE).decode()},
             {"filename": "framix_model.esa", "type": "esa", "body": base64.b64encode(MODEL).decode()}]
    return {"files": files, **tail}


@pytest.mark.parametrize("args, kwargs, tail", [
    ((), {}, {"calculation_setting": "LIN", "xml_doc_name": "output", "result_type": "MODEL",
              "result_extension": "esa", "output_document": ""}),
    ((CalcSetting.NEL, None), {"result_type": ResultType.NONE},
     {"calculation_setting": "NEL", "xml_doc_name": None, "result_type": "XML", "result_extension": "xml",
      "output_document": ""}),
    ((CalcSetting.TID, "Export \u00e9\U0001f600"), {"result_type": ResultType.ENGINEERING_REPORT,
                                                  "output_document": "report1"},
     {"calculation_setting": "TID", "xml_doc_name": "Export \u00e9\U0001f600", "result_type": "ENGINEERING_REPORT",
      "result_extension": "pdf", "output_document": "report1"}),
    ((), {"output_document": None}, {"calculation_setting": "LIN", "xml_doc_name": "output", "result_type": "MODEL",
                                     "result_extension": "esa", "output_document": None}),
])
def test_the_job_content(workers, args, kwargs, tail):
    workers.answer("framix", files={"output_xml": b"<out/>"})
    job(*args, **kwargs).execute(timeout=10)
    delivered = workers.only
    assert (delivered.queue, delivered.version) == ("framix", 2)
    assert delivered.content == members(tail)
    assert list(delivered.content) == list(members(tail))
    # one line, members and entries separated by a comma and a blank, values as the standard encoder writes them
    body = delivered.body.decode("ascii")
    assert body.startswith('{"queue": "framix", "version": 2, "content": {"files": [{"filename": "framix_input.xml", '
                           '"type": "xml", "body": "')
    assert body.endswith(", ".join(f'"{k}": {json.dumps(v)}' for k, v in tail.items()) + "}}")
    assert '"}, {"filename": "frame.def", "type": "def", "body": "' in body and "\n" not in body


class Tracked(File):
    """A File that keeps each stream it opens, in `opened`."""

    opened = []

    def open_binary(self):
        self.opened.append(super().open_binary())
        return self.opened[-1]


class Writer:
    """A text stream that keeps what is written into it, or fails at the first write with `failure`."""

    def __init__(self, failure=None):
        self.written, self.failure = [], failure

    def write(self, text):
        if self.failure:
            raise self.failure
        self.written.append(text)


@pytest.fixture
def opened():
    Tracked.opened = []
    return Tracked.opened


def test_files_as_streams_and_files(workers, opened):
    workers.answer("framix", files={"output_xml": b"<out/>"})
    stream = io.BytesIO(INPUT)
    stream.seek(7)
    FramixAnalysis(stream, Tracked.from_data(DEF_FILE), Tracked.from_data(MODEL)).execute(timeout=10)
    assert workers.only.content["files"] == members({})["files"]  # all three bodies whole
    assert stream.tell() == 7 and not stream.closed  # the app's stream: where it was, and open
    assert len(opened) == 2 and all(s.closed for s in opened)


def test_a_failing_write_closes_what_the_job_opened(opened):
    files = [Tracked.from_data(INPUT), Tracked.from_data(DEF_FILE), io.BytesIO(MODEL)]
    with pytest.raises(OSError, match="disk full"):
        FramixAnalysis(*files)._write_job_content(Writer(OSError("disk full")))
    assert len(opened) == 2 and all(s.closed for s in opened) and not files[2].closed
    # an input that is not well-formed: its error, nothing written, the streams closed
    writer = Writer()
    broken = [Tracked.from_data(b"<project><def></project>"), Tracked.from_data(b""), Tracked.from_data(b"")]
    with pytest.raises(ET.ParseError, match="mismatched tag"):
        FramixAnalysis(*broken)._write_job_content(writer)
    assert writer.written == [] and len(opened) == 5 and all(s.closed for s in opened)

    class Unreadable(File):
        def open_binary(self):
            raise PermissionError("no access")

    with pytest.raises(PermissionError, match="no access"):
        FramixAnalysis(Tracked.from_data(INPUT), Unreadable.from_data(b""), io.BytesIO())._write_job_content(writer)
    assert len(opened) == 6 and opened[-1].closed


@pytest.mark.parametrize("bad", [0, 1, 2])
def test_a_file_of_another_kind_is_refused_when_the_content_is_written(bad):
    files = [File.from_data(INPUT), io.BytesIO(DEF_FILE), io.BytesIO(MODEL)]
    files[bad] = INPUT  # bytes: the job is made, the content cannot be
    analysis = FramixAnalysis(*files)
    writer = Writer()
    with pytest.raises(NotImplementedError) as raised:
        analysis._write_job_content(writer)
    assert raised.value.args == () and writer.written == []


@pytest.mark.parametrize("body, name", [
    ("", ""),
    ('<def uri="x.def"/>', ""),                                       # outside the namespace
    (f'<d:def xmlns:d="urn:other" uri="x.def"/><def xmlns="" uri="y"/>', ""),
    (f'<def xmlns="{NS}" uri="a.def"/><def xmlns="{NS}" uri="b.def"/>', "b.def"),  # the last one
    (f'<def xmlns="{NS}" uri="outer"><def uri="inner"/></def>', "outer"),         # the one that ends last
    (f'<f:def xmlns:f="{NS}" uri="model &#233;.def"/>', "model \u00e9.def"),
    (f'<def xmlns="{NS}" uri="a.def"/><def xmlns="{NS}"/>', None),                 # the last has no uri
])
def test_the_definition_file_name(body, name):
    stream = io.BytesIO(f"<project>{body}</project>".encode())
    stream.seek(3)
    assert FramixAnalysis.get_xml_def_name(stream) == name
    assert stream.tell() == 3


@pytest.mark.parametrize("data, error", [
    (b"<project><def>", "no element found"),
    (b'<!DOCTYPE p [<!ENTITY e SYSTEM "file:///etc/passwd">]><p/>', "entity declarations are not allowed"),
])
def test_a_definition_file_name_from_a_broken_input(data, error):
    stream = io.BytesIO(data)
    stream.seek(2)
    with pytest.raises(ET.ParseError, match=error):
        FramixAnalysis.get_xml_def_name(stream)
    assert stream.tell() == 2


@pytest.mark.parametrize("uri, filename", [
    ("frame.def", "frame.def"),
    ('x"}, {"filename" "y', 'x"}, {"filename" "y'),                  # stays one text
    ('x", "type": "esa", "body": "AAAA"}], "output_document": "', ' "'),   # ":" marks a drive
    ("../../etc/passwd", "passwd"),
    ("C:\\models\\..\\frame.def", "frame.def"),
    ("c:frame.def", "frame.def"),
    ("..", ""),
    ("dir/.", ""),
    ("a&#10;b&#9;c&#127;\u0085d.def", "abcd.def"),
    ("\u00e9t\u00e9.def", "\u00e9t\u00e9.def"),
])
def test_a_crafted_definition_file_name_is_one_plain_json_text(workers, uri, filename):
    workers.answer("framix", files={"output_xml": b"<out/>"})
    name_attribute = uri.replace("&", "&amp;").replace("&amp;#", "&#").replace('"', "&quot;")
    data = f'<project xmlns="{NS}"><def uri="{name_attribute}"/></project>'.encode()
    FramixAnalysis(io.BytesIO(data), io.BytesIO(b"d"), io.BytesIO(b"m")).execute(timeout=10)
    content = workers.only.content
    assert list(content) == ["files", "calculation_setting", "xml_doc_name", "result_type", "result_extension",
                             "output_document"]
    assert [f["filename"] for f in content["files"]] == ["framix_input.xml", filename, "framix_model.esa"]
    assert content["output_document"] == ""


@pytest.mark.parametrize("status, error, text", [
    (1, ExecutionError, "Error running FRAMIX analysis, unable to initialize MFC"),
    (2, ExecutionError, "Error running FRAMIX analysis"),
    (3, ExecutionError, "Error running FRAMIX analysis"),
    (4, ExecutionError, "Error running FRAMIX analysis, cannot open project file"),
    (5, ExecutionError, "Error running FRAMIX analysis, cannot perform calculation with current settings and input"),
    (6, LicenseError, "Error running FRAMIX analysis, no license available"),
    (7, ExecutionError, "Error running FRAMIX analysis, cannot update the project file with the given input XML file"),
    (8, ExecutionError, "Error running FRAMIX analysis, cannot generate exports"),
    (9, ExecutionError, "Error running FRAMIX analysis, cannot create output XML file"),
])
def test_exit_status_messages(workers, status, error, text):
    workers.fail("framix", f"Framix execution error: exit status {status}")
    with pytest.raises(error) as raised:
        job().execute(timeout=10)
    assert type(raised.value) is error and str(raised.value) == text


@pytest.mark.parametrize("message", ["Framix execution error: exit status 10", "Framix execution error: exit status 6 ",
                                     "framix execution error: exit status 1", "Other failure"])
def test_other_worker_messages_are_left_to_the_base(workers, message):
    assert job()._handle_execution_error(message) is None and job()._handle_execution_error(None) is None
    workers.fail("framix", message)
    with pytest.raises(ExecutionError, match=f"^{message}$"):
        job().execute(timeout=10)
    with pytest.raises(TypeError, match=r"^Argument 'message' has incorrect type \(expected str, got int\)$"):
        job()._handle_execution_error(6)


def test_the_getters(workers):
    workers.answer("framix", files={"output_xml": b"<out/>", "esa_model": b"esa", "engineering_report": b"%PDF"},
                   times=1)
    analysis = job()
    analysis.execute(timeout=10)
    for getter, data in ((analysis.get_xml_output_file, b"<out/>"), (analysis.get_updated_esa_model, b"esa"),
                         (analysis.get_engineering_report, b"%PDF")):
        assert type(getter()) is io.BytesIO and getter().getvalue() == data
        assert getter(True).getvalue_binary() == data and isinstance(getter(as_file=True), File)
    workers.answer("framix", files={"output_xml": b"<out/>"})
    only_xml = job(result_type=ResultType.NONE)
    only_xml.execute(timeout=10)
    assert only_xml.get_updated_esa_model() is None and only_xml.get_engineering_report(as_file=True) is None


def test_construction():
    files = (io.BytesIO(INPUT), io.BytesIO(DEF_FILE), File.from_data(MODEL))
    analysis = FramixAnalysis(*files)
    assert (analysis.input_file, analysis.xml_def_file, analysis.framix_model) == files
    assert (analysis.calculation_setting, analysis.xml_doc_name, analysis._result_type, analysis._output_document) == (
        CalcSetting.LIN, "output", ResultType.MODEL, "")
    assert (analysis._queue_name, analysis._version) == ("framix", 2)
    analysis = FramixAnalysis(*files, CalcSetting.EIG, "doc", result_type=ResultType.NONE, output_document="r")
    assert (analysis.calculation_setting, analysis.xml_doc_name, analysis._result_type, analysis._output_document) == (
        CalcSetting.EIG, "doc", ResultType.NONE, "r")
    assert FramixAnalysis(*files, result_type=ResultType.ENGINEERING_REPORT, output_document="report1")
    for document in ("", None):
        with pytest.raises(ValueError, match=r"^Engineering Report is selected as result type, but no output "
                                             r"document is specified\.$"):
            FramixAnalysis(*files, result_type=ResultType.ENGINEERING_REPORT, output_document=document)
    with pytest.raises(TypeError, match="positional argument"):
        FramixAnalysis(*files, CalcSetting.LIN, "output", ResultType.MODEL)
    with pytest.raises(TypeError, match=r"^Argument 'xml_doc_name' has incorrect type \(expected str, got int\)$"):
        FramixAnalysis(*files, xml_doc_name=1)
    with pytest.raises(TypeError, match=r"^Argument 'output_document' has incorrect type \(expected str, got bytes\)$"):
        FramixAnalysis(*files, output_document=b"r")


def test_the_enumerations():
    assert [(m.name, m.value) for m in ResultType] == [("NONE", "XML"), ("MODEL", "MODEL"),
                                                      ("ENGINEERING_REPORT", "ENGINEERING_REPORT")]
    assert ResultType("XML") is ResultType.NONE and CalcSetting("LIN") is CalcSetting.LIN
    assert [m.name for m in CalcSetting] == ["NONE", "NOC", "LIN", "NEL", "EIG", "STB", "INF", "MOB", "TDA", "SLN",
                                             "PHA", "NPH", "CSS", "NST", "TID"]
    assert all(m.value == m.name for m in CalcSetting)
    assert CalcSetting.__doc__ == "Enumeration of calculation settings:"
    assert ResultType.__doc__ == "Enumeration of result types:"


def plain_def_name(stream):
    name = ""
    for _, element in ET.iterparse(stream, events=("end",)):
        if element.tag == f"{{{NS}}}def":
            name = element.get("uri")
    return name


def test_fuzz_definition_file_names_of_mutated_inputs():
    rng = random.Random(20261224)
    seed = (f'<?xml version="1.0"?><project xmlns="{NS}" xmlns:o="urn:o"><def uri="a.def"><def uri="b"/></def>'
            f'<o:def uri="c"/><node id="1"/><def/></project>').encode()
    pieces = [b"<", b">", b"/>", b"</def>", b'<def uri="x">', b'"', b"&amp;", b"&#0;", b'<!DOCTYPE p [<!ENTITY a "b">]>']
    refusals = (0, expat_errors.codes[expat_errors.XML_ERROR_UNKNOWN_ENCODING])
    for _ in range(cases(2000)):
        data = mutated(rng, seed, pieces)
        stream = io.BytesIO(data)
        position = stream.seek(rng.randrange(len(data) + 1))
        try:
            ours = FramixAnalysis.get_xml_def_name(stream)
        except ET.ParseError as error:
            if error.code not in refusals:
                with pytest.raises(ET.ParseError):
                    plain_def_name(io.BytesIO(bytes(data)))
            ours = error
        assert stream.tell() == position
        if not isinstance(ours, ET.ParseError):
            assert ours == plain_def_name(io.BytesIO(bytes(data)))
