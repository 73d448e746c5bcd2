"""Settlement models: options, materials, loads, calculation times, geometry, validation, the model document and
the input file from the local platform's template-filling service."""
import json
import pickle
from copy import deepcopy
from io import BytesIO

import pytest

from tessam.core import Color, File
from tessam.errors import ModelError
from tessam.external import sedvora as s
from local_platform.settlement_templates import recorded_input_file

KOPPEJAN, TERZAGHI = s.CalculationModel.NEN_KOPPEJAN, s.ConsolidationModel.TERZAGHI
DEFAULT_SOILS = ["Dense Sand", "Gravel", "Loam", "Loose Sand", "Medium Clay", "Muck", "Peat", "Sand", "Soft Clay",
                 "Stiff Clay", "Undetermined"]
BASE_KEYS = ["calculation_model", "consolidation_model", "strain_type", "maintain_profile", "profile_time",
             "profile_unit_weight_above_phreatic_level", "profile_unit_weight_below_phreatic_level",
             "end_of_settlement_calculation", "verticals_discretization", "verticals_z_coordinate",
             "stress_distribution_loads", "has_vertical_drains", "soils", "verticals", "non_uniform_loads",
             "other_loads", "residual_times", "vertical_drain"]
IDENTIFICATION = ["date", "time", "file_name", "company", "created_by", "title_1", "title_2", "title_3"]


def model_1d(**options):
    return s.Model1D(KOPPEJAN, TERZAGHI, **options)


def model_2d(bottom=((0.0, 0.0), (100.0, 0.0)), **options):
    return s.Model2D(KOPPEJAN, TERZAGHI, list(bottom), **options)


def flat(model, y):
    return [model.create_point(0.0, y), model.create_point(100.0, y)]


def test_a_one_dimensional_model_end_to_end(templates):
    model = model_1d(end_of_settlement_calculation=2000)
    model.create_material("my_mat", 21, 19.0, color=Color(0, 0, 0), cv=20, drained=True, pop=5.0)
    model.update_geometry(-1, [(1.0, "Loam"), (0.0, "my_mat")], phreatic_level=-3.0)
    model.create_uniform_load("my_load", 0, 18, 2, 0.5)
    model.set_calculation_times(10, 1, 100)
    input_file = model.generate_input_file(s.Metadata(title_1="Quay"), dissipation_calculation=model.verticals[0])

    [request] = templates.requests
    document = request["input"]
    assert list(request) == ["input"]
    assert list(document) == BASE_KEYS + ["model_type", "geometry"] + IDENTIFICATION + ["dissipation_calculation"]
    assert input_file.read() == recorded_input_file(request).encode() and isinstance(input_file, BytesIO)
    expected = {
        "calculation_model": 0, "consolidation_model": 1, "strain_type": "Linear", "maintain_profile": False,
        "profile_time": 0, "profile_unit_weight_above_phreatic_level": 10.0,
        "profile_unit_weight_below_phreatic_level": 10.0, "end_of_settlement_calculation": 2000,
        "verticals_discretization": 100, "verticals_z_coordinate": 0.0, "stress_distribution_loads": False,
        "has_vertical_drains": False, "verticals": [{"x": 0.0}], "non_uniform_loads": [],
        "other_loads": [{"name": "my_load", "type": 3, "time": 0, "unit_weight": 18.0, "height": 2.0,
                         "y_application": 0.5}],
        "residual_times": [10, 1, 100], "model_type": 0,
        "geometry": {"layers": [[1.0, "Loam"], [0.0, "my_mat"]], "bottom_level": -1.0, "phreatic_level": -3.0},
        "date": "01/01/1900", "time": "00:00:00", "file_name": "-", "company": "-", "created_by": "-",
        "title_1": "Quay", "title_2": "-", "title_3": "-", "dissipation_calculation": 0.0,
    }
    assert {key: document[key] for key in expected} == expected
    assert document["vertical_drain"] == s._Model._DEFAULT_VERTICAL_DRAIN._serialize() | {"detailed_schedule": [
        [0.0, 40.0, 0.0]]}
    assert [soil["name"] for soil in document["soils"]] == DEFAULT_SOILS + ["my_mat"]
    mine = document["soils"][-1]
    assert len(mine) == 110 and list(mine)[:4] == ["name", "color", "gam_dry", "gam_wet"]
    assert (mine["color"], mine["gam_dry"], mine["cv"], mine["drained"], mine["pop_"]) == (0, 21.0, 20.0, True, 5.0)
    assert "pop" not in mine and mine["permeability_strain_modulus"] == 1e15 and mine["dist_pop"] == 2
    loose = document["soils"][3]
    assert (loose["name"], loose["color"]) == ("Loose Sand", 42495)
    assert document["soils"][-2] | {} == document["soils"][-2] and document["soils"][-2]["gam_wet"] == 0.02


