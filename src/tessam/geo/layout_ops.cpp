// What changes a one-dimensional layout: merging adjacent layers of one soil,
// moving bottoms onto the next top, folding thin layers into their
// neighbours, soil properties from a table, and the bar plot. The rules that
// need no Python live in layers_core.cpp, the reading and merging of many
// layers in fast_layers.cpp; this file joins them to the layout's methods.
#include "tessam/geo/geo.hpp"
#include "tessam/geo/fast_layers.hpp"
#include "tessam/geo/layers_core.hpp"

#include <string>
#include <unordered_map>
#include <vector>

namespace tessam::geo {

namespace {

using namespace nb::literals;

// All moves are planned from the levels as first read, and only then is a bottom written, so no
// comparison sees a level this call has changed.
void update_bottom_depth(const Args& a, nb::handle self) {
    fast::Layout layout = fast::read_layout(self, a.global("Soil"), false);
    const double rtol = real_number(a.global("ISCLOSE_RTOL")), atol = real_number(a.global("ISCLOSE_ATOL"));
    fast::set_bottoms(layout, layers::plan_bottom_depths(layout.layers, rtol, atol));
}

}  // namespace

nb::object soil_layout_merge_adjacent_same_soil_layers(const Args& a) {
    fast::merge_adjacent(a["self"], a.global("Soil"));
    return nb::none();
}

nb::object soil_layout_update_bottom_depth(const Args& a) {
    update_bottom_depth(a, a["self"]);
    return nb::none();
}

// The merge has to come first: it changes which layers are neighbours, and the bottoms are then
// matched to the neighbours that remain. Both steps are called as attributes of the layout, so a
// subclass's override takes part.
nb::object soil_layout_update_layers(const Args& a) {
    nb::handle self = a["self"];
    self.attr("_merge_adjacent_same_soil_layers")();
    self.attr("_update_bottom_depth")();
    return nb::none();
}

nb::object soil_layout_filter_layers_on_thickness(const Args& a) {
    nb::handle self = a["self"], minimum = a["min_layer_thickness"];
    // None is refused before anything of the layout is read, with a message that names the
    // argument.
    if (minimum.is_none())
        raise_error(PyExc_TypeError, "'min_layer_thickness' must be a real number, not NoneType");
    const double min_thickness = real_number(minimum);

    fast::Layout layout = fast::read_layout(self, a.global("Soil"), true);
    const std::vector<layers::Replacement> plan = layers::plan_thin_layer_filter(layout.layers, min_thickness);
    // With no replacement planned the list is left untouched; the optional merge below still runs.
    if (!plan.empty()) {
        using fast::Field;
        nb::object soil_layer = a.global("SoilLayer");
        // The new content is gathered apart from the list, so an error while making a SoilLayer
        // leaves the layout as it was. `next` is the first old layer not yet dealt with; the plan
        // must be ascending and free of overlaps. With five layers and one replacement of start 1
        // and end 3, `kept` becomes layer 0, the new layer, layer 3, layer 4.
        std::vector<nb::object> kept;
        std::size_t next = 0;
        for (const layers::Replacement& r : plan) {
            for (; next < r.start; ++next) kept.push_back(nb::borrow(layout.objects[next]));
            // Soil, top, bottom and properties may each come from a different old layer. They are
            // taken from the layer objects, not from the numbers the plan was computed with.
            kept.push_back(soil_layer(fast::layer_field(layout, r.soil_from, Field::soil),
                                      fast::layer_field(layout, r.top_from, Field::top),
                                      fast::layer_field(layout, r.bottom_from, Field::bottom),
                                      fast::layer_field(layout, r.properties_from, Field::properties)));
            next = r.end;
        }
        for (; next < layout.objects.size(); ++next) kept.push_back(nb::borrow(layout.objects[next]));
        fast::replace_content(layout, kept);
    }
    if (is_true(a["merge_adjacent_same_soil_layers"])) self.attr("_merge_adjacent_same_soil_layers")();
    return nb::borrow(self);
}

// The per-block decision, for callers that walk a layout themselves; it follows
// the rules of the filter above on the layer objects.
nb::object get_replacement_dict_from_soil_layer_block(const Args& a) {
    nb::handle block = a["block"], layers = a["layers"], so_far = a["replacements_so_far"];
    const double min_thickness = real_number(a["min_layer_thickness"]);
    nb::object first = block[0], last = block[-1];
    // Layers are matched by identity, so an equal but separate layer higher up is not mistaken for
    // this one.
    auto position = [&](nb::handle layer) {
        Py_ssize_t i = 0;
        for (nb::handle candidate : layers) {
            if (candidate.is(layer)) return i;
            ++i;
        }
        raise_error(PyExc_ValueError, message("{!r} is not in list", layer));
    };
    // `end` is exclusive: a block at positions 2 and 3 gives start 2 and end 4.
    Py_ssize_t start = position(first), end = position(last) + 1;
    // A replacement that extends the one before it takes over that one's
    // "start_index" as the value it is, as an assignment would.
    nb::object start_index;
    nb::object soil_layer = a.global("SoilLayer");
    nb::object new_layer;
    // Measured from the block's top to its bottom, so a gap between its layers counts too; a span
    // equal to the minimum is thick enough.
    const double span = std::fabs(real_number(first.attr("top_of_layer")) - real_number(last.attr("bottom_of_layer")));
    if (span >= min_thickness) {
        // The dominant soil: the greatest total thickness, the upper soil on a tie.
        nb::list soils, totals;
        // `soils` and `totals` run in parallel, and soils are compared by their own equality, so
        // they need not be hashable. Sand 100, clay 150, sand 80 gives totals of 180 and 150: sand
        // wins although clay is the thickest single layer.
        for (nb::handle layer : block) {
            nb::object soil = layer.attr("soil");
            Py_ssize_t found = -1;
            for (Py_ssize_t i = 0; i < static_cast<Py_ssize_t>(nb::len(soils)); ++i)
                if (nb::object(soils[i]).equal(soil)) found = i;
            if (found < 0) {
                soils.append(soil);
                totals.append(0.0);
                found = static_cast<Py_ssize_t>(nb::len(soils)) - 1;
            }
            totals[found] = nb::float_(real_number(totals[found]) + real_number(layer.attr("thickness")));
        }
        Py_ssize_t dominant = 0;
        // The strict comparison keeps the earlier, upper soil on a tie.
        for (Py_ssize_t i = 1; i < static_cast<Py_ssize_t>(nb::len(totals)); ++i)
            if (real_number(totals[i]) > real_number(totals[dominant])) dominant = i;
        nb::object soil = soils[dominant];
        nb::object properties = nb::none(), thickest = nb::none();
        for (nb::handle layer : block) {
            if (!nb::object(layer.attr("soil")).equal(soil)) continue;
            // Properties are not averaged: they come whole from the thickest layer of the dominant
            // soil, the upper one on a tie. In the example above that is the sand layer of 100.
            if (thickest.is_none() || real_number(layer.attr("thickness")) > real_number(thickest.attr("thickness"))) {
                thickest = nb::borrow(layer);
                properties = layer.attr("properties");
            }
        }
        new_layer = soil_layer(soil, first.attr("top_of_layer"), last.attr("bottom_of_layer"), properties);
    } else if (start == 0) {
        // Nothing lies above the block, so the layer below is stretched up to the block's top.
        // Raising `end` by one makes the replacement cover that layer as well.
        nb::object below = layers[end];
        new_layer = soil_layer(below.attr("soil"), first.attr("top_of_layer"), below.attr("bottom_of_layer"),
                               below.attr("properties"));
        end += 1;
    } else if (nb::len(so_far) > 0 && nb::object(nb::object(so_far[-1])["end_index"]).equal(nb::int_(start))) {
        // The layer above already belongs to the previous replacement, so that one is extended
        // instead of making two that overlap. A previous range of 1 to 4 and a block of 4 to 6
        // give 1 to 6. The pop changes the caller's list, so the caller must append the result or
        // the earlier replacement is lost.
        nb::object previous = so_far.attr("pop")();
        nb::object extended = previous["new_layer"];
        new_layer = soil_layer(extended.attr("soil"), extended.attr("top_of_layer"), last.attr("bottom_of_layer"),
                               extended.attr("properties"));
        start_index = previous["start_index"];
    } else {
        // `start` is above zero here, so a layer above exists; it is stretched down over the block
        // and is itself replaced.
        nb::object above = layers[start - 1];
        new_layer = soil_layer(above.attr("soil"), above.attr("top_of_layer"), last.attr("bottom_of_layer"),
                               above.attr("properties"));
        start -= 1;
    }
    nb::dict replacement;
    // The indices form a half-open range over `layers` as passed in. Applying several replacements
    // from the bottom up keeps the remaining indices valid.
    replacement["start_index"] = start_index.is_valid() ? start_index : nb::int_(start);
    replacement["end_index"] = end;
    replacement["new_layer"] = new_layer;
    return replacement;
}

// --- Soil properties from a table

nb::object soil_layout_update_soil_properties(const Args& a) {
    nb::handle df = a["df"];
    // One table look-up per soil name: the first matching row decides for every layer of that name.
    std::unordered_map<std::string, nb::object> rows;
    auto row_of = [&](nb::handle name) -> nb::object {
        // The comparison gives a row mask for `loc`. The name column is dropped from the chosen
        // row, so it does not end up among the properties.
        nb::object selected = df.attr("loc")[nb::object(df["name"]).attr("__eq__")(name)];
        if (truthy(selected.attr("empty"))) return nb::none();
        return nb::object(selected.attr("iloc")[0]).attr("drop")("name").attr("to_dict")();
    };
    for (nb::handle layer : a["self"].attr("layers")) {
        nb::object name = layer.attr("soil").attr("name");
        nb::object properties;
        // Only an exact str is cached by its text; another type may have its own equality, so it
        // is looked up for each layer.
        if (is_exactly<nb::str>(name)) {
            std::string key = to_utf8(name);
            auto found = rows.find(key);
            // A None result is stored too, so a name absent from the table is searched for once.
            if (found == rows.end()) found = rows.emplace(std::move(key), row_of(name)).first;
            properties = found->second;
        } else {
            properties = row_of(name);
        }
        // A soil without a row keeps the properties it has.
        if (properties.is_none()) continue;
        // Each layer is handed its own copy, because layers of one name draw on the same cached
        // dictionary.
        layer.attr("update_soil_properties")(properties.attr("copy")());
    }
    return nb::none();
}

// --- Bar plot

nb::object soil_layout_get_visualization(const Args& a) {
    nb::handle self = a["self"], axes = a["axes"];
    nb::object layers = self.attr("layers");
    nb::float_ thousand(1e3);
    // The last layer is taken as the lowest and the first as the highest, so the layers must be
    // sorted from the top down, with at least one present.
    nb::object low = nb::object(nb::object(layers[-1]).attr("bottom_of_layer")) / thousand;
    nb::object high = nb::object(nb::object(layers[0]).attr("top_of_layer")) / thousand + nb::float_(0.25);
    nb::object bar = axes.attr("bar");
    for (nb::handle layer : layers) {
        nb::object soil = layer.attr("soil");
        // Centred on 0.5 with width 1, a bar fills the x range 0 to 1. A layer with bottom -3000
        // and thickness 2000 is drawn from -3 up to -1.
        bar(0.5, layer.attr("thickness") / thousand, "width"_a = 1,
            "bottom"_a = layer.attr("bottom_of_layer") / thousand, "color"_a = soil.attr("color").attr("hex"),
            "label"_a = soil.attr("name"), "edgecolor"_a = "none");
    }
    axes.attr("set_xticklabels")(nb::list());
    axes.attr("set_xlim")(0, 1);
    nb::list ends;
    ends.append(0);
    ends.append(1);
    axes.attr("set_xticks")(ends);
    axes.attr("set_xlabel")("Soil Layout");
    // The upper limit includes the 0.25 of headroom added above the top layer, and the ticks are
    // made for the same limits.
    axes.attr("set_ylim")(low, high);
    axes.attr("set_yticks")(level_ticks(a, low, high));
    axes.attr("yaxis").attr("tick_right")();
    return nb::none();
}

}  // namespace tessam::geo
