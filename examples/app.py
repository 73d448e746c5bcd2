"""A small app of the kind that runs on the platform: a pile foundation design.

It shows the SDK end to end: the app's input form (pages, tabs, sections, a dynamic array, a table and fields of
every kind), what the platform's editor gets from it for one set of params, the valid params, the params stored on
the platform and read back as objects, and the app's controller: a data view, a 3D geometry view, a button that
downloads a ZIP archive and one that sets params, each answered as the platform asks for it. A bearing-piles model
of the site gives the pile program's input file, which a worker of the platform runs (the example's worker answers
with the output file shipped beside this script, piles.fod), and the output file's parameters and tables are read.
Then the road of one
cone-penetration test: the GEF file of the form's CPT field (the platform's file manager holds the one shipped
beside this script, cpt.gef) is read through the params, parsed and classified by the platform's CPT services, the classified layout is tidied (thin layers folded, adjacent layers of one soil merged) and the CPT
report page is written as an SVG file whose path is printed. Then a soil cross-section between that CPT and
a second one 40 m further on (the same file with its ground level 0.8 m lower) is drawn in a 3D geometry view.
Then a small frame of the finite-element structural program (nodes, beams, supports, a load case and a
combination) gets its XML input file and definition file from the platform's template-filling service, as the
example plays it. Then the geometry a Dynamo graph produced (the geometry description shipped beside this script,
dynamo_geometry.json) is converted into a GLB file, one node of it kept, and shown in a 3D geometry view.
Last, a portal frame is built for the instruction-list structural program, and the first remote calls of each
part of its payload are printed.

Run it after installing the package as the README's "Run the example app" says:

    python examples/app.py

The example plays the platform's part too: the repository's local platform (local_platform/, the one the tests
run against) runs inside it, on 127.0.0.1 only. Its entity storage, file manager and temporary storage keep what
the app stores in memory, its CPT services answer as the tests see them, and its template-filling services and
workers answer as the example plays them.
"""
import base64
import datetime
import io
import json
import logging
import sys
import tempfile
import zipfile
from pathlib import Path

import matplotlib
import numpy as np

from tessam import entiqa
from tessam import parametrization as form
from tessam.core import Color, File, _Context
from tessam.errors import UserError
from tessam.external import pilora, sedvora, strukel
from tessam.external.framix import framix, object as framix_objects
from tessam.external.excel import Excel
from tessam.external.spreadsheet import NamedInputCell, NamedOutputCell
from tessam.external.word import WordFileTag, render_word_file
from tessam.geo import GEFFile, PositionalSoilLayout, SoilLayer, SoilLayout, SoilLayout2D, TableMethod, gef_visualization
from tessam.geometry import (CircularExtrusion, GeoPoint, GeoPolygon, GeoPolyline, Group, Line, Material, Point,
                             Polyline)
from tessam.result import DownloadResult, SetParamsResult
from tessam.views import DataGroup, DataItem, DataResult, DataView, GeometryResult, GeometryView
from tessam.parametrization import (
    ActionButton, AutocompleteField, BooleanField, ChildEntityMultiSelectField, ChildEntityOptionField, DateField,
    DownloadButton, DynamicArray, EntityMultiSelectField, EntityOptionField, FileField, GeoPointField,
    GeoPolygonField, GeoPolylineField, HiddenField, IntegerField, IsTrue, LineBreak, Lookup, MultiFileField,
    MultiSelectField, NumberField, OptimizationButton, OptionField, OutputField, Page, Parametrization, Section,
    SetParamsButton, SiblingEntityMultiSelectField, SiblingEntityOptionField, Tab, Table, Text, TextAreaField,
    TextField, ToggleButton,
)

# The platform's part, played by the local platform of the repository.
sys.path.insert(0, str(Path(__file__).resolve().parents[1]))
from local_platform import Platform  # noqa: E402
from local_platform.cpt_services import CPTServices  # noqa: E402
from local_platform.entities import Entities  # noqa: E402
from local_platform.files import Files  # noqa: E402
from local_platform.frame_templates import FrameTemplates  # noqa: E402
from local_platform.params import param_types  # noqa: E402
from local_platform.pile_templates import PileTemplates  # noqa: E402
from local_platform.settlement_templates import SettlementTemplates  # noqa: E402
from local_platform.storage import Storage  # noqa: E402
from local_platform.word_templates import WordTemplates  # noqa: E402
from local_platform.workers import Workers  # noqa: E402

