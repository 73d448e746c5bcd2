"""An app with file fields on the local platform: its files in the file manager, its params back as objects."""
import datetime

import pytest

from local_platform.cpt_services import CPTServices
from local_platform.entities import Entities
from local_platform.files import Files
from local_platform.params import param_types
from tessam import entiqa, parametrization
from tessam.geo import GEFFile
from tessam.parametrization import DateField, DynamicArray, FileField, MultiFileField, Parametrization, Section
from tessam.views import DataGroup, DataItem, DataResult, DataView

GEF = ("#GEFID= 1, 1, 0\n#TESTID= S1\n#ZID= 31000, 0.5\n#COLUMNINFO= 1, m, penetration length, 1\n"
       "#COLUMNINFO= 2, MPa, cone resistance, 2\n#COLUMNINFO= 3, MPa, local friction, 3\n#EOH=\n"
       "0.0 1.0 0.02\n0.5 2.0 0.02\n1.0 4.0 0.02\n")


class SiteForm(Parametrization):
    soil = Section("Soil")
    soil.cpt = FileField("CPT file", [".gef"])
    soil.photos = MultiFileField("Photos")
    soil.survey = DateField("Survey date")
    boreholes = DynamicArray("Boreholes")
    boreholes.log = FileField("Log")
    boreholes.drilled = DateField("Drilled")


class SiteController:
    parametrization = SiteForm

    @DataView("CPT", duration_guess=1)
    def get_cpt(self, params, **kwargs):
        cpt_file = params.soil.cpt
        cpt = GEFFile(cpt_file.file.getvalue()).parse()
        return DataResult(DataGroup(DataItem(cpt_file.filename, cpt.num_of_measurements),
                                    DataItem("Deepest level", cpt.max_measurement_depth_wrt_reference, suffix="mm")))


STORED = {"soil": {"cpt": 70, "photos": [71, 72], "survey": "2024-03-05"},
          "boreholes": [{"log": 73, "drilled": "2023-11-20"}, {"log": None, "drilled": None}]}


@pytest.fixture
def files(platform):
    files = Files(platform)
    files.add(70, GEF, "S1.gef", entity_id=5)
    files.add(71, b"\x89PNG first", "north.png", entity_id=5)
    files.add(72, b"\x89PNG second", "south.png")
    files.add(73, "borehole log\n", "B1.txt", entity_id=5, entity_file=True)
    yield files
    assert platform.errors == []


def test_a_view_reads_the_file_of_its_file_field(platform, files):
    CPTServices(platform)
    params = parametrization._deserialize_params(param_types(SiteForm()._generate_entity_type()), STORED)
    assert (type(params.soil.cpt), params.soil.survey) == (entiqa.FileResource, datetime.date(2024, 3, 5))
    result = SiteController.get_cpt(SiteController(), params=params, entity_id=5, entity_name="Site")
    assert [(item["label"], item["value"]) for item in result._serialize()["data"]] == [
        ("S1.gef", 3), ("Deepest level", -500.0)]
    assert [photo.file.getvalue_binary() for photo in params.soil.photos] == [b"\x89PNG first", b"\x89PNG second"]
    first, second = params.boreholes
    assert (first.log.file.getvalue(), first.drilled, second.log, second.drilled) == (
        "borehole log\n", datetime.date(2023, 11, 20), None, None)
    # Without the element types nothing is converted: the file is its source id.
    assert parametrization._deserialize_params(None, STORED).soil.cpt == 70


def test_stored_params_come_back_through_the_rest_client_as_objects(platform, files):
    Entities(platform).add(5, "Site", type_name="Site", type_id=2, properties=STORED,
                           param_types=param_types(SiteForm()._generate_entity_type()))
    params = entiqa.API().get_entity(5).last_saved_params
    assert params.soil.cpt.file.getvalue() == GEF and params.soil.photos[1].filename == "south.png"
    assert params.boreholes[0].log.filename == "B1.txt"


def test_file_records_and_the_file_of_an_entity(platform, files):
    api = entiqa.API()
    records = [api._get_file_resource(source_id=source_id) for source_id in (70, 72)]
    assert [(record.scope, record.entity_id, record.filename) for record in records] == [
        ("entity", 5, "S1.gef"), ("workspace", None, "south.png")]
    assert api.get_entity_file(5).getvalue() == "borehole log\n"
    with pytest.raises(ValueError, match="^Entity with id 6 does not have a file.$"):
        api.get_entity_file(6)
    with pytest.raises(FileNotFoundError, match="Could not retrieve file."):
        entiqa.FileResource(99, api).filename
