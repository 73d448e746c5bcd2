"""Entity, file and geographic fields: specifications, per-request state, value checks and stored values."""
import pytest
from munch import Munch

from tessam import parametrization as p
from tessam.entiqa import API, Entity, FileResource
from tessam.errors import UserError
from tessam.geometry import GeoPoint, GeoPolygon, GeoPolyline

ENTITY = dict(entity_id=7, entity_name="house")

COMMON = ["name", "description", "parametrization_path", "ui_name", "flex", "type"]
ENTITY_KEYS = COMMON + ["allowed_types", "visible", "callback_exceptions"]
FILE_KEYS = COMMON + ["allowed_file_extensions", "max_size_bytes", "visible", "callback_exceptions"]
GEO_KEYS = ["name", "description", "parametrization_path", "type", "ui_name", "default", "visible",
            "callback_exceptions"]

SPECIFICATIONS = [
    (lambda: p.EntityOptionField("E", ["Soil"], name="own", flex=30, description="Pick one"),
     ENTITY_KEYS + ["common_ancestor_type"],
     {"name": "own", "description": "Pick one", "ui_name": "E", "flex": 30, "type": "generic_entity",
      "allowed_types": ["Soil"], "common_ancestor_type": None}),
    (lambda: p.EntityMultiSelectField("E", ["Soil", "Rock"]), ENTITY_KEYS + ["common_ancestor_type"],
     {"name": "a.f", "type": "multi_generic_entity", "allowed_types": ["Soil", "Rock"]}),
    (lambda: p.ChildEntityOptionField("E"), ENTITY_KEYS + ["allow_all_types"],
     {"type": "child_entity", "allowed_types": None, "allow_all_types": True}),
    (lambda: p.SiblingEntityOptionField("E", entity_type_names=["Soil"]), ENTITY_KEYS + ["allow_all_types"],
     {"type": "sibling_entity", "allowed_types": ["Soil"], "allow_all_types": False}),
    (lambda: p.ChildEntityMultiSelectField("E", "", entity_type_names=[]), ENTITY_KEYS + ["allow_all_types"],
     {"name": "a.f", "type": "multi_child_entity", "allowed_types": [], "allow_all_types": False}),
    (lambda: p.SiblingEntityMultiSelectField("E"), ENTITY_KEYS + ["allow_all_types"],
     {"type": "multi_sibling_entity", "allow_all_types": True}),
    (lambda: p.FileField("F"), FILE_KEYS,
     {"type": "file", "allowed_file_extensions": None, "max_size_bytes": None}),
    (lambda: p.MultiFileField("F", (".PNG", "jpg"), max_size=0, name="own"), FILE_KEYS,
     {"name": "own", "parametrization_path": "a.f", "type": "multi_file", "allowed_file_extensions": [".PNG", "jpg"],
      "max_size_bytes": 0}),
    (lambda: p.FileField("F", ".png"), FILE_KEYS, {"allowed_file_extensions": [".", "p", "n", "g"]}),
    (lambda: p.GeoPointField("G", default=GeoPoint(52.0, 4.3), description="Where"), GEO_KEYS,
     {"type": "geo_point", "description": "Where", "default": {"lat": 52.0, "lon": 4.3}}),
    (lambda: p.GeoPolylineField("G", name="own"), GEO_KEYS, {"name": "own", "type": "geo_polyline", "default": None}),
    (lambda: p.GeoPolygonField("G", default=GeoPolygon(GeoPoint(0, 0), GeoPoint(0, 1), GeoPoint(1, 1))), GEO_KEYS,
     {"type": "geo_polygon",
      "default": [{"lat": 0, "lon": 0}, {"lat": 0, "lon": 1}, {"lat": 1, "lon": 1}, {"lat": 0, "lon": 0}]}),
    (lambda: p._GeoMultiPointField("G"), GEO_KEYS, {"type": "geo_multi_point", "default": []}),
    (lambda: p._GeoMultiPolylineField("G", default=[GeoPolyline(GeoPoint(0, 0), GeoPoint(2, 2))]), GEO_KEYS,
     {"type": "geo_multi_polyline", "default": [[{"lat": 0, "lon": 0}, {"lat": 2, "lon": 2}]]}),
    (lambda: p._GeoMultiPolygonField("G"), GEO_KEYS, {"type": "geo_multi_polygon", "default": []}),
]


@pytest.mark.parametrize("make, keys, expected", SPECIFICATIONS)
def test_field_specification(make, keys, expected):
    field = make()
    specification = field._generate_entity_type("a.f")
    assert list(specification) == keys
    assert {key: specification[key] for key in expected} == expected
    assert specification["parametrization_path"] == "a.f" and specification["ui_name"] == field._ui_name
    assert specification["visible"] is None and specification["callback_exceptions"] == []


