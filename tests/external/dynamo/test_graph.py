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


# --- generate() writes what json.dumps(data, indent=2) writes, whatever the graph holds and whatever json is.

def generated(data):
    graph = DynamoFile(File.from_data(b"{}"))
    graph._data = data
    return graph.generate().getvalue_binary()


def random_tree(rng, depth=0):
    scalars = [lambda: None, lambda: rng.random() < 0.5, lambda: rng.randint(-10**20, 10**20),
               lambda: rng.choice([0.0, -0.0, 1e16, 1e-5, 1e-4, 123456789012345680.0, 5e-324, 1.7976931348623157e308,
                                   float("nan"), float("inf"), -float("inf"), rng.uniform(-1e6, 1e6),
                                   rng.random() * 10 ** rng.randint(-30, 30)]),
               lambda: "".join(rng.choice(["a", " ", '"', "\\", "\n", "\r", "\t", "\b", "\f", "\x00", "\x1f", "\x7f",
                                           "\u00e9", "\u2028", "\uffff", "\ud800", "\udfff", "\U0001f600", "/", "é"])
                               for _ in range(rng.randint(0, 6)))]
    if depth > 4 or rng.random() < 0.4:
        return rng.choice(scalars)()
    kind = rng.randrange(3)
    items = [random_tree(rng, depth + 1) for _ in range(rng.randint(0, 4))]
    if kind == 0:
        return items
    if kind == 1:
        return tuple(items)
    keys = [rng.choice(scalars)() for _ in items]
    return {key if key is None or isinstance(key, (str, int, float)) else str(key): value
            for key, value in zip(keys, items)}


def test_generate_writes_random_trees_as_json_dumps_does():
    import random
    from tests.fuzz import cases
    rng = random.Random(41)
    for _ in range(cases(3000)):
        data = random_tree(rng)
        assert generated(data) == json.dumps(data, indent=2).encode(), data


class Items(dict):
    def items(self):
        return [("only", 1)]


class Text(str):
    def __str__(self):
        return "shown"


class Number(float):
    def __repr__(self):
        return "many"


@pytest.mark.parametrize("data", [
    {"a": Items(b=2)}, [Text("kept")], {"x": Number(1.5)}, {"deep": json.loads("[" * 150 + "]" * 150)},
    {"shared": [[1, 2]] * 3}, {"big": 10**40},
], ids=["dict subclass", "str subclass", "float subclass", "deep", "shared", "big int"])
def test_generate_writes_other_values_as_json_dumps_does(data):
    assert generated(data) == json.dumps(data, indent=2).encode()


@pytest.mark.parametrize("data, error", [
    ({"x": {1, 2}}, TypeError), ({"x": b"bytes"}, TypeError), ({(1, 2): 3}, TypeError), ({"x": 10**5000}, ValueError),
])
def test_generate_refuses_what_json_refuses_with_its_errors(data, error):
    with pytest.raises(error) as ours:
        generated(data)
    with pytest.raises(error) as theirs:
        json.dumps(data, indent=2)
    assert str(ours.value) == str(theirs.value)


def test_generate_refuses_a_container_inside_itself_as_json_does():
    data = {"Nodes": []}
    data["Nodes"].append(data)
    with pytest.raises(ValueError, match="Circular reference detected"):
        generated(data)


def json_calls(data):
    """The json module's Python functions that generate() ran, by name."""
    import sys
    graph = DynamoFile(File.from_data(b"{}"))
    graph._data = data
    called = []

    def profile(frame, event, argument):
        if event == "call" and "json" in frame.f_code.co_filename:
            called.append(frame.f_code.co_name)
    sys.setprofile(profile)
    try:
        content = graph.generate().getvalue_binary()
    finally:
        sys.setprofile(None)
    return called, content


def test_generate_writes_a_graph_of_plain_values_without_running_the_json_encoder():
    called, content = json_calls({"Nodes": [{"Id": "n1", "InputValue": 2.5}], "View": {"NodeViews": []}})
    assert called == [] and content == b'{\n  "Nodes": [\n    {\n      "Id": "n1",\n      "InputValue": 2.5\n' \
                                       b'    }\n  ],\n  "View": {\n    "NodeViews": []\n  }\n}'


@pytest.mark.parametrize("patch", ["dumps", "JSONEncoder.iterencode", "JSONEncoder.encode", "JSONEncoder.__init__",
                                   "encoder.encode_basestring_ascii", "encoder._make_iterencode", "encoder.INFINITY",
                                   "JSONEncoder"])
def test_generate_goes_through_a_replaced_part_of_json(monkeypatch, patch):
    where, _, name = patch.rpartition(".")
    owner = json if not where else getattr(json, where)
    original = getattr(owner, name)
    seen = []

    if isinstance(original, type):
        class Replaced(original):
            def encode(self, o):
                seen.append(name)
                return super().encode(o)
        replacement = Replaced
    elif callable(original):
        def replacement(*args, **kwargs):
            seen.append(name)
            return original(*args, **kwargs)
    else:
        replacement = original * 2  # INFINITY: json then writes inf as its repr
    monkeypatch.setattr(owner, name, replacement)
    data = {"Nodes": [1.5, "x", float("inf")]}
    assert generated(data) == json.dumps(data, indent=2).encode()
    assert seen or not callable(original)
    if not callable(original):
        assert json_calls(data)[0], "json's encoder ran"


@pytest.mark.parametrize("name, default", [("sort_keys", True), ("ensure_ascii", False)])
def test_generate_writes_with_changed_keyword_defaults_of_dumps(name, default, monkeypatch):
    data = {"b": ["é", 1.5], "a": None}
    plain = json.dumps(data, indent=2).encode()
    monkeypatch.setitem(json.dumps.__kwdefaults__, name, default)
    expected = json.dumps(data, indent=2).encode()
    assert expected != plain
    assert generated(data) == expected


def test_generate_calls_the_json_the_module_holds(monkeypatch):
    from tessam.external import dynamo

    class Stand:
        @staticmethod
        def dumps(data, indent):
            return f"<{indent}>"
        loads = staticmethod(json.loads)
    monkeypatch.setattr(dynamo, "json", Stand)
    assert generated({"a": 1}) == b"<2>"
