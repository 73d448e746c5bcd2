"""Reads of app-visible values happen left to right, each checked before the next, as in the Python they stand for."""
import io
import random
import xml.etree.ElementTree as ET

import pytest

import tessam.external.strukel as strukel
import tessam.geo as geo
import tessam.geometry as geometry
import tessam.result as result
from tessam.core import Color, File
from tessam.entiqa import Entity, EntityType, FileResource, User
from tessam.external import pilora, sedvora
from tessam.external.framix import object as framix_objects
from tessam.external.framix.framix import OutputFileParser
from tessam.external.sectura import sectura
from tessam.external.word import WordFileTemplate
from tessam.geo import SoilLayer, SoilLayout, SoilLayout2D
from tessam.parametrization import Text
from tessam.result import DownloadResult
from tessam.views import GeometryAndDataResult, ImageAndDataResult, PDFResult, PlotlyAndDataResult


class Absent:
    """An object holding only what it is given: every other attribute read is logged and fails."""

    def __init__(self, label, log, **given):
        vars(self).update(given, _label=label, _log=log)

    def __getattr__(self, name):
        self._log.append(f"{self._label}.{name}")
        raise AttributeError(name)


class Logged:
    """An object standing in for another: each attribute read is logged and given from the other."""

    def __init__(self, label, log, target):
        vars(self).update(_label=label, _log=log, _target=target)

    def __getattr__(self, name):
        self._log.append(f"{self._label}.{name}")
        return getattr(self._target, name)


class Items:
    """A mapping that logs each key it is asked for and fails on those it is told to."""

    def __init__(self, log, failing):
        self.log, self.failing = log, failing

    def __getitem__(self, key):
        self.log.append(key)
        if key in self.failing:
            raise KeyError(key)
        return float(key)


def edge_on(log):
    framix_objects.InternalEdge(1, "E", Absent("plane", log), None, None)


def soil_curve(log):
    sedvora._Curve(Absent("p1", log), Absent("p2", log))


def job_content(log):
    sectura.SecturaAnalysis._generate_job_content(Absent("self", log, input_file=File.from_data(b"x")))


def static_text(log):
    Text._generate(Absent("self", log, _generate_entity_type=lambda name: {}), "t", {}, entity_id=1, entity_name="e")


def layout_bars(log):
    layer = Absent("layer", log, soil=Absent("soil", log), top_of_layer=1.0, bottom_of_layer=0.0)
    SoilLayout.get_visualization(Absent("self", log, layers=[layer]), Absent("axes", log, bar=print))


def half_rounds(log):
    left = Absent("left", log, get_reversed_polyline=lambda: Absent("reversed", log))
    bottom = Absent("bottom", log, get_left_boundary_polyline=lambda: left)
    SoilLayout2D._combine_top_bottom_layouts(Absent("top", log), bottom)


class Unencodable(str):
    """Text whose method `encode` an app took away."""

    log = None

    @property
    def encode(self):
        self.log.append("content.encode")
        raise AttributeError("encode")


def download_text(log):
    Unencodable.log = log
    DownloadResult._serialize(Absent("self", log, _zipped_files=None, _file_content=Unencodable("x")))


# Each call fails at its first read; the reads Python makes after it never happen.
FIRST_READ = [
    ("layer thickness", lambda log: SoilLayer.thickness.fget(Absent("self", log)), "self.top_of_layer"),
    ("colour as hex", lambda log: Color.hex.fget(Absent("self", log)), "self.r"),
    ("pdf parts", lambda log: PDFResult._sub_results.fget(Absent("self", log)), "self.file"),
    ("geometry part before data", lambda log: GeometryAndDataResult._sub_results.fget(Absent("self", log)), "self.geometry"),
    ("image part before data", lambda log: ImageAndDataResult._sub_results.fget(Absent("self", log)), "self.image"),
    ("plotly part before data", lambda log: PlotlyAndDataResult._sub_results.fget(Absent("self", log)), "self.figure"),
    ("word template", lambda log: WordFileTemplate.render(Absent("self", log)), "self._file"),
    ("plane nodes", edge_on, "plane.corner_nodes"),
    ("curve ends", soil_curve, "p2.x"),
    ("job content flags", job_content, "self._return_result_xml"),
    ("text visibility", static_text, "self._handle_visible_constraint"),
    ("pile type choices", lambda log: pilora._PileTypeConfig.serialize(
        Absent("self", log, _type_sand_gravel=None, _factor_sand_gravel=1.0)), "self._type_clay_loam_peat"),
    ("layout bars", layout_bars, "layer.thickness"),
    # A method is looked up before its arguments are read.
    ("entity revisions", lambda log: Entity.revisions(Absent("self", log, _api=Absent("api", log))),
     "api.get_entity_revisions"),
    ("file of a resource", lambda log: FileResource.file.fget(Absent("self", log, _api=Absent("api", log))),
     "api._get_file_by_source_id"),
    ("result file rewound", lambda log: sectura.SecturaOutputFileParser._reset_file(
        Absent("self", log, _file=Absent("file", log))), "file.seek"),
    ("settlement results", lambda log: sedvora.OutputFileParser.__init__(Absent("self", log), Absent("sld", log)),
     "self._parse_results"),
    ("pile results", lambda log: pilora._PreliminaryBearingParserV19.results(Absent("self", log)), "self._parse_tables"),
    ("layout half rounds", half_rounds, "left.combine_with"),
    ("download text", download_text, "content.encode"),
]


