import pytest


@pytest.fixture
def templates(platform):
    """The structural program's template-filling service on the local platform."""
    from tests.platform.frame_templates import FrameTemplates

    return FrameTemplates(platform)
