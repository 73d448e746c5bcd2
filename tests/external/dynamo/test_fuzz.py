"""Seeded fuzzing of the module's two readers of outside files.

- The output reader on mutated output XML, beside the same scan written plainly with the element tree's pull parser:
  the same value or the same error. Documents that declare entities are refused, and nothing else happens to them.
- The geometry conversion on random descriptions (packed arrays of random sizes and contents, members missing or of
  other kinds), beside the plain rules with the same refusals: the same scene or the same error, and a GLB whose
  JSON holds no number that is not finite.

Run longer by hand: TESSAM_FUZZ_SCALE=50 python -m pytest tests/external/dynamo/test_fuzz.py
"""
import base64
import binascii
import io
import json
import random
import struct
import xml.etree.ElementTree as ET

import numpy as np
import pytest
import trimesh

from tessam.core import File
from tessam.external import dynamo
from tessam.external.dynamo import convert_geometry_to_glb, get_dynamo_result
from testkit.reference import dynamo_geometry as plain_geometry
from tests.external.dynamo.test_geometry import scenes  # noqa: F401 (fixture)
from tests.fuzz import cases

# --- The output reader


def plain_result(data, id_):
    # The pull parser queues a parse error behind the events before it: what ends before the fault is seen first.
    parser = ET.XMLPullParser(events=("end",))
    parser.feed(data)
    for last in (False, True):
        if last:
            parser.close()
        for _, element in parser.read_events():
            if element.tag != "Node":
                continue
            if element.get("guid").replace("-", "") == id_:
                value = element.find("output0").get("value")
                if value is None:
                    break
                return value
            element.clear()
        else:
            continue
        break
    raise ValueError(f"Could not find output Node with id '{id_}'")


def outcome(read):
    try:
        return "value", read()
    except ET.ParseError as error:
        return "ParseError", error.code, error.position
    except (ValueError, AttributeError, LookupError) as error:  # LookupError: an encoding no codec knows
        return type(error).__name__, str(error)


BASE = ('<?xml version="1.0" encoding="utf-8"?>\n<evaluation>\n'
        '  <Node guid="0a-1b" name="A"><output0 value="1.5" /><output1 value="x" /></Node>\n'
        '  <Node guid="2c3d" name="B"><output0 value="two" /></Node>\n'
        '  <group><Node guid="0a1b"><output0 value="again" /></Node></group>\n'
        '</evaluation>\n')
PIECES = ['<Node guid="0a1b">', '<Node guid="2c-3d">', "<Node>", "</Node>", '<output0 value="v"/>', "<output0/>",
          '<output0 value="">', "</output0>", "<x>", "</x>", "<x/>", " guid='0a1b'", ' value="w"', "<", ">", "/", '"',
          "=", "&amp;", "&#0;", "&#x1F600;", "&lt;", "&nope;", "<!-- c -->", "<?pi x?>", "<![CDATA[<Node>]]>",
          ' xmlns="urn:x"', ' xmlns:d="urn:d"', '<d:Node guid="0a1b">', "</d:Node>", "\xe9", "\U0001F600", "\n",
          "-", "0a1b", '<!DOCTYPE evaluation SYSTEM "x.dtd">', "\x00", "\ufffe"]
IDS = ["0a1b", "2c3d", "", None, "0a-1b", "nope"]


def mutate(text, rng):
    for _ in range(rng.randint(1, 4)):
        at = rng.randrange(len(text) + 1)
        kind = rng.random()
        if kind < 0.45:
            text = text[:at] + rng.choice(PIECES) + text[at:]
        elif kind < 0.7:
            text = text[:at] + text[at + rng.randint(1, 30):]
        elif kind < 0.85:
            end = min(len(text), at + rng.randint(1, 80))
            text = text[:at] + text[at:end] * 2 + text[end:]
        else:
            text = text[:at] + "".join(rng.choice(PIECES) for _ in range(rng.randint(1, 6))) + text[at:]
    return text


def encoded(text, rng):
    data = text.encode("utf-8", "surrogatepass")
    if rng.random() < 0.1:  # raw bytes as well
        at = rng.randrange(len(data) + 1)
        data = data[:at] + bytes(rng.randrange(256) for _ in range(rng.randint(1, 4))) + data[at:]
    return data


def test_the_output_reader_on_mutated_documents_agrees_with_the_plain_scan():
    rng = random.Random(28)
    seen = set()
    for _ in range(cases(1500)):
        data = encoded(mutate(BASE, rng), rng)
        id_ = rng.choice(IDS)
        stream = io.BytesIO(data)
        stream.seek(rng.randrange(len(data) + 1))
        start = stream.tell()
        ours = outcome(lambda: get_dynamo_result(stream, id_))
        assert ours == outcome(lambda: plain_result(data, id_)), (data, id_)
        if ours[0] == "value":
            assert stream.tell() == start
        seen.add(ours[0])
    assert {"value", "ParseError", "ValueError", "AttributeError"} <= seen


DECLARATIONS = ['<!DOCTYPE evaluation [<!ENTITY e "v">]>', '<!DOCTYPE evaluation [<!ENTITY % p "x">]>',
                '<!DOCTYPE evaluation [<!ENTITY e SYSTEM "http://127.0.0.1:9/e">]>',
                '<!DOCTYPE evaluation [<!ENTITY e "&e;">]>', '<!DOCTYPE evaluation [<!ELEMENT e ANY>]>']


