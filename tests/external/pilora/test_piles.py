"""Pile shapes, pile-type configurations of both model kinds, pile types and piles."""
import re

import pytest

from tessam.errors import ModelError
from tessam.external import pilora as p

T = p.PileType
SHAPES = [p.RectPile, p.RectEnlPile, p.SectionPile, p.UserPile, p.RoundPile, p.TaperPile, p.HollowPile,
          p.HollowOpenPile, p.LostTipPile, p.RoundEnlPile, p.DrivenBasePile, p.HShapedPile]


@pytest.mark.parametrize(
    "shape, number, name, data",
    [(p.RoundPile(0.4), 0, "Round pile", [(0.4, "Diameter [m)")]),
     (p.RectPile(1, 2), 1, "Rectangular pile", [(1.0, "Width [m)"), (2.0, "Length [m)")]),
     (p.SectionPile(1, 2), 8, "Section", [(1.0, "Width [m)"), (2.0, "Length [m)")]),
     (p.RectEnlPile(0.6, 0.7, 0.5, 0.4, 0.45), 3, "Rectangular pile with enlarged base",
      [(0.6, "Base width [m)"), (0.7, "Base length [m)"), (0.5, "Base height [m)"), (0.4, "Shaft width [m)"),
       (0.45, "Shaft length [m)")]),
     (p.UserPile(1.2, 0.09), 11, "User defined", [(1.2, "Circumference of pile [m)"), (0.09, "Pile area [m)")]),
     (p.TaperPile(0.2, 0.01), 4, "Round tapered pile", [(0.2, "Diameter [m)"), (0.01, "Increase in diameter [m/m)")]),
     (p.HollowPile(0.5, 10), 5, "Round hollow pile with closed base",
      [(0.5, "External diameter [m)"), (0.48, "Internal diameter [m)")]),
     (p.HollowOpenPile(0.5, 10), 9, "Round open-ended hollow pile",
      [(0.5, "External diameter [m)"), (0.48, "Internal diameter [m)")]),
     (p.LostTipPile(0.5, 0.4), 6, "Round pile with lost tip", [(0.5, "Base diameter [m)"), (0.4, "Pile diameter [m)")]),
     (p.RoundEnlPile(0.6, 0.4, 0.5), 2, "Round pile with enlarged base",
      [(0.6, "Base diameter [m)"), (0.4, "Pile diameter [m)"), (0.5, "Base height [m)")]),
     (p.DrivenBasePile(0.6, 0.4, 0.5), 7, "Round pile with in situ formed base",
      [(0.6, "Base diameter [m)"), (0.4, "Pile diameter [m)"), (0.5, "Base height [m)")]),
     (p.HShapedPile(0.3, 0.3, 10, 15), 10, "H-shaped profile",
      [(0.3, "Height H-shape [m)"), (0.3, "Width H-shape [m)"), (0.01, "Thickness web [m)"),
       (0.015, "Thickness flange [m)")])],
    ids=lambda value: type(value).__name__ if isinstance(value, p._PileShape) else None,
)
def test_shape_records(shape, number, name, data):
    record = shape._serialize()
    assert list(record) == ["num", "name", "data"]
    assert (record["num"], record["name"]) == (number, name)
    assert [label for _, label in record["data"]] == [label for _, label in data]
    assert [value for value, _ in record["data"]] == pytest.approx([value for value, _ in data])
    assert [label for _, label in record["data"]] == [label for _, label in data]


def test_shapes_read_their_current_dimensions():
    hollow = p.HollowPile(0.5, 20)
    assert hollow.internal_diameter == pytest.approx(0.46) and hollow.wall_thickness == 20.0
    hollow.wall_thickness = 10
    assert hollow.internal_diameter == pytest.approx(0.48)
    h = p.HShapedPile(0.3, 0.3, 10, 15)
    assert (h.thickness_web, h.thickness_flange) == (10.0, 15.0)
    assert vars(p.DrivenBasePile(0.6, 0.4, 0.5)) == {"base_diameter": 0.6, "pile_diameter": 0.4, "base_height": 0.5}


