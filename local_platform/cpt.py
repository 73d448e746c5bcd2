"""The platform's two CPT services as the example and the test platform play them.

``parse_gef`` answers "parsecptfile/v2/jobs/": it reads the GEF text of a cone-penetration test and returns its
headers and measurement columns. ``classify`` answers "classifycpt/v2/jobs/": it cuts a parsed CPT into soil layers
by a qualification table, by Robertson zones or by the soil behaviour type index. Both are deterministic; they are
small stand-ins of the hosted services, good for examples and tests, not geotechnical tools. A failure raises
``ServiceError`` with the error name the hosted service reports.
"""
import math

from . import base64_text

__all__ = ["ServiceError", "parse_gef", "parse_request", "classify"]

# GEF column quantity numbers and the names the service gives the columns.
_QUANTITIES = {1: "penetration_length", 2: "qc", 3: "fs", 4: "Rf", 6: "u2", 8: "inclination",
               11: "corrected_depth", 21: "inclination_n_s", 22: "inclination_e_w"}
_HEIGHT_SYSTEMS = {"31000": "NAP", "32000": "Ostend", "32001": "TAW"}


class ServiceError(Exception):
    def __init__(self, error_type, message):
        super().__init__(message)
        self.error_type = error_type
        self.message = message


def _numbers(text, what):
    try:
        return [float(piece) for piece in text.split(",") if piece.strip()]
    except ValueError:
        raise ServiceError("ParsingError", f"{what} holds a value that is not a number") from None


def _fields(record, separator):
    """The values of one data record: split at the declared column separator, or else at blanks and ";"."""
    if separator is None:
        return [piece for piece in record.replace(";", " ").split() if piece not in ("!",)]
    fields = [field.strip() for field in record.split(separator)]
    if fields and not fields[-1]:  # a separator that closes the record
        fields.pop()
    return fields


def _friction_ratio(qc, fs):
    """Rf in percent as a CPT service derives it, fs / qc x 100; None where the row gives no ratio."""
    if qc is None or fs is None or qc <= 0:
        return None
    return fs / qc * 100