HERE = Path(__file__).resolve().parent

# --- The app's input form


def pile_kinds(params, **kwargs):
    """The pile kinds the design allows; an unreinforced design allows none.

    Read by key: the editor's requests give the params as a Munch, validation gives a plain dict.
    """
    if not params["design"]["general"]["main"]["reinforced"]:
        raise UserError("Pile kinds need a reinforced design")
    return ["driven", "bored"]


class FoundationForm(Parametrization):
    _concretes = ["C20/25", "C30/37", "C35/45"]

    site = Page("Site", views=["site_map"])
    site.intro = Text("Enter the site and its soil investigation.")
    site.location = Section("Location")
    site.location.site_name = TextField("Site name", default="Harbour")
    site.location.point = GeoPointField("Location")
    site.location.route = GeoPolylineField("Access route")
    site.location.outline = GeoPolygonField("Site outline")
    site.location.survey = DateField("Survey date")
    site.location.notes = TextAreaField("Notes")
    site.soil = Section("Soil")
    site.soil.profile = EntityOptionField("Soil profile", ["SoilProfile"])
    site.soil.borehole = ChildEntityOptionField("Borehole")
    site.soil.neighbour = SiblingEntityOptionField("Neighbouring site")
    site.soil.profiles = EntityMultiSelectField("Other profiles", ["SoilProfile"])
    site.soil.boreholes = ChildEntityMultiSelectField("Other boreholes")
    site.soil.neighbours = SiblingEntityMultiSelectField("Other sites")
    site.soil.cpt = FileField("CPT file", [".gef"])
    site.soil.photos = MultiFileField("Photos", [".png", ".jpg"])

    design = Page("Design", views="pile_plan")
    design.general = Tab("General")
    design.general.main = Section("Main")
    design.general.main.pile_count = IntegerField("Piles", min=1, max=20, default=2)
    design.general.main.max_length = NumberField("Max length", suffix="m", default=30)
    design.general.main.length = NumberField("Length", suffix="m", min=5,
                                             max=Lookup("design.general.main.max_length"))
    design.general.main.concrete = OptionField("Concrete", _concretes, default="C30/37")
    design.general.main.checks = MultiSelectField("Checks", ["bearing", "settlement", "buckling"],
                                                  default=["bearing"])
    design.general.main.supplier = AutocompleteField("Supplier", ["Harbour piling works", "Delta foundations"])
    design.general.main.reinforced = BooleanField("Reinforced")
    design.general.main.pile_kind = OptionField("Pile kind", pile_kinds)
    design.general.main.gap = LineBreak()
    design.general.main.capacity = OutputField("Capacity", value=Lookup("design.general.main.length"), suffix="kN",
                                               visible=IsTrue(Lookup("design.general.main.reinforced")))
    design.general.main.revision = HiddenField("Revision", name="revision")
    design.piles = Tab("Piles")
    design.piles.layout = DynamicArray("Pile layout", min=1, max=Lookup("design.general.main.pile_count"),
                                       row_label="Pile")
    design.piles.layout.x = NumberField("x", suffix="m")
    design.piles.layout.y = NumberField("y", suffix="m")
    design.piles.layout.raked = ToggleButton("Raked")
    design.piles.layout.installed = DateField("Installed")
    design.piles.layout.kind = OptionField("Kind", ["driven", "bored"])
    design.piles.loads = Table("Load cases", default=[{"case": "ULS", "force": 100, "combination": "ULS"}])
    design.piles.loads.case = TextField("Case")
    design.piles.loads.force = NumberField("Force", suffix="kN")
    design.piles.loads.combination = OptionField("Combination", ["ULS", "SLS"])

    analyse = ActionButton("Analyse", "analyse")
    report = DownloadButton("Report", "report")
    optimise = OptimizationButton("Optimise", "optimise")
    reset = SetParamsButton("Use defaults", "use_defaults")


