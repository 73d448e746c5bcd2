"""The factories of the structural model, as tables: each one's refusals (which leave the model as it was), its
default name, what it converts on entry, and the numbering of the kinds that share a list or keep their own."""
import abc
import re
from types import SimpleNamespace

import pytest

from tessam.external.framix import framix as f
from tessam.external.framix import object as o
from tessam.geometry import Vector

T, S = o.NonLinearFunction.Type, o.NonLinearFunction.Support
SPAN = o.ArbitraryProfileSpan
FREEDOM = o.LineSupportLine.Freedom
PROPERTIES = [name for name, value in vars(f.Model).items() if isinstance(value, property)]


def populate(model):
    """A plane on four corner nodes with an internal node and edge, a beam, a span, the objects planes and supports
    refer to and a load case: the same calls on another model give equal twins that are not its objects."""
    w = SimpleNamespace(model=model, material=o.Material(1, "C30/37"))
    w.corners = [model.create_node(f"K{i}", x, y, 0) for i, (x, y) in enumerate([(0, 0), (6, 0), (6, 4), (0, 4)], 1)]
    w.inner = model.create_node("K5", 3, 2, 0)
    w.section = model.create_rectangular_cross_section("R", w.material, 0.3, 0.5)
    w.beam = model.create_beam(w.corners[0], w.corners[1], w.section)
    w.layer = model.create_layer("Floors")
    w.function = model.create_nonlinear_function("F", T.TRANSLATION, S.RIGID, S.FREE, [(0.0, 0.0), (0.01, 1e5)])
    w.subsoil = model.create_subsoil("Sand", stiffness=5e7)
    w.orthotropy = model.create_orthotropy("O", w.material, 0.2)
    w.plane = model.create_plane(w.corners, 0.2, material=w.material, internal_nodes=[w.inner])
    w.edge = model.create_internal_edge(w.plane, w.corners[0], w.inner)
    w.span = model.create_arbitrary_profile_span(3, SPAN.TypeOfCss.PRISMATIC, w.section, w.section,
                                                 SPAN.Alignment.DEFAULT)
    w.group = model.create_load_group("G", o.LoadGroup.LoadOption.PERMANENT)
    w.case = model.create_permanent_load_case("LC1", "dead", w.group, o.LoadCase.PermanentLoadType.SELF_WEIGHT)
    return w


@pytest.fixture
def w():
    return populate(f.Model())


@pytest.fixture
def x():
    """The twins on another model."""
    return populate(f.Model())


def snapshot(model):
    return {name: getattr(model, name) for name in PROPERTIES} | {"spans": tuple(model._arbitrary_profile_spans)}


def thermal(m, w, load_case=None, beam=None, name="T"):
    D = o.ThermalLoad
    return m.create_thermal_load(name, load_case or w.case, beam or w.beam, D.Distribution.CONSTANT, 10, 0, 0, 0, 0,
                                 0, 1, D.CDef.RELATIVE, D.Origin.FROM_START)


def function(axis, foreign):
    return lambda m, w, x: m.create_line_support_on_beam(w.beam, **{f"function_{axis}": foreign(x)})


