import math
import warnings

import pytest

from tessam.core import Color
from tessam.geometry import Point
from tessam.views import Label, MapLabel, MapLegend


class Text(str):
    pass


# --- 3D labels


@pytest.mark.parametrize(
    "pieces, text, html",
    [(("a",), "a", "a"), (("a", "b"), ("a", "b"), "a, b"), (("one", "two", "three"), ("one", "two", "three"),
                                                              "one, two, three")],
)
def test_label_texts(pieces, text, html):
    label = Label(Point(1, 2, 3), *pieces, size_factor=2, color=Color(255, 0, 0))
    assert label.text == text and label._text == pieces
    serialized = label.serialize()
    assert list(serialized) == ["x", "y", "z", "text", "html", "size_factor", "color"]
    assert serialized == {"x": 1, "y": 2, "z": 3, "text": pieces, "html": html, "size_factor": 2.0,
                          "color": Color(255, 0, 0).hex}
    assert type(serialized["size_factor"]) is float


def test_label_without_text():
    label = Label(Point(0, 0))
    with pytest.raises(IndexError):
        label.text
    assert label.serialize()["text"] == () and label.serialize()["html"] == ""


@pytest.mark.parametrize("size_factor", [10, 0.001, 1])
def test_size_factor_in_range(size_factor):
    assert Label(Point(0, 0), "a", size_factor=size_factor).size_factor == float(size_factor)


@pytest.mark.parametrize("size_factor", [10.5, 0, -1, math.nan])
def test_size_factor_out_of_range(size_factor):
    with pytest.raises(ValueError, match=r"^Size factor must be in range 0 < factor <= 10$"):
        Label(Point(0, 0), "a", size_factor=size_factor)


def test_size_factor_and_color_are_keywords_only():
    color = Color(1, 2, 3)
    label = Label(Point(0, 0), "a", 2.0, color)
    assert label._text == ("a", 2.0, color) and label.size_factor == 1.0
    assert label.color is Label.__init__.__kwdefaults__["color"]
    with pytest.raises(TypeError, match="must be real number"):
        Label(Point(0, 0), "a", size_factor="big")
    with pytest.raises(TypeError):
        Label()


def test_labels_share_the_default_colour():
    first, second = Label(Point(0, 0), "a"), Label(Point(1, 1), "b")
    assert first.color is second.color and first.serialize()["color"] == Color.black().hex


@pytest.mark.parametrize(
    "pieces, warned",
    [(("<b>bold</b>",), 1), (("</a>", "</b>", "plain"), 1), (("a < b", "<br>"), 0)],
)
def test_html_in_label_text_warns_once_per_serialisation(pieces, warned):
    label = Label(Point(0, 0), *pieces)
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        first, second = label.serialize(), label.serialize()
    assert [str(w.message) for w in caught] == \
        ["Label text seems to be HTML code, will be shown as a plain string."] * warned * 2
    assert first == second and first["text"] == pieces


def test_label_piece_that_is_not_text_fails_when_serialised():
    with pytest.raises(TypeError):
        Label(Point(0, 0), 5).serialize()


# --- Map labels


def test_map_label_serialises_floats():
    serialized = MapLabel(52, 4, "Delft", 10)._serialize()
    assert list(serialized) == ["lat", "lon", "text", "scale", "fixed_size"]
    assert serialized == {"lat": 52.0, "lon": 4.0, "text": "Delft", "scale": 10.0, "fixed_size": False}
    assert all(type(serialized[name]) is float for name in ("lat", "lon", "scale"))


@pytest.mark.parametrize(
    "args, kwargs, expected",
    [((100, 400, None, -3), {}, {"lat": 100.0, "lon": 400.0, "text": None, "scale": -3.0, "fixed_size": False}),
     ((1, 2, "t", 3), {"fixed_size": "yes"}, {"lat": 1.0, "lon": 2.0, "text": "t", "scale": 3.0, "fixed_size": "yes"}),
     ((True, 2.5, "t", 0), {"fixed_size": True}, {"lat": 1.0, "lon": 2.5, "text": "t", "scale": 0.0, "fixed_size": True})],
)
def test_map_label_values(args, kwargs, expected):
    assert MapLabel(*args, **kwargs)._serialize() == expected


@pytest.mark.parametrize(
    "args, kwargs, message",
    [((1, 2, "t", "10"), {}, "must be real number"), (("1", 2, 5, 3), {}, "must be real number"),
     ((1, 2, Text("t"), 3), {}, r"^Argument 'text' has incorrect type \(expected str, got Text\)$"),
     ((1, 2, "t", 3, True), {}, "positional arguments")],
)
def test_map_label_refusals(args, kwargs, message):
    with pytest.raises(TypeError, match=message):
        MapLabel(*args, **kwargs)


# --- Map legends


@pytest.mark.parametrize(
    "entries",
    [[], [(Color(255, 0, 0), "Red"), (Color(0, 0, 255), 7)], [[Color(255, 0, 0), "Red"], [Color(0, 0, 255), 7]]],
)
def test_legend(entries):
    assert MapLegend(entries)._serialize() == [{"color": color.hex, "label": label} for color, label in entries]
    assert MapLegend(entries)._entries is entries


@pytest.mark.parametrize(
    "entries, error, message",
    [([(Color(1, 2, 3), "a", "b")], ValueError, r"^too many values to unpack \(expected 2\)$"),
     ([(Color(1, 2, 3),)], ValueError, r"^not enough values to unpack \(expected 2, got 1\)$"),
     ([5], TypeError, "^cannot unpack non-iterable int object$"),
     (5, TypeError, "not iterable"),
     ([("#ff0000", "a")], AttributeError, "hex")],
)
def test_legend_refusals(entries, error, message):
    legend = MapLegend(entries)
    with pytest.raises(error, match=message):
        legend._serialize()
