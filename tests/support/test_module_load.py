"""A module body that fails leaves no module behind; the next import runs it again."""
import importlib
import sys
import traceback
import warnings

import pytest


def test_failed_load_is_not_registered_and_reruns(monkeypatch):
    original = importlib.import_module("tessam._probe")
    loads = list(sys._tessam_probe_loads)
    monkeypatch.delitem(sys.modules, "tessam._probe")
    monkeypatch.setitem(sys.modules, "munch", None)
    filters = list(warnings.filters)

    with pytest.raises(ModuleNotFoundError, match="munch") as caught:
        importlib.import_module("tessam._probe")
    assert "tessam._probe" not in sys.modules
    assert warnings.filters == filters
    entries = traceback.extract_tb(caught.value.__traceback__)
    assert any(e.filename == "_probe/module.cpp" and e.name == "<module>" for e in entries)
    assert sys._tessam_probe_loads == loads

    monkeypatch.undo()
    del sys.modules["tessam._probe"]
    reloaded = importlib.import_module("tessam._probe")
    assert sys._tessam_probe_loads == loads + ["tessam._probe"]
    assert reloaded.Rectangle(1, 2).area == 2.0
    assert reloaded is not original


def test_missing_name_of_an_import():
    from tessam import _probe

    assert _probe.UserError.__module__ == "tessam.errors"  # a relative import of the package
    assert _probe.Munch.__module__ == "munch"
