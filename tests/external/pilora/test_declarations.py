"""Declarations of the pile-foundation module: enumerations, display tables, the pile types each shape allows,
signatures with their defaults and the binding of declared types."""
import inspect
import re
import typing

import pytest

from tessam.core import Color
from tessam.external import pilora as p


def bare(function):
    """The signature as text without annotations: parameters, kinds and defaults."""
    signature = inspect.signature(function)
    parameters = [q.replace(annotation=inspect.Parameter.empty) for q in signature.parameters.values()]
    return str(signature.replace(parameters=parameters, return_annotation=inspect.Signature.empty))


SIGNATURES = [
    ("PiloraAnalysis.__init__", "(self, input_file)"),
    ("PiloraAnalysis._handle_execution_error", "(self, message)"),
    ("PiloraAnalysis._write_job_content", "(self, w)"),
    ("PiloraAnalysis.get_output_file", "(self, extension='.fod', *, as_file=False)"),
    ("Metadata.__init__",
     "(self, file_name='-', company='-', title_1='-', title_2='-', geotechnical_consultant='', design_engineer='', "
     "principal='', project_id='', location='', current_date=False, current_time=False)"),
    ("_CalculationOptions.__init__",
     "(self, calculation_type, rigid, *, unit_weight_water=None, surcharge=None, "
     "max_allowed_settlement_str_geo=None, max_allowed_relative_rotation_str_geo=None, "
     "max_allowed_settlement_sls=None, max_allowed_relative_rotation_sls=None, xi3=None, xi4=None, gamma_b=None, "
     "gamma_s=None, gamma_fnk=None, gamma_m_var_qc=None, gamma_st=None, gamma_gamma=None, area=None, "
     "e_ea_gem=None, write_intermediate_results=False, use_pile_group=True, overrule_excavation=False, "
     "suppress_qciii_reduction=False, use_almere_rules=False, use_extra_almere_rules=False, use_compaction=False, "
     "overrule_excess_pore_pressure=True, trajectory_begin_end_interval=None, net_bearing_capacity=None, "
     "cpt_test_level=None)"),
    ("BearingPilesCalculationOptions.__init__",
     "(self, calculation_type, rigid, max_allowed_settlement_str_geo=150, max_allowed_settlement_sls=150, "
     "max_allowed_relative_rotation_str_geo=100, max_allowed_relative_rotation_sls=300, *, xi3=None, xi4=None, "
     "gamma_b=None, gamma_s=None, gamma_fnk=None, area=None, e_ea_gem=None, write_intermediate_results=False, "
     "use_pile_group=True, overrule_excavation=False, suppress_qciii_reduction=False, use_almere_rules=False, "
     "use_extra_almere_rules=False, trajectory_begin_end_interval=None, net_bearing_capacity=None, "
     "cpt_test_level=None)"),
    ("TensionPilesCalculationOptions.__init__",
     "(self, calculation_type, rigid, unit_weight_water=9.81, surcharge=0.0, *, xi3=None, xi4=None, "
     "gamma_m_var_qc=None, gamma_st=None, gamma_gamma=None, use_compaction=False, overrule_excavation=False, "
     "overrule_excess_pore_pressure=True, trajectory_begin_end_interval=None, net_bearing_capacity=None)"),
    ("_Material.__init__",
     "(self, soil_type, gam_dry, gam_wet, color=None, *, e0=0.001001, diameter_d50=0.2, min_void_ratio=0.4, "
     "max_void_ratio=0.8, cohesion=0.0, phi=20.0, cu=0.0, max_cone_resist_type=<MaxConeResistType.STANDARD: 0>, "
     "max_cone_resist=0.0, use_tension=True, ca=1.0, cc=1.0)"),
    ("_CPT.__init__",
     "(self, measurements, ground_level, rule=<CPTRule.NEN: 0>, min_layer_thickness=0.1, *, imported, "
     "project_name='Unknown', project_id='', client_name='Unknown', file_date=None, gef_version='Unknown', "
     "x=987000000.0, y=987000000.0, excavation_depth=0.0)"),
    ("ProfileLayer.__init__",
     "(self, top_level, material, ad_pore_pressure_at_top=0.0, ad_pore_pressure_at_bottom=0.0, ocr=1.0)"),
    ("_Profile.__init__",
     "(self, cpt, layers, x, y, phreatic_level, *, pile_tip_level=None, overconsolidation_ratio=None, "
     "top_positive_skin_friction=None, bottom_negative_skin_friction=None, expected_ground_level_settlement=None, "
     "top_tension_zone=None)"),
    ("_Profile.serialize", "(self, name)"),
    ("RectPile.__init__", "(self, width, length)"),
    ("SectionPile.__init__", "(self, width, length)"),
    ("RectEnlPile.__init__", "(self, base_width, base_length, base_height, shaft_width, shaft_length)"),
    ("UserPile.__init__", "(self, circumference, cross_section)"),
    ("RoundPile.__init__", "(self, diameter)"),
    ("TaperPile.__init__", "(self, diameter_tip, increase)"),
    ("HollowPile.__init__", "(self, external_diameter, wall_thickness)"),
    ("HollowOpenPile.__init__", "(self, external_diameter, wall_thickness)"),
    ("LostTipPile.__init__", "(self, base_diameter, pile_diameter)"),
    ("RoundEnlPile.__init__", "(self, base_diameter, pile_diameter, base_height)"),
    ("DrivenBasePile.__init__", "(self, base_diameter, pile_diameter, base_height)"),
    ("HShapedPile.__init__", "(self, height, width, thickness_web, thickness_flange)"),
    ("_PileTypeConfig.__init__",
     "(self, type_sand_gravel=None, type_clay_loam_peat=None, material=None, factor_sand_gravel=None, "
     "factor_clay_loam_peat=None, material_property=None)"),
    ("_BearingPileTypeConfig.__init__",
     "(self, pile_type, slip_layer, type_sand_gravel=None, type_clay_loam_peat=None, type_p=None, "
     "load_settlement_curve=None, material=None, factor_sand_gravel=None, factor_clay_loam_peat=None, "
     "factor_pile_class=None, e_modulus_material=None, slip_layer_adhesion=None, use_pre_2016=False, "
     "as_prefab=False, qciii_reduction=None, overrule_tip_section_factor=None, overrule_tip_shape_factor=None)"),
    ("_TensionPileTypeConfig.__init__",
     "(self, type_sand_gravel, type_clay_loam_peat, material, factor_sand_gravel=None, "
     "factor_clay_loam_peat=None, unit_weight_material=None)"),
    ("_PileTypeConfig.validate", "(self, shape)"),
    ("_PileType.__init__", "(self, shape, config)"),
    ("_PileType.serialize", "(self, name)"),
    ("_Pile.__init__",
     "(self, x, y, *, pile_head_level=0.0, surcharge=0.0, limit_state_str_geo=0.0, serviceability_limit_state=0.0, "
     "load_max_min=None)"),
    ("_Model.__init__",
     "(self, construction_sequence, calculation_options, excavation_level, reduction_cone_resistance=None, *, "
     "create_default_materials=True)"),
    ("BearingPilesModel.__init__",
     "(self, construction_sequence, calculation_options, excavation_level, reduction_cone_resistance=None, *, "
     "create_default_materials=True)"),
    ("_Model.generate_input_file", "(self, metadata=None, *, as_file=False)"),
    ("_Model._generate_input", "(self, metadata=None)"),
    ("_Model._create_material", "(self, name, material)"),
    ("_Model._cpt_from_gef_data",
     "(gef_data, manual_ground_level=None, *, cpt_rule=<CPTRule.NEN: 0>, min_layer_thickness=0.1)"),
    ("BearingPilesModel.create_material",
     "(self, name, soil_type, gamma_unsat, gamma_sat, friction_angle, diameter_d50=0.2, color=None)"),
    ("TensionPilesModel.create_material",
     "(self, name, soil_type, gamma_unsat, gamma_sat, friction_angle, diameter_d50=0.2, "
     "max_cone_resist_type=<MaxConeResistType.STANDARD: 0>, max_cone_resist=0.0, apply_tension=True, "
     "min_void_ratio=0.4, max_void_ratio=0.8, color=None)"),
    ("BearingPilesModel.create_profile",
     "(self, name, layers, x, y, measurements, phreatic_level, pile_tip_level, overconsolidation_ratio, "
     "top_positive_skin_friction, bottom_negative_skin_friction, expected_ground_level_settlement, *, "
     "cpt_rule=<CPTRule.NEN: 0>, min_layer_thickness=0.1)"),
    ("TensionPilesModel.create_profile",
     "(self, name, layers, x, y, measurements, phreatic_level, pile_tip_level, top_tension_zone, *, "
     "cpt_rule=<CPTRule.NEN: 0>, min_layer_thickness=0.1)"),
    ("BearingPilesModel.import_profile",
     "(self, cpt, layers, x, y, phreatic_level, pile_tip_level, overconsolidation_ratio, "
     "top_positive_skin_friction, bottom_negative_skin_friction, expected_ground_level_settlement, name=None, "
     "manual_ground_level=None, *, cpt_rule=<CPTRule.NEN: 0>, min_layer_thickness=0.1)"),
    ("TensionPilesModel.import_profile",
     "(self, cpt, layers, x, y, phreatic_level, pile_tip_level, top_tension_zone, name=None, "
     "manual_ground_level=None, *, cpt_rule=<CPTRule.NEN: 0>, min_layer_thickness=0.1)"),
    ("BearingPilesModel.create_pile_type",
     "(self, name, shape, pile_type, slip_layer, type_sand_gravel=None, type_clay_loam_peat=None, type_p=None, "
     "load_settlement_curve=None, material=None, factor_sand_gravel=None, factor_clay_loam_peat=None, "
     "factor_pile_class=None, e_modulus=None, slip_layer_adhesion=None, *, use_pre_2016=False, as_prefab=False, "
     "qciii_reduction=None, overrule_tip_section_factor=None, overrule_tip_shape_factor=None)"),
    ("TensionPilesModel.create_pile_type",
     "(self, name, shape, type_sand_gravel, type_clay_loam_peat, material, factor_sand_gravel=None, "
     "factor_clay_loam_peat=None, unit_weight_material=None)"),
    ("BearingPilesModel.create_pile",
     "(self, name, x, y, pile_head_level, surcharge, limit_state_str_geo, serviceability_limit_state)"),
    ("TensionPilesModel.create_pile", "(self, name, x, y, pile_head_level, load_max_min=None)"),
    ("BearingPilesModel._create_pile_type", "(self, name, pile_type)"),
    ("OutputFileParser.__new__", "(cls, fod_file)"),
    ("OutputFileParser.__init__", "(self, fod_file)"),
    ("OutputFileParser.results", "(self, as_pandas=True)"),
    ("_ParserV19._parse_tables", "(string, as_pandas=True)"),
    ("_VerificationParserV17.__init__", "(self, fod_file)"),
    ("_PreliminaryTensionParserV19.results", "(self, as_pandas=True)"),
]


