"""The output table reader: tables found by name and parent in small output files, their blocks as columns,
the reader's errors, the caller's stream, and hostile or broken documents."""
import copy
import io
import random
import xml.etree.ElementTree as ET
from xml.parsers.expat import errors as expat_errors

import pytest

from tessam.core import File
from tessam.errors import FramixParsingError
from tessam.external.framix.framix import OutputFileParser as P
from testkit.reference import framix_output as plain_reader
from tests.deep_xml import nested, shape
from tests.fuzz import cases, mutated
from tests.growth import LINEAR_BOUND, growth
from tests.sanitizers import timed

NS = "urn:framix:xml"


def block(name="B", header='<h0 t="Node"/><h1 t="Rx"/>', rows=('<p0 v="N1"/><p1 v="1.5"/>', '<p0 v="N2"/>')):
    rows = "".join(f"<row>{row}</row>" for row in rows)
    return f'<blk h="{name}"><h>{header}</h>{rows}</blk>'


def table(name, *blocks, tag="table"):
    return f'<{tag} id="1" t="T" name="{name}"><obj>{"".join(blocks)}</obj></{tag}>'


def document(*tables):
    """An output file: its tables in containers, in the program's namespace (the default one)."""
    inner = "".join(f"<container>{t}</container>" for t in tables)
    return f'<?xml version="1.0" encoding="UTF-8"?>\n<project xmlns="{NS}">\n{inner}\n</project>\n'.encode()


REACTIONS = {"B": {"Node": ["N1", "N2"], "Rx": ["1.5", None]}}

OUTPUT = document(
    table("Reactions", block()),
    table("Result classes - UGT", block("RC1", rows=['<p0 v="A"/>'])),
    table("Forces", block("before")),
    table("ULS"),
    table("Forces", block("after ULS")),
    table("Forces", block("later")),
    table("Last", block("L1"), block("L2", header='<h0 t="x"/>', rows=['<p0 v="9"/>'])),
)


@pytest.mark.parametrize("name, parent, expected", [
    ("Reactions", None, REACTIONS),
    ("Result classes - UGT", None, {"RC1": {"Node": ["A"], "Rx": [None]}}),
    ("Forces", None, {"before": REACTIONS["B"]}),             # the first of its name
    ("Forces", "", {"before": REACTIONS["B"]}),               # an empty parent is no parent
    ("Forces", "ULS", {"after ULS": REACTIONS["B"]}),         # the first after the parent
    ("Last", None, {"L1": REACTIONS["B"], "L2": {"x": ["9"]}}),  # the document's last table, two blocks
])
def test_tables_by_name_and_parent(name, parent, expected):
    stream = io.BytesIO(OUTPUT)
    assert P.get_result(stream, name, parent=parent) == expected
    assert plain_reader.get_result(io.BytesIO(OUTPUT), name, parent) == expected


@pytest.mark.parametrize("data, name, parent, expected", [
    # table elements of any namespace or none are tables; obj, h and row must be the program's
    (f'<r xmlns="{NS}" xmlns:o="urn:other">{table("T", block(), tag="o:table")}</r>'.encode(), "T", None, REACTIONS),
    (f'<r>{table("T", block()).replace("<obj>", f"<obj xmlns={chr(34)}{NS}{chr(34)}>")}</r>'.encode(), "T",
     None, REACTIONS),
    # the table is the first element to close: an empty table is found (and holds no results, below), and a
    # table whose first closing element is a header cell keeps that cell's title
    (document(table("T", block(header='<h0 t="Only"/>', rows=['<p0 v="1"/>']))), "T", None, {"B": {"Only": ["1"]}}),
    # a table of the wanted name nested in the parent ends before it and is not found; the one after is
    (document('<table name="P">' + table("T", block("inner")) + "</table>", table("T", block("outer"))), "T", "P",
     {"outer": REACTIONS["B"]}),
    # tables nested in the returned one stay whole: here a header cell and a row cell that are tables
    (document(table("T", block(header='<h0 t="Node"/><table name="X" t="Inner"/>', rows=['<p0 v="1"/><table v="2"/>']))),
     "T", None, {"B": {"Node": ["1"], "Inner": ["2"]}}),
    # of two tables of the name nested in one another, the inner one ends first
    (document('<table name="T"><obj><blk h="outer"><h/></blk></obj>' + table("T", block("inner")) + "</table>"), "T",
     None, {"inner": REACTIONS["B"]}),
    # a table without a name is asked for with None
    (document('<table><obj><blk h="B"><h/></blk></obj></table>'), None, None, {"B": {}}),
], ids=["foreign table namespace", "namespace on obj only", "first to close", "nested in parent", "nested kept",
        "nested candidates", "no name"])
