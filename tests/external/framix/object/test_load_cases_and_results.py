import pytest

from tessam.external.framix import object as fo
from .conftest import Referenced

G = fo.LoadGroup
C = fo.LoadCase


# --- LoadGroup

@pytest.mark.parametrize("option, relation, load_type, kept, entries", [
    (G.LoadOption.PERMANENT, G.RelationOption.STANDARD, G.LoadTypeOption.SNOW, (None, None), (None, 0, None)),
    (G.LoadOption.VARIABLE, G.RelationOption.TOGETHER, G.LoadTypeOption.WIND,
     (G.RelationOption.TOGETHER, G.LoadTypeOption.WIND), (2, 1, 11)),
    (G.LoadOption.ACCIDENTAL, None, G.LoadTypeOption.SNOW, (G.RelationOption.EXCLUSIVE, None), (1, 2, None)),
    (G.LoadOption.ACCIDENTAL, G.RelationOption.TOGETHER, None, (G.RelationOption.EXCLUSIVE, None), (1, 2, None)),
    (G.LoadOption.SEISMIC, G.RelationOption.TOGETHER, G.LoadTypeOption.CAT_A, (G.RelationOption.TOGETHER, None),
     (2, 3, None)),
    (G.LoadOption.SEISMIC, G.RelationOption.EXCLUSIVE, None, (G.RelationOption.EXCLUSIVE, None), (1, 3, None)),
])
def test_load_group(option, relation, load_type, kept, entries):
    group = G(4, "LG", option, relation, load_type)
    assert (group.relation, group.load_type) == kept and group.load_option is option
    assert list(group._serialize()["LoadGroup"].items()) == [
        ("object_id", 4), ("name", "LG"), ("relation", entries[0]), ("load_option", entries[1]),
        ("load_type", entries[2])]


@pytest.mark.parametrize("option, relation, load_type, text", [
    (G.LoadOption.VARIABLE, None, G.LoadTypeOption.SNOW, "Relation type 'None' is not a valid option'"),
    (G.LoadOption.VARIABLE, 0, G.LoadTypeOption.SNOW, "Relation type '0' is not a valid option'"),
    (G.LoadOption.VARIABLE, G.RelationOption.STANDARD, G.LoadOption.SEISMIC,
     "Load type 'LoadOption.SEISMIC' is not a valid option'"),
    (G.LoadOption.VARIABLE, G.RelationOption.STANDARD, None, "Load type 'None' is not a valid option'"),
    (G.LoadOption.SEISMIC, G.RelationOption.STANDARD, None,
     "Relation type 'RelationOption.STANDARD' is not valid in combination with load type 'seismic'"),
    (G.LoadOption.SEISMIC, None, None, "Relation type 'None' is not valid in combination with load type 'seismic'"),
    (1, G.RelationOption.STANDARD, None, "Load option '1' is currently not implemented"),
    (fo.LoadCase.ActionType.PERMANENT, None, None, "Load option 'ActionType.PERMANENT' is currently not implemented"),
])
def test_load_group_refusals(option, relation, load_type, text):
    with pytest.raises(ValueError) as raised:
        G(1, "LG", option, relation, load_type)
    assert str(raised.value) == text


# --- Load cases

@pytest.fixture
def group():
    return G(3, "LG", G.LoadOption.PERMANENT)


@pytest.mark.parametrize("load_type, direction, primary, kept, tail", [
    (C.PermanentLoadType.SELF_WEIGHT, C.Direction.POS_X, None, (C.Direction.POS_X, None), [("direction", 5)]),
    (C.PermanentLoadType.SELF_WEIGHT, None, Referenced(9), (None, None), []),
    (C.PermanentLoadType.STANDARD, C.Direction.NEG_Z, Referenced(9), (None, None), []),
    (C.PermanentLoadType.PRIMARY_EFFECT, C.Direction.NEG_Z, Referenced(9), (None, 9), [("primary_effect", 9)]),
])
def test_permanent_load_case(group, load_type, direction, primary, kept, tail):
    case = fo.PermanentLoadCase(1, "LC", None, group, load_type, direction, primary)
    assert case.load_group is group and case.load_type is load_type and case.action_type is C.ActionType.PERMANENT
    assert case.direction is kept[0] and (case.primary_effect and case.primary_effect.object_id) == kept[1]
    assert case.specification is case.duration is case.master is None
    assert list(case._serialize()["PermanentLoadCase"].items()) == [
        ("object_id", 1), ("name", "LC"), ("action_type", 0), ("description", None), ("load_group", 3),
        ("load_type", load_type.value), *tail]


S, D, V = C.Specification, C.Duration, C.VariableLoadType


