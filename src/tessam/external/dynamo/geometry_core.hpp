// The numbers of the geometry conversion, in plain C++ over the decoded bytes
// of Dynamo's packed arrays. Vertices, colours, triangles grouped by colour,
// and each group's corners as rows for trimesh. No Python here. Callers check
// all counts against the byte spans first.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace tessam::dynamo::core {

using Bytes = std::span<const unsigned char>;

// The packed arrays hold 4-byte items in host byte order: single-precision
// floats, three to a vertex, or unsigned integers, one to a colour.
constexpr std::size_t item_size = 4;
constexpr std::size_t vertex_size = 3 * item_size;

// Whether the bytes are whole items (a short last group is malformed).
constexpr bool whole_items(Bytes bytes) noexcept { return bytes.size() % item_size == 0; }
// Whole vertices (a last one or two numbers form none) and colours.
constexpr std::size_t vertex_count(Bytes bytes) noexcept { return bytes.size() / vertex_size; }
constexpr std::size_t color_count(Bytes bytes) noexcept { return bytes.size() / item_size; }

// One colour: red in bits 0 to 7 of its integer, green 8 to 15, blue 16 to 23,
// alpha 24 to 31.
struct Rgba {
    std::uint8_t red, green, blue, alpha;
    friend bool operator==(const Rgba&, const Rgba&) = default;
};
Rgba color_at(Bytes colors, std::size_t index) noexcept;

// Whether the `count` vertices of `floats` from vertex `first` on have finite
// coordinates only. Vertices that pass are handed over as the bytes hold them.
bool finite_vertices(Bytes floats, std::size_t first, std::size_t count) noexcept;

// The colour of triangle `face` (corners 3 face to 3 face + 2): each channel
// the mean of its corners', fraction dropped.
Rgba face_color(Bytes colors, std::size_t face) noexcept;

// The triangles grouped by colour: one group per distinct colour, in order of
// first appearance, each group's triangles ascending.
struct Grouping {
    std::vector<Rgba> colors;          // of each group
    std::vector<std::size_t> offsets;  // group g holds faces[offsets[g] .. offsets[g + 1]]
    std::vector<std::size_t> faces;

    std::size_t size() const noexcept { return colors.size(); }
    std::span<const std::size_t> group(std::size_t g) const noexcept {
        return {faces.data() + offsets[g], offsets[g + 1] - offsets[g]};
    }
};
Grouping group_by_color(Bytes colors, std::size_t face_count);

// Whether the faces follow one another (f, f + 1, ...). Their corners are then
// one run of the packed arrays, handed over as it is.
bool consecutive(std::span<const std::size_t> faces) noexcept;

// The three corners of each face, in order, as rows of three floats at `out` (3
// rows a face), single-precision as packed. The group's positions or normals,
// renumbered from 0. False when a number is not finite.
bool gather_corners(Bytes floats, std::span<const std::size_t> faces, float* out) noexcept;

// The faces of a group of `count` triangles renumbered from 0: rows
// [0, 1, 2], [3, 4, 5], ... at `out`.
void renumbered_faces(std::size_t count, std::int64_t* out) noexcept;

}  // namespace tessam::dynamo::core