def test_documents_with_declarations_are_refused_or_read_and_nothing_is_expanded():
    rng = random.Random(280)
    for _ in range(cases(500)):
        text = mutate(BASE, rng)
        declared = rng.choice(DECLARATIONS)
        at = text.find("<evaluation")
        text = (text[:at] + declared + text[at:]) if at >= 0 else declared + text
        text = text.replace('value="two"', 'value="&e;"') if rng.random() < 0.5 else text
        result = outcome(lambda: get_dynamo_result(io.BytesIO(text.encode()), rng.choice(IDS)))
        assert result[0] in ("value", "ParseError", "ValueError", "AttributeError", "LookupError")
        if "<!ENTITY" in declared and result[0] == "value":
            # The match came before the declaration could be read: only a document that declares after its
            # first node, which is not well-formed, can do that.
            assert text.find("<!ENTITY") > text.find("<Node")


# --- The geometry conversion

MEMBERS = ["TriangleVertices", "TriangleNormals", "TriangleVertexColors", "LineStripVertices", "LineStripColors",
           "PointVertices", "PointVertexColors"]
SPECIAL = [float("nan"), float("inf"), -float("inf"), 0.0, -0.0, 1e-45, 3.4e38]


def packed_floats(rng, count):
    values = np.array([rng.choice([0.0, 1.0, 2.5, -1.0]) if rng.random() < 0.5 else rng.uniform(-10, 10)
                       for _ in range(count)], dtype=np.float32)
    if count and rng.random() < 0.05:
        values[rng.randrange(count)] = rng.choice(SPECIAL)
    return values.tobytes()


def packed_colors(rng, count):
    palette = [bytes(rng.randrange(256) for _ in range(4)) for _ in range(3)] + [b"\xff\x00\x00\xff"]
    return b"".join(rng.choice(palette) for _ in range(count))


def random_entry(rng):
    triangles, lines, points = (rng.choice([0, 0, 1, 2, 3, 6, 7, 9, 12]), rng.choice([0, 0, 2, 3, 4, 6]),
                                rng.choice([0, 0, 1, 3]))

    def near(count):  # mostly the count the members need, sometimes not
        return count if rng.random() < 0.85 else max(0, count + rng.choice([-2, -1, 1, 2]))

    data = {
        "TriangleVertices": packed_floats(rng, 3 * triangles), "TriangleNormals": packed_floats(rng, 3 * near(triangles)),
        "TriangleVertexColors": packed_colors(rng, near(triangles)),
        "LineStripVertices": packed_floats(rng, 3 * lines), "LineStripColors": packed_colors(rng, near(lines)),
        "PointVertices": packed_floats(rng, 3 * points), "PointVertexColors": packed_colors(rng, near(points)),
    }
    if rng.random() < 0.05:
        member = rng.choice(MEMBERS)
        data[member] = data[member] + bytes(rng.randint(1, 3))  # a short last item
    entry = {name: base64.b64encode(content).decode() for name, content in data.items()}
    if rng.random() < 0.05:
        del entry[rng.choice(MEMBERS)]
    if rng.random() < 0.03:
        entry[rng.choice(MEMBERS)] = rng.choice([5, None, "abcde", "!!!!", [], "AAAA====="])
    return rng.choice([entry] * 30 + [None, [], "x", 3])


def random_description(rng):
    nodes = []
    for _ in range(rng.randint(0, 3)):
        node = {"Id": rng.choice(["n-1", "n1", "n2", 7]), "GeometryEntries": [random_entry(rng)
                                                                           for _ in range(rng.randint(0, 3))]}
        if rng.random() < 0.03:
            node = rng.choice([{"Id": "n1"}, {"GeometryEntries": None}, "node", None])
        nodes.append(node)
    return json.dumps(nodes).encode(), rng.choice([None, None, [], ["n1"], ["n-1", "n2"], "n12"])


ERRORS = (ValueError, TypeError, KeyError, AttributeError, IndexError, struct.error, binascii.Error)


def geometry_outcome(convert):
    try:
        return "scene", convert()
    except ERRORS as error:
        return type(error).__name__, None if isinstance(error, ValueError) else str(error)


def finite_json(content):
    def refuse(constant):
        raise AssertionError(f"GLB JSON holds {constant}")

    return json.loads(content[20:20 + int.from_bytes(content[12:16], "little")], parse_constant=refuse)


# Finite numbers near the float limit overflow trimesh's own vertex merging, which warns of it.
@pytest.mark.filterwarnings("ignore:invalid value encountered in cast:RuntimeWarning")
def test_the_conversion_of_random_descriptions_agrees_with_the_plain_rules(scenes):  # noqa: F811
    rng = random.Random(2028)
    seen = set()
    for _ in range(cases(600)):
        data, filter = random_description(rng)
        before = len(scenes)

        def ours():
            content = convert_geometry_to_glb(File.from_data(data), filter).getvalue_binary()
            finite_json(content)
            return plain_geometry.canonical(scenes[-1])

        result = geometry_outcome(ours)
        plain = geometry_outcome(lambda: plain_geometry.canonical(plain_geometry.fill_scene(data, filter, checked=True)))
        assert result == plain, data
        assert len(scenes) == before + (result[0] == "scene")
        assert dynamo.trimesh_logger.disabled is False
        seen.add(result[0])
    assert {"scene", "ValueError", "KeyError", "TypeError"} <= seen
