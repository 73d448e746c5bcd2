import abc
import enum
import inspect
import typing

import pytest

from tessam.external.framix import object as fo

# Class name, bases, nested enumerations in order.
CATALOGUE = [
    ("_FramixObject", "object", ""),
    ("Layer", "_FramixObject", ""),
    ("Material", "_FramixObject", ""),
    ("NonLinearFunction", "_FramixObject", "Type Support"),
    ("Subsoil", "_FramixObject", "C1z"),
    ("Orthotropy", "_FramixObject", "_Type"),
    ("CrossSection", "_FramixObject ABC", ""),
    ("RectangularCrossSection", "CrossSection", ""),
    ("CircularCrossSection", "CrossSection", ""),
    ("CircularHollowCrossSection", "CrossSection", ""),
    ("ComposedCrossSection", "CrossSection ABC", ""),
    ("CircularComposedCrossSection", "ComposedCrossSection", ""),
    ("NumericalCrossSection", "CrossSection", ""),
    ("LibraryCrossSection", "CrossSection", "Section"),
    ("Node", "_FramixObject", ""),
    ("Beam", "_FramixObject", ""),
    ("CrossLink", "_FramixObject", ""),
    ("ArbitraryProfileSpan", "object", "TypeOfCss Alignment"),
    ("ArbitraryProfile", "_FramixObject", "CDef"),
    ("HingeOnBeam", "_FramixObject", "Position Freedom"),
    ("HingeOnPlane", "_FramixObject", "CDef Freedom Origin"),
    ("Plane", "_FramixObject", "FEMModel Type"),
    ("LineSupport", "_FramixObject ABC", "Constraint Type Freedom CSys CDef Extent Origin"),
    ("LineSupportLine", "LineSupport", ""),
    ("LineSupportSurface", "LineSupport", ""),
    ("SurfaceSupportSurface", "_FramixObject", ""),
    ("OpenSlab", "_FramixObject", ""),
    ("InternalEdge", "_FramixObject", ""),
    ("PointSupport", "_FramixObject", "Constraint Type Freedom CSys"),
    ("PointSupportLine", "_FramixObject", "Freedom CSys CDef Origin"),
    ("RigidArm", "_FramixObject", ""),
    ("SectionOnBeam", "_FramixObject", "CDef Origin"),
    ("LoadGroup", "_FramixObject", "LoadOption RelationOption LoadTypeOption"),
    ("LoadCase", "ABC _FramixObject", "ActionType PermanentLoadType VariableLoadType Specification Duration Direction"),
    ("PermanentLoadCase", "LoadCase", ""),
    ("VariableLoadCase", "LoadCase", ""),
    ("LoadCombination", "_FramixObject", "Type"),
    ("NonLinearLoadCombination", "_FramixObject", "Type"),
    ("ResultClass", "_FramixObject", ""),
    ("IntegrationStrip", "_FramixObject", "_EffectiveWidthGeometry _EffectiveWidthDefinition"),
    ("SectionOnPlane", "_FramixObject", "Draw"),
    ("ProjectData", "_FramixObject", ""),
    ("MeshSetup", "_FramixObject", ""),
    ("SolverSetup", "_FramixObject", ""),
    ("Concrete", "_FramixObject", "ECPart"),
    ("FreeLoad", "_FramixObject ABC", "Direction Select Type Validity CSys Location"),
    ("FreeLineLoad", "FreeLoad", "Distribution"),
    ("FreePointLoad", "FreeLoad", ""),
    ("FreeSurfaceLoad", "FreeLoad", "Distribution"),
    ("LineLoad", "_FramixObject", "CSys CDef Direction Distribution Origin Type"),
    ("LineMomentOnBeam", "_FramixObject", "CDef Direction Origin"),
    ("LineMomentOnPlane", "_FramixObject", "CDef Direction Origin"),
    ("LineForceSurface", "_FramixObject", "CSys Direction Distribution Location CDef Origin"),
    ("PointLoadNode", "_FramixObject", "CSys Direction"),
    ("PointLoad", "_FramixObject", "CSys CDef Direction Distribution Origin Type"),
    ("PointMomentNode", "_FramixObject", "CSys Direction"),
    ("SurfaceLoad", "_FramixObject", "Direction Type CSys Location"),
    ("ThermalLoad", "_FramixObject", "Distribution CDef Origin"),
    ("ThermalSurfaceLoad", "_FramixObject", "Distribution"),
]

XYZ = "X Y Z"
GL = "GLOBAL LOCAL"
ABS = "ABSOLUTE RELATIVE"
ORIGIN = "FROM_START FROM_END"
FREEDOM = "FREE RIGID FLEXIBLE"

