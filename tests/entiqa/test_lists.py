import datetime
import re

import pytest
from munch import Munch

from tessam import entiqa
from tessam.core import _Context
from tessam.errors import EntityNotFoundError, InternalError

from .records import answering_params, entity_record, page, paging, query_of

TYPES = [{"class_name": "Bridge", "id": 3}, {"class_name": "Pier", "id": 4}]


def records(count, start=100):
    return [entity_record(start + i, f"pier {i}", type_name="Pier", type_id=4) for i in range(count)]


LIST_MAKERS = {
    "children": (lambda api: api.get_entity_children(5), "entities/5/entities/"),
    "siblings": (lambda api: api.get_entity_siblings(5), "entities/5/siblings/"),
    "root": (lambda api: api.get_root_entities(), "entities/"),
    "types": (lambda api: api.get_entities_by_type("Pier"), "entity_types/4/entities/"),
    "handle children": (lambda api: api.get_entity(5).children(), "entities/5/entities/"),
    "handle siblings": (lambda api: api.get_entity(5).siblings(), "entities/5/siblings/"),
}


@pytest.fixture(params=list(LIST_MAKERS))
def relation(request, platform):
    make, path = LIST_MAKERS[request.param]
    platform.route("GET", "entity_types/", json=TYPES)
    return make, path


def test_making_a_list_asks_nothing(api, platform):
    for make, _ in LIST_MAKERS.values():
        assert isinstance(make(api), entiqa.EntityList)
    api.get_entities_by_type("Unknown")
    api.get_entity_children(404)
    assert platform.requests == []


def test_length_asks_for_one_entity_without_params(api, platform, relation):
    make, path = relation
    platform.route("GET", path, json=page(250, records(1)))
    assert len(make(api)) == 250
    request = platform.last
    assert request.path == "/api/" + path
    assert request.query == [
        ("properties", "false"),
        ("param_types", "false"),
        ("limit", "1"),
        ("offset", "0"),
        ("privileged", "false"),
    ]


def test_iteration_goes_page_by_page(api, platform, relation):
    make, path = relation
    platform.route("GET", path, handler=paging(records(250)))
    ids = [entity.id for entity in make(api)]
    assert ids == [100 + i for i in range(250)]
    pages = [r for r in platform.requests if r.path == "/api/" + path]
    assert [(query_of(r)["limit"], query_of(r)["offset"], query_of(r)["properties"]) for r in pages] == [
        ("100", "0", "true"),
        ("100", "100", "true"),
        ("100", "200", "true"),
    ]


@pytest.mark.parametrize("count, offsets", [(0, ["0"]), (100, ["0"]), (101, ["0", "100"]), (200, ["0", "100"])])
def test_pages_needed_for_the_count(api, platform, count, offsets):
    platform.route("GET", "entities/5/entities/", handler=paging(records(count)))
    assert len([e for e in api.get_entity_children(5)]) == count
    assert [query_of(r)["offset"] for r in platform.requests] == offsets


def test_iteration_fetches_a_page_only_when_it_is_needed(api, platform):
    platform.route("GET", "entities/5/entities/", handler=paging(records(150)))
    iterator = iter(api.get_entity_children(5))
    assert platform.requests == []
    entities = [next(iterator) for _ in range(100)]
    assert len(platform.requests) == 1
    assert next(iterator).id == 200
    assert len(platform.requests) == 2
    assert [e.id for e in entities] == list(range(100, 200))
    assert len(list(iterator)) == 49
    assert len(platform.requests) == 2


def test_iteration_stops_at_an_empty_page(api, platform):
    # A platform that reports more entities than it has.
    platform.route("GET", "entities/", handler=paging(records(120), count=1000))
    assert len([e for e in api.get_root_entities()]) == 120
    assert [query_of(r)["offset"] for r in platform.requests] == ["0", "100", "200"]


