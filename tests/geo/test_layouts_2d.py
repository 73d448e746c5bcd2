import pytest
from munch import Munch

from tessam import geo
from tessam.core import Color
from tessam.geo import PiezoLine, PositionalSoilLayout, Soil, SoilLayer, SoilLayer2D, SoilLayout, SoilLayout2D
from tessam.geometry import Group, Material, Point, Polyline

CLAY, SAND = Soil("clay", Color(0, 128, 0)), Soil("sand", Color(255, 255, 0))


def pl(*points):
    return Polyline([Point(*p) for p in points])


def xy(line):
    return [(p.x, p.y) for p in line.points]


def shape(layout):
    """(left, right, [(soil, bottom points, top points)]) of a layout."""
    return (layout.left_boundary, layout.right_boundary,
            [(layer.soil.name, xy(layer.bottom_profile), xy(layer.top_profile)) for layer in layout.layers])


@pytest.fixture
def two():
    """x 0 to 10: clay from y 0 to 5, sand from 5 to 10."""
    return SoilLayout2D([SoilLayer2D(CLAY, pl((0, 5), (10, 5)), pl((0, 0), (10, 0))),
                         SoilLayer2D(SAND, pl((0, 10), (10, 10)), pl((0, 5), (10, 5)))])


# --- The layer


@pytest.mark.parametrize("top, bottom, text", [
    (pl((1e-12, 5), (10, 5)), pl((0.0, 0), (10, 0)),
     "Top and bottom of soil layer 2D do not have identical start points. top_profile.start_point.x: 1e-12, "
     "bottom_profile.start_point.x: 0.0"),
    (pl((1, 5), (9, 5)), pl((0, 0), (10, 0)), "identical start points"),  # both wrong: the start is told
    (pl((0, 5), (9, 5)), pl((0, 0), (10, 0)),
     "identical end points. top_profile.end_point.x: 9, bottom_profile.end_point.x: 10"),
    (pl((0, 5), (5, -1), (10, 5)), pl((0, 0), (10, 0)), "Top profile lies \\(partly\\) below bottom profile of layer"),
    (pl((0, -1), (10, -1)), pl((0, 0), (10, 0)), "Top profile lies"),
])
def test_layer_refusals(top, bottom, text):
    with pytest.raises(ValueError, match=text):
        SoilLayer2D(CLAY, top, bottom)


def test_layer_accepts_touching_profiles_and_close_ends():
    SoilLayer2D(CLAY, pl((1000.0, 5), (10000, 5)), pl((1000.0000000001, 0), (10000, 0)))
    layer = SoilLayer2D(CLAY, pl((0, 0), (5, 0), (6, 4), (10, 4)), pl((0, 0), (10, 0)), {"a": {"b": 1}})
    assert (layer.left_boundary, layer.right_boundary, repr(layer)) == (0, 10, "<SoilLayer type='clay'>")
    assert layer.properties.a.b == 1 and isinstance(layer.properties, Munch)
    assert (layer.height_at_x(2), layer.height_at_x(8), layer.top_y_coordinate(5.5)) == (0, 4, 2)
    with pytest.raises(IndexError):
        layer.top_y_coordinate(-1)
    with pytest.raises(TypeError):
        layer.height_at_x("1")
    step = SoilLayer2D(CLAY, pl((0, 2), (5, 2), (5, 6), (10, 6)), pl((0, 0), (10, 0)))
    assert step.top_y_coordinate(5) == 2
    layer.update_properties(None)
    assert layer.properties is None and layer.serialize()["properties"] is None


def test_layer_dictionary_round_trip():
    piezo = PiezoLine([Point(0, 3), Point(10, 3)], phreatic=True)
    layer = SoilLayer2D(CLAY, pl((0, 5), (10, 6)), pl((0, 0), (10, 1)), {"k": 2}, piezo_line_bottom=piezo)
    d = layer.serialize()
    assert list(d) == ["soil", "top_profile", "bottom_profile", "properties", "piezo_line_bottom"]
    back = SoilLayer2D.from_dict(d)
    assert back.serialize() == d and back.piezo_line_top is None and back.piezo_line_bottom.phreatic is True
    assert list(SoilLayer2D(CLAY, pl((0, 5), (10, 6)), pl((0, 0), (10, 1))).serialize()) == [
        "soil", "top_profile", "bottom_profile", "properties"]
    del d["properties"]
    assert SoilLayer2D.from_dict(Munch(d)).properties == {}
    with pytest.raises((TypeError, KeyError)):
        SoilLayer2D.from_dict({**d, "piezo_line_top": None})
    with pytest.raises(KeyError):
        SoilLayer2D.from_dict({"soil": d["soil"]})


