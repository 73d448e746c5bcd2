"""The bearing-piles and tension-piles models: registries, operations, the model document and the input file."""
import enum
import io
import json
import math
import random
import re

import pytest

from tessam.core import Color, File
from tessam.errors import InternalError, ModelError
from tessam.external import pilora as p
from local_platform.pile_templates import PATH, recorded_input_file

from .conftest import CLAY, SAND, bearing_model, bearing_options, tension_model, tension_options
from tests.sequence_kinds import ITERATED, Backwards, BackwardsPair, Refusing

C = p.CalculationType


def fill_bearing(model, profiles=("CPT 1",), piles=("P1",)):
    for name in profiles:
        model.create_profile(name, [p.ProfileLayer(0.0, SAND), p.ProfileLayer(-6.5, CLAY)], 10, 20,
                             [(0.0, 1.2), (-0.02, 1.5), (-0.04, 2.25)], -1.5, -14.0, 1.0, -1.0, -6.0, 0.1)
    model.create_pile_type("Prefab 40", p.RectPile(0.4, 0.4), p.PileType.PREFAB_CONCRETE, p.PileSlipLayer.NONE,
                           load_settlement_curve=p.PileLoadSettlementCurve.ONE, material=p.PileMaterial.CONCRETE)
    for number, name in enumerate(piles):
        model.create_pile(name, 2.0 * number, 0, -0.5, 10, 850, 600)
    return model


def fill_tension(model):
    model.create_material("Fill, sand", p.SoilType.SAND, 17, 19, 30, color=Color(200, 180, 90))
    model.create_profile("CPT A", [p.ProfileLayer(0.0, "Fill, sand", 0, 5, 1.5), p.ProfileLayer(-4, CLAY)], 0, 0,
                         [(0.5, 1.0), (0.0, 4.0)], -1, -12, -4)
    model.create_pile_type("Tube", p.HollowOpenPile(0.5, 12), p.PileType.OPEN_STEEL,
                           p.PileTypeClayLoamPeat.ACCORDING_TO_STANDARD, p.PileMaterial.STEEL)
    model.create_pile("T1", 0, 0, -0.5, (250.0, -50.0))
    model.create_pile("T2", 3, 0, -0.5)
    return model


# --- Settings, registries and validation


@pytest.mark.parametrize(
    "reduction, kind, written",
    [(None, 0, 0), (2.5, 1, 2.5), (3, 1, 3), (0.0, 1, 0.0),
     # A truth value is no distance.
     (True, 2, True), (False, 2, False), ("2.5", 2, "2.5")],
)
def test_cone_resistance_reduction(reduction, kind, written):
    document = bearing_model(reduction_cone_resistance=reduction, create_default_materials=False)._serialize()
    assert document["cone_resistance_reduction_type"] == kind
    assert document["reduction_cone_resistance"] == written and type(document["reduction_cone_resistance"]) is type(written)


def test_empty_model_document_and_validation_order():
    model = p.BearingPilesModel(p.ConstructionSequence.EXCAVATION_INSTALL_CPT, bearing_options(), 2,
                                create_default_materials=False)
    document = model._serialize()
    assert list(document) == ["model_type", "construction_sequence", "calculation_options", "excavation_level",
                              "cone_resistance_reduction_type", "reduction_cone_resistance", "soil_names", "soils",
                              "profiles", "pile_types", "piles"]
    assert (document["model_type"], document["construction_sequence"], document["excavation_level"]) == (0, 4, 2.0)
    assert document["soil_names"] == [] and document["soils"] == {} and model.materials == {}
    with pytest.raises(ModelError, match=r"^Invalid model: create or import at least 1 profile\.$"):
        model._validate()
    model.create_material("x", p.SoilType.SAND, 1, 2, 3)
    model.create_profile("A", [], 0, 0, [(0, 1)], 0, 0, 0, 0, 0, 0)
    with pytest.raises(ModelError, match=r"^Invalid model: create at least 1 pile type\.$"):
        model._validate()
    model.create_pile_type("T", p.RoundPile(0.3), p.PileType.BORED_DRILLING, p.PileSlipLayer.NONE)
    with pytest.raises(ModelError, match=r"^Invalid model: create at least 1 pile\.$"):
        model._validate()
    with pytest.raises(TypeError):
        p.BearingPilesModel(p.ConstructionSequence.EXCAVATION_INSTALL_CPT, bearing_options(), "deep")
    with pytest.raises(TypeError):
        p.BearingPilesModel(p.ConstructionSequence.EXCAVATION_INSTALL_CPT, bearing_options(), 1, None, False)


