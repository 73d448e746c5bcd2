"""Layout operations on an app's soils and layers, held to the same operations written as plain Python.

An app's soil equality or layer thickness is called by the module as the plain Python below calls it: the same
pairs in the same order, as often, with the same result and the same errors.
"""
import math

import pytest

from tessam import geo
from tessam.core import Color
from tessam.geo import Soil, SoilLayer, SoilLayout

CALLS = []


class NearSoil(Soil):
    """Soils whose numbers (s0, s1, ...) differ by at most 1 are equal: an equality that is not transitive."""

    def __eq__(self, other):
        CALLS.append(("eq", self.name, other.name))
        if self.name == "s7" and other.name == "s8":
            raise LookupError("no rule for s7 and s8")
        return abs(int(self.name[1:]) - int(other.name[1:])) <= 1

    __hash__ = None


class AloofSoil(Soil):
    """A soil equal to no soil, not even to itself."""

    def __eq__(self, other):
        CALLS.append(("eq", self.name, other.name))
        return False

    __hash__ = None


class MeasuredLayer(SoilLayer):
    """A layer whose thickness is measured, not the distance of its levels."""

    def __init__(self, soil, top, bottom, properties=None, measured=None):
        super().__init__(soil, top, bottom, properties)
        self.measured = measured

    @property
    def thickness(self):
        CALLS.append(("thickness", self.soil.name, self.top_of_layer, self.bottom_of_layer))
        if self.measured is None:
            return abs(self.top_of_layer - self.bottom_of_layer) + 1.0
        return self.measured


# --- The operations as written


def merge_as_written(layout):
    """The merge step: adjacent layers, the upper one compared with the lower; a refused merge is put back."""
    layers = layout.layers
    kept = list(layers)
    bottoms = [(layer, layer.bottom_of_layer) for layer in layers]
    values = [(layer.properties, dict(layer.properties)) for layer in layers if layer.properties is not None]
    try:
        i = 0
        while i < len(layers) - 1:
            upper, lower = layers[i], layers[i + 1]
            if not upper.soil == lower.soil:
                i += 1
                continue
            if upper.properties is not None:
                if set(upper.properties.keys()) != set(lower.properties.keys()):
                    raise AttributeError("Cannot merge layers: layers do not share all properties.")
                for name in list(upper.properties.keys()):
                    value, other = upper.properties[name], lower.properties[name]
                    if isinstance(value, (bool, str)):
                        if value != other:
                            raise ValueError(f"Cannot merge layers: values for property '{name}' do not match")
                    elif isinstance(value, (int, float)):
                        upper_thickness, lower_thickness = upper.thickness, lower.thickness
                        upper.properties[name] = ((upper_thickness * value + lower_thickness * other)
                                                  / (upper_thickness + lower_thickness))
                    else:
                        raise NotImplementedError(name)
            upper.bottom_of_layer = lower.bottom_of_layer
            del layers[i + 1]
    except Exception:
        for properties, before in values:
            properties.update(before)
        for layer, bottom in bottoms:
            layer.bottom_of_layer = bottom
        layers[:] = kept
        raise


def position(layers, layer):
    return next(i for i, candidate in enumerate(layers) if candidate is layer)


def replacement_as_written(block, layers, minimum, so_far):
    """What replaces one block; None for a block with nothing to fold into."""
    start, end = position(layers, block[0]), position(layers, block[-1]) + 1
    first, last = block[0], block[-1]
    if abs(first.top_of_layer - last.bottom_of_layer) >= minimum:
        thicknesses = [layer.thickness for layer in block]
        soils = SoilLayout(block).filter_unique_soils()
        totals = {soil.name: 0.0 for soil in soils}
        for layer, thickness in zip(block, thicknesses):
            totals[layer.soil.name] += thickness
        name = max(totals, key=totals.get)
        dominant = [soil for soil in soils if soil.name == name][0]
        thickest = None
        for layer, thickness in zip(block, thicknesses):
            if layer.soil == dominant and (thickest is None or thickness > thickest[1]):
                thickest = (layer, thickness)
        new = SoilLayer(dominant, first.top_of_layer, last.bottom_of_layer,
                        None if thickest is None else thickest[0].properties)
    elif start == 0:
        if end >= len(layers):
            return None
        below = layers[end]
        new = SoilLayer(below.soil, first.top_of_layer, below.bottom_of_layer, below.properties)
        end += 1
    elif so_far and so_far[-1]["end_index"] == start:
        previous = so_far.pop()
        extended = previous["new_layer"]
        new = SoilLayer(extended.soil, extended.top_of_layer, last.bottom_of_layer, extended.properties)
        start = previous["start_index"]
    else:
        above = layers[start - 1]
        new = SoilLayer(above.soil, above.top_of_layer, last.bottom_of_layer, above.properties)
        start -= 1
    return {"start_index": start, "end_index": end, "new_layer": new}


