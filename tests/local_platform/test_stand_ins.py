"""A request that no route answers names the stand-in the platform lacks, for every route of every stand-in."""
import pytest
import requests

from local_platform import STAND_INS, Entities, Files, MissingStandIn, Platform, Storage, Workers
from local_platform.storage import FillingService
from tessam import entiqa
from tessam.errors import EntityNotFoundError, GEFParsingError, InternalError
from tessam.geo import GEFFile
from tessam.result import DownloadResult

ROUTES = [(kind, method, path) for kind in STAND_INS for method, path in kind.ROUTES]


def url(platform, path):
    return platform.url(path) if path.startswith("/") else platform.base_url + path


@pytest.mark.parametrize("kind, method, path", ROUTES,
                         ids=[f"{kind.__name__} {method} {path}" for kind, method, path in ROUTES])
def test_each_route_of_a_missing_stand_in_names_it(platform, kind, method, path):
    reply = requests.request(method, url(platform, path.replace("<id>", "7")), timeout=5)
    assert reply.status_code == 404
    detail = reply.json()["detail"]
    assert reply.reason == detail
    assert f"add {kind.__name__}(platform) (from {kind.__module__})" in detail
    assert [(type(error), str(error)) for error in platform.errors] == [(MissingStandIn, detail)]


@pytest.mark.parametrize("kind", STAND_INS, ids=[kind.__name__ for kind in STAND_INS])
def test_a_stand_in_registers_the_routes_it_names_and_no_other(platform, monkeypatch, kind):
    storage = Storage(platform) if issubclass(kind, FillingService) else None
    registered, route = [], platform.route

    def recorded(method, path, **keywords):
        registered.append((method, path if path.startswith("/") else "/api/" + path))
        return route(method, path, **keywords)

    monkeypatch.setattr(platform, "route", recorded)
    part = kind(platform, storage) if storage else kind(platform)
    if isinstance(part, Entities):
        part.add(5, "Site", type_name="Site", type_id=2)
    elif isinstance(part, Files):
        part.add(70, b"log", "log.txt", entity_id=5, entity_file=True)
    elif isinstance(part, Workers):
        part.answer("queue", {"done": True})
        requests.post(platform.base_url + "jobs/", json={"queue": "queue", "version": 1, "content": {}},
                      timeout=5).raise_for_status()
    assert len(registered) == len(kind.ROUTES)
    for method, path in registered:
        assert [owner for owner in STAND_INS if owner.answers(method, path)] == [kind], (method, path)


def test_a_present_stand_in_answers_its_own_404(platform):
    for kind in STAND_INS:
        kind(platform)
    for path in ["entities/99/", "entities/99/revisions/", "files/99/", "files/99/download/", "entities/99/download/",
                 "jobs/99/"]:
        reply = requests.get(platform.base_url + path, timeout=5)
        assert (reply.status_code, reply.json()) == (404, {"detail": "no route"}), path
    assert platform.errors == []


def test_a_route_no_stand_in_answers_stays_a_bare_404(platform):
    for method, path in [("GET", "users/current/"), ("DELETE", "entities/5/"), ("POST", "otherservice/v1/jobs/")]:
        assert requests.request(method, platform.base_url + path, timeout=5).json() == {"detail": "no route"}
    assert platform.errors == []


@pytest.mark.parametrize("call, refusal, missing", [
    (lambda: GEFFile("#TESTID= T\n#EOH=\n").parse(), (GEFParsingError, InternalError), "CPTServices"),
    (lambda: DownloadResult("text", "a.txt")._serialize(), requests.HTTPError, "Storage"),
    (lambda: entiqa.FileResource(70, None).file.getvalue_binary(), requests.HTTPError, "Files"),
    (lambda: entiqa.API().get_entity(5).last_saved_params, EntityNotFoundError, "Entities"),
    (lambda: entiqa.API().get_entity_file(5), ValueError, "Files"),
], ids=["parse a CPT", "a download", "a file field's file", "an entity's params", "an entity's file"])
def test_what_an_app_meets_without_a_stand_in(platform, call, refusal, missing):
    with pytest.raises(refusal) as raised:
        call()
    [error] = platform.errors
    assert isinstance(error, MissingStandIn) and f"add {missing}(platform)" in str(error)
    if refusal is requests.HTTPError:  # requests' own error: the status line's phrase is in its text
        assert f"add {missing}(platform)" in str(raised.value)
