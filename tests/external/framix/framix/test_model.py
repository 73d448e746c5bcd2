"""The structural model: its lists and numbering, default names, membership checks, the model document and the
input file and definition file from the local platform's template-filling service."""
import base64
import copy
import gzip
import json
import pickle
from io import BytesIO

import pytest

from tessam.core import File
from tessam.errors import ModelError
from tessam.external.framix import framix as f
from tessam.external.framix import object as o
from tests import base64_cases
from tests.base64_cases import DATA
from tests.growth import LINEAR_BOUND, growth
from local_platform.frame_templates import RECORDED_DEF_FILE, packed, recorded_input_file

LIST_KEYS = ["nodes", "beams", "cross_links", "arbitrary_profiles", "hinges_on_beam", "sections_on_beam", "planes",
             "open_slabs", "internal_edges", "rigid_arms", "point_supports", "point_supports_line",
             "line_supports_line", "line_supports_surface", "surface_supports", "hinges_on_plane", "load_cases",
             "load_groups", "load_combinations", "nonlinear_load_combinations", "result_classes", "point_loads_node",
             "point_loads", "point_moments_node", "line_loads", "line_moments_on_beam", "line_moments_on_plane",
             "line_force_surface_list", "surface_loads", "thermal_loads", "thermal_surface_loads",
             "free_surface_loads", "free_line_loads", "free_point_loads", "integration_strips", "sections_on_plane"]
DOCUMENT_KEYS = (["concrete_en1992_1_1", "concrete_en1992_2", "layers", "nonlinear_functions", "subsoils",
                  "orthotropy_objects", "cross_sections", "numerical_cross_sections"] + LIST_KEYS
                 + ["mesh_setup", "solver_setup", "project_data"])
PROPERTIES = ["concrete_materials", "nonlinear_functions", "subsoils", "orthotropy_objects", "cross_sections"] + [
    k for k in LIST_KEYS] + ["layers"]


@pytest.fixture
def frame():
    """Two nodes, a rectangular section and a beam between them."""
    model = f.Model()
    n1 = model.create_node("K1", 0, 0, 0)
    n2 = model.create_node("K2", 5, 0, 0)
    section = model.create_rectangular_cross_section("R1", o.Material(1, "C30/37"), 0.3, 0.5)
    beam = model.create_beam(n1, n2, section)
    return model, n1, n2, section, beam


def test_an_empty_model_has_empty_lists_and_its_own_default_settings():
    model, other = f.Model(), f.Model()
    for name in PROPERTIES:
        assert getattr(model, name) == ()
    assert isinstance(model.mesh_setup, o.MeshSetup) and isinstance(model.solver_setup, o.SolverSetup)
    assert isinstance(model.project_data, o.ProjectData)
    assert model.mesh_setup is not other.mesh_setup and model.project_data is not other.project_data
    document = model._serialize()
    assert list(document) == DOCUMENT_KEYS and len(document) == 47
    assert all(document[k] == [] for k in DOCUMENT_KEYS[:-3])
    assert document["mesh_setup"] == json.loads(json.dumps(model.mesh_setup._serialize()))
    with pytest.raises(AttributeError):
        model.nodes = ()


def test_settings_are_kept_themselves_and_only_by_keyword():
    mesh = o.MeshSetup()
    model = f.Model(mesh_setup=mesh)
    assert model.mesh_setup is mesh and isinstance(model.solver_setup, o.SolverSetup)
    with pytest.raises(TypeError):
        f.Model(mesh)


@pytest.mark.parametrize("setting, kind", [("mesh_setup", o.MeshSetup), ("solver_setup", o.SolverSetup),
                                           ("project_data", o.ProjectData)])
@pytest.mark.parametrize("false_value", [None, False, 0, ""])
def test_a_false_setting_gives_a_default_of_its_own(setting, kind, false_value):
    assert type(getattr(f.Model(**{setting: false_value}), setting)) is kind


def test_properties_are_snapshots_and_ids_follow_each_list(frame):
    model, n1, n2, section, beam = frame
    before = model.nodes
    n3 = model.create_node(None, 1.5, 2, 3)
    assert before == (n1, n2) and model.nodes == (n1, n2, n3) and model.nodes is not model.nodes
    assert (n1.object_id, n3.object_id, section.object_id, beam.object_id) == (1, 3, 1, 1)
    assert n3.name is None and (n3.x, n3.y, n3.z) == (1.5, 2.0, 3.0) and isinstance(n3.y, float)
    assert beam.name == "B1" and model.create_beam(n2, n3, section, name="").name == "B2"
    assert model.create_beam(n1, n3, section, name=" ").name == " "


