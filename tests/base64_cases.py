"""Base64 texts from outside, as every reader of them must take them: the bytes of DATA in wrapped lines are read;
a stray character outside the alphabet or a wrong padding is the decoder's error, never skipped."""
import base64
import binascii

import pytest

from local_platform import base64_text

DATA = bytes(range(256)) * 2
TEXT = base64.b64encode(DATA).decode()  # 684 characters, "=" padded


def wrapped(text, end="\n", width=76):
    return "".join(text[at:at + width] + end for at in range(0, len(text), width))


def spaced(text):
    half = len(text) // 2
    return " \t" + text[:half] + "\v\f" + text[half:] + "\n\n"


# Ways to spread a base64 text with whitespace: `spread(text)` must read as the text does.
READ = pytest.mark.parametrize("spread", [wrapped, lambda text: wrapped(text, "\r\n"), spaced],
                               ids=["lines", "CRLF lines", "other ASCII whitespace"])

REFUSED = pytest.mark.parametrize("text", [
    *(TEXT[:300] + stray + TEXT[300:] for stray in ["*", "-", "_", "\u00e9", "\u00a0", "\x1c", "\x00"]),
    TEXT[:-1], TEXT.rstrip("="), TEXT + "=", "YQ==YWJj", wrapped(TEXT)[:-3] + "\n",
    wrapped(TEXT[:300] + "\u00e9" + TEXT[300:]), "\u20ac", "YWJj\u00e9",
], ids=["star", "minus", "underscore", "letter outside ASCII", "no-break space", "file separator", "NUL",
        "short padding", "no padding", "excess padding", "data after padding", "wrapped, short padding",
        "wrapped, letter outside ASCII", "only a sign outside ASCII", "letter outside ASCII last"])


def decoder_error(text):
    """What the interpreter's strict decoder raises for the text once its ASCII whitespace is gone: binascii.Error,
    also for a character outside ASCII."""
    try:
        base64_text.decode(text)
    except binascii.Error as error:
        return error
    raise AssertionError(f"{text!r} decodes")


def same_error(raised, text):
    expected = decoder_error(text)
    assert (type(raised), str(raised)) == (binascii.Error, str(expected))