REFUSALS = [
    # Membership, in each factory's order of checks.
    ("subsoil", lambda m, w, x: m.create_subsoil("S", stiffness=1, nonlinear_function=x.function),
     "Non-linear function not defined in current model"),
    ("span start", lambda m, w, x: m.create_arbitrary_profile_span(1, SPAN.TypeOfCss.PRISMATIC, x.section, x.section,
                                                                   SPAN.Alignment.DEFAULT),
     "Cross-section start not defined in current model"),
    ("span end", lambda m, w, x: m.create_arbitrary_profile_span(1, SPAN.TypeOfCss.PRISMATIC, w.section, x.section,
                                                                 SPAN.Alignment.DEFAULT),
     "Cross-section end not defined in current model"),
    ("profile beam", lambda m, w, x: m.create_arbitrary_profile("P", x.beam, o.ArbitraryProfile.CDef.ABSOLUTE,
                                                                x.section, [x.span]),
     "Beam not defined in current model"),
    ("profile section", lambda m, w, x: m.create_arbitrary_profile("P", w.beam, o.ArbitraryProfile.CDef.ABSOLUTE,
                                                                   x.section, [x.span]),
     "Cross-section not defined in current model"),
    ("profile spans", lambda m, w, x: m.create_arbitrary_profile("P", w.beam, o.ArbitraryProfile.CDef.ABSOLUTE,
                                                                 w.section, [w.span, x.span]),
     "One or more spans not defined in current model"),
    ("profile of a span made directly", lambda m, w, x: m.create_arbitrary_profile(
        "P", w.beam, o.ArbitraryProfile.CDef.ABSOLUTE, w.section,
        [SPAN(1.0, SPAN.TypeOfCss.PRISMATIC, w.section, w.section, SPAN.Alignment.DEFAULT)]),
     "One or more spans not defined in current model"),
    ("plane corner before layer", lambda m, w, x: m.create_plane([w.corners[0], x.corners[1], w.corners[2]], 0.2,
                                                                 material=w.material, layer=x.layer),
     "One or more corner nodes not defined in current model"),
    ("plane internal node", lambda m, w, x: m.create_plane(w.corners, 0.2, material=w.material,
                                                           internal_nodes=[w.inner, x.inner]),
     "One or more internal nodes not defined in current model"),
    ("plane layer", lambda m, w, x: m.create_plane(w.corners, 0.2, material=w.material, layer=x.layer),
     "Layer not defined in current model"),
    ("plane orthotropy", lambda m, w, x: m.create_plane(w.corners, 0.2, material=w.material, orthotropy=x.orthotropy),
     "Orthotropy not defined in current model"),
    ("circular plane centre", lambda m, w, x: m.create_circular_plane(x.inner, 2, 0.2, material=w.material,
                                                                      internal_nodes=[x.inner]),
     "Center node not defined in current model"),
    ("circular plane internal node", lambda m, w, x: m.create_circular_plane(w.inner, 2, 0.2, material=w.material,
                                                                             internal_nodes=[x.inner]),
     "One or more internal nodes not defined in current model"),
    ("circular plane layer", lambda m, w, x: m.create_circular_plane(w.inner, 2, 0.2, material=w.material,
                                                                     layer=x.layer),
     "Layer not defined in current model"),
    ("circular plane orthotropy", lambda m, w, x: m.create_circular_plane(w.inner, 2, 0.2, material=w.material,
                                                                          orthotropy=x.orthotropy),
     "Orthotropy not defined in current model"),
    ("integration strip", lambda m, w, x: m.create_integration_strip(x.plane, (0, 0, 0), (1, 0, 0), 1),
     "Plane not defined in current model"),
    ("line support beam before function", lambda m, w, x: m.create_line_support_on_beam(x.beam, function_x=x.function),
     "Beam not defined in current model"),
    *[(f"line support function_{axis}", function(axis, lambda x: x.function),
       f"function_{axis} is not defined in current model") for axis in ("x", "y", "z", "rx", "ry", "rz")],
    ("line support on a foreign plane", lambda m, w, x: m.create_line_support_on_plane((x.plane, 1)),
     "Plane not defined in current model"),
    ("line support on a foreign internal edge", lambda m, w, x: m.create_line_support_on_plane(x.edge),
     "InternalEdge not defined in current model"),
    ("line support on a list", lambda m, w, x: m.create_line_support_on_plane([w.plane, 1]),
     "InternalEdge not defined in current model"),
    ("hinge on a foreign plane", lambda m, w, x: m.create_hinge_on_plane((x.plane, 9)),
     "Plane not defined in current model"),
    ("hinge on a foreign internal edge", lambda m, w, x: m.create_hinge_on_plane(x.edge),
     "InternalEdge not defined in current model"),
    ("line moment on beam: load case first", lambda m, w, x: m.create_line_moment_on_beam(x.beam, x.case, 1),
     "Load case not defined in current model"),
    ("line moment on beam: beam", lambda m, w, x: m.create_line_moment_on_beam(x.beam, w.case, 1),
     "Beam not defined in current model"),
    ("line moment on plane: load case first", lambda m, w, x: m.create_line_moment_on_plane(x.edge, 1,
                                                                                             load_case=x.case),
     "Load case not defined in current model"),
    ("line moment on plane: plane", lambda m, w, x: m.create_line_moment_on_plane((x.plane, 1), 1, load_case=w.case),
     "Plane not defined in current model"),
    ("line moment on plane: edge", lambda m, w, x: m.create_line_moment_on_plane(x.edge, 1, load_case=w.case),
     "InternalEdge not defined in current model"),
    ("line load on plane: load case first", lambda m, w, x: m.create_line_load_on_plane((x.plane, 1), 1,
                                                                                         load_case=x.case),
     "Load case not defined in current model"),
    ("line load on plane: plane", lambda m, w, x: m.create_line_load_on_plane((x.plane, 1), 1, load_case=w.case),
     "Plane not defined in current model"),
    ("line load on plane: edge", lambda m, w, x: m.create_line_load_on_plane(x.edge, 1, load_case=w.case),
     "InternalEdge not defined in current model"),
    ("surface load: load case first", lambda m, w, x: m.create_surface_load(
        "q", x.case, x.plane, o.SurfaceLoad.Direction.Z, o.SurfaceLoad.Type.FORCE, 1, o.SurfaceLoad.CSys.GLOBAL,
        o.SurfaceLoad.Location.LENGTH),
     "Load case not defined in current model"),
    ("surface load: plane", lambda m, w, x: m.create_surface_load(
        "q", w.case, x.plane, o.SurfaceLoad.Direction.Z, o.SurfaceLoad.Type.FORCE, 1, o.SurfaceLoad.CSys.GLOBAL,
        o.SurfaceLoad.Location.LENGTH),
     "Plane not defined in current model"),
    ("thermal load: load case first", lambda m, w, x: thermal(m, w, load_case=x.case, beam=x.beam),
     "Load case not defined in current model"),
    ("thermal load: beam", lambda m, w, x: thermal(m, w, beam=x.beam), "Beam not defined in current model"),
    ("thermal surface load: load case first", lambda m, w, x: m.create_thermal_surface_load("t", x.case, x.plane, 5),
     "Load case not defined in current model"),
    ("thermal surface load: plane", lambda m, w, x: m.create_thermal_surface_load("t", w.case, x.plane, 5),
     "Plane not defined in current model"),
    ("free surface load: load case first", lambda m, w, x: m.create_free_surface_load(
        "q", x.case, o.FreeSurfaceLoad.Direction.Z, 1, points=[(0, 0), (1, 0), (1, 1)], selection=[x.plane]),
     "Load case not defined in current model"),
    ("free surface load: selection", lambda m, w, x: m.create_free_surface_load(
        "q", w.case, o.FreeSurfaceLoad.Direction.Z, 1, points=[(0, 0), (1, 0), (1, 1)], selection=[w.plane, x.plane]),
     "One or more planes are not defined in current model"),
    ("free line load", lambda m, w, x: m.create_free_line_load("q", x.case, (0, 0), (1, 0),
                                                               o.FreeLineLoad.Direction.Z, 1, 2),
     "Load case not defined in current model"),
    ("free point load", lambda m, w, x: m.create_free_point_load("q", x.case, o.FreePointLoad.Direction.Z, 1, (0, 0)),
     "Load case not defined in current model"),
    # Refused at the factory: the document has a key for two parts only.
    ("concrete of no known part", lambda m, w, x: m.update_concrete_material(3, "C30/37", 0),
     "Concrete part '0' is not a valid option"),
    # Refused by the constructors, after the checks.
    ("subsoil without its function", lambda m, w, x: m.create_subsoil("S", stiffness=1,
                                                                      c1z=o.Subsoil.C1z.NONLINEAR_FUNCTION),
     "nonlinear_function must be set with c1z = NONLINEAR_FUNCTION"),
    ("orthotropic plane without orthotropy", lambda m, w, x: m.create_plane(
        w.corners, 0.2, material=w.material, fem_model=o.Plane.FEMModel.ORTHOTROPIC),
     "orthotropy must be defined when fem_model = FEMModel.ORTHOTROPIC"),
    # The vertex node made on the way is taken back.
    ("orthotropic circular plane without orthotropy", lambda m, w, x: m.create_circular_plane(
        w.inner, 2, 0.2, material=w.material, fem_model=o.Plane.FEMModel.ORTHOTROPIC),
     "orthotropy must be defined when fem_model = FEMModel.ORTHOTROPIC"),
    ("line support of a flexible x without stiffness", lambda m, w, x: m.create_line_support_on_beam(
        w.beam, x=FREEDOM.FLEXIBLE), "stiffness_x must be defined when x = Freedom.FLEXIBLE"),
    ("line support of a nonlinear edge", lambda m, w, x: m.create_line_support_on_plane(
        w.edge, x=FREEDOM.NONLINEAR, stiffness_x=1), "function_x must be defined when x = Freedom.NONLINEAR"),
    ("line support on edge 5 of 4", lambda m, w, x: m.create_line_support_on_plane((w.plane, 5)),
     "edge must be between 1 and number of edges on plane (4)."),
    ("hinge on edge 0", lambda m, w, x: m.create_hinge_on_plane((w.plane, 0)),
     "edge must be between 1 and number of edges on plane (4)."),
    ("hinge with absolute positions missing", lambda m, w, x: m.create_hinge_on_plane(
        w.edge, c_def=o.HingeOnPlane.CDef.ABSOLUTE), "position_x1 and position_x2 must be set if c_def = CDef.ABSOLUTE"),
    ("line moment on beam with absolute positions missing", lambda m, w, x: m.create_line_moment_on_beam(
        w.beam, w.case, 1, c_def=o.LineMomentOnBeam.CDef.ABSOLUTE, position_x1=0),
     "position_x1 and position_x2 must be set if c_def = CDef.ABSOLUTE"),
    ("line load on plane, local without location", lambda m, w, x: m.create_line_load_on_plane(
        (w.plane, 1), 1, load_case=w.case, c_sys=o.LineForceSurface.CSys.LOCAL),
     "location must be Location.LENGTH with c_sys = CSys.LOCAL."),
    ("thermal surface load of one face", lambda m, w, x: m.create_thermal_surface_load("t", w.case, w.plane, None, 5),
     "top_delta and bottom_delta must be defined if delta = None"),
    ("free surface load without points", lambda m, w, x: m.create_free_surface_load(
        "q", w.case, o.FreeSurfaceLoad.Direction.Z, 1, selection=[w.plane]), "Polygon must have at least 3 points"),
    ("free surface load of points without q3", lambda m, w, x: m.create_free_surface_load(
        "q", w.case, o.FreeSurfaceLoad.Direction.Z, 1, 2, points=[(0, 0), (1, 0), (1, 1), (0, 1)]),
     "q3 should be defined with distribution = Distribution.POINTS."),
]


