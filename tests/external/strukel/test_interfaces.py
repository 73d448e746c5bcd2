"""The family interfaces: what each records, the names it chooses, what it refuses and what it leaves unchanged."""
import pytest

import tessam.external.strukel as s
from tessam.errors import ModelError

ZERO = {"x": 0.0, "y": 0.0, "z": 0.0}


def calls(family):
    return family._serialize()["Functions"]


@pytest.fixture
def beam():
    """A model with one beam from node 1 at the origin to node 2 at (1, 0, 0)."""
    model = s.Model()
    material = model.materials.add_from_catalog("C12/15", s.Material.DesignCode.EURO_CODE)
    section = model.cross_sections.create_rectangular(0.3, 0.6)
    start, end = model.nodes.create(0, 0, 0), model.nodes.create(1, 0, 0)
    line = model.lines.create(start, end)
    member = line.define_as_beam(material, section)
    return model, material, section, start, end, line, member


def test_families_are_read_only_sequences_of_what_they_made():
    model = s.Model()
    assert len(model.nodes) == 0 and not model.nodes and list(model.nodes) == []
    nodes = [model.nodes.create(i, 0, 0) for i in range(3)]
    assert len(model.nodes) == 3 and model.nodes[0] is nodes[0] and model.nodes[-1].id == 3
    assert model.nodes[1:3] == nodes[1:] and type(model.nodes[1:3]) is list
    with pytest.raises(IndexError):
        model.nodes[3]
    with pytest.raises(TypeError):
        model.nodes["a"]
    listed = list(model.nodes)
    listed.clear()
    assert len(model.nodes) == 3 and nodes[2] in model.nodes and s.Node(1, 0, 0, 0) not in model.nodes
    assert s.Model().nodes.create(0, 0, 0) not in model.nodes
    assert model.nodes is model.nodes
    with pytest.raises(AttributeError):
        model.nodes = None


@pytest.mark.parametrize("create, opening", [
    (lambda m, **k: m.materials.create_concrete_eurocode(e_x=3e7, nu_x=0.2, rho=2500, f_ck=3e4, gamma_c=1.5,
                                                         alpha_cc=1, **k), "Material with name '"),
    (lambda m, **k: m.cross_sections.create_circular(0.5, **k), "Cross-section with name '"),
    (lambda m, **k: m.cross_sections.create_rectangular(0.3, 0.6, **k), "Cross-section with name '"),
    (lambda m, **k: m.load_cases.create(**k), "Load case with name '"),
    (lambda m, **k: m.load_combinations.create(s.LoadCombination.Type.ULS, {}, **k), "Load combination with name '"),
    (lambda m, **k: m.sections.create((0, 0, 0), (5, 0, 0), (0, 1, 0), **k), "Section with name '"),
])
def test_default_names_and_their_collisions(create, opening):
    model = s.Model()
    first = create(model)
    assert (first.id, first.name) == (1, "1") and create(model, name="").name == "2"
    with pytest.raises(ModelError, match=f"^{opening}2' already exists$"):
        create(model, name="2")
    named = create(model, name="Wind")
    assert named.id == 3
    with pytest.raises(ModelError, match=f"^{opening}Wind' already exists$"):
        create(model, name="Wind")
    assert create(model, name="wind").name == "wind"
    # A name given earlier blocks the default name of its id until another name moves the count on.
    fresh = s.Model()
    create(fresh, name="2")
    for _ in range(2):
        with pytest.raises(ModelError, match=f"^{opening}2' already exists$"):
            create(fresh)
    assert create(fresh, name="Live").id == 2
    with pytest.raises(TypeError, match="Argument 'name' has incorrect type \\(expected str, got int\\)"):
        create(fresh, name=5)


def test_materials():
    model = s.Model()
    catalog = model.materials.add_from_catalog("C12/15", s.Material.DesignCode.EURO_CODE)
    concrete = model.materials.create_concrete_eurocode(e_x=30000000, nu_x=0.2, alpha_y=1e-5, e_y=0, rho=2500,
                                                        f_ck=30000, gamma_c=1.5, alpha_cc=1)
    assert (catalog.name, concrete.id, concrete.name) == ("C12/15", 2, "2")
    add, eurocode = calls(model.materials)
    assert add == ("AddFromCatalog", {"NationalDesignCode": 2, "MaterialName": "C12/15"})
    assert eurocode[0] == "AddConcrete_EuroCode" and list(eurocode[1].items()) == [
        ("NationalDesignName", ""), ("MaterialDesignName", ""), ("Name", "2"), ("FillColour", 0),
        ("ContourColour", 0), ("Ex", 30000000.0), ("Ey", 0), ("Ez", 30000000.0), ("Nux", 0.2), ("Nuy", 0.2),
        ("Nuz", 0.2), ("Alfax", 0.0), ("Alfay", 1e-5), ("Alfaz", 0.0), ("Rho", 2500.0), ("Fck", 30000.0),
        ("GammaC", 1.5), ("Alfacc", 1.0), ("Fit", 0.0)]
    with pytest.raises(ModelError, match="^Material with name 'C12/15' already exists$"):
        model.materials.create_concrete_eurocode(e_x=1, nu_x=0.2, rho=1, f_ck=1, gamma_c=1, alpha_cc=1, name="C12/15")
    with pytest.raises(AttributeError):
        model.materials.add_from_catalog("C12/15", 2)
    assert len(model.materials) == 2 and model.materials.add_from_catalog("C12/15", s.Material.DesignCode.US).id == 3