def test_page_size_is_read_when_the_first_element_is_asked_for(api, platform, monkeypatch):
    platform.route("GET", "entities/", handler=paging(records(5)))
    iterator = iter(api.get_root_entities())
    monkeypatch.setattr(entiqa, "_DEFAULT_PAGINATION_LIMIT", 2)
    assert len([e for e in iterator]) == 5
    assert [(query_of(r)["limit"], query_of(r)["offset"]) for r in platform.requests] == [
        ("2", "0"),
        ("2", "2"),
        ("2", "4"),
    ]


def test_iterating_again_is_answered_by_the_memo(api, platform):
    platform.route("GET", "entities/5/entities/", handler=paging(records(150)))
    children = api.get_entity_children(5)
    assert [e.id for e in children] == [e.id for e in children]
    assert len(platform.requests) == 2


def test_a_failed_page_ends_the_iteration(api, platform):
    platform.route("GET", "entities/5/entities/", handler=paging(records(150)), times=1)
    platform.route("GET", "entities/5/entities/", status=500)
    iterator = iter(api.get_entity_children(5))
    assert len([next(iterator) for _ in range(100)]) == 100
    with pytest.raises(InternalError):
        next(iterator)
    with pytest.raises(StopIteration):
        next(iterator)
    assert len(platform.requests) == 2


def test_the_iterator_is_reached_through_iteration_only(api, platform):
    iterator = iter(api.get_root_entities())
    kind = type(iterator)
    assert [name for name, value in vars(entiqa).items() if value is kind or name == kind.__name__] == []
    assert (kind.__module__, kind.__qualname__) == ("tessam.entiqa", "EntityList.__iter__.<locals>._EntityListIterator")
    assert iter(iterator) is iterator
    assert platform.requests == []


def test_elements_are_resolved_handles(api, platform, form_module):
    records_with_params = [entity_record(7, "P1", properties={"height": 4})]
    platform.route("GET", "entities/5/entities/", handler=paging(records_with_params))
    [element] = [e for e in api.get_entity_children(5, privileged=True)]
    assert element._operations == [("origin", False)]
    assert (element.name, element.id, element.last_saved_params) == ("P1", 7, {"height": 4})
    assert len(platform.requests) == 1
    assert query_of(platform.last)["privileged"] == "true"


def test_elements_without_params_fetch_them_when_read(api, platform, form_module):
    record = entity_record(7, "P1", properties={"height": 4})
    without_params = {key: value for key, value in record.items() if key != "properties"}
    platform.route("GET", "entities/5/entities/", json=page(1, [without_params]))
    platform.route("GET", "entities/7/", handler=answering_params(record))
    [element] = [e for e in api.get_entity_children(5, include_params=False)]
    assert element.name == "P1"
    assert element.last_saved_params == {"height": 4}
    assert [(r.path, r.query) for r in platform.requests][1:] == [
        ("/api/entities/7/", [("properties", "true"), ("param_types", "true"), ("privileged", "false")])
    ]


@pytest.mark.parametrize("index, offset, expected", [(0, "0", 100), (3, "3", 103), (-1, "6", 106), (-7, "0", 100)])
def test_indexing(api, platform, index, offset, expected):
    platform.route("GET", "entities/5/entities/", handler=paging(records(7)))
    assert api.get_entity_children(5)[index].id == expected
    count_request, element_request = platform.requests
    assert query_of(count_request)["properties"] == "false"
    assert (query_of(element_request)["limit"], query_of(element_request)["offset"]) == ("1", offset)
    assert query_of(element_request)["properties"] == "true"


@pytest.mark.parametrize("index", [7, -8, 100])
def test_index_out_of_range(api, platform, index):
    platform.route("GET", "entities/5/entities/", handler=paging(records(7)))
    with pytest.raises(IndexError, match="^list index out of range$"):
        api.get_entity_children(5)[index]
    assert len(platform.requests) == 1