def test_a_two_dimensional_model_end_to_end(templates):
    drain = s.VerticalDrain(s.DrainType.SAND_WALL, 10.0, 90.0, 1.0, 2.0, 0.5, position_drain=3.0,
                            schedule=[(0.0, 40.0, 0.0), (30, 20, 5)])
    model = model_2d(vertical_drain=drain, limits=(0.0, 100.0))
    top_1, top_2, top_3 = flat(model, 5.0), flat(model, 8.0), [model.create_point(0.0, 10.0),
                                                              model.create_point(50.0, 12.0),
                                                              model.create_point(100.0, 10.0)]
    phreatic = model.create_pl_line(flat(model, 9.0), is_phreatic=True)
    lower = model.create_pl_line(flat(model, 6.0))
    model.create_layer(top_1, "Sand", 99, 0)
    model.create_layer(top_2, "Soft Clay", lower, 99)
    model.create_layer(top_3, "Loam", phreatic, 99)
    for x in (55.0, 45, 50.0, 45.0):
        model.create_vertical(x)
    model.create_non_uniform_load("load1", [(0, 10.0), (50.0, 14.0), (100, 10.0)], gamma_dry=18)
    model.set_calculation_times(1, 4, 2, 5)
    file = model.generate_input_file(as_file=True)

    document = templates.requests[0]["input"]
    assert isinstance(file, File) and file.getvalue_binary() == recorded_input_file(templates.requests[0]).encode()
    assert list(document) == BASE_KEYS + ["model_type", "points", "curves", "boundaries", "pl_lines", "layers",
                                          "phreatic_line"] + IDENTIFICATION + ["dissipation_calculation"]
    assert document["has_vertical_drains"] is True
    assert document["vertical_drain"]["schedule_type"] == 2
    assert document["vertical_drain"]["detailed_schedule"] == [[0.0, 40.0, 0.0], [30, 20, 5]]
    assert document["verticals"] == [{"x": 45.0}, {"x": 50.0}, {"x": 55.0}]
    assert document["non_uniform_loads"] == [{"name": "load1", "points": [[0, 10.0], [50.0, 14.0], [100, 10.0]],
                                              "time": 0, "end_time": 0, "gamma_dry": 18.0, "gamma_wet": 10.0,
                                              "temporary": False}]
    assert document["points"][:2] == [[0.0, 0.0, 0], [100.0, 0.0, 0]] and len(document["points"]) == 13
    assert document["curves"] == [[1, 2], [3, 4], [5, 6], [7, 8], [8, 9], [10, 11], [12, 13]]
    assert document["boundaries"] == [[1], [2], [3], [4, 5]]
    assert document["pl_lines"] == [[6], [7]]
    assert document["layers"] == [
        {"material": "Sand", "boundary_top": 1, "boundary_bottom": 0, "pl_top": 99, "pl_bottom": 0},
        {"material": "Soft Clay", "boundary_top": 2, "boundary_bottom": 1, "pl_top": 2, "pl_bottom": 99},
        {"material": "Loam", "boundary_top": 3, "boundary_bottom": 2, "pl_top": 1, "pl_bottom": 99}]
    assert document["phreatic_line"] == 1 and document["dissipation_calculation"] is None
    assert (model._min_vertical_drains, model._max_vertical_drains) == (0.0, 12.0)


def test_shared_points_and_curves_are_written_by_their_first_occurrence():
    model = model_2d(bottom=[(0, 0), (50, 0), (100, -2)])
    twice = [model.create_point(0, 0), model.create_point(50, 0), model.create_point(100, 3)]
    model.create_layer(twice, "Sand", 0, 0)
    document = model._serialize()
    # The new top shares its first segment with the bottom boundary: the same curve object, listed twice.
    assert model._boundaries[0].curves[0] is model._boundaries[1].curves[0]
    assert document["curves"] == [(1, 2), (2, 3), (1, 2), (2, 6)]
    assert document["boundaries"] == [[1, 2], [1, 4]]