@pytest.mark.parametrize("load_type, specification, duration, primary, kept, tail", [
    (V.PRIMARY_EFFECT, None, D.LONG, Referenced(9), (S.STANDARD, None), [("specification", 100),
                                                                         ("primary_effect", 9)]),
    (V.PRIMARY_EFFECT, S.STANDARD, D.SHORT, Referenced(9), (S.STANDARD, D.SHORT),
     [("specification", 100), ("duration", 2), ("primary_effect", 9)]),
    (V.PRIMARY_EFFECT, S.SNOW, D.LONG, Referenced(9), (S.STANDARD, None), [("specification", 100),
                                                                           ("primary_effect", 9)]),
    (V.STATIC, S.STANDARD, D.MEDIUM, Referenced(9), (S.STANDARD, D.MEDIUM), [("specification", 100),
                                                                             ("duration", 1)]),
    (V.STATIC, S.TEMPERATURE, D.SHORT, None, (S.TEMPERATURE, None), [("specification", 101)]),
])
def test_variable_load_case(group, load_type, specification, duration, primary, kept, tail):
    case = fo.VariableLoadCase(2, "LC", "d", group, load_type, specification, duration, primary)
    assert (case.specification, case.duration) == kept and case.direction is None and case.master is None
    assert case.action_type is C.ActionType.VARIABLE and case.load_type is load_type
    assert (case.primary_effect is None) == (load_type is V.STATIC)
    assert list(case._serialize()["VariableLoadCase"].items()) == [
        ("object_id", 2), ("name", "LC"), ("action_type", 1), ("description", "d"), ("load_group", 3),
        ("load_type", load_type.value), *tail]


def test_variable_load_case_master_is_written_when_not_none(group):
    case = fo.VariableLoadCase(2, "LC", "d", group, V.STATIC, S.SNOW, master="")
    assert case.master == "" and case._serialize()["VariableLoadCase"]["master"] == ""


@pytest.mark.parametrize("make, text", [
    (lambda g: fo.PermanentLoadCase(1, "LC", "", g, C.PermanentLoadType.PRIMARY_EFFECT),
     "Primary effect must be a valid load case'"),
    (lambda g: fo.VariableLoadCase(1, "LC", "", g, V.PRIMARY_EFFECT, S.STANDARD, D.LONG),
     "Primary effect must be a valid load case'"),
    (lambda g: fo.VariableLoadCase(1, "LC", "", g, V.STATIC, None, D.LONG, Referenced(2)),
     "Specification 'None' is not a valid option'"),
    (lambda g: fo.VariableLoadCase(1, "LC", "", g, V.STATIC, S.STANDARD),
     "Duration 'None' is not a valid option'"),
    (lambda g: fo.VariableLoadCase(1, "LC", "", g, V.PRIMARY_EFFECT, S.STANDARD, None, Referenced(2)),
     "Duration 'None' is not a valid option'"),
])
def test_load_case_refusals(group, make, text):
    with pytest.raises(ValueError) as raised:
        make(group)
    assert str(raised.value) == text


@pytest.mark.parametrize("make, argument", [
    (lambda g: fo.PermanentLoadCase(1, "LC", 5, g, C.PermanentLoadType.STANDARD), "description"),
    (lambda g: fo.PermanentLoadCase(1, 5, 5, g, C.PermanentLoadType.STANDARD), "name"),
    (lambda g: fo.VariableLoadCase(1, "LC", None, g, V.STATIC, S.SNOW, master=1), "master"),
])
def test_load_case_texts(group, make, argument):
    with pytest.raises(TypeError, match=f"Argument '{argument}' has incorrect type"):
        make(group)


def test_load_case_base_runs_through_a_subclass(group):
    class Own(fo.LoadCase):
        def __init__(self):
            super().__init__(1, "own", "d", fo.LoadCase.ActionType.VARIABLE, group)

        load_type = direction = specification = duration = master = primary_effect = None

        def _serialize(self):
            return super()._serialize()

    own = Own()
    assert (own.description, own.load_group, own.action_type) == ("d", group, fo.LoadCase.ActionType.VARIABLE)
    assert own._serialize() is None and fo.LoadCase.master.fget(own) is None


# --- Combinations and result classes

@pytest.mark.parametrize("cls, key", [(fo.LoadCombination, "LoadCombination"),
                                      (fo.NonLinearLoadCombination, "NonLinearLoadCombination")])
