import base64
import functools
import random

import pytest
from munch import Munch

from tessam import geo
from tessam.errors import GEFClassificationError, GEFParsingError, InternalError
from tessam.geo import (GEFData, GEFFile, NormalizedSoilBehaviourTypeIndexMethod, RobertsonMethod, SoilLayout,
                        TableMethod)

from .conftest import GEF_PATH

TABLE = [
    {"name": "Peat", "color": "166,42,42", "qc_min": None, "qc_max": 1, "qc_norm_min": None, "qc_norm_max": None,
     "rf_min": 5, "rf_max": None, "gamma_dry_min": None, "gamma_dry_max": None, "gamma_wet_min": None,
     "gamma_wet_max": None, "phi": 15},
    {"name": "Clay", "color": "0,128,0", "qc_min": None, "qc_max": 2, "qc_norm_min": None, "qc_norm_max": None,
     "rf_min": 2, "rf_max": 5, "gamma_dry_min": None, "gamma_dry_max": None, "gamma_wet_min": None,
     "gamma_wet_max": None, "phi": 20},
    {"name": "Sand", "color": "255,230,0", "qc_min": 2, "qc_max": None, "qc_norm_min": None, "qc_norm_max": None,
     "rf_min": 0, "rf_max": 2, "gamma_dry_min": None, "gamma_dry_max": None, "gamma_wet_min": None,
     "gamma_wet_max": None, "phi": 32},
]
IC_TABLE = [{"name": "Sand", "color": "255,230,0", "ic_min": 0, "ic_max": 2.6, "cone_factor": 20},
            {"name": "Clay", "color": "0,128,0", "ic_min": 2.6, "ic_max": 10, "cone_factor": 15}]


def cpt(headers=None, **columns):
    data = {"elevation": [0, -1000], "qc": [1.0, 2.0], "Rf": [0.01, 0.02], **columns}
    return {"headers": {"name": "CPT-1", **(headers or {})}, "measurement_data": data}


@pytest.fixture
def spy(monkeypatch):
    """Records how the module calls the platform service, then makes the call."""
    calls = []
    real = geo._post_on_addon_endpoint

    def post(*args, **kwargs):
        calls.append((args, kwargs))
        return real(*args, **kwargs)

    monkeypatch.setattr(geo, "_post_on_addon_endpoint", post)
    return calls


# --- GEF files


def test_from_file_reads_text_with_its_encoding(tmp_path):
    path = tmp_path / "cpt.gef"
    path.write_bytes(b"#TESTID= B\xe9\r\n#EOH=\r\n")
    assert GEFFile.from_file(path).file_content == "#TESTID= B\u00e9\n#EOH=\n"
    assert GEFFile.from_file(str(path), encoding="cp1252").file_content.startswith("#TESTID= B\u00e9")
    subclass = type("MyGEF", (GEFFile,), {})
    assert type(subclass.from_file(path)) is subclass
    with pytest.raises(UnicodeDecodeError):
        GEFFile.from_file(path, "utf-8")
    with pytest.raises(FileNotFoundError):
        GEFFile.from_file(tmp_path / "missing.gef")


@pytest.mark.parametrize("call", [lambda: GEFFile(b"text"), lambda: GEFFile.from_file(GEF_PATH, encoding=1)])
def test_text_arguments_refuse_other_types(call):
    with pytest.raises(TypeError, match="^Argument '(file_content|encoding)' has incorrect type "
                                        r"\(expected str, got (bytes|int)\)$"):
        call()


def test_parse_sends_the_text_and_keeps_the_requested_columns(cpt_services, gef_text, spy):
    # The text travels as base64 of its UTF-8 bytes; a trailing letter is no measurement for the service.
    with pytest.raises(GEFParsingError):
        GEFFile(gef_text + "\u00e9").parse()
    assert cpt_services.parsed[-1] == {"file_content": base64.b64encode((gef_text + "\u00e9").encode()).decode()}
    assert spy[-1] == (("parsecptfile/v2/jobs/", cpt_services.parsed[-1]),
                       {"timeout": 60, "error_mapping": {"NotImplementedError": NotImplementedError,
                                                         "ParsingError": GEFParsingError}})
    assert list(spy[-1][1]) == ["timeout", "error_mapping"]

    data = GEFFile(gef_text).parse()
    assert isinstance(data, GEFData)
    assert list(data.classification_data["measurement_data"]) == ["elevation", "qc", "Rf"]
    both = GEFFile(gef_text).parse(additional_columns=["fs", "u2", "qc", "inclination"], return_gef_data_obj=False)
    assert type(both) is dict and list(both["measurement_data"]) == ["elevation", "qc", "fs", "Rf", "u2"]
    assert both["headers"]["name"] == "CPT-01" and both["measurement_data"]["Rf"][0] == 0.033


