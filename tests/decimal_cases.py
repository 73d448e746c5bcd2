"""Numbers as the result files write them, for every reader that takes a number in its plain decimal form itself:
each gives what float() gives (or what pandas' conversion gives, for the pile tables), and leaves every other text
to the interpreter's own conversion and its errors."""
import math

from tests.fuzz import cases

# Plain decimals: the edges of the doubles, rounding, signs, and long digit strings.
PLAIN = [
    "0", "-0", "+0", "-00", "007", "-0.0", "-0e5", "1.5", "-1.5", "+1.5", ".5", "-.5", "5.", "+5.", "0.1", "1e5",
    "1E5", "1e+5", "1e-5", "-1e-5", "1.e3", ".1e-3", "00000000000000000000000000001e-5",
    "9007199254740993", "-9007199254740993", "9007199254740993.0", "9223372036854775807", "9223372036854775808",
    "-9223372036854775809", "18446744073709551616", "123456789012345678901234567890",
    "-123456789012345678901234567890.5",
    # the largest double, the first text beyond it, far beyond
    "1.7976931348623157e308", "1.7976931348623158e308", "1.7976931348623159e308", "1e400", "-1e400",
    "1e+99999999999999999999",
    # the smallest normal double, subnormals, the halfway point below the smallest subnormal, far below
    "2.2250738585072011e-308", "2.2250738585072012e-308", "1e-310", "4.9e-324", "2.4703282292062328e-324",
    "2.4703282292062327e-324", "1e-400", "-1e-400", "1e-99999999999999999999", "0e999999999999999999999",
    # exactly halfway between two doubles, and a digit either side of it
    "0.1000000000000000055511151231257827021181583404541015625",
    "0.1000000000000000055511151231257827021181583404541015624",
    "0.1000000000000000055511151231257827021181583404541015626",
    "9007199254740993." + "0" * 790 + "1", "-9007199254740993." + "0" * 790,
    # long mantissas whose exponent brings them back among the doubles
    "0." + "0" * 400 + "1e400", "1" + "0" * 400 + "e-400", "1" * 70 + "e-60",
    # beyond the doubles without an exponent
    "1" + "0" * 400, "-0." + "0" * 400 + "1", "0." + "0" * 400 + "1",
    # digits after a "+" that pandas rounds otherwise than float()
    "+4737.5973529297820858", "+6.94362200628096421740e21", "+8779919514303132662938379216750",
]

# Texts in no plain decimal form: float() takes some of them, refuses the others.
OTHER = [
    "", "-", "+", ".", "-.", "e5", "1e", "1e+", "1.5.", "1..5", "--1", "+-1", "1e5.5", "1.5e-", "1d5", "1,5",
    "0x10", "1_0", "1_000.5", "inf", "-inf", "+Infinity", "iNf", "nan", "-nan", "NaN", "in f", "nan(1)",
    "\u0661", "1\u0662", "\uff11.5", "\u0661.\u0665",
]

# White space around a number: float() strips some of it (0x1C to 0x1F it keeps).
SPACED = [" 1.5", "1.5 ", "\t-2.5e3\n", "\u00a01.5", "1.5\u2003", "\x1f1.5", "1.5\x1c", "\x851", " 1_0 "]

TEXTS = PLAIN + OTHER + SPACED


def single_field(text):
    """Whether a text stands as one field of a line: what str.split() keeps whole."""
    return text.split() == [text] and not any(mark in text for mark in "\"'")


def random_plain(rng):
    """A plain decimal with random digits, point, exponent and sign."""
    digits = "".join(rng.choice("0123456789") for _ in range(rng.randint(1, 40)))
    point = rng.randint(0, len(digits))
    mantissa = digits[:point] + rng.choice([".", ""]) + digits[point:]
    exponent = f"{rng.choice('eE')}{rng.choice(['', '-', '+'])}{rng.randint(0, 400)}" if rng.random() < 0.6 else ""
    return rng.choice(["", "", "-", "+"]) + mantissa + exponent


def random_plain_texts(rng, count=200):
    return [random_plain(rng) for _ in range(cases(count))]


def float_or_error(text):
    try:
        return float(text)
    except ValueError:
        return ValueError


def same(left, right):
    """Equal in value and type, a float's sign included (of zero and of not-a-number)."""
    if isinstance(left, float) and isinstance(right, float):
        if math.isnan(left) or math.isnan(right):
            return math.isnan(left) and math.isnan(right) and math.copysign(1, left) == math.copysign(1, right)
        return left == right and math.copysign(1, left) == math.copysign(1, right)
    return type(left) is type(right) and left == right
