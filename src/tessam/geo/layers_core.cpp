// Plain C++ rules of one-dimensional layouts: thin-layer filtering and
// bottom-depth synchronisation.
#include "tessam/geo/layers_core.hpp"

#include <cmath>

namespace tessam::geo::layers {

double thickness(const Layer& layer) noexcept { return layer.thickness; }

double distance(double top, double bottom) noexcept { return std::fabs(top - bottom); }

// The block must not be empty. Only the outer levels count, so gaps between its layers add to the
// span, and a layer's own thickness value plays no part.
double span(std::span<const Layer> block) noexcept { return std::fabs(block.front().top - block.back().bottom); }

// The dominant soil is the one with the greatest total thickness in the block,
// the upper one on a tie.
BlockReplacement dominant_soil(std::span<const Layer> block, std::size_t start, std::size_t end) {
    struct Total {
        int soil;
        std::size_t first_layer;
        double thickness;
    };
    std::vector<Total> totals;  // in order of first appearance; blocks hold few soils
    for (std::size_t i = 0; i < block.size(); ++i) {
        Total* found = nullptr;
        for (Total& total : totals)
            if (total.soil == block[i].soil) found = &total;
        // Appending may move the vector's storage, so the pointer is taken from the new element;
        // first_layer counts from the start of the block.
        if (!found) found = &totals.emplace_back(Total{block[i].soil, i, 0.0});
        found->thickness += thickness(block[i]);
    }
    const Total* dominant = &totals.front();
    // With thicknesses 0.05 of soil 0, 0.08 of soil 1 and 0.06 of soil 0, the totals are 0.11 and
    // 0.08: soil 0 wins, first_layer is 0 and thickest becomes 2.
    for (const Total& total : totals)
        if (total.thickness > dominant->thickness) dominant = &total;
    std::size_t thickest = dominant->first_layer;
    for (std::size_t i = dominant->first_layer; i < block.size(); ++i)
        if (block[i].soil == dominant->soil && thickness(block[i]) > thickness(block[thickest])) thickest = i;
    return {BlockReplacement::Kind::dominant_soil, start, end, dominant->first_layer, thickest};
}

std::vector<Replacement> plan_thin_layer_filter(std::span<const Layer> layers, double min_thickness) {
    using Kind = BlockReplacement::Kind;
    std::vector<Replacement> plan;
    for_each_block(layers, min_thickness, [&](std::size_t first, std::size_t last) {
        const BlockReplacement r =
            replace_block(layers.subspan(first, last - first + 1), first, last + 1, layers.size(), min_thickness,
                          [&] { return !plan.empty() && plan.back().end == first; });
        switch (r.kind) {
            case Kind::dominant_soil:
                // Both source positions are relative to the block, so first turns them into layout
                // positions.
                plan.push_back({r.start, r.end, first + r.soil_from, first, last, first + r.properties_from});
                break;
            case Kind::extends_below:
                // Here r.end already includes the layer below. With layers 0 and 1 thin out of 4,
                // r.end is 3 and layer 2 gives all but the top, which comes from layer 0.
                plan.push_back({r.start, r.end, r.end - 1, first, r.end - 1, r.end - 1});
                break;
            case Kind::extends_previous: {
                const Replacement previous = plan.back();
                plan.back() = {previous.start, r.end, previous.soil_from, previous.top_from, last,
                               previous.properties_from};
                break;
            }
            case Kind::extends_above:
                plan.push_back({r.start, r.end, r.start, r.start, last, r.start});
                break;
            case Kind::nothing_below:
                break;
        }
    });
    return plan;
}

bool isclose(double a, double b, double rtol, double atol) noexcept {
    // Equal infinities must match here, as their difference would be NaN.
    if (a == b) return true;
    // Otherwise an infinite difference would pass against an infinite relative tolerance.
    if (std::isinf(a) || std::isinf(b)) return false;
    const double diff = std::fabs(b - a);
    return diff <= std::fabs(rtol * b) || diff <= std::fabs(rtol * a) || diff <= atol;
}

std::vector<std::size_t> plan_bottom_depths(std::span<const Layer> layers, double rtol, double atol) {
    std::vector<std::size_t> moved;
    // Adding to i rather than subtracting from the unsigned size keeps an empty layout from
    // wrapping around.
    for (std::size_t i = 0; i + 1 < layers.size(); ++i)
        if (!isclose(layers[i].bottom, layers[i + 1].top, rtol, atol)) moved.push_back(i);
    return moved;
}

}  // namespace tessam::geo::layers