@pytest.mark.parametrize("call, message", [row[1:] for row in REFUSALS], ids=[row[0] for row in REFUSALS])
def test_a_refused_call_leaves_the_model_as_it_was(w, x, call, message):
    model = w.model
    before = snapshot(model)
    with pytest.raises(ValueError, match=f"^{re.escape(message)}$"):
        call(model, w, x)
    assert snapshot(model) == before


def test_a_circular_plane_about_a_nameless_centre_makes_nothing(w):
    centre = w.model.create_node(None, 0, 0, 0)
    before = snapshot(w.model)
    with pytest.raises(TypeError):
        w.model.create_circular_plane(centre, 2, 0.2, material=w.material)
    assert snapshot(w.model) == before


@pytest.mark.parametrize("call", [
    lambda m, w: m.create_hinge_on_plane(()),
    lambda m, w: m.create_plane(None, 0.2, material=w.material),
    lambda m, w: m.create_arbitrary_profile("P", w.beam, o.ArbitraryProfile.CDef.ABSOLUTE, w.section, None),
    lambda m, w: m.create_line_load_on_plane((w.plane, 1), 1, None, w.case),  # load_case only by keyword
    lambda m, w: m.create_line_moment_on_plane((w.plane, 1), 1),
    lambda m, w: m.create_section_on_plane((0, 0, 0), (1, 0, 0)),
    lambda m, w: m.create_subsoil("S", 5),
    lambda m, w: m.create_plane(w.corners, 0.2),
    lambda m, w: m.create_orthotropy("O", w.material, "thick"),
    lambda m, w: m.create_integration_strip(w.plane, (0, 0, 0), (1, 0, 0), None),
    lambda m, w: m.create_circular_plane(w.inner, "2", 0.2, material=w.material),
    lambda m, w: m.create_arbitrary_profile_span("1", SPAN.TypeOfCss.PRISMATIC, w.section, w.section,
                                                 SPAN.Alignment.DEFAULT),
], ids=["empty tuple as edge", "no corner nodes", "no spans", "load case by position", "no load case",
        "no name of a section on a plane", "stiffness by position", "no material", "thickness a text",
        "width None", "diameter a text", "length a text"])
