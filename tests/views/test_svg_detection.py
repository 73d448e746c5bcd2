"""SVG detection by the start of the text: what the anchored pattern accepts, at once on hostile input."""
import io
import random
import re
import time

import pytest

from tessam._vendor import filetype
from tessam.views import ImageResult

# What detection accepted when it matched this pattern; the scan must agree with it on every input.
PATTERN = re.compile(r"(?:<\?xml\b[^>]*>[^<]*)?(?:<!--.*?-->[^<]*)*(?:<svg|<!DOCTYPE svg)\b", re.DOTALL)


def detected(data):
    """The type detection gives the bytes, or None where it cannot tell."""
    try:
        return ImageResult(io.BytesIO(data))._serialize()["image"]["type"]
    except TypeError as error:
        unsupported = re.fullmatch(r"Image type '([^']+)' is not one of the supported types .*", str(error))
        if unsupported:
            return unsupported[1]
        assert str(error) == "Could not determine the image type."
        return None


def expected(data):
    if filetype.guess(data) is not None:
        return filetype.guess(data).mime.split("/")[1]
    return "svg" if PATTERN.match(data.decode("latin1")) else None


MEGABYTE = 1 << 20


@pytest.mark.parametrize("data, kind", [
    (b"<!---->" * (MEGABYTE // 7) + b"x", None),  # doubled the time per comment when it backtracked
    (b"<!---->" * (MEGABYTE // 7) + b"<svg>", "svg"),
    (b"<?xml?>" + b"<!-- -->" * (MEGABYTE // 8) + b"<svgs", None),
    (b"<!--" + b"-->" * (MEGABYTE // 3) + b"<svg", "svg"),
    (b"<!--" * (MEGABYTE // 4), None),
    (b"<!-- --> <a>" * (MEGABYTE // 12) + b"<svg/>", None),  # a tag that is no comment ends the run
    (b"<!--" + b"<a> --> " * (MEGABYTE // 8) + b"<svg/>", "svg"),  # one long comment over many tags
], ids=["comments then text", "comments then svg", "declaration, comments, wrong root", "one comment, many ends",
        "comments never closed", "comments and tags", "one comment over tags"])
def test_hostile_input_is_answered_at_once(data, kind):
    started = time.perf_counter()
    assert detected(data) == kind
    assert time.perf_counter() - started < 5  # seconds, for a slow machine; milliseconds here


WORDS = [bytes([c]) for c in range(256)]


def test_the_root_ends_where_python_sees_a_word_end():
    for after in WORDS:
        for start in (b"<svg", b"<!DOCTYPE svg", b"<?xml version='1.0'?>\n<!-- c --><svg"):
            assert detected(start + after) == expected(start + after), (start, after)


REAL = [
    b'<svg xmlns="http://www.w3.org/2000/svg"/>',
    b'<?xml version="1.0" encoding="UTF-8" standalone="no"?>\n<!-- Created by hand -->\n'
    b'<!DOCTYPE svg PUBLIC "-//W3C//DTD SVG 1.1//EN" "http://www.w3.org/Graphics/SVG/1.1/DTD/svg11.dtd">\n<svg>',
    b"<?xml version='1.0'?>\r\n<svg\r\n width='2'>",
    b"<!-- a --><!-- b -->\n\n<svg>", b"<!-- <svg> --><svg>", b"<!-- --><!DOCTYPE svg>", b"<!-- -- --><svg>",
    b"<?xml?><!-- x -->tail<svg>", b"<?xmlx?><svg>", b"<?xml <svg>", b"<!-- -> <svg>", b"<!--><svg>",
    b"<!---><svg>", b"<!----><svg>", b"<?xml?>x<svg>", b"<?xml", b"<svg", b"<svg:svg>", b"<svg-x>",
]
TOKENS = [b"<", b">", b"-", b"!", b"?", b"<!--", b"-->", b"<svg", b"<!DOCTYPE svg", b"<?xml", b" ", b"x",
          b"\xe9", b"_", b"\n", b"<svgx"]


def test_same_answers_as_the_pattern():
    rng = random.Random(26)
    cases = list(REAL)
    for _ in range(3000):
        # Few comment openings, so that the backtracking reference stays quick.
        tokens = [rng.choice(TOKENS) for _ in range(rng.randint(0, 14))]
        cases.append(b"".join(tokens))
    for _ in range(500):
        cases.append(bytes(rng.randrange(256) for _ in range(rng.randint(0, 40))))
    for data in cases:
        assert detected(data) == expected(data), data