def test_a_failed_service_call_is_a_general_error_caused_by_the_service(templates):
    templates.fail()
    model = model_1d()
    with pytest.raises(Exception, match="^Input file could not be generated, please check your model$") as caught:
        model.generate_input_file()
    assert type(caught.value) is Exception and type(caught.value.__cause__).__name__ == "InternalError"


@pytest.mark.parametrize("options, text", [
    ({"verticals_discretization": 4}, "verticals_discretization must be between 5 and 500"),
    ({"verticals_discretization": 501}, "verticals_discretization must be between 5 and 500"),
    ({"profile_time": 200, "end_of_settlement_calculation": 100},
     "profile_time must be between 0 and 100000 and <= end_of_settlement_calculation"),
    ({"profile_time": -1}, "profile_time must be between 0 and 100000 and <= end_of_settlement_calculation"),
])
def test_model_options_out_of_range(options, text):
    with pytest.raises(ModelError, match=f"^{text}$"):
        model_2d(**options)


@pytest.mark.parametrize("calculation_model, flag, strain", [
    (s.CalculationModel.NEN_KOPPEJAN, True, "Natural"), (s.CalculationModel.NEN_KOPPEJAN, False, "Linear"),
    (s.CalculationModel.ISOTACHE, False, "Natural"), (s.CalculationModel.NEN_BJERRUM, True, "Linear")])
def test_the_strain_type_follows_the_calculation_model(calculation_model, flag, strain):
    model = s.Model1D(calculation_model, TERZAGHI, natural_strain=flag)
    assert model._serialize()["strain_type"] == strain


def test_materials_registry():
    model = model_1d()
    assert list(model.materials) == DEFAULT_SOILS
    model.create_material("clay", 14, 14)
    model.create_material("Clay", 14, 14)
    assert [soil["name"] for soil in model._serialize_materials()] == ["Clay"] + DEFAULT_SOILS + ["clay"]
    with pytest.raises(ModelError, match="^Material with name 'Clay' already exists$"):
        model.create_material("Clay", 1, 1)
    with pytest.raises(ModelError, match="^Name can be max. 25 characters long$"):
        model.create_material("x" * 26, 1, 1)
    model.create_material("x" * 25, 1, 1)
    with pytest.raises(TypeError):
        model.create_material("y", 1, 1, None, 5)
    with pytest.raises(TypeError):
        model.create_material("y", 1, 1, cv="a lot")
    model.materials.clear()
    assert len(model.materials) == 14
    assert model_1d(create_default_materials=False).materials == {}
    random = model.materials["clay"]._serialize("clay")["color"]
    assert model.materials["clay"]._serialize("clay")["color"] == random


class Pairs:
    """A table of no dict kind: read by its items() alone."""

    def __init__(self, given):
        self.given = given

    def items(self):
        return list(self.given.items())


class Renamed(dict):
    """A dict whose items() gives its names in capitals."""

    def items(self):
        return [(name.upper(), entry) for name, entry in dict.items(self)]


def default_tables():
    two = dict(list(s.Model1D._DEFAULT_MATERIALS.items())[:2])
    return {"a table of no dict kind": Pairs(two), "a dict kind of its own items": Renamed(two),
            "pairs": list(two.items())}


@pytest.mark.parametrize("kind", list(default_tables()))
def test_a_subclasss_default_materials_are_read_by_their_items(kind):
    table = default_tables()[kind]

    class Own(s.Model1D):
        _DEFAULT_MATERIALS = table

    try:
        names = [name for name, _ in table.items()]
    except AttributeError as refused:
        with pytest.raises(AttributeError) as raised:
            Own(KOPPEJAN, TERZAGHI)
        assert str(raised.value) == str(refused)
    else:
        assert sorted(Own(KOPPEJAN, TERZAGHI).materials) == sorted(names) and len(names) == 2