def filter_as_written(layout, minimum):
    layers, replacements, block = layout.layers, [], []

    def close():
        replacement = replacement_as_written(list(block), layers, float(minimum), replacements)
        if replacement is not None:
            replacements.append(replacement)
        block.clear()

    for layer in layers:
        if block and abs(block[0].top_of_layer - block[-1].bottom_of_layer) >= minimum:
            close()
        if layer.thickness < minimum:
            block.append(layer)
        elif block:
            close()
    if block:
        close()
    for replacement in reversed(replacements):
        del layers[replacement["start_index"]:replacement["end_index"]]
        layers.insert(replacement["start_index"], replacement["new_layer"])
    return layout


# --- Both sides on layouts made alike


def make(specs, soil_class=Soil, layer_class=SoilLayer, mapping=None):
    """A layout of (soil name, top, bottom[, properties[, measured thickness]]) layers, one soil per name; a
    name with a trailing ' is another soil object of that name. `mapping` replaces each layer's properties once
    made (as an app assigns its own mapping to them)."""
    soils, layers = {}, []
    for name, top, bottom, *rest in specs:
        soil = soils.get(name) or soils.setdefault(name, soil_class(name.rstrip("'"), Color(0, 0, 0)))
        properties = rest[0] if rest else None
        if layer_class is MeasuredLayer:
            layers.append(MeasuredLayer(soil, top, bottom, properties, rest[1] if len(rest) > 1 else None))
        else:
            layers.append(layer_class(soil, top, bottom, properties))
        if mapping is not None:
            layers[-1].properties = mapping(layers[-1].properties)
    return SoilLayout(layers)


def outcome(operation, layout):
    CALLS.clear()
    try:
        operation(layout)
        error = None
    except Exception as raised:
        error = type(raised)
    state = [(type(layer).__name__, layer.soil.name, layer.top_of_layer, layer.bottom_of_layer,
              None if layer.properties is None else dict(layer.properties)) for layer in layout.layers]
    return state, error, list(CALLS)


def both(compiled, written, specs, **kinds):
    made, plain = make(specs, **kinds), make(specs, **kinds)
    result = outcome(compiled, made)
    assert result == outcome(written, plain)
    return result


# --- Merging with an app's soil equality

NEAR_SOILS = {
    "s0, s2, s1: only s2 and s1 are adjacent equals": (["s0", "s2", "s1"], ["s0", "s2"], 2),
    "s0, s5, s9, s5: three pairs, three comparisons": (["s0", "s5", "s9", "s5"], ["s0", "s5", "s9", "s5"], 3),
    "s1, s2, s3: the grown upper layer s1 meets s3": (["s1", "s2", "s3"], ["s1", "s3"], 2),
    "s3, s2, s0, s1": (["s3", "s2", "s0", "s1"], ["s3", "s0"], 3),
    "the equality fails after a merge: nothing stays": (["s0", "s1", "s7", "s8"], ["s0", "s1", "s7", "s8"], 3),
}


