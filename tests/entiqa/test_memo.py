import collections
import hashlib
import json

import pytest

from tessam import entiqa
from tessam.core import _Context
from tessam.errors import EntityNotFoundError

from .records import entity_record, page


def request_entity(client, entity_id, include_params=False, privileged=False):
    return client._request_entity(entity_id=entity_id, include_params=include_params, privileged=privileged)


def memo_key(client, name, kwargs, args=()):
    """The key of a remembered call, by the definition of the memo."""
    target = {"name": name, "api_instance": vars(client), "args": list(args), "kwargs": kwargs}
    text = json.dumps(target, sort_keys=True)
    return "api-memoize-" + hashlib.md5(text.encode("utf-8")).hexdigest()


class _Named:
    def __init__(self, name):
        self.__name__ = name


def test_key_of_a_call():
    client = entiqa._API("secret", "https://platform.test/api/")
    kwargs = {"entity_id": 5, "include_params": True, "privileged": False}
    key = entiqa._serialize_target(_Named("_request_entity"), (client,), kwargs)
    assert key == memo_key(client, "_request_entity", kwargs)
    assert len(key) == len("api-memoize-") + 32


@pytest.mark.parametrize(
    "first, second, same",
    [
        (((), {"a": 1, "b": 2}), ((), {"b": 2, "a": 1}), True),
        (((), {"names": ["x", "y"]}), ((), {"names": ("x", "y")}), True),
        (((1,), {"y": 2}), ((), {"x": 1, "y": 2}), False),
        (((), {"a": 1}), ((), {"a": 2}), False),
    ],
)
def test_keys_are_equal_exactly_for_equal_json(first, second, same):
    client = entiqa._API("secret", "https://platform.test/api/")
    fun = _Named("_request_entity")
    (args1, kwargs1), (args2, kwargs2) = first, second
    key1 = entiqa._serialize_target(fun, (client, *args1), kwargs1)
    key2 = entiqa._serialize_target(fun, (client, *args2), kwargs2)
    assert (key1 == key2) is same


def test_keys_depend_on_the_client_configuration_not_its_class():
    fun, kwargs = _Named("_get_current_user"), {}
    plain = entiqa._API("secret", "https://platform.test/api/")
    key = entiqa._serialize_target(fun, (plain,), kwargs)
    other_token = entiqa._API("other", "https://platform.test/api/")
    other_host = entiqa._API("secret", "https://elsewhere.test/api/")
    assert entiqa._serialize_target(fun, (other_token,), kwargs) != key
    assert entiqa._serialize_target(fun, (other_host,), kwargs) != key
    assert entiqa._serialize_target(_Named("_request_entity_types"), (plain,), kwargs) != key


def test_job_client_and_plain_client_share_keys(platform):
    fun, kwargs = _Named("_get_current_user"), {}
    job = entiqa.API()
    plain = entiqa._API("job-token", platform.base_url)
    assert entiqa._serialize_target(fun, (job,), kwargs) == entiqa._serialize_target(fun, (plain,), kwargs)


def test_key_of_unwritable_arguments_is_a_type_error():
    client = entiqa._API("secret", "https://platform.test/api/")
    with pytest.raises(TypeError):
        entiqa._serialize_target(_Named("_request_root_entities"), (client,), {"entity_type_names": {"a"}})


def test_decorator_wraps_with_the_memo_mapping():
    wrapped = entiqa._API._request_entity
    assert wrapped.__name__ == "wrapped_fun"
    fun, local_cache = (cell.cell_contents for cell in wrapped.__closure__)
    assert fun.__name__ == "_request_entity"
    assert local_cache is _Context.api_local_cache


def test_equal_requests_of_two_clients_reach_the_platform_once(platform):
    platform.route("GET", "entities/5/", json=entity_record(5))
    first = request_entity(entiqa.API(), 5)
    second = request_entity(entiqa.API(), 5)
    assert second is first
    assert len(platform.requests) == 1
    assert list(_Context.api_local_cache.values()) == [first]
    assert list(_Context.api_local_cache) == [
        memo_key(entiqa.API(), "_request_entity", {"entity_id": 5, "include_params": False, "privileged": False})
    ]