def test_soil_names_sort_by_code_point_while_soils_keep_their_order():
    model = tension_model(create_default_materials=False)
    model.create_material("clay", p.SoilType.CLAY, 15, 16, 20)
    model.create_material("Sand", p.SoilType.SAND, 17, 19, 30)
    document = model._serialize()
    assert document["model_type"] == 1
    assert document["soil_names"] == ["Sand", "clay"] and list(document["soils"]) == ["clay", "Sand"]


def test_registries_keep_their_order_and_reads_are_new():
    model = fill_bearing(bearing_model(), profiles=("B", "A"), piles=("P2", "P1"))
    assert [entry["name"] for entry in model.profiles] == ["B", "A"]
    assert [entry["name"] for entry in model.piles] == ["P2", "P1"]
    listing = model.piles
    listing.append({})
    assert model.piles != listing and model.piles == model.piles


def test_pile_type_rules_of_each_model_kind():
    verification = bearing_model(bearing_options(C.COMPLETE_CALCULATION, cpt_test_level=-1.0))
    shape = p.RoundPile(0.3)
    verification.create_pile_type("first", shape, p.PileType.BORED_DRILLING, p.PileSlipLayer.NONE)
    with pytest.raises(ModelError, match=r"^Cannot create more than 1 pile type in combination with calculation "
                                         r"of type 'Verification'$"):
        verification.create_pile_type("first", shape, p.PileType.BORED_DRILLING, p.PileSlipLayer.NONE)
    # The configuration is made first, so its own message comes before the rule.
    with pytest.raises(ModelError, match="^'factor_pile_class' must be set"):
        verification.create_pile_type("second", shape, p.PileType.BORED_DRILLING, p.PileSlipLayer.NONE,
                                      type_p=p.PileType.USER_DEFINED)
    with pytest.raises(ModelError, match=r"^Shape 'UserPile' is not a valid option"):
        verification.create_pile_type("second", p.UserPile(1, 1), p.PileType.STEEL, p.PileSlipLayer.NONE)
    assert [entry["name"] for entry in verification.pile_types] == ["first"]
    assert verification._pile_types["first"]._shape is shape

    preliminary = bearing_model()
    for name in ("a" * 16, "b"):
        preliminary.create_pile_type(name, shape, p.PileType.BORED_DRILLING, p.PileSlipLayer.NONE)
    with pytest.raises(ModelError, match=r"^Pile type with name 'b' already exists$"):
        preliminary.create_pile_type("b", shape, p.PileType.BORED_DRILLING, p.PileSlipLayer.NONE)

    tension = tension_model(tension_options(C.INDICATION_BEARING_CAPACITY, trajectory_begin_end_interval=(0, -9, 1)))
    for name in ("one", "two"):
        tension.create_pile_type(name, p.UserPile(1.2, 0.1), p.PileType.MV,
                                 p.PileTypeClayLoamPeat.ACCORDING_TO_STANDARD, p.PileMaterial.STEEL)
    with pytest.raises(ModelError, match=r"^Shape 'SectionPile' is not a valid option for Tension Piles"):
        tension.create_pile_type("three", p.SectionPile(1, 1), p.PileType.STEEL,
                                 p.PileTypeClayLoamPeat.ACCORDING_TO_STANDARD, p.PileMaterial.STEEL)
    assert len(tension.pile_types) == 2


