"""The CPT stand-in on files as the field writes them: columns left out, voids written negated, lengths written
as negative depths."""
import math

import pytest
from matplotlib.figure import Figure

from local_platform import cpt
from local_platform.cpt_services import CPTServices
from tessam.errors import GEFClassificationError
from tessam.geo import GEFData, GEFFile, NormalizedSoilBehaviourTypeIndexMethod, TableMethod


def gef(columns, voids, data):
    """A GEF text of the given (quantity, name) columns and (column, void) pairs; ground level 1.5 m."""
    lines = ["#GEFID= 1, 1, 0", "#TESTID= T", "#ZID= 31000, 1.5"]
    lines += [f"#COLUMNINFO= {n}, -, {name}, {quantity}" for n, (quantity, name) in enumerate(columns, 1)]
    lines += [f"#COLUMNVOID= {column}, {void}" for column, void in voids]
    return "\n".join(lines + ["#EOH=", data])


def close(column, expected):
    """Equal Nones, and numbers equal to rounding."""
    return [value is None for value in column] == [value is None for value in expected] and all(
        value == pytest.approx(wanted) for value, wanted in zip(column, expected) if wanted is not None)


LENGTH, QC, FS, RF = (1, "penetration length"), (2, "cone resistance"), (3, "local friction"), (4, "friction ratio")


@pytest.mark.parametrize("text, expected", [
    # No friction-ratio column: Rf = fs / qc x 100, as a fraction; a void fs or a qc of 0 gives none.
    (gef([LENGTH, QC, FS], [(3, -1)], "0.0 2.0 0.04\n0.5 4.0 -1\n1.0 0.0 0.01\n1.5 5.0 0.1\n"),
     {"elevation": [1500.0, 1000.0, 500.0, 0.0], "qc": [2.0, 4.0, 0.0, 5.0], "fs": [0.04, None, 0.01, 0.1],
      "Rf": [0.02, None, None, 0.02]}),
    # The void of the length column written negated: the row cannot be placed and is left out.
    (gef([LENGTH, QC, FS, RF], [(1, 999.999), (4, 999)],
         "0.0 1.0 0.01 1.0\n-999.999 3.0 0.03 2.0\n0.5 2.0 0.04 999\n999.999 1.0 0.01 1.0\n"),
     {"elevation": [1500.0, 1000.0], "qc": [1.0, 2.0], "fs": [0.01, 0.04], "Rf": [0.01, None]}),
    # Lengths of both signs: a negative one lies above the ground level; the file's own Rf wins over fs.
    (gef([LENGTH, QC, FS, RF], [], "-0.2 1.0 0.01 1.0\n0.1 2.0 0.02 3.0\n"),
     {"elevation": [1400.0], "qc": [2.0], "fs": [0.02], "Rf": [0.03]}),
    # Every length zero or negative: the lengths are depths below the surface; the void, as declared or
    # negated, is still a void.
    (gef([LENGTH, QC, FS], [(1, 999.999)], "0.0000E+00 1.0 0.01\n-5.0000E-03 2.0 0.04\n999.999 3.0 0.03\n"
                                           "-999.999 3.0 0.03\n-1.0000E-02 4.0 0.08\n"),
     {"elevation": [1500.0, 1495.0, 1490.0], "penetration_length": [0.0, 0.005, 0.01],
      "corrected_depth": [0.0, 0.005, 0.01], "qc": [1.0, 2.0, 4.0], "Rf": [0.01, 0.02, 0.02]}),
    (gef([LENGTH, QC, RF], [(1, -9999)], "-0.5 1.0 1.0\n-9999 2.0 2.0\n"),
     {"elevation": [1000.0], "penetration_length": [0.5], "qc": [1.0], "Rf": [0.01]}),
    # No friction at all, with cone resistance alone or beside the corrected one: a profile without Rf.
    (gef([LENGTH, QC], [(2, -1)], "0.0 1.0\n0.5 -1\n1.0 3.0\n"),
     {"elevation": [1500.0, 1000.0, 500.0], "qc": [1.0, None, 3.0], "Rf": [None, None, None]}),
    (gef([LENGTH, QC, (13, "corrected cone resistance")], [], "0.0 1.0 1.1\n0.5 2.0 2.2\n"),
     {"elevation": [1500.0, 1000.0], "qc": [1.0, 2.0], "Rf": [None, None]}),
])
def test_every_file_gives_an_rf_column_and_no_level_above_the_ground(text, expected):
    reply = cpt.parse_gef(text)
    data, ground = reply["measurement_data"], reply["headers"]["ground_level_wrt_reference"]
    assert all(close(data[name], column) for name, column in expected.items()), data
    assert len(data["Rf"]) == len(data["elevation"]) and max(data["elevation"]) <= ground == 1500.0
    assert reply["headers"]["max_measurement_depth_wrt_reference"] == min(data["elevation"])