def sample_params(api):
    """One entity's params as the app holds them: objects for dates, places, entities and files."""
    outline = site_outline()
    return {
        "site": {
            "intro": None,
            "location": {"site_name": "Harbour", "point": GeoPoint(52.0116, 4.3571),
                         "route": GeoPolyline(outline.points[0], outline.points[1]), "outline": outline,
                         "survey": datetime.date(2024, 3, 5), "notes": "Old quay wall along the east side."},
            "soil": {"profile": api.get_entity(12), "borehole": api.get_entity(21), "neighbour": None,
                     "profiles": [api.get_entity(13)], "boreholes": [], "neighbours": [],
                     "cpt": entiqa.FileResource(70, api), "photos": [entiqa.FileResource(71, api)]},
        },
        "design": {
            "general": {"main": {"pile_count": 2, "max_length": 30, "length": 32.5, "concrete": "C30/37",
                                 "checks": ["bearing", "settlement"], "supplier": "Harbour piling works",
                                 "reinforced": False, "pile_kind": "driven", "capacity": 1250.0}},
            "piles": {
                "layout": [{"x": np.float64(x), "y": 0.0, "raked": x > 0, "installed": None, "kind": "driven"}
                           for x in (0.0, 1.5, 3.0)],
                "loads": [{"case": "ULS", "force": np.int64(120), "combination": "ULS"},
                          {"case": "SLS", "force": float("nan"), "combination": "SLS"}],
            },
        },
        "revision": 3,
    }


# --- What the platform's controller does with the form


def show(title, value):
    print(f"=== {title}")
    print(json.dumps(value, indent=1, default=repr))


def run_form(api):
    controller_form = FoundationForm(width=50)
    description = controller_form._generate_entity_type()
    show("Field specification for the editor", description)

    params = form._deserialize_params(None, form._serialize_params(sample_params(api)))
    state = controller_form._generate(params, 5, "Quay wall foundation")
    show("Per-request state for the sample params", state)

    # Validation refuses what the editor only reports: the params are put right first.
    stored = form._serialize_params(sample_params(api))
    stored["design"]["general"]["main"].update(length=25, reinforced=True)
    show("Valid params", controller_form._create_valid_params({**stored, "name": "Quay wall foundation"}))
    return description


def store_and_read_back(entities):
    """The sample params stored on the platform through the REST client, and read back as objects."""
    api = entiqa.API()
    api.get_entity(5).set_params(sample_params(api))
    show("Stored on the platform", entities.properties(5))
    restored = api.get_entity(5).last_saved_params
    location, soil = restored.site.location, restored.site.soil
    print("=== Read back")
    print("survey:", repr(location.survey))
    print("location:", location.point, "| outline corners:", len(location.outline.points))
    print("soil profile: entity", soil.profile.id, f"| CPT file: source {soil.cpt._source_id} ({soil.cpt.filename})")
    print("second pile:", dict(restored.design.piles.layout[1]))
    print("load cases:", [dict(row) for row in restored.design.piles.loads])
    [revision] = api.get_entity_revisions(5)
    print("revisions:", 1, "| revision survey:", repr(revision.params.site.location.survey))
    return restored


# --- The app's controller: views and the answers of its buttons


class FoundationController:
    parametrization = FoundationForm

    @DataView("Pile loads", duration_guess=1)
    def get_loads_view(self, params, **kwargs):
        loads = params.design.piles.loads
        rows = {f"case_{i}": DataItem(row.case, row.force, suffix="kN") for i, row in enumerate(loads)}
        total = sum(row.force for row in loads if row.force is not None)  # a NaN was stored as null
        return DataResult(DataGroup(total=DataItem("Total", total, suffix="kN", subgroup=DataGroup(**rows))))

    @GeometryView("Piles", duration_guess=1)
    def get_piles_view(self, params, **kwargs):
        concrete = Material("concrete", Color(180, 180, 180))
        length = params.design.general.main.length
        piles = [CircularExtrusion(0.4, Line(Point(pile.x, pile.y, 0), Point(pile.x, pile.y, -length)),
                                   material=concrete) for pile in params.design.piles.layout]
        cap = Line(Point(0, 0, 0), Point(10, 0, 0), material=concrete)
        return GeometryResult([Group(piles), cap])

    def report(self, params, **kwargs):
        outline = params.site.location.outline
        return DownloadResult(zipped_files={"outline.csv": File.from_data(outline_csv(outline)),
                                            "style.txt": io.BytesIO(style_text().encode())},
                              file_name="site report.zip")

    def use_defaults(self, params, **kwargs):
        return SetParamsResult({"design": {"general": {"main": {"length": 25, "reinforced": True}}}})


def site_outline():
    """The outline of a building site, as an app's geographic input would give it."""
    return GeoPolygon(GeoPoint(52.0116, 4.3571), GeoPoint(52.0120, 4.3590), GeoPoint(52.0105, 4.3597))