def test_uniform_loads_and_calculation_times():
    model = model_1d(end_of_settlement_calculation=100)
    model.create_uniform_load("L1", -1, 1, 2, 3)
    with pytest.raises(ModelError, match="^Load with name 'L1' already exists$"):
        model.create_uniform_load("L1", 0, 1, 2, 3)
    model.set_calculation_times(5, 0, 100)
    for times, text in [((1, 1, 500), "All times must be unique"),
                        ((1, 101), r"All times must be >= 0 and <= end of settlement calculation \(100\)"),
                        ((-1,), r"All times must be >= 0 and <= end of settlement calculation \(100\)")]:
        with pytest.raises(ModelError, match=f"^{text}$"):
            model.set_calculation_times(*times)
    assert model._calculation_times == [5, 0, 100]
    model.set_calculation_times()
    assert model._calculation_times == []


def test_one_dimensional_geometry_updates():
    model = model_1d()
    assert (model.bottom_level, model.top_level, model.layers, model.phreatic_level) == (
        -10.0, 0.0, [(0.0, "Undetermined")], None)
    with pytest.raises(ModelError, match=r"^Material with name 'Rock' does not exist \(layer 2\)$"):
        model.update_geometry(-5, [(0.0, "Sand"), (-1.0, "Rock")])
    with pytest.raises(ModelError, match=r"^Each layer should have a top level lower than the layer above it \(layer 2\)$"):
        model.update_geometry(-5, [(0.0, "Sand"), (1.0, "Peat")])
    assert model.layers == [(0.0, "Undetermined")]
    model.update_geometry(-5, [(2, "Sand")], 1.0)
    assert (model.bottom_level, model.top_level, model.phreatic_level) == (-5.0, 2, 1.0)
    assert (model._min_vertical_drains, model._max_vertical_drains) == (-5.0, 2)


@pytest.mark.parametrize("layers, bottom, text", [
    ([], -1, "Provide at least 1 layer"),
    ([(0.0, "Loam"), (0.0, "Sand")], -1, r"Each layer should have a top level lower than the layer above it \(layer 2\)"),
    ([(2.0, "Loam"), (1.0, "Sand"), (1.5, "Peat")], -5, r"Each layer should have a top level lower than the layer above it \(layer 3\)"),
    ([(0.0, "Sand")], 0.0, "Each layer should have a top level above the bottom level"),
])
def test_the_soil_column_checks_its_levels(layers, bottom, text):
    with pytest.raises(ModelError, match=f"^{text}$"):
        s._Geometry1D(bottom, layers)


def drains(**options):
    values = dict(range_from=0.0, range_to=100.0, bottom_position=-5.0, center_to_center=1.0, width_diameter=0.1,
                  thickness=0.003, grid=s.DrainGrid.RECTANGULAR, start_of_drainage=0.0, phreatic_level_in_drain=0.0)
    values.update(options)
    return s.VerticalDrain(s.DrainType.STRIP, **values)


@pytest.mark.parametrize("options, text", [
    ({"range_to": 150.0, "range_from": -1.0}, r"Vertical drains 'range_to' \(150.0\) must be between model limits \(0.0 - 100.0\)"),
    ({"range_from": -1.0}, r"Vertical drains 'range_from' \(-1.0\) must be between model limits \(0.0 - 100.0\)"),
    ({"bottom_position": -11.0}, r"Vertical drains 'bottom_position' \(-11.0\) must be between top and bottom limits \(-10.0 - 0.0\)"),
    ({"position_drain": 3}, r"Vertical drains 'position_drain' \(3\) must be between top and bottom limits \(-10.0 - 0.0\)"),
])
def test_vertical_drains_must_lie_within_the_model(options, text, templates):
    model = model_1d(vertical_drain=drains(**options))
    with pytest.raises(ModelError, match=f"^{text}$"):
        model.generate_input_file()
    assert templates.requests == []
    model_1d(vertical_drain=drains(bottom_position=-10.0)).generate_input_file()


