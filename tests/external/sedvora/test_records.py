"""The settlement module's declarations and building blocks: enumerations, identification, drainage schedules and
vertical-drain options, materials, plane geometry, layers, verticals and loads."""
import re
import sys
from datetime import datetime

import pytest

from tessam.core import Color
from tessam.errors import ModelError
from tessam.external import sedvora as s


def test_the_module_defines_its_names_in_order():
    names = [n for n in vars(s) if n in {
        "SedvoraAnalysis", "CalculationModel", "ConsolidationModel", "DrainType", "DrainGrid", "DrainageSimpleMode",
        "Metadata", "_Material", "_Point", "_Curve", "_CurveList", "_PlLine", "_Boundary", "_Layer", "_Vertical",
        "VerticalDrain", "_Geometry1D", "_Load", "_NonUniformLoad", "_OtherLoad", "_UniformLoad", "_Model",
        "Model1D", "Model2D", "OutputFileParser"}]
    assert names[:5] == ["SedvoraAnalysis", "CalculationModel", "ConsolidationModel", "DrainType", "DrainGrid"]
    assert names[-4:] == ["_Model", "Model1D", "Model2D", "OutputFileParser"] and len(names) == 25
    assert [(m.name, m.value) for m in s.DrainGrid] == [("TRIANGULAR", 0), ("RECTANGULAR", 1), ("UNDETERMINED", 2)]
    assert s.CalculationModel.ISOTACHE.value == 2 and s.ConsolidationModel.TERZAGHI.value == 1
    assert (s.Model2D._SOIL_VERSION, s.Model1D._GEOMETRY_VERSION, s.Model2D._SEDVORA_VERSION) == (1005, 1000, 1007)
    for abstract in (s._Model, s._Load, s._OtherLoad):
        with pytest.raises(TypeError, match="abstract"):
            abstract(s.CalculationModel.ISOTACHE, s.ConsolidationModel.DARCY) if abstract is s._Model else abstract()


@pytest.mark.parametrize("cls, keyword", [(s.Model1D, k) for k in (
    "limits", "profile_time", "stress_distribution_loads", "reliability_analysis", "fit_for_settlement_plate",
    "horizontal_displacements")] + [(s.Model2D, k) for k in (
        "reliability_analysis", "fit_for_settlement_plate", "horizontal_displacements")])
def test_models_refuse_options_they_do_not_offer(cls, keyword):
    arguments = [s.CalculationModel.ISOTACHE, s.ConsolidationModel.DARCY] + ([[(0, 0), (100, 0)]] if cls is s.Model2D
                                                                              else [])
    with pytest.raises(TypeError, match=f"unexpected keyword argument '{keyword}'"):
        cls(*arguments, **{keyword: False})


def test_metadata():
    assert s.Metadata()._serialize() == {"date": "01/01/1900", "time": "00:00:00", "file_name": "-", "company": "-",
                                         "created_by": "-", "title_1": "-", "title_2": "-", "title_3": "-"}
    dated = s.Metadata(write_date=True)._serialize()
    assert dated["date"] == datetime.now().strftime("%d/%m/%Y") and dated["time"] == "00:00:00"
    assert re.fullmatch(r"\d\d:\d\d:\d\d", s.Metadata(write_time=True)._serialize()["time"])
    s.Metadata(title_3="x" * 50)
    with pytest.raises(ModelError, match="^Max amount of character of identification title is 50: 51 present.$"):
        s.Metadata(title_2="x" * 51)
    with pytest.raises(TypeError, match=r"^Argument 'company' has incorrect type \(expected str, got int\)$"):
        s.Metadata(company=1)
    with pytest.raises(TypeError):
        s.Metadata(title_1=None)


def test_drainage_simple_mode_converts_and_does_not_check():
    mode = s.DrainageSimpleMode(0, 10, 5, 2)
    assert [type(v) for v in vars(mode).values()] == [float] * 4 and mode.end_time == 10.0
    s.DrainageSimpleMode(10, 1, -5, 1e9)
    with pytest.raises(TypeError):
        s.DrainageSimpleMode("0", 1, 1, 1)