@pytest.mark.parametrize("index, name", [("0", "str"), (slice(0, 2), "slice"), (1.0, "float"), (None, "NoneType")])
def test_index_must_be_an_integer(api, platform, index, name):
    with pytest.raises(TypeError) as raised:
        api.get_entity_children(5)[index]
    assert str(raised.value) == f"list indices must be integers, not {name}"
    assert platform.requests == []


def test_a_list_that_shrank_between_count_and_element(api, platform):
    platform.route("GET", "entities/5/entities/", json=page(5, records(1)), times=1)
    platform.route("GET", "entities/5/entities/", json=page(0, []))
    with pytest.raises(IndexError, match="^list index out of range$"):
        api.get_entity_children(5)[3]


def test_children_of_a_handle_reached_through_its_parent(api, platform):
    platform.route("GET", "entities/5/parent/", json=entity_record(2))
    platform.route("GET", "entities/2/entities/", json=page(3, records(1)))
    assert len(api.get_entity(5).parent().children()) == 3
    assert [r.path for r in platform.requests] == ["/api/entities/5/parent/", "/api/entities/2/entities/"]


def test_type_filter_goes_to_the_request(api, platform):
    platform.route("GET", "entities/5/entities/", json=page(0, []))
    len(api.get_entity_children(5, entity_type_names=["Pier", "Abutment"]))
    assert platform.last.query[2:4] == [("entity_type", "Pier"), ("entity_type", "Abutment")]


@pytest.mark.parametrize("make", [lambda api: api.get_entity_children(5, entity_type_names=[]),
                                  lambda api: api.get_entity(5).siblings(entity_type_names=[]),
                                  lambda api: api.get_root_entities(entity_type_names=[])])
def test_empty_type_filter_matches_nothing_without_asking(api, platform, make):
    entities = make(api)
    assert len(entities) == 0
    with pytest.raises(IndexError):
        entities[0]
    assert [e for e in entities] == []
    assert platform.requests == []


def test_entities_of_an_unknown_type(api, platform):
    platform.route("GET", "entity_types/", json=TYPES)
    entities = api.get_entities_by_type("Deck")
    assert platform.requests == []
    with pytest.raises(ValueError, match="^Entity type 'Deck' does not exist$"):
        len(entities)


@pytest.mark.parametrize("make", [lambda api: api.get_entity_children("5"), lambda api: api.get_entity_siblings(5.0)])
def test_children_and_siblings_need_an_integer_id(api, platform, make):
    with pytest.raises(TypeError, match=r"^Incorrect entity id '5(\.0)?' \(must be integer\)$"):
        make(api)
    assert platform.requests == []


def test_entities_by_type_name_must_be_text(api):
    with pytest.raises(TypeError, match=r"^Argument 'entity_type_name' has incorrect type \(expected str, got int\)$"):
        api.get_entities_by_type(4)


@pytest.mark.parametrize(
    "relation, origin, names, message",
    [
        ("root", "entity", None, "Invalid combination: origin is None if and only if relation == 'root' | 'types'"),
        ("types", "entity", ["Pier"], "Invalid combination: origin is None if and only if relation == 'root' | 'types'"),
        ("children", None, None, "Invalid combination: origin is None if and only if relation == 'root' | 'types'"),
        (None, None, None, "Invalid combination: origin is None if and only if relation == 'root' | 'types'"),
        ("types", None, [], "Invalid combination: entity_type_names must be set if relation == 'types'"),
        ("types", None, None, "Invalid combination: entity_type_names must be set if relation == 'types'"),
    ],
)
def test_invalid_list_combinations(api, relation, origin, names, message):
    origin = api.get_entity(5) if origin == "entity" else None
    with pytest.raises(TypeError) as raised:
        entiqa.EntityList(api, relation, origin, names, True)
    assert str(raised.value) == message


def test_relation_must_be_text(api):
    with pytest.raises(TypeError, match=r"^Argument 'relation' has incorrect type \(expected str, got bytes\)$"):
        entiqa.EntityList(api, b"root", None, None, True)


