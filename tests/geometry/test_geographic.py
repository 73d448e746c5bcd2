import pytest

from tessam.geometry import GeoPoint, GeoPolygon, GeoPolyline


def test_geographic_objects():
    a, b, c = GeoPoint(52, 4.5), GeoPoint(52.1, 4.6), GeoPoint(52.2, 4.4)
    assert (a.lat, a.lon) == (52.0, 4.5) and type(a.lat) is float
    assert GeoPolyline(a, b).points == [a, b]
    assert GeoPolygon(a, b, c).points == [a, b, c]
    with pytest.raises(TypeError, match="GeoPoint"):
        GeoPolyline(a, (52, 4))
    with pytest.raises(TypeError, match="must be real number"):
        GeoPoint("52", 4)


@pytest.mark.parametrize("lat, lon", [(90.5, 0), (-91, 0), (0, 180.5), (0, -181), (float("nan"), 0)])
def test_geographic_point_refuses_coordinates_off_the_earth(lat, lon):
    with pytest.raises(ValueError, match="should be between"):
        GeoPoint(lat, lon)


def test_points_are_kept_in_order_under_both_names():
    a, b = GeoPoint(1, 2), GeoPoint(3, 4)
    line = GeoPolyline(a, b)
    assert line.points is line._points and line.points == [a, b]