def sent_text(monkeypatch, file_content):
    """The "file_content" of the request that parse sends for the text."""
    sent = []

    def post(path, body, **kwargs):
        sent.append(body["file_content"])
        return cpt()
    monkeypatch.setattr(geo, "_post_on_addon_endpoint", post)
    gef = GEFFile("")
    gef.file_content = file_content
    gef.parse()
    return sent[0]


def test_the_text_travels_as_base64_of_its_utf8_at_every_length(monkeypatch):
    rng = random.Random(5)
    alphabets = ["GEF;0123456789.\n", "\u00e9\u00fc\u00c5 ", "\u20ac\u4e2d", "\U0001f600\x00"]
    texts = ["", "a", "ab", "abc", "abcd", "\u00e9", "\U0001f600"]
    texts += ["".join(rng.choice(rng.choice(alphabets)) for _ in range(n)) for n in range(1, 200) for _ in range(2)]
    for text in texts:
        assert sent_text(monkeypatch, text) == base64.b64encode(text.encode()).decode(), repr(text)


def test_the_text_is_encoded_through_base64_as_it_stands(monkeypatch):
    # A lone surrogate does not encode: the interpreter's error, before any request.
    with pytest.raises(UnicodeEncodeError):
        sent_text(monkeypatch, "a\ud800")

    class Text(str):
        def encode(self, *args):
            return b"own"
    assert sent_text(monkeypatch, Text("x")) == "b3du"

    real = base64.b64encode
    replaced = [
        (base64, "b64encode", lambda data, altchars=None: b"ENCODER"),
        (base64, "b64encode", functools.partial(real, altchars=b"-_")),
        (base64.binascii, "b2a_base64", lambda data, newline=True: b"B2A"),
        (base64, "binascii", type("Binascii", (), {"b2a_base64": staticmethod(lambda data, newline: b"MODULE")})),
        (geo, "base64", type("Base64", (), {"b64encode": staticmethod(lambda data: b"GLOBAL")})),
    ]
    for owner, name, value in replaced:
        with monkeypatch.context() as patched:
            patched.setattr(owner, name, value)
            expected = value("\u00ff\u00ff".encode()).decode() if name == "b64encode" else None
            got = sent_text(monkeypatch, "\u00ff\u00ff")
            assert got == (expected or {"b2a_base64": "B2A", "binascii": "MODULE", "base64": "GLOBAL"}[name])
    with monkeypatch.context() as patched:
        patched.setattr(real, "__defaults__", (b"-_",))
        assert sent_text(monkeypatch, "\u00ff\u00ff") == "w7_Dvw=="
    assert sent_text(monkeypatch, "\u00ff\u00ff") == "w7/Dvw=="


@pytest.mark.parametrize("flag, is_object", [(True, True), (False, False), (1, False), ("yes", False)])
def test_parse_returns_an_object_only_for_true(cpt_services, gef_text, flag, is_object):
    assert isinstance(GEFFile(gef_text).parse(return_gef_data_obj=flag), GEFData) is is_object


def test_parse_faults_before_any_request(cpt_services):
    with pytest.raises(TypeError):
        GEFFile("text").parse(additional_columns=("fs",))
    with pytest.raises(AttributeError):
        GEFFile(None).parse()
    assert cpt_services.parsed == []


@pytest.mark.parametrize("text, error", [
    ("#TESTID= A\n#ZID= 31000, 1\n", GEFParsingError),
    ("#REPORTCODE= GEF-BORE-Report\n#EOH=\n", NotImplementedError),
])
def test_service_errors_map_to_their_classes(cpt_services, text, error):
    with pytest.raises(error):
        GEFFile(text).parse()


def small_gef(data, separators=""):
    """A GEF text of four columns (penetration length, qc, fs, Rf) with voids 9999 for the length, -1 for qc and fs
    and 999 for Rf, ground level 1 m."""
    return ("#GEFID= 1, 1, 0\n#TESTID= T\n#ZID= 31000, 1.0\n" + separators +
            "#COLUMNINFO= 1, m, penetration length, 1\n#COLUMNINFO= 2, MPa, cone resistance, 2\n"
            "#COLUMNINFO= 3, MPa, local friction, 3\n#COLUMNINFO= 4, %, friction ratio, 4\n"
            "#COLUMNVOID= 1, 9999\n#COLUMNVOID= 2, -1\n#COLUMNVOID= 3, -1.000\n#COLUMNVOID= 4, 999\n#EOH=\n" + data)


