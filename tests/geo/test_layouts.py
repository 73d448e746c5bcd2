import numpy as np
import pandas as pd
import pytest

from tessam import geo
from tessam.core import Color
from tessam.geo import GEFParsingError, PositionalSoilLayout, Soil, SoilLayer, SoilLayout, UndefinedSoil

COLORS = {"clay": Color(0, 128, 0), "sand": Color(255, 255, 0), "peat": Color(166, 42, 42)}


def layout(*specs, cls=SoilLayout, soils=None):
    """A layout of (soil name, top, bottom[, properties]) layers, one soil object per name."""
    soils = {} if soils is None else soils
    layers = []
    for name, top, bottom, *properties in specs:
        soil = soils.setdefault(name, Soil(name, COLORS.get(name, Color(0, 0, 0))))
        layers.append(SoilLayer(soil, top, bottom, properties[0] if properties else None))
    return cls(layers)


def shape(soil_layout):
    return [(layer.soil.name, layer.top_of_layer, layer.bottom_of_layer) for layer in soil_layout.layers]


# --- The container


def test_empty_layout():
    empty = SoilLayout([])
    assert (empty.number_of_layers, empty.serialize(), empty.filter_unique_soils()) == (0, {"layers": []}, [])
    assert repr(empty) == "SoilLayout(layers=[[]])"
    for name in ("top", "bottom"):
        with pytest.raises(IndexError):
            getattr(empty, name)


def test_layout_keeps_the_callers_list_and_reads_it_live():
    layers = [SoilLayer(UndefinedSoil(), 0, -1)]
    soil_layout = SoilLayout(layers)
    soil_layout.append(SoilLayer(UndefinedSoil(), -1, -5))
    assert soil_layout.layers is layers and len(layers) == 2
    assert (soil_layout.top, soil_layout.bottom, soil_layout.number_of_layers) == (0, -5, 2)
    reversed_layers = SoilLayout(list(reversed(layers)))
    assert (reversed_layers.top, reversed_layers.bottom) == (-1, -1)


def test_append_refuses_what_is_not_a_layer():
    soil_layout = SoilLayout([])
    with pytest.raises(GEFParsingError, match="^SoilClassification.append: Appended object should be an instance "
                                              "of SoilLayer but is dict$"):
        soil_layout.append({})
    sub = type("Sub", (SoilLayer,), {})(UndefinedSoil(), 0, 1)
    soil_layout.append(sub)
    assert soil_layout.layers == [sub]


def test_unique_soils_are_the_first_of_each_name():
    soils = {}
    first = layout(("clay", 0, -1), ("sand", -1, -2), soils=soils)
    other_clay = Soil("clay", Color(1, 1, 1))
    first.append(SoilLayer(other_clay, -2, -3))
    unique = first.filter_unique_soils()
    assert [soil.name for soil in unique] == ["clay", "sand"] and unique[0] is soils["clay"]


def test_text_form_has_two_pairs_of_brackets():
    text = repr(layout(("clay", 0, -1)))
    assert text.startswith("SoilLayout(layers=[[\"SoilLayer(soil='Soil(name=clay") and text.endswith(")\"]])")
    assert repr(layout(("clay", 0, -1), cls=lambda layers: PositionalSoilLayout(3, layers))) == text


def test_layout_dictionary_round_trip():
    from munch import Munch
    original = layout(("clay", 0, -1000, {"a": 1}), ("sand", -1000, -2000))
    d = original.serialize()
    for source in (d, Munch(d), dict(d, extra="ignored")):
        back = SoilLayout.from_dict(source)
        assert back.serialize() == d and shape(back) == shape(original)
    with pytest.raises(KeyError, match="layers"):
        SoilLayout.from_dict({})


def test_positional_layout_round_trip_leaves_the_stored_dictionary_alone():
    positional = PositionalSoilLayout(5, [])
    assert positional.x == 5.0 and type(positional.x) is float and isinstance(positional, SoilLayout)
    assert list(positional.serialize().items()) == [("layers", []), ("x", 5.0)]
    stored = layout(("clay", 0, -1000), cls=lambda layers: PositionalSoilLayout(2.5, layers)).serialize()
    first, second = PositionalSoilLayout.from_dict(stored), PositionalSoilLayout.from_dict(stored)
    assert "x" in stored and first.x == second.x == 2.5 and first.serialize() == second.serialize() == stored
    plain = SoilLayout.from_dict(stored)
    assert type(plain) is SoilLayout and not hasattr(plain, "x")
    with pytest.raises(KeyError, match="x"):
        PositionalSoilLayout.from_dict({"layers": []})
    with pytest.raises(TypeError):
        PositionalSoilLayout("left", [])