# Members of every nested enumeration in order; a member without "=value"
# follows its predecessor's value (the first is 0).
ENUMERATIONS = {
    "NonLinearFunction.Type": "TRANSLATION ROTATION NONLINEAR_SUBSOIL",
    "NonLinearFunction.Support": "RIGID FREE FLEXIBLE",
    "Subsoil.C1z": "FLEXIBLE NONLINEAR_FUNCTION",
    "Orthotropy._Type": "STANDARD=3",
    "LibraryCrossSection.Section":
        "I=1 RECTANGULAR_HOLLOW=2 CIRCULAR_HOLLOW=3 L=4 CHANNEL=5 T=6 FULL_RECTANGULAR=7 FULL_CIRCULAR=11 "
        "ASYMMETRIC_I=101 ROLLED_Z=102 GENERAL_COLD_FORMED=110 COLD_FORMED_ANGLE=111 COLD_FORMED_CHANNEL=112 "
        "COLD_FORMED_Z=113 COLD_FORMED_C=114 COLD_FORMED_OMEGA=115 COLD_FORMED_C_EAVES_BEAM=116 "
        "COLD_FORMED_C_PLUS=117 COLD_FORMED_ZED=118 COLD_FORMED_ZED_ASYMMETRIC_LIPS=119 "
        "COLD_FORMED_ZED_INCLINED_LIP=120 COLD_FORMED_SIGMA=121 COLD_FORMED_SIGMA_STIFFENED=122 "
        "COLD_FORMED_SIGMA_PLUS=123 COLD_FORMED_SIGMA_EAVES_BEAM=124 COLD_FORMED_SIGMA_PLUS_EAVES_BEAM=125 "
        "COLD_FORMED_ZED_BOTH_LIPS_INCLINED=126 COLD_FORMED_I_PLUS=127 COLD_FORMED_IS_PLUS=128 "
        "COLD_FORMED_SIGMA_ASYMMETRIC=129 COLD_FORMED_2C=130 RAIL_TYPE_KA=150 RAIL_TYPE_KF=151 RAIL_TYPE_KG=152 "
        "SFB=153 IFBA=154 IFBB=155 THQ=156 VIRTUAL_JOIST=160 MINUS_L=1002",
    "ArbitraryProfileSpan.TypeOfCss": "PRISMATIC PARAM_HAUNCH TWO_CSS",
    "ArbitraryProfileSpan.Alignment":
        "DEFAULT CENTER_LINE TOP_SURFACE BOTTOM_SURFACE LEFT_SURFACE RIGHT_SURFACE TOP_LEFT TOP_RIGHT "
        "BOTTOM_LEFT BOTTOM_RIGHT",
    "ArbitraryProfile.CDef": ABS,
    "HingeOnBeam.Position": "BEGIN END BOTH",
    "HingeOnBeam.Freedom": FREEDOM,
    "HingeOnPlane.CDef": ABS,
    "HingeOnPlane.Freedom": FREEDOM,
    "HingeOnPlane.Origin": ORIGIN,
    "Plane.FEMModel": "ISOTROPIC ORTHOTROPIC",
    "Plane.Type": "PLATE WALL SHELL",
    "LineSupport.Constraint": "FIXED HINGED SLIDING CUSTOM",
    "LineSupport.Type": "LINE FOUNDATION_STRIP WALL",
    "LineSupport.Freedom":
        "FREE RIGID FLEXIBLE RIGID_PRESS_ONLY RIGID_TENSION_ONLY FLEXIBLE_PRESS_ONLY FLEXIBLE_TENSION_ONLY NONLINEAR",
    "LineSupport.CSys": GL,
    "LineSupport.CDef": ABS,
    "LineSupport.Extent": "FULL SPAN",
    "LineSupport.Origin": ORIGIN,
    "PointSupport.Constraint": "FIXED HINGED SLIDING CUSTOM",
    "PointSupport.Type": "STANDARD PAD_FOUNDATION COLUMN",
    "PointSupport.Freedom": FREEDOM,
    "PointSupport.CSys": GL,
    "PointSupportLine.Freedom": FREEDOM,
    "PointSupportLine.CSys": GL,
    "PointSupportLine.CDef": ABS,
    "PointSupportLine.Origin": ORIGIN,
    "SectionOnBeam.CDef": ABS,
    "SectionOnBeam.Origin": ORIGIN,
    "LoadGroup.LoadOption": "PERMANENT VARIABLE ACCIDENTAL SEISMIC",
    "LoadGroup.RelationOption": "STANDARD EXCLUSIVE TOGETHER",
    "LoadGroup.LoadTypeOption":
        "CAT_A CAT_B CAT_C CAT_D CAT_E CAT_F CAT_G CAT_H SNOW WIND=11 TEMPERATURE=12 RAIN_WATER=20 "
        "CONSTRUCTION_LOADS=21",
    "LoadCase.ActionType": "PERMANENT VARIABLE",
    "LoadCase.PermanentLoadType": "SELF_WEIGHT STANDARD PRIMARY_EFFECT",
    "LoadCase.VariableLoadType": "STATIC PRIMARY_EFFECT",
    "LoadCase.Specification": "STANDARD=100 TEMPERATURE STATIC_WIND EARTHQUAKE SNOW=104",
    "LoadCase.Duration": "LONG MEDIUM SHORT INSTANTANEOUS",
    "LoadCase.Direction": "NEG_Z POS_Z NEG_Y POS_Y NEG_X POS_X",
    "LoadCombination.Type":
        "ENVELOPE_ULTIMATE ENVELOPE_SERVICEABILITY LINEAR_ULTIMATE LINEAR_SERVICEABILITY EN_ULS_SET_B EN_ACC_ONE "
        "EN_ACC_TWO EN_SEISMIC EN_SLS_CHAR EN_SLS_FREQ EN_SLS_QUASI EN_ULS_SET_C=11",
    "NonLinearLoadCombination.Type": "ULTIMATE SERVICEABILITY",
    "IntegrationStrip._EffectiveWidthGeometry": "CONSTANT_SYMMETRIC CONSTANT_ASYMMETRIC",
    "IntegrationStrip._EffectiveWidthDefinition": "WIDTH NUMBER_OF_THICKNESS",
    "SectionOnPlane.Draw": "UPRIGHT_TO_ELEMENT ELEMENT_PLANE X_DIRECTION Y_DIRECTION Z_DIRECTION",
    "Concrete.ECPart": "GENERAL BRIDGES",
    "FreeLoad.Direction": XYZ,
    "FreeLoad.Select": "AUTO SELECT",
    "FreeLoad.Type": "FORCE",
    "FreeLoad.Validity": "ALL NEG_Z POS_Z FROM_TO ZERO_Z NEG_Z_INCL_ZERO POS_Z_INCL_ZERO=6",
    "FreeLoad.CSys": "GLOBAL MEMBER_LCS LOAD_LCS",
    "FreeLoad.Location": "LENGTH PROJECTION",
    "FreeLineLoad.Distribution": "UNIFORM TRAPEZOIDAL",
    "FreeSurfaceLoad.Distribution": "UNIFORM DIR_X DIR_Y POINTS",
    "LineLoad.CSys": GL,
    "LineLoad.CDef": ABS,
    "LineLoad.Direction": XYZ,
    "LineLoad.Distribution": "UNIFORM TRAPEZOIDAL",
    "LineLoad.Origin": ORIGIN,
    "LineLoad.Type": "FORCE SELF_WEIGHT",
    "LineMomentOnBeam.CDef": ABS,
    "LineMomentOnBeam.Direction": XYZ,
    "LineMomentOnBeam.Origin": ORIGIN,
    "LineMomentOnPlane.CDef": ABS,
    "LineMomentOnPlane.Direction": XYZ,
    "LineMomentOnPlane.Origin": ORIGIN,
    "LineForceSurface.CSys": GL,
    "LineForceSurface.Direction": XYZ,
    "LineForceSurface.Distribution": "UNIFORM TRAPEZOIDAL",
    "LineForceSurface.Location": "LENGTH PROJECTION",
    "LineForceSurface.CDef": ABS,
    "LineForceSurface.Origin": ORIGIN,
    "PointLoadNode.CSys": GL,
    "PointLoadNode.Direction": XYZ,
    "PointLoad.CSys": GL,
    "PointLoad.CDef": ABS,
    "PointLoad.Direction": XYZ,
    "PointLoad.Distribution": "UNIFORM TRAPEZOIDAL",
    "PointLoad.Origin": ORIGIN,
    "PointLoad.Type": "FORCE",
    "PointMomentNode.CSys": GL,
    "PointMomentNode.Direction": XYZ,
    "SurfaceLoad.Direction": XYZ,
    "SurfaceLoad.Type": "FORCE SELF_WEIGHT",
    "SurfaceLoad.CSys": GL,
    "SurfaceLoad.Location": "LENGTH PROJECTION",
    "ThermalLoad.Distribution": "CONSTANT LINEAR",
    "ThermalLoad.CDef": ABS,
    "ThermalLoad.Origin": ORIGIN,
    "ThermalSurfaceLoad.Distribution": "CONSTANT LINEAR",
}