def test_cross_sections_nodes_and_references():
    model = s.Model()
    model.cross_sections.create_circular(0.5)
    model.cross_sections.create_rectangular(1, 0.6, process=s.CrossSection.Process.WELDED)
    assert calls(model.cross_sections) == [("AddCircle", {"Name": "1", "d": 0.5}),
                                           ("AddRectangular", {"Name": "2", "b": 1.0, "h": 0.6, "Process": 2})]
    assert model.nodes.create(x=1, y=2, z=3).x == 1.0
    assert calls(model.nodes) == [("Add", {"x": 1.0, "y": 2.0, "z": 3.0})]
    point = model.references.create_point(1, 2, 3)
    angle = model.references.create_angle(0.5)
    with pytest.raises(IndexError):
        model.references.create_vector((0, 0), (0, 0, 1))
    vector = model.references.create_vector((0, 0, 0), [0, 0, 1])
    assert [r.id for r in model.references] == [1, 2, 3] and model.references[2] is vector
    (_, first), (_, second), (_, third) = calls(model.references)
    assert first["Item"]["ReferenceType"] == 1 and first["Item"]["ReferenceData"]["Point"] == {
        "P": {"x": 1.0, "y": 2.0, "z": 3.0}}
    assert second["Item"]["ReferenceType"] == 5 and second["Item"]["ReferenceData"]["Beta"] == {"Beta": 0.5}
    assert third["Item"]["ReferenceData"]["Vector"] == {"P1": ZERO, "P2": {"x": 0.0, "y": 0.0, "z": 1.0}}
    assert (point.id, angle.id) == (1, 2) and model.references._serialize()["Properties"] == []


def test_lines_beams_and_splits(beam):
    model, material, section, start, end, line, member = beam
    assert calls(model.lines)[0] == ("Add", {
        "StartNode": 1, "EndNode": 2, "GeomType": 0,
        "GeomData": {"CircleArc": {"Center": ZERO, "NormalVector": ZERO, "Alfa": 0.0},
                     "EllipseArc": {"Center": ZERO, "NormalVector": ZERO, "Alfa": 0.0, "Ratio": 0.0,
                                    "StartAlfa": 0.0, "EndAlfa": 0.0}}})
    assert calls(model.lines)[1] == ("DefineAsBeam", {
        "MaterialIndex": 1, "StartCrossSectionIndex": 1, "EndCrossSectionIndex": 1, "StartEccentricity": ZERO,
        "EndEccentricity": ZERO, "LineIndex": 1})
    assert (member.id, member._type, member._line) == (1, s.Member._Type.BEAM, line)
    assert line.start_node is start and line.end_node is end and model.lines._members == {1: member}
    arc = model.lines.create(end, start, s.CircleArc((0, 0, 0), (0, 0, 1), 1.5))
    assert calls(model.lines)[2][1]["GeomType"] == 1
    assert calls(model.lines)[2][1]["GeomData"]["CircleArc"] == {
        "Center": ZERO, "NormalVector": {"x": 0.0, "y": 0.0, "z": 1.0}, "Alfa": 1.5}
    vector = model.references.create_vector((0, 0, 0), (0, 0, 1))
    point = model.references.create_point(0, 0, 0)
    before = model.lines._serialize()
    before = {k: list(v) for k, v in before.items()}
    with pytest.raises(ModelError, match="^reference must be of type 'vector'$"):
        arc.define_as_beam(material, section, local_z_reference=point)
    with pytest.raises(TypeError):
        arc.define_as_beam(material, section, section, vector)
    assert {k: list(v) for k, v in model.lines._serialize().items()} == before and 2 not in model.lines._members
    second = arc.define_as_beam(material, section, local_z_reference=vector)
    assert model.lines._serialize()["Properties"] == [("Reference", {"ReferenceIndex": 1, "LineIndex": 2})]
    again = line.define_as_beam(material, section)
    assert list(model.lines._members.items()) == [(1, again), (2, second)] and again is not member
    assert line.split_by_number(2.5) is None and calls(model.lines)[-1] == ("SplitByN", {"N": 2.5, "LineIndex": 1})
    assert len(model.lines) == 2 and model.lines.create(start, end).id == 3


