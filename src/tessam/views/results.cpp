// The view results: geometry, data, image, GeoJSON, map, web, Plotly and PDF results.
#include "tessam/views/views.hpp"

#include <string>

namespace tessam::views {

namespace {

using namespace nb::literals;

// --- Shared by the results

// The first step of every result's constructor: the document layout of version 1.
void init_version(const Args& a) { a.super().attr("__init__"_name)("version"_a = 1); }

// The dict keeps its own reference to the part, so a caller may pass a temporary, which lives
// until the call is over. The key names the kind of part: geometry, data, image, geojson, web,
// plotly or pdf.
nb::dict one_part(nb::handle key, nb::handle part) {
    nb::dict parts;
    parts[key] = part;
    return parts;
}

// Serves the results that join a main part with data: an image and its data come out as {'image':
// ..., 'data': ...}, in that order. The key must not be 'data' itself, or the second entry would
// replace the first.
nb::dict with_data_part(const Args& a, nb::handle key, nb::handle part, nb::handle data) {
    nb::dict parts = one_part(key, part);
    // The raw DataGroup is wrapped here, while the main part comes in already wrapped by its own
    // function, such as geometry_part_of.
    parts["data"_name] = a.global("_DataSubResult")(data);
    return parts;
}

// The getter runs each time the property is read, so the parts are built from the attributes as
// they are then, not as they were when the result was made.
void sub_results(ClassStatement& cls, Body getter) {
    cls.property("_sub_results", {.get = getter, .get_signature = "(self) -> Dict[str, _SubResult]"});
}

// `cls(File.from_path(file_path))`: the content is judged when the result is serialised.
nb::object image_from_path(const Args& a) {
    // Called through cls, so ImageResult, PNGResult, JPGResult and SVGResult share it, each
    // running its own constructor, with the deprecation warning of the last three.
    return a["cls"](a.global("File").attr("from_path"_name)(a["file_path"]));
}

// --- Geometry and data results

nb::object geometry_part_of(const Args& a) {
    // Shared by the results with and without data, which keep geometry and labels under the same
    // names. Labels stay None if none were given.
    nb::handle self = a["self"];
    nb::object geometry = get_own(self, "geometry"_name), labels = get_own(self, "labels"_name);
    return a.global("_GeometrySubResult")(geometry, labels);
}

// The pattern of the plain results below: the constructor sets the version and stores its
// arguments, and _sub_results wraps them on demand. The base _ViewResult is looked up in the body,
// so it has to be declared before.
void declare_geometry_result(ModuleBody& body) {
    ClassStatement cls(body, "GeometryResult", {body["_ViewResult"]});
    cls.doc("3D geometry objects, or a glTF 2.0 model, with optional 3D text labels, for a GeometryView::\n\n"
            "    GeometryResult(File.from_path('model.glb'))\n");
    cls.attribute("_view_type_name", nb::str("geometry"));
    cls.method("__init__",
               "(self, geometry: Union[TransformableObject, Sequence[TransformableObject], File], labels: List[Label] = None)",
               "geometry: the 3D objects to show, or a File holding a glTF 2.0 model (text glTF or binary "
               "GLB), read from a path, fetched from a URL or written in memory.\n"
               "labels: text labels that give additional information.",
               [](const Args& a) {
                   // Runs the _ViewResult constructor before any attribute is set. It works
                   // through super, so it suits classes that sit directly on _ViewResult; in
                   // MapResult it would reach the GeoJSONResult constructor, which has no version
                   // argument.
                   init_version(a);
                   // Public names, so a user may assign a new geometry or new labels later and the
                   // next read of _sub_results takes them up.
                   set_attributes(a, {"geometry", "labels"});
               });
    sub_results(cls, [](const Args& a) { return one_part("geometry"_name, geometry_part_of(a)); });
    cls.finish();
}

void declare_geometry_and_data_result(ModuleBody& body) {
    ClassStatement cls(body, "GeometryAndDataResult", {body["_ViewResult"]});
    cls.doc("3D geometry objects, or a glTF 2.0 model, with data, for a GeometryAndDataView.");
    cls.attribute("_view_type_name", nb::str("geometry_and_data"));
    cls.method("__init__",
               "(self, geometry: Union[TransformableObject, Sequence[TransformableObject], File], data: DataGroup, "
               "labels: List[Label] = None)",
               [](const Args& a) {
                   init_version(a);
                   set_attributes(a, {"geometry", "labels", "data"});
               });
    sub_results(cls, [](const Args& a) {
        nb::object part = geometry_part_of(a);
        return with_data_part(a, "geometry"_name, part, get_own(a["self"], "data"_name));
    });
    cls.finish();
}

void declare_data_result(ModuleBody& body) {
    ClassStatement cls(body, "DataResult", {body["_ViewResult"]});
    cls.doc("The data shown in a DataView::\n\n"
            "    DataResult(DataGroup(DataItem('Force', 12.5, suffix='kN')))\n");
    cls.attribute("_view_type_name", nb::str("data"));
    cls.method("__init__", "(self, data: DataGroup)", [](const Args& a) {
        init_version(a);
        set_attributes(a, {"data"});
    });
    sub_results(cls, [](const Args& a) {
        return one_part("data"_name, a.global("_DataSubResult")(get_own(a["self"], "data"_name)));
    });
    cls.finish();
}

// --- Image results

nb::object internal_image_part(const Args& a) {
    // The image type is known beforehand here, whereas image_part_of passes None in its place.
    nb::handle self = a["self"];
    nb::object image = get_own(self, "_image"_name), image_type = get_own(self, "_image_type"_name);
    return a.global("_ImageSubResult")(image, image_type);
}

// Base of PNGResult, JPGResult and SVGResult, which convert their stream before they call this
// constructor, so a File is expected and no conversion takes place here. They inherit the view
// type name image.
void declare_internal_image_result(ModuleBody& body) {
    ClassStatement cls(body, "_ImageResult", {body["_ViewResult"]});
    cls.doc("An image of a given type.");
    cls.attribute("_view_type_name", nb::str("image"));
    cls.method("__init__", "(self, image: File, image_type: str)", [](const Args& a) {
        init_version(a);
        set_attributes(a, {"_image", "_image_type"});
    });
    sub_results(cls, [](const Args& a) { return one_part("image"_name, internal_image_part(a)); });
    cls.finish();
}

// The image as a File: a stream's whole current content, whatever its position.
nb::object image_part_of(const Args& a) {
    // The stream is left in the attribute and read anew each time, so content written to it
    // between construction and serialisation is included. Closing the stream before then makes
    // getvalue fail.
    nb::object image = get_own(a["self"], "image"_name);
    if (nb::isinstance(image, a.global("StringIO")) || nb::isinstance(image, a.global("BytesIO")))
        image = a.global("File").attr("from_data"_name)(image.attr("getvalue"_name)());
    // A File passes through unchanged. None in place of the type leaves the type to be found from
    // the content.
    return a.global("_ImageSubResult")(image, nb::none());
}

void declare_image_result(ModuleBody& body) {
    ClassStatement cls(body, "ImageResult", {body["_ViewResult"]});
    cls.doc("An image for an ImageView, of type svg, jpeg, png or gif, found from its content::\n\n"
            "    ImageResult(File.from_path('plot.png'))\n"
            "    ImageResult.from_path('drawing.svg')\n");
    cls.attribute("_view_type_name", nb::str("image"));
    cls.method("__init__", "(self, image: Union[StringIO, BytesIO, File])",
               "image: the image, as text (SVG), as bytes, or as a File.", [](const Args& a) {
                   init_version(a);
                   set_attributes(a, {"image"});
               });
    sub_results(cls, [](const Args& a) { return one_part("image"_name, image_part_of(a)); });
    cls.class_method("from_path", "(cls, file_path: Union[str, bytes, os.PathLike]) -> 'ImageResult'",
                     "A result of the image file at that path.", image_from_path);
    cls.finish();
}

// Base of the three fixed types with data. The image comes out through the same
// internal_image_part as in _ImageResult, since the attribute names match.
void declare_internal_image_and_data_result(ModuleBody& body) {
    ClassStatement cls(body, "_ImageAndDataResult", {body["_ViewResult"]});
    cls.doc("An image of a given type, with data.");
    cls.attribute("_view_type_name", nb::str("image_and_data"));
    cls.method("__init__", "(self, image: File, image_type: str, data: DataGroup)", [](const Args& a) {
        init_version(a);
        set_attributes(a, {"_image", "_image_type", "data"});
    });
    sub_results(cls, [](const Args& a) {
        nb::object part = internal_image_part(a);
        return with_data_part(a, "image"_name, part, get_own(a["self"], "data"_name));
    });
    cls.finish();
}

void declare_image_and_data_result(ModuleBody& body) {
    ClassStatement cls(body, "ImageAndDataResult", {body["_ViewResult"]});
    cls.doc("An image of type svg, jpeg, png or gif, found from its content, with data, for an "
            "ImageAndDataView.");
    cls.attribute("_view_type_name", nb::str("image_and_data"));
    cls.method("__init__", "(self, image: Union[StringIO, BytesIO, File], data: DataGroup)", [](const Args& a) {
        init_version(a);
        set_attributes(a, {"image", "data"});
    });
    sub_results(cls, [](const Args& a) {
        nb::object part = image_part_of(a);
        return with_data_part(a, "image"_name, part, get_own(a["self"], "data"_name));
    });
    cls.finish();
}

// --- The six older fixed-type image results

// They differ in their name, the stream they convert and the type they expect.
struct FixedType {
    // Appears in the warning text, so the user sees which class was called.
    const char* name;
    // Name of a module global, looked up when the constructor runs. SVG is text and takes
    // StringIO, the others BytesIO; a stream of the other sort is not converted.
    const char* stream;
    const char* image_type;
    // Must agree with the base class: true goes with _ImageAndDataResult, whose constructor takes
    // a third argument, false with _ImageResult.
    bool with_data;
};

// Bound to the constructor of each of the six classes.
constexpr FixedType png_result{"PNGResult", "BytesIO", "png", false};
constexpr FixedType png_and_data_result{"PNGAndDataResult", "BytesIO", "png", true};
// The class name says JPG while the type is written 'jpeg', as the generic ImageResult lists it.
constexpr FixedType jpg_result{"JPGResult", "BytesIO", "jpeg", false};
constexpr FixedType jpg_and_data_result{"JPGAndDataResult", "BytesIO", "jpeg", true};
constexpr FixedType svg_result{"SVGResult", "StringIO", "svg", false};
constexpr FixedType svg_and_data_result{"SVGAndDataResult", "StringIO", "svg", true};

// One constructor for six classes; the FixedType bound to it in Body tells them apart. It warns,
// turns a stream into a File, lets the base store the File and type, and then keeps the image as
// given.
nb::object fixed_type_image_init(const Args& a) {
    nb::handle self = a["self"], image = a["image"];
    // Refers to one of the constants above. They are at namespace scope and so outlive the call.
    const FixedType& type = a.constant<FixedType>();
    warn(a, PyExc_DeprecationWarning,
         message("{} will be replaced by the generic {} in the future, which {} a dynamic image type. Run "
                 "'tessam-cli fix -u 82' to automatically update your code.\nSee upgrade instruction U82 for more "
                 "detail.",
                 type.name, type.with_data ? "ImageAndDataResult" : "ImageResult",
                 type.with_data ? "allowsfor" : "allows for"));
    nb::object file = nb::borrow(image);
    // getvalue takes the content now. Unlike ImageResult, which reads its stream when serialised,
    // later writes to the stream do not reach the result.
    if (nb::isinstance(image, a.global(type.stream)))
        file = a.global("File").attr("from_data"_name)(image.attr("getvalue"_name)());
    nb::object init = a.super().attr("__init__"_name);
    // data is read just in this branch, because the signatures without data have no such argument.
    // The call ends in init_version through the base, so the version is not set here.
    if (type.with_data) init(file, type.image_type, a["data"]);
    else init(file, type.image_type);
    // Kept beside the File in _image so that the image property returns the very object the user
    // passed, a stream and not its converted form.
    set_own(self, "_original_image"_name, image);
    return nb::none();
}

nb::object fixed_type_image_get(const Args& a) { return get_own(a["self"], "_original_image"_name); }

// Anything given is read through its getvalue, as the declared stream.
nb::object fixed_type_image_set(const Args& a) {
    nb::handle self = a["self"], value = a["value"];
    // Converted before anything is stored: if value has no getvalue, the call raises and both
    // attributes keep their old values. _image is what gets serialised, so replacing
    // _original_image alone would change nothing in the view. The type set by the constructor
    // stays.
    set_own(self, "_image"_name, a.global("File").attr("from_data"_name)(value.attr("getvalue"_name)()));
    set_own(self, "_original_image"_name, value);
    return nb::none();
}

// The older fixed-type results keep the image as given; the setter replaces it.
void bytes_image_property(ClassStatement& cls) {
    cls.property("image", {.get = fixed_type_image_get, .get_signature = "(self) -> Union[BytesIO, File]",
                           .set = fixed_type_image_set, .set_signature = "(self, value: BytesIO) -> None",
                           .doc = "The image as last given."});
}

// Differs from bytes_image_property just in the stream named by the signatures; the getter and
// setter are the same.
void text_image_property(ClassStatement& cls) {
    cls.property("image", {.get = fixed_type_image_get, .get_signature = "(self) -> Union[StringIO, File]",
                           .set = fixed_type_image_set, .set_signature = "(self, value: StringIO) -> None",
                           .doc = "The image as last given."});
}

// The classes with data have no from_path, since a path alone cannot supply their data. Each block
// ends its scope, so the name cls can be used again.
void declare_fixed_type_results(ModuleBody& body) {
    {
        ClassStatement cls(body, "PNGResult", {body["_ImageResult"]});
        cls.doc("A PNG image for a PNGView.");
        // Body ties the shared constructor to its constant; the constant has to match the class,
        // or the warning and the type would belong to another.
        cls.method("__init__", "(self, image: Union[BytesIO, File])", Body(fixed_type_image_init, &png_result));
        cls.class_method("from_path", "(cls, file_path: Union[str, bytes, os.PathLike]) -> 'PNGResult'",
                         "A result of the image file at that path.", image_from_path);
        bytes_image_property(cls);
        cls.finish();
    }
    {
        ClassStatement cls(body, "PNGAndDataResult", {body["_ImageAndDataResult"]});
        cls.doc("A PNG image with data, for a PNGAndDataView.");
        cls.method("__init__", "(self, image: Union[BytesIO, File], data: DataGroup)",
                   Body(fixed_type_image_init, &png_and_data_result));
        bytes_image_property(cls);
        cls.finish();
    }
    {
        ClassStatement cls(body, "JPGResult", {body["_ImageResult"]});
        cls.doc("A JPEG image for a JPGView.");
        cls.method("__init__", "(self, image: Union[BytesIO, File])", Body(fixed_type_image_init, &jpg_result));
        cls.class_method("from_path", "(cls, file_path: Union[str, bytes, os.PathLike]) -> 'JPGResult'",
                         "A result of the image file at that path.", image_from_path);
        bytes_image_property(cls);
        cls.finish();
    }
    {
        ClassStatement cls(body, "JPGAndDataResult", {body["_ImageAndDataResult"]});
        cls.doc("A JPEG image with data, for a JPGAndDataView.");
        cls.method("__init__", "(self, image: Union[BytesIO, File], data: DataGroup)",
                   Body(fixed_type_image_init, &jpg_and_data_result));
        bytes_image_property(cls);
        cls.finish();
    }
    {
        ClassStatement cls(body, "SVGResult", {body["_ImageResult"]});
        cls.doc("An SVG image for an SVGView.");
        // SVG gets the StringIO constant and text_image_property, the text counterpart of the pair
        // used for PNG and JPEG.
        cls.method("__init__", "(self, image: Union[StringIO, File])", Body(fixed_type_image_init, &svg_result));
        cls.class_method("from_path", "(cls, file_path: Union[str, bytes, os.PathLike]) -> 'SVGResult'",
                         "A result of the image file at that path.", image_from_path);
        text_image_property(cls);
        cls.finish();
    }
    {
        ClassStatement cls(body, "SVGAndDataResult", {body["_ImageAndDataResult"]});
        cls.doc("An SVG image with data, for an SVGAndDataView.");
        cls.method("__init__", "(self, image: Union[StringIO, File], data: DataGroup)",
                   Body(fixed_type_image_init, &svg_and_data_result));
        text_image_property(cls);
        cls.finish();
    }
}

// --- GeoJSON and map results

nb::object geojson_get(const Args& a) { return get_own(a["self"], "_geojson"_name); }

// Replaces the whole dict, without looking into it. Used by the two GeoJSON results; the map
// results refuse assignment through map_geojson_set.
nb::object geojson_set(const Args& a) {
    set_own(a["self"], "_geojson"_name, a["value"]);
    return nb::none();
}

// A map result's GeoJSON follows its features; it is not set on its own.
nb::object map_geojson_set(const Args&) { raise_error(PyExc_NotImplementedError); }

// The setter is an argument because that is where GeoJSON and map results part; the getter is
// common to both.
void geojson_property(ClassStatement& cls, Body setter) {
    cls.property("geojson", {.get = geojson_get, .get_signature = "(self) -> dict", .set = setter,
                             .set_signature = "(self, value: dict) -> None", .doc = "The GeoJSON data."});
}

nb::object map_features_get(const Args& a) { return get_own(a["self"], "_features"_name); }

void features_property(ClassStatement& cls, Body setter) {
    cls.property("features", {.get = map_features_get, .get_signature = "(self) -> List[MapFeature]", .set = setter,
                              .set_signature = "(self, value: List[MapFeature]) -> None", .doc = "The map's features."});
}

// All four results with GeoJSON end here, the map results by inheritance. It reads _geojson and
// not _features, so a map result shows its current features only as long as _geojson is kept in
// step.
nb::object geojson_part_of(const Args& a) {
    nb::handle self = a["self"];
    nb::object geojson = get_own(self, "_geojson"_name), labels = get_own(self, "labels"_name);
    nb::object legend = get_own(self, "legend"_name), groups = get_own(self, "interaction_groups"_name);
    return a.global("_GeoJSONSubResult")(geojson, labels, legend, groups);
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

void declare_geojson_result(ModuleBody& body) {
    ClassStatement cls(body, "GeoJSONResult", {body["_ViewResult"]});
    cls.doc(geojson_doc);
    cls.attribute("_view_type_name", nb::str("geojson"));
    cls.method("__init__",
               "(self, geojson: dict, "
               "labels: List[MapLabel] = None, legend: MapLegend = None, *, interaction_groups: Dict[str, Sequence[Union[int, str, MapFeature]]] = None)",
               [](const Args& a) {
                   init_version(a);
                   // The dict goes straight to _geojson and not through the geojson property. That
                   // matters for MapResult, whose property setter raises.
                   set_attributes(a, {"_geojson", "labels", "legend", "interaction_groups"});
               });
    geojson_property(cls, geojson_set);
    sub_results(cls, [](const Args& a) { return one_part("geojson"_name, geojson_part_of(a)); });
    cls.finish();
}

void declare_geojson_and_data_result(ModuleBody& body) {
    ClassStatement cls(body, "GeoJSONAndDataResult", {body["_ViewResult"]});
    cls.doc("GeoJSON data and result data for a GeoJSONAndDataView, optionally with a legend and map labels.");
    cls.attribute("_view_type_name", nb::str("geojson_and_data"));
    // data stands second in the signature, before labels; MapAndDataResult passes its arguments by
    // position and depends on it.
    cls.method("__init__",
               "(self, geojson: dict, data: DataGroup, "
               "labels: List[MapLabel] = None, legend: MapLegend = None, *, interaction_groups: Dict[str, Sequence[Union[int, str, MapFeature]]] = None)",
               [](const Args& a) {
                   init_version(a);
                   set_attributes(a, {"_geojson", "data", "labels", "legend", "interaction_groups"});
               });
    geojson_property(cls, geojson_set);
    sub_results(cls, [](const Args& a) {
        nb::object part = geojson_part_of(a);
        return with_data_part(a, "geojson"_name, part, get_own(a["self"], "data"_name));
    });
    cls.finish();
}

void declare_map_result(ModuleBody& body) {
    ClassStatement cls(body, "MapResult", {body["GeoJSONResult"]});
    cls.doc("Map features for a MapView, optionally with a legend and map labels::\n\n"
            "    MapResult([MapPoint(52.0, 4.5, title='Borehole'), MapLine(MapPoint(52, 4), MapPoint(52, 5))])\n");
    cls.method("__init__",
               "(self, features: List[MapFeature], "
               "labels: List[MapLabel] = None, legend: MapLegend = None, *, interaction_groups: Dict[str, Sequence[Union[int, str, MapFeature]]] = None)",
               [](const Args& a) {
                   // Converted first, as the base constructor needs the finished collection. Going
                   // through self lets a subclass supply its own conversion.
                   nb::object collection = a["self"].attr("_features_to_geojson"_name)(a["features"]);
                   // interaction_groups is keyword-only in GeoJSONResult, so it goes by name; the
                   // rest follow its order. The version is set in there too.
                   a.super().attr("__init__"_name)(collection, a["labels"], a["legend"],
                                                   "interaction_groups"_a = a["interaction_groups"]);
                   // Stores the features directly, without the property's setter, which would
                   // convert them a second time.
                   set_attributes(a, {"_features"});
               });
    // Assigning features rebuilds the GeoJSON from them. Appending to the list in place does not
    // call this, so _geojson keeps the old collection until features is assigned again.
    features_property(cls, [](const Args& a) {
        nb::handle self = a["self"];
        set_own(self, "_features"_name, a["value"]);
        set_own(self, "_geojson"_name, self.attr("_features_to_geojson"_name)(a["value"]));
    });
    // Takes the place of the settable geojson property of the base, so that GeoJSON and features
    // cannot drift apart by assignment.
    geojson_property(cls, map_geojson_set);
    // Static, so MapAndDataResult can use it without being a MapResult.
    cls.static_method("_features_to_geojson", "(features: List[MapFeature]) -> dict",
                      "The features as one GeoJSON feature collection.", [](const Args& a) {
                          nb::list features;
                          // The feature is converted at this moment, so changes made to it
                          // afterwards are not seen. The order is kept, and no features give a
                          // collection with an empty list.
                          for (nb::handle feature : a["features"]) features.append(get_own(feature, "_geojson"_name));
                          nb::dict collection;
                          collection["type"_name] = "FeatureCollection";
                          collection["features"_name] = features;
                          return collection;
                      });
    cls.finish();
}

// Built on GeoJSONAndDataResult and not on MapResult, hence the calls to the conversion by way of
// the MapResult global. That name is looked up at call time.
void declare_map_and_data_result(ModuleBody& body) {
    ClassStatement cls(body, "MapAndDataResult", {body["GeoJSONAndDataResult"]});
    cls.doc("Map features and result data for a MapAndDataView.");
    cls.method("__init__",
               "(self, features: List[MapFeature], data: DataGroup, "
               "labels: List[MapLabel] = None, legend: MapLegend = None, *, interaction_groups: Dict[str, Sequence[Union[int, str, MapFeature]]] = None)",
               [](const Args& a) {
                   nb::object collection = a.global("MapResult").attr("_features_to_geojson"_name)(a["features"]);
                   a.super().attr("__init__"_name)(collection, a["data"], a["labels"], a["legend"],
                                                   "interaction_groups"_a = a["interaction_groups"]);
                   set_attributes(a, {"_features"});
               });
    features_property(cls, [](const Args& a) {
        nb::handle self = a["self"];
        set_own(self, "_features"_name, a["value"]);
        set_own(self, "_geojson"_name, a.global("MapResult").attr("_features_to_geojson"_name)(a["value"]));
    });
    geojson_property(cls, map_geojson_set);
    cls.finish();
}

// --- Web results

// The web part of the page as a File: a text stream's whole text, or the text itself.
nb::object web_part_of(const Args& a) {
    nb::handle self = a["self"];
    nb::object html = get_own(self, "html"_name);
    // A File, or None when a URL is given, falls through both tests unchanged. An empty string is
    // still a string and becomes a File.
    if (nb::isinstance(html, a.global("StringIO")))
        html = a.global("File").attr("from_data"_name)(html.attr("getvalue"_name)());
    else if (nb::isinstance<nb::str>(html)) html = a.global("File").attr("from_data"_name)(html);
    // Passed by name, since html and url are alternatives and the one not given is None.
    return a.global("_WebSubResult")("html"_a = html, "url"_a = get_own(self, "url"_name));
}

void declare_web_result(ModuleBody& body) {
    ClassStatement cls(body, "WebResult", {body["_ViewResult"]});
    cls.doc("The content of a WebView: a URL to show, or one HTML page; the two are not to be used together::\n\n"
            "    WebResult(html='<p>Hello</p>')\n"
            "    WebResult(url='https://example.com')\n");
    cls.attribute("_view_type_name", nb::str("web"));
    cls.method("__init__", "(self, *, html: Union[StringIO, File, str] = None, url: str = None)", [](const Args& a) {
        init_version(a);
        set_attributes(a, {"html", "url"});
    });
    cls.class_method("from_path", "(cls, file_path: Union[str, bytes, os.PathLike]) -> 'WebResult'",
                     "A result whose HTML page is the file at that path.", [](const Args& a) {
                         // The page is passed on as a File, so web_part_of leaves it alone, and
                         // url stays None.
                         return a["cls"]("html"_a = a.global("File").attr("from_path"_name)(a["file_path"]));
                     });
    sub_results(cls, [](const Args& a) { return one_part("web"_name, web_part_of(a)); });
    cls.finish();
}

void declare_web_and_data_result(ModuleBody& body) {
    ClassStatement cls(body, "WebAndDataResult", {body["_ViewResult"]});
    cls.doc("Web content, a URL or one HTML page but not both, and result data for a WebAndDataView.");
    cls.attribute("_view_type_name", nb::str("web_and_data"));
    cls.method("__init__",
               "(self, *, html: Union[StringIO, File, str] = None, url: str = None, data: DataGroup = None)",
               [](const Args& a) {
                   init_version(a);
                   set_attributes(a, {"html", "url", "data"});
               });
    // Without data the page still comes with an empty data view.
    sub_results(cls, [](const Args& a) {
        nb::object data = get_own(a["self"], "data"_name);
        // The empty group goes into the local alone: it is made for this read, and the data
        // attribute keeps its None.
        if (!truthy(data)) data = a.global("DataGroup")();
        return with_data_part(a, "web"_name, web_part_of(a), data);
    });
    cls.finish();
}

// --- Plotly results

nb::object plotly_part_of(const Args& a) { return a.global("_PlotlySubResult")(get_own(a["self"], "figure"_name)); }

// Text and dict are both stored untouched and handed to _PlotlySubResult, which gets no hint as to
// which it is.
void declare_plotly_result(ModuleBody& body) {
    ClassStatement cls(body, "PlotlyResult", {body["_ViewResult"]});
    cls.doc("A Plotly figure, as JSON text or as a dict, for a PlotlyView.");
    cls.attribute("_view_type_name", nb::str("plotly"));
    cls.method("__init__", "(self, figure: Union[str, dict])", [](const Args& a) {
        init_version(a);
        set_attributes(a, {"figure"});
    });
    sub_results(cls, [](const Args& a) { return one_part("plotly"_name, plotly_part_of(a)); });
    cls.finish();
}

void declare_plotly_and_data_result(ModuleBody& body) {
    ClassStatement cls(body, "PlotlyAndDataResult", {body["_ViewResult"]});
    cls.doc("A Plotly figure and result data for a PlotlyAndDataView.");
    cls.attribute("_view_type_name", nb::str("plotly_and_data"));
    cls.method("__init__", "(self, figure: Union[str, dict], data: DataGroup)", [](const Args& a) {
        init_version(a);
        set_attributes(a, {"figure", "data"});
    });
    sub_results(cls, [](const Args& a) {
        nb::object part = plotly_part_of(a);
        return with_data_part(a, "plotly"_name, part, get_own(a["self"], "data"_name));
    });
    cls.finish();
}

// --- PDF result

void declare_pdf_result(ModuleBody& body) {
    ClassStatement cls(body, "PDFResult", {body["_ViewResult"]});
    cls.attribute("_view_type_name", nb::str("pdf"));
    cls.method("__init__", "(self, *, file: File = None, url: str = None)",
               "The PDF document, given as a File or as a URL whose host allows the document to be opened "
               "directly. Where the host does not allow that, download it first with File.from_url and give "
               "the File.",
               [](const Args& a) {
                   init_version(a);
                   // Both are stored as given, None for the one left out, and stay public so that
                   // either can be reassigned.
                   set_attributes(a, {"file", "url"});
               });
    cls.class_method("from_path", "(cls, file_path: Union[str, bytes, os.PathLike]) -> 'PDFResult'",
                     "A result whose document is the file at that path.", [](const Args& a) {
                         return a["cls"]("file"_a = a.global("File").attr("from_path"_name)(a["file_path"]));
                     });
    sub_results(cls, [](const Args& a) {
        nb::handle self = a["self"];
        nb::object sub_result = a.global("_PDFSubResult");
        // Passed on by name and unconverted, unlike the HTML of a web result, since a document
        // comes as a File already.
        nb::object file = get_own(self, "file"_name), url = get_own(self, "url"_name);
        return one_part("pdf"_name, sub_result("file"_a = file, "url"_a = url));
    });
    cls.finish();
}

}  // namespace

// Bases come before the classes built on them: _ImageResult and _ImageAndDataResult before the
// fixed types, the two GeoJSON results before the map results. Names fetched with a.global, such
// as _PDFSubResult or DataGroup, are not bound to this order, since they are looked up when a
// method runs.
void declare_results(ModuleBody& body) {
    declare_geometry_result(body);
    declare_geometry_and_data_result(body);
    declare_data_result(body);
    declare_internal_image_result(body);
    declare_image_result(body);
    declare_internal_image_and_data_result(body);
    declare_image_and_data_result(body);
    declare_fixed_type_results(body);
    declare_geojson_result(body);
    declare_geojson_and_data_result(body);
    declare_map_result(body);
    declare_map_and_data_result(body);
    declare_web_result(body);
    declare_web_and_data_result(body);
    declare_plotly_result(body);
    declare_plotly_and_data_result(body);
    declare_pdf_result(body);
}

}  // namespace tessam::views