@pytest.mark.parametrize("call, message", [
    (lambda m, s, n: m.create_node(1, 0, 0, 0), "Argument 'name' has incorrect type (expected str, got int)"),
    (lambda m, s, n: m.create_node("a", "x", 0, 0), None),
    (lambda m, s, n: m.create_node("a", 0, None, 0), None),
])
def test_node_arguments_are_checked_on_entry(call, message):
    model = f.Model()
    with pytest.raises(TypeError) as error:
        call(model, None, None)
    if message:
        assert str(error.value) == message
    assert model.nodes == ()


def test_a_stranger_is_refused_and_uses_up_no_id(frame):
    model, n1, n2, section, beam = frame
    other = f.Model()
    stranger = other.create_node("X", 0, 0, 0)
    equal_twin = o.Node(1, "K1", 0.0, 0.0, 0.0)
    cases = [((stranger, n2, section), "Begin node not defined in current model"),
             ((equal_twin, n2, section), "Begin node not defined in current model"),
             ((n1, stranger, section), "End node not defined in current model"),
             ((n1, n2, object()), "Cross-section not defined in current model")]
    for arguments, message in cases:
        with pytest.raises(ValueError, match=f"^{message}$"):
            model.create_beam(*arguments)
    with pytest.raises(ValueError, match="^Layer not defined in current model$"):
        model.create_beam(n1, n2, section, layer=other.create_layer())
    assert model.beams == (beam,)
    assert model.create_beam(n2, n1, section).name == "B2"


def test_membership_holds_for_every_object_of_a_large_model():
    # Enough objects that the identities beside the lists are rearranged many times over as they grow.
    model, other = f.Model(), f.Model()
    nodes = [model.create_node(f"K{i}", i, 0, 0) for i in range(3000)]
    strangers = [other.create_node(f"K{i}", i, 0, 0) for i in range(3000)]
    section = model.create_rectangular_cross_section("R", o.Material(1, "C"), 0.3, 0.5)
    beams = [model.create_beam(a, b, section) for a, b in zip(nodes, nodes[1:])]
    case = model.create_permanent_load_case("LC", "", model.create_load_group("G", o.LoadGroup.LoadOption.PERMANENT),
                                            o.LoadCase.PermanentLoadType.SELF_WEIGHT)
    for beam in beams[::7]:
        model.create_thermal_load("T", case, beam, o.ThermalLoad.Distribution.CONSTANT, 1, 0, 0, 0, 0, 0, 1,
                                  o.ThermalLoad.CDef.RELATIVE, o.ThermalLoad.Origin.FROM_START)
    for stranger in strangers[::97]:
        with pytest.raises(ValueError, match="^Begin node not defined in current model$"):
            model.create_beam(stranger, nodes[0], section)
        with pytest.raises(ValueError, match="^End node not defined in current model$"):
            model.create_beam(nodes[0], stranger, section)
    assert len(model.beams) == 2999 and len(model.thermal_loads) == 429


def test_the_node_taken_back_is_no_longer_the_models(monkeypatch):
    made = []

    class Recorded(o.Node):
        def __init__(self, *args):
            super().__init__(*args)
            made.append(self)

    class Refused(o.Plane):
        # The app's plane makes nodes of the model before it refuses: the vertex node is no longer the last one.
        def __init__(self, *args, **kwargs):
            for i in range(6):
                model.create_node(f"P{i}", i, 2, 0)
            raise ValueError("refused")

    monkeypatch.setattr(f, "Node", Recorded)
    monkeypatch.setattr(f, "Plane", Refused)
    material = o.Material(1, "C")
    # Many small models: the places the checks noted are left behind by a list that lost its last node.
    for _ in range(300):
        model = f.Model()
        section = model.create_rectangular_cross_section("R", material, 0.3, 0.5)
        first = model.create_node("K", 0, 0, 0)
        made.clear()
        with pytest.raises(ValueError, match="^refused$"):
            model.create_circular_plane(first, 1, 0.2, material=material)
        vertex, *others = made
        assert vertex.name == "K_vertex" and model.nodes == (first, vertex, *others[:-1])
        # The take back pops the list's last node, which the app's plane made: that one is no longer the model's,
        # and the vertex, still in the list, is.
        with pytest.raises(ValueError, match="^Begin node not defined in current model$"):
            model.create_beam(others[-1], first, section)
        for node in (first, vertex, *others[:-1]):
            model.create_beam(node, first, section)