@pytest.mark.parametrize("names, kept, comparisons", NEAR_SOILS.values(), ids=NEAR_SOILS.keys())
def test_merge_asks_an_apps_soil_equality_of_adjacent_layers_upper_first(names, kept, comparisons):
    specs = [(name, -i, -i - 1, {"v": i}) for i, name in enumerate(names)]
    state, error, calls = both(SoilLayout._merge_adjacent_same_soil_layers, merge_as_written, specs,
                               soil_class=NearSoil)
    assert [soil for _, soil, *_ in state] == kept
    assert len(calls) == comparisons and all(call[0] == "eq" for call in calls)
    assert error is (LookupError if "s8" in names else None)


def test_merge_asks_a_patched_soil_equality_of_adjacent_layers(monkeypatch):
    monkeypatch.setattr(Soil, "__eq__", NearSoil.__eq__)
    specs = [(name, -i, -i - 1, {"v": i}) for i, name in enumerate(["s0", "s2", "s1", "s2", "s5"])]
    state, _, calls = both(SoilLayout._merge_adjacent_same_soil_layers, merge_as_written, specs)
    assert [soil for _, soil, *_ in state] == ["s0", "s2", "s5"]
    assert calls == [("eq", "s0", "s2"), ("eq", "s2", "s1"), ("eq", "s2", "s2"), ("eq", "s2", "s5")]


# --- Properties held in an app's own mapping


class Doubled(dict):
    """Reads give twice what is stored."""

    def __getitem__(self, name):
        return 2 * dict.__getitem__(self, name)


class Hiding(dict):
    """Names that start with an underscore are not listed."""

    def keys(self):
        return [name for name in dict.keys(self) if not name.startswith("_")]


class Listed(dict):
    """Lists its names in reverse: the merge meets them in that order."""

    def keys(self):
        return list(reversed(dict.keys(self)))


class Kept:
    """A mapping that is no dict at all."""

    def __init__(self, given):
        self.given = dict(given)

    def keys(self):
        return self.given.keys()

    def __getitem__(self, name):
        return self.given[name]

    def __setitem__(self, name, value):
        self.given[name] = value

    def __iter__(self):
        return iter(self.given)

    def update(self, other):
        self.given.update(other)


APP_MAPPINGS = {
    "reads doubled weigh doubled values": (Doubled, [("sand", 0, -1, {"w": 1.0}), ("sand", -1, -3, {"w": 4.0})],
                                           [{"w": 6.0}], None),
    "reads doubled in a run of three": (Doubled, [("sand", 0, -1, {"w": 1.0}), ("sand", -1, -2, {"w": 2.0}),
                                                  ("sand", -2, -4, {"w": 4.0}), ("clay", -4, -5, {"w": 0.0})],
                                        [{"w": 7.0}, {"w": 0.0}], None),
    "unlisted names are not compared": (Hiding, [("sand", 0, -1, {"w": 1.0, "_k": "a"}),
                                                 ("sand", -1, -2, {"w": 3.0, "_k": "b"})],
                                        [{"w": 2.0, "_k": "a"}], None),
    "unlisted names that differ in number": (Hiding, [("sand", 0, -1, {"w": 1.0, "_k": "a"}),
                                                      ("sand", -1, -2, {"w": 3.0})],
                                             [{"w": 2.0, "_k": "a"}], None),
    "names merged in the listed order": (Listed, [("sand", 0, -1, {"k": "a", "x": [1]}),
                                                  ("sand", -1, -2, {"k": "b", "x": [2]})], None, NotImplementedError),
    "a mapping of no dict kind": (Kept, [("sand", 0, -1, {"w": 1.0}), ("sand", -1, -2, {"w": 3.0})],
                                  [{"w": 2.0}], None),
    "a lower layer without properties": (lambda given: given or None, [("sand", 0, -1, {"w": 1.0}),
                                                                       ("sand", -1, -2)], None, AttributeError),
}


@pytest.mark.parametrize("mapping, specs, merged, error", APP_MAPPINGS.values(), ids=APP_MAPPINGS.keys())
def test_merge_reads_and_writes_an_apps_own_mapping_of_properties(mapping, specs, merged, error):
    state, raised, _ = both(SoilLayout._merge_adjacent_same_soil_layers, merge_as_written, specs, mapping=mapping)
    assert raised is error
    if error is None:
        assert [properties for *_, properties in state] == merged
    else:
        assert [layer[1:4] for layer in state] == [(name, top, bottom) for name, top, bottom, *_ in specs]


