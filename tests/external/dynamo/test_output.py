"""get_dynamo_result on output XML written as Dynamo writes it, and on its edge cases."""
import io
import subprocess
import sys
import xml.etree.ElementTree as ET

import pytest

from tessam.core import File
from tessam.external.dynamo import DynamoFile, get_dynamo_result
from tests.deep_xml import nested
from tests.growth import LINEAR_BOUND, growth
from tests.out_of_memory import limited, run_out_of_memory
from tests.sanitizers import not_under_sanitizers
from tests.support import probe

AREA = "7d6c5b4a39281706f5e4d3c2b1a09f8e"
OUTPUT = f"""<?xml version="1.0" encoding="utf-8"?>
<evaluation>
  <Node guid="c1a6a07a-2d5a-4f3e-8b7e-5c7c0f1c4b2a" name="Length">
    <output0 value="12.5" />
  </Node>
  <Node guid="7d6c5b4a-3928-1706-f5e4-d3c2b1a09f8e" name="Area">
    <output0 value=" 100 m&#178; " />
    <output1 value="second" />
  </Node>
  <Node guid="9f3e0b1d-e6a8-4c0f-9a2b-3c4d5e6f7a8b" name="Width">
    <output0 value="8" />
  </Node>
</evaluation>
""".encode()


def read(document, id_):
    return get_dynamo_result(io.BytesIO(document if isinstance(document, bytes) else document.encode()), id_)


@pytest.mark.parametrize("id_, value", [
    (AREA, " 100 m\u00b2 "),  # as written: no trimming, no number
    ("c1a6a07a2d5a4f3e8b7e5c7c0f1c4b2a", "12.5"),
    ("9f3e0b1de6a84c0f9a2b3c4d5e6f7a8b", "8"),
])
def test_the_value_of_the_first_output_of_the_node(id_, value):
    assert read(OUTPUT, id_) == value


def test_the_id_of_a_graph_node_reads_its_output_from_a_file_opened_by_the_app():
    graph = DynamoFile(File.from_data('{"View": {"NodeViews": [{"Name": "Area", "Id": "%s"}]}}' % AREA))
    with File.from_data(OUTPUT).open_binary() as stream:
        assert get_dynamo_result(stream, graph.get_node_id("Area")) == " 100 m\u00b2 "
        assert not stream.closed


@pytest.mark.parametrize("id_, shown", [
    ("7d6c5b4a-3928-1706-f5e4-d3c2b1a09f8e", "7d6c5b4a-3928-1706-f5e4-d3c2b1a09f8e"),  # hyphens only leave the guid
    (AREA.upper(), AREA.upper()),  # compared case-sensitively
    ("", ""),
    (None, "None"),
])
def test_ids_that_match_no_node_are_a_value_error(id_, shown):
    with pytest.raises(ValueError) as raised:
        read(OUTPUT, id_)
    assert str(raised.value) == f"Could not find output Node with id '{shown}'"


@pytest.mark.parametrize("document, value", [
    ('<Node guid="a"><output0 value=""/></Node>', ""),  # the node is the document's first element to end
    ('<r><Node guid="a"><output0 value="v"/><x/></Node></r>', "v"),  # another element ends inside the node
    ('<r><Node guid="a"><x><output0 value="deep"/></x><output0 value="v"/></Node></r>', "v"),
    ('<r><Node guid="a"><output0 value="1"/><output0 value="2"/></Node></r>', "1"),
    ('<r><Node guid="a"><output1 value="1"/><output0 value="0"/></Node></r>', "0"),
    ('<r><Node guid="a"><output0 value="first"/></Node><Node guid="a"><output0 value="second"/></Node></r>',
     "first"),
    # A node inside another ends first, and is examined first.
    ('<r><Node guid="a"><output0 value="outer"/><Node guid="a"><output0 value="inner"/></Node></Node></r>', "inner"),
    ('<r><Node guid="b"><Node guid="a"><output0 value="inner"/></Node><output0 value="o"/></Node></r>', "inner"),
    ('<r xmlns:d="urn:d"><d:Node guid="a"><output0 value="ns"/></d:Node><Node guid="a"><output0 value="v"/>'
     '</Node></r>', "v"),
    ('<r><Node guid="a-"><output0 value="&lt;&amp;&gt; &#x1F600;"/></Node></r>', "<&> \U0001F600"),
    ('<r><Node guid="a"><output0 value="v"/></Node><broken', "v"),  # nothing after the match is read
])
def test_every_node_is_examined_in_the_order_its_end_is_read(document, value):
    assert read(document, "a") == value