def test_pile_rules():
    model = bearing_model()
    model.create_pile("x" * 10, 0, 0, 0, 0, 0, 0)
    with pytest.raises(ModelError, match=r"^Name of pile can be max\. 10 characters long$"):
        model.create_pile("x" * 11, 0, 0, 0, 0, 0, 0)
    with pytest.raises(ModelError, match=r"^Pile with name 'xxxxxxxxxx' already exists$"):
        model.create_pile("x" * 10, 1, 1, 0, 0, 0, 0)
    for number in range(199):
        model.create_pile(str(number), number, 0, 0, 0, 0, 0)
    with pytest.raises(ModelError, match=r"^Pile with name '0' already exists$"):
        model.create_pile("0", 0, 0, 0, 0, 0, 0)
    with pytest.raises(ModelError, match=r"^Name of pile can be max\. 10 characters long$"):
        model.create_pile("y" * 11, 0, 0, 0, 0, 0, 0)
    with pytest.raises(ModelError, match=r"^Maximum number of piles reached \(200\)$"):
        model.create_pile("new", 0, 0, 0, 0, 0, 0)
    assert len(model.piles) == 200 and model.piles[0]["load_max_min"] is None


# --- The model document


def test_bearing_model_document():
    model = fill_bearing(bearing_model(reduction_cone_resistance=1.5))
    document = model._generate_input(p.Metadata(title_1="Quay wall"))
    assert list(document)[0] == "model_type" and list(document)[-1] == "metadata"
    assert document["metadata"]["title_1"] == "Quay wall"
    assert document["soil_names"] == sorted(model.materials)
    assert document["calculation_options"] == bearing_options()._serialize()
    profile = document["profiles"][0]
    assert profile["cpt"]["measurements"] == [[0.0, 1.2], [-0.02, 1.5], [-0.04, 2.25]]
    assert [layer["material"] for layer in profile["layers"]] == [SAND, CLAY]
    pile_type = document["pile_types"][0]
    assert pile_type["shape"] == {"num": 1, "name": "Rectangular pile", "data": [(0.4, "Width [m)"), (0.4, "Length [m)")]}
    assert pile_type["config"]["pile_type"] == (0, "Prefabricated concrete pile")
    assert document["piles"] == [{"name": "P1", "x": 0.0, "y": 0.0, "pile_head_level": -0.5, "surcharge": 10.0,
                                  "limit_state_str_geo": 850.0, "serviceability_limit_state": 600.0,
                                  "load_max_min": None}]
    assert model._generate_input()["metadata"] == model._generate_input(None)["metadata"] == p.Metadata()._serialize()


def _stock_get(self, instance, owner=None):
    return ("read", _STOCK_GET(self, instance, owner)) if instance is not None else _STOCK_GET(self, instance, owner)


_STOCK_GET = enum.property.__get__

# What an app puts in place of the module's own serialisation, each seen in the model document.
APP_REPLACEMENTS = {
    "a CPT's serialize": (p._CPT, "serialize", lambda self: "cpt", lambda d: d["profiles"][0]["cpt"] == "cpt"),
    "a profile layer's _serialize": (p.ProfileLayer, "_serialize", lambda self: "layer",
                                     lambda d: d["profiles"][0]["layers"] == ["layer", "layer"]),
    "a profile's serialize": (p._Profile, "serialize", lambda self, name: name, lambda d: d["profiles"] == ["CPT 1"]),
    "a material's serialize": (p._Material, "serialize", lambda self: self.color.zodozadi,
                               lambda d: all(isinstance(record, int) for record in d["soils"].values())),
    "a pile's serialize": (p._Pile, "serialize", lambda self, name: name, lambda d: d["piles"] == ["P1"]),
    "a material's colour": (p._Material, "color", property(lambda self: Color(1, 2, 3)),
                            lambda d: d["soils"][SAND]["color"] == Color(1, 2, 3).zodozadi),
    "an enumeration's value": (p.SoilType, "value", property(lambda self: self.name),
                               lambda d: d["soils"][SAND]["soil_type"] == "SAND"),
    "every enumeration's value": (enum.Enum, "value", property(lambda self: ("value", self._value_)),
                                  lambda d: d["soils"][SAND]["soil_type"] == ("value", p.SoilType.SAND._value_)
                                  and d["construction_sequence"][0] == "value" and d["profiles"][0]["cpt"]["rule"][0]
                                  == "value" and d["calculation_options"]["calculation_type"][0] == "value"),
    "the enumeration property's __get__": (enum.property, "__get__", _stock_get,
                                           lambda d: d["soils"][SAND]["max_cone_resist_type"][0] == "read"
                                           and d["pile_types"][0]["config"]["pile_type"][0][0] == "read"),
    # An attribute that the records read in its place, replaced by a property of the class.
    "a layer's level": (p.ProfileLayer, "_top_level", property(lambda self: 99.0),
                        lambda d: [layer["top_level"] for layer in d["profiles"][0]["layers"]] == [99.0, 99.0]),
    "a CPT's rows": (p._CPT, "_measurements", property(lambda self: [[1.0, 2.0]]),
                     lambda d: d["profiles"][0]["cpt"]["measurements"] == [[1.0, 2.0]]),
    "a material's angle": (p._Material, "_phi", property(lambda self: -1.0),
                           lambda d: {record["phi"] for record in d["soils"].values()} == {-1.0}),
    "a profile's level left unset": (p._Profile, "_pile_tip_level", property(lambda self: None),
                                     lambda d: d["profiles"][0]["pile_tip_level"] == 0.0),
    "a pile's place": (p._Pile, "_x", property(lambda self: 7.0), lambda d: d["piles"][0]["x"] == 7.0),
    "a configuration's flag": (p._BearingPileTypeConfig, "_as_prefab", property(lambda self: "flag"),
                               lambda d: d["pile_types"][0]["config"]["as_prefab"] == "flag"),
}


