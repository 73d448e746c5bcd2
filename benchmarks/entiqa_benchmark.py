"""The REST client's own work: tessam.entiqa beside the same client written plainly in Python, network taken out.

Run by hand, after installing the package:

    python benchmarks/entiqa_benchmark.py [--requests 100] [--entities 625] [--factors 1 2 4 8 16] [--repeat 5]

Both clients talk to one fake session, the same object on both sides, which answers each request at once with a
record or a page made beforehand, so what is timed is the client's own work: the memo key (a JSON text of the
request and its MD5 digest), the query, the URL, the call of the session, the status check, the records turned
into resolved entities and handles, and the params turned into objects by the form module's `_deserialize_params`
(the one function of another module both sides call; its share is timed in the same turns and shown taken out
of both sides at the end). The plain client is written from the same rules as a good
Python developer would write it: the memo with `json.dumps` and `hashlib.md5`, the entity list's iteration as a
generator, the handles and records as plain classes.

Three cases, each grown from 1x to 16x:

- one entity: `get_entity(i).name` for distinct ids, each a request that the memo has not seen (--requests at 1x);
- a listing: the names of every child of an entity, fetched by pages of 100 without params (--entities at 1x);
- a listing with params: every child's `last_saved_params`, the records carrying params of a few fields.

The memo is emptied before each run, so both sides send every request. Both sides run in this one process on the
same session, their runs interleaved by measure.best_times (one run of each in turn, the order reversed every other
round); their results (names, ids, params) are compared. Printed per size: the best time of each side, the ratio
(plain over compiled: above 1 means the compiled client is faster), each side's time over its time at 1x, and the
peak resident rise of a fresh process per side that makes the session and does the work once. The listing with
params is then timed again with the shared work as a third side in the same turns.
"""
import argparse
import hashlib
import json
import sys
from pathlib import Path

from measure import FACTORS, best_times, growth, serve_fresh, unit

from tessam import entiqa
from tessam.core import _Context, _get_requests_headers
from tessam.errors import EntityNotFoundError, InternalError
from tessam.parametrization import _deserialize_params  # loaded before any baseline, as a job has it

BASE = {"requests": 100, "entities": 625}
TOKEN, HOST = "benchmark-token", "https://platform.test/api/"


# --- The fake session: each answer made beforehand, handed out at once.

class Reply:
    __slots__ = ("status_code", "_body")

    def __init__(self, body, status_code=200):
        self.status_code = status_code
        self._body = body

    def json(self):
        return self._body


PARAMS = {"geometry": {"span": 12.5, "height": 3.0, "name": "B1"}, "loads": {"q": 10.0, "factor": 1.35}}
PARAM_TYPES = {"geometry.span": {"type": "NumberField"}, "geometry.height": {"type": "NumberField"},
               "geometry.name": {"type": "TextField"}, "loads.q": {"type": "NumberField"},
               "loads.factor": {"type": "NumberField"}}


def record(id_, with_params):
    made = {"entity_type_name": "Beam", "entity_type": 7, "name": f"beam {id_}", "id": id_}
    if with_params:
        made["properties"] = PARAMS
        made["param_types"] = PARAM_TYPES
    return made


class FakeSession:
    """Answers a single entity by its id, and the children of entity 1 page by page, from records made once."""

    def __init__(self, entities, requests):
        self._single = {f"{HOST}entities/{i}/": (Reply(record(i, False)), Reply(record(i, True)))
                        for i in range(1, requests + 1)}
        children = f"{HOST}entities/1/entities/"
        self._pages = {}
        for with_params in (False, True):
            records = [record(i, with_params) for i in range(2, entities + 2)]
            for offset in range(0, entities, entiqa._DEFAULT_PAGINATION_LIMIT):
                page = {"count": entities, "results": records[offset:offset + entiqa._DEFAULT_PAGINATION_LIMIT]}
                self._pages[children, with_params, offset] = Reply(page)
        self._children = children

    def get(self, url, params=None, headers=None, timeout=None):
        with_params = params["properties"] == "true"
        if url == self._children:
            return self._pages[url, with_params, params["offset"]]
        return self._single[url][with_params]


# --- The plain client, as a good Python developer writes it from the same rules.