@pytest.mark.parametrize("document, error, text", [
    ('<r><Node guid="a"><output0/></Node></r>', ValueError, "Could not find output Node with id 'a'"),
    ('<r><Node guid="a"><x><output0 value="v"/></x></Node></r>', AttributeError,
     "'NoneType' object has no attribute 'get'"),
    ('<r><Node><output0 value="v"/></Node><Node guid="a"><output0 value="v"/></Node></r>', AttributeError,
     "'NoneType' object has no attribute 'replace'"),
    ('<r xmlns="urn:d"><Node guid="a"><output0 value="v"/></Node></r>', ValueError,
     "Could not find output Node with id 'a'"),  # in a namespace, the tag is not Node
])
def test_nodes_without_what_the_reader_needs(document, error, text):
    with pytest.raises(error) as raised:
        read(document, "a")
    assert str(raised.value) == text


@pytest.mark.parametrize("document, text", [
    (b"", "no element found: line 1, column 0"),
    (b"<r><Node guid='x'></r>", "mismatched tag: line 1, column 20"),
    (b"<r><Node guid='x' guid='y'/></r>", "duplicate attribute: line 1, column 18"),
    (b"<r>&undefined;</r>", "undefined entity: line 1, column 3"),
    (b"<r></r><Node guid='a'><output0 value='v'/></Node>", "junk after document element: line 1, column 7"),
    (b"<r>\n<Node guid='a'>\xff</Node></r>", "not well-formed (invalid token): line 2, column 15"),
])
def test_xml_that_is_not_well_formed_before_the_match_is_the_parsers_error(document, text):
    with pytest.raises(ET.ParseError) as raised:
        read(document, "a")
    with pytest.raises(ET.ParseError) as tree_error:
        list(ET.iterparse(io.BytesIO(document), events=("end",)))
    assert (raised.value.code, raised.value.position) == (tree_error.value.code, tree_error.value.position)
    assert str(raised.value) == str(tree_error.value) == text


@pytest.mark.parametrize("declaration", [
    '<!DOCTYPE r [<!ENTITY e "v">]>',
    '<!DOCTYPE r [<!ENTITY a "x"><!ENTITY b "&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;">]>',
    '<!DOCTYPE r [<!ENTITY e SYSTEM "file:///etc/passwd">]>',
    '<!DOCTYPE r [<!ENTITY % p SYSTEM "http://127.0.0.1:9/p.dtd"> %p;]>',
])
def test_entity_declarations_are_refused_and_nothing_is_fetched(declaration):
    document = declaration + '<r><Node guid="a"><output0 value="&e;"/></Node></r>'
    with pytest.raises(ET.ParseError, match=r"^entity declarations are not allowed$") as raised:
        read(document, "a")
    line, column = raised.value.position
    assert raised.value.code == 0 and line == 1 and declaration.index("<!ENTITY") < column <= len(declaration)


def test_a_document_type_without_entities_is_read():
    document = '<!DOCTYPE r SYSTEM "http://127.0.0.1:9/r.dtd"><r><Node guid="a"><output0 value="v"/></Node></r>'
    assert read(document, "a") == "v"


@pytest.mark.parametrize("encoding", ["utf-8", "utf-16", "iso-8859-1", "windows-1252"])
def test_the_declared_encoding_is_read(encoding):
    document = f'<?xml version="1.0" encoding="{encoding}"?><r><Node guid="a"><output0 value="€ 5"/></Node></r>'
    if encoding == "iso-8859-1":
        document = document.replace("€", "£")
    assert read(document.encode(encoding), "a") in ("€ 5", "£ 5")


@pytest.mark.parametrize("encoding, error", [("no-such-codec", LookupError), ("shift_jis", ValueError)])
def test_an_encoding_the_codecs_cannot_read_one_byte_a_character_is_their_error(encoding, error):
    document = f'<?xml version="1.0" encoding="{encoding}"?><r><Node guid="a"><output0 value="v"/></Node></r>'
    with pytest.raises(error) as raised:
        read(document, "a")
    with pytest.raises(error) as tree_error:
        list(ET.iterparse(io.BytesIO(document.encode()), events=("end",)))
    assert str(raised.value) == str(tree_error.value)


def test_reading_starts_at_the_first_byte_and_a_match_puts_the_stream_back():
    stream = io.BytesIO(OUTPUT)
    stream.seek(40)
    assert get_dynamo_result(stream, AREA) == " 100 m\u00b2 "
    assert stream.tell() == 40


def test_the_scan_stops_at_the_match():
    body = b"".join(b'<Node guid="n%d"><output0 value="%d"/></Node>' % (i, i) for i in range(200_000))
    stream = io.BytesIO(b"<r>" + body + b"</r>")
    reads = []
    original = stream.read
    stream.read = lambda size=-1: reads.append(size) or original(size)
    assert get_dynamo_result(stream, "n10") == "10"
    assert len(reads) == 1 and 0 < reads[0] < len(body)  # one chunk, not the document