def outline_csv(outline):
    return "\n".join(f"{p.lat},{p.lon}" for p in outline.points)


def style_text():
    return f"fill={Color(0, 120, 200).hex}\nline={Color.black().hex}\n"


def answer_requests(storage, params):
    """What the platform asks of the controller: two views, then the answers of two buttons."""
    controller = FoundationController()
    for name in ["get_loads_view", "get_piles_view"]:
        # A decorated view method stands in the class as the decorator's own bound method: the platform passes
        # the controller object as its first argument, and so does the example.
        view = getattr(FoundationController, name)
        show(f"View definition of {name}", view.__self__._serialize())
        result = view(controller, params=params, entity_id=5, entity_name="Quay wall foundation")
        show(f"View result of {name}", result._serialize())

    show("Answer of the 'Use defaults' button", controller.use_defaults(params)._serialize())
    answer = controller.report(params)._serialize()
    show("Answer of the 'Report' button", answer)
    download = next(upload for upload in storage.uploads if upload.download_url == answer["url"])
    with zipfile.ZipFile(io.BytesIO(Storage.fetch(answer["url"]))) as zf:
        show(f"Download {download.file_name}", {name: zf.read(name).decode() for name in zf.namelist()})


# --- A pile foundation for the site's CPT

# The soils the qualification table tells apart, and the standard soil of the pile program each one becomes.
QUALIFICATION_TABLE = [
    {"name": "Peat", "color": "166,42,42", "qc_min": None, "qc_max": 1.0, "rf_min": 5, "rf_max": None},
    {"name": "Clay", "color": "0,128,0", "qc_min": None, "qc_max": 3.0, "rf_min": 2, "rf_max": None},
    {"name": "Loam", "color": "100,160,60", "qc_min": None, "qc_max": 6.0, "rf_min": 1, "rf_max": None},
    {"name": "Sand", "color": "255,230,0", "qc_min": None, "qc_max": None, "rf_min": None, "rf_max": None},
]
PILE_SOILS = {"Peat": "Peat, not pl, weak", "Clay": "Clay, clean, moderate", "Loam": "Loam, sl san, moderate",
              "Sand": "Sand, clean, moderate"}


class PileInputFiles(PileTemplates):
    """The pile program's template-filling service as the example plays it: the local platform's service reads
    the model document from temporary storage and leaves at the upload location it was given an input file that
    sums the document up."""

    def made(self, model):
        lines = ["[PILORA INPUT FILE]", f"title={model['metadata']['title_1']}",
                 *(f"profile={profile['name']} ({len(profile['layers'])} layers, "
                   f"{len(profile['cpt']['measurements'])} CPT rows)" for profile in model["profiles"]),
                 *(f"pile type={pile_type['name']}" for pile_type in model["pile_types"]),
                 f"piles={len(model['piles'])}"]
        return ("\r\n".join(lines) + "\r\n").encode()


def design_piles(platform, storage):
    """A bearing-piles model of the site: the CPT parsed and classified by the platform's services, its layers as
    the pile program's standard soils, one pile type and a row of piles; then the program's input file."""
    PileInputFiles(platform, storage)
    cpt = GEFFile.from_file(HERE / "cpt.gef").parse()
    layout = cpt.classify(TableMethod(QUALIFICATION_TABLE, ground_water_level=-1000))
    layers = [pilora.ProfileLayer(layer.top_of_layer / 1000, PILE_SOILS[layer.soil.name]) for layer in layout.layers]
    show("Classified CPT", [f"{layer.top_of_layer / 1000:.2f} m: {layer.soil.name}" for layer in layout.layers])

    options = pilora.BearingPilesCalculationOptions(pilora.CalculationType.BEARING_CAPACITY_AT_FIXED_PILE_TIP_LEVEL,
                                                    True)
    model = pilora.BearingPilesModel(pilora.ConstructionSequence.CPT_EXCAVATION_INSTALL, options, -1.0)
    model.import_profile(cpt, layers, 121500.0, 487300.0, -1.0, -2.0, 1.0, -0.8, -0.8, 0.05)
    model.create_pile_type("Prefab 40x40", pilora.RectPile(0.4, 0.4), pilora.PileType.PREFAB_CONCRETE,
                           pilora.PileSlipLayer.NONE, material=pilora.PileMaterial.CONCRETE)
    for number in range(4):
        model.create_pile(f"P{number + 1}", 121500.0 + 2.5 * number, 487300.0, -0.5, 5.0, 900.0, 650.0)
    input_file = model.generate_input_file(pilora.Metadata(title_1="Quay wall foundation", project_id="2026-017"),
                                           as_file=True)
    show("Input file of the pile program",
         {"location": input_file._url, "content": input_file.getvalue_binary().decode().splitlines()})
    return input_file


