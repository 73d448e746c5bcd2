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
