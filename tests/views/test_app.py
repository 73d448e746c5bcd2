"""A small app's controller, its views called as the platform calls them."""

import base64
import io
import json
import struct
from collections import OrderedDict

import numpy as np
import pytest
import trimesh
from munch import Munch

from tessam.core import Color, File
from tessam.geometry import CircularExtrusion, Group, Line, Material, Point, Polygon
from tessam.views import (DataGroup, DataItem, DataResult, DataView, GeometryResult, GeometryView, ImageResult,
                          ImageView, Label, MapLegend, MapPoint, MapPolygon, MapResult, MapView, PDFResult, PDFView,
                          PlotlyResult, PlotlyView, Summary, SummaryItem, WebResult, WebView)

DOCUMENT_HEAD = ["view_type", "version", "status", "error_message"]
DRAWING = '<?xml version="1.0"?>\n<svg xmlns="http://www.w3.org/2000/svg" width="10" height="4"/>'
REPORT = b"%PDF-1.4\n%%EOF\n"
STEEL = Color(80, 80, 200)
CONCRETE = Color(180, 180, 180)


class Controller:
    summary = Summary(
        mass=SummaryItem("Total mass", float, "get_data_view", "totals.mass", suffix="t"),
        span=SummaryItem("Span", float, "parametrization", "geometry.span", suffix="m"),
    )

    @GeometryView("3D model", duration_guess=1, up_axis="Y", default_shadow=True)
    def get_geometry_view(self, params, **kwargs):
        span, height = params.geometry.span, params.geometry.height
        steel = Material("steel", STEEL, threejs_metalness=0.8, threejs_roughness=0.3)
        concrete = Material("concrete", CONCRETE)
        deck = Polygon([Point(0, 0, height), Point(span, 0, height), Point(span, 4, height), Point(0, 4, height)],
                       material=concrete)
        column = CircularExtrusion(0.4, Line(Point(span / 2, 2, 0), Point(span / 2, 2, height)), material=steel)
        edge = Line(Point(0, 0, height), Point(span, 0, height), material=steel)
        return GeometryResult([Group([deck, column]), edge], labels=[Label(Point(span / 2, 2, height), "Column")])

    @DataView("Results", duration_guess=2, description="Masses and forces")
    def get_data_view(self, params, **kwargs):
        totals = DataGroup(mass=DataItem("Mass", 12.5, suffix="t"),
                           force=DataItem("Force", 122.6, suffix="kN", number_of_decimals=0))
        return DataResult(DataGroup(totals=DataItem("Totals", None, subgroup=totals)))

    @ImageView("Drawing", duration_guess=1)
    def get_image_view(self, params, **kwargs):
        return ImageResult(io.StringIO(DRAWING))

    @MapView("Site", duration_guess=1)
    def get_map_view(self, params, **kwargs):
        borehole = MapPoint(52.01, 4.36, title="B1", identifier="B1", icon="drop")
        site = MapPolygon([MapPoint(52.0, 4.35), MapPoint(52.0, 4.37), MapPoint(52.02, 4.37)], identifier=7)
        return MapResult([borehole, site], legend=MapLegend([(STEEL, "Boreholes")]),
                         interaction_groups={"boreholes": [borehole], "areas": [7]})

    @WebView("Report page", duration_guess=1)
    def get_web_view(self, params, **kwargs):
        return WebResult(html=f"<h1>Span {params.geometry.span} m</h1>")

    @PlotlyView("Chart", duration_guess=1)
    def get_plotly_view(self, params, **kwargs):
        return PlotlyResult({"data": [{"type": "scatter", "x": [0, params.geometry.span], "y": [0, 1]}]})

    @PDFView("Specification", duration_guess=1)
    def get_pdf_view(self, params, **kwargs):
        return PDFResult(file=File.from_data(REPORT))


VIEWS = ["get_geometry_view", "get_data_view", "get_image_view", "get_map_view", "get_web_view",
         "get_plotly_view", "get_pdf_view"]