_DEFAULT_PAGINATION_LIMIT = 100
_REQUEST_TIMEOUT = 10


def _serialize_target(fun, args, kwargs):
    target = {"name": fun.__name__, "api_instance": vars(args[0]), "args": args[1:], "kwargs": kwargs}
    return "api-memoize-" + hashlib.md5(json.dumps(target, sort_keys=True).encode("utf-8")).hexdigest()


def _memoize(fun):
    local_cache = _Context.api_local_cache

    def wrapped_fun(*args, **kwargs):
        try:
            key = _serialize_target(fun, args, kwargs)
        except TypeError:
            return fun(*args, **kwargs)
        if key in local_cache:
            return local_cache[key]
        if kwargs.get("include_params", None) is False:
            fuller = _serialize_target(fun, args, {**kwargs, "include_params": True})
            if fuller in local_cache:
                return local_cache[fuller]
        result = fun(*args, **kwargs)
        local_cache[key] = result
        if len(local_cache) > 10:
            local_cache.popitem(last=False)
        return result

    return wrapped_fun


def _incorrect_type(argument, value):
    return TypeError(f"Argument '{argument}' has incorrect type (expected str, got {type(value).__name__})")


class EntityType:
    def __init__(self, name, id_):
        if name is not None and type(name) is not str:
            raise _incorrect_type("name", name)
        self.name = name
        self.id = id_


class _ResolvedEntity:
    def __init__(self, api, name, id_, entity_type, params=None, summary=None):
        if name is not None and type(name) is not str:
            raise _incorrect_type("name", name)
        self._api = api
        self.name = name
        self.id = id_
        self.entity_type = entity_type
        self._last_saved_params = params
        self._last_saved_summary = summary

    @classmethod
    def from_json(cls, api, response_json):
        if response_json is not None and type(response_json) is not dict:
            raise TypeError("Argument 'response_json' has incorrect type (expected dict, got "
                            f"{type(response_json).__name__})")
        entity_type = EntityType(response_json["entity_type_name"], response_json["entity_type"])
        properties = response_json.get("properties")
        param_types = response_json.get("param_types")
        params = None
        if properties:
            from tessam.parametrization import _deserialize_params
            params = _deserialize_params(param_types, properties, api)
        summary = response_json.get("summary")
        if summary is not None:
            from tessam.parametrization import _deserialize_summary
            summary = _deserialize_summary(summary)
        return cls(api, response_json["name"], response_json["id"], entity_type, params, summary)

    @property
    def last_saved_params(self):
        if self._last_saved_params is None:
            raise AttributeError("`params` are not present because the entity type has no parametrization, or "
                                 "`include_params` is not set to `True`")
        return self._last_saved_params


class Entity:
    def __init__(self, api, origin_id, operations, resolved=None):
        if type(origin_id) is not int:
            raise TypeError(f"Incorrect entity id '{origin_id}' (must be integer)")
        self._api = api
        self._origin_id = origin_id
        self._operations = operations
        self._resolved = resolved

    @classmethod
    def _from_resolved(cls, resolved):
        return cls(resolved._api, resolved.id, resolved=resolved, operations=[("origin", False)])

    @property
    def name(self):
        return self._resolve(include_params=False).name

    @property
    def id(self):
        if len(self._operations) == 1:
            return self._origin_id
        return self._resolve(include_params=False).id

    @property
    def last_saved_params(self):
        return self._resolve(include_params=True).last_saved_params

    def children(self, *, include_params=True, entity_type_names=None, privileged=False):
        return EntityList(self._api, "children", self, entity_type_names, include_params, privileged=privileged)

    def _resolve(self, include_params):
        resolved = self._resolved
        if resolved is not None and (not include_params or resolved._last_saved_params is not None):
            return resolved
        operations = self._operations
        count = len(operations)
        current_id = self._origin_id
        answer = None
        for i, (relation, privileged) in enumerate(operations):
            if relation == "origin":
                if count == 1:
                    answer = self._api._request_entity(entity_id=current_id, include_params=include_params,
                                                       privileged=privileged)
            elif relation == "parent":
                if i < count - 1:
                    answer = self._api._request_parent_entity(entity_id=current_id, include_params=False,
                                                              privileged=privileged)
                    current_id = answer.id
                else:
                    answer = self._api._request_parent_entity(entity_id=current_id, include_params=include_params,
                                                              privileged=privileged)
            else:
                raise NotImplementedError
        self._resolved = answer
        return answer


