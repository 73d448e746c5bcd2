import pytest

from tessam.external.framix import object as fo
from .conftest import Referenced

FL = fo.FreeLoad
FS = fo.FreeSurfaceLoad
LF = fo.LineForceSurface
POLYGON = [(0, 0), (1, 0), (1, 1)]


@pytest.fixture
def case():
    return Referenced(7)


@pytest.fixture
def beam(nodes, section):
    return fo.Beam(5, "B", nodes[0], nodes[1], section)


@pytest.fixture
def plane(material, nodes):
    return fo.Plane(2, "P", 0.2, material, corner_nodes=nodes)


@pytest.fixture
def circular(material, nodes):
    return fo.Plane(3, "C", 0.2, material, center_node=nodes[0], vertex_node=nodes[1], axis=(0, 0, 1))


# --- Free loads

def test_free_line_and_point_loads(case):
    line = fo.FreeLineLoad(1, "F", case, [0, 0], (1, 0), FL.Direction.Z, 1, 2)
    assert line.load_case is case and line.magnitude_1 == 1.0 and type(line.magnitude_2) is float
    piece = line._serialize()
    assert list(piece["FreeLineLoad"].items()) == [
        ("object_id", 1), ("name", "F"), ("point_1", [0, 0]), ("point_2", (1, 0)), ("load_case", 7),
        ("direction", 2), ("distribution", 1), ("magnitude_1", 1.0), ("magnitude_2", 2.0), ("select", 0),
        ("location", 0), ("load_type", 0), ("validity", 0), ("c_sys", 0)]
    piece["FreeLineLoad"]["point_1"].append(5)
    assert line.point_1 == [0, 0]
    without = fo.FreeLineLoad(1, "F", case, (0, 0), (0, 0), FL.Direction.X, 1, 1, validity=None, load_type=None,
                              system=None)._serialize()["FreeLineLoad"]
    assert list(without)[-1] == "location"
    point = fo.FreePointLoad(1, "F", case, FL.Direction.Y, 3, (0.5, 0.5), system=FL.CSys.LOAD_LCS)
    assert list(point._serialize()["FreePointLoad"].items()) == [
        ("object_id", 1), ("name", "F"), ("load_case", 7), ("direction", 1), ("select", 0), ("magnitude", 3.0),
        ("position", (0.5, 0.5)), ("load_type", 0), ("validity", 0), ("c_sys", 2)]
    with pytest.raises(TypeError, match="must be real number, not str"):
        fo.FreePointLoad(1, "F", case, FL.Direction.Y, "3", (0, 0))
    with pytest.raises(TypeError, match="Can't instantiate abstract class FreeLoad"):
        fo.FreeLoad(1, "F", case, FL.Direction.Y, FL.Select.AUTO)


def test_free_surface_load_pieces(case, plane):
    points = list(POLYGON)
    load = FS(1, "F", case, FL.Direction.Z, 1, 2, 3, points)
    assert load.distribution is FS.Distribution.POINTS and load._select is FL.Select.AUTO
    assert load._serialize() == {"FreeSurfaceLoad": {"object_id": 1, "name": "F", "load_case": 7, "direction": 2,
                                                     "q1": 1.0, "points": POLYGON, "q2": 2, "q3": 3}}
    read = load.points
    read.clear()
    load._serialize()["FreeSurfaceLoad"]["points"].clear()
    assert load.points == POLYGON and load.selection == []
    every = FS(1, "F", case, FL.Direction.Z, 1, 0, None, points, FS.Distribution.DIR_X, FL.Type.FORCE,
               FL.Validity.POS_Z, FL.CSys.MEMBER_LCS, FL.Location.PROJECTION, (plane, plane))
    assert every._select is FL.Select.SELECT and every.selection == [plane, plane]
    assert list(every._serialize()["FreeSurfaceLoad"].items()) == [
        ("object_id", 1), ("name", "F"), ("load_case", 7), ("direction", 2), ("q1", 1.0), ("points", POLYGON),
        ("q2", 0), ("load_type", 0), ("distribution", 1), ("validity", 2), ("selection", [2, 2]), ("c_sys", 1),
        ("location", 1)]
    uniform = FS(1, "F", case, FL.Direction.Z, 1, points=points, distribution=FS.Distribution.UNIFORM, selection=[])
    assert uniform._select is FL.Select.AUTO
    assert list(uniform._serialize()["FreeSurfaceLoad"])[-1] == "distribution"


