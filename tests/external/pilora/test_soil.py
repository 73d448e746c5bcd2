"""Soil materials and the standard soils, CPTs from rows and from parsed GEF files, profiles and their layers."""
import datetime
import enum
import re

import pytest

from tessam.core import Color
from tessam.errors import ModelError
from tessam.external import pilora as p
from tessam.geo import GEFData

from .conftest import CLAY, SAND, bearing_model, tension_model

S = p.SoilType


def test_material_record():
    record = p._Material(S.SAND, 17, 19)
    assert record.serialize() == {
        "color": Color.white().zodozadi, "soil_type": 1, "gam_dry": 17.0, "gam_wet": 19.0, "e0": 0.001001,
        "diameter_d50": 0.2, "min_void_ratio": 0.4, "max_void_ratio": 0.8, "cohesion": 0.0, "phi": 20.0, "cu": 0.0,
        "max_cone_resist_type": 0, "max_cone_resist": 0.0, "use_tension": True, "ca": 1.0, "cc": 1.0}
    assert type(record.serialize()["gam_dry"]) is float
    assert record.color is record.color
    manual = p._Material(S.PEAT, 10, 11, max_cone_resist_type=p.MaxConeResistType.MANUAL, use_tension=False)
    assert manual.serialize()["max_cone_resist_type"] == 1 and manual.serialize()["use_tension"] is False
    with pytest.raises(TypeError):
        p._Material(S.SAND, 17, 19, None, 0.1)


class Level(enum.IntEnum):
    LOW = 4


class Valued(enum.Enum):
    """An enumeration with a value of its own."""
    X = 1

    @property
    def value(self):
        return ("own", self._value_)


class Looked(enum.Enum):
    """Members that answer the read of their value themselves."""
    X = 1

    def __getattribute__(self, name):
        return ("looked", name) if name == "value" else super().__getattribute__(name)


class Pair(enum.Enum):
    X = (2, "pair")


# The record reads `value` of what it was given as a soil type, whatever enumeration that is.
SOIL_TYPE_MEMBERS = {"an int enumeration's member": (Level.LOW, 4), "a value of its own": (Valued.X, ("own", 1)),
                     "its own attribute look-up": (Looked.X, ("looked", "value")), "a tuple": (Pair.X, (2, "pair"))}


@pytest.mark.parametrize("member, value", SOIL_TYPE_MEMBERS.values(), ids=SOIL_TYPE_MEMBERS.keys())
def test_a_soil_type_is_written_as_its_value(member, value):
    assert p._Material(member, 17, 19).serialize()["soil_type"] == value == member.value


def test_a_soil_types_changed_value_is_written_as_it_is_now(monkeypatch):
    monkeypatch.setattr(S.PEAT, "_value_", 11)
    assert p._Material(S.PEAT, 10, 11).serialize()["soil_type"] == 11


def test_colour_integer_round_trips_through_the_record():
    record = p._Material(S.CLAY, 17, 17, Color.from_zodozadi(10871211))
    assert record.serialize()["color"] == 10871211


STANDARD_SOILS = [
    # model, row, name, soil type, the eight numbers, colour integer
    (p.BearingPilesModel, 0, "BClay, clean, moderate", S.CLAY, (18.0, 18.0, 20.0, 8.0, 8.0, 1.0, 1.0, 0.001001),
     10871211),
    (p.BearingPilesModel, 43, "Gravel, ve sil, stiff", S.GRAVEL, (21.0, 22.5, 40.0, 0.0, 0.0, 0.0018, 0.0, 0.180505),
     9204605),
    (p.BearingPilesModel, 45, "Loam, sl san, stiff", S.LOAM, (22.0, 22.0, 35.0, 3.8, 300.0, 0.023, 0.0009, 0.001001),
     12162172),
    (p.TensionPilesModel, 0, "BClay, clean, moderate", S.CLAY, (17.0, 17.0, 20.0, 4.0, 4.0, 1.0, 1.0, 0.001001),
     10871211),
    (p.TensionPilesModel, 33, "Clay, organ, weak", S.CLAY, (13.0, 13.0, 15.0, 0.0, 10.0, 0.307, 0.0153, 0.001001),
     14151841),
    (p.TensionPilesModel, 53, "Sand, sl sil, moderate", S.SAND, (18.0, 20.0, 27.0, 0.0, 0.0, 0.0064, 0.0, 0.256082),
     710639),
]


