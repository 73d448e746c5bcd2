"""A portal frame built through the model, sent call by call, run on a worker of the queue "strukel" and read back."""
import base64
import collections
import io
import json
import weakref

import pytest

import tessam.external.strukel as s
from tessam.core import File
from local_platform.strukel_worker import MODEL_FILE, RESULT_FILE, RESULTS, answer_frame

ZERO = {"x": 0.0, "y": 0.0, "z": 0.0}
STRAIGHT = {"CircleArc": {"Center": ZERO, "NormalVector": ZERO, "Alfa": 0.0},
            "EllipseArc": {"Center": ZERO, "NormalVector": ZERO, "Alfa": 0.0, "Ratio": 0.0, "StartAlfa": 0.0,
                           "EndAlfa": 0.0}}
EMPTY = {"Functions": [], "Properties": []}


def frame():
    """Two 4 m columns and a 6 m girder, the feet supported, the frame's self-weight and a live load combined."""
    model = s.Model()
    concrete = model.materials.add_from_catalog("C30/37", s.Material.DesignCode.EURO_CODE)
    column = model.cross_sections.create_rectangular(0.4, 0.4, name="Column")
    girder = model.cross_sections.create_rectangular(0.3, 0.6)
    feet = [model.nodes.create(0, 0, 0), model.nodes.create(6, 0, 0)]
    tops = [model.nodes.create(0, 0, 4), model.nodes.create(6, 0, 4)]
    up = model.references.create_vector((0, 0, 0), (0, 0, 1))
    members = [model.lines.create(feet[0], tops[0]).define_as_beam(concrete, column),
               model.lines.create(tops[0], tops[1]).define_as_beam(concrete, girder, local_z_reference=up),
               model.lines.create(tops[1], feet[1]).define_as_beam(concrete, column)]
    for foot in feet:
        model.node_supports.create_relative_to_member(foot, stiffness_x=1e10, stiffness_y=1e10, stiffness_z=1e10)
    dead, live = model.load_cases.create("Dead"), model.load_cases.create("Live")
    for member in members:
        model.loads.create_beam_self_weight(dead, member)
    model.load_combinations.create(s.LoadCombination.Type.ULS, {dead: 1.35, live: 1.5})
    model.results.nodal_displacements(tops)
    model.results.nodal_support_forces()
    return model


def beam(material, section, line):
    return ("DefineAsBeam", {"MaterialIndex": material, "StartCrossSectionIndex": section,
                             "EndCrossSectionIndex": section, "StartEccentricity": ZERO, "EndEccentricity": ZERO,
                             "LineIndex": line})


def fixed(node, member):
    return ("AddNodalBeamRelative", {
        "Stiffnesses": {"x": 1e10, "y": 1e10, "z": 1e10, "xx": 0.0, "yy": 0.0, "zz": 0.0},
        "NonLinearity": {"x": 0, "y": 0, "z": 0, "xx": 0, "yy": 0, "zz": 0},
        "Resistances": {"x": 0.0, "y": 0.0, "z": 0.0, "xx": 0.0, "yy": 0.0, "zz": 0.0},
        "NodeId": node, "BeamId": member})