def run_pile_analysis(workers, input_file):
    """The pile program run on a worker of the queue "pilora": the worker as the example plays it answers at once
    with the output file shipped beside the example."""
    workers.answer("pilora", files={".fod": HERE / "piles.fod"}, times=1)
    analysis = pilora.PiloraAnalysis(input_file)
    analysis.execute(timeout=60)
    job = workers.jobs[-1]
    sent = base64.b64decode(job.content["body"])
    show("Job of the pile program", {"queue": job.queue, "version": job.version,
                                     "input bytes": len(sent), "first line": sent.decode().splitlines()[0]})

    fod = analysis.get_output_file()
    reader = pilora.OutputFileParser(io.StringIO(fod.getvalue().decode()))
    piles = reader.results()["BEARING CAPACITY PER PILE"]
    show("Pile program results", {
        "reader": type(reader).__name__,
        "calculation parameters": reader.calculation_parameters,
        "Rc;d per pile [kN]": dict(zip(piles["Pile name"].str.strip('"'), piles["Rc;d"])),
        "largest settlement [m]": float(piles["Settlement"].max()),
    })


# --- Settlements under the quay fill


class SettlementInputFiles(SettlementTemplates):
    """The settlement program's template-filling service as the example plays it: an input file that lists the
    model's title and layers."""

    def made(self, body):
        model = body["input"]
        return "\r\n".join(["[SEDVORA INPUT FILE]", f"title={model['title_1']}",
                             *(f"layer={top} m: {soil}" for top, soil in model["geometry"]["layers"])]) + "\r\n"


def settle_site(platform, workers):
    """A one-dimensional settlement model of the site's soil column under the quay fill: its input file from the
    template-filling service as the example plays it, run on a worker of the queue "sedvora" that answers with the
    result file shipped beside the example, and a few settlements read from that file."""
    SettlementInputFiles(platform)
    model = sedvora.Model1D(sedvora.CalculationModel.NEN_KOPPEJAN, sedvora.ConsolidationModel.TERZAGHI)
    model.update_geometry(-12.0, [(0.5, "Sand"), (-1.5, "Peat"), (-4.0, "Soft Clay"), (-8.0, "Dense Sand")],
                          phreatic_level=-1.0)
    model.create_uniform_load("Quay fill", 0, 18.0, 2.0, 0.5)
    model.set_calculation_times(10, 100, 1000)
    input_file = model.generate_input_file(sedvora.Metadata(title_1="Quay wall settlements"))
    workers.answer("sedvora", files={".sld": HERE / "settlements.sld"}, times=1)
    analysis = sedvora.SedvoraAnalysis(input_file)
    analysis.execute(timeout=60)
    reader = sedvora.OutputFileParser(analysis.get_sld_file())
    vertical = reader.vertical_results[1]
    per_time = vertical["vertical_data"]
    show("Settlements of the quay fill", {
        "input file": input_file.getvalue().decode().splitlines(),
        "vertical at x [m]": vertical["coordinates"]["x"],
        "settlement at the top per day [m]": {day: round(data["Settlement"][0], 4) for day, data in per_time.items()},
        "residual settlement [m]": dict(zip(reader.residual_times[1]["Time"],
                                            reader.residual_times[1]["Residual settlement"])),
    })


# --- The road of one CPT

# One row per soil: bounds on the cone resistance (MPa) and the friction number (%); None leaves a bound open.
REPORT_TABLE = [
    {"name": name, "color": color, "qc_min": qc_min, "qc_max": qc_max, "qc_norm_min": None, "qc_norm_max": None,
     "rf_min": rf_min, "rf_max": rf_max, "gamma_dry_min": None, "gamma_dry_max": None, "gamma_wet_min": None,
     "gamma_wet_max": None, "gamma": gamma}
    for name, color, qc_min, qc_max, rf_min, rf_max, gamma in [
        ("Peat", "166,42,42", None, 1, 5, None, 11),
        ("Clay", "0,128,0", None, 2, 2, 5, 17),
        ("Sand", "255,230,0", 2, None, 0, 2, 19),
        ("Clayey sand", "200,170,60", 1, None, 0, 5, 18),
    ]
]