def parse_gef(text):
    """The parse reply for the text of a GEF file: {"headers": ..., "measurement_data": ...}.

    ``#COLUMNSEPARATOR`` and ``#RECORDSEPARATOR`` say how the data block is cut into values and records;
    a value equal to its column's ``#COLUMNVOID`` is missing (None). A record whose penetration length is
    missing or negative cannot be placed and is left out: some files write the void of that column negated.
    A file whose every length is zero or negative writes them as depths below the surface instead; their
    absolute values are the lengths. A file without a friction-ratio column gets one derived from the sleeve
    friction, Rf = fs / qc x 100; without that either (cone resistance alone), its Rf is None in every row.
    """
    headers, columns, voids, rows, in_data = {}, {}, {}, [], False
    column_separator = record_separator = None
    for number, line in enumerate(text.splitlines(), 1):
        line = line.strip()
        if not line:
            continue
        if in_data:
            records = line.split(record_separator) if record_separator else [line]
            for record in records:
                values = _fields(record, column_separator)
                if not values:
                    continue
                try:
                    rows.append([float(value) for value in values])
                except ValueError:
                    raise ServiceError("ParsingError", f"line {number}: measurement is not a number") from None
            continue
        if not line.startswith("#") or "=" not in line:
            raise ServiceError("ParsingError", f"line {number}: not a header line")
        key, _, value = line[1:].partition("=")
        key, value = key.strip().upper(), value.strip()
        if key == "EOH":
            in_data = True
        elif key == "REPORTCODE" and "CPT" not in value.upper():
            raise ServiceError("NotImplementedError", f"only CPT files are read, not {value}")
        elif key == "COLUMNINFO":
            parts = [part.strip() for part in value.split(",")]
            if len(parts) < 4 or not parts[0].isdigit() or not parts[3].isdigit():
                raise ServiceError("ParsingError", f"line {number}: COLUMNINFO needs a column and a quantity")
            columns[int(parts[0])] = int(parts[3])
        elif key in ("COLUMNSEPARATOR", "RECORDSEPARATOR"):
            if len(value) > 1:
                raise ServiceError("ParsingError", f"line {number}: {key} needs one character")
            # A blank separator is the blank that separates anyway.
            if key == "COLUMNSEPARATOR":
                column_separator = value or None
            else:
                record_separator = value or None
        elif key == "COLUMNVOID":
            column, void = (_numbers(value, "COLUMNVOID") + [None, None])[:2]
            if column is not None:
                voids[int(column)] = void
        else:
            headers[key] = value
    if not in_data:
        raise ServiceError("ParsingError", "the file has no #EOH= line")
    if "ZID" not in headers or "TESTID" not in headers:
        raise ServiceError("ParsingError", "the file has no #TESTID or #ZID")
    named = {column: _QUANTITIES[quantity] for column, quantity in columns.items() if quantity in _QUANTITIES}
    for needed in ("penetration_length", "qc"):
        if needed not in named.values():
            raise ServiceError("ParsingError", f"the file has no {needed} column")
    zid = _numbers(headers["ZID"], "ZID")
    if len(zid) < 2:
        raise ServiceError("ParsingError", "ZID needs a height system and a level")
    ground = zid[1] * 1000

    length_column = next(c for c, n in named.items() if n == "penetration_length")
    if any(len(row) < max(named) for row in rows):
        raise ServiceError("ParsingError", "a measurement row is shorter than the columns")
    length_void = voids.get(length_column)
    lengths = [row[length_column - 1] for row in rows if row[length_column - 1] != length_void]
    as_depths = all(length <= 0 for length in lengths)
    data = {name: [] for name in ["elevation", *named.values()]}
    for row in rows:
        length = row[length_column - 1]
        if length == length_void:
            continue
        if as_depths:  # a negated void stays a void
            length = abs(length)
        if length == length_void or length < 0:
            continue
        for column, name in named.items():
            value = length if column == length_column else row[column - 1]
            value = None if voids.get(column) == value else value
            data[name].append(value / 100 if name == "Rf" and value is not None else value)
        data["elevation"].append(round(ground - length * 1000, 3))
    if not data["elevation"]:
        raise ServiceError("ParsingError", "the file holds no measurements")
    if "Rf" not in data and "fs" in data:
        # A fraction in the reply, as the file's own column becomes.
        data["Rf"] = [None if rf is None else rf / 100 for rf in map(_friction_ratio, data["qc"], data["fs"])]
    elif "Rf" not in data:  # the cone resistance profile holds, a classification refuses it
        data["Rf"] = [None] * len(data["elevation"])
    if "corrected_depth" not in data:  # without inclinations the depth needs no correction
        data["corrected_depth"] = list(data["penetration_length"])

    result = {"name": headers["TESTID"], "ground_level_wrt_reference": ground,
              "max_measurement_depth_wrt_reference": min(data["elevation"]),
              "height_system": _HEIGHT_SYSTEMS.get(str(int(zid[0])), str(int(zid[0])))}
    if "XYID" in headers:
        xy = _numbers(headers["XYID"], "XYID")
        result["x_y_coordinates"] = xy[1:3]
    if "FILEDATE" in headers:
        date = _numbers(headers["FILEDATE"], "FILEDATE")
        if len(date) == 3:
            result["gef_file_date"] = "%04d-%02d-%02d" % tuple(int(part) for part in date)
    if "PROJECTID" in headers:
        result["project_id"] = headers["PROJECTID"].split(",")[-1].strip()
    if "GEFID" in headers:
        result["gef_version_number"] = headers["GEFID"].replace(" ", "")
    return {"headers": result, "measurement_data": data}


def parse_request(body):
    """The parse reply for a request body {"file_content": base64 of the UTF-8 text}."""
    try:
        text = base64_text.decode(body["file_content"]).decode("utf-8")
    except (KeyError, TypeError, ValueError):
        raise ServiceError("ParsingError", "file_content is not base64 of UTF-8 text") from None
    return parse_gef(text)


# --- Classification

_ZONE_COLORS = {0: [128, 128, 128], 1: [200, 0, 0], 2: [166, 42, 42], 3: [0, 128, 0], 4: [100, 160, 60],
                5: [220, 200, 60], 6: [255, 230, 0], 7: [255, 200, 100], 8: [160, 160, 220], 9: [90, 90, 180]}


def _ic(qc, rf):
    """A soil behaviour type index of one measurement, None when it has none."""
    if qc is None or rf is None or qc <= 0 or rf <= 0:
        return None
    return math.sqrt((3.47 - math.log10(qc * 10)) ** 2 + (math.log10(rf * 100) + 1.22) ** 2)


