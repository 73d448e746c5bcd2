"""The support library's float text against float.__repr__, through the JSON writer: every double as repr writes it."""
import math
import random
import struct

import pytest

from tests.fuzz import cases

probe = pytest.importorskip("tessam._probe")

COMPACT = {"separators": (",", ":")}
BATCH = 10_000


def assert_written_as_repr(values):
    if probe.write_json(values, COMPACT) != "[" + ",".join(map(float.__repr__, values)) + "]":
        wrong = [(x.hex(), repr(x), probe.write_json([x], COMPACT)) for x in values
                 if probe.write_json([x], COMPACT) != f"[{x!r}]"]
        pytest.fail(f"not as repr writes them (of {len(wrong)}): {wrong[:5]}")


def around(x):
    return [math.nextafter(x, 0.0), x, math.nextafter(x, math.inf)]


def test_edge_values():
    largest = 1.7976931348623157e308
    values = [0.0, 5e-324, 1e-323, 1.5e-323, 2.0**-1022, largest, 1e23, 9007199254740993.0, 2.0**53 + 2,
              2.0**63, 2.0**64, 0.1, 0.3, 1 / 3, 2 / 3, 1e16, 9999999999999998.0, 1e-4, 1e-5, 123.0, 1e15, 1e21,
              1e22, 1.5e300, 123456789012345680.0, 2.0**49 + 0.25, 2.0**49 + 0.75, 2.0**51 + 0.5]
    values += [x for e in range(-1074, 1024) for x in around(2.0**e)]             # every power of two
    values += [x for e in range(-323, 309) for x in around(float(f"1e{e}"))]      # every power of ten
    values += [float(n) for n in range(1, 2000)] + [float(2**53 - n) for n in range(100)]
    values = [x for x in values if x <= largest]
    assert_written_as_repr(values + [-x for x in values])


def test_random_bit_patterns():
    rng = random.Random(20261218)
    for _ in range(cases(30)):
        values = [x for x in struct.unpack(f"<{BATCH}d", rng.randbytes(8 * BATCH)) if math.isfinite(x)]
        assert_written_as_repr(values)


def test_random_short_decimals():
    rng = random.Random(1218)
    for _ in range(cases(20)):
        values = [float(f"{rng.randrange(1, 10 ** rng.randint(1, 17))}e{rng.randint(-340, 308)}")
                  for _ in range(BATCH)]
        assert_written_as_repr([x for x in values if math.isfinite(x)])