def layers_of(layout):
    return [f"{layer.soil.name}: {layer.top_of_layer / 1000:.2f} to {layer.bottom_of_layer / 1000:.2f} m"
            for layer in layout.layers]


def cpt_road(cpt_file):
    """The CPT of the form's file field parsed and classified by the platform's services, the layout tidied, and
    the report page drawn."""
    cpt = GEFFile(cpt_file.file.getvalue()).parse(additional_columns=["fs", "u2"])
    show("Parsed CPT", {"name": cpt.name, "ground level [mm]": cpt.ground_level_wrt_reference,
                        "height system": cpt.height_system, "measurements": cpt.num_of_measurements})
    classified = cpt.classify(TableMethod(REPORT_TABLE, ground_water_level=-1000))
    show("Classified soil layout", layers_of(classified))
    # The user's layout: no layer thinner than half a metre, adjacent layers of one soil as one.
    interpreted = SoilLayout.from_dict(classified.serialize())
    interpreted.filter_layers_on_thickness(500, merge_adjacent_same_soil_layers=True)
    interpreted.update_layers()
    show("Interpreted soil layout", layers_of(interpreted))
    path = Path(tempfile.gettempdir()) / "cpt_report.svg"
    path.write_text(gef_visualization(cpt, classified, interpreted), encoding="utf-8")
    show("CPT report page", str(path))
    return interpreted


# --- A cross-section between two CPTs


def second_cpt_layout():
    """The second CPT: the shipped file with its ground level 0.8 m lower, classified and tidied alike."""
    text = (HERE / "cpt.gef").read_text(encoding="ISO-8859-1").replace("#ZID= 31000, 1.25", "#ZID= 31000, 0.45")
    layout = GEFFile(text).parse().classify(TableMethod(REPORT_TABLE, ground_water_level=-1000))
    layout.filter_layers_on_thickness(500, merge_adjacent_same_soil_layers=True)
    layout.update_layers()
    return layout


def positional(x, layout):
    """A layout at x in metres, bottom layer first, as a cross-section is built from."""
    return PositionalSoilLayout(x, [SoilLayer(layer.soil, layer.top_of_layer / 1000, layer.bottom_of_layer / 1000)
                                    for layer in reversed(layout.layers)])


class CrossSectionController:
    @GeometryView("Soil cross-section", duration_guess=1)
    def get_cross_section_view(self, params, **kwargs):
        first, second = positional(0, params["first"]), positional(40, params["second"])
        ground = Polyline([Point(0, first.layers[-1].top_of_layer), Point(20, 0.6),
                           Point(40, second.layers[-1].top_of_layer)])
        section = SoilLayout2D.from_positional_soil_layouts([first, second], ground)
        geometry, labels = section.visualize_geometry(visualize_border=True, opacity=0.8)
        return GeometryResult(geometry, labels=labels)


def cross_section(interpreted):
    view = CrossSectionController.get_cross_section_view
    params = {"first": interpreted, "second": second_cpt_layout()}
    result = view(CrossSectionController(), params=params, entity_id=5, entity_name="Quay wall foundation")
    show("View result of get_cross_section_view", result._serialize())


# --- A site report from a Word template and a load check in a workbook


class FilledTags(WordTemplates):
    """The Word template-filling service as the example plays it: the local platform's service reads the template
    payload from temporary storage and stores, as the filled document, the template's text with each {{ tag }}
    replaced by its value."""

    def made(self, payload):
        text = base64.b64decode(payload["file_content"]).decode()
        for tag, entry in payload["tags"].items():
            text = text.replace("{{ %s }}" % tag, str(entry["value"]))
        return text.encode()


def add_loads(content):
    """A workbook worker as the example plays it: the workbook's total load is the sum of its two loads."""
    loads = {cell["name"]: float(cell["value"]) for cell in content["input"]["named_cells"]}
    return {"success": True, "result_v2": {
        "filled_template": content["template"], "direct_cells": [],
        "named_cells": [{"name": "total_load", "value": loads["permanent"] + loads["variable"]}]}}