# --- A layer class's own thickness

MEASURED_MERGES = {
    "two layers weighed by their measured thickness": (
        [("clay", 0, -10, {"A": 5, "B": 5}, 10), ("clay", -10, -50, {"A": 2, "B": 5}, 10)],
        [("clay", 0, -50, {"A": 3.5, "B": 5.0})], None),
    "a run of three: the upper layer's thickness read once it reaches down": (
        [("sand", 0, -1, {"v": 1}), ("sand", -1, -3, {"v": 2}), ("sand", -3, -4, {"v": 4}), ("clay", -4, -5, {"v": 9})],
        [("sand", 0, -4, {"v": 2.4}), ("clay", -4, -5, {"v": 9})], None),  # by the levels 2.25
    "a refused pair after a merged one: nothing stays": (
        [("sand", 0, -1, {"v": 1}), ("sand", -1, -3, {"v": 4}), ("clay", -3, -4, {"k": "a"}),
         ("clay", -4, -6, {"k": "b"})], None, ValueError),
    "no properties: no thickness is read": ([("sand", 0, -1), ("sand", -1, -2)], [("sand", 0, -2, {})], None),
}


@pytest.mark.parametrize("specs, merged, error", MEASURED_MERGES.values(), ids=MEASURED_MERGES.keys())
def test_merge_weighs_by_a_layer_classs_own_thickness(specs, merged, error):
    state, raised, calls = both(SoilLayout.update_layers,
                                lambda layout: (merge_as_written(layout), layout._update_bottom_depth()),
                                specs, layer_class=MeasuredLayer)
    assert raised is error and all(call[0] == "thickness" for call in calls)
    if merged is None:
        assert [layer[1:4] for layer in state] == [(name, top, bottom) for name, top, bottom, *_ in specs]
    else:
        assert [(name, top, bottom, properties) for _, name, top, bottom, properties in state] == [
            (name, float(top), float(bottom), properties) for name, top, bottom, properties in merged]
        assert bool(calls) == any(len(spec) > 3 for spec in specs)


MEASURED_FILTERS = {
    # Levels 600 apart, but measured 800: at 700 none of the layers is thin.
    "measured thicker than the levels": ([("clay", 0, -600, None, 800), ("sand", -600, -1200, None, 800),
                                          ("clay", -1200, -1800, None, 800), ("sand", -1800, -2400, None, 800),
                                          ("peat", -2400, -3000, None, 800)], 700, 5, 5),
    # A block whose span reaches the minimum, its dominant soil weighed by the measured thicknesses: peat.
    "measured thinner than the levels": ([("clay", 0, -3000), ("sand", -3000, -3400, {"p": 1}, 100),
                                          ("peat", -3400, -3700, {"p": 3}, 400), ("sand", -3700, -4100, {"p": 2}, 250),
                                          ("clay", -4100, -9000)], 1000, 3, 8),
    "every layer thin: the layout stays": ([("clay", 0, -300, None, 10), ("sand", -300, -500, None, 10)], 1000, 2,
                                           2),
    "a thin block at the top folds into the layer below": ([("peat", 0, -300, None, 5), ("sand", -300, -5000),
                                                             ("clay", -5000, -5200, None, 5),
                                                             ("sand", -5200, -9000)], 1000, 2, 4),
}


@pytest.mark.parametrize("spied", [False, True], ids=["directly", "through the module function"])
@pytest.mark.parametrize("specs, minimum, count, reads", MEASURED_FILTERS.values(), ids=MEASURED_FILTERS.keys())
def test_filter_reads_a_layer_classs_own_thickness(monkeypatch, specs, minimum, count, reads, spied):
    if spied:
        original = geo._get_replacement_dict_from_soil_layer_block
        monkeypatch.setattr(geo, "_get_replacement_dict_from_soil_layer_block", lambda *args: original(*args))
    state, error, calls = both(lambda layout: layout.filter_layers_on_thickness(minimum),
                               lambda layout: filter_as_written(layout, minimum), specs, layer_class=MeasuredLayer)
    assert error is None and len(state) == count
    # Each layer's thickness read once as the walk reaches it, and again for a block that becomes its dominant soil.
    assert len(calls) == reads and all(call[0] == "thickness" for call in calls)


