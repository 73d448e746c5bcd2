"""The open model: materials, cross-sections, reinforced sections, members, check sections, member data, and the
model document it sends to the template-filling service."""

import gzip
import base64
import json
import weakref
import xml.etree.ElementTree as ET

import pytest

from tessam.core import File
from tessam.errors import InternalError
from tessam.external.sectura import objects as o
from tessam.external.sectura import sectura as s
from tests import base64_cases
from tests.base64_cases import DATA


def test_concrete_material_defaults_and_units():
    model = s.OpenModel()
    first = model.create_matconcrete_ec2(o.ConcreteMaterial.C12_15)
    assert [first.id, first.name, first.e_modulus, first.g_modulus, first.poisson, first.unit_mass] == [
        1, "C12/15", 3.28e10, 1.3667e10, 0.2, 2500.0]
    assert first.fck == 12e6 and type(first.fck) is float
    assert first.cement_class is o.ConcCementClass.R and first.aggregate_type is o.ConcAggregateType.QUARTZITE
    assert first.diagram_type is o.ConcDiagramType.PARABOLIC and first.stone_diameter == 0.016
    assert isinstance(first.thermal_state, o.ThermalState)
    second = model.create_matconcrete_ec2(o.ConcreteMaterial.C30_37, "mine", fck_28=33, e_modulus=30000)
    assert (second.id, second.name, second.fck, second.e_modulus) == (2, "mine", 33e6, 3e10)
    assert second.thermal_state is not first.thermal_state
    assert model._mat_concrete_list == [first, second]


def test_reinforcement_material_from_table_and_given_values():
    model = s.OpenModel()
    table = model.create_matreinforcement_ec2(o.ReinforcementMaterial.B_500B)
    assert (table.id, table.name, table.fyk, table.ftk_by_fyk) == (1, "B 500B", 500e6, 1.08)
    assert table.ftk == pytest.approx(540e6) and table.epsuk == pytest.approx(50e-4)
    assert table.e_modulus == 2e11 and table.class_ is o.ReinfClass.B and table.type_ is o.ReinfType.BARS
    # A given yield strength without a tensile strength carries the table's ratio, never leaving ftk below fyk.
    strong = model.create_matreinforcement_ec2(o.ReinforcementMaterial.B_500B, fyk=600)
    assert strong.fyk == 600e6 and strong.ftk == pytest.approx(648e6) and strong.id == 2
    given = model.create_matreinforcement_ec2(o.ReinforcementMaterial.B_500A, "own", fyk=550, ftk=600, epsuk=30)
    assert (given.name, given.ftk, given.epsuk) == ("own", 600e6, pytest.approx(30e-4))


@pytest.mark.parametrize("call", [
    lambda m: m.create_matconcrete_ec2(o.ConcreteMaterial.C12_15, 12),
    lambda m: m.create_cross_section_component(name=b"x"),
    lambda m: m.create_check_member1d() and m.add_check_section(None, None, description=1),
])
def test_text_arguments_must_be_exactly_str(call):
    model = s.OpenModel()
    with pytest.raises(TypeError, match=r"Argument '\w+' has incorrect type \(expected str, got \w+\)"):
        call(model)


def test_failed_material_leaves_its_id_free():
    model = s.OpenModel()
    with pytest.raises(TypeError):
        model.create_matconcrete_ec2(o.ConcreteMaterial.C12_15, e_modulus=None)
    with pytest.raises(KeyError):
        model.create_matconcrete_ec2("not a base material")
    assert model.create_matconcrete_ec2(o.ConcreteMaterial.C20_25).id == 1
    with pytest.raises(TypeError):
        model.create_matconcrete_ec2(o.ConcreteMaterial.C20_25, None, 30000.0)  # keyword-only beyond name


class RecordingOpenModel(s.OpenModel):
    """Keeps how the container's member-data creator was called, then lets it add the member data."""

    def __init__(self, **settings):
        super().__init__(**settings)
        self.calls = []

    def _add_member_data_ec2(self, *args, **kwargs):
        self.calls.append((args, kwargs))
        return super()._add_member_data_ec2(*args, **kwargs)


SETUP, EXPOSURE = o.CalculationSetup(), o.ExposureClassesDataEc2()


@pytest.mark.parametrize("options, passed", [
    ({}, (None, None, None, None, None)),
    ({"relative_humidity": 65, "creep_coefficient": 2.1, "exposure_class_data": EXPOSURE,
      "coeff_kx_for_wmax": 1, "calculation_setup": SETUP}, (SETUP, 1, EXPOSURE, 2.1, 65)),
])
def test_member_data_travels_by_position(options, passed):
    model = RecordingOpenModel()
    member = model.create_check_member1d()
    assert model.add_member_data_ec2(member, o.MemberType.BEAM, o.TwoWaySlabType.WALL, **options) is None
    (args, kwargs), = model.calls
    assert args == (member, o.MemberType.BEAM, o.TwoWaySlabType.WALL, *passed) and kwargs == {}
    assert len(model._attribute_list) == 1
    with pytest.raises(TypeError):
        model.add_member_data_ec2(member, o.MemberType.BEAM, o.TwoWaySlabType.WALL, SETUP)


def build_open_model():
    model = s.OpenModel()
    concrete = model.create_matconcrete_ec2(o.ConcreteMaterial.C30_37)
    steel = model.create_matreinforcement_ec2(o.ReinforcementMaterial.B_500B)
    general = model.create_cross_section_component()
    rect = model.create_cross_section_parameter(o.CrossSectionType.RECT, concrete, "Zäh", Width=0.35, Height=0.5)
    rcs = model.create_reinforced_cross_section(rect)
    member = model.create_check_member1d()
    section = model.add_check_section(member, rcs)
    model.add_member_data_ec2(member, o.MemberType.BEAM, o.TwoWaySlabType.SLAB, relative_humidity=70.0)
    return model, dict(concrete=concrete, steel=steel, general=general, rect=rect, rcs=rcs, member=member,
                       section=section)


