import io

import pytest
from PIL import Image


def picture(kind):
    """A small real picture in one of the formats Pillow writes."""
    buffer = io.BytesIO()
    Image.new("RGB", (3, 2), (200, 30, 30)).save(buffer, kind)
    return buffer.getvalue()


@pytest.fixture(scope="session")
def pictures():
    return {kind.lower(): picture(kind) for kind in ("PNG", "JPEG", "GIF", "WEBP")}