@pytest.mark.parametrize("text, columns", [
    (small_gef("0.0 1.0 0.01 2.0\n9999 5.0 0.05 1.0\n0.5 -1 -1 999\n1.0 2.0 0.02 1.0\n"),
     {"elevation": [1000.0, 500.0, 0.0], "penetration_length": [0.0, 0.5, 1.0], "qc": [1.0, None, 2.0],
      "fs": [0.01, None, 0.02], "Rf": [0.02, None, 0.01]}),
    (small_gef("0.0:1.0:0.01:2.0:\n9999.000:5.0:0.05:1.0:\n1.0 : 2.0 : 0.02 : 1.0\n", "#COLUMNSEPARATOR= :\n"),
     {"elevation": [1000.0, 0.0], "penetration_length": [0.0, 1.0], "qc": [1.0, 2.0], "fs": [0.01, 0.02],
      "Rf": [0.02, 0.01]}),
    (small_gef("0.0;1.0;0.01;2.0;!0.5;-1;0.03;999;!\n1.0;2.0;0.02;1.0;!\n",
               "#COLUMNSEPARATOR= ;\n#RECORDSEPARATOR= !\n"),
     {"elevation": [1000.0, 500.0, 0.0], "penetration_length": [0.0, 0.5, 1.0], "qc": [1.0, None, 2.0],
      "fs": [0.01, 0.03, 0.02], "Rf": [0.02, None, 0.01]}),
])
def test_the_parsing_service_reads_voids_and_separators(cpt_services, text, columns):
    parsed = GEFFile(text).parse(additional_columns=["penetration_length", "fs"], return_gef_data_obj=False)
    assert parsed["measurement_data"] == columns
    assert parsed["headers"]["max_measurement_depth_wrt_reference"] == 0.0


def test_the_parsing_service_refuses_a_file_whose_rows_are_all_void(cpt_services):
    with pytest.raises(GEFParsingError, match="no measurements"):
        GEFFile(small_gef("9999 1.0 0.01 2.0\n")).parse()


def test_a_reply_without_a_name_header(platform):
    platform.route("POST", "parsecptfile/v2/jobs/", json={"headers": {}, "measurement_data": cpt()["measurement_data"]})
    assert GEFFile("x").parse(return_gef_data_obj=False)["headers"] == {}
    with pytest.raises(KeyError, match="name"):
        GEFFile("x").parse()
    platform.reset()
    platform.route("POST", "parsecptfile/v2/jobs/", json={"headers": {"name": "A"}})
    with pytest.raises(KeyError, match="measurement_data"):
        GEFFile("x").parse()
    platform.reset()
    platform.route("POST", "parsecptfile/v2/jobs/", status=500, json={"detail": "down"})
    with pytest.raises(InternalError):
        GEFFile("x").parse()


# --- Parsed CPT data


def test_gef_data_attributes_and_their_order():
    source = cpt({"qc": "header", "cone_type": "F7.5", "ground_level_wrt_reference": 1250}, u2=[0.1, 0.2])
    data = GEFData(source)
    assert data.serialize() is source and data.classification_data is source
    assert (data.name, data.qc, data.cone_type, data.u2, data.num_of_measurements) == (
        "CPT-1", [1.0, 2.0], "F7.5", [0.1, 0.2], 2)
    assert (data.ground_level_wrt_reference, data.max_measurement_depth_wrt_reference, data.height_system) == (
        1250, None, None)
    data.qc = []
    assert data.serialize()["measurement_data"]["qc"] == [1.0, 2.0]
    again = GEFData(Munch(data.serialize()))
    assert again.cone_type == "F7.5" and again.u2 == [0.1, 0.2]
    assert GEFData(cpt(elevation=[1, 2, 3])).num_of_measurements == 3


@pytest.mark.parametrize("name", ["\ud800", "x\udfffy", "classify\x00", "serialize\x00x", "\x00", "name\x00"])
def test_header_and_column_names_of_any_text_become_attributes(name):
    data = GEFData(cpt({name: "header"}, **{name + "!": [7]}))
    assert getattr(data, name) == "header" and getattr(data, name + "!") == [7]
    assert callable(data.classify) and callable(data.serialize) and data.name == "CPT-1"


