import inspect
from collections import OrderedDict

import filetype as filetype_library
import pytest

import tessam._vendor.filetype
from tessam import core, errors, geometry, views
from tessam.core import Color, File

IMPORTED = [
    "base64", "json", "re", "warnings", "os", "filetype", "ABC", "abstractmethod", "OrderedDict", "Enum",
    "signature", "BytesIO", "StringIO", "Any", "Callable", "Tuple", "Dict", "List", "Optional", "Type", "Union",
    "Sequence", "API", "Color", "File", "ViewError", "SummaryError", "Point", "TransformableObject", "GeoPoint",
    "GeoPolygon", "GeoPolyline", "_GLTF",
]
CLASSES = [
    "DataStatus", "DataItem", "DataGroup", "MapEntityLink", "MapFeature", "MapPoint", "MapPolyline", "MapLine",
    "MapPolygon", "MapLegend", "MapLabel", "Label",
    "_SubResult", "_ViewResult", "_DataSubResult", "_GeometrySubResult", "_ImageSubResult", "_GeoJSONSubResult",
    "_WebSubResult", "_PlotlySubResult", "_PDFSubResult",
    "GeometryResult", "GeometryAndDataResult", "DataResult", "_ImageResult", "ImageResult", "_ImageAndDataResult",
    "ImageAndDataResult", "PNGResult", "PNGAndDataResult", "JPGResult", "JPGAndDataResult", "SVGResult",
    "SVGAndDataResult",
    "GeoJSONResult", "GeoJSONAndDataResult", "MapResult", "MapAndDataResult", "WebResult", "WebAndDataResult",
    "PlotlyResult", "PlotlyAndDataResult", "PDFResult",
    "SummaryItem", "Summary",
    "View", "GeometryView", "DataView", "GeometryAndDataView", "SVGView", "SVGAndDataView", "GeoJSONView",
    "GeoJSONAndDataView", "MapView", "MapAndDataView", "ImageView", "ImageAndDataView", "PNGView",
    "PNGAndDataView", "JPGView", "JPGAndDataView", "WebView", "WebAndDataView", "PlotlyView",
    "PlotlyAndDataView", "PDFView",
    "InteractionEvent",
]


def test_module_binds_its_imports_then_its_classes_in_order():
    names = [name for name in vars(views) if not (name.startswith("__") and name.endswith("__"))]
    assert names == IMPORTED + CLASSES
    for name in CLASSES:
        cls = getattr(views, name)
        assert inspect.isclass(cls) and cls.__module__ == "tessam.views" and cls.__qualname__ == name


@pytest.mark.parametrize(
    "name, source",
    [("API", "tessam.entiqa"), ("Color", core), ("File", core), ("ViewError", errors), ("SummaryError", errors),
     ("Point", geometry), ("TransformableObject", geometry), ("GeoPoint", geometry), ("_GLTF", geometry)],
)
def test_package_names_are_the_modules_own_objects(name, source):
    if isinstance(source, str):
        import importlib
        source = importlib.import_module(source)
    assert getattr(views, name) is getattr(source, name)


def test_filetype_is_the_installed_library_under_the_package_path():
    alias = tessam._vendor.filetype
    assert views.filetype is alias
    assert alias.__name__ == "tessam._vendor.filetype"
    for name in ("guess", "get_type", "is_image", "image_match", "types"):
        assert getattr(alias, name) is getattr(filetype_library, name)
    png = b"\x89PNG\r\n\x1a\n" + bytes(24)
    assert alias.guess(png).extension == "png"


def test_default_colours_are_made_once():
    assert views.MapFeature.__init__.__kwdefaults__["color"].hex == Color.tessam_black().hex
    assert views.Label.__init__.__kwdefaults__["color"].hex == Color.black().hex
    first, second = views.MapPoint(1, 2), views.MapPoint(3, 4)
    assert first._color is second._color is views.MapFeature.__init__.__kwdefaults__["color"]