STRIP, COLUMN, SAND_WALL = s.DrainType.STRIP, s.DrainType.COLUMN, s.DrainType.SAND_WALL


def drain(drain_type=COLUMN, schedule=None, **options):
    values = dict(grid=s.DrainGrid.TRIANGULAR, start_of_drainage=0.0, phreatic_level_in_drain=0.0,
                  thickness=0.003, position_drain=1.0)
    values.update(options)
    return s.VerticalDrain(drain_type, 0, 100, -5, 1, 0.1, schedule=schedule, **values)


@pytest.mark.parametrize("drain_type, schedule, options, text", [
    (STRIP, None, {"thickness": 0}, "'thickness' must be set for vertical drain of type 'DrainType.STRIP'"),
    (STRIP, None, {"thickness": 1001}, r"'thickness' must be between 0.001 and 1000 \(1001\)"),
    (SAND_WALL, [(1, 2, 3)], {"position_drain": None},
     "'position_drain' must be set for vertical drain of type 'DrainType.SAND_WALL' with schedule"),
    (COLUMN, None, {"grid": None}, "'grid' must be set for vertical drain of type 'DrainType.COLUMN'"),
    (COLUMN, None, {"start_of_drainage": None}, "'start_of_drainage' and 'phreatic_level_in_drain' must be set if "
     r"drainage schedule is not of type 'List' \(detailed input\)"),
    (COLUMN, None, {"start_of_drainage": 100001}, r"'start_of_drainage' must be between 0 and 100000 \(100001\)"),
    (COLUMN, s.DrainageSimpleMode(-1, 0, 0, 0), {}, r"'schedule.begin_time' must be between 0 and 100000 \(-1.0\)"),
    (COLUMN, s.DrainageSimpleMode(0, 0, 1e6, 0), {}, r"'schedule.underpressure' must be between 0 and 100000 \(1000000.0\)"),
    (SAND_WALL, s.DrainageSimpleMode(0, 0, 0, 10001), {},
     r"'schedule.dewatering_head_or_pressure' must be between -10000 and 10000 \(10001.0\)"),
    (COLUMN, [(100000, 100000, 100000)], {}, None),
    (SAND_WALL, [(100000, 100000, 100000)], {}, r"Third entry \(tube pressure\) of all entries in 'schedule' must "
     "be between -10000 and 10000"),
    (COLUMN, [(-1, 200000, 0)], {}, r"First entry \(time\) of all entries in 'schedule' must be between 0 and 100000"),
    (COLUMN, [(10, 5, 0), (20, -1, 0)], {}, r"Second entry \(underpressure\) of all entries in 'schedule' must be "
     "between 0 and 100000"),
    (COLUMN, [(10, 5, -100000.5)], {}, r"Third entry \(water head\) of all entries in 'schedule' must be between "
     "-100000 and 100000"),
    (COLUMN, [(float("nan"), 5, 0)], {}, r"First entry \(time\)"),
    (COLUMN, [], {"start_of_drainage": None, "phreatic_level_in_drain": None}, None),
])
def test_vertical_drain_checks(drain_type, schedule, options, text):
    if text is None:
        drain(drain_type, schedule, **options)
        return
    with pytest.raises(ModelError, match=f"^{text}"):
        drain(drain_type, schedule, **options)


def test_vertical_drain_spacing_and_size():
    with pytest.raises(ModelError, match=r"^'center_to_center' must be between 0.001 and 1000 \(0.0\)$"):
        s.VerticalDrain(COLUMN, 0, 100, -5, 0, 0.1, grid=s.DrainGrid.TRIANGULAR, schedule=[])
    with pytest.raises(ModelError, match=r"^'width_diameter' must be between 0.001 and 1000 \(1001.0\)$"):
        s.VerticalDrain(COLUMN, 0, 100, -5, 1, 1001, grid=s.DrainGrid.TRIANGULAR, schedule=[])
    with pytest.raises(TypeError):
        s.VerticalDrain(COLUMN, 0, 100, -5, "wide", 0.1)