@pytest.mark.parametrize("field, key, declared", [
    (p.EntityOptionField("E", ["Soil"]), "allowed_types", ["Soil"]),
    (p.SiblingEntityMultiSelectField("E", entity_type_names=["Soil"]), "allowed_types", ["Soil"]),
    (p.FileField("F", [".png"]), "allowed_file_extensions", [".png"]),
])
def test_specification_hands_out_copies(field, key, declared):
    field._generate_entity_type("f")[key].append("changed")
    assert field._generate_entity_type("f")[key] == declared
    assert field._generate("f", Munch(), **ENTITY)["parametrization"][key] == declared


def test_geo_default_without_coordinates_fails_when_described():
    field = p.GeoPointField("G", default="somewhere")
    with pytest.raises(AttributeError):
        field._generate_entity_type("g")


# --- Per-request state: the visibility is the only evaluation.

FIELDS = [
    lambda **kw: p.EntityOptionField("L", ["Soil"], **kw),
    lambda **kw: p.ChildEntityMultiSelectField("L", **kw),
    lambda **kw: p.MultiFileField("L", **kw),
    lambda **kw: p.GeoPolygonField("L", **kw),
    lambda **kw: p._GeoMultiPointField("L", **kw),
]


def hidden_for_users(params, **kwargs):
    raise UserError("Not for you")


@pytest.mark.parametrize("make", FIELDS)
@pytest.mark.parametrize("visible, shown", [(True, True), (False, False), (p.Lookup("on"), False),
                                            (lambda params, **kwargs: not params.on, True)])
def test_per_request_state(make, visible, shown):
    state = make(visible=visible)._generate("a.f", Munch(on=False), **ENTITY)
    assert list(state) == ["parametrization", "callback_exceptions", "constraint_violations"]
    assert state["parametrization"]["visible"] is shown
    assert state["parametrization"]["callback_exceptions"] == []
    assert state["callback_exceptions"] == [] and state["constraint_violations"] == []


@pytest.mark.parametrize("make", FIELDS)
def test_failing_visibility_is_reported(make):
    field = make(visible=hidden_for_users)
    state = field._generate("a.f", Munch(), **ENTITY)
    record = {"origin": "visible", "message": "Not for you"}
    assert state["parametrization"]["visible"] is None
    assert state["parametrization"]["callback_exceptions"] == [record]
    assert state["callback_exceptions"] == [
        {"label": "L", "parametrization_path": "a.f", "message": "Not for you"}]
    assert state["constraint_violations"] == []


@pytest.mark.parametrize("make, reported", [(make, index >= 3) for index, make in enumerate(FIELDS)],
                         ids=["entity", "entities", "files", "polygon", "points"])
def test_failing_visibility_of_a_dynamic_array_column(make, reported):
    # Entity and file columns leave the report to the array; geographic columns report it themselves.
    state = make(visible=hidden_for_users)._generate("f", Munch(rows=[{}, {}]), dynamic_array_name="rows", **ENTITY)
    assert state["parametrization"]["callback_exceptions"] == [{"origin": "visible", "message": "Not for you"}]
    entry = {"label": "L", "parametrization_path": "f", "message": "Not for you"}
    assert state["callback_exceptions"] == ([entry] if reported else [])
    assert state["constraint_violations"] == []


@pytest.mark.parametrize("call, argument", [
    (lambda: p.FileField("F")._generate_entity_type(5), "name"),
    (lambda: p.GeoPointField("G")._generate("g", Munch(), entity_id=1, entity_name=b"x"), "entity_name"),
    (lambda: p.ChildEntityOptionField("E")._generate("e", Munch(), dynamic_array_name=1, **ENTITY),
     "dynamic_array_name"),
])
def test_text_arguments_are_refused(call, argument):
    with pytest.raises(TypeError, match=rf"^Argument '{argument}' has incorrect type \(expected str, got"):
        call()


# --- Value checks

