"""One realistic model end to end: a one-storey building on a ground slab, with every kind of object the factories
make; its document key by key, the request to the template-filling service and both files decoded back."""
import collections
import decimal
import enum
import gc
import json
import re
import subprocess
import sys
import time
import types

import pytest

from tessam.external.framix import framix as f
from tessam.external.framix import object as o
from tessam.errors import ModelError
from local_platform.frame_templates import RECORDED_DEF_FILE, recorded_input_file
from tests.sequence_kinds import ITERATED, Backwards, BackwardsPair, Refusing
from tests.sanitizers import timed


def plain(item):
    return json.loads(json.dumps(item, default=lambda value: value._serialize()))


def building():
    """The model and, per key of its document, the objects expected under it in order."""
    m = f.Model(project_data=o.ProjectData())
    concrete, steel = o.Material(1, "C30/37"), o.Material(2, "S355")
    expect = {key: [] for key in ("concrete_en1992_1_1", "concrete_en1992_2", "layers", "nonlinear_functions",
                                  "subsoils", "orthotropy_objects", "cross_sections", "numerical_cross_sections")}

    def add(key, item):
        expect.setdefault(key, []).append(item)
        return item

    add("concrete_en1992_1_1", m.update_concrete_material(1, "C30/37", o.Concrete.ECPart.GENERAL, e_modulus=33e9,
                                                          fck=30e6))
    add("concrete_en1992_2", m.update_concrete_material(4, "C35/45", o.Concrete.ECPart.BRIDGES, poisson=0.2))
    columns = add("layers", m.create_layer("Columns", comment="ground floor"))
    add("layers", m.create_layer(structural_model_only=False))
    spring = add("nonlinear_functions", m.create_nonlinear_function(
        "Soil spring", o.NonLinearFunction.Type.NONLINEAR_SUBSOIL, o.NonLinearFunction.Support.FLEXIBLE,
        o.NonLinearFunction.Support.FREE, [(0.0, 0.0), (0.02, 2e5)]))
    soil = add("subsoils", m.create_subsoil("Sand", stiffness=8e7, c1z=o.Subsoil.C1z.NONLINEAR_FUNCTION,
                                            nonlinear_function=spring, is_drained=True))
    ribbed = add("orthotropy_objects", m.create_orthotropy("Ribbed", concrete, 0.25, D11=1e8, D22=5e7))

    column = add("cross_sections", m.create_rectangular_cross_section("C400", concrete, 0.4, 0.4))
    girder = add("cross_sections", m.create_library_cross_section(o.LibraryCrossSection.Section.I, "HEA300", steel))
    add("numerical_cross_sections", m.create_numerical_cross_section("Tie", steel, A=0.002, Iy=1e-6))
    add("cross_sections", m.create_circular_composed_cross_section("Filled tube", steel, concrete, 0.3, 0.01))

    feet = [add("nodes", m.create_node(f"F{i}", x, y, 0)) for i, (x, y) in enumerate([(0, 0), (8, 0), (8, 6), (0, 6)], 1)]
    tops = [add("nodes", m.create_node(f"T{i}", x, y, 3.5)) for i, (x, y) in enumerate([(0, 0), (8, 0), (8, 6), (0, 6)], 1)]
    middle = add("nodes", m.create_node("Mid", 4, 3, 3.5))
    posts = [add("beams", m.create_beam(a, b, column, layer=columns)) for a, b in zip(feet, tops)]
    girders = [add("beams", m.create_beam(tops[i], tops[(i + 1) % 4], girder, lcs_rotation=90)) for i in range(4)]
    add("cross_links", m.create_cross_link(girders[0], girders[2]))
    span = m.create_arbitrary_profile_span(8, o.ArbitraryProfileSpan.TypeOfCss.TWO_CSS, girder, girder,
                                           o.ArbitraryProfileSpan.Alignment.TOP_SURFACE)
    add("arbitrary_profiles", m.create_arbitrary_profile("Haunched", girders[0], o.ArbitraryProfile.CDef.ABSOLUTE,
                                                         girder, [span]))
    add("hinges_on_beam", m.create_hinge_on_beam(girders[1], o.HingeOnBeam.Position.BOTH))
    add("sections_on_beam", m.create_section_on_beam("Midspan", girders[0], o.SectionOnBeam.CDef.RELATIVE, 0.5,
                                                     o.SectionOnBeam.Origin.FROM_START, 1, 0))

    floor = add("planes", m.create_plane(tops, 0.25, material=concrete, internal_nodes=[middle],
                                         fem_model=o.Plane.FEMModel.ORTHOTROPIC, orthotropy=ribbed))
    ground = add("planes", m.create_plane(feet, 0.4, material=concrete, plane_type=o.Plane.Type.PLATE))
    pit_centre = add("nodes", m.create_node("Pit", 4, 3, 0))
    pit = add("planes", m.create_circular_plane(pit_centre, 1.5, 0.3, material=concrete))
    expect["nodes"].append(m.nodes[-1])  # the pit's vertex node
    opening = [add("nodes", m.create_node(f"O{i}", x, y, 3.5)) for i, (x, y) in enumerate([(1, 1), (2, 1), (2, 2)], 1)]
    add("open_slabs", m.create_open_slab("Stair", floor, opening))
    seam = add("internal_edges", m.create_internal_edge(floor, tops[0], middle))
    add("rigid_arms", m.create_rigid_arm("Arm", middle, tops[2], True, False))
    rigid = o.PointSupport.Freedom.RIGID
    for foot in feet:
        add("point_supports", m.create_point_support(None, foot, o.PointSupport.Type.STANDARD, (rigid,) * 6,
                                                     (0.0,) * 6, o.PointSupport.CSys.GLOBAL))
    add("point_supports_line", m.create_point_support_on_beam(girders[3], z=o.PointSupportLine.Freedom.RIGID))
    add("line_supports_line", m.create_line_support_on_beam(girders[2], z=o.LineSupportLine.Freedom.NONLINEAR,
                                                            stiffness_z=1e6, function_z=spring))
    add("line_supports_surface", m.create_line_support_on_plane((ground, 1), z=o.LineSupportSurface.Freedom.RIGID))
    add("surface_supports", m.create_surface_support(ground, soil))
    add("surface_supports", m.create_surface_support(pit, soil))
    add("hinges_on_plane", m.create_hinge_on_plane(seam, fix=o.HingeOnPlane.Freedom.FREE))

    permanent = add("load_groups", m.create_load_group("Permanent", o.LoadGroup.LoadOption.PERMANENT))
    imposed = add("load_groups", m.create_load_group("Imposed", o.LoadGroup.LoadOption.VARIABLE,
                                                     o.LoadGroup.RelationOption.STANDARD,
                                                     o.LoadGroup.LoadTypeOption.CAT_B))
    dead = add("load_cases", m.create_permanent_load_case("LC1", "self weight", permanent,
                                                          o.LoadCase.PermanentLoadType.SELF_WEIGHT))
    live = add("load_cases", m.create_variable_load_case("LC2", "offices", imposed, o.LoadCase.VariableLoadType.STATIC,
                                                         o.LoadCase.Specification.STANDARD, o.LoadCase.Duration.MEDIUM))
    heat = add("load_cases", m.create_variable_load_case("LC3", "summer", imposed, o.LoadCase.VariableLoadType.STATIC,
                                                         o.LoadCase.Specification.TEMPERATURE))
    uls = add("load_combinations", m.create_load_combination("ULS", o.LoadCombination.Type.EN_ULS_SET_B,
                                                             {dead: 1.35, live: 1.5, heat: 0.9}))
    sls = add("nonlinear_load_combinations", m.create_nonlinear_load_combination(
        o.NonLinearLoadCombination.Type.SERVICEABILITY, {dead: 1.0, live: 1.0}))
    add("result_classes", m.create_result_class("All", [uls], [sls]))

    add("point_loads_node", m.create_point_load_node(middle, live, -5e3))
    add("point_loads", m.create_point_load("P", live, girders[0], o.PointLoad.Direction.Z, o.PointLoad.Type.FORCE,
                                           -2e4, position_x=0.5))
    add("point_moments_node", m.create_point_moment_node(tops[1], live, 1e3, o.PointMomentNode.Direction.Y))
    L = o.LineLoad
    for beam in girders:
        add("line_loads", m.create_line_load(None, live, beam, L.Type.FORCE, L.Distribution.UNIFORM, -3e3, -3e3,
                                             L.Direction.Z, 0, 1, L.CDef.RELATIVE, L.CSys.GLOBAL, L.Origin.FROM_START,
                                             0, 0))
    add("line_moments_on_beam", m.create_line_moment_on_beam(posts[0], live, 500))
    add("line_moments_on_plane", m.create_line_moment_on_plane((floor, 2), 200, 400, load_case=live,
                                                               c_def=o.LineMomentOnPlane.CDef.ABSOLUTE,
                                                               position_x1=0, position_x2=6))
    add("line_force_surface_list", m.create_line_load_on_plane((floor, 3), -1e3, load_case=live,
                                                               c_sys=o.LineForceSurface.CSys.LOCAL,
                                                               location=o.LineForceSurface.Location.LENGTH))
    add("line_force_surface_list", m.create_line_load_on_plane(seam, -500, load_case=dead))
    add("surface_loads", m.create_surface_load("Offices", live, floor, o.SurfaceLoad.Direction.Z,
                                               o.SurfaceLoad.Type.FORCE, -2.5e3, o.SurfaceLoad.CSys.GLOBAL,
                                               o.SurfaceLoad.Location.LENGTH))
    add("thermal_loads", m.create_thermal_load("Sun", heat, girders[0], o.ThermalLoad.Distribution.LINEAR, 0, 5, 5,
                                               10, 0, 0, 1, o.ThermalLoad.CDef.RELATIVE,
                                               o.ThermalLoad.Origin.FROM_START))
    add("thermal_surface_loads", m.create_thermal_surface_load("Roof sun", heat, floor, None, 15, 5))
    add("free_surface_loads", m.create_free_surface_load("Storage", live, o.FreeSurfaceLoad.Direction.Z, -4e3,
                                                         points=[(4, 3), (8, 3), (8, 6), (4, 6)],
                                                         distribution=o.FreeSurfaceLoad.Distribution.UNIFORM,
                                                         selection=[floor]))
    add("free_line_loads", m.create_free_line_load("Wall", dead, (0, 3), (8, 3), o.FreeLineLoad.Direction.Z, -6e3,
                                                   -6e3))
    add("free_point_loads", m.create_free_point_load("Tank", live, o.FreePointLoad.Direction.Z, -1e4, (6, 4)))
    add("integration_strips", m.create_integration_strip(floor, (0, 3, 3.5), (8, 3, 3.5), 1.0))
    add("sections_on_plane", m.create_section_on_plane((4, 0, 3.5), (4, 6, 3.5), name=None,
                                                       draw=o.SectionOnPlane.Draw.Z_DIRECTION))
    for key in ("mesh_setup", "solver_setup", "project_data"):
        expect[key] = getattr(m, key)
    return m, expect