def test_where_a_table_stands(data, name, parent, expected):
    assert P.get_result(io.BytesIO(data), name, parent=parent) == expected
    assert plain_reader.get_result(io.BytesIO(data), name, parent) == expected


@pytest.mark.parametrize("blk, columns", [
    (block(), REACTIONS["B"]),
    # no rows: every title an empty list; an empty header: no columns
    (block(rows=()), {"Node": [], "Rx": []}),
    ('<blk h="B"><h/></blk>', {}),
    # a header cell without a title, a row without the cell of a column, a cell without a value
    (block(header='<h0/><h1 t="Rx"/>', rows=['<p1 v="2"/>', '<p0 v="a"/><p1/>']), {None: [None, "a"], "Rx": ["2", None]}),
    # two header cells of one title: two entries per row, in header order
    (block(header='<h0 t="X"/><h1 t="X"/>', rows=['<p0 v="1"/><p1 v="2"/>']), {"X": ["1", "2"]}),
    # two header cells of one key: the later title takes the values, the earlier keeps an empty column
    (block(header='<h0 t="X"/><h0 t="Y"/>', rows=['<p0 v="1"/>']), {"X": [], "Y": ["1"]}),
    # a later cell of a key replaces an earlier one; header cell keys have every "h" made a "p"
    (block(header='<hh1 t="X"/>', rows=['<pp1 v="1"/><pp1 v="2"/>']), {"X": ["2"]}),
    # rows may come before the header; only the first header counts; rows and header of other namespaces
    # are not seen; cells are compared by local name
    (f'<blk h="B"><row><p0 v="1"/></row><h><h0 t="X"/></h><h><h0 t="Y"/></h><row xmlns="urn:o"><p0 v="2"/></row>'
     f'<h xmlns="urn:o"/><row><q:p0 xmlns:q="urn:q" v="3"/></row></blk>', {"X": ["1", "3"]}),
])
def test_a_block_as_columns(blk, columns):
    element = ET.fromstring(f'<blk xmlns="{NS}"><wrap xmlns="{NS}">{blk}</wrap></blk>'.encode())[0][0]
    assert P._result_element_to_dict(element) == columns
    assert P.get_result(io.BytesIO(document(table("T", blk))), "T") == {"B": columns}


def test_blocks_are_named_by_h_or_their_local_name_a_later_one_replacing_an_earlier():
    data = document(table("T", block("A"), '<other><h/></other>', block("A", header='<h0 t="new"/>', rows=())))
    assert P.get_result(io.BytesIO(data), "T") == {"A": {"new": []}, "other": {}}
    assert list(P.get_result(io.BytesIO(data), "T")) == ["A", "other"]


def missing(name, parent=None):
    if parent:
        return f"^Cannot find table '{name}' in output XML for parent '{parent}'$"
    return f"^Cannot find table '{name}' in output XML$"


