import pytest

from tessam.external.framix import object as fo
from .conftest import Referenced

LF = fo.LineSupport.Freedom
PF = fo.PointSupportLine.Freedom


@pytest.fixture
def beam(nodes, section):
    return fo.Beam(5, "B", nodes[0], nodes[1], section)


@pytest.fixture
def plane(material, nodes):
    return fo.Plane(2, "P", 0.2, material, corner_nodes=nodes)


@pytest.fixture
def circular(material, nodes):
    return fo.Plane(3, "C", 0.2, material, center_node=nodes[0], vertex_node=nodes[1], axis=(0, 0, 1))


def edge_error(count):
    return f"edge must be between 1 and number of edges on plane ({count})."


# --- HingeOnBeam

def test_hinge_on_beam_defaults_and_conversions(beam):
    hinge = fo.HingeOnBeam(1, "H", beam, fo.HingeOnBeam.Position.BOTH, freedom_fix=fo.HingeOnBeam.Freedom.FLEXIBLE,
                           stiffness_fiy=5)
    free, flexible = fo.HingeOnBeam.Freedom.FREE, fo.HingeOnBeam.Freedom.FLEXIBLE
    assert hinge.beam is beam and hinge.freedom == (free, free, free, flexible, free, free)
    assert hinge.stiffness == (0.0, 0.0, 0.0, 0.0, 5.0, 0.0) and type(hinge.stiffness[4]) is float
    piece = hinge._serialize()
    assert piece == {"HingeOnBeam": {"object_id": 1, "name": "H", "beam": 5, "position": 2,
                                     "freedom": [0, 0, 0, 2, 0, 0], "stiffness": [0.0, 0.0, 0.0, 0.0, 5.0, 0.0]}}
    piece["HingeOnBeam"]["stiffness"][0] = 9.0
    piece["HingeOnBeam"]["freedom"].clear()
    assert hinge.stiffness[0] == 0.0 and hinge._serialize() == {"HingeOnBeam": {**piece["HingeOnBeam"],
                                                                                "freedom": [0, 0, 0, 2, 0, 0],
                                                                                "stiffness": [0.0] * 4 + [5.0, 0.0]}}
    hinge.position = fo.HingeOnBeam.Position.END
    assert hinge._serialize()["HingeOnBeam"]["position"] == 1


def test_hinge_on_beam_refusals(beam):
    with pytest.raises(TypeError, match="must be real number, not NoneType"):
        fo.HingeOnBeam(1, 7, beam, fo.HingeOnBeam.Position.BEGIN, stiffness_uz=None)
    with pytest.raises(TypeError, match="'name'"):
        fo.HingeOnBeam(1, 7, beam, fo.HingeOnBeam.Position.BEGIN)
    hinge = fo.HingeOnBeam(1, "H", beam, fo.HingeOnBeam.Position.BEGIN, freedom_ux=1)
    assert hinge.freedom[0] == 1
    with pytest.raises(AttributeError):
        hinge._serialize()
    with pytest.raises(AttributeError):
        hinge.freedom = ()


# --- HingeOnPlane

def test_hinge_on_plane_pieces(plane, material, nodes):
    F = fo.HingeOnPlane.Freedom
    assert fo.HingeOnPlane(1, "H", (plane, 4))._serialize() == {
        "HingeOnPlane": {"object_id": 1, "name": "H", "edge": (2, 4)}}
    hinge = fo.HingeOnPlane(1, "H", (plane, 2.5), ux=F.FLEXIBLE, stiffness_fix=0.0,
                            c_def=fo.HingeOnPlane.CDef.RELATIVE, position_x2=0.5, origin=fo.HingeOnPlane.Origin.FROM_END)
    assert list(hinge._serialize()["HingeOnPlane"].items()) == [
        ("object_id", 1), ("name", "H"), ("edge", (2, 2.5)), ("ux", 2), ("stiffness_fix", 0.0), ("c_def", 1),
        ("position_x2", 0.5), ("origin", 1)]
    assert hinge.plane is plane
    internal = fo.InternalEdge(6, "E", plane, nodes[0], nodes[2])
    on_internal = fo.HingeOnPlane(1, "H", internal, c_def=fo.PointSupportLine.CDef.ABSOLUTE)
    assert on_internal.plane is plane and on_internal._serialize()["HingeOnPlane"]["edge"] == 6
    assert on_internal._serialize()["HingeOnPlane"]["c_def"] == 0


