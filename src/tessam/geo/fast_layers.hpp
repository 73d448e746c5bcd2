// Fast path of the layout operations on many layers (see fast_layers.cpp).
#pragma once

#include <optional>
#include <vector>

#include "tessam/geo/geo.hpp"
#include "tessam/geo/layers_core.hpp"

namespace tessam::geo::fast {

// A layout's layers as the rules read them. `list` is the layout's own list;
// `objects` point into `snapshot`, a copy that holds them.
struct Layout {
    nb::object list;
    nb::object snapshot;
    std::vector<PyObject*> objects;
    std::vector<layers::Layer> layers;
};

// Levels of every layer of a layout's `layers`; with `with_soils`, ids equal
// exactly for equal soils.
Layout read_layout(nb::handle layout, nb::handle soil_class, bool with_soils);
// The same of any sequence of layers (a block a caller hands over).
Layout read_layers(nb::handle layers, nb::handle soil_class, bool with_soils);

enum class Field { soil, top, bottom, properties };
nb::object layer_field(const Layout& layout, std::size_t index, Field field);

// `layers[:] = kept`, the list object staying the layout's.
void replace_content(const Layout& layout, const std::vector<nb::object>& kept);

// `layers[i].bottom_of_layer = layers[i + 1].top_of_layer` for each position.
void set_bottoms(const Layout& layout, const std::vector<std::size_t>& moved);

// Merges adjacent layers of one soil. All pairs are decided first, then
// applied, so a refused merge leaves the layout as it was.
void merge_adjacent(nb::handle layout, nb::handle soil_class);

// munchify(value) with munch's `converter`. A mapping of plain values takes a
// short cut: a new `munch_class` of those values.
nb::object munchify(nb::handle munch_class, nb::handle converter, nb::handle value);

}  // namespace tessam::geo::fast