@pytest.fixture
def model():
    return building()


def test_the_document_key_by_key(model):
    m, expect = model
    document = m._serialize()
    assert len(document) == 47 and list(document)[:8] == list(expect)[:8]
    assert list(document)[-3:] == ["mesh_setup", "solver_setup", "project_data"]
    for key, value in document.items():
        assert value == plain(expect.get(key, [])), key
    assert [n["Node"]["name"] for n in document["nodes"]][-5:] == ["Pit", "Pit_vertex", "O1", "O2", "O3"]
    floor = document["planes"][0]["Plane"]
    assert floor["corner_nodes"] == [5, 6, 7, 8] and floor["internal_nodes"] == [9] and floor["orthotropy"] == 1
    assert document["hinges_on_plane"][0]["HingeOnPlane"]["edge"] == 1
    assert document["line_supports_surface"][0]["LineSupportSurface"]["edge"] == [2, 1]
    assert document["arbitrary_profiles"][0]["ArbitraryProfile"]["spans"][0]["ArbitraryProfileSpan"]["length"] == 8.0
    assert document["concrete_en1992_2"][0]["Concrete"]["object_id"] == 4


def test_the_service_gets_the_document_and_both_files_come_back(model, templates):
    m = model[0]
    input_file, def_file = m.generate_xml_input()
    assert templates.requests == [{"input": m._serialize()}]
    text = input_file.read()
    assert text == recorded_input_file(m._serialize()) and def_file.read() == RECORDED_DEF_FILE
    assert b'<plane id="3" name="S3"/>' in text and b'name="Pit_vertex"' in text
    files = m.generate_xml_input(as_file=True)
    assert [x.getvalue_binary() for x in files] == [text, RECORDED_DEF_FILE]
    assert len(templates.requests) == 2 and templates.requests[0] == templates.requests[1]


