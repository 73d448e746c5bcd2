import pytest

from tessam.external.framix import object as fo
from .conftest import Referenced


def test_plane_with_only_required_arguments(material):
    plane = fo.Plane(1, "P", 1, material)
    assert plane._serialize() == {"Plane": {"object_id": 1, "name": "P", "material": material, "thickness": 1.0,
                                            "corner_nodes": [], "internal_nodes": []}}
    assert plane.swap_orientation is False and plane.lcs_rotation == 0.0 and type(plane.lcs_rotation) is float
    with pytest.raises(TypeError, match=r"^Plane.__init__\(\) takes 5 positional arguments but 6 were given$"):
        fo.Plane(1, "P", 1, material, fo.Plane.Type.PLATE)
    with pytest.raises(TypeError, match="must be real number, not NoneType"):
        fo.Plane(1, "P", None, material)


def test_plane_writes_every_option_in_order(material, nodes):
    orthotropy = Referenced(4)
    plane = fo.Plane(1, "P", 0.2, material, plane_type=fo.Plane.Type.SHELL, layer=Referenced(9),
                     corner_nodes=nodes[:3], internal_nodes=[nodes[3]], swap_orientation=False, lcs_rotation=0,
                     fem_model=fo.Plane.FEMModel.ISOTROPIC, orthotropy=orthotropy)
    assert plane.swap_orientation is False and plane.lcs_rotation == 0.0
    assert list(plane._serialize()["Plane"].items())[4:] == [
        ("corner_nodes", [1, 2, 3]), ("internal_nodes", [4]), ("layer", 9), ("plane_type", 2),
        ("swap_orientation", False), ("lcs_rotation", 0), ("fem_model", 0), ("orthotropy", 4)]


def test_circular_plane(material, nodes):
    plane = fo.Plane(1, "P", 0.2, material, center_node=nodes[0], vertex_node=nodes[1], axis=(0, 0, 1),
                     fem_model=fo.Plane.FEMModel.ORTHOTROPIC, orthotropy=Referenced(4))
    entries = plane._serialize()["Plane"]
    assert entries["corner_nodes"] == []
    assert list(entries.items())[-5:] == [("fem_model", 1), ("orthotropy", 4), ("center_node", 1),
                                          ("vertex_node", 2), ("axis", [0, 0, 1])]


def test_orthotropic_plane_needs_an_orthotropy(material):
    with pytest.raises(ValueError) as raised:
        fo.Plane(1, "P", 0.2, material, fem_model=fo.Plane.FEMModel.ORTHOTROPIC)
    assert str(raised.value) == "orthotropy must be defined when fem_model = FEMModel.ORTHOTROPIC"
    assert "fem_model" not in fo.Plane(1, "P", 0.2, material, orthotropy=Referenced(4))._serialize()["Plane"]


def test_plane_keeps_the_callers_node_list(material, nodes):
    corners = nodes[:3]
    plane = fo.Plane(1, "P", 0.2, material, corner_nodes=corners)
    plane.corner_nodes.append(nodes[3])
    assert plane.corner_nodes == nodes[:3]
    corners.append(nodes[3])
    assert plane._serialize()["Plane"]["corner_nodes"] == [1, 2, 3, 4]
    plane.thickness = 0.5
    assert plane._serialize()["Plane"]["thickness"] == 0.5


class Reversed(list):
    def __iter__(self):
        return reversed(self)


def test_node_lists_are_written_as_their_iteration_gives_them(material, nodes):
    plane = fo.Plane(1, "P", 0.2, material, corner_nodes=Reversed(nodes[:3]), internal_nodes=[nodes[3]])
    entries = plane._serialize()["Plane"]
    assert entries["corner_nodes"] == [3, 2, 1] and entries["internal_nodes"] == [4]


def test_plane_options_are_read_when_written(material):
    with pytest.raises(AttributeError):
        fo.Plane(1, "P", 0.2, material, fem_model=1)._serialize()


def test_open_slab(material, nodes):
    plane = fo.Plane(5, "P", 0.2, material, corner_nodes=nodes[:3])
    slab = fo.OpenSlab(1, "O", plane, [nodes[3]])
    assert slab.plane is plane and slab.corner_nodes == [nodes[3]] and slab.corner_nodes is not slab._corner_nodes
    assert slab._serialize() == {"OpenSlab": {"object_id": 1, "name": "O", "plane": 5, "corner_nodes": [4]}}
    assert fo.OpenSlab(1, "O", plane, [])._serialize()["OpenSlab"]["corner_nodes"] == []
    with pytest.raises(TypeError):
        fo.OpenSlab(1, "O", plane, None)._serialize()


@pytest.mark.parametrize("first, second", [(0, 1), (0, 3), (2, 2)])
def test_internal_edge_between_nodes_of_the_plane(material, nodes, first, second):
    plane = fo.Plane(5, "P", 0.2, material, corner_nodes=nodes[:3], internal_nodes=[nodes[3]])
    edge = fo.InternalEdge(1, "E", plane, nodes[first], nodes[second])
    assert (edge.plane, edge.node_1, edge.node_2) == (plane, nodes[first], nodes[second])
    assert edge._serialize() == {"InternalEdge": {"object_id": 1, "name": "E", "plane": 5,
                                                  "node_1": first + 1, "node_2": second + 1}}


def test_internal_edge_refuses_nodes_outside_the_plane(material, nodes):
    plane = fo.Plane(5, "P", 0.2, material, corner_nodes=nodes[:3])
    twin = fo.Node(1, "K1", 1, 0, 0)
    with pytest.raises(ValueError) as raised:
        fo.InternalEdge(1, "E", plane, twin, twin)
    assert str(raised.value) == "Node 1 is not found as a corner or internal node of the plane"
    with pytest.raises(ValueError) as raised:
        fo.InternalEdge(1, "E", plane, nodes[0], nodes[3])
    assert str(raised.value) == "Node 2 is not found as a corner or internal node of the plane"
    circular = fo.Plane(6, "C", 0.2, material, center_node=nodes[0], vertex_node=nodes[1], axis=(0, 0, 1))
    with pytest.raises(ValueError, match="Node 1"):
        fo.InternalEdge(1, "E", circular, nodes[0], nodes[1])
    with pytest.raises(AttributeError):
        fo.InternalEdge(1, "E", object(), nodes[0], nodes[1])