@pytest.mark.parametrize(
    "make, message",
    [(lambda: p.LostTipPile(0.4, 0.4), "'pile_diameter' must be smaller than 'base_diameter' (currently 0.4 >= 0.4)"),
     (lambda: p.RoundEnlPile(0.3, 0.4, 1.0),
      "'pile_diameter' must be smaller than 'base_diameter' (currently 0.4 >= 0.3)"),
     (lambda: p.DrivenBasePile(0.3, 2, 1.0), "'pile_diameter' must be smaller than 'base_diameter' (currently 2.0 >= 0.3)"),
     (lambda: p.HollowPile(0.04, 20),
      "'wall_thickness' must be smaller than half of 'external_diameter' (currently 0.02 >= 0.02)"),
     (lambda: p.HollowOpenPile(0.01, 20),
      "'wall_thickness' must be smaller than half of 'external_diameter' (currently 0.02 >= 0.005)"),
     (lambda: p.RectEnlPile(0.4, 0.4, 0.5, 0.5, 0.5),
      "'shaft_width' must be smaller than 'base_width' (currently 0.5 >= 0.4)"),
     (lambda: p.RectEnlPile(0.6, 0.4, 0.5, 0.5, 0.5),
      "'shaft_length' must be smaller than 'base_length' (currently 0.5 >= 0.4)"),
     (lambda: p.HShapedPile(0.3, 0.01, 10, 15), "'thickness_web' must be smaller than 'width' (currently 0.01 >= 0.01)"),
     (lambda: p.HShapedPile(0.02, 0.3, 5, 15),
      "'thickness_flange' must be smaller than half of 'height' (currently 0.015 >= 0.01)")],
)
def test_shape_checks(make, message):
    with pytest.raises(ModelError, match=re.escape(message) + "$"):
        make()


@pytest.mark.parametrize("make", [lambda: p.RoundPile(None), lambda: p.RectPile("1", 2), lambda: p.HollowPile(1)])
def test_shape_arguments_are_numbers(make):
    with pytest.raises(TypeError):
        make()


# --- Configurations


def bearing(pile_type=T.PREFAB_CONCRETE, slip_layer=p.PileSlipLayer.NONE, **details):
    return p._BearingPileTypeConfig(pile_type, slip_layer, **details)


def tension(type_sand_gravel=T.OPEN_STEEL, **details):
    return p._TensionPileTypeConfig(type_sand_gravel, p.PileTypeClayLoamPeat.ACCORDING_TO_STANDARD,
                                    p.PileMaterial.STEEL, **details)


USER_3 = ("(<PileType.USER_DEFINED_VIBRATING: 25>, <PileType.USER_DEFINED_LOW_VIBRATING: 26>, "
          "<PileType.USER_DEFINED: 27>)")
USER_2 = "(<PileType.USER_DEFINED_VIBRATING: 25>, <PileType.USER_DEFINED_LOW_VIBRATING: 26>)"
UDV, UDLV = T.USER_DEFINED_VIBRATING, T.USER_DEFINED_LOW_VIBRATING


