"""The platform's entity storage on the local platform: an entity's record, its params and its revisions.

Wire form, as ``tessam.entiqa`` speaks it:

    GET   /api/entities/<id>/             -> the entity's record; with ?properties=true also its
                                             "properties" (the stored params) and "param_types"
    PATCH /api/entities/<id>/             {"properties": {...}} -> the record; the params become a new revision
    GET   /api/entities/<id>/revisions/   -> the revisions, newest first

An app's run or a test adds the entities it works on, then reads what the app stored:

    entities = Entities(platform)
    entities.add(5, "Quay wall", type_name="Foundation", type_id=3, param_types={...})
    ...
    entities.properties(5)   # the params stored last, as the platform keeps them
"""
import datetime
import itertools
import threading

from .server import Reply, StandIn


class Entities(StandIn):
    """Keeps entities by id: each write of params is a new revision, each read answers the latest one."""

    ROUTES = (("GET", "entities/<id>/"), ("PATCH", "entities/<id>/"), ("GET", "entities/<id>/revisions/"))

    def __init__(self, platform):
        super().__init__(platform)
        self._lock = threading.Lock()
        self._records = {}
        self._revisions = {}
        self._revision_ids = itertools.count(1)

    def add(self, entity_id, name, *, type_name, type_id, param_types=None, properties=None, summary=None):
        """An entity the platform holds, with its first params when given (not a revision: nothing wrote them)."""
        with self._lock:
            self._records[entity_id] = {"entity_type_name": type_name, "entity_type": type_id, "name": name,
                                        "id": entity_id, "properties": properties or {},
                                        "param_types": param_types or {}, "summary": summary or {}}
            self._revisions[entity_id] = []
        path = f"entities/{entity_id}/"
        self.platform.route("GET", path, handler=lambda request: self._read(entity_id, request))
        self.platform.route("PATCH", path, handler=lambda request: self._write(entity_id, request))
        self.platform.route("GET", path + "revisions/", handler=lambda request: self._history(entity_id))

    def properties(self, entity_id):
        """The params stored last for the entity."""
        with self._lock:
            return self._records[entity_id]["properties"]

    def revisions(self, entity_id):
        """The entity's revisions, oldest first."""
        with self._lock:
            return list(self._revisions[entity_id])

    def _answer(self, entity_id, request):
        record = dict(self._records[entity_id])
        if dict(request.query).get("properties") != "true":
            del record["properties"], record["param_types"]
        return record

    def _read(self, entity_id, request):
        with self._lock:
            return Reply(json=self._answer(entity_id, request))

    def _write(self, entity_id, request):
        body = request.json()
        if not isinstance(body, dict) or not isinstance(body.get("properties"), dict):
            return Reply(status=400, json={"detail": "a write of params is {\"properties\": {...}}"})
        created = datetime.datetime.now(datetime.timezone.utc).strftime("%Y-%m-%dT%H:%M:%S.%fZ")
        with self._lock:
            record = self._records[entity_id]
            record["properties"] = body["properties"]
            self._revisions[entity_id].append({"properties": body["properties"], "param_types": record["param_types"],
                                               "created_at": created, "id": next(self._revision_ids)})
            return Reply(json=self._answer(entity_id, request))

    def _history(self, entity_id):
        with self._lock:
            return Reply(json=list(reversed(self._revisions[entity_id])))
