"""Points, circle arcs, the instruction list, model objects and the reference record."""
import pytest

import tessam.external.strukel as s

ZERO = {"x": 0.0, "y": 0.0, "z": 0.0}
ZERO_RECORD = {"Point": {"P": ZERO}, "Vector": {"P1": ZERO, "P2": ZERO}, "Axis": {"P1": ZERO, "P2": ZERO},
               "Plane": {"P1": ZERO, "P2": ZERO, "P3": ZERO}, "Beta": {"Beta": 0.0}}


def test_points_convert_and_read_their_fields_when_written():
    point = s._Point3D(1, True, 3)
    assert point.serialize() == {"x": 1.0, "y": 1.0, "z": 3.0} and type(point.x) is float
    point.x = 5
    assert point.serialize()["x"] == 5
    assert s._Point3D.from_tuple([1, 2, 3, 4]).serialize() == {"x": 1.0, "y": 2.0, "z": 3.0}

    class Sub(s._Point3D):
        pass

    assert type(Sub.from_tuple((1, 2, 3))) is Sub
    with pytest.raises(IndexError):
        s._Point3D.from_tuple((1, 2))
    with pytest.raises(TypeError):
        s._Point3D("1", 2, 3)
    with pytest.raises(OverflowError):
        s._Point3D(10 ** 400, 0, 0)


def test_circle_arcs_read_their_centre_when_written():
    centre = [0, 0, 0]
    arc = s.CircleArc(centre, (0, 0, 1), 2)
    centre[0] = 4
    assert arc._serialize() == {"Center": {"x": 4.0, "y": 0.0, "z": 0.0}, "NormalVector": {"x": 0.0, "y": 0.0, "z": 1.0},
                                "Alfa": 2.0}
    with pytest.raises(IndexError):
        s.CircleArc((0, 0), (0, 0, 1), 1.5)._serialize()
    with pytest.raises(TypeError):
        s.CircleArc((0, 0, 0), (0, 0, 1), "1")


def test_the_instruction_list_keeps_live_lists_and_exact_types():
    instructions = s._InstructionList()
    first = instructions.serialize()
    assert list(first) == ["Functions", "Properties"] and first == {"Functions": [], "Properties": []}
    parameters = {"x": 1.0}
    instructions.add_property("Reference", s.Object(1))
    instructions.add_function("Add", parameters)
    instructions.add_function("Add", parameters)
    instructions.add_function(None, None)
    parameters["y"] = 2.0
    second = instructions.serialize()
    assert second is not first and second["Functions"] is first["Functions"]
    assert first["Functions"] == [("Add", {"x": 1.0, "y": 2.0})] * 2 + [(None, None)]
    assert len(first["Properties"]) == 1

    class Text(str):
        pass

    class Mapping(dict):
        pass

    with pytest.raises(TypeError, match="Argument 'name' has incorrect type \\(expected str, got Text\\)"):
        instructions.add_function(Text("Add"), {})
    with pytest.raises(TypeError, match="'parameters'"):
        instructions.add_function("Add", Mapping())
    assert len(second["Functions"]) == 3


def test_model_objects_keep_what_they_were_made_with():
    name = "C30/37"
    material = s.Material(1, name)
    assert material.id == 1 and material.name is name and s.Material(1, None).name is None
    with pytest.raises(TypeError):
        s.Material(1, 5)
    node = s.Node(id_=2, x=1, y=True, z=3)
    assert (node.x, node.y, node.z) == (1.0, 1.0, 3.0) and node.x is node.x
    with pytest.raises(TypeError):
        s.Node(id=2, x=1, y=2, z=3)
    with pytest.raises(AttributeError):
        node.x = 2
    with pytest.raises(AttributeError):
        node.id = 3
    assert s.NodeSupport(4).id == 4
    with pytest.raises(TypeError):
        s.Load(1, 2)
    assert s.Material(1, "a") != s.Material(1, "a")
    material._name = 5
    with pytest.raises(TypeError):
        material.name
    assert s.Section(1, None, "s").name == "s"


@pytest.mark.parametrize("reference, own", [
    (s._ReferencePoint(7, 1, 2, 3), {"Point": {"P": {"x": 1.0, "y": 2.0, "z": 3.0}}}),
    (s._ReferenceVector(1, [0, 0, 0], (0, 0, 1, 9)),
     {"Vector": {"P1": ZERO, "P2": {"x": 0.0, "y": 0.0, "z": 1.0}}}),
    (s._ReferenceAxis(1, (1, 0, 0), (2, 0, 0)),
     {"Axis": {"P1": {"x": 1.0, "y": 0.0, "z": 0.0}, "P2": {"x": 2.0, "y": 0.0, "z": 0.0}}}),
    (s._ReferencePlane(1, (0, 0, 0), (1, 0, 0), (0, 1, 0)),
     {"Plane": {"P1": ZERO, "P2": {"x": 1.0, "y": 0.0, "z": 0.0}, "P3": {"x": 0.0, "y": 1.0, "z": 0.0}}}),
    (s._ReferenceAngle(1, 1), {"Beta": {"Beta": 1.0}}),
])
def test_each_reference_fills_its_own_slot_of_the_record(reference, own):
    record = reference._serialize()
    assert list(record) == ["Point", "Vector", "Axis", "Plane", "Beta"]
    assert record == {**ZERO_RECORD, **own}


def test_reference_kinds_and_zero_references():
    assert [k._type.value for k in (s._ReferencePoint, s._ReferenceVector, s._ReferenceAxis, s._ReferencePlane,
                                    s._ReferenceAngle)] == [1, 2, 3, 4, 5]
    axis = s._ReferenceAxis(1, (0, 0, 0), (1, 0, 0))
    assert not isinstance(axis, s._ReferenceVector) and isinstance(axis, s.Reference)
    assert s._ReferenceData().serialize() == ZERO_RECORD == s._ReferenceData(0).serialize()
    one, two = s._ReferenceData(), s._ReferenceData()
    one.vector.point_1 = (5, 5, 5)
    assert two.serialize() == ZERO_RECORD and one.serialize()["Vector"]["P1"] == {"x": 5.0, "y": 5.0, "z": 5.0}
    with pytest.raises(IndexError):
        s._ReferenceVector(1, (0, 0), (1, 1, 1))._serialize()
    with pytest.raises(AttributeError):
        s._ReferenceData(point=s._ReferenceVector(1, (0, 0, 0), (1, 1, 1))).serialize()
    with pytest.raises(TypeError):
        s._ReferencePoint(1, "x", 0, 0)