F = "object_id, name"
DIRECTIONS = "x y z rx ry rz".split()
WITH_FUNCTIONS = ", ".join(f"{d}=None, stiffness_{d}=None, function_{d}=None" for d in DIRECTIONS)
WITHOUT_FUNCTIONS = ", ".join(f"{d}=None, stiffness_{d}=None" for d in DIRECTIONS)
FREE = "<Freedom.FREE: 0>"

# Constructor parameters: names, kinds (a bare * before keyword-only ones) and defaults.
CONSTRUCTORS = {
    "_FramixObject": F,
    "Layer": F + ", comment=None, structural_model_only=None, current_used_activity=None",
    "Material": F,
    "NonLinearFunction": F + ", function_type, positive_end, negative_end, impulse",
    "Subsoil": F + ", stiffness, c1x=None, c1y=None, c1z=None, nonlinear_function=None, c2x=None, c2y=None, "
                   "is_drained=None, water_air_in_clay_subgrade=None, specific_weight=None, fi=None, sigma_oc=None, "
                   "c=None, cu=None",
    "Orthotropy": F + ", material, thickness, D11=None, D22=None, D12=None, D33=None, D44=None, D55=None, "
                      "d11=None, d22=None, d12=None, d33=None, kxy=None, kyx=None",
    "CrossSection": F + ", material",
    "RectangularCrossSection": F + ", material, width, height",
    "CircularCrossSection": F + ", material, diameter",
    "CircularHollowCrossSection": F + ", material, diameter, thickness",
    "ComposedCrossSection": F + ", material, material_2",
    "CircularComposedCrossSection": F + ", material, material_2, diameter, thickness",
    "NumericalCrossSection": F + ", material, *, " + ", ".join(
        p + "=None" for p in "A Ay Az AL AD cYUCS cZUCS alpha Iy Iz Wely Welz Wply Wplz Mply_plus Mply_min "
                             "Mplz_plus Mplz_min dy dz It Iw beta_y beta_z".split()),
    "LibraryCrossSection": F + ", material, section, profile",
    "Node": F + ", x, y, z",
    "Beam": F + ", begin_node, end_node, cross_section, ez=None, lcs_rotation=None, layer=None",
    "CrossLink": F + ", beam_1, beam_2",
    "ArbitraryProfileSpan": "length, type_of_css, cross_section_start, cross_section_end, alignment",
    "ArbitraryProfile": F + ", beam, c_def, cross_section, spans",
    "HingeOnBeam": F + ", beam, position, " + ", ".join(f"freedom_{d}={FREE}" for d in "ux uy uz fix fiy fiz".split())
                   + ", " + ", ".join(f"stiffness_{d}=0.0" for d in "ux uy uz fix fiy fiz".split()),
    "HingeOnPlane": F + ", edge, ux=None, stiffness_ux=None, uy=None, stiffness_uy=None, uz=None, "
                        "stiffness_uz=None, fix=None, stiffness_fix=None, c_def=None, position_x1=None, "
                        "position_x2=None, origin=None",
    "Plane": F + ", thickness, material, *, plane_type=None, layer=None, corner_nodes=None, internal_nodes=None, "
                 "swap_orientation=None, lcs_rotation=None, fem_model=None, orthotropy=None, center_node=None, "
                 "vertex_node=None, axis=None",
    "LineSupport": F + ", " + WITH_FUNCTIONS + ", c_sys=None, c_def=None, position_x1=None, position_x2=None, "
                                              "origin=None",
    "LineSupportLine": F + ", beam, " + WITH_FUNCTIONS + ", c_sys=None, extent=None, c_def=None, "
                                                         "position_x1=None, position_x2=None, origin=None",
    "LineSupportSurface": F + ", edge, " + WITHOUT_FUNCTIONS + ", c_sys=None, c_def=None, position_x1=None, "
                                                               "position_x2=None, origin=None",
    "SurfaceSupportSurface": F + ", plane, subsoil",
    "OpenSlab": F + ", plane, corner_nodes",
    "InternalEdge": F + ", plane, node_1, node_2",
    "PointSupport": F + ", node, spring_type, freedom, stiffness, c_sys, default_size=0.2, angle=None",
    "PointSupportLine": F + ", beam, " + WITHOUT_FUNCTIONS + ", default_size=None, c_sys=None, c_def=None, "
                                                             "position_x=None, origin=None, repeat=None, "
                                                             "delta_x=None",
    "RigidArm": F + ", master_node, slave_node, hinge_on_master, hinge_on_slave",
    "SectionOnBeam": F + ", beam, c_def, position_x, origin, repeat, delta_x",
    "LoadGroup": F + ", load_option, relation=None, load_type=None",
    "LoadCase": F + ", description, action_type, load_group",
    "PermanentLoadCase": F + ", description, load_group, load_type, direction=None, primary_effect=None",
    "VariableLoadCase": F + ", description, load_group, load_type, specification=None, duration=None, "
                            "primary_effect=None, master=None",
    "LoadCombination": F + ", combination_type, load_cases, *, description=None",
    "NonLinearLoadCombination": F + ", combination_type, load_cases, *, description=None",
    "ResultClass": F + ", combinations, nonlinear_combinations",
    "IntegrationStrip": F + ", plane, point_1, point_2, width, "
                            "effective_width_geometry=<_EffectiveWidthGeometry.CONSTANT_SYMMETRIC: 0>, "
                            "effective_width_definition=<_EffectiveWidthDefinition.WIDTH: 0>",
    "SectionOnPlane": F + ", point_1, point_2, draw=None, direction_of_cut=None",
    "ProjectData": "*, name=None, part=None, description=None, author=None, date=None",
    "MeshSetup": "*, average_1d=1.0, average_2d=1.0, division_2d_1d=50",
    "SolverSetup": "*, neglect_shear_force_deformation=None, bending_theory=None, solver_type=None, "
                   "number_of_sections=None, reinforcement_coefficient=None",
    "Concrete": F + ", part, thermal_expansion=None, unit_mass=None, wet_density=None, e_modulus=None, "
                    "poisson=None, g_modulus=None, log_decrement=None, specific_heat=None, "
                    "thermal_conductivity=None, *, fck=None",
    "FreeLoad": F + ", load_case, direction, select, validity=None, load_type=None, c_sys=None",
    "FreeLineLoad": F + ", load_case, point_1, point_2, direction, magnitude_1, magnitude_2, "
                        "distribution=<Distribution.TRAPEZOIDAL: 1>, validity=<Validity.ALL: 0>, "
                        "load_type=<Type.FORCE: 0>, select=<Select.AUTO: 0>, system=<CSys.GLOBAL: 0>, "
                        "location=<Location.LENGTH: 0>",
    "FreePointLoad": F + ", load_case, direction, magnitude, position, load_type=<Type.FORCE: 0>, "
                         "validity=<Validity.ALL: 0>, select=<Select.AUTO: 0>, system=<CSys.GLOBAL: 0>",
    "FreeSurfaceLoad": F + ", load_case, direction, q1, q2=None, q3=None, points=None, distribution=None, "
                           "load_type=None, validity=None, system=None, location=None, selection=None",
    "LineLoad": F + ", load_case, beam, load_type, distribution, load_start, load_end, direction, c_sys, "
                    "position_start, position_end, c_def, origin, ey, ez",
    "LineMomentOnBeam": F + ", beam, load_case, m1, m2=None, direction=None, c_def=None, position_x1=None, "
                            "position_x2=None, origin=None",
    "LineMomentOnPlane": F + ", edge, load_case, m1, m2=None, direction=None, c_def=None, position_x1=None, "
                             "position_x2=None, origin=None",
    "LineForceSurface": F + ", edge, load_case, p1, p2=None, direction=None, location=None, c_sys=None, "
                            "c_def=None, position_x1=None, position_x2=None, origin=None",
    "PointLoadNode": F + ", node, load_case, load, direction=None, c_sys=None, angle=None",
    "PointLoad": F + ", load_case, beam, direction, load_type, load_value, c_sys=None, c_def=None, "
                     "position_x=None, origin=None, repeat=None, ey=None, ez=None, *, angle=None",
    "PointMomentNode": F + ", node, load_case, load, direction, c_sys",
    "SurfaceLoad": F + ", load_case, plane, direction, load_type, load_value, c_sys, location",
    "ThermalLoad": F + ", load_case, beam, distribution, delta, left_delta, right_delta, top_delta, "
                       "bottom_delta, position_start, position_end, c_def, origin",
    "ThermalSurfaceLoad": F + ", load_case, plane, delta=None, top_delta=None, bottom_delta=None",
}

