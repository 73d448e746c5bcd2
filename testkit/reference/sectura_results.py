"""The rules of the section-check result readers written plainly over xml.etree.ElementTree.

What the compiled readers are compared with, in the tests and in the benchmark: the section walk over
`ET.iterparse`, each check found with ElementTree's own paths and read with `float`.
"""
import math
import xml.etree.ElementTree as ET

SECTION = "SectionConcreteCheckResult"
SHEAR_KEYS = ("Ved", "Vrd", "Vrdc", "Vrdmax", "Vrdr", "Vrds", "CheckValue")
TORSION_KEYS = ("Ted", "Trdc", "Trdmax", "Trds", "Trd", "CheckValue")
INTERACTION_KEYS = ("Ned", "Medy", "Medz", "Ved", "Ted", "CheckValue", "CheckValueShearAndTorsion",
                    "CheckValueShearTorsionAndBending")
CRACK_KEYS = ("N", "My", "Mz", "W", "Wlim", "CheckValue")
FORCES = ("N", "Qy", "Qz", "Mx", "My", "Mz")
RULES = ("Check_7_2_2_Concrete_fck", "Check_7_2_3_Concrete_fck", "Check_7_2_5_Tendons_fpk",
         "Check_7_2_5_ReinforcementBars_fyk", "Check_5_10_3_2_Tendons", "Check_5_10_2_1_1_Tendons")
CHECKS = ("capacity", "shear", "torsion", "interaction", "crack_width", "detailing", "stress_limitation", "fatigue")


def number(text):
    # float() with ASCII digits and without digit separators, as the result files write numbers
    if text is not None and ("_" in text or not text.strip().isascii()):
        raise ValueError(f"could not convert string to float: {text!r}")
    return float(text)


def values(check, keys):
    entry = {key: number(check.find(key).text) for key in keys}
    entry["Result"] = check.find("Result").text
    return entry


def forces(group):
    if group is None or len(group) == 0:
        return None
    return {child.tag: number(child.text) for child in group}


def capacity(check):
    return {"Fu": forces(check.find("Fu")), "Fu1": forces(check.find("Fu1")), "Fu2": forces(check.find("Fu2")),
            "CheckValue": number(check.find("CheckValue").text), "Result": check.find("Result").text}


def crack_width(results):
    terms = [results.find('ConcreteCheckResultBase[Check="CrackWidthShort"]'),
             results.find('ConcreteCheckResultBase[Check="CrackWidthLong"]')]
    entries = [None if t is None else {key: number(t.find(key).text) for key in CRACK_KEYS} for t in terms]
    for term, entry in zip(terms, entries):
        if entry is not None:
            entry["Result"] = term.find("Result").text
    return {"short": entries[0], "long": entries[1]}


def detailing(check):
    longitudinal, shear = check.find("CheckValueLongReinf"), check.find("CheckValueShearReinf")
    long_value = None if longitudinal is None else number(longitudinal.text)
    shear_value = None if shear is None else number(shear.text)
    return {"longitudinal": long_value, "shear": shear_value, "CheckValue": number(check.find("CheckValue").text),
            "CheckValueLongReinf": None if longitudinal is None else number(longitudinal.text),
            "CheckValueShearReinf": None if shear is None else number(shear.text),
            "Result": check.find("Result").text}


def stress_limitation(results):
    entry = {}
    for term, check in (("short", "StressLimitationShort"), ("long", "StressLimitationLong")):
        summary = {}
        for element in results.findall(f'ConcreteCheckResultBase[Check="{check}"]'):
            rule, stress = element.find("TypeCheck"), element.find("Stress")
            if rule is None or stress is None:
                continue
            value = number(stress.text if stress.text is not None else "nan")
            summary[rule.text] = None if math.isnan(value) else value
        entry[term] = summary or None
    for rule in RULES:
        entry[rule] = None
        for element in results.findall(f'ConcreteCheckResultBase[TypeCheck="{rule}"]'):
            check = element.find("Check").text
            if check == "StressLimitationShort":
                term = "short"
            elif check == "StressLimitationLong":
                term = "long"
            else:
                raise NotImplementedError
            if entry[rule] is None:
                entry[rule] = {}
            stress = element.find("Stress").text or ""
            entry[rule][term] = {"Stress": None if stress.lower() == "nan" else number(stress),
                                 "CheckValue": number(element.find("CheckValue").text),
                                 "Result": element.find("Result").text}
    return entry