def test_two_dimensional_construction_and_boundaries():
    model = model_2d()
    assert (len(model._points), len(model._boundaries), model._pl_lines, model._layers, model._phreatic_line) == (
        2, 1, [], [], 0)
    for bottom, options, text in [
            ([(0, 0), (100, 0)], {"limits": (0.0, 50.0)},
             "First and last points must be on the left and right boundary limits respectively"),
            ([(100, 0), (0, 0)], {}, "First and last points must be on the left and right boundary limits respectively"),
            ([(0, 0), (50, 0), (50, 0), (100, 0)], {}, "Curve cannot consist of duplicate points"),
            ([(0, 0), (60, 0), (40, 0), (100, 0)], {}, "Points of the boundary must be ascending in X-direction")]:
        with pytest.raises(ModelError, match=f"^{text}$") as caught:
            model_2d(bottom, **options)
        assert caught.value.__context__ is None or "ascending" not in text
    assert len(model_2d([(0, 0), (50, 0), (50, -2), (100, -2)])._boundaries[0].curves) == 3
    below = model._create_boundary(flat(model, -3.0))
    assert model._boundaries[0] is below and model._create_boundary(flat(model, -3.0)) is below
    same_area = model._create_boundary([model.create_point(0, -2), model.create_point(50, -4),
                                        model.create_point(100, -2)])
    assert model._boundaries == [below, same_area, model._boundaries[2]]


def test_pl_lines_layers_and_verticals():
    model = model_2d()
    first = model.create_pl_line(flat(model, 4.0), is_phreatic=True)
    assert model.create_pl_line(flat(model, 4.0), is_phreatic=True) is first
    with pytest.raises(ModelError, match="^Phreatic line is already set: 1$"):
        model.create_pl_line(flat(model, 2.0), is_phreatic=True)
    # The refused line is not kept, so the next one is number 2.
    second = model.create_pl_line(flat(model, 2.0))
    assert model._pl_lines == [first, second]
    with pytest.raises(ModelError, match="^Points of the pl-line must be ascending in X-direction$"):
        model.create_pl_line([model.create_point(0, 1), model.create_point(60, 1), model.create_point(40, 1),
                              model.create_point(100, 1)])
    for arguments, text in [
            (("Rock", 0, 0), "Material with name 'Rock' does not exist"),
            (("Sand", 7, 0), "'pl_line_top' must be 0 or 99 or of type _PlLine created with 'create_pl_line'"),
            (("Sand", 0, True), "'pl_line_bottom' must be 0 or 99 or of type _PlLine created with 'create_pl_line'"),
            (("Sand", 0, 99), r"Interpolation value for pl-line \(99\) cannot be assigned to bottom of geometry.")]:
        with pytest.raises(ModelError, match=f"^{text}$"):
            model.create_layer(flat(model, 5.0), *arguments)
    with pytest.raises(TypeError, match=r"^Argument 'material' has incorrect type \(expected str, got int\)$"):
        model.create_layer(flat(model, 5.0), 5, 0, 0)
    layer = model.create_layer(flat(model, 5.0), "Sand", first, 0)
    assert (layer.material, layer.pl_line_top, layer.pl_line_bottom, layer.boundary_bottom) == (
        "Sand", first, 0, model._boundaries[0])
    with pytest.raises(ModelError, match="^Boundary top is similar to boundary bottom.$"):
        model.create_layer(flat(model, 5.0), "Sand", 0, 0)
    assert len(model._boundaries) == 2 and model._layers == [layer]
    assert model.create_layer(flat(model, 7.0), "Peat", 0, 99).boundary_bottom is layer.boundary_top

    v50 = model.create_vertical(50)
    assert model.create_vertical(50.0) is v50 and model.create_vertical(0).x == 0.0
    assert [v.x for v in model.verticals] == [0.0, 50.0]
    with pytest.raises(ModelError, match=r"^Vertical with x-coordinate -1.0 is smaller than left limit of geometry \(0.0\).$"):
        model.create_vertical(-1)
    with pytest.raises(ModelError, match=r"^Vertical with x-coordinate 150.0 is greater than right limit of geometry \(100.0\).$"):
        model.create_vertical(150)