def resolve(path):
    owner, _, member = path.partition(".")
    return getattr(getattr(p, owner), member)


@pytest.mark.parametrize("path, expected", SIGNATURES, ids=[path for path, _ in SIGNATURES])
def test_signature(path, expected):
    assert bare(resolve(path)) == expected


@pytest.mark.parametrize(
    "path, parameter, annotation",
    [("_CalculationOptions.__init__", "trajectory_begin_end_interval", typing.Tuple[float, float, float]),
     ("_CalculationOptions.__init__", "calculation_type", "CalculationType"),
     ("_CPT.__init__", "measurements", typing.List[typing.List[float]]),
     ("_CPT.__init__", "file_date", "datetime"),
     ("_Profile.__init__", "cpt", "_CPT"),
     ("_Model._cpt_from_gef_data", "gef_data", "GEFData"),
     ("BearingPilesModel.__init__", "calculation_options", "BearingPilesCalculationOptions"),
     ("TensionPilesModel.create_pile", "load_max_min", typing.Tuple[float, float]),
     ("PiloraAnalysis._write_job_content", "w", typing.TextIO)],
)
def test_declared_types(path, parameter, annotation):
    declared = inspect.signature(resolve(path)).parameters[parameter].annotation
    assert declared is (getattr(p, annotation) if isinstance(annotation, str) else annotation)


