import copy
import sys
import types

import pytest
from munch import Munch, munchify

import tessam
from tessam import entiqa
from tessam.core import _Context, _get_requests_headers


@pytest.fixture
def api(platform):
    return entiqa.API()


@pytest.fixture
def job_headers():
    """The headers every REST request of the test job carries."""
    return _get_requests_headers("job-token")


class _FormModule(types.ModuleType):
    """Stands in for the form module's params functions and records how the client calls them."""

    def __init__(self):
        super().__init__("tessam.parametrization")
        self.calls = []
        self._PARAMS_BLACKLIST = {"name", "filename"}

    def _deserialize_params(self, param_types, params, api=None):
        self.calls.append(("_deserialize_params", param_types, params, api))
        return munchify(copy.deepcopy(params))

    def _deserialize_summary(self, summary):
        self.calls.append(("_deserialize_summary", summary))
        return Munch({key: ({"value": item["value"]} if "value" in item else {}) for key, item in summary.items()})

    def _serialize_params(self, params):
        self.calls.append(("_serialize_params", params))
        return {key: {"serialized": value} for key, value in params.items()}

    def calls_of(self, name):
        return [call[1:] for call in self.calls if call[0] == name]


@pytest.fixture
def form_module(monkeypatch):
    module = _FormModule()
    monkeypatch.setitem(sys.modules, "tessam.parametrization", module)
    monkeypatch.setattr(tessam, "parametrization", module, raising=False)
    return module


@pytest.fixture
def without_form_module(monkeypatch):
    """The form module cannot be imported."""
    monkeypatch.setitem(sys.modules, "tessam.parametrization", None)


class _RecordingSession:
    """Passes every call on to the job's session and keeps (verb, positional args, keyword args)."""

    def __init__(self, session):
        self._session = session
        self.calls = []

    def __getattr__(self, verb):
        method = getattr(self._session, verb)

        def call(*args, **kwargs):
            self.calls.append((verb, args, kwargs))
            return method(*args, **kwargs)

        return call


@pytest.fixture
def session_calls(platform, monkeypatch):
    recording = _RecordingSession(_Context.session)
    monkeypatch.setattr(_Context, "session", recording)
    return recording.calls