def test_polygons_one_per_region_of_thickness():
    layer = SoilLayer2D(CLAY, pl((0, 2), (5, 0), (10, 2)), pl((0, 0), (10, 0)))
    rings = [[(p.x, p.y) for p in polygon.points] for polygon in layer.polygons()]
    assert rings == [[(0, 2), (5, 0), (0, 0)], [(5, 0), (10, 2), (10, 0)]]
    same_start = SoilLayer2D(CLAY, pl((0, 0), (10, 3)), pl((0, 0), (10, 0)))
    assert [xy(p) for p in same_start.polygons()] == [[(0, 0), (10, 3), (10, 0)]]
    flat = SoilLayer2D(CLAY, pl((0, 0), (10, 0)), pl((0, 0), (10, 0)))
    assert flat.polygons() == []
    group, labels = flat.visualize_geometry()
    assert group.objects == [] and labels == []


def xy_points(polygon):
    return [(p.x, p.y) for p in polygon.points]


def test_layer_geometry_and_labels():
    layer = SoilLayer2D(CLAY, pl((0, 5), (5, 6), (10, 5)), pl((0, 0), (10, 0)))
    group, labels = layer.visualize_geometry()
    (polygon,) = group.objects
    assert polygon.material.name == "soil_material" and polygon.material.threejs_opacity == 1.0
    assert polygon.material.color is CLAY.color and len(labels) == 1
    assert labels[0].__dict__ != {}
    group, _ = layer.visualize_geometry(True, 0.4)
    assert len(group.objects) == 6  # the polygon of five points and five tubes
    tubes = group.objects[1:]
    assert {t.diameter for t in tubes} == {0.05} and {t.material.name for t in tubes} == {"soil_border"}
    assert tubes[0].material.color.rgb == (255, 0, 0)
    last = tubes[-1].line
    assert (last.start_point.x, last.start_point.y, last.start_point.z) == (0, 0, 1)
    assert (last.end_point.x, last.end_point.y) == (0, 5)
    own = Material("mine")
    group, _ = layer.visualize_geometry(material=own, opacity=2.5)
    assert group.objects[0].material is own
    with pytest.raises(TypeError):
        layer.visualize_geometry(opacity="x")


# --- The layout


def test_layout_refusals_in_order(two):
    a, b = two.layers
    odd = SoilLayer2D(SAND, pl((0, 11), (10, 11)), pl((0, 10.5), (10, 10.5)))
    cases = [([], "soil layers are empty"),
             ([a, SoilLayer2D(SAND, pl((1, 10), (10, 10)), pl((1, 5), (10, 5)))], "Left boundary of SoilLayer2D"),
             ([a, SoilLayer2D(SAND, pl((0, 10), (9, 10)), pl((0, 5), (9, 5)))], "Right boundary of SoilLayer2D"),
             ([a, b, odd], "^Bottom profile of layer 2 does not coincide with top profile of previous layer$")]
    for layers, text in cases:
        with pytest.raises(ValueError, match=text):
            SoilLayout2D(layers)
    with pytest.raises(ValueError, match="^Not all pl lines span the entire soil layout from left to right boundary.$"):
        SoilLayout2D([a, b], [PiezoLine([Point(0, 3), Point(9, 3)])])


def test_layout_profiles_boundaries_and_dictionary(two):
    a, b = two.layers
    assert (two.top_profile is b.top_profile, two.bottom_profile is a.bottom_profile, two.piezo_lines) == (True, True, [])
    thin = SoilLayer2D(SAND, pl((0, 5), (10, 7)), pl((0, 5), (10, 5)))
    top = SoilLayer2D(CLAY, pl((0, 9), (10, 9)), pl((0, 5), (10, 7)))
    layout = SoilLayout2D([a, thin, top], [])
    assert xy(layout.get_left_boundary_polyline()) == [(0, 0), (0, 5), (0, 9)]
    assert xy(layout.get_right_boundary_polyline()) == [(10, 0), (10, 5), (10, 7), (10, 9)]
    piezo = PiezoLine([Point(0, 3), Point(10, 3)])
    with_piezo = SoilLayout2D([a, b], [piezo])
    d = with_piezo.serialize()
    assert list(d) == ["layers"] and d["layers"] == [a.serialize(), b.serialize()]
    back = SoilLayout2D.from_dict({**d, "piezo_lines": [piezo.serialize()]})
    assert back.piezo_lines == [] and back.serialize() == d
    with pytest.raises(KeyError):
        SoilLayout2D.from_dict({})
    group, labels = two.visualize_geometry()
    assert [type(g) for g in group.objects] == [Group, Group] and len(labels) == 2