@pytest.mark.parametrize("model, row, name, soil_type, numbers, colour", STANDARD_SOILS)
def test_standard_soil_rows(model, row, name, soil_type, numbers, colour):
    rows = model._default_materials.fget(None)
    assert rows[row][:2] == (name, soil_type)
    assert rows[row][2:10] == numbers and all(type(n) is float for n in rows[row][2:10])
    assert isinstance(rows[row][10], Color) and rows[row][10].zodozadi == colour


@pytest.mark.parametrize("make", [bearing_model, tension_model])
def test_standard_soils_of_a_new_model(make):
    model = make()
    rows = model._default_materials
    assert len(rows) == 56 and all(len(row) == 11 for row in rows)
    names = [row[0] for row in rows]
    assert names == sorted(names) and names[0] == "BClay, clean, moderate" and names[-1] == "Undetermined"
    assert max(map(len, names)) == len("BGravel, ve sil, moderate") == 25
    assert rows[-1][1:10] == (S.LOAM, 0.01, 0.02, 0.0, 0.0, 0.0, 1.0, 1.0, 0.0)
    assert [row[1] for row in rows].count(S.CLAY) == 17
    materials = model.materials
    assert list(materials) == names
    undetermined = materials["Undetermined"]
    assert undetermined["color"] == 16777215 and undetermined["e0"] == 0.0 and undetermined["diameter_d50"] == 0.2
    # Every read is new: the tables, their colours and the model's listing.
    again = model._default_materials
    assert again is not rows and again[0][10] is not rows[0][10]
    assert [row[:10] for row in again] == [row[:10] for row in rows]
    materials["extra"] = {}
    assert "extra" not in model.materials


def test_the_two_tables_share_names_types_and_colours_only():
    bearing = p.BearingPilesModel._default_materials.fget(None)
    tension = p.TensionPilesModel._default_materials.fget(None)
    assert [(r[0], r[1], r[10].zodozadi) for r in bearing] == [(r[0], r[1], r[10].zodozadi) for r in tension]
    assert sum(b[2:10] != t[2:10] for b, t in zip(bearing, tension)) > 40


def test_material_registry_name_rules():
    model = bearing_model()
    with pytest.raises(ModelError, match="^Material with name 'Sand, clean, loose' already exists$"):
        model.create_material("Sand, clean, loose", S.SAND, 17, 19, 30)
    with pytest.raises(ModelError, match="^Name of material can be max. 25 characters long$"):
        model.create_material("x" * 26, S.SAND, 17, 19, 30)
    model.create_material("y" * 25, S.SAND, 17, 19, 30)
    model.create_material("", S.SAND, 17, 19, 30)
    model.create_material("sand, clean, loose", S.SAND, 17, 19, 30)
    assert list(model.materials)[-3:] == ["y" * 25, "", "sand, clean, loose"]
    with pytest.raises(TypeError, match="has no len"):
        model.create_material(None, S.SAND, 17, 19, 30)
    with pytest.raises(TypeError, match=re.escape("Argument 'name' has incorrect type (expected str, got int)")):
        model.create_material(3, S.SAND, 17, 19, 30)
    assert len(model.materials) == 59
    empty = bearing_model(create_default_materials=False)
    empty.create_material("Sand, clean, loose", S.SAND, 17, 19, 30)
    assert list(empty.materials) == ["Sand, clean, loose"]


def test_materials_made_by_each_model_kind():
    bearing = bearing_model(create_default_materials=False)
    bearing.create_material("B", S.GRAVEL, 18, 20, 35, 2, Color(1, 2, 3))
    tension = tension_model(create_default_materials=False)
    tension.create_material("T", S.SAND, 17, 19, 30, 0.3, p.MaxConeResistType.MANUAL, 12, False, 0.5, 0.9)
    tension.create_material("D", S.SAND, 17, 19, 30)
    assert bearing.materials["B"] == {
        "color": 197121, "soil_type": 0, "gam_dry": 18.0, "gam_wet": 20.0, "e0": 0.001001, "diameter_d50": 2.0,
        "min_void_ratio": 0.4, "max_void_ratio": 0.8, "cohesion": 0.0, "phi": 35.0, "cu": 0.0,
        "max_cone_resist_type": 0, "max_cone_resist": 0.0, "use_tension": True, "ca": 1.0, "cc": 1.0}
    made = tension.materials["T"]
    assert (made["diameter_d50"], made["max_cone_resist_type"], made["max_cone_resist"], made["use_tension"],
            made["min_void_ratio"], made["max_void_ratio"]) == (0.3, 1, 12.0, False, 0.5, 0.9)
    assert tension.materials["D"]["color"] == Color.white().zodozadi and tension.materials["D"]["use_tension"]