# --- The document is made without writing text; json's own text road stays for a patched json. Both must agree
# value for value, type for type and key for key in order.

def shape(value):
    """A value with every type and key order spelled out, so that equal documents of other types or orders differ."""
    if isinstance(value, dict):
        return type(value), [(type(k), k, shape(v)) for k, v in value.items()]
    if isinstance(value, list):
        return type(value), [shape(v) for v in value]
    return type(value), repr(value)


def through_text(m, monkeypatch):
    """The document as json's text, written and read back, gives it: the module's json replaced by a stand-in."""
    with monkeypatch.context() as patch:
        patch.setattr(f, "json", types.SimpleNamespace(dumps=json.dumps, loads=json.loads))
        return m._serialize()


class Level(enum.IntEnum):
    LOW = 1


class Colour(str, enum.Enum):
    RED = "red"


class Text(str):
    pass


class Number(float):
    pass


class Pieces(dict):
    pass


class Tagged(o.Node):
    """A node an app extends: its piece carries values of every kind json writes."""

    def __init__(self, *args, extra=None):
        super().__init__(*args)
        self.kept = {"material": o.Material(7, "kept")}
        self.points = [(1, 2), (3, 4)]
        self.extra = extra

    def _serialize(self):
        piece = super()._serialize()
        piece["Node"].update(level=Level.LOW, colour=Colour.RED, text=Text("t"), number=Number(2.5), flag=True,
                             nothing=None, pair=(1, (2.0, "x")), kept=self.kept, points=self.points,
                             numbered={1: "one", 2.5: "half", True: "yes", None: "none"}, pieces=Pieces(a=[1]),
                             material=o.Material(3, "M"), extra=self.extra)
        return piece