def test_node_supports_find_the_member_at_the_node(beam):
    model, material, section, start, end, line, member = beam
    support = model.node_supports.create_relative_to_member(start, stiffness_x=1e10, stiffness_zz=5)
    (name, record), = calls(model.node_supports)
    assert name == "AddNodalBeamRelative" and list(record) == ["Stiffnesses", "NonLinearity", "Resistances",
                                                               "NodeId", "BeamId"]
    assert record["Stiffnesses"] == {"x": 1e10, "y": 0.0, "z": 0.0, "xx": 0.0, "yy": 0.0, "zz": 5.0}
    assert record["NonLinearity"] == dict.fromkeys(["x", "y", "z", "xx", "yy", "zz"], 0)
    assert (record["NodeId"], record["BeamId"], support.id) == (1, 1, 1)
    free = model.nodes.create(2, 0, 0)
    with pytest.raises(ModelError, match=r"^node is not part of a member \(line\)$"):
        model.node_supports.create_relative_to_member(free)
    model.lines.create(end, free).define_as_beam(material, section)
    with pytest.raises(ModelError, match="^cannot create a nodal support on a node that is part of 2 or more members$"):
        model.node_supports.create_relative_to_member(end)
    with pytest.raises(ModelError, match=r"not part of a member"):
        model.node_supports.create_relative_to_member(s.Model().nodes.create(0, 0, 0))
    assert len(model.node_supports) == 1 and calls(model.node_supports)[-1][1]["NodeId"] == 1
    assert model.node_supports.create_relative_to_member(free)._id == 2


@pytest.fixture
def chain():
    """A model with two beams a-b and b-c, and a free node d; a support already found at a."""
    model = s.Model()
    material = model.materials.add_from_catalog("C12/15", s.Material.DesignCode.EURO_CODE)
    section = model.cross_sections.create_rectangular(0.3, 0.6)
    a, b, c, d = (model.nodes.create(i, 0, 0) for i in range(4))
    first = model.lines.create(a, b).define_as_beam(material, section)
    second = model.lines.create(b, c).define_as_beam(material, section)
    model.node_supports.create_relative_to_member(a)
    return model, material, section, (a, b, c, d), (first, second)


def swapped_ends(monkeypatch, model, material, section, nodes, members):
    monkeypatch.setattr(s.Line, "start_node", property(lambda line: line._node2))


def subclass_line(monkeypatch, model, material, section, nodes, members):
    # Lines made from now on give their end node as their start as well.
    monkeypatch.setattr(s, "Line", type("EndTwice", (s.Line,), {"start_node": property(lambda line: line._node2)}))
    model.lines.create(nodes[2], nodes[3]).define_as_beam(material, section)


def defined_again(monkeypatch, model, material, section, nodes, members):
    members[0]._line.define_as_beam(material, section)


@pytest.mark.parametrize("change, found", [
    (lambda m, members: m.lines._members.pop(1), {"a": None, "b": 1, "c": 1, "d": None}),
    (lambda m, members: m.lines._members.__setitem__(7, members[1]), {"a": 0, "b": None, "c": None}),
    (lambda m, members: setattr(m.lines, "_members", {5: members[1]}), {"a": None, "b": 1, "c": 1}),
    (lambda m, members: m.lines._members.__setitem__(1, members[1]), {"a": None, "b": None, "c": None}),
    (swapped_ends, {"a": None, "b": None, "c": None}),
    (subclass_line, {"c": 1, "d": None}),
    (defined_again, {"a": "again", "c": 1}),
])
def test_the_member_at_a_node_follows_the_app_s_changes(monkeypatch, chain, change, found):
    # The member map is the app's to change, and Line's properties an app's or a subclass's to replace: each
    # member found afterwards is the one a scan of the map as it is now finds.
    model, material, section, nodes, members = chain
    if change in (swapped_ends, subclass_line, defined_again):
        change(monkeypatch, model, material, section, nodes, members)
    else:
        change(model, members)
    for name, expected in found.items():
        node = nodes["abcd".index(name)]
        if expected is None:
            with pytest.raises(ModelError, match="not part of a member|2 or more members"):
                model.node_supports._find_node_member(node)
        elif expected == "again":
            member = model.node_supports._find_node_member(node)
            assert member is model.lines._members[1] and member is not members[0]
        else:
            assert model.node_supports._find_node_member(node) is members[expected]


