// GEF files and their parsing by the platform's CPT service; the parsed CPT, its classification by the
// platform's service, and its plots; the CPT report page.
#include "tessam/geo/geo.hpp"

#include <cstddef>
#include <string_view>
#include <utility>
#include <vector>

namespace tessam::geo {

namespace {

using namespace nb::literals;

// --- GEFData

// A header or column name that would replace part of the object: a dunder, a class member, or the stored CPT
// dictionary. Any str is a valid attribute name (a NUL or a lone surrogate too), so the name is read whole,
// never cut or converted.
bool shadows_member(nb::handle self, nb::handle name) {
    if (!nb::isinstance<nb::str>(name)) return false;  // setattr refuses it with its own TypeError
    const bool dunder = text_view(name).visit([](auto text) {
        const std::size_t n = text.size();
        // The length test comes first, which keeps the indexing in range and the two pairs of
        // underscores from overlapping: `___` is no dunder, `____` is one.
        return n >= 4 && text[0] == '_' && text[1] == '_' && text[n - 2] == '_' && text[n - 1] == '_';
    });
    // `classification_data` is compared by name because the constructor sets it on the instance,
    // where the look-ups on the class below would not find it.
    if (dunder || name.equal("classification_data"_name)) return true;
    // A name that neither the class nor `type` holds is no attribute of a
    // class made by `type`: told without the failed look-up's exception.
    nb::handle cls = self.type();
    // The short cut is for classes of plain `type` only. A class with its own metaclass may answer
    // look-ups in its own way, so it goes on to hasattr.
    if (is_exactly<nb::type_object>(cls) && !found_on_class(cls, name) &&
        !found_on_class(cls.type(), name))
        return false;
    // Asks the class and not the instance: `qc` is already set on the instance when set_fields
    // reaches it, and asking there would make every such field look like a member.
    return nb::hasattr(cls, name);
}

// Copies a mapping onto the object as attributes. A later call overwrites the names of an earlier
// one, and setattr's errors pass through to the caller.
void set_fields(nb::handle self, nb::handle fields) {
    for (nb::handle item : nb::borrow(fields).attr("items"_name)()) {
        auto [name, value] = unpack_pair(item);
        // Skipped without an error: a header called `classify` leaves the method in place and can
        // still be read from the stored dictionary.
        if (shadows_member(self, name)) continue;
        nb::setattr(self, name, value);
    }
}

constexpr const char* qc_color = "#005DAB";
constexpr const char* u2_color = "#008017";
constexpr const char* rf_color = "#DE1D1F";

// Relies on the constructor, which gives the three checked fields None before it copies the
// headers. A field absent from the file and one present as None therefore end in the same
// ValueError.
void require_header(nb::handle self, nb::handle name) {
    if (nb::getattr(self, name).is_none())
        raise_error(PyExc_ValueError, message("GEFData object misses `{}` header field", name));
}

// The table comes from the stored dictionary, so an attribute that set_fields skipped or a caller
// replaced has no effect on what is drawn. Each call builds a new one.
nb::object measurements(const Args& a, nb::handle self) {
    nb::object data_frame = a.global("pd").attr("DataFrame"_name);
    return data_frame(get_own(self, "classification_data"_name)["measurement_data"_name]);
}

// Applies to one header value or a whole column of the table. Division in Python gives a float
// even for two integers: 1250 becomes 1.25.
nb::object metres(nb::handle millimetres) { return nb::borrow(millimetres) / nb::int_(1000); }

// Both plots' level axis: from the deepest measurement to a quarter metre above ground level.
std::pair<nb::object, nb::object> level_range(nb::handle self) {
    // Dividing None would raise a TypeError, so both plots check the two fields beforehand. With
    // depth -18730 and ground level 1250 the result is -18.73 and 1.5.
    nb::object low = metres(get_own(self, "max_measurement_depth_wrt_reference"_name));
    nb::object high = metres(get_own(self, "ground_level_wrt_reference"_name)) + nb::float_(0.25);
    return {low, high};
}

// Colours the spine, the axis label and the ticks with their numbers, so that with two x axes on
// one plot each scale can be matched to its line.
void colour_x_axis(nb::handle axes, nb::handle spine, const char* color) {
    axes.attr("spines"_name)[spine].attr("set_color"_name)(color);
    axes.attr("xaxis"_name).attr("label"_name).attr("set_color"_name)(color);
    axes.attr("tick_params"_name)("axis"_a = "x", "colors"_a = color);
}

nb::object gef_data_init(const Args& a) {
    nb::handle self = a["self"], data = a["gef_dict"];
    // Stored whole, because serialize, classify and the plots go back to this dictionary and not
    // to the attributes made from it below.
    set_own(self, "classification_data"_name, data);
    nb::object headers = data["headers"_name];
    // Read by key, so a CPT without a name fails here, during construction.
    set_own(self, "name"_name, headers["name"_name]);
    nb::object columns = data["measurement_data"_name];
    // These three columns are compulsory: the look-up by key makes a missing one fail now and not
    // later in a plot. The optional columns arrive through set_fields.
    for (const char* column : {"Rf", "qc", "elevation"}) {
        nb::handle name = interned(column);
        nb::setattr(self, name, columns[name]);
    }
    // The number of rows is taken from `elevation`; the lengths of the other columns are not
    // compared with it.
    set_own(self, "num_of_measurements"_name, nb::int_(nb::len(get_own(self, "elevation"_name))));
    // Must come before set_fields, which overwrites None with the value from the headers. The
    // other way round, the values read would be lost.
    for (const char* header : {"max_measurement_depth_wrt_reference", "ground_level_wrt_reference", "height_system"})
        nb::setattr(self, interned(header), nb::none());
    // Headers first, columns second: where both hold the same name, the measurement column is what
    // the attribute ends up with.
    set_fields(self, headers);
    set_fields(self, columns);
    return nb::none();
}

// hasattr without its exceptions: any failure of the look-up counts as absent.
bool has_attribute(nb::handle object, nb::handle name) {
    try {
        nb::getattr(object, name);
        return true;
    } catch (nb::python_error&) {
        return false;
    }
}

// Out go the classification service's method name, its parameters and the CPT; a layout comes back.
nb::object gef_data_classify(const Args& a) {
    nb::handle self = a["self"], method = a["method"];
    const char* name = nullptr;
    // isinstance also accepts subclasses, and the first match decides. Any other object is refused
    // with an IOError before a request is built.
    if (nb::isinstance(method, a.global("RobertsonMethod"))) name = "robertson";
    else if (nb::isinstance(method, a.global("TableMethod"))) name = "table";
    else if (nb::isinstance(method, a.global("NormalizedSoilBehaviourTypeIndexMethod"))) name = "ic";
    else raise_instance(nb::handle(PyExc_IOError)("Unsupported classification method of type:", method.type()));

    // Only this method needs the two extra columns, and they are checked before the service is
    // called. GEFFile.parse keeps just elevation, qc and Rf by default, so a CPT meant for it is
    // parsed with additional_columns of corrected_depth and fs.
    if (std::string_view(name) == "robertson") {
        if (!has_attribute(self, "corrected_depth"_name))
            raise_error(PyExc_AttributeError, "The corrected_depth is necessary for robertson classification");
        if (!has_attribute(self, "fs"_name))
            raise_error(PyExc_AttributeError, "The attribute fs is necessary for robertson classification");
    }
    nb::dict request;
    // Called as a Python method, so a subclass that overrides serialize decides what is sent.
    request["cpt_data"_name] = self.attr("serialize"_name)();
    request["classification_method"_name] = name;
    request["method_params"_name] = method.attr("get_method_params"_name)();

    // Maps error names of the service to Python exceptions; both names lead to the same exception
    // class, so callers have one to catch.
    nb::dict errors;
    errors["CPTClassificationError"_name] = a.global("GEFClassificationError");
    errors["RobertsonProcessingException"_name] = a.global("GEFClassificationError");
    nb::object reply = a.global("_post_on_addon_endpoint")("classifycpt/v2/jobs/", request, "timeout"_a = 60,
                                                           "error_mapping"_a = errors);
    // The reply calls the list `soil_layers`, while from_dict is given it under `layers`, hence
    // the new dictionary.
    nb::dict layout;
    layout["layers"_name] = reply["soil_layers"_name];
    nb::object soil_layout = a.global("SoilLayout").attr("from_dict"_name)(layout);
    // Only True itself gives the object; a truthy value such as 1 gives the dictionary, unlike
    // `as_file` of gef_visualization, which goes by truth.
    if (is_true(a["return_soil_layout_obj"])) return soil_layout;
    return soil_layout.attr("serialize"_name)();
}

// Cone resistance against level, with pore pressure on a second x axis when measured.
nb::object gef_data_get_cone_visualization(const Args& a) {
    nb::handle self = a["self"], axes = a["axes"];
    // height_system is checked here and not in the friction plot because only this plot names the
    // reference level in its axis label.
    require_header(self, "max_measurement_depth_wrt_reference"_name);
    require_header(self, "ground_level_wrt_reference"_name);
    require_header(self, "height_system"_name);
    nb::object np = a.global("np");
    nb::object table = measurements(a, self);
    auto [low, high] = level_range(self);

    nb::object levels = metres(table["elevation"_name]);
    axes.attr("plot"_name)(table["qc"_name], levels, "color"_a = qc_color);
    axes.attr("set_xlabel"_name)("Qc [MPa] (Conusweerstand)");
    // The Method is made before its argument is computed, the order in which Python evaluates
    // `axes.set_ylabel(...)`. The same holds for set_yticks further down.
    Method set_ylabel(axes, "set_ylabel"_name);
    set_ylabel(message("Diepte [m] tov {}", get_own(self, "height_system"_name)));
    // u2 is optional, and GEFFile.parse keeps it only when additional_columns asks for it. Without
    // it the plot has a single x axis.
    if (contains(table.attr("columns"_name), "u2"_name)) {
        nb::object pore_pressure = axes.attr("twiny"_name)();
        nb::object pressures = table["u2"_name];
        pore_pressure.attr("plot"_name)(pressures, metres(table["elevation"_name]), "color"_a = u2_color);
        // Fixed limits, as for qc below: CPTs drawn on separate pages can be compared, and values
        // beyond them fall outside the plot.
        pore_pressure.attr("set_xlim"_name)(0, 0.3);
        pore_pressure.attr("set_xlabel"_name)("u2 [MPa] (Waterspanning)");
        pore_pressure.attr("set_xticks"_name)(np.attr("arange"_name)(0, 0.31, 0.05));
        // The twin axes share their level axis with the main ones, and both get the same pair, so
        // the two lines stay aligned in depth.
        pore_pressure.attr("set_ylim"_name)(low, high);
        colour_x_axis(pore_pressure, "top"_name, u2_color);
    }
    axes.attr("set_ylim"_name)(low, high);
    Method set_yticks(axes, "set_yticks"_name);
    // For levels -18.73 to 1.5 the ticks are -19 up to 1: 1.5 + 1 = 2.5 rounds to the even 2,
    // which arange leaves out.
    set_yticks(level_ticks(a, low, high));
    axes.attr("set_xlim"_name)(0, 30.0);
    nb::object round = np.attr("round"_name);
    // The end value 30 gets no tick of its own, since arange stops before it: the last one is 25.
    axes.attr("set_xticks"_name)(np.attr("arange"_name)(round(0), round(30.0), 5.0));
    colour_x_axis(axes, "bottom"_name, qc_color);
    // The friction plot stands right of this one on the report page; the heavier line parts them.
    axes.attr("spines"_name)["right"_name].attr("set_linewidth"_name)(2.5);
    return nb::none();
}

// The friction number against level, its axis reversed to face the cone plot.
nb::object gef_data_get_resistance_visualization(const Args& a) {
    nb::handle self = a["self"], axes = a["axes"];
    // Two checks suffice, as level_range reads just these fields. They stand before the drawing,
    // so a refusal leaves no half-made plot.
    require_header(self, "max_measurement_depth_wrt_reference"_name);
    require_header(self, "ground_level_wrt_reference"_name);
    nb::object np = a.global("np");
    nb::object table = measurements(a, self);
    auto [low, high] = level_range(self);

    // From fraction to percentage, to match the axis label and the range of 0 to 10: 0.015 becomes
    // 1.5.
    nb::object percentages = table["Rf"_name] * nb::int_(100);
    axes.attr("plot"_name)(percentages, metres(table["elevation"_name]), "color"_a = rf_color);
    axes.attr("set_xlabel"_name)("Rf [%] \n (Wrijvingsgetal)", "color"_a = rf_color);
    axes.attr("spines"_name)["bottom"_name].attr("set_color"_name)(rf_color);
    axes.attr("xaxis"_name).attr("label"_name).attr("set_color"_name)(rf_color);
    axes.attr("set_xlim"_name)(0, 10);
    nb::object round = np.attr("round"_name);
    // With the added 1 the stop is 11, so 10 still gets its tick; the ticks are 0, 5 and 10.
    axes.attr("set_xticks"_name)(np.attr("arange"_name)(round(0), round(10) + nb::int_(1), 5.0));
    axes.attr("set_ylim"_name)(low, high);
    Method set_yticks(axes, "set_yticks"_name);
    set_yticks(level_ticks(a, low, high));
    // Hides the label objects that exist at this moment, which is why it follows set_yticks. On
    // the report page the levels are read from the cone plot to the left.
    a.global("plt").attr("setp"_name)(axes.attr("get_yticklabels"_name)(), "visible"_a = false);
    axes.attr("tick_params"_name)("axis"_a = "x", "colors"_a = rf_color);
    // Swaps the limits set above, so the axis runs from 10 on the left to 0 on the right. A
    // set_xlim(0, 10) after it would undo this.
    axes.attr("invert_xaxis"_name)();
    return nb::none();
}

// The largest qc of every run of measurements above 30 MPa, written at x_loc_text.
nb::object gef_data_get_plotted_denotation_large_qc_values(const Args& a) {
    nb::handle self = a["self"], axes = a["axes"];
    nb::object table = measurements(a, self);
    // Ground level is not needed for the labels, so only the deepest level is required.
    require_header(self, "max_measurement_depth_wrt_reference"_name);
    nb::object low = metres(get_own(self, "max_measurement_depth_wrt_reference"_name));

    nb::object levels = metres(table["elevation"_name]);
    // Despite its name, this marks the rows that lie above the deepest level; the row at that
    // level is not among them.
    nb::object deeper = levels.attr("__gt__"_name)(low);
    // `&` joins the two columns of truth values row by row. The limit itself does not count: 30 is
    // left out, 30.1 is kept.
    nb::object mask = deeper & table["qc"_name].attr("__gt__"_name)(nb::int_(30));
    nb::object selected = table.attr("loc"_name)[mask];
    // No high values means no text. The runs below need at least one row, since the loop would
    // otherwise take the maximum of nothing.
    if (truthy(selected.attr("empty"_name))) return nb::none();
    // As arrays the values are addressed by position from 0, whatever row labels of the full table
    // the selected rows still carry. The run indices below depend on that.
    nb::object x = selected["qc"_name].attr("values"_name);
    nb::object y = metres(selected["elevation"_name]).attr("values"_name);

    // A run of selected rows ends where the next one lies over 4 cm lower.
    std::vector<double> heights;
    for (nb::handle value : y.attr("tolist"_name)()) heights.push_back(real_number(value));
    std::vector<std::pair<std::size_t, std::size_t>> runs;
    std::size_t start = 0;
    // Written as i + 1 < size because size() is unsigned: size() - 1 would wrap around to a huge
    // number for an empty vector.
    for (std::size_t i = 0; i + 1 < heights.size(); ++i) {
        // Expects rows from top to bottom. Levels -5.00, -5.02, -5.04 and -5.10 step by -0.02,
        // -0.02 and -0.06, so the runs are [0, 3) and [3, 4).
        if (heights[i + 1] - heights[i] < -0.04) {
            runs.emplace_back(start, i + 1);
            start = i + 1;
        }
    }
    // Closes the run still open at the end. When no gap was found, start is still 0 and all rows
    // form one run.
    runs.emplace_back(start, heights.size());

    nb::object np = a.global("np");
    for (auto [first, end] : runs) {
        // Run ends are exclusive, as in a Python slice, so the pair can be used as it is.
        nb::object part = nb::slice(nb::int_(first), nb::int_(end), nb::none());
        nb::object largest = x[part].attr("max"_name)();
        // The text stands at the mean level of the whole run, which need not be the level where
        // the largest value was measured.
        nb::object height = np.attr("average"_name)(y[part]);
        // Rounded first, then made a Python float, so a whole number also shows a decimal: 42 is
        // written as 42.0.
        nb::object shown = nb::str(nb::float_(np.attr("round"_name)(largest, "decimals"_a = 1)));
        axes.attr("text"_name)(a["x_loc_text"], height, shown, "horizontalalignment"_a = "left",
                          "verticalalignment"_a = "center");
    }
    return nb::none();
}

// The names the bodies read, such as a["x_loc_text"], are the parameter names in the signature
// strings here. Rename a parameter in both places.
void declare_gef_data(ModuleBody& body) {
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
    cls.method("__init__", "(self, gef_dict: Union[dict, Munch])",
               "gef_dict: the parsed CPT dictionary, as GEFFile.parse or serialize give it.", gef_data_init);
    cls.method("classify",
               "(self, method: _ClassificationMethod, return_soil_layout_obj: bool = True) "
               "-> Union[dict, 'SoilLayout']",
               "Classifies the CPT with the platform's classification service.\n\n"
               "method: the classification method with its parameters.\n"
               "return_soil_layout_obj: True gives the SoilLayout, anything else its dictionary.",
               gef_data_classify);
    // classify sends the result of this method as `cpt_data`, so the service expects it in the
    // form the constructor took.
    cls.method("serialize", "(self) -> Union[dict, Munch]", "The parsed CPT dictionary the object was made from.",
               [](const Args& a) -> nb::object { return get_own(a["self"], "classification_data"_name); });
    cls.method("get_cone_visualization", "(self, axes: plt.Axes) -> None",
               "Draws the cone resistance (and the pore pressure u2, when measured) on the axes.",
               gef_data_get_cone_visualization);
    cls.method("get_resistance_visualization", "(self, axes: plt.Axes) -> None",
               "Draws the friction number on the axes.", gef_data_get_resistance_visualization);
    cls.method("get_plotted_denotation_large_qc_values", "(self, axes: plt.Axes, x_loc_text: float) -> None",
               "Writes the largest qc of every stretch above 30 MPa at x_loc_text on the axes.",
               gef_data_get_plotted_denotation_large_qc_values);
    cls.finish();
}

// --- GEFFile

// The service parses; the columns asked for are kept.
nb::object gef_file_parse(const Args& a) {
    nb::object additional = nb::borrow(a["additional_columns"]);
    // None stands for no extra columns and is replaced by a new list on each call, so nothing
    // carries over between calls.
    if (additional.is_none()) additional = nb::list();
    nb::list fixed;
    for (const char* column : {"elevation", "qc", "Rf"}) fixed.append(column);
    // List concatenation refuses anything but a list of columns, before any request.
    nb::object requested = nb::set(fixed + additional);

    nb::dict request;
    request["file_content"_name] = encode_base64_text(a.global("base64"_name), get_own(a["self"], "file_content"_name));
    // One service error becomes Python's built-in NotImplementedError, the other the module's own
    // parsing error.
    nb::dict errors;
    errors["NotImplementedError"_name] = nb::handle(PyExc_NotImplementedError);
    errors["ParsingError"_name] = a.global("GEFParsingError");
    nb::object reply = a.global("_post_on_addon_endpoint")("parsecptfile/v2/jobs/", request, "timeout"_a = 60,
                                                           "error_mapping"_a = errors);
    nb::object headers = reply["headers"_name];
    nb::object columns = reply["measurement_data"_name];
    nb::dict kept;
    // Goes through the reply and not through the request, so the reply's column order is kept. A
    // requested column the service did not return is left out without an error here; if it is
    // elevation, qc or Rf, making the GEFData below fails on it.
    for (nb::handle item : columns.attr("items"_name)()) {
        auto [name, values] = unpack_pair(item);
        if (contains(requested, name)) kept[name] = values;
    }
    nb::dict parsed;
    parsed["headers"_name] = headers;
    parsed["measurement_data"_name] = kept;
    // Passed by keyword, so the constructor's parameter has to keep the name `gef_dict`. As in
    // classify, anything but True itself gives the dictionary.
    if (is_true(a["return_gef_data_obj"])) return a.global("GEFData")("gef_dict"_a = parsed);
    return parsed;
}

void declare_gef_file(ModuleBody& body) {
    ClassStatement cls(body, "GEFFile");
    // Stores the text under the name that parse reads back; the content is not examined until
    // then.
    cls.method("__init__", "(self, file_content: str)", "file_content: the complete text of one GEF file.",
               [](const Args& a) { set_attributes(a, {"file_content"}); });
    cls.class_method("from_file",
                     "(cls, file_path: Union[str, bytes, os.PathLike], encoding: str = 'ISO-8859-1') -> 'GEFFile'",
                     "Reads the GEF file at file_path with the given encoding.",
                     [](const Args& a) {
                         // Declared outside the block because the lambda can only hand the text
                         // out through a captured variable. The file is read whole before the
                         // block ends.
                         nb::object content;
                         with_block(a.global("open")(a["file_path"], "r", "encoding"_a = a["encoding"]),
                                    [&](nb::handle file) { content = file.attr("read"_name)(); });
                         // Calls the class the method was invoked on, so from_file on a subclass
                         // gives an instance of that subclass.
                         return a["cls"](content);
                     });
    cls.method("parse",
               "(self, additional_columns: List[str] = None, verbose: bool = True, "
               "return_gef_data_obj: bool = True) -> Union[dict, GEFData]",
               "Parses the file with the platform's CPT parsing service.\n\n"
               "additional_columns: columns kept besides elevation, qc and Rf: penetration_length,\n"
               "    corrected_depth, fs, u2, inclination, inclination_n_s, inclination_e_w.\n"
               "verbose: without effect.\n"
               "return_gef_data_obj: True gives a GEFData, anything else the parsed CPT dictionary.",
               gef_file_parse);
    cls.finish();
}

// --- gef_visualization

// The report page: both CPT plots and both layouts on one A4 page, with equal level axes.
nb::object gef_visualization(const Args& a) {
    nb::object plt = a.global("plt");
    // The figure is made before the try block because the handler has to close it; a failure on
    // this line leaves nothing to close.
    nb::object figure = plt.attr("figure"_name)("figsize"_a = nb::make_tuple(8.27, 11.69));
    nb::object svg_image;
    try {
        plt.attr("style"_name).attr("use"_name)("seaborn-v0_8-whitegrid");
        nb::dict font;
        font["font.size"_name] = 11;
        // Both settings precede the axes, which read rcParams when they are made, and the font
        // size follows the style so that the style cannot replace it.
        plt.attr("rcParams"_name).attr("update"_name)(font);

        nb::object make_axes = plt.attr("axes"_name);
        // Boxes are left, bottom, width and height in fractions of the figure. The columns start
        // at 0.1, 0.5, 0.7 and 0.9, and the same bottom and height in all four let one level range
        // line them up.
        nb::object cone_axes = make_axes(nb::make_tuple(0.1, 0.1, 0.4, 0.9));
        nb::object resistance_axes = make_axes(nb::make_tuple(0.5, 0.1, 0.2, 0.9));
        // Drawn through the Python methods of the object passed in, not by calling the functions
        // above, so overrides in a subclass take part.
        a["gef_data"].attr("get_cone_visualization"_name)(cone_axes);
        a["gef_data"].attr("get_resistance_visualization"_name)(resistance_axes);
        nb::object soil_original_axes = make_axes(nb::make_tuple(0.7, 0.1, 0.1, 0.9));
        nb::object soil_user_axes = make_axes(nb::make_tuple(0.9, 0.1, 0.1, 0.9));
        a["soil_layout_original"].attr("get_visualization"_name)(soil_original_axes);
        a["soil_layout_user"].attr("get_visualization"_name)(soil_user_axes);

        // Set after the layouts have drawn themselves, so these titles replace any x label their
        // drawing put there.
        soil_original_axes.attr("set_xlabel"_name)("Originele \n bodemopbouw");
        soil_user_axes.attr("set_xlabel"_name)("Geinterpreteerde \n bodemopbouw");
        plt.attr("setp"_name)(soil_user_axes.attr("get_yticklabels"_name)(), "visible"_a = false);

        // One legend entry per soil name of both layouts, in ascending text order.
        auto [handles_original, labels_original] =
            unpack_pair(soil_original_axes.attr("get_legend_handles_labels"_name)());
        auto [handles_user, labels_user] = unpack_pair(soil_user_axes.attr("get_legend_handles_labels"_name)());
        // The set removes soils named by both layouts: Klei and Zand joined with Veen and Zand
        // give Klei, Veen, Zand.
        nb::object all_unique_labels = a.global("sorted")(nb::set(labels_original + labels_user));
        nb::list all_handles = new_list(handles_original + handles_user);
        nb::list legend_handles, legend_labels;
        for (nb::handle label : all_unique_labels) {
            for (nb::handle handle : all_handles) {
                // Stops at the first handle with this label. Handles of the original layout stand
                // first in the list, so they represent the soils that occur in both.
                if (handle.attr("get_label"_name)().equal(label)) {
                    legend_handles.append(handle);
                    legend_labels.append(label);
                    break;
                }
            }
        }
        // The anchor is in fractions of the axes, so 1.5 puts the legend half a column width to
        // the right of the last column, halfway up.
        soil_user_axes.attr("legend"_name)(legend_handles, legend_labels, "bbox_to_anchor"_a = nb::make_tuple(1.5, 0.5),
                                      "borderaxespad"_a = 0.0);

        nb::object columns[] = {cone_axes, resistance_axes, soil_original_axes, soil_user_axes};
        nb::list lows, highs;
        for (nb::handle axes : columns) {
            // Read only after all four columns have been drawn, since drawing sets or changes
            // their limits.
            auto [low, high] = unpack_pair(axes.attr("get_ylim"_name)());
            lows.append(low);
            highs.append(high);
        }
        // Lows of -19, -19, -21 and -20 give -21 for all. Taking the extremes means no column
        // loses a part of its drawing.
        nb::object y_min = a.global("min")(lows), y_max = a.global("max")(highs);
        for (nb::handle axes : columns) {
            axes.attr("set_ylim"_name)(y_min, y_max);
            Method set_yticks(axes, "set_yticks"_name);
            // The ticks the plots chose for themselves are replaced, so the grid lines of all
            // columns fall on the same whole metres.
            set_yticks(level_ticks(a, y_min, y_max));
        }

        svg_image = a.global("File")();
        with_block(svg_image.attr("open_binary"_name)(), [&](nb::handle stream) {
            // Tight bounds grow the page around what is drawn, including the legend beside the
            // figure; the padding is in inches.
            figure.attr("savefig"_name)(stream, "format"_a = "svg", "bbox_inches"_a = "tight", "pad_inches"_a = 0.8);
        });
    } catch (...) {
        // A page that failed half-way must not stay behind as pyplot's current figure.
        plt.attr("close"_name)(figure);
        // Passes the original error on to the caller once the figure is closed.
        throw;
    }
    // The normal path closes the figure too, as pyplot otherwise holds on to each figure it made.
    // The SVG already sits in svg_image.
    plt.attr("close"_name)(figure);
    // Decided by truth and not by identity with True, so 1 also gives the File.
    if (truthy(a["as_file"])) return svg_image;
    return svg_image.attr("getvalue"_name)();
}

}  // namespace

void declare_gef(ModuleBody& body) {
    // GEFData comes first: the signature of GEFFile.parse names it without quotes, whereas names
    // in quotes need not exist yet.
    declare_gef_data(body);
    declare_gef_file(body);
    // The `*` in the signature makes as_file keyword-only, so a fourth positional argument is
    // refused.
    body.def("gef_visualization",
             "(gef_data: 'GEFData', soil_layout_original: 'SoilLayout', soil_layout_user: 'SoilLayout', *, "
             "as_file: bool = False) -> Union[str, File]",
             "The report page of a CPT as SVG: cone resistance, friction number, the classified and the\n"
             "user's soil layout on one A4 page.\n\n"
             "as_file: a true value gives a File holding the SVG instead of the text.",
             gef_visualization);
}

}  // namespace tessam::geo