def test_arguments_refused_before_any_check(w, call):
    before = snapshot(w.model)
    with pytest.raises((TypeError, IndexError)):
        call(w.model, w)
    assert snapshot(w.model) == before


@pytest.mark.parametrize("call, message", [
    # The subsoil factory keeps the refusals it has always written; the others write the interpreter's.
    (lambda m, w: m.create_subsoil("S"), "create_subsoil() needs keyword-only argument stiffness"),
    (lambda m, w: m.create_subsoil("S", 5), "create_subsoil() takes exactly 2 positional arguments (3 given)"),
    (lambda m, w: m.create_subsoil("S", stiffness=1, colour=2),
     "create_subsoil() got an unexpected keyword argument 'colour'"),
    (lambda m, w: m.create_orthotropy("O", w.material),
     "Model.create_orthotropy() missing 1 required positional argument: 'thickness'"),
    (lambda m, w: m.create_layer("L", "c"),
     "Model.create_layer() takes from 1 to 2 positional arguments but 3 were given"),
    (lambda m, w: m.create_layer(comment="c", colour=2),
     "Model.create_layer() got an unexpected keyword argument 'colour'"),
])
def test_binding_refusals_in_their_words(w, call, message):
    with pytest.raises(TypeError) as caught:
        call(w.model, w)
    assert str(caught.value) == message


def test_numbers_are_converted_before_the_name_is_tested(w):
    with pytest.raises(TypeError, match="real number"):
        w.model.create_thermal_load(5, w.case, w.beam, o.ThermalLoad.Distribution.CONSTANT, "hot", 0, 0, 0, 0, 0, 1,
                                    o.ThermalLoad.CDef.RELATIVE, o.ThermalLoad.Origin.FROM_START)
    with pytest.raises(TypeError, match=r"^Argument 'name' has incorrect type \(expected str, got int\)$"):
        thermal(w.model, w, name=5)
    with pytest.raises(TypeError, match=r"^Argument 'name' has incorrect type \(expected str, got int\)$"):
        w.model.create_plane(w.corners, 0.2, material=w.material, name=5)
    assert w.model.thermal_loads == () and w.model.planes == (w.plane,)


def piece(item):
    return next(iter(item._serialize().values()))


# (made, key of its piece, expected value): numbers without a default become floats, those defaulting to None
# are passed on as given.
CONVERSIONS = [
    (lambda m, w: m.create_orthotropy("O", w.material, 1), "thickness", 1.0),
    (lambda m, w: m.create_subsoil("S", stiffness=3, c1x=5), "stiffness", 3.0),
    (lambda m, w: m.create_subsoil("S", stiffness=3, c1x=5), "c1x", 5),
    (lambda m, w: m.create_arbitrary_profile_span(2, SPAN.TypeOfCss.PRISMATIC, w.section, w.section,
                                                  SPAN.Alignment.DEFAULT), "length", 2.0),
    (lambda m, w: m.create_circular_composed_cross_section("C", w.material, w.material, 1, 0), "diameter", 1.0),
    (lambda m, w: m.create_numerical_cross_section("N", w.material, A="area"), "A", "area"),
    (lambda m, w: m.update_concrete_material("7", "C", o.Concrete.ECPart.GENERAL, e_modulus=3), "e_modulus", 3),
    (lambda m, w: m.update_concrete_material("7", "C", o.Concrete.ECPart.GENERAL, fck="x"), "object_id", "7"),
    (lambda m, w: m.create_plane(w.corners, 2, material=w.material, lcs_rotation=1), "thickness", 2.0),
    (lambda m, w: m.create_plane(w.corners, 2, material=w.material, lcs_rotation=1), "lcs_rotation", 1),
    (lambda m, w: m.create_beam(w.corners[1], w.corners[2], w.section, ez=1), "ez", 1),
    (lambda m, w: m.create_integration_strip(w.plane, (0, 0, 0), (1, 0, 0), 1), "width", 1.0),
    (lambda m, w: m.create_line_support_on_beam(w.beam, position_x1=0, position_x2=1), "position_x2", 1),
    (lambda m, w: m.create_line_moment_on_beam(w.beam, w.case, 2, 3), "m1", 2.0),
    (lambda m, w: m.create_line_moment_on_beam(w.beam, w.case, 2, 3), "m2", 3),
    (lambda m, w: m.create_line_load_on_plane(w.edge, 2, 3, load_case=w.case), "p1", 2.0),
    (lambda m, w: m.create_line_moment_on_plane(w.edge, 2, 3, load_case=w.case), "m2", 3),
    (lambda m, w: m.create_surface_load("q", w.case, w.plane, o.SurfaceLoad.Direction.Z, o.SurfaceLoad.Type.FORCE, 4,
                                        o.SurfaceLoad.CSys.GLOBAL, o.SurfaceLoad.Location.LENGTH), "load_value", 4.0),
    (lambda m, w: thermal(m, w), "delta", 10.0),
    (lambda m, w: m.create_thermal_surface_load("t", w.case, w.plane, 5), "delta", 5),
    (lambda m, w: m.create_free_point_load("q", w.case, o.FreePointLoad.Direction.Z, 1, (0, 0)), "magnitude", 1.0),
    (lambda m, w: m.create_free_line_load("q", w.case, (0, 0), (1, 0), o.FreeLineLoad.Direction.Z, 1, 2),
     "magnitude_2", 2.0),
    (lambda m, w: m.create_free_surface_load("q", w.case, o.FreeSurfaceLoad.Direction.Z, 1, 2,
                                             points=[(0, 0), (1, 0), (1, 1)],
                                             distribution=o.FreeSurfaceLoad.Distribution.DIR_X), "q2", 2),
]