REFUSED = [
    (p.EntityOptionField("E", ["Soil"]), "3", "EntityOptionField value (3) is of type '<class 'str'>', but should be "
                                              "of type 'integer' or None."),
    (p.SiblingEntityOptionField("E"), 3.0, "EntityOptionField value (3.0) is of type '<class 'float'>', but should "
                                           "be of type 'integer' or None."),
    (p.EntityMultiSelectField("E", ["Soil"]), None, "EntityMultiSelectField value (None) is of type "
                                                    "'<class 'NoneType'>', but should be of type 'list'."),
    (p.ChildEntityMultiSelectField("E"), "12", "EntityMultiSelectField value (12) is of type '<class 'str'>', but "
                                               "should be of type 'list'."),
    (p.SiblingEntityMultiSelectField("E"), [1, None], "EntityMultiSelectField list value (None) is of type "
                                                      "'<class 'NoneType'>', but should be of type 'integer'."),
    (p.FileField("F"), "a.png", "FileField value (a.png) is of type '<class 'str'>', but should be of type "
                                "'integer' or None."),
    (p.MultiFileField("F"), (1, 2), "MultiFileField value ((1, 2)) is of type '<class 'tuple'>', but should be of "
                                    "type 'list'."),
    (p.MultiFileField("F"), [1, 2.0], "MultiFileField list value (2.0) is of type '<class 'float'>', but should be "
                                      "of type 'integer'."),
]


@pytest.mark.parametrize("field, value, message", REFUSED)
def test_value_check_refusals(field, value, message):
    with pytest.raises(ValueError) as refused:
        field._specific_validation(value, Munch())
    assert str(refused.value) == message


@pytest.mark.parametrize("field, value", [
    (p.ChildEntityOptionField("E"), None), (p.ChildEntityOptionField("E"), True), (p.FileField("F"), 12),
    (p.EntityMultiSelectField("E", ["Soil"]), []), (p.MultiFileField("F"), [1, True]),
    (p.GeoPointField("G"), "anything"), (p._GeoMultiPolygonField("G"), None),
])
def test_value_check_accepts(field, value):
    assert field._specific_validation(value, Munch()) is None


def test_validated_value_is_taken_into_the_valid_params():
    field = p.FileField("F", name="files.first")
    assert field._validate("f", Munch(files=Munch(first=12)), {}) == {"files": {"first": 12}}
    with pytest.raises(ValueError, match="^FileField value"):
        field._validate("f", Munch(files=Munch(first="x")), {})


# --- Stored values: entities and files


def test_entity_round_trip(platform):
    entity = p.EntityOptionField._deserialize_param(42)
    assert isinstance(entity, Entity) and isinstance(entity._api, API)
    assert p.ChildEntityOptionField._serialize_param(entity) == 42
    entities = p._EntityMultiField._deserialize_param([3, 4])
    assert [type(item) for item in entities] == [Entity, Entity] and entities[0]._api is not entities[1]._api
    assert p.SiblingEntityMultiSelectField._serialize_param(entities) == [3, 4]
    assert p.EntityMultiSelectField._deserialize_param([]) == []
    assert p.ChildEntityOptionField._deserialize_param(None) is None


def test_entity_conversion_with_a_client_uses_it(platform):
    api = API()
    entities = p.ChildEntityMultiSelectField._deserialize_param((5, 6), api)
    assert [entity._api for entity in entities] == [api, api]
    assert p.EntityOptionField._deserialize_param(5, api)._api is api


def test_entity_conversion_without_a_job_token_fails():
    from tessam.core import _Context
    saved, _Context.job_token = _Context.job_token, None
    try:
        with pytest.raises(OSError) as caught:
            p.EntityOptionField._deserialize_param(5)
        assert str(caught.value) == "Job token is not set"
    finally:
        _Context.job_token = saved


def test_file_round_trip():
    resource = p.FileField._deserialize_param(8)
    assert isinstance(resource, FileResource) and (resource._source_id, resource._api) == (8, None)
    assert p.FileField._serialize_param(resource) == 8
    api = object()
    resources = p.MultiFileField._deserialize_param([8, 9], api)
    assert [(item._source_id, item._api) for item in resources] == [(8, api), (9, api)]
    assert p.MultiFileField._serialize_param(resources) == [8, 9]
    assert p.MultiFileField._deserialize_param([]) == [] and p.FileField._deserialize_param(None) is None


@pytest.mark.parametrize("convert, value, message", [
    (p.EntityOptionField._deserialize_param, True, "Entity cannot be instantiated from a non-integer entity_id."),
    (p.EntityOptionField._deserialize_param, 3.0, "Entity cannot be instantiated from a non-integer entity_id."),
    (p.EntityMultiSelectField._deserialize_param, None,
     "Could not create a list of Entity objects: value is not a sequence."),
    (p.EntityMultiSelectField._deserialize_param, 5,
     "Could not create a list of Entity objects: value is not a sequence."),
    (p.EntityMultiSelectField._deserialize_param, "12", "Entity cannot be instantiated from a non-integer entity_id."),
    (p.EntityMultiSelectField._deserialize_param, [3, None],
     "Could not create a list of Entity objects: array value cannot be None."),
    (p.FileField._deserialize_param, "8", "FileResource cannot be instantiated from a non-integer source id."),
    (p.FileField._deserialize_param, False, "FileResource cannot be instantiated from a non-integer source id."),
    (p.MultiFileField._deserialize_param, None,
     "Could not create a list of FileResource objects: value is not a sequence."),
    (p.MultiFileField._deserialize_param, [8, None],
     "Could not create a list of FileResource objects: array value cannot be None."),
])
def test_id_conversion_refusals(platform, convert, value, message):
    with pytest.raises(TypeError) as refused:
        convert(value)
    assert str(refused.value) == message


