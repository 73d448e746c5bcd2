"""The simple model with its section prototypes and member handles, end to end into the XML input file."""

import base64
import collections
import gzip
import json
import xml.etree.ElementTree as ET

import pytest

from tessam.external.sectura import objects as o
from tessam.external.sectura import sectura as s


@pytest.fixture
def model():
    return s.Model()


@pytest.fixture
def concrete(model):
    return model.create_concrete_material(o.ConcreteMaterial.C12_15)


def lengths(model):
    return [len(getattr(model, name)) for name in (
        "_cross_section_list", "_reinforced_cross_section_list", "_check_member_list", "_check_section_list",
        "_attribute_list")]


def test_prototypes():
    rect = s.RectSection(1, height=2)
    assert rect._type is o.CrossSectionType.RECT and rect._parameters == {"Width": 1.0, "Height": 2.0}
    assert type(rect._parameters["Width"]) is float and rect._parameters is not rect._parameters
    outline = [(0, 0), (1, 0)]
    shape = s.GeneralShape(outline)
    assert shape._outline is outline and shape._openings is None and shape._parameters == {}
    assert shape._type is o.CrossSectionType.GENERAL
    with pytest.raises(TypeError):
        s.GeneralShape(outline, [])
    with pytest.raises(TypeError):
        s.RectSection("wide", 1.0)
    for abstract in (s._SectionPrototype, s.SectionPrototype1D):
        with pytest.raises(TypeError):
            abstract()
    with pytest.raises(TypeError):
        s._SectionPrototype2D(0.2)

    class Plate(s._SectionPrototype2D):
        def __init__(self, thickness):
            super().__init__(thickness)

        @property
        def _type(self):
            return o.CrossSectionType.RECT

        @property
        def _parameters(self):
            return {"Width": 1.0, "Height": self._thickness}

    assert Plate(1)._thickness == 1.0
    with pytest.raises(NotImplementedError):
        s._SectionPrototype._type.fget(Plate(1))


@pytest.mark.parametrize("creator, member_type, handle", [
    ("create_beam", o.MemberType.BEAM, s.Beam),
    ("create_compression_member", o.MemberType.COLUMN, s.CompressionMember),
    ("create_one_way_slab", o.MemberType.BEAM_SLAB, s.OneWaySlab),
])
def test_each_creator_adds_one_member(model, concrete, creator, member_type, handle):
    model.create_beam(s.RectSection(0.3, 0.6), concrete)
    made = getattr(model, creator)(s.RectSection(0.5, 1.0), concrete, coeff_kx=1, relative_humidity=65)
    assert type(made) is handle and lengths(model) == [2, 2, 2, 2, 2]
    section = model._cross_section_list[1]
    assert (section.id, section.name, section.Width, section.Height) == (2, "", 0.5, 1.0)
    assert made._rcs is model._reinforced_cross_section_list[1] and made._rcs.name == "R2"
    assert made._check_section is model._check_section_list[1] and made._check_section.description == "S2"
    data = model._attribute_list[1]
    assert data.member_type is member_type and data.two_way_slab_type is o.TwoWaySlabType.SLAB
    assert (data.coeff_kx_for_wmax, data.relative_humidity, data.creep_coefficient) == (1, 65, None)
    assert type(data.coeff_kx_for_wmax) is int


def test_general_shape_and_names(model, concrete):
    outline = [(0, 0), (0.4, 0), (0.4, 0.8), (0, 0.8)]
    beam = model.create_beam(s.GeneralShape(outline), concrete, name="Mid", rcs_name="")
    component = model._cross_section_list[0]
    assert type(component) is o.CrossSectionComponent and component.name == ""
    assert component.components == [{"outline": outline, "material": component.components[0]["material"],
                                      "openings": None}]
    assert component.components[0]["material"].id == concrete.id
    assert beam._check_section.description == "Mid" and beam._rcs.name == "R1"


