// GEF files, their parsing by the platform's CPT service, and the parsed CPT
// with its classification by the platform's classification service.
#include "tessam/geo/geo.hpp"

#include <string_view>

namespace tessam::geo {

namespace {

using namespace nb::literals;

// A header or column name that would replace something of the object itself:
// a dunder name, a member of the class, or the stored CPT dictionary.
// The name is read as the str it is, whole: any text is a valid attribute name
// (a NUL or a lone surrogate included), so it is never cut or converted.
bool shadows_member(nb::handle self, nb::handle name) {
    if (!nb::isinstance<nb::str>(name)) return false;  // setattr refuses it with its own TypeError
    const bool dunder = text_view(name).visit([](auto text) {
        const std::size_t n = text.size();
        return n >= 4 && text[0] == '_' && text[1] == '_' && text[n - 2] == '_' && text[n - 1] == '_';
    });
    if (dunder || name.equal("classification_data"_name)) return true;
    return nb::hasattr(self.type(), name);
}

void set_fields(nb::handle self, nb::handle fields) {
    for (nb::handle item : nb::borrow(fields).attr("items")()) {
        auto [name, value] = unpack_pair(item);
        if (shadows_member(self, name)) continue;
        nb::setattr(self, name, value);
    }
}

nb::object gef_data_init(const Args& a) {
    nb::handle self = a["self"], data = a["gef_dict"];
    nb::setattr(self, "classification_data", data);
    nb::object headers = data["headers"];
    nb::setattr(self, "name", headers["name"]);
    nb::object columns = data["measurement_data"];
    for (const char* column : {"Rf", "qc", "elevation"}) nb::setattr(self, column, columns[column]);
    nb::setattr(self, "num_of_measurements", nb::int_(nb::len(nb::object(self.attr("elevation")))));
    for (const char* header : {"max_measurement_depth_wrt_reference", "ground_level_wrt_reference", "height_system"})
        nb::setattr(self, header, nb::none());
    set_fields(self, headers);
    set_fields(self, columns);
    return nb::none();
}

nb::object gef_data_serialize(const Args& a) { return a["self"].attr("classification_data"); }

bool has_attribute(nb::handle object, const char* name) {
    try {
        nb::getattr(object, name);
        return true;
    } catch (nb::python_error&) {
        return false;  // any failure of the look-up counts as absent
    }
}

nb::object gef_data_classify(const Args& a) {
    nb::handle self = a["self"], method = a["method"];
    const char* name = nullptr;
    if (nb::isinstance(method, a.global("RobertsonMethod"))) name = "robertson";
    else if (nb::isinstance(method, a.global("TableMethod"))) name = "table";
    else if (nb::isinstance(method, a.global("NormalizedSoilBehaviourTypeIndexMethod"))) name = "ic";
    else raise_instance(nb::handle(PyExc_IOError)("Unsupported classification method of type:", method.type()));

    if (std::string_view(name) == "robertson") {
        if (!has_attribute(self, "corrected_depth"))
            raise_error(PyExc_AttributeError, "The corrected_depth is necessary for robertson classification");
        if (!has_attribute(self, "fs"))
            raise_error(PyExc_AttributeError, "The attribute fs is necessary for robertson classification");
    }
    nb::dict request;
    request["cpt_data"] = self.attr("serialize")();
    request["classification_method"] = name;
    request["method_params"] = method.attr("get_method_params")();

    nb::dict errors;
    errors["CPTClassificationError"] = a.global("GEFClassificationError");
    errors["RobertsonProcessingException"] = a.global("GEFClassificationError");
    nb::object reply =
        a.global("_post_on_addon_endpoint")("classifycpt/v2/jobs/", request, "timeout"_a = 60, "error_mapping"_a = errors);
    nb::dict layout;
    layout["layers"] = reply["soil_layers"];
    nb::object soil_layout = a.global("SoilLayout").attr("from_dict")(layout);
    if (is_true(a["return_soil_layout_obj"])) return soil_layout;
    return soil_layout.attr("serialize")();
}

nb::object gef_file_init(const Args& a) {
    set_attributes(a, {"file_content"});
    return nb::none();
}

nb::object gef_file_from_file(const Args& a) {
    nb::object content;
    with_block(a.global("open")(a["file_path"], "r", "encoding"_a = a["encoding"]),
               [&](nb::handle file) { content = file.attr("read")(); });
    return a["cls"](content);
}

nb::object gef_file_parse(const Args& a) {
    nb::object additional = nb::borrow(a["additional_columns"]);
    if (additional.is_none()) additional = nb::list();
    nb::list fixed;
    for (const char* column : {"elevation", "qc", "Rf"}) fixed.append(column);
    // List concatenation: anything but a list of columns is refused here, before any request.
    nb::object requested = nb::set(fixed + additional);

    nb::object encoded = a["self"].attr("file_content").attr("encode")();
    nb::dict request;
    request["file_content"] = a.global("base64").attr("b64encode")(encoded).attr("decode")();
    nb::dict errors;
    errors["NotImplementedError"] = nb::handle(PyExc_NotImplementedError);
    errors["ParsingError"] = a.global("GEFParsingError");
    nb::object reply = a.global("_post_on_addon_endpoint")("parsecptfile/v2/jobs/", request, "timeout"_a = 60,
                                                           "error_mapping"_a = errors);
    nb::object headers = reply["headers"];
    nb::object columns = reply["measurement_data"];
    nb::dict kept;
    for (nb::handle item : columns.attr("items")()) {
        auto [name, values] = unpack_pair(item);
        if (contains(requested, name)) kept[name] = values;
    }
    nb::dict parsed;
    parsed["headers"] = headers;
    parsed["measurement_data"] = kept;
    if (is_true(a["return_gef_data_obj"])) return a.global("GEFData")("gef_dict"_a = parsed);
    return parsed;
}

}  // namespace

void declare_gef(ModuleBody& body) {
    {
        ClassStatement cls(body, "GEFData");
        cls.doc("A parsed cone-penetration test (CPT).\n\n"
                "Made from the parsed CPT dictionary {\"headers\": ..., \"measurement_data\": ...}. Every\n"
                "header field and every measurement column becomes an attribute of the same name.\n\n"
                "Compulsory header fields: name, ground_level_wrt_reference (mm).\n"
                "Compulsory measurement columns: elevation (mm), qc (MPa), Rf (fraction).\n"
                "Optional columns: penetration_length, corrected_depth, fs, u2 (MPa), inclination,\n"
                "inclination_n_s, inclination_e_w. For example::\n\n"
                "    GEFData({'headers': {'name': 'CPT-1', 'ground_level_wrt_reference': 1250,\n"
                "                         'max_measurement_depth_wrt_reference': -18730,\n"
                "                         'height_system': 'NAP'},\n"
                "             'measurement_data': {'elevation': [1230, 1210], 'qc': [0.5, 0.7],\n"
                "                                  'Rf': [0.012, 0.015]}})");
        cls.method("__init__", "(self, gef_dict: Union[dict, Munch])", gef_data_init,
                   "gef_dict: the parsed CPT dictionary, as GEFFile.parse or serialize give it.");
        cls.method("classify",
                   "(self, method: _ClassificationMethod, return_soil_layout_obj: bool = True) "
                   "-> Union[dict, 'SoilLayout']",
                   gef_data_classify,
                   "Classifies the CPT with the platform's classification service.\n\n"
                   "method: the classification method with its parameters.\n"
                   "return_soil_layout_obj: True gives the SoilLayout, anything else its dictionary.");
        cls.method("serialize", "(self) -> Union[dict, Munch]", gef_data_serialize,
                   "The parsed CPT dictionary the object was made from.");
        cls.method("get_cone_visualization", "(self, axes: plt.Axes) -> None", gef_data_get_cone_visualization,
                   "Draws the cone resistance (and the pore pressure u2, when measured) on the axes.");
        cls.method("get_resistance_visualization", "(self, axes: plt.Axes) -> None",
                   gef_data_get_resistance_visualization, "Draws the friction number on the axes.");
        cls.method("get_plotted_denotation_large_qc_values", "(self, axes: plt.Axes, x_loc_text: float) -> None",
                   gef_data_get_plotted_denotation_large_qc_values,
                   "Writes the largest qc of every stretch above 30 MPa at x_loc_text on the axes.");
        cls.finish();
    }
    {
        ClassStatement cls(body, "GEFFile");
        cls.method("__init__", "(self, file_content: str)", gef_file_init,
                   "file_content: the complete text of one GEF file.");
        cls.class_method("from_file",
                         "(cls, file_path: Union[str, bytes, os.PathLike], encoding: str = 'ISO-8859-1') -> 'GEFFile'",
                         gef_file_from_file, "Reads the GEF file at file_path with the given encoding.");
        cls.method("parse",
                   "(self, additional_columns: List[str] = None, verbose: bool = True, "
                   "return_gef_data_obj: bool = True) -> Union[dict, GEFData]",
                   gef_file_parse,
                   "Parses the file with the platform's CPT parsing service.\n\n"
                   "additional_columns: columns kept besides elevation, qc and Rf: penetration_length,\n"
                   "    corrected_depth, fs, u2, inclination, inclination_n_s, inclination_e_w.\n"
                   "verbose: without effect.\n"
                   "return_gef_data_obj: True gives a GEFData, anything else the parsed CPT dictionary.");
        cls.finish();
    }
    body.def("gef_visualization",
             "(gef_data: 'GEFData', soil_layout_original: 'SoilLayout', soil_layout_user: 'SoilLayout', *, "
             "as_file: bool = False) -> Union[str, File]",
             gef_visualization,
             "The report page of a CPT as SVG: cone resistance, friction number, the classified and the\n"
             "user's soil layout on one A4 page.\n\n"
             "as_file: a true value gives a File holding the SVG instead of the text.");
}

}  // namespace tessam::geo