def test_vertical_drain_pieces():
    assert s._Model._DEFAULT_VERTICAL_DRAIN._serialize() == {
        "type": 0, "range_from": 0.0, "range_to": 100.0, "bottom_position": 0.0, "center_to_center": 1.0,
        "width_diameter": 0.1, "thickness": 0.003, "position_drain": 0.0, "grid": 0, "schedule_type": 0,
        "start_of_drainage": 0.0, "phreatic_level": 0.0, "begin_time": 0.0, "end_time": 0.0, "underpressure": 0.0,
        "dewatering_head_or_pressure": 0.0, "detailed_schedule": [(0.0, 40.0, 0.0)]}
    simple = drain(schedule=s.DrainageSimpleMode(1, 2, 3, 4), position_drain=3)._serialize()
    assert (simple["schedule_type"], simple["begin_time"], simple["dewatering_head_or_pressure"]) == (1, 1.0, 4.0)
    assert drain(position_drain=3).position_drain == 3 and drain(position_drain=None).position_drain is None
    entries = [(0.0, 40.0, 0.0), (30, 20, 5)]
    listed = drain(schedule=entries)._serialize()
    assert listed["schedule_type"] == 2 and listed["detailed_schedule"] is entries
    # A tuple of entries is checked and written as the same entries in a list.
    with pytest.raises(ModelError, match="First entry"):
        drain(schedule=((-1, 0, 0),))
    as_tuple = drain(schedule=tuple(entries), start_of_drainage=None)._serialize()
    assert as_tuple["schedule_type"] == 2 and as_tuple["detailed_schedule"] == entries


def test_materials():
    red = Color(255, 0, 0)
    material = s._Material(18, 20.5, red, cv=3, pop_=1)
    assert (material.gam_dry, material.gam_wet, material.color) == (18.0, 20.5, red)
    assert material._serialize("Sand") == {"name": "Sand", "color": red.zodozadi, "gam_dry": 18.0, "gam_wet": 20.5,
                                           "cv": 3, "pop_": 1}
    # A further parameter named as one of the four entries replaces that entry in its place.
    entry = s._Material(1, 2, red, name="x", cv=1)._serialize(None)
    assert list(entry) == ["name", "color", "gam_dry", "gam_wet", "cv"] and entry["name"] == "x"
    with pytest.raises(TypeError):
        material._serialize(1)
    default = s._Model._DEFAULT_MATERIALS
    assert list(default)[3] == "Loose Sand" and default["Loose Sand"][2].zodozadi == 42495
    assert default["Undetermined"][:2] == (0.01, 0.02)


def test_points_and_curves():
    p, q = s._Point(1, 2), s._Point(0.1 + 0.2, 0)
    assert (p.x, p.y, repr(p)) == (1.0, 2.0, "_Point(1.0, 2.0)")
    assert q != s._Point(0.3, 0) and p != (1.0, 2.0)
    zero, minus = s._Point(0.0, 0.0), s._Point(-0.0, 0.0)
    assert zero == minus and hash(zero) == hash(minus) and repr(minus) == "_Point(-0.0, 0.0)"
    with pytest.raises(AttributeError):
        p.x = 3
    a, b = s._Point(10, -3), s._Point(0, -1)
    assert s._Curve(a, b) == s._Curve(b, a) and s._Curve(a, b).p1 is b
    assert repr(s._Curve(a, b)) == "_Curve(_Point(0.0, -1.0), _Point(10.0, -3.0))"
    up, down = s._Point(5, 0), s._Point(5, -2)
    assert s._Curve(up, down) != s._Curve(down, up) and s._Curve(down, up).p1 is down
    with pytest.raises(ModelError, match="^Curve cannot consist of duplicate points$"):
        s._Curve(s._Point(1, 1), s._Point(1.0, 1.0))