class EntityList:
    def __init__(self, api, relation, origin, entity_type_names, include_params, *, privileged=False):
        if relation is not None and type(relation) is not str:
            raise _incorrect_type("relation", relation)
        if (relation in ("root", "types")) != (origin is None):
            raise TypeError("Invalid combination: origin is None if and only if relation == 'root' | 'types'")
        if relation == "types" and not entity_type_names:
            raise TypeError("Invalid combination: entity_type_names must be set if relation == 'types'")
        self._api = api
        self._relation = relation
        self._origin = origin
        self._include_params = include_params
        self._entity_type_names = entity_type_names
        self._privileged = privileged

    def __len__(self):
        return self._resolve(include_params=False, limit=1, offset=0)[0]

    def __iter__(self):
        offset, limit = 0, _DEFAULT_PAGINATION_LIMIT
        while True:
            count, entities = self._resolve(include_params=self._include_params, limit=limit, offset=offset)
            yield from entities
            offset += limit
            if offset >= count or not entities:
                return

    def _resolve(self, include_params, limit, offset):
        relation = self._relation
        if relation == "children":
            count, records = self._api._request_children_entities(
                entity_id=self._origin.id, entity_type_names=self._entity_type_names, include_params=include_params,
                privileged=self._privileged, limit=limit, offset=offset)
        else:
            raise NotImplementedError
        from_resolved = Entity._from_resolved
        return count, [from_resolved(record) for record in records]


class _API:
    def __init__(self, token, host):
        for argument, value in (("token", token), ("host", host)):
            if value is not None and type(value) is not str:
                raise _incorrect_type(argument, value)
        self._headers = _get_requests_headers(token)
        self.host = host

    def get_entity(self, id_, *, privileged=False):
        return Entity(api=self, origin_id=id_, operations=[("origin", privileged)])

    def get_entity_children(self, entity_id, *, include_params=True, entity_type_names=None, privileged=False):
        return self.get_entity(entity_id, privileged=privileged).children(
            include_params=include_params, entity_type_names=entity_type_names, privileged=privileged)

    def _entity_query_params(self, *, include_params, privileged, entity_type_names=None, limit=None, offset=None):
        if offset is not None and limit is None:
            raise TypeError("Not possible to use offset is not None together with limit is None")
        include = str(include_params).lower()
        query = {"properties": include, "param_types": include}
        if entity_type_names is not None:
            query["entity_type"] = entity_type_names
        if limit is not None:
            query["limit"] = limit
        if offset is not None:
            query["offset"] = offset
        query.update(self._privileged_query_params(privileged))
        return query

    @staticmethod
    def _privileged_query_params(privileged):
        return {"privileged": str(privileged).lower()}

    @_memoize
    def _request_entity(self, *, entity_id, include_params, privileged):
        reply = _Context.session.get(f"{self.host}entities/{entity_id}/",
                                     params=self._entity_query_params(include_params=include_params,
                                                                      privileged=privileged),
                                     headers=self._headers, timeout=_REQUEST_TIMEOUT)
        if reply.status_code != 200:
            if reply.status_code in (403, 404):
                raise EntityNotFoundError(f"Could not find entity with id {entity_id}, or you do not have "
                                          "permission to access")
            raise InternalError
        return _ResolvedEntity.from_json(self, reply.json())

    @_memoize
    def _request_children_entities(self, *, entity_id, entity_type_names, include_params, privileged, limit,
                                   offset):
        if entity_type_names is not None and len(entity_type_names) == 0:
            return 0, []
        reply = _Context.session.get(f"{self.host}entities/{entity_id}/entities/",
                                     params=self._entity_query_params(
                                         include_params=include_params, privileged=privileged,
                                         entity_type_names=entity_type_names, limit=limit, offset=offset),
                                     headers=self._headers, timeout=_REQUEST_TIMEOUT)
        if reply.status_code != 200:
            if reply.status_code in (403, 404):
                raise EntityNotFoundError(f"Could not find children of entity with id {entity_id}, or you do not "
                                          "have permission to access")
            raise InternalError
        page = reply.json()
        count = page["count"]
        return count, [_ResolvedEntity.from_json(self, item) for item in page["results"]]


