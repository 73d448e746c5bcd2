/*
 * Declares the Python classes of view results, one block for each class, with their signatures,
 * documentation and view type names; not_available is passed as the body of each method and
 * property. Bases are looked up by name in the module body, so _ViewResult must be there
 * beforehand, and the image and GeoJSON bases must be finished before the classes derived from
 * them. Small helpers add the members that several classes share, and longer signatures are put
 * together from common pieces of text.
 */
#include "views/views.hpp"

#include <string>

namespace tessam::views {

namespace {

// These type texts are pasted into signature strings, so each must be a complete Python annotation
// with balanced brackets. A change here reaches every signature built from the constant.
const char* const geometry_type = "Union[TransformableObject, Sequence[TransformableObject], File]";
const char* const interaction_groups_type = "Dict[str, Sequence[Union[int, str, MapFeature]]]";
const char* const path_type = "Union[str, bytes, os.PathLike]";

// Puts nothing between the pieces, so they must bring their own spaces and commas: "(self) -> "
// and "BytesIO" give "(self) -> BytesIO". A null piece is not allowed, as a std::string cannot
// append a null pointer.
std::string text_of(std::initializer_list<const char*> pieces) {
    std::string result;
    for (const char* piece : pieces) result += piece;
    return result;
}

// Must be called before the class is finished. The map classes and the fixed-type image classes do
// not call it, because they inherit the property from a base that does.
void sub_results(ClassStatement& cls) {
    cls.property("_sub_results", "(self) -> Dict[str, _SubResult]", not_available);
}

// The older fixed-type results: an image of one type, kept as given, and replaced through the setter.
void fixed_type_image(ClassStatement& cls, const char* image_type, const char* value_type, bool with_data,
                      const char* from_path_result) {
    // For a PNG this gives "(self, image: Union[BytesIO, File])", and with data "(self, image:
    // Union[BytesIO, File], data: DataGroup)". Either form replaces the base's constructor, which
    // also asks for image_type.
    const std::string init = with_data ? text_of({"(self, image: ", image_type, ", data: DataGroup)"})
                                       : text_of({"(self, image: ", image_type, ")"});
    cls.method("__init__", init.c_str(), not_available);
    // Null leaves from_path out. The AndData classes pass null, and their base declares no
    // from_path either, so they are made through the constructor only.
    if (from_path_result) {
        // The result class is named in quotes, as a forward reference, because it is still being
        // built when its own method is declared.
        const std::string from_path = text_of({"(cls, file_path: ", path_type, ") -> '", from_path_result, "'"});
        cls.class_method("from_path", from_path.c_str(), not_available, "A result of the image file at that path.");
    }
    // Reading and assigning have different types. For a PNG the getter is annotated Union[BytesIO,
    // File], since the constructor takes either, but the setter only BytesIO.
    const std::string getter = text_of({"(self) -> ", image_type});
    const std::string setter = text_of({"(self, value: ", value_type, ") -> None"});
    // The first not_available belongs to the getter and the second to the setter. Both signatures
    // are named strings, so their pointers stay valid throughout the call.
    cls.property("image", getter.c_str(), not_available, setter.c_str(), not_available, "The image as last given.");
}

// Readable and assignable. MapResult and MapAndDataResult call this as well, and so have a geojson
// property of their own in front of the inherited one.
void geojson_property(ClassStatement& cls) {
    cls.property("geojson", "(self) -> dict", not_available, "(self, value: dict) -> None", not_available,
             "The GeoJSON data.");
}

// Used by the two map classes, whose constructors take features where the GeoJSON classes take a
// geojson dict.
void features_property(ClassStatement& cls) {
    cls.property("features", "(self) -> List[MapFeature]", not_available, "(self, value: List[MapFeature]) -> None",
             not_available, "The map's features.");
}

// The literals are joined without a separator, so each line of the list needs its own newline, and
// a sentence that runs on to the next literal needs its trailing space.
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
        // A block for each class lets the name cls be used again and ends one statement before the
        // next class looks up its base.
        ClassStatement cls(body, "GeometryResult", {body["_ViewResult"]});
        cls.doc("3D geometry objects, or a glTF 2.0 model, with optional 3D text labels, for a GeometryView::\n\n"
                "    GeometryResult(File.from_path('model.glb'))\n");
        // A class attribute, shared by all instances and inherited by subclasses that do not set
        // their own.
        cls.attribute("_view_type_name", nb::str("geometry"));
        // The string made by text_of is a temporary that lives until the end of this whole
        // statement, so the pointer from c_str() holds during the call but must not be kept in a
        // variable.
        cls.method("__init__", text_of({"(self, geometry: ", geometry_type, ", labels: List[Label] = None)"}).c_str(),
                   not_available,
                   "geometry: the 3D objects to show, or a File holding a glTF 2.0 model (text glTF or binary "
                   "GLB), read from a path, fetched from a URL or written in memory.\n"
                   "labels: text labels that give additional information.");
        sub_results(cls);
        cls.finish();
    }
    {
        ClassStatement cls(body, "GeometryAndDataResult", {body["_ViewResult"]});
        cls.doc("3D geometry objects, or a glTF 2.0 model, with data, for a GeometryAndDataView.");
        cls.attribute("_view_type_name", nb::str("geometry_and_data"));
        // data stands before labels because Python allows no parameter without a default after one
        // that has a default. The second positional argument is therefore data here but labels in
        // GeometryResult.
        cls.method("__init__",
                   text_of({"(self, geometry: ", geometry_type, ", data: DataGroup, labels: List[Label] = None)"}).c_str(),
                   not_available);
        sub_results(cls);
        cls.finish();
    }
    {
        ClassStatement cls(body, "DataResult", {body["_ViewResult"]});
        cls.doc("The data shown in a DataView::\n\n"
                "    DataResult(DataGroup(DataItem('Force', 12.5, suffix='kN')))\n");
        cls.attribute("_view_type_name", nb::str("data"));
        cls.method("__init__", "(self, data: DataGroup)", not_available);
        sub_results(cls);
        cls.finish();
    }
    {
        // Finished ahead of the PNG, JPG and SVG results, which look it up as their base and take
        // the view type name "image" and _sub_results from it.
        ClassStatement cls(body, "_ImageResult", {body["_ViewResult"]});
        cls.doc("An image of a given type.");
        cls.attribute("_view_type_name", nb::str("image"));
        cls.method("__init__", "(self, image: File, image_type: str)", not_available);
        sub_results(cls);
        cls.finish();
    }
    {
        // Derives from _ViewResult and not from _ImageResult, although both carry the name
        // "image". An isinstance check for _ImageResult does not match it, and it needs its own
        // call of sub_results.
        ClassStatement cls(body, "ImageResult", {body["_ViewResult"]});
        cls.doc("An image for an ImageView, of type svg, jpeg, png or gif, found from its content::\n\n"
                "    ImageResult(File.from_path('plot.png'))\n"
                "    ImageResult.from_path('drawing.svg')\n");
        cls.attribute("_view_type_name", nb::str("image"));
        // There is no image_type parameter, in contrast to _ImageResult: the caller gives the
        // content alone.
        cls.method("__init__", "(self, image: Union[StringIO, BytesIO, File])", not_available,
                   "image: the image, as text (SVG), as bytes, or as a File.");
        sub_results(cls);
        cls.class_method("from_path", text_of({"(cls, file_path: ", path_type, ") -> 'ImageResult'"}).c_str(),
                         not_available, "A result of the image file at that path.");
        cls.finish();
    }
    {
        // Plays the same part for the AndData classes of one image type as _ImageResult does for
        // those without data, and so must also come before them.
        ClassStatement cls(body, "_ImageAndDataResult", {body["_ViewResult"]});
        cls.doc("An image of a given type, with data.");
        cls.attribute("_view_type_name", nb::str("image_and_data"));
        cls.method("__init__", "(self, image: File, image_type: str, data: DataGroup)", not_available);
        sub_results(cls);
        cls.finish();
    }
    {
        // Has no from_path, unlike ImageResult; the image is passed to the constructor together
        // with the data.
        ClassStatement cls(body, "ImageAndDataResult", {body["_ViewResult"]});
        cls.doc("An image of type svg, jpeg, png or gif, found from its content, with data, for an "
                "ImageAndDataView.");
        cls.attribute("_view_type_name", nb::str("image_and_data"));
        cls.method("__init__", "(self, image: Union[StringIO, BytesIO, File], data: DataGroup)", not_available);
        sub_results(cls);
        cls.finish();
    }
    {
        ClassStatement cls(body, "PNGResult", {body["_ImageResult"]});
        cls.doc("A PNG image for a PNGView.");
        // false leaves the data parameter out, and the last argument both asks for from_path and
        // names the class in its return annotation, so it has to match the class being declared.
        fixed_type_image(cls, "Union[BytesIO, File]", "BytesIO", false, "PNGResult");
        cls.finish();
    }
    {
        ClassStatement cls(body, "PNGAndDataResult", {body["_ImageAndDataResult"]});
        cls.doc("A PNG image with data, for a PNGAndDataView.");
        fixed_type_image(cls, "Union[BytesIO, File]", "BytesIO", true, nullptr);
        cls.finish();
    }
    {
        ClassStatement cls(body, "JPGResult", {body["_ImageResult"]});
        cls.doc("A JPEG image for a JPGView.");
        // The type texts are the same as for a PNG, so the signatures do not tell the two formats
        // apart; only the class does.
        fixed_type_image(cls, "Union[BytesIO, File]", "BytesIO", false, "JPGResult");
        cls.finish();
    }
    {
        ClassStatement cls(body, "JPGAndDataResult", {body["_ImageAndDataResult"]});
        cls.doc("A JPEG image with data, for a JPGAndDataView.");
        fixed_type_image(cls, "Union[BytesIO, File]", "BytesIO", true, nullptr);
        cls.finish();
    }
    {
        ClassStatement cls(body, "SVGResult", {body["_ImageResult"]});
        cls.doc("An SVG image for an SVGView.");
        // SVG is text, so StringIO stands where the PNG and JPG classes have BytesIO, both in the
        // constructor and in the setter.
        fixed_type_image(cls, "Union[StringIO, File]", "StringIO", false, "SVGResult");
        cls.finish();
    }
    {
        ClassStatement cls(body, "SVGAndDataResult", {body["_ImageAndDataResult"]});
        cls.doc("An SVG image with data, for an SVGAndDataView.");
        fixed_type_image(cls, "Union[StringIO, File]", "StringIO", true, nullptr);
        cls.finish();
    }

