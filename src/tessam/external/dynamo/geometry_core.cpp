// The numeric work of the geometry conversion, in plain C++.
#include "tessam/external/dynamo/geometry_core.hpp"

#include <cstring>
#include <unordered_map>

namespace tessam::dynamo::core {

namespace {

std::uint32_t packed(const Rgba& c) noexcept {
    return std::uint32_t(c.red) | std::uint32_t(c.green) << 8 | std::uint32_t(c.blue) << 16 |
           std::uint32_t(c.alpha) << 24;
}

// A single-precision number is finite unless its eight exponent bits are all
// set: a bit test the compiler vectorises over a run.
constexpr std::uint32_t exponent_bits = 0x7F800000;

std::uint32_t not_finite_bit(const unsigned char* item) noexcept {
    std::uint32_t bits;
    std::memcpy(&bits, item, sizeof bits);
    return std::uint32_t((bits & exponent_bits) == exponent_bits);
}

}  // namespace

Rgba color_at(Bytes colors, std::size_t index) noexcept {
    std::uint32_t value;
    std::memcpy(&value, colors.data() + index * item_size, sizeof value);
    return {std::uint8_t(value & 0xFF), std::uint8_t((value >> 8) & 0xFF), std::uint8_t((value >> 16) & 0xFF),
            std::uint8_t(value >> 24)};
}

bool finite_vertices(Bytes floats, std::size_t first, std::size_t count) noexcept {
    // One sum of failures for the whole run, without an early exit.
    const unsigned char* items = floats.data() + first * vertex_size;
    std::uint32_t failures = 0;
    for (std::size_t i = 0; i < 3 * count; ++i) failures |= not_finite_bit(items + i * item_size);
    return failures == 0;
}

Rgba face_color(Bytes colors, std::size_t face) noexcept {
    const Rgba a = color_at(colors, 3 * face), b = color_at(colors, 3 * face + 1), c = color_at(colors, 3 * face + 2);
    // The mean of three channels, its fraction dropped: the sum divided as integers.
    auto mean = [](unsigned x, unsigned y, unsigned z) { return std::uint8_t((x + y + z) / 3); };
    return {mean(a.red, b.red, c.red), mean(a.green, b.green, c.green), mean(a.blue, b.blue, c.blue),
            mean(a.alpha, b.alpha, c.alpha)};
}

Grouping group_by_color(Bytes colors, std::size_t face_count) {
    Grouping grouping;
    std::vector<std::uint32_t> group_of(face_count);
    std::vector<std::size_t> sizes;
    std::unordered_map<std::uint32_t, std::uint32_t> group_by_key;
    // Neighbouring triangles mostly share a colour: the last group found is tried first.
    std::uint32_t last_key = 0, last_group = 0;
    bool have_last = false;
    for (std::size_t f = 0; f < face_count; ++f) {
        const Rgba color = face_color(colors, f);
        const std::uint32_t key = packed(color);
        if (!have_last || key != last_key) {
            auto [found, added] = group_by_key.try_emplace(key, std::uint32_t(grouping.colors.size()));
            if (added) {
                grouping.colors.push_back(color);
                sizes.push_back(0);
            }
            last_key = key;
            last_group = found->second;
            have_last = true;
        }
        group_of[f] = last_group;
        ++sizes[last_group];
    }

    // A counting sort by group keeps each group's faces ascending.
    grouping.offsets.resize(sizes.size() + 1);
    for (std::size_t g = 0; g < sizes.size(); ++g) grouping.offsets[g + 1] = grouping.offsets[g] + sizes[g];
    std::vector<std::size_t> next(grouping.offsets.begin(), grouping.offsets.end() - 1);
    grouping.faces.resize(face_count);
    for (std::size_t f = 0; f < face_count; ++f) grouping.faces[next[group_of[f]]++] = f;
    return grouping;
}

bool consecutive(std::span<const std::size_t> faces) noexcept {
    return faces.empty() || faces.back() - faces.front() == faces.size() - 1;
}

bool gather_corners(Bytes floats, std::span<const std::size_t> faces, float* out) noexcept {
    constexpr std::size_t face_bytes = 3 * vertex_size;  // a face's three corners are consecutive
    std::uint32_t failures = 0;
    for (std::size_t face : faces) {
        const unsigned char* items = floats.data() + face * face_bytes;
        for (std::size_t k = 0; k < face_bytes; k += item_size) failures |= not_finite_bit(items + k);
        std::memcpy(out, items, face_bytes);
        out += face_bytes / item_size;
    }
    return failures == 0;
}

void renumbered_faces(std::size_t count, std::int64_t* out) noexcept {
    for (std::size_t i = 0; i < 3 * count; ++i) out[i] = std::int64_t(i);
}

}  // namespace tessam::dynamo::core