def test_declared_results():
    assert inspect.signature(p.PiloraAnalysis.get_output_file).return_annotation == typing.Optional[
        typing.Union[p.BytesIO, p.File]]
    assert inspect.signature(p._Model._cpt_from_gef_data).return_annotation == typing.Tuple[str, p._CPT]
    assert p._Model.materials.__doc__ == "Lists all materials currently in de model"
    assert p.OutputFileParser.calculation_parameters.__doc__ == "Calculation parameters."


def test_kinds_of_members():
    assert isinstance(inspect.getattr_static(p._Model, "_cpt_from_gef_data"), staticmethod)
    assert isinstance(inspect.getattr_static(p._ParserV19, "_parse_tables"), classmethod)
    assert isinstance(inspect.getattr_static(p.OutputFileParser, "__new__"), staticmethod)
    for owner, name in [("_CalculationOptions", "calculation_type"), ("_Model", "materials"),
                        ("HollowPile", "internal_diameter"), ("RectPile", "_shape"), ("ProfileLayer", "material"),
                        ("OutputFileParser", "raw_results"), ("_BearingPileTypeConfig", "_type_clay_naming")]:
        member = inspect.getattr_static(getattr(p, owner), name)
        assert isinstance(member, property) and member.fset is None
    assert "internal_diameter" not in vars(p.RectPile)
    assert "__init__" not in vars(p.SectionPile) and "_data" not in vars(p.SectionPile)
    assert "serialize" not in vars(p._TensionPileTypeConfig)
    assert "_create_pile_type" not in vars(p.TensionPilesModel)


