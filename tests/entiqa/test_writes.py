import pytest
from munch import Munch

from tessam import entiqa
from tessam.errors import EntityCreateError, EntityDeleteError, EntityReviseError, InternalError

from .records import answering_params, entity_record, page, query_of

TYPES = [{"class_name": "Bridge", "id": 3}, {"class_name": "Pier", "id": 4}]


@pytest.fixture
def types_route(platform):
    platform.route("GET", "entity_types/", json=TYPES)


def posts(platform):
    return [r for r in platform.requests if r.method != "GET"]


# --- Creation


def test_create_child_entity(api, platform, form_module, types_route, job_headers):
    platform.route("POST", "entities/5/entities/", json=entity_record(8, "P3", type_name="Pier", type_id=4))
    params = {"height": 4, "name": ""}
    created = api.create_child_entity(5, "Pier", "P3", params=params)

    [post] = posts(platform)
    assert (post.path, post.query) == ("/api/entities/5/entities/", [("privileged", "false")])
    assert post.headers["Authorization"] == job_headers["Authorization"]
    assert list(post.json().items()) == [
        ("name", "P3"),
        ("entity_type", 4),
        ("properties", {"height": {"serialized": 4}, "name": {"serialized": ""}}),
    ]
    assert form_module.calls_of("_serialize_params") == [(params,)]

    platform.clear()
    assert (created.name, created.id, created.entity_type) == ("P3", 8, entiqa.EntityType("Pier", 4))
    assert created._operations == [("origin", False)]
    assert platform.requests == []


@pytest.mark.parametrize("keywords", [{}, {"params": None}, {"params": {}}, {"params": Munch()}])
def test_create_without_params_sends_empty_properties(api, platform, form_module, types_route, keywords):
    platform.route("POST", "entities/5/entities/", json=entity_record(8))
    api.create_child_entity(5, "Pier", "P3", **keywords)
    assert posts(platform)[0].json()["properties"] == {}
    assert form_module.calls_of("_serialize_params") == [({},)]


@pytest.mark.parametrize("reserved", ["name", "filename"])
def test_create_refuses_reserved_param_names(api, platform, form_module, types_route, reserved):
    with pytest.raises(EntityCreateError) as raised:
        api.create_child_entity(5, "Pier", "P3", params={reserved: "P3", "height": 4})
    assert str(raised.value) == f"Not allowed to use '{reserved}' as param on an entity."
    assert platform.requests == []


def test_create_reports_one_of_two_reserved_names(api, platform, form_module, types_route):
    with pytest.raises(EntityCreateError, match="^Not allowed to use '(name|filename)' as param on an entity.$"):
        api.create_child_entity(5, "Pier", "P3", params={"name": "x", "filename": "y"})


@pytest.mark.parametrize("value", ["", None, 0, False, [], {}])
def test_reserved_names_with_falsy_values_pass(api, platform, form_module, types_route, value):
    platform.route("POST", "entities/5/entities/", json=entity_record(8))
    api.create_child_entity(5, "Pier", "P3", params={"name": value, "deck": {"name": "top"}})
    assert posts(platform)[0].json()["properties"] == {
        "name": {"serialized": value},
        "deck": {"serialized": {"name": "top"}},
    }


@pytest.mark.parametrize(
    "extra, filename",
    [({"filename": "drawing.pdf"}, "drawing.pdf"), ({"filename": ""}, None), ({"filename": None}, None), ({"other": 1}, None)],
)
def test_create_with_a_filename(api, platform, form_module, types_route, extra, filename):
    platform.route("POST", "entities/5/entities/", json=entity_record(8))
    api.create_child_entity(5, "Pier", "P3", **extra)
    body = posts(platform)[0].json()
    if filename is None:
        assert list(body) == ["name", "entity_type", "properties"]
    else:
        assert list(body.items())[-1] == ("filename", filename)


def test_create_privileged_gives_an_ordinary_handle(api, platform, form_module, types_route):
    platform.route("POST", "entities/5/entities/", json=entity_record(8))
    created = api.create_child_entity(5, "Pier", "P3", privileged=True)
    assert query_of(posts(platform)[0]) == {"privileged": "true"}
    assert created._operations == [("origin", False)]


@pytest.mark.parametrize(
    "status, error, message",
    [
        (403, EntityCreateError, "Could not create entity, or you do not have permission"),
        (404, EntityCreateError, "Could not create entity, or you do not have permission"),
        (201, InternalError, None),
        (400, InternalError, None),
        (500, InternalError, None),
    ],
)
def test_create_statuses(api, platform, form_module, types_route, status, error, message):
    platform.route("POST", "entities/5/entities/", status=status, json=entity_record(8))
    with pytest.raises(error) as raised:
        api.create_child_entity(5, "Pier", "P3")
    assert raised.value.args == ((message,) if message else ())