def _zone(ic):
    if ic is None:
        return 0
    for limit, zone in ((1.31, 7), (2.05, 6), (2.6, 5), (2.95, 4), (3.6, 3)):
        if ic < limit:
            return zone
    return 2


def _color(text):
    return [int(float(piece)) for piece in str(text).split(",")]


def _in(value, low, high):
    return value is not None and (low is None or value >= low) and (high is None or value < high)


def _layers(levels, soils, properties):
    """Runs of equal soils between levels: one layer per run; the last row ends the last layer."""
    layers = []
    for i, soil in enumerate(soils):
        if layers and layers[-1]["soil"] == soil:
            continue
        layers.append({"soil": soil, "top_of_layer": levels[i], "bottom_of_layer": None, "properties": properties[i]})
    for layer, following in zip(layers, layers[1:]):
        layer["bottom_of_layer"] = following["top_of_layer"]
    if layers:
        layers[-1]["bottom_of_layer"] = levels[-1]
    return layers


def classify(body):
    """The classification reply {"soil_layers": [...]} for a request body."""
    try:
        cpt, method, params = body["cpt_data"], body["classification_method"], body["method_params"]
        data = cpt["measurement_data"]
        levels, qc, rf = data["elevation"], data["qc"], data["Rf"]
    except (KeyError, TypeError):
        raise ServiceError("CPTClassificationError", "the request lacks the CPT or the method") from None
    if not levels or not (len(levels) == len(qc) == len(rf)):
        raise ServiceError("CPTClassificationError", "the CPT has no measurements of equal length")
    if all(r is None for r in rf):  # every method places a soil by its friction ratio
        raise ServiceError("CPTClassificationError",
                           "the CPT has no friction measurements (Rf is None in every row) to classify by")

    if method == "table":
        table = params["qualification_table"]
        soils, properties = [], []
        for q, r in zip(qc, rf):
            percent = None if r is None else r * 100
            row = next((row for row in table if _in(q, row.get("qc_min"), row.get("qc_max"))
                        and _in(percent, row.get("rf_min"), row.get("rf_max"))), None)
            if row is None:
                soils.append({"name": "Undefined soil layer", "color": [0, 0, 0], "properties": {}})
            else:
                extra = {k: v for k, v in row.items() if k not in ("name", "color") and not k.endswith(("_min", "_max"))}
                soils.append({"name": row["name"], "color": _color(row["color"]), "properties": extra})
            properties.append({})
        return {"soil_layers": _layers(levels, soils, properties)}

    if method == "robertson":
        if "fs" not in data or "corrected_depth" not in data:
            raise ServiceError("RobertsonProcessingException", "Robertson needs fs and corrected_depth")
        extra = {row["name"]: {k: v for k, v in row.items() if k != "name"} for row in params["soil_properties"]}
        soils = []
        for q, r in zip(qc, rf):
            zone = _zone(_ic(q, r))
            name = "Robertson zone unknown" if zone == 0 else f"Robertson zone {zone}"
            soils.append({"name": name, "color": _ZONE_COLORS[zone], "properties": extra.get(name, {})})
        return {"soil_layers": _layers(levels, soils, [{} for _ in levels])}

    if method == "ic":
        table, resolution = params["ic_table"], params["resolution"]
        layers = []
        step = None if resolution is None else float(resolution) * 1000
        for i, (q, r) in enumerate(zip(qc, rf)):
            ic = _ic(q, r)
            row = next((row for row in table if ic is not None and _in(ic, row.get("ic_min"), row.get("ic_max"))), None)
            soil = ({"name": "Undefined soil layer", "color": [0, 0, 0], "properties": {}} if row is None else
                    {"name": row["name"], "color": _color(row["color"]), "properties": {}})
            bottom = levels[i + 1] if i + 1 < len(levels) else levels[i] - (levels[i - 1] - levels[i] if i else 10)
            layer = {"soil": soil, "top_of_layer": levels[i], "bottom_of_layer": bottom,
                     "properties": {"ic": None if ic is None else round(ic, 4), "qc": q,
                                    "cone_factor": None if row is None else row.get("cone_factor")}}
            if step is not None and layers and layers[-1]["soil"] == soil and \
                    layers[-1]["top_of_layer"] - bottom <= step:
                layers[-1]["bottom_of_layer"] = bottom
                continue
            layers.append(layer)
        return {"soil_layers": layers}

    raise ServiceError("CPTClassificationError", f"unknown classification method {method!r}")