@pytest.mark.parametrize("copied", [copy.deepcopy, lambda model: pickle.loads(pickle.dumps(model))],
                         ids=["deep copy", "pickle"])
def test_a_copied_model_writes_the_same_document_and_takes_objects_of_its_own(frame, copied):
    model, n1, n2, section, beam = frame
    twin = copied(model)
    assert twin._serialize() == model._serialize() and twin.beams[0] is not beam
    a, b = twin.create_node("K3", 1, 0, 0), twin.create_node("K4", 2, 0, 0)
    made = twin.create_beam(a, b, twin.create_circular_cross_section("C", o.Material(2, "S235"), 0.1))
    assert (made.object_id, made.name) == (2, "B2") and len(model.beams) == 1
    with pytest.raises(ValueError, match="^Begin node not defined in current model$"):
        twin.create_beam(f.Model().create_node("X", 0, 0, 0), b, twin.cross_sections[1])

COPIES = pytest.mark.parametrize("copied", [copy.deepcopy, lambda model: pickle.loads(pickle.dumps(model))],
                                 ids=["deep copy", "pickle"])


@COPIES
def test_a_copied_model_takes_its_own_copies_of_the_objects_and_refuses_the_originals(frame, copied):
    model, n1, n2, section, beam = frame
    # A check made before the copy, so that whatever the model keeps for its checks is there to be copied.
    model.create_beam(n2, n1, section)
    twin = copied(model)
    a, b = twin._nodes
    assert twin.create_beam(a, b, twin._cross_sections[0]).object_id == 3
    assert twin.create_plane([a, b, twin.create_node("K3", 5, 4, 0)], 0.2, material=o.Material(1, "C")).name == "S1"
    with pytest.raises(ValueError, match="^Begin node not defined in current model$"):
        twin.create_beam(n1, b, twin._cross_sections[0])
    with pytest.raises(ValueError, match="^One or more corner nodes not defined in current model$"):
        twin.create_plane([a, n2, b], 0.2, material=o.Material(1, "C"))
    assert len(twin.beams) == 3 and len(model.beams) == 2


MODEL_ATTRIBUTES = ["_layers", "_cross_sections", "_concrete_materials", "_subsoils", "_nonlinear_functions",
                    "_orthotropy_objects", "_nodes", "_beams", "_cross_links", "_arbitrary_profile_spans",
                    "_arbitrary_profiles", "_hinges_on_beam", "_hinges_on_plane", "_sections_on_beam", "_planes",
                    "_open_slabs", "_internal_edges", "_rigid_arms", "_point_supports", "_point_supports_line",
                    "_line_supports_line", "_line_supports_surface", "_surface_supports", "_load_cases",
                    "_load_groups", "_load_combinations", "_nonlinear_load_combinations", "_result_classes",
                    "_point_loads", "_point_loads_node", "_point_moments_node", "_line_loads",
                    "_line_moments_on_beam", "_line_moments_on_plane", "_line_force_surface_list", "_surface_loads",
                    "_thermal_loads", "_thermal_surface_loads", "_free_surface_loads", "_free_line_loads",
                    "_free_point_loads", "_integration_strips", "_sections_on_plane", "_mesh_setup", "_solver_setup",
                    "_project_data"]


def test_a_model_keeps_its_lists_and_settings_and_nothing_else(frame):
    model = frame[0]
    model.create_beam(*frame[1:4])
    assert list(vars(f.Model())) == MODEL_ATTRIBUTES and list(vars(model)) == MODEL_ATTRIBUTES
    assert list(model.__reduce_ex__(2)[2]) == MODEL_ATTRIBUTES


STRANGER = o.Node(9, "X", 0, 0, 0)
BEGIN, END, SECTION = ("^Begin node not defined in current model$", "^End node not defined in current model$",
                       "^Cross-section not defined in current model$")