def test_positional_layouts_share_a_plain_layouts_list():
    plain = layout(("clay", 0, -1))
    left, right = PositionalSoilLayout(0, plain.layers), PositionalSoilLayout(10, plain.layers)
    left.append(SoilLayer(UndefinedSoil(), -1, -2))
    assert right.number_of_layers == plain.number_of_layers == 2


# --- Merging and bottom depths


def test_update_layers_averages_by_thickness():
    soil_layout = layout(("clay", 0, -10, {"A": 5, "B": 5, "flag": True, "kind": "x"}),
                         ("clay", -10, -50, {"A": 2, "B": 5, "flag": True, "kind": "x"}))
    first = soil_layout.layers[0]
    soil_layout.update_layers()
    assert soil_layout.layers == [first] and shape(soil_layout) == [("clay", 0, -50)]
    assert first.properties == {"A": 2.6, "B": 5.0, "flag": True, "kind": "x"} and type(first.properties.B) is float


def test_a_run_of_three_averages_over_the_whole_run():
    soil_layout = layout(("sand", 0, -1, {"v": 1}), ("sand", -1, -2, {"v": 2}), ("sand", -2, -4, {"v": 4}),
                         ("clay", -4, -5, {"v": 9}))
    soil_layout._merge_adjacent_same_soil_layers()
    assert shape(soil_layout) == [("sand", 0, -4), ("clay", -4, -5)] and soil_layout.layers[0].properties.v == 2.75


def test_only_adjacent_layers_of_one_name_merge():
    soil_layout = layout(("sand", 0, -1), ("clay", -1, -2), ("sand", -2, -3))
    soil_layout.layers[1].soil = Soil("sand", Color(1, 2, 3))  # same name, other colour: merges
    soil_layout.update_layers()
    assert shape(soil_layout) == [("sand", 0, -3)]


def test_a_patched_soil_equality_decides_which_layers_merge(monkeypatch):
    # An app that makes soil names case-blind: the merge asks its equality, not the names' text.
    monkeypatch.setattr(Soil, "__eq__", lambda soil, other: soil.name.lower() == other.name.lower())
    soil_layout = layout(("Sand", 0, -1), ("sand", -1, -2), ("clay", -2, -3))
    soil_layout._merge_adjacent_same_soil_layers()
    assert shape(soil_layout) == [("Sand", 0, -2), ("clay", -2, -3)]


def test_upper_layer_without_properties_merges_whatever_the_lower_has():
    soil_layout = layout(("clay", 0, -1), ("clay", -1, -2, {"a": [1]}))
    soil_layout.layers[0].properties = None
    soil_layout.update_layers()
    assert shape(soil_layout) == [("clay", 0, -2)] and soil_layout.layers[0].properties is None


@pytest.mark.parametrize("upper, lower, error, text", [
    ({"A": 1}, {"A": 1, "B": 2}, AttributeError,
     "Cannot merge layers: layers do not share all properties. First layer properties: \n['A'], \n"
     " second layer properties: \n['A', 'B']"),
    ({"f": True}, {"f": False}, ValueError,
     "Cannot merge layers: values for property 'f' do not match ('True' != 'False')."),
    ({"s": "a"}, {"s": "b"}, ValueError, "Cannot merge layers: values for property 's' do not match ('a' != 'b')."),
    ({"n": None}, {"n": None}, NotImplementedError,
     "Cannot merge layers: values of property 'n' are of type '<class 'NoneType'>', which is not supported."),
    ({"l": [1]}, {"l": [1]}, NotImplementedError,
     "Cannot merge layers: values of property 'l' are of type '<class 'list'>', which is not supported."),
    ({"i": np.int64(1)}, {"i": 1}, NotImplementedError,
     "Cannot merge layers: values of property 'i' are of type '<class 'numpy.int64'>', which is not supported."),
    ({"a": 1}, {"a": "x"}, TypeError, None),
])
def test_a_refused_merge_leaves_every_layer_as_it_was(upper, lower, error, text):
    # The first pair merges fine; the second pair is refused: nothing of the call stays.
    soil_layout = layout(("sand", 0, -1, {"v": 1}), ("sand", -1, -3, {"v": 4}),
                         ("clay", -3, -4, {"k": 1, **upper}), ("clay", -4, -6, {"k": 3, **lower}))
    before = [(layer, layer.top_of_layer, layer.bottom_of_layer, dict(layer.properties))
              for layer in soil_layout.layers]
    with pytest.raises(error) as raised:
        soil_layout.update_layers()
    if text is not None:
        assert str(raised.value) == text.replace("['A']", "['k', 'A']").replace("['A', 'B']", "['k', 'A', 'B']")
    assert [(layer, layer.top_of_layer, layer.bottom_of_layer, dict(layer.properties))
            for layer in soil_layout.layers] == before


