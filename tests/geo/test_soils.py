import pytest

from tessam import geo
from tessam.core import Color
from tessam.geo import GEFParsingError, PiezoLine, Soil, SoilLayer, SoilLayer2D, UndefinedSoil
from tessam.geometry import Line, Point, Polyline
from munch import Munch, munchify


def test_soils_are_equal_by_name_alone():
    clay = Soil("clay", Color(1, 2, 3), {"gamma": 18})
    assert clay == Soil("clay", Color(9, 9, 9)) and not clay != Soil("clay", Color(9, 9, 9))
    assert clay != Soil("Clay", Color(1, 2, 3))
    assert UndefinedSoil() == Soil("Undefined soil layer", Color(255, 0, 0))
    with pytest.raises(AttributeError):
        clay == None  # noqa: E711 - a soil compares only with things that have a name


def test_soil_properties_are_converted_copies():
    given = {"nested": {"phi": 30}, "list": [1]}
    soil = Soil("sand", Color(0, 0, 0), given)
    given["nested"]["phi"] = 0
    assert soil.properties.nested.phi == 30 and isinstance(soil.properties, Munch)
    assert Soil("a", Color(0, 0, 0)).properties == {} == Soil("a", Color(0, 0, 0), {}).serialize()["properties"]
    soil.update_properties({"c": 5})
    assert soil.properties == {"c": 5}


@pytest.mark.parametrize("name, ok", [("clay", True), (None, True), (1, False), (type("S", (str,), {})("x"), False)])
def test_soil_name_must_be_text_or_none(name, ok):
    if ok:
        assert Soil(name, Color(0, 0, 0)).name == name
    else:
        with pytest.raises(TypeError, match=rf"^Argument 'name' has incorrect type \(expected str, got "
                                            rf"{type(name).__name__}\)$"):
            Soil(name, Color(0, 0, 0))


def test_soil_text_form_and_dictionary_round_trip():
    soil = Soil("peat", Color(166, 42, 42), {"a": {"b": 1}})
    assert repr(soil) == "Soil(name=peat, color=Color(r=166, g=42, b=42), properties={'a': {'b': 1}})"
    assert repr(Soil(None, Color(0, 0, 0))).startswith("Soil(name=None, ")
    d = soil.serialize()
    assert d == {"name": "peat", "color": (166, 42, 42), "properties": {"a": {"b": 1}}}
    assert list(d) == ["name", "color", "properties"] and type(d["properties"]["a"]) is dict
    back = Soil.from_dict(Munch(d))
    assert back == soil and back.color.rgb == (166, 42, 42) and back.properties == soil.properties
    assert Soil.from_dict({"name": "x", "color": [1, 2, 3]}).properties == {}
    undefined = Soil.from_dict(UndefinedSoil().serialize())
    assert type(undefined) is Soil and undefined == UndefinedSoil() and undefined.color.rgb == (0, 0, 0)


@pytest.mark.parametrize("d, error", [
    ({"color": [1, 2, 3]}, KeyError), ({"name": "x"}, KeyError), ({"name": "x", "color": 5}, TypeError),
    ({"name": "x", "color": [1, 2]}, TypeError),
])
def test_soil_dictionary_faults(d, error):
    with pytest.raises(error):
        Soil.from_dict(d)


def test_layer_levels_thickness_and_text_form():
    soil = Soil("clay", Color(0, 0, 0))
    layer = SoilLayer(soil, 0, -1500, {"x": 1})
    assert (layer.top_of_layer, layer.bottom_of_layer) == (0.0, -1500.0) and type(layer.top_of_layer) is float
    assert layer.thickness == 1500 == SoilLayer(soil, -1500, 0).thickness and SoilLayer(soil, 3, 3).thickness == 0
    assert repr(layer) == ("SoilLayer(soil='Soil(name=clay, color=Color(r=0, g=0, b=0), properties={})', "
                           "top_of_layer=0.0, bottom_of_layer=-1500.0, properties={'x': 1})")
    for bad in ("1", None):
        with pytest.raises(TypeError):
            SoilLayer(soil, bad, 0)


def test_layers_share_their_soil_but_not_their_properties():
    soil = Soil("clay", Color(0, 0, 0), {"old": 1})
    first, second = SoilLayer(soil, 0, -1), SoilLayer(soil, -1, -2, {"own": 2})
    first.update_soil_properties({"new": 3})
    assert second.soil.properties == {"new": 3}
    first.update_properties({"mine": 4})
    assert second.properties == {"own": 2} and first.properties == {"mine": 4}