# --- CPTs


def test_cpt_defaults_and_record():
    cpt = p._CPT([], -1, imported=False)
    assert cpt.serialize() == {
        "measurements": [], "ground_level": -1.0, "rule": 0, "min_layer_thickness": 0.1, "imported": False,
        "project_name": "Unknown", "project_id": "", "client_name": "Unknown", "file_date": "1900-01-01",
        "gef_version": "Unknown", "x": 987000000.0, "y": 987000000.0, "excavation_depth": 0.0}
    dated = p._CPT([[0, 1]], 0, p.CPTRule.QC_ONLY, imported=True, file_date=datetime.datetime(2021, 3, 4))
    assert dated.serialize()["file_date"] == "2021-03-04" and dated.serialize()["rule"] == 3


@pytest.mark.parametrize("date", [datetime.datetime(1000, 1, 1), datetime.datetime(9999, 12, 31, 23, 59),
                                  datetime.datetime(2024, 2, 29), datetime.datetime(1999, 10, 9),
                                  datetime.datetime(999, 5, 6), datetime.datetime(1, 1, 1)])
def test_a_file_date_is_written_as_strftime_writes_it(date):
    assert p._CPT([], 0, imported=True, file_date=date).serialize()["file_date"] == date.strftime("%Y-%m-%d")


def test_cpt_row_limit():
    assert len(p._CPT([[0.0, 1.0]] * 5000, 0, imported=False).serialize()["measurements"]) == 5000
    with pytest.raises(ModelError, match=re.escape("Maximum number of rows in measurement data is 5000 (5001)") + "$"):
        p._CPT([[0.0, 1.0]] * 5001, 0, imported=False)


def gef(headers=None, **columns):
    data = {"elevation": [-500, -750], "qc": [1.5, 3.5], "Rf": [0.03125, 0.0625]}
    data.update(columns)
    header = {"name": "CPT-7", "ground_level_wrt_reference": -250}
    header.update(headers or {})
    return GEFData({"headers": header, "measurement_data": data})


@pytest.mark.parametrize(
    "columns, rows",
    [({}, [[-0.5, 1.5, 987000000.0, 3.125], [-0.75, 3.5, 987000000.0, 6.25]]),
     ({"fs": [0.5, None]}, [[-0.5, 1.5, 0.5, 987000000.0, 3.125]]),
     ({"Rf": [None, 0.0625]}, [[-0.75, 3.5, 987000000.0, 6.25]]),
     ({"Rf": []}, [[-0.5, 1.5], [-0.75, 3.5]]),
     ({"qc": [1.5, None, 2.0], "elevation": [-500, -750, -1000], "Rf": None}, [[-0.5, 1.5], [-1.0, 2.0]])],
)
def test_gef_rows_in_the_program_units(columns, rows):
    name, cpt = p._Model._cpt_from_gef_data(gef(**columns))
    assert name == "CPT-7"
    assert cpt.serialize()["measurements"] == rows
    assert cpt.serialize()["imported"] is True


@pytest.mark.parametrize(
    "manual, headers, level",
    [(None, {}, -0.25), (2.5, {}, 2.5), (None, {"ground_level_wrt_reference": 1200.5}, 1.2005),
     # A level given by hand is used, zero included.
     (0.0, {}, 0.0), (0.0, {"ground_level_wrt_reference": None}, 0.0)],
)
def test_gef_ground_level(manual, headers, level):
    _, cpt = p._Model._cpt_from_gef_data(gef(headers), manual)
    assert cpt.serialize()["ground_level"] == level