@pytest.mark.parametrize("edit, begin, end, refused", [
    (lambda m, n1, n2, s: m._nodes.append(STRANGER), STRANGER, "n1", None),
    (lambda m, n1, n2, s: m._nodes.insert(0, STRANGER), STRANGER, "n2", None),
    (lambda m, n1, n2, s: m._nodes.insert(0, STRANGER), "n1", STRANGER, None),
    (lambda m, n1, n2, s: m._nodes.extend([STRANGER]), "n2", STRANGER, None),
    (lambda m, n1, n2, s: m._nodes.__setitem__(1, STRANGER), STRANGER, "n1", None),
    (lambda m, n1, n2, s: m._nodes.__setitem__(1, STRANGER), "n1", "n2", END),
    (lambda m, n1, n2, s: m._nodes.__setitem__(slice(None), [STRANGER]), "n1", STRANGER, BEGIN),
    (lambda m, n1, n2, s: m._nodes.remove(n1), "n1", "n2", BEGIN),
    (lambda m, n1, n2, s: m._nodes.remove(n1), "n2", "n1", END),
    (lambda m, n1, n2, s: m._nodes.pop(), "n1", "n2", END),
    (lambda m, n1, n2, s: m._nodes.clear(), "n1", "n2", BEGIN),
    (lambda m, n1, n2, s: m._nodes.__delitem__(0), "n2", "n1", END),
    (lambda m, n1, n2, s: (m._nodes.reverse(), m._nodes.pop()), "n2", "n1", END),
    (lambda m, n1, n2, s: setattr(m, "_nodes", [STRANGER, n2]), STRANGER, "n1", END),
    (lambda m, n1, n2, s: m._cross_sections.remove(s), "n1", "n2", SECTION),
], ids=["appended", "inserted", "moved by an insert", "extended", "assigned", "replaced", "all replaced", "removed",
        "left after a remove", "popped", "cleared", "deleted", "reversed and popped", "list replaced", "section removed"])
def test_membership_is_what_the_list_holds_after_an_apps_edit(frame, edit, begin, end, refused):
    model, n1, n2, section, beam = frame
    nodes = {"n1": n1, "n2": n2}
    # The model has checked its lists before the edit.
    model.create_beam(n2, n1, section)
    edit(model, n1, n2, section)
    call = lambda: model.create_beam(nodes.get(begin, begin), nodes.get(end, end), section)
    if refused:
        with pytest.raises(ValueError, match=refused):
            call()
    else:
        assert call().object_id == 3


def test_checks_after_an_edit_that_moves_every_node_stay_linear():
    # An app's node put first moves every node of the list: what the checks noted of their places is all stale.
    def make(n):
        model = f.Model()
        return model, [model.create_node(f"K{i}", i, 0, 0) for i in range(n)], model.create_rectangular_cross_section(
            "R", o.Material(1, "C"), 0.3, 0.5)

    def read(made):
        model, nodes, section = made
        first = o.Node(0, "K0", 0, 0, 0)
        model._nodes.insert(0, first)
        for node in nodes:
            model.create_beam(first, node, section)

    assert growth(read, make, 1000) < LINEAR_BOUND


@pytest.mark.parametrize("edit, refused", [
    (lambda m, layer: m._layers.__setitem__("Other", o.Layer(5, "Other")), False),
    (lambda m, layer: m._layers.pop("Floors"), True),
    (lambda m, layer: m._layers.__setitem__("Floors", o.Layer(5, "Floors")), True),
], ids=["added", "taken out", "replaced"])
def test_layers_are_what_the_mapping_holds_after_an_apps_edit(frame, edit, refused):
    model, n1, n2, section, beam = frame
    layer = model.create_layer("Floors")
    model.create_beam(n1, n2, section, layer=layer)
    edit(model, layer)
    added = model._layers.get("Other", layer)
    if refused:
        with pytest.raises(ValueError, match="^Layer not defined in current model$"):
            model.create_beam(n1, n2, section, layer=layer)
    else:
        assert model.create_beam(n1, n2, section, layer=added).object_id == 3


def test_layers_are_named_by_id_and_unique():
    model = f.Model()
    first = model.create_layer("Layer2", comment="c")
    with pytest.raises(ValueError, match="^Layer 'Layer2' already exists in current model.$"):
        model.create_layer()
    assert model.layers == (first,) and first.object_id == 1
    model.create_layer("Other")
    assert model.create_layer("").name == "Layer3"
    assert [layer.name for layer in model.layers] == ["Layer2", "Other", "Layer3"]


class Told(list):
    """A list of the model's that tells what is appended to it."""

    def __init__(self, given, told):
        super().__init__(given)
        self.told = told

    def append(self, value):
        self.told.append(value)
        super().append(value)


class Reversed(dict):
    """Layers by name whose values() come last first."""

    def values(self):
        return list(reversed(list(dict.values(self))))