@pytest.fixture
def params():
    return Munch(geometry=Munch(span=10, height=3))


def request_view(name, params):
    """One view request: the wrapper with the controller and the request's keywords, the summary check, the document."""
    controller = Controller()
    result = getattr(Controller, name)(controller, params=params, entity_id=12, entity_name="Bridge", workspace_id=3)
    assert result._validate(Controller.summary, name) is None
    return result._serialize()


def test_view_definitions():
    existing = OrderedDict((name, getattr(Controller, name)) for name in VIEWS)
    assert Controller.summary._validate(existing) is None
    definitions = {name: method.__self__._serialize() for name, method in existing.items()}
    assert {name: d["view_type"] for name, d in definitions.items()} == {
        "get_geometry_view": "geometry", "get_data_view": "data", "get_image_view": "image",
        "get_map_view": "geojson", "get_web_view": "web", "get_plotly_view": "plotly", "get_pdf_view": "pdf"}
    assert definitions["get_geometry_view"] == {
        "label": "3D model", "duration_guess": 1, "description": None, "update_label": None,
        "view_settings": {"view_mode": "3D", "default_shadow": True, "up_axis": [0, 1, 0]}, "view_type": "geometry"}
    assert definitions["get_data_view"] == {
        "label": "Results", "duration_guess": 2, "description": "Masses and forces", "update_label": None,
        "view_settings": {}, "view_type": "data"}


def glb_document(content):
    magic, version, length = struct.unpack_from("<4sII", content)
    json_length, kind = struct.unpack_from("<II", content, 12)
    assert (magic, version, length, kind) == (b"glTF", 2, len(content), 0x4E4F534A)
    return json.loads(content[20:20 + json_length])


def test_geometry_view(storage, params):
    document = request_view("get_geometry_view", params)
    assert list(document) == DOCUMENT_HEAD + ["geometry", "data"]
    assert document["view_type"] == "geometry" and document["version"] == 1
    assert document["status"] == "success" and document["error_message"] == "" and document["data"] == []
    [upload] = storage.uploads
    assert (upload.file_name, upload.view_type, upload.authorization) == ("tessam.glb", None, None)
    assert document["geometry"] == {
        "geometry": upload.download_url,
        "labels": [{"x": 5.0, "y": 2, "z": 3, "text": ("Column",), "html": "Column", "size_factor": 1.0,
                    "color": Color.black().hex}],
    }

    content = storage.fetch(document["geometry"]["geometry"])
    scene = trimesh.load(io.BytesIO(content), file_type="glb")
    meshes = {name: g for name, g in scene.geometry.items() if isinstance(g, trimesh.Trimesh)}
    paths = [g for g in scene.geometry.values() if not isinstance(g, trimesh.Trimesh)]
    assert sorted(meshes) == ["CircularExtrusion", "Polygon"] and len(paths) == 1

    deck, column = meshes["Polygon"], meshes["CircularExtrusion"]
    assert (len(deck.vertices), len(deck.faces)) == (4, 2) and deck.area == pytest.approx(10 * 4)
    # A tube of 24 sides: two triangles per side and one per side in each cap.
    assert len(column.faces) == 4 * 24
    # Merged vertices: a closed, outward-facing prism of diameter 0.4 and the height of the deck.
    solid = trimesh.Trimesh(column.vertices, column.faces)
    assert solid.is_watertight and solid.volume == pytest.approx(12 * 0.2 ** 2 * np.sin(2 * np.pi / 24) * 3)
    assert len(paths[0].vertices) == 2
    # The scene's z axis (the column) is glTF's y axis.
    assert np.ptp(scene.bounds, axis=0) == pytest.approx([10, 3, 4])

    materials = {name: g.visual.material for name, g in meshes.items()}
    assert materials["Polygon"].name == "concrete" and materials["CircularExtrusion"].name == "steel"
    assert list(materials["Polygon"].baseColorFactor) == [*CONCRETE.rgb, 255]
    assert list(materials["CircularExtrusion"].baseColorFactor) == [*STEEL.rgb, 255]
    assert (materials["CircularExtrusion"].metallicFactor, materials["CircularExtrusion"].roughnessFactor) == (
        pytest.approx(0.8), pytest.approx(0.3))

    gltf = glb_document(content)
    primitives = [p for mesh in gltf["meshes"] for p in mesh["primitives"]]
    names = [m["name"] for m in gltf["materials"]]
    assert sorted((p["mode"], names[p["material"]]) for p in primitives) == [
        (1, "steel"), (4, "concrete"), (4, "steel")]