def app_model(extra=None):
    m = f.Model()
    m._nodes.append(Tagged(1, "T1", 0, 0, 0, extra=extra))
    m.create_node("K2", 1, 2, 3)
    return m


@pytest.mark.parametrize("make", [lambda: building()[0], app_model], ids=["every kind", "app values"])
def test_the_document_is_what_json_text_gives(make, monkeypatch):
    m = make()
    document = m._serialize()
    assert shape(document) == shape(through_text(m, monkeypatch))
    assert shape(document) == shape(json.loads(json.dumps(document)))


def test_what_an_app_keeps_is_left_as_it_was():
    m = app_model()
    tagged = m.nodes[0]
    kept, points = tagged.kept, tagged.points
    document = m._serialize()
    assert tagged.kept is kept and isinstance(kept["material"], o.Material) and points == [(1, 2), (3, 4)]
    node = document["nodes"][0]["Node"]
    assert node["kept"] == {"material": {"id": 7, "name": "kept"}} and node["points"] == [[1, 2], [3, 4]]
    assert m._serialize() == document  # and a second document is the same


def loop():
    items = []
    items.append(items)
    return items


@pytest.mark.parametrize("extra, error", [
    ({(1, 2): 3}, TypeError),
    (loop(), ValueError),
    (object(), AttributeError),
    ([float("nan")], ModelError),
    ({"deep": {"deeper": float("-inf")}}, ModelError),
], ids=["tuple key", "list in itself", "no _serialize", "not finite", "not finite, nested"])
def test_a_refused_value_gives_the_error_of_json_text(extra, error, monkeypatch):
    m = app_model(extra)
    with pytest.raises(error) as fast:
        m._serialize()
    with pytest.raises(error) as text:
        through_text(m, monkeypatch)
    assert str(fast.value) == str(text.value)