def test_gef_without_a_ground_level_needs_one_by_hand():
    with pytest.raises(ModelError, match="^Could not read ground level from cpt. Please provide a manual ground "
                                         "level.$"):
        p._Model._cpt_from_gef_data(gef({"ground_level_wrt_reference": None}))


def test_gef_provenance():
    headers = {"project_name": "Quay", "project_id": "", "client": "Port", "x_y_coordinates": [12.5, 40.0],
               "excavation_depth": 1.5, "gef_version_number": "1.1.0", "gef_file_date": "2020-02-29"}
    _, cpt = p._Model._cpt_from_gef_data(gef(headers), cpt_rule=p.CPTRule.CUR, min_layer_thickness=1)
    record = cpt.serialize()
    assert {k: record[k] for k in ("project_name", "project_id", "client_name", "x", "y", "excavation_depth",
                                   "gef_version", "file_date", "rule", "min_layer_thickness")} == {
        "project_name": "Quay", "project_id": "", "client_name": "Port", "x": 12.5, "y": 40.0,
        "excavation_depth": 1.5, "gef_version": "1.1.0", "file_date": "2020-02-29", "rule": 1,
        "min_layer_thickness": 1.0}
    _, other = p._Model._cpt_from_gef_data(gef({"gef_file_date": "29-02-2020"}))
    assert other.serialize()["file_date"] == "1900-01-01" and other.serialize()["x"] == 987000000.0
    with pytest.raises(TypeError, match="gef_version"):
        p._Model._cpt_from_gef_data(gef({"gef_version_number": 110}))


# --- Profiles and layers


def layers(*materials):
    return [p.ProfileLayer(-index, material) for index, material in enumerate(materials)]


def test_profile_record_and_defaults():
    cpt = p._CPT([[0.0, 1.0]], 0.0, imported=False)
    profile = p._Profile(cpt, layers(SAND), 5, 6, -1)
    record = profile.serialize("P")
    assert list(record) == ["name", "cpt", "layers", "x", "y", "phreatic_level", "pile_tip_level",
                            "overconsolidation_ratio", "top_positive_skin_friction", "bottom_negative_skin_friction",
                            "expected_ground_level_settlement", "top_tension_zone"]
    assert record["layers"] == [{"top_level": 0.0, "material": SAND, "ad_pore_pressure_at_top": 0.0,
                                 "ad_pore_pressure_at_bottom": 0.0, "ocr": 1.0}]
    assert [record[k] for k in list(record)[3:]] == [5.0, 6.0, -1.0, 0.0, 1.0, 0.0, 0.0, 0.11, 0.0]
    given = p._Profile(cpt, [], 0, 0, 0, pile_tip_level=-12, overconsolidation_ratio=0.0).serialize("Q")
    assert given["pile_tip_level"] == -12 and type(given["pile_tip_level"]) is int
    assert given["overconsolidation_ratio"] == 0.0 and given["layers"] == []


def test_profile_layer_limit():
    cpt = p._CPT([], 0.0, imported=False)
    assert p._Profile(cpt, [p.ProfileLayer(0, SAND)] * 100, 0, 0, 0).layers
    with pytest.raises(ModelError, match=re.escape("Maximum number of layers in profile is 100 (101)") + "$"):
        p._Profile(cpt, [p.ProfileLayer(0, SAND)] * 101, 0, 0, 0)


ROWS = [(-1.0, 2.5), (-1.5, 3.1)]


def test_bearing_profile_from_rows():
    model = bearing_model()
    given = layers(SAND, CLAY)
    model.create_profile("CPT 1", given, 5, 6, ROWS, -2, -10, 1.2, 0.5, -3, 0.05)
    profile = model._profiles["CPT 1"]
    assert profile.layers is given
    record = model.profiles[0]
    assert record["cpt"]["measurements"] == [[-1.0, 2.5], [-1.5, 3.1]]
    assert record["cpt"]["ground_level"] == -1.0 and record["cpt"]["imported"] is False
    assert (record["x"], record["pile_tip_level"], record["expected_ground_level_settlement"],
            record["top_tension_zone"]) == (5.0, -10.0, 0.05, 0.0)
    assert all(type(row) is list for row in profile._cpt._measurements)


