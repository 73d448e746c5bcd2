import pytest

from tessam.geometry import Point, Polyline, Vector


def test_points_are_equal_by_coordinates_and_hash_alike():
    assert Point(1, 2) == Point(1, 2, 0) and Point(1, 2) != Point(1, 2, 1)
    assert hash(Point(1, 2)) == hash(Point(1.0, 2.0, 0)) and len({Point(0, 0), Point(0, 0)}) == 1
    assert Point(1, 2) != (1, 2, 0) and Point(1, 2) != Vector(1, 2)


def test_polyline_dictionary_form_round_trips():
    line = Polyline([Point(0, 1), Point(2, 3, 4)])
    stored = line.serialize()
    assert stored == [[0, 1, 0], [2, 3, 4]]
    back = Polyline.deserialize(stored)
    assert type(back) is Polyline and back.points == line.points
    assert Polyline.deserialize([]).points == []
    for bad in ([[1, 2]], [5], None):
        with pytest.raises((TypeError, ValueError)):
            Polyline.deserialize(bad)
