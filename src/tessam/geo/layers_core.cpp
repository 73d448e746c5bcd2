// Plain C++ rules of one-dimensional layouts: thin-layer filtering and
// bottom-depth synchronisation.
#include "tessam/geo/layers_core.hpp"

#include <cmath>

namespace tessam::geo::layers {

double thickness(const Layer& layer) noexcept { return std::fabs(layer.top - layer.bottom); }

namespace {

double span(const std::vector<Layer>& layers, std::size_t first, std::size_t last) {
    return std::fabs(layers[first].top - layers[last].bottom);
}

// A block at least as thick as the minimum becomes one layer of its dominant
// soil: the soil with the greatest total thickness, the upper one on a tie.
Replacement dominant_soil_layer(const std::vector<Layer>& layers, std::size_t first, std::size_t last) {
    struct Total {
        int soil;
        std::size_t first_layer;
        double thickness;
    };
    std::vector<Total> totals;  // in order of first appearance; blocks hold few soils
    for (std::size_t i = first; i <= last; ++i) {
        Total* found = nullptr;
        for (Total& total : totals)
            if (total.soil == layers[i].soil) found = &total;
        if (!found) found = &totals.emplace_back(Total{layers[i].soil, i, 0.0});
        found->thickness += thickness(layers[i]);
    }
    const Total* dominant = &totals.front();
    for (const Total& total : totals)
        if (total.thickness > dominant->thickness) dominant = &total;
    std::size_t thickest = dominant->first_layer;
    for (std::size_t i = dominant->first_layer; i <= last; ++i)
        if (layers[i].soil == dominant->soil && thickness(layers[i]) > thickness(layers[thickest])) thickest = i;
    return {first, last + 1, dominant->first_layer, first, last, thickest};
}

}  // namespace

std::optional<Replacement> replace_block(const std::vector<Layer>& layers, std::size_t first, std::size_t last,
                                         double min_thickness, std::vector<Replacement>& so_far) {
    if (span(layers, first, last) >= min_thickness) return dominant_soil_layer(layers, first, last);
    const std::size_t start = first, end = last + 1;
    if (start == 0) {
        // Absorbed by the layer below, which reaches up to the block's top.
        if (end >= layers.size()) return std::nullopt;
        return Replacement{start, end + 1, end, first, end, end};
    }
    if (!so_far.empty() && so_far.back().end == start) {
        // Directly below the previous replacement, whose new layer reaches down over the block.
        const Replacement previous = so_far.back();
        so_far.pop_back();
        return Replacement{previous.start, end, previous.soil_from, previous.top_from, last, previous.properties_from};
    }
    // Absorbed by the layer above, which reaches down to the block's bottom.
    return Replacement{start - 1, end, start - 1, start - 1, last, start - 1};
}

std::vector<Replacement> plan_thin_layer_filter(const std::vector<Layer>& layers, double min_thickness) {
    std::vector<Replacement> replacements;
    bool open = false;
    std::size_t first = 0, last = 0;
    auto close = [&] {
        if (auto replacement = replace_block(layers, first, last, min_thickness, replacements))
            replacements.push_back(*replacement);
        open = false;
    };
    for (std::size_t i = 0; i < layers.size(); ++i) {
        // A block is closed as soon as its span has reached the minimum.
        if (open && span(layers, first, last) >= min_thickness) close();
        if (thickness(layers[i]) < min_thickness) {
            if (!open) first = i;
            last = i;
            open = true;
        } else if (open) {
            close();
        }
    }
    if (open) close();
    return replacements;
}

bool isclose(double a, double b, double rtol, double atol) noexcept {
    if (a == b) return true;
    if (std::isinf(a) || std::isinf(b)) return false;
    const double diff = std::fabs(b - a);
    return diff <= std::fabs(rtol * b) || diff <= std::fabs(rtol * a) || diff <= atol;
}

std::vector<std::size_t> plan_bottom_depths(const std::vector<Layer>& layers, double rtol, double atol) {
    std::vector<std::size_t> moved;
    for (std::size_t i = 0; i + 1 < layers.size(); ++i)
        if (!isclose(layers[i].bottom, layers[i + 1].top, rtol, atol)) moved.push_back(i);
    return moved;
}

}  // namespace tessam::geo::layers