def test_an_unknown_relation_with_an_origin(api, platform):
    entities = entiqa.EntityList(api, "cousins", api.get_entity(5), None, True)
    for operation in (len, list, lambda e: e[0]):
        with pytest.raises(NotImplementedError):
            operation(entities)
    assert platform.requests == []


CHILDREN_42 = (lambda api: api.get_entity_children(42), "entities/42/entities/")
SIBLINGS_42 = (lambda api: api.get_entity(42).siblings(), "entities/42/siblings/")
ROOT = LIST_MAKERS["root"]
BY_TYPE = LIST_MAKERS["types"]
CHILDREN_MESSAGE = "Could not find children of entity with id 42, or you do not have permission to access"
SIBLINGS_MESSAGE = "Could not find siblings of entity with id 42, or you do not have permission to access"
ROOT_MESSAGE = "Could not find root entities, or you do not have permission to access"


@pytest.mark.parametrize(
    "lister, status, error, message",
    [
        (CHILDREN_42, 404, EntityNotFoundError, CHILDREN_MESSAGE),
        (CHILDREN_42, 403, EntityNotFoundError, CHILDREN_MESSAGE),
        (SIBLINGS_42, 404, EntityNotFoundError, SIBLINGS_MESSAGE),
        (SIBLINGS_42, 403, EntityNotFoundError, SIBLINGS_MESSAGE),
        (ROOT, 403, EntityNotFoundError, ROOT_MESSAGE),
        (ROOT, 404, InternalError, None),
        (BY_TYPE, 403, InternalError, None),
        (BY_TYPE, 404, InternalError, None),
        (CHILDREN_42, 500, InternalError, None),
        (SIBLINGS_42, 500, InternalError, None),
        (ROOT, 500, InternalError, None),
        (BY_TYPE, 500, InternalError, None),
    ],
)
def test_page_statuses(api, platform, lister, status, error, message):
    make, path = lister
    platform.route("GET", "entity_types/", json=TYPES)
    platform.route("GET", path, status=status)
    with pytest.raises(error) as raised:
        len(make(api))
    assert raised.value.args == ((message,) if message else ())
    assert platform.last.path == "/api/" + path


def test_page_request_answers_count_and_records(api, platform):
    platform.route("GET", "entities/5/entities/", json=page(250, records(100)))
    count, resolved = api._request_children_entities(
        entity_id=5, entity_type_names=None, include_params=False, privileged=False, limit=100, offset=0
    )
    assert count == 250
    assert [r.id for r in resolved] == [100 + i for i in range(100)]
    assert all(isinstance(r, entiqa._ResolvedEntity) and r._api is api for r in resolved)


def test_entity_id_given_as_text_enters_path_and_message(api, platform):
    platform.route("GET", "entities/abc/siblings/", status=404)
    with pytest.raises(EntityNotFoundError, match="^Could not find siblings of entity with id abc, or"):
        api._request_sibling_entities(
            entity_id="abc", entity_type_names=None, include_params=False, privileged=False, limit=1, offset=0
        )
    assert platform.last.path == "/api/entities/abc/siblings/"


@pytest.mark.parametrize("reply, missing", [({"results": []}, "count"), ({}, "count"), ({"count": 3}, "results")])
def test_page_reply_without_its_members(api, platform, reply, missing):
    platform.route("GET", "entities/", json=reply)
    with pytest.raises(KeyError) as raised:
        api._request_root_entities(entity_type_names=None, include_params=False, privileged=False, limit=1, offset=0)
    assert raised.value.args == (missing,)


def test_page_request_refuses_a_filter_without_length(api, platform):
    with pytest.raises(TypeError):
        api._request_children_entities(
            entity_id=5, entity_type_names=3, include_params=False, privileged=False, limit=1, offset=0
        )
    assert platform.requests == []


