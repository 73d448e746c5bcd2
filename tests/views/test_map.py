import warnings

import pytest

from tessam.core import Color
from tessam.geometry import GeoPoint, GeoPolygon, GeoPolyline
from tessam.views import MapEntityLink, MapFeature, MapLine, MapPoint, MapPolygon, MapPolyline

BLACK = Color.tessam_black().hex
RED = Color(255, 0, 0)


@pytest.fixture
def square():
    return [MapPoint(0, 0), MapPoint(0, 1), MapPoint(1, 1), MapPoint(1, 0)]


# --- Points and the common Feature mapping


def test_point_feature_with_every_common_property():
    point = MapPoint(52.0, 4.5, title="Borehole", description="B1", entity_links=[MapEntityLink("B1", 12)],
                     identifier=7)
    feature = point._geojson
    assert list(feature) == ["type", "properties", "geometry", "id"]
    assert list(feature["properties"]) == ["title", "description", "entity-links", "marker-color", "icon"]
    assert feature == {
        "type": "Feature",
        "properties": {"title": "Borehole", "description": "B1", "entity-links": [{"id": 12, "name": "B1"}],
                       "marker-color": BLACK, "icon": None},
        "geometry": {"type": "Point", "coordinates": [4.5, 52.0]},
        "id": 7,
    }


def test_point_converts_its_coordinates():
    point = MapPoint(52, 5)
    assert (point.lat, point.lon, point.alt) == (52.0, 5.0, 0.0)
    assert all(type(value) is float for value in (point.lat, point.lon, point.alt))
    assert point._geojson == {"type": "Feature", "properties": {"marker-color": BLACK, "icon": None},
                              "geometry": {"type": "Point", "coordinates": [5.0, 52.0]}}
    assert MapPoint(95, 400, 12)._geojson["geometry"]["coordinates"] == [400.0, 95.0]


@pytest.mark.parametrize(
    "given, stored, warned",
    [(None, None, False), ("", "", False), ("pin", "pin", False), ("wye", "wye", False), ("tessam", "tessam", False),
     ("Pin", "pin", True), ("balloon", "pin", True)],
)
def test_point_icons(given, stored, warned):
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        point = MapPoint(1, 2, icon=given)
    assert point._geojson_properties == {"marker-color": BLACK, "icon": stored}
    expected = ([f"'{given}' is not a valid icon (see docstring for all available icons). "
                 "Icon is set to default ('pin')."] if warned else [])
    assert [str(w.message) for w in caught] == expected
    assert all(w.category is UserWarning for w in caught)


@pytest.mark.parametrize(
    "args, kwargs, message",
    [(("52", 4), {}, "must be real number"), ((52, 4), {"icon": 5}, r"Argument 'icon' .*got int\)"),
     ((52, 4, 0, "pin"), {}, "positional arguments"), ((52, 4), {"titel": "x"}, "unexpected keyword argument 'titel'"),
     ((52, 4), {"title": 5}, "Argument 'title'"), ((52, 4), {"description": 5}, "Argument 'description'"),
     ((None, 4), {}, "must be real number")],
)
def test_point_refusals(args, kwargs, message):
    with pytest.raises(TypeError, match=message):
        MapPoint(*args, **kwargs)


@pytest.mark.parametrize(
    "kwargs, absent",
    [({"title": "", "description": ""}, ["title", "description"]), ({"identifier": 0}, ["id"]),
     ({"identifier": ""}, ["id"]), ({"entity_links": []}, ["entity-links"])],
)
def test_false_values_write_no_key(kwargs, absent):
    feature = MapPoint(1, 2, **kwargs)._geojson
    present = set(feature) | set(feature["properties"])
    assert not present & set(absent)


def test_entity_links_are_the_features_own_list():
    links = [MapEntityLink("a", 1)]
    point = MapPoint(1, 2, entity_links=links)
    links.append(MapEntityLink("b", 2))
    assert point._geojson["properties"]["entity-links"] == [{"id": 1, "name": "a"}]
    with pytest.raises(TypeError, match="Argument 'label'"):
        MapEntityLink(5, 1)