@pytest.mark.parametrize("call", [
    lambda m, c: m.create_beam(s.RectSection(1, 1), c, name=1),
    lambda m, c: m.create_beam(s.RectSection(1, 1), c, rcs_name=b"R"),
    lambda m, c: m.create_beam(s.RectSection(1, 1), c, None),
    lambda m, c: m.create_beam(object(), c),                          # no _type: fails before anything is added
    lambda m, c: m.create_beam(s.GeneralShape([(0, 0)]), object()),   # fails after the component was added
    lambda m, c: m.create_beam(s.RectSection(1, 1), s.Model().create_concrete_material(o.ConcreteMaterial.C12_15)),
])
def test_failed_member_leaves_the_model_as_it_was(model, concrete, call):
    model.create_beam(s.RectSection(0.3, 0.6), concrete)
    with pytest.raises((TypeError, AttributeError)):
        call(model, concrete)
    assert lengths(model) == [1, 1, 1, 1, 1]
    assert model.create_beam(s.RectSection(0.3, 0.6), concrete)._rcs.name == "R2"


DICT_NAMES = {
    "a maker of pairs": lambda parameters: list(parameters.items()),
    "a maker of a mapping of no dict kind": lambda parameters: collections.UserDict(parameters),
    "a maker of a number": lambda parameters: 5,
}


@pytest.mark.parametrize("bound", DICT_NAMES.values(), ids=DICT_NAMES.keys())
def test_a_prototypes_parameters_are_handed_on_as_the_call_statement_unpacks_them(model, concrete, monkeypatch,
                                                                                   bound):
    section = s.RectSection(0.3, 0.6)
    twin = s.Model()
    try:  # the same creator called with **, as written
        twin._create_cross_section_parameter(section._type, twin.create_concrete_material(o.ConcreteMaterial.C12_15),
                                             None, **bound(section._parameters))
        refused = None
    except TypeError as raised:
        refused = str(raised)
    monkeypatch.setattr(s, "dict", bound, raising=False)
    if refused is None:
        model.create_beam(section, concrete)
        assert lengths(model) == [1, 1, 1, 1, 1]
        assert model._cross_section_list[0]._serialize() == twin._cross_section_list[0]._serialize()
    else:
        with pytest.raises(TypeError) as raised:
            model.create_beam(section, concrete)
        assert str(raised.value) == refused and lengths(model) == [0, 0, 0, 0, 0]


def test_member_from_another_model_is_refused():
    first, second = s.OpenModel(), s.OpenModel()
    material = first.create_matconcrete_ec2(o.ConcreteMaterial.C20_25)
    second.create_matconcrete_ec2(o.ConcreteMaterial.C20_25)
    with pytest.raises(TypeError, match="Argument 'material' is not an object of this model"):
        second.create_cross_section_parameter(o.CrossSectionType.RECT, material, Width=1.0, Height=1.0)
    member = first.create_check_member1d()
    with pytest.raises(TypeError, match="Argument 'member' is not an object of this model"):
        second.add_member_data_ec2(member, o.MemberType.BEAM, o.TwoWaySlabType.SLAB)


def test_reinforcement_materials_of_the_simple_model(model):
    steel = model.create_reinforcement_material(o.ReinforcementMaterial.B_500B, fyk=550)
    assert steel.fyk == 550e6 and steel.ftk == pytest.approx(550e6 * 1.08) and steel.g_modulus == 83333e6
    concrete = model.create_concrete_material(o.ConcreteMaterial.C30_37, "own", fck=35)
    assert (concrete.name, concrete.fck, concrete.e_modulus) == ("own", 35e6, 32800e6)


class RecordingModel(s.Model):
    """Keeps how the container's concrete creator was called, then lets it make the material."""

    def __init__(self, **settings):
        super().__init__(**settings)
        self.calls = []

    def _create_matconcrete_ec2(self, *args, **kwargs):
        self.calls.append((args, kwargs))
        return super()._create_matconcrete_ec2(*args, **kwargs)


DEPENDENT = o.ConcDependentParams()


