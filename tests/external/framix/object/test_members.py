import pytest

from tessam.external.framix import object as fo
from .conftest import Referenced


def test_node_coordinates_become_floats():
    node = fo.Node(1, "K1", 1, 2, 3)
    assert (node.x, node.y, node.z) == (1.0, 2.0, 3.0) and all(type(v) is float for v in (node.x, node.y, node.z))
    node.z = "kept as assigned"
    assert node._serialize() == {"Node": {"object_id": 1, "name": "K1", "x": 1.0, "y": 2.0,
                                          "z": "kept as assigned"}}


class Mirrored(fo.Node):
    """A node whose x is a property of the app's: it keeps the value given and reads it negated."""
    x = property(lambda self: -self.kept_x, lambda self, value: setattr(self, "kept_x", value))


class Offset(fo.RectangularCrossSection):
    def __getattr__(self, name):
        return 1.5 if name == "height" else super().__getattr__(name)


def with_a_dict_of_its_own(node):
    vars(node)["y"] = 5.0  # vars() gives the instance a dict of its own: its attributes are read there
    return node


def without_height(section):
    del section.height
    return section


@pytest.mark.parametrize("make, key, written", [
    (lambda m: fo.Node(1, "K1", 2, 0, 0), ("Node", "x"), 2.0),
    (lambda m: Mirrored(1, "K1", 2, 0, 0), ("Node", "x"), -2.0),
    (lambda m: with_a_dict_of_its_own(fo.Node(1, "K1", 2, 0, 0)), ("Node", "y"), 5.0),
    (lambda m: fo.RectangularCrossSection(3, "R", m, 0.2, 0.4), ("RectangularCrossSection", "height"), 0.4),
    (lambda m: without_height(Offset(3, "R", m, 0.2, 0.4)), ("RectangularCrossSection", "height"), 1.5),
], ids=["node", "a property of the app's", "a dict of its own", "section", "the app's __getattr__"])
def test_pieces_read_attributes_as_the_class_has_them(material, make, key, written):
    outer, inner = key
    assert make(material)._serialize()[outer][inner] == written


class Shifted(fo.Node):
    """Its instances keep their attributes in another order, and z through a property of the app's."""
    z = property(lambda self: self.kept_z, lambda self, value: setattr(self, "kept_z", value))

    def __init__(self, *args):
        self.extra = "first"
        super().__init__(*args)


class Guarded(fo.Node):
    def __setattr__(self, name, value):
        super().__setattr__(name, -value if name == "x" else value)


@pytest.mark.parametrize("other", [Shifted, Mirrored, Guarded], ids=["other order", "a property", "own __setattr__"])
def test_nodes_made_and_written_between_nodes_of_a_subclass_keep_their_own_attributes(other):
    # The base's constructor and piece serve both classes in turn: each keeps the places of its own class.
    for i in range(4):
        node = fo.Node(i, f"K{i}", 1, 2, 3)
        twin = other(i, f"S{i}", 1, 2, 3)
        assert vars(node) == {"_object_id": i, "_name": f"K{i}", "x": 1.0, "y": 2.0, "z": 3.0}
        assert node._serialize() == {"Node": {"object_id": i, "name": f"K{i}", "x": 1.0, "y": 2.0, "z": 3.0}}
        assert twin._serialize()["Node"] == {"object_id": i, "name": f"S{i}", "x": twin.x, "y": 2.0, "z": 3.0}


def test_node_converts_before_testing_the_name():
    with pytest.raises(TypeError, match="must be real number, not str"):
        fo.Node(1, 5, 1, "2", 3)