def test_a_subclass_s_id_is_the_id_the_families_read(monkeypatch):
    # Nodes of a class whose id property gives 1 for all: the second is then not the node the model holds at 1.
    monkeypatch.setattr(s, "Node", type("One", (s.Node,), {"id": property(lambda node: 1)}))
    model = s.Model()
    first, second = model.nodes.create(0, 0, 0), model.nodes.create(1, 0, 0)
    assert second._id == 2 and second.id == 1
    with pytest.raises(ModelError, match="^node is not part of this model$"):
        model.lines.create(first, second)
    model.results.nodal_displacements([first])
    assert model.results._serialize()["Displacements"]["Functions"] == [("NodalDisplacementByLoadCaseId",
                                                                         {"NodeId": 1})]


def test_result_requests_go_through_an_add_function_the_app_put_in_place(monkeypatch):
    model = s.Model()
    model.nodes.create(0, 0, 0), model.nodes.create(1, 0, 0)
    seen = []
    monkeypatch.setattr(s._InstructionList, "add_function", lambda self, name, parameters: seen.append(
        (name, parameters)))
    model.results.nodal_displacements(by_load_case=False)
    assert seen == [("NodalDisplacementByLoadCombinationId", {"NodeId": 1}),
                    ("NodalDisplacementByLoadCombinationId", {"NodeId": 2})]
    assert model.results._serialize()["Displacements"]["Functions"] == []


def test_line_supports_need_a_beam(beam):
    model, material, section, start, end, line, member = beam
    support = model.line_supports.create_on_member(member, 100, 200, 300,
                                                   non_linearity_z=s.LineSupport.NonLinearity.TENSION_ONLY)
    assert calls(model.line_supports) == [("AddBeamElasticFoundation", {
        "BeamId": 1, "StiffnessesXYZ": {"x": 100.0, "y": 200.0, "z": 300.0},
        "NonLinearityXYZ": {"x": 0, "y": 0, "z": 1}, "ResistancesXYZ": {"x": 0.0, "y": 0.0, "z": 0.0}})]
    rib = s.Member(line, s.Member._Type.RIB)
    with pytest.raises(ModelError, match="^member must be of type 'beam'$"):
        model.line_supports.create_on_member(rib, 1, 2, 3)
    assert support.id == 1 and model.line_supports.create_on_member(member, 0, -1, 0).id == 2


def test_load_cases_and_combinations():
    model = s.Model()
    dead, live = model.load_cases.create(), model.load_cases.create("Live")
    assert calls(model.load_cases) == [("Add", {"Name": "1", "LoadCaseType": 0}),
                                       ("Add", {"Name": "Live", "LoadCaseType": 0})]
    model.load_combinations.create(s.LoadCombination.Type.ULS, {live: 1.5, dead: 1.35})
    model.load_combinations.create(s.LoadCombination.Type.SLS_CHAR, {}, name="Dead")
    assert calls(model.load_combinations) == [
        ("Add", {"Name": "1", "CombinationType": 4, "Factors": [1.5, 1.35], "LoadCaseIds": [2, 1]}),
        ("Add", {"Name": "Dead", "CombinationType": 1, "Factors": [], "LoadCaseIds": []})]
    with pytest.raises(AttributeError):
        model.load_combinations.create(s.LoadCombination.Type.ULS, None)
    with pytest.raises(AttributeError):
        model.load_combinations.create(s.LoadCombination.Type.ULS, {object(): 1.0})
    assert len(model.load_combinations) == 2


@pytest.fixture
def plate(beam):
    model, material, section, start, end, line, member = beam
    corner = model.nodes.create(1, 1, 0)
    lines = [line, model.lines.create(end, corner), model.lines.create(corner, start)]
    domain = model.domains.create(lines, surface_type=s.Domain.SurfaceType.PLATE, thickness=1, material=material)
    return model, domain, member


