"""The module body: its names in order, the classes with their bases, enumerations and signatures."""
import abc
import enum
import inspect
import typing

import pytest

import tessam.external.strukel as s
from tessam.external.external_program import ExternalProgram

IMPORTED = ["base64", "ABC", "abstractmethod", "List", "Tuple", "Any", "Dict", "Optional", "Iterator", "Union",
            "Enum", "auto", "BytesIO", "ExternalProgram", "_JobContent", "_get_file_body", "File", "ModelError"]
CLASSES = ["StrukelAnalysis", "_Point3D", "CircleArc", "_InstructionList", "Object", "Reference", "_ReferencePoint",
           "_ReferenceVector", "_ReferenceAxis", "_ReferencePlane", "_ReferenceAngle", "_ReferenceData", "Material",
           "Node", "CrossSection", "Line", "Member", "Domain", "NodeSupport", "LineSupport", "LoadCase", "Load",
           "LoadCombination", "_Calculation", "Section", "_Interface", "ReferenceInterface", "MaterialInterface",
           "NodeInterface", "CrossSectionInterface", "LineInterface", "DomainInterface", "NodeSupportInterface",
           "LineSupportInterface", "LoadCaseInterface", "LoadInterface", "LoadCombinationInterface",
           "SectionInterface", "ResultInterface", "_CalculationInterface", "Model"]


def test_the_namespace_holds_the_imports_then_the_classes_in_order():
    names = [n for n in vars(s) if not (n.startswith("__") and n.endswith("__"))]
    assert names == IMPORTED + CLASSES
    assert s.base64.__name__ == "base64" and s.ExternalProgram is ExternalProgram and s.List is typing.List
    for name in CLASSES:
        cls = getattr(s, name)
        assert (cls.__module__, cls.__qualname__) == ("tessam.external.strukel", name)
    assert not hasattr(s, "_Type")


@pytest.mark.parametrize("name, bases", [
    ("StrukelAnalysis", (ExternalProgram,)), ("Object", (abc.ABC,)), ("Reference", (s.Object, abc.ABC)),
    ("_ReferenceAxis", (s.Reference,)), ("Member", (s.Object,)), ("_Interface", (abc.ABC,)),
    ("LineInterface", (s._Interface,)), ("ResultInterface", (object,)), ("Model", (object,)),
    ("_Point3D", (object,)), ("_ReferenceData", (object,)),
])
def test_bases(name, bases):
    assert getattr(s, name).__bases__ == bases


def test_enumerations_values_aliases_and_homes():
    kind = s.LoadCombination.Type
    assert kind.SLS_CHAR is kind.SLS_1 and kind.SLS_CHAR.name == "SLS_1" and kind.ULS is kind.ULS_1
    assert [m.value for m in kind] == list(range(20)) and len(kind.__members__) == 26
    assert kind(1) is kind.SLS_1 and kind["SLS_FREQ"] is kind.SLS_2
    code = s.Material.DesignCode
    assert len(code) == 25 and code.EURO_CODE.value == 2 and code.EURO_CODE_SK.value == 25
    assert code.__doc__ == " National design code. "
    with pytest.raises(ValueError):
        code(3)
    assert (s.Member._Type.BEAM.value, s.Member._Type.RIB.value) == (1, 2)
    assert s.Load.Axis.X != 0 and s.Load.DistributionType.GLOBAL != s.Load.System.GLOBAL
    assert s.Load.DistributionType.PROJECTED.value == 2 and s.Load.SurfaceDistributionType.PROJECTED.value == 1
    assert s.Domain.MeshType.__qualname__ == "Domain.MeshType"
    assert s.Domain.MeshType.__module__ == "tessam.external.strukel"
    owners = [s.Reference._Type, s.Member._Type, s.LoadCase._Type, s.Section._Type]
    assert len(set(owners)) == 4 and all(issubclass(e, enum.Enum) and e.__bases__ == (enum.Enum,) for e in owners)
    with pytest.raises(AttributeError):
        kind.ULS = 3


def test_abstract_classes_refuse_instances():
    assert s.Object(3).id == 3
    with pytest.raises(TypeError):
        s.Reference(1)
    with pytest.raises(TypeError):
        s._Interface()

    class Three(s._Interface):
        def __contains__(self, o): return False
        def __getitem__(self, i): return None
        def __iter__(self): return iter(())

    with pytest.raises(TypeError):
        Three()

    class Four(Three):
        def __len__(self): return 0

    four = Four()
    assert four._serialize() == {"Functions": [], "Properties": []}
    with pytest.raises(NotImplementedError):
        s._Interface.__len__(four)


def test_signatures_defaults_and_annotations():
    init = s.StrukelAnalysis.__init__
    assert init.__kwdefaults__ == {"return_results": True, "return_model": False, "report_template": None}
    assert init.__defaults__ is None and set(init.__annotations__) == {"model", "return_results", "return_model",
                                                                       "report_template"}
    assert init.__annotations__["model"] == "Model"
    mesh = s.DomainInterface.generate_mesh_on_domains
    assert list(mesh.__kwdefaults__.items()) == [
        ("mesh_type", s.Domain.MeshType.UNIFORM), ("fit_to_point_loads", None), ("fit_to_line_loads", None),
        ("fit_to_surface_loads", None), ("quad_mesh_quality", 2)]
    support = inspect.signature(s.NodeSupportInterface.create_relative_to_member)
    assert [p.kind for p in support.parameters.values()][1] == inspect.Parameter.POSITIONAL_OR_KEYWORD
    assert len(s.NodeSupportInterface.create_relative_to_member.__kwdefaults__) == 18
    assert s.ResultInterface.section_surface_forces.__defaults__ == (1,)
    assert s.ResultInterface.line_forces.__kwdefaults__ == {"by_load_case": True}
    assert s.NodeInterface.__getitem__.__annotations__["return"] is s.Node
    assert s.NodeInterface.__iter__.__annotations__["return"] == typing.Iterator[s.Node]
    props = [n for n, v in vars(s.Model).items() if isinstance(v, property)]
    assert props == ["references", "materials", "nodes", "cross_sections", "lines", "domains", "node_supports",
                     "line_supports", "load_cases", "loads", "load_combinations", "sections", "results"]
    assert s.Model.results.fget.__annotations__["return"] is s.ResultInterface
    assert s.Object.id.__doc__ == " Object id. "


@pytest.mark.parametrize("call", [
    lambda m: m.loads.create_domain_linear(None, None, (1, 2, 3)),
    lambda m: m.load_combinations.create(s.LoadCombination.Type.ULS, {}, "name"),
    lambda m: m.sections.create((0, 0, 0), (1, 0, 0), (0, 1, 0), "name"),
    lambda m: m.load_cases.create(5),
    lambda m: m.materials.create_concrete_eurocode(1),
    lambda m: m.materials.create_concrete_eurocode(e_x=1, nu_x=0.2, rho=None, f_ck=1, gamma_c=1, alpha_cc=1),
    lambda m: m.cross_sections.create_rectangular(1, 2, s.CrossSection.Process.WELDED),
    lambda m: m.node_supports.create_relative_to_member(None, 5),
    lambda m: m.nodes.create("1", 2, 3),
    lambda m: m.results.section_surface_forces(None),
    lambda m: s.StrukelAnalysis(m, True),
])
def test_calls_that_cannot_be_bound_are_refused_before_anything_is_recorded(call):
    model = s.Model()
    before = model._serialize()
    with pytest.raises(TypeError):
        call(model)
    assert model._serialize() == before