def test_the_dominant_soil_is_weighed_by_the_measured_thickness():
    specs = MEASURED_FILTERS["measured thinner than the levels"][0]
    measured = make(specs, layer_class=MeasuredLayer).filter_layers_on_thickness(1000)
    assert (measured.layers[1].soil.name, dict(measured.layers[1].properties)) == ("peat", {"p": 3})
    by_levels = make(specs).filter_layers_on_thickness(1000)
    assert (by_levels.layers[1].soil.name, dict(by_levels.layers[1].properties)) == ("sand", {"p": 1})


def test_filter_at_700_keeps_layers_measured_thicker_than_their_levels():
    specs = MEASURED_FILTERS["measured thicker than the levels"][0]
    assert make(specs, layer_class=MeasuredLayer).filter_layers_on_thickness(700).number_of_layers == 5
    assert make(specs).filter_layers_on_thickness(700).number_of_layers == 2


# --- The dominant soil of a block by an app's soil equality


def between_thick_layers(thin):
    """Thin layers given as (name, thickness), between a thick s20 layer above and a thick s30 layer below."""
    specs, level = [("s20", 0, -3000, {"p": -1})], -3000
    for number, (name, thickness) in enumerate(thin):
        specs.append((name, level, level - thickness, {"p": number}))
        level -= thickness
    return specs + [("s30", level, level - 5000, {"p": 99})]


DOMINANT_SOILS = {
    # Each soil is compared with the distinct soils met before it in the block, that one on the left; a soil
    # met again is the same object and asks nothing. Then every layer's soil with the dominant one.
    "distinct soils": (NearSoil, [("s0", 400), ("s5", 300), ("s9", 200), ("s5", 300)], ["s20", "s5", "s30"], None,
                       [("eq", "s0", "s5"), ("eq", "s0", "s9"), ("eq", "s5", "s9"), ("eq", "s0", "s5"),
                        ("eq", "s0", "s5"), ("eq", "s5", "s5"), ("eq", "s9", "s5"), ("eq", "s5", "s5")]),
    # s5 equals s4, so it is no distinct soil, and its name has no total.
    "an equal soil of another name": (NearSoil, [("s4", 400), ("s5", 400), ("s8", 400)],
                                      ["s20", "s4", "s5", "s8", "s30"], KeyError,
                                      [("eq", "s4", "s5"), ("eq", "s4", "s8")]),
    # The upper s4 is the dominant soil; the lower, thicker s4 object gives the properties.
    "two soil objects of one name": (NearSoil, [("s4", 300), ("s4'", 500), ("s8", 400)], ["s20", "s4", "s30"], None,
                                     [("eq", "s4", "s4"), ("eq", "s4", "s8"), ("eq", "s4", "s4"), ("eq", "s4", "s4"),
                                      ("eq", "s8", "s4")]),
    "the equality fails: nothing changes": (NearSoil, [("s7", 600), ("s8", 600)], ["s20", "s7", "s8", "s30"],
                                            LookupError, [("eq", "s7", "s8")]),
    "a thin block folded into the layer above asks nothing": (NearSoil, [("s3", 300)], ["s20", "s30"], None, []),
    "no layer's soil equals the dominant one: no properties": (AloofSoil, [("s1", 600), ("s1", 600)],
                                                               ["s20", "s1", "s30"], None,
                                                               [("eq", "s1", "s1"), ("eq", "s1", "s1")]),
}