def test_domains_meshes_and_eccentricities(plate):
    model, domain, member = plate
    (name, record), = calls(model.domains)
    assert name == "Add" and record == {"LineIds": [1, 2, 3], "SurfaceAttr": {
        "Thickness": 1.0, "SurfaceType": 3, "RefZId": 0, "RefXId": 0, "MaterialId": 1, "ElasticFoundation": ZERO,
        "NonLinearity": {"x": 0, "y": 0, "z": 0}, "Resistance": ZERO, "Characteristics": 0}}
    domain.generate_mesh(s.Domain.MeshGeometry.QUAD, 1, fit_to_line_loads=0.5, fit_to_point_loads=0.0)
    assert calls(model.domains)[-1] == ("GenerateMeshOnSelectedDomains", {"MeshParameters": {
        "MeshSize": 1.0, "MeshType": 1, "IsFitToPointLoad": 1, "FitToPointLoadValue": 0.0, "IsFitToLineLoad": 1,
        "FitToLineLoadValue": 0.5, "IsFitToSurfaceLoad": 0, "FitToSurfaceLoadValue": 0.0, "MeshGeometryType": 1,
        "QuadMeshQuality": 2}, "DomainIds": [1]})
    for quality in (0, 7):
        with pytest.raises(ModelError, match="^'quad_mesh_quality' must be in range 1-6$"):
            domain.generate_mesh(s.Domain.MeshGeometry.QUAD, 1, quad_mesh_quality=quality)
    with pytest.raises(TypeError):
        model.domains.generate_mesh_on_domains(domain, s.Domain.MeshGeometry.QUAD, 1)
    with pytest.raises(TypeError):
        domain.generate_mesh(s.Domain.MeshGeometry.QUAD, "1")
    model.domains.generate_mesh_on_domains([], s.Domain.MeshGeometry.MIXED, 2, quad_mesh_quality=6)
    assert calls(model.domains)[-1][1]["DomainIds"] == [] and len(calls(model.domains)) == 3

    kind = s.Domain.EccentricityType
    for given, missing, type_name in [({}, "ecc_1", "CONSTANT"), ({"ecc_1": 1}, "ecc_2", "ONE_WAY"),
                                      ({"ecc_1": 1, "ecc_2": 1, "p1": (0, 0, 0), "p2": (1, 0, 0), "ecc_3": 0},
                                       "p3", "TWO_WAY")]:
        with pytest.raises(ModelError, match=f"^'{missing}' must be set for eccentricity_type = {type_name}$"):
            domain.set_eccentricity(kind[type_name], **given)
    with pytest.raises(AttributeError):
        domain.set_eccentricity(1)
    assert len(calls(model.domains)) == 3
    domain.set_eccentricity(kind.CONSTANT, ecc_1=0.1, p1=[1, 2, 3])
    model.domains.set_eccentricity(domain, kind.TOP_ALIGNED)
    assert calls(model.domains)[-2] == ("SetExcentricity", {"Index": 1, "DomainExcentricity": {
        "ExcentricityType": 1, "exc1": 0.1, "exc2": 0.0, "exc3": 0.0, "P1": {"x": 1.0, "y": 2.0, "z": 3.0},
        "P2": ZERO, "P3": ZERO, "GroupID": 0}})
    assert calls(model.domains)[-1][1]["DomainExcentricity"]["ExcentricityType"] == 4


def test_loads_share_one_run_of_ids(plate):
    model, domain, member = plate
    case = model.load_cases.create()
    linear = model.loads.create_domain_linear(case, domain, (1, 2, 3), component=s.Load.Axis.Z, point_1=(0, 0, 0),
                                              point_2=(1, 0, 0), point_3=[0, 1, 0], load_on_hole=True)
    for component in (s.Load.Axis.ZZ, 2):
        with pytest.raises(ModelError, match=r"^'component' must be one of \(X, Y, Z\)$"):
            model.loads.create_domain_linear(case, domain, (1, 2, 3), component=component, point_1=(0, 0, 0),
                                             point_2=(1, 0, 0), point_3=(0, 1, 0))
    with pytest.raises(IndexError):
        model.loads.create_domain_constant(case, domain, (1, 2))
    constant = model.loads.create_domain_constant(case, domain, (0, 0, -5),
                                                  distribution_type=s.Load.SurfaceDistributionType.PROJECTED,
                                                  system=s.Load.System.REFERENCE)
    own = model.loads.create_domain_self_weight(case, domain)
    beam = model.loads.create_beam_self_weight(case, member)
    assert [load.id for load in (linear, constant, own, beam)] == [1, 2, 3, 4]
    (a, first), (b, second), third, fourth = calls(model.loads)
    assert (a, list(first["Data"].values())) == ("AddDomainLinear", [1, 1, 0, 1, 2, 1, 2, 3, 0, 0, 0, 1, 0, 0, 0, 1,
                                                                     0, 0])
    assert second == {"Data": {"LoadCaseId": 1, "DomainId": 1, "qx": 0, "qy": 0, "qz": -5, "DistributionType": 1,
                               "SystemGLR": 2}}
    assert third == ("AddDomainSelfWeight", {"DomainId": 1, "LoadCaseId": 1})
    assert fourth == ("AddBeamSelfWeight", {"LineId": 1, "LoadCaseId": 1})