def test_combination_pieces(cls, key):
    first, second = Referenced(1), Referenced(2)
    cases = {second: 1.5, first: 1}
    kind = next(iter(cls.Type))
    combination = cls(3, "C", kind, cases)
    assert list(combination._serialize()[key].items()) == [
        ("object_id", 3), ("name", "C"), ("combination_type", 0), ("load_cases", [[2, 1.5], [1, 1]])]
    read = combination.load_cases
    assert read == cases and read is not cases
    read[Referenced(7)] = 2.0
    combination._serialize()[key]["load_cases"].clear()
    assert len(combination._serialize()[key]["load_cases"]) == 2
    described = cls(3, "C", kind, {}, description="")
    assert list(described._serialize()[key].items())[-2:] == [("load_cases", []), ("description", "")]
    too_many = rf"^{cls.__name__}.__init__\(\) takes 5 positional arguments but 6 were given$"
    with pytest.raises(TypeError, match=too_many):
        cls(3, "C", kind, {}, "d")
    with pytest.raises(TypeError, match="'description'"):
        cls(3, "C", kind, {}, description=1)
    with pytest.raises(AttributeError):
        cls(3, "C", kind, None)._serialize()


@pytest.fixture
def combinations():
    kind, nonlinear_kind = fo.LoadCombination.Type.LINEAR_ULTIMATE, fo.NonLinearLoadCombination.Type.ULTIMATE
    linear = [fo.LoadCombination(i, "C", kind, {}) for i in (1, 3)]
    nonlinear = [fo.NonLinearLoadCombination(i, "N", nonlinear_kind, {}) for i in (1, 2)]
    return linear, nonlinear


def test_result_class_pieces(combinations):
    linear, nonlinear = combinations
    result = fo.ResultClass(1, "RC", [linear[1], linear[0]], [])
    assert result._serialize() == {"ResultClass": {"object_id": 1, "name": "RC", "combinations": [3, 1]}}
    assert fo.ResultClass(1, "RC", [], nonlinear)._serialize() == {
        "ResultClass": {"object_id": 1, "name": "RC", "nonlinear_combinations": [1, 2]}}
    both = fo.ResultClass(1, "RC", linear, nonlinear)
    assert list(both._serialize()["ResultClass"]) == ["object_id", "name", "combinations", "nonlinear_combinations"]
    got = both.combinations
    assert got == linear and got is not linear and both.nonlinear_combinations == nonlinear
    got.clear()
    assert both.combinations == linear


def test_result_class_refusals(combinations):
    linear, nonlinear = combinations
    cases = [
        (([], []), "A result class should at least consist of 'combinations' or 'nonlinear_combinations'."),
        ((None, None), "A result class should at least consist of 'combinations' or 'nonlinear_combinations'."),
        (([linear[0], linear[0]], [nonlinear[0]]),
         "A result class can only consist of a unique set of load combinations."),
        (([], [nonlinear[1], nonlinear[1]]),
         "A result class can only consist of a unique set of nonlinear load combinations."),
        (([nonlinear[0]], []), "A result class can only hold load combinations in 'combinations'; a nonlinear load "
                               "combination belongs in 'nonlinear_combinations'."),
        (([], [linear[0]]), "A result class can only hold nonlinear load combinations in 'nonlinear_combinations'; "
                            "a load combination belongs in 'combinations'."),
    ]
    for arguments, text in cases:
        with pytest.raises(ValueError) as raised:
            fo.ResultClass(1, "RC", *arguments)
        assert str(raised.value) == text
    twin = fo.LoadCombination(1, "C", fo.LoadCombination.Type.LINEAR_ULTIMATE, {})
    assert fo.ResultClass(1, "RC", [linear[0], twin], [])._serialize()["ResultClass"]["combinations"] == [1, 1]
    with pytest.raises(TypeError, match="has no len"):
        fo.ResultClass(1, "RC", linear, None)


# --- Result sections and integration strips

def test_section_on_beam(nodes, section):
    beam = fo.Beam(5, "B", nodes[0], nodes[1], section)
    S_ = fo.SectionOnBeam
    made = S_(1, "S", beam, S_.CDef.RELATIVE, 2, S_.Origin.FROM_END, 0, -1)
    assert made.beam is beam and made.position_x == 2.0 and type(made.position_x) is float
    assert list(made._serialize()["SectionOnBeam"].items()) == [
        ("object_id", 1), ("name", "S"), ("beam", 5), ("c_def", 1), ("position_x", 2.0), ("origin", 1),
        ("repeat", 0), ("delta_x", -1.0)]
    made.position_x = 3
    assert made._serialize()["SectionOnBeam"]["position_x"] == 3
    with pytest.raises(TypeError, match="must be real number, not NoneType"):
        S_(1, "S", beam, S_.CDef.RELATIVE, 2, S_.Origin.FROM_END, 1, None)
    with pytest.raises(TypeError, match="must be real number, not str"):
        S_(1, "S", beam, S_.CDef.RELATIVE, "2", S_.Origin.FROM_END, 1, 0)
    with pytest.raises(AttributeError):
        S_(1, "S", beam, None, 2, S_.Origin.FROM_END, 1, 0)._serialize()