@pytest.mark.parametrize("data, name, parent, text", [
    (OUTPUT, "Nothing", None, missing("Nothing")),
    (OUTPUT, None, None, missing(None)),
    (OUTPUT, "Reactions", "No such parent", missing("Reactions", "No such parent")),
    (OUTPUT, "Reactions", "Last", missing("Reactions", "Last")),   # nothing of the name after the parent
    (OUTPUT, "Forces", "Forces", missing("Forces", "Forces")),     # every such table is a parent
    (OUTPUT, "Nothing", "", missing("Nothing")),
    (b"<project/>", "project", None, missing("project")),
    (document(table("ULS")), "ULS", None, r"^No results were found in XML table 'ULS'\.$"),
    (document('<table name="T"/>'), "T", None, r"^No results were found in XML table 'T'\.$"),
    (document('<table name="T"><obj xmlns="urn:o"><b/></obj></table>'), "T", None,
     r"^No results were found in XML table 'T'\.$"),
    (document(table("T", block(), '<blk h="C"><row/></blk>')), "T", None,
     r"^No result headers were found in the provided XML table\.$"),
    (document(table("T", block(rows=['<p0 v="1"/><p7 v="2"/>']))), "T", None,
     r"^Row cell 'p7' has no matching header in XML table 'T'\.$"),
])
def test_errors_of_the_reader(data, name, parent, text):
    stream = io.BytesIO(data)
    stream.seek(5)
    with pytest.raises(FramixParsingError, match=text):
        P.get_result(stream, name, parent=parent)
    assert stream.tell() == 5  # back where the reader found it
    with pytest.raises(FramixParsingError, match=text):
        plain_reader.get_result(io.BytesIO(data), name, parent)


def test_a_row_cell_without_header_in_a_block_given_alone():
    element = ET.fromstring(f'<b xmlns="{NS}"><h><h0 t="X"/></h><row><p0/><p1 v="2"/></row></b>')
    with pytest.raises(FramixParsingError, match=r"^Row cell 'p1' has no matching header in the provided XML table\.$"):
        P._result_element_to_dict(element)
    with pytest.raises(FramixParsingError, match=r"^No result headers were found in the provided XML table\.$"):
        P._result_element_to_dict(ET.fromstring("<b><h/></b>"))  # a header outside the namespace


def test_the_stream_is_read_from_its_start_and_left_where_it_was():
    stream = io.BytesIO(OUTPUT)
    stream.seek(0, io.SEEK_END)
    assert P.get_result(stream, "Reactions") == REACTIONS
    assert stream.tell() == len(OUTPUT)
    stream.seek(17)
    assert P.get_result(stream, "Forces", parent="ULS") == {"after ULS": REACTIONS["B"]}
    assert P.get_result(stream, "Last")["L2"] == {"x": ["9"]}
    assert stream.tell() == 17
    with File.from_data(OUTPUT).open_binary() as f:
        assert P.get_result(f, "Reactions") == REACTIONS
        assert P.get_result(f, "Last")["L1"] == REACTIONS["B"]


def test_the_table_element_is_whole_and_read_from_where_the_stream_stands():
    whole = '<table name="T" a="1">text<obj>\n <blk h="B"/> tail</obj><table name="U" b="2"><c/></table>end</table>'
    data = document(table("T", block("first")), whole)
    stream = io.BytesIO(data)
    first = P._get_table_element(stream, "T")
    assert stream.tell() > 0 and first.find("framix:obj/framix:blk", P._NS).get("h") == "first"
    stream.seek(data.index(b'<table name="T" a="1">'))
    second = P._get_table_element(stream, "T", None)  # read from where the stream stands; parent by position
    assert ET.tostring(second) == ET.tostring(ET.fromstring(whole))  # no namespace: its declaration was not read
    assert second.text == "text" and second[0].text == "\n " and second[0][0].tail == " tail"
    start = data.index(b'<table name="T" a="1">')
    stream.seek(start)
    with pytest.raises(ET.ParseError, match="not well-formed"):  # what follows the fragment's root
        P._get_table_element(stream, "Z")
    assert stream.tell() == start


@pytest.mark.parametrize("replaced", [(), ("Element",), ("SubElement",), ("Element", "SubElement")],
                         ids=["none", "Element", "SubElement", "both"])