def test_sections_travel_in_the_results_request():
    model = s.Model()
    section = model.sections.create((0, 0, 0), (5, 0, 0), (0, 1, 0))
    (name, record), = calls(model.sections)
    assert name == "Add" and list(record["Section"].items())[:6] == [
        ("SectionType", 1), ("Name", "1"), ("Visible", 0), ("P", ZERO), ("N", {"x": 0.0, "y": 1.0, "z": 0.0}),
        ("SegmentEndP", {"x": 5.0, "y": 0.0, "z": 0.0})]
    assert record["Section"]["ResultBlock"] == {"AnalysisType": 0, "CombinationType": 0, "EnvelopeUID": 0,
                                                "LoadCaseId": 1, "LoadCombinationId": 1, "LoadLevel": 1,
                                                "MinMaxType": 2, "ResultType": 1}
    assert "Sections" not in model._serialize() and model.results._serialize()["Sections"]["Functions"][0][1] is record
    assert section._interface is model.sections


# An object of another model names, by its id, another object here: every interface refuses it.
@pytest.mark.parametrize("use, what", [
    (lambda m, o: m.lines.create(o.nodes[0], m.nodes[1]), "node"),
    (lambda m, o: m.lines[0].define_as_beam(o.materials[0], m.cross_sections[0]), "material"),
    (lambda m, o: m.lines[0].define_as_beam(m.materials[0], m.cross_sections[0], o.cross_sections[0]),
     "cross-section"),
    (lambda m, o: o.lines[0].define_as_beam(m.materials[0], m.cross_sections[0]), "material"),
    (lambda m, o: m.lines.define_as_beam(o.lines[0], m.materials[0], m.cross_sections[0]), "line"),
    (lambda m, o: m.lines[0].define_as_beam(m.materials[0], m.cross_sections[0], local_z_reference=o.references[0]),
     "reference"),
    (lambda m, o: m.lines.split_by_number(o.lines[0], 2), "line"),
    (lambda m, o: m.domains.create([o.lines[0]], surface_type=s.Domain.SurfaceType.PLATE, thickness=1,
                                   material=m.materials[0]), "line"),
    (lambda m, o: m.domains.generate_mesh_on_domains([o.domains[0]], s.Domain.MeshGeometry.QUAD, 1), "domain"),
    (lambda m, o: m.domains.set_eccentricity(o.domains[0], s.Domain.EccentricityType.TOP_ALIGNED), "domain"),
    (lambda m, o: m.line_supports.create_on_member(o.lines._members[1], 1, 1, 1), "member"),
    (lambda m, o: m.loads.create_beam_self_weight(m.load_cases[0], o.lines._members[1]), "member"),
    (lambda m, o: m.loads.create_domain_self_weight(o.load_cases[0], m.domains[0]), "load case"),
    (lambda m, o: m.load_combinations.create(s.LoadCombination.Type.ULS, {o.load_cases[0]: 1.0}), "load case"),
    (lambda m, o: m.results.nodal_displacements([o.nodes[1]]), "node"),
    (lambda m, o: m.results.line_forces([o.lines._members[1]]), "member"),
    (lambda m, o: m.results.section_surface_forces(None, [o.load_combinations[0]]), "load combination"),
])
def test_objects_of_another_model_are_refused(use, what):
    def built():
        model = s.Model()
        material = model.materials.add_from_catalog("C12/15", s.Material.DesignCode.EURO_CODE)
        section = model.cross_sections.create_circular(0.3)
        nodes = [model.nodes.create(x, 0, 0) for x in range(2)]
        line = model.lines.create(*nodes)
        line.define_as_beam(material, section)
        model.references.create_vector((0, 0, 0), (0, 0, 1))
        model.domains.create([line], surface_type=s.Domain.SurfaceType.PLATE, thickness=1, material=material)
        case = model.load_cases.create()
        model.load_combinations.create(s.LoadCombination.Type.ULS, {case: 1.0})
        model.sections.create((0, 0, 0), (1, 0, 0), (0, 1, 0))
        return model

    model, other = built(), built()
    before = repr(model._serialize()) + repr(model.results._serialize())
    with pytest.raises(ModelError, match=f"^{what} is not part of this model$"):
        use(model, other)
    assert repr(model._serialize()) + repr(model.results._serialize()) == before