def test_the_models_containers_are_used_through_their_own_methods(frame):
    model, n1, n2, section, beam = frame
    told = []
    model._nodes = Told(model._nodes, told)
    node = model.create_node("K3", 1, 0, 0)
    assert told == [node] and model.nodes == (n1, n2, node)
    assert model.create_beam(node, n1, section).object_id == 2
    model._layers = Reversed(model._layers)
    first, second = model.create_layer("A"), model.create_layer("B")
    assert model.layers == (second, first) and [layer["Layer"]["name"] for layer in plain(model)["layers"]] == [
        "B", "A"]


@pytest.mark.parametrize("name, replacement, use, error", [
    ("_nodes", tuple, lambda model: model.create_node("K", 0, 0, 0), "'tuple' object has no attribute 'append'"),
    ("_beams", tuple, lambda model: model.create_beam(*model.nodes[:2], model.cross_sections[0]),
     "'tuple' object has no attribute 'append'"),
    ("_layers", list, lambda model: model.layers, "'list' object has no attribute 'values'"),
    ("_layers", list, lambda model: model._serialize(), "'list' object has no attribute 'values'"),
], ids=["nodes to add to", "beams to add to", "layers read", "layers written"])
def test_a_container_of_another_kind_is_refused_as_its_methods_refuse(frame, name, replacement, use, error):
    model = frame[0]
    setattr(model, name, replacement(getattr(model, name)))
    with pytest.raises(AttributeError, match=f"^{error}$"):
        use(model)


def test_cross_sections_held_in_a_tuple_are_written_as_a_list(frame):
    model, *_ = frame
    document = plain(model)
    model._cross_sections = tuple(model._cross_sections)
    assert plain(model) == document


def test_cross_links_check_both_beams(frame):
    model, n1, n2, section, beam = frame
    with pytest.raises(ValueError, match="^Beam 1 not defined in current model$"):
        model.create_cross_link(None, beam)
    with pytest.raises(ValueError, match="^Beam 2 not defined in current model$"):
        model.create_cross_link(beam, None)
    assert model.create_cross_link(beam, beam).name == "CL1"


def plain(item):
    return json.loads(json.dumps(item, default=lambda value: value._serialize()))


def test_the_document_carries_every_object_as_plain_json(frame):
    model, n1, n2, section, beam = frame
    document = model._serialize()
    assert document["nodes"] == [plain(n) for n in (n1, n2)] and document["beams"] == [plain(beam)]
    assert document["cross_sections"] == [plain(section)]
    assert document["cross_sections"][0]["RectangularCrossSection"]["material"] == plain(section.material)
    assert document["numerical_cross_sections"] == []
    document["nodes"].clear()
    assert len(model._serialize()["nodes"]) == 2


def test_a_number_that_is_not_finite_is_refused_by_place(templates):
    model = f.Model()
    model.create_node("a", 0, 0, 0)
    model.create_node("b", 0, float("nan"), 0)
    with pytest.raises(ModelError, match=r"nodes\[1\]\.Node\.y"):
        model.generate_xml_input()
    assert templates.requests == []


def test_a_place_is_named_by_a_key_whose_own_text_empties_the_document(monkeypatch, templates):
    # An app's json hands back its own keys; the text of the inner one drops the document's last hold on the
    # outer one, which still names the place.
    class Key(str):
        def __str__(self):
            document.clear()
            return str.__str__(self)

    document = {"".join(["no", "des"]): {Key("y"): float("nan")}}
    monkeypatch.setattr(f, "json", type("Json", (), {"dumps": staticmethod(lambda *a, **k: "{}"),
                                                     "loads": staticmethod(lambda text: document)}))
    with pytest.raises(ModelError, match=r"^The model holds a number that is not finite at nodes\.y$"):
        f.Model().generate_xml_input()
    assert document == {} and templates.requests == []


@pytest.mark.parametrize("made, kept, empty", [
    ("parts", "concrete_en1992_1_1", "concrete_en1992_2"),
    ("sections", "cross_sections", "numerical_cross_sections"),
])
def test_the_document_walks_a_list_the_apps_code_empties_as_its_iterator_does(monkeypatch, made, kept, empty):
    # Once armed, the app's code empties the list being walked: two concrete materials of an app's part compare
    # to the general part, or two sections are told apart from numerical ones by an app's class. The walk ends
    # where the list now ends, with the object it was at: as a Python loop over the list.
    model, armed = f.Model(), []

    def emptying(registry):
        if armed:
            armed.clear()
            getattr(model, registry).clear()

    class Part:
        value = o.Concrete.ECPart.GENERAL.value

        def __eq__(self, other):
            emptying("_concrete_materials")
            return other is o.Concrete.ECPart.GENERAL

        __hash__ = object.__hash__

    class Checked(type):
        def __instancecheck__(cls, item):
            emptying("_cross_sections")
            return False

    if made == "parts":
        first, _ = [model.update_concrete_material(number, "C30/37", Part()) for number in (1, 2)]
    else:
        monkeypatch.setattr(f, "NumericalCrossSection", Checked("Numerical", (), {}))
        first, _ = [model.create_rectangular_cross_section(name, o.Material(1, "C30/37"), 0.3, 0.5)
                    for name in "AB"]
    armed.append(True)
    document = model._serialize()
    assert document[kept] == [plain(first)] and document[empty] == [] and not armed


