// The view results: geometry, data, image, GeoJSON, map, web, Plotly and PDF results.
#include "tessam/views/views.hpp"

#include <string>

namespace tessam::views {

namespace {

using namespace nb::literals;

// The first step of every result's constructor: the document layout of version 1.
void init_version(const Args& a) { a.super().attr("__init__")("version"_a = 1); }

nb::dict one_part(const char* key, nb::handle part) {
    nb::dict parts;
    parts[key] = part;
    return parts;
}

nb::dict with_data_part(const Args& a, const char* key, nb::handle part, nb::handle data) {
    nb::dict parts = one_part(key, part);
    parts["data"] = a.global("_DataSubResult")(data);
    return parts;
}

// --- Geometry and data results

nb::object geometry_result_init(const Args& a) {
    init_version(a);
    set_attributes(a, {"geometry", "labels"});
    return nb::none();
}

nb::object geometry_part_of(const Args& a) {
    nb::handle self = a["self"];
    return a.global("_GeometrySubResult")(self.attr("geometry"), self.attr("labels"));
}

nb::object geometry_result_sub_results(const Args& a) { return one_part("geometry", geometry_part_of(a)); }

nb::object geometry_and_data_result_init(const Args& a) {
    init_version(a);
    set_attributes(a, {"geometry", "labels", "data"});
    return nb::none();
}

nb::object geometry_and_data_result_sub_results(const Args& a) {
    return with_data_part(a, "geometry", geometry_part_of(a), a["self"].attr("data"));
}

nb::object data_result_init(const Args& a) {
    init_version(a);
    set_attributes(a, {"data"});
    return nb::none();
}

nb::object data_result_sub_results(const Args& a) {
    return one_part("data", a.global("_DataSubResult")(a["self"].attr("data")));
}

// --- Image results

nb::object internal_image_result_init(const Args& a) {
    init_version(a);
    set_attributes(a, {"_image", "_image_type"});
    return nb::none();
}

nb::object internal_image_part(const Args& a) {
    nb::handle self = a["self"];
    return a.global("_ImageSubResult")(self.attr("_image"), self.attr("_image_type"));
}

nb::object internal_image_result_sub_results(const Args& a) { return one_part("image", internal_image_part(a)); }

nb::object internal_image_and_data_result_init(const Args& a) {
    init_version(a);
    set_attributes(a, {"_image", "_image_type", "data"});
    return nb::none();
}

nb::object internal_image_and_data_result_sub_results(const Args& a) {
    return with_data_part(a, "image", internal_image_part(a), a["self"].attr("data"));
}

nb::object image_result_init(const Args& a) {
    init_version(a);
    set_attributes(a, {"image"});
    return nb::none();
}

// The image as a File: a stream's whole current content, whatever its position.
nb::object image_part_of(const Args& a) {
    nb::object image = a["self"].attr("image");
    if (nb::isinstance(image, a.global("StringIO")) || nb::isinstance(image, a.global("BytesIO")))
        image = a.global("File").attr("from_data")(image.attr("getvalue")());
    return a.global("_ImageSubResult")(image, nb::none());
}

nb::object image_result_sub_results(const Args& a) { return one_part("image", image_part_of(a)); }

nb::object image_and_data_result_init(const Args& a) {
    init_version(a);
    set_attributes(a, {"image", "data"});
    return nb::none();
}

nb::object image_and_data_result_sub_results(const Args& a) {
    return with_data_part(a, "image", image_part_of(a), a["self"].attr("data"));
}

// `cls(File.from_path(file_path))`: the content is judged when the result is serialised.
nb::object image_from_path(const Args& a) { return a["cls"](a.global("File").attr("from_path")(a["file_path"])); }

// The six older results differ in their name, the stream they convert and the type they expect.
struct FixedType {
    const char* name;
    const char* stream;
    const char* image_type;
    bool with_data;
};

// Bound to the constructor of each of the six classes.
constexpr FixedType png_result{"PNGResult", "BytesIO", "png", false};
constexpr FixedType png_and_data_result{"PNGAndDataResult", "BytesIO", "png", true};
constexpr FixedType jpg_result{"JPGResult", "BytesIO", "jpeg", false};
constexpr FixedType jpg_and_data_result{"JPGAndDataResult", "BytesIO", "jpeg", true};
constexpr FixedType svg_result{"SVGResult", "StringIO", "svg", false};
constexpr FixedType svg_and_data_result{"SVGAndDataResult", "StringIO", "svg", true};

nb::object fixed_type_image_init(const Args& a) {
    nb::handle self = a["self"], image = a["image"];
    const FixedType& type = a.constant<FixedType>();
    warn(a, PyExc_DeprecationWarning,
         message("{} will be replaced by the generic {} in the future, which {} a dynamic image type. Run "
                 "'tessam-cli fix -u 82' to automatically update your code.\nSee upgrade instruction U82 for more "
                 "detail.",
                 type.name, type.with_data ? "ImageAndDataResult" : "ImageResult",
                 type.with_data ? "allowsfor" : "allows for"));
    nb::object file = nb::borrow(image);
    if (nb::isinstance(image, a.global(type.stream)))
        file = a.global("File").attr("from_data")(image.attr("getvalue")());
    nb::object init = a.super().attr("__init__");
    if (type.with_data) init(file, type.image_type, a["data"]);
    else init(file, type.image_type);
    nb::setattr(self, "_original_image", image);
    return nb::none();
}

nb::object fixed_type_image_get(const Args& a) { return a["self"].attr("_original_image"); }

// Whatever is given is taken through its getvalue, as the stream it is declared to be.
nb::object fixed_type_image_set(const Args& a) {
    nb::handle self = a["self"], value = a["value"];
    nb::setattr(self, "_image", a.global("File").attr("from_data")(value.attr("getvalue")()));
    nb::setattr(self, "_original_image", value);
    return nb::none();
}

// --- GeoJSON and map results

nb::object geojson_result_init(const Args& a) {
    init_version(a);
    set_attributes(a, {"_geojson", "labels", "legend", "interaction_groups"});
    return nb::none();
}

nb::object geojson_get(const Args& a) { return a["self"].attr("_geojson"); }

nb::object geojson_set(const Args& a) {
    nb::setattr(a["self"], "_geojson", a["value"]);
    return nb::none();
}

nb::object geojson_part_of(const Args& a) {
    nb::handle self = a["self"];
    return a.global("_GeoJSONSubResult")(self.attr("_geojson"), self.attr("labels"), self.attr("legend"),
                                         self.attr("interaction_groups"));
}

nb::object geojson_result_sub_results(const Args& a) { return one_part("geojson", geojson_part_of(a)); }

nb::object geojson_and_data_result_init(const Args& a) {
    init_version(a);
    set_attributes(a, {"_geojson", "data", "labels", "legend", "interaction_groups"});
    return nb::none();
}

nb::object geojson_and_data_result_sub_results(const Args& a) {
    return with_data_part(a, "geojson", geojson_part_of(a), a["self"].attr("data"));
}

nb::object map_result_init(const Args& a) {
    nb::handle self = a["self"];
    nb::object collection = self.attr("_features_to_geojson")(a["features"]);
    a.super().attr("__init__")(collection, a["labels"], a["legend"], "interaction_groups"_a = a["interaction_groups"]);
    set_attributes(a, {"_features"});
    return nb::none();
}

nb::object map_features_get(const Args& a) { return a["self"].attr("_features"); }

nb::object map_result_features_set(const Args& a) {
    nb::handle self = a["self"];
    nb::setattr(self, "_features", a["value"]);
    nb::setattr(self, "_geojson", self.attr("_features_to_geojson")(a["value"]));
    return nb::none();
}

// A map result's GeoJSON follows its features; it is not set on its own.
nb::object map_geojson_set(const Args&) { raise_error(PyExc_NotImplementedError); }

nb::object map_result_features_to_geojson(const Args& a) {
    nb::list features;
    for (nb::handle feature : a["features"]) features.append(feature.attr("_geojson"));
    nb::dict collection;
    collection["type"] = "FeatureCollection";
    collection["features"] = features;
    return collection;
}

nb::object map_and_data_result_init(const Args& a) {
    nb::object collection = a.global("MapResult").attr("_features_to_geojson")(a["features"]);
    a.super().attr("__init__")(collection, a["data"], a["labels"], a["legend"],
                               "interaction_groups"_a = a["interaction_groups"]);
    set_attributes(a, {"_features"});
    return nb::none();
}

nb::object map_and_data_result_features_set(const Args& a) {
    nb::handle self = a["self"];
    nb::setattr(self, "_features", a["value"]);
    nb::setattr(self, "_geojson", a.global("MapResult").attr("_features_to_geojson")(a["value"]));
    return nb::none();
}

// --- Web results

nb::object web_result_init(const Args& a) {
    init_version(a);
    set_attributes(a, {"html", "url"});
    return nb::none();
}

nb::object web_from_path(const Args& a) {
    return a["cls"]("html"_a = a.global("File").attr("from_path")(a["file_path"]));
}

// The web part of the page as a File: a text stream's whole text, or the text itself.
nb::object web_part_of(const Args& a) {
    nb::handle self = a["self"];
    nb::object html = self.attr("html");
    if (nb::isinstance(html, a.global("StringIO"))) html = a.global("File").attr("from_data")(html.attr("getvalue")());
    else if (nb::isinstance<nb::str>(html)) html = a.global("File").attr("from_data")(html);
    return a.global("_WebSubResult")("html"_a = html, "url"_a = self.attr("url"));
}

nb::object web_result_sub_results(const Args& a) { return one_part("web", web_part_of(a)); }

nb::object web_and_data_result_init(const Args& a) {
    init_version(a);
    set_attributes(a, {"html", "url", "data"});
    return nb::none();
}

// Without data the page still comes with an empty data view.
nb::object web_and_data_result_sub_results(const Args& a) {
    nb::object data = a["self"].attr("data");
    if (!truthy(data)) data = a.global("DataGroup")();
    return with_data_part(a, "web", web_part_of(a), data);
}

// --- Plotly results

nb::object plotly_result_init(const Args& a) {
    init_version(a);
    set_attributes(a, {"figure"});
    return nb::none();
}

nb::object plotly_part_of(const Args& a) { return a.global("_PlotlySubResult")(a["self"].attr("figure")); }

nb::object plotly_result_sub_results(const Args& a) { return one_part("plotly", plotly_part_of(a)); }

nb::object plotly_and_data_result_init(const Args& a) {
    init_version(a);
    set_attributes(a, {"figure", "data"});
    return nb::none();
}

nb::object plotly_and_data_result_sub_results(const Args& a) {
    return with_data_part(a, "plotly", plotly_part_of(a), a["self"].attr("data"));
}

// --- PDF result

nb::object pdf_result_init(const Args& a) {
    init_version(a);
    set_attributes(a, {"file", "url"});
    return nb::none();
}

nb::object pdf_from_path(const Args& a) {
    return a["cls"]("file"_a = a.global("File").attr("from_path")(a["file_path"]));
}

nb::object pdf_result_sub_results(const Args& a) {
    nb::handle self = a["self"];
    return one_part("pdf", a.global("_PDFSubResult")("file"_a = self.attr("file"), "url"_a = self.attr("url")));
}

void sub_results(ClassStatement& cls, Body getter) {
    cls.property("_sub_results", {.get = getter, .get_signature = "(self) -> Dict[str, _SubResult]"});
}

// The older fixed-type results keep the image as given; the setter replaces it.
void bytes_image_property(ClassStatement& cls) {
    cls.property("image", {.get = fixed_type_image_get, .get_signature = "(self) -> Union[BytesIO, File]",
                           .set = fixed_type_image_set, .set_signature = "(self, value: BytesIO) -> None",
                           .doc = "The image as last given."});
}

void text_image_property(ClassStatement& cls) {
    cls.property("image", {.get = fixed_type_image_get, .get_signature = "(self) -> Union[StringIO, File]",
                           .set = fixed_type_image_set, .set_signature = "(self, value: StringIO) -> None",
                           .doc = "The image as last given."});
}

void geojson_property(ClassStatement& cls, Body setter) {
    cls.property("geojson", {.get = geojson_get, .get_signature = "(self) -> dict", .set = setter,
                             .set_signature = "(self, value: dict) -> None", .doc = "The GeoJSON data."});
}

void features_property(ClassStatement& cls, Body setter) {
    cls.property("features", {.get = map_features_get, .get_signature = "(self) -> List[MapFeature]", .set = setter,
                              .set_signature = "(self, value: List[MapFeature]) -> None", .doc = "The map's features."});
}

const char* const geojson_doc =
    "GeoJSON data for a GeoJSONView, optionally with a legend and map labels.\n\n"
    "The platform's map styles a feature by these properties:\n\n"
    "- \"icon\": points only, the name of a marker icon, as a MapPoint takes it;\n"
    "- \"marker-color\": colour of a point;\n"
    "- \"description\": text shown when the feature is clicked;\n"
    "- \"stroke\": colour of lines;\n"
    "- \"fill\": colour of polygon interiors.\n\n"
    "Colours are CSS colours #RGB or #RRGGBB, with the leading '#'. A feature of the collection with an \"id\" "
    "member is available to map interactions.";

}  // namespace

void declare_results(ModuleBody& body) {
    // --- Geometry, data and image results.
    {
        ClassStatement cls(body, "GeometryResult", {body["_ViewResult"]});
        cls.doc("3D geometry objects, or a glTF 2.0 model, with optional 3D text labels, for a GeometryView::\n\n"
                "    GeometryResult(File.from_path('model.glb'))\n");
        cls.attribute("_view_type_name", nb::str("geometry"));
        cls.method("__init__",
                   "(self, geometry: Union[TransformableObject, Sequence[TransformableObject], File], labels: List[Label] = None)",
                   geometry_result_init,
                   "geometry: the 3D objects to show, or a File holding a glTF 2.0 model (text glTF or binary "
                   "GLB), read from a path, fetched from a URL or written in memory.\n"
                   "labels: text labels that give additional information.");
        sub_results(cls, geometry_result_sub_results);
        cls.finish();
    }
    {
        ClassStatement cls(body, "GeometryAndDataResult", {body["_ViewResult"]});
        cls.doc("3D geometry objects, or a glTF 2.0 model, with data, for a GeometryAndDataView.");
        cls.attribute("_view_type_name", nb::str("geometry_and_data"));
        cls.method("__init__",
                   "(self, geometry: Union[TransformableObject, Sequence[TransformableObject], File], data: DataGroup, "
                   "labels: List[Label] = None)",
                   geometry_and_data_result_init);
        sub_results(cls, geometry_and_data_result_sub_results);
        cls.finish();
    }
    {
        ClassStatement cls(body, "DataResult", {body["_ViewResult"]});
        cls.doc("The data shown in a DataView::\n\n"
                "    DataResult(DataGroup(DataItem('Force', 12.5, suffix='kN')))\n");
        cls.attribute("_view_type_name", nb::str("data"));
        cls.method("__init__", "(self, data: DataGroup)", data_result_init);
        sub_results(cls, data_result_sub_results);
        cls.finish();
    }
    {
        ClassStatement cls(body, "_ImageResult", {body["_ViewResult"]});
        cls.doc("An image of a given type.");
        cls.attribute("_view_type_name", nb::str("image"));
        cls.method("__init__", "(self, image: File, image_type: str)", internal_image_result_init);
        sub_results(cls, internal_image_result_sub_results);
        cls.finish();
    }
    {
        ClassStatement cls(body, "ImageResult", {body["_ViewResult"]});
        cls.doc("An image for an ImageView, of type svg, jpeg, png or gif, found from its content::\n\n"
                "    ImageResult(File.from_path('plot.png'))\n"
                "    ImageResult.from_path('drawing.svg')\n");
        cls.attribute("_view_type_name", nb::str("image"));
        cls.method("__init__", "(self, image: Union[StringIO, BytesIO, File])", image_result_init,
                   "image: the image, as text (SVG), as bytes, or as a File.");
        sub_results(cls, image_result_sub_results);
        cls.class_method("from_path", "(cls, file_path: Union[str, bytes, os.PathLike]) -> 'ImageResult'", image_from_path, "A result of the image file at that path.");
        cls.finish();
    }
    {
        ClassStatement cls(body, "_ImageAndDataResult", {body["_ViewResult"]});
        cls.doc("An image of a given type, with data.");
        cls.attribute("_view_type_name", nb::str("image_and_data"));
        cls.method("__init__", "(self, image: File, image_type: str, data: DataGroup)",
                   internal_image_and_data_result_init);
        sub_results(cls, internal_image_and_data_result_sub_results);
        cls.finish();
    }
    {
        ClassStatement cls(body, "ImageAndDataResult", {body["_ViewResult"]});
        cls.doc("An image of type svg, jpeg, png or gif, found from its content, with data, for an "
                "ImageAndDataView.");
        cls.attribute("_view_type_name", nb::str("image_and_data"));
        cls.method("__init__", "(self, image: Union[StringIO, BytesIO, File], data: DataGroup)",
                   image_and_data_result_init);
        sub_results(cls, image_and_data_result_sub_results);
        cls.finish();
    }
    {
        ClassStatement cls(body, "PNGResult", {body["_ImageResult"]});
        cls.doc("A PNG image for a PNGView.");
        cls.method("__init__", "(self, image: Union[BytesIO, File])", Body(fixed_type_image_init, &png_result));
        cls.class_method("from_path", "(cls, file_path: Union[str, bytes, os.PathLike]) -> 'PNGResult'", image_from_path,
                         "A result of the image file at that path.");
        bytes_image_property(cls);
        cls.finish();
    }
    {
        ClassStatement cls(body, "PNGAndDataResult", {body["_ImageAndDataResult"]});
        cls.doc("A PNG image with data, for a PNGAndDataView.");
        cls.method("__init__", "(self, image: Union[BytesIO, File], data: DataGroup)", Body(fixed_type_image_init, &png_and_data_result));
        bytes_image_property(cls);
        cls.finish();
    }
    {
        ClassStatement cls(body, "JPGResult", {body["_ImageResult"]});
        cls.doc("A JPEG image for a JPGView.");
        cls.method("__init__", "(self, image: Union[BytesIO, File])", Body(fixed_type_image_init, &jpg_result));
        cls.class_method("from_path", "(cls, file_path: Union[str, bytes, os.PathLike]) -> 'JPGResult'", image_from_path,
                         "A result of the image file at that path.");
        bytes_image_property(cls);
        cls.finish();
    }
    {
        ClassStatement cls(body, "JPGAndDataResult", {body["_ImageAndDataResult"]});
        cls.doc("A JPEG image with data, for a JPGAndDataView.");
        cls.method("__init__", "(self, image: Union[BytesIO, File], data: DataGroup)", Body(fixed_type_image_init, &jpg_and_data_result));
        bytes_image_property(cls);
        cls.finish();
    }
    {
        ClassStatement cls(body, "SVGResult", {body["_ImageResult"]});
        cls.doc("An SVG image for an SVGView.");
        cls.method("__init__", "(self, image: Union[StringIO, File])", Body(fixed_type_image_init, &svg_result));
        cls.class_method("from_path", "(cls, file_path: Union[str, bytes, os.PathLike]) -> 'SVGResult'", image_from_path,
                         "A result of the image file at that path.");
        text_image_property(cls);
        cls.finish();
    }
    {
        ClassStatement cls(body, "SVGAndDataResult", {body["_ImageAndDataResult"]});
        cls.doc("An SVG image with data, for an SVGAndDataView.");
        cls.method("__init__", "(self, image: Union[StringIO, File], data: DataGroup)", Body(fixed_type_image_init, &svg_and_data_result));
        text_image_property(cls);
        cls.finish();
    }

    // --- GeoJSON, map, web, Plotly and PDF results.
    {
        ClassStatement cls(body, "GeoJSONResult", {body["_ViewResult"]});
        cls.doc(geojson_doc);
        cls.attribute("_view_type_name", nb::str("geojson"));
        cls.method("__init__",
                   "(self, geojson: dict, "
                   "labels: List[MapLabel] = None, legend: MapLegend = None, *, interaction_groups: Dict[str, Sequence[Union[int, str, MapFeature]]] = None)",
                   geojson_result_init);
        geojson_property(cls, geojson_set);
        sub_results(cls, geojson_result_sub_results);
        cls.finish();
    }
    {
        ClassStatement cls(body, "GeoJSONAndDataResult", {body["_ViewResult"]});
        cls.doc("GeoJSON data and result data for a GeoJSONAndDataView, optionally with a legend and map labels.");
        cls.attribute("_view_type_name", nb::str("geojson_and_data"));
        cls.method("__init__",
                   "(self, geojson: dict, data: DataGroup, "
                   "labels: List[MapLabel] = None, legend: MapLegend = None, *, interaction_groups: Dict[str, Sequence[Union[int, str, MapFeature]]] = None)",
                   geojson_and_data_result_init);
        geojson_property(cls, geojson_set);
        sub_results(cls, geojson_and_data_result_sub_results);
        cls.finish();
    }
    {
        ClassStatement cls(body, "MapResult", {body["GeoJSONResult"]});
        cls.doc("Map features for a MapView, optionally with a legend and map labels::\n\n"
                "    MapResult([MapPoint(52.0, 4.5, title='Borehole'), MapLine(MapPoint(52, 4), MapPoint(52, 5))])\n");
        cls.method("__init__",
                   "(self, features: List[MapFeature], "
                   "labels: List[MapLabel] = None, legend: MapLegend = None, *, interaction_groups: Dict[str, Sequence[Union[int, str, MapFeature]]] = None)",
                   map_result_init);
        features_property(cls, map_result_features_set);
        geojson_property(cls, map_geojson_set);
        cls.static_method("_features_to_geojson", "(features: List[MapFeature]) -> dict",
                          map_result_features_to_geojson, "The features as one GeoJSON feature collection.");
        cls.finish();
    }
    {
        ClassStatement cls(body, "MapAndDataResult", {body["GeoJSONAndDataResult"]});
        cls.doc("Map features and result data for a MapAndDataView.");
        cls.method("__init__",
                   "(self, features: List[MapFeature], data: DataGroup, "
                   "labels: List[MapLabel] = None, legend: MapLegend = None, *, interaction_groups: Dict[str, Sequence[Union[int, str, MapFeature]]] = None)",
                   map_and_data_result_init);
        features_property(cls, map_and_data_result_features_set);
        geojson_property(cls, map_geojson_set);
        cls.finish();
    }
    {
        ClassStatement cls(body, "WebResult", {body["_ViewResult"]});
        cls.doc("The content of a WebView: a URL to show, or one HTML page; the two are not to be used together::\n\n"
                "    WebResult(html='<p>Hello</p>')\n"
                "    WebResult(url='https://example.com')\n");
        cls.attribute("_view_type_name", nb::str("web"));
        cls.method("__init__", "(self, *, html: Union[StringIO, File, str] = None, url: str = None)", web_result_init);
        cls.class_method("from_path", "(cls, file_path: Union[str, bytes, os.PathLike]) -> 'WebResult'", web_from_path, "A result whose HTML page is the file at that path.");
        sub_results(cls, web_result_sub_results);
        cls.finish();
    }
    {
        ClassStatement cls(body, "WebAndDataResult", {body["_ViewResult"]});
        cls.doc("Web content, a URL or one HTML page but not both, and result data for a WebAndDataView.");
        cls.attribute("_view_type_name", nb::str("web_and_data"));
        cls.method("__init__",
                   "(self, *, html: Union[StringIO, File, str] = None, url: str = None, data: DataGroup = None)",
                   web_and_data_result_init);
        sub_results(cls, web_and_data_result_sub_results);
        cls.finish();
    }
    {
        ClassStatement cls(body, "PlotlyResult", {body["_ViewResult"]});
        cls.doc("A Plotly figure, as JSON text or as a dict, for a PlotlyView.");
        cls.attribute("_view_type_name", nb::str("plotly"));
        cls.method("__init__", "(self, figure: Union[str, dict])", plotly_result_init);
        sub_results(cls, plotly_result_sub_results);
        cls.finish();
    }
    {
        ClassStatement cls(body, "PlotlyAndDataResult", {body["_ViewResult"]});
        cls.doc("A Plotly figure and result data for a PlotlyAndDataView.");
        cls.attribute("_view_type_name", nb::str("plotly_and_data"));
        cls.method("__init__", "(self, figure: Union[str, dict], data: DataGroup)", plotly_and_data_result_init);
        sub_results(cls, plotly_and_data_result_sub_results);
        cls.finish();
    }
    {
        ClassStatement cls(body, "PDFResult", {body["_ViewResult"]});
        cls.attribute("_view_type_name", nb::str("pdf"));
        cls.method("__init__", "(self, *, file: File = None, url: str = None)", pdf_result_init,
                   "The PDF document, given as a File or as a URL whose host allows the document to be opened "
                   "directly. Where the host does not allow that, download it first with File.from_url and give "
                   "the File.");
        cls.class_method("from_path", "(cls, file_path: Union[str, bytes, os.PathLike]) -> 'PDFResult'", pdf_from_path, "A result whose document is the file at that path.");
        sub_results(cls, pdf_result_sub_results);
        cls.finish();
    }
}

}  // namespace tessam::views
