// Plain C++ rules of one-dimensional layouts: which runs of thin layers are
// replaced by what, and which layer boundaries are moved. No Python in here.
#pragma once

#include <cstddef>
#include <optional>
#include <vector>

namespace tessam::geo::layers {

// One layer as the rules see it: its levels and the id of its soil (layers
// whose soils are equal share an id).
struct Layer {
    double top;
    double bottom;
    int soil;
};

double thickness(const Layer& layer) noexcept;

// What replaces one run of thin layers: the layers at [start, end) give way to
// one new layer, made of the soil of layer `soil_from`, the top of layer
// `top_from`, the bottom of layer `bottom_from` and the properties of layer
// `properties_from` (all positions in the unchanged layout).
struct Replacement {
    std::size_t start;
    std::size_t end;
    std::size_t soil_from;
    std::size_t top_from;
    std::size_t bottom_from;
    std::size_t properties_from;
};

// The replacement of the block [first, last] of thin layers, given the
// replacements decided so far (the last of which it may absorb, and then
// removes). A block at the top with no layer below it has nothing to fold
// into: no replacement.
std::optional<Replacement> replace_block(const std::vector<Layer>& layers, std::size_t first, std::size_t last,
                                         double min_thickness, std::vector<Replacement>& so_far);

// Every replacement of a thin-layer filter, top to bottom, non-overlapping.
std::vector<Replacement> plan_thin_layer_filter(const std::vector<Layer>& layers, double min_thickness);

// The interpreter's math.isclose.
bool isclose(double a, double b, double rtol, double atol) noexcept;

// Positions i whose bottom must move onto the top of layer i + 1.
std::vector<std::size_t> plan_bottom_depths(const std::vector<Layer>& layers, double rtol, double atol);

}  // namespace tessam::geo::layers