def test_what_the_families_call_and_make_is_what_the_app_put_in_place(monkeypatch):
    """Lists whose append is their own, classes an app put in the module's place, a line interface whose
    define_as_beam is its own and an enumeration whose value is its own are each used as they stand."""
    appended = []

    class Recording(list):
        def append(self, item):
            appended.append(item)
            super().append(item)

    class AppNode(s.Node):
        pass

    class AppLine(s.Line):
        pass

    class Geometry(s.Enum):
        STRAIGHT_LINE = 0

        @property
        def value(self):
            return "straight"

    model = s.Model()
    material = model.materials.add_from_catalog("C12/15", s.Material.DesignCode.EURO_CODE)
    section = model.cross_sections.create_rectangular(0.3, 0.6)
    model.nodes._objects = Recording(model.nodes._objects)
    model.lines._instructions._functions = Recording()
    monkeypatch.setattr(s, "Node", AppNode)
    monkeypatch.setattr(s, "Line", AppLine)
    monkeypatch.setattr(AppLine, "_GeomType", Geometry, raising=False)
    start, end = model.nodes.create(0, 0, 0), model.nodes.create(1, 0, 0)
    assert type(start) is AppNode and appended == [start, end] and list(model.nodes) == [start, end]
    line = model.lines.create(start, end)
    assert type(line) is AppLine and appended[2] == calls(model.lines)[0]
    assert calls(model.lines)[0][1]["GeomType"] == "straight"

    defined = []

    class AppLines(s.LineInterface):
        def define_as_beam(self, line, material, css_start, css_end=None, *, local_z_reference=None):
            defined.append((line, material, css_start, css_end, local_z_reference))
            return super().define_as_beam(line, material, css_start, css_end, local_z_reference=local_z_reference)

    model.lines.__class__ = AppLines
    member = line.define_as_beam(material, section)
    assert defined == [(line, material, section, None, None)] and model.lines._members == {1: member}


def test_the_member_at_a_node_asked_while_the_members_are_read(monkeypatch):
    # Members whose line is a property of the app's, which asks the model for a member at a node the first
    # time it is read: the question asked amid the reads of another gets the scan's answer, and so does that one.
    asked = []

    class Asking(s.Member):
        @property
        def _line(self):
            if not asked:
                asked.append(None)
                asked[0] = model.node_supports._find_node_member(nodes[2])
            return self.__dict__["line"]

        @_line.setter
        def _line(self, line):
            self.__dict__["line"] = line

    monkeypatch.setattr(s, "Member", Asking)
    model = s.Model()
    material = model.materials.add_from_catalog("C12/15", s.Material.DesignCode.EURO_CODE)
    section = model.cross_sections.create_rectangular(0.3, 0.6)
    nodes = [model.nodes.create(i, 0, 0) for i in range(3)]
    first = model.lines.create(nodes[0], nodes[1]).define_as_beam(material, section)
    second = model.lines.create(nodes[1], nodes[2]).define_as_beam(material, section)
    assert model.node_supports._find_node_member(nodes[0]) is first
    assert asked == [second]
    assert model.node_supports._find_node_member(nodes[2]) is second
    with pytest.raises(ModelError, match="2 or more members"):
        model.node_supports._find_node_member(nodes[1])


def every_family(model):
    """One call of each kind that records a function, family by family; the names it records, in order."""
    point, up = model.references.create_point(0, 0, 0), model.references.create_vector((0, 0, 0), (0, 0, 1))
    material = model.materials.add_from_catalog("C12/15", s.Material.DesignCode.EURO_CODE)
    model.materials.create_concrete_eurocode(e_x=3e7, nu_x=0.2, rho=2500, f_ck=3e4, gamma_c=1.5, alpha_cc=1)
    model.cross_sections.create_circular(0.5)
    section = model.cross_sections.create_rectangular(0.3, 0.6)
    a, b, c = (model.nodes.create(x, y, 0) for x, y in ((0, 0), (1, 0), (0, 1)))
    lines = [model.lines.create(a, b), model.lines.create(b, c), model.lines.create(c, a)]
    member = lines[0].define_as_beam(material, section, local_z_reference=up)
    lines[1].split_by_number(2)
    domain = model.domains.create(lines, surface_type=s.Domain.SurfaceType.PLATE, thickness=1, material=material)
    domain.generate_mesh(s.Domain.MeshGeometry.QUAD, 1)
    domain.set_eccentricity(s.Domain.EccentricityType.CONSTANT, ecc_1=0.1)
    model.node_supports.create_relative_to_member(a)
    model.line_supports.create_on_member(member, 1, 1, 1)
    case = model.load_cases.create()
    model.loads.create_beam_self_weight(case, member)
    model.loads.create_domain_self_weight(case, domain)
    combination = model.load_combinations.create(s.LoadCombination.Type.ULS, {case: 1.0})
    model.sections.create((0, 0, 0), (1, 0, 0), (0, 1, 0))
    model.results.nodal_displacements()
    model.results.line_forces()
    model.results.section_surface_forces(None, [combination])
    return ["Add", "Add", "AddFromCatalog", "AddConcrete_EuroCode", "AddCircle", "AddRectangular", "Add", "Add",
            "Add", "Add", "Add", "Add", "DefineAsBeam", "SplitByN", "Add", "GenerateMeshOnSelectedDomains",
            "SetExcentricity", "AddNodalBeamRelative", "AddBeamElasticFoundation", "Add", "AddBeamSelfWeight",
            "AddDomainSelfWeight", "Add", "Add", "NodalDisplacementByLoadCaseId", "NodalDisplacementByLoadCaseId",
            "NodalDisplacementByLoadCaseId", "LineForcesByLoadCaseId",
            "GetSegmentChainSurfaceForcesByLoadCombinationId"]