# --- Builders


def column(x, *levels, soils=(CLAY, SAND, CLAY), properties=None):
    """A positional layout whose layers run between the given levels, bottom first."""
    layers = [SoilLayer(soils[i], levels[i + 1], levels[i], properties) for i in range(len(levels) - 1)]
    return PositionalSoilLayout(x, layers)


def test_from_positional_soil_layouts():
    ground = pl((0, 12), (5, 4), (10, 12))
    layout = SoilLayout2D.from_positional_soil_layouts([column(0, 0, 5, 10), column(10, 0, 7, 10)], ground)
    assert layout.top_profile is ground
    name, bottom, top = shape(layout)[2][0]
    # The boundary y = 5 + 0.2 x meets the ground y = 12 - 1.6 x at x = 35 / 9.
    assert top[0] == (0, 5) and top[1] == pytest.approx((35 / 9, 5 + 7 / 9)) and top[-1] == (10, 7)
    # Where the ground lies below the boundary the boundary follows it and the layer above is empty there.
    assert shape(layout)[2][1][1] == top and layout.layers[1].height_at_x(5) == 0
    zero = SoilLayout2D.from_positional_soil_layouts([column(0, 0, 5, 5, 10), column(10, 0, 5, 5, 10)],
                                                    pl((0, 10), (10, 10)))
    assert [layer.height_at_x(3) for layer in zero.layers] == [5, 0, 5]


@pytest.mark.parametrize("layouts, text", [
    ([column(0, 0, 5)], "^A SoilLayout2D needs at least 2 positional soil layouts.$"),
    ([column(0, 0, 5), column(10, 0, 5), column(5, 0, 5)], "^X locations of positional soil layouts are not ascending.$"),
    ([PositionalSoilLayout(0, [SoilLayer(SAND, 10, 5), SoilLayer(CLAY, 5, 0)]), column(10, 0, 5)], "^SoilLayout is not ordered from bottom to top or not continuous$"),
    ([column(0, 0, 5, 10, 12), column(10, 0, 5, 10)],
     "^Number of soil layers is not identical in all soil layouts for soil layout at 10.0$"),
    ([column(0, 0, 5, 10), PositionalSoilLayout(10, [SoilLayer(CLAY, 5, 0), SoilLayer(SAND, 10, 5, {"k": 1})])],
     "^Soil layer 1 is not identical in all soil layouts$"),
    ([column(0, 0, 5), column(10, 0, 5, soils=(Soil("peat", Color(0, 0, 0)),))],
     "^The soil in layer 0 is not identical in all soil layouts$"),
])
def test_positional_refusals(layouts, text):
    with pytest.raises(ValueError, match=text):
        SoilLayout2D.from_positional_soil_layouts(layouts, pl((0, 12), (10, 12)))


def test_ground_profile_must_ascend_and_equal_x_passes_the_check():
    with pytest.raises(ValueError, match="^X values of top profile points are not ascending$"):
        SoilLayout2D.from_positional_soil_layouts([column(0, 0, 5), column(10, 0, 5)], pl((0, 9), (6, 9), (4, 9), (10, 9)))
    geo._check_soil_layouts([column(0, 0, 5), column(0, 0, 5)])


def test_from_single_soil_layout():
    piezo = PiezoLine([Point(0, 3), Point(20, 3)])
    ground = pl((0, 8), (10, 2), (20, 8))
    layout = SoilLayout2D.from_single_soil_layout(SoilLayout([SoilLayer(CLAY, 5, 0)]), 0, 20, ground, [piezo])
    (layer,) = layout.layers
    assert layer.top_profile is ground and layout.piezo_lines == [piezo]
    assert (layer.bottom_y_coordinate(1), layer.bottom_y_coordinate(10), layer.height_at_x(10)) == (0, 0, 2)
    with pytest.raises(ValueError, match="not ascending."):
        SoilLayout2D.from_single_soil_layout(SoilLayout([SoilLayer(CLAY, 5, 0)]), 20, 0, ground)
    with pytest.raises(ValueError, match="not ordered from bottom to top"):
        SoilLayout2D.from_single_soil_layout(SoilLayout([SoilLayer(CLAY, 5, 2), SoilLayer(SAND, 2, 0)]), 0, 20, ground)
    with pytest.raises(TypeError):
        SoilLayout2D.from_single_soil_layout(SoilLayout([]), "0", 20, ground)


