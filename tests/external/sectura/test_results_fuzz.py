"""Seeded mutations of a result file: each reader gives a result or the error its rules name, as the plain rules do."""
import io
import random
import xml.etree.ElementTree as ET
from xml.parsers.expat import errors

from tessam.errors import ParsingError
from tessam.external.sectura import sectura

from testkit.reference import sectura_results as plain_reader
from testkit.samples.sectura_result_files import check, document, extreme, full_extreme, section
from tests.external.sectura.test_results import FATIGUE, at, shear_base
from tests.fuzz import cases

RULE_ERRORS = (AttributeError, TypeError, ValueError, NotImplementedError)
UNKNOWN_ENCODING = errors.codes[errors.XML_ERROR_UNKNOWN_ENCODING]
SEED = document(
    section(1, full_extreme(1), extreme(check("Fatigue", FATIGUE, at({"N": "100", "Qy": "1", "Mz": ""})))),
    section(2, full_extreme(2), extreme(check("Shear", shear_base()))),
    section(3),
)
LINES = SEED.split("\n")
VALUES = ["", " ", "nan", "NaN", "x", "1e999", "-0", "007", " 1 ", "1_0", "inf", "-nan", "1.0", "100.0"]
TAGS = ["Shear", "Torsion", "Capacity", "CrackWidthShort", "CrackWidthLong", "StressLimitationShort",
        "StressLimitationLong", "Check_7_2_2_Concrete_fck", "DecisionMethod", "InternalForceMin", "Fatigue",
        "SectionConcreteCheckResult", "ExtremeResults", "CheckResults", "ConcreteCheckResultBase", "Check"]
TOKENS = ["<", ">", "&", "&amp;", "<!ENTITY x 'y'>", "<!DOCTYPE a>", "</SecturaResults>", "]]>", "<!-- c -->",
          "<SectionConcreteCheckResult>", "</ConcreteCheckResultBase>", "<Fu><N>1</N></Fu>", "\u00e9"]


def mutate(rng):
    lines = list(LINES)
    for _ in range(rng.randint(1, 4)):
        if not lines:
            break
        at_line = rng.randrange(len(lines))
        line, choice = lines[at_line], rng.random()
        head, _, rest = line.partition(">")
        if choice < 0.3 and "</" in rest:
            lines[at_line] = head + ">" + rng.choice(VALUES) + "</" + rest.split("</", 1)[1]
        elif choice < 0.6 and (rest.endswith(">") and "</" in rest or line.endswith("/>")):
            # a whole element: dropped or written twice
            if choice < 0.45:
                del lines[at_line]
            else:
                lines.insert(at_line, line)
        elif choice < 0.75:
            words = [t for t in TAGS if t in line]
            if words:
                lines[at_line] = line.replace(rng.choice(words), rng.choice(TAGS))
        elif choice < 0.85:
            cut = rng.randrange(len(line) + 1)
            lines[at_line] = line[:cut] + rng.choice(TOKENS) + line[cut:]
        elif choice > 0.97:
            lines = lines[:at_line]
    text = "\n".join(lines)
    data = bytearray(text.encode("utf-16" if rng.random() < 0.7 else "utf-8"))
    if rng.random() < 0.1 and data:
        data[rng.randrange(len(data))] = rng.randrange(256)
    return bytes(data)


def outcome(call):
    try:
        return call()
    except ET.ParseError as error:
        return ("refused",) if error.code in (0, UNKNOWN_ENCODING) else ET.ParseError
    except LookupError:  # ElementTree's iterparse on a declared encoding that no codec has
        return ("refused",)
    except RULE_ERRORS as error:
        return type(error)


def streamed(data):
    return [(s.id_, s.extremes()) for s in sectura.SecturaOutputFileParser(io.BytesIO(data)).section_results()]


def whole_tree(data):
    try:
        parser = sectura.OutputFileParser(io.BytesIO(data))
    except ParsingError as error:
        assert str(error) == "Provided 'xml_file' is not a valid XML file."
        assert isinstance(error.__cause__, ET.ParseError)
        return ParsingError
    ids = parser.section_ids
    return [(i, [getattr(parser, f"{name}_results")(i) for name in plain_reader.KINDS if name not in
                 ("torsion", "interaction")]) for i in dict.fromkeys(ids)]


def plain_whole_tree(data):
    try:
        root = ET.fromstring(data)
    except ET.ParseError:
        return ParsingError
    found = {}
    for element in root:
        if element.tag == plain_reader.SECTION:
            found.setdefault(int(element.find("SectionId").text), element)
    return [(i, [plain_reader.check_results(e, name) for name in plain_reader.KINDS
                 if name not in ("torsion", "interaction")]) for i, e in found.items()]


def same_outcome(ours, plain):
    return ours == ("refused",) or repr(ours) == repr(plain)


def broken_utf16(data):
    """UTF-16 that does not decode (a lead surrogate without its trail): the interpreter's parser reads such a
    document on, taking the two units for one character, where our readers refuse it as not well-formed."""
    if data[:2] not in (b"\xff\xfe", b"\xfe\xff"):
        return False
    try:
        data.decode("utf-16")
    except UnicodeDecodeError:
        return True
    return False


def test_fuzz_mutated_result_files():
    rng = random.Random(20260526)
    count = cases(1500)
    results = 0
    for _ in range(count):
        data = mutate(rng)
        ours = outcome(lambda: streamed(data))
        if ours is ET.ParseError and broken_utf16(data):
            ours = ("refused",)
        assert same_outcome(ours, outcome(lambda: plain_reader.read_all(io.BytesIO(data)))), data
        tree = outcome(lambda: whole_tree(data))
        plain = outcome(lambda: plain_whole_tree(data))
        # A document our reader refuses (an entity declaration, an encoding beyond UTF-8, UTF-16 and
        # Latin-1) the plain parser may still build.
        assert repr(tree) == repr(plain) or (tree is ParsingError and ours == ("refused",)), data
        results += isinstance(ours, list)
    assert results > count // 10  # the mutations leave enough files readable to compare results