def test_ids_references_and_default_names():
    model, made = build_open_model()
    assert (made["general"].id, made["rect"].id) == (1, 2) and made["general"].name == ""
    assert (made["rect"].material.id, made["rect"].material.type_name) == (1, "MatConcrete")
    assert (made["rect"].Width, made["rect"].Height) == (0.35, 0.5)
    assert made["rcs"].name == "R1" and made["rcs"].cross_section.id == 2
    assert made["rcs"].cross_section.type_name == "CrossSection"
    assert made["section"].description == "S1"
    assert (made["section"].check_member.type_name, made["section"].reinf_section.type_name) == (
        "CheckMember", "ReinforcedCrossSection")
    data = model._attribute_list[0]
    assert data.member.id == 1 and data.member_type is o.MemberType.BEAM and data.relative_humidity == 70.0
    assert data.calculation_setup is None and data.creep_coefficient is None
    assert model.project_data is model._project_data and isinstance(model.code_settings, o.CodeSettings)
    with pytest.raises(AttributeError):
        model.project_data = o.ProjectData()
    assert s.OpenModel().project_data is not model.project_data
    with pytest.raises(TypeError):
        s.OpenModel(o.ProjectData())


def test_document_lists_entries_by_class_name_in_order():
    model, _ = build_open_model()
    document = model._serialize()
    assert list(document) == ["mat_concrete_list", "mat_reinforcement_list", "cross_section_list",
                              "reinforced_cross_section_list", "check_member_list", "check_section_list",
                              "attribute_list", "project_data", "code_settings"]
    assert [entry[0] for entry in document["cross_section_list"]] == ["CrossSectionComponent",
                                                                      "CrossSectionParameter"]
    rect = document["cross_section_list"][1][1]
    assert rect["cross_section_type"] == o.CrossSectionType.RECT.value and rect["name"] == "Zäh"
    assert rect["material"] == {"id": 1, "type_name": "MatConcrete"}
    assert document["attribute_list"][0][1]["member_type"] == o.MemberType.BEAM.value
    empty = s.OpenModel()._serialize()
    assert all(empty[key] == [] for key in list(empty)[:7]) and empty["project_data"] == {}


@pytest.mark.parametrize("place", ["attribute", "dict entry"])
def test_a_record_is_made_of_the_value_read_even_when_its_lookup_replaces_it(place):
    # Asked whether it has a record, the value replaces itself in its object, dropping the object's last hold
    # on it: the record is still asked of the value read, as a loop over the object's items would.
    data = o.ProjectData()

    def holder():
        return data.__dict__ if place == "attribute" else data.options

    class Value:
        @property
        def _serialize(self):
            holder()["value"] = "replaced"
            return lambda: {"made by": self}

    data.options = {}
    holder()["value"] = Value()
    asked = weakref.ref(holder()["value"])
    record = data._serialize()
    inner = record if place == "attribute" else record["options"]
    assert inner["value"]["made by"] is asked() is not None and holder()["value"] == "replaced"


def test_encoder_writes_members_by_value_and_objects_by_record():
    assert json.dumps([o.ReinfClass.B, (o.CheckMember1D(3),)], cls=s._EnumEncoder) == (
        f'[{o.ReinfClass.B.value}, [{{"id": 3}}]]')
    with pytest.raises(AttributeError):
        json.dumps(object(), cls=s._EnumEncoder)


def test_xml_input_through_the_service(templates):
    model, _ = build_open_model()
    stream = model.generate_xml_input()
    assert stream.tell() == 0
    sent = templates.requests[0]
    assert list(sent) == ["input"]
    text = gzip.decompress(base64.b64decode(sent["input"])).decode("ascii")  # pure ASCII: escapes only
    assert "Z\\u00e4h" in text and json.loads(text) == model._serialize()
    root = ET.fromstring(stream.getvalue())
    assert [(e.get("class"), e.get("id")) for e in root][:4] == [
        ("MatConcreteEc2", "1"), ("MatReinforcementEc2", "1"), ("CrossSectionComponent", "1"),
        ("CrossSectionParameter", "2")]
    as_file = model.generate_xml_input(as_file=True)
    assert isinstance(as_file, File) and as_file.getvalue_binary() == stream.getvalue()
    with pytest.raises(TypeError):
        model.generate_xml_input(True)


@base64_cases.READ
@pytest.mark.parametrize("as_file", [False, True])
def test_an_xml_input_in_wrapped_lines_is_read(templates, spread, as_file):
    templates.reply = {"input_file": spread(base64.b64encode(gzip.compress(DATA)).decode())}
    made = s.OpenModel().generate_xml_input(as_file=as_file)
    assert (made.getvalue_binary() if as_file else made.read()) == DATA


@base64_cases.REFUSED
def test_a_stray_character_or_a_wrong_padding_in_the_xml_input_is_the_decoders_error(templates, text):
    templates.reply = {"input_file": text}
    with pytest.raises(ValueError) as raised:
        s.OpenModel().generate_xml_input()
    base64_cases.same_error(raised.value, text)


def test_xml_input_service_failures(templates):
    model = s.OpenModel()
    templates.fail()
    with pytest.raises(Exception, match="^Input file could not be generated, please check your model$") as info:
        model.generate_xml_input()
    assert isinstance(info.value.__cause__, InternalError)
    templates.failure = None
    templates.reply = {"other": 1}
    with pytest.raises(KeyError, match="input_file"):
        model.generate_xml_input()
