// Fast path of the layout operations on many layers (see layers_fast_path.cpp).
#pragma once

#include <optional>
#include <vector>

#include "tessam/geo/geo.hpp"
#include "tessam/geo/layers_core.hpp"

namespace tessam::geo::fast {

// How the soils of the layers are told apart: not at all, or by name, a soil
// whose equality is an app's (or whose name needs the interpreter) left unnamed.
enum class Soils { ignored, named };

// The layers of a layout as the rules read them. `list` is the layout's own
// list object; `objects` point into `snapshot`, a copy that holds them.
// `thickness_replaced`: a layer's class has a thickness of its own, which
// `thickness_of` reads; `unnamed_soils`: a soil needs the interpreter's equality.
// `as_written`: a layer's levels or soil are not plain values read plainly (a
// property, an app's number): `layers` is then empty, nothing of any layer
// having been read, and the operation reads each value as it comes to it.
struct Layout {
    nb::object list;
    nb::object snapshot;
    std::vector<PyObject*> objects;
    std::vector<layers::Layer> layers;
    bool thickness_replaced = false;
    bool unnamed_soils = false;
    bool as_written = false;
};

// Levels of every layer of a layout's `layers`, and soil ids as `soils` says,
// read ahead of the rules only where no read runs any code or can fail.
Layout read_layout(nb::handle layout, nb::handle soil_class, Soils soils);
// The same of any sequence of layers (a block a caller hands over).
Layout read_layers(nb::handle layers, nb::handle soil_class, Soils soils);

// `layer.thickness` of the layer at `index`, read now, as a real number.
double thickness_of(const Layout& layout, std::size_t index);

enum class Field { soil, top, bottom, properties };
nb::object layer_field(const Layout& layout, std::size_t index, Field field);

// `layers[:] = kept`, the list object staying the layout's.
void replace_content(const Layout& layout, const std::vector<nb::object>& kept);

// `layers[i].bottom_of_layer = layers[i + 1].top_of_layer` for each position.
void set_bottoms(const Layout& layout, const std::vector<std::size_t>& moved);

// The merge of adjacent layers of one soil. A refused merge leaves the layout
// as it was: the merge is decided first and applied only when every pair
// merged, or, where an app's soil equality or layer thickness decides, done
// pair by pair and undone.
void merge_adjacent(nb::handle layout, nb::handle soil_class);

// `converter(value)`, the module's munchify. While that is munch's own, a
// mapping of plain values takes a short cut: a new mapping of munchify's class
// holding those values.
nb::object munchify(nb::handle converter, nb::handle value);

}  // namespace tessam::geo::fast
