"""Out of memory, compiled code raises MemoryError or does without: it never ends the process."""
import textwrap

import pytest

from tests.out_of_memory import limited, run_out_of_memory
from tests.support import probe

probe()

# The probe's C functions that take every block the allocator has left (of at least `smallest` bytes) and give them
# back, under a limit that keeps that quick.
SETUP = """
    import ctypes
    from tessam import _probe

    _memory = ctypes.CDLL(_probe.__file__)
    _memory.tessam_probe_take_all_memory.argtypes = [ctypes.c_size_t]
    _memory.tessam_probe_take_all_memory.restype = ctypes.c_void_p
    _memory.tessam_probe_give_back.argtypes = [ctypes.c_void_p]
    give_back = _memory.tessam_probe_give_back
    limit_memory(32)


    def exhaust(smallest=0):
        return _memory.tessam_probe_take_all_memory(smallest)
"""

# Each case runs out of memory right before one thing and prints what came of it.
CASES = {
    # A thread's first call of compiled code finds what the thread needs made, or MemoryError.
    "first call in a thread": ("""
        import threading
        f = _probe.make_empty_function("f", "(a)")

        def first_call():
            taken = exhaust()
            try:
                f(1)
                outcome = "called"
            except MemoryError:
                outcome = "MemoryError"
            give_back(taken)
            print(outcome)

        thread = threading.Thread(target=first_call)
        thread.start()
        thread.join()
    """, "MemoryError"),
    # Binding twenty keywords allocates (the call written out in full, as an app writes it).
    "binding": ("""
        names = [f"a{i}" for i in range(20)]
        f = _probe.make_empty_function("f", f"(*, {', '.join(names)})")
        call = eval(f"lambda: f({', '.join(name + '=0' for name in names)})", {"f": f})
        taken = exhaust()
        try:
            call()
            outcome = "called"
        except MemoryError:
            outcome = "MemoryError"
        give_back(taken)
        print(outcome)
    """, "MemoryError"),
    # expat runs out (of room for a long token) while small blocks are still there for the words of an error: the
    # error is MemoryError, not the document's.
    "expat": ("""
        taken = [None]

        class Stream:
            pieces = [b'"/>', b'<a b="' + b"x" * 200_000]

            def read(self, size):
                if len(self.pieces) == 2:
                    taken[0] = exhaust(4096)
                return self.pieces.pop() if self.pieces else b""

        try:
            _probe.first_element(Stream(), "absent")
            outcome = "read"
        except MemoryError:
            outcome = "MemoryError"
        give_back(taken[0])
        print(outcome)
    """, "MemoryError"),
    # A captured element tree is taken apart without allocating.
    "element tree taken apart": ("""
        taken = [None]
        _probe.take_apart_after(lambda: taken.__setitem__(0, exhaust()))
        give_back(taken[0])
        print("taken apart")
    """, "taken apart"),
}


@limited
@pytest.mark.parametrize("case", CASES)
def test_out_of_memory_is_a_memory_error_and_the_process_lives(case):
    code, outcome = CASES[case]
    done = run_out_of_memory(textwrap.dedent(SETUP) + textwrap.dedent(code))
    assert (done.returncode, done.stdout, done.stderr) == (0, outcome + "\n", "")
