"""Seeded fuzzing of the image results: any picture, in any wrapper, to any result class, is serialised or
refused with a TypeError (set TESSAM_FUZZ_SCALE for a longer run by hand)."""
import base64
import io
import random

import pytest

from tessam.core import File
from tessam.views import (DataGroup, ImageAndDataResult, ImageResult, JPGAndDataResult, JPGResult,
                          PNGAndDataResult, PNGResult, SVGAndDataResult, SVGResult)
from tests.fuzz import cases

SVG = '<svg xmlns="http://www.w3.org/2000/svg"/>'
# The result classes with the image type they expect and the stream they convert at construction.
CLASSES = [(ImageResult, None, None), (ImageAndDataResult, None, None), (PNGResult, "png", io.BytesIO),
           (PNGAndDataResult, "png", io.BytesIO), (JPGResult, "jpeg", io.BytesIO),
           (JPGAndDataResult, "jpeg", io.BytesIO), (SVGResult, "svg", io.StringIO),
           (SVGAndDataResult, "svg", io.StringIO)]


def content(rng, pictures):
    pick = rng.randrange(6)
    if pick == 0:
        return rng.choice(list(pictures.values()))
    if pick == 1:  # a picture cut short or with trailing noise
        data = rng.choice(list(pictures.values()))
        return data[:rng.randrange(len(data))] + rng.randbytes(rng.randrange(4))
    if pick == 2:
        return "".join(rng.choice(["<!---->", "<!--", "-->", "<?xml ?>", " ", "x", "<", SVG, "<!DOCTYPE svg"])
                       for _ in range(rng.randrange(8)))
    if pick == 3:
        return rng.randbytes(rng.randrange(40))
    if pick == 4:
        return SVG
    return rng.choice([None, 0, 1.5, [], {}, object()])


def wrapped(rng, value):
    if isinstance(value, (bytes, str)):
        return rng.choice([lambda v: v, File.from_data,
                           lambda v: io.BytesIO(v) if isinstance(v, bytes) else io.StringIO(v)])(value)
    return value


def test_image_results_fuzz(pictures, recwarn):
    rng = random.Random(1414)
    for _ in range(cases(6000)):
        cls, expected, converted = rng.choice(CLASSES)
        image = wrapped(rng, content(rng, pictures))
        result = cls(image, DataGroup()) if "AndData" in cls.__name__ else cls(image)
        is_file = isinstance(image, File) or (converted and isinstance(image, converted)) or (
            expected is None and isinstance(image, (io.BytesIO, io.StringIO)))
        try:
            part = result._serialize()["image"]
        except TypeError as error:
            text = str(error)
            if not is_file:
                assert text.startswith("The image must be given as ")
            else:
                assert text.startswith(("Could not determine", "Image type", "Expected image of type"))
            continue
        assert is_file and part["type"] in ("svg", "jpeg", "png", "gif")
        assert expected in (None, part["type"])
        data = image.getvalue() if isinstance(image, (io.BytesIO, io.StringIO)) else image.getvalue_binary()
        assert base64.b64decode(part["data"]) == (data.encode() if isinstance(data, str) else data)