    // --- GeoJSON, map, web, Plotly and PDF results.
    const std::string map_arguments =
        text_of({"labels: List[MapLabel] = None, legend: MapLegend = None, *, interaction_groups: ",
                 interaction_groups_type, " = None)"});
    {
        ClassStatement cls(body, "GeoJSONResult", {body["_ViewResult"]});
        cls.doc(geojson_doc);
        cls.attribute("_view_type_name", nb::str("geojson"));
        // map_arguments is the tail common to the four GeoJSON and map constructors and brings the
        // closing bracket, so the part before it must end in a comma and a space and must not
        // close the bracket itself.
        cls.method("__init__", ("(self, geojson: dict, " + map_arguments).c_str(), not_available);
        geojson_property(cls);
        sub_results(cls);
        cls.finish();
    }
    {
        ClassStatement cls(body, "GeoJSONAndDataResult", {body["_ViewResult"]});
        cls.doc("GeoJSON data and result data for a GeoJSONAndDataView, optionally with a legend and map labels.");
        cls.attribute("_view_type_name", nb::str("geojson_and_data"));
        // data has no default, so it has to come before the shared tail, in which every parameter
        // has one.
        cls.method("__init__", ("(self, geojson: dict, data: DataGroup, " + map_arguments).c_str(), not_available);
        geojson_property(cls);
        sub_results(cls);
        cls.finish();
    }
    {
        // Sets no view type name and does not call sub_results: "geojson" and _sub_results are
        // inherited, so to code that reads the name a map result looks the same as a GeoJSON
        // result.
        ClassStatement cls(body, "MapResult", {body["GeoJSONResult"]});
        cls.doc("Map features for a MapView, optionally with a legend and map labels::\n\n"
                "    MapResult([MapPoint(52.0, 4.5, title='Borehole'), MapLine(MapPoint(52, 4), MapPoint(52, 5))])\n");
        cls.method("__init__", ("(self, features: List[MapFeature], " + map_arguments).c_str(), not_available);
        features_property(cls);
        geojson_property(cls);
        // Being static, the conversion needs only the list of features and can be called on the
        // class before any result exists.
        cls.static_method("_features_to_geojson", "(features: List[MapFeature]) -> dict", not_available,
                          "The features as one GeoJSON feature collection.");
        cls.finish();
    }
    {
        // Takes "geojson_and_data" and _sub_results from GeoJSONAndDataResult. It is not a
        // subclass of MapResult, so it has no _features_to_geojson, and features has to be added
        // again.
        ClassStatement cls(body, "MapAndDataResult", {body["GeoJSONAndDataResult"]});
        cls.doc("Map features and result data for a MapAndDataView.");
        cls.method("__init__", ("(self, features: List[MapFeature], data: DataGroup, " + map_arguments).c_str(),
                   not_available);
        features_property(cls);
        geojson_property(cls);
        cls.finish();
    }
    {
        ClassStatement cls(body, "WebResult", {body["_ViewResult"]});
        cls.doc("The content of a WebView: a URL to show, or one HTML page; the two are not to be used together::\n\n"
                "    WebResult(html='<p>Hello</p>')\n"
                "    WebResult(url='https://example.com')\n");
        cls.attribute("_view_type_name", nb::str("web"));
        // Both parameters can be given by name only and default to None. A signature cannot
        // express that one excludes the other, so that rule stands in the class documentation.
        cls.method("__init__", "(self, *, html: Union[StringIO, File, str] = None, url: str = None)", not_available);
        cls.class_method("from_path", text_of({"(cls, file_path: ", path_type, ") -> 'WebResult'"}).c_str(),
                         not_available, "A result whose HTML page is the file at that path.");
        sub_results(cls);
        cls.finish();
    }
    {
        ClassStatement cls(body, "WebAndDataResult", {body["_ViewResult"]});
        cls.doc("Web content, a URL or one HTML page but not both, and result data for a WebAndDataView.");
        cls.attribute("_view_type_name", nb::str("web_and_data"));
        // data is optional and given by name here, whereas the other AndData results require it
        // and accept it by position.
        cls.method("__init__",
                   "(self, *, html: Union[StringIO, File, str] = None, url: str = None, data: DataGroup = None)",
                   not_available);
        sub_results(cls);
        cls.finish();
    }
    {
        ClassStatement cls(body, "PlotlyResult", {body["_ViewResult"]});
        cls.doc("A Plotly figure, as JSON text or as a dict, for a PlotlyView.");
        cls.attribute("_view_type_name", nb::str("plotly"));
        cls.method("__init__", "(self, figure: Union[str, dict])", not_available);
        sub_results(cls);
        cls.finish();
    }
    {
        ClassStatement cls(body, "PlotlyAndDataResult", {body["_ViewResult"]});
        cls.doc("A Plotly figure and result data for a PlotlyAndDataView.");
        cls.attribute("_view_type_name", nb::str("plotly_and_data"));
        // Both parameters are required and may be given by position, the figure first.
        cls.method("__init__", "(self, figure: Union[str, dict], data: DataGroup)", not_available);
        sub_results(cls);
        cls.finish();
    }
    {
        ClassStatement cls(body, "PDFResult", {body["_ViewResult"]});
        cls.attribute("_view_type_name", nb::str("pdf"));
        // This text documents the constructor; the class itself gets no doc() call, unlike the
        // other results. file and url can be given by name only.
        cls.method("__init__", "(self, *, file: File = None, url: str = None)", not_available,
                   "The PDF document, given as a File or as a URL whose host allows the document to be opened "
                   "directly. Where the host does not allow that, download it first with File.from_url and give "
                   "the File.");
        cls.class_method("from_path", text_of({"(cls, file_path: ", path_type, ") -> 'PDFResult'"}).c_str(),
                         not_available, "A result whose document is the file at that path.");
        sub_results(cls);
        cls.finish();
    }
}

}  // namespace tessam::views
