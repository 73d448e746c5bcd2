"""An app's foundation design form, from the editor's description to params stored on the platform and read back."""
import datetime
import logging

import pytest
from munch import Munch

from tessam import entiqa
from tessam import parametrization as p
from tessam.errors import UserError
from tessam.geometry import GeoPoint, GeoPolygon
from local_platform import Reply
from local_platform.params import param_types

from tests.parametrization.element_layout import logged


def load_kinds(params, **kwargs):
    if not params.design.general.main.reinforced:
        raise UserError("Load kinds need a reinforced design")
    return ["dead", "live"]


class FoundationForm(p.Parametrization):
    _concretes = ["C20/25", "C30/37"]

    site = p.Page("Site", views=["view_map"])
    site.location = p.Section("Location")
    site.location.point = p.GeoPointField("Location")
    site.location.outline = p.GeoPolygonField("Site outline")
    site.location.soil = p.EntityOptionField("Soil profile", entity_type_names=["SoilProfile"])
    site.location.cpt = p.FileField("CPT file", file_types=[".gef"])
    site.location.survey = p.DateField("Survey date")

    design = p.Page("Design", views="view_piles")
    design.general = p.Tab("General")
    design.general.main = p.Section("Main")
    design.general.main.pile_count = p.IntegerField("Piles", min=1, max=20)
    design.general.main.max_length = p.NumberField("Max length", suffix="m", default=30)
    design.general.main.length = p.NumberField("Length", suffix="m", min=5,
                                               max=p.Lookup("design.general.main.max_length"))
    design.general.main.concrete = p.OptionField("Concrete", _concretes, default="C30/37")
    design.general.main.reinforced = p.BooleanField("Reinforced")
    design.general.main.note = p.TextField("Note")
    design.piles = p.Tab("Piles")
    design.piles.layout = p.DynamicArray("Pile layout", min=1, max=p.Lookup("design.general.main.pile_count"),
                                         row_label="Pile")
    design.piles.layout.x = p.NumberField("x", suffix="m")
    design.piles.layout.y = p.NumberField("y", suffix="m")
    design.piles.layout.raked = p.BooleanField("Raked")
    design.piles.loads = p.Table("Load cases")
    design.piles.loads.case = p.TextField("Case")
    design.piles.loads.force = p.NumberField("Force", suffix="kN")
    design.piles.loads.kind = p.OptionField("Kind", load_kinds)

    line = p.LineBreak()
    analyse = p.ActionButton("Analyse", "analyse")


@pytest.fixture
def api():
    return entiqa._API("token", "http://127.0.0.1:9/api/")


def app_params(api, *, length=25, reinforced=True, piles=2):
    """Params as the app holds them: objects for the site, a layout of three piles."""
    return {
        "site": {"location": {
            "point": GeoPoint(52.0, 4.3),
            "outline": GeoPolygon(GeoPoint(52.0, 4.3), GeoPoint(52.1, 4.3), GeoPoint(52.0, 4.4)),
            "soil": api.get_entity(12),
            "cpt": entiqa.FileResource(70, api),
            "survey": datetime.date(2024, 3, 5),
        }},
        "design": {
            "general": {"main": {"pile_count": piles, "max_length": 30, "length": length, "concrete": "C30/37",
                                 "reinforced": reinforced, "note": ""}},
            "piles": {"layout": [{"x": 0.0, "y": 0.0, "raked": False}, {"x": 1.5, "y": 0.0, "raked": True},
                                 {"x": 3.0, "y": 0.0, "raked": False}],
                      "loads": [{"case": "ULS", "force": 120, "kind": "dead"}]},
        },
    }


def outline(spec):
    """The tree of a description or state: (type, name) of each element, with groups' children nested."""
    result = []
    for element in spec:
        entry = (element.get("type"), element.get("name"))
        if "content" in element:
            entry += (outline(element["content"]),)
        if "arrayItems" in element:
            entry += ([item["name"] for item in element["arrayItems"]],)
        if "column_fields" in element:
            entry += ([column["name"] for column in element["column_fields"]],)
        result.append(entry)
    return result


SITE = [("section", "site.location", [
    ("geo_point", "site.location.point"), ("geo_polygon", "site.location.outline"),
    ("generic_entity", "site.location.soil"), ("file", "site.location.cpt"), ("date", "site.location.survey")])]
MAIN = [("integer", "design.general.main.pile_count"), ("number", "design.general.main.max_length"),
        ("number", "design.general.main.length"), ("select", "design.general.main.concrete"),
        ("toggle", "design.general.main.reinforced"), ("text", "design.general.main.note")]
FORM_OUTLINE = [
    ("page", "site", SITE),
    ("page", "design", [
        ("tab", "design.general", [("section", "design.general.main", MAIN)]),
        ("tab", "design.piles", [("DynamicArray", "design.piles.layout", ["x", "y", "raked"]),
                                 ("table", "design.piles.loads", ["case", "force", "kind"])]),
    ]),
    ("lineBreak", None),
    ("analyse-button", "analyse"),
]