@pytest.mark.parametrize("keywords, text", [
    ({}, "Polygon must have at least 3 points"),
    ({"points": []}, "Polygon must have at least 3 points"),
    ({"points": POLYGON[:2], "q2": 1, "q3": 1}, "Polygon must have at least 3 points"),
    ({"points": POLYGON}, "q2 should be defined with distribution = Distribution.POINTS."),
    ({"points": POLYGON, "q2": 1}, "q3 should be defined with distribution = Distribution.POINTS."),
    ({"points": POLYGON, "distribution": FS.Distribution.DIR_Y}, "q2 should be defined with distribution = "
                                                                  "Distribution.DIR_Y."),
])
def test_free_surface_load_refusals(case, keywords, text):
    with pytest.raises(ValueError) as raised:
        FS(1, "F", case, FL.Direction.Z, 1, **keywords)
    assert str(raised.value) == text


def test_free_surface_load_needs_only_what_its_distribution_uses(case):
    assert FS(1, "F", case, FL.Direction.Z, 1, 2, points=POLYGON, distribution=FS.Distribution.DIR_X).q3 is None


# --- Loads on beams

def test_line_load(case, beam):
    L = fo.LineLoad
    load = L(1, "L", case, beam, L.Type.SELF_WEIGHT, L.Distribution.UNIFORM, 1, 2, L.Direction.Z, L.CSys.LOCAL, 0, 1,
             L.CDef.RELATIVE, L.Origin.FROM_END, 0, -1)
    assert load.beam is beam and load.load_case is case
    assert list(load._serialize()["LineLoad"].items()) == [
        ("object_id", 1), ("name", "L"), ("beam", 5), ("load_type", 1), ("load_case", 7), ("direction", 2),
        ("distribution", 0), ("load_start", 1.0), ("load_end", 2.0), ("c_sys", 1), ("position_start", 0.0),
        ("position_end", 1.0), ("c_def", 1), ("origin", 1), ("ey", 0.0), ("ez", -1.0)]
    with pytest.raises(TypeError, match="must be real number, not NoneType"):
        L(1, "L", case, beam, L.Type.FORCE, L.Distribution.UNIFORM, 1, 2, L.Direction.Z, L.CSys.LOCAL, 0, 1,
          L.CDef.RELATIVE, L.Origin.FROM_END, None, 0)
    unset = L(1, "L", case, beam, L.Type.FORCE, L.Distribution.UNIFORM, 1, 2, L.Direction.Z, None, 0, 1,
              L.CDef.RELATIVE, L.Origin.FROM_END, 0, 0)
    with pytest.raises(AttributeError):
        unset._serialize()


def test_point_load(case, beam):
    P = fo.PointLoad
    bare = P(1, "P", case, beam, P.Direction.Y, P.Type.FORCE, 5)
    assert list(bare._serialize()["PointLoad"].items()) == [
        ("object_id", 1), ("name", "P"), ("beam", 5), ("load_case", 7), ("direction", 1), ("load_type", 0),
        ("load_value", 5.0)]
    angle = [0, 90, 0]
    full = P(1, "P", case, beam, P.Direction.Y, P.Type.FORCE, 5, P.CSys.GLOBAL, P.CDef.ABSOLUTE, 2, P.Origin.FROM_END,
             3, 0, 0.1, angle=angle)
    piece = full._serialize()
    assert list(piece["PointLoad"].items())[7:] == [
        ("c_sys", 0), ("c_def", 0), ("position_x", 2), ("origin", 1), ("repeat", 3), ("ey", 0), ("ez", 0.1),
        ("angle", angle)]
    piece["PointLoad"]["angle"].clear()
    assert full.angle == [0, 90, 0] and full.beam is beam and full.load_case is case
    full.load_value = 7
    assert full._serialize()["PointLoad"]["load_value"] == 7


def test_line_moment_on_beam(case, beam):
    M = fo.LineMomentOnBeam
    assert M(1, "M", beam, case, 3)._serialize() == {
        "LineMomentOnBeam": {"object_id": 1, "name": "M", "beam": 5, "load_case": 7, "m1": 3.0}}
    full = M(1, "M", beam, case, 3, 0.0, M.Direction.X, M.CDef.ABSOLUTE, 0, 2, M.Origin.FROM_START)
    assert list(full._serialize()["LineMomentOnBeam"].items())[5:] == [
        ("m2", 0.0), ("direction", 0), ("c_def", 0), ("position_x1", 0), ("position_x2", 2), ("origin", 0)]
    with pytest.raises(ValueError) as raised:
        M(1, "M", beam, case, 3, c_def=M.CDef.ABSOLUTE, position_x1=0.5)
    assert str(raised.value) == "position_x1 and position_x2 must be set if c_def = CDef.ABSOLUTE"
    other = M(1, "M", beam, case, 3, c_def=fo.LineLoad.CDef.ABSOLUTE)
    assert other._serialize()["LineMomentOnBeam"]["c_def"] == 0
    assert M(1, "M", beam, case, 3, c_def=M.CDef.RELATIVE)._serialize()["LineMomentOnBeam"]["c_def"] == 1