def test_page_request_with_offset_but_no_limit(api, platform):
    with pytest.raises(TypeError, match="^Not possible to use offset"):
        api._request_entities_by_type(entity_type_id=4, include_params=False, privileged=False, limit=None, offset=3)
    assert platform.requests == []


def test_entities_by_type_send_no_type_filter(api, platform):
    platform.route("GET", "entity_types/", json=TYPES)
    platform.route("GET", "entity_types/4/entities/", json=page(2, records(2)))
    assert [e.name for e in api.get_entities_by_type("Pier", include_params=False, privileged=True)] == [
        "pier 0",
        "pier 1",
    ]
    assert platform.last.query == [
        ("properties", "false"),
        ("param_types", "false"),
        ("limit", "100"),
        ("offset", "0"),
        ("privileged", "true"),
    ]


# --- The records of a page become resolved entities and handles through the classes' own from_json and
# _from_resolved, done in place of their calls while they are the module's own; a replaced one is called.

def test_replaced_record_makers_are_the_ones_a_page_calls(api, platform, monkeypatch):
    platform.route("GET", "entities/5/entities/", handler=paging(records(3)))
    made = []
    own_from_json = entiqa._ResolvedEntity.from_json.__func__
    own_from_resolved = entiqa.Entity._from_resolved.__func__

    def from_json(cls, api, response_json):
        made.append(("from_json", response_json["id"]))
        return own_from_json(cls, api, response_json)

    def from_resolved(cls, resolved):
        made.append(("from_resolved", resolved.id))
        return own_from_resolved(cls, resolved)

    monkeypatch.setattr(entiqa._ResolvedEntity, "from_json", classmethod(from_json))
    monkeypatch.setattr(entiqa.Entity, "_from_resolved", classmethod(from_resolved))
    assert [(e.id, e.name) for e in api.get_entity_children(5)] == [(100, "pier 0"), (101, "pier 1"), (102, "pier 2")]
    assert made == [("from_json", 100), ("from_json", 101), ("from_json", 102), ("from_resolved", 100),
                    ("from_resolved", 101), ("from_resolved", 102)]


def test_a_patched_resolved_entity_class_makes_the_records(api, platform, monkeypatch):
    platform.route("GET", "entities/5/entities/", handler=paging(records(2)))

    class Mine(entiqa._ResolvedEntity):
        pass

    monkeypatch.setattr(entiqa, "_ResolvedEntity", Mine)
    assert [type(e._resolved) for e in api.get_entity_children(5)] == [Mine, Mine]


def test_a_record_that_fails_in_a_page_fails_as_from_json_would(api, platform):
    broken = entity_record(7)
    del broken["name"]
    platform.route("GET", "entities/5/entities/", json=page(1, [broken]))
    with pytest.raises(KeyError) as in_page:
        list(api.get_entity_children(5))
    with pytest.raises(KeyError) as directly:
        entiqa._ResolvedEntity.from_json(api, broken)
    names = [entry.name for entry in in_page.traceback]
    assert "_ResolvedEntity.from_json" in names
    assert in_page.value.args == directly.value.args == ("name",)
    with pytest.raises(TypeError, match="Argument 'response_json' has incorrect type \\(expected dict, got list\\)"):
        platform.clear()
        platform.route("GET", "entities/6/entities/", json=page(1, [[1, 2]]))
        list(api.get_entity_children(6))


def test_a_handle_of_a_subclass_resolves_through_its_own_resolve(api, platform, monkeypatch):
    platform.route("GET", "entities/5/", json=entity_record(5))
    calls = []

    class Mine(entiqa.Entity):
        def _resolve(self, include_params):
            calls.append(include_params)
            return super()._resolve(include_params)

    handle = Mine(api, 5, [("origin", False)])
    assert (handle.name, handle.entity_type.name, handle.id) == ("entity 5", "Bridge", 5)
    assert calls == [False, False]