# --- The cases: each makes its session and both clients, and gives the work of each side.

def with_session(session, work):
    """The work with the session in the job's context and the memo empty, as at the start of a job."""
    def run():
        _Context.session = session
        _Context.api_local_cache.clear()
        return work()
    return run


def one_entity(factor):
    count = round(BASE["requests"] * factor)
    session = FakeSession(0, count)
    ids = range(1, count + 1)

    def work(api):
        return [(entity.name, entity.id) for entity in map(api.get_entity, ids)]

    compiled, plain = entiqa._API(TOKEN, HOST), _API(TOKEN, HOST)
    return (with_session(session, lambda: work(compiled)), with_session(session, lambda: work(plain)),
            lambda ours, theirs: ours == theirs)


def listing(factor, with_params=False):
    count = round(BASE["entities"] * factor)
    session = FakeSession(count, 0)

    def names(api):
        return [(child.name, child.id) for child in api.get_entity_children(1, include_params=False)]

    def params(api):
        return [child.last_saved_params for child in api.get_entity_children(1)]

    work = params if with_params else names
    compiled, plain = entiqa._API(TOKEN, HOST), _API(TOKEN, HOST)
    return (with_session(session, lambda: work(compiled)), with_session(session, lambda: work(plain)),
            lambda ours, theirs: ours == theirs and len(ours) == count)


CASES = {
    "one entity": one_entity,
    "listing": listing,
    "listing with params": lambda factor: listing(factor, with_params=True),
}


def shared_work(factor):
    """What both sides of the listing with params leave to the form module: its _deserialize_params of each
    record, the same function on the same records."""
    records = [record(i, True) for i in range(2, round(BASE["entities"] * factor) + 2)]
    api = entiqa._API(TOKEN, HOST)
    return lambda: [_deserialize_params(item["param_types"], item["properties"], api) for item in records]


# --- The shared part: the listing with params timed again, its shared work as a third side in the same turns.

def shared_rows(factors, repeat):
    """Per factor: the best times of the compiled side, the plain side and the shared work alone, the three
    interleaved (measure.best_times) and the two sides checked equal."""
    rows = []
    for factor in factors:
        compiled, plain, same = CASES["listing with params"](factor)
        assert same(compiled(), plain()), f"listing with params at {factor}x: the two sides differ"
        rows.append((factor, *best_times([compiled, plain, shared_work(factor)], repeat)))
    return rows


def warm_up(name):
    """Both sides of a case once on a small input, so that a fresh process has every class and path in use (its
    code read in) before the baseline of the rise."""
    compiled, plain, _ = CASES[name](1 / 16)
    compiled()
    plain()


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--requests", type=int, default=BASE["requests"])
    parser.add_argument("--entities", type=int, default=BASE["entities"])
    parser.add_argument("--factors", type=float, nargs="+", default=FACTORS)
    parser.add_argument("--repeat", type=int, default=5)
    parser.add_argument("--fresh", nargs=3)
    args = parser.parse_args()
    BASE.update(requests=args.requests, entities=args.entities)
    if args.fresh:
        warm_up(args.fresh[0])
        return serve_fresh(CASES, ["--fresh", *args.fresh])
    print(f"Python {sys.version.split()[0]}; both sides interleaved on one fake session")
    growth(CASES, Path(__file__), args.factors, args.repeat,
           base=f"of {args.requests} requests, {args.entities} listed entities",
           extra=["--requests", str(args.requests), "--entities", str(args.entities)])
    print("\nthe listing with params again, its shared part (the form module's _deserialize_params of the records) "
          "timed in the same turns as both sides and taken out of each:")
    print(f"{'size':>6}{'shared':>11}{'compiled':>11}{'plain':>11}{'ratio':>8}{'whole ratio':>13}")
    for factor, compiled, plain, shared in shared_rows(args.factors, args.repeat):
        print(f"{f'{factor:g}x':>6}{unit(shared):>11}{unit(compiled - shared):>11}{unit(plain - shared):>11}"
              f"{(plain - shared) / (compiled - shared):>7.2f}x{plain / compiled:>12.2f}x")


if __name__ == "__main__":
    main()