@pytest.mark.parametrize("registry, add", [
    ("_pl_lines", lambda model, points: model.create_pl_line(points)),
    ("_boundaries", lambda model, points: model._create_boundary(points)),
])
def test_the_search_of_known_lines_ends_where_an_apps_point_emptied_them(registry, add):
    # The points' comparison runs while the model looks for an equal line; as a Python loop over the list, the
    # search ends at the list's new end and the new line is the one kept.
    model = model_2d()
    for y in (5.0, 6.0, 7.0):
        add(model, flat(model, y))
    own = type(model.create_point(0.0, 0.0))
    armed = [True]

    class Emptying(own):
        def __eq__(self, other):
            if armed and type(other) is own:
                armed.clear()
                getattr(model, registry).clear()
            return own.__eq__(self, other)

        __hash__ = own.__hash__

    made = add(model, [Emptying(0.0, 3.0), Emptying(100.0, 3.0)])
    kept = getattr(model, registry)
    assert not armed and len(kept) == 1 and kept[0] is made


def test_the_search_of_known_verticals_ends_where_an_apps_vertical_emptied_them(monkeypatch):
    model, own = model_2d(), s._Vertical
    armed = []

    class Emptying(own):
        @property
        def x(self):
            if armed:
                armed.clear()
                model._verticals.clear()
            return own.x.fget(self)

    monkeypatch.setattr(s, "_Vertical", Emptying)
    for x in (10.0, 20.0, 30.0):
        model.create_vertical(x)
    armed.append(True)
    made = model.create_vertical(40.0)
    assert not armed and model._verticals == [made] and made.x == 40.0


def test_a_default_material_is_made_under_its_name_when_its_row_takes_itself_out_of_the_table():
    # The row's own unpacking drops the table's last hold on the name; the material still gets that name, and
    # the table's next step then refuses the changed table, as a Python loop over its items does.
    name = "".join(["Own", " clay"])
    made = []

    class Row:
        def __iter__(self):
            Own._DEFAULT_MATERIALS.clear()
            return iter((14, 15.0, Color(1, 2, 3)))

    class Own(s.Model1D):
        _DEFAULT_MATERIALS = {name: Row()}

        def create_material(self, name, *args, **kwargs):
            super().create_material(name, *args, **kwargs)
            made.append(self)

    del name
    with pytest.raises(RuntimeError, match="dictionary changed size during iteration"):
        Own(KOPPEJAN, TERZAGHI)
    [model] = made
    assert list(model.materials) == ["Own clay"]
    [soil] = model._serialize_materials()
    assert (soil["name"], soil["gam_dry"], soil["gam_wet"], soil["color"]) == ("Own clay", 14.0, 15.0, 0x030201)


class Told(list):
    """A list of the model's that tells what is added to it."""

    def __init__(self, given, told):
        super().__init__(given)
        self.told = told

    def append(self, value):
        self.told.append(("append", value))
        super().append(value)

    def insert(self, at, value):
        self.told.append(("insert", at, value))
        super().insert(at, value)


MODEL_LISTS = {
    "pl-lines": ("_pl_lines", lambda model: model.create_pl_line(flat(model, 4.0)), "append"),
    "layers": ("_layers", lambda model: model.create_layer(flat(model, 5.0), "Sand", 0, 0), "append"),
    "verticals": ("_verticals", lambda model: model.create_vertical(50), "append"),
    "boundaries": ("_boundaries", lambda model: model._create_boundary(flat(model, -3.0)), "insert"),
}


@pytest.mark.parametrize("name, add, method", MODEL_LISTS.values(), ids=MODEL_LISTS.keys())
def test_the_models_lists_are_added_to_through_their_own_methods(name, add, method):
    model, told = model_2d(), []
    setattr(model, name, Told(getattr(model, name), told))
    made = add(model)
    # a boundary below the bottom one sorts in first
    assert told == ([("insert", 0, made)] if method == "insert" else [("append", made)])
    assert getattr(model, name)[-1 if method == "append" else 0] is made
    tupled = model_2d()
    setattr(tupled, name, tuple(getattr(tupled, name)))
    with pytest.raises(AttributeError, match=f"^'tuple' object has no attribute '{method}'$"):
        add(tupled)


# --- The model's curves: what the model holds is what it finds


def layered(model_class=None):
    """A model of two pl-lines and two layers, the second layer's top bent in the middle."""
    model = (model_class or s.Model2D)(KOPPEJAN, TERZAGHI, [(0.0, 0.0), (100.0, 0.0)])
    low = model.create_pl_line(flat(model, 1.0))
    model.create_pl_line(flat(model, 3.0), is_phreatic=True)
    model.create_layer(flat(model, 2.0), "Sand", low, 0)
    model.create_layer([model.create_point(0.0, 2.0), model.create_point(50.0, 2.0), model.create_point(100.0, 4.0)],
                       "Soft Clay", 0, 99)
    return model