def test_not_a_sequence_hides_the_iteration_error():
    with pytest.raises(TypeError) as refused:
        p.MultiFileField._deserialize_param(5)
    assert refused.value.__cause__ is None and refused.value.__suppress_context__


# --- Stored values: geographic objects

A, B, C, D = ({"lat": 52.0, "lon": 4.5}, {"lat": 52.5, "lon": 4}, {"lat": 51, "lon": 5.25}, {"lat": 50.0, "lon": 6.0})


def coordinates(shape):
    return [(point.lat, point.lon) for point in shape.points]


def pairs(*records):
    return [(record["lat"], record["lon"]) for record in records]


@pytest.mark.parametrize("cls, stored", [
    (p.GeoPointField, A), (p.GeoPolylineField, [A, B]), (p.GeoPolygonField, [A, B, C, A]),
    (p._GeoMultiPointField, [A, C]), (p._GeoMultiPolylineField, [[A, B], [C, D, A]]),
    (p._GeoMultiPolygonField, [[A, B, C, A], [B, C, D, B]]),
    (p.GeoPolylineField, []), (p.GeoPolygonField, []), (p._GeoMultiPolygonField, [[], [A, B, C, A]]),
])
def test_geo_round_trip(cls, stored):
    value = cls._deserialize_param(stored, object())
    assert cls._serialize_param(value) == stored


def test_geo_objects_are_read_back():
    point = p.GeoPointField._deserialize_param({"lat": 52, "lon": 4.5})
    assert isinstance(point, GeoPoint) and (point.lat, point.lon) == (52, 4.5)
    line = p.GeoPolylineField._deserialize_param([A, B])
    assert isinstance(line, GeoPolyline) and coordinates(line) == pairs(A, B)
    polygon = p.GeoPolygonField._deserialize_param([A, B, C, A])
    assert isinstance(polygon, GeoPolygon) and coordinates(polygon) == pairs(A, B, C)
    points = p._GeoMultiPointField._deserialize_param([A, B])
    assert [(point.lat, point.lon) for point in points] == pairs(A, B)


@pytest.mark.parametrize("stored, ring", [
    ([A, B, C, A], [A, B, C]),
    ([A, B, C, D], [A, B, C, D]),
    ([A, B, C], [A, B, C]),
    ((A, B, C, A), [A, B, C]),
    ([A], [A]),
])
def test_stored_polygon_drops_only_a_repeated_first_point(stored, ring):
    assert coordinates(p.GeoPolygonField._deserialize_param(stored)) == pairs(*ring)


def test_polygon_is_stored_closed():
    polygon = GeoPolygon(GeoPoint(0, 0), GeoPoint(0, 1), GeoPoint(1, 1))
    stored = p.GeoPolygonField._serialize_param(polygon)
    assert stored == [{"lat": 0, "lon": 0}, {"lat": 0, "lon": 1}, {"lat": 1, "lon": 1}, {"lat": 0, "lon": 0}]
    assert list(stored[0]) == ["lat", "lon"]
    assert p.GeoPolygonField._serialize_param(GeoPolygon()) == []  # no first point to close the ring with


@pytest.mark.parametrize("cls, stored", [
    (p.GeoPointField, None),
    (p.GeoPointField, {"lat": True, "lon": 4}),
    (p.GeoPointField, {"lat": "52", "lon": 4}),
    (p.GeoPointField, {"lat": "52"}),
    (p.GeoPointField, {"lat": 52, "lon": None}),
    (p.GeoPolylineField, None),
    (p.GeoPolylineField, [A, None]),
    (p.GeoPolygonField, None),
    (p.GeoPolygonField, [A, {"lat": "x", "lon": 1}, C, A]),
])
def test_geo_values_that_read_as_none(cls, stored):
    assert cls._deserialize_param(stored) is None


@pytest.mark.parametrize("cls, stored", [
    (p._GeoMultiPointField, []),
    (p._GeoMultiPointField, [A, {"lat": "52", "lon": 4}]),
    (p._GeoMultiPolylineField, [[A, B], [A, None]]),
    (p._GeoMultiPolygonField, [None]),
])
def test_one_unreadable_member_empties_a_multi_value(cls, stored):
    assert cls._deserialize_param(stored) == []


