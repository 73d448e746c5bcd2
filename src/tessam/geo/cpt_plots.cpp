// The plots of a CPT: cone resistance and pore pressure, friction number, the
// labels of cone resistances beyond the cone plot, and the CPT report page.
#include "tessam/geo/geo.hpp"

#include <cstddef>
#include <utility>
#include <vector>

namespace tessam::geo {

namespace {

using namespace nb::literals;

// Draws a parsed CPT with matplotlib, reached through the module's Python globals. The plotting
// bodies turn the stored measurements into a pandas table, convert levels from millimetres to
// metres and change the axes they were handed. The page body makes the figure and its four axes,
// has the CPT and both soil layouts draw on them through their Python methods, and only then gives
// all four one level range, writes the SVG and closes the figure.
constexpr const char* qc_color = "#005DAB";
constexpr const char* u2_color = "#008017";
constexpr const char* rf_color = "#DE1D1F";

// A field holding None is refused with ValueError; an attribute that does not exist at all fails
// in getattr with Python's own error instead.
void require_header(nb::handle self, const char* name) {
    if (nb::getattr(self, name).is_none())
        raise_error(PyExc_ValueError, message("GEFData object misses `{}` header field", name));
}

// Built anew on each call from the stored dictionary, not from the column attributes, so
// reassigning `qc` on the object does not change a plot.
nb::object measurements(const Args& a, nb::handle self) {
    return a.global("pd").attr("DataFrame")(self.attr("classification_data")["measurement_data"]);
}

// Python's true division, so it serves a single number and a whole column alike: -18730 becomes
// -18.73.
nb::object metres(nb::handle millimetres) { return nb::borrow(millimetres) / nb::int_(1000); }

// The level axis of both plots: from the deepest measurement to a quarter metre above ground level.
std::pair<nb::object, nb::object> level_range(nb::handle self) {
    // Neither field may be None here, so callers run require_header first. Depth -18730 and ground
    // level 1250 give the pair (-18.73, 1.5).
    nb::object low = metres(self.attr("max_measurement_depth_wrt_reference"));
    nb::object high = metres(self.attr("ground_level_wrt_reference")) + nb::float_(0.25);
    return {low, high};
}

// The spine to colour is passed in because the cone axis lies at the bottom and the pore pressure
// axis at the top.
void colour_x_axis(nb::handle axes, const char* spine, const char* color) {
    axes.attr("spines")[spine].attr("set_color")(color);
    axes.attr("xaxis").attr("label").attr("set_color")(color);
    axes.attr("tick_params")("axis"_a = "x", "colors"_a = color);
}

}  // namespace

nb::object gef_data_get_cone_visualization(const Args& a) {
    nb::handle self = a["self"], axes = a["axes"];
    // All three checks come before the first drawing call, so a refused CPT leaves the axes
    // untouched.
    require_header(self, "max_measurement_depth_wrt_reference");
    require_header(self, "ground_level_wrt_reference");
    require_header(self, "height_system");
    nb::object np = a.global("np");
    nb::object table = measurements(a, self);
    auto [low, high] = level_range(self);

    nb::object levels = metres(table["elevation"]);
    axes.attr("plot")(table["qc"], levels, "color"_a = qc_color);
    axes.attr("set_xlabel")("Qc [MPa] (Conusweerstand)");
    axes.attr("set_ylabel")(message("Diepte [m] tov {}", self.attr("height_system")));
    if (contains(table.attr("columns"), nb::str("u2"))) {
        // twiny shares the level axis but has an x axis of its own, needed because u2 is drawn
        // over 0 to 0.3 and qc over 0 to 30.
        nb::object pore_pressure = axes.attr("twiny")();
        pore_pressure.attr("plot")(table["u2"], metres(table["elevation"]), "color"_a = u2_color);
        pore_pressure.attr("set_xlim")(0, 0.3);
        pore_pressure.attr("set_xlabel")("u2 [MPa] (Waterspanning)");
        // The stop lies just past 0.3 because arange excludes it; the seven ticks run 0, 0.05 and
        // so on up to 0.3.
        pore_pressure.attr("set_xticks")(np.attr("arange")(0, 0.31, 0.05));
        pore_pressure.attr("set_ylim")(low, high);
        colour_x_axis(pore_pressure, "top", u2_color);
    }
    axes.attr("set_ylim")(low, high);
    // Ticks follow the limits, and matplotlib widens the limits for a tick outside them: a low of
    // -18.73 has its first tick at -19.
    axes.attr("set_yticks")(level_ticks(a, low, high));
    axes.attr("set_xlim")(0, 30.0);
    nb::object round = np.attr("round");
    // The stop is excluded, so the ticks run 0, 5 and so on up to 25, while the axis itself
    // reaches 30.
    axes.attr("set_xticks")(np.attr("arange")(round(0), round(30.0), 5.0));
    colour_x_axis(axes, "bottom", qc_color);
    // The friction plot stands right of this one on the report page; the heavier line parts them.
    axes.attr("spines")["right"].attr("set_linewidth")(2.5);
    return nb::none();
}

nb::object gef_data_get_resistance_visualization(const Args& a) {
    nb::handle self = a["self"], axes = a["axes"];
    require_header(self, "max_measurement_depth_wrt_reference");
    require_header(self, "ground_level_wrt_reference");
    nb::object np = a.global("np");
    nb::object table = measurements(a, self);
    auto [low, high] = level_range(self);

    // Rf is stored as a fraction and shown as a percentage: 0.012 is drawn at 1.2.
    axes.attr("plot")(table["Rf"] * nb::int_(100), metres(table["elevation"]), "color"_a = rf_color);
    axes.attr("set_xlabel")("Rf [%] \n (Wrijvingsgetal)", "color"_a = rf_color);
    axes.attr("spines")["bottom"].attr("set_color")(rf_color);
    axes.attr("xaxis").attr("label").attr("set_color")(rf_color);
    axes.attr("set_xlim")(0, 10);
    nb::object round = np.attr("round");
    // The added 1 brings the end of the axis in: arange(0, 11, 5) gives 0, 5 and 10.
    axes.attr("set_xticks")(np.attr("arange")(round(0), round(10) + nb::int_(1), 5.0));
    axes.attr("set_ylim")(low, high);
    axes.attr("set_yticks")(level_ticks(a, low, high));
    a.global("plt").attr("setp")(axes.attr("get_yticklabels")(), "visible"_a = false);
    axes.attr("tick_params")("axis"_a = "x", "colors"_a = rf_color);
    // Must stay behind set_xlim(0, 10), which would turn the axis back; zero ends up on the right.
    axes.attr("invert_xaxis")();
    return nb::none();
}

nb::object gef_data_get_plotted_denotation_large_qc_values(const Args& a) {
    nb::handle self = a["self"], axes = a["axes"];
    nb::object table = measurements(a, self);
    require_header(self, "max_measurement_depth_wrt_reference");
    nb::object low = metres(self.attr("max_measurement_depth_wrt_reference"));

    nb::object levels = metres(table["elevation"]);
    // Both comparisons are strict and work row by row: a qc of exactly 30 and a row at the deepest
    // level itself are left out.
    nb::object mask = (levels.attr("__gt__")(low)) & (table["qc"].attr("__gt__")(nb::int_(30)));
    nb::object selected = table.attr("loc")[mask];
    // Without this return the code below would form one empty run, and the maximum of an empty
    // array raises an error.
    if (truthy(selected.attr("empty"))) return nb::none();
    nb::object x = selected["qc"].attr("values");
    nb::object y = metres(selected["elevation"]).attr("values");

    // A run of selected rows ends where the next selected row lies more than 4 cm lower.
    std::vector<double> heights;
    for (nb::handle value : y.attr("tolist")()) heights.push_back(real_number(value));
    std::vector<std::pair<std::size_t, std::size_t>> runs;
    std::size_t start = 0;
    for (std::size_t i = 0; i + 1 < heights.size(); ++i) {
        // Levels 1.23, 1.21 and 1.10 step by -0.02 and -0.11, so the second step closes run [0, 2)
        // and starts the next at 2. A step upwards never closes a run.
        if (heights[i + 1] - heights[i] < -0.04) {
            runs.emplace_back(start, i + 1);
            start = i + 1;
        }
    }
    // The last run has no gap after it to close it, so it is added here; at least one row is in
    // it.
    runs.emplace_back(start, heights.size());

    nb::object np = a.global("np");
    for (auto [first, end] : runs) {
        nb::object part = nb::slice(nb::int_(first), nb::int_(end), nb::none());
        nb::object largest = x[part].attr("max")();
        nb::object height = np.attr("average")(y[part]);
        // One decimal at most, and the float conversion gives whole numbers theirs: 34.56 is
        // written as 34.6 and 35 as 35.0.
        nb::object shown = nb::str(nb::float_(np.attr("round")(largest, "decimals"_a = 1)));
        axes.attr("text")(a["x_loc_text"], height, shown, "horizontalalignment"_a = "left",
                          "verticalalignment"_a = "center");
    }
    return nb::none();
}

nb::object gef_visualization(const Args& a) {
    nb::object plt = a.global("plt");
    nb::object figure = plt.attr("figure")("figsize"_a = nb::make_tuple(8.27, 11.69));
    nb::object svg_image;
    try {
        // The style is set before any axes are made, since axes take their look from rcParams at
        // creation.
        plt.attr("style").attr("use")("seaborn-v0_8-whitegrid");
        nb::dict font;
        font["font.size"] = 11;
        plt.attr("rcParams").attr("update")(font);

        nb::object make_axes = plt.attr("axes");
        // Left, bottom, width and height as fractions of the figure: this box ends at 0.1 + 0.4 =
        // 0.5, where the friction plot begins.
        nb::object cone_axes = make_axes(nb::make_tuple(0.1, 0.1, 0.4, 0.9));
        nb::object resistance_axes = make_axes(nb::make_tuple(0.5, 0.1, 0.2, 0.9));
        a["gef_data"].attr("get_cone_visualization")(cone_axes);
        a["gef_data"].attr("get_resistance_visualization")(resistance_axes);
        nb::object soil_original_axes = make_axes(nb::make_tuple(0.7, 0.1, 0.1, 0.9));
        nb::object soil_user_axes = make_axes(nb::make_tuple(0.9, 0.1, 0.1, 0.9));
        a["soil_layout_original"].attr("get_visualization")(soil_original_axes);
        a["soil_layout_user"].attr("get_visualization")(soil_user_axes);

        soil_original_axes.attr("set_xlabel")("Originele \n bodemopbouw");
        soil_user_axes.attr("set_xlabel")("Geinterpreteerde \n bodemopbouw");
        plt.attr("setp")(soil_user_axes.attr("get_yticklabels")(), "visible"_a = false);

        // One legend entry per soil name of both layouts, in ascending text order.
        auto [handles_original, labels_original] = unpack_pair(soil_original_axes.attr("get_legend_handles_labels")());
        auto [handles_user, labels_user] = unpack_pair(soil_user_axes.attr("get_legend_handles_labels")());
        nb::object all_unique_labels = a.global("sorted")(nb::set(labels_original + labels_user));
        nb::list all_handles = new_list(handles_original + handles_user);
        nb::list legend_handles, legend_labels;
        for (nb::handle label : all_unique_labels) {
            // The first handle with the label wins, and the original layout's handles come first,
            // so a soil in both layouts is shown by the original's.
            for (nb::handle handle : all_handles) {
                if (handle.attr("get_label")().equal(label)) {
                    legend_handles.append(handle);
                    legend_labels.append(label);
                    break;
                }
            }
        }
        soil_user_axes.attr("legend")(legend_handles, legend_labels, "bbox_to_anchor"_a = nb::make_tuple(1.5, 0.5),
                                      "borderaxespad"_a = 0.0);

        nb::object columns[] = {cone_axes, resistance_axes, soil_original_axes, soil_user_axes};
        nb::list lows, highs;
        for (nb::handle axes : columns) {
            auto [low, high] = unpack_pair(axes.attr("get_ylim")());
            lows.append(low);
            highs.append(high);
        }
        // The widest range of the four columns: lows of -19, -19, -20 and -18 give -20 for all, so
        // equal heights on the page mean equal levels.
        nb::object y_min = a.global("min")(lows), y_max = a.global("max")(highs);
        for (nb::handle axes : columns) {
            axes.attr("set_ylim")(y_min, y_max);
            axes.attr("set_yticks")(level_ticks(a, y_min, y_max));
        }

        svg_image = a.global("File")();
        with_block(svg_image.attr("open_binary")(), [&](nb::handle stream) {
            // The tight bounding box takes in the legend, which is anchored outside the last axes.
            figure.attr("savefig")(stream, "format"_a = "svg", "bbox_inches"_a = "tight", "pad_inches"_a = 0.8);
        });
    } catch (...) {
        // A page that failed half-way must not stay behind as pyplot's current figure.
        plt.attr("close")(figure);
        throw;
    }
    // pyplot keeps a figure alive until it is closed; the SVG is already written, so nothing below
    // needs it.
    plt.attr("close")(figure);
    if (truthy(a["as_file"])) return svg_image;
    return svg_image.attr("getvalue")();
}

}  // namespace tessam::geo