def test_the_table_element_is_made_by_what_the_app_put_in_elementtrees_place(monkeypatch, replaced):
    calls = []

    class Recorded(ET.Element):
        def __init__(self, *args, **kwargs):
            calls.append(("Element", args[0], dict(args[1]), len(args), kwargs))
            super().__init__(*args, **kwargs)

    sub_element = ET.SubElement

    def recorded_sub_element(*args, **kwargs):
        calls.append(("SubElement", args[1], dict(args[2]), len(args), kwargs))
        return sub_element(*args, **kwargs)

    for name in replaced:
        monkeypatch.setattr(ET, name, {"Element": Recorded, "SubElement": recorded_sub_element}[name])
    cells = "".join(f'<p{c} v="x"/>' for c in range(12))  # names that differ in their last byte alone
    data = document(table("T", block(rows=[f'<p0 v="{i}"/>{cells}' for i in range(3)])))
    element = P._get_table_element(io.BytesIO(data), "T")
    monkeypatch.undo()
    root, *inside = element.iter()
    assert type(root) is (Recorded if "Element" in replaced else ET.Element)
    assert all(type(e) is ET.Element for e in inside)
    assert calls == ([("Element", root.tag, root.attrib, 2, {})] if "Element" in replaced else []) + (
        [("SubElement", e.tag, e.attrib, 3, {}) for e in inside] if "SubElement" in replaced else [])
    theirs = plain_reader.find_table(io.BytesIO(data), "T")
    element.tail = theirs.tail = None
    assert shape(element) == shape(theirs)
    # One str per distinct name, whoever made the elements.
    rows = element.findall(".//framix:row", P._NS)
    assert len({id(r.tag) for r in rows}) == 1 and len({id(n) for r in rows for c in r for n in c.attrib}) == 1
    assert len({id(c.tag) for r in rows for c in r}) == 12


@pytest.mark.parametrize("data", [
    b'<!DOCTYPE p [<!ENTITY a "x"><!ENTITY b "&a;&a;&a;">]><p><table name="T">&b;</table></p>',
    b'<!DOCTYPE p [<!ENTITY e SYSTEM "file:///etc/passwd">]><p><table name="&e;"/></p>',
])
def test_documents_that_declare_entities_are_refused(data):
    stream = io.BytesIO(data)
    with pytest.raises(ET.ParseError, match="entity declarations are not allowed"):
        P.get_result(stream, "T")
    assert stream.tell() == 0


@pytest.mark.parametrize("data, text", [
    (b"", "no element found: line 1, column 0"),
    (b"<project><table name='X'/><broken></project>", "mismatched tag: line 1, column 36"),
])
def test_broken_documents_raise_the_parsers_own_error(data, text):
    with pytest.raises(ET.ParseError, match=f"^{text}$"):
        P.get_result(io.BytesIO(data), "T")
    # what follows the table returned is not read
    assert P._get_table_element(io.BytesIO(document(table("T")) + b"<<<"), "T").get("name") == "T"


# One long token ahead of the table: an attribute value, or the name of an element.
LONG_TOKENS = pytest.mark.parametrize("long", [lambda size: f'<note text="{"a" * size}"/>',
                                               lambda size: f'<n{"a" * size}/>'], ids=["attribute", "tag name"])


@timed
@LONG_TOKENS
def test_reading_time_grows_linearly_with_one_long_token(long):
    def make(size):
        return document(long(size) + table("Reactions", block()))

    assert P.get_result(io.BytesIO(make(100_000)), "Reactions") == REACTIONS
    assert growth(lambda data: P.get_result(io.BytesIO(data), "Reactions"), make, 1 << 20) < LINEAR_BOUND


# --- Documents nested deeper than any recursion over them could go

DEPTH = 100_000
DEEP = {
    "inside a row cell": (document(table("Reactions", block(rows=[f'<p0 v="N1">{nested(DEPTH, "x")}</p0><p1 v="1.5"/>',
                                                                    '<p0 v="N2"/>']))), "Reactions", None),
    "inside a block": (document(table("Reactions", f'<blk h="B"><h><h0 t="Node"/></h>{nested(DEPTH, "note")}'
                                                   '<row><p0 v="N1"/></row></blk>')), "Reactions", None),
    "around the table": (document(nested(DEPTH, "wrap", table("Reactions", block()))), "Reactions", None),
    "tables in tables": (document('<table name="T">' * DEPTH + table("T", block("in")) + "</table>" * DEPTH), "T",
                         None),
    "tables in tables after a parent": (document('<table name="T">' * DEPTH + '<table name="P"/>'
                                                 + f"<obj>{block('after')}</obj>" + "</table>" * DEPTH), "T", "P"),
}