# --- Combining


def test_combine_narrow_layout_on_a_wide_one(two):
    top = SoilLayout2D([SoilLayer2D(CLAY, pl((3, 13), (7, 13)), pl((3, 10), (7, 10)))], [PiezoLine([Point(3, 1), Point(7, 1)])])
    combined = SoilLayout2D.combine_soil_layouts_2d(two, top)
    left, right, layers = shape(combined)
    assert (left, right, combined.piezo_lines) == (0, 10, [])
    assert layers[:2] == shape(two)[2]  # the lower layout's layers are not extended
    name, bottom, upper = layers[2]
    assert bottom == [(0, 10), (3, 10), (7, 10), (10, 10)]
    assert upper == [(0, 10), (3, 10), (3, 13), (7, 13), (7, 10), (10, 10)]
    assert combined.layers[2].height_at_x(1) == 0 and combined.layers[2].height_at_x(5) == 3


def test_combine_side_by_side_either_order(two):
    right = SoilLayout2D([SoilLayer2D(SAND, pl((10, 8), (20, 8)), pl((10, 0), (20, 0)))])
    combined = SoilLayout2D.combine_soil_layouts_2d(two, right)
    assert [layer.soil.name for layer in combined.layers] == ["clay", "sand", "sand"]
    assert [round(layer.height_at_x(15), 9) for layer in combined.layers] == [0, 0, 8]
    assert [round(layer.height_at_x(5), 9) for layer in combined.layers] == [5, 5, 0]
    swapped = SoilLayout2D.combine_soil_layouts_2d(right, two)
    assert [layer.soil.name for layer in swapped.layers] == ["sand", "clay", "sand"]
    assert (swapped.left_boundary, swapped.right_boundary) == (0, 20)


def test_combine_refusals(two):
    far = SoilLayout2D([SoilLayer2D(SAND, pl((30, 8), (40, 8)), pl((30, 0), (40, 0)))])
    with pytest.raises(ValueError, match="^Combine soil_layouts_2d needs at least 2 SoilLayout2D instances$"):
        SoilLayout2D.combine_soil_layouts_2d(two)
    with pytest.raises(ValueError, match="^Combined soil layout 2d's have no intersection$"):
        SoilLayout2D.combine_soil_layouts_2d(two, far)
    apart = SoilLayout2D([SoilLayer2D(SAND, pl((10, 18), (20, 18)), pl((10, 12), (20, 12)))])
    with pytest.raises(ValueError, match="^Two soil layouts to combine should have exactly one intersection.$"):
        SoilLayout2D.combine_soil_layouts_2d(two, apart)


def test_following_a_layer_without_a_stretch_names_the_layer(two):
    top = SoilLayout2D([SoilLayer2D(CLAY, pl((3, 13), (7, 13)), pl((3, 10), (7, 10)))])
    seam = pl((3, 10), (7, 10))
    # A corner off the layout's own boundary has no stretch to follow there.
    stray = SoilLayer2D(SAND, pl((3.5, 12), (7, 12)), pl((3.5, 11), (7, 11)))
    with pytest.raises(ValueError, match="Layer <SoilLayer type='sand'> cannot be followed across the seam"):
        geo._follow_left_portion_of_bottom_profile(top.get_left_boundary_polyline(), two, stray, seam)
    bottom_piece, top_piece = geo._follow_old_layer_profiles(two.layers[1], seam)
    assert xy(bottom_piece) == [(0, 5), (10, 5)] and xy(top_piece) == [(0, 10), (10, 10)]


# --- Splitting


