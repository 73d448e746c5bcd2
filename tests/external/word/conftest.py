import pytest


@pytest.fixture
def service(platform, storage):
    """The Word template-filling service on the local platform."""
    from local_platform.word_templates import WordTemplates

    return WordTemplates(platform, storage)
