import pytest
import requests
from munch import Munch

from tessam import entiqa
from tessam.core import _Context
from tessam.errors import EntityNotFoundError, InternalError

from .records import answering_params, entity_record, query_of

NO_PARAMS = (
    "`params` are not present because the entity type has no parametrization, or `include_params` is not set to `True`"
)


# --- Resolved entities


def test_record_without_params_or_summary(api):
    resolved = entiqa._ResolvedEntity.from_json(api, entity_record(5, "Deck", type_name="Bridge", type_id=3, extra=1))
    assert (resolved._api, resolved.name, resolved.id) == (api, "Deck", 5)
    assert resolved.entity_type == entiqa.EntityType("Bridge", 3)
    with pytest.raises(AttributeError) as raised:
        resolved.last_saved_params
    assert str(raised.value) == NO_PARAMS
    with pytest.raises(AttributeError, match="^`last_saved_summary` is not present$"):
        resolved.last_saved_summary


@pytest.mark.parametrize("members", [{}, {"properties": None}, {"properties": {}}, {"summary": None}])
def test_empty_params_and_absent_summary_need_no_form_module(api, without_form_module, members):
    resolved = entiqa._ResolvedEntity.from_json(api, entity_record(5, **members))
    assert resolved._last_saved_params is None
    assert resolved._last_saved_summary is None


def test_params_and_summary_are_deserialized_by_the_form_module(api, form_module):
    record = entity_record(
        5,
        properties={"span": 12, "deck": {"width": 3}},
        param_types={"deck.width": {"type": "NumberField"}},
        summary={"length": {"value": 12, "unit": "m"}},
    )
    resolved = entiqa._ResolvedEntity.from_json(api, record)
    assert form_module.calls == [
        ("_deserialize_params", record["param_types"], record["properties"], api),
        ("_deserialize_summary", record["summary"]),
    ]
    assert resolved.last_saved_params == {"span": 12, "deck": {"width": 3}}
    assert resolved.last_saved_params.deck.width == 3
    assert resolved.last_saved_summary == {"length": {"value": 12}}


def test_params_without_param_types(api, form_module):
    resolved = entiqa._ResolvedEntity.from_json(api, entity_record(5, properties={"span": 12}))
    assert form_module.calls_of("_deserialize_params") == [(None, {"span": 12}, api)]
    assert isinstance(resolved.last_saved_params, Munch)


def test_empty_summary_is_present(api, form_module):
    resolved = entiqa._ResolvedEntity.from_json(api, entity_record(5, summary={}))
    assert resolved.last_saved_summary == Munch()


def test_params_without_the_form_module_fail_with_its_import_error(api, without_form_module):
    with pytest.raises(ImportError):
        entiqa._ResolvedEntity.from_json(api, entity_record(5, properties={"span": 12}))


@pytest.mark.parametrize(
    "missing, reported, deserialized",
    [
        (["name"], "name", True),
        (["id"], "id", True),
        (["entity_type"], "entity_type", False),
        (["entity_type_name", "name"], "entity_type_name", False),
    ],
)
def test_missing_members(api, form_module, missing, reported, deserialized):
    record = entity_record(5, properties={"span": 12})
    for member in missing:
        del record[member]
    with pytest.raises(KeyError) as raised:
        entiqa._ResolvedEntity.from_json(api, record)
    assert raised.value.args == (reported,)
    assert bool(form_module.calls) is deserialized


def test_from_json_makes_the_class_it_is_called_on(api):
    class Mine(entiqa._ResolvedEntity):
        pass

    assert type(Mine.from_json(api, entity_record(5))) is Mine


@pytest.mark.parametrize(
    "record, message",
    [
        (Munch(entity_record(5)), "Argument 'response_json' has incorrect type (expected dict, got Munch)"),
        ([entity_record(5)], "Argument 'response_json' has incorrect type (expected dict, got list)"),
        (None, "'NoneType' object is not subscriptable"),
    ],
)
def test_from_json_takes_a_plain_dictionary(api, record, message):
    with pytest.raises(TypeError) as raised:
        entiqa._ResolvedEntity.from_json(api, record)
    assert str(raised.value) == message