# Read-only properties each class declares itself, in order.
PROPERTIES = {
    "_FramixObject": "object_id name",
    "NonLinearFunction": "impulse",
    "Subsoil": "nonlinear_function",
    "Beam": "begin_node end_node cross_section ez",
    "ArbitraryProfileSpan": "cross_section_start cross_section_end",
    "ArbitraryProfile": "beam cross_section spans",
    "HingeOnBeam": "beam freedom stiffness",
    "HingeOnPlane": "plane",
    "Plane": "corner_nodes internal_nodes swap_orientation lcs_rotation",
    "LineSupport": "constraint freedom stiffness function_x function_y function_z function_rx function_ry "
                   "function_rz",
    "LineSupportLine": "beam spring_type",
    "LineSupportSurface": "plane",
    "SurfaceSupportSurface": "plane subsoil",
    "OpenSlab": "plane corner_nodes",
    "InternalEdge": "plane node_1 node_2",
    "PointSupport": "node constraint",
    "RigidArm": "master_node slave_node",
    "SectionOnBeam": "beam",
    "LoadGroup": "relation load_type",
    "LoadCase": "load_group load_type direction specification duration master primary_effect",
    "PermanentLoadCase": "load_type direction specification duration master primary_effect",
    "VariableLoadCase": "load_type master specification duration direction primary_effect",
    "LoadCombination": "load_cases",
    "NonLinearLoadCombination": "load_cases",
    "ResultClass": "combinations nonlinear_combinations",
    "IntegrationStrip": "plane",
    "Concrete": "ec_part",
    "FreeLoad": "load_case",
    "FreeSurfaceLoad": "q2 q3 points distribution selection",
    "LineLoad": "beam load_case",
    "LineMomentOnPlane": "plane",
    "LineForceSurface": "plane load_case c_sys location distribution c_def position_x1 position_x2 origin",
    "PointLoadNode": "node load_case",
    "PointLoad": "beam load_case",
    "PointMomentNode": "node load_case",
    "SurfaceLoad": "plane load_case",
    "ThermalLoad": "beam load_case",
}

