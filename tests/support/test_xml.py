"""The streaming reader of XML from outside: elements as ElementTree gives them, hostile documents refused."""
import gc
import io
import random
import xml.etree.ElementTree as ET
from xml.parsers.expat import errors

import pytest

from tests.deep_xml import nested, shape
from tests.fuzz import cases, mutated
from tests.support import probe

_probe = probe()
UNKNOWN_ENCODING = errors.codes[errors.XML_ERROR_UNKNOWN_ENCODING]

DOCUMENT = (
    '<?xml version="1.0" encoding="UTF-8"?>\n'
    '<root xmlns="urn:out" xmlns:q="urn:q">\n'
    '  <skip a="1"><table name="x"/></skip>\n'
    '  <q:table name="Reactions" q:unit="kN" plain="yes">head<row v="1 &amp; 2"/>mid<row>\u00e9\u4e2d</row>end'
    '<!-- note --><?pi x?></q:table>tail\n'
    '</root>'
)


def first_started(data, local):
    """The first element of a local name to start, as ElementTree reads it (None when there is none)."""
    for _, element in ET.iterparse(io.BytesIO(data), events=("start",)):
        if element.tag.rsplit("}", 1)[-1] == local:
            return element
    return None


# Both captured forms: the Element tree and the compact one.
FORMS = pytest.mark.parametrize("compact", [False, True], ids=["element", "compact"])


@FORMS
@pytest.mark.parametrize("encoding", ["utf-8", "utf-16"])
@pytest.mark.parametrize("piece_size", [1, 7, 65536])
def test_captured_element_is_the_one_elementtree_builds(encoding, piece_size, compact):
    text = DOCUMENT.replace("UTF-8", encoding.upper())
    data = text.encode(encoding)
    # The first table to start is taken: the one nested in <skip>.
    assert _probe.first_element(io.BytesIO(data), "table", piece_size, compact).attrib == {"name": "x"}
    row = _probe.first_element(io.BytesIO(data), "row", piece_size, compact)
    assert (row.tag, row.attrib, row.text) == ("{urn:out}row", {"v": "1 & 2"}, None)
    data = text.replace("<table", "<other").encode(encoding)
    ours = _probe.first_element(io.BytesIO(data), "table", piece_size, compact)
    theirs = [e for e in ET.fromstring(data).iter() if e.get("name") == "Reactions"][0]
    assert (ours.tag, ours.attrib) == ("{urn:q}table", {"name": "Reactions", "{urn:q}unit": "kN", "plain": "yes"})
    assert ours.attrib == theirs.attrib and ours.text == theirs.text == "head"
    assert [(c.tag, c.attrib, c.text, c.tail) for c in ours] == [(c.tag, c.attrib, c.text, c.tail) for c in theirs]
    assert ours[1].text == "\u00e9\u4e2d" and ours[1].tail == "end"


@pytest.mark.parametrize("data", [
    b"", b"<a>", b"<a></b>", b"<a x='1' x='2'/>", b"<a>&undefined;</a>", b"\xff\xfe\x00", b"<a/><b/>",
])
def test_malformed_documents_raise_elementtrees_own_error(data):
    with pytest.raises(ET.ParseError) as theirs:
        ET.fromstring(data)
    with pytest.raises(ET.ParseError) as ours:
        _probe.first_element(io.BytesIO(data), "none")
    assert str(ours.value) == str(theirs.value)
    assert (ours.value.code, ours.value.position) == (theirs.value.code, theirs.value.position)


@pytest.mark.parametrize("data", [
    # the billion laughs, in small
    b'<!DOCTYPE a [<!ENTITY l "lol"><!ENTITY l2 "&l;&l;&l;&l;">]><a>&l2;</a>',
    b'<!DOCTYPE a [<!ENTITY e SYSTEM "file:///etc/passwd">]><a>&e;</a>',
    b'<!DOCTYPE a [<!ENTITY % p SYSTEM "http://127.0.0.1:9/x.dtd"> %p;]><a/>',
])
def test_entity_declarations_are_refused(data):
    with pytest.raises(ET.ParseError, match="entity declarations are not allowed"):
        _probe.first_element(io.BytesIO(data), "a")