@pytest.mark.parametrize("make, key, value", CONVERSIONS)
def test_what_is_converted_on_entry(w, make, key, value):
    written = piece(make(w.model, w))[key]
    assert written == value and type(written) is type(value)


# (factory called with a name, its default-name prefix or None when the name is passed on unchanged)
NAMED = [
    (lambda m, w, name: m.create_subsoil(name, stiffness=1), None),
    (lambda m, w, name: m.create_orthotropy(name, w.material, 0.2), None),
    (lambda m, w, name: m.create_circular_composed_cross_section(name, w.material, w.material, 0.5, 0.01), None),
    (lambda m, w, name: m.create_numerical_cross_section(name, w.material), None),
    (lambda m, w, name: m.create_library_cross_section(o.LibraryCrossSection.Section.I, "HEA200", w.material,
                                                       name=name), "CS"),
    (lambda m, w, name: m.create_beam(w.corners[1], w.corners[2], w.section, name=name), "B"),
    (lambda m, w, name: m.create_cross_link(w.beam, w.beam, name=name), "CL"),
    (lambda m, w, name: m.create_arbitrary_profile(name, w.beam, o.ArbitraryProfile.CDef.ABSOLUTE, w.section,
                                                   [w.span, w.span]), None),
    (lambda m, w, name: m.create_hinge_on_beam(w.beam, o.HingeOnBeam.Position.BEGIN, name=name), "H"),
    (lambda m, w, name: m.create_section_on_plane((0, 0, 0), (1, 0, 0), name=name), "SE"),
    (lambda m, w, name: m.create_plane(w.corners[:3], 0.2, material=w.material, name=name), "S"),
    (lambda m, w, name: m.create_circular_plane(w.inner, 1, 0.2, material=w.material, name=name), "S"),
    (lambda m, w, name: m.create_internal_edge(w.plane, w.inner, w.corners[2], name=name), "ES"),
    (lambda m, w, name: m.create_point_support_on_beam(w.beam, name=name), "Sb"),
    (lambda m, w, name: m.create_line_support_on_beam(w.beam, name=name), "Slb"),
    (lambda m, w, name: m.create_line_support_on_plane(w.edge, name=name), "Sle"),
    (lambda m, w, name: m.create_surface_support(w.plane, w.subsoil, name=name), "SS"),
    (lambda m, w, name: m.create_hinge_on_plane((w.plane, 4), name=name), "L"),
    (lambda m, w, name: m.create_nonlinear_load_combination(o.NonLinearLoadCombination.Type.ULTIMATE, {w.case: 1.0},
                                                            name=name), "NC"),
    (lambda m, w, name: m.create_point_load_node(w.inner, w.case, 1, name=name), "F"),
    (lambda m, w, name: m.create_point_moment_node(w.inner, w.case, 1, o.PointMomentNode.Direction.X, name), "M"),
    (lambda m, w, name: m.create_line_moment_on_beam(w.beam, w.case, 1, name=name), "LM"),
    (lambda m, w, name: m.create_line_moment_on_plane((w.plane, 2), 1, load_case=w.case, name=name), "LMS"),
    (lambda m, w, name: m.create_line_load_on_plane(w.edge, 1, load_case=w.case, name=name), "LFS"),
    (lambda m, w, name: m.create_surface_load(name, w.case, w.plane, o.SurfaceLoad.Direction.Z,
                                              o.SurfaceLoad.Type.FORCE, 1, o.SurfaceLoad.CSys.GLOBAL,
                                              o.SurfaceLoad.Location.LENGTH), None),
    (lambda m, w, name: thermal(m, w, name=name), None),
    (lambda m, w, name: m.create_thermal_surface_load(name, w.case, w.plane, 5), None),
    (lambda m, w, name: m.create_free_surface_load(name, w.case, o.FreeSurfaceLoad.Direction.Z, 1,
                                                   points=[(0, 0), (1, 0), (1, 1)],
                                                   distribution=o.FreeSurfaceLoad.Distribution.UNIFORM), None),
    (lambda m, w, name: m.create_free_line_load(name, w.case, (0, 0), (1, 0), o.FreeLineLoad.Direction.Z, 1, 2), None),
    (lambda m, w, name: m.create_free_point_load(name, w.case, o.FreePointLoad.Direction.Z, 1, (0, 0)), None),
]


@pytest.mark.parametrize("make, prefix", NAMED)
def test_default_names(w, make, prefix):
    made = [make(w.model, w, name) for name in (None, "", "own", " ")]
    first = made[0].object_id
    assert [item.object_id for item in made] == [first, first + 1, first + 2, first + 3]
    if prefix:
        assert [item.name for item in made] == [f"{prefix}{first}", f"{prefix}{first + 1}", "own", " "]
    else:
        assert [item.name for item in made] == [None, "", "own", " "]


def test_integration_strips_are_always_named_by_their_id(w):
    strips = [w.model.create_integration_strip(w.plane, (0, 0, 0), (6, 0, 0), 1) for _ in range(2)]
    assert [(s.object_id, s.name) for s in strips] == [(1, "CM1"), (2, "CM2")]