def test_merge_accepts_numpy_floats_and_key_order():
    soil_layout = layout(("clay", 0, -1, {"a": np.float64(1), "b": 1}), ("clay", -1, -2, {"b": 3, "a": 3.0}))
    soil_layout.update_layers()
    assert soil_layout.layers[0].properties == {"a": 2.0, "b": 2.0}


def test_bottoms_move_onto_the_next_top_beyond_the_tolerance():
    soil_layout = layout(("clay", 0, -1000), ("sand", -1200, -3000), ("peat", -3000 + 1e-7, -4000))
    soil_layout.update_layers()
    assert shape(soil_layout) == [("clay", 0, -1200), ("sand", -1200, -3000), ("peat", -3000 + 1e-7, -4000)]
    saved = geo.ISCLOSE_RTOL, geo.ISCLOSE_ATOL
    geo.ISCLOSE_RTOL = geo.ISCLOSE_ATOL = 0.0  # the module's own names are read at every call
    try:
        soil_layout._update_bottom_depth()
    finally:
        geo.ISCLOSE_RTOL, geo.ISCLOSE_ATOL = saved
    assert soil_layout.layers[1].bottom_of_layer == -3000 + 1e-7


def test_one_or_no_layer_is_left_alone():
    for soil_layout in (SoilLayout([]), layout(("clay", 5, -5))):
        soil_layout.update_layers()
    assert shape(soil_layout) == [("clay", 5, -5)]


# --- Soil properties from a table


def test_soil_properties_from_a_table():
    soils = {}
    soil_layout = layout(("clay", 0, -1, {"own": 1}), ("sand", -1, -2), ("clay", -2, -3), soils=soils)
    soils["sand"].update_properties({"gamma": 18})
    other_clay = Soil("clay", Color(0, 0, 0))
    soil_layout.append(SoilLayer(other_clay, -3, -4))
    table = pd.DataFrame({"name": ["clay", "peat", "clay", "Sand"], "c": [5, 1, 9, 2], "phi": [20.0, 10.0, 0.0, 3.0]})
    soil_layout.update_soil_properties(table)
    assert soils["clay"].properties == other_clay.properties == {"c": 5, "phi": 20.0}
    assert soils["sand"].properties == {"gamma": 18}
    assert soil_layout.layers[0].properties == {"own": 1}
    with pytest.raises(KeyError, match="name"):
        soil_layout.update_soil_properties(pd.DataFrame({"c": [1]}))
    SoilLayout([]).update_soil_properties(pd.DataFrame({"c": [1]}))


def test_a_soil_name_with_a_lone_surrogate_is_looked_up_in_the_table():
    soils = {}
    soil_layout = layout(("\ud800", 0, -1), ("clay", -1, -2), ("\ud800", -2, -3), soils=soils)
    soil_layout.update_soil_properties(pd.DataFrame({"name": ["clay", "\ud800"], "c": [1, 2]}))
    assert soils["\ud800"].properties == {"c": 2} and soils["clay"].properties == {"c": 1}


@pytest.mark.parametrize("name, other", [("\ud800", "\udfff"), ("clay\x00", "clay"), ("\x00a", "\x00b")])
def test_soil_names_of_any_text_are_merged_by_their_whole_text(name, other):
    soil_layout = layout((name, 0, -1, {"v": 1}), (name, -1, -3, {"v": 4}), (other, -3, -4), (name, -4, -5))
    soil_layout.update_layers()
    assert shape(soil_layout) == [(name, 0, -3), (other, -3, -4), (name, -4, -5)]
    assert soil_layout.layers[0].properties.v == 3.0


# --- Thin-layer filtering (levels in mm, minimum 1000)