@pytest.mark.parametrize("given, options", [
    ({}, (False, False, None)),
    ({"silica_fume": True, "plain_concrete_diagram": 1, "dep_params": DEPENDENT}, (True, 1, DEPENDENT)),
])
def test_concrete_material_hands_every_option_on_by_keyword(given, options):
    model = RecordingModel()
    made = model.create_concrete_material(o.ConcreteMaterial.C25_30, fck=26, **given)
    (args, kwargs), = model.calls
    assert args == (o.ConcreteMaterial.C25_30, None)
    assert list(kwargs.items()) == [
        ("unit_mass", 2500.0), ("fck_28", 26), ("stone_diameter", 0.016), ("cement_class", o.ConcCementClass.R),
        ("aggregate_type", o.ConcAggregateType.QUARTZITE), ("diagram_type", o.ConcDiagramType.PARABOLIC),
        *zip(("silica_fume", "plain_concrete_diagram", "dep_params"), options)]
    assert all(kwargs[name] is value for name, value in zip(list(kwargs)[-3:], options))
    assert (made.silica_fume, made.plain_concrete_diagram, made.dep_params) == options


def test_member_handle(model, concrete):
    steel = model.create_reinforcement_material(o.ReinforcementMaterial.B_400A)
    beam = model.create_beam(s.RectSection(0.5, 1.0), concrete)
    for y, z in [(-0.101, -0.175), (0.101, -0.175), (0.101, 0.175), (-0.101, 0.175)]:
        beam.create_bar((y, z), 0.016, steel)
    beam.create_bar_layer(origin=(-0.2, 0.4), diameter=1, material=steel, number_of_bars=3, delta_y=0.4)
    beam.create_stirrup([(0, 0), ((1, 1), (0.5, 1.2))], 0.008, steel, 1)
    beam.create_extreme()
    bars = beam.bars
    assert len(bars) == 7 and bars is not beam.bars
    bars.append(None)
    assert len(beam.bars) == 7
    assert [bar.coordinates for bar in beam.bars[4:]] == [(-0.2, 0.4), (0.0, 0.4), (0.2, 0.4)]
    assert type(beam.bars[4].diameter) is float
    stirrup = beam.stirrups[0]
    assert (stirrup.distance, stirrup.shear_check, stirrup.anchorage_length) == (1.0, None, None)
    assert type(stirrup.distance) is float
    assert [e.fundamental for e in beam.extremes] == [None]
    with pytest.raises(TypeError):
        beam.create_bar((0, 0), "thick", steel)
    with pytest.raises(TypeError):
        beam.create_bar_layer((0, 0), 0.01, steel, 2)
    assert len(beam.bars) == 7


def test_realistic_beam_into_the_xml_input(templates, model, concrete):
    steel = model.create_reinforcement_material(o.ReinforcementMaterial.B_500B)
    beam = model.create_beam(s.RectSection(0.5, 1.0), concrete)
    beam.create_bar((-0.101, -0.175), 0.016, steel)
    beam.create_extreme(fundamental=o.LoadingULS("N=-100000 My=210000"))
    stream = model.generate_xml_input()
    text = gzip.decompress(base64.b64decode(templates.requests[0]["input"])).decode()
    document = json.loads(text)
    rcs = document["reinforced_cross_section_list"][0][1]
    assert rcs["bars"][0]["coordinates"] == [-0.101, -0.175]
    assert rcs["bars"][0]["material"] == {"id": 1, "type_name": "MatReinforcement"}
    extreme = document["check_section_list"][0][1]["extremes"][0]
    assert extreme["fundamental"] == {"internal_forces": "N=-100000 My=210000"} and extreme["fatigue"] is None
    assert [e.get("class") for e in ET.fromstring(stream.getvalue())] == [
        "MatConcreteEc2", "MatReinforcementEc2", "CrossSectionParameter", "ReinforcedCrossSection",
        "CheckMember1D", "StandardCheckSection", "ConcreteMemberDataEc2"]
    # The handle stays tied to the model: a later bar is in the next input file.
    beam.create_bar((0.101, -0.175), 0.016, steel)
    model.generate_xml_input()
    later = json.loads(gzip.decompress(base64.b64decode(templates.requests[1]["input"])))
    assert len(later["reinforced_cross_section_list"][0][1]["bars"]) == 2