ABSTRACT = {"CrossSection", "ComposedCrossSection", "LineSupport", "LoadCase", "FreeLoad"}


def members_of(text):
    found, value = [], -1
    for item in text.split():
        name, _, given = item.partition("=")
        value = int(given) if given else value + 1
        found.append((name, value))
    return found


def test_module_binds_its_imports_then_the_classes_in_order_then_test():
    names = [n for n in vars(fo) if not (n.startswith("__") and n.endswith("__"))]
    assert names == ["ABC", "abstractmethod", "Enum", "Dict", "Tuple", "List", "Union", "Any", "Optional"] + [
        row[0] for row in CATALOGUE]
    assert fo.__test__ == {}
    assert fo.ABC is abc.ABC and fo.Enum is enum.Enum and fo.Optional is typing.Optional
    assert fo.__doc__ is None


@pytest.mark.parametrize("name, bases, nested", CATALOGUE)
def test_class_statement(name, bases, nested):
    cls = getattr(fo, name)
    assert cls.__module__ == "tessam.external.framix.object" and cls.__qualname__ == name
    assert [b.__name__ for b in cls.__bases__] == bases.split()
    assert type(cls) is (abc.ABCMeta if any(issubclass(cls, getattr(fo, a)) for a in ABSTRACT) else type)
    enums = [k for k, v in vars(cls).items() if isinstance(v, type) and issubclass(v, enum.Enum)]
    assert enums == nested.split()
    assert not any(k in vars(fo) for k in enums if k != "Enum")


