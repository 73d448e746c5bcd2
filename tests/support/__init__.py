"""Tests of the support library, through its test probe `tessam._probe`."""
import importlib
import os

import pytest


def probe():
    """The probe module: built only by a test build (--config-settings=cmake.define.TESSAM_PROBE=ON).

    Without it the support tests are skipped, unless TESSAM_PROBE=required (as
    in CI), where a missing probe is an error.
    """
    try:
        return importlib.import_module("tessam._probe")
    except ModuleNotFoundError as missing:
        if missing.name != "tessam._probe" or os.environ.get("TESSAM_PROBE") == "required":
            raise
        pytest.skip("the support probe is not built (--config-settings=cmake.define.TESSAM_PROBE=ON)", allow_module_level=True)
