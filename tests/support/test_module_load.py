"""A module body that fails leaves no module behind; the next import runs it again."""
import importlib
import sys
import traceback
import warnings

import pytest

from tests.support import probe

probe()


def loads(records):
    return [r.getMessage() for r in records if r.name == "tessam._probe" and r.getMessage().startswith("loaded")]


def test_failed_load_is_not_registered_and_reruns(monkeypatch, caplog):
    caplog.set_level("DEBUG", logger="tessam._probe")
    original = importlib.import_module("tessam._probe")
    monkeypatch.delitem(sys.modules, "tessam._probe")
    monkeypatch.setitem(sys.modules, "munch", None)
    filters = list(warnings.filters)

    with pytest.raises(ModuleNotFoundError, match="munch") as caught:
        importlib.import_module("tessam._probe")
    assert "tessam._probe" not in sys.modules
    assert warnings.filters == filters
    entries = traceback.extract_tb(caught.value.__traceback__)
    assert any(e.filename == "tests/support/_probe/module.cpp" and e.name == "<module>" for e in entries)
    assert loads(caplog.records) == []  # the body stopped at the failing statement

    monkeypatch.undo()
    del sys.modules["tessam._probe"]
    reloaded = importlib.import_module("tessam._probe")
    assert loads(caplog.records) == ["loaded tessam._probe"]
    assert reloaded.Rectangle(1, 2).area == 2.0
    assert reloaded is not original


def test_missing_name_of_an_import():
    from tessam import _probe

    assert _probe.UserError.__module__ == "tessam.errors"  # a relative import of the package
    assert _probe.Munch.__module__ == "munch"
