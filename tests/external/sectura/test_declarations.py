"""What the concrete-section module binds when it loads, and in which order."""

import abc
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