@pytest.mark.parametrize("owner, name, replacement, seen", APP_REPLACEMENTS.values(), ids=APP_REPLACEMENTS.keys())
def test_the_model_document_asks_what_an_app_replaced(monkeypatch, owner, name, replacement, seen):
    model = fill_bearing(bearing_model())
    # An enumeration's `value` is no attribute of the class itself: its own entry is what is put back.
    monkeypatch.setattr(owner, name, replacement, raising=False)
    document = model._generate_input()
    assert seen(document)
    # Not written by the module's own road: the same as what each object's own code writes.
    assert document == model._generate_input()


def test_the_model_document_asks_a_method_set_on_one_object():
    model = fill_bearing(bearing_model())
    material = model._materials[SAND]
    material.serialize = lambda: "this one"
    model._profiles["CPT 1"]._cpt.serialize = lambda: "this CPT"
    document = model._generate_input()
    assert document["soils"][SAND] == "this one" and document["soils"][CLAY]["soil_type"] == p.SoilType.CLAY.value
    assert document["profiles"][0]["cpt"] == "this CPT"


def test_the_model_document_reads_the_objects_of_an_apps_classes_as_they_keep_their_attributes():
    class Reordered(p.ProfileLayer):
        # The same attributes, the first ones stored in another order: the class keeps them in other places.
        def __init__(self, top_level, material):
            self._ocr, self._material = 2.0, material
            super().__init__(top_level, material, ocr=2.0)

    class Extended(p._Pile):
        def __init__(self, *args, **kwargs):
            self.note = "extra"
            super().__init__(*args, **kwargs)

    model = fill_bearing(bearing_model())
    layers = [p.ProfileLayer(0.0, SAND), Reordered(-2.0, CLAY), p.ProfileLayer(-4.0, CLAY), Reordered(-6.0, SAND)]
    model.create_profile("Mixed", layers, 0, 0, [(0.0, 1.2), (-0.02, 1.5)], -1.5, -14.0, 1.0, -1.0, -6.0, 0.1)
    model._piles["P2"] = Extended(4.0, 1.0, pile_head_level=-0.5)
    vars(model._piles["P1"])  # its attributes move into a dict of its own
    for _ in range(2):
        document = model._generate_input()
        assert [(layer["top_level"], layer["material"], layer["ocr"]) for layer in document["profiles"][1]["layers"]] \
            == [(0.0, SAND, 1.0), (-2.0, CLAY, 2.0), (-4.0, CLAY, 1.0), (-6.0, SAND, 2.0)]
        assert [(pile["name"], pile["x"], pile["y"]) for pile in document["piles"]] == [("P1", 0.0, 0.0),
                                                                                       ("P2", 4.0, 1.0)]


