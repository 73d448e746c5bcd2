"""What the concrete-section module binds when it loads, and in which order."""

import abc
import inspect
import json
import xml.etree.ElementTree

import pytest

from tessam.external.sectura import objects
from tessam.external.sectura import sectura

OBJECT_NAMES = (
    "_OpenObject _ReferenceElement CheckMember CheckMember1D MatReinforcement MatConcrete MatConcreteEc2 "
    "MatReinforcementEc2 CrossSection CrossSectionParameter ReinforcedCrossSection ReinforcedBar Stirrup "
    "CheckSection StandardCheckSection ConcreteMemberDataEc2 ExposureClassesDataEc2 ThermalState BarSurface "
    "ReinfClass ReinfType ReinfDiagramType ReinfFabrication ConcDiagramType ConcAggregateType ConcCementClass "
    "ConcDependentParams CrossSectionType CheckSectionExtreme LoadingSLS LoadingULS MemberType TwoWaySlabType "
    "CalculationSetup ConcreteMaterial ReinforcementMaterial _MATERIAL_NAMES _MATERIAL_PROPERTIES CodeSettings "
    "ProjectData FatigueLoading CrossSectionComponent"
).split()

CLASSES = (
    "SecturaAnalysis _Model _EnumEncoder OpenModel _SectionPrototype SectionPrototype1D RectSection GeneralShape "
    "_SectionPrototype2D Member Beam CompressionMember OneWaySlab Model SecturaOutputFileParser OutputFileParser"
).split()


def test_namespace_in_order():
    names = [name for name in vars(sectura) if not name.startswith("__")]
    assert names == [
        "base64", "gzip", "json", "math", "ET", "ABC", "abstractmethod", "Enum", "BytesIO", "StringIO",
        "List", "Tuple", "Dict", "Any", "Optional", "Union", "Sequence", "BinaryIO", "Iterator",
        *OBJECT_NAMES,
        "ExternalProgram", "_JobContent", "ExecutionError", "ParsingError", "InternalError",
        "_post_on_addon_endpoint", "File", *CLASSES,
    ]
    assert len(OBJECT_NAMES) == 42
    assert sectura.__doc__ is None and not hasattr(sectura, "__all__")


def test_imported_names_are_the_sources_objects():
    for name in OBJECT_NAMES:
        assert getattr(sectura, name) is getattr(objects, name), name
    assert sectura.ET is xml.etree.ElementTree
    assert sectura.ET.fromstring("<a/>").tag == "a"


@pytest.mark.parametrize(
    "name, bases, doc",
    [
        ("_Model", (object,), None),
        ("_EnumEncoder", (json.JSONEncoder,), "To auto-serialize Enum type."),
        ("SectionPrototype1D", ("_SectionPrototype", abc.ABC),
         "Abstract base class of all 1D (beam-like) section prototypes."),
        ("_SectionPrototype2D", ("_SectionPrototype", abc.ABC),
         "Abstract base class of all 2D (plate-like) section prototypes."),
        ("Member", (object,), "Base class of all member types."),
        ("SecturaOutputFileParser", (object,), None),
        ("OutputFileParser", (object,), None),
    ],
)
def test_class_bases_and_documentation(name, bases, doc):
    cls = getattr(sectura, name)
    assert cls.__bases__ == tuple(getattr(sectura, b) if isinstance(b, str) else b for b in bases)
    assert cls.__module__ == "tessam.external.sectura.sectura"
    if doc is not None:
        assert cls.__doc__ == doc


CONCRETE_LINES = {
    "base_material": [":param base_material: sectura base material to start with."],
    "name": [":param name: Name of the material (default: base_material name)."],
    "e_modulus": [":param e_modulus: Young's modulus [MPa] (default: 32800 MPa)."],
    "g_modulus": [":param g_modulus: Shear modulus [MPa] (default: 13667 MPa)."],
    "poisson": [":param poisson: Poisson's ratio (default: 0.2)."],
    "unit_mass": [":param unit_mass: Unit mass [kg/m3] (default: 2500 kg/m3)."],
    "specific_heat": [":param specific_heat: Specific heat capacity (default: 0.6)."],
    "thermal_expansion": [":param thermal_expansion: Thermal expansion [1/K] (default: 1e-05)."],
    "thermal_conductivity": [":param thermal_conductivity: Thermal conductivity (default: 45)."],
    "is_default": [":param is_default: True if material is default material in sectura code (default: False)."],
    "order_in_code": [":param order_in_code: Order of this material in the sectura code (default: 1)."],
    "thermal_state": [":param thermal_state: Collection of thermal states for expansion, conductivity, specific "
                      "heat, stress-strain", "and strain curvatures (default: ThermalState())."],
    "fck_28": [":param fck_28: Characteristic compressive cylinder strength of concrete at 28 days [MPa] "
               "(default: base_material fck)."],
    "fck": [":param fck: Characteristic compressive cylinder strength of concrete at 28 days [MPa] "
            "(default: base_material fck)."],
    "stone_diameter": [":param stone_diameter: Aggregate size (default: 16 mm)."],
    "cement_class": [":param cement_class: Cement class (default: R)."],
    "aggregate_type": [":param aggregate_type: Aggregate type (default: Quartzite)."],
    "diagram_type": [":param diagram_type: Type of stress-strain diagram for ULS calculation (default: Parabolic)."],
    "silica_fume": [":param silica_fume: Contains silica fume (default: False) (EN 1992-2:2008-07 only)."],
    "plain_concrete_diagram": [":param plain_concrete_diagram: Stress strain diagram with tension part "
                               "(default: False)."],
    "dep_params": [":param dep_params: Collection of a series of dependent parameters (see ConcDependentParams for "
                   "more info).", "If None, values will be calculated based on 'fck' (default: None)."],
}