def test_documentation():
    assert p.Metadata.__init__.__doc__.startswith("Data container for metadata to be added to the pilora input file.")
    assert p.ProfileLayer.__init__.__doc__.startswith("Data container for a single layer within a profile.")
    assert p.TensionPilesCalculationOptions.__init__.__doc__.startswith(
        "Data container for the calculation options for a Tension Piles (EC7-NL) model.")
    assert "Bearing Piles (EC7-NL) model" in p.BearingPilesModel.__init__.__doc__
    assert "execute" in p.PiloraAnalysis.__doc__ and "ExecutionError" in p.PiloraAnalysis.__doc__
    assert p._ParserV19.__doc__ == " Automatic parsing of pandas data frames for v19. "
    for name in ["Metadata", "_CalculationOptions", "_Material", "_Model", "SoilType"]:
        assert getattr(p, name).__doc__ in (None, "An enumeration.")


# --- Enumerations and tables.

ENUMERATIONS = [
    ("SoilType", [("GRAVEL", 0), ("SAND", 1), ("LOAM", 2), ("CLAY", 3), ("PEAT", 4)]),
    ("MaxConeResistType", [("STANDARD", 0), ("MANUAL", 1)]),
    ("CPTRule", [("NEN", 0), ("CUR", 1), ("TYPE_3", 2), ("QC_ONLY", 3)]),
    ("ConstructionSequence", [("CPT_EXCAVATION_INSTALL", 1), ("INSTALL_CPT_EXCAVATION", 2),
                              ("EXCAVATION_CPT_INSTALL", 3), ("EXCAVATION_INSTALL_CPT", 4),
                              ("INSTALL_EXCAVATION_CPT", 5), ("CPT_INSTALL_EXCAVATION", 6),
                              ("EXCAVATION_CPT_BOTH_BEFORE_AND_AFTER_INSTALL", 7)]),
    ("_MainCalculationType", [("PRELIMINARY_DESIGN", 0), ("VERIFICATION", 1)]),
    ("CalculationType", [("DESIGN_CALCULATION", 0), ("COMPLETE_CALCULATION", 1), ("INDICATION_BEARING_CAPACITY", 2),
                         ("BEARING_CAPACITY_AT_FIXED_PILE_TIP_LEVEL", 3),
                         ("PILE_TIP_LEVEL_AND_NET_BEARING_CAPACITY", 4)]),
    ("_ReductionConeResistance", [("SAFE", 0), ("BEGEMANN", 1), ("MANUAL", 2)]),
    ("PileTypeClayLoamPeat", [("ACCORDING_TO_STANDARD", 0), ("USER_DEFINED", 1)]),
    ("PileLoadSettlementCurve", [("ONE", 0), ("TWO", 1), ("THREE", 2)]),
    ("PileMaterial", [("CONCRETE", 0), ("STEEL", 1), ("TIMBER", 2), ("USER_DEFINED", 3)]),
    ("PileSlipLayer", [("NONE", 0), ("SYNTHETIC", 1), ("BENTONITE", 2), ("BITUMEN", 3), ("USER_DEFINED", 4)]),
]