def test_every_enumeration_is_in_the_table():
    found = {f"{c}.{e}" for c, _, nested in CATALOGUE for e in nested.split()}
    assert found == set(ENUMERATIONS) and len(found) == 91


@pytest.mark.parametrize("qualname, members", ENUMERATIONS.items())
def test_enumeration(qualname, members):
    owner, name = qualname.split(".")
    cls = getattr(getattr(fo, owner), name)
    assert cls.__qualname__ == qualname and cls.__bases__ == (enum.Enum,)
    assert [(m.name, m.value) for m in cls] == members_of(members)
    first = next(iter(cls))
    assert first != first.value and str(first) == f"{name}.{first.name}"


def test_enumerations_of_one_name_are_distinct():
    assert fo.HingeOnBeam.Freedom.FREE != fo.HingeOnPlane.Freedom.FREE
    assert fo.LineSupport.CDef.ABSOLUTE != fo.PointSupportLine.CDef.ABSOLUTE
    assert fo.LineSupport.CDef is not fo.HingeOnPlane.CDef
    assert fo.NonLinearFunction.Support.RIGID != fo.NonLinearFunction.Type.TRANSLATION
    with pytest.raises(ValueError):
        fo.PointSupport.Freedom(3)
    with pytest.raises(ValueError):
        fo.LoadGroup.LoadTypeOption(9)


def render(cls):
    parts, star = [], False
    for p in list(inspect.signature(cls.__init__).parameters.values())[1:]:
        if p.kind is p.KEYWORD_ONLY and not star:
            parts.append("*")
            star = True
        parts.append(p.name if p.default is p.empty else f"{p.name}={p.default!r}")
    return ", ".join(parts)