def test_data_view(params):
    document = request_view("get_data_view", params)
    assert list(document) == DOCUMENT_HEAD + ["data"]
    assert document["view_type"] == "data"
    [totals] = document["data"]
    assert (totals["key"], totals["label"], totals["value"]) == ("totals", "Totals", None)
    assert [(c["key"], c["value"], c["display_value"], c["suffix"]) for c in totals["children"]] == [
        ("mass", 12.5, "12.5", "t"), ("force", 122.6, "123", "kN")]


def test_data_view_that_disagrees_with_the_summary(params, monkeypatch):
    summary = Summary(mass=SummaryItem("Total mass", float, "get_data_view", "totals.weight", suffix="t"))
    monkeypatch.setattr(Controller, "summary", summary)
    with pytest.raises(ValueError, match=r"^Missing key `totals.weight` for summary$"):
        request_view("get_data_view", params)


def test_image_view(params):
    document = request_view("get_image_view", params)
    assert list(document) == DOCUMENT_HEAD + ["image", "data"]
    assert document["view_type"] == "image" and document["data"] == []
    assert document["image"]["type"] == "svg"
    assert base64.b64decode(document["image"]["data"]).decode() == DRAWING


def test_map_view(params):
    document = request_view("get_map_view", params)
    assert list(document) == DOCUMENT_HEAD + ["geojson", "data"]
    assert document["view_type"] == "geojson" and document["data"] == []
    part = document["geojson"]
    assert list(part) == ["geojson", "labels", "legend", "interaction_groups"]
    collection = part["geojson"]
    assert collection["type"] == "FeatureCollection"
    assert [(f["id"], f["geometry"]["type"]) for f in collection["features"]] == [("B1", "Point"), (7, "Polygon")]
    assert collection["features"][0]["properties"]["icon"] == "drop"
    assert part["labels"] == [] and part["legend"] == [{"color": STEEL.hex, "label": "Boreholes"}]
    assert part["interaction_groups"] == {"boreholes": ["B1"], "areas": [7]}
    json.dumps(document)  # the document travels as JSON


def test_web_view(storage, params):
    document = request_view("get_web_view", params)
    assert list(document) == DOCUMENT_HEAD + ["web", "data"]
    [upload] = storage.uploads
    assert (upload.file_name, upload.view_type) == ("webview.html", "web")
    assert document["web"] == {"url": upload.download_url} and document["data"] == []
    assert storage.fetch(document["web"]["url"]) == b"<h1>Span 10 m</h1>"


def test_plotly_view(params):
    document = request_view("get_plotly_view", params)
    assert list(document) == DOCUMENT_HEAD + ["plotly", "data"]
    assert document["view_type"] == "plotly" and document["data"] == []
    assert json.loads(document["plotly"]["figure"]) == {"data": [{"type": "scatter", "x": [0, 10], "y": [0, 1]}]}


def test_pdf_view(storage, params):
    document = request_view("get_pdf_view", params)
    assert list(document) == DOCUMENT_HEAD + ["pdf", "data"]
    [upload] = storage.uploads
    assert (upload.file_name, upload.view_type) == ("pdfview.pdf", "pdf")
    assert document == {"view_type": "pdf", "version": 1, "status": "success", "error_message": "",
                        "pdf": {"url": upload.download_url}, "data": []}
    assert storage.fetch(document["pdf"]["url"]) == REPORT