def test_the_frame_payload_call_by_call():
    payload = frame()._serialize()
    assert list(payload) == ["References", "Materials", "Nodes", "CrossSections", "Lines", "Domains",
                             "NodesSupports", "LineSupports", "LoadCases", "Loads", "LoadCombinations", "Calculation"]
    assert payload["References"]["Functions"] == [("Add", {"Item": {"ReferenceType": 2, "ReferenceData": {
        "Point": {"P": ZERO}, "Vector": {"P1": ZERO, "P2": {"x": 0.0, "y": 0.0, "z": 1.0}},
        "Axis": {"P1": ZERO, "P2": ZERO}, "Plane": {"P1": ZERO, "P2": ZERO, "P3": ZERO}, "Beta": {"Beta": 0.0}}}})]
    assert payload["Materials"] == {"Functions": [("AddFromCatalog", {"NationalDesignCode": 2,
                                                                      "MaterialName": "C30/37"})], "Properties": []}
    assert payload["Nodes"]["Functions"] == [("Add", {"x": x, "y": 0.0, "z": z})
                                             for x, z in [(0.0, 0.0), (6.0, 0.0), (0.0, 4.0), (6.0, 4.0)]]
    assert payload["CrossSections"]["Functions"] == [
        ("AddRectangular", {"Name": "Column", "b": 0.4, "h": 0.4, "Process": 0}),
        ("AddRectangular", {"Name": "2", "b": 0.3, "h": 0.6, "Process": 0})]
    assert payload["Lines"] == {
        "Functions": [("Add", {"StartNode": 1, "EndNode": 3, "GeomType": 0, "GeomData": STRAIGHT}), beam(1, 1, 1),
                      ("Add", {"StartNode": 3, "EndNode": 4, "GeomType": 0, "GeomData": STRAIGHT}), beam(1, 2, 2),
                      ("Add", {"StartNode": 4, "EndNode": 2, "GeomType": 0, "GeomData": STRAIGHT}), beam(1, 1, 3)],
        "Properties": [("Reference", {"ReferenceIndex": 1, "LineIndex": 2})]}
    assert payload["Domains"] == EMPTY and payload["LineSupports"] == EMPTY
    assert payload["NodesSupports"]["Functions"] == [fixed(1, 1), fixed(2, 3)]
    assert payload["LoadCases"]["Functions"] == [("Add", {"Name": "Dead", "LoadCaseType": 0}),
                                                 ("Add", {"Name": "Live", "LoadCaseType": 0})]
    assert payload["Loads"]["Functions"] == [("AddBeamSelfWeight", {"LineId": line, "LoadCaseId": 1})
                                             for line in (1, 2, 3)]
    assert payload["LoadCombinations"]["Functions"] == [
        ("Add", {"Name": "1", "CombinationType": 4, "Factors": [1.35, 1.5], "LoadCaseIds": [1, 2]})]
    assert payload["Calculation"] == {"Functions": [("LinearAnalysis", {"UserInteraction": 1})], "Properties": []}


def test_serialising_does_not_change_the_model():
    model = frame()
    first = json.dumps(model._serialize())
    assert json.dumps(model._serialize()) == first
    assert model._calculations._serialize() == EMPTY


def test_the_job_content_and_the_results(workers):
    model = frame()
    answer_frame(workers)
    job = s.StrukelAnalysis(model, return_model=True)
    job.execute(timeout=10)
    sent = workers.only
    assert (sent.queue, sent.version) == ("strukel", 1)
    assert list(sent.content) == ["Model", "Results", "command"] and sent.content["command"] == "RunReturnModel"
    assert sent.content["Model"] == json.loads(json.dumps(model._serialize()))
    assert sent.content["Results"] == {
        "LoadCombinations": [1], "LoadCases": [1, 2],
        "Forces": {"Functions": [["NodalSupportForceByLoadCaseId", {"NodalSupportId": 1}],
                                 ["NodalSupportForceByLoadCaseId", {"NodalSupportId": 2}]], "Properties": []},
        "Displacements": {"Functions": [["NodalDisplacementByLoadCaseId", {"NodeId": 3}],
                                        ["NodalDisplacementByLoadCaseId", {"NodeId": 4}]], "Properties": []},
        "Sections": {"Functions": [], "Properties": []}}
    assert job.get_results() == RESULTS
    assert job.get_model_file().getvalue() == MODEL_FILE
    result = job.get_result_file(as_file=True)
    assert isinstance(result, File) and result.getvalue_binary() == RESULT_FILE


def test_a_second_execution_sends_the_same_calls(workers):
    model = frame()
    answer_frame(workers, times=2)
    job = s.StrukelAnalysis(model)
    job.execute(timeout=10)
    job.execute(timeout=10)
    first, second = workers.jobs
    assert first.content == second.content and first.content["command"] == "Run"
    assert len(second.content["Model"]["Calculation"]["Functions"]) == 1