class Listed(o.Node):
    """A node whose piece is a list of the app's kind."""

    def _serialize(self):
        return Backwards([super()._serialize(), o.Material(9, "M")])


APP_SEQUENCES = {
    "a list": Backwards([1, 2, 3]),
    "a tuple": BackwardsPair((1.5, "a", None)),
    "nested, with objects": Backwards([BackwardsPair((1, o.Material(5, "five"))), {"k": Backwards([4, 5])}]),
    "empty ones": [Backwards(), BackwardsPair()],
    "one whose iteration fails": [1, Refusing([2])],
}


@pytest.mark.parametrize("extra", APP_SEQUENCES.values(), ids=APP_SEQUENCES.keys())
def test_lists_and_tuples_of_an_apps_kind_are_written_through_their_iteration(extra, monkeypatch):
    m = app_model(extra)
    m._nodes.append(Listed(3, "L3", 0, 0, 1))
    outcomes = []
    for serialize in (m._serialize, lambda: through_text(m, monkeypatch)):
        ITERATED.clear()
        try:
            outcomes.append((shape(serialize()), list(ITERATED)))
        except LookupError as error:
            outcomes.append((str(error), list(ITERATED)))
    assert outcomes[0] == outcomes[1]
    if extra is APP_SEQUENCES["a list"]:
        assert m._serialize()["nodes"][0]["Node"]["extra"] == [3, 2, 1]


def test_a_list_whose_iteration_is_refused_is_refused_as_json_refuses_it(monkeypatch):
    class Unlisted(list):
        def __iter__(self):
            raise TypeError("no iteration")

    m = app_model(Unlisted([1]))
    with pytest.raises(TypeError) as fast:
        m._serialize()
    with pytest.raises(TypeError) as text:
        through_text(m, monkeypatch)
    assert str(fast.value) == str(text.value)


def test_a_value_met_inside_itself_through_a_piece_is_refused():
    class Loop(o.Node):
        def _serialize(self):
            return {"Node": {"me": self}}

    m = f.Model()
    m._nodes.append(Loop(1, "L", 0, 0, 0))
    with pytest.raises(ValueError, match="Circular reference detected"):
        m._serialize()


def test_a_patched_serialize_is_called():
    m = f.Model()
    nodes = [m.create_node("K1", 0, 0, 0), m.create_node("K2", 1, 0, 0)]
    calls = []
    with pytest.MonkeyPatch.context() as patch:
        patch.setattr(o.Node, "_serialize", lambda self: calls.append(self) or {"Node": self.name})
        assert m._serialize()["nodes"] == [{"Node": "K1"}, {"Node": "K2"}]
    assert calls == nodes


@pytest.mark.parametrize("where", ["json.dumps", "the module's json"])
def test_a_patched_json_writes_the_text(where, monkeypatch):
    m = app_model()
    document = m._serialize()
    calls, real = [], json.dumps

    def spy(*args, **kwargs):
        calls.append(args[0])
        return real(*args, **kwargs)

    if where == "json.dumps":
        monkeypatch.setattr(json, "dumps", spy)
    else:
        monkeypatch.setattr(f, "json", types.SimpleNamespace(dumps=spy, loads=json.loads))
    assert shape(m._serialize()) == shape(document)
    assert len(calls) == 1 and list(calls[0]) == list(document)


# --- json changed in what the document's road skips: its dumps's or loads's defaults, a loads defined anew in json,
# the default decoder, its class or its constants. The document is then what json's own text road gives.

def loads_defined_in_json():
    """A function named loads with json's own namespace: json's, but not the reading json defines."""
    space = {}
    exec("def loads(s, **kw):\n    return {'read by': 'another loads'}", vars(json), space)
    return space["loads"]


