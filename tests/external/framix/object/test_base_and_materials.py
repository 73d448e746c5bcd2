import pytest

from tessam.external.framix import object as fo
from .conftest import Referenced

TYPE_ERROR = "Argument '{}' has incorrect type (expected str, got {})"


def test_base_object_keeps_id_and_name_as_given():
    obj = fo._FramixObject(name="x", object_id="3")
    assert (obj.object_id, obj.name) == ("3", "x")
    assert fo._FramixObject(3, None).name is None
    with pytest.raises(AttributeError):
        obj.object_id = 4
    with pytest.raises(AttributeError):
        obj.name = "y"
    assert (obj.object_id, obj.name) == ("3", "x")


class Text(str):
    pass


@pytest.mark.parametrize("value, type_name", [(5, "int"), (Text("a"), "Text"), (b"a", "bytes")])
def test_name_must_be_exactly_text(value, type_name):
    with pytest.raises(TypeError, match=TYPE_ERROR.format("name", type_name).replace("(", r"\(").replace(")", r"\)")):
        fo._FramixObject(1, value)


@pytest.mark.parametrize("call, message", [
    (lambda: fo._FramixObject(1), "_FramixObject.__init__() missing 1 required positional argument: 'name'"),
    (lambda: fo._FramixObject(1, "a", 2), "_FramixObject.__init__() takes 3 positional arguments but 4 were given"),
    (lambda: fo._FramixObject(1, "a", colour=2),
     "_FramixObject.__init__() got an unexpected keyword argument 'colour'"),
    (lambda: fo._FramixObject(1, "a", name="b"), "_FramixObject.__init__() got multiple values for argument 'name'"),
    (lambda: fo.Concrete(1, "c", fo.Concrete.ECPart.GENERAL, *[None] * 10),
     "Concrete.__init__() takes from 4 to 13 positional arguments but 14 were given"),
])
def test_binding_errors(call, message):
    with pytest.raises(TypeError) as raised:
        call()
    assert str(raised.value) == message


def test_layer_piece_leaves_out_only_what_is_none():
    assert fo.Layer(2, "L")._serialize() == {"Layer": {"object_id": 2, "name": "L"}}
    piece = fo.Layer(2, "L", "", False, True)._serialize()
    assert list(piece["Layer"].items()) == [("object_id", 2), ("name", "L"), ("comment", ""),
                                            ("structural_model_only", False), ("current_used_activity", True)]


def test_layer_tests_name_before_comment():
    with pytest.raises(TypeError, match="'name'"):
        fo.Layer(1, 2, comment=3)
    with pytest.raises(TypeError, match="'comment'"):
        fo.Layer(1, "L", comment=3)


def test_material_writes_its_entries_without_a_class_key():
    assert fo.Material(4, None)._serialize() == {"id": 4, "name": None}
    assert list(fo.Material(4, "S235")._serialize()) == ["id", "name"]


def test_concrete_writes_all_thirteen_entries():
    concrete = fo.Concrete(5, "C", fo.Concrete.ECPart.BRIDGES, e_modulus=30000000000, fck=3e7)
    assert concrete.ec_part is fo.Concrete.ECPart.BRIDGES
    concrete.poisson = 0.2
    entries = concrete._serialize()["Concrete"]
    assert list(entries) == ["object_id", "name", "part", "thermal_expansion", "unit_mass", "wet_density",
                             "e_modulus", "poisson", "g_modulus", "log_decrement", "specific_heat",
                             "thermal_conductivity", "fck"]
    assert entries["part"] == 1 and entries["poisson"] == 0.2 and entries["fck"] == 3e7
    assert type(entries["e_modulus"]) is int
    assert sum(v is None for v in entries.values()) == 7
    with pytest.raises(AttributeError):
        concrete.ec_part = fo.Concrete.ECPart.GENERAL