def test_tension_model_document():
    document = fill_tension(tension_model())._generate_input()
    assert document["model_type"] == 1 and document["construction_sequence"] == 6
    assert document["soils"]["Fill, sand"]["color"] == Color(200, 180, 90).zodozadi
    assert document["profiles"][0]["layers"][0] == {"top_level": 0.0, "material": "Fill, sand",
                                                    "ad_pore_pressure_at_top": 0.0, "ad_pore_pressure_at_bottom": 5.0,
                                                    "ocr": 1.5}
    assert document["profiles"][0]["expected_ground_level_settlement"] == 0.11
    assert document["pile_types"][0]["config"] == {
        "type_sand_gravel": (14, "Open-ended steel pipe pile"), "factor_sand_gravel": None,
        "type_clay_loam_peat": (0, "According to standard"), "factor_clay_loam_peat": None,
        "material": (1, "Steel"), "material_property": None}
    assert [pile["load_max_min"] for pile in document["piles"]] == [(250.0, -50.0), None]
    assert document["piles"][1]["surcharge"] == 0.0


# --- The input file, through the platform's template-filling service


@pytest.mark.parametrize("fill, make", [(fill_bearing, bearing_model), (fill_tension, tension_model)])
def test_input_file_end_to_end(templates, platform, fill, make):
    model = fill(make())
    metadata = p.Metadata(title_1="Quay wall — north", project_id="P-17")
    stream = model.generate_input_file(metadata)
    expected = recorded_input_file(json.loads(templates.documents[0]))
    assert isinstance(stream, io.BytesIO) and stream.tell() == 0 and stream.getvalue() == expected
    assert b"title_1=Quay wall \xe2\x80\x94 north" in expected

    # The stored document is the json module's text of the model document, pure ASCII.
    sent = templates.documents[0]
    assert sent == json.dumps(model._generate_input(metadata)).encode()
    assert sent.isascii() and b"\\u2014" in sent

    request = templates.requests[0]
    assert list(request) == ["input_url", "upload_url", "upload_data"]
    service = [r for r in platform.requests if r.path == "/api/" + PATH][0]
    assert service.headers["Authorization"] == "Bearer job-token"
    uploads = templates.storage.uploads
    assert request["input_url"] == uploads[0].download_url and uploads[1].content == expected
    assert request["upload_data"] == {"key": "2"}

    as_file = model.generate_input_file(as_file=1)
    assert isinstance(as_file, File) and as_file.getvalue_binary() == recorded_input_file(
        json.loads(templates.documents[1]))
    assert json.loads(templates.documents[1])["metadata"] == p.Metadata()._serialize()


def test_input_file_of_an_invalid_model_asks_nothing(platform):
    model = bearing_model()
    with pytest.raises(ModelError, match="at least 1 profile"):
        model.generate_input_file()
    with pytest.raises(TypeError):
        fill_bearing(model).generate_input_file(None, True)
    assert platform.requests == []


def test_failing_service(templates):
    model = fill_bearing(bearing_model())
    templates.fail(500)
    with pytest.raises(Exception, match=r"^Input file could not be generated, please check your model$") as caught:
        model.generate_input_file()
    assert type(caught.value) is Exception and isinstance(caught.value.__cause__, InternalError)


def test_other_errors_of_the_service_call_pass_unchanged(monkeypatch, templates):
    def broken(*args, **kwargs):
        raise KeyError("reply")

    monkeypatch.setattr(p, "_post_on_addon_endpoint", broken)
    with pytest.raises(KeyError):
        fill_bearing(bearing_model()).generate_input_file()


# --- The document as JSON text, without the platform


@pytest.fixture
def sent(monkeypatch):
    """What generate_input_file would upload: the platform's part played in memory."""
    documents = []

    class Client:
        def _upload_temporary_file(self, stream):
            documents.append(stream.getvalue())
            return "memory://input"

        def _generate_temporary_file_urls(self):
            return "memory://upload", {}, "memory://download"

    monkeypatch.setattr(p, "API", Client)
    monkeypatch.setattr(p, "_post_on_addon_endpoint", lambda *args, **kwargs: None)
    monkeypatch.setattr(p, "File", type("Stored", (), {"from_url": staticmethod(lambda url: File.from_data(b"foi"))}))
    return documents


