"""Case counts of the seeded fuzz tests: TESSAM_FUZZ_SCALE multiplies them for a longer run by hand."""
import os

SCALE = int(os.environ.get("TESSAM_FUZZ_SCALE", "1"))


def cases(count):
    return count * SCALE
