"""Reads of app-visible values happen left to right, each checked before the next, as in the Python they stand for."""
import random
import xml.etree.ElementTree as ET

import pytest

import tessam.external.strukel as strukel
import tessam.geometry as geometry
from tessam.core import Color, File
from tessam.entiqa import EntityType, User
from tessam.external import pilora, sedvora
from tessam.external.framix import object as framix_objects
from tessam.external.framix.framix import OutputFileParser
from tessam.external.sectura import sectura
from tessam.external.word import WordFileTemplate
from tessam.geo import SoilLayer, SoilLayout
from tessam.parametrization import Text
from tessam.views import GeometryAndDataResult, ImageAndDataResult, PDFResult, PlotlyAndDataResult


class Absent:
    """An object holding only what it is given: every other attribute read is logged and fails."""

    def __init__(self, label, log, **given):
        vars(self).update(given, _label=label, _log=log)

    def __getattr__(self, name):
        self._log.append(f"{self._label}.{name}")
        raise AttributeError(name)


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
]


@pytest.mark.parametrize("call, first", [case[1:] for case in FIRST_READ], ids=[case[0] for case in FIRST_READ])
def test_the_first_read_that_fails_is_the_only_one_made(call, first):
    log = []
    with pytest.raises(AttributeError):
        call(log)
    assert log == [first]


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
