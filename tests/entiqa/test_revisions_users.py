import datetime

import pytest

from tessam import entiqa
from tessam.errors import EntityNotFoundError, InternalError

from .records import entity_record


def revision(created_at, properties=None, param_types=None):
    return {"param_types": param_types, "properties": properties or {}, "created_at": created_at, "id": 1}


# --- Revisions


def test_revisions_of_an_entity(api, platform, form_module, job_headers):
    types = {"date": {"type": "DateField"}}
    platform.route(
        "GET",
        "entities/5/revisions/",
        json=[
            revision("2024-03-01T10:20:30.123456Z", {"span": 12}, types),
            revision("2024-03-02T08:00:00.5Z", {"span": 14}),
        ],
    )
    first, second = api.get_entity_revisions(5)
    request = platform.last
    assert (request.path, request.query) == ("/api/entities/5/revisions/", [("param_types", "true"), ("privileged", "false")])
    assert request.headers["Authorization"] == job_headers["Authorization"]
    assert (first.params, first.created_date) == ({"span": 12}, datetime.datetime(2024, 3, 1, 10, 20, 30, 123456))
    assert (second.params, second.created_date) == ({"span": 14}, datetime.datetime(2024, 3, 2, 8, 0, 0, 500000))
    assert second.created_date.tzinfo is None
    assert form_module.calls_of("_deserialize_params") == [(types, {"span": 12}, api), (None, {"span": 14}, api)]


def test_no_revisions(api, platform, form_module):
    platform.route("GET", "entities/5/revisions/", json=[])
    assert api.get_entity_revisions(5, privileged=True) == []
    assert platform.last.query == [("param_types", "true"), ("privileged", "true")]


@pytest.mark.parametrize(
    "status, error, message",
    [
        (403, EntityNotFoundError, "Could not obtain revisions of entity with id 5, or you do not have permission to access"),
        (404, EntityNotFoundError, "Could not obtain revisions of entity with id 5, or you do not have permission to access"),
        (500, InternalError, None),
    ],
)
def test_revision_statuses(api, platform, status, error, message):
    platform.route("GET", "entities/5/revisions/", status=status)
    with pytest.raises(error) as raised:
        api.get_entity_revisions(5)
    assert raised.value.args == ((message,) if message else ())


def test_revisions_are_remembered_however_the_id_is_passed(api, platform, form_module):
    platform.route("GET", "entities/5/revisions/", json=[revision("2024-03-01T10:20:30.1Z")])
    first = api.get_entity_revisions(5)
    assert api.get_entity_revisions(entity_id=5) is first
    assert api.get_entity(5).revisions() is first
    assert api.get_entity(5, privileged=True).revisions() is first
    assert len(platform.requests) == 1
    api.get_entity_revisions(5, privileged=True)
    assert [r.query[1] for r in platform.requests] == [("privileged", "false"), ("privileged", "true")]


@pytest.mark.parametrize(
    "created_at",
    ["2024-03-01T10:20:30Z", "2024-03-01T10:20:30.1234567Z", "2024-03-01T10:20:30.1", "2024-03-01T10:20:30.1+01:00"],
)
def test_revision_dates_that_do_not_match(api, form_module, created_at):
    with pytest.raises(ValueError):
        entiqa.EntityRevision._from_json(api, revision(created_at))


@pytest.mark.parametrize("missing, deserialized", [("param_types", False), ("properties", False), ("created_at", True)])
def test_revision_record_without_members(api, form_module, missing, deserialized):
    record = revision("2024-03-01T10:20:30.1Z")
    del record[missing]
    with pytest.raises(KeyError) as raised:
        entiqa.EntityRevision._from_json(api, record)
    assert raised.value.args == (missing,)
    assert bool(form_module.calls) is deserialized


@pytest.mark.parametrize(
    "record, message",
    [
        ([1], "Argument 'response_json' has incorrect type (expected dict, got list)"),
        (None, "'NoneType' object is not subscriptable"),
    ],
)
def test_revision_record_that_is_not_an_object(api, form_module, record, message):
    with pytest.raises(TypeError) as raised:
        entiqa.EntityRevision._from_json(api, record)
    assert str(raised.value) == message


def test_revision_needs_the_form_module(api, without_form_module):
    with pytest.raises(ImportError):
        entiqa.EntityRevision._from_json(api, revision("2024-03-01T10:20:30.1Z"))


def test_revision_from_json_makes_its_class(api, form_module):
    class Mine(entiqa.EntityRevision):
        pass

    assert type(Mine._from_json(api, revision("2024-03-01T10:20:30.1Z"))) is Mine


# --- The current user

USER = {"first_name": "Ada", "last_name": "Byron", "email": "ada@example.test", "job_title": "Engineer", "id": 9}


def test_current_user(api, platform, job_headers):
    platform.route("GET", "users/current/", json=USER)
    user = api.get_current_user()
    assert (user.first_name, user.last_name, user.email, user.job_title) == ("Ada", "Byron", "ada@example.test", "Engineer")
    assert user.full_name == "Ada Byron"
    request = platform.last
    assert (request.path, request.query) == ("/api/users/current/", [])
    assert request.headers["Authorization"] == job_headers["Authorization"]


def test_current_user_is_fetched_once(api, platform):
    platform.route("GET", "users/current/", json=USER)
    assert entiqa.API().get_current_user() is api.get_current_user()
    assert len(platform.requests) == 1


@pytest.mark.parametrize("status", [204, 401, 403, 404, 500])
def test_current_user_not_found(api, platform, status):
    platform.route("GET", "users/current/", status=status, json=USER)
    with pytest.raises(ValueError, match=r"^Could not retrieve current user\.$"):
        api.get_current_user()


def test_current_user_with_a_number_for_a_name(api, platform):
    platform.route("GET", "users/current/", json=dict(USER, last_name=7))
    with pytest.raises(TypeError, match=r"^Argument 'last_name' has incorrect type \(expected str, got int\)$"):
        api.get_current_user()


def test_current_user_record_without_a_member(api, platform):
    platform.route("GET", "users/current/", json={k: v for k, v in USER.items() if k != "email"})
    with pytest.raises(KeyError) as raised:
        api.get_current_user()
    assert raised.value.args == ("email",)


def user(**changes):
    fields = {key: USER[key] for key in ("first_name", "last_name", "email", "job_title")}
    return entiqa.User(**dict(fields, **changes))


@pytest.mark.parametrize(
    "other, equal",
    [
        (user(), True),
        (user(first_name="Bea"), False),
        (user(job_title=None), False),
        ("Ada Byron", False),
        (dict(USER), False),
    ],
)
def test_user_equality(other, equal):
    assert (user() == other) is equal
    assert (user() != other) is not equal


def test_users_are_not_hashable():
    with pytest.raises(TypeError):
        hash(user())


def test_full_name_is_not_trimmed():
    assert user(first_name=" Ada", last_name=None).full_name == " Ada None"


def test_user_takes_keywords_only():
    with pytest.raises(TypeError):
        entiqa.User("Ada", "Byron", "ada@example.test", "Engineer")
    with pytest.raises(TypeError):
        entiqa.User(first_name="Ada", last_name="Byron", email="ada@example.test")
