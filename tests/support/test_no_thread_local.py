"""No compiled module has a thread-local variable.

The C library allocates a loaded module's thread-local block at its first use in each thread and ends the
process when it cannot, so a thread that first meets one of our modules when memory has run out would abort
instead of raising MemoryError. That holds for the C++ runtime's own per-thread state as well: it stays in the
shared runtime, which the thread readies at its first compiled call, and no module carries a copy of it.
"""
import struct
from pathlib import Path

import tessam

PT_TLS = 7


def segment_types(path):
    """The program header types of a 64-bit little-endian ELF file."""
    data = Path(path).read_bytes()
    assert data[:4] == b"\x7fELF" and data[4] == 2 and data[5] == 1, path
    phoff, = struct.unpack_from("<Q", data, 0x20)
    phentsize, phnum = struct.unpack_from("<HH", data, 0x36)
    return [struct.unpack_from("<I", data, phoff + i * phentsize)[0] for i in range(phnum)]


def test_no_module_has_a_thread_local_segment():
    package = Path(tessam.__path__[0])
    modules = sorted(package.rglob("*.so"))
    assert len(modules) > 20
    with_tls = [str(m.relative_to(package)) for m in modules if PT_TLS in segment_types(m)]
    assert with_tls == []
