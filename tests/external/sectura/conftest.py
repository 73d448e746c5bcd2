import pytest


@pytest.fixture
def templates(platform):
    """The section-check program's template-filling service on the local platform."""
    from local_platform.section_templates import SectionTemplates

    return SectionTemplates(platform)