def random_number(generator):
    kind = generator.random()
    if kind < 0.3:
        return generator.uniform(-50, 50)
    if kind < 0.5:
        return struct_float(generator)
    if kind < 0.7:
        return round(generator.uniform(-1000, 1000), generator.randint(0, 6))
    if kind < 0.8:
        return float(generator.randint(-10 ** 17, 10 ** 17))
    if kind < 0.9:
        return generator.choice([0.0, -0.0, 1e16, 1e15, 9999999999999998.0, 1e-4, 1e-5, 5e-324, 1.7976931348623157e308,
                                 0.1, 2.5e-05, 123456789012345680.0])
    return generator.randint(-2 ** 70, 2 ** 70)


def struct_float(generator):
    import struct
    while True:
        value = struct.unpack("<d", generator.getrandbits(64).to_bytes(8, "little"))[0]
        if math.isfinite(value):
            return value


def test_json_text_is_the_json_modules_byte_for_byte(sent):
    generator = random.Random(20240517)
    model = bearing_model()
    texts = ["plain", "quote \" backslash \\ slash /", "tab\tnew\nline\r\x00\x1f\x7f", "é", "€ ✓", "𝄞 clef",
             "\ud800 lone"]
    for number in range(12):
        rows = [[random_number(generator), random_number(generator)] for _ in range(300)]
        layer = p.ProfileLayer(-1, SAND)
        model.create_profile(generator.choice(texts) + str(number), [layer], 0, 0, rows, 0, 0, 0, 0, 0, 0)
    model.create_pile_type("t", p.RoundPile(0.3), p.PileType.BORED_DRILLING, p.PileSlipLayer.NONE,
                           qciii_reduction=2 ** 80)
    model.create_pile("p", 1e300, -1e-300, 0, 0, 0, 0)
    model.create_material("x\u2028y", p.SoilType.SAND, 1, 2, 3)
    model.generate_input_file(p.Metadata(location="Zürich"))
    assert sent[0] == json.dumps(model._generate_input(p.Metadata(location="Zürich"))).encode()


@pytest.mark.parametrize(
    "spoil, place, value",
    [(lambda m: m.create_pile("nan", math.nan, 0, 0, 0, 0, 0), "piles[1].x", "nan"),
     (lambda m: m.create_profile("inf", [], 0, 0, [(0, 1), (-1, math.inf)], 0, 0, 0, 0, 0, 0),
      "profiles[1].cpt.measurements[1][1]", "inf"),
     (lambda m: m.create_material("odd, name", p.SoilType.SAND, 1, -math.inf, 3), "soils['odd, name'].gam_wet",
      "-inf")],
)
def test_non_finite_numbers_are_refused_with_their_place(sent, spoil, place, value):
    model = fill_bearing(bearing_model())
    spoil(model)
    with pytest.raises(ModelError, match=re.escape(f"Invalid model: the number at {place} is not finite ({value})") + "$"):
        model.generate_input_file()
    assert sent == []


def test_a_dict_of_an_apps_kind_is_written_through_its_items(sent):
    class Renamed(dict):
        def items(self):
            return [("renamed", value) for value in self.values()]

    model = fill_bearing(bearing_model(reduction_cone_resistance=Renamed(kept=2.5)))
    model.generate_input_file()
    assert b'"renamed": 2.5' in sent[0] and b'"kept"' not in sent[0]
    assert sent[0] == json.dumps(model._generate_input()).encode()


class Asked(dict):
    def items(self):
        ITERATED.append(type(self).__name__)
        return super().items()


APP_SEQUENCES = {
    "a list": Backwards([1, 2, 3]),
    "a tuple": BackwardsPair((1.5, "a", None)),
    "nested in each other and in dicts": Backwards([BackwardsPair((1, 2)), {"k": Backwards([4, 5])}, Asked(a=[6])]),
    "empty ones": [Backwards(), BackwardsPair(), Asked()],
    "one whose iteration fails": [1, Refusing([2])],
}