def test_split_cases(two):
    def cut(*points):
        return [shape(piece) for piece in two._split_into_top_and_bottom(pl(*points))]

    lower, upper = cut((5, 12), (5, -2))
    assert (lower[:2], upper[:2]) == ((0, 5), (5, 10))
    lower, upper = cut((-1, 2), (11, 2))
    assert lower[2] == [("clay", [(0, 0), (10, 0)], [(0, 2), (10, 2)])]
    assert upper[2] == [("clay", [(0, 2), (10, 2)], [(0, 5), (10, 5)]), ("sand", [(0, 5), (10, 5)], [(0, 10), (10, 10)])]
    lower, upper = cut((1, 13), (9, -3))
    assert (lower[:2], upper[:2], len(lower[2]), len(upper[2])) == ((0, 7.5), (2.5, 10), 2, 2)
    lower, upper = cut((2, 12), (5, 6), (8, 12))
    assert upper == (3, 7, [("sand", [(3, 10), (5, 6), (7, 10)], [(3, 10), (5, 10), (7, 10)])])
    assert lower[2][1][2] == [(0, 10), (3, 10), (5, 6), (7, 10), (10, 10)]
    lower, upper = cut((2, -2), (5, 4), (8, -2))
    assert lower == (3, 7, [("clay", [(3, 0), (5, 0), (7, 0)], [(3, 0), (5, 4), (7, 0)])]) and upper[:2] == (0, 10)
    lower, upper = cut((1, -2), (5, 14), (9, -2))
    assert (lower[:2], upper[:2], len(lower[2]), len(upper[2])) == ((1.5, 8.5), (0, 10), 2, 2)


@pytest.mark.parametrize("points, text", [
    ([(-5, 0), (-1, 5)], "^A SoilLayout2D can only be split by a polyline that has at least 2 intersections with its "
                         "boundary; 0 intersections found.$"),
    ([(-2, 12), (0, 10), (2, 12)], "; 1 intersections found.$"),  # touches a corner only
    ([(5, 12), (3, -2)], "^A SoilLayout2D can only be split by a polyline that is monotonic ascending in x direction$"),
    ([(-1, 2), (4, 2)], "^Start point or end point of split line lies within the soil_layout to split$"),
])
def test_split_refusals(two, points, text):
    with pytest.raises(ValueError, match=text):
        two._split_into_top_and_bottom(pl(*points))
    assert two.split(pl(*points)) == [two]


def test_split_several_lines_keeps_pieces_and_piezo_lines(two):
    piezo = PiezoLine([Point(0, 1), Point(10, 1)])
    layers = [SoilLayer2D(layer.soil, layer.top_profile, layer.bottom_profile, piezo_line_top=piezo) for layer in two.layers]
    layout = SoilLayout2D(layers, [piezo])
    assert layout.split() == [layout]
    first, second, third = layout.split(pl((-1, 2), (11, 2)), pl((-1, 7), (11, 7)))
    assert [piece.left_boundary for piece in (first, second, third)] == [0, 0, 0]
    assert shape(first)[2] == [("clay", [(0, 0), (10, 0)], [(0, 2), (10, 2)])]
    assert shape(third)[2] == [("sand", [(0, 7), (10, 7)], [(0, 10), (10, 10)])]
    assert all(piece.piezo_lines == [] for piece in (first, second, third))
    assert {id(layer.piezo_line_top) for piece in (first, second, third) for layer in piece.layers} == {id(piezo)}
    # A cut whose one side has no thickness anywhere leaves the layout whole.
    assert layout.split(pl((-1, 0), (11, 0))) == [layout]
    with pytest.raises(AttributeError):
        layout.split("not a polyline")


def area(layout):
    total = 0.0
    for layer in layout.layers:
        for polygon in layer.polygons():
            points = [(p.x, p.y) for p in polygon.points]
            total += abs(sum(x0 * y1 - x1 * y0 for (x0, y0), (x1, y1) in zip(points, points[1:] + points[:1]))) / 2
    return total


def test_fuzz_splits_keep_the_soil():
    """Random cutting polylines: the pieces hold exactly the layout's soil, or the layout stays whole."""
    import random
    rng = random.Random(108)
    ground = pl((0, 10), (3, 11), (6, 9), (10, 10))
    layout = SoilLayout2D.from_positional_soil_layouts([column(0, 0, 3, 6), column(5, 0, 4, 5), column(10, 0, 2, 7)],
                                                     ground)
    whole = area(layout)
    split = 0
    for _ in range(300):
        xs = sorted(rng.uniform(-3, 13) for _ in range(rng.randint(2, 5)))
        if rng.random() < 0.2:
            xs[1] = xs[0]  # a vertical section
        cut = pl(*[(x, rng.choice([rng.uniform(-3, 14), 0.0, 5.0, 10.0])) for x in xs])
        pieces = layout.split(cut)
        assert all(isinstance(piece, SoilLayout2D) for piece in pieces)
        if len(pieces) == 2:
            split += 1
            assert sum(area(piece) for piece in pieces) == pytest.approx(whole, rel=1e-9)
        else:
            assert pieces == [layout]
    assert split > 50
