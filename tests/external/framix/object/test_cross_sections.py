import pytest

from tessam.external.framix import object as fo


@pytest.mark.parametrize("cls, arguments, entries", [
    (fo.RectangularCrossSection, (2, 3), {"width": 2.0, "height": 3.0}),
    (fo.CircularCrossSection, (-1,), {"diameter": -1.0}),
    (fo.CircularHollowCrossSection, (0.3, 0.01), {"diameter": 0.3, "thickness": 0.01}),
])
def test_simple_shapes(material, cls, arguments, entries):
    section = cls(1, "S", material, *arguments)
    assert list(section._serialize()[cls.__name__].items()) == [
        ("object_id", 1), ("name", "S"), ("material", material), *entries.items()]
    assert all(type(getattr(section, k)) is float for k in entries)


def test_composed_shape_writes_both_materials_before_the_dimensions(material):
    inner = fo.Material(8, "C20/25")
    section = fo.CircularComposedCrossSection(1, None, material, inner, 1, 0.1)
    assert list(section._serialize()["CircularComposedCrossSection"].items()) == [
        ("object_id", 1), ("name", None), ("material", material), ("material_2", inner), ("diameter", 1.0),
        ("thickness", 0.1)]


def test_material_and_dimensions_are_public(material):
    section = fo.RectangularCrossSection(1, "R", None, 2, 3)
    assert section._serialize()["RectangularCrossSection"]["material"] is None
    section.width, section.material = 5, material
    assert section._serialize()["RectangularCrossSection"]["width"] == 5
    with pytest.raises(AttributeError):
        section.object_id = 2


def test_dimension_is_converted_before_the_name_is_tested():
    with pytest.raises(TypeError, match="must be real number, not str"):
        fo.RectangularCrossSection(1, 2, None, "2", 3)
    with pytest.raises(TypeError, match="'name'"):
        fo.CircularCrossSection(1, 2, None, 1)


def test_numerical_section_writes_the_given_properties_in_table_order(material):
    assert fo.NumericalCrossSection(1, "N", material)._serialize() == {
        "NumericalCrossSection": {"object_id": 1, "name": "N", "material": material}}
    section = fo.NumericalCrossSection(1, "N", material, beta_z=0.0, A=1, Iy="text")
    assert list(section._serialize()["NumericalCrossSection"].items())[3:] == [
        ("A", 1), ("Iy", "text"), ("beta_z", 0.0)]
    section.A = None
    assert "A" not in section._serialize()["NumericalCrossSection"]
    too_many = r"^NumericalCrossSection.__init__\(\) takes 4 positional arguments but 5 were given$"
    with pytest.raises(TypeError, match=too_many):
        fo.NumericalCrossSection(1, "N", material, 1.0)


@pytest.mark.parametrize("member, value", [("MINUS_L", 1002), ("FULL_CIRCULAR", 11), ("I", 1)])
def test_library_section(material, member, value):
    section = fo.LibraryCrossSection(1, "L", material, fo.LibraryCrossSection.Section[member], "SHS30/30/2.0")
    assert section._serialize() == {"LibraryCrossSection": {"object_id": 1, "name": "L", "material": material,
                                                            "section": value, "profile": "SHS30/30/2.0"}}


def test_library_section_profile_rules(material):
    section = fo.LibraryCrossSection(1, "L", material, fo.LibraryCrossSection.Section.I, None)
    assert section._serialize()["LibraryCrossSection"]["profile"] is None
    with pytest.raises(TypeError, match="'profile'"):
        fo.LibraryCrossSection(1, "L", material, fo.LibraryCrossSection.Section.I, 30)
    with pytest.raises(TypeError, match="'name'"):
        fo.LibraryCrossSection(1, 1, material, fo.LibraryCrossSection.Section.I, 30)
    with pytest.raises(AttributeError):
        fo.LibraryCrossSection(1, "L", material, 1, "x")._serialize()