def test_at_most_ten_entries_oldest_stored_dropped_first(api, platform):
    for entity_id in range(1, 13):
        platform.route("GET", f"entities/{entity_id}/", json=entity_record(entity_id))

    def key(entity_id):
        return memo_key(api, "_request_entity", {"entity_id": entity_id, "include_params": False, "privileged": False})

    first = request_entity(api, 1)
    for entity_id in range(2, 6):
        request_entity(api, entity_id)
    assert request_entity(api, 1) is first  # a hit does not make the entry younger
    for entity_id in range(6, 12):
        request_entity(api, entity_id)
    assert list(_Context.api_local_cache) == [key(i) for i in range(2, 12)]

    request_entity(api, 12)
    assert list(_Context.api_local_cache) == [key(i) for i in range(3, 13)]

    platform.clear()
    request_entity(api, 3)
    assert platform.requests == []
    request_entity(api, 1)
    assert [r.path for r in platform.requests] == ["/api/entities/1/"]


def test_answer_with_params_serves_the_request_without(api, platform):
    platform.route("GET", "entities/5/", json=entity_record(5))
    with_params = request_entity(api, 5, include_params=True)
    without = request_entity(api, 5, include_params=False)
    assert without is with_params
    assert len(platform.requests) == 1
    assert len(_Context.api_local_cache) == 1


def test_answer_without_params_does_not_serve_the_request_with(api, platform):
    platform.route("GET", "entities/5/", json=entity_record(5))
    without = request_entity(api, 5, include_params=False)
    with_params = request_entity(api, 5, include_params=True)
    assert with_params is not without
    assert [dict(r.query)["properties"] for r in platform.requests] == ["false", "true"]
    assert len(_Context.api_local_cache) == 2


@pytest.mark.parametrize("flag", [0, None])
def test_only_false_itself_meets_the_answer_with_params(api, platform, flag):
    platform.route("GET", "entities/5/", json=entity_record(5))
    request_entity(api, 5, include_params=True)
    request_entity(api, 5, include_params=flag)
    assert len(platform.requests) == 2


def test_unwritable_arguments_are_never_remembered(api, platform):
    platform.route("GET", "entities/", json=page(1, [entity_record(1, type_name="Bridge")]))
    for _ in range(2):
        count, records = api._request_root_entities(
            entity_type_names={"Bridge"}, include_params=False, privileged=False, limit=1, offset=0
        )
        assert (count, [r.id for r in records]) == (1, [1])
    assert len(platform.requests) == 2
    assert platform.last.query[2] == ("entity_type", "Bridge")
    assert len(_Context.api_local_cache) == 0


def test_a_failed_request_is_made_again(api, platform):
    platform.route("GET", "entities/5/", status=404, times=1)
    platform.route("GET", "entities/5/", json=entity_record(5))
    with pytest.raises(EntityNotFoundError):
        request_entity(api, 5)
    assert len(_Context.api_local_cache) == 0
    assert request_entity(api, 5).id == 5
    assert len(platform.requests) == 2


def test_emptying_the_mapping_empties_the_memo(api, platform):
    platform.route("GET", "entities/5/", json=entity_record(5))
    request_entity(api, 5)
    _Context.api_local_cache.clear()
    request_entity(api, 5)
    assert len(platform.requests) == 2


def test_another_mapping_bound_later_does_not_reach_the_memo(api, platform, monkeypatch):
    platform.route("GET", "entities/5/", json=entity_record(5))
    kept = _Context.api_local_cache
    monkeypatch.setattr(_Context, "api_local_cache", collections.OrderedDict())
    request_entity(api, 5)
    request_entity(api, 5)
    assert len(platform.requests) == 1
    assert len(_Context.api_local_cache) == 0
    assert len(kept) == 1


def test_remembered_methods_take_keywords_only(api):
    with pytest.raises(TypeError):
        api._request_entity(5, include_params=False, privileged=False)
    with pytest.raises(TypeError):
        api._request_entity(entity_id=5, include_params=False)


# --- The key's text is written without json's encoder objects while json is the interpreter's own and the target
# holds plain values; it is then character for character json's.

def random_value(rng, depth=0):
    kinds = ["str", "int", "float", "bool", "none"] + (["list", "tuple", "dict"] if depth < 4 else [])
    kind = rng.choice(kinds)
    if kind == "str":
        alphabet = "az09 \"\\\n\t\x00\x7f\x1féü€✓\U0001f600\ud800"
        return "".join(rng.choice(alphabet) for _ in range(rng.randrange(6)))
    if kind == "int":
        return rng.choice([0, -1, 7, 2 ** 63, -(2 ** 70), rng.randrange(-10 ** 6, 10 ** 6)])
    if kind == "float":
        return rng.choice([0.0, -0.0, 0.1, 1e16, 1e-7, 3.5, float("inf"), float("-inf"), float("nan"),
                           rng.uniform(-1e6, 1e6)])
    if kind == "bool":
        return rng.random() < 0.5
    if kind == "none":
        return None
    items = [random_value(rng, depth + 1) for _ in range(rng.randrange(4))]
    if kind == "list":
        return items
    if kind == "tuple":
        return tuple(items)
    return {random_value(rng, 99) if rng.random() < 0.1 else f"k{rng.randrange(9)}é": item for item in items}