def test_thermal_load(case, beam):
    T = fo.ThermalLoad
    load = T(1, "T", case, beam, T.Distribution.CONSTANT, 5, 1, 2, 3, 4, 1, 0, T.CDef.ABSOLUTE, T.Origin.FROM_END)
    assert load.beam is beam and load.load_case is case
    assert list(load._serialize()["ThermalLoad"].items()) == [
        ("object_id", 1), ("name", "T"), ("beam", 5), ("load_case", 7), ("distribution", 0), ("delta", 5.0),
        ("left_delta", 1.0), ("right_delta", 2.0), ("top_delta", 3.0), ("bottom_delta", 4.0), ("c_def", 0),
        ("position_start", 1.0), ("position_end", 0.0), ("origin", 1)]
    with pytest.raises(TypeError, match="must be real number, not NoneType"):
        T(1, "T", case, beam, T.Distribution.LINEAR, None, 1, 2, 3, 4, 1, 0, T.CDef.ABSOLUTE, T.Origin.FROM_END)


# --- Node and surface loads

def test_node_loads(case, nodes):
    N = fo.PointLoadNode
    bare = N(1, None, nodes[0], case, 5)
    assert bare.node is nodes[0] and bare.load_case is case
    assert bare._serialize() == {"PointLoadNode": {"object_id": 1, "name": None, "node": 1, "load_case": 7,
                                                   "load": 5.0}}
    angled = N(1, "N", nodes[0], case, 5, angle=(0, 0, 45))._serialize()["PointLoadNode"]
    assert list(angled.items())[-1] == ("angle", (0, 0, 45)) and "direction" not in angled
    full = N(1, "N", nodes[0], case, 5, N.Direction.Z, N.CSys.LOCAL)
    assert list(full._serialize()["PointLoadNode"].items())[-2:] == [("direction", 2), ("c_sys", 1)]
    full.direction = None
    assert "direction" not in full._serialize()["PointLoadNode"]
    with pytest.raises(TypeError, match="must be real number, not str"):
        N(1, "N", nodes[0], case, "5")
    M = fo.PointMomentNode
    moment = M(1, "M", nodes[1], case, 2, fo.PointLoadNode.Direction.Y, M.CSys.GLOBAL)
    assert list(moment._serialize()["PointMomentNode"].items()) == [
        ("object_id", 1), ("name", "M"), ("node", 2), ("load_case", 7), ("load", 2.0), ("direction", 1),
        ("c_sys", 0)]
    with pytest.raises(AttributeError):
        M(1, "M", nodes[1], case, 2, None, M.CSys.GLOBAL)._serialize()


def test_surface_loads(case, plane):
    S = fo.SurfaceLoad
    load = S(1, "S", location=S.Location.PROJECTION, c_sys=S.CSys.LOCAL, load_value=2, load_type=S.Type.FORCE,
             direction=S.Direction.Z, plane=plane, load_case=case)
    assert load.plane is plane and load.load_case is case
    assert list(load._serialize()["SurfaceLoad"].items()) == [
        ("object_id", 1), ("name", "S"), ("plane", 2), ("load_case", 7), ("direction", 2), ("load_type", 0),
        ("load_value", 2.0), ("c_sys", 1), ("location", 1)]
    T = fo.ThermalSurfaceLoad
    constant = T(1, "T", case, plane, 0.0)
    assert constant._distribution is T.Distribution.CONSTANT
    assert constant._serialize() == {"ThermalSurfaceLoad": {"object_id": 1, "name": "T", "plane": 2, "load_case": 7,
                                                            "delta": 0.0, "top_delta": None, "bottom_delta": None}}
    linear = T(1, "T", case, plane, top_delta=10, bottom_delta="5")
    assert linear._distribution is T.Distribution.LINEAR
    assert list(linear._serialize()["ThermalSurfaceLoad"].values())[-3:] == [None, 10, "5"]
    for keywords in ({"top_delta": 10}, {"bottom_delta": 10}, {}):
        with pytest.raises(ValueError) as raised:
            T(1, "T", case, plane, **keywords)
        assert str(raised.value) == "top_delta and bottom_delta must be defined if delta = None"
    constant.delta = None
    assert constant._serialize()["ThermalSurfaceLoad"]["delta"] is None


# --- Loads on plane edges

