import io

import pytest
from PIL import Image

from tessam import result


class ParamsRecorder:
    """Stands in for the form module's `_serialize_params` and records what it was given."""

    def __init__(self):
        self.given = []

    def __call__(self, params):
        self.given.append(params)
        return {"serialized": dict(params)}


@pytest.fixture
def serialize_params(monkeypatch):
    recorder = ParamsRecorder()
    monkeypatch.setattr(result, "_serialize_params", recorder)
    return recorder


def picture(kind):
    """A small real picture in one of the formats Pillow writes."""
    buffer = io.BytesIO()
    Image.new("RGB", (3, 2), (30, 90, 200)).save(buffer, kind)
    return buffer.getvalue()


@pytest.fixture(scope="session")
def pictures():
    pictures = {kind.lower(): picture(kind) for kind in ("PNG", "JPEG")}
    pictures["svg"] = b'<svg xmlns="http://www.w3.org/2000/svg" width="3" height="2"><rect width="3" height="2"/></svg>'
    return pictures