def chain(*points):
    pts = [s._Point(*xy) for xy in points]
    return [s._Curve(pts[i], pts[i + 1]) for i in range(len(pts) - 1)]


def test_curve_lists():
    step = s._Boundary(chain((0, 0), (5, 0), (5, -2), (10, -2)))
    assert [(p.x, p.y) for p in step.points] == [(0, 0), (5, 0), (5, -2), (10, -2)]
    assert (step.area_above_horizontal(), step.area_above_horizontal(y=-2)) == (-10.0, 10.0)
    assert s._PlLine(chain((0, -2), (5, -2), (5, 0), (10, 0))).area_above_horizontal() == -10.0
    single = s._CurveList(chain((10, -3), (0, -1)))
    assert single.area_above_horizontal() == -20.0 and [p.x for p in single.points] == [0.0, 10.0]
    empty = s._CurveList([])
    assert (empty.area_above_horizontal(), empty.curves, empty == s._Boundary([])) == (0.0, [], True)
    with pytest.raises(IndexError):
        empty.points
    curves = chain((0, 0), (10, 1))
    line, boundary = s._PlLine(curves), s._Boundary(list(curves))
    assert line == boundary and hash(line) == hash(boundary) and line != curves
    line.curves.append(curves[0])
    assert len(line.curves) == 1
    if sys.flags.optimize == 0:
        with pytest.raises(AssertionError, match="^Curves must be connected$"):
            s._Boundary(chain((0, 0), (5, 0)) + chain((6, 0), (10, 0)))


def test_layers_and_verticals():
    bottom, top = s._Boundary(chain((0, 0), (10, 0))), s._Boundary(chain((0, 1), (10, 1)))
    layer = s._Layer(top, bottom, "Sand", 0, 99)
    assert (layer.boundary_top, layer.boundary_bottom, layer.material, layer.pl_line_top, layer.pl_line_bottom) == (
        top, bottom, "Sand", 0, 99) and layer.boundary_top is top
    assert s._Layer(top, bottom, None, 7, "x").material is None
    with pytest.raises(TypeError, match=r"^Argument 'material' has incorrect type \(expected str, got int\)$"):
        s._Layer(top, bottom, 5, 0, 0)
    assert s._Vertical(3)._serialize() == {"x": 3.0} and s._Vertical(3) != s._Vertical(3)
    with pytest.raises(TypeError):
        s._Vertical("3")


def test_loads():
    load = s._NonUniformLoad("fill", [(0.0, 0.0), (5.0, 1.0), (5.0, 2.0), (10.0, 0.0)], 3, 3, 18)
    assert load._serialize("fill") == {"name": "fill", "points": load.points, "time": 3, "end_time": 3,
                                       "gamma_dry": 18.0, "gamma_wet": 10.0, "temporary": False}
    assert load._serialize("fill")["points"] is load.points
    s._NonUniformLoad("a", [])
    s._NonUniformLoad("a", [(1, 1)], time=-1)
    with pytest.raises(ModelError, match=r"^time \(10\) cannot exceed end_time \(0\).$"):
        s._NonUniformLoad("a", [(0, 0), (5, 1), (4, 1)], 10)
    with pytest.raises(ModelError, match=r"^Points not monotonic ascending for x-coordinate: \[\(0, 0\), \(5, 1\), \(4, 1\)\]$"):
        s._NonUniformLoad("a", [(0, 0), (5, 1), (4, 1)])
    with pytest.raises(ValueError):
        s._NonUniformLoad("a", [(0, 0), (5, 1, 2)])
    uniform = s._UniformLoad(0, 18, 2, 0.5)
    assert list(uniform._serialize("L1").items()) == [("name", "L1"), ("type", 3), ("time", 0), ("unit_weight", 18.0),
                                                      ("height", 2.0), ("y_application", 0.5)]