def test_the_input_file_and_definition_file_come_from_the_service(frame, templates):
    model = frame[0]
    input_file, def_file = model.generate_xml_input()
    assert templates.requests == [{"input": model._serialize()}]
    assert isinstance(input_file, BytesIO) and input_file.tell() == 0
    assert input_file.read() == recorded_input_file(model._serialize()) and b'name="B1"' in input_file.getvalue()
    assert def_file.read() == RECORDED_DEF_FILE
    as_files = model.generate_xml_input(True)
    assert all(isinstance(x, File) for x in as_files)
    assert as_files[0].getvalue_binary() == recorded_input_file(model._serialize())


@pytest.mark.parametrize("reply, as_file, outcome", [
    *[(reply, as_file, message) for as_file in (True, False) for reply, message in [
        ({"input_file": "", "def_file": ""}, "Could not generate xml input file"),
        ({"input_file": "", "def_file": packed(b"abc")}, "Could not generate xml input file"),
        ({"input_file": packed(b"abc"), "def_file": ""}, "Could not generate def-file")]],
    ({"input_file": packed(b"abc"), "def_file": packed(b"abc")}, False, (b"abc", b"abc")),
])
def test_replies_of_the_service(templates, reply, as_file, outcome):
    templates.reply = reply
    if isinstance(outcome, str):
        with pytest.raises(ValueError, match=f"^{outcome}$"):
            f.Model().generate_xml_input(as_file=as_file)
    else:
        assert tuple(x.read() for x in f.Model().generate_xml_input(as_file=as_file)) == outcome


@base64_cases.READ
@pytest.mark.parametrize("as_file", [False, True])
def test_files_of_the_service_in_wrapped_lines_are_read(templates, spread, as_file):
    templates.reply = {"input_file": spread(packed(DATA)), "def_file": spread(packed(b"def"))}
    input_file, def_file = f.Model().generate_xml_input(as_file=as_file)
    read = (lambda x: x.getvalue_binary()) if as_file else (lambda x: x.read())
    assert (read(input_file), read(def_file)) == (DATA, b"def")


@base64_cases.REFUSED
@pytest.mark.parametrize("as_file", [False, True])
def test_a_stray_character_or_a_wrong_padding_in_a_file_of_the_service_is_the_decoders_error(templates, text, as_file):
    templates.reply = {"input_file": packed(DATA), "def_file": text}
    with pytest.raises(ValueError) as raised:
        f.Model().generate_xml_input(as_file=as_file)
    base64_cases.same_error(raised.value, text)


def test_a_failing_service_is_reported_with_its_cause(templates):
    templates.fail()
    with pytest.raises(Exception, match="^Input file could not be generated, please check your model$") as error:
        f.Model().generate_xml_input()
    assert type(error.value) is Exception and type(error.value.__cause__).__name__ == "InternalError"


@pytest.fixture
def loads(frame):
    """The frame with a load group, a permanent load case and a variable one."""
    model = frame[0]
    group = model.create_load_group("LG1", o.LoadGroup.LoadOption.PERMANENT)
    dead = model.create_permanent_load_case("LC1", "dead", group, o.LoadCase.PermanentLoadType.SELF_WEIGHT)
    return frame + (group, dead)