def test_an_external_subset_is_never_fetched():
    element = _probe.first_element(io.BytesIO(b'<!DOCTYPE a SYSTEM "http://127.0.0.1:9/a.dtd"><a>x</a>'), "a")
    assert element.text == "x"


@FORMS
@pytest.mark.parametrize("depth", [2, 1000, 100_000])
def test_an_element_of_any_depth_is_captured_whole(depth, compact):
    # Every level kept, with its text and tail, far deeper than any recursion over the tree could go.
    data = ("<r>" + nested(depth, inner="<b x='1'/>") + "</r>").encode()
    ours = _probe.first_element(io.BytesIO(data), "a", compact=compact)
    assert shape(ours) == shape(ET.fromstring(data)[0])
    # Each one handed out as it ends, the innermost first, in the storage of the one before.
    data = f'<r>{nested(depth)}<a>last</a></r>'.encode()
    each = _probe.each_element(io.BytesIO(data), "a", 65536, compact)
    assert [shape(e) for e in each] == [shape(e) for e in ET.fromstring(data)]


def test_a_stream_that_gives_text_is_refused():
    with pytest.raises(TypeError, match="bytes-like object is required, not 'str'"):
        _probe.first_element(io.StringIO("<a/>"), "a")


class Reads:
    """A stream whose reads give the pieces, then `end` for every read after them."""

    def __init__(self, *pieces, end):
        self.pieces, self.end = list(pieces), end

    def read(self, size=-1):
        return self.pieces.pop(0) if self.pieces else self.end


@pytest.mark.parametrize("pieces, end", [
    ((), None), ((b"<a>",), None), ((b"<a/>",), None), (("<a>",), None), ((b"<a><b/>",), b""), (("<a/>",), ""),
    ((b"<a/>",), 0), ((b"<a>",), []), ((b"<a>", b""), b"</a>"), ((b"<a>",), 5), ((b"<a>", 1.5), b"</a>"),
])
def test_a_stream_ends_where_element_trees_reader_ends_it(pieces, end):
    # At a read that gives something false (None, no bytes, an empty text, 0); another kind of value is refused.
    ours = read_outcome(lambda: _probe.first_element(Reads(*pieces, end=end), "a", as_interpreter=True))
    assert ours == read_outcome(lambda: [e for _, e in ET.iterparse(Reads(*pieces, end=end))][-1])


def read_outcome(read):
    try:
        element = read()
        return "element", element.attrib, element.text
    except ET.ParseError as error:
        return "ParseError", str(error), error.code, error.position
    except (LookupError, ValueError, TypeError) as error:
        return type(error).__name__, str(error)


@pytest.mark.parametrize("encoding, body, kind", [
    ("windows-1252", "\u20ac 5 \u0161".encode("windows-1252"), "element"),
    ("koi8-r", "\u041f\u0440\u0438".encode("koi8-r"), "element"),
    ("cp437", "\u00e9\u2591".encode("cp437"), "element"),
    ("latin-1", b"\xa3", "element"),  # a name of the codecs', not one of the reader's own
    ("windows-1252", b"\x81", "ParseError"),  # a byte the encoding leaves undefined
    ("cp500", b"x", "ParseError"),  # not ASCII below 128: a table expat does not take
    ("no-such-codec", b"x", "LookupError"), ("rot13", b"x", "LookupError"),  # no text encoding
    ("shift_jis", b"x", "ValueError"), ("utf_16", b"x", "ValueError"),  # several bytes a character
])
def test_encodings_the_interpreters_codecs_know_are_read_as_its_own_parser_reads_them(encoding, body, kind):
    data = f'<?xml version="1.0" encoding="{encoding}"?><a v="'.encode() + body + b'">' + body + b"</a>"
    ours = read_outcome(lambda: _probe.first_element(io.BytesIO(data), "a", 5, as_interpreter=True))
    assert ours == read_outcome(lambda: ET.fromstring(data))
    assert ours[0] == kind
    if kind == "element":
        assert ours[1:] == ({"v": body.decode(encoding)}, body.decode(encoding))
        with pytest.raises(ET.ParseError) as refused:  # not asked for: only the reader's own encodings
            _probe.first_element(io.BytesIO(data), "a")
        assert refused.value.code == UNKNOWN_ENCODING


