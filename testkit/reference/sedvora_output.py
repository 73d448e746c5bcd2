"""The result-file reading rules written plainly in Python (re + float), as the reference of the differential
fuzz test and the benchmark."""
import re

from tessam.external.sedvora import OutputFileParser as _Patterns


def _float_columns(headers, data):
    lines = data.splitlines()
    return {header: [float(line.split()[i]) for line in lines] for i, header in enumerate(headers)}


def parse_vertical(vertical):
    p = _Patterns
    coordinates = {}
    # Every match ends in "co-ordinate": searching up to the last one finds the same matches, without the
    # lazy start of the pattern retried at every offset of the rest of the vertical.
    last = vertical.rfind("co-ordinate")
    for m in p._COORDINATE_PATTERN.finditer(vertical, 0, last + len("co-ordinate") if last >= 0 else 0):
        coordinates[m.group("axes").lower()] = float(m.group("coordinate"))

    def lines(pattern):
        m = pattern.search(vertical)
        return m.group("data").splitlines()[1:] if m else []

    # Kept as texts here, read as numbers last.
    depths, leakages, drained = lines(p._DEPTHS_PATTERN), lines(p._LEAKAGES_PATTERN), lines(
        p._DRAINED_LAYERS_PATTERN)
    m = p._STRESSES_PATTERN.search(vertical)
    stresses = _float_columns(m.group("headers").splitlines(), m.group("data")) if m else {}
    m = p._TIME_SETTLEMENT_PER_LOAD_PATTERN.search(vertical)
    settlement = {}
    if m:
        settlement["load_step_count"] = int(m.group("load_step_count"))
        settlement["time_step_count"] = int(m.group("time_step_count"))
        rows = [[float(v) for v in line.split()] for line in m.group("data").splitlines()]
        columns = list(zip(*rows))
        settlement["time"] = list(columns[0])
        for j, column in enumerate(columns[1:], 1):
            settlement[f"load_{j}"] = list(column)
    m = p._TIME_DEPENDENT_DATA_PATTERN.search(vertical)
    headers, block = (m.group("headers").splitlines(), m.group("data")) if m else ([], "")
    at_times = {}
    for m in p._VERTICAL_DATA_AT_TIME.finditer(block):
        time = float(m.group("time"))
        at_times[time] = {}
        at_times[time].update(_float_columns(headers, m.group("data")))
    depths, leakages, drained = ([float(line) for line in kept] for kept in (depths, leakages, drained))
    return {"coordinates": coordinates, "depths": depths, "leakages": leakages, "drained_layers": drained,
            "stresses": stresses, "time_settlement_per_load": settlement, "vertical_data": at_times}


def parse_verticals(results):
    return {i: parse_vertical(m.group(0)) for i, m in enumerate(_Patterns._VERTICAL_PATTERN.finditer(results), 1)}


def parse_residual_settlements(results):
    m = _Patterns._RESIDUAL_SETTLEMENTS_PATTERN.search(results)
    result = {}
    if not m:
        return result
    headers = m.group("headers").splitlines()[1:]
    for line in m.group("data").splitlines():
        fields = line.split()
        columns = result.setdefault(int(fields[0]), {})
        for i, header in enumerate(headers, 1):
            columns.setdefault(header, []).append(float(fields[i]))
    return result


def parse_results(text):
    m = _Patterns._RESULTS_PATTERN.search(text)
    if m:
        return m.group(0)
    m = _Patterns._FILE_NAME_PATTERN.search(text)
    name = m.group("path").split("\\")[-1] if m else "sld-file"
    raise ValueError(name + " contains no [Results]")


PATTERNS = re