def test_concrete_accepts_any_part_until_it_is_written():
    concrete = fo.Concrete(5, "C", 1)
    with pytest.raises(AttributeError, match="value"):
        concrete._serialize()


def test_nonlinear_function_piece_and_its_own_list():
    points = [(0.0, 0.0), (0.01, 1000.0)]
    function = fo.NonLinearFunction(2, "F", fo.NonLinearFunction.Type.ROTATION, fo.NonLinearFunction.Support.FREE,
                                    fo.NonLinearFunction.Support.FLEXIBLE, points)
    piece = function._serialize()
    assert piece == {"NonLinearFunction": {"object_id": 2, "name": "F", "function_type": 1, "positive_end": 1,
                                           "negative_end": 2, "impulse": points}}
    piece["NonLinearFunction"]["impulse"].append((1, 1))
    function.impulse.append((2, 2))
    assert function.impulse == points and function._serialize() == {
        "NonLinearFunction": {**piece["NonLinearFunction"], "impulse": points}}
    points.append((0.02, 1500.0))
    assert len(function.impulse) == 3


def test_nonlinear_function_members_are_read_when_written():
    function = fo.NonLinearFunction(2, "F", None, None, None, [])
    with pytest.raises(AttributeError):
        function._serialize()


def test_subsoil_pieces():
    assert fo.Subsoil(1, "S", 50000000)._serialize() == {"Subsoil": {"object_id": 1, "name": "S",
                                                                     "stiffness": 50000000.0}}
    function = Referenced(9)
    subsoil = fo.Subsoil(1, "S", 1e7, c1x=50000000, c1z=fo.Subsoil.C1z.NONLINEAR_FUNCTION,
                         nonlinear_function=function, is_drained=False, cu=0.0)
    assert subsoil.nonlinear_function is function and subsoil.c1x == 50000000 and type(subsoil.c1x) is int
    assert list(subsoil._serialize()["Subsoil"].items()) == [
        ("object_id", 1), ("name", "S"), ("stiffness", 1e7), ("c1x", 50000000), ("c1z", 1),
        ("nonlinear_function", 9), ("is_drained", False), ("cu", 0.0)]
    flexible = fo.Subsoil(1, "S", 1, c1z=fo.Subsoil.C1z.FLEXIBLE, nonlinear_function=function)
    assert flexible._serialize()["Subsoil"]["nonlinear_function"] == 9


@pytest.mark.parametrize("call, error, message", [
    (lambda: fo.Subsoil(1, "S", 1, c1z=fo.Subsoil.C1z.NONLINEAR_FUNCTION), ValueError,
     "nonlinear_function must be set with c1z = NONLINEAR_FUNCTION"),
    (lambda: fo.Subsoil(1, "S", None), TypeError, "must be real number, not NoneType"),
    (lambda: fo.Subsoil(1, 5, "1"), TypeError, "must be real number, not str"),
    (lambda: fo.Orthotropy(1, "O", None, None), TypeError, "must be real number, not NoneType"),
])
def test_refusals(call, error, message):
    with pytest.raises(error) as raised:
        call()
    assert str(raised.value) == message


def test_orthotropy_pieces(material):
    plain = fo.Orthotropy(1, "O", material, 1)
    assert plain._serialize() == {"Orthotropy": {"object_id": 1, "name": "O", "type": 3, "material": material,
                                                 "thickness": 1.0}}
    some = fo.Orthotropy(1, "O", material, 0.3, D12=0.0, kyx=5)
    assert list(some._serialize()["Orthotropy"])[-2:] == ["D12", "kyx"]
    some.kyx = None
    assert "kyx" not in some._serialize()["Orthotropy"]
    assert some._type is fo.Orthotropy._Type.STANDARD


def test_pieces_are_new_each_call():
    layer = fo.Layer(1, "L")
    first, second = layer._serialize(), layer._serialize()
    assert first == second and first is not second and first["Layer"] is not second["Layer"]