@pytest.mark.parametrize("call, first", [case[1:] for case in FIRST_READ], ids=[case[0] for case in FIRST_READ])
def test_the_first_read_that_fails_is_the_only_one_made(call, first):
    log = []
    with pytest.raises(AttributeError):
        call(log)
    assert log == [first]


HEADERS = {"max_measurement_depth_wrt_reference": -1000, "ground_level_wrt_reference": 0, "height_system": "NAP"}

# A call whose function is a module's name that an app replaced: the function is looked up before the call's
# arguments are read.
LOOKED_UP_FIRST = [
    ("zip archive", result, "zipfile", Absent,
     lambda log: DownloadResult._serialize(Absent("self", log, _zipped_files={"a.txt": io.BytesIO(b"a")})),
     ["zipfile.ZipFile"]),
    ("cone plot", geo, "pd", Absent,
     lambda log: geo.GEFData.get_cone_visualization(Absent("self", log, **HEADERS), None), ["pd.DataFrame"]),
    ("arc centre", strukel, "_Point3D", lambda label, log: Logged(label, log, strukel._Point3D),
     lambda log: strukel.CircleArc._serialize(Absent("self", log)), ["_Point3D.from_tuple", "self.center"]),
    ("arc normal", strukel, "_Point3D", lambda label, log: Logged(label, log, strukel._Point3D),
     lambda log: strukel.CircleArc._serialize(Absent("self", log, center=(1, 2, 3))),
     ["_Point3D.from_tuple", "_Point3D.from_tuple", "self.normal_vector"]),
]


@pytest.mark.parametrize("module, name, stand_in, call, reads", [case[1:] for case in LOOKED_UP_FIRST],
                         ids=[case[0] for case in LOOKED_UP_FIRST])
def test_a_patched_function_is_looked_up_before_its_arguments_are_read(monkeypatch, module, name, stand_in, call,
                                                                       reads):
    log = []
    monkeypatch.setattr(module, name, stand_in(name, log))
    with pytest.raises(AttributeError):
        call(log)
    assert log == reads


@pytest.mark.parametrize("failing, reads, error", [(set(), [0, 1, 2], None), ({0, 1, 2}, [0], "0"), ({1}, [0, 1], "1")])
def test_a_point_from_a_tuple_reads_its_items_in_order(failing, reads, error):
    log = []
    if error is None:
        assert strukel._Point3D.from_tuple(Items(log, failing)).serialize() == {"x": 0.0, "y": 1.0, "z": 2.0}
    else:
        with pytest.raises(KeyError, match=error):
            strukel._Point3D.from_tuple(Items(log, failing))
    assert log == reads
    with pytest.raises(KeyError, match="^0$"):
        strukel._Point3D.from_tuple({"a": 1})


def test_a_random_colour_takes_its_components_in_drawing_order():
    random.seed(5)
    drawn = tuple(random.randint(0, 255) for _ in range(3))
    random.seed(5)
    assert Color.random().rgb == drawn


@pytest.mark.parametrize("cls, fields", [(EntityType, ("name", "id")), (User, ("first_name",))])
def test_equality_reads_self_before_other(cls, fields):
    log = []

    class Logged(cls):
        def __getattr__(self, name):
            log.append((self.tag, name))
            raise AttributeError(name)

    make = (lambda: Logged("n", 1)) if cls is EntityType else (
        lambda: Logged(first_name="f", last_name="l", email="e@x", job_title="j"))
    one, other = make(), make()
    one.tag, other.tag = "one", "other"
    del one.__dict__[fields[0]], other.__dict__[fields[0]]
    with pytest.raises(AttributeError):
        one == other
    assert log == [("one", fields[0])]


def test_a_split_polyline_makes_its_first_part_first(monkeypatch):
    made = []

    class Recorded(geometry.Polyline):
        def __init__(self, points):
            made.append(len(points))
            super().__init__(points)

    line = geometry.Polyline([geometry.Point(0, 0), geometry.Point(1, 0), geometry.Point(2, 0), geometry.Point(3, 0)])
    monkeypatch.setattr(geometry, "Polyline", Recorded)
    line.split(geometry.Point(1, 0))
    assert made == [2, 3]


def test_an_elements_attribute_gives_its_name_as_text_before_its_value():
    log = []

    class Unwritable:
        def __init__(self, label):
            self.label = label

        def __str__(self):
            log.append(self.label)
            raise ValueError(self.label)

    element = ET.Element("table", {Unwritable("name"): Unwritable("value")})
    with pytest.raises(ValueError, match="^name$"):
        OutputFileParser._result_element_to_dict(element)
    assert log == ["name"]
