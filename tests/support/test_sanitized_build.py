"""On the sanitizer build (`.ci/sanitizers`): the modules that the tests load are the instrumented ones, not the
release build of the environment that a wrong path would give them."""
import importlib
import pathlib

import pytest

from tests.sanitizers import SANITIZED

pytestmark = pytest.mark.skipif(not SANITIZED, reason="a check of the sanitizer build (.ci/sanitizers) only")

SOURCES = pathlib.Path(__file__).resolve().parents[2] / "src" / "tessam"

# The probe and every module with a fast path: the ones whose tests the sanitizer build runs.
MODULES = ["tessam._probe"] + sorted({"tessam." + ".".join(path.parent.relative_to(SOURCES).parts)
                                      for path in SOURCES.glob("**/*_fast_path.cpp")})


def test_every_module_with_a_fast_path_is_checked():
    assert {"tessam.views", "tessam.external.framix.object"} <= set(MODULES)


@pytest.mark.parametrize("name", MODULES)
def test_the_module_loaded_is_instrumented(name):
    path = pathlib.Path(importlib.import_module(name).__file__)
    # An instrumented object file registers itself with ASan at load: the module names the runtime's entry.
    assert b"__asan_init" in path.read_bytes(), path