# --- The type, the record and the handle of each listed entity are made by their classes' own __init__ bodies run
# on instances made in place of the class calls. A replaced __init__, a class of the app's in the module's name, or
# one with a __new__ of its own is called as the class call calls it, also once a listing has taken the short road.

def shown(values):
    return [value if isinstance(value, (str, int)) else type(value).__name__ for value in values]


def spied_init(calls, label, own):
    def __init__(self, *args, **kwargs):
        calls.append((label, type(self).__name__, shown(args), sorted(kwargs)))
        own(self, *args, **kwargs)
    return __init__


def replace_record_init(patch, calls):
    patch.setattr(entiqa._ResolvedEntity, "__init__", spied_init(calls, "record", entiqa._ResolvedEntity.__init__))


def replace_type_init(patch, calls):
    patch.setattr(entiqa.EntityType, "__init__", spied_init(calls, "type", entiqa.EntityType.__init__))


def replace_handle_init(patch, calls):
    patch.setattr(entiqa.Entity, "__init__", spied_init(calls, "handle", entiqa.Entity.__init__))


def replace_type_class(patch, calls):
    class AppType(entiqa.EntityType):
        __init__ = spied_init(calls, "type", entiqa.EntityType.__init__)

    patch.setattr(entiqa, "EntityType", AppType)


def replace_record_new(patch, calls):
    class Made(entiqa._ResolvedEntity):
        def __new__(cls, *args):
            calls.append(("new", cls.__name__, shown(args), []))
            return super().__new__(cls)

    patch.setattr(entiqa, "_ResolvedEntity", Made)


def replace_record_setattr(patch, calls):
    class Watched(entiqa._ResolvedEntity):
        def __setattr__(self, name, value):
            calls.append(("set", name, shown([value]), []))
            super().__setattr__(name, value)

    patch.setattr(entiqa, "_ResolvedEntity", Watched)


def record_call(label, kind, i, type_kind="EntityType"):
    return label, kind, ["API", f"pier {i}", 100 + i, type_kind, "NoneType", "NoneType"], []


MAKERS_REPLACED = {
    "the record's __init__": (replace_record_init, [record_call("record", "_ResolvedEntity", i) for i in range(2)]),
    "the type's __init__": (replace_type_init, [("type", "EntityType", ["Pier", 4], [])] * 2),
    # The handle of the listed parent, then those of the records: client and id by position, the rest by keyword.
    "the handle's __init__": (replace_handle_init, [("handle", "Entity", [], ["api", "operations", "origin_id"])] +
                              [("handle", "Entity", ["API", 100 + i], ["operations", "resolved"]) for i in range(2)]),
    "an app's type class": (replace_type_class, [("type", "AppType", ["Pier", 4], [])] * 2),
    "a record class with a __new__": (replace_record_new, [record_call("new", "Made", i) for i in range(2)]),
    # Each attribute through the class's own __setattr__, in the order the __init__ stores them.
    "a record class with a __setattr__": (replace_record_setattr, [
        ("set", name, [value], []) for i in range(2) for name, value in (
            ("_api", "API"), ("name", f"pier {i}"), ("id", 100 + i), ("entity_type", "EntityType"),
            ("_last_saved_params", "NoneType"), ("_last_saved_summary", "NoneType"))]),
}


@pytest.mark.parametrize("replaced", list(MAKERS_REPLACED))
def test_replaced_makers_of_the_listed_objects_are_called(api, platform, monkeypatch, replaced):
    replace, expected = MAKERS_REPLACED[replaced]
    platform.route("GET", "entities/5/entities/", handler=paging(records(2)))
    platform.route("GET", "entities/6/entities/", handler=paging(records(2)))
    before = [(e.id, e.name, e.entity_type.name) for e in api.get_entity_children(5)]
    calls = []
    replace(monkeypatch, calls)
    after = [(e.id, e.name, e.entity_type.name) for e in api.get_entity_children(6)]
    assert after == before == [(100, "pier 0", "Pier"), (101, "pier 1", "Pier")]
    assert calls == expected