@pytest.mark.parametrize("method, params", [
    ("table", {"qualification_table": [{"name": "Any", "color": "0,0,0"}], "ground_water_level": 0}),
    ("robertson", {"soil_properties": []}),
    ("ic", {"ic_table": [{"name": "Any", "color": "0,0,0", "ic_min": None, "ic_max": None}], "resolution": None}),
])
def test_a_cpt_without_friction_is_not_classified(method, params):
    data = {"elevation": [1500.0, 1000.0], "qc": [1.0, 2.0], "Rf": [None, None], "fs": [None, None],
            "corrected_depth": [0.0, 0.5]}
    body = {"cpt_data": {"headers": {"name": "T"}, "measurement_data": data}, "classification_method": method,
            "method_params": params}
    with pytest.raises(cpt.ServiceError, match="no friction") as raised:
        cpt.classify(body)
    assert raised.value.error_type == "CPTClassificationError"


def test_a_derived_rf_classifies_through_the_services(platform):
    CPTServices(platform)
    text = gef([LENGTH, QC, FS], [(1, 999.999)], "0.0 0.5 0.03\n-999.999 1.0 0.01\n1.0 8.0 0.04\n2.0 9.0 0.05\n")
    data = GEFFile(text).parse(additional_columns=["fs"])
    assert close(data.Rf, [0.06, 0.005, 0.05 / 9]) and max(data.elevation) <= data.ground_level_wrt_reference
    table = [{"name": "Peat", "color": "166,42,42", "qc_min": None, "qc_max": 1, "rf_min": 5, "rf_max": None},
             {"name": "Sand", "color": "255,230,0", "qc_min": 1, "qc_max": None, "rf_min": 0, "rf_max": 2}]
    layout = data.classify(TableMethod(table, ground_water_level=-1000))
    assert [(layer.soil.name, layer.top_of_layer) for layer in layout.layers] == [("Peat", 1500.0), ("Sand", 500.0)]
    assert platform.errors == []


def test_a_cpt_without_friction_reaches_the_sdk_as_a_cone_profile(platform):
    CPTServices(platform)
    data = GEFFile(gef([LENGTH, QC], [], "-0.5 2.0\n-1.0 35.0\n")).parse(additional_columns=["fs"])
    assert (data.elevation, data.qc, data.Rf) == ([1000.0, 500.0], [2.0, 35.0], [None, None])
    assert not hasattr(data, "fs")
    assert GEFData(data.serialize()).Rf == [None, None]
    cone, friction = Figure().subplots(1, 2)
    data.get_cone_visualization(cone)
    data.get_resistance_visualization(friction)
    assert list(cone.get_lines()[0].get_xdata()) == [2.0, 35.0]
    assert [math.isnan(rf) for rf in friction.get_lines()[0].get_xdata()] == [True, True]
    for method in (TableMethod([], ground_water_level=0), NormalizedSoilBehaviourTypeIndexMethod([], 0, 18)):
        with pytest.raises(GEFClassificationError, match="no friction"):
            data.classify(method)
    assert platform.errors == []