@pytest.mark.parametrize("cls, stored, error, message", [
    (p.GeoPointField, {"lon": 4}, KeyError, "'lat'"),
    (p.GeoPointField, {"lat": 4}, KeyError, "'lon'"),
    (p.GeoPointField, [52, 4], TypeError, None),
    (p.GeoPolylineField, 5, TypeError, "GeoPolyline must be constructed from a sequence of GeoPoints."),
    (p.GeoPolygonField, 5, TypeError, "GeoPolygon must be constructed from a sequence of GeoPoints."),
    (p.GeoPolygonField, {"lat": 1, "lon": 2}, TypeError,
     "GeoPolygon must be constructed from a sequence of GeoPoints."),
    (p._GeoMultiPointField, None, TypeError, "Could not create a list of GeoPoint objects: value is not a sequence."),
    (p._GeoMultiPolylineField, 3, TypeError,
     "Could not create a list of GeoPolyline objects: value is not a sequence."),
    (p._GeoMultiPolygonField, None, TypeError,
     "Could not create a list of GeoPolygon objects: value is not a sequence."),
    (p._GeoMultiPolylineField, [5], TypeError, "GeoPolyline must be constructed from a sequence of GeoPoints."),
])
def test_geo_conversion_refusals(cls, stored, error, message):
    with pytest.raises(error) as refused:
        cls._deserialize_param(stored)
    if message is not None:
        assert str(refused.value) == message


class RefusingPoint(GeoPoint):
    def __init__(self, lat, lon):
        if not -90 <= lat <= 90:
            raise ValueError("latitude out of range")
        super().__init__(lat, lon)


class RefusingLine(GeoPolyline):
    def __init__(self, *points):
        if len(points) < 2:
            raise ValueError("a line needs two points")
        super().__init__(*points)


def test_values_the_geographic_classes_refuse_read_as_none(monkeypatch):
    monkeypatch.setattr(p, "GeoPoint", RefusingPoint)
    monkeypatch.setattr(p, "GeoPolyline", RefusingLine)
    assert p.GeoPointField._deserialize_param({"lat": 91, "lon": 0}) is None
    assert isinstance(p.GeoPointField._deserialize_param(A), RefusingPoint)
    assert p.GeoPolylineField._deserialize_param([A]) is None
    assert p.GeoPolylineField._deserialize_param([A, {"lat": 91, "lon": 0}]) is None
    assert p._GeoMultiPolylineField._deserialize_param([[A, B], [C]]) == []


def test_other_errors_of_the_geographic_classes_propagate(monkeypatch):
    class Broken(GeoPoint):
        def __init__(self, lat, lon):
            raise RuntimeError("broken")

    monkeypatch.setattr(p, "GeoPoint", Broken)
    with pytest.raises(RuntimeError, match="^broken$"):
        p.GeoPointField._deserialize_param(A)


def test_stored_param_set_round_trip(platform):
    area = GeoPolygon(GeoPoint(0, 0), GeoPoint(0, 1), GeoPoint(1, 1))
    params = {"site": {"point": GeoPoint(52.0, 4.5), "area": area},
              "route": GeoPolyline(GeoPoint(1, 2), GeoPoint(3, 4)), "soil": p.EntityOptionField._deserialize_param(3),
              "logs": [FileResource(8), FileResource(9)]}
    stored = p._serialize_params(params)
    assert stored == {"site": {"point": {"lat": 52.0, "lon": 4.5},
                               "area": [{"lat": 0, "lon": 0}, {"lat": 0, "lon": 1}, {"lat": 1, "lon": 1},
                                        {"lat": 0, "lon": 0}]},
                      "route": [{"lat": 1, "lon": 2}, {"lat": 3, "lon": 4}], "soil": 3, "logs": [8, 9]}
    types = {"site.point": {"type": "geo_point"}, "site.area": {"type": "geo_polygon"},
             "route": {"type": "geo_polyline"}, "soil": {"type": "generic_entity"}, "logs": {"type": "multi_file"}}
    read = p._deserialize_params(types, stored)
    assert coordinates(read["site"]["area"]) == [(0, 0), (0, 1), (1, 1)]
    assert (read["site"]["point"].lat, read["site"]["point"].lon) == (52.0, 4.5)
    assert coordinates(read["route"]) == [(1, 2), (3, 4)] and read["soil"].id == 3
    assert [resource._source_id for resource in read["logs"]] == [8, 9]