def test_keys_of_random_plain_targets_are_the_json_keys():
    import random
    rng = random.Random(41)
    client = entiqa._API("secret", "https://platform.test/api/")
    for _ in range(2000):
        kwargs = {f"a{i}": random_value(rng) for i in range(rng.randrange(4))}
        args = tuple(random_value(rng) for _ in range(rng.randrange(3)))
        fun = _Named(rng.choice(["_request_entity", "naïve", ""]))
        try:
            expected = memo_key(client, fun.__name__, kwargs, args)
        except (TypeError, ValueError) as error:
            with pytest.raises(type(error)):
                entiqa._serialize_target(fun, (client, *args), kwargs)
            continue
        assert entiqa._serialize_target(fun, (client, *args), kwargs) == expected


class Label(str):
    pass


@pytest.mark.parametrize("value", [Label("x"), {1: "int key"}, {"a": 1, 2: "b"}, collections.OrderedDict(a=1),
                                   [1, [2, [3]]], True, 10 ** 400])
def test_keys_of_values_json_writes_its_own_way(value):
    client = entiqa._API("secret", "https://platform.test/api/")
    kwargs = {"value": value}
    try:
        expected = memo_key(client, "_request_entity", kwargs)
    except (TypeError, ValueError) as error:
        with pytest.raises(type(error)):
            entiqa._serialize_target(_Named("_request_entity"), (client,), kwargs)
        return
    assert entiqa._serialize_target(_Named("_request_entity"), (client,), kwargs) == expected


def test_a_value_inside_itself_is_jsons_error():
    client = entiqa._API("secret", "https://platform.test/api/")
    looped = []
    looped.append(looped)
    with pytest.raises(ValueError, match="Circular reference detected"):
        entiqa._serialize_target(_Named("_request_entity"), (client,), {"names": looped})


def test_a_changed_json_writes_the_key(api, platform, monkeypatch):
    kwargs = {"entity_id": 5, "include_params": True, "privileged": False}
    client = entiqa._API("secret", "https://platform.test/api/")
    # The encoder class changed: the text is the changed encoder's.
    monkeypatch.setattr(json.JSONEncoder, "encode", lambda self, o: "the same for all")
    fixed = "api-memoize-" + hashlib.md5(b"the same for all").hexdigest()
    assert entiqa._serialize_target(_Named("_request_entity"), (client,), kwargs) == fixed
    monkeypatch.undo()

    calls = []

    class Recording:
        def dumps(self, value, **options):
            calls.append(options)
            return json.dumps(value, **options)

    monkeypatch.setattr(entiqa, "json", Recording())
    assert entiqa._serialize_target(_Named("_request_entity"), (client,), kwargs) == memo_key(
        client, "_request_entity", kwargs)
    assert calls == [{"sort_keys": True}]


@pytest.mark.parametrize("name, default", [("ensure_ascii", False), ("separators", (",", ":"))])
def test_changed_keyword_defaults_of_dumps_make_the_key(name, default, monkeypatch):
    client = entiqa._API("secret", "https://platform.test/api/")
    kwargs = {"entity_id": 5, "label": "é"}
    plain = memo_key(client, "_request_entity", kwargs)
    monkeypatch.setitem(json.dumps.__kwdefaults__, name, default)
    assert memo_key(client, "_request_entity", kwargs) != plain
    assert entiqa._serialize_target(_Named("_request_entity"), (client,), kwargs) == memo_key(
        client, "_request_entity", kwargs)


def test_a_patched_key_function_makes_the_keys(api, platform, monkeypatch):
    platform.route("GET", "entities/5/", json=entity_record(5))
    seen = []

    def serialize_target(fun, args, kwargs):
        seen.append((fun.__name__, dict(kwargs)))
        return "key-of-" + fun.__name__

    monkeypatch.setattr(entiqa, "_serialize_target", serialize_target)
    first = request_entity(api, 5, include_params=True)
    assert request_entity(api, 6) is first  # another entity, one key: the patched function decides
    assert list(_Context.api_local_cache) == ["key-of-_request_entity"]
    assert seen[0] == ("_request_entity", {"entity_id": 5, "include_params": True, "privileged": False})
    assert len(platform.requests) == 1