def documented_lines(function):
    return [line.strip() for line in function.__doc__.splitlines()]


@pytest.mark.parametrize("function, summary", [
    (sectura.OpenModel.create_matconcrete_ec2, "Create a material concrete Ec2 object and add it to the model."),
    (sectura.Model.create_concrete_material,
     "Create a concrete material, to be used in :meth:`~.create_beam` and similar methods."),
])
def test_concrete_creators_document_each_argument_in_order(function, summary):
    arguments = [name for name in inspect.signature(function).parameters if name != "self"]
    assert documented_lines(function) == [summary, ""] + [line for name in arguments for line in CONCRETE_LINES[name]]


def test_input_file_documentation():
    lines = documented_lines(sectura._Model.generate_xml_input)
    assert lines[0] == "Generates the input file XML representation of the sectura model."
    assert lines[-1] == ":param as_file: return as BytesIO (default) or File"


def test_metaclasses_and_nested_result_class():
    assert type(sectura.RectSection) is abc.ABCMeta and type(sectura.GeneralShape) is abc.ABCMeta
    assert type(sectura.Model) is type and sectura.Model.__bases__ == (sectura._Model,)
    assert sectura.OpenModel.__bases__ == (sectura._Model,)
    assert issubclass(sectura.SecturaAnalysis, sectura.ExternalProgram)
    assert sectura.SecturaOutputFileParser.SectionResult.__qualname__ == "SecturaOutputFileParser.SectionResult"
    assert not hasattr(sectura, "SectionResult")
    for name, creator in [("Beam", "create_beam"), ("CompressionMember", "create_compression_member"),
                          ("OneWaySlab", "create_one_way_slab")]:
        cls = getattr(sectura, name)
        assert cls.__bases__ == (sectura.Member,) and f"Model.{creator}" in cls.__doc__
        assert set(vars(cls)) <= {"__module__", "__doc__", "__qualname__"}


def test_material_tables_cover_every_base_material():
    for member in [*objects.ConcreteMaterial, *objects.ReinforcementMaterial]:
        assert "name" in objects._MATERIAL_NAMES[member]
    assert objects._MATERIAL_PROPERTIES[objects.ConcreteMaterial.C30_37]["fck"] == 30
    steel = objects._MATERIAL_PROPERTIES[objects.ReinforcementMaterial.B_500B]
    assert steel["ftk_by_fyk"] > 1 and steel["epsuk"] > 0


def test_objects_keep_fields_and_serialise_references_and_members():
    ref = objects._ReferenceElement(3, "MatConcrete")
    section = objects.CrossSectionParameter(1, "", objects.CrossSectionType.RECT, ref, Width=0.5, Height=1.0)
    assert section.material is ref and section.Width == 0.5
    assert section._serialize() == {
        "id": 1, "name": "", "cross_section_type": objects.CrossSectionType.RECT.value,
        "material": {"id": 3, "type_name": "MatConcrete"}, "Width": 0.5, "Height": 1.0,
    }
    with pytest.raises(TypeError, match="takes 2 positional arguments but 3 were given"):
        objects._ReferenceElement(1, "x", 2)


@pytest.mark.parametrize("fields, given", [((), 1), (("a",), 2), (("a", "b"), 3), (("a", "b"), 5)])
def test_too_many_fields_given_are_refused_as_a_python_function_refuses_them(fields, given):
    class Point(objects.ProjectData):
        _fields = fields

    namespace = {}
    exec(f"def Point({', '.join(fields)}):\n    pass", namespace)
    with pytest.raises(TypeError) as expected:
        namespace["Point"](*range(given))
    with pytest.raises(TypeError) as caught:
        Point(*range(given))
    assert str(caught.value) == str(expected.value)


@pytest.mark.parametrize("fields", [["a", "b"], ("a", "b")])
def test_an_app_subclass_may_list_its_fields_in_any_sequence(fields):
    class Point(objects.ProjectData):
        _fields = fields

    made = Point(1, b=2)
    assert (made.a, made.b) == (1, 2)

    class Broken(objects.ProjectData):
        _fields = 3

    with pytest.raises(TypeError):
        Broken()


class Shouted(dict):
    """A dict whose items() gives its names in capitals."""

    def items(self):
        return [(name.upper(), value) for name, value in dict.items(self)]


class Attributes:
    """An object's attributes held in a mapping of no dict kind."""

    def __init__(self, given):
        self.given = given

    def items(self):
        return list(self.given.items())


def test_an_objects_attributes_and_dicts_are_written_by_their_items():
    ref = objects._ReferenceElement(3, "MatConcrete")
    section = objects.ProjectData(extra=Shouted(a=ref, b=[Shouted(c=1)]))
    assert section._serialize() == {"extra": {"A": {"id": 3, "type_name": "MatConcrete"}, "B": [{"C": 1}]}}

    class Kept(objects.ProjectData):
        @property
        def __dict__(self):
            return Attributes({"x": ref, "y": 2})

    assert Kept()._serialize() == {"x": {"id": 3, "type_name": "MatConcrete"}, "y": 2}