@pytest.mark.parametrize("number", [0, 5, -1])
def test_hinge_on_plane_refuses_missing_edges(plane, circular, number):
    with pytest.raises(ValueError) as raised:
        fo.HingeOnPlane(1, "H", (plane, number))
    assert str(raised.value) == edge_error(4)
    with pytest.raises(ValueError) as raised:
        fo.HingeOnPlane(1, "H", (circular, 1))
    assert str(raised.value) == edge_error(0)


def test_hinge_on_plane_positions_and_order_of_checks(plane):
    absolute = fo.HingeOnPlane.CDef.ABSOLUTE
    with pytest.raises(ValueError) as raised:
        fo.HingeOnPlane(1, "H", (plane, 1), c_def=absolute, position_x1=1.0)
    assert str(raised.value) == "position_x1 and position_x2 must be set if c_def = CDef.ABSOLUTE"
    with pytest.raises(ValueError, match="edge must be"):
        fo.HingeOnPlane(1, "H", (plane, 9), c_def=absolute)
    assert fo.HingeOnPlane(1, "H", (plane, 1), c_def=absolute, position_x1=0, position_x2=0).plane is plane
    listed = fo.HingeOnPlane(1, "H", [plane, 9])
    with pytest.raises(AttributeError):
        listed.plane
    with pytest.raises(IndexError):
        fo.HingeOnPlane(1, "H", (plane,))


# --- PointSupport

def test_point_support_piece(nodes):
    P = fo.PointSupport
    stiffness = [0.0] * 6
    support = P(1, "S", nodes[0], P.Type.COLUMN, (P.Freedom.RIGID,) * 3, stiffness, P.CSys.LOCAL, 1)
    assert support.node is nodes[0] and support.constraint is P.Constraint.CUSTOM
    assert support.default_size == 1.0 and type(support.default_size) is float
    piece = support._serialize()
    assert list(piece["PointSupport"].items()) == [
        ("object_id", 1), ("name", "S"), ("node", 1), ("constraint", 3), ("spring_type", 2), ("freedom", (1, 1, 1)),
        ("stiffness", stiffness), ("default_size", 1.0), ("c_sys", 1)]
    piece["PointSupport"]["stiffness"].append(1.0)
    assert support.stiffness == [0.0] * 6
    assert fo.PointSupport(1, "S", nodes[0], P.Type.STANDARD, (), (), P.CSys.GLOBAL)._serialize()[
        "PointSupport"]["default_size"] == 0.2


@pytest.mark.parametrize("angle, written", [(None, False), ((), False), ((0.0, 0.0, 0.0), True)])
def test_point_support_angle_is_written_when_true(nodes, angle, written):
    P = fo.PointSupport
    piece = P(1, "S", nodes[0], P.Type.STANDARD, (), (), P.CSys.GLOBAL, angle=angle)._serialize()["PointSupport"]
    assert ("angle" in piece) == written


def test_point_support_refusals(nodes):
    P = fo.PointSupport
    with pytest.raises(TypeError, match="must be real number"):
        P(1, "S", nodes[0], P.Type.STANDARD, (), (), P.CSys.GLOBAL, None)
    with pytest.raises(AttributeError):
        P(1, "S", nodes[0], P.Type.STANDARD, (0,), (), P.CSys.GLOBAL)._serialize()


# --- SurfaceSupportSurface