def test_load_cases_share_one_numbering_and_check_their_group(loads):
    model, n1, n2, section, beam, group, dead = loads
    variable_group = model.create_load_group("LG2", o.LoadGroup.LoadOption.VARIABLE,
                                             o.LoadGroup.RelationOption.STANDARD, o.LoadGroup.LoadTypeOption.CAT_A)
    live = model.create_variable_load_case("LC2", "live", variable_group, o.LoadCase.VariableLoadType.STATIC,
                                           list(o.LoadCase.Specification)[0], list(o.LoadCase.Duration)[0],
                                           primary_effect=dead)
    assert (dead.object_id, live.object_id, variable_group.object_id) == (1, 2, 2)
    foreign = f.Model().create_load_group("X", o.LoadGroup.LoadOption.PERMANENT)
    with pytest.raises(ValueError, match="^Load group not defined in current model$"):
        model.create_permanent_load_case("LC", "", foreign, o.LoadCase.PermanentLoadType.SELF_WEIGHT)
    with pytest.raises(ValueError, match="^Primary effect load case not defined in current model$"):
        model.create_variable_load_case("LC", "", group, o.LoadCase.VariableLoadType.STATIC, primary_effect=group)
    assert model.load_cases == (dead, live)
    combination = model.create_load_combination("C1", o.LoadCombination.Type.ENVELOPE_ULTIMATE, {dead: 1.35, live: 1.5})
    assert combination.object_id == 1 and model.load_combinations == (combination,)
    with pytest.raises(ValueError, match="^One or more load cases not defined in current model$"):
        model.create_load_combination("C2", o.LoadCombination.Type.ENVELOPE_ULTIMATE, {dead: 1.0, group: 1.0})
    assert model.load_combinations == (combination,)


def test_supports_hinges_arms_and_node_loads(loads):
    model, n1, n2, section, beam, group, dead = loads
    rigid = o.PointSupport.Freedom.RIGID
    support = model.create_point_support("Sn1", n1, o.PointSupport.Type.STANDARD, (rigid,) * 6, (0.0,) * 6,
                                         o.PointSupport.CSys.GLOBAL)
    assert support.object_id == 1 and model.point_supports == (support,)
    with pytest.raises(ValueError, match="^Node not defined in current model$"):
        model.create_point_support("S", None, o.PointSupport.Type.STANDARD, (rigid,) * 6, (0.0,) * 6,
                                   o.PointSupport.CSys.GLOBAL)
    hinge = model.create_hinge_on_beam(beam, o.HingeOnBeam.Position.BEGIN)
    assert hinge.name == "H1"
    with pytest.raises(ValueError, match="^Beam not defined in current model$"):
        model.create_hinge_on_beam(n1, o.HingeOnBeam.Position.BEGIN)
    arm = model.create_rigid_arm(None, n1, n2, True, False)
    assert arm.name == "N1"
    for args, message in [((n1, n1), None), ((None, n2), "Master node"), ((n1, None), "Slave node")]:
        if message:
            with pytest.raises(ValueError, match=f"^{message} not defined in current model$"):
                model.create_rigid_arm("R", *args, True, True)
    force = model.create_point_load_node(n2, dead, -10)
    assert force.name == "F1" and force.load == -10.0
    # The load case is checked before the node.
    with pytest.raises(ValueError, match="^Load case not defined in current model$"):
        model.create_point_load_node(None, None, 1.0)
    with pytest.raises(ValueError, match="^Node not defined in current model$"):
        model.create_point_load_node(None, dead, 1.0)
    assert model.point_loads_node == (force,)


def test_cross_sections_of_every_kind_share_one_numbering(frame):
    model, n1, n2, section, beam = frame
    material = o.Material(2, "S235")
    circle = model.create_circular_cross_section("C", material, 0.4)
    hollow = model.create_circular_hollow_cross_section("H", material, 0.4, 0.01)
    library = model.create_library_cross_section(o.LibraryCrossSection.Section.I, "HEA200", material)
    assert [cs.object_id for cs in model.cross_sections] == [1, 2, 3, 4]
    assert (circle.diameter, library.name) == (0.4, "CS4") and hollow.thickness == 0.01
    assert model.create_library_cross_section(o.LibraryCrossSection.Section.I, "HEA100", material, name="X").name == "X"
    assert [next(iter(piece)) for piece in model._serialize()["cross_sections"]] == [
        "RectangularCrossSection", "CircularCrossSection", "CircularHollowCrossSection", "LibraryCrossSection",
        "LibraryCrossSection"]