def test_data_status_members():
    DataStatus = views.DataStatus
    assert [member.name for member in DataStatus] == ["INFO", "SUCCESS", "WARNING", "ERROR"]
    assert DataStatus("warning") is DataStatus.WARNING and DataStatus.ERROR.value == "error"
    assert views.DataItem.__init__.__kwdefaults__["status"] is DataStatus.INFO


@pytest.mark.parametrize("name", ["MapFeature", "_SubResult", "_ViewResult", "View"])
def test_abstract_bases_refuse_instances(name):
    with pytest.raises(TypeError, match="abstract"):
        getattr(views, name)(1) if name == "_ViewResult" else getattr(views, name)()


VIEW_TYPES = {
    "GeometryResult": "geometry", "GeometryAndDataResult": "geometry_and_data", "DataResult": "data",
    "_ImageResult": "image", "ImageResult": "image", "PNGResult": "image", "JPGResult": "image",
    "SVGResult": "image", "_ImageAndDataResult": "image_and_data", "ImageAndDataResult": "image_and_data",
    "PNGAndDataResult": "image_and_data", "JPGAndDataResult": "image_and_data",
    "SVGAndDataResult": "image_and_data", "GeoJSONResult": "geojson", "MapResult": "geojson",
    "GeoJSONAndDataResult": "geojson_and_data", "MapAndDataResult": "geojson_and_data", "WebResult": "web",
    "WebAndDataResult": "web_and_data", "PlotlyResult": "plotly", "PlotlyAndDataResult": "plotly_and_data",
    "PDFResult": "pdf",
}
INHERITED_TYPE = {"PNGResult", "JPGResult", "SVGResult", "PNGAndDataResult", "JPGAndDataResult",
                  "SVGAndDataResult", "MapResult", "MapAndDataResult"}


@pytest.mark.parametrize("name, view_type", VIEW_TYPES.items())
def test_view_type_names(name, view_type):
    cls = getattr(views, name)
    assert cls._view_type_name == view_type
    assert ("_view_type_name" in vars(cls)) == (name not in INHERITED_TYPE)
    assert issubclass(cls, views._ViewResult) and not inspect.isabstract(cls)


@pytest.mark.parametrize(
    "cls, base, not_base",
    [("PNGResult", "_ImageResult", "ImageResult"), ("SVGAndDataResult", "_ImageAndDataResult", "ImageAndDataResult"),
     ("MapResult", "GeoJSONResult", "GeoJSONAndDataResult"), ("MapAndDataResult", "GeoJSONAndDataResult", "MapResult"),
     ("MapLine", "MapPolyline", "MapPoint")],
)
def test_result_and_feature_trees(cls, base, not_base):
    assert issubclass(getattr(views, cls), getattr(views, base))
    assert not issubclass(getattr(views, cls), getattr(views, not_base))


DECORATORS = [
    ("GeometryView", "GeometryResult"), ("DataView", "DataResult"), ("GeometryAndDataView", "GeometryAndDataResult"),
    ("SVGView", "SVGResult"), ("SVGAndDataView", "SVGAndDataResult"), ("GeoJSONView", "GeoJSONResult"),
    ("GeoJSONAndDataView", "GeoJSONAndDataResult"), ("MapView", "MapResult"), ("MapAndDataView", "MapAndDataResult"),
    ("ImageView", "ImageResult"), ("ImageAndDataView", "ImageAndDataResult"), ("PNGView", "PNGResult"),
    ("PNGAndDataView", "PNGAndDataResult"), ("JPGView", "JPGResult"), ("JPGAndDataView", "JPGAndDataResult"),
    ("WebView", "WebResult"), ("WebAndDataView", "WebAndDataResult"), ("PlotlyView", "PlotlyResult"),
    ("PlotlyAndDataView", "PlotlyAndDataResult"), ("PDFView", "PDFResult"),
]