@pytest.mark.parametrize("data, name, parent", DEEP.values(), ids=DEEP.keys())
def test_valid_documents_of_any_depth_are_read_as_the_plain_rules_read_them(data, name, parent):
    ours = P.get_result(io.BytesIO(data), name, parent=parent)
    assert ours and ours == plain_reader.get_result(io.BytesIO(data), name, parent)
    element = P._get_table_element(io.BytesIO(data), name, parent)
    theirs = plain_reader.find_table(io.BytesIO(data), name, parent)
    element.tail = theirs.tail = None
    assert shape(element) == shape(theirs)


@timed
def test_reading_time_grows_linearly_with_the_depth_of_nested_tables_of_the_name():
    def make(size):
        return document('<table name="T">' * size + "</table>" * size)

    def read(data):
        with pytest.raises(FramixParsingError, match="Cannot find table 'T' in output XML for parent 'P'"):
            P.get_result(io.BytesIO(data), "T", parent="P")

    assert growth(read, make, 4000) < LINEAR_BOUND


# --- Text streams, read as iterparse reads them

class NoneReads(io.BytesIO):
    """A stream whose every read gives None."""

    def read(self, size=-1):
        return None


@pytest.mark.parametrize("declared", ["UTF-8", "UTF-16", "ISO-8859-1"])
def test_a_text_stream_is_read_as_iterparse_reads_it(declared):
    # Its pieces are read as UTF-8, whatever the document declares.
    text = OUTPUT.decode().replace("UTF-8", declared).replace('v="N1"', 'v="N\u00e9\u4e2d"')
    stream = io.StringIO(text)
    stream.seek(5)
    ours = P.get_result(stream, "Forces", parent="ULS")
    assert ours == plain_reader.get_result(io.StringIO(text), "Forces", "ULS") == {"after ULS": {
        "Node": ["N\u00e9\u4e2d", "N2"], "Rx": ["1.5", None]}}
    assert stream.tell() == 5
    element = P._get_table_element(io.StringIO(text), "Last")
    assert shape(element) == shape(plain_reader.find_table(io.StringIO(text), "Last"))


def test_a_read_that_gives_none_ends_the_stream_as_iterparse_takes_it():
    with pytest.raises(ET.ParseError) as theirs:
        plain_reader.get_result(NoneReads(OUTPUT), "Reactions")
    for read in (lambda: P.get_result(NoneReads(OUTPUT), "Reactions"),
                 lambda: P._get_table_element(NoneReads(OUTPUT), "Reactions")):
        with pytest.raises(ET.ParseError) as ours:
            read()
        assert (str(ours.value), ours.value.code, ours.value.position) == (
            str(theirs.value), theirs.value.code, theirs.value.position) == ("no element found: line 1, column 0",
                                                                              3, (1, 0))


def test_declared_arguments():
    too_many = r"^OutputFileParser.get_result\(\) takes 3 positional arguments but 4 were given$"
    with pytest.raises(TypeError, match=too_many):
        P.get_result(io.BytesIO(OUTPUT), "Forces", "ULS")
    stream = io.BytesIO(OUTPUT)
    stream.seek(4)
    for call in (lambda: P.get_result(stream, 1), lambda: P.get_result(stream, "T", parent=b"x"),
                 lambda: P._get_table_element(stream, "T", 2)):
        with pytest.raises(TypeError, match=r"^Argument '(table_name|parent)' has incorrect type \(expected str, got"):
            call()
    assert stream.tell() == 4
    assert P._tag_without_ns(ET.Element("{urn:x}abc")) == "abc" and P._tag_without_ns(ET.Element("abc")) == "abc"
    assert P._tag_without_ns(ET.Element("{a}b}c")) == "c"
    assert P._NS == {"framix": NS}


