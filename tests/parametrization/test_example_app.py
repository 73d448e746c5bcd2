"""The example app that the README's first command runs."""
import json
import pathlib
import subprocess
import sys

EXAMPLE = pathlib.Path(__file__).resolve().parents[2] / "examples" / "app.py"


def sections(output):
    """The printed sections of the run, by title."""
    found, title = {}, None
    for line in output.splitlines():
        if line.startswith("=== "):
            title = line[4:]
            found[title] = []
        elif title:
            found[title].append(line)
    return {name: "\n".join(lines) for name, lines in found.items()}


def test_example_runs_on_its_own(tmp_path):
    # From elsewhere than the clone: it needs the installed package only.
    run = subprocess.run([sys.executable, str(EXAMPLE)], cwd=tmp_path, capture_output=True, text=True, timeout=120)
    assert run.returncode == 0, run.stderr
    printed = sections(run.stdout)
    assert list(printed) == [
        "Field specification for the editor", "Per-request state for the sample params", "Valid params",
        "Stored on the platform", "Read back",
        "View definition of get_loads_view", "View result of get_loads_view",
        "View definition of get_piles_view", "View result of get_piles_view",
        "Answer of the 'Use defaults' button", "Answer of the 'Report' button", "Download site_report.zip",
        "Classified CPT", "Input file of the pile program", "Job of the pile program", "Pile program results",
        "Settlements of the quay fill", "Parsed CPT", "Classified soil layout", "Interpreted soil layout",
        "CPT report page",
        "View result of get_cross_section_view", "Site report and load check", "Input file of the structural program",
        "Dynamo geometry",
        "Frame as an instruction list"]
    description = json.loads(printed["Field specification for the editor"])
    assert [element["type"] for element in description[:2]] == ["page", "page"]
    state = json.loads(printed["Per-request state for the sample params"])
    assert [e["message"] for e in state["callback_exceptions"]] == ["Pile kinds need a reinforced design"]
    assert state["constraint_violations"]
    stored = json.loads(printed["Stored on the platform"])
    assert stored["site"]["location"]["survey"] == "2024-03-05" and stored["site"]["soil"]["profile"] == 12
    assert "survey: datetime.date(2024, 3, 5)" in printed["Read back"]
    assert "callback failed: UserError('Pile kinds need a reinforced design')" in run.stderr

    loads = json.loads(printed["View result of get_loads_view"])
    assert loads["view_type"] == "data" and loads["data"][0]["value"] == 120  # the NaN load was stored as null
    piles = json.loads(printed["View result of get_piles_view"])
    assert piles["geometry"]["geometry"].startswith("http://127.0.0.1:")
    assert json.loads(printed["Answer of the 'Use defaults' button"]) == {
        "parameters": {"design": {"general": {"main": {"length": 25, "reinforced": True}}}}}
    assert json.loads(printed["Download site_report.zip"]) == {
        "outline.csv": "52.0116,4.3571\n52.012,4.359\n52.0105,4.3597",
        "style.txt": "fill=#0078c8\nline=#000000\n"}
    assert json.loads(printed["Classified CPT"])[0] == "1.25 m: Clay"
    input_file = json.loads(printed["Input file of the pile program"])
    assert input_file["location"].startswith("http://127.0.0.1:") and input_file["content"] == [
        "[PILORA INPUT FILE]", "title=Quay wall foundation", "profile=CPT-01 (7 layers, 26 CPT rows)",
        "pile type=Prefab 40x40", "piles=4"]
    # The input file went to a worker of the queue "pilora"; its answer is the shipped output file, read.
    job = json.loads(printed["Job of the pile program"])
    assert (job["queue"], job["version"], job["first line"]) == ("pilora", 1, "[PILORA INPUT FILE]")
    results = json.loads(printed["Pile program results"])
    assert results["reader"] == "_VerificationParserV19" and results["calculation parameters"]["Use Xi3"] is True
    assert results["Rc;d per pile [kN]"] == {"P1": 1193.8, "P2": 1181.8, "P3": 1164.9, "P4": 1154.2}

    # The settlement model's input file ran on the worker "sedvora", whose answer is the shipped result file.
    settlements = json.loads(printed["Settlements of the quay fill"])
    assert settlements["input file"][2:] == ["layer=0.5 m: Sand", "layer=-1.5 m: Peat", "layer=-4.0 m: Soft Clay",
                                             "layer=-8.0 m: Dense Sand"]
    assert settlements["settlement at the top per day [m]"] == {"0.0": 0.0, "10.0": 0.0168, "100.0": 0.1321,
                                                                "1000.0": 0.3088}

    # The road of one CPT: parsed, classified, tidied, drawn.
    assert json.loads(printed["Parsed CPT"])["measurements"] == 26
    classified = json.loads(printed["Classified soil layout"])
    interpreted = json.loads(printed["Interpreted soil layout"])
    assert classified[0] == "Clay: 1.25 to 0.85 m" and len(interpreted) < len(classified)
    assert interpreted[0] == "Peat: 1.25 to -0.55 m"
    report = pathlib.Path(json.loads(printed["CPT report page"]))
    assert report.read_text(encoding="utf-8").startswith("<?xml") and "Geinterpreteerde" in report.read_text()

    # The cross-section between the CPT and a second one: one label per region of soil, bottom layer first.
    section = json.loads(printed["View result of get_cross_section_view"])
    assert section["view_type"] == "geometry" and section["geometry"]["geometry"].startswith("http://127.0.0.1:")
    labels = section["geometry"]["labels"]
    assert [label["text"] for label in labels] == [["Sand"], ["Clay"], ["Sand"], ["Peat"]]
    assert all(0 < label["x"] < 40 for label in labels)

    # The report filled by the Word service and the load check the workbook worker answered.
    office = json.loads(printed["Site report and load check"])
    assert office["report"] == ["Site report: Quay wall foundation", "Surveyed on 2024-03-05, checked by the app."]
    assert office["workbook job"] == {"queue": "excel", "version": 1} and office["total load [kN/m]"] == 165.5

    # The frame's input file from the template-filling service, decompressed: it lists the frame's objects.
    frame_files = json.loads(printed["Input file of the structural program"])
    assert (frame_files["beams"], frame_files["supports"], frame_files["combinations"]) == (
        ["B1", "B2", "B3"], ["SF1", "SF2"], ["ULS"])
    assert frame_files["input file"][2] == '  <node name="F1" x="0.0" z="0.0"/>'
    assert frame_files["input file"][-3:] == ['  <beam name="B3" from="4" to="2"/>', '  <load_case name="LC1"/>',
                                              "</project>"]
    assert frame_files["definition file"] == '<def_file version="6"/>'

    # The shed's node of the shipped Dynamo geometry as GLB: walls and roof by colour, footprint, corner posts.
    dynamo = json.loads(printed["Dynamo geometry"])
    assert dynamo["nodes"] == ["Path3D of 8 vertices", "PointCloud of 4 vertices", "Trimesh of 18 vertices",
                               "Trimesh of 8 vertices"]
    assert dynamo["bounds [m]"] == [[0, 0, 0], [4, 3, 3.5]]  # the filtered-out pane stands at y = -1
    assert dynamo["view result"]["geometry"]["geometry"].startswith("http://127.0.0.1:")

    # The frame's payload, its first calls per part.
    frame = json.loads(printed["Frame as an instruction list"])
    assert list(frame) == ["Materials", "Nodes", "CrossSections", "Lines", "NodesSupports", "LoadCases", "Loads",
                           "Calculation"]
    assert frame["Nodes"] == ['Add {"x": 0.0, "y": 0.0, "z": 0.0}', 'Add {"x": 6.0, "y": 0.0, "z": 0.0}']
    assert frame["Lines"][1].startswith('DefineAsBeam {"MaterialIndex": 1, "StartCrossSectionIndex": 1')
    assert frame["Calculation"] == ['LinearAnalysis {"UserInteraction": 1}']