@pytest.mark.parametrize("name, result", DECORATORS)
def test_decorators_name_their_result_class(name, result):
    cls = getattr(views, name)
    assert cls.__bases__ == (views.View,) and vars(cls)["_result_type"] is getattr(views, result)
    own = {"GeometryView", "GeometryAndDataView", "SVGView", "SVGAndDataView", "PNGView", "PNGAndDataView",
           "JPGView", "JPGAndDataView"}
    assert ("__init__" in vars(cls)) == (name in own)


def test_declared_documentation():
    assert views.GeometryAndDataView.__init__.__doc__ == views.GeometryView.__init__.__doc__
    assert views.PDFResult.__doc__ is None and "File.from_url" in views.PDFResult.__init__.__doc__
    assert "wye" in views.MapPoint.__init__.__doc__ and "'pin'" in views.MapPoint.__init__.__doc__
    assert views.MapFeature._geojson.fget.__annotations__ == {"return": dict}


def bare(name):
    """An instance made without running the constructor, to reach the other members."""
    cls = getattr(views, name)
    return cls.__new__(cls)


REFUSED = [
    (lambda: views.DataView("Data"), r"^View.__init__\(\) missing 1 required positional argument: 'duration_guess'$"),
    (lambda: views.DataView(5, 1), r"Argument 'label' has incorrect type \(expected str, got int\)"),
    (lambda: views.GeometryView("3D", 1, "2D"),
     r"^GeometryView.__init__\(\) takes 3 positional arguments but 4 were given$"),
    (lambda: views.GeometryView("3D", 1, anything=1), "unexpected keyword argument 'anything'"),
    (lambda: views.GeometryView("3D", 1, up_axis=1), "Argument 'up_axis'"),
    (lambda: views._GeoJSONSubResult([]), r"Argument 'geojson' has incorrect type \(expected dict, got list\)"),
    (lambda: views.GeoJSONResult(OrderedDict()), r"expected dict, got collections.OrderedDict"),
    (lambda: views.GeoJSONResult({}, None, None, {}), "positional arguments"),
    (lambda: views.WebResult(File()), "positional argument"),
    (lambda: views.PDFResult(url=b"x"), r"Argument 'url' has incorrect type \(expected str, got bytes\)"),
    (lambda: views._ImageResult(File(), 5), "Argument 'image_type'"),
    (lambda: views._ImageSubResult(File()),
     r"^_ImageSubResult.__init__\(\) missing 1 required positional argument: 'image_type'$"),
    (lambda: views.PlotlyAndDataResult("{}"),
     r"^PlotlyAndDataResult.__init__\(\) missing 1 required positional argument: 'data'$"),
    (lambda: views.InteractionEvent("map_select"),
     r"^InteractionEvent.__init__\(\) missing 1 required positional argument: 'value'$"),
    (lambda: setattr(bare("GeoJSONResult"), "geojson", OrderedDict()), "Argument 'value'"),
    (lambda: bare("_PlotlySubResult")._validate(views.Summary(), 5), "Argument 'method_name'"),
]


@pytest.mark.parametrize("call, message", REFUSED)
def test_wrong_calls_are_refused_before_any_body(call, message):
    with pytest.raises(TypeError, match=message):
        call()


def test_read_only_members():
    result = bare("JPGResult")
    for statement in (lambda: delattr(result, "image"), lambda: setattr(result, "_sub_results", {}),
                      lambda: delattr(bare("MapResult"), "features"),
                      lambda: setattr(views.DataItem("a", 1), "subgroup", views.DataGroup())):
        with pytest.raises(AttributeError):
            statement()


def test_base_part_accepts_the_summary_and_does_nothing():
    assert bare("_PlotlySubResult")._validate(views.Summary(), "get_view") is None
    with pytest.raises(NotImplementedError, match="^$"):
        views._SubResult._serialize(bare("_PlotlySubResult"))
    with pytest.raises(NotImplementedError, match="^ABC$"):
        views._ViewResult._view_type_name.fget(bare("DataResult"))