# --- Fuzzing: mutated output files read as the plain reader reads them

FUZZ_SEEDS = [
    OUTPUT,
    document(table("T", block(header='<h0 t="a"/><h1/>', rows=['<p1 v="x"/>', '<p0/>'])), table("T")),
    document('<table name="P">' + table("T", block("in")) + "</table>", table("T", block("out"))),
]
FUZZ_QUERIES = [("Forces", None), ("Forces", "ULS"), ("Last", None), ("T", None), ("T", "P"), ("Reactions", "ULS")]
OUR_REFUSALS = (0, expat_errors.codes[expat_errors.XML_ERROR_UNKNOWN_ENCODING])


def outcome(read):
    try:
        return "result", read()
    except FramixParsingError as error:
        return "FramixParsingError", str(error)
    except ET.ParseError as error:
        return "ParseError", error.code


TAGS = [f"{{{NS}}}{tag}" for tag in ("table", "obj", "h", "row", "blk", "p0", "p1", "h0", "h1")] + ["table", "{urn:o}row"]
ATTRIBUTES = ["name", "h", "t", "v"]
VALUES = ["T", "P", "Forces", "ULS", "Last", "", "x"]
PIECES = [b"<", b">", b"/>", b"</table>", b'<table name="T">', b"<row>", b"<h>", b'"', b"&amp;", b"<obj>",
          b' name="Forces"', b' name="ULS"', b"</blk>", b'<!DOCTYPE p [<!ENTITY a "b">]>']


def mutated_tree(rng, seed):
    """The seed with elements moved, copied, dropped, renamed and given other attributes: well-formed."""
    root = ET.fromstring(seed)
    for _ in range(rng.randint(1, 4)):
        parents = {child: parent for parent in root.iter() for child in parent}
        if not parents:
            break
        element = rng.choice(list(parents))
        choice = rng.random()
        if choice < 0.2:
            parents[element].remove(element)
        elif choice < 0.4:
            target = rng.choice([e for e in root.iter() if e not in set(element.iter())])
            parents[element].remove(element)
            target.insert(rng.randint(0, len(target)), element)
        elif choice < 0.55:
            parents[element].insert(rng.randint(0, len(parents[element])), copy.deepcopy(element))
        elif choice < 0.75:
            element.tag = rng.choice(TAGS)
        elif choice < 0.9:
            element.set(rng.choice(ATTRIBUTES), rng.choice(VALUES))
        else:
            element.attrib.pop(rng.choice(ATTRIBUTES), None)
    return ET.tostring(root)


def test_fuzz_mutated_output_files_read_as_the_plain_rules_read_them():
    rng = random.Random(20261223)
    for _ in range(cases(3000)):
        seed = rng.choice(FUZZ_SEEDS)
        data = mutated_tree(rng, seed) if rng.random() < 0.6 else mutated(rng, seed, PIECES, longest_cut=12)
        name, parent = rng.choice(FUZZ_QUERIES)
        stream = io.BytesIO(data)
        position = stream.seek(rng.randrange(len(data) + 1))
        ours = outcome(lambda: P.get_result(stream, name, parent=parent))
        assert stream.tell() == position
        if ours[0] == "ParseError" and ours[1] in OUR_REFUSALS:
            continue  # entities and encodings the interpreter's parser may take but we refuse
        assert ours == outcome(lambda: plain_reader.get_result(io.BytesIO(data), name, parent)), data
        # the table element read alone is the plain reader's, element for element
        theirs = outcome(lambda: plain_reader.find_table(io.BytesIO(data), name, parent))
        element = outcome(lambda: P._get_table_element(io.BytesIO(data), name, parent))
        if theirs[0] == "result":
            theirs[1].tail = element[1].tail = None
            assert ET.tostring(element[1]) == ET.tostring(theirs[1]), data
        else:
            assert element == theirs