@pytest.mark.parametrize(
    "make, message",
    [(lambda: tension(T.USER_DEFINED), f"'factor_sand_gravel' must be set if 'type_sand_gravel' is one of {USER_3}"),
     (lambda: tension(T.USER_DEFINED, factor_sand_gravel=9.5), "'factor_sand_gravel' must be between 0 and 9 (currently 9.5)"),
     (lambda: tension(UDV, factor_sand_gravel=-0.1), "'factor_sand_gravel' must be between 0 and 9 (currently -0.1)"),
     (lambda: tension(UDV, factor_sand_gravel=float("nan")), "'factor_sand_gravel' must be between 0 and 9 (currently nan)"),
     (lambda: p._TensionPileTypeConfig(T.OPEN_STEEL, p.PileTypeClayLoamPeat.USER_DEFINED, p.PileMaterial.STEEL),
      "'factor_clay_loam_peat' must be set if 'type_clay_loam_peat' is PileTypeClayLoamPeat.USER_DEFINED"),
     (lambda: p._TensionPileTypeConfig(T.OPEN_STEEL, p.PileTypeClayLoamPeat.USER_DEFINED, p.PileMaterial.STEEL, None, 10),
      "'factor_clay_loam_peat' must be between 0 and 9 (currently 10)"),
     (lambda: p._TensionPileTypeConfig(T.OPEN_STEEL, None, p.PileMaterial.USER_DEFINED),
      "'unit_weight_material/e_modulus_material' must be set if 'material' is PileMaterial.USER_DEFINED"),
     (lambda: bearing(material=p.PileMaterial.USER_DEFINED),
      "'unit_weight_material/e_modulus_material' must be set if 'material' is PileMaterial.USER_DEFINED"),
     (lambda: bearing(type_sand_gravel=UDV), f"'factor_sand_gravel' must be set if 'type_sand_gravel' is one of {USER_3}"),
     (lambda: bearing(type_sand_gravel=UDV, factor_sand_gravel=5),
      "'PileType.USER_DEFINED_VIBRATING' is not a valid 'type_sand_gravel' option for Bearing Piles (EC7-NL) model"),
     (lambda: bearing(type_p=UDLV),
      "'PileType.USER_DEFINED_LOW_VIBRATING' is not a valid 'type_p' option for Bearing Piles (EC7-NL) model"),
     (lambda: bearing(UDLV), f"'type_sand_gravel' must be set if 'pile_type' is one of {USER_2}"),
     (lambda: bearing(UDV, type_sand_gravel=T.MV, type_clay_loam_peat=p.PileTypeClayLoamPeat.ACCORDING_TO_STANDARD,
                      material=p.PileMaterial.CONCRETE, type_p=T.MV),
      f"'load_settlement_curve' must be set if 'pile_type' is one of {USER_2}"),
     (lambda: bearing(type_p=T.USER_DEFINED), "'factor_pile_class' must be set if 'type_p' is PileType.USER_DEFINED"),
     (lambda: bearing(type_p=T.USER_DEFINED, factor_pile_class=9.01), "'factor_pile_class' must be between 0 and 9 (currently 9.01)"),
     (lambda: bearing(slip_layer=p.PileSlipLayer.USER_DEFINED),
      "'slip_layer_adhesion' must be set if 'slip_layer' is PileSlipLayer.USER_DEFINED"),
     (lambda: bearing(overrule_tip_section_factor=10.5), "'overrule_tip_section_factor' must be between 0 and 10 (currently 10.5)"),
     (lambda: bearing(overrule_tip_shape_factor=-1), "'overrule_tip_shape_factor' must be between 0 and 10 (currently -1)"),
     (lambda: bearing(slip_layer=None),
      "'slip_layer' must be set for Bearing Piles (EC7-NL) model (PileSlipLayer.NONE for no slip layer)")],
)
def test_configuration_checks(make, message):
    with pytest.raises(ModelError, match=re.escape(message) + "$"):
        make()


def test_configurations_within_their_limits():
    assert tension(T.USER_DEFINED, factor_sand_gravel=0)._factor_sand_gravel == 0
    assert tension(T.USER_DEFINED, factor_sand_gravel=9)
    assert tension(factor_sand_gravel=42).serialize()["factor_sand_gravel"] == 42
    assert bearing(overrule_tip_section_factor=10, overrule_tip_shape_factor=0)
    plain = bearing()
    assert {k: v for k, v in vars(plain).items() if v is not None} == {
        "_pile_type": T.PREFAB_CONCRETE, "_slip_layer": p.PileSlipLayer.NONE, "_use_pre_2016": False,
        "_as_prefab": False}
    with pytest.raises(TypeError):
        bearing(overrule_tip_section_factor="3")


def test_bearing_configuration_record():
    config = bearing(T.OPEN_STEEL, p.PileSlipLayer.BITUMEN, material=p.PileMaterial.WOOD,
                     type_clay_loam_peat=p.PileTypeClayLoamPeat.ACCORDING_TO_STANDARD,
                     load_settlement_curve=p.PileLoadSettlementCurve.THREE, type_p=T.STEEL, qciii_reduction=12)
    record = config.serialize()
    assert list(record) == ["pile_type", "slip_layer", "slip_layer_adhesion", "type_p", "factor_pile_class",
                            "load_settlement_curve", "use_pre_2016", "as_prefab", "qciii_reduction",
                            "overrule_tip_section_factor", "overrule_tip_shape_factor", "type_sand_gravel",
                            "factor_sand_gravel", "type_clay_loam_peat", "factor_clay_loam_peat", "material",
                            "material_property"]
    assert record["pile_type"] == (14, "Open-ended steel pipe pile")
    assert record["slip_layer"] == (3, "Bitumen") and record["type_p"] == (10, "Steel section")
    assert record["material"] == (2, "Timber") and record["load_settlement_curve"] == 2
    assert record["type_clay_loam_peat"] == (
        0, "alpha_s clay/loam/peat according to table 7.f, art. 7.6.2.3 NEN 9997-1:2016 (i)")
    assert record["type_sand_gravel"] is None and record["qciii_reduction"] == 12