def test_resolved_entity_name_must_be_text(api):
    with pytest.raises(TypeError, match=r"^Argument 'name' has incorrect type \(expected str, got int\)$"):
        entiqa._ResolvedEntity(api, 7, 5, entiqa.EntityType("Bridge", 3))
    with pytest.raises(TypeError):
        entiqa._ResolvedEntity.from_json(api, entity_record(5, name=["x"]))


# --- Single-entity requests


def test_entity_request(api, platform, job_headers):
    platform.route("GET", "entities/5/", json=entity_record(5, "Deck"))
    resolved = api._request_entity(entity_id=5, include_params=True, privileged=False)
    request = platform.last
    assert (request.method, request.path, request.body) == ("GET", "/api/entities/5/", b"")
    assert request.query == [("properties", "true"), ("param_types", "true"), ("privileged", "false")]
    assert request.headers["Authorization"] == job_headers["Authorization"]
    assert (resolved.id, resolved.name, resolved._api) == (5, "Deck", api)


@pytest.mark.parametrize("status", [403, 404])
def test_entity_request_refused(api, platform, status):
    platform.route("GET", "entities/5/", status=status)
    with pytest.raises(EntityNotFoundError) as raised:
        api._request_entity(entity_id=5, include_params=True, privileged=False)
    assert str(raised.value) == "Could not find entity with id 5, or you do not have permission to access"


@pytest.mark.parametrize("status", [201, 204, 400, 500])
def test_entity_request_failed(api, platform, status):
    platform.route("GET", "entities/5/", status=status, json=entity_record(5))
    with pytest.raises(InternalError) as raised:
        api._request_entity(entity_id=5, include_params=True, privileged=False)
    assert raised.value.args == ()


@pytest.mark.parametrize(
    "status, error, message",
    [
        (204, EntityNotFoundError, "Entity 5 has no parent"),
        (403, EntityNotFoundError, "Not permitted to access parent of entity with id 5"),
        (404, EntityNotFoundError, "Entity 5 not found"),
        (400, InternalError, None),
        (500, InternalError, None),
    ],
)
def test_parent_request_statuses(api, platform, status, error, message):
    platform.route("GET", "entities/5/parent/", status=status)
    with pytest.raises(error) as raised:
        api._request_parent_entity(entity_id=5, include_params=False, privileged=True)
    assert raised.value.args == ((message,) if message else ())
    assert platform.last.query == [("properties", "false"), ("param_types", "false"), ("privileged", "true")]


def test_reply_that_is_not_json(api, platform):
    platform.route("GET", "entities/5/", body="<html>maintenance</html>")
    with pytest.raises(requests.JSONDecodeError):
        api._request_entity(entity_id=5, include_params=False, privileged=False)


def test_reply_that_is_not_a_record(api, platform):
    platform.route("GET", "entities/5/", json=[entity_record(5)])
    with pytest.raises(TypeError, match="response_json"):
        api._request_entity(entity_id=5, include_params=False, privileged=False)


def test_request_keywords_are_required(api):
    with pytest.raises(TypeError):
        api._request_parent_entity(entity_id=5, privileged=False)


# --- Entity handles


def test_a_handle_by_id_asks_nothing_until_read(api, platform):
    entity = api.get_entity(5)
    assert entity.id == 5
    assert entity._operations == [("origin", False)]
    assert entity._resolved is None
    assert platform.requests == []