@pytest.mark.parametrize("piece_size", [1, 4, 65536])
def test_a_text_stream_is_read_as_utf8_whatever_it_declares_when_asked(piece_size):
    text = '<?xml version="1.0" encoding="utf-16"?><a v="\u20ac">\U0001F600 x</a>'
    element = _probe.first_element(io.StringIO(text), "a", piece_size, as_interpreter=True)
    assert (element.attrib, element.text) == ({"v": "\u20ac"}, "\U0001F600 x") == (ET.fromstring(text).attrib,
                                                                                   ET.fromstring(text).text)
    with pytest.raises(UnicodeEncodeError, match="surrogates not allowed"):
        _probe.first_element(io.StringIO("<a>\ud800</a>"), "a", as_interpreter=True)


@pytest.mark.parametrize("data, error, seen", [
    (b"<a><b/><stop/><c/></a>", LookupError, ["a", "b"]),   # a Python error of the handler's
    (b"<a><b/><cpp/><c/></a>", RuntimeError, ["a", "b"]),   # a C++ exception of the handler's
])
def test_what_a_handler_raises_stops_the_parse_and_comes_out_as_it_was(data, error, seen):
    names = []

    def callback(name):
        if name == "stop":
            raise LookupError("stop here")
        names.append(name)

    with pytest.raises(error):
        _probe.each_start(io.BytesIO(data), callback)
    assert names == seen
    _probe.each_start(io.BytesIO(b"<a><b/></a>"), callback)  # the next parse is a fresh one
    assert names == seen + ["a", "b"]


def test_fuzz_mutated_documents_read_as_elementtree_reads_them():
    rng = random.Random(20261217)
    seed = DOCUMENT.encode()
    pieces = [b"<", b">", b"&", b"</q:table>", b"<row>", b'"', b"]]>", b"<!ENTITY"]
    for _ in range(cases(2000)):
        data = mutated(rng, seed, pieces, edits=6, longest_cut=8, overwrite=0.4, cut=0.3)
        try:
            ours = _probe.first_element(io.BytesIO(data), "table", rng.choice([3, 64, 65536]))
        except ET.ParseError as error:
            # Not one of our refusals (entities; encodings beyond UTF-8, UTF-16 and Latin-1, which
            # the interpreter's parser may still take): the interpreter's parser fails on it as well.
            if error.code not in (0, UNKNOWN_ENCODING):
                with pytest.raises(ET.ParseError):
                    ET.fromstring(data)
            continue
        if ours is None:  # read to its end: a well-formed document without a table
            assert not [e for e in ET.fromstring(data).iter() if e.tag.rsplit("}", 1)[-1] == "table"]
            continue
        try:
            theirs = first_started(data, "table")
        except ET.ParseError:  # malformed after the element we stopped at
            continue
        assert (ours.tag, ours.attrib) == (theirs.tag, theirs.attrib)


TABLES = (
    '<?xml version="1.0" encoding="UTF-16"?>\n<root>'
    + "".join(f'<table n="{i}"><row>{i}</row>tail{i}</table><skip/>' for i in range(40))
    + "</root>"
)


@FORMS
@pytest.mark.parametrize("piece_size", [1, 5, 200, 65536])
def test_a_suspended_parse_hands_out_each_element_and_resumes_where_it_paused(piece_size, compact):
    # Several tables end in one piece of the larger sizes: each is handed out on its own (a compact one
    # captured in the storage of the one before).
    tables = _probe.each_element(io.BytesIO(TABLES.encode("utf-16")), "table", piece_size, compact)
    theirs = ET.fromstring(TABLES.encode("utf-16")).findall("table")
    assert [ET.tostring(t) for t in tables] == [ET.tostring(t) for t in theirs]


def test_a_document_that_breaks_after_a_suspension_raises_when_resumed():
    data = TABLES.replace("<skip/>", "<skip>", 1).encode("utf-16")
    with pytest.raises(ET.ParseError, match="mismatched tag"):
        _probe.each_element(io.BytesIO(data), "table", 64)


# Tokens longer than many pieces, which the reader holds back until enough bytes have come.
LONG = "v" * 3000
LONG_TOKENS = (f'<root><{LONG} a="1"/>'
               + "".join(f'<table n="{i}" long="{LONG}">{LONG}<row {LONG}="{i}"/></table>' for i in range(3))
               + "</root>")