def test_surface_support(plane):
    subsoil = Referenced(1)
    support = fo.SurfaceSupportSurface(3, "S", plane, subsoil)
    assert support.plane is plane and support.subsoil is subsoil
    assert list(support._serialize()["SurfaceSupportSurface"].items()) == [
        ("object_id", 3), ("name", "S"), ("plane", 2), ("subsoil", 1)]
    with pytest.raises(AttributeError):
        fo.SurfaceSupportSurface(3, "S", plane, None)._serialize()


# --- LineSupport base, through both supports

def line_supports(beam, plane):
    """Makers of each line support from keywords of the base."""
    return [lambda **k: fo.LineSupportLine(1, "L", beam, **k),
            lambda **k: fo.LineSupportSurface(1, "L", (plane, 1), **{n: v for n, v in k.items()
                                                                     if not n.startswith("function_")})]


@pytest.mark.parametrize("keywords, text", [
    ({"rx": LF.RIGID_PRESS_ONLY}, "rx must be of type FREE | RIGID | FLEXIBLE | NONLINEAR"),
    ({"rz": LF.FLEXIBLE_TENSION_ONLY, "stiffness_rz": 1.0}, "rz must be of type FREE | RIGID | FLEXIBLE | NONLINEAR"),
    ({"ry": fo.PointSupportLine.Freedom.FREE}, "ry must be of type FREE | RIGID | FLEXIBLE | NONLINEAR"),
    ({"y": LF.FLEXIBLE_TENSION_ONLY}, "stiffness_y must be defined when y = Freedom.FLEXIBLE_TENSION_ONLY"),
    ({"x": LF.FLEXIBLE}, "stiffness_x must be defined when x = Freedom.FLEXIBLE"),
    ({"rz": LF.NONLINEAR}, "stiffness_rz must be defined when rz = Freedom.NONLINEAR"),
    ({"x": LF.FLEXIBLE, "rz": LF.FLEXIBLE_PRESS_ONLY}, "rz must be of type FREE | RIGID | FLEXIBLE | NONLINEAR"),
    ({"x": LF.NONLINEAR, "stiffness_x": 1.0, "ry": LF.FLEXIBLE}, "stiffness_ry must be defined when ry = Freedom.FLEXIBLE"),
])
def test_line_support_rules(beam, plane, keywords, text):
    for make in line_supports(beam, plane):
        with pytest.raises(ValueError) as raised:
            make(**keywords)
        assert str(raised.value) == text


def test_line_support_accepts(beam, plane):
    function = fo.NonLinearFunction(4, "f", None, None, None, [])
    line = fo.LineSupportLine(1, "L", beam, x=LF.RIGID_PRESS_ONLY, z=LF.NONLINEAR, stiffness_z=0.0,
                              function_z=function, function_y=Referenced(8), y=LF.FLEXIBLE, stiffness_y=2)
    assert line.freedom == (LF.RIGID_PRESS_ONLY, LF.FLEXIBLE, LF.NONLINEAR, LF.RIGID, LF.RIGID, LF.RIGID)
    assert line.stiffness == (None, 2, 0.0, None, None, None)
    assert line.function_z is function and line.function_x is None and line.constraint is fo.LineSupport.Constraint.CUSTOM
    with pytest.raises(ValueError, match="function_z must be defined when z = Freedom.NONLINEAR"):
        fo.LineSupportLine(1, "L", beam, z=LF.NONLINEAR, stiffness_z=1.0)
    with pytest.raises(ValueError, match="function_x must be defined when x = Freedom.NONLINEAR"):
        fo.LineSupportSurface(1, "L", (plane, 1), x=LF.NONLINEAR, stiffness_x=1.0)
    with pytest.raises(TypeError, match="Can't instantiate abstract class LineSupport"):
        fo.LineSupport(1, "L")