FILTER_CASES = {
    "situation B: the dominant soil of a block": (
        [("clay", 0, -3000), ("sand", -3000, -3400, {"p": 1}), ("peat", -3400, -3700), ("sand", -3700, -4100, {"p": 2}),
         ("clay", -4100, -9000)],
        [("clay", 0, -3000), ("sand", -3000, -4100, {"p": 1}), ("clay", -4100, -9000)]),
    "situation A: absorbed by the layer above": (
        [("clay", 0, -3000, {"c": 1}), ("peat", -3000, -3300), ("sand", -3300, -8000)],
        [("clay", 0, -3300, {"c": 1}), ("sand", -3300, -8000)]),
    "a block at the top, then one below the new layer": (
        [("peat", 0, -300), ("sand", -300, -5000, {"s": 1}), ("clay", -5000, -5200), ("sand", -5200, -9000)],
        [("sand", 0, -5200, {"s": 1}), ("sand", -5200, -9000)]),
    "a layer exactly at the minimum is not thin": (
        [("clay", 0, -1000), ("sand", -1000, -1999)],
        [("clay", 0, -1999)]),
    "a block of exactly the minimum is situation B": (
        [("clay", 0, -5000), ("sand", -5000, -5600), ("peat", -5600, -6000), ("clay", -6000, -9000)],
        [("clay", 0, -5000), ("sand", -5000, -6000), ("clay", -6000, -9000)]),
    "a tie goes to the upper soil": (
        [("clay", 0, -5000), ("peat", -5000, -5500), ("sand", -5500, -6000), ("clay", -6000, -9000)],
        [("clay", 0, -5000), ("peat", -5000, -6000), ("clay", -6000, -9000)]),
    "600 + 600 closes a block, the 300 after it joins the new layer": (
        [("clay", 0, -5000), ("sand", -5000, -5600), ("sand", -5600, -6200), ("peat", -6200, -6500),
         ("clay", -6500, -9000)],
        [("clay", 0, -5000), ("sand", -5000, -6500), ("clay", -6500, -9000)]),
    "thin layers at the bottom below the minimum": (
        [("clay", 0, -5000), ("sand", -5000, -5300), ("peat", -5300, -5500)],
        [("clay", 0, -5500)]),
    "thin layers at the bottom at the minimum": (
        [("clay", 0, -5000), ("sand", -5000, -5600), ("peat", -5600, -6000)],
        [("clay", 0, -5000), ("sand", -5000, -6000)]),
}

# Every layer thin and the whole stack below the minimum: the top block has no layer below it to fold into, and
# the layout is returned with its layers as they were.
NOTHING_BELOW = {
    "one thin layer": [("clay", 0, -500)],
    "several thin layers": [("clay", 0, -300), ("sand", -300, -500)],
    "several thin layers of one soil": [("clay", 0, -300), ("clay", -300, -500)],
}
# What the merge asked for then makes of them.
MERGED = {"one thin layer": [("clay", 0, -500)], "several thin layers": [("clay", 0, -300), ("sand", -300, -500)],
          "several thin layers of one soil": [("clay", 0, -500)]}


def spied_module_function(monkeypatch):
    """The module's own function in its place behind a spy: the method then asks it block by block."""
    original, answers = geo._get_replacement_dict_from_soil_layer_block, []

    def spy(*args):
        answers.append(original(*args))
        return answers[-1]

    monkeypatch.setattr(geo, "_get_replacement_dict_from_soil_layer_block", spy)
    return answers


@pytest.mark.parametrize("spied", [False, True], ids=["directly", "through the module function"])
@pytest.mark.parametrize("case", NOTHING_BELOW)
def test_filter_keeps_a_layout_whose_every_layer_is_thin(monkeypatch, case, spied):
    answers = spied_module_function(monkeypatch) if spied else None
    soil_layout = layout(*NOTHING_BELOW[case])
    layers = soil_layout.layers
    before = [(layer, layer.top_of_layer, layer.bottom_of_layer) for layer in layers]
    assert soil_layout.filter_layers_on_thickness(1000) is soil_layout and soil_layout.layers is layers
    assert [(layer, layer.top_of_layer, layer.bottom_of_layer) for layer in soil_layout.layers] == before
    assert answers in (None, [None])
    # The merge asked for still runs.
    soil_layout.filter_layers_on_thickness(1000, merge_adjacent_same_soil_layers=True)
    assert shape(soil_layout) == MERGED[case]