@pytest.mark.parametrize("name, expected", CONSTRUCTORS.items())
def test_constructor_signature(name, expected):
    cls = getattr(fo, name)
    assert render(cls) == expected
    assert list(inspect.signature(cls.__init__).parameters)[0] == "self"
    annotations = cls.__init__.__annotations__
    assert "return" not in annotations and set(annotations) == set(inspect.signature(cls.__init__).parameters) - {"self"}


def test_every_class_has_a_constructor_signature_in_the_table():
    assert set(CONSTRUCTORS) == {row[0] for row in CATALOGUE}


@pytest.mark.parametrize("name", [row[0] for row in CATALOGUE])
def test_members_properties_and_serialize(name):
    cls = getattr(fo, name)
    own = [k for k, v in vars(cls).items() if isinstance(v, property)]
    assert own == PROPERTIES.get(name, "").split()
    for key in own:
        prop = vars(cls)[key]
        assert prop.fset is None and prop.fdel is None and "return" in prop.fget.__annotations__
    has_serialize = "_serialize" in vars(cls)
    assert has_serialize == (name not in {"_FramixObject", "CrossSection", "ComposedCrossSection", "LineSupport",
                                          "FreeLoad"})
    if has_serialize:
        expected = typing.Dict[str, typing.Any] if name == "Material" else typing.Dict[str, dict]
        assert cls._serialize.__annotations__ == {"return": expected}
    methods = [k for k, v in vars(cls).items() if callable(v) and not isinstance(v, type)]
    assert set(methods) <= {"__init__", "_serialize"}


def test_abstract_members():
    assert fo.CrossSection.__abstractmethods__ == {"__init__"}
    assert fo.ComposedCrossSection.__abstractmethods__ == {"__init__"}
    assert fo.LineSupport.__abstractmethods__ == {"__init__"}
    assert fo.FreeLoad.__abstractmethods__ == {"__init__"}
    assert fo.LoadCase.__abstractmethods__ == {"__init__", "load_type", "direction", "specification", "duration",
                                               "master", "primary_effect", "_serialize"}
    for name in ("PermanentLoadCase", "VariableLoadCase", "LineSupportLine", "FreeSurfaceLoad",
                 "CircularComposedCrossSection", "NumericalCrossSection"):
        assert not getattr(fo, name).__abstractmethods__
    assert [c.__name__ for c in fo.PermanentLoadCase.__mro__] == [
        "PermanentLoadCase", "LoadCase", "ABC", "_FramixObject", "object"]


@pytest.mark.parametrize("name", sorted(ABSTRACT))
def test_abstract_bases_refuse_to_be_made(name):
    with pytest.raises(TypeError, match="Can't instantiate abstract class " + name):
        getattr(fo, name)(1, "x", None, None, None)


def test_annotations_name_classes_enumerations_and_texts():
    a = fo.HingeOnPlane.__init__.__annotations__
    assert a["edge"] == typing.Union[typing.Tuple["Plane", int], "InternalEdge"]
    assert a["ux"] is fo.HingeOnPlane.Freedom and a["stiffness_ux"] is float and a["name"] is str
    assert fo.LineSupportSurface.__init__.__annotations__["edge"] == typing.Union[
        typing.Tuple[fo.Plane, int], "InternalEdge"]
    assert fo.Plane.__init__.__annotations__["orthotropy"] == "Orthotropy"
    assert fo.Plane.__init__.__annotations__["plane_type"] is fo.Plane.Type
    assert fo.PointSupportLine.__init__.__annotations__["x"] == "PointSupportLine.Freedom"
    assert fo.SectionOnPlane.__init__.__annotations__["draw"] == "SectionOnPlane.Draw"
    assert fo.LoadCase.direction.fget.__annotations__["return"] == typing.Optional["LoadCase.Direction"]
    assert fo.PermanentLoadCase.direction.fget.__annotations__["return"] == typing.Optional[fo.LoadCase.Direction]
    assert fo.PermanentLoadCase.specification.fget.__annotations__["return"] is None
    assert fo.Concrete.ec_part.fget.__annotations__["return"] == "Concrete.ECPart"
    assert fo.Concrete.__init__.__annotations__["part"] is fo.Concrete.ECPart
    assert fo.NumericalCrossSection.__init__.__annotations__["A"] is float
    assert fo.Beam.__init__.__annotations__["cross_section"] is fo.CrossSection