def test_field_specification():
    description = FoundationForm()._generate_entity_type()
    assert outline(description) == FORM_OUTLINE
    site, design = description[:2]
    assert (site["views"], design["views"]) == (["view_map"], ["view_piles"])
    layout = design["content"][1]["content"][0]
    assert (layout["row_label"], layout["options"], layout["arrayItems"][0]["suffix"]) == ("Pile", {}, "m")
    main = design["content"][0]["content"][0]["content"]
    assert main[2]["options"] == {"min": 5}  # a bound looked up in the params is no part of the description


def test_per_request_state(api, caplog):
    caplog.set_level(logging.ERROR)
    params = p._deserialize_params(None, p._serialize_params(app_params(api, length=40, reinforced=False)))
    state = FoundationForm()._generate(params, 5, "Foundation")
    assert outline(state["parametrization"]) == FORM_OUTLINE
    assert state["callback_exceptions"] == [{"label": "Load cases", "parametrization_path": "design.piles.loads",
                                             "message": "Load kinds need a reinforced design"}]
    assert state["constraint_violations"] == [
        {"label": "Length", "parametrization_path": "design.general.main.length"},
        {"label": "Pile layout", "parametrization_path": "design.piles.layout"},
    ]
    tabs = state["parametrization"][1]["content"]
    length = tabs[0]["content"][0]["content"][2]
    layout, loads = tabs[1]["content"]
    assert length["options"] == {"min": 5, "max": 30}
    assert (layout["options"], layout["visible"]) == ({"min": 1, "max": 2}, True)
    assert loads["column_fields"][2]["options"] == []
    assert [str(error) for _, _, error in logged(caplog)] == ["Load kinds need a reinforced design"]

    fixed = p._deserialize_params(None, p._serialize_params(app_params(api, piles=3)))
    state = FoundationForm()._generate(fixed, 5, "Foundation")
    assert state["callback_exceptions"] == [] and state["constraint_violations"] == []
    loads = state["parametrization"][1]["content"][1]["content"][1]
    assert [o["value"] for o in loads["column_fields"][2]["options"]] == ["dead", "live"]


def expected_valid_params():
    point = {"lat": 52.0, "lon": 4.3}
    return {
        "site": {"location": {"point": point,
                              "outline": [point, {"lat": 52.1, "lon": 4.3}, {"lat": 52.0, "lon": 4.4}, point],
                              "soil": 12, "cpt": 70, "survey": "2024-03-05"}},
        "design": {
            "general": {"main": {"pile_count": 2, "max_length": 30, "length": 25, "concrete": "C30/37",
                                 "reinforced": True, "note": ""}},
            "piles": {"layout": [{"x": 0.0, "y": 0.0, "raked": False}, {"x": 1.5, "y": 0.0, "raked": True},
                                 {"x": 3.0, "y": 0.0, "raked": False}],
                      "loads": [{"case": "ULS", "force": 120, "kind": "dead"}]},
        },
        "name": "Foundation",
    }


def test_valid_params(api):
    stored = p._serialize_params(app_params(api))
    stored["design"]["general"]["main"]["unused"] = 1
    # Rows beyond the layout's maximum are reported, never dropped.
    valid = FoundationForm()._create_valid_params({**stored, "name": "Foundation", "other": 0})
    assert valid == expected_valid_params()
    too_long = p._serialize_params(app_params(api, length=40))
    with pytest.raises(ValueError):
        FoundationForm()._create_valid_params(too_long)


def test_storage_round_trip_through_the_rest_client(platform):
    api = entiqa.API()
    types = param_types(FoundationForm()._generate_entity_type())
    kept = {}

    def answer(request):
        record = {"entity_type_name": "Foundation", "entity_type": 3, "name": "Foundation", "id": 5,
                  "properties": kept.get("properties", {}), "param_types": types}
        return Reply(json=record)

    def write(request):
        kept["properties"] = request.json()["properties"]
        return answer(request)

    platform.route("GET", "entities/5/", handler=answer)
    platform.route("PATCH", "entities/5/", handler=write)

    written = app_params(api)
    api.get_entity(5).set_params(written)
    restored = api.get_entity(5).last_saved_params
    location = restored.site.location
    assert (type(location.point), type(location.outline), type(location.soil), type(location.cpt)) == (
        GeoPoint, GeoPolygon, entiqa.Entity, entiqa.FileResource)
    assert (location.soil.id, location.cpt._source_id, location.survey) == (12, 70, datetime.date(2024, 3, 5))
    assert restored.design.piles.layout[1] == {"x": 1.5, "y": 0.0, "raked": True}

    # The form answers the same for what it reads back as for what was written.
    form = FoundationForm()
    original = p._deserialize_params(None, p._serialize_params(written))
    assert form._generate(restored, 5, "Foundation") == form._generate(original, 5, "Foundation")
    assert form._create_valid_params({**kept["properties"], "name": "Foundation"}) == expected_valid_params()
    assert platform.errors == []