def test_features_share_the_default_colour_and_take_their_own():
    assert MapPoint(1, 2)._color is MapPolyline(MapPoint(1, 2), MapPoint(3, 4))._color
    assert MapPoint(1, 2, color=RED)._geojson["properties"]["marker-color"] == RED.hex


def test_from_geo_point():
    class Marker(MapPoint):
        pass

    point = Marker.from_geo_point(GeoPoint(52, 4), icon="star", alt=3.0, title="T")
    assert type(point) is Marker and (point.lat, point.lon, point.alt) == (52.0, 4.0, 3.0)
    assert point._geojson["properties"] == {"title": "T", "marker-color": BLACK, "icon": "star"}
    assert MapPoint.from_geo_point(GeoPoint(1, 2)).alt == 0.0
    with pytest.raises(TypeError, match=r"^tessam.views.MapPoint\(\) got multiple values for keyword argument 'lat'$"):
        MapPoint.from_geo_point(GeoPoint(1, 2), lat=3)
    with pytest.raises(TypeError, match="Argument 'icon'"):
        MapPoint.from_geo_point(GeoPoint(1, 2), icon=1)


def test_feature_kinds_provide_their_properties_over_the_common_ones():
    class Titled(MapFeature):
        _geojson_properties = {"title": "kind's own", "stroke": "#fff"}
        _geojson_geometry = {"type": "Point", "coordinates": [0, 0]}

    feature = Titled(title="common", description="d")._geojson
    assert feature["properties"] == {"title": "kind's own", "description": "d", "stroke": "#fff"}
    assert list(feature["properties"]) == ["title", "description", "stroke"]
    with pytest.raises(TypeError, match="abstract"):
        MapFeature()


# --- Polylines and lines


def test_polyline_geojson(square):
    line = MapPolyline(*square[:3], color=RED, identifier="route")
    assert line._geojson == {"type": "Feature", "properties": {"stroke": RED.hex},
                             "geometry": {"type": "LineString", "coordinates": [[0.0, 0.0], [1.0, 0.0], [1.0, 1.0]]},
                             "id": "route"}
    assert line.points == square[:3] and line.points is not line.points


@pytest.mark.parametrize("points", [lambda s: [s[0]], lambda s: [s[:2]], lambda s: []])
def test_polyline_needs_two_points(square, points):
    with pytest.raises(ValueError, match=r"^MapPolyline should have at least two points\.$"):
        MapPolyline(*points(square))


def test_line_is_a_two_point_polyline(square):
    line = MapLine(square[0], square[2], title="diagonal")
    assert isinstance(line, MapPolyline) and isinstance(line, MapFeature)
    assert line.start_point is square[0] and line.end_point is square[2]
    assert line._geojson == MapPolyline(square[0], square[2], title="diagonal")._geojson
    assert list(line._geojson["properties"]) == ["title", "stroke"]


def test_from_geo_polyline():
    geo = GeoPolyline(GeoPoint(52, 4), GeoPoint(53, 5))
    line = MapPolyline.from_geo_polyline(geo, color=RED)
    assert [(p.lat, p.lon) for p in line.points] == [(52.0, 4.0), (53.0, 5.0)]
    assert all(type(p) is MapPoint and p._icon is None for p in line.points)
    assert type(MapLine.from_geo_polyline(geo)) is MapLine
    with pytest.raises(TypeError):
        MapLine.from_geo_polyline(GeoPolyline(GeoPoint(1, 1), GeoPoint(2, 2), GeoPoint(3, 3)))


# --- Polygons


