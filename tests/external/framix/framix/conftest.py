import pytest


@pytest.fixture
def templates(platform):
    """The structural program's template-filling service on the local platform."""
    from local_platform.frame_templates import FrameTemplates

    return FrameTemplates(platform)
