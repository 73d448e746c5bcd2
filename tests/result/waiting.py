"""Tests that wait on the form module's conversion of params for storage."""
import pytest

from tessam import parametrization


def _form_module_serializes():
    try:
        parametrization._serialize_params({})
    except NotImplementedError:
        return False
    return True


needs_params_conversion = pytest.mark.skipif(not _form_module_serializes(),
                                             reason="the form module's _serialize_params is not available yet")