@FORMS
@pytest.mark.parametrize("piece_size", [1, 7, 200])
def test_long_tokens_read_in_small_pieces_are_whole_and_handed_out_one_at_a_time(piece_size, compact):
    tables = _probe.each_element(io.BytesIO(LONG_TOKENS.encode()), "table", piece_size, compact)
    assert [ET.tostring(t) for t in tables] == [ET.tostring(t) for t in ET.fromstring(LONG_TOKENS).findall("table")]
    # The reader stops at the first table: what breaks after it is not read.
    data = LONG_TOKENS.replace("</root>", "<<<").encode()
    assert _probe.first_element(io.BytesIO(data), "table", piece_size, compact).get("long") == LONG


@pytest.mark.parametrize("piece_size", [1, 7, 200, 65536])
@pytest.mark.parametrize("data", [
    f'<a b="{LONG}\x01"/>', f'<a b="{LONG}', f"<{LONG}", f"<a>{LONG}</{LONG}>", f'<a {LONG}="1" {LONG}="2"/>',
    f'<a b="{LONG}"/><c>&x;</c>', f"<a><!--{LONG}--></b>", f"<a><{LONG}\xff/></a>", f"<?{LONG}",
], ids=["bad character", "unclosed value", "unclosed name", "mismatched", "duplicate", "entity after",
        "after a comment", "bad name character", "unclosed instruction"])
def test_errors_in_and_after_long_tokens_are_elementtrees_whatever_the_pieces(data, piece_size):
    data = data.encode("latin-1")
    with pytest.raises(ET.ParseError) as theirs:
        ET.fromstring(data)
    with pytest.raises(ET.ParseError) as ours:
        _probe.first_element(io.BytesIO(data), "none", piece_size)
    assert str(ours.value) == str(theirs.value)
    assert (ours.value.code, ours.value.position) == (theirs.value.code, theirs.value.position)


@pytest.mark.parametrize("declared", ["UTF-16", "ISO-8859-1", "ascii"])
def test_a_text_is_read_as_utf8_whatever_it_declares(declared):
    text = f'<?xml version="1.0" encoding="{declared}"?><root><table>\u00e9\u4e2d \U0001f600</table></root>'
    assert _probe.first_element_of_text(text, "table").text == ET.fromstring(text).find("table").text


def test_an_element_tree_comes_back_whole_from_its_compact_form():
    element = ET.fromstring(DOCUMENT.encode())
    made = _probe.tree_round_trip(element)
    assert ET.tostring(made) == ET.tostring(element)
    built = ET.Element("a", {"k": "v"})
    built.text, child = 7, ET.SubElement(built, "b")
    child.tail = "after"
    assert ET.tostring(_probe.tree_round_trip(built)) == b'<a k="v">7<b />after</a>'
    # Any depth, both ways, with every text and tail.
    deep = top = ET.Element("a")
    for level in range(100_000):
        deep = ET.SubElement(deep, "a", {"n": str(level)})
        deep.text, deep.tail = str(level), "t" if level % 2 else None
    assert shape(_probe.tree_round_trip(top)) == shape(top)
    inner = top
    for _ in range(75_000):
        inner = inner[0]
    assert shape(_probe.tree_round_trip(top, 75_000)) == shape(inner)
    # A tree that holds its own ancestor has no end: the interpreter's RecursionError, as a walk in Python raises.
    def walk(element):
        for child in element:
            walk(child)

    for depth in (0, 1, 100):
        cycle = inner = ET.Element("c")
        for _ in range(depth):
            inner = ET.SubElement(inner, "c")
        inner.append(cycle)
        with pytest.raises(RecursionError):
            _probe.tree_round_trip(cycle)
        with pytest.raises(RecursionError):
            walk(cycle)


def test_the_compact_form_keeps_what_its_numbers_and_pool_could_lose():
    root = ET.Element("root", {f"a{i}": str(i) for i in range(40, 0, -1)})  # attribute order, not sorted
    root.text = ""  # empty, not none
    # Names alike in their first and last eight bytes, more names than the first table holds, texts
    # whose lengths take one, two and three bytes in the pool.
    for i in range(300):
        child = ET.SubElement(root, f"prefix__{i:03d}__suffix" if i % 2 else f"n{i}", {"k": "v" * (i % 3)})
        child.text = "x" * (0 if i % 5 == 0 else (1, 127, 128, 16383, 16384, 70000)[i % 6])
        child.tail = None if i % 4 else "\n" * i
    ET.SubElement(root[7], "inner").tail = "t"
    root.tail = "after"
    assert shape(_probe.tree_round_trip(root)) == shape(root)
    # An element's own subtree, its tail included.
    assert shape(_probe.tree_round_trip(root, 8)) == shape(root[7])
    assert shape(_probe.tree_round_trip(root, 0)) == shape(root)