def test_layer_dictionary_round_trip_and_faults():
    layer = SoilLayer(UndefinedSoil(), 0, -10, {"p": {"q": [1, 2]}})
    d = layer.serialize()
    assert list(d) == ["soil", "top_of_layer", "bottom_of_layer", "properties"]
    back = SoilLayer.from_dict(d)
    assert back.serialize() == d and back.soil == layer.soil and type(back.soil) is Soil
    without = dict(d)
    del without["properties"]
    with pytest.raises(KeyError, match="properties"):
        SoilLayer.from_dict(without)
    soil_without_properties = dict(d, soil={"name": "x", "color": [1, 1, 1]})
    assert SoilLayer.from_dict(soil_without_properties).soil.properties == {}


def test_piezo_line_from_chained_lines():
    a, b, c, d = Point(0, 0), Point(1, 1), Point(2, 0), Point(3, 3)
    line = PiezoLine.from_lines([Line(a, b), Line(b, c), Line(c, d)], phreatic=True)
    assert line.points == [a, b, c, d] and line.phreatic is True and isinstance(line, Polyline)
    assert PiezoLine.from_lines([Polyline([a, b, c, d, Point(9, 9)])]).points == [a, Point(9, 9)]
    with pytest.raises(ValueError, match="^Start point of line 2 does not coincide with end point of previous line.$"):
        PiezoLine.from_lines([Line(a, b), Line(b, c), Line(d, a)])


def test_piezo_line_dictionary_round_trip():
    line = PiezoLine([Point(0, 1), Point(2, 3, 4)], "kept as given")
    d = line.serialize()
    assert list(d) == ["points", "phreatic"]
    back = PiezoLine.from_dict(d)
    assert type(back) is PiezoLine and back.points == line.points and back.phreatic == "kept as given"
    with pytest.raises(KeyError, match="phreatic"):
        PiezoLine.from_dict({"points": d["points"]})


# --- Properties made by the module's munchify, whatever an app binds to the names around it


class Unrelated:
    pass


class OwnMunch(dict):
    pass


def pl(*points):
    return Polyline([Point(x, y) for x, y in points])


PROPERTY_MAKERS = {
    "a soil": lambda given: Soil("clay", Color(0, 0, 0), given).properties,
    "a layer": lambda given: SoilLayer(Soil("clay", Color(0, 0, 0)), 0, -1, given).properties,
    "a 2D layer": lambda given: SoilLayer2D(Soil("clay", Color(0, 0, 0)), pl((0, 1), (9, 1)), pl((0, 0), (9, 0)),
                                            given).properties,
    "a soil's update": lambda given: updated(Soil("clay", Color(0, 0, 0)), given),
    "a layer's update": lambda given: updated(SoilLayer(Soil("clay", Color(0, 0, 0)), 0, -1), given),
    "a 2D layer's update": lambda given: updated(
        SoilLayer2D(Soil("clay", Color(0, 0, 0)), pl((0, 1), (9, 1)), pl((0, 0), (9, 0))), given),
}


def updated(owner, given):
    owner.update_properties(given)
    return owner.properties


@pytest.mark.parametrize("given", [{"phi": 30}, Munch(phi=30), {"nested": {"phi": 30}}], ids=["flat", "munch", "nested"])
@pytest.mark.parametrize("make", PROPERTY_MAKERS.values(), ids=PROPERTY_MAKERS.keys())
@pytest.mark.parametrize("bound", [Unrelated, 5, OwnMunch], ids=["a class of no dict kind", "no class", "a dict kind"])
def test_properties_are_munchified_whatever_the_modules_munch_name_holds(monkeypatch, bound, make, given):
    monkeypatch.setattr(geo, "Munch", bound)  # munchify makes munch's own class; it never reads this name
    made = make(given)
    expected = munchify(given)
    assert type(made) is type(expected) and made == expected and made is not given


@pytest.mark.parametrize("given", [{"phi": 30}, {"nested": {"phi": 30}}, Munch(phi=30)], ids=["flat", "nested", "munch"])
@pytest.mark.parametrize("make", PROPERTY_MAKERS.values(), ids=PROPERTY_MAKERS.keys())
def test_properties_are_made_by_a_patched_munchify(monkeypatch, make, given):
    asked = []

    def own_munchify(value):
        asked.append(value)
        return OwnMunch(munchify(value))

    monkeypatch.setattr(geo, "munchify", own_munchify)
    made = make(given)
    # (a soil of no properties, made on the way, asks for its own empty ones)
    assert [value for value in asked if value is given] == [given] and type(made) is OwnMunch and made == given
