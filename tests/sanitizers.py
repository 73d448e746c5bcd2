"""The sanitizer build of CI (`.ci/sanitizers`, which sets TESSAM_SANITIZED=1), and the tests that cannot run on it."""
import os

import pytest

SANITIZED = os.environ.get("TESSAM_SANITIZED") == "1"


def not_under_sanitizers(reason):
    """Skip the test on the sanitizer build, for `reason`."""
    return pytest.mark.skipif(SANITIZED, reason=f"not under the sanitizers: {reason}")


# A bound on time or on its growth holds for the release build: the sanitizers' checks and allocator change what
# each step costs (an allocation most of all), so a ratio or a limit measured on them says nothing of the code.
timed = not_under_sanitizers("it measures time, and the instrumented build's costs are not the ones its bound is for")