@pytest.mark.parametrize("flags, command", [({}, "Run"), ({"return_results": False, "return_model": True},
                                                          "CreateModel"),
                                            ({"return_model": True}, "RunReturnModel")])
def test_commands(flags, command):
    content = s.StrukelAnalysis(s.Model(), **flags)._generate_job_content()
    assert content["command"] == command and "report_template" not in content
    assert content["Results"]["LoadCombinations"] == [] and content["Results"]["LoadCases"] == []


def test_report_templates_travel_as_base64_and_both_flags_off_is_refused():
    data = b"\x00report\xff"
    from_stream = s.StrukelAnalysis(s.Model(), report_template=io.BytesIO(data))._generate_job_content()
    from_file = s.StrukelAnalysis(s.Model(), report_template=File.from_data(data))._generate_job_content()
    assert from_stream["report_template"] == from_file["report_template"] == base64.b64encode(data).decode()
    off = s.StrukelAnalysis(s.Model(), return_results=False)
    with pytest.raises(ValueError, match=r"^At least one of 'return_results' or 'return_model' should be True\.$"):
        off._generate_job_content()


def test_the_results_keep_the_value_read_with_a_key_whose_comparison_replaces_it():
    # An answer's key of an app's own str kind replaces its value when compared, dropping the answer's last hold
    # on it: the results keep the value read with the key, as a loop over the answer's items keeps it.
    class Value:
        pass

    class Replacing(str):
        def __eq__(self, other):
            job._result_content[self] = "replaced"
            return str.__eq__(self, other)

        __hash__ = str.__hash__

    job, read = s.StrukelAnalysis(s.Model()), Value()
    kept = weakref.ref(read)
    job._result_content = {Replacing("Forces"): read, "ModelFile": b""}
    del read
    results = job.get_results()
    assert results == {"Forces": kept()} and kept() is not None and job._result_content["Forces"] == "replaced"


def test_the_getters_follow_the_flags_and_the_answer(workers):
    workers.answer("strukel", {"Forces": {}, "Extra": [1]}, files={"ModelFile": b"", "ResultFile": b"r"})
    job = s.StrukelAnalysis(s.Model())
    job.execute(timeout=10)
    assert job.get_results() == {"Forces": {}, "Extra": [1]}
    with pytest.raises(ValueError, match="^The model is not available when return_model = False$"):
        job.get_model_file()
    job._return_model = True
    assert job.get_model_file() is None and job.get_model_file(as_file=True) is None
    job._result_content = {}
    with pytest.raises(KeyError, match="ResultFile"):
        job.get_result_file()
    job._return_results = False
    with pytest.raises(ValueError, match="^The result file is not available when return_results = False$"):
        job.get_result_file()


class Pairs:
    """A mapping of no dict kind: read by its items() alone."""

    def items(self):
        return [("Forces", 1), ("ModelFile", 2), ("Extra", 3)]


class Renamed(dict):
    """A dict whose items() gives its names in capitals."""

    def items(self):
        return [(name.upper(), value) for name, value in dict.items(self)]


CONTENTS = {
    "a mapping of no dict kind": Pairs(),
    "a dict kind of its own items": Renamed(forces=1, resultfile=2, modelfile=3),
    "an ordered dict": collections.OrderedDict(Extra=1, ResultFile=2, Forces=3),
    "pairs": [("Forces", 1)],
    "nothing": None,
}


def results_as_written(content):
    return {key: value for key, value in content.items() if key not in ("ModelFile", "ResultFile")}


@pytest.mark.parametrize("content", CONTENTS.values(), ids=CONTENTS.keys())
def test_the_results_are_read_from_a_subclasss_content_by_its_items(content):
    class Job(s.StrukelAnalysis):
        def _get_result_content(self):
            return content

    try:
        expected = results_as_written(content)
    except AttributeError as refused:
        with pytest.raises(AttributeError) as raised:
            Job(s.Model()).get_results()
        assert str(raised.value) == str(refused)
    else:
        results = Job(s.Model()).get_results()
        assert type(results) is dict and list(results.items()) == list(expected.items())