@pytest.mark.parametrize("given, expected", FILTER_CASES.values(), ids=FILTER_CASES.keys())
def test_filter_layers_on_thickness(given, expected):
    soil_layout = layout(*given)
    kept = {id(layer) for layer in soil_layout.layers}
    layers = soil_layout.layers
    assert soil_layout.filter_layers_on_thickness(1000) is soil_layout and soil_layout.layers is layers
    assert [(layer.soil.name, layer.top_of_layer, layer.bottom_of_layer, *([dict(layer.properties)]
             if layer.properties else [])) for layer in soil_layout.layers] == [
        (name, float(top), float(bottom), *rest) for name, top, bottom, *rest in expected]
    # A second call changes nothing; layers that stayed are the same objects.
    again = [(layer, layer.top_of_layer, layer.bottom_of_layer) for layer in soil_layout.layers]
    soil_layout.filter_layers_on_thickness(1000)
    assert [(layer, layer.top_of_layer, layer.bottom_of_layer) for layer in soil_layout.layers] == again
    assert all(id(layer) in kept or layer.top_of_layer != layer.bottom_of_layer for layer in soil_layout.layers)


def test_filter_shares_soils_and_makes_new_layers():
    soil_layout = layout(("clay", 0, -3000, {"c": {"d": 1}}), ("peat", -3000, -3300), ("sand", -3300, -8000))
    clay_layer = soil_layout.layers[0]
    soil_layout.filter_layers_on_thickness(1000)
    new = soil_layout.layers[0]
    assert new is not clay_layer and new.soil is clay_layer.soil and clay_layer.bottom_of_layer == -3000
    assert new.properties == clay_layer.properties and new.properties is not clay_layer.properties


@pytest.mark.parametrize("flag, merged", [(True, True), (1, False), ("yes", False), (False, False)])
def test_filter_merges_only_when_told_with_true(flag, merged):
    soil_layout = layout(("peat", 0, -300), ("sand", -300, -5000), ("clay", -5000, -5200), ("sand", -5200, -9000))
    soil_layout.filter_layers_on_thickness(1000, merge_adjacent_same_soil_layers=flag)
    assert soil_layout.number_of_layers == (1 if merged else 2)


def test_filter_minimum_zero_or_empty_changes_nothing():
    soil_layout = layout(("clay", 0, -1), ("clay", -1, -2))
    layers = list(soil_layout.layers)
    assert soil_layout.filter_layers_on_thickness(0).layers == layers
    assert soil_layout.filter_layers_on_thickness(-5, True).number_of_layers == 1
    assert SoilLayout([]).filter_layers_on_thickness(1000).layers == []


@pytest.mark.parametrize("minimum, message", [
    (None, "^'min_layer_thickness' must be a real number, not NoneType$"), ("1000", "must be real number, not str"),
])
def test_filter_refuses_a_minimum_that_is_no_number(minimum, message):
    soil_layout = layout(("clay", 0, -1))
    with pytest.raises(TypeError, match=message):
        soil_layout.filter_layers_on_thickness(minimum)
    assert shape(soil_layout) == [("clay", 0, -1)]


def test_replacement_function_decides_one_block():
    soil_layout = layout(("clay", 0, -3000), ("peat", -3000, -3300), ("sand", -3300, -8000))
    layers = soil_layout.layers
    replacement = geo._get_replacement_dict_from_soil_layer_block([layers[1]], layers, 1000, [])
    assert list(replacement) == ["start_index", "end_index", "new_layer"]
    assert (replacement["start_index"], replacement["end_index"]) == (0, 2)
    assert (replacement["new_layer"].soil.name, replacement["new_layer"].bottom_of_layer) == ("clay", -3300)
    top = layout(("peat", 0, -300), ("sand", -300, -5000), ("clay", -5000, -5200), ("sand", -5200, -9000)).layers
    so_far = [geo._get_replacement_dict_from_soil_layer_block([top[0]], top, 1000, [])]
    below = geo._get_replacement_dict_from_soil_layer_block([top[2]], top, 1000, so_far)
    assert so_far == [] and (below["start_index"], below["end_index"]) == (0, 3)
    assert (below["new_layer"].top_of_layer, below["new_layer"].bottom_of_layer) == (0, -5200)


@pytest.mark.parametrize("start", [0.0, True, np.int64(0), "top"])
def test_a_replacement_that_extends_the_one_before_takes_its_start_as_it_is(start):
    top = layout(("peat", 0, -300), ("sand", -300, -5000), ("clay", -5000, -5200), ("sand", -5200, -9000)).layers
    before = {"start_index": start, "end_index": 2, "new_layer": SoilLayer(top[1].soil, 0, -5000)}
    below = geo._get_replacement_dict_from_soil_layer_block([top[2]], top, 1000, [before])
    assert below["start_index"] is start and below["end_index"] == 3
    assert (below["new_layer"].top_of_layer, below["new_layer"].bottom_of_layer) == (0, -5200)