def test_concrete_updates_keep_the_callers_id_and_are_split_by_part():
    model = f.Model()
    P = o.Concrete.ECPart
    first = model.update_concrete_material(5, "C30/37", P.BRIDGES)
    again = model.update_concrete_material(5, "C30/37", P.GENERAL, e_modulus=33e9, fck=30e6)
    other = model.update_concrete_material(2, None, P.BRIDGES)
    assert model.concrete_materials == (first, again, other) and first.object_id == again.object_id == 5
    document = model._serialize()
    assert [piece["Concrete"]["object_id"] for piece in document["concrete_en1992_2"]] == [5, 2]
    general = document["concrete_en1992_1_1"]
    assert len(general) == 1 and general[0]["Concrete"]["e_modulus"] == 33e9 and general[0]["Concrete"]["poisson"] is None


def test_kinds_that_share_a_list_share_its_numbering():
    model = f.Model()
    material = o.Material(1, "C30/37")
    sections = [model.create_rectangular_cross_section("R", material, 1, 1),
                model.create_numerical_cross_section("N", material, A=0.1),
                model.create_circular_composed_cross_section("CC", material, material, 0.5, 0.01),
                model.create_circular_hollow_cross_section("CH", material, 0.5, 0.01),
                model.create_library_cross_section(o.LibraryCrossSection.Section.I, "HEA200", material),
                model.create_circular_cross_section("C", material, 0.4)]
    assert [s.object_id for s in sections] == [1, 2, 3, 4, 5, 6] and sections[4].name == "CS5"
    document = model._serialize()
    assert [next(iter(p.values()))["object_id"] for p in document["cross_sections"]] == [1, 3, 4, 5, 6]
    assert document["numerical_cross_sections"] == [{"NumericalCrossSection": {
        "object_id": 2, "name": "N", "material": {"id": 1, "name": "C30/37"}, "A": 0.1}}]

    # Polygonal and circular planes: one numbering; a vertex node takes the next node id.
    nodes = [model.create_node(f"K{i}", i, 0, 0) for i in range(3)]
    square = model.create_plane(nodes, 0.2, material=material)
    disc = model.create_circular_plane(nodes[0], 2, 0.2, material=material)
    after = model.create_node("K4", 9, 9, 0)
    third = model.create_plane(nodes, 0.2, material=material)
    assert [p.name for p in (square, disc, third)] == ["S1", "S2", "S3"]
    assert [n.object_id for n in model.nodes] == [1, 2, 3, 4, 5] and model.nodes[3].name == "K0_vertex"
    assert after.object_id == 5 and piece(disc)["vertex_node"] == 4


def test_kinds_of_their_own_count_apart(w):
    m = w.model
    m.create_hinge_on_beam(w.beam, o.HingeOnBeam.Position.BOTH)
    m.create_hinge_on_beam(w.beam, o.HingeOnBeam.Position.END)
    made = [m.create_line_support_on_beam(w.beam), m.create_line_support_on_plane(w.edge),
            m.create_hinge_on_plane(w.edge), m.create_line_moment_on_beam(w.beam, w.case, 1),
            m.create_line_moment_on_plane(w.edge, 1, load_case=w.case),
            m.create_line_load_on_plane(w.edge, 1, load_case=w.case), thermal(m, w),
            m.create_thermal_surface_load("t", w.case, w.plane, 5),
            m.create_free_point_load("q", w.case, o.FreePointLoad.Direction.Z, 1, (0, 0)),
            m.create_section_on_plane((0, 0, 0), (1, 0, 0), name=None),
            m.create_integration_strip(w.plane, (0, 0, 0), (1, 0, 0), 1)]
    assert [item.object_id for item in made] == [1] * len(made)
    assert [item.name for item in made[:3]] == ["Slb1", "Sle1", "L1"]
    # Spans take no id: profiles made around them count 1, 2.
    profile = m.create_arbitrary_profile("P1", w.beam, o.ArbitraryProfile.CDef.RELATIVE, w.section, [])
    m.create_arbitrary_profile_span(1, SPAN.TypeOfCss.TWO_CSS, w.section, w.section, SPAN.Alignment.CENTER_LINE)
    second = m.create_arbitrary_profile("P2", w.beam, o.ArbitraryProfile.CDef.RELATIVE, w.section, [w.span])
    assert (profile.object_id, second.object_id, len(m._arbitrary_profile_spans)) == (1, 2, 2)


CENTRE = (1, 2, 3)


@pytest.mark.parametrize("axis, vertex, axis_point", [
    (None, (1.0, 4.0, 3.0), [1.0, 2.0, 4.0]),
    ((0, 0, 1), (1.0, 4.0, 3.0), [1.0, 2.0, 4.0]),
    ((0, 1, 0), (1.0, 2.0, 1.0), [1.0, 3.0, 3.0]),
    ((2, 0, 0), (1.0, 4.0, 3.0), [3.0, 2.0, 3.0]),
    ((0, 0, 0), (1.0, 4.0, 3.0), [1.0, 2.0, 3.0]),
    (Vector(0, 3, 4), (1.0, 2.0 + 4 * 2 / 5, 3.0 - 3 * 2 / 5), [1.0, 5.0, 7.0]),
])
def test_the_vertex_node_of_a_circular_plane(axis, vertex, axis_point):
    model = f.Model()
    centre = model.create_node("N1", *CENTRE)
    plane = model.create_circular_plane(centre, 4, 0.3, material=o.Material(1, "C"), axis=axis)
    made = model.nodes[-1]
    assert made.name == "N1_vertex" and (made.x, made.y, made.z) == pytest.approx(vertex)
    written = piece(plane)
    assert written["axis"] == axis_point and (written["center_node"], written["vertex_node"]) == (1, 2)
    assert written["corner_nodes"] == [] and "axis" in model._serialize()["planes"][0]["Plane"]


