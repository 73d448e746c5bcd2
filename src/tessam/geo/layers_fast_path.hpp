// Fast path of the layout operations on many layers (see layers_fast_path.cpp).
#pragma once

#include <optional>
#include <vector>

#include "tessam/geo/geo.hpp"
#include "tessam/geo/layers_core.hpp"

namespace tessam::geo::fast {

// The layers of a layout as the rules read them. `list` is the layout's own
// list object; `objects` point into `snapshot`, a copy that holds them.
struct Layout {
    nb::object list;
    nb::object snapshot;
    std::vector<PyObject*> objects;
    std::vector<layers::Layer> layers;
};

// Levels of every layer of a layout's `layers`, and with `with_soils` ids equal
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

// The merge of adjacent layers of one soil: decided first, applied only when
// every pair merged, so that a refused merge leaves the layout as it was.
void merge_adjacent(nb::handle layout, nb::handle soil_class);

// munchify(value) with `converter` (munch's munchify), taking a short cut for
// a mapping of plain values, which becomes a new `munch_class` of those values.
nb::object munchify(nb::handle munch_class, nb::handle converter, nb::handle value);

}  // namespace tessam::geo::fast