def test_line_support_on_beam_pieces(beam):
    bare = fo.LineSupportLine(1, "L", beam)
    assert bare._serialize() == {"LineSupportLine": {"object_id": 1, "name": "L", "beam": 5, "freedom": [1] * 6}}
    assert bare.beam is beam and bare.spring_type is fo.LineSupport.Type.LINE
    function = Referenced(4)
    support = fo.LineSupportLine(1, "L", beam, LF.FREE, None, None, None, None, None, LF.FLEXIBLE, 0.0, None,
                                 None, None, None, LF.NONLINEAR, 3.0, function, None, None, None,
                                 fo.LineSupport.CSys.LOCAL, fo.LineSupport.Extent.SPAN, fo.LineSupport.CDef.ABSOLUTE,
                                 None, 0.5, fo.LineSupport.Origin.FROM_END)
    assert list(support._serialize()["LineSupportLine"].items()) == [
        ("object_id", 1), ("name", "L"), ("beam", 5), ("freedom", [0, 1, 2, 1, 7, 1]),
        ("stiffness", [None, None, 0.0, None, 3.0, None]), ("function_ry", 4), ("c_sys", 1), ("extent", 1),
        ("c_def", 0), ("position_x2", 0.5), ("origin", 1)]
    support.extent = fo.LineSupport.Extent.FULL
    support.position_x1 = 0
    entries = support._serialize()["LineSupportLine"]
    assert entries["extent"] == 0 and entries["position_x1"] == 0
    with pytest.raises(AttributeError):
        fo.LineSupportLine(1, "L", None)._serialize()


def test_line_support_on_plane_pieces(plane, circular, nodes):
    bare = fo.LineSupportSurface(1, "L", (plane, 4))
    assert bare._serialize() == {"LineSupportSurface": {"object_id": 1, "name": "L", "edge": [2, 4]}}
    assert bare.freedom == (LF.RIGID,) * 6 and bare.function_rz is None and bare.plane is plane
    only_z = fo.LineSupportSurface(1, "L", (plane, 2.5), z=LF.RIGID, c_def=fo.LineSupport.CDef.RELATIVE)
    assert list(only_z._serialize()["LineSupportSurface"].items()) == [
        ("object_id", 1), ("name", "L"), ("edge", [2, 2.5]), ("freedom", [None, None, 1, None, None, None]),
        ("c_def", 1)]
    stiff = fo.LineSupportSurface(1, "L", (plane, 1), stiffness_x=1.0)._serialize()["LineSupportSurface"]
    assert "freedom" not in stiff and stiff["stiffness"] == [1.0, None, None, None, None, None]
    internal = fo.InternalEdge(6, "E", plane, nodes[0], nodes[2])
    on_internal = fo.LineSupportSurface(1, "L", internal)
    assert on_internal.plane is plane and on_internal._serialize()["LineSupportSurface"]["edge"] == 6


def test_line_support_on_plane_refusals(plane, circular):
    for number in (0, 5):
        with pytest.raises(ValueError) as raised:
            fo.LineSupportSurface(1, "L", (plane, number))
        assert str(raised.value) == edge_error(4)
    with pytest.raises(ValueError) as raised:
        fo.LineSupportSurface(1, "L", (circular, 1))
    assert str(raised.value) == edge_error(0)
    with pytest.raises(ValueError) as raised:
        fo.LineSupportSurface(1, "L", (plane, 1), c_def=fo.LineSupport.CDef.ABSOLUTE, position_x1=1.0)
    assert str(raised.value) == "position_x1 and position_x2 must be set if c_def = CDef.ABSOLUTE"
    with pytest.raises(ValueError, match="rx must be"):
        fo.LineSupportSurface(1, "L", (plane, 9), rx=LF.RIGID_PRESS_ONLY)
    with pytest.raises(ValueError, match="edge must be"):
        fo.LineSupportSurface(1, "L", (plane, 9), c_def=fo.LineSupport.CDef.ABSOLUTE)
    listed = fo.LineSupportSurface(1, "L", [plane, 9])
    with pytest.raises(AttributeError):
        listed._serialize()