def test_tension_profile_from_rows():
    model = tension_model()
    model.create_profile("T", layers(SAND), 0, 0, [(0.5, 1.2), (0.0, 4.0)], -1, -12, -4,
                         cpt_rule=p.CPTRule.TYPE_3, min_layer_thickness=0.5)
    record = model.profiles[0]
    assert record["cpt"]["ground_level"] == 0.5 and record["cpt"]["rule"] == 2
    assert record["top_tension_zone"] == -4.0 and record["overconsolidation_ratio"] == 1.0


def test_profile_registry_rules():
    model = bearing_model()
    arguments = (ROWS, -2, -10, 1.2, 0.5, -3, 0.05)
    with pytest.raises(ModelError, match=re.escape("Material with name 'Peat' does not exist (layer 2).") + "$"):
        model.create_profile("A", layers(SAND, "Peat"), 0, 0, *arguments)
    with pytest.raises(IndexError):
        model.create_profile("A", layers(SAND), 0, 0, [], *arguments[1:])
    with pytest.raises(TypeError):
        model.create_profile("A", layers(SAND), "far", 0, *arguments)
    assert model.profiles == []
    model.create_profile("B", layers(SAND), 0, 0, *arguments)
    model.create_profile("A", [], 0, 0, *arguments)
    with pytest.raises(ModelError, match="^Profile with name 'B' already exists$"):
        model.create_profile("B", [], 1, 1, *arguments)
    assert [profile["name"] for profile in model.profiles] == ["B", "A"]
    for number in range(348):
        model._profiles[f"filler {number}"] = model._profiles["A"]
    with pytest.raises(ModelError, match=re.escape("Maximum number of profiles is 350 (currently: 350)") + "$"):
        model.create_profile("new", [], 0, 0, *arguments)


@pytest.mark.parametrize("manual, level", [(None, -0.25), (0.0, 0.0), (1.25, 1.25)])
def test_imported_profile(manual, level):
    bearing, tension = bearing_model(), tension_model()
    bearing.import_profile(gef(), layers(SAND), 1, 2, -1, -15, 1.0, 0.0, -2.0, 0.1, None, manual)
    tension.import_profile(gef(), layers(SAND), 1, 2, -1, -15, -3, "", manual)
    for model in (bearing, tension):
        record = model.profiles[0]
        assert record["name"] == "CPT-7" and record["cpt"]["ground_level"] == level
        assert record["cpt"]["measurements"][0] == [-0.5, 1.5, 987000000.0, 3.125]
    bearing.import_profile(gef(), [], 1, 2, -1, -15, 1.0, 0.0, -2.0, 0.1, name="second")
    with pytest.raises(ModelError, match="^Profile with name 'CPT-7' already exists$"):
        bearing.import_profile(gef(), [], 1, 2, -1, -15, 1.0, 0.0, -2.0, 0.1)
    with pytest.raises(TypeError):
        bearing.import_profile(gef(), [], 1, 2, -1, -15, 1.0, 0.0, -2.0, 0.1, min_layer_thickness=None)
    assert [profile["name"] for profile in bearing.profiles] == ["CPT-7", "second"]


class StampedDate(datetime.datetime):
    def strftime(self, pattern):
        return "stamped " + super().strftime(pattern)


class ThickLayer(p.ProfileLayer):
    def _serialize(self):
        return dict(super()._serialize(), thick=True)


@pytest.mark.parametrize("date", [datetime.datetime(2020, 2, 9, 13, 5), datetime.datetime(999, 12, 31),
                                  datetime.datetime(1, 1, 1), StampedDate(2021, 7, 1)])
def test_file_dates_are_written_as_strftime_writes_them(date):
    cpt = p._CPT([], 0, imported=True, file_date=date)
    assert cpt.serialize()["file_date"] == date.strftime("%Y-%m-%d")
    assert p._Profile(cpt, [], 0, 0, 0).serialize("P")["cpt"]["file_date"] == date.strftime("%Y-%m-%d")


def test_profile_writes_each_part_by_its_own_class():
    class NamedCPT(p._CPT):
        def serialize(self):
            return {"named": True}

    profile = p._Profile(NamedCPT([], 0, imported=False), [ThickLayer(0, SAND), p.ProfileLayer(-1, CLAY)], 0, 0, 0)
    record = profile.serialize("P")
    assert record["cpt"] == {"named": True}
    assert [layer.get("thick") for layer in record["layers"]] == [True, None]
