"""Params through the platform: what the client writes is stored plainly, what it reads comes back as objects."""
import datetime
import itertools

import numpy as np
import pytest
from munch import Munch

from tessam import entiqa
from tessam.errors import EntityReviseError
from tessam.geometry import GeoPoint, GeoPolygon, GeoPolyline
from local_platform import Reply

from .records import entity_record, page

TYPES = [{"class_name": "Bridge", "id": 3}, {"class_name": "Pier", "id": 4}]

# The element types of the entity type's form, as the platform reports them.
PARAM_TYPES = {
    "site.survey": {"type": "date"},
    "site.location": {"type": "geo_point"},
    "site.outline": {"type": "geo_polygon"},
    "site.route": {"type": "geo_polyline"},
    "site.spots": {"type": "geo_multi_point"},
    "site.soil": {"type": "generic_entity"},
    "site.piles": {"type": "multi_child_entity"},
    "site.cpt": {"type": "file"},
    "site.drawings": {"type": "multi_file"},
    "layers": {"type": "DynamicArray", "sub_types": {"depth": {"type": "number"}, "installed": {"type": "date"},
                                                     "point": {"type": "geo_point"}}},
    "loads": {"type": "table", "sub_types": {"case": {"type": "text"}, "force": {"type": "number"}}},
    "signal": {"type": "number"},
    "started": {"type": "text"},
}


def app_params(api):
    corner = [GeoPoint(52.0, 4.3), GeoPoint(52.1, 4.4), GeoPoint(52.0, 4.5)]
    return {
        "site": {
            "survey": datetime.date(2024, 3, 5),
            "location": GeoPoint(52.1, 4.3),
            "outline": GeoPolygon(*corner),
            "route": GeoPolyline(*corner[:2]),
            "spots": corner[1:],
            "soil": api.get_entity(12),
            "piles": [api.get_entity(13), api.get_entity(14)],
            "cpt": entiqa.FileResource(70, api),
            "drawings": [entiqa.FileResource(71, api)],
        },
        "layers": [
            {"depth": np.float64(1.5), "installed": datetime.date(2024, 1, 2), "point": GeoPoint(52.2, 4.2)},
            {"depth": float("nan"), "installed": None, "point": None},
        ],
        "loads": [{"case": "ULS", "force": np.int64(120)}],
        "signal": np.array([1.0, np.nan, 2.0]),
        "started": datetime.datetime(2024, 3, 5, 14, 30),
    }


POINT = {"lat": 52.1, "lon": 4.3}
CORNERS = [{"lat": 52.0, "lon": 4.3}, {"lat": 52.1, "lon": 4.4}, {"lat": 52.0, "lon": 4.5}]
STORED = {
    "site": {
        "survey": "2024-03-05",
        "location": POINT,
        "outline": CORNERS + CORNERS[:1],
        "route": CORNERS[:2],
        "spots": CORNERS[1:],
        "soil": 12,
        "piles": [13, 14],
        "cpt": 70,
        "drawings": [71],
    },
    "layers": [{"depth": 1.5, "installed": "2024-01-02", "point": {"lat": 52.2, "lon": 4.2}},
               {"depth": None, "installed": None, "point": None}],
    "loads": [{"case": "ULS", "force": 120}],
    "signal": [1.0, None, 2.0],
    "started": "2024-03-05T14:30:00",
}


class Store:
    """Entities the local platform keeps: each write is a new revision, each read answers the latest one."""

    def __init__(self, platform, ids=(5, 8)):
        self.entities = {}
        self.revisions = {i: [] for i in ids}
        self.clock = itertools.count(1)
        platform.route("GET", "entity_types/", json=TYPES)
        for id_ in ids:
            platform.route("GET", f"entities/{id_}/", handler=self.read(id_))
            platform.route("PATCH", f"entities/{id_}/", handler=self.write(id_))
            platform.route("GET", f"entities/{id_}/revisions/", handler=self.history(id_))
        platform.route("POST", "entities/5/entities/", handler=self.create(8))
        platform.route("GET", "entities/5/entities/", handler=self.children(5))

    def keep(self, id_, name, properties, summary=None):
        self.entities[id_] = entity_record(id_, name, type_name="Pier" if id_ != 5 else "Bridge",
                                           type_id=4 if id_ != 5 else 3, properties=properties,
                                           param_types=PARAM_TYPES, summary=summary or {})
        self.revisions[id_].append({"param_types": PARAM_TYPES, "properties": properties, "id": next(self.clock),
                                    "created_at": f"2024-03-0{len(self.revisions[id_]) + 1}T10:00:00.000000Z"})

    def answer(self, id_, request):
        record = dict(self.entities[id_])
        if dict(request.query).get("properties") != "true":
            for member in ("properties", "param_types"):
                record.pop(member)
        return record

    def read(self, id_):
        return lambda request: Reply(json=self.answer(id_, request))

    def write(self, id_):
        def handler(request):
            self.keep(id_, self.entities[id_]["name"], request.json()["properties"])
            return Reply(json=self.answer(id_, request))
        return handler

    def create(self, id_):
        def handler(request):
            body = request.json()
            self.keep(id_, body["name"], body["properties"])
            return Reply(json=self.answer(id_, request))
        return handler

    def history(self, id_):
        return lambda request: Reply(json=list(reversed(self.revisions[id_])))

    def children(self, id_):
        def handler(request):
            records = [self.answer(i, request) for i in self.entities if i != id_]
            return Reply(json=page(len(records), records))
        return handler