def equal_points(curve):
    return s._Point(curve.p1.x, curve.p1.y), s._Point(curve.p2.x, curve.p2.y)


def first_held(model, p1, p2):
    """The model's search written plainly: the first curve of `_curves` equal to a new one, or None."""
    new = s._Curve(p1, p2)
    return next((curve for curve in model._curves if curve == new), None)


def assert_found_as_held(model):
    # The points of every line the model holds, asked for again as new equal points: as the curves of a line,
    # and one curve at a time.
    for points in [line.points for line in [*model._boundaries, *model._pl_lines]]:
        asked = [s._Point(point.x, point.y) for point in points]
        pairs = list(zip(asked, asked[1:]))
        held = [first_held(model, *pair) for pair in pairs]
        for found in (model._create_curves(asked), [model._create_curve(*pair) for pair in pairs]):
            for curve, first, pair in zip(found, held, pairs):
                assert curve is first if first is not None else curve == s._Curve(*pair) and all(
                    curve is not known for known in model._curves)


CURVE_EDITS = {
    "a held curve replaced by an equal new one": lambda m: m._boundaries[1]._curves.__setitem__(
        0, s._Curve(*equal_points(m._boundaries[1]._curves[0]))),
    "a boundary's curves replaced by a new list": lambda m: setattr(
        m._boundaries[2], "_curves", [s._Curve(*equal_points(curve)) for curve in m._boundaries[2]._curves]),
    "a boundary replaced by an equal new one": lambda m: m._boundaries.__setitem__(
        1, s._Boundary([s._Curve(*equal_points(curve)) for curve in m._boundaries[1]._curves])),
    "a pl-line replaced by another": lambda m: m._pl_lines.__setitem__(
        0, s._PlLine([s._Curve(s._Point(0.0, 7.0), s._Point(100.0, 7.0))])),
}


@pytest.mark.parametrize("edit", CURVE_EDITS.values(), ids=CURVE_EDITS.keys())
def test_the_curves_found_are_the_ones_the_model_holds_after_an_apps_change(edit):
    model = layered()
    edit(model)
    assert_found_as_held(model)
    # and the lines made afterwards are made of them
    line = model.create_pl_line([model.create_point(0.0, 2.0), model.create_point(50.0, 2.0),
                                 model.create_point(100.0, 9.0)])
    assert line.curves[0] is first_held(model, s._Point(0.0, 2.0), s._Point(50.0, 2.0))


def test_a_model_keeps_only_its_own_attributes_and_its_copies_find_their_own_curves():
    model = layered()
    names = ["_points", "_pl_lines", "_phreatic_line", "_boundaries", "_layers"]
    assert list(vars(model))[-5:] == names and list(vars(s.Model2D(KOPPEJAN, TERZAGHI, [(0, 0), (100, 0)])))[
        -5:] == names
    for copy in (deepcopy(model), pickle.loads(pickle.dumps(model))):
        assert list(vars(copy)) == list(vars(model))
        own = copy._boundaries[2].curves[0]
        assert copy._create_curve(*equal_points(own)) is own
        assert copy.create_pl_line([copy.create_point(0.0, 2.0), copy.create_point(50.0, 2.0),
                                    copy.create_point(100.0, 9.0)]).curves[0] is own


def test_the_curves_of_a_line_are_made_by_the_models_create_curve(monkeypatch):
    asked = []

    class Asking(s.Model2D):
        def _create_curve(self, p1, p2):
            asked.append((p1.x, p1.y, p2.x, p2.y))
            return super()._create_curve(p1, p2)

    model = layered(Asking)
    assert asked == [(0.0, 0.0, 100.0, 0.0), (0.0, 1.0, 100.0, 1.0), (0.0, 3.0, 100.0, 3.0), (0.0, 2.0, 100.0, 2.0),
                     (0.0, 2.0, 50.0, 2.0), (50.0, 2.0, 100.0, 4.0)]
    own = s.Model2D._create_curve
    marked = s._Curve(s._Point(0.0, 8.0), s._Point(100.0, 8.0))
    monkeypatch.setattr(s.Model2D, "_create_curve", lambda self, p1, p2: marked if p1.y == 8.0 else own(self, p1, p2))
    model = layered()
    assert model.create_pl_line(flat(model, 8.0)).curves == [marked] and model._curves[-1] is marked


