// What changes a one-dimensional layout: merging adjacent layers of one soil,
// moving bottoms onto the next top, folding thin layers into their
// neighbours, soil properties from a table, and the bar plot. The rules that
// need no Python live in layers_core.cpp; this file carries the layout's
// objects to and from them.
#include "geo/geo.hpp"
#include "geo/layers_core.hpp"

#include <string>
#include <unordered_map>
#include <vector>

namespace tessam::geo {

namespace {

using namespace nb::literals;

// Gives soils ids that are equal exactly when the soils are. Soils that keep
// the module's equality (by name) and have a text or None as name are told
// apart by their name in C++; any other soil is compared by the interpreter.
class SoilIds {
public:
    explicit SoilIds(const Args& a) : equality_(a.global("Soil").attr("__eq__")) {}

    // Returns a number that stands for the soil, counted from 0 in order of first appearance. Ids
    // from two SoilIds objects are not comparable. A known name costs one hash look-up; the other
    // route compares with the known soils until one is equal.
    int id(nb::handle soil) {
        // A subclass that does not override __eq__ yields the same function object and may use the
        // name route; an override yields another one.
        const bool own_equality = soil.type().attr("__eq__").is(equality_);
        if (own_equality) {
            nb::object name = soil.attr("name");
            if (name.is_none()) {
                if (none_id_ < 0) none_id_ = search_or_add(soil);
                return none_id_;
            }
            if (nb::isinstance<nb::str>(name)) {
                std::string key = nb::cast<std::string>(name);
                if (auto found = by_name_.find(key); found != by_name_.end()) return found->second;
                const int made = search_or_add(soil);
                by_name_.emplace(std::move(key), made);
                return made;
            }
        }
        // Set before the search, so that this soil is already compared with the earlier ones, and
        // left set, since a later soil with a new name may equal this one.
        compared_ = true;
        return search_or_add(soil);
    }

private:
    // A new soil is compared with the soils met so far only when one of them
    // needed the interpreter's comparison.
    int search_or_add(nb::handle soil) {
        if (compared_)
            for (std::size_t i = 0; i < soils_.size(); ++i)
                if (soil.equal(soils_[i])) return static_cast<int>(i);
        // The id is the index in soils_, so a soil is appended exactly when it gets a new id. The
        // list owns a reference to it.
        soils_.push_back(nb::borrow(soil));
        return static_cast<int>(soils_.size()) - 1;
    }

