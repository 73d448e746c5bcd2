"""The dotted-path rules of the form module's params, written plainly."""
from tessam.errors import _ParamNotFoundError


def plain_get(params, key):
    """_get_key_recursive's rule: the nested value, else the flat key, else _ParamNotFoundError."""
    value = params
    try:
        for part in key.split("."):
            value = value[part]
        return value
    except KeyError:
        if key in params:
            return params[key]
        raise _ParamNotFoundError(key) from None


def plain_set(params, key, value):
    """_set_key_recursive's rule: the nested place, else the flat key where it is there."""
    parts = key.split(".")
    try:
        target = params
        for part in parts[:-1]:
            target = target[part]
        target[parts[-1]] = value
    except KeyError:
        if key in params:
            params[key] = value