def test_beam_loads_and_sections_check_the_load_case_first(loads):
    model, n1, n2, section, beam, group, dead = loads
    L = o.LineLoad
    line = model.create_line_load("q", dead, beam, L.Type.FORCE, L.Distribution.UNIFORM, -5, -5, L.Direction.Z, 0, 1,
                                  L.CDef.RELATIVE, L.CSys.GLOBAL, L.Origin.FROM_START, 0, 0)
    point = model.create_point_load("P", dead, beam, o.PointLoad.Direction.Z, o.PointLoad.Type.FORCE, -3,
                                    o.PointLoad.CSys.GLOBAL, o.PointLoad.CDef.RELATIVE, 0.5, o.PointLoad.Origin.FROM_START)
    moment = model.create_point_moment_node(n1, dead, 2, o.PointMomentNode.Direction.Y)
    cut = model.create_section_on_beam("R", beam, o.SectionOnBeam.CDef.RELATIVE, 0.5,
                                       o.SectionOnBeam.Origin.FROM_START, 1, 0)
    assert (line.object_id, point.object_id, moment.name, cut.object_id) == (1, 1, "M1", 1)
    assert line.load_start == -5.0 and isinstance(line.load_start, float)
    with pytest.raises(ValueError, match="^Load case not defined in current model$"):
        model.create_point_load("P", None, None, o.PointLoad.Direction.Z, o.PointLoad.Type.FORCE, 1)
    # A point moment checks its node first.
    with pytest.raises(ValueError, match="^Node not defined in current model$"):
        model.create_point_moment_node(None, group, 1, o.PointMomentNode.Direction.Y)
    with pytest.raises(ValueError, match="^Load case not defined in current model$"):
        model.create_point_moment_node(n1, group, 1, o.PointMomentNode.Direction.Y)
    with pytest.raises(ValueError, match="^Beam not defined in current model$"):
        model.create_point_load("P", dead, n1, o.PointLoad.Direction.Z, o.PointLoad.Type.FORCE, 1)
    with pytest.raises(ValueError, match="^Beam not defined in current model$"):
        model.create_section_on_beam("R", None, o.SectionOnBeam.CDef.RELATIVE, 0.5, o.SectionOnBeam.Origin.FROM_START,
                                     1, 0)
    assert (len(model.point_loads), len(model.point_moments_node), len(model.sections_on_beam)) == (1, 1, 1)


def test_internal_edges_check_their_plane_then_nodes(frame):
    model, n1, n2 = frame[:3]
    with pytest.raises(ValueError, match="^Plane not defined in current model$"):
        model.create_internal_edge(None, n1, n2)
    assert model.internal_edges == ()


def test_nonlinear_functions_are_numbered():
    model = f.Model()
    T, S = o.NonLinearFunction.Type, o.NonLinearFunction.Support
    first = model.create_nonlinear_function("F", T.TRANSLATION, S.RIGID, S.FREE, [(0.0, 0.0), (1.0, 10.0)])
    assert first.object_id == 1 and model.nonlinear_functions == (first,)


def test_result_classes_and_nonlinear_combinations(loads):
    model, n1, n2, section, beam, group, dead = loads
    linear = model.create_load_combination("C1", o.LoadCombination.Type.ENVELOPE_ULTIMATE, {dead: 1.0})
    nonlinear = model.create_nonlinear_load_combination(list(o.NonLinearLoadCombination.Type)[0], {dead: 1.2})
    assert nonlinear.name == "NC1"
    with pytest.raises(ValueError, match="should at least consist"):
        model.create_result_class("RC0")
    empty = model.create_result_class("RC0", [linear])
    assert (empty.object_id, empty.nonlinear_combinations) == (1, [])
    full = model.create_result_class("RC1", [linear], [nonlinear])
    assert full.object_id == 2
    with pytest.raises(ValueError, match="^One or more load combinations not defined in current model$"):
        model.create_result_class("X", [nonlinear])
    with pytest.raises(ValueError, match="^One or more nonlinear load combinations not defined in current model$"):
        model.create_result_class("X", [linear], [linear])
    with pytest.raises(ValueError, match="^One or more load cases not defined in current model$"):
        model.create_nonlinear_load_combination(list(o.NonLinearLoadCombination.Type)[0], {group: 1.0})
    assert model.result_classes == (empty, full)


def test_supports_on_beams_and_planes(frame):
    model, n1, n2, section, beam = frame
    support = model.create_point_support_on_beam(beam, x=o.PointSupportLine.Freedom.RIGID)
    assert support.name == "Sb1"
    with pytest.raises(ValueError, match="^Beam not defined in current model$"):
        model.create_point_support_on_beam(n1)
    with pytest.raises(ValueError, match="^Plane not defined in current model$"):
        model.create_surface_support(None, None)
    with pytest.raises(ValueError, match="^Plane not defined in current model$"):
        model.create_open_slab("O", None, [n1])
    assert model.surface_supports == () and model.open_slabs == ()