@pytest.mark.parametrize(
    "arguments, message",
    [
        ((4, "P3"), "Argument 'entity_type_name' has incorrect type (expected str, got int)"),
        (("Pier", 3), "Argument 'name' has incorrect type (expected str, got int)"),
    ],
)
def test_create_argument_types(api, platform, arguments, message):
    for create in (lambda: api.create_child_entity(5, *arguments), lambda: api.get_entity(5).create_child(*arguments)):
        with pytest.raises(TypeError) as raised:
            create()
        assert str(raised.value) == message
    assert platform.requests == []


def test_create_of_an_unknown_type_sends_no_post(api, platform, form_module, types_route):
    with pytest.raises(ValueError, match="^Entity type 'Deck' does not exist$"):
        api.create_child_entity(5, "Deck", "D1")
    assert posts(platform) == []


def test_create_is_sent_every_time(api, platform, form_module, types_route):
    platform.route("POST", "entities/5/entities/", json=entity_record(8))
    api.create_child_entity(5, "Pier", "P3")
    api.create_child_entity(5, "Pier", "P3")
    assert len(posts(platform)) == 2


def test_create_child_of_a_handle(api, platform, form_module, types_route):
    platform.route("POST", "entities/5/entities/", json=entity_record(8, "P3"))
    api._request_entity_types()
    platform.clear()
    created = api.get_entity(5).create_child("Pier", "P3", params={"height": 4}, privileged=True, filename="p.txt")
    [post] = platform.requests
    assert (post.path, query_of(post)) == ("/api/entities/5/entities/", {"privileged": "true"})
    assert post.json()["filename"] == "p.txt"
    assert created.name == "P3"


def test_create_child_of_a_handle_reached_through_its_parent(api, platform, form_module, types_route):
    platform.route("GET", "entities/5/parent/", json=entity_record(2))
    platform.route("POST", "entities/2/entities/", json=entity_record(8))
    api.get_entity(5).parent().create_child("Pier", "P3")
    assert [r.path for r in platform.requests if r.path != "/api/entity_types/"] == [
        "/api/entities/5/parent/",
        "/api/entities/2/entities/",
    ]


def test_children_read_before_a_creation_stay_remembered(api, platform, form_module, types_route):
    platform.route("GET", "entities/5/entities/", json=page(0, []), times=1)
    platform.route("GET", "entities/5/entities/", json=page(1, [entity_record(8)]))
    platform.route("POST", "entities/5/entities/", json=entity_record(8))
    parent = api.get_entity(5)
    assert len(parent.children()) == 0
    parent.create_child("Pier", "P3")
    assert len(parent.children()) == 0


# --- New revisions


def test_set_entity_params(api, platform, form_module, job_headers):
    platform.route("PATCH", "entities/5/", json=entity_record(5, "Deck", properties={"span": 14}))
    params = Munch(span=14)
    revised = api.set_entity_params(5, params)
    [patch] = platform.requests
    assert (patch.method, patch.path, patch.query) == ("PATCH", "/api/entities/5/", [("privileged", "false")])
    assert patch.json() == {"properties": {"span": {"serialized": 14}}}
    assert patch.headers["Authorization"] == job_headers["Authorization"]
    assert form_module.calls_of("_serialize_params") == [(params,)]
    assert revised._operations == [("origin", False)]
    assert revised.last_saved_params == {"span": 14}
    assert len(platform.requests) == 1


def test_set_empty_params(api, platform, form_module):
    platform.route("PATCH", "entities/5/", json=entity_record(5))
    api.set_entity_params(5, {})
    assert platform.last.json() == {"properties": {}}


@pytest.mark.parametrize("params, reserved", [({"filename": "a.pdf"}, "filename"), ({"name": "x", "span": 1}, "name")])
def test_set_params_refuses_reserved_names(api, platform, form_module, params, reserved):
    with pytest.raises(EntityReviseError) as raised:
        api.get_entity(5).set_params(params)
    assert str(raised.value) == f"Not allowed to use '{reserved}' as param on an entity."
    assert platform.requests == []


def test_set_params_reserved_name_with_empty_text_is_stored(api, platform, form_module):
    platform.route("PATCH", "entities/5/", json=entity_record(5))
    api.set_entity_params(5, {"name": ""})
    assert platform.last.json() == {"properties": {"name": {"serialized": ""}}}


def test_set_params_needs_a_mapping(api, platform, form_module):
    with pytest.raises(AttributeError):
        api.set_entity_params(5, None)
    assert platform.requests == []


