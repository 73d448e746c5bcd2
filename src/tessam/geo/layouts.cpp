// One-dimensional soil layouts, the decision of what replaces one run of thin
// layers, and positional soil layouts.
#include "tessam/geo/geo.hpp"

namespace tessam::geo {

namespace {

using namespace nb::literals;

// --- SoilLayout

nb::object soil_layout_init(const Args& a) {
    nb::setattr(a["self"], "layers", a["soil_layers"]);
    return nb::none();
}

nb::list layers_from_dicts(const Args& a, nb::handle dicts) {
    nb::object from_dict = a.global("SoilLayer").attr("from_dict");
    nb::list layers;
    for (nb::handle d : dicts) layers.append(from_dict(d));
    return layers;
}

nb::object soil_layout_from_dict(const Args& a) {
    return a["cls"](layers_from_dicts(a, nb::object(a["soil_layout_dict"]["layers"])));
}

nb::object soil_layout_repr(const Args& a) {
    nb::list texts;
    for (nb::handle layer : a["self"].attr("layers")) texts.append(nb::repr(layer));
    return message("SoilLayout(layers=[{}])", texts);
}

nb::object soil_layout_serialize(const Args& a) {
    nb::list layers;
    for (nb::handle layer : a["self"].attr("layers")) layers.append(layer.attr("serialize")());
    nb::dict d;
    d["layers"] = layers;
    return d;
}

nb::object soil_layout_top(const Args& a) { return nb::object(a["self"].attr("layers")[0]).attr("top_of_layer"); }

nb::object soil_layout_bottom(const Args& a) {
    return nb::object(a["self"].attr("layers")[-1]).attr("bottom_of_layer");
}

nb::object soil_layout_number_of_layers(const Args& a) { return nb::int_(nb::len(nb::object(a["self"].attr("layers")))); }

nb::object soil_layout_append(const Args& a) {
    nb::handle layer = a["layer"];
    if (!nb::isinstance(layer, a.global("SoilLayer")))
        raise_error(a.global("GEFParsingError"),
                    message("SoilClassification.append: Appended object should be an instance of SoilLayer but is {}",
                            layer.type().attr("__name__")));
    a["self"].attr("layers").attr("append")(layer);
    return nb::none();
}

nb::object soil_layout_filter_unique_soils(const Args& a) {
    nb::list soils;
    for (nb::handle layer : a["self"].attr("layers")) {
        nb::object soil = layer.attr("soil");
        if (!contains(soils, soil)) soils.append(soil);
    }
    return soils;
}

// --- PositionalSoilLayout

nb::object positional_init(const Args& a) {
    a.super().attr("__init__")(a["soil_layers"]);
    set_attributes(a, {"x"});
    return nb::none();
}

// The caller's dictionary is left as it was, so that a stored layout can be read again.
nb::object positional_from_dict(const Args& a) {
    nb::handle d = a["positional_soil_layout_dict"];
    nb::object x = d["x"];
    nb::list layers = layers_from_dicts(a, nb::object(d["layers"]));
    return a["cls"](x, layers);
}

nb::object positional_serialize(const Args& a) {
    nb::object d = a.super().attr("serialize")();
    d["x"] = a["self"].attr("x");
    return d;
}

}  // namespace

void declare_layouts(ModuleBody& body) {
    {
        ClassStatement cls(body, "SoilLayout");
        cls.method("__init__", "(self, soil_layers: List[SoilLayer])", soil_layout_init,
                   "soil_layers: the layers, from the uppermost down; the list itself is kept.");
        cls.class_method("from_dict", "(cls, soil_layout_dict: Union[Dict[str, List], Munch]) -> 'SoilLayout'",
                         soil_layout_from_dict, "The layout of a dictionary as serialize writes it.");
        cls.method("__repr__", "(self) -> str", soil_layout_repr);
        cls.method("update_soil_properties", "(self, df: pd.DataFrame) -> None", soil_layout_update_soil_properties,
                   "Replaces the properties of every layer's soil by the first row of df whose \"name\" is the\n"
                   "soil's name; the other columns become the properties.");
        cls.method("serialize", "(self) -> dict", soil_layout_serialize);
        cls.method("get_visualization", "(self, axes: plt.Axes) -> None", soil_layout_get_visualization,
                   "Draws the layout as coloured bars on clean, empty axes; the layers must be sorted from\n"
                   "the top down. Levels are drawn in metres.");
        cls.property("top", {.get = soil_layout_top, .get_signature = "(self) -> float"});
        cls.property("bottom", {.get = soil_layout_bottom, .get_signature = "(self) -> float"});
        cls.property("number_of_layers", {.get = soil_layout_number_of_layers, .get_signature = "(self) -> int"});
        cls.method("update_layers", "(self) -> None", soil_layout_update_layers,
                   "Merges adjacent layers of one soil, averaging numeric properties by thickness, then moves\n"
                   "the bottom of every layer onto the top of the layer below it.");
        cls.method("_update_bottom_depth", "(self) -> None", soil_layout_update_bottom_depth);
        cls.method("_merge_adjacent_same_soil_layers", "(self) -> None", soil_layout_merge_adjacent_same_soil_layers);
        cls.method("append", "(self, layer: SoilLayer) -> None", soil_layout_append,
                   "Adds the layer as the new lowest layer.");
        cls.method("filter_layers_on_thickness",
                   "(self, min_layer_thickness: (float), merge_adjacent_same_soil_layers: bool = False) "
                   "-> 'SoilLayout'",
                   soil_layout_filter_layers_on_thickness,
                   "Folds every run of layers thinner than min_layer_thickness into the layout:\n\n"
                   "situation A: a run thinner than the minimum is absorbed by a neighbouring layer;\n"
                   "situation B: a run at least as thick as the minimum becomes one layer of its dominant\n"
                   "soil, the soil with the greatest total thickness in the run.\n\n"
                   "merge_adjacent_same_soil_layers: True merges adjacent layers of one soil afterwards.\n\n"
                   "Note: this method alters the instance; it returns the layout itself.");
        cls.method("filter_unique_soils", "(self) -> List[Soil]", soil_layout_filter_unique_soils,
                   "The distinct soils of the layout, from the top down.");
        cls.finish();
    }
    body.def("_get_replacement_dict_from_soil_layer_block",
             "(block: List[SoilLayer], layers: List[SoilLayer], min_layer_thickness: float, "
             "replacements_so_far: List[dict]) -> dict",
             get_replacement_dict_from_soil_layer_block);
    {
        ClassStatement cls(body, "PositionalSoilLayout", {body["SoilLayout"]});
        cls.doc("A subclass of SoilLayout that adds an x location.\n\n"
                "This can be useful to generate a Soil Layout 2D");
        cls.method("__init__", "(self, x: float, soil_layers: List[SoilLayer])", positional_init,
                   "x: horizontal location of the layout.\n"
                   "soil_layers: the layers; the list itself is kept.");
        cls.class_method("from_dict",
                         "(cls, positional_soil_layout_dict: Union[dict, Munch]) -> 'PositionalSoilLayout'",
                         positional_from_dict);
        cls.method("serialize", "(self) -> dict", positional_serialize);
        cls.finish();
    }
}

}  // namespace tessam::geo
