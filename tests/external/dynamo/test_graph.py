"""DynamoFile on a small graph shipped beside the tests (written with a byte-order mark and CRLF lines)."""
import codecs
import json
from pathlib import Path

import pytest

from tessam.core import File
from tessam.external.dynamo import DynamoFile

GRAPH = Path(__file__).with_name("data") / "floor_area.dyn"


@pytest.fixture
def graph():
    return DynamoFile(File.from_path(GRAPH))


def written(dynamo_file):
    return dynamo_file.generate().getvalue_binary()


def test_generate_right_after_reading_writes_the_same_document_as_ascii_with_an_indent_of_two(graph):
    source = json.loads(GRAPH.read_bytes().decode("utf-8-sig"))
    content = written(graph)
    assert content == json.dumps(source, indent=2).encode()
    assert not content.startswith(codecs.BOM_UTF8) and content.isascii() and not content.endswith(b"\n")
    assert b'"Description": "Breite des Geb\\u00e4udes [m]"' in content
    assert b'"Zoom": 0.7000000000000001' in content and b'"X": 1e-07' in content and b'"Y": 1e+22' in content
    assert b'"ResolutionMap": {}' in content and b'"Dependencies": []' in content
    assert written(graph) == content  # a new File each time, the same bytes


@pytest.mark.parametrize("name, node_id", [
    ("Length", "c1a6a07a2d5a4f3e8b7e5c7c0f1c4b2a"),
    ("Width", "9f3e0b1de6a84c0f9a2b3c4d5e6f7a8b"),  # the first of two views of that name
    ("Unplaced", "00000000000000000000000000000000"),  # a view without a node
])
def test_get_node_id_gives_the_first_view_of_the_name(graph, name, node_id):
    assert graph.get_node_id(name) == node_id


@pytest.mark.parametrize("value", [20, 0.1, -2.5e-12, "Variante B – neu", [1, 2.5, "x"], {"a": [None, True]}, None])
def test_update_sets_the_input_value_of_the_node_in_place(graph, value):
    graph.update("Length", value)
    nodes = json.loads(written(graph))["Nodes"]
    assert nodes[0]["InputValue"] == value
    assert list(nodes[0]).index("InputValue") == 3  # replaced where it stood


def test_update_writes_floats_as_python_writes_them(graph):
    for name, value in [("Length", 0.1 + 0.2), ("Width", 1e16)]:
        graph.update(name, value)
    content = written(graph)
    assert b'"InputValue": 0.30000000000000004' in content and b'"InputValue": 1e+16' in content


def test_update_adds_a_missing_input_value_as_the_last_member():
    document = {"View": {"NodeViews": [{"Name": "Count", "Id": "n1"}]}, "Nodes": [{"Id": "n1", "Inputs": []}]}
    graph = DynamoFile(File.from_data(json.dumps(document)))
    assert graph.update("Count", 3) is None
    assert list(json.loads(written(graph))["Nodes"][0].items()) == [("Id", "n1"), ("Inputs", []), ("InputValue", 3)]


def test_update_changes_only_the_first_node_of_an_id(graph):
    graph.update("Titel", "Variante C")
    nodes = json.loads(written(graph))["Nodes"]
    assert (nodes[2]["InputValue"], nodes[4]["InputValue"]) == ("Variante C", 0.1)


def test_the_value_is_held_as_given_not_copied(graph):
    value = [1]
    graph.update("Length", value)
    value.append(2)
    assert json.loads(written(graph))["Nodes"][0]["InputValue"] == [1, 2]


@pytest.mark.parametrize("name, shown", [("Height", "Height"), ("Unplaced", "Unplaced"), (None, "None")])
def test_a_name_without_a_node_is_a_value_error_and_changes_nothing(graph, name, shown):
    before = written(graph)
    with pytest.raises(ValueError) as raised:
        graph.update(name, 1)
    assert str(raised.value) == f"Could not find Node with name '{shown}'"
    assert written(graph) == before
    if name != "Unplaced":
        with pytest.raises(ValueError, match=f"^Could not find Node with name '{shown}'$"):
            graph.get_node_id(name)


def test_a_null_name_matches_a_view_whose_name_is_null():
    document = {"View": {"NodeViews": [{"Name": None, "Id": "n0"}]}, "Nodes": [{"Id": "n0"}]}
    graph = DynamoFile(File.from_data(json.dumps(document)))
    assert graph.get_node_id(None) == "n0"
    graph.update(None, 5)
    assert json.loads(written(graph))["Nodes"] == [{"Id": "n0", "InputValue": 5}]


def test_update_uses_the_objects_own_get_node_id(graph):
    class Renamed(DynamoFile):
        def get_node_id(self, name):
            return super().get_node_id({"Breadth": "Width"}.get(name, name))

    renamed = Renamed(File.from_path(GRAPH))
    renamed.update("Breadth", 9.5)
    assert json.loads(written(renamed))["Nodes"][1]["InputValue"] == 9.5


@pytest.mark.parametrize("document, error, text", [
    ({"Nodes": []}, KeyError, "'View'"),
    ({"View": {}}, KeyError, "'NodeViews'"),
    ({"View": {"NodeViews": [{"Id": "a"}]}}, KeyError, "'Name'"),
    ({"View": {"NodeViews": [{"Name": "A"}]}}, KeyError, "'Id'"),
    ({"View": {"NodeViews": [{"Name": "A", "Id": "a"}]}}, KeyError, "'Nodes'"),
    ({"View": {"NodeViews": [{"Name": "A", "Id": "a"}]}, "Nodes": [{"InputValue": 1}]}, KeyError, "'Id'"),
    ({"View": {"NodeViews": [{"Name": "A", "Id": 7}]}, "Nodes": []}, TypeError, "Expected unicode, got int"),
    ([1, 2], TypeError, None),
])
def test_graphs_without_the_members_fail_where_the_walk_reaches_them(document, error, text):
    graph = DynamoFile(File.from_data(json.dumps(document)))
    before = written(graph)
    with pytest.raises(error) as raised:
        graph.update("A", 1)
    if text:
        assert str(raised.value) == text
    assert written(graph) == before


@pytest.mark.parametrize("content", [b"", b"{", b'{"a": }', b"\xff\xfe\x00"])
def test_content_that_is_not_json_is_the_decoders_error(content):
    with pytest.raises(ValueError):
        DynamoFile(File.from_data(content))


@pytest.mark.parametrize("encoding", ["utf-8", "utf-8-sig", "utf-16", "utf-32-be"])
def test_graphs_are_read_in_the_encodings_json_detects(encoding):
    document = {"View": {"NodeViews": [{"Name": "Größe", "Id": "g"}]}, "Nodes": [{"Id": "g"}]}
    graph = DynamoFile(File.from_data(json.dumps(document, ensure_ascii=False).encode(encoding)))
    assert graph.get_node_id("Größe") == "g"


def test_a_value_json_cannot_write_fails_every_generate_until_replaced(graph):
    graph.update("Length", {1, 2})
    for _ in range(2):
        with pytest.raises(TypeError, match="not JSON serializable"):
            graph.generate()
    graph.update("Length", 3)
    assert json.loads(written(graph))["Nodes"][0]["InputValue"] == 3


@pytest.mark.parametrize("call", [
    lambda graph: graph.update(b"Length", 1),
    lambda graph: graph.get_node_id(5),
])
def test_names_must_be_text_or_none(graph, call):
    with pytest.raises(TypeError, match=r"^Argument 'name' has incorrect type \(expected str, got (bytes|int)\)$"):
        call(graph)