@pytest.mark.parametrize("entity_id, shown", [(True, "True"), (5.0, "5.0"), ("5", "5")])
def test_a_handle_needs_an_integer_id(api, entity_id, shown):
    with pytest.raises(TypeError) as raised:
        api.get_entity(entity_id)
    assert str(raised.value) == f"Incorrect entity id '{shown}' (must be integer)"
    with pytest.raises(TypeError):
        entiqa.Entity(api, entity_id, [("origin", False)])


def test_reading_a_handle_resolves_it_once(api, platform):
    platform.route("GET", "entities/5/", json=entity_record(5, "Deck", type_name="Bridge", type_id=3))
    entity = api.get_entity(5)
    assert (entity.name, entity.entity_type, entity.id) == ("Deck", entiqa.EntityType("Bridge", 3), 5)
    assert entity.name == "Deck"
    assert len(platform.requests) == 1
    assert query_of(platform.last) == {"properties": "false", "param_types": "false", "privileged": "false"}


def test_params_read_after_the_name_resolve_again(api, platform, form_module):
    platform.route("GET", "entities/5/", handler=answering_params(entity_record(5, properties={"span": 12})))
    entity = api.get_entity(5)
    entity.name
    assert entity.last_saved_params == {"span": 12}
    entity.name
    assert [query_of(r)["properties"] for r in platform.requests] == ["false", "true"]


def test_name_read_after_the_params_needs_no_request(api, platform, form_module):
    platform.route("GET", "entities/5/", json=entity_record(5, "Deck", properties={"span": 12}))
    entity = api.get_entity(5)
    assert entity.last_saved_params.span == 12
    assert entity.name == "Deck"
    assert entity.last_saved_params.span == 12
    assert len(platform.requests) == 1


def test_params_of_an_entity_type_without_form(api, platform):
    platform.route("GET", "entities/5/", json=entity_record(5))
    entity = api.get_entity(5)
    for _ in range(2):
        with pytest.raises(AttributeError) as raised:
            entity.last_saved_params
        assert str(raised.value) == NO_PARAMS
    # Each read resolves anew; the memo answers the repeats.
    assert len(platform.requests) == 1


def test_summary_of_a_handle(api, platform, form_module):
    platform.route("GET", "entities/5/", json=entity_record(5, summary={"length": {"value": 12}}))
    assert api.get_entity(5).last_saved_summary == {"length": {"value": 12}}
    assert query_of(platform.last)["properties"] == "false"


def test_a_parent_handle(api, platform):
    platform.route("GET", "entities/5/parent/", json=entity_record(2, "Project"))
    child = api.get_entity(5)
    parent = child.parent()
    assert child._operations == [("origin", False)]
    assert parent._operations == [("origin", False), ("parent", False)]
    assert platform.requests == []
    assert parent.id == 2
    assert [(r.path, query_of(r)["properties"]) for r in platform.requests] == [("/api/entities/5/parent/", "false")]


class Steps(list):
    """Operations of an app's own kind: each step added is told."""

    added = []

    def append(self, step):
        Steps.added.append(step)
        super().append(step)


LIST_NAMES = {
    "a tuple": tuple,
    "a maker of a dict": lambda operations: dict.fromkeys(operations),
    "a list kind of its own": Steps,
}


def parent_steps_as_written(bound, operations):
    steps = bound(operations)
    steps.append(("parent", False))
    return steps


@pytest.mark.parametrize("bound", LIST_NAMES.values(), ids=LIST_NAMES.keys())
def test_a_parent_handle_takes_its_steps_from_what_the_list_name_holds(api, monkeypatch, bound):
    child = api.get_entity(5)
    Steps.added.clear()
    try:
        expected, error = parent_steps_as_written(bound, child._operations), None
    except AttributeError as raised:
        expected, error = None, str(raised)
    told = list(Steps.added)
    Steps.added.clear()
    monkeypatch.setattr(entiqa, "list", bound, raising=False)
    if error is None:
        operations = child.parent()._operations
        assert type(operations) is type(expected) and operations == expected and Steps.added == told
    else:
        with pytest.raises(AttributeError) as raised:
            child.parent()
        assert str(raised.value) == error
    assert child._operations == [("origin", False)]