@pytest.mark.parametrize("replace", [
    lambda seen: setattr(s._InstructionList, "add_function", lambda self, name, parameters: seen.append(name)),
    lambda seen: setattr(s, "_InstructionList", type("Seeing", (s._InstructionList,), {
        "add_function": lambda self, name, parameters: seen.append(name)})),
], ids=["patched", "subclass"])
def test_every_record_goes_through_the_add_function_in_place(monkeypatch, replace):
    # An add_function that keeps the calls to itself: every family, the calculation and the results request
    # hand each of theirs to it, in the order they are made, and record nothing of their own.
    seen = []
    monkeypatch.setattr(s, "_InstructionList", s._InstructionList)
    monkeypatch.setattr(s._InstructionList, "add_function", s._InstructionList.add_function)
    replace(seen)
    model = s.Model()
    assert seen == every_family(model)
    records = list(model._serialize().values()) + list(model.results._serialize().values())
    assert seen[-1] == "LinearAnalysis" and all(record["Functions"] == [] for record in records)


def of_own_id(monkeypatch, model, material, section, lines):
    monkeypatch.setattr(s, "Member", type("Named", (s.Member,), {"id": property(lambda member: f"B{member._id}")}))
    return lines[0].define_as_beam(material, section)


def on_another_line(monkeypatch, model, material, section, lines):
    member = lines[0].define_as_beam(material, section)
    member._line = lines[1]
    return member


def on_a_line_of_another_model(monkeypatch, model, material, section, lines):
    member = lines[0].define_as_beam(material, section)
    other = s.Model()
    member._line = other.lines.create(other.nodes.create(0, 0, 0), other.nodes.create(1, 0, 0))
    return member


def defined_over(monkeypatch, model, material, section, lines):
    member = lines[0].define_as_beam(material, section)
    lines[0].define_as_beam(material, section)
    return member


@pytest.mark.parametrize("made", [of_own_id, on_another_line, on_a_line_of_another_model, defined_over])
def test_a_member_of_the_model_is_its_own_whatever_its_id_and_line(monkeypatch, made):
    # Members are known by identity: the model's own is taken with the id its class gives, on whatever line.
    model = s.Model()
    material = model.materials.add_from_catalog("C12/15", s.Material.DesignCode.EURO_CODE)
    section = model.cross_sections.create_rectangular(0.3, 0.6)
    a, b, c = (model.nodes.create(x, 0, 0) for x in range(3))
    member = made(monkeypatch, model, material, section, [model.lines.create(a, b), model.lines.create(b, c)])
    case = model.load_cases.create()
    model.results.line_forces([member])
    model.loads.create_beam_self_weight(case, member)
    model.line_supports.create_on_member(member, 1, 1, 1)
    assert model.results._serialize()["Forces"]["Functions"] == [("LineForcesByLoadCaseId", {"LineId": member.id})]
    assert calls(model.loads) == [("AddBeamSelfWeight", {"LineId": member.id, "LoadCaseId": 1})]
    assert calls(model.line_supports)[0][1]["BeamId"] == member.id


def given_another_line(model, nodes, members):
    members[0]._line = model.lines.create(nodes[2], nodes[3])


def with_another_start(model, nodes, members):
    members[1]._line._node1 = nodes[3]


def of_another_class(model, nodes, members):
    members[0]._line.__class__ = type("EndTwice", (s.Line,), {"start_node": property(lambda line: line._node2)})


@pytest.mark.parametrize("change, found", [
    (given_another_line, {"a": None, "b": 1, "c": None, "d": 0}),
    (with_another_start, {"a": 0, "b": 0, "c": 1, "d": 1}),
    (of_another_class, {"a": None, "b": None, "c": 1}),
])
def test_the_member_at_a_node_follows_the_members_and_lines_as_they_are_now(chain, change, found):
    # A member given another line, a line given other ends or another class: the ends are those of now.
    model, material, section, nodes, members = chain
    change(model, nodes, members)
    for name, expected in found.items():
        node = nodes["abcd".index(name)]
        if expected is None:
            with pytest.raises(ModelError, match="not part of a member|2 or more members"):
                model.node_supports.create_relative_to_member(node)
        else:
            model.node_supports.create_relative_to_member(node)
            assert calls(model.node_supports)[-1][1]["BeamId"] == members[expected].id
            assert model.node_supports._find_node_member(node) is members[expected]