def test_enumeration_defaults_are_the_members_themselves():
    defaults = fo.FreeLineLoad.__init__.__defaults__
    assert defaults == (fo.FreeLineLoad.Distribution.TRAPEZOIDAL, fo.FreeLoad.Validity.ALL, fo.FreeLoad.Type.FORCE,
                        fo.FreeLoad.Select.AUTO, fo.FreeLoad.CSys.GLOBAL, fo.FreeLoad.Location.LENGTH)
    assert fo.HingeOnBeam.__init__.__defaults__[:6] == (fo.HingeOnBeam.Freedom.FREE,) * 6
    assert fo.IntegrationStrip.__init__.__defaults__[0] is fo.IntegrationStrip._EffectiveWidthGeometry.CONSTANT_SYMMETRIC
    assert fo.MeshSetup.__init__.__kwdefaults__ == {"average_1d": 1.0, "average_2d": 1.0, "division_2d_1d": 50}


# The members' constructors (nodes, beams) end the reference without a full stop; the others with one.
@pytest.mark.parametrize("name, documented, end", [
    ("Node", "create_node", "\n"), ("Beam", "create_beam", "\n"), ("Layer", "create_layer", "."),
    ("Concrete", "update_concrete_material", "."), ("LibraryCrossSection", "create_library_cross_section", "."),
    ("HingeOnPlane", "create_hinge_on_plane", "."), ("LineForceSurface", "create_line_load_on_plane", "."),
])
def test_constructor_documentation_sends_apps_to_the_builder(name, documented, end):
    doc = getattr(fo, name).__init__.__doc__
    assert doc.startswith(
        f"Do not use this __init__ directly, but create the object by :meth:`~.framix.Model.{documented}`{end}")


DOCUMENTED = {
    "NonLinearFunction.Type", "NonLinearFunction.Support", "Subsoil.C1z", "ArbitraryProfileSpan.TypeOfCss",
    "ArbitraryProfileSpan.Alignment", "ArbitraryProfile.CDef", "HingeOnBeam.Freedom", "HingeOnPlane.CDef",
    "HingeOnPlane.Freedom", "HingeOnPlane.Origin", "Plane.Type", "LineSupport.CDef", "LineSupport.Extent",
    "LineSupport.Origin", "PointSupport.Freedom", "PointSupportLine.Freedom", "PointSupportLine.CDef",
    "PointSupportLine.Origin", "SectionOnBeam.CDef", "SectionOnBeam.Origin", "LoadGroup.LoadTypeOption",
    "LoadCase.Direction", "LoadCombination.Type", "Concrete.ECPart", "LineLoad.CDef", "LineLoad.Origin",
    "LineMomentOnBeam.CDef", "LineMomentOnBeam.Origin", "LineMomentOnPlane.CDef", "LineMomentOnPlane.Origin",
    "LineForceSurface.CDef", "LineForceSurface.Origin", "PointLoad.CDef", "PointLoad.Origin", "ThermalLoad.CDef",
    "ThermalLoad.Origin",
}


@pytest.mark.parametrize("qualname", sorted(ENUMERATIONS))
def test_enumeration_documentation_lists_its_members(qualname):
    owner, name = qualname.split(".")
    cls = getattr(getattr(fo, owner), name)
    if qualname not in DOCUMENTED:
        assert cls.__doc__ is None
        return
    assert all(f"**{member.name}**" in cls.__doc__ for member in cls)
    edge = "plane edge" if owner in ("HingeOnPlane", "LineMomentOnPlane", "LineForceSurface") else "beam"
    if name in ("CDef", "Origin") and owner != "ArbitraryProfile":
        assert edge in cls.__doc__ and ("plane edge" in cls.__doc__) == (edge == "plane edge")


def test_documentation_texts():
    assert fo.Material.__init__.__doc__.startswith(
        "Reference to an existing material in the .esa template file in which the xml input file will be loaded.")
    assert "create_plane" in fo.Plane.__init__.__doc__ and "create_circular_plane" in fo.Plane.__init__.__doc__
    assert fo._FramixObject.object_id.__doc__ == "ID of the object in FRAMIX."
    assert fo._FramixObject.name.__doc__ == "Name of the object in FRAMIX."
    assert fo.HingeOnBeam.freedom.__doc__ == fo.HingeOnBeam.stiffness.__doc__ == "ux, uy, uz, fix, fiy, fiz"
    assert fo.Concrete.ECPart.__doc__ == "- **GENERAL** - concrete EN 1992-1-1\n- **BRIDGES** - concrete EN 1992-2"
    assert fo.CrossSection.__doc__ == "Abstract base class of all cross sections."
    assert fo.ComposedCrossSection.__doc__ == "Abstract base class of all cross sections, composed of two materials."
    assert fo.LineSupport.__doc__ == " Abstract base class of all line supports. "
    assert fo.LoadCase.__doc__ == " Abstract base class of all load cases. "
    assert fo.FreeLoad.__doc__ == " Abstract base class of all free loads. "
    assert fo.Node.__doc__ is None and fo._FramixObject.__doc__ is None