JSON_CHANGES = {
    "dumps's defaults changed in place": (lambda p: p.setitem(json.dumps.__kwdefaults__, "allow_nan", False),
                                          [float("nan")]),
    "loads's defaults changed in place": (lambda p: p.setitem(json.loads.__kwdefaults__, "parse_int", float), None),
    "loads's defaults replaced": (lambda p: p.setattr(json.loads, "__kwdefaults__", {
        **json.loads.__kwdefaults__, "object_pairs_hook": collections.OrderedDict}), None),
    "loads defined anew in json": (lambda p: p.setattr(json, "loads", loads_defined_in_json()), None),
    "the default decoder replaced": (lambda p: p.setattr(json, "_default_decoder", json.JSONDecoder(
        parse_float=decimal.Decimal)), None),
    "decode set on the default decoder": (lambda p: p.setattr(
        json._default_decoder, "decode", lambda s: {"decoded": "by the instance"}, raising=False), None),
    "the decoder's raw_decode replaced": (lambda p: p.setattr(
        json.JSONDecoder, "raw_decode", lambda self, s, idx=0: ({"raw": idx}, len(s))), None),
    "decode's whitespace default replaced": (lambda p: p.setattr(
        json.JSONDecoder.decode, "__defaults__", (re.compile(r"[{ ]*").match,)), None),
    "json's constants changed": (lambda p: p.setitem(json.decoder._CONSTANTS, "Infinity", 1e308), float("inf")),
}


def outcome(serialize):
    try:
        return shape(serialize())
    except Exception as error:  # noqa: BLE001 - the error is what is compared
        return type(error), str(error)


@pytest.mark.parametrize("change, extra", JSON_CHANGES.values(), ids=JSON_CHANGES.keys())
def test_a_changed_json_gives_the_document_of_its_text(change, extra, monkeypatch):
    m = app_model(extra)
    plain = outcome(m._serialize)
    with monkeypatch.context() as patch:
        change(patch)
        expected = outcome(lambda: through_text(m, monkeypatch))
        assert expected != plain
        assert outcome(m._serialize) == expected
    assert outcome(m._serialize) == plain


def test_a_decoder_replaced_before_the_package_is_imported_reads_the_document():
    script = (
        "import decimal, json\n"
        "json._default_decoder = json.JSONDecoder(parse_float=decimal.Decimal)\n"
        "from tessam.external.framix import framix\n"
        "print(type(framix.Model()._serialize()['mesh_setup']['MeshSetup']['average_2d']).__name__)\n")
    run = subprocess.run([sys.executable, "-c", script], capture_output=True, text=True, timeout=120)
    assert run.returncode == 0, run.stderr
    assert run.stdout == "Decimal\n"


def ring(n):
    m = f.Model()
    section = m.create_rectangular_cross_section("R", o.Material(1, "C"), 0.3, 0.5)
    group = m.create_load_group("G", o.LoadGroup.LoadOption.PERMANENT)
    case = m.create_permanent_load_case("LC", "", group, o.LoadCase.PermanentLoadType.STANDARD)
    nodes = [m.create_node(f"K{i}", i, 0, 0) for i in range(n)]
    L = o.LineLoad
    for i in range(n):
        beam = m.create_beam(nodes[i], nodes[(i + 1) % n], section)
        m.create_line_load(None, case, beam, L.Type.FORCE, L.Distribution.UNIFORM, -1, -1, L.Direction.Z, 0, 1,
                           L.CDef.RELATIVE, L.CSys.GLOBAL, L.Origin.FROM_START, 0, 0)
    return m


@timed
def test_building_and_writing_a_model_grows_linearly():
    def seconds_per_node(n):
        best = float("inf")
        for _ in range(3):
            gc.collect()
            gc.disable()  # the interpreter's collections are not the model's
            try:
                start = time.perf_counter()
                document = ring(n)._serialize()
                best = min(best, time.perf_counter() - start)
            finally:
                gc.enable()
            assert len(document["line_loads"]) == n
        return best / n

    assert seconds_per_node(16_000) < 3 * seconds_per_node(2_000)