def test_headers_cannot_replace_members_or_the_stored_data():
    source = cpt({"serialize": "x", "classify": "y", "__class__": "z", "classification_data": "w", "__dict__": {}},
                 get_cone_visualization=[1, 2])
    data = GEFData(source)
    assert data.serialize() is source and type(data) is GEFData and callable(data.get_cone_visualization)
    assert data.serialize()["headers"]["serialize"] == "x"


def test_fields_named_like_attributes_of_the_class_or_its_metaclass_are_left_out():
    class Meta(type):
        label = "of the metaclass"

    class Own(GEFData, metaclass=Meta):
        unit = "of the class"

    source = cpt({"mro": 1, "unit": 2, "label": 3, "cone_type": "x"})
    for cls, kept in ((GEFData, {"unit", "label", "cone_type"}), (Own, {"cone_type"})):
        assert {name for name in ("mro", "unit", "label", "cone_type") if name in vars(cls(source))} == kept


@pytest.mark.parametrize("source, key", [
    ({"measurement_data": {}}, "headers"), ({"headers": {"name": "a"}}, "measurement_data"),
    (cpt({"name": None}) | {"headers": {}}, "name"),
    ({"headers": {"name": "a"}, "measurement_data": {"qc": [], "elevation": []}}, "Rf"),
    ({"headers": {"name": "a"}, "measurement_data": {"Rf": [], "qc": []}}, "elevation"),
])
def test_gef_data_needs_its_compulsory_fields(source, key):
    with pytest.raises(KeyError, match=key):
        GEFData(source)


def test_gef_data_refuses_names_that_are_no_text():
    with pytest.raises(TypeError):
        GEFData(cpt({1: "x"}))
    with pytest.raises(TypeError):
        GEFData(cpt(elevation=5))


# --- Classification methods


def test_robertson_rows_need_a_zone_name():
    assert RobertsonMethod([]).get_method_params() == {"soil_properties": []}
    rows = [{"name": "Robertson zone unknown"}, {"name": "Robertson zone 1", "phi": 1}]
    method = RobertsonMethod(rows)
    assert method.soil_properties is rows and method.get_method_params()["soil_properties"] is rows
    for bad in ("robertson zone 1", "Robertson zone 10"):
        with pytest.raises(GEFParsingError, match=f"^Error: \"name\":{bad} provided in soil_properties does not "
                                                  "match with Robertson zone names$"):
            RobertsonMethod([{"name": "Robertson zone 2"}, {"name": bad}, {}])
    with pytest.raises(GEFParsingError, match='^Error: Missing "name" key in soil_properties dict. Every soil must '
                                              'have at least a "name" key!$'):
        RobertsonMethod([{"ui_name": "x"}])


class ZoneName(str):
    pass


@pytest.mark.parametrize("name, text", [
    ("Sand", "Sand"), ("\ud800", "\ud800"), ("Robertson zone 1\x00", "Robertson zone 1\x00"),
    ("\x00Robertson zone 1", "\x00Robertson zone 1"), (1, "1"), (None, "None"), (ZoneName("zone"), "zone"),
])
def test_a_robertson_name_that_is_no_zone_is_written_as_its_text(name, text):
    with pytest.raises(GEFParsingError) as caught:
        RobertsonMethod([{"name": name}])
    assert str(caught.value) == ("Error: \"name\":" + text +
                                 " provided in soil_properties does not match with Robertson zone names")


def test_a_robertson_name_equal_to_a_zone_name_is_one():
    assert RobertsonMethod([{"name": ZoneName("Robertson zone 4")}]).soil_properties[0]["name"] == "Robertson zone 4"


def test_table_and_ic_methods_convert_their_numbers():
    table = TableMethod(TABLE, 3)
    assert table.ground_water_level == 3.0 and type(table.ground_water_level) is float
    assert list(table.get_method_params()) == ["qualification_table", "ground_water_level"]
    assert table.get_method_params()["qualification_table"] is TABLE
    with pytest.raises(TypeError):
        TableMethod(TABLE, "3")
    with pytest.raises(TypeError, match=r"^TableMethod.__init__\(\) missing 1 required positional argument: "
                                        r"'ground_water_level'$"):
        TableMethod([])
    ic = NormalizedSoilBehaviourTypeIndexMethod(IC_TABLE, 1, 18)
    assert ic.get_method_params() == {"ic_table": IC_TABLE, "ground_water_level": 1.0, "specific_weight_soil": 18.0,
                                      "resolution": None}
    assert list(ic.get_method_params()) == ["ic_table", "ground_water_level", "specific_weight_soil", "resolution"]
    assert NormalizedSoilBehaviourTypeIndexMethod(IC_TABLE, 1, 18, "as given").resolution == "as given"