@pytest.mark.parametrize("node", [-1, 2, 2**32, 2**40])
def test_a_node_beyond_the_compact_tree_is_an_index_error(node):
    root = ET.Element("root")
    ET.SubElement(root, "child")
    with pytest.raises(IndexError, match="no node"):
        _probe.tree_round_trip(root, node)


@FORMS
def test_elements_share_one_str_per_distinct_tag_and_attribute_name(compact):
    # Names repeated, more distinct names than the first table of names holds, and names alike in their
    # length and first and last bytes, which share less but read the same.
    cells = "".join(f"<p{c}/>" for c in range(12))  # names that differ in their last byte alone
    rows = "".join(f'<row a="{i}" b="x"><cell k="{i}"/>{cells}</row>' for i in range(50))
    many = "".join(f'<n{i} m{i % 7}="v"/>' for i in range(20_000))
    alike = "".join(f'<prefix__{i:03d}__suffix prefix__{i:03d}__attr="1"/>' for i in range(40))
    data = f'<table xmlns="urn:t"><rows>{rows}</rows>{many}{alike}</table>'.encode()
    ours = _probe.first_element(io.BytesIO(data), "table", compact=compact)
    assert shape(ours) == shape(ET.fromstring(data))
    rows, many = list(ours[0]), ours[1:20_001]
    for at in range(13):
        assert len({id(e.tag) for e in rows}) == 1 and len({id(e[at].tag) for e in rows}) == 1
    assert len({id(name) for e in rows for name in e.attrib}) == 2
    assert len({id(name) for e in rows for name in e[0].attrib}) == 1
    assert len({id(name) for e in many for name in e.attrib}) == 7  # kept as the table of names grew


@FORMS
def test_a_replaced_element_class_is_called_as_before_for_every_element(monkeypatch, compact):
    calls = []

    class Recorded(ET.Element):
        def __init__(self, *args, **kwargs):
            calls.append(("make", args[0], list(args[1].items()), type(args[1]), len(args), kwargs))
            super().__init__(*args, **kwargs)

        def __setattr__(self, name, value):
            calls.append(("store", self.tag, name, value))
            super().__setattr__(name, value)

        def append(self, child):
            calls.append(("append", self.tag, child.tag))
            super().append(child)

    monkeypatch.setattr(ET, "Element", Recorded)
    data = b'<a k="1" j="2">t<b/>x<c><d m="3">u</d></c>y</a>'
    ours = _probe.first_element(io.BytesIO(data), "a", compact=compact)
    assert all(type(e) is Recorded for e in ours.iter())
    monkeypatch.undo()
    assert shape(ours) == shape(ET.fromstring(data))
    assert calls == [
        ("make", "a", [("k", "1"), ("j", "2")], dict, 2, {}), ("store", "a", "text", "t"),
        ("make", "b", [], dict, 2, {}), ("store", "b", "tail", "x"), ("append", "a", "b"),
        ("make", "c", [], dict, 2, {}), ("store", "c", "tail", "y"), ("append", "a", "c"),
        ("make", "d", [("m", "3")], dict, 2, {}), ("store", "d", "text", "u"), ("append", "c", "d"),
    ]


@FORMS
def test_no_collection_starts_while_the_elements_are_made(compact):
    data = ("<table>" + '<row a="1"><cell/></row>' * 2_000 + "</table>").encode()
    enabled, starts = gc.isenabled(), []
    gc.enable()
    gc.callbacks.append(lambda phase, info: starts.append(phase) if phase == "start" else None)
    try:
        element = _probe.first_element(io.BytesIO(data), "table", compact=compact)
        during = len(starts)
        [[] for _ in range(2 * gc.get_threshold()[0])]
    finally:
        gc.callbacks.pop()
        (gc.enable if enabled else gc.disable)()
    assert len(element) == 2_000 and during == 0 and len(starts) > 0 and gc.isenabled()