@pytest.mark.parametrize("value", APP_SEQUENCES.values(), ids=APP_SEQUENCES.keys())
def test_lists_and_tuples_of_an_apps_kind_are_written_through_their_iteration(sent, value):
    model = fill_bearing(bearing_model(reduction_cone_resistance=value))
    outcomes = []
    for write in (model.generate_input_file, lambda: sent.append(json.dumps(model._generate_input()).encode())):
        ITERATED.clear()
        try:
            write()
            outcomes.append((sent.pop(), list(ITERATED)))
        except LookupError as error:
            outcomes.append((str(error), list(ITERATED)))
    assert outcomes[0] == outcomes[1]
    if value is APP_SEQUENCES["a list"]:
        assert b'"reduction_cone_resistance": [3, 2, 1]' in outcomes[0][0]


def test_a_list_whose_iteration_is_refused_is_refused_as_json_refuses_it(sent):
    class Unlisted(list):
        def __iter__(self):
            raise TypeError("no iteration")

    model = fill_bearing(bearing_model(reduction_cone_resistance=Unlisted([1])))
    with pytest.raises(TypeError) as raised:
        model.generate_input_file()
    with pytest.raises(TypeError) as written:
        json.dumps(model._generate_input())
    assert str(raised.value) == str(written.value) and sent == []


def test_a_number_that_is_not_finite_is_placed_where_the_iteration_gives_it(sent):
    model = fill_bearing(bearing_model(reduction_cone_resistance=Backwards([1.0, 2.0, math.nan])))
    with pytest.raises(ModelError, match=re.escape("reduction_cone_resistance[0] is not finite (nan)")):
        model.generate_input_file()


def test_values_json_cannot_write(sent):
    model = fill_bearing(bearing_model(reduction_cone_resistance=object()))
    with pytest.raises(TypeError, match="^Object of type object is not JSON serializable$"):
        model.generate_input_file()
    assert sent == []


def test_refusals_leave_nothing_behind(sent):
    # Each refusal leaves nested containers; what they took of the recursion limit is given back.
    model = fill_bearing(bearing_model(reduction_cone_resistance=[[{"deep": [math.nan]}]]))
    for _ in range(600):
        with pytest.raises(ModelError, match=re.escape("reduction_cone_resistance[0][0].deep[0]")):
            model.generate_input_file()
    circular = []
    circular.append(circular)
    model._reduction_cone_resistance = circular
    for _ in range(600):
        with pytest.raises(ValueError, match="^Circular reference detected$"):
            model.generate_input_file()
    assert sent == []


def random_value(generator, depth=0):
    kind = generator.randint(0, 9 if depth < 4 else 5)
    if kind == 0:
        return None
    if kind == 1:
        return generator.random() < 0.5
    if kind == 2:
        return generator.randint(-2 ** 70, 2 ** 70) if generator.random() < 0.2 else generator.randint(-9, 9)
    if kind in (3, 4):
        return generator.choice([random_number(generator), math.nan, math.inf]) if generator.random() < 0.05 \
            else random_number(generator)
    if kind == 5:
        return "".join(chr(generator.choice([generator.randint(0, 127), generator.randint(128, 0xFFFF),
                                             generator.randint(0x10000, 0x10FFFF)]))
                       for _ in range(generator.randint(0, 6)))
    if kind in (6, 7):
        return [random_value(generator, depth + 1) for _ in range(generator.randint(0, 4))]
    if kind == 8:
        return tuple(random_value(generator, depth + 1) for _ in range(generator.randint(0, 3)))
    keys = ["k", "ü", generator.randint(-5, 5), random_number(generator), None, True, False]
    return {generator.choice(keys): random_value(generator, depth + 1) for _ in range(generator.randint(0, 4))}


def test_random_documents_are_written_as_the_json_module_writes_them(sent):
    generator = random.Random(1717)
    model = fill_bearing(bearing_model())
    refused = 0
    for _ in range(1500):
        model._reduction_cone_resistance = random_value(generator)
        sent.clear()
        try:
            expected = json.dumps(model._generate_input(), allow_nan=False).encode()
        except ValueError:
            expected = None
        try:
            model.generate_input_file()
        except ModelError:
            refused += 1
            assert expected is None
            continue
        assert sent == [expected]
    assert 0 < refused < 300