def test_classify_sends_the_cpt_and_the_method(cpt_services, gef_text, spy):
    data = GEFFile(gef_text).parse()
    soil_layout = data.classify(TableMethod(TABLE, 0))
    body = cpt_services.classified[-1]
    assert list(body) == ["cpt_data", "classification_method", "method_params"]
    assert body["cpt_data"] == data.serialize() and body["classification_method"] == "table"
    assert body["method_params"] == {"qualification_table": TABLE, "ground_water_level": 0.0}
    assert spy[-1][0][0] == "classifycpt/v2/jobs/" and spy[-1][1] == {
        "timeout": 60, "error_mapping": {"CPTClassificationError": GEFClassificationError,
                                         "RobertsonProcessingException": GEFClassificationError}}
    assert isinstance(soil_layout, SoilLayout)
    assert [layer.soil.name for layer in soil_layout.layers] == ["Clay", "Peat", "Clay", "Sand", "Clay", "Sand"]
    assert soil_layout.top == 1250.0 and soil_layout.layers[1].soil.properties == {"phi": 15}
    as_dict = data.classify(TableMethod(TABLE, 0), return_soil_layout_obj=1)
    assert as_dict == soil_layout.serialize()


def test_classify_with_every_method(cpt_services, gef_text):
    full = GEFFile(gef_text).parse(additional_columns=["fs", "corrected_depth"])
    zones = full.classify(RobertsonMethod([{"name": "Robertson zone 3", "phi": 17.5}]))
    assert cpt_services.classified[-1]["classification_method"] == "robertson"
    assert all(layer.soil.name.startswith("Robertson zone") for layer in zones.layers)
    ic = full.classify(NormalizedSoilBehaviourTypeIndexMethod(IC_TABLE, -1, 18))
    assert cpt_services.classified[-1]["classification_method"] == "ic"
    assert ic.number_of_layers == full.num_of_measurements
    subclass = type("MyTable", (TableMethod,), {})
    full.classify(subclass(TABLE, 0))
    assert cpt_services.classified[-1]["classification_method"] == "table"


def test_robertson_needs_its_columns_before_any_request(cpt_services, gef_text):
    plain = GEFFile(gef_text).parse()
    with pytest.raises(AttributeError, match="^The corrected_depth is necessary for robertson classification$"):
        plain.classify(RobertsonMethod([]))
    with_depth = GEFFile(gef_text).parse(additional_columns=["corrected_depth"])
    with pytest.raises(AttributeError, match="^The attribute fs is necessary for robertson classification$"):
        with_depth.classify(RobertsonMethod([]))
    assert cpt_services.classified == []


def test_classify_refuses_other_methods(cpt_services):
    class Own(geo._ClassificationMethod):
        def get_method_params(self):
            return {}

    with pytest.raises(IOError) as raised:
        GEFData(cpt()).classify(Own())
    assert raised.value.args == ("Unsupported classification method of type:", Own)
    assert cpt_services.classified == []


def test_classification_errors(platform, cpt_services):
    empty = GEFData({"headers": {"name": "A"}, "measurement_data": {"elevation": [], "qc": [], "Rf": []}})
    with pytest.raises(GEFClassificationError):
        empty.classify(TableMethod(TABLE, 0))
    platform.reset()
    platform.route("POST", "classifycpt/v2/jobs/", status=400,
                   json={"error_type": "RobertsonProcessingException", "message": "no"})
    with pytest.raises(GEFClassificationError, match="no"):
        GEFData(cpt(fs=[1, 1], corrected_depth=[0, 1])).classify(RobertsonMethod([]))
    platform.reset()
    platform.route("POST", "classifycpt/v2/jobs/", json={"soil_layers": []})
    assert GEFData(cpt()).classify(TableMethod(TABLE, 0)).layers == []
    platform.reset()
    platform.route("POST", "classifycpt/v2/jobs/", json={"layers": []})
    with pytest.raises(KeyError, match="soil_layers"):
        GEFData(cpt()).classify(TableMethod(TABLE, 0))