@pytest.mark.parametrize("spied", [False, True], ids=["directly", "through the module function"])
@pytest.mark.parametrize("soil_class, thin, kept, error, calls", DOMINANT_SOILS.values(), ids=DOMINANT_SOILS.keys())
def test_the_dominant_soil_asks_an_apps_soil_equality_within_the_block(monkeypatch, soil_class, thin, kept, error,
                                                                       calls, spied):
    if spied:
        original = geo._get_replacement_dict_from_soil_layer_block
        monkeypatch.setattr(geo, "_get_replacement_dict_from_soil_layer_block", lambda *args: original(*args))
    state, raised, made = both(lambda layout: layout.filter_layers_on_thickness(1000),
                               lambda layout: filter_as_written(layout, 1000), between_thick_layers(thin),
                               soil_class=soil_class)
    assert ([soil for _, soil, *_ in state], raised, made) == (kept, error, calls)


def test_the_dominant_soil_asks_a_patched_soil_equality(monkeypatch):
    monkeypatch.setattr(Soil, "__eq__", NearSoil.__eq__)
    specs = between_thick_layers([("s0", 400), ("s2", 300), ("s0", 500)])
    state, raised, calls = both(lambda layout: layout.filter_layers_on_thickness(1000, True),
                                lambda layout: (filter_as_written(layout, 1000), merge_as_written(layout)), specs)
    assert raised is None and [soil for _, soil, *_ in state] == ["s20", "s0", "s30"]
    # The block's comparisons, then the merge's of adjacent layers.
    assert calls == [("eq", "s0", "s2"), ("eq", "s0", "s0"), ("eq", "s2", "s0"), ("eq", "s0", "s0"),
                     ("eq", "s20", "s0"), ("eq", "s0", "s30")]


def test_the_dominant_soil_follows_a_patched_filter_unique_soils(monkeypatch):
    # The distinct soils come from a layout of the block's layers: a replaced method's order decides the
    # tie between s0 and s5.
    original = SoilLayout.filter_unique_soils

    def reversed_soils(layout):
        CALLS.append(("unique", [layer.soil.name for layer in layout.layers]))
        return list(reversed(original(layout)))

    monkeypatch.setattr(SoilLayout, "filter_unique_soils", reversed_soils)
    specs = between_thick_layers([("s0", 500), ("s5", 500)])
    for spied in (False, True):
        if spied:
            function = geo._get_replacement_dict_from_soil_layer_block
            monkeypatch.setattr(geo, "_get_replacement_dict_from_soil_layer_block", lambda *args: function(*args))
        state, raised, calls = both(lambda layout: layout.filter_layers_on_thickness(1000),
                                    lambda layout: filter_as_written(layout, 1000), specs)
        assert raised is None and [soil for _, soil, *_ in state] == ["s20", "s5", "s30"]
        assert calls == [("unique", ["s0", "s5"])]


def test_the_module_function_asks_an_apps_soil_equality_as_written():
    layout = make(between_thick_layers([("s0", 400), ("s5", 300), ("s9", 200), ("s5", 300)]), soil_class=NearSoil)
    block = layout.layers[1:5]
    CALLS.clear()
    replacement = geo._get_replacement_dict_from_soil_layer_block(block, layout.layers, 1000, [])
    compiled_calls = list(CALLS)
    CALLS.clear()
    written = replacement_as_written(block, layout.layers, 1000.0, [])
    assert compiled_calls == CALLS and len(CALLS) == 8
    assert (replacement["start_index"], replacement["end_index"]) == (written["start_index"], written["end_index"])
    made, expected = replacement["new_layer"], written["new_layer"]
    assert made.soil is expected.soil and dict(made.properties) == dict(expected.properties) == {"p": 1}


# --- A layer's values read where the walk comes to them


class Guarded(SoilLayer):
    """A layer whose top, bottom or soil, as named in `guarded`, raises when read."""

    guarded = ()

    def _read(self, name):
        if name in self.guarded:
            raise LookupError(f"{name} of {self._values['soil'].name} is not to be read")
        return self._values[name]

    def _store(self, name, value):
        self.__dict__.setdefault("_values", {})[name] = value

    top_of_layer = property(lambda self: self._read("top"), lambda self, value: self._store("top", value))
    bottom_of_layer = property(lambda self: self._read("bottom"), lambda self, value: self._store("bottom", value))
    soil = property(lambda self: self._read("soil"), lambda self, value: self._store("soil", value))