@pytest.fixture
def store(platform):
    kept = Store(platform)
    kept.keep(5, "Bridge", {"site": {}}, summary={"span": {"value": 12, "label": "Span"}, "empty": {}})
    return kept


def writes(platform):
    return [r for r in platform.requests if r.method in ("PATCH", "POST")]


def assert_restored(params, api):
    """The objects an app wrote come back as objects of the same kinds and values."""
    site = params.site
    assert type(params) is Munch and type(site) is Munch and type(params.layers[0]) is Munch
    assert site.survey == datetime.date(2024, 3, 5)
    assert (type(site.location), site.location.lat, site.location.lon) == (GeoPoint, 52.1, 4.3)
    assert (type(site.outline), type(site.route), [type(s) for s in site.spots]) == (
        GeoPolygon, GeoPolyline, [GeoPoint, GeoPoint])
    assert (type(site.soil), site.soil._api) == (entiqa.Entity, api)
    assert [type(e) for e in site.piles] == [entiqa.Entity, entiqa.Entity]
    assert (type(site.cpt), site.cpt._source_id, site.cpt._api) == (entiqa.FileResource, 70, api)
    assert [f._source_id for f in site.drawings] == [71]
    assert params.layers[0].installed == datetime.date(2024, 1, 2) and type(params.layers[0].point) is GeoPoint
    assert params.layers[1] == {"depth": None, "installed": None, "point": None}
    assert params.loads == [{"case": "ULS", "force": 120}]
    # Values whose element type has no converter stay as stored.
    assert (params.signal, params.started) == ([1.0, None, 2.0], "2024-03-05T14:30:00")


def test_setting_params_stores_their_plain_form(api, platform, store):
    entity = api.set_entity_params(5, app_params(api))
    [patch] = writes(platform)
    assert patch.json()["properties"] == STORED
    assert b"NaN" not in patch.body  # stored params are plain JSON
    assert type(entity) is entiqa.Entity


def test_reading_params_gives_objects_back(api, platform, store):
    api.set_entity_params(5, app_params(api))
    platform.clear()
    params = api.get_entity(5).last_saved_params
    assert_restored(params, api)
    # The entities in the params are handles: reading their ids asks nothing.
    assert [e.id for e in params.site.piles] + [params.site.soil.id] == [13, 14, 12]
    assert len(platform.requests) == 1
    # Stored again, the restored params are what was stored.
    api.set_entity_params(5, params)
    assert writes(platform)[-1].json()["properties"] == STORED


def test_a_handle_stores_and_reads_through_the_same_client(api, platform, store):
    entity = api.get_entity(5)
    written = entity.set_params(app_params(api))
    assert writes(platform)[0].json()["properties"] == STORED
    assert_restored(written.last_saved_params, api)


def test_created_children_are_stored_and_read_alike(api, platform, store):
    child = api.create_child_entity(5, "Pier", "P3", params=Munch(app_params(api)))
    [post] = writes(platform)
    assert post.json()["properties"] == STORED and post.json()["entity_type"] == 4
    assert_restored(api.get_entity(child.id).last_saved_params, api)
    [listed] = list(api.get_entity_children(5))
    assert_restored(listed.last_saved_params, api)


def test_revisions_come_back_as_objects(api, platform, store):
    first = app_params(api)
    api.set_entity_params(5, first)
    later = app_params(api)
    later["site"]["survey"] = datetime.date(2025, 1, 1)
    api.set_entity_params(5, later)
    newest, older, original = api.get_entity_revisions(5)
    assert_restored(older.params, api)
    assert (newest.params.site.survey, older.params.site.survey) == (datetime.date(2025, 1, 1),
                                                                    datetime.date(2024, 3, 5))
    assert original.params == {"site": {}}
    assert [r.created_date.day for r in (newest, older, original)] == [3, 2, 1]


def test_summary_comes_back_as_its_values(api, store):
    summary = api.get_entity(5).last_saved_summary
    assert summary == {"span": {"value": 12}, "empty": {}}
    assert type(summary) is Munch and type(summary.span) is dict


@pytest.mark.parametrize("reserved", ["name", "filename"])
def test_reserved_names_are_not_written(api, platform, store, reserved):
    with pytest.raises(EntityReviseError, match=f"^Not allowed to use '{reserved}' as param on an entity.$"):
        api.set_entity_params(5, {reserved: "P3", **app_params(api)})
    assert writes(platform) == []