@pytest.mark.parametrize("member, value", [("name", 5), ("name", 2.5), ("entity_type_name", ["Pier"])])
def test_a_record_member_of_another_kind_is_refused_as_the_class_call_refuses_it(api, platform, member, value):
    broken = dict(records(1)[0], **{member: value})
    platform.route("GET", "entities/5/entities/", json=page(1, [broken]))
    with pytest.raises(TypeError) as in_page:
        list(api.get_entity_children(5))
    expected = f"Argument 'name' has incorrect type (expected str, got {type(value).__name__})"
    with pytest.raises(TypeError, match=re.escape(expected)):
        entiqa.EntityType(value, 4) if member == "entity_type_name" else entiqa._ResolvedEntity(api, value, 1, None)
    assert str(in_page.value) == expected
    # Refused in the binding, as the class call refuses it: the __init__ is never entered.
    assert in_page.traceback[-1].name == "_ResolvedEntity.from_json"


# --- Iteration steps through the iterator's own __next__ while its class has it; a __next__ assigned to the class,
# or a subclass's own, is what iteration calls, and iteration goes on once the class has its own again.

def test_a_replaced_next_is_the_one_iteration_calls(api, platform, monkeypatch):
    platform.route("GET", "entities/5/entities/", handler=paging(records(150)))
    kind = type(iter(api.get_entity_children(5)))
    own = kind.__next__
    expected = [100 + i for i in range(150)]
    assert [e.id for e in api.get_entity_children(5)] == expected
    calls = []

    def counted(self):
        calls.append(type(self))
        return own(self)

    monkeypatch.setattr(kind, "__next__", counted)
    _Context.api_local_cache.clear()
    assert [e.id for e in api.get_entity_children(5)] == expected
    assert calls == [kind] * 151  # the last call ends the iteration
    monkeypatch.undo()
    _Context.api_local_cache.clear()
    assert [e.id for e in api.get_entity_children(5)] == expected and len(calls) == 151

    class Counting(kind):
        def __next__(self):
            calls.append(Counting)
            return super().__next__()

    iterator = iter(api.get_entity_children(5))
    iterator.__class__ = Counting
    assert [e.id for e in iterator] == expected
    assert calls[151:] == [Counting] * 151
    with pytest.raises(StopIteration):
        next(iterator)


# --- The form module's readers are imported for each record as from_json imports them: a reader patched or a module
# put in its place after a listing is the one the next listing calls.

def test_readers_replaced_after_a_listing_are_the_ones_called(api, platform, monkeypatch, request):
    from tessam import parametrization

    record = entity_record(7, "P1", properties={"h": "2024-01-02"}, param_types={"h": {"type": "date"}},
                           summary={"s": {"value": 1, "unit": "m"}})
    for parent in (5, 6, 8):
        platform.route("GET", f"entities/{parent}/entities/", json=page(1, [dict(record)]))
    [first] = [e for e in api.get_entity_children(5)]
    assert first.last_saved_params == {"h": datetime.date(2024, 1, 2)}
    assert first.last_saved_summary == {"s": {"value": 1}}
    calls = []
    monkeypatch.setattr(parametrization, "_deserialize_params",
                        lambda types, params, api=None: calls.append(("params", params)) or Munch(mine=1))
    monkeypatch.setattr(parametrization, "_deserialize_summary",
                        lambda summary: calls.append(("summary", summary)) or Munch(mine=2))
    [second] = [e for e in api.get_entity_children(6)]
    assert (second.last_saved_params, second.last_saved_summary) == ({"mine": 1}, {"mine": 2})
    assert calls == [("params", record["properties"]), ("summary", record["summary"])]
    module = request.getfixturevalue("form_module")
    [third] = [e for e in api.get_entity_children(8)]
    assert third.last_saved_params == {"h": "2024-01-02"}
    assert [name for name, *_ in module.calls] == ["_deserialize_params", "_deserialize_summary"]
