"""Running out of memory on purpose, in a child process whose address space is limited (RLIMIT_AS) to what it holds
and a little more: the child either lives on after a MemoryError or dies, and the parent sees which."""
import subprocess
import sys
import textwrap

import pytest

from tests.sanitizers import not_under_sanitizers

# The address sanitizer reserves terabytes of address space up front: no limit leaves it room to start.
limited = not_under_sanitizers("the address sanitizer reserves far more address space than any limit leaves")

# What the child's code may call: `limit_memory(mib)` lets the process map `mib` MiB more than it has mapped now (and
# exits with 77, the test skipped, where no limit can be set); `unlimit_memory()` lifts the limit.
PRELUDE = '''
import resource, sys


def limit_memory(mib):
    try:
        with open("/proc/self/status") as status:
            mapped = next(int(line.split()[1]) << 10 for line in status if line.startswith("VmSize:"))
        resource.setrlimit(resource.RLIMIT_AS, (mapped + (mib << 20), resource.RLIM_INFINITY))
    except (AttributeError, OSError, StopIteration, ValueError):
        sys.exit(77)


def unlimit_memory():
    resource.setrlimit(resource.RLIMIT_AS, (resource.RLIM_INFINITY, resource.RLIM_INFINITY))
'''


def run_out_of_memory(code, timeout=120):
    """Runs `code` after the prelude in a new interpreter; skips the test where the address space cannot be
    limited."""
    done = subprocess.run([sys.executable, "-c", PRELUDE + textwrap.dedent(code)], capture_output=True, text=True,
                          timeout=timeout)
    if done.returncode == 77:
        pytest.skip("the address space cannot be limited here")
    return done
