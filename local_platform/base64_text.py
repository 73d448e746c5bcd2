"""Base64 text from outside as the platform and the plain readers decode it, by the SDK's own rule.

ASCII whitespace (space, tab, line feed, carriage return, vertical tab, form feed) is skipped, since base64 text is
often wrapped in lines; every other character outside the standard alphabet, and a wrong padding, is the
interpreter's decoder's error (`base64.b64decode(..., validate=True)`), never skipped.
"""
import base64

SPACES = " \t\n\r\v\f"
_FROM_TEXT = str.maketrans("", "", SPACES)
_FROM_BYTES = SPACES.encode()


def without_spaces(value):
    """The value without its ASCII whitespace; itself when it has none, or is no text nor bytes."""
    if isinstance(value, str):
        return value.translate(_FROM_TEXT) if any(space in value for space in SPACES) else value
    if isinstance(value, (bytes, bytearray)):
        return bytes(value).translate(None, _FROM_BYTES) if any(space in value for space in _FROM_BYTES) else value
    return value


def decode(value) -> bytes:
    """The bytes of a base64 text (str or bytes) by the rule above."""
    return base64.b64decode(without_spaces(value), validate=True)