def test_parent_taken_twice_gives_independent_handles(api):
    child = api.get_entity(5)
    first, second = child.parent(), child.parent()
    assert first is not second
    assert first._operations == second._operations
    assert first._operations is not second._operations


def test_grandparent_params(api, platform, form_module):
    platform.route("GET", "entities/5/parent/", json=entity_record(2))
    platform.route("GET", "entities/2/parent/", json=entity_record(1, properties={"client": "city"}))
    grandparent = api.get_entity(5).parent().parent(privileged=True)
    assert grandparent.last_saved_params == {"client": "city"}
    assert [(r.path, r.query) for r in platform.requests] == [
        ("/api/entities/5/parent/", [("properties", "false"), ("param_types", "false"), ("privileged", "false")]),
        ("/api/entities/2/parent/", [("properties", "true"), ("param_types", "true"), ("privileged", "true")]),
    ]
    assert grandparent.id == 1
    assert len(platform.requests) == 2


def test_privileged_origin_does_not_make_the_parent_step_privileged(api, platform):
    platform.route("GET", "entities/5/parent/", json=entity_record(2))
    api.get_entity(5, privileged=True).parent().name
    assert [(r.path, query_of(r)["privileged"]) for r in platform.requests] == [("/api/entities/5/parent/", "false")]


def test_parent_by_id_with_privilege(api, platform):
    platform.route("GET", "entities/5/parent/", json=entity_record(2, "Project"))
    parent = api.get_entity_parent(5, privileged=True)
    assert parent._operations == [("origin", True), ("parent", True)]
    assert platform.requests == []
    assert parent.name == "Project"
    assert [(r.path, r.query) for r in platform.requests] == [
        ("/api/entities/5/parent/", [("properties", "false"), ("param_types", "false"), ("privileged", "true")])
    ]


def test_a_missing_parent_shows_when_read(api, platform):
    platform.route("GET", "entities/5/parent/", status=204)
    parent = api.get_entity_parent(5)
    with pytest.raises(EntityNotFoundError, match="^Entity 5 has no parent$"):
        parent.name
    assert parent._resolved is None


def test_a_failed_resolution_keeps_the_earlier_answer(api, platform, form_module):
    platform.route("GET", "entities/5/", handler=answering_params(entity_record(5, "Deck")), times=1)
    platform.route("GET", "entities/5/", status=500)
    entity = api.get_entity(5)
    entity.name
    earlier = entity._resolved
    with pytest.raises(InternalError):
        entity.last_saved_params
    assert entity._resolved is earlier


def test_handle_from_an_answer(api, platform, form_module):
    platform.route("GET", "entities/5/", json=entity_record(5, "Deck", properties={"span": 12}))
    resolved = entiqa._ResolvedEntity.from_json(api, entity_record(5, "Deck"))
    entity = entiqa.Entity._from_resolved(resolved)
    assert entity._operations == [("origin", False)]
    assert (entity.name, entity.id, entity._resolved) == ("Deck", 5, resolved)
    assert platform.requests == []
    assert entity.last_saved_params == {"span": 12}
    assert [(r.path, r.query) for r in platform.requests] == [
        ("/api/entities/5/", [("properties", "true"), ("param_types", "true"), ("privileged", "false")])
    ]


def test_a_chain_with_an_unknown_relation(api):
    entity = entiqa.Entity(api, 5, [("origin", False), ("sibling", False)])
    with pytest.raises(NotImplementedError):
        entity.name


def test_handles_made_anew_share_the_answer(api, platform):
    platform.route("GET", "entities/5/", json=entity_record(5, "Deck"))
    assert entiqa.API().get_entity(5).name == api.get_entity(5).name == "Deck"
    assert len(platform.requests) == 1
    assert len(_Context.api_local_cache) == 1
