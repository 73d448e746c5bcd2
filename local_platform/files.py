"""The platform's file manager on the local platform: the files that users stored, by source id.

Wire form, as ``tessam.entiqa`` speaks it:

    GET /api/files/<id>/              -> the file's record {"scope", "entity_id", "filename"}
    GET /api/files/<id>/download/     -> the file's bytes
    GET /api/entities/<id>/download/  -> {"temporary_download_url": ...}: the file the entity was made from

A ``FileField`` stores the file's source id; the params handed to a controller hold a ``FileResource`` of it,
whose ``file`` reads the bytes from the download route. An app's run or a test adds the files its params name:

    files = Files(platform)
    files.add(70, (HERE / "cpt.gef").read_bytes(), "cpt.gef", entity_id=5)
"""
import threading

from .server import Reply, StandIn


class Files(StandIn):
    """Keeps files by source id, with the record the platform gives of each."""

    ROUTES = (("GET", "files/<id>/"), ("GET", "files/<id>/download/"), ("GET", "entities/<id>/download/"))

    def __init__(self, platform):
        super().__init__(platform)
        self._lock = threading.Lock()
        self._files = {}
        self._entity_files = {}

    def add(self, source_id, content, filename, *, entity_id=None, entity_file=False):
        """A stored file: bytes, or text as UTF-8. With `entity_id` it is bound to that entity ("entity" scope,
        else "workspace"); with `entity_file` too it is the file the entity was made from."""
        if isinstance(content, str):
            content = content.encode("utf-8")
        if entity_file and entity_id is None:
            raise ValueError("the file an entity was made from needs the entity's id")
        record = {"scope": "workspace" if entity_id is None else "entity", "entity_id": entity_id,
                  "filename": filename}
        with self._lock:
            if source_id in self._files:
                raise ValueError(f"a file of source id {source_id} is stored already")
            if entity_file and entity_id in self._entity_files:
                raise ValueError(f"entity {entity_id} has a file already")
            self._files[source_id] = (record, bytes(content))
            if entity_file:
                self._entity_files[entity_id] = source_id
        path = f"files/{source_id}/"
        self.platform.route("GET", path, handler=lambda request: Reply(json=self._files[source_id][0]))
        self.platform.route("GET", path + "download/", handler=lambda request: Reply(body=self._files[source_id][1]))
        if entity_file:
            url = self.platform.base_url + path + "download/"
            self.platform.route("GET", f"entities/{entity_id}/download/",
                                handler=lambda request: Reply(json={"temporary_download_url": url}))
