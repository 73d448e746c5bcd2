"""Case counts of the seeded fuzz tests: TESSAM_FUZZ_SCALE multiplies them for a longer run by hand."""
import os

SCALE = int(os.environ.get("TESSAM_FUZZ_SCALE", "1"))


def cases(count):
    return count * SCALE


def mutated(rng, seed, pieces, *, edits=3, longest_cut=10, overwrite=0.35, cut=0.25):
    """The seed with 1 to `edits` random edits: a byte overwritten, a run of bytes cut, or one of `pieces` put in."""
    data = bytearray(seed)
    for _ in range(rng.randint(1, edits)):
        at = rng.randrange(len(data)) if data else 0
        choice = rng.random()
        if choice < overwrite and data:
            data[at] = rng.randrange(256)
        elif choice < overwrite + cut:
            del data[at:at + rng.randint(1, longest_cut)]
        else:
            data[at:at] = rng.choice(pieces)
    return bytes(data)
