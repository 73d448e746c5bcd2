"""The example app that the README's first command runs."""
import json
import pathlib
import re
import subprocess
import sys
import textwrap

import pytest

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
    assert "| CPT file: source 70 (cpt.gef)" in printed["Read back"]  # from the platform's file manager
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


# The minimal app of the README's "Write an app": run as the README says, and shown there as it is and prints.
MINIMAL_APP = EXAMPLE.with_name("minimal_app.py")
README = EXAMPLE.parents[1] / "README.md"


@pytest.fixture(scope="module")
def minimal_run(tmp_path_factory):
    run = subprocess.run([sys.executable, str(MINIMAL_APP)], cwd=tmp_path_factory.mktemp("minimal"),
                         capture_output=True, text=True, timeout=120)
    assert run.returncode == 0, run.stderr
    return run


def test_minimal_app_runs_on_its_own(minimal_run):
    assert minimal_run.stderr == ""
    printed = sections(minimal_run.stdout)
    assert list(printed) == ["Form for the editor", "Params", "View definition of get_moments",
                             "View result of get_moments", "Answer of the 'Download report' button",
                             "Download B1_report.txt"]
    assert printed["Form for the editor"].splitlines() == [
        "beam.name: text, default 'B1'", "beam.span: number, default 6", "beam.load: number, default 10",
        "beam.support: select, default 'simply supported'", "report: download-button, calls download_report"]
    assert printed["Params"].splitlines()[1] == "Munch: params.beam.span = 7.5"
    assert json.loads(printed["View definition of get_moments"])["view_type"] == "data"
    # 12 kN/m over 7.5 m, both ends fixed: qL²/24 at mid-span, -qL²/12 at the supports, qL/2 at each support.
    assert printed["View result of get_moments"].splitlines() == [
        "Span moment: 28.1 kNm", "Support moment: -56.2 kNm", "Reaction: 45.0 kN"]
    assert json.loads(printed["Answer of the 'Download report' button"])["url"].startswith("http://127.0.0.1:")
    assert printed["Download B1_report.txt"].splitlines() == [
        "Beam B1: 7.5 m, fixed, 12.0 kN/m", "span moment 28.1 kNm, support moment -56.2 kNm"]


def readme_blocks():
    """The indented blocks of the README's "Write an app" section, dedented (commands, code, output)."""
    text = README.read_text(encoding="utf-8")
    section = text[text.index("## Write an app\n"):]
    section = section[:section.index("\n## ", 1)]
    blocks, current, previous = [], None, ""
    for line in section.splitlines():
        if current is not None and (line.startswith("    ") or not line.strip()):
            current.append(line)
        elif line.startswith("    ") and not previous.strip():
            current = [line]
            blocks.append(current)
        else:
            current = None
        previous = line
    return [textwrap.dedent("\n".join(block)).strip("\n") for block in blocks]


def test_readme_shows_the_minimal_app_as_it_is_and_prints(minimal_run):
    blocks = readme_blocks()
    commands = [block for block in blocks if block.startswith(("python ", "pip "))]
    outputs = [block for block in blocks if block.startswith("=== ")]
    code = [block for block in blocks if block not in commands + outputs]
    assert commands == ["python examples/minimal_app.py"]
    source = MINIMAL_APP.read_text(encoding="utf-8")
    # Each piece of code shown is a piece of the file, at whatever depth it stands there.
    assert code and all(any(textwrap.indent(block, " " * depth) in source for depth in range(0, 13, 4))
                        for block in code), code
    port = re.compile(r"127\.0\.0\.1:\d+")
    assert [port.sub("127.0.0.1:PORT", output) for output in outputs] == [
        port.sub("127.0.0.1:PORT", minimal_run.stdout.strip("\n"))]


def test_ci_runs_the_readme_commands():
    """`.ci/run` types the README's two commands on a fresh clone, CMake and Ninja added where the PATH lacks them."""
    text = README.read_text(encoding="utf-8")
    commands = [line.strip() for line in text.splitlines() if line.startswith("    pip install")]
    example, tests = (next(c for c in commands if c.endswith(end)) for end in ("examples/app.py", "python -X dev -m pytest"))
    assert example.startswith("pip install 'scikit-build-core>=0.10' nanobind==3.1.0 && ")
    ci = (README.parent / ".ci" / "run").read_text(encoding="utf-8").splitlines()
    assert [line for line in ci if line.startswith("pip ")] == [
        example.replace("nanobind==3.1.0", "nanobind==3.1.0$extra") + " || exit", tests + " || exit"]