@pytest.mark.parametrize("name, members", ENUMERATIONS, ids=[name for name, _ in ENUMERATIONS])
def test_enumeration_members_and_values(name, members):
    enumeration = getattr(p, name)
    assert enumeration.__bases__ == (p.Enum,)
    assert [(m.name, m.value) for m in enumeration] == members


def test_pile_types_run_from_0_to_27_in_order():
    assert len(p.PileType) == 28
    assert [m.value for m in p.PileType] == list(range(28))
    assert p.PileType.STEEL.value == 10 and p.PileType.USER_DEFINED.value == 27
    assert [m.name for m in p.PileType][24:] == ["GROUTED_STEEL_PIPE", "USER_DEFINED_VIBRATING",
                                                 "USER_DEFINED_LOW_VIBRATING", "USER_DEFINED"]


def test_aliases_and_plain_enum_behaviour():
    assert p.CPTRule.NEN_STRESS is p.CPTRule.NEN and p.CPTRule.NEN_STRESS.name == "NEN"
    assert p.PileMaterial.WOOD is p.PileMaterial.TIMBER and p.PileMaterial.WOOD.name == "TIMBER"
    assert p.SoilType.SAND != 1 and p.SoilType(1) is p.SoilType.SAND
    assert p.PileMaterial.STEEL is not p.PileType.STEEL and p.PileMaterial.STEEL.value == 1
    with pytest.raises(ValueError):
        p.ConstructionSequence(0)


def test_shape_numbers_are_pairs():
    shape = p._PileShape._Shape
    assert [m.value for m in shape] == [
        (0, "Round pile"), (1, "Rectangular pile"), (2, "Round pile with enlarged base"),
        (3, "Rectangular pile with enlarged base"), (4, "Round tapered pile"),
        (5, "Round hollow pile with closed base"), (6, "Round pile with lost tip"),
        (7, "Round pile with in situ formed base"), (8, "Section"), (9, "Round open-ended hollow pile"),
        (10, "H-shaped profile"), (11, "User defined")]
    assert shape((8, "Section")) is shape.SECTION
    with pytest.raises(ValueError):
        shape(8)


def test_type_naming_covers_every_pile_type_in_order():
    table = p._TYPE_NAMING
    assert type(table) is dict and list(table) == list(p.PileType)
    assert table[p.PileType.PREFAB_CONCRETE] == "Prefabricated concrete pile"
    assert table[p.PileType.PREFAB_WITH_GROUT] == "Prefabricated screw pile with grout*"
    assert table[p.PileType.BORED_SHELLING] == "Bored pile (shelling tech., permanent casting)"
    assert table[p.PileType.OPEN_STEEL] == "Open-ended steel pipe pile"
    assert table[p.PileType.USER_DEFINED_LOW_VIBRATING] == "User defined (low vibrating)"
    assert table[p.PileType.USER_DEFINED] == "User defined"