@pytest.mark.parametrize("long", [lambda size: f'<Node guid="b" name="{"a" * size}"/>',
                                  lambda size: f'<n{"a" * size}/>'], ids=["attribute", "tag name"])
def test_reading_time_grows_linearly_with_one_long_token(long):
    def make(size):
        return f'<evaluation>{long(size)}<Node guid="a"><output0 value="v"/></Node></evaluation>'.encode()

    assert read(make(100_000), "a") == "v"
    assert growth(lambda data: read(data, "a"), make, 1 << 20) < LINEAR_BOUND


def test_a_failed_read_leaves_the_stream_where_reading_stopped():
    stream = io.BytesIO(OUTPUT)
    stream.seek(10)
    with pytest.raises(ValueError):
        get_dynamo_result(stream, "missing")
    assert stream.tell() == len(OUTPUT)


@pytest.mark.parametrize("declaration", ["", '<?xml version="1.0" encoding="utf-16"?>'])
def test_a_text_stream_is_read_as_the_parser_reads_text(declaration):
    stream = io.StringIO(declaration + '<r><Node guid="a"><output0 value="v \u20ac"/></Node></r>')
    assert get_dynamo_result(stream, "a") == "v \u20ac"


class Unseekable(io.RawIOBase):
    def readable(self):
        return True

    def seekable(self):
        return False


def test_a_stream_that_cannot_seek_gives_its_own_error():
    with pytest.raises(io.UnsupportedOperation):
        get_dynamo_result(Unseekable(), "a")


@pytest.mark.parametrize("id_", [5, b"a", ["a"]])
def test_ids_must_be_text_or_none_before_the_stream_is_touched(id_):
    stream = io.BytesIO(OUTPUT)
    stream.seek(7)
    with pytest.raises(TypeError, match=r"^Argument 'id_' has incorrect type"):
        get_dynamo_result(stream, id_)
    assert stream.tell() == 7


# Levels enough for expat's own record of each open one (some 160 bytes) to fill more memory than the limit below
# leaves.
DEEP_LEVELS = 1_000_000


@pytest.fixture(scope="module")
def deep_document(tmp_path_factory):
    path = tmp_path_factory.mktemp("deep") / "deep.xml"
    path.write_text(nested(DEEP_LEVELS, "d", '<Node guid="a"><output0 value="v"/></Node>'))
    return str(path)


@limited
@pytest.mark.parametrize("in_thread", [False, True], ids=["main thread", "new thread"])
def test_a_document_nested_deeper_than_memory_allows_is_a_memory_error(deep_document, in_thread):
    done = run_out_of_memory(f"""
        import threading
        import xml.etree.ElementTree as ET
        from xml.parsers.expat import errors
        from tessam.external.dynamo import get_dynamo_result


        def outcome(read):
            try:
                with open({deep_document!r}, "rb") as stream:
                    read(stream)
            except MemoryError:
                return "MemoryError"
            return "read"


        def elementtree_outcome():
            # ElementTree's own expat reports its failed allocations as the document's error: where the limit bites
            # in expat rather than in a tree's element, that is running out all the same.
            try:
                return outcome(ET.parse)
            except ET.ParseError as error:
                if error.code != errors.codes[errors.XML_ERROR_NO_MEMORY]:
                    raise
                return "MemoryError"


        def run():
            limit_memory(48)
            outcomes = [outcome(lambda stream: get_dynamo_result(stream, "a")), elementtree_outcome()]
            unlimit_memory()
            print(*outcomes)


        if {in_thread}:
            thread = threading.Thread(target=run)
            thread.start()
            thread.join()
        else:
            run()
    """)
    # ElementTree runs out as well: the limit bites. Ours gives MemoryError itself, never a ParseError.
    assert (done.returncode, done.stdout, done.stderr) == (0, "MemoryError MemoryError\n", "")


PEAK = """
import resource, sys
from tessam import _probe
from tessam.external.dynamo import get_dynamo_result

with open(sys.argv[1], "rb") as stream:
    if sys.argv[2] == "dynamo":
        assert get_dynamo_result(stream, "a") == "v"
    else:
        assert _probe.first_element(stream, "absent") is None  # a scan that keeps nothing
print(resource.getrusage(resource.RUSAGE_SELF).ru_maxrss)
"""


@not_under_sanitizers("it compares the peak memory of processes, which the sanitizers' allocator inflates")
def test_the_levels_open_around_the_node_cost_the_reader_nothing(deep_document):
    probe()

    def peak_kib(reader):
        done = subprocess.run([sys.executable, "-c", PEAK, deep_document, reader], capture_output=True, text=True,
                              timeout=120)
        assert (done.returncode, done.stderr) == (0, "")
        return int(done.stdout)

    # Beside a scan of the same document by the same parser that keeps nothing: what expat holds is the same.
    assert (peak_kib("dynamo") - peak_kib("scan")) * 1024 / DEEP_LEVELS < 8