def test_edges_of_planes_and_internal_edges(w):
    m = w.model
    last = m.create_line_support_on_plane((w.plane, 4))
    inside = m.create_line_load_on_plane(w.edge, -2, load_case=w.case)
    assert piece(last)["edge"] == [1, 4] and piece(inside)["edge"] == w.edge.object_id
    assert list(piece(inside)) == ["object_id", "name", "edge", "load_case", "p1"]


def test_a_free_surface_load_without_a_selection_is_placed_automatically(w):
    load = w.model.create_free_surface_load("q", w.case, o.FreeSurfaceLoad.Direction.Z, -1,
                                            points=[(0, 0), (1, 0), (1, 1)],
                                            distribution=o.FreeSurfaceLoad.Distribution.UNIFORM, selection=[])
    chosen = w.model.create_free_surface_load("q", w.case, o.FreeSurfaceLoad.Direction.Z, -1,
                                              points=[(0, 0), (1, 0), (1, 1)],
                                              distribution=o.FreeSurfaceLoad.Distribution.UNIFORM,
                                              selection=[w.plane])
    assert "selection" not in piece(load) and piece(chosen)["selection"] == [w.plane.object_id]
    assert (load.object_id, chosen.object_id) == (1, 2)


# --- A factory makes its object by the class the module names now: an app's class in its place is called as any
# class is, with the keywords as given; the module's own classes are made directly, to the same object.

CALLS = []


class OwnInit(o.Beam):
    def __init__(self, *args, **kwargs):
        CALLS.append((args, kwargs))
        super().__init__(*args, **kwargs)


class Inherited(o.Beam):
    pass


class OwnNew(o.Beam):
    def __new__(cls, *args, **kwargs):
        CALLS.append(("new", args, kwargs))
        return super().__new__(cls)


class Counting(type(o.Beam)):
    def __call__(cls, *args, **kwargs):
        CALLS.append(("call", args, kwargs))
        return super().__call__(*args, **kwargs)


class Metered(o.Beam, metaclass=Counting):
    pass


def made_by_function(*args, **kwargs):
    CALLS.append(("function", args, kwargs))
    return o.Beam(*args, **kwargs)


def patched_init(self, *args, **kwargs):
    CALLS.append(("patched", args, kwargs))
    ORIGINAL_INIT(self, *args, **kwargs)


ORIGINAL_INIT = o.Beam.__init__
KEYWORDS = {"begin_node", "end_node", "cross_section", "ez", "lcs_rotation", "layer"}


@pytest.mark.parametrize("replace, kind, called", [
    (None, o.Beam, False),
    (OwnInit, OwnInit, True),
    (Inherited, Inherited, False),
    (OwnNew, OwnNew, True),
    (Metered, Metered, True),
    (made_by_function, o.Beam, True),
    ("patched __init__", o.Beam, True),
], ids=["own class", "own __init__", "inherited __init__", "own __new__", "metaclass call", "a function",
        "patched __init__"])
def test_the_class_the_module_names_makes_the_object(w, monkeypatch, replace, kind, called):
    CALLS.clear()
    if replace == "patched __init__":
        monkeypatch.setattr(o.Beam, "__init__", patched_init)
    elif replace is not None:
        monkeypatch.setattr(f, "Beam", replace)
    beam = w.model.create_beam(w.corners[1], w.corners[2], w.section, ez=0.5)
    assert type(beam) is kind and w.model.beams[-1] is beam
    assert beam._serialize() == {"Beam": {"object_id": 2, "name": "B2", "begin_node": 2, "end_node": 3,
                                          "cross_section": 1, "ez": 0.5}}
    assert bool(CALLS) == called
    for call in CALLS:
        assert call[-2] == (2, "B2") and set(call[-1]) == KEYWORDS and call[-1]["ez"] == 0.5


def test_an_abstract_class_in_place_is_refused_as_the_interpreter_refuses_it(w, monkeypatch):
    class Abstract(o.Beam, abc.ABC):
        @abc.abstractmethod
        def extra(self):
            pass

    monkeypatch.setattr(f, "Beam", Abstract)
    with pytest.raises(TypeError, match="Can't instantiate abstract class Abstract"):
        w.model.create_beam(w.corners[1], w.corners[2], w.section)


def test_an_init_that_gives_a_value_is_refused_as_the_interpreter_refuses_it(w, monkeypatch):
    # Another compiled function put in as __init__, whose body gives 1.
    from tests.support import probe
    monkeypatch.setattr(o.Beam, "__init__", probe().make_one_function("__init__", "(self, *args, **kwargs)"))
    with pytest.raises(TypeError, match=re.escape("__init__() should return None, not 'int'")):
        o.Beam(2, "B2", w.corners[1], w.corners[2], w.section)
    with pytest.raises(TypeError, match=re.escape("__init__() should return None, not 'int'")):
        w.model.create_beam(w.corners[1], w.corners[2], w.section)


@pytest.mark.parametrize("replace", [None, lambda *args: CALLS.append(args) or o.Node(*args)], ids=["own", "app's"])
def test_nodes_are_made_by_the_class_the_module_names(monkeypatch, replace):
    CALLS.clear()
    m = f.Model()
    if replace:
        monkeypatch.setattr(f, "Node", replace)
    node = m.create_node("K", 1, 2, 3)
    assert type(node) is o.Node and (node.x, node.y, node.z) == (1.0, 2.0, 3.0) and m.nodes == (node,)
    assert CALLS == ([(1, "K", 1.0, 2.0, 3.0)] if replace else [])


