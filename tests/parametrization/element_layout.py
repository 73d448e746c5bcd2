"""What the editor receives from a form element, compared with its key order: dict equality alone ignores it."""
import logging

ENTITY = dict(entity_id=7, entity_name="Project")


def layout(value):
    """The value with every mapping turned into its (key, value) pairs in order, at every level."""
    if isinstance(value, dict):
        return [(key, layout(item)) for key, item in value.items()]
    if isinstance(value, list):
        return [layout(item) for item in value]
    return value


def assert_layout(actual, expected):
    assert layout(actual) == layout(expected)


def state(parametrization, callback_exceptions=(), constraint_violations=()):
    """A per-request state as the editor receives it."""
    return {"parametrization": parametrization, "callback_exceptions": list(callback_exceptions),
            "constraint_violations": list(constraint_violations)}


def logged(caplog):
    """The error entries the form module wrote, each with the exception it carries."""
    return [(r.levelno, r.getMessage(), r.exc_info[1]) for r in caplog.records
            if r.name == "tessam.parametrization" and r.levelno == logging.ERROR]