@pytest.mark.parametrize("given", NOTHING_BELOW.values(), ids=NOTHING_BELOW.keys())
def test_replacement_function_has_none_for_a_top_block_with_no_layer_below(given):
    layers = layout(*given).layers
    before = list(layers)
    so_far = [{"start_index": 5, "end_index": 6, "new_layer": None}]
    assert geo._get_replacement_dict_from_soil_layer_block(list(layers), layers, 1000, so_far) is None
    assert len(so_far) == 1 and layers == before


# The method asks the module function what replaces each block, so an app that puts its own function in the
# module's place decides the replacements.
SPIED_CASES = {
    "a block at the top, then one below the new layer": (
        [("peat", 0, -300), ("sand", -300, -5000), ("clay", -5000, -5200), ("sand", -5200, -9000)], [[0], [2]]),
    "600 + 600 closes a block, the 300 after it is the next block": (
        [("clay", 0, -5000), ("sand", -5000, -5600), ("sand", -5600, -6200), ("peat", -6200, -6500),
         ("clay", -6500, -9000)], [[1, 2], [3]]),
    "situation B, then situation A at the bottom": (
        [("clay", 0, -3000), ("sand", -3000, -3400), ("peat", -3400, -3700), ("sand", -3700, -4100),
         ("clay", -4100, -9000), ("peat", -9000, -9200)], [[1, 2, 3], [5]]),
    "no thin layer: no call": ([("clay", 0, -3000), ("sand", -3000, -8000)], []),
}


@pytest.mark.parametrize("given, blocks", SPIED_CASES.values(), ids=SPIED_CASES.keys())
def test_filter_asks_the_module_function_once_per_block(monkeypatch, given, blocks):
    original = geo._get_replacement_dict_from_soil_layer_block
    unpatched = layout(*given).filter_layers_on_thickness(1000)
    soil_layout = layout(*given)
    layers, before = soil_layout.layers, list(soil_layout.layers)
    calls, lists = [], []

    def spy(*args, **kwargs):
        block, seen_layers, minimum, so_far = args
        calls.append(([before.index(layer) for layer in block], minimum, type(minimum), list(so_far)))
        assert seen_layers is layers and not kwargs
        lists.append(so_far)
        result = original(*args)
        results.append(result)
        return result

    results = []
    monkeypatch.setattr(geo, "_get_replacement_dict_from_soil_layer_block", spy)
    assert soil_layout.filter_layers_on_thickness(1000) is soil_layout
    assert [positions for positions, *_ in calls] == blocks
    assert all((minimum, kind) == (1000.0, float) for _, minimum, kind, _ in calls)
    assert all(so_far is lists[0] for so_far in lists)
    # Each call sees, last in the caller's list, the replacement the call before it made.
    for (*_, so_far), made in zip(calls[1:], results):
        assert so_far[-1] is made
    assert shape(soil_layout) == shape(unpatched)


def test_filter_applies_what_a_patched_module_function_decides(monkeypatch):
    soil_layout = layout(("clay", 0, -3000), ("peat", -3000, -3300), ("sand", -3300, -8000))
    clay, _, sand = soil_layout.layers
    marker = SoilLayer(UndefinedSoil(), -1, -2)
    monkeypatch.setattr(geo, "_get_replacement_dict_from_soil_layer_block",
                        lambda block, layers, minimum, so_far: {"start_index": 1, "end_index": 2, "new_layer": marker})
    soil_layout.filter_layers_on_thickness(1000)
    assert soil_layout.layers == [clay, marker, sand]


def test_a_failing_patched_module_function_leaves_the_layout_alone(monkeypatch):
    soil_layout = layout(("clay", 0, -3000), ("peat", -3000, -3300), ("sand", -3300, -8000), ("peat", -8000, -8100))
    before = list(soil_layout.layers)
    calls = []

    def refuse(block, layers, minimum, so_far):
        calls.append(block)
        if len(calls) == 2:
            raise LookupError("no rule for this block")
        return {"start_index": 0, "end_index": 3, "new_layer": SoilLayer(UndefinedSoil(), 0, -8000)}

    monkeypatch.setattr(geo, "_get_replacement_dict_from_soil_layer_block", refuse)
    with pytest.raises(LookupError, match="no rule"):
        soil_layout.filter_layers_on_thickness(1000)
    assert soil_layout.layers == before and len(calls) == 2
