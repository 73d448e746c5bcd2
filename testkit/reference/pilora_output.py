"""The output-file rules written plainly in Python (re, shlex, pandas): the yardstick of the compiled readers.

It reads the same sections with the module's own patterns and applies the same rules: CR LF read as LF (and CRs
before a LF dropped) in the parameter blocks, tables and result blocks; no CR in a version or a model name; a
table's closing line may end the text; pile groups listed once each in the order of their numbers; a CPT that
has the name of a pile type beside it is refused.
"""
import re
import shlex

import pandas as pd

EOL = r"(?:\r\n|\n|\r)"
VERSION = re.compile(r"\[VERSION EXTERNALS\]" + EOL + r"PiloraEngine.dll=(?P<version>.*)" + EOL
                     + r"\[END OF VERSION EXTERNALS\]")
MODEL = re.compile(r"\[MODEL\]" + EOL + r"(?P<model_type>\d) : Model = (?P<model_type_name>.*)" + EOL
                   + r"\[END OF MODEL\]")
CALCULATION_TYPE = re.compile(
    r"\[CALCULATIONTYPE\]" + EOL + r"\s+(?P<main_calculation_type>\d) : Main calculationtype( = )?" + EOL
    + r"\s+(?P<sub_calculation_type>\d) : Sub calculationtype( = )?" + EOL + r"\[END OF CALCULATIONTYPE\]")
OUTPUT = re.compile(r"\[END OF INPUT DATA\]" + EOL + r"\[DUMPFILE( OUTPUT)?\]" + EOL + r"(?P<data>.*?)" + EOL
                    + r"\[END OF DUMPFILE( OUTPUT)?\]", re.DOTALL)
DATAFRAME = re.compile(
    r"\[(?P<name>.*?)\]" + EOL + r"\[TABLE\]" + EOL + r"\[COLUMN INDICATION\]" + EOL + r"(?P<columns>.*?)" + EOL
    + r"\[END OF COLUMN INDICATION\]" + EOL + r"\[DATA\]" + EOL + r"(?P<data>.*?)" + EOL + r"\[END OF DATA\]" + EOL
    + r"\[END OF TABLE\]" + EOL + r"\[END OF (?P=name)\](?:" + EOL + r"|\Z)", re.DOTALL)
DATA = re.compile(
    r"(^(?P<cpt_name>(.+))" + EOL + r")?^(?P<pile_type>(.+))" + EOL + r"^\s+PILE GROUP (?P<pile_group>\d+)" + EOL
    + r"^\s+\d+ : Number of piles in group" + EOL + r"^(?P<piles>(^\s+\d+" + EOL + r")*)^\s+\d+ : Number of data rows"
    + EOL + r"^(?P<columns>(.+))" + EOL + r"(?P<frame>(^(.+)" + EOL + r")+)^" + EOL + r"(^(?P<extra_data>(.+))" + EOL
    + EOL + r")?", re.MULTILINE)
RESULTS = re.compile(r"^\[(?P<name>.+)\]" + EOL + r"(?P<data>(" + DATA.pattern + r")+)^\[END OF (?P=name)\]",
                     re.MULTILINE)


def _block(opening, closing):
    return re.compile(re.escape(opening) + EOL + r"(?P<data>.*?)" + EOL + re.escape(closing), re.DOTALL)


BEARING_V17 = _block("[CALCULATION PARAMETERS BEARING PILES EC 7 ]", "[END OF CALCULATION PARAMETERS BEARING PILES EC 7]")
BEARING_V19 = _block("[CALCULATION PARAMETERS BEARING PILES EC 7]", "[END OF CALCULATION PARAMETERS BEARING PILES EC 7]")
TENSION = _block("[CALCULATION PARAMETERS TENSION PILES]", "[END OF CALCULATION PARAMETERS TENSION PILES]")


class PlainParsingError(Exception):
    pass


def detect(text):
    """(major version, model type, model name, main calculation type) of a whole output file."""
    version, model, calculation = VERSION.search(text), MODEL.search(text), CALCULATION_TYPE.search(text)
    if not version or not model or not calculation:
        raise PlainParsingError("header")
    return (version["version"].removesuffix("\r").split(".")[0], model["model_type"],
            model["model_type_name"].removesuffix("\r"), calculation["main_calculation_type"])


def dump(text):
    match = OUTPUT.search(text)
    if not match:
        raise PlainParsingError("dump")
    return match["data"]


def _normal(text):
    return re.sub("\r+\n", "\n", text)


def table(rows, columns, as_pandas):
    frame = pd.DataFrame(rows, columns=columns)
    for i in range(len(frame.columns)):
        try:
            frame.isetitem(i, pd.to_numeric(frame.iloc[:, i]))
        except (ValueError, TypeError):
            pass
    return frame if as_pandas else frame.to_dict()


def parse_tables(string, as_pandas=True):
    tables = {}
    for match in DATAFRAME.finditer(_normal(string)):
        rows = [shlex.split(line, posix=False) for line in match["data"].splitlines()]
        tables[match["name"]] = table(rows, match["columns"].splitlines(), as_pandas)
    return tables


def parameters(raw, block):
    match = block.search(_normal(raw))
    if not match:
        raise PlainParsingError("parameters")
    lines = match["data"].splitlines()
    if block is TENSION:
        result = {}
        for line in lines:
            value, key = line.split(" : ")
            result[key] = float(value)
        return result
    first, second, third, fourth, fifth = lines
    if block is BEARING_V17:
        return {"Ksi3Used": float(first), "Ksi4Used": float(second), "GammaBUsed": float(third),
                "GammaSUsed": float(fourth), "IsKsi3Used": fifth == "1"}
    result = {}
    for index, line in enumerate(lines):
        key, value = line.split(" = ")
        result[key] = float(value) if index < 4 else value == "1"
    return result


def tension_results(raw, as_pandas=True):
    text = TENSION.sub("", _normal(raw))
    groups, data = {}, {}
    for block in RESULTS.finditer(text):
        result = {}
        for match in DATA.finditer(block["data"]):
            groups[int(match["pile_group"])] = [int(pile) for pile in match["piles"].splitlines()]
            rows = [line.split() for line in match["frame"].splitlines()]
            frame = table(rows, match["columns"].split(), as_pandas)
            place = result.setdefault(match["cpt_name"], {}) if match["cpt_name"] else result
            if not isinstance(place, dict):
                raise PlainParsingError("a CPT name is also a pile type")
            tables = place.setdefault(match["pile_type"], [])
            if not isinstance(tables, list):
                raise PlainParsingError("a pile type is also a CPT name")
            tables.append(frame)
        if result:
            data[block["name"]] = result
    return {"pile_groups": [groups[number] for number in sorted(groups)], "data": data}


# Two readings agree when every table, text and number is the same (NaN equal to NaN).
def same(a, b):
    if isinstance(a, pd.DataFrame):
        pd.testing.assert_frame_equal(a, b)
    elif isinstance(a, dict):
        assert isinstance(b, dict) and list(a) == list(b), (list(a), list(b))
        for key in a:
            same(a[key], b[key])
    elif isinstance(a, list):
        assert isinstance(b, list) and len(a) == len(b)
        for x, y in zip(a, b):
            same(x, y)
    else:
        assert type(a) is type(b) and (a == b or (a != a and b != b)), (a, b)