# --- PointSupportLine

def test_point_support_on_beam_pieces(beam):
    assert fo.PointSupportLine(1, "S", beam)._serialize() == {
        "PointSupportLine": {"object_id": 1, "name": "S", "beam": 5}}
    support = fo.PointSupportLine(1, "S", beam, z=PF.RIGID, stiffness_rx=0.0, rx=PF.FLEXIBLE, default_size=0.3,
                                  c_sys=fo.PointSupportLine.CSys.LOCAL, c_def=fo.PointSupportLine.CDef.RELATIVE,
                                  position_x=1.5, origin=fo.PointSupportLine.Origin.FROM_END, repeat=2.5, delta_x=0.1)
    assert list(support._serialize()["PointSupportLine"].items()) == [
        ("object_id", 1), ("name", "S"), ("beam", 5), ("freedom", [None, None, 1, 2, None, None]),
        ("stiffness", [None, None, None, 0.0, None, None]), ("default_size", 0.3), ("c_sys", 1), ("c_def", 1),
        ("position_x", 1.5), ("origin", 1), ("repeat", 2.5), ("delta_x", 0.1)]
    stiff = fo.PointSupportLine(1, "S", beam, stiffness_y=2, repeat=1, delta_x=3)._serialize()["PointSupportLine"]
    assert "freedom" not in stiff and stiff["stiffness"][1] == 2 and stiff["repeat"] == 1


@pytest.mark.parametrize("keywords, text", [
    ({"x": PF.FLEXIBLE, "ry": PF.FLEXIBLE}, "stiffness_x must be defined when x = Freedom.FLEXIBLE"),
    ({"rz": PF.FLEXIBLE}, "stiffness_rz must be defined when rz = Freedom.FLEXIBLE"),
    ({"repeat": 0}, "repeat must be higher than 0"),
    ({"repeat": -2, "delta_x": 1.0}, "repeat must be higher than 0"),
    ({"repeat": 3}, "delta_x must be defined when repeat is higher than 1"),
    ({"repeat": 2.5}, "delta_x must be defined when repeat is higher than 1"),
])
def test_point_support_on_beam_refusals(beam, keywords, text):
    with pytest.raises(ValueError) as raised:
        fo.PointSupportLine(1, "S", beam, **keywords)
    assert str(raised.value) == text


def test_point_support_on_beam_checks_members_not_values(beam):
    bare_integer = fo.PointSupportLine(1, "S", beam, x=2)
    with pytest.raises(AttributeError):
        bare_integer._serialize()
    assert fo.PointSupportLine(1, "S", beam, x=fo.LineSupport.Freedom.FLEXIBLE)._serialize()[
        "PointSupportLine"]["freedom"][0] == 2
    with pytest.raises(TypeError):
        fo.PointSupportLine(1, "S", beam, repeat="3")


def test_line_support_base_runs_through_a_subclass(beam):
    class Own(fo.LineSupport):
        def __init__(self, **keywords):
            super().__init__(1, "own", **keywords)

    own = Own(rz=LF.FLEXIBLE, stiffness_rz=1.5, c_def=fo.LineSupport.CDef.ABSOLUTE, position_x2=2.0,
              origin=fo.LineSupport.Origin.FROM_END)
    assert own.freedom[5] is LF.FLEXIBLE and own.stiffness[5] == 1.5 and own.position_x2 == 2.0
    assert (own.c_def, own.position_x1, own.origin) == (fo.LineSupport.CDef.ABSOLUTE, None,
                                                        fo.LineSupport.Origin.FROM_END)
    with pytest.raises(ValueError, match="function_rx must be defined when rx = Freedom.NONLINEAR"):
        Own(rx=LF.NONLINEAR, stiffness_rx=1.0)