def _forces_text(element):
    return None if element is None else (element.text or "")


def fatigue(results):
    base = 'ConcreteCheckResultBase[Check="Fatigue"]'
    largest, smallest = results.find(f"{base}/InternalForceMax"), results.find(f"{base}/InternalForceMin")
    # the program's spelling, or the right one: whichever comes first
    decision = next((child for check in results.findall(base) for child in check
                     if child.tag in ("DecissionMethod", "DecisionMethod")), None)
    entry = {"fatigue": {"CheckValue": number(results.find(f"{base}/CheckValue").text),
                         "DecisionMethod": decision.text, "Result": results.find(f"{base}/Result").text},
             "shear": {}}
    for check in results.findall('ConcreteCheckResultBase[Check="Shear"]'):
        for key, group in (("max", largest), ("min", smallest)):
            if all(_forces_text(check.find(f".//{f}")) == _forces_text(group.find(f)) for f in FORCES):
                entry["shear"][key] = values(check, SHEAR_KEYS)
    return entry


# check: (kind, path below the holder, entry)
KINDS = {
    "capacity": ("Capacity", "CheckResults/ConcreteCheckResultBase", capacity),
    "shear": ("Shear", "CheckResults/ConcreteCheckResultBase", lambda c: values(c, SHEAR_KEYS)),
    "torsion": ("Torsion", "CheckResults/ConcreteCheckResultBase", lambda c: values(c, TORSION_KEYS)),
    "interaction": ("Interaction", "CheckResults/ConcreteCheckResultBase", lambda c: values(c, INTERACTION_KEYS)),
    "crack_width": ("CrackWidth", "CheckResults", crack_width),
    "detailing": ("Detailing", "CheckResults/ConcreteCheckResultBase", detailing),
    "stress_limitation": ("StressLimitation", "CheckResults", stress_limitation),
    "fatigue": ("Fatigue", "CheckResults", fatigue),
}
PATHS = {name: f'.//*[ResultType="{kind}"]/{path}' for name, (kind, path, _) in KINDS.items()}


def check_results(section, name):
    extremes = section.find("ExtremeResults")
    if extremes is None or len(extremes) == 0:
        return []
    path, entry = PATHS[name], KINDS[name][2]
    found = [extreme.find(path) for extreme in extremes]
    return [None if element is None or len(element) == 0 else entry(element) for element in found]


def all_checks(section):
    lists = [check_results(section, name) for name in CHECKS]
    return [dict(zip(CHECKS, entries)) for entries in zip(*lists)]


def sections(stream):
    """(id, section element) for each section, the element emptied once the next one is asked for."""
    stream.seek(0)
    for _, element in ET.iterparse(stream, events=("end",)):
        if element.tag == SECTION:
            yield int(element.find("SectionId").text), element
            element.clear()


def read_all(stream):
    """Every section's id and all its checks per extreme, as the streaming reader gives them."""
    return [(section_id, all_checks(element)) for section_id, element in sections(stream)]


class TreeParser:
    """The whole-tree parser plainly: the document parsed by `parse` (ET.fromstring, or another library's of the
    same API), the sections walked from the first at every question, each check by `check_results`."""

    def __init__(self, xml_file, parse=ET.fromstring):
        self._root = parse(xml_file.getvalue())

    def _sections(self):
        return (child for child in self._root if child.tag == SECTION)

    @property
    def section_ids(self):
        return [int(section.find("SectionId").text) for section in self._sections()]

    def _section_element(self, section_id):
        for section in self._sections():
            if int(section.find("SectionId").text) == section_id:
                return section
        raise LookupError(f"section with id '{section_id}' is not available in the result file.")

    def results(self, section_id, name):
        """What the check method of that SectionResult operation gives."""
        return check_results(self._section_element(section_id), name)
