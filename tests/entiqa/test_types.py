import pytest

from tessam import entiqa
from tessam.errors import InternalError

EntityType = entiqa.EntityType


class _SubType(EntityType):
    pass


@pytest.mark.parametrize(
    "left, right, equal",
    [
        (EntityType("Bridge", 3), EntityType("Bridge", 3), True),
        (EntityType("Bridge", 3), EntityType("Pier", 3), False),
        (EntityType("Bridge", 3), EntityType("Bridge", 4), False),
        (EntityType("Bridge", 3), _SubType("Bridge", 3), True),
        (_SubType("Bridge", 3), EntityType("Bridge", 3), True),
        (EntityType("Bridge", 3), "Bridge", False),
        (EntityType(None, 3), None, False),
    ],
)
def test_equality(left, right, equal):
    assert (left == right) is equal
    assert (left != right) is not equal


def test_entity_types_are_not_hashable():
    with pytest.raises(TypeError):
        {EntityType("Bridge", 3)}
    with pytest.raises(TypeError):
        {EntityType("Bridge", 3): 1}


def test_record_members_read():
    made = EntityType._from_json({"class_name": "Bridge", "id": 3, "label": "Bridge (road)"})
    assert vars(made) == {"name": "Bridge", "id": 3}
    assert type(_SubType._from_json({"class_name": "Bridge", "id": 3})) is _SubType


@pytest.mark.parametrize("record, missing", [({"id": 3}, "class_name"), ({"class_name": "Bridge"}, "id"), ({}, "class_name")])
def test_record_without_members(record, missing):
    with pytest.raises(KeyError) as raised:
        EntityType._from_json(record)
    assert raised.value.args == (missing,)


@pytest.mark.parametrize(
    "make, message",
    [
        (lambda: EntityType(3, 3), "Argument 'name' has incorrect type (expected str, got int)"),
        (lambda: EntityType._from_json([("class_name", "Bridge")]),
         "Argument 'response_json' has incorrect type (expected dict, got list)"),
        (lambda: EntityType._from_json(None), "'NoneType' object is not subscriptable"),
    ],
)
def test_type_errors(make, message):
    with pytest.raises(TypeError) as raised:
        make()
    assert str(raised.value) == message


def test_list_of_entity_types(api, platform, job_headers):
    platform.route("GET", "entity_types/", json=[{"class_name": "Bridge", "id": 3}, {"class_name": "Pier", "id": 4}])
    assert api._request_entity_types() == [EntityType("Bridge", 3), EntityType("Pier", 4)]
    request = platform.last
    assert (request.method, request.path, request.query) == ("GET", "/api/entity_types/", [])
    assert request.headers["Authorization"] == job_headers["Authorization"]


def test_lookups_share_one_request(api, platform):
    platform.route("GET", "entity_types/", json=[{"class_name": "Bridge", "id": 3}, {"class_name": "Pier", "id": 4}])
    assert api._request_entity_type_id("Pier") == 4
    assert entiqa.API()._request_entity_type_id(entity_type_name="Bridge") == 3
    assert len(platform.requests) == 1


def test_first_type_of_a_name_wins(api, platform):
    platform.route("GET", "entity_types/", json=[{"class_name": "Pier", "id": 9}, {"class_name": "Pier", "id": 4}])
    assert api._request_entity_type_id("Pier") == 9


@pytest.mark.parametrize(
    "types, name, shown",
    [
        ([{"class_name": "Pier", "id": 4}], "pier", "pier"),
        ([{"class_name": "Pier", "id": 4}], " Pier", " Pier"),
        ([], "Pier", "Pier"),
        ([{"class_name": "Pier", "id": 4}], None, "None"),
    ],
)
def test_unknown_type_name(api, platform, types, name, shown):
    platform.route("GET", "entity_types/", json=types)
    with pytest.raises(ValueError) as raised:
        api._request_entity_type_id(name)
    assert str(raised.value) == f"Entity type '{shown}' does not exist"
    assert raised.value.__cause__ is None
    assert raised.value.__suppress_context__ is True


def test_a_null_type_name_matches_the_none_name(api, platform):
    platform.route("GET", "entity_types/", json=[{"class_name": None, "id": 7}])
    assert api._request_entity_type_id(None) == 7


def test_lookup_name_must_be_text(api, platform):
    with pytest.raises(TypeError, match=r"^Argument 'entity_type_name' has incorrect type \(expected str, got int\)$"):
        api._request_entity_type_id(4)
    assert platform.requests == []


@pytest.mark.parametrize("status", [403, 404, 500])
def test_failed_type_list(api, platform, status):
    platform.route("GET", "entity_types/", status=status)
    with pytest.raises(InternalError) as raised:
        api._request_entity_type_id("Pier")
    assert raised.value.args == ()


def test_type_list_that_is_an_object(api, platform):
    platform.route("GET", "entity_types/", json={"Pier": 4})
    with pytest.raises(TypeError, match=r"expected dict, got str"):
        api._request_entity_types()