def test_material_and_slip_layer_naming():
    assert list(p._MATERIAL_NAMING.items()) == [
        (p.PileMaterial.CONCRETE, "Concrete"), (p.PileMaterial.STEEL, "Steel"), (p.PileMaterial.TIMBER, "Timber"),
        (p.PileMaterial.USER_DEFINED, "User defined material type")]
    assert p._MATERIAL_NAMING[p.PileMaterial.WOOD] == "Timber"
    assert list(p._SLIP_LAYER_NAMING.values()) == ["None", "Synthetic", "Bentonite", "Bitumen", "User defined"]
    assert list(p._SLIP_LAYER_NAMING) == list(p.PileSlipLayer)
    with pytest.raises(KeyError):
        p._MATERIAL_NAMING[p.PileType.STEEL]
    with pytest.raises(KeyError):
        p._TYPE_NAMING[10]


def test_pile_types_allowed_per_shape():
    table = p._PileTypeConfig._VALID_TYPES
    assert list(table) == [p.RectPile, p.RectEnlPile, p.UserPile, p.SectionPile, p.RoundPile, p.TaperPile,
                           p.HollowPile, p.HollowOpenPile, p.RoundEnlPile, p.LostTipPile, p.DrivenBasePile,
                           p.HShapedPile]
    names = {shape.__name__: [m.name for m in members] for shape, members in table.items()}
    assert names["RectPile"] == ["PREFAB_CONCRETE", "BORED_DRILLING"]
    assert names["UserPile"] == ["STEEL", "MV"]
    assert names["SectionPile"] == ["STEEL"]
    assert len(names["RoundPile"]) == 14 and names["RoundPile"][0] == "DRIVEN_TUBE_BACK_DRIVING"
    assert names["RoundPile"][-1] == "MICRO_VIBRATED"
    assert names["HollowPile"] == ["CLOSED_STEEL", "PREFAB_WITH_GROUT", "PREFAB_WITHOUT_GROUT",
                                   "GROUTED_STEEL_PROFILE", "GROUTED_STEEL_PIPE"]
    assert names["DrivenBasePile"] == ["DRIVEN_TUBE_BACK_DRIVING", "DRIVEN_TUBE_BACK_VIBRATION"]
    assert p._BearingPileTypeConfig._VALID_TYPES is table


# --- Binding of declared types and the constructors that keep their arguments.


@pytest.mark.parametrize(
    "call, message",
    [(lambda: p.Metadata(file_name=5), "Argument 'file_name' has incorrect type (expected str, got int)"),
     (lambda: p.ProfileLayer(-1.5, 3), "Argument 'material' has incorrect type (expected str, got int)"),
     (lambda: p._CPT([], 0.0, imported=False, project_id=3),
      "Argument 'project_id' has incorrect type (expected str, got int)"),
     (lambda: p._CPT([], 0.0), "__init__() needs keyword-only argument imported"),
     (lambda: p.Metadata(*["-"] * 12), "__init__() takes at most 12 positional arguments (13 given)"),
     (lambda: p.BearingPilesCalculationOptions(p.CalculationType.DESIGN_CALCULATION, True, 1, 2, 3, 4, 5),
      "__init__() takes at most 7 positional arguments (8 given)"),
     (lambda: p.TensionPilesCalculationOptions(), "__init__() takes at least 3 positional arguments (1 given)"),
     (lambda: p._Material(p.SoilType.SAND, 17, 19, colour=1), "__init__() got an unexpected keyword argument 'colour'"),
     (lambda: p.ProfileLayer(-1.5, "Sand", top_level=1),
      "__init__() got multiple values for keyword argument 'top_level'"),
     (lambda: p._Profile.serialize(None), "serialize() takes exactly 2 positional arguments (1 given)"),
     (lambda: p.ProfileLayer.material.fget(), "material() takes exactly 1 positional argument (0 given)"),
     # The other declarations refuse in the interpreter's words.
     (lambda: p._Pile(1, 2, 3), "_Pile.__init__() takes 3 positional arguments but 4 were given"),
     (lambda: p.RoundPile(), "RoundPile.__init__() missing 1 required positional argument: 'diameter'"),
     (lambda: p.TensionPilesCalculationOptions(p.CalculationType.INDICATION_BEARING_CAPACITY, False, None),
      "must be real number, not NoneType"),
     (lambda: p._Material(p.SoilType.SAND, None, 19), "must be real number, not NoneType"),
     (lambda: p.RoundPile("1"), "must be real number, not str"),
     (lambda: p._PileType.serialize(None, 5), "Argument 'name' has incorrect type (expected str, got int)")],
)
def test_binding_refusals(call, message):
    with pytest.raises(TypeError, match=f"^{re.escape(message)}$"):
        call()