def test_a_subclasss_own_curves_are_the_ones_searched():
    class Listing(s.Model2D):
        extra = ()

        @property
        def _curves(self):
            return [*self.extra, *s.Model2D._curves.fget(self)]

    model = layered(Listing)
    # listed before the first layer's top, which is equal to the first of them
    model.extra = [s._Curve(s._Point(0.0, 2.0), s._Point(100.0, 2.0)), s._Curve(s._Point(0.0, 6.0),
                                                                                s._Point(100.0, 6.0))]
    for y, held in ((2.0, model.extra[0]), (6.0, model.extra[1])):
        assert model.create_pl_line(flat(model, y)).curves[0] is held


def test_a_refused_layer_leaves_the_next_layer_its_bottom():
    # A first top below the bottom boundary sorts in front of it and becomes the layer's own bottom: refused,
    # it must not stay in the list, or the next layer would stand on it.
    model = model_2d()
    bottom = model._boundaries[0]
    with pytest.raises(ModelError, match="^Boundary top is similar to boundary bottom.$"):
        model.create_layer(flat(model, -3.0), "Sand", 0, 0)
    assert model._boundaries == [bottom] and model._layers == []
    assert model.create_layer(flat(model, 3.0), "Sand", 0, 0).boundary_bottom is bottom


def test_two_dimensional_validation_and_drain_limits(templates):
    model = model_2d()
    with pytest.raises(ModelError, match="^Create at least 1 layer$"):
        model._min_vertical_drains
    with pytest.raises(ModelError, match="^Model should have at least 1 layer.$"):
        model.generate_input_file()
    model.create_layer([model.create_point(0, 5), model.create_point(50, 5), model.create_point(100, 2.5)], "Sand",
                       99, 0)
    with pytest.raises(ModelError, match=r"^pl_line_top for top layer cannot have interpolation value \(99\): 99$"):
        model._validate()
    model = model_2d(bottom=[(0, -2), (50, 1), (100, -2)])
    model.create_layer(flat(model, 5.0), "Sand", 0, 0)
    with pytest.raises(ModelError, match="^No phreatic line is set for the model.$"):
        model._validate()
    model.create_pl_line(flat(model, 4.0), is_phreatic=True)
    model._validate()
    assert (model._min_vertical_drains, model._max_vertical_drains) == (1.0, 5.0)


def test_non_uniform_loads():
    model = model_2d()
    model.create_layer([model.create_point(0, 5), model.create_point(50, 5), model.create_point(100, 5)], "Sand",
                       0, 0)
    first = model.create_non_uniform_load("fill", [(0, 5), (20, 7), (50, 5.0)], time=2, end_time=5)
    assert model.create_non_uniform_load("on top", [(20, 7), (30, 9), (50, 5)]).points == [(20, 7), (30, 9), (50, 5)]
    assert model._non_uniform_loads["fill"] is first and len(model._points) == 5
    for name, points, options, text in [
            ("x" * 26, [(0, 5), (50, 5)], {}, r"Name of non-uniform load can be max 25 characters long \(is 26 for x+\)."),
            ("fill", [(0, 5), (50, 5)], {}, "Non-uniform load with name 'fill' already exists."),
            ("a", [(1, 5), (50, 5)], {}, r"First point of non-uniform load \(1, 5\) is not in points or in points of non-uniform load."),
            ("a", [(0, 5), (50, 6)], {}, r"Last point of non-uniform load \(50, 6\) is not in points or in points of non-uniform load."),
            ("a", [(0, 5), (60, 1), (50, 5)], {}, r"Points not monotonic ascending for x-coordinate: \[\(0, 5\), \(60, 1\), \(50, 5\)\]"),
            ("a", [(0, 5), (60, 1), (50, 5)], {"time": 10}, r"time \(10\) cannot exceed end_time \(0\)."),
    ]:
        with pytest.raises(ModelError, match=f"^{text}$"):
            model.create_non_uniform_load(name, points, **options)
    assert list(model._non_uniform_loads) == ["fill", "on top"]
