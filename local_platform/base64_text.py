"""Base64 text from outside as the platform and the plain readers decode it, by the SDK's own rule.

ASCII whitespace (space, tab, line feed, carriage return, vertical tab, form feed) is skipped, since base64 text is
often wrapped in lines; every other character outside the standard alphabet (one outside ASCII too), and a wrong
padding, is the interpreter's decoder's binascii.Error (`base64.b64decode(..., validate=True)`), never skipped.
"""
import base64

SPACES = " \t\n\r\v\f"
_FROM_TEXT = str.maketrans("", "", SPACES)
_FROM_BYTES = SPACES.encode()


def without_spaces(value):
    """The value without its ASCII whitespace; itself when it has none, or is no text nor bytes.

    A text with a character outside ASCII comes as its UTF-8 bytes: such a character is one outside the alphabet
    like any other, which the decoder refuses with its binascii.Error (a str would be its plain ValueError).
    """
    if isinstance(value, str) and not value.isascii():
        value = value.encode("utf-8", "surrogatepass")
    if isinstance(value, str):
        return value.translate(_FROM_TEXT) if any(space in value for space in SPACES) else value
    if isinstance(value, (bytes, bytearray)):
        return bytes(value).translate(None, _FROM_BYTES) if any(space in value for space in _FROM_BYTES) else value
    return value


def decode(value) -> bytes:
    """The bytes of a base64 text (str or bytes) by the rule above."""
    return base64.b64decode(without_spaces(value), validate=True)