def guarded_layout(specs):
    """Layers of (soil name, top, bottom, what of it raises when read), one soil per name."""
    soils, layers = {}, []
    for name, top, bottom, guarded in specs:
        layer = Guarded(soils.setdefault(name, Soil(name, Color(0, 0, 0))), top, bottom)
        layer.guarded = guarded
        layers.append(layer)
    return SoilLayout(layers)


def guarded_state(layout):
    return [(layer._values["soil"].name, layer._values["top"], layer._values["bottom"]) for layer in layout.layers]


ONE_GUARDED = [("clay", 0, -1, ("top", "bottom", "soil"))]
TWO_SOILS = [("clay", 0, -1, ("top",)), ("sand", -2, -3, ("bottom",))]
STEPS_AS_WRITTEN = {
    "merge: one layer, nothing read": (SoilLayout._merge_adjacent_same_soil_layers, ONE_GUARDED, [("clay", 0, -1)]),
    "merge: two soils, only the soils read": (SoilLayout._merge_adjacent_same_soil_layers,
                                              [("clay", 0, -1, ("top", "bottom")), ("sand", -1, -3, ("top",))],
                                              [("clay", 0, -1), ("sand", -1, -3)]),
    "bottoms: one layer, nothing read": (SoilLayout._update_bottom_depth, ONE_GUARDED, [("clay", 0, -1)]),
    "bottoms: the upper bottom and the lower top read": (SoilLayout._update_bottom_depth, TWO_SOILS,
                                                         [("clay", 0, -2), ("sand", -2, -3)]),
    "both steps: one layer": (SoilLayout.update_layers, ONE_GUARDED, [("clay", 0, -1)]),
    "both steps: two soils": (SoilLayout.update_layers, TWO_SOILS, [("clay", 0, -2), ("sand", -2, -3)]),
}


@pytest.mark.parametrize("step, specs, after", STEPS_AS_WRITTEN.values(), ids=STEPS_AS_WRITTEN.keys())
def test_the_layout_steps_read_no_value_the_walk_does_not_come_to(step, specs, after):
    # The merge reads both soils of a pair before anything else of it; the boundary step reads the upper
    # layer's bottom and the lower layer's top; a single layer is left unread.
    layout = guarded_layout(specs)
    assert step(layout) is None and guarded_state(layout) == after


def test_the_filter_reads_no_soil_the_walk_does_not_come_to():
    # The thin peat is absorbed by the clay above it, whose soil it takes: the peat's own soil is never asked.
    specs = [("clay", 0, -3000, ()), ("peat", -3000, -3300, ("soil",)), ("sand", -3300, -8000, ())]
    made, plain = guarded_layout(specs), guarded_layout(specs)
    assert made.filter_layers_on_thickness(1000) is made
    filter_as_written(plain, 1000)
    assert [(layer.soil.name, layer.top_of_layer, layer.bottom_of_layer) for layer in made.layers] == [
        (layer.soil.name, layer.top_of_layer, layer.bottom_of_layer) for layer in plain.layers] == [
        ("clay", 0, -3300), ("sand", -3300, -8000)]


def test_the_filter_hands_on_the_blocks_above_a_layer_that_cannot_be_read(monkeypatch):
    # The thin peat is handed to the module function when the thick sand closes its block; only then does the
    # walk come to the clay, whose top fails, and nothing is applied.
    own = geo._get_replacement_dict_from_soil_layer_block
    monkeypatch.setattr(geo, "_get_replacement_dict_from_soil_layer_block",
                        lambda *args: CALLS.append([layer.soil.name for layer in args[0]]) or own(*args))
    specs = [("peat", 0, -300, ()), ("sand", -300, -5000, ()), ("clay", -5000, -5200, ("top",))]
    layout = guarded_layout(specs)
    CALLS.clear()
    with pytest.raises(LookupError, match="^top of clay is not to be read$"):
        layout.filter_layers_on_thickness(1000)
    assert CALLS == [["peat"]] and guarded_state(layout) == [(name, top, bottom) for name, top, bottom, _ in specs]
