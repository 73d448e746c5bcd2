// The plot of a qualification table: one rectangle per soil in the plane of friction number against
// (normalised) cone resistance. With its ranges, open ends and ticks.
#include "tessam/geo/geo.hpp"

namespace tessam::geo {

namespace {

using namespace nb::literals;

// "<quantity>_min" or "<quantity>_max": the keys of a row's bounds.
nb::str bound_key(nb::handle quantity, const char* end) {
    return message("{}_{}", quantity, end);
}

// The given values of one bound column, in table order, None left out.
nb::list column_values(nb::handle table, nb::handle quantity, nb::handle min_or_max) {
    // The same key as bound_key builds, here from two Python strings, because
    // _get_values_column_parameter hands over its min_or_max argument unchanged.
    nb::str key = message("{}_{}", quantity, min_or_max);
    nb::list values;
    for (nb::handle row : table) {
        // An open bound has to be present in the row with the value None; a dictionary row that
        // lacks the key altogether raises a KeyError here.
        nb::object value = row[key];
        if (!value.is_none()) values.append(value);
    }
    return values;
}

// The axis ranges of one plot, each a pair of lower and upper end. Only qc_norm may be the pair
// (None, None), which means that the table has no normalised bounds.
struct Ranges {
    nb::object qc, qc_norm, rf;
};

// Works out all ranges before a figure is opened, so a table without a single qc or rf bound
// raises its ValueError while there is nothing to close yet. The helper is looked up on the object
// by name, as are the other helpers of the plot.
Ranges ranges_of(nb::handle self) {
    nb::object bounds = self.attr("_get_bounds_for_parameter"_name);
    Ranges r;
    r.qc = bounds("qc");
    r.qc_norm = bounds("qc_norm");
    r.rf = bounds("rf");
    return r;
}

// The setters of one axis of a matplotlib Axes.
struct Axis {
    // Method names rather than bound methods: set_axis looks them up on the axes it is given, so
    // one routine serves both directions and both plots.
    nb::handle set_lim, set_ticks, set_ticklabels;
};

const Axis& x_axis() {
    static const Axis axis{"set_xlim"_name, "set_xticks"_name, "set_xticklabels"_name};
    return axis;
}

const Axis& y_axis() {
    static const Axis axis{"set_ylim"_name, "set_yticks"_name, "set_yticklabels"_name};
    return axis;
}

// Sets limits, ticks and labels of one direction. The axis starts at 0 whatever the lower end of
// the range is, so a range of (2, 10) is shown from 0 to 10. The ticks must come before their
// labels, because matplotlib assigns tick labels by position to the ticks in place.
void set_axis(nb::handle axes, const Axis& axis, nb::handle range, nb::handle ticks_and_labels) {
    auto [ticks, labels] = unpack_pair(ticks_and_labels);
    axes.attr(axis.set_lim)(0, nb::object(range[1]));
    axes.attr(axis.set_ticks)(ticks);
    axes.attr(axis.set_ticklabels)(labels);
}

// Draws the table on pyplot's current figure, the new one the caller made.
void draw_table(const Args& a, nb::handle self, const Ranges& r) {
    nb::object plt = a.global("plt");
    nb::object ticks = self.attr("_get_ticks_and_labels"_name);
    // A range's two ends, read in order.
    auto ends = [](nb::handle range) {
        nb::object low = range[0];
        nb::object high = range[1];
        return std::pair{low, high};
    };
    auto [rf_low, rf_high] = ends(r.rf);
    nb::object rf_ticks = ticks("rf", rf_low, rf_high);
    auto [qc_low, qc_high] = ends(r.qc);
    nb::object qc_ticks = ticks("qc", qc_low, qc_high);
    // Without normalised bounds there is one plot of qc; otherwise two plots are stacked on the
    // same figure, normalised above and plain below.
    const bool single = nb::object(r.qc_norm[0]).is_none() && nb::object(r.qc_norm[1]).is_none();
    nb::object normalised_axes;
    nb::object qc_axes;
    if (single) {
        // Left, bottom, width and height as fractions of the figure. The plot ends at 0.1 + 0.65 =
        // 0.75 of the width, which keeps the right side free for the legend.
        qc_axes = plt.attr("axes"_name)(nb::make_tuple(0.1, 0.1, 0.65, 0.8));
    } else {
        auto [low, high] = ends(r.qc_norm);
        nb::object qc_norm_ticks = ticks("qc_norm", low, high);
        // The upper plot starts at 0.55 of the height; the lower one ends at 0.075 + 0.4 = 0.475,
        // so the two do not overlap and the lower plot's x label fits beneath it.
        normalised_axes = plt.attr("axes"_name)(nb::make_tuple(0.1, 0.55, 0.55, 0.4));
        // Both plots use the same rf range and ticks, so a soil stands at the same horizontal
        // position in each.
        set_axis(normalised_axes, x_axis(), r.rf, rf_ticks);
        set_axis(normalised_axes, y_axis(), r.qc_norm, qc_norm_ticks);
        normalised_axes.attr("set_ylabel"_name)("Qc genormeerd [MPa]");
        qc_axes = plt.attr("axes"_name)(nb::make_tuple(0.1, 0.075, 0.55, 0.4));
    }
    set_axis(qc_axes, x_axis(), r.rf, rf_ticks);
    auto [qc_tick_values, qc_tick_labels] = unpack_pair(qc_ticks);
    qc_axes.attr("set_yticks"_name)(qc_tick_values);
    qc_axes.attr("set_yticklabels"_name)(qc_tick_labels);
    // Set after the ticks, because matplotlib may widen the view to take in ticks that lie outside
    // it; the last call decides what is shown.
    qc_axes.attr("set_ylim"_name)(0, nb::object(r.qc[1]));
    qc_axes.attr("set_xlabel"_name)("Rf [%]");
    qc_axes.attr("set_ylabel"_name)("Qc [MPa]");
    nb::object rows = self.attr("_plot_rf_qc_of_choice_classification_table"_name);
    {
        auto [rf_from, rf_to] = ends(r.rf);
        auto [qc_from, qc_to] = ends(r.qc);
        rows("qc", qc_axes, rf_from, rf_to, qc_from, qc_to);
    }
    // The second pass draws the same table again with the normalised bounds, on the upper axes.
    // Rows without such bounds are skipped by the helper.
    if (!single) {
        auto [rf_from, rf_to] = ends(r.rf);
        auto [norm_from, norm_to] = ends(r.qc_norm);
        rows("qc_norm", normalised_axes, rf_from, rf_to, norm_from, norm_to);
    }
    // The legend is gathered from the labelled rectangles already on the figure's axes, so it has
    // to come after every pass that adds rows.
    plt.attr("figlegend"_name)("bbox_to_anchor"_a = nb::make_tuple(0.95, 0.8), "borderaxespad"_a = 0.0);
}

// Runs `write` on the drawn figure, then closes it, also on failure, so a failed plot leaves no figure
// behind.
template <class Write>
void with_table_figure(const Args& a, nb::handle self, const Ranges& r, Write&& write) {
    // The new figure becomes pyplot's current one, and draw_table relies on that: it creates its
    // axes through pyplot without naming a figure.
    nb::object plt = a.global("plt");
    nb::object figure = plt.attr("figure"_name)("figsize"_a = nb::make_tuple(11.7, 8.3));
    try {
        draw_table(a, self, r);
        write(plt.attr("gcf"_name)());
    } catch (...) {
        // Pyplot keeps a figure alive until it is closed. Closing this one by its handle leaves
        // other open figures alone, and the bare rethrow passes the first exception on unchanged.
        plt.attr("close"_name)(figure);
        throw;
    }
    plt.attr("close"_name)(figure);
}

// The plot in the format asked: a text stream for svg, else a byte stream.
nb::object plot_get_visualization(const Args& a) {
    nb::handle self = a["self"], format = a["fileformat"];
    // The type is checked first, so only strings are compared. The comparison is exact: "PDF" is
    // refused, and that happens before the table is read or a figure is made.
    const bool known = nb::isinstance<nb::str>(format) &&
                       (format.equal("pdf"_name) || format.equal("png"_name) || format.equal("svg"_name));
    if (!known)
        raise_error(PyExc_TypeError,
                    message("Unknown fileformat specified for qualification table plot: {}. Choose either pdf/png/svg",
                            format));
    Ranges r = ranges_of(self);
    nb::object stream;
    with_table_figure(a, self, r, [&](nb::handle figure) {
        // Matplotlib writes svg to a text stream and pdf and png to a byte stream, so the kind of
        // stream has to follow the format.
        stream = format.equal("svg"_name) ? a.global("StringIO")() : a.global("BytesIO")();
        figure.attr("savefig"_name)(stream, "format"_a = format);
    });
    // The stream is not rewound here. A caller can use getvalue, or seek to the start before
    // reading.
    return stream;
}

// One quantity's axis range; an end some row leaves open reaches past the given bounds.
nb::object plot_get_bounds_for_parameter(const Args& a) {
    nb::object table = get_own(a["self"], "qualification_table"_name);
    nb::handle quantity = a["parameter"];
    nb::str lower_key = bound_key(quantity, "min"), upper_key = bound_key(quantity, "max");
    nb::list min_values = column_values(table, quantity, "min"_name);
    nb::list max_values = column_values(table, quantity, "max"_name);
    // Normalised bounds are optional as a whole, so their absence gives (None, None), which
    // draw_table takes as a single plot. For any other quantity it is an error.
    const bool none_given = nb::len(min_values) == 0 && nb::len(max_values) == 0;
    if (none_given && quantity.equal("qc_norm"_name)) return nb::make_tuple(nb::none(), nb::none());
    if (none_given)
        raise_error(PyExc_ValueError, message("Provide at least one upper- or lowerbound for parameter {}", quantity));

    // An open lower end starts at 0; an open upper end passes the largest upper bound.
    nb::object lower, upper;
    // Only a row with an upper but no lower bound counts as open below. A row with neither is no
    // soil in this plane and must not pull the range to 0. Rows of (None, 2) and (1, 5) give a
    // lower end of 0.
    for (nb::handle row : table) {
        if (nb::object(row[lower_key]).is_none() && !nb::object(row[upper_key]).is_none()) {
            lower = nb::int_(0);
            break;
        }
    }
    // The list cannot be empty here: some bound is given, and after the loop each row with an
    // upper bound is known to have a lower one too.
    if (!lower.is_valid()) lower = a.global("min")(min_values);
    for (nb::handle row : table) {
        if (!nb::object(row[lower_key]).is_none() && nb::object(row[upper_key]).is_none()) {
            // With a largest upper bound of 10, a row open above makes the range end at 20, which
            // leaves room to draw that row. When no row has an upper bound there is nothing to
            // double, and the fixed 999 is used.
            upper = nb::len(max_values) == 0 ? nb::object(nb::int_(999)) : a.global("max")(max_values) * nb::int_(2);
            break;
        }
    }
    // Reached when each row with a lower bound also has an upper one, so the list has at least one
    // value.
    if (!upper.is_valid()) upper = a.global("max")(max_values);
    return nb::make_tuple(lower, upper);
}

// Every given bound is a tick labelled with itself; open ends are labelled 0 and infinity.
nb::object plot_get_ticks_and_labels(const Args& a) {
    nb::object table = get_own(a["self"], "qualification_table"_name);
    nb::handle quantity = a["parameter"];
    nb::handle lower = a["lowerbound_parameter"], upper = a["upperbound_parameter"];
    nb::list min_values = column_values(table, quantity, "min"_name);
    nb::list max_values = column_values(table, quantity, "max"_name);

    nb::list ticks;
    // Lower bounds come first, then upper bounds, each value once and without sorting. Rows of
    // (None, 2), (2, 5) and (5, None) give the ticks 2 and 5.
    for (nb::handle values : {nb::handle(min_values), nb::handle(max_values)})
        for (nb::handle value : values)
            if (!contains(ticks, value)) ticks.append(value);
    // A separate list, copied before the open ends are added, so that an end can carry a label
    // that differs from its value.
    nb::list labels = new_list(ticks);
    // The length is tested first because min fails on an empty list. The range's lower end differs
    // from the smallest lower bound only when it is the 0 of an open end, so the label "0" fits. A
    // given bound of 0 equals it and gets no second tick.
    if (nb::len(min_values) == 0 || a.global("min")(min_values).not_equal(lower)) {
        ticks.insert(0, lower);
        labels.insert(0, nb::str("0"));
    }
    // For the rows (None, 2), (2, 5) and (5, None) the range ends at 10, which is not the largest
    // bound 5, so a tick at 10 is added with the infinity sign as its label.
    if (nb::len(max_values) == 0 || a.global("max")(max_values).not_equal(upper)) {
        ticks.append(upper);
        labels.append(nb::str("\u221e"));
    }
    return nb::make_tuple(ticks, labels);
}

// One numbered rectangle per row with bounds for the quantity, upper rows on top.
nb::object plot_rows(const Args& a) {
    nb::handle self = a["self"], axes = a["mpl_axes_object"], quantity = a["qc_choice"];
    nb::object table = get_own(self, "qualification_table"_name);
    nb::str lower_key = bound_key(quantity, "min"), upper_key = bound_key(quantity, "max");
    const Py_ssize_t count = static_cast<Py_ssize_t>(nb::len(table));
    nb::object row_range = self.attr("_get_plot_values_parameter_in_row"_name);
    nb::object rectangle = a.global("Rectangle");
    Py_ssize_t number = 0;
    for (nb::handle row : table) {
        // Counted before the skip below, so a number is the row's place in the table and means the
        // same soil in both plots, even where one of them leaves rows out.
        ++number;
        if (nb::object(row[lower_key]).is_none() && nb::object(row[upper_key]).is_none()) continue;
        auto [min_rf, max_rf] = unpack_pair(row_range(row, "rf", a["lowerbound_rf"], a["upperbound_rf"]));
        auto [min_qc, max_qc] =
            unpack_pair(row_range(row, quantity, a["lowerbound_qc_of_choice"], a["upperbound_qc_of_choice"]));
        nb::list fractions;
        // The colour is text with comma-separated parts from 0 to 255, while matplotlib wants
        // fractions: "255,0,51" becomes (1.0, 0.0, 0.2).
        for (nb::handle piece : nb::object(row["color"_name]).attr("split"_name)(","))
            fractions.append(nb::float_(piece) / nb::int_(255));
        nb::object color = nb::tuple(fractions);
        // With three rows the orders are 2, 1 and 0. The number shares the order of its own
        // rectangle, so where soils overlap, the earlier row lies over both.
        const Py_ssize_t zorder = count - number;
        nb::object rf_middle = (min_rf + max_rf) / nb::int_(2);
        nb::object qc_middle = (min_qc + max_qc) / nb::int_(2);
        axes.attr("text"_name)(rf_middle, qc_middle, nb::str(nb::int_(number)), "horizontalalignment"_a = "center",
                          "verticalalignment"_a = "center", "zorder"_a = zorder);
        // This label is what the legend shows, for example "3: Clay", and it ties the number in
        // the plane to the soil's name.
        nb::object label = message("{}: {}", number, nb::object(row["name"_name]));
        nb::object width = max_rf - min_rf, height = max_qc - min_qc;
        nb::object patch = rectangle("xy"_a = nb::make_tuple(min_rf, min_qc), "width"_a = width, "height"_a = height,
                                     "color"_a = color, "alpha"_a = 0.8, "zorder"_a = zorder, "label"_a = label);
        axes.attr("add_patch"_name)(patch);
    }
    return nb::none();
}

}  // namespace

// The helpers are registered under the names by which the functions above look them up at run
// time, so renaming one here means changing its callers too.
void declare_qualification_plot(ModuleBody& body) {
    ClassStatement cls(body, "_QualificationTablePlot");
    cls.doc("Generates a plot of a qualification table as used in the TableMethod.\n\n"
            "Every row of the table is a soil bounded in Rf and Qc, drawn as a rectangle, so that\n"
            "the plot shows where the areas of soils overlap and where gaps remain.");
    cls.method("__init__", "(self, filename: str, qualification_table: list)",
               [](const Args& a) { set_attributes(a, {"filename", "qualification_table"}); });
    cls.method("_get_visualization", "(self, fileformat: str) -> Union[BytesIO, StringIO]",
               "The plot as a \"pdf\", \"png\" (byte stream) or \"svg\" (text stream) document.",
               plot_get_visualization);
    // Each read draws the table anew on a figure of its own, so keep the result if it is needed
    // more than once.
    cls.property("body", {.get = [](const Args& a) {
                           nb::handle self = a["self"];
                           Ranges r = ranges_of(self);
                           nb::object stream = a.global("BytesIO")();
                           nb::object content;
                           with_table_figure(a, self, r, [&](nb::handle figure) {
                               figure.attr("savefig"_name)(stream, "format"_a = "pdf");
                               // The bytes have to be taken before the stream is closed, since a
                               // closed BytesIO gives up its buffer.
                               content = stream.attr("getvalue"_name)();
                               stream.attr("close"_name)();
                           });
                           return content;
                       },
                          .get_signature = "(self) -> bytes",
                          .doc = "The plot as the bytes of a PDF document."});
    cls.method("_get_bounds_for_parameter", "(self, parameter: str) -> Tuple", plot_get_bounds_for_parameter);
    cls.method("_get_ticks_and_labels",
               "(self, parameter: str, lowerbound_parameter: float, upperbound_parameter: float) -> Tuple",
               plot_get_ticks_and_labels);
    cls.method("_get_values_column_parameter", "(self, parameter: str, min_or_max: str) -> List", [](const Args& a) {
        return column_values(get_own(a["self"], "qualification_table"_name), a["parameter"], a["min_or_max"]);
    });
    cls.method("_plot_rf_qc_of_choice_classification_table",
               "(self, qc_choice: str, mpl_axes_object: plt.Axes, lowerbound_rf: float, upperbound_rf: float, "
               "lowerbound_qc_of_choice: float, upperbound_qc_of_choice: float) -> None",
               plot_rows);
    // Replaces a row's open end by the end of the plot's range. With a range of (0, 10), a row of
    // (None, 2) gives (0, 2) and a row of (5, None) gives (5, 10).
    cls.static_method("_get_plot_values_parameter_in_row",
                      "(material_entry: dict, variable: str, lower_bound: float, upper_bound: float) -> Tuple",
                      [](const Args& a) {
                          nb::handle row = a["material_entry"], quantity = a["variable"];
                          nb::str lower_key = bound_key(quantity, "min"), upper_key = bound_key(quantity, "max");
                          // plot_rows skips a row without bounds for its qc quantity, but asks for
                          // rf without such a test. A row lacking both rf bounds therefore gets a
                          // rectangle of zero width at 0.
                          if (nb::object(row[lower_key]).is_none() && nb::object(row[upper_key]).is_none())
                              return nb::make_tuple(0.0, 0.0);
                          if (nb::object(row[lower_key]).is_none())
                              return nb::make_tuple(a["lower_bound"], row[upper_key]);
                          if (nb::object(row[upper_key]).is_none())
                              return nb::make_tuple(row[lower_key], a["upper_bound"]);
                          return nb::make_tuple(row[lower_key], row[upper_key]);
                      });
    cls.finish();
}

}  // namespace tessam::geo
