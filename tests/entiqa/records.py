"""Entity records and pages as the platform answers them."""


def entity_record(id_, name=None, *, type_name="Bridge", type_id=3, **members):
    record = {"entity_type_name": type_name, "entity_type": type_id, "name": name or f"entity {id_}", "id": id_}
    record.update(members)
    return record


def page(count, records):
    return {"count": count, "results": list(records)}


def query_of(request):
    """The query parameters of a recorded request, as a plain mapping (single-valued keys)."""
    return dict(request.query)


def answering_params(record):
    """A route handler that answers `record`, with its params only when the request asks for them."""
    from local_platform import Reply

    def handler(request):
        answer = dict(record)
        if dict(request.query).get("properties") != "true":
            answer.pop("properties", None)
            answer.pop("param_types", None)
        return Reply(json=answer)

    return handler


def paging(records, count=None):
    """A route handler that answers the page of `records` that the request's limit and offset ask for."""
    from local_platform import Reply

    def handler(request):
        query = dict(request.query)
        offset, limit = int(query.get("offset", 0)), int(query.get("limit", len(records)))
        return Reply(json=page(len(records) if count is None else count, records[offset : offset + limit]))

    return handler
