// Plain C++ rules of one-dimensional layouts: how thin layers group into
// blocks, what replaces a block, which boundaries move. No Python in here.
#pragma once

#include <cstddef>
#include <span>
#include <vector>

namespace tessam::geo::layers {

// One layer as the rules see it: its levels, its thickness and the id of its
// soil (layers whose soils are equal share an id).
struct Layer {
    double top;
    double bottom;
    int soil;
    double thickness;  // the distance of the levels, unless the layer's own class says otherwise
};

double thickness(const Layer& layer) noexcept;

// The distance of two levels, the thickness of a layer of the module's own kind.
double distance(double top, double bottom) noexcept;

// The absolute difference of the top of a block's first layer and the bottom
// of its last one.
double span(std::span<const Layer> block) noexcept;

// Calls `on_block(first, last)` for every block of thin layers, top to bottom:
// a run of consecutive layers thinner than the minimum, closed at a layer that
// is not thin, at the bottom, or as soon as its span has reached the minimum.
// `thickness_of(i)` is asked once per layer, in order, after the blocks above
// it were handed on.
template <class ThicknessOf, class OnBlock>
void for_each_block(std::span<const Layer> layers, double min_thickness, ThicknessOf&& thickness_of,
                    OnBlock&& on_block) {
    bool open = false;
    std::size_t first = 0, last = 0;
    for (std::size_t i = 0; i < layers.size(); ++i) {
        // The span is tested before the layer is looked at.
        if (open && span(layers.subspan(first, last - first + 1)) >= min_thickness) {
            on_block(first, last);
            open = false;
        }
        if (thickness_of(i) < min_thickness) {
            if (!open) first = i;
            last = i;
            open = true;
        } else if (open) {
            on_block(first, last);
            open = false;
        }
    }
    if (open) on_block(first, last);
}

template <class OnBlock>
void for_each_block(std::span<const Layer> layers, double min_thickness, OnBlock&& on_block) {
    for_each_block(layers, min_thickness, [&](std::size_t i) { return thickness(layers[i]); }, on_block);
}

// What replaces one block: the layers at [start, end) of the layout give way
// to one new layer.
struct BlockReplacement {
    enum class Kind {
        dominant_soil,     // a block at least as thick as the minimum: one layer of its dominant soil
        extends_below,     // a block at the top: the layer below it (at end - 1) reaches up over it
        extends_previous,  // right below the previous replacement, whose new layer reaches down over it
        extends_above,     // any other block: the layer above it (at start) reaches down over it
        nothing_below,     // a block at the top with no layer below it to fold into: it stays as it is
    };
    Kind kind;
    std::size_t start;
    std::size_t end;
    // dominant_soil: where the new layer's soil and properties come from. The
    // soil is the block's first layer of that soil; the properties are its
    // thickest layer's of that soil, the upper on a tie.
    std::size_t soil_from = 0;
    std::size_t properties_from = 0;
};

BlockReplacement dominant_soil(std::span<const Layer> block, std::size_t start, std::size_t end);

// The replacement of a block thinner than the minimum at [start, end) of a
// layout of `layout_size` layers: folded into a neighbour. `follows_previous()`,
// asked only for a block below the top, says whether the previous replacement
// ends where it starts. For extends_previous, `start` is the block's own; the
// new layer starts where the previous replacement did.
template <class FollowsPrevious>
BlockReplacement fold_block(std::size_t start, std::size_t end, std::size_t layout_size,
                            FollowsPrevious&& follows_previous) {
    using Kind = BlockReplacement::Kind;
    if (start == 0) return end < layout_size ? BlockReplacement{Kind::extends_below, 0, end + 1}
                                             : BlockReplacement{Kind::nothing_below, 0, end};
    if (follows_previous()) return {Kind::extends_previous, start, end};
    return {Kind::extends_above, start - 1, end};
}

// The replacement of `block` at [start, end) of a layout of `layout_size` layers.
template <class FollowsPrevious>
BlockReplacement replace_block(std::span<const Layer> block, std::size_t start, std::size_t end,
                               std::size_t layout_size, double min_thickness, FollowsPrevious&& follows_previous) {
    if (span(block) >= min_thickness) return dominant_soil(block, start, end);
    return fold_block(start, end, layout_size, follows_previous);
}

// One replacement of a thin-layer filter, in positions of the unchanged layout.
// The new layer takes the soil of `soil_from`, the top of `top_from`, the
// bottom of `bottom_from` and the properties of `properties_from`.
struct Replacement {
    std::size_t start;
    std::size_t end;
    std::size_t soil_from;
    std::size_t top_from;
    std::size_t bottom_from;
    std::size_t properties_from;
};

// Every replacement of a thin-layer filter, top to bottom, non-overlapping. A
// block at the top with nothing below it to fold into (every layer is thin)
// has none: the layout keeps its layers.
std::vector<Replacement> plan_thin_layer_filter(std::span<const Layer> layers, double min_thickness);

// The interpreter's math.isclose (for tolerances that are not negative).
bool isclose(double a, double b, double rtol, double atol) noexcept;

// Positions i whose bottom must move onto the top of layer i + 1.
std::vector<std::size_t> plan_bottom_depths(std::span<const Layer> layers, double rtol, double atol);

}  // namespace tessam::geo::layers
