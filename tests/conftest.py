import pytest

from local_platform import Platform
from local_platform.storage import Storage


@pytest.fixture
def platform():
    """A local platform, with the running job's context pointed at it."""
    from tessam.core import _Context

    saved = (_Context.job_token, _Context.api_endpoint)
    with Platform() as server:
        _Context.job_token = "job-token"
        _Context.api_endpoint = server.base_url
        # The REST client keeps the memo object it found at load: clear it in place.
        _Context.api_local_cache.clear()
        try:
            yield server
        finally:
            _Context.job_token, _Context.api_endpoint = saved
            _Context.api_local_cache.clear()


@pytest.fixture
def storage(platform):
    """The platform's temporary file storage, on the local platform."""
    store = Storage(platform)
    yield store
    assert platform.errors == []


@pytest.fixture
def workers(platform):
    """The platform's job interface, with a stand-in worker per queue (see local_platform/workers.py)."""
    from local_platform.workers import Workers

    yield Workers(platform)
    assert platform.errors == []