def report_and_workbook(platform, storage, workers):
    """A one-page site report filled through the platform's Word service, and the quay's load check evaluated in a
    workbook by a worker of the queue "excel" (the worker as the example plays it adds the two loads)."""
    FilledTags(platform, storage)
    template = io.BytesIO(b"Site report: {{ site }}\nSurveyed on {{ survey }}, checked by {{ engineer }}.")
    report = render_word_file(template, [WordFileTag("site", "Quay wall foundation"),
                                         WordFileTag("survey", "2024-03-05"), WordFileTag("engineer", "the app")])
    workers.work("excel", add_loads, times=1)
    check = Excel(io.BytesIO(b"quay-check.xlsm"), [NamedInputCell("permanent", 120.0),
                                                   NamedInputCell("variable", 45.5)],
                  named_output_cells=[NamedOutputCell("total_load")])
    check.execute(timeout=60)
    show("Site report and load check", {
        "report": report.getvalue_binary().decode().splitlines(),
        "workbook job": {"queue": workers.jobs[-1].queue, "version": workers.jobs[-1].version},
        "total load [kN/m]": check.get_named_cell_result("total_load"),
    })


# --- The geometry of a Dynamo graph

SHED_NODE = "5b0c7e1a93d24f6b8a41c2e9d3f7a605"  # the graph's "Shed" node, as DynamoFile.get_node_id gives it


class DynamoGeometryController:
    @GeometryView("Dynamo geometry", duration_guess=1)
    def get_dynamo_view(self, params, **kwargs):
        from tessam.external.dynamo import convert_geometry_to_glb

        description = File.from_path(HERE / "dynamo_geometry.json")
        return GeometryResult(convert_geometry_to_glb(description, filter=[SHED_NODE]))


def dynamo_geometry():
    """The geometry description Dynamo wrote for a graph's nodes, the shed's node kept: its walls and roof as one
    mesh per colour, its footprint as line segments, its corner posts as points, in a GLB file that the geometry
    view uploads; the file's content is read back with trimesh."""
    import trimesh

    view = DynamoGeometryController.get_dynamo_view
    result = view(DynamoGeometryController(), params={}, entity_id=5, entity_name="Quay wall foundation")
    glb = result.geometry.getvalue_binary()
    scene = trimesh.load(io.BytesIO(glb), file_type="glb")
    show("Dynamo geometry", {
        "nodes": sorted(f"{type(node).__name__} of {len(node.vertices)} vertices" for node in scene.geometry.values()),
        "bounds [m]": scene.bounds.tolist(),
        "view result": result._serialize(),
    })


# --- A frame as an instruction list

def frame_instructions():
    """A portal frame for the instruction-list structural program: every object the app creates through the model's
    interfaces is a remote call of the program, recorded in order; the payload's first calls of each part are shown."""
    model = strukel.Model()
    concrete = model.materials.add_from_catalog("C30/37", strukel.Material.DesignCode.EURO_CODE)
    column = model.cross_sections.create_rectangular(0.4, 0.4, name="Column")
    feet = [model.nodes.create(0, 0, 0), model.nodes.create(6, 0, 0)]
    tops = [model.nodes.create(0, 0, 4), model.nodes.create(6, 0, 4)]
    members = [model.lines.create(a, b).define_as_beam(concrete, column)
               for a, b in [(feet[0], tops[0]), (tops[0], tops[1]), (tops[1], feet[1])]]
    for foot in feet:
        model.node_supports.create_relative_to_member(foot, stiffness_x=1e10, stiffness_y=1e10, stiffness_z=1e10)
    dead = model.load_cases.create("Dead")
    for member in members:
        model.loads.create_beam_self_weight(dead, member)
    model.results.nodal_displacements(tops)
    payload = model._serialize()
    show("Frame as an instruction list",
         {part: [f"{name} {json.dumps(parameters)}" for name, parameters in record["Functions"][:2]]
          for part, record in payload.items() if record["Functions"]})


# --- A frame for the finite-element structural program


class FrameInputFiles(FrameTemplates):
    """The structural program's template-filling service as the example plays it: an XML input file that lists
    the document's nodes, beams and load cases; the local platform's service packs it, gzip-compressed and in
    base64, with a definition file."""

    def made(self, document):
        lines = ['<?xml version="1.0" encoding="UTF-8"?>', "<project>",
                 *(f'  <node name="{n["Node"]["name"]}" x="{n["Node"]["x"]}" z="{n["Node"]["z"]}"/>'
                   for n in document["nodes"]),
                 *(f'  <beam name="{b["Beam"]["name"]}" from="{b["Beam"]["begin_node"]}" '
                   f'to="{b["Beam"]["end_node"]}"/>' for b in document["beams"]),
                 *(f'  <load_case name="{next(iter(case.values()))["name"]}"/>' for case in document["load_cases"]),
                 "</project>"]
        return ("\n".join(lines) + "\n").encode()