# Beside populate's and NAMED's, the factories of the remaining kinds.
MORE_KINDS = [
    lambda m, w: m.create_circular_cross_section("C", w.material, 0.4),
    lambda m, w: m.create_circular_hollow_cross_section("CH", w.material, 0.5, 0.01),
    lambda m, w: m.update_concrete_material(4, "C30/37", o.Concrete.ECPart.GENERAL),
    lambda m, w: m.create_rigid_arm(None, w.corners[0], w.corners[1], True, False),
    lambda m, w: m.create_open_slab("O", w.plane, w.corners[:3]),
    lambda m, w: m.create_section_on_beam("SB", w.beam, o.SectionOnBeam.CDef.RELATIVE, 0.5,
                                          o.SectionOnBeam.Origin.FROM_START, 1, 0),
    lambda m, w: m.create_integration_strip(w.plane, (0, 0, 0), (1, 0, 0), 1),
    lambda m, w: m.create_point_support("P", w.inner, o.PointSupport.Type.STANDARD, (o.PointSupport.Freedom.RIGID,) * 6,
                                       (0,) * 6, o.PointSupport.CSys.GLOBAL),
    lambda m, w: m.create_variable_load_case("LC2", "wind", m.create_load_group(
        "V", o.LoadGroup.LoadOption.VARIABLE, o.LoadGroup.RelationOption.STANDARD,
        o.LoadGroup.LoadTypeOption.CAT_A), o.LoadCase.VariableLoadType.STATIC, o.LoadCase.Specification.STANDARD,
        o.LoadCase.Duration.LONG),
    lambda m, w: m.create_result_class("RC", [m.create_load_combination(
        "LK", o.LoadCombination.Type.ENVELOPE_ULTIMATE, {w.case: 1.0})]),
    lambda m, w: m.create_point_load("P", w.case, w.beam, o.PointLoad.Direction.Z, o.PointLoad.Type.FORCE, 1),
    lambda m, w: m.create_line_load("q", w.case, w.beam, o.LineLoad.Type.FORCE, o.LineLoad.Distribution.UNIFORM, -1,
                                    -1, o.LineLoad.Direction.Z, 0, 1, o.LineLoad.CDef.RELATIVE, o.LineLoad.CSys.GLOBAL,
                                    o.LineLoad.Origin.FROM_START, 0, 0),
]


def every_kind():
    """A model with an object of every kind, made through its factories (the settings by its constructor), and
    every object it holds with the material an app makes."""
    model = f.Model()
    w = populate(model)
    for make, _ in NAMED:
        make(model, w, "n")
    for make in MORE_KINDS:
        make(model, w)
    made = [w.material, model.mesh_setup, model.solver_setup, model.project_data, *model.layers]
    made += [item for name in vars(model) if isinstance(getattr(model, name), list) for item in getattr(model, name)]
    return [item for item in made if isinstance(item, o._FramixObject)]


def concrete_kinds():
    return {cls for cls in vars(o).values()
            if isinstance(cls, type) and issubclass(cls, o._FramixObject) and cls is not o._FramixObject
            and not getattr(cls, "__abstractmethods__", None)}


# The intermediate bases, and what each is handed by the classes beneath it (the object's own values, as kept).
INTERMEDIATE = {
    "CrossSection": lambda item: (item.object_id, item.name, item.material),
    "ComposedCrossSection": lambda item: (item.object_id, item.name, item.material, item.material_2),
    "LoadCase": lambda item: (item.object_id, item.name, item.description, item.action_type, item.load_group),
    "FreeLoad": lambda item: (item.object_id, item.name, item.load_case, item.direction, item._select,
                              item._validity, item._load_type, item._c_sys),
    "LineSupport": lambda item: (item.object_id, item.name, *[
        value for d in ("x", "y", "z", "rx", "ry", "rz")
        for value in (getattr(item, f"_{d}"), getattr(item, f"_stiffness_{d}"), getattr(item, f"_function_{d}"))],
        item.c_sys, item.c_def, item.position_x1, item.position_x2, item.origin),
}


@pytest.mark.parametrize("base", ["_FramixObject", *INTERMEDIATE])
def test_a_base_constructor_an_app_wrapped_is_called_with_what_its_class_hands_it(monkeypatch, base):
    cls = getattr(o, base)
    original, calls = cls.__init__, {}

    def wrapped(self, *args):
        calls.setdefault(id(self), []).append(args)
        original(self, *args)

    monkeypatch.setattr(cls, "__init__", wrapped)
    made = every_kind()
    assert {type(item) for item in made} == concrete_kinds()
    handed = INTERMEDIATE.get(base, lambda item: (item.object_id, item.name))
    beneath = [item for item in made if isinstance(item, cls)]
    assert beneath and [calls.get(id(item)) for item in beneath] == [[handed(item)] for item in beneath]


def test_a_replaced_base_constructor_is_what_keeps_the_id_and_name(monkeypatch):
    def upper(self, object_id, name):
        self._object_id, self._name = object_id * 10, name and name.upper()

    monkeypatch.setattr(o._FramixObject, "__init__", upper)
    section = o.CircularComposedCrossSection(2, "cc", o.Material(1, "m"), None, 0.5, 0.1)
    assert (section.object_id, section.name, section.material_2, o.Node(3, None, 0, 0, 0).object_id) == (
        20, "CC", None, 30)
    assert (section.material.object_id, section.material.name) == (10, "M")


def test_a_base_an_app_puts_in_between_runs_in_the_chain():
    calls = []

    class Between(o.CrossSection):
        def __init__(self, *args):
            calls.append(args)
            super().__init__(*args)

    class Section(o.RectangularCrossSection, Between):
        pass

    section = Section(1, "R", None, 1, 2)
    assert calls == [(1, "R", None)] and (section.object_id, section.name, section.width) == (1, "R", 1.0)