def test_polygon_ring_is_closed_and_holes_follow(square):
    hole = MapPolygon([MapPoint(0.2, 0.2), MapPoint(0.2, 0.4), MapPoint(0.4, 0.4)], color=RED)
    polygon = MapPolygon(square, holes=[hole], color=RED)
    assert polygon._geojson == {
        "type": "Feature",
        "properties": {"stroke": RED.hex, "fill": RED.hex},
        "geometry": {"type": "Polygon", "coordinates": [
            [[0.0, 0.0], [1.0, 0.0], [1.0, 1.0], [0.0, 1.0], [0.0, 0.0]],
            [[0.2, 0.2], [0.4, 0.2], [0.4, 0.4], [0.2, 0.2]],
        ]},
    }


def test_polygon_closes_a_ring_that_is_closed_already(square):
    ring = MapPolygon(square + [square[0]])._geojson["geometry"]["coordinates"][0]
    assert len(ring) == 6 and ring[-1] == ring[-2] == ring[0]


def test_polygon_keeps_the_callers_points_and_copies_on_read():
    points = [MapPoint(0, 0), MapPoint(0, 1), MapPoint(1, 1)]
    polygon = MapPolygon(points)
    assert polygon._points is points
    points.append(MapPoint(1, 0))
    assert len(polygon._geojson["geometry"]["coordinates"][0]) == 5
    polygon.points.clear()
    polygon.holes.append("ignored")
    assert len(polygon.points) == 4 and polygon.holes == []


@pytest.mark.parametrize("holes", [None, []])
def test_polygon_without_holes(square, holes):
    first, second = MapPolygon(square, holes=holes), MapPolygon(square, holes=holes)
    assert first._holes == [] and first._holes is not holes and first._holes is not second._holes
    assert len(first._geojson["geometry"]["coordinates"]) == 1


def test_given_holes_are_kept_itself(square):
    holes = [MapPolygon(square)]
    polygon = MapPolygon(square, holes=holes)
    assert polygon._holes is holes and polygon.holes == holes and polygon.holes is not holes


def test_hole_with_holes_warns_once_and_draws_its_own_ring_only(square):
    inner = MapPolygon(square)
    holes = [MapPolygon(square, holes=[inner]), MapPolygon(square, holes=[inner])]
    with pytest.warns(UserWarning) as warned:
        polygon = MapPolygon(square, holes=holes)
    assert [str(w.message) for w in warned] == [
        "The keyword argument 'holes' should not be used on a MapPolygon which is already a hole itself."]
    assert len(polygon._geojson["geometry"]["coordinates"]) == 3


@pytest.mark.parametrize(
    "points, error, message",
    [(lambda s: s[:2], ValueError, "^MapPolygon should have at least three points$"),
     (lambda s: iter(s), TypeError, "has no len"),
     (lambda s: s[0], TypeError, "has no len")],
)
def test_polygon_refusals(square, points, error, message):
    with pytest.raises(error, match=message):
        MapPolygon(points(square))


def test_from_geo_polygon_closes_the_ring_only_when_serialised():
    geo = GeoPolygon(GeoPoint(0, 0), GeoPoint(0, 1), GeoPoint(1, 1))
    hole = MapPolygon.from_geo_polygon(GeoPolygon(GeoPoint(0.1, 0.1), GeoPoint(0.1, 0.2), GeoPoint(0.2, 0.2)))
    polygon = MapPolygon.from_geo_polygon(geo, holes=[hole], title="Site")
    assert [(p.lat, p.lon) for p in polygon.points] == [(0.0, 0.0), (0.0, 1.0), (1.0, 1.0)]
    rings = polygon._geojson["geometry"]["coordinates"]
    assert rings[0] == [[0.0, 0.0], [1.0, 0.0], [1.0, 1.0], [0.0, 0.0]] and len(rings) == 2
    assert polygon._geojson["properties"]["title"] == "Site"


def test_an_icon_with_a_lone_surrogate_is_refused_as_any_unknown_icon():
    with pytest.warns(UserWarning, match="is not a valid icon"):
        point = MapPoint(52.0, 4.5, icon="pin\ud800")
    assert point._geojson["properties"]["icon"] == "pin"