def frame_input_file(platform):
    """A portal frame of the finite-element structural program: two columns and a girder, both feet fixed, the
    girder loaded in one load case and one combination; its input file and definition file from the platform."""
    FrameInputFiles(platform)
    o = framix_objects
    model = framix.Model()
    column = model.create_rectangular_cross_section("C400", o.Material(1, "C30/37"), 0.4, 0.4)
    feet = [model.create_node("F1", 0, 0, 0), model.create_node("F2", 6, 0, 0)]
    tops = [model.create_node("T1", 0, 0, 4), model.create_node("T2", 6, 0, 4)]
    beams = [model.create_beam(a, b, column) for a, b in [(feet[0], tops[0]), (tops[0], tops[1]), (tops[1], feet[1])]]
    fixed = o.PointSupport.Freedom.RIGID
    for foot in feet:
        model.create_point_support(f"S{foot.name}", foot, o.PointSupport.Type.STANDARD, (fixed,) * 6, (0.0,) * 6,
                                   o.PointSupport.CSys.GLOBAL)
    group = model.create_load_group("Imposed", o.LoadGroup.LoadOption.VARIABLE, o.LoadGroup.RelationOption.STANDARD,
                                    o.LoadGroup.LoadTypeOption.CAT_B)
    offices = model.create_variable_load_case("LC1", "offices", group, o.LoadCase.VariableLoadType.STATIC,
                                              o.LoadCase.Specification.STANDARD, o.LoadCase.Duration.MEDIUM)
    L = o.LineLoad
    model.create_line_load("q", offices, beams[1], L.Type.FORCE, L.Distribution.UNIFORM, -5e3, -5e3, L.Direction.Z,
                           0, 1, L.CDef.RELATIVE, L.CSys.GLOBAL, L.Origin.FROM_START, 0, 0)
    model.create_load_combination("ULS", o.LoadCombination.Type.EN_ULS_SET_B, {offices: 1.5})
    input_file, def_file = model.generate_xml_input()
    show("Input file of the structural program", {
        "beams": [beam.name for beam in model.beams],
        "supports": [support.name for support in model.point_supports],
        "combinations": [combination.name for combination in model.load_combinations],
        "input file": input_file.read().decode().splitlines(),
        "definition file": def_file.read().decode().splitlines()[1],
    })


class CallbackFailures(logging.Formatter):
    """One line per failing app callback that the form module logs."""

    def format(self, record):
        failure = record.exc_info[1] if record.exc_info else None
        return f"{record.levelname} {record.name}: callback failed: {failure!r}"


def main():
    matplotlib.use("Agg")  # pictures go to files; no window is opened
    handler = logging.StreamHandler()
    handler.setFormatter(CallbackFailures())
    logging.getLogger("tessam.parametrization").addHandler(handler)

    # Before the job starts, the editor's form needs no platform; storage and downloads do.
    description = run_form(entiqa._API("example-job", "http://127.0.0.1:9/api/"))
    with Platform() as platform:
        # The platform keeps the site's entity, the files its params name, its temporary storage and its CPT
        # services for the whole run; the template-filling services and the workers are added where the example
        # plays them.
        entities = Entities(platform)
        entities.add(5, "Quay wall foundation", type_name="Foundation", type_id=3,
                     param_types=param_types(description))
        files = Files(platform)
        files.add(70, (HERE / "cpt.gef").read_bytes(), "cpt.gef", entity_id=5)
        files.add(71, b"\x89PNG\r\n\x1a\n", "quay.png", entity_id=5)
        storage = Storage(platform)
        CPTServices(platform)
        workers = Workers(platform)
        _Context.job_token, _Context.api_endpoint = "example-job", platform.base_url
        restored = store_and_read_back(entities)
        answer_requests(storage, restored)
        run_pile_analysis(workers, design_piles(platform, storage))
        settle_site(platform, workers)
        cross_section(cpt_road(restored.site.soil.cpt))
        report_and_workbook(platform, storage, workers)
        frame_input_file(platform)
        dynamo_geometry()
        if platform.errors:  # a service or worker of the platform failed; the app saw only its error reply
            raise RuntimeError(f"the local platform failed: {platform.errors!r}")
    frame_instructions()


if __name__ == "__main__":
    main()