def test_text_subclass_is_refused():
    class Name(str):
        pass

    with pytest.raises(TypeError, match=r"expected str, got Name"):
        p.ProfileLayer(0.0, Name("Sand"))


def test_profile_layer_keeps_floats_and_its_material():
    layer = p.ProfileLayer(-1, "Sand")
    assert vars(layer) == {"_top_level": -1.0, "_material": "Sand", "_ad_pore_pressure_at_top": 0.0,
                           "_ad_pore_pressure_at_bottom": 0.0, "_ocr": 1.0}
    assert type(layer._top_level) is float and layer.material == "Sand"


def test_pile_keeps_its_arguments():
    pile = p._Pile(1, 2)
    assert vars(pile) == {"_x": 1.0, "_y": 2.0, "_pile_head_level": 0.0, "_surcharge": 0.0,
                          "_limit_state_str_geo": 0.0, "_serviceability_limit_state": 0.0, "_load_max_min": None}
    assert type(pile._x) is float
    assert p._Pile(0, 0, load_max_min=(5, -1))._load_max_min == (5, -1)


def test_material_defaults():
    material = p._Material(p.SoilType.SAND, 17, 19, phi=25)
    assert vars(material)["_gam_dry"] == 17.0 and type(material._gam_dry) is float
    assert material._phi == 25.0 and type(material._phi) is float
    assert isinstance(material._color, Color) and material._color.rgb == (255, 255, 255)
    expected = {"_e0": 0.001001, "_diameter_d50": 0.2, "_min_void_ratio": 0.4, "_max_void_ratio": 0.8,
                "_cohesion": 0.0, "_cu": 0.0, "_max_cone_resist_type": p.MaxConeResistType.STANDARD,
                "_max_cone_resist": 0.0, "_use_tension": True, "_ca": 1.0, "_cc": 1.0}
    assert {key: vars(material)[key] for key in expected} == expected
    red = Color(255, 0, 0)
    assert p._Material(p.SoilType.CLAY, 15, 16, red)._color is red


@pytest.mark.parametrize(
    "cls, arguments, attributes",
    [(p.RectPile, (0.3, 0.4), {"width": 0.3, "length": 0.4}),
     (p.SectionPile, (0.3, 0.4), {"width": 0.3, "length": 0.4}),
     (p.UserPile, (1, 2), {"circumference": 1.0, "cross_section": 2.0}),
     (p.RoundPile, (1,), {"diameter": 1.0}),
     (p.TaperPile, (0.3, 0.01), {"diameter_tip": 0.3, "increase": 0.01})],
)
def test_shapes_keep_their_dimensions_as_floats(cls, arguments, attributes):
    shape = cls(*arguments)
    assert vars(shape) == attributes
    assert all(type(value) is float for value in vars(shape).values())


@pytest.mark.parametrize(
    "cls, member",
    [(p.RectPile, "RECT"), (p.SectionPile, "SECTION"), (p.UserPile, "USER_DEFINED"), (p.RoundPile, "ROUND"),
     (p.TaperPile, "TAPER")],
)
def test_shapes_answer_their_shape_member(cls, member):
    shape = cls(*([1.0] * len(inspect.signature(cls).parameters)))
    assert shape._shape is getattr(p._PileShape._Shape, member)


def test_section_pile_is_a_rect_pile():
    assert isinstance(p.SectionPile(0.3, 0.4), p.RectPile)
    assert issubclass(p.DrivenBasePile, p.RoundEnlPile) and issubclass(p.DrivenBasePile, p.LostTipPile)


def test_analysis_job_keeps_its_input_file_and_names_its_worker():
    stream = p.BytesIO(b"input")
    job = p.PiloraAnalysis(input_file=stream)
    assert job.input_file is stream
    assert job._queue_name == "pilora" and job._version == 1
    with pytest.raises(TypeError):
        p.PiloraAnalysis.get_output_file(job, ".fod", True)