def test_tension_configuration_record():
    config = p._TensionPileTypeConfig(UDV, p.PileTypeClayLoamPeat.USER_DEFINED, p.PileMaterial.USER_DEFINED, 1.5, 2,
                                      78.5)
    assert config.serialize() == {
        "type_sand_gravel": (25, "User defined (vibrating)"), "factor_sand_gravel": 1.5,
        "type_clay_loam_peat": (1, "User defined"), "factor_clay_loam_peat": 2,
        "material": (3, "User defined material type"), "material_property": 78.5}
    assert tension().serialize()["type_clay_loam_peat"] == (0, "According to standard")


@pytest.mark.parametrize(
    "config, shapes",
    [(bearing(T.BORED_DRILLING), {p.RectPile, p.RoundPile}),
     (bearing(T.PREFAB_CONCRETE), {p.RectPile, p.RectEnlPile, p.RoundEnlPile}),
     (bearing(T.SCREW_LOST_TIP), {p.LostTipPile}),
     (bearing(T.STEEL), {p.SectionPile, p.HShapedPile}),
     (bearing(T.MV), set()),
     (bearing(T.USER_DEFINED), set()),
     (bearing(UDV, type_sand_gravel=T.MV, type_clay_loam_peat=p.PileTypeClayLoamPeat.ACCORDING_TO_STANDARD,
              material=p.PileMaterial.CONCRETE, type_p=T.MV, load_settlement_curve=p.PileLoadSettlementCurve.ONE),
      set(SHAPES) - {p.UserPile}),
     (tension(T.MV), {p.UserPile}),
     (tension(T.STEEL), {p.UserPile, p.HShapedPile}),
     (tension(UDLV, factor_sand_gravel=3), set(SHAPES) - {p.SectionPile}),
     (tension(T.USER_DEFINED, factor_sand_gravel=3), set())],
)
def test_shapes_each_configuration_accepts(config, shapes):
    accepted = set()
    for shape in SHAPES:
        try:
            config.validate(shape)
            accepted.add(shape)
        except ModelError:
            pass
    assert accepted == shapes


def test_validation_messages():
    message = ("'pile_type' for Bearing Piles (EC7-NL) model must be one of [<PileType.PREFAB_CONCRETE: 0>, "
               "<PileType.BORED_DRILLING: 12>, <PileType.USER_DEFINED_VIBRATING: 25>, "
               "<PileType.USER_DEFINED_LOW_VIBRATING: 26>] (currently: PileType.STEEL)")
    with pytest.raises(ModelError, match=re.escape(message) + "$"):
        bearing(T.STEEL).validate(p.RectPile)
    with pytest.raises(ModelError, match=r"^Shape 'UserPile' is not a valid option for Bearing Piles \(EC7-NL\) model$"):
        bearing(T.STEEL).validate(p.UserPile)
    with pytest.raises(ModelError, match=r"^Shape 'SectionPile' is not a valid option for Tension Piles \(EC7-NL\) model$"):
        tension(T.STEEL).validate(p.SectionPile)
    with pytest.raises(ModelError, match=re.escape("'type_sand_gravel' for Tension Piles (EC7-NL) model must be one of "
                                                   "[<PileType.OPEN_STEEL: 14>, ") + ".*" + re.escape("(currently: PileType.MV)")):
        tension(T.MV).validate(p.HollowOpenPile)
    with pytest.raises(KeyError):
        tension().validate(p.Metadata)
    assert p._PileTypeConfig._VALID_TYPES[p.RectPile] == [T.PREFAB_CONCRETE, T.BORED_DRILLING]


# --- Pile types and piles


def test_pile_type_validates_its_shape_class_and_keeps_both():
    shape = p.RoundPile(0.4)
    config = bearing(T.BORED_DRILLING)
    pile_type = p._PileType(shape, config)
    assert pile_type._shape is shape and pile_type._config is config
    shape.diameter = 0.5
    record = pile_type.serialize("PT")
    assert list(record) == ["name", "shape", "config"] and record["shape"]["data"] == [(0.5, "Diameter [m)")]
    with pytest.raises(ModelError):
        p._PileType(p.SectionPile(0.3, 0.3), config)


def test_pile_record():
    assert p._Pile(1, 2).serialize("P") == {
        "name": "P", "x": 1.0, "y": 2.0, "pile_head_level": 0.0, "surcharge": 0.0, "limit_state_str_geo": 0.0,
        "serviceability_limit_state": 0.0, "load_max_min": None}
    assert p._Pile(0, 0, load_max_min=(100, -50)).serialize("T")["load_max_min"] == (100, -50)
    with pytest.raises(TypeError):
        p._Pile(0, 0, surcharge="heavy")
