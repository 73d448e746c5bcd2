// The parts of a view result: _SubResult, _ViewResult and the seven typed parts.
#include "tessam/views/svg_sniff.hpp"
#include "tessam/views/views.hpp"

#include <string>

namespace tessam::views {

namespace {

using namespace nb::literals;

// --- _SubResult

nb::object sub_result_serialize(const Args&) { raise_error(PyExc_NotImplementedError); }

// A part has nothing to check against the summary unless it says otherwise.
nb::object sub_result_validate(const Args&) { return nb::none(); }

// --- _ViewResult

nb::object view_result_abstract(const Args&) { raise_error(PyExc_NotImplementedError, "ABC"); }

nb::object view_result_init(const Args& a) {
    set_attributes(a, {"_version"});
    return nb::none();
}

nb::object view_result_validate(const Args& a) {
    for (nb::handle part : a["self"].attr("_sub_results").attr("values")())
        part.attr("_validate")(a["summary"], a["method_name"]);
    return nb::none();
}

// The four members every document starts with; no part may take their place.
constexpr const char* document_keys[] = {"view_type", "version", "status", "error_message"};

nb::object view_result_serialize(const Args& a) {
    nb::handle self = a["self"];
    nb::dict document;
    document["view_type"] = self.attr("_view_type_name");
    document["version"] = self.attr("_version");
    document["status"] = "success";
    document["error_message"] = "";
    for (const char* key : document_keys) {
        if (contains(self.attr("_sub_results"), key))
            raise_error(PyExc_KeyError, message("Not allowed to use {} for subview", key));
    }
    for (nb::handle entry : self.attr("_sub_results").attr("items")()) {
        auto [key, part] = unpack_pair(entry);
        document[key] = part.attr("_serialize")();
    }
    // A document without a data part still carries "data", empty and last.
    if (!document.contains("data")) document["data"] = nb::list();
    return document;
}

// --- _DataSubResult

nb::object data_part_init(const Args& a) {
    set_attributes(a, {"data"});
    return nb::none();
}

nb::object data_part_serialize(const Args& a) {
    constexpr long maximum_depth = 3;
    nb::object data = a["self"].attr("data");
    nb::object depth = a["self"].attr("_get_maximum_data_depth")(data);
    if (depth > nb::int_(maximum_depth))
        raise_error(PyExc_ValueError,
                    message("Data is not allowed to have more than 3 levels of depth. Currently: {}", depth));
    return data.attr("_serialize")();
}

// The deepest branch counts; an item's subgroup adds a level only when it holds items.
nb::object data_part_maximum_depth(const Args& a) {
    RecursionGuard guard(" while measuring the depth of data");
    nb::object current = nb::borrow(a["current_depth"]);
    nb::object maximum = nb::borrow(a["max_depth"]);
    if (current > maximum) maximum = current;
    nb::object depth_of = a.global("_DataSubResult").attr("_get_maximum_data_depth");
    for (nb::handle item : a["data_group"].attr("values")()) {
        nb::object subgroup = item.attr("subgroup");
        if (nb::len(subgroup) != 0) maximum = depth_of(subgroup, current + nb::int_(1), maximum);
    }
    return maximum;
}

// Each summary item of this view method must find its data item along its
// value path; the item found then compares itself with the summary item.
nb::object data_part_validate(const Args& a) {
    nb::handle method_name = a["method_name"];
    nb::object data = a["self"].attr("data");
    nb::object dot = nb::str(".");
    for (nb::handle entry : a["summary"].attr("items")()) {
        auto [key, summary_item] = unpack_pair(entry);
        if (!nb::object(summary_item.attr("_source")).equal(method_name)) continue;
        nb::object group = data;
        nb::object found = nb::none();
        nb::object path = nb::str("");
        for (nb::handle step : summary_item.attr("_value_path").attr("split")(dot)) {
            path = truthy(path) ? nb::object(message("{}.{}", path, step)) : nb::object(nb::borrow(step));
            found = group.attr("get")(step, nb::none());
            if (found.is_none()) raise_error(PyExc_ValueError, message("Missing key `{}` for summary", path));
            group = found.attr("subgroup");
        }
        found.attr("_validate")(summary_item, key);
    }
    return nb::none();
}

// --- _GeometrySubResult

nb::object geometry_part_init(const Args& a) {
    set_attributes(a, {"geometry", "labels"});
    return nb::none();
}

// `callee(*value)`: the arguments of an unpacked sequence, with the interpreter's
// error for a value that cannot be unpacked.
nb::object star_arguments(nb::handle callee, nb::handle value) {
    if (!nb::isinstance<nb::iterable>(value))
        raise_error(PyExc_TypeError, message("{}.{}() argument after * must be an iterable, not {}",
                                             callee.attr("__module__"), callee.attr("__qualname__"),
                                             type_name_of(value)));
    return nb::tuple(value);
}

nb::object geometry_part_serialize(const Args& a) {
    nb::handle self = a["self"];
    nb::object geometry = self.attr("geometry");
    if (nb::isinstance(geometry, a.global("TransformableObject"))) {
        nb::list single;
        single.append(geometry);
        geometry = single;
    }
    nb::object file = geometry;
    if (!nb::isinstance(geometry, a.global("File"))) {
        nb::object to_gltf = a.global("_GLTF").attr("to_gltf");
        file = call(to_gltf, star_arguments(to_gltf, geometry), nb::dict());
    }
    nb::object url = upload_temporary(a, file, "tessam.glb", nullptr);
    nb::list labels;
    nb::object given = self.attr("labels");
    if (truthy(given))
        for (nb::handle label : given) labels.append(label.attr("serialize")());
    nb::dict part;
    part["geometry"] = url;
    part["labels"] = labels;
    return part;
}

// --- _ImageSubResult

nb::object image_part_init(const Args& a) {
    set_attributes(a, {"image", "_image_type"});
    return nb::none();
}

// The results take their picture unchecked; what reaches the part must be a
// File by now, and anything else is named here, before detection opens it.
void check_image_kind(const Args& a, nb::handle image, nb::handle expected) {
    if (nb::isinstance(image, a.global("File"))) return;
    const char* kinds = "a StringIO, a BytesIO or a File";
    if (expected.equal(nb::str("svg"))) kinds = "a StringIO or a File";
    else if (truthy(expected)) kinds = "a BytesIO or a File";
    raise_error(PyExc_TypeError,
                message("The image must be given as {}, not {}.", kinds, image.type().attr("__name__")));
}

nb::object image_part_validate_type(const Args& a) {
    nb::handle self = a["self"];
    nb::object image = self.attr("image");
    check_image_kind(a, image, self.attr("_image_type"));
    nb::object detected = nb::none();
    with_block(image.attr("open_binary")(), [&](nb::handle stream) {
        nb::object kind = a.global("filetype").attr("guess")(stream);
        if (!kind.is_none()) {
            detected = kind.attr("mime").attr("split")("/")[1];
            return;
        }
        // The signatures know no SVG: it is text, recognised by its start.
        nb::object content = stream.attr("read")();
        if (!is_exactly<nb::bytes>(content)) content = content.attr("decode")("latin1").attr("encode")("latin1");
        const auto bytes = nb::borrow<nb::bytes>(content);
        if (svg::starts_as_svg({bytes.c_str(), bytes.size()})) detected = nb::str("svg");
    });
    if (detected.is_none()) raise_error(PyExc_TypeError, "Could not determine the image type.");
    nb::object supported = nb::make_tuple("svg", "jpeg", "png", "gif");
    if (!contains(supported, detected))
        raise_error(PyExc_TypeError, message("Image type '{}' is not one of the supported types {}.", detected, supported));
    nb::object expected = self.attr("_image_type");
    if (truthy(expected) && !expected.equal(detected))
        raise_error(PyExc_TypeError, message("Expected image of type '{}', but got '{}' instead.", expected, detected));
    return detected;
}

nb::object image_part_serialize(const Args& a) {
    nb::handle self = a["self"];
    // Detection first: nothing is encoded for an image that is refused.
    nb::object image_type = self.attr("_validate_type")();
    nb::object content = self.attr("image").attr("getvalue_binary")();
    nb::dict part;
    part["type"] = image_type;
    part["data"] = a.global("base64").attr("b64encode")(content).attr("decode")("ASCII");
    return part;
}

// --- _GeoJSONSubResult

nb::object geojson_part_init(const Args& a) {
    set_attributes(a, {"geojson", "labels", "legend", "interaction_groups"});
    return nb::none();
}

// The members of one interaction group: a map feature by its identifier, anything else as it is.
nb::list group_members(const Args& a, nb::handle name, nb::handle members) {
    nb::object feature_class = a.global("MapFeature");
    nb::list identifiers;
    for (nb::handle member : members) {
        if (!nb::isinstance(member, feature_class)) {
            identifiers.append(member);
            continue;
        }
        nb::object identifier = member.attr("_identifier");
        if (!truthy(identifier))
            raise_error(PyExc_ValueError,
                        message("MapFeature added to interaction group '{}' does not have its identifier set.", name));
        identifiers.append(identifier);
    }
    return identifiers;
}

nb::object geojson_part_serialize(const Args& a) {
    nb::handle self = a["self"];
    nb::dict groups;
    nb::object given_groups = self.attr("interaction_groups");
    if (truthy(given_groups)) {
        for (nb::handle entry : given_groups.attr("items")()) {
            auto [name, members] = unpack_pair(entry);
            groups[name] = group_members(a, name, members);
        }
    }
    nb::list labels;
    nb::object given_labels = self.attr("labels");
    if (truthy(given_labels))
        for (nb::handle label : given_labels) labels.append(label.attr("_serialize")());
    nb::object legend = self.attr("legend");
    if (!truthy(legend)) legend = a.global("MapLegend")(nb::list());
    nb::dict part;
    part["geojson"] = self.attr("geojson");
    part["labels"] = labels;
    part["legend"] = legend.attr("_serialize")();
    part["interaction_groups"] = groups;
    return part;
}

// --- _WebSubResult

nb::object web_part_init(const Args& a) {
    set_attributes(a, {"html", "url"});
    return nb::none();
}

nb::object web_part_serialize(const Args& a) {
    nb::handle self = a["self"];
    nb::object html = self.attr("html"), url = self.attr("url");
    if (!url.is_none() && !html.is_none()) warn(a, PyExc_UserWarning, "Both html and url are defined, url is used");
    nb::object link;
    if (!url.is_none()) link = url;
    else if (!html.is_none()) link = upload_temporary(a, html, "webview.html", "web");
    else raise_error(PyExc_ValueError, "Either provide html or url named argument");
    nb::dict part;
    part["url"] = link;
    return part;
}

// --- _PlotlySubResult

nb::object plotly_part_init(const Args& a) {
    set_attributes(a, {"figure"});
    return nb::none();
}

// A dictionary travels as its JSON text; a figure given as text, as it is.
nb::object plotly_part_serialize(const Args& a) {
    nb::object figure = a["self"].attr("figure");
    nb::dict part;
    part["figure"] = nb::isinstance<nb::dict>(figure) ? a.global("json").attr("dumps")(figure) : figure;
    return part;
}

// --- _PDFSubResult

nb::object pdf_part_init(const Args& a) {
    set_attributes(a, {"file", "url"});
    return nb::none();
}

nb::object pdf_part_serialize(const Args& a) {
    nb::handle self = a["self"];
    nb::object file = self.attr("file"), url = self.attr("url");
    if (file.is_none() && url.is_none()) raise_error(PyExc_ValueError, "Either provide file or url named argument");
    if (!url.is_none() && !file.is_none()) warn(a, PyExc_UserWarning, "Both file and url are defined, url is used");
    nb::dict part;
    part["url"] = url.is_none() ? upload_temporary(a, file, "pdfview.pdf", "pdf") : url;
    return part;
}

}  // namespace

void declare_sub_results(ModuleBody& body) {
    {
        ClassStatement cls(body, "_SubResult", {body["ABC"]});
        cls.doc("One typed part of a view result. A view result is a combination of such parts, so that the "
                "kinds of view combine freely; every part provides at least its serialisation.");
        cls.abstract_method("_serialize", "(self) -> Union[list, dict]", sub_result_serialize);
        cls.method("_validate", "(self, summary: 'Summary', method_name: str) -> None", sub_result_validate,
                   "Checks the part against the summary of the entity type.");
        cls.finish();
    }
    {
        ClassStatement cls(body, "_ViewResult", {body["ABC"]});
        cls.doc("The base of a view result; a subclass is made of the parts that carry the data to visualise.");
        cls.method("__init__", "(self, version: int)", view_result_init);
        cls.abstract_property("_view_type_name", {.get = view_result_abstract, .get_signature = "(self) -> str",
                                                  .doc = "The name of the view type of the result."});
        cls.abstract_property("_sub_results",
                              {.get = view_result_abstract, .get_signature = "(self) -> Dict[str, _SubResult]",
                               .doc = "The parts of the result, each under the key of its part."});
        cls.method("_validate", "(self, summary: 'Summary', method_name: str) -> None", view_result_validate,
                   "Has every part of the result check itself against the summary, for the view method of "
                   "that name.");
        cls.method("_serialize", "(self) -> dict", view_result_serialize);
        cls.finish();
    }
    {
        ClassStatement cls(body, "_DataSubResult", {body["_SubResult"]});
        cls.doc("The data part of a view result.");
        cls.method("__init__", "(self, data: DataGroup)", data_part_init);
        cls.method("_serialize", "(self) -> list", data_part_serialize);
        cls.static_method("_get_maximum_data_depth",
                          "(data_group: DataGroup, current_depth: int = 1, max_depth: int = 1) -> int",
                          data_part_maximum_depth, "How many levels deep a group of data items is nested.");
        cls.method("_validate", "(self, summary: 'Summary', method_name: str) -> None", data_part_validate,
                   "Checks the data against the summary of the entity type.");
        cls.finish();
    }
    {
        ClassStatement cls(body, "_GeometrySubResult", {body["_SubResult"]});
        cls.doc("The geometry part of a view result.");
        cls.method("__init__",
                   "(self, geometry: Union[TransformableObject, Sequence[TransformableObject], File], "
                   "labels: List[Label] = None)",
                   geometry_part_init);
        cls.method("_serialize", "(self) -> dict", geometry_part_serialize);
        cls.finish();
    }
    {
        ClassStatement cls(body, "_ImageSubResult", {body["_SubResult"]});
        cls.doc("The image part of a view result.");
        cls.method("__init__", "(self, image: File, image_type: Optional[str])", image_part_init);
        cls.method("_serialize", "(self) -> dict", image_part_serialize);
        cls.method("_validate_type", "(self) -> str", image_part_validate_type,
                   "Checks the image's content against the expected type and gives the image type.");
        cls.finish();
    }
    {
        ClassStatement cls(body, "_GeoJSONSubResult", {body["_SubResult"]});
        cls.doc("The GeoJSON part of a view result.");
        cls.method("__init__",
                   "(self, geojson: dict, labels: List[MapLabel] = None, legend: MapLegend = None, "
                   "interaction_groups: Dict[str, Sequence[Union[int, str, MapFeature]]] = None)",
                   geojson_part_init);
        cls.method("_serialize", "(self) -> dict", geojson_part_serialize);
        cls.finish();
    }
    {
        ClassStatement cls(body, "_WebSubResult", {body["_SubResult"]});
        cls.doc("The web part of a view result.");
        cls.method("__init__", "(self, *, html: File = None, url: str = None)", web_part_init);
        cls.method("_serialize", "(self) -> dict", web_part_serialize);
        cls.finish();
    }
    {
        ClassStatement cls(body, "_PlotlySubResult", {body["_SubResult"]});
        cls.doc("The Plotly part of a view result.");
        cls.method("__init__", "(self, figure: Union[str, dict])", plotly_part_init);
        cls.method("_serialize", "(self) -> dict", plotly_part_serialize);
        cls.finish();
    }
    {
        ClassStatement cls(body, "_PDFSubResult", {body["_SubResult"]});
        cls.doc("The PDF part of a view result.");
        cls.method("__init__", "(self, *, file: File = None, url: str = None)", pdf_part_init);
        cls.method("_serialize", "(self) -> dict", pdf_part_serialize);
        cls.finish();
    }
}

}  // namespace tessam::views
