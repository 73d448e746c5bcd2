// One-dimensional soil layouts, the decision of what replaces one run of thin
// layers, and positional soil layouts. The rules that need no Python live in
// layers_core.cpp, the reading and merging of many layers in layers_fast_path.cpp.
#include "tessam/geo/geo.hpp"
#include "tessam/geo/layers_fast_path.hpp"
#include "tessam/geo/layers_core.hpp"

#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace tessam::geo {

namespace {

using namespace nb::literals;

// The module function _get_replacement_dict_from_soil_layer_block, which the
// thin-layer filter recognises as the module's own.
nb::object get_replacement_dict_from_soil_layer_block(const Args& a);

// SoilLayout.filter_unique_soils, which the block's decision calls when an app
// replaced it.
nb::object soil_layout_filter_unique_soils(const Args& a);

// Whether `SoilLayout.filter_unique_soils`, as the module's SoilLayout has it
// now, is the module's own.
bool own_unique_soils(const Args& a) {
    return runs_body(a.global("SoilLayout").attr("filter_unique_soils"_name), soil_layout_filter_unique_soils);
}

// --- SoilLayout

nb::list layers_from_dicts(const Args& a, nb::handle dicts) {
    nb::object from_dict = a.global("SoilLayer").attr("from_dict"_name);
    nb::list layers;
    for (nb::handle d : dicts) layers.append(from_dict(d));
    return layers;
}

nb::object soil_layout_update_soil_properties(const Args& a) {
    nb::handle df = a["df"];
    // One table lookup per soil name: the first matching row decides for every
    // layer of that name.
    std::unordered_map<std::string, nb::object> rows;
    auto row_of = [&](nb::handle name) -> nb::object {
        nb::object selected = df.attr("loc"_name)[nb::object(df["name"_name]).attr("__eq__"_name)(name)];
        if (truthy(selected.attr("empty"_name))) return nb::none();
        return nb::object(selected.attr("iloc"_name)[0]).attr("drop"_name)("name").attr("to_dict"_name)();
    };
    for (nb::handle layer : get_own(a["self"], "layers"_name)) {
        nb::object name = get_own(get_own(layer, "soil"_name), "name"_name);
        nb::object properties;
        if (is_exactly<nb::str>(name)) {
            std::string key = to_utf8(name);
            auto found = rows.find(key);
            if (found == rows.end()) found = rows.emplace(std::move(key), row_of(name)).first;
            properties = found->second;
        } else {
            properties = row_of(name);
        }
        if (properties.is_none()) continue;
        Method update(layer, "update_soil_properties"_name);
        update(properties.attr("copy"_name)());
    }
    return nb::none();
}

nb::object soil_layout_get_visualization(const Args& a) {
    nb::handle self = a["self"], axes = a["axes"];
    nb::object layers = get_own(self, "layers"_name);
    nb::float_ thousand(1e3);
    nb::object low = get_own(nb::object(layers[-1]), "bottom_of_layer"_name) / thousand;
    nb::object high = get_own(nb::object(layers[0]), "top_of_layer"_name) / thousand + nb::float_(0.25);
    nb::object bar = axes.attr("bar"_name);
    for (nb::handle layer : layers) {
        nb::object soil = get_own(layer, "soil"_name);
        nb::object height = get_own(layer, "thickness"_name) / thousand;
        nb::object bottom = get_own(layer, "bottom_of_layer"_name) / thousand;
        nb::object color = get_own(get_own(soil, "color"_name), "hex"_name);
        nb::object label = get_own(soil, "name"_name);
        bar(0.5, height, "width"_a = 1, "bottom"_a = bottom, "color"_a = color, "label"_a = label,
            "edgecolor"_a = "none");
    }
    axes.attr("set_xticklabels"_name)(nb::list());
    axes.attr("set_xlim"_name)(0, 1);
    nb::list ends;
    ends.append(0);
    ends.append(1);
    axes.attr("set_xticks"_name)(ends);
    axes.attr("set_xlabel"_name)("Soil Layout");
    axes.attr("set_ylim"_name)(low, high);
    Method set_yticks(axes, "set_yticks"_name);
    set_yticks(level_ticks(a, low, high));
    axes.attr("yaxis"_name).attr("tick_right"_name)();
    return nb::none();
}

// The layer that replaces one block, made as the filter makes it.
nb::object new_soil_layer(const Args& a, nb::handle soil, nb::handle top, nb::handle bottom, nb::handle properties) {
    return a.global("SoilLayer")(soil, top, bottom, properties);
}

// Every block decided here, by the rules the module function follows, without
// a dictionary per block.
void filter_directly(const Args& a, const fast::Layout& layout, double min_thickness) {
    const std::vector<layers::Replacement> plan = layers::plan_thin_layer_filter(layout.layers, min_thickness);
    if (plan.empty()) return;
    using fast::Field;
    std::vector<nb::object> kept;
    std::size_t next = 0;
    for (const layers::Replacement& r : plan) {
        for (; next < r.start; ++next) kept.push_back(nb::borrow(layout.objects[next]));
        nb::object soil = fast::layer_field(layout, r.soil_from, Field::soil);
        nb::object top = fast::layer_field(layout, r.top_from, Field::top);
        nb::object bottom = fast::layer_field(layout, r.bottom_from, Field::bottom);
        nb::object properties = fast::layer_field(layout, r.properties_from, Field::properties);
        kept.push_back(new_soil_layer(a, soil, top, bottom, properties));
        next = r.end;
    }
    for (; next < layout.objects.size(); ++next) kept.push_back(nb::borrow(layout.objects[next]));
    fast::replace_content(layout, kept);
}

// The walk as written, where an app's code takes part (the module function, a
// soil's equality, a layer's thickness or levels): each block's span and each
// layer's thickness read as the walk comes to them, each block handed to
// `decide` when it closes. Its dictionaries are applied from the bottom up;
// None, for a block with nothing to fold into, is none.
void filter_as_written(const Args& a, nb::handle decide, nb::handle layers, double min_thickness) {
    nb::list replacements;
    nb::list block;
    const nb::float_ minimum(min_thickness);
    auto close = [&] {
        nb::object replacement = decide(block, layers, minimum, replacements);
        if (!replacement.is_none()) replacements.append(replacement);
        block = nb::list();
    };
    for (nb::handle layer : nb::iter(layers)) {
        if (nb::len(block) > 0) {
            nb::object top = get_own(block[0], "top_of_layer"_name);
            nb::object bottom = get_own(block[block.size() - 1], "bottom_of_layer"_name);
            if (a.global("abs")(top - bottom) >= minimum) close();
        }
        if (get_own(layer, "thickness"_name) < minimum)
            block.append(layer);
        else if (nb::len(block) > 0)
            close();
    }
    if (nb::len(block) > 0) close();
    for (std::size_t i = nb::len(replacements); i-- > 0;) {
        nb::object replacement = replacements[i];
        nb::object start = replacement["start_index"_name];
        layers.attr("__delitem__"_name)(nb::slice(start, replacement["end_index"_name], nb::none()));
        layers.attr("insert"_name)(start, replacement["new_layer"_name]);
    }
}

nb::object soil_layout_filter_layers_on_thickness(const Args& a) {
    nb::handle self = a["self"], minimum = a["min_layer_thickness"];
    if (minimum.is_none())
        raise_error(PyExc_TypeError, "'min_layer_thickness' must be a real number, not NoneType");
    const double min_thickness = real_number(minimum);
    nb::object decide = a.global("_get_replacement_dict_from_soil_layer_block");
    // The blocks are decided here only while nothing of the decision is an app's: the module function, the
    // distinct soils, the layers' levels and thickness and the soils' equality. Otherwise the walk goes as
    // written, each block to the function.
    if (runs_body(decide, get_replacement_dict_from_soil_layer_block) && own_unique_soils(a)) {
        const fast::Layout layout = fast::read_layout(self, a.global("Soil"), fast::Soils::named);
        if (!layout.as_written && !layout.thickness_replaced && !layout.unnamed_soils)
            filter_directly(a, layout, min_thickness);
        else
            filter_as_written(a, decide, layout.list, min_thickness);
    } else {
        filter_as_written(a, decide, get_own(self, "layers"_name), min_thickness);
    }
    if (is_true(a["merge_adjacent_same_soil_layers"])) self.attr("_merge_adjacent_same_soil_layers"_name)();
    return nb::borrow(self);
}

// The boundary step. Where a layer's levels are an app's, as written: each
// level read as the step comes to it and compared by `math.isclose`.
nb::object soil_layout_update_bottom_depth(const Args& a) {
    fast::Layout layout = fast::read_layout(a["self"], a.global("Soil"), fast::Soils::ignored);
    if (!layout.as_written) {
        if (layout.layers.size() < 2) return nb::none();  // no boundary: nothing is compared
        const double rtol = real_number(a.global("ISCLOSE_RTOL")), atol = real_number(a.global("ISCLOSE_ATOL"));
        fast::set_bottoms(layout, layers::plan_bottom_depths(layout.layers, rtol, atol));
        return nb::none();
    }
    nb::handle layers = layout.list;
    const std::size_t count = nb::len(layers);
    for (std::size_t i = 0; i + 1 < count; ++i) {
        nb::object isclose = a.global("math").attr("isclose"_name);
        nb::object bottom = get_own(nb::object(layers[nb::int_(i)]), "bottom_of_layer"_name);
        nb::object top = get_own(nb::object(layers[nb::int_(i + 1)]), "top_of_layer"_name);
        nb::object rtol = a.global("ISCLOSE_RTOL"), atol = a.global("ISCLOSE_ATOL");
        if (truthy(call_with(isclose, {bottom, top}, {{"rel_tol"_name, rtol}, {"abs_tol"_name, atol}}))) continue;
        nb::object next_top = get_own(nb::object(layers[nb::int_(i + 1)]), "top_of_layer"_name);
        nb::setattr(layers[nb::int_(i)], "bottom_of_layer"_name, next_top);
    }
    return nb::none();
}

void declare_soil_layout(ModuleBody& body) {
    ClassStatement cls(body, "SoilLayout");
    cls.method("__init__", "(self, soil_layers: List[SoilLayer])",
               "soil_layers: the layers, from the uppermost down; the list itself is kept.",
               [](const Args& a) { set_own(a["self"], "layers"_name, a["soil_layers"]); });
    cls.class_method("from_dict", "(cls, soil_layout_dict: Union[Dict[str, List], Munch]) -> 'SoilLayout'",
                     "The layout of a dictionary as serialize writes it.",
                     [](const Args& a) {
                         return a["cls"](layers_from_dicts(a, nb::object(a["soil_layout_dict"]["layers"_name])));
                     });
    cls.method("__repr__", "(self) -> str", [](const Args& a) {
        nb::list texts;
        for (nb::handle layer : get_own(a["self"], "layers"_name)) texts.append(nb::repr(layer));
        return message("SoilLayout(layers=[{}])", texts);
    });
    cls.method("update_soil_properties", "(self, df: pd.DataFrame) -> None",
               "Replaces the properties of every layer's soil by the first row of df whose \"name\" is the\n"
               "soil's name; the other columns become the properties.",
               soil_layout_update_soil_properties);
    cls.method("serialize", "(self) -> dict", [](const Args& a) {
        nb::list layers;
        for (nb::handle layer : get_own(a["self"], "layers"_name)) layers.append(layer.attr("serialize"_name)());
        nb::dict d;
        d["layers"_name] = layers;
        return d;
    });
    cls.method("get_visualization", "(self, axes: plt.Axes) -> None",
               "Draws the layout as coloured bars on clean, empty axes; the layers must be sorted from\n"
               "the top down. Levels are drawn in metres.",
               soil_layout_get_visualization);
    // Declared to give an object: a returned accessor would outlive what it
    // reads from.
    cls.property("top", {.get = [](const Args& a) -> nb::object {
                             return get_own(nb::object(get_own(a["self"], "layers"_name)[0]), "top_of_layer"_name);
                         },
                         .get_signature = "(self) -> float"});
    cls.property("bottom", {.get = [](const Args& a) -> nb::object {
                                nb::object last = get_own(a["self"], "layers"_name)[-1];
                                return get_own(last, "bottom_of_layer"_name);
                            },
                            .get_signature = "(self) -> float"});
    cls.property("number_of_layers", {.get = [](const Args& a) {
                                          return nb::int_(nb::len(get_own(a["self"], "layers"_name)));
                                      },
                                      .get_signature = "(self) -> int"});
    cls.method("update_layers", "(self) -> None",
               "Merges adjacent layers of one soil, averaging numeric properties by thickness, then moves\n"
               "the bottom of every layer onto the top of the layer below it.",
               [](const Args& a) {
                   nb::handle self = a["self"];
                   self.attr("_merge_adjacent_same_soil_layers"_name)();
                   self.attr("_update_bottom_depth"_name)();
               });
    cls.method("_update_bottom_depth", "(self) -> None", soil_layout_update_bottom_depth);
    cls.method("_merge_adjacent_same_soil_layers", "(self) -> None",
               [](const Args& a) { fast::merge_adjacent(a["self"], a.global("Soil")); });
    cls.method("append", "(self, layer: SoilLayer) -> None", "Adds the layer as the new lowest layer.",
               [](const Args& a) {
                   nb::handle layer = a["layer"];
                   if (!nb::isinstance(layer, a.global("SoilLayer")))
                       raise_error(a.global("GEFParsingError"),
                                   message("SoilClassification.append: Appended object should be an instance of "
                                           "SoilLayer but is {}",
                                           layer.type().attr("__name__"_name)));
                   get_own(a["self"], "layers"_name).attr("append"_name)(layer);
               });
    cls.method("filter_layers_on_thickness",
               "(self, min_layer_thickness: (float), merge_adjacent_same_soil_layers: bool = False) "
               "-> 'SoilLayout'",
               "Folds every run of layers thinner than min_layer_thickness into the layout:\n\n"
               "situation A: a run thinner than the minimum is absorbed by a neighbouring layer;\n"
               "situation B: a run at least as thick as the minimum becomes one layer of its dominant\n"
               "soil, the soil with the greatest total thickness in the run.\n\n"
               "merge_adjacent_same_soil_layers: True merges adjacent layers of one soil afterwards.\n\n"
               "Note: this method alters the instance; it returns the layout itself.",
               soil_layout_filter_layers_on_thickness);
    cls.method("filter_unique_soils", "(self) -> List[Soil]", "The distinct soils of the layout, from the top down.",
               soil_layout_filter_unique_soils);
    cls.finish();
}

nb::object soil_layout_filter_unique_soils(const Args& a) {
    nb::list soils;
    for (nb::handle layer : get_own(a["self"], "layers"_name)) {
        nb::object soil = get_own(layer, "soil"_name);
        if (!contains(soils, soil)) soils.append(soil);
    }
    return soils;
}

// --- _get_replacement_dict_from_soil_layer_block

// The position of this very layer object in `layers` (first occurrence). A
// layer not there is looked up by the sequence, which refuses it.
std::size_t position_of(nb::handle layers, nb::handle layer) {
    std::size_t i = 0;
    for (nb::handle candidate : layers) {
        if (candidate.is(layer)) return i;
        ++i;
    }
    return static_cast<std::size_t>(to_long_long(layers.attr("index"_name)(layer)));
}

// The soil and the properties of the layer that replaces a block at least as
// thick as the minimum, decided as written where an app's code takes part:
// the block's distinct soils (`soils`, or found by `in` over those met so far);
// a total per distinct soil's name, to which each layer adds its thickness (a
// name no distinct soil has is a KeyError); the first greatest total; the
// first distinct soil of that name; the properties of the thickest layer
// whose `layer.soil == dominant`, the upper on a tie, or None where no
// layer's soil equals it.
std::pair<nb::object, nb::object> dominant_as_written(const fast::Layout& records, nb::object soils) {
    using fast::Field;
    const std::size_t count = records.layers.size();
    if (!soils) {
        nb::list found;
        for (std::size_t i = 0; i < count; ++i) {
            nb::object soil = fast::layer_field(records, i, Field::soil);
            if (!contains(found, soil)) found.append(soil);
        }
        soils = found;
    }
    nb::dict positions;  // name -> its place in `names` and `totals`
    std::vector<nb::object> names;
    for (nb::handle soil : soils) {
        nb::object name = get_own(soil, "name"_name);
        if (contains(positions, name)) continue;
        positions[name] = nb::int_(names.size());
        names.push_back(std::move(name));
    }
    std::vector<double> totals(names.size(), 0.0);
    for (std::size_t i = 0; i < count; ++i) {
        nb::object name = get_own(fast::layer_field(records, i, Field::soil), "name"_name);
        totals[nb::cast<std::size_t>(nb::object(positions[name]))] += layers::thickness(records.layers[i]);
    }
    std::size_t greatest = 0;
    for (std::size_t i = 1; i < totals.size(); ++i)
        if (totals[i] > totals[greatest]) greatest = i;
    nb::object dominant;
    for (nb::handle soil : soils)
        if (truthy(equal_to(get_own(soil, "name"_name), names[greatest])) && !dominant) dominant = nb::borrow(soil);
    if (!dominant) raise_list_index_out_of_range();
    std::optional<std::size_t> thickest;
    for (std::size_t i = 0; i < count; ++i) {
        nb::object soil = fast::layer_field(records, i, Field::soil);
        if (truthy(equal_to(soil, dominant)) &&
            (!thickest || layers::thickness(records.layers[i]) > layers::thickness(records.layers[*thickest])))
            thickest = i;
    }
    return {dominant, thickest ? fast::layer_field(records, *thickest, Field::properties) : nb::none()};
}

// What replaces one block of thin layers, by the rules of the filter: the
// block's levels and soils are read and decided on in C++, the new layer is
// made of the layers' own values. A block with nothing to fold into has no
// replacement: None.
nb::object get_replacement_dict_from_soil_layer_block(const Args& a) {
    nb::handle block = a["block"], layers = a["layers"], so_far = a["replacements_so_far"];
    const double min_thickness = real_number(a["min_layer_thickness"]);
    nb::object first = block[0], last = block[-1];
    const std::size_t start = position_of(layers, first), end = position_of(layers, last) + 1;
    fast::Layout records = fast::read_layers(block, a.global("Soil"), fast::Soils::named);
    auto follows_previous = [&] {
        return nb::len(so_far) > 0 && nb::object(so_far[-1])["end_index"_name].equal(nb::int_(start));
    };
    using Kind = layers::BlockReplacement::Kind;
    layers::BlockReplacement r{};
    if (records.as_written) {
        // Levels or soils an app's code gives: the span read now, and each layer's thickness, soil and
        // properties where the dominant soil is weighed.
        nb::object top = get_own(first, "top_of_layer"_name), bottom = get_own(last, "bottom_of_layer"_name);
        if (a.global("abs")(top - bottom) >= nb::float_(min_thickness)) {
            records.layers.resize(records.objects.size());
            for (std::size_t i = 0; i < records.layers.size(); ++i)
                records.layers[i].thickness = fast::thickness_of(records, i);
            r = {Kind::dominant_soil, start, end};
        } else {
            r = layers::fold_block(start, end, nb::len(layers), follows_previous);
        }
    } else {
        // The dominant soil weighs the layers by their thickness, a layer's own where its class has one.
        if (records.thickness_replaced && layers::span(records.layers) >= min_thickness)
            for (std::size_t i = 0; i < records.layers.size(); ++i)
                records.layers[i].thickness = fast::thickness_of(records, i);
        r = layers::replace_block(records.layers, start, end, nb::len(layers), min_thickness, follows_previous);
    }
    // A replacement extending the previous one takes over its "start_index"
    // value as it is, as an assignment would.
    nb::object start_index = nb::int_(r.start);
    nb::object new_layer;
    switch (r.kind) {
        case Kind::dominant_soil: {
            // The distinct soils are those of a layout of the block's layers, where an app replaced how a
            // layout finds them.
            nb::object soils;
            if (!own_unique_soils(a))
                soils = a.global("SoilLayout")(block).attr("filter_unique_soils"_name)();
            if (records.as_written || records.unnamed_soils || soils) {
                auto [soil, properties] = dominant_as_written(records, soils);
                nb::object top = get_own(first, "top_of_layer"_name);
                nb::object bottom = get_own(last, "bottom_of_layer"_name);
                new_layer = new_soil_layer(a, soil, top, bottom, properties);
                break;
            }
            nb::handle soil_layer = records.objects[r.soil_from], properties_layer = records.objects[r.properties_from];
            nb::object soil = get_own(soil_layer, "soil"_name);
            nb::object top = get_own(first, "top_of_layer"_name);
            nb::object bottom = get_own(last, "bottom_of_layer"_name);
            nb::object properties = get_own(properties_layer, "properties"_name);
            new_layer = new_soil_layer(a, soil, top, bottom, properties);
            break;
        }
        case Kind::extends_below: {
            nb::object below = layers[nb::int_(r.end - 1)];
            nb::object soil = get_own(below, "soil"_name);
            nb::object top = get_own(first, "top_of_layer"_name);
            nb::object bottom = get_own(below, "bottom_of_layer"_name);
            nb::object properties = get_own(below, "properties"_name);
            new_layer = new_soil_layer(a, soil, top, bottom, properties);
            break;
        }
        case Kind::extends_previous: {
            nb::object previous = so_far.attr("pop"_name)();
            nb::object extended = previous["new_layer"_name];
            nb::object soil = get_own(extended, "soil"_name);
            nb::object top = get_own(extended, "top_of_layer"_name);
            nb::object bottom = get_own(last, "bottom_of_layer"_name);
            nb::object properties = get_own(extended, "properties"_name);
            new_layer = new_soil_layer(a, soil, top, bottom, properties);
            start_index = previous["start_index"_name];
            break;
        }
        case Kind::extends_above: {
            nb::object above = layers[nb::int_(r.start)];
            nb::object soil = get_own(above, "soil"_name);
            nb::object top = get_own(above, "top_of_layer"_name);
            nb::object bottom = get_own(last, "bottom_of_layer"_name);
            nb::object properties = get_own(above, "properties"_name);
            new_layer = new_soil_layer(a, soil, top, bottom, properties);
            break;
        }
        case Kind::nothing_below:
            return nb::none();
    }
    nb::dict replacement;
    replacement["start_index"_name] = start_index;
    replacement["end_index"_name] = nb::int_(r.end);
    replacement["new_layer"_name] = new_layer;
    return replacement;
}

// --- PositionalSoilLayout

void declare_positional_soil_layout(ModuleBody& body) {
    ClassStatement cls(body, "PositionalSoilLayout", {body["SoilLayout"]});
    cls.doc("A subclass of SoilLayout that adds an x location.\n\n"
            "This can be useful to generate a Soil Layout 2D");
    cls.method("__init__", "(self, x: float, soil_layers: List[SoilLayer])",
               "x: horizontal location of the layout.\n"
               "soil_layers: the layers; the list itself is kept.",
               [](const Args& a) {
                   a.super().attr("__init__"_name)(a["soil_layers"]);
                   set_attributes(a, {"x"});
               });
    // The caller's dictionary is left as it was, so a stored layout reads
    // again.
    cls.class_method("from_dict", "(cls, positional_soil_layout_dict: Union[dict, Munch]) -> 'PositionalSoilLayout'",
                     [](const Args& a) {
                         nb::handle d = a["positional_soil_layout_dict"];
                         nb::object x = d["x"_name];
                         nb::list layers = layers_from_dicts(a, nb::object(d["layers"_name]));
                         return a["cls"](x, layers);
                     });
    cls.method("serialize", "(self) -> dict", [](const Args& a) {
        nb::object d = a.super().attr("serialize"_name)();
        d["x"_name] = get_own(a["self"], "x"_name);
        return d;
    });
    cls.finish();
}

}  // namespace

void declare_layouts(ModuleBody& body) {
    declare_soil_layout(body);
    body.def("_get_replacement_dict_from_soil_layer_block",
             "(block: List[SoilLayer], layers: List[SoilLayer], min_layer_thickness: float, "
             "replacements_so_far: List[dict]) -> dict",
             get_replacement_dict_from_soil_layer_block);
    declare_positional_soil_layout(body);
}

}  // namespace tessam::geo