@pytest.mark.parametrize("keywords, entries, ez", [
    ({}, {}, 0.0),
    ({"ez": 0}, {"ez": 0}, 0.0),
    ({"ez": 0.25}, {"ez": 0.25}, 0.25),
    ({"lcs_rotation": 0.0}, {"lcs_rotation": 0.0}, 0.0),
    ({"layer": Referenced(6)}, {"layer": 6}, 0.0),
    ({"ez": 1, "lcs_rotation": 90, "layer": Referenced(6)}, {"ez": 1, "lcs_rotation": 90, "layer": 6}, 1),
])
def test_beam_pieces(nodes, section, keywords, entries, ez):
    beam = fo.Beam(2, "B", nodes[0], nodes[1], section, **keywords)
    assert beam.ez == ez and type(beam.ez) is type(ez)
    assert list(beam._serialize()["Beam"].items()) == [
        ("object_id", 2), ("name", "B"), ("begin_node", 1), ("end_node", 2), ("cross_section", 3),
        *entries.items()]


def test_beam_references_and_plain_attributes(nodes, section):
    beam = fo.Beam(2, None, nodes[0], nodes[0], section, lcs_rotation=0.0)
    assert beam.begin_node is beam.end_node is nodes[0] and beam.cross_section is section
    assert beam._serialize()["Beam"]["end_node"] == 1
    beam.lcs_rotation = None
    assert "lcs_rotation" not in beam._serialize()["Beam"]
    with pytest.raises(AttributeError):
        beam.begin_node = nodes[1]
    assert not hasattr(fo.Beam, "layer") and not isinstance(getattr(fo.Beam, "lcs_rotation", None), property)


def test_beam_writes_ids_read_now(nodes, section):
    beam = fo.Beam(2, "B", nodes[0], object(), section)
    with pytest.raises(AttributeError, match="object_id"):
        beam._serialize()


def test_cross_link(nodes, section):
    first, second = fo.Beam(1, "B1", *nodes[:2], section), fo.Beam(2, "B2", *nodes[1:3], section)
    link = fo.CrossLink(3, "C", first, first)
    assert link._serialize() == {"CrossLink": {"object_id": 3, "name": "C", "beam_1": 1, "beam_2": 1}}
    link.beam_2 = second
    assert link._serialize()["CrossLink"]["beam_2"] == 2


@pytest.mark.parametrize("object_id, name, kept", [(7, None, "N7"), ("a", None, "Na"), (7, "", ""), (7, "R", "R")])
def test_rigid_arm_names_itself_when_unnamed(nodes, object_id, name, kept):
    arm = fo.RigidArm(object_id, name, nodes[0], nodes[1], False, None)
    assert arm.name == kept and arm.master_node is nodes[0] and arm.slave_node is nodes[1]
    assert arm._serialize() == {"RigidArm": {"object_id": object_id, "name": kept, "master_node": 1,
                                             "slave_node": 2, "hinge_on_master": False, "hinge_on_slave": None}}


def test_rigid_arm_refuses_a_wrong_name_before_naming(nodes):
    with pytest.raises(TypeError, match="'name'"):
        fo.RigidArm(7, 7, nodes[0], nodes[1], True, True)


def test_span_piece(section, material):
    end = fo.CircularCrossSection(4, "C", material, 0.3)
    span = fo.ArbitraryProfileSpan(3, fo.ArbitraryProfileSpan.TypeOfCss.TWO_CSS, section, end,
                                   fo.ArbitraryProfileSpan.Alignment.BOTTOM_RIGHT)
    assert span.length == 3.0 and type(span.length) is float
    assert span.cross_section_start is section and span.cross_section_end is end
    assert span._serialize() == {"ArbitraryProfileSpan": {"length": 3.0, "type_of_css": 2, "cross_section_start": 3,
                                                          "cross_section_end": 4, "alignment": 9}}
    assert not hasattr(span, "object_id") and not isinstance(span, fo._FramixObject)
    with pytest.raises(TypeError):
        fo.ArbitraryProfileSpan("3", None, None, None, None)