def test_section_on_plane():
    point = [0, 0, 0]
    bare = fo.SectionOnPlane(1, "S", point, (1, 0, 0))
    piece = bare._serialize()
    assert piece == {"SectionOnPlane": {"object_id": 1, "name": "S", "point_1": [0, 0, 0], "point_2": (1, 0, 0)}}
    piece["SectionOnPlane"]["point_1"].append(9)
    assert bare.point_1 == [0, 0, 0]
    cut = fo.SectionOnPlane(1, "S", point, point, direction_of_cut=(0, 1, 0))._serialize()["SectionOnPlane"]
    assert list(cut)[-1] == "direction_of_cut" and "draw" not in cut
    drawn = fo.SectionOnPlane(1, "S", point, point, fo.SectionOnPlane.Draw.Z_DIRECTION)
    assert drawn._serialize()["SectionOnPlane"]["draw"] == 4


def test_integration_strip(material):
    plane = fo.Plane(2, "P", 0.2, material)
    strip = fo.IntegrationStrip(1, "I", plane, (0, 0, 0), (1, 0, 0), 3)
    assert strip.plane is plane and strip.width == 3.0
    assert list(strip._serialize()["IntegrationStrip"].items()) == [
        ("object_id", 1), ("name", "I"), ("effective_width_geometry", 0), ("effective_width_definition", 0),
        ("width", 3.0), ("plane", 2), ("point_1", (0, 0, 0)), ("point_2", (1, 0, 0))]
    other = fo.IntegrationStrip(1, "I", plane, (0, 0, 0), (1, 0, 0), -1,
                                fo.IntegrationStrip._EffectiveWidthGeometry.CONSTANT_ASYMMETRIC,
                                fo.IntegrationStrip._EffectiveWidthDefinition.NUMBER_OF_THICKNESS)
    assert list(other._serialize()["IntegrationStrip"].values())[2:5] == [1, 1, -1.0]
    with pytest.raises(TypeError, match="must be real number, not str"):
        fo.IntegrationStrip(1, 5, plane, (0, 0, 0), (1, 0, 0), "3")


# --- Settings

def test_project_data():
    assert fo.ProjectData()._serialize() == {"ProjectData": {}}
    data = fo.ProjectData(name="Bridge", date="today", part="")
    assert (data.object_id, data.name, data.name_) == (1, "", "Bridge")
    assert list(data._serialize()["ProjectData"].items()) == [("name", "Bridge"), ("part", ""), ("date", "today")]
    with pytest.raises(TypeError, match="'author'"):
        fo.ProjectData(author=3)
    with pytest.raises(TypeError, match=r"^ProjectData.__init__\(\) takes 1 positional argument but 2 were given$"):
        fo.ProjectData("Bridge")


def test_mesh_setup():
    assert list(fo.MeshSetup()._serialize()["MeshSetup"].items()) == [
        ("object_id", 1), ("division_2d_1d", 50), ("average_2d", 1.0), ("average_1d", 1.0)]
    mesh = fo.MeshSetup(average_1d=2, division_2d_1d="x")
    assert mesh.average_1d == 2.0 and type(mesh.average_1d) is float and mesh.name == ""
    assert mesh._serialize()["MeshSetup"]["division_2d_1d"] == "x"
    with pytest.raises(TypeError, match="must be real number, not NoneType"):
        fo.MeshSetup(average_2d=None)


def test_solver_setup():
    assert fo.SolverSetup()._serialize() == {"SolverSetup": {}}
    solver = fo.SolverSetup(neglect_shear_force_deformation=False, bending_theory="", solver_type="iterative",
                            number_of_sections=3)
    assert list(solver._serialize()["SolverSetup"].items()) == [
        ("neglect_shear_force_deformation", False), ("bending_theory", ""), ("solver_type", "iterative"),
        ("number_of_sections", 3)]
    for keywords, text in [({"bending_theory": "Mindlin", "solver_type": "x"},
                            "'bending_theory' should be one of 'mindlin' | 'kirchhoff'"),
                           ({"solver_type": "Direct"}, "'solver_type' should be one of 'direct' | 'iterative'")]:
        with pytest.raises(ValueError) as raised:
            fo.SolverSetup(**keywords)
        assert str(raised.value) == text
    with pytest.raises(TypeError, match="'solver_type'"):
        fo.SolverSetup(solver_type=1)
