// The parts of a view result: _SubResult, _ViewResult and the seven typed parts.
#include "tessam/views/svg_sniff.hpp"
#include "support/json.hpp"
#include "tessam/views/views.hpp"

#include <string>

namespace tessam::views {

namespace {

using namespace nb::literals;

// --- _SubResult

void declare_sub_result(ModuleBody& body) {
    // The parts below use this class as their base and must supply _serialize. _validate is
    // optional: its default does nothing, and _DataSubResult is the one part here that replaces
    // it.
    ClassStatement cls(body, "_SubResult", {body["ABC"]});
    cls.doc("One typed part of a view result. A view result is a combination of such parts, so that the "
            "kinds of view combine freely; every part provides at least its serialisation.");
    cls.abstract_method("_serialize", "(self) -> Union[list, dict]",
                        [](const Args&) { raise_error(PyExc_NotImplementedError); });
    // A part has nothing to check against the summary unless it says otherwise.
    cls.method("_validate", "(self, summary: 'Summary', method_name: str) -> None",
               "Checks the part against the summary of the entity type.", [](const Args&) {});
    cls.finish();
}

// --- _ViewResult

nb::object view_result_abstract(const Args&) { raise_error(PyExc_NotImplementedError, "ABC"); }

// Builds the document as a dictionary: four fixed members, then one member per entry of
// _sub_results. The status is always "success" because a failure leaves this function as an
// exception and no document is returned.
nb::object view_result_serialize(const Args& a) {
    nb::handle self = a["self"];
    nb::dict document;
    document["view_type"_name] = get_own(self, "_view_type_name"_name);
    document["version"_name] = get_own(self, "_version"_name);
    document["status"_name] = "success";
    document["error_message"_name] = "";
    // The four members every document starts with; no part may take their place.
    for (nb::handle key : {"view_type"_name, "version"_name, "status"_name, "error_message"_name}) {
        // All four names are checked before any part is serialised, so a clash is reported before
        // a part has uploaded or encoded something. A part filed under "status", for instance,
        // raises KeyError here instead of overwriting the value set above.
        if (contains(get_own(self, "_sub_results"_name), key))
            raise_error(PyExc_KeyError, message("Not allowed to use {} for subview", key));
    }
    // Parts are added in the order of their dictionary, each under its own key. An exception from
    // one part ends the whole serialisation.
    for (nb::handle entry : get_own(self, "_sub_results"_name).attr("items"_name)()) {
        auto [key, part] = unpack_pair(entry);
        document[key] = part.attr("_serialize"_name)();
    }
    // A document without a data part still carries "data", empty and last.
    if (!document.contains("data"_name)) document["data"_name] = nb::list();
    return document;
}

// A subclass supplies _view_type_name and _sub_results; both are abstract, so a class lacking
// either cannot be instantiated. It must also let __init__ run, since _serialize reads the
// _version stored there.
void declare_view_result(ModuleBody& body) {
    ClassStatement cls(body, "_ViewResult", {body["ABC"]});
    cls.doc("The base of a view result; a subclass is made of the parts that carry the data to visualise.");
    cls.method("__init__", "(self, version: int)", [](const Args& a) { set_attributes(a, {"_version"}); });
    cls.abstract_property("_view_type_name", {.get = view_result_abstract, .get_signature = "(self) -> str",
                                              .doc = "The name of the view type of the result."});
    cls.abstract_property("_sub_results",
                          {.get = view_result_abstract, .get_signature = "(self) -> Dict[str, _SubResult]",
                           .doc = "The parts of the result, each under the key of its part."});
    cls.method("_validate", "(self, summary: 'Summary', method_name: str) -> None",
               "Has every part of the result check itself against the summary, for the view method of "
               "that name.",
               [](const Args& a) {
                   // Parts are checked in dictionary order and the first one that raises stops the
                   // loop, so later parts go unchecked. Parts without a _validate of their own
                   // take the empty one from _SubResult.
                   for (nb::handle part : get_own(a["self"], "_sub_results"_name).attr("values"_name)())
                       part.attr("_validate"_name)(a["summary"], a["method_name"]);
               });
    cls.method("_serialize", "(self) -> dict", view_result_serialize);
    cls.finish();
}

// --- _DataSubResult

// The deepest branch counts; an item's subgroup adds a level only when it holds items.
nb::object data_part_maximum_depth(const Args& a) {
    // Each level of nesting runs this function again, so the guard is needed to turn endless
    // nesting, such as a group that contains itself, into an error before the stack runs out.
    RecursionGuard guard(" while measuring the depth of data");
    nb::object current = nb::borrow(a["current_depth"]);
    nb::object maximum = nb::borrow(a["max_depth"]);
    // The maximum found so far is handed down and back up, so a shallow branch visited after a
    // deep one cannot lower it. With a deepest level of 3 already seen, a branch ending at level 2
    // returns 3.
    if (current > maximum) maximum = current;
    // The recursion goes through the Python-level static method instead of calling this C++
    // function directly, so a replacement set on _DataSubResult is used at every level.
    nb::object depth_of = a.global("_DataSubResult").attr("_get_maximum_data_depth"_name);
    for (nb::handle item : a["data_group"].attr("values"_name)()) {
        // An empty subgroup is a leaf. A flat group therefore measures 1, as does an empty one,
        // and a group whose item holds a non-empty subgroup measures 2. The subgroup must have a
        // length, so None is not accepted here.
        nb::object subgroup = get_own(item, "subgroup"_name);
        if (nb::len(subgroup) != 0) maximum = depth_of(subgroup, current + nb::int_(1), maximum);
    }
    return maximum;
}

// Each summary item of this view method must find its data item along its value
// path; that item then checks itself against the summary item.
nb::object data_part_validate(const Args& a) {
    nb::handle method_name = a["method_name"];
    nb::object data = get_own(a["self"], "data"_name);
    nb::object dot = nb::str(".");
    for (nb::handle entry : a["summary"].attr("items"_name)()) {
        auto [key, summary_item] = unpack_pair(entry);
        // Summary items that name another view method as their source are skipped, because their
        // data is not part of this result.
        if (!get_own(summary_item, "_source"_name).equal(method_name)) continue;
        // The walk starts from the top group for each summary item. Splitting a string on a dot
        // gives at least one step, even for an empty path, so found is set or the missing key is
        // reported before the loop ends.
        nb::object group = data;
        nb::object found = nb::none();
        nb::object path = nb::str("");
        for (nb::handle step : get_own(summary_item, "_value_path"_name).attr("split"_name)(dot)) {
            // Grows the path walked so far for the error message. For "a.b" it is "a" and then
            // "a.b"; if "b" is absent, the message names `a.b`, the exact step that failed, and
            // not the steps after it.
            path = truthy(path) ? nb::object(message("{}.{}", path, step)) : nb::object(nb::borrow(step));
            found = group.attr("get"_name)(step, nb::none());
            if (found.is_none()) raise_error(PyExc_ValueError, message("Missing key `{}` for summary", path));
            // Read after the last step too, so every item on the path needs a subgroup attribute,
            // including the one finally checked.
            group = get_own(found, "subgroup"_name);
        }
        // Here found is the item at the end of the path; the items passed on the way are not
        // checked themselves.
        found.attr("_validate"_name)(summary_item, key);
    }
    return nb::none();
}

void declare_data_part(ModuleBody& body) {
    ClassStatement cls(body, "_DataSubResult", {body["_SubResult"]});
    cls.doc("The data part of a view result.");
    cls.method("__init__", "(self, data: DataGroup)", [](const Args& a) { set_attributes(a, {"data"}); });
    cls.method("_serialize", "(self) -> list", [](const Args& a) {
        // The error text below spells out this limit, so the two have to be changed together.
        constexpr long maximum_depth = 3;
        nb::object data = get_own(a["self"], "data"_name);
        // Measured before anything is serialised, using the defaults that start the count at 1.
        // Three nested levels pass; a fourth gives 4 and raises ValueError.
        nb::object depth = a["self"].attr("_get_maximum_data_depth"_name)(data);
        if (depth > nb::int_(maximum_depth))
            raise_error(PyExc_ValueError,
                        message("Data is not allowed to have more than 3 levels of depth. Currently: {}", depth));
        return data.attr("_serialize"_name)();
    });
    cls.static_method("_get_maximum_data_depth",
                      "(data_group: DataGroup, current_depth: int = 1, max_depth: int = 1) -> int",
                      "How many levels deep a group of data items is nested.", data_part_maximum_depth);
    cls.method("_validate", "(self, summary: 'Summary', method_name: str) -> None",
               "Checks the data against the summary of the entity type.", data_part_validate);
    cls.finish();
}

// --- _GeometrySubResult

// `callee(*value)`: the arguments of an unpacked sequence, with the interpreter's
// error for a value that cannot be unpacked.
nb::object star_arguments(nb::handle callee, nb::handle value) {
    // Raised before the call is attempted. A geometry of None, for example, ends here with a
    // TypeError that names the callee and the type of the value.
    if (!nb::isinstance<nb::iterable>(value))
        raise_error(PyExc_TypeError, message("{}.{}() argument after * must be an iterable, not {}",
                                             callee.attr("__module__"_name), callee.attr("__qualname__"_name),
                                             type_name_of(value)));
    // Copying into a tuple runs the iterable to its end, so a generator given as geometry is used
    // up by one serialisation.
    return nb::tuple(value);
}

// Accepts three forms of geometry and reduces them to one file: a single object is wrapped in a
// list, a sequence is converted through to_gltf, and a File is uploaded as it stands. The part
// then carries the upload's result and not the geometry itself.
nb::object geometry_part_serialize(const Args& a) {
    nb::handle self = a["self"];
    nb::object geometry = get_own(self, "geometry"_name);
    // to_gltf receives its objects as unpacked arguments, so a lone object has to become a
    // one-element list first.
    if (nb::isinstance(geometry, a.global("TransformableObject"))) {
        nb::list single;
        single.append(geometry);
        geometry = single;
    }
    nb::object file = geometry;
    if (!nb::isinstance(geometry, a.global("File"))) {
        nb::object to_gltf = a.global("_GLTF").attr("to_gltf"_name);
        file = call(to_gltf, star_arguments(to_gltf, geometry), nb::dict());
    }
    nb::object url = upload_temporary(a, file, "tessam.glb", nullptr);
    // Stays an empty list when no labels were given, so "labels" is present in every geometry
    // part.
    nb::list labels;
    nb::object given = get_own(self, "labels"_name);
    // These labels are serialised through `serialize`, whereas the map labels of the GeoJSON part
    // go through `_serialize`; the two loops are not interchangeable.
    if (truthy(given))
        for (nb::handle label : given) labels.append(label.attr("serialize"_name)());
    nb::dict part;
    part["geometry"_name] = url;
    part["labels"_name] = labels;
    return part;
}

void declare_geometry_part(ModuleBody& body) {
    ClassStatement cls(body, "_GeometrySubResult", {body["_SubResult"]});
    cls.doc("The geometry part of a view result.");
    cls.method("__init__",
               "(self, geometry: Union[TransformableObject, Sequence[TransformableObject], File], "
               "labels: List[Label] = None)",
               [](const Args& a) { set_attributes(a, {"geometry", "labels"}); });
    cls.method("_serialize", "(self) -> dict", geometry_part_serialize);
    cls.finish();
}

// --- _ImageSubResult

// The results take their picture unchecked. By now it must be a File; anything
// else is named here, before detection opens it.
void check_image_kind(const Args& a, nb::handle image, nb::handle expected) {
    // Returns silently for a File. Otherwise the message depends on the expected type: with "svg"
    // expected and a str given, it reads "The image must be given as a StringIO or a File, not
    // str."
    if (nb::isinstance(image, a.global("File"))) return;
    const char* kinds = "a StringIO, a BytesIO or a File";
    if (expected.equal(nb::str("svg"))) kinds = "a StringIO or a File";
    else if (truthy(expected)) kinds = "a BytesIO or a File";
    raise_error(PyExc_TypeError,
                message("The image must be given as {}, not {}.", kinds, image.type().attr("__name__"_name)));
}

// Works out the type from the content, then applies three checks in order: a type was found, it is
// supported, and it matches the expected type if there is one. The detected type is returned, so
// the caller gets a name even when none was expected.
nb::object image_part_validate_type(const Args& a) {
    nb::handle self = a["self"];
    nb::object image = get_own(self, "image"_name);
    check_image_kind(a, image, get_own(self, "_image_type"_name));
    nb::object detected = nb::none();
    // The lambda reports its finding by setting detected. A return inside it leaves just this
    // block, so the checks below still run on every path that does not raise.
    with_block(image.attr("open_binary"_name)(), [&](nb::handle stream) {
        // The read further down continues on this same stream, so it depends on guess leaving the
        // position at the start; otherwise the opening of an SVG would already be gone.
        nb::object kind = a.global("filetype").attr("guess"_name)(stream);
        if (!kind.is_none()) {
            // Keeps the part after the slash: "image/png" gives "png". The part before it is not
            // looked at, so "application/pdf" gives "pdf" and is refused below as unsupported.
            detected = kind.attr("mime"_name).attr("split"_name)("/")[1];
            return;
        }
        // The signatures know no SVG: it is text, recognised by its start,
        // `re.match(SVG_START, content.decode("latin1"), re.DOTALL)`. Bytes
        // are that text already, a character a byte; so is a text of its
        // own type that latin-1 holds. Anything else a stream's read() or its
        // decode() gives goes to the pattern itself, which takes it or
        // refuses it in its own words.
        nb::object content = stream.attr("read"_name)();
        if (!is_exactly<nb::bytes>(content)) {
            nb::object text = content.attr("decode"_name)("latin1");
            // Cleared so that its validity can serve as the flag tested below: it becomes valid
            // again only if the text is a plain str that latin-1 can encode.
            content = nb::object();
            if (is_exactly<nb::str>(text)) {
                try {
                    content = text.attr("encode"_name)("latin1");
                } catch (nb::python_error& e) {
                    // A character above U+00FF, such as the euro sign, cannot be encoded and sends
                    // the text to the regular expression instead. Any other error is passed on.
                    if (!e.matches(PyExc_UnicodeEncodeError)) throw;
                }
            }
            if (!content.is_valid()) {
                nb::object re = a.global("re"_name);
                if (!re.attr("match"_name)(svg::start_pattern, text, re.attr("DOTALL"_name)).is_none())
                    detected = nb::str("svg");
                return;
            }
        }
        // The length is passed along with the pointer, so a zero byte in the content does not cut
        // it short. The local keeps the bytes alive while the view of them is in use.
        const auto bytes = nb::borrow<nb::bytes>(content);
        if (svg::starts_as_svg({bytes.c_str(), bytes.size()})) detected = nb::str("svg");
    });
    if (detected.is_none()) raise_error(PyExc_TypeError, "Could not determine the image type.");
    nb::object supported = nb::make_tuple("svg", "jpeg", "png", "gif");
    if (!contains(supported, detected))
        raise_error(PyExc_TypeError, message("Image type '{}' is not one of the supported types {}.", detected, supported));
    // An expected type that is None or empty accepts each of the supported types. With "png"
    // expected, a JPEG raises TypeError even though JPEG is supported.
    nb::object expected = get_own(self, "_image_type"_name);
    if (truthy(expected) && !expected.equal(detected))
        raise_error(PyExc_TypeError, message("Expected image of type '{}', but got '{}' instead.", expected, detected));
    return detected;
}

void declare_image_part(ModuleBody& body) {
    ClassStatement cls(body, "_ImageSubResult", {body["_SubResult"]});
    cls.doc("The image part of a view result.");
    cls.method("__init__", "(self, image: File, image_type: Optional[str])",
               [](const Args& a) { set_attributes(a, {"image", "_image_type"}); });
    cls.method("_serialize", "(self) -> dict", [](const Args& a) {
        nb::handle self = a["self"];
        // Detection first: nothing is encoded for an image that is refused.
        nb::object image_type = self.attr("_validate_type"_name)();
        // Fetches the whole content afresh from the image; the stream used for detection belonged
        // to its own block.
        nb::object content = get_own(self, "image"_name).attr("getvalue_binary"_name)();
        nb::dict part;
        part["type"_name] = image_type;
        // JSON has no type for raw bytes, so they travel as base64. b64encode returns bytes, hence
        // the decoding to a string.
        part["data"_name] = a.global("base64").attr("b64encode"_name)(content).attr("decode"_name)("ASCII");
        return part;
    });
    cls.method("_validate_type", "(self) -> str",
               "Checks the image's content against the expected type and gives the image type.",
               image_part_validate_type);
    cls.finish();
}

// --- _GeoJSONSubResult

// One interaction group's members: a map feature by its identifier, anything
// else as it is.
nb::list group_members(const Args& a, nb::handle name, nb::handle members) {
    // Order and duplicates are kept, since members are appended one by one. The name serves the
    // error message alone.
    nb::object feature_class = a.global("MapFeature");
    nb::list identifiers;
    for (nb::handle member : members) {
        if (!nb::isinstance(member, feature_class)) {
            identifiers.append(member);
            continue;
        }
        nb::object identifier = get_own(member, "_identifier"_name);
        // An identifier has to be truthy, so None, an empty string and 0 all count as not set. The
        // test applies to map features; a plain 0 listed directly as a member has already been
        // passed through above.
        if (!truthy(identifier))
            raise_error(PyExc_ValueError,
                        message("MapFeature added to interaction group '{}' does not have its identifier set.", name));
        identifiers.append(identifier);
    }
    return identifiers;
}

// Fills in whatever was left out, so the part has the same four members each time: no groups
// become an empty dictionary, no labels an empty list, and no legend an empty MapLegend.
nb::object geojson_part_serialize(const Args& a) {
    nb::handle self = a["self"];
    nb::dict groups;
    nb::object given_groups = get_own(self, "interaction_groups"_name);
    if (truthy(given_groups)) {
        for (nb::handle entry : given_groups.attr("items"_name)()) {
            auto [name, members] = unpack_pair(entry);
            groups[name] = group_members(a, name, members);
        }
    }
    nb::list labels;
    nb::object given_labels = get_own(self, "labels"_name);
    if (truthy(given_labels))
        for (nb::handle label : given_labels) labels.append(label.attr("_serialize"_name)());
    nb::object legend = get_own(self, "legend"_name);
    // An empty MapLegend is built instead of a literal, so the shape of an empty legend stays
    // defined by that class.
    if (!truthy(legend)) legend = a.global("MapLegend")(nb::list());
    nb::dict part;
    // Stored without a copy: the document refers to the caller's own dictionary, and a change made
    // to it before the document is written out shows up there.
    part["geojson"_name] = get_own(self, "geojson"_name);
    part["labels"_name] = labels;
    part["legend"_name] = legend.attr("_serialize"_name)();
    part["interaction_groups"_name] = groups;
    return part;
}

void declare_geojson_part(ModuleBody& body) {
    ClassStatement cls(body, "_GeoJSONSubResult", {body["_SubResult"]});
    cls.doc("The GeoJSON part of a view result.");
    cls.method("__init__",
               "(self, geojson: dict, labels: List[MapLabel] = None, legend: MapLegend = None, "
               "interaction_groups: Dict[str, Sequence[Union[int, str, MapFeature]]] = None)",
               [](const Args& a) { set_attributes(a, {"geojson", "labels", "legend", "interaction_groups"}); });
    cls.method("_serialize", "(self) -> dict", geojson_part_serialize);
    cls.finish();
}

// --- _WebSubResult

void declare_web_part(ModuleBody& body) {
    ClassStatement cls(body, "_WebSubResult", {body["_SubResult"]});
    cls.doc("The web part of a view result.");
    cls.method("__init__", "(self, *, html: File = None, url: str = None)",
               [](const Args& a) { set_attributes(a, {"html", "url"}); });
    cls.method("_serialize", "(self) -> dict", [](const Args& a) {
        nb::handle self = a["self"];
        nb::object html = get_own(self, "html"_name), url = get_own(self, "url"_name);
        // Giving both is allowed and merely warns. If warnings are turned into errors, this raises
        // and no part is returned.
        if (!url.is_none() && !html.is_none()) warn(a, PyExc_UserWarning, "Both html and url are defined, url is used");
        nb::object link;
        // The test is for None and not for truth, so an empty string still counts as a given url.
        // html is uploaded solely when url is None, so nothing is uploaded that the link would not
        // use.
        if (!url.is_none()) link = url;
        else if (!html.is_none()) link = upload_temporary(a, html, "webview.html", "web");
        else raise_error(PyExc_ValueError, "Either provide html or url named argument");
        nb::dict part;
        part["url"_name] = link;
        return part;
    });
    cls.finish();
}

// --- _PlotlySubResult

void declare_plotly_part(ModuleBody& body) {
    ClassStatement cls(body, "_PlotlySubResult", {body["_SubResult"]});
    cls.doc("The Plotly part of a view result.");
    cls.method("__init__", "(self, figure: Union[str, dict])", [](const Args& a) { set_attributes(a, {"figure"}); });
    // A dictionary travels as its JSON text; a figure given as text, as it is. A figure whose __class__ says dict
    // is one for isinstance, and json.dumps is given it.
    cls.method("_serialize", "(self) -> dict", [](const Args& a) {
        // Just a dictionary is converted. Any other value is placed in the part unchanged, without
        // a check that it is text or that the text is valid JSON.
        nb::object figure = get_own(a["self"], "figure"_name);
        nb::dict part;
        part["figure"_name] =
            nb::isinstance(figure, a.global("dict"_name)) ? json_dumps(a.global("json"), figure) : figure;
        return part;
    });
    cls.finish();
}

// --- _PDFSubResult

void declare_pdf_part(ModuleBody& body) {
    ClassStatement cls(body, "_PDFSubResult", {body["_SubResult"]});
    cls.doc("The PDF part of a view result.");
    cls.method("__init__", "(self, *, file: File = None, url: str = None)",
               [](const Args& a) { set_attributes(a, {"file", "url"}); });
    cls.method("_serialize", "(self) -> dict", [](const Args& a) {
        nb::handle self = a["self"];
        nb::object file = get_own(self, "file"_name), url = get_own(self, "url"_name);
        // Giving neither is refused first, so past this line at least one of the two is set and
        // the choice below needs no third case.
        if (file.is_none() && url.is_none()) raise_error(PyExc_ValueError, "Either provide file or url named argument");
        if (!url.is_none() && !file.is_none()) warn(a, PyExc_UserWarning, "Both file and url are defined, url is used");
        nb::dict part;
        // The url wins when both are given, and the file is then not uploaded.
        part["url"_name] = url.is_none() ? upload_temporary(a, file, "pdfview.pdf", "pdf") : url;
        return part;
    });
    cls.finish();
}

}  // namespace

// _SubResult has to come first: each typed part looks it up in the module body as its base at the
// moment it is declared. ABC must already be in the body for the same reason, as _SubResult and
// _ViewResult derive from it.
void declare_sub_results(ModuleBody& body) {
    declare_sub_result(body);
    declare_view_result(body);
    declare_data_part(body);
    declare_geometry_part(body);
    declare_image_part(body);
    declare_geojson_part(body);
    declare_web_part(body);
    declare_plotly_part(body);
    declare_pdf_part(body);
}

}  // namespace tessam::views