    nb::object equality_;
    std::unordered_map<std::string, int> by_name_;
    int none_id_ = -1;
    bool compared_ = false;
    std::vector<nb::object> soils_;
};

// objects and layers run in parallel: index i means the same layer in both, which lets a plan made
// on the plain records be carried out on the Python objects.
struct Layout {
    nb::object list;                   // the layout's own list object
    std::vector<nb::object> objects;   // its layers
    std::vector<layers::Layer> layers; // their levels and soil ids
};

// Without with_soils every record keeps soil id 0, so such a layout must not be used for comparing
// soils.
Layout read_layout(const Args& a, nb::handle self, bool with_soils) {
    Layout layout;
    layout.list = self.attr("layers");
    SoilIds ids(a);
    for (nb::handle layer : layout.list) {
        layout.objects.push_back(nb::borrow(layer));
        layers::Layer record{real_number(layer.attr("top_of_layer")), real_number(layer.attr("bottom_of_layer")), 0};
        if (with_soils) record.soil = ids.id(layer.attr("soil"));
        layout.layers.push_back(record);
    }
    return layout;
}

// `layers[:] = kept`: the list object stays the layout's (and the caller's) list.
void replace_content(nb::handle list, const std::vector<nb::object>& kept) {
    nb::list content;
    for (const nb::object& layer : kept) content.append(layer);
    list[nb::slice(nb::none(), nb::none(), nb::none())] = content;
}

// --- Merging

struct Entry {
    nb::object name;
    // Starts as the upper layer's value and then holds the running mean of the layers merged so
    // far.
    nb::object value;
    bool changed = false;
};

// One layer with the layers below it that merge into it.
struct Group {
    std::size_t upper = 0;
    std::size_t bottom_from = 0;  // the layer whose bottom the group reaches down to
    double bottom = 0;
    bool absorbed = false;
    nb::object properties;
    // Entries are read on the first merge, so a layer that absorbs nothing never has its
    // properties walked.
    bool loaded = false;
    std::vector<Entry> entries;
};

[[noreturn]] void refuse_names(nb::handle upper, nb::handle lower) {
    raise_error(PyExc_AttributeError,
                message("Cannot merge layers: layers do not share all properties. First layer properties: \n{!r}, \n"
                        " second layer properties: \n{!r}",
                        new_list(upper.attr("keys")()), new_list(lower.attr("keys")())));
}

void check_same_names(nb::handle upper, nb::handle lower) {
    if (nb::isinstance<nb::dict>(upper) && nb::isinstance<nb::dict>(lower)) {
        // Equal counts plus every upper name found in lower prove the two sets of names equal;
        // their order does not matter.
        bool same = nb::len(upper) == nb::len(lower);
        for (nb::handle name : upper) {
            if (!same) break;
            same = contains(lower, name);
        }
        if (!same) refuse_names(upper, lower);
        return;
    }
    // Not both mappings of the usual kind: the interpreter's sets decide (and fail for None).
    if (!nb::set(upper.attr("keys")()).equal(nb::set(lower.attr("keys")()))) refuse_names(upper, lower);
}

// Exact types only: a subclass of float or int may define its own arithmetic, so weighted leaves
// it to the interpreter.
bool plain_number(nb::handle value) {
    return is_exactly<nb::float_>(value) || is_exactly<nb::int_>(value) || is_exactly<nb::bool_>(value);
}

// The thickness-weighted mean of the upper and the lower value.
nb::object weighted(nb::handle upper, nb::handle lower, double upper_thickness, double lower_thickness) {
    // Both routes compute the same mean: 1 thick at 18 over 3 thick at 20 gives (18 + 60) / 4 =
    // 19.5. Plain integers come out as a float.
    if (plain_number(upper) && plain_number(lower)) {
        const double total = upper_thickness + lower_thickness;
        const double sum = upper_thickness * real_number(upper) + lower_thickness * real_number(lower);
        if (total == 0) raise_error(PyExc_ZeroDivisionError, "float division by zero");
        return nb::float_(sum / total);
    }
    nb::float_ tu(upper_thickness), tl(lower_thickness);
    return (tu * upper + tl * lower) / nb::float_(upper_thickness + lower_thickness);
}

// Folds lower into the group's entries and touches no layer. upper_thickness must cover everything
// merged so far, for then the running mean equals the overall one: thicknesses 1, 1, 2 with values
// 10, 20, 30 give 15 and then (2 * 15 + 2 * 30) / 4 = 22.5, the same as 90 / 4.
void merge_properties(Group& group, nb::handle lower, double upper_thickness, double lower_thickness) {
    if (!group.loaded) {
        for (nb::handle item : group.properties.attr("items")()) {
            auto [name, value] = unpack_pair(item);
            group.entries.push_back({name, value});
        }
        group.loaded = true;
    }
    check_same_names(group.properties, lower);
    for (Entry& entry : group.entries) {
        nb::object other = lower[entry.name];
        nb::handle value = entry.value;
        // bool is tested ahead of int because it is a subclass of it in Python; otherwise True and
        // False would be averaged instead of compared.
        if (nb::isinstance<nb::bool_>(value) || nb::isinstance<nb::str>(value)) {
            if (!value.equal(other))
                raise_error(PyExc_ValueError,
                            message("Cannot merge layers: values for property '{}' do not match ('{}' != '{}').",
                                    entry.name, value, other));
        } else if (nb::isinstance<nb::int_>(value) || nb::isinstance<nb::float_>(value)) {
            entry.value = weighted(value, other, upper_thickness, lower_thickness);
            entry.changed = true;
        } else {
            raise_error(PyExc_NotImplementedError,
                        message("Cannot merge layers: values of property '{}' are of type '{}', which is not supported.",
                                entry.name, value.type()));
        }
    }
}

// Decides every merge first and changes the layout only when all succeeded,
// so that a refused merge leaves every layer as it was.
void merge_adjacent(const Args& a, nb::handle self) {
    Layout layout = read_layout(a, self, true);
    const std::size_t count = layout.layers.size();
    if (count < 2) return;

    std::vector<Group> groups;
    auto start = [&](std::size_t i) {
        Group group;
        group.upper = group.bottom_from = i;
        group.bottom = layout.layers[i].bottom;
        group.properties = layout.objects[i].attr("properties");
        groups.push_back(std::move(group));
    };
    start(0);
    for (std::size_t j = 1; j < count; ++j) {
        // start appends to groups and may move its elements, so this reference is dead after
        // start(j); the continue keeps it from being used.
        Group& group = groups.back();
        if (layout.layers[group.upper].soil != layout.layers[j].soil) {
            start(j);
            continue;
        }
        // None as the upper layer's properties means there is nothing to average: the lower
        // layer's properties are not read and the merged layer keeps None.
        if (!group.properties.is_none()) {
            // Measured to the bottom reached so far, so this has to come before group.bottom moves
            // down to layer j.
            const double upper_thickness = std::fabs(layout.layers[group.upper].top - group.bottom);
            merge_properties(group, layout.objects[j].attr("properties"), upper_thickness,
                             layers::thickness(layout.layers[j]));
        }
        group.bottom = layout.layers[j].bottom;
        group.bottom_from = j;
        group.absorbed = true;
    }
    if (groups.size() == count) return;

    std::vector<nb::object> kept;
    // From here on the layout changes. The upper layer's own object survives with new values,
    // while the absorbed ones just drop out of the list.
    for (Group& group : groups) {
        nb::handle upper = layout.objects[group.upper];
        if (group.absorbed) {
            for (Entry& entry : group.entries)
                if (entry.changed) group.properties[entry.name] = entry.value;
            nb::setattr(upper, "bottom_of_layer", layout.objects[group.bottom_from].attr("bottom_of_layer"));
        }
        kept.push_back(nb::borrow(upper));
    }
    replace_content(layout.list, kept);
}

void update_bottom_depth(const Args& a, nb::handle self) {
    Layout layout = read_layout(a, self, false);
    const double rtol = real_number(a.global("ISCLOSE_RTOL")), atol = real_number(a.global("ISCLOSE_ATOL"));
    // The plan must not name the last layer, because each planned index i takes its bottom from
    // the top of layer i + 1.
    for (std::size_t i : layers::plan_bottom_depths(layout.layers, rtol, atol))
        nb::setattr(layout.objects[i], "bottom_of_layer", layout.objects[i + 1].attr("top_of_layer"));
}

}  // namespace

nb::object soil_layout_merge_adjacent_same_soil_layers(const Args& a) {
    merge_adjacent(a, a["self"]);
    return nb::none();
}

nb::object soil_layout_update_bottom_depth(const Args& a) {
    update_bottom_depth(a, a["self"]);
    return nb::none();
}

nb::object soil_layout_update_layers(const Args& a) {
    nb::handle self = a["self"];
    // Merging goes first, so that bottoms are matched only between layers that remain. Both steps
    // are called as attributes of self, which lets a subclass replace either.
    self.attr("_merge_adjacent_same_soil_layers")();
    self.attr("_update_bottom_depth")();
    return nb::none();
}

nb::object soil_layout_filter_layers_on_thickness(const Args& a) {
    nb::handle self = a["self"], minimum = a["min_layer_thickness"];
    if (minimum.is_none())
        raise_error(PyExc_TypeError, "'min_layer_thickness' must be a real number, not NoneType");
    const double min_thickness = real_number(minimum);

    Layout layout = read_layout(a, self, true);
    // The loop below relies on replacements in ascending order that do not overlap, each covering
    // the half-open range from start to end.
    const std::vector<layers::Replacement> plan = layers::plan_thin_layer_filter(layout.layers, min_thickness);
    if (!plan.empty()) {
        nb::object soil_layer = a.global("SoilLayer");
        std::vector<nb::object> kept;
        std::size_t next = 0;
        // With five layers and one replacement for start 1 and end 3, layer 0 is kept, the new
        // layer takes the place of 1 and 2, and 3 and 4 follow from the loop after this one: four
        // layers in all.
        for (const layers::Replacement& r : plan) {
            for (; next < r.start; ++next) kept.push_back(layout.objects[next]);
            kept.push_back(soil_layer(layout.objects[r.soil_from].attr("soil"),
                                      layout.objects[r.top_from].attr("top_of_layer"),
                                      layout.objects[r.bottom_from].attr("bottom_of_layer"),
                                      layout.objects[r.properties_from].attr("properties")));
            next = r.end;
        }
        for (; next < layout.objects.size(); ++next) kept.push_back(layout.objects[next]);
        replace_content(layout.list, kept);
    }
    // This runs even when nothing was replaced. Only True itself switches it on; 1 does not.
    if (is_true(a["merge_adjacent_same_soil_layers"])) self.attr("_merge_adjacent_same_soil_layers")();
    return nb::borrow(self);
}

// The per-block decision, for callers that walk a layout themselves; it follows
// the rules of the filter above on the layer objects.
nb::object get_replacement_dict_from_soil_layer_block(const Args& a) {
    nb::handle block = a["block"], layers = a["layers"], so_far = a["replacements_so_far"];
    const double min_thickness = real_number(a["min_layer_thickness"]);
    nb::object first = block[0], last = block[-1];
    // Finds a layer by identity, so an equal layer elsewhere in the layout is not mistaken for it.
    auto position = [&](nb::handle layer) {
        Py_ssize_t i = 0;
        for (nb::handle candidate : layers) {
            if (candidate.is(layer)) return i;
            ++i;
        }
        raise_error(PyExc_ValueError, message("{!r} is not in list", layer));
    };
    Py_ssize_t start = position(first), end = position(last) + 1;
    nb::object soil_layer = a.global("SoilLayer");
    nb::object new_layer;
    const double span = std::fabs(real_number(first.attr("top_of_layer")) - real_number(last.attr("bottom_of_layer")));
    // A block thick enough as a whole becomes one layer of its own; a thinner one is joined to a
    // neighbour in the branches below.
    if (span >= min_thickness) {
        // The dominant soil: the greatest total thickness, the upper soil on a tie.
        nb::list soils, totals;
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
        // Totals decide, not single layers: clay 0.2, sand 0.3, clay 0.2 makes clay dominant with
        // 0.4.
        for (Py_ssize_t i = 1; i < static_cast<Py_ssize_t>(nb::len(totals)); ++i)
            if (real_number(totals[i]) > real_number(totals[dominant])) dominant = i;
        nb::object soil = soils[dominant];
        nb::object properties = nb::none(), thickest = nb::none();
        for (nb::handle layer : block) {
            if (!nb::object(layer.attr("soil")).equal(soil)) continue;
            // Properties come from the thickest layer of the dominant soil, the upper one on a
            // tie.
            if (thickest.is_none() || real_number(layer.attr("thickness")) > real_number(thickest.attr("thickness"))) {
                thickest = nb::borrow(layer);
                properties = layer.attr("properties");
            }
        }
        new_layer = soil_layer(soil, first.attr("top_of_layer"), last.attr("bottom_of_layer"), properties);
    } else if (start == 0) {
        // At the top of the layout there is no layer above, so the block joins the layer below;
        // that layer is used up as well, and end moves past it.
        nb::object below = layers[end];
        new_layer = soil_layer(below.attr("soil"), first.attr("top_of_layer"), below.attr("bottom_of_layer"),
                               below.attr("properties"));
        end += 1;
    } else if (nb::len(so_far) > 0 && nb::object(nb::object(so_far[-1])["end_index"]).equal(nb::int_(start))) {
        // The layer above already belongs to the previous replacement, so that one is taken off
        // the caller's list and extended. If it covered 0 to 3 and this block 3 to 5, the result
        // covers 0 to 5; the caller has to store it in place of the popped one.
        nb::object previous = so_far.attr("pop")();
        nb::object extended = previous["new_layer"];
        new_layer = soil_layer(extended.attr("soil"), extended.attr("top_of_layer"), last.attr("bottom_of_layer"),
                               extended.attr("properties"));
        start = nb::cast<Py_ssize_t>(previous["start_index"]);
    } else {
        nb::object above = layers[start - 1];
        new_layer = soil_layer(above.attr("soil"), above.attr("top_of_layer"), last.attr("bottom_of_layer"),
                               above.attr("properties"));
        start -= 1;
    }
    nb::dict replacement;
    replacement["start_index"] = start;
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
        // __eq__ is called by name because the mask must be made element by element; nanobind's
        // equal would reduce it to one bool.
        nb::object selected = df.attr("loc")[nb::object(df["name"]).attr("__eq__")(name)];
        if (nb::cast<bool>(selected.attr("empty"))) return nb::none();
        return nb::object(selected.attr("iloc")[0]).attr("drop")("name").attr("to_dict")();
    };
    for (nb::handle layer : a["self"].attr("layers")) {
        nb::object name = layer.attr("soil").attr("name");
        nb::object properties;
        // None is stored as a result too, so a name missing from the table is searched once. Names
        // that are not exactly str are looked up anew for each layer.
        if (is_exactly<nb::str>(name)) {
            std::string key = nb::cast<std::string>(name);
            auto found = rows.find(key);
            if (found == rows.end()) found = rows.emplace(std::move(key), row_of(name)).first;
            properties = found->second;
        } else {
            properties = row_of(name);
        }
        if (properties.is_none()) continue;
        // Layers of one name share the cached dict, so each is handed a shallow copy of its own.
        layer.attr("update_soil_properties")(properties.attr("copy")());
    }
    return nb::none();
}

// --- Bar plot

nb::object soil_layout_get_visualization(const Args& a) {
    nb::handle self = a["self"], axes = a["axes"];
    nb::object layers = self.attr("layers");
    nb::float_ thousand(1e3);
    // Layers run from top to bottom, so the last gives the lower limit and the first the upper
    // one, with 0.25 of headroom after the division by 1000.
    nb::object low = nb::object(nb::object(layers[-1]).attr("bottom_of_layer")) / thousand;
    nb::object high = nb::object(nb::object(layers[0]).attr("top_of_layer")) / thousand + nb::float_(0.25);
    nb::object bar = axes.attr("bar");
    for (nb::handle layer : layers) {
        nb::object soil = layer.attr("soil");
        // A bar centred on 0.5 with width 1 fills the x range 0 to 1 set below. Each bar stands at
        // its own bottom level, so gaps between layers stay visible.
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
    axes.attr("set_ylim")(low, high);
    axes.attr("set_yticks")(level_ticks(a, low, high));
    axes.attr("yaxis").attr("tick_right")();
    return nb::none();
}

}  // namespace tessam::geo