def test_read_after_a_write_answers_from_before(api, platform, form_module):
    platform.route("GET", "entities/5/", handler=answering_params(entity_record(5, "Deck", properties={"span": 12})))
    platform.route("PATCH", "entities/5/", json=entity_record(5, "Deck", properties={"span": 14}))
    platform.route("POST", "entities/5/rename/", json=entity_record(5, "Main deck"))
    entity = api.get_entity(5)
    assert entity.last_saved_params.span == 12
    assert entity.set_params({"span": 14}).last_saved_params.span == 14
    assert entity.rename("Main deck").name == "Main deck"
    assert (entity.name, entity.last_saved_params.span) == ("Deck", 12)
    fresh = api.get_entity(5)
    assert (fresh.name, fresh.last_saved_params.span) == ("Deck", 12)
    assert [r.method for r in platform.requests] == ["GET", "PATCH", "POST"]


# --- Renaming and deletion


def test_rename_entity(api, platform):
    platform.route("POST", "entities/5/rename/", json=entity_record(5, "filename"))
    renamed = api.rename_entity(5, "filename", privileged=True)
    request = platform.last
    assert (request.path, request.query, request.json()) == (
        "/api/entities/5/rename/",
        [("privileged", "true")],
        {"name": "filename"},
    )
    assert renamed.name == "filename"
    assert len(platform.requests) == 1


def test_rename_of_a_handle_sends_one_request(api, platform):
    platform.route("POST", "entities/5/rename/", json=entity_record(5, "Main deck"))
    renamed = api.get_entity(5).rename("Main deck")
    assert [(r.method, r.path) for r in platform.requests] == [("POST", "/api/entities/5/rename/")]
    assert renamed.name == "Main deck"


def test_rename_needs_a_text_name(api, platform):
    for rename in (lambda: api.rename_entity(5, 7), lambda: api.get_entity(5).rename(7)):
        with pytest.raises(TypeError, match=r"^Argument 'name' has incorrect type \(expected str, got int\)$"):
            rename()
    assert platform.requests == []


def test_delete_entity(api, platform):
    platform.route("DELETE", "entities/5/", status=204)
    assert api.delete_entity(5) is None
    request = platform.last
    assert (request.method, request.path, request.query, request.body) == (
        "DELETE",
        "/api/entities/5/",
        [("privileged", "false")],
        b"",
    )
    assert api.get_entity(5).delete(privileged=True) is None
    assert query_of(platform.last) == {"privileged": "true"}


WRITES = {
    "set_params": ("PATCH", "entities/5/", lambda api: api.get_entity(5).set_params({"span": 1})),
    "rename": ("POST", "entities/5/rename/", lambda api: api.rename_entity(5, "Deck")),
    "delete": ("DELETE", "entities/5/", lambda api: api.delete_entity(5)),
}


@pytest.mark.parametrize(
    "write, status, error, message",
    [
        ("set_params", 403, EntityReviseError, "Could not create a new revision for entity with id 5, or you do not have permission"),
        ("set_params", 404, EntityReviseError, "Could not create a new revision for entity with id 5, or you do not have permission"),
        ("set_params", 201, InternalError, None),
        ("set_params", 204, InternalError, None),
        ("rename", 403, EntityReviseError, "Could not rename entity with id 5, or you do not have permission"),
        ("rename", 404, EntityReviseError, "Could not rename entity with id 5, or you do not have permission"),
        ("rename", 204, InternalError, None),
        ("rename", 500, InternalError, None),
        ("delete", 403, EntityDeleteError, "Could not delete entity with id 5, or you do not have permission"),
        ("delete", 404, EntityDeleteError, "Could not delete entity with id 5, or you do not have permission"),
        ("delete", 500, InternalError, None),
        ("delete", 201, InternalError, None),
    ],
)
def test_write_statuses(api, platform, form_module, write, status, error, message):
    method, path, call = WRITES[write]
    platform.route(method, path, status=status, json=entity_record(5))
    with pytest.raises(error) as raised:
        call(api)
    assert raised.value.args == ((message,) if message else ())


@pytest.mark.parametrize("write", list(WRITES))
def test_writes_are_sent_every_time(api, platform, form_module, write):
    method, path, call = WRITES[write]
    platform.route(method, path, json=entity_record(5))
    call(api)
    call(api)
    assert [r.method for r in platform.requests] == [method, method]


def test_writes_of_a_handle_reached_through_its_parent(api, platform, form_module):
    platform.route("GET", "entities/5/parent/", json=entity_record(2))
    platform.route("DELETE", "entities/2/", status=200)
    api.get_entity(5).parent().delete()
    assert [(r.method, r.path) for r in platform.requests] == [
        ("GET", "/api/entities/5/parent/"),
        ("DELETE", "/api/entities/2/"),
    ]