def test_line_force_on_plane_edge(case, plane, nodes):
    bare = LF(1, "F", (plane, 2), case, 1000)
    assert bare._serialize() == {"LineForceSurface": {"object_id": 1, "name": "F", "edge": [2, 2], "load_case": 7,
                                                      "p1": 1000.0}}
    assert (bare.plane, bare.load_case, bare.position_x1, bare.position_x2) == (plane, case, None, None)
    assert (bare.c_sys, bare.location, bare.c_def, bare.origin) == (
        LF.CSys.LOCAL, LF.Location.LENGTH, LF.CDef.RELATIVE, LF.Origin.FROM_START)
    assert bare.distribution is LF.Distribution.UNIFORM
    bare.p2 = 0.0
    assert bare.distribution is LF.Distribution.TRAPEZOIDAL
    full = LF(1, "F", fo.InternalEdge(6, "E", plane, nodes[0], nodes[2]), case, 1, 2, LF.Direction.X,
              LF.Location.PROJECTION, LF.CSys.GLOBAL, LF.CDef.ABSOLUTE, 0, 1.5, LF.Origin.FROM_END)
    assert full.plane is plane and full.c_sys is LF.CSys.GLOBAL and full.position_x2 == 1.5
    assert list(full._serialize()["LineForceSurface"].items()) == [
        ("object_id", 1), ("name", "F"), ("edge", 6), ("load_case", 7), ("p1", 1.0), ("p2", 2), ("direction", 0),
        ("c_sys", 0), ("location", 1), ("c_def", 0), ("position_x1", 0), ("position_x2", 1.5), ("origin", 1)]
    projected = LF(1, "F", (plane, 1), case, 1, location=LF.Location.PROJECTION)
    assert projected.c_sys is LF.CSys.LOCAL and "c_sys" not in projected._serialize()["LineForceSurface"]
    assert LF(1, "F", (plane, 1), case, 1, c_sys=LF.CSys.LOCAL, location=LF.Location.LENGTH).c_sys is LF.CSys.LOCAL


@pytest.mark.parametrize("number, keywords, text", [
    (5, {}, "edge must be between 1 and number of edges on plane (4)."),
    (0, {"c_def": LF.CDef.ABSOLUTE}, "edge must be between 1 and number of edges on plane (4)."),
    (1, {"c_def": LF.CDef.ABSOLUTE, "position_x1": 0.5, "c_sys": LF.CSys.LOCAL},
     "position_x1 and position_x2 must be set if c_def = CDef.ABSOLUTE"),
    (1, {"c_sys": LF.CSys.LOCAL}, "location must be Location.LENGTH with c_sys = CSys.LOCAL."),
    (1, {"c_sys": LF.CSys.LOCAL, "location": LF.Location.PROJECTION},
     "location must be Location.LENGTH with c_sys = CSys.LOCAL."),
])
def test_line_force_refusals(case, plane, number, keywords, text):
    with pytest.raises(ValueError) as raised:
        LF(1, "F", (plane, number), case, 1, **keywords)
    assert str(raised.value) == text


def test_edges_of_a_circular_plane(case, circular):
    assert LF(1, "F", (circular, 7), case, 1)._serialize()["LineForceSurface"]["edge"] == [3, 7]
    with pytest.raises(IndexError):
        LF(1, "F", (circular,), case, 1)._serialize()
    with pytest.raises(ValueError) as raised:
        fo.LineMomentOnPlane(1, "M", (circular, 1), case, 1)
    assert str(raised.value) == "edge must be between 1 and number of edges on plane (0)."


def test_line_moment_on_plane_edge(case, plane):
    M = fo.LineMomentOnPlane
    moment = M(1, "M", (plane, 2.5), case, 3, None, M.Direction.Z, M.CDef.ABSOLUTE, 0, 1, M.Origin.FROM_END)
    assert moment.plane is plane
    assert list(moment._serialize()["LineMomentOnPlane"].items()) == [
        ("object_id", 1), ("name", "M"), ("edge", [2, 2.5]), ("load_case", 7), ("m1", 3.0), ("direction", 2),
        ("c_def", 0), ("position_x1", 0), ("position_x2", 1), ("origin", 1)]
    for edge in ((plane, 0), (plane, 5)):
        with pytest.raises(ValueError, match=r"\(4\)\.$"):
            M(1, "M", edge, case, 3, c_def=M.CDef.ABSOLUTE)
    with pytest.raises(ValueError, match="position_x1 and position_x2 must be set if c_def = CDef.ABSOLUTE"):
        M(1, "M", (plane, 1), case, 3, c_def=M.CDef.ABSOLUTE, position_x2=1)
    listed = M(1, "M", [plane, 9], case, 3)
    with pytest.raises(AttributeError):
        listed.plane