def test_arbitrary_profile_nests_copies_of_its_spans(nodes, section):
    beam = fo.Beam(5, "B", *nodes[:2], section)
    prismatic = fo.ArbitraryProfileSpan(1, fo.ArbitraryProfileSpan.TypeOfCss.PRISMATIC, section, section,
                                        fo.ArbitraryProfileSpan.Alignment.DEFAULT)
    spans = [prismatic]
    profile = fo.ArbitraryProfile(1, "AP", beam, fo.ArbitraryProfile.CDef.RELATIVE, section, spans)
    entries = profile._serialize()["ArbitraryProfile"]
    assert list(entries.items()) == [("object_id", 1), ("name", "AP"), ("beam", 5), ("spans", [prismatic]),
                                     ("c_def", 1), ("cross_section", 3)]
    entries["spans"].clear()
    profile.spans.append(prismatic)
    assert profile.spans == [prismatic] and profile.beam is beam and profile.cross_section is section
    spans.append(prismatic)
    assert profile._serialize()["ArbitraryProfile"]["spans"] == [prismatic, prismatic]
    empty = fo.ArbitraryProfile(1, "AP", beam, fo.ArbitraryProfile.CDef.ABSOLUTE, section, [])
    assert empty._serialize()["ArbitraryProfile"]["spans"] == []


class OwnId(fo.Node):
    object_id = property(lambda self: f"own {self._object_id}")


class Watched(fo.Node):
    def __getattribute__(self, name):
        return "watched" if name == "object_id" else super().__getattribute__(name)




@pytest.mark.parametrize("node, written", [
    (fo.Node(4, "K4", 0, 0, 0), 4),
    (OwnId(4, "K4", 0, 0, 0), "own 4"),
    (Watched(4, "K4", 0, 0, 0), "watched"),
    (Referenced(4), 4),
], ids=["own node", "own object_id property", "own __getattribute__", "any object with an object_id"])
def test_references_are_written_as_their_object_id(nodes, section, node, written):
    beam = fo.Beam(2, "B", node, nodes[1], section)
    assert beam._serialize()["Beam"]["begin_node"] == written


def test_a_patched_object_id_is_what_references_write(nodes, section, monkeypatch):
    beam = fo.Beam(2, "B", nodes[0], nodes[1], section)
    monkeypatch.setattr(fo._FramixObject, "object_id", property(lambda self: -self._object_id))
    assert [beam._serialize()["Beam"][key] for key in ("begin_node", "end_node")] == [-nodes[0]._object_id,
                                                                                    -nodes[1]._object_id]
    monkeypatch.undo()
    assert beam._serialize()["Beam"]["begin_node"] == nodes[0]._object_id


BEAM_KEYS = ["object_id", "name", "begin_node", "end_node", "cross_section"]
PLANE_KEYS = ["object_id", "name", "material", "thickness", "corner_nodes", "internal_nodes"]


@pytest.mark.parametrize("make, keys", [
    (lambda n, s, m: fo.Node(1, "K", 0, 0, 0), ["object_id", "name", "x", "y", "z"]),
    (lambda n, s, m: fo.Beam(1, "B", n[0], n[1], s), BEAM_KEYS),
    (lambda n, s, m: fo.Beam(1, "B", n[0], n[1], s, ez=0.1, layer=Referenced(2)), BEAM_KEYS + ["ez", "layer"]),
    (lambda n, s, m: fo.Beam(1, "B", n[0], n[1], s, lcs_rotation=5), BEAM_KEYS + ["lcs_rotation"]),
    (lambda n, s, m: fo.Plane(1, "P", 0.2, m), PLANE_KEYS),
    (lambda n, s, m: fo.Plane(1, "P", 0.2, m, plane_type=fo.Plane.Type.WALL, lcs_rotation=1.0),
     PLANE_KEYS + ["plane_type", "lcs_rotation"]),
    (lambda n, s, m: fo.HingeOnBeam(1, "H", Referenced(2), fo.HingeOnBeam.Position.END),
     ["object_id", "name", "beam", "position", "freedom", "stiffness"]),
], ids=["node", "beam", "beam, eccentric on a layer", "beam, rotated", "plane", "wall, rotated", "hinge on a beam"])
def test_pieces_have_their_keys_in_order_and_no_others(nodes, section, material, make, keys):
    # Pieces of one kind with and without the keys that may be left out, made one after the other.
    for _ in range(2):
        piece = make(nodes, section, material)._serialize()
        (entries,) = piece.values()
        assert list(entries) == keys and None not in entries.values()
