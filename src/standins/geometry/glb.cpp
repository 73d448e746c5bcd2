// The GLB writer: meshes of lines, polygons and tubes, and the file layout, in plain C++.
#include "standins/geometry/glb.hpp"

#include "standins/geometry/triangulate.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>
#include <numbers>

namespace tessam::geometry::glb {

namespace {

// Writes the shortest digits that read back as the same double, independent of the locale. NaN is
// caught by the same test as the infinities and also becomes 0.
void append_number(std::string& out, double value) {
    if (!std::isfinite(value)) value = 0;  // JSON has no infinities
    char text[32];
    auto [end, ec] = std::to_chars(text, text + sizeof text, value);
    out.append(text, ec == std::errc() ? end : text);
}

void append_string(std::string& out, const std::string& text) {
    out += '"';
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
            out += escaped;
        } else if (c == 0xED && i + 2 < text.size() && (static_cast<unsigned char>(text[i + 1]) & 0xE0) == 0xA0) {
            // A lone surrogate, kept as three bytes: written as a JSON escape, as Python's json does.
            const unsigned code = 0xD000u | ((static_cast<unsigned char>(text[i + 1]) & 0x3Fu) << 6) |
                                  (static_cast<unsigned char>(text[i + 2]) & 0x3Fu);
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", code);
            out += escaped;
            // Skips the two continuation bytes; the loop's own step passes the first.
            i += 2;
        } else {
            out += static_cast<char>(c);
        }
    }
    out += '"';
}

// Copies the elements as they lie in memory. Both element types used here, float and uint32, take
// 4 bytes, so each view starts at a multiple of 4, as glTF asks of them.
template <class T>
void append_bytes(std::string& buffer, const std::vector<T>& values) {
    buffer.append(reinterpret_cast<const char*>(values.data()), values.size() * sizeof(T));
}

// Least significant byte first on any host, as GLB requires: 0x4E4F534A comes out as the letters
// J, S, O, N.
void append_u32(std::string& out, std::uint32_t value) {
    char bytes[4];
    for (int i = 0; i < 4; ++i) bytes[i] = static_cast<char>((value >> (8 * i)) & 0xFF);
    out.append(bytes, 4);
}

Vec3 sub(const Vec3& a, const Vec3& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
Vec3 cross(const Vec3& a, const Vec3& b) {
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
double dot(const Vec3& a, const Vec3& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
Vec3 normalized(const Vec3& v) {
    const double length = std::sqrt(dot(v, v));
    // A zero vector has no direction, so +z stands in and the division by zero is avoided. A tube
    // whose ends coincide gets its axis this way.
    if (length == 0) return {0, 0, 1};
    return {v[0] / length, v[1] / length, v[2] / length};
}

void push(std::vector<float>& out, const Vec3& v) {
    for (double c : v) out.push_back(static_cast<float>(c));
}

}  // namespace

// Meshes are serialised first, because that fills the binary buffer and hands out the accessor
// numbers they refer to. The view and accessor lists grow alongside as text and are spliced into
// the JSON near the end.
std::string write(const Scene& scene) {
    std::string binary, views, accessors;
    int view_count = 0, accessor_count = 0;

    // The offset is the buffer's size before the data is appended, so the append has to stay after
    // the text. Returns the new view's index.
    auto add_view = [&](const std::string& data, bool indices) {
        if (view_count) views += ',';
        views += "{\"buffer\":0,\"byteOffset\":" + std::to_string(binary.size()) +
                 ",\"byteLength\":" + std::to_string(data.size()) +
                 (indices ? ",\"target\":34963}" : ",\"target\":34962}");
        binary += data;
        return view_count++;
    };
    // The bounds text is either empty or begins with its own comma, since it is pasted directly
    // behind the type.
    auto add_accessor = [&](int view, int component, std::size_t count, const char* type, const std::string& bounds) {
        if (accessor_count) accessors += ',';
        accessors += "{\"bufferView\":" + std::to_string(view) + ",\"componentType\":" + std::to_string(component) +
                     ",\"count\":" + std::to_string(count) + ",\"type\":\"" + type + "\"" + bounds + "}";
        return accessor_count++;
    };

    // A mesh that no node refers to keeps the name "mesh"; if several nodes share one, the last
    // node's name wins.
    std::vector<std::string> mesh_names(scene.meshes.size(), "mesh");
    for (const Node& node : scene.nodes)
        if (node.mesh >= 0 && static_cast<std::size_t>(node.mesh) < mesh_names.size())
            mesh_names[node.mesh] = node.name;

    std::string meshes;
    for (std::size_t m = 0; m < scene.meshes.size(); ++m) {
        if (m) meshes += ',';
        meshes += "{\"name\":";
        append_string(meshes, mesh_names[m]);
        meshes += ",\"primitives\":[";
        bool first = true;
        for (const Primitive& p : scene.meshes[m]) {
            const std::size_t vertices = p.positions.size() / 3;
            // Primitives without vertices are dropped. The separator therefore depends on a flag
            // and not on the loop position, or a skipped first primitive would leave a leading
            // comma.
            if (vertices == 0) continue;
            if (!first) meshes += ',';
            first = false;

            Vec3 low, high;
            // Starting from the opposite infinities lets the first vertex set both bounds.
            low.fill(std::numeric_limits<double>::infinity());
            high.fill(-std::numeric_limits<double>::infinity());
            for (std::size_t i = 0; i < vertices * 3; ++i) {
                low[i % 3] = std::min<double>(low[i % 3], p.positions[i]);
                high[i % 3] = std::max<double>(high[i % 3], p.positions[i]);
            }
            std::string bounds = ",\"min\":[";
            for (int k = 0; k < 3; ++k) {
                if (k) bounds += ',';
                // The bounds came from floats, so the cast back is exact and they agree with the
                // stored positions.
                append_number(bounds, static_cast<float>(low[k]));
            }
            bounds += "],\"max\":[";
            for (int k = 0; k < 3; ++k) {
                if (k) bounds += ',';
                append_number(bounds, static_cast<float>(high[k]));
            }
            bounds += "]";

            std::string data;
            append_bytes(data, p.positions);
            // The inner call appends the data and yields the view index that the accessor then
            // refers to.
            const int position = add_accessor(add_view(data, false), 5126, vertices, "VEC3", bounds);
            meshes += "{\"attributes\":{\"POSITION\":" + std::to_string(position);
            // Normals are written only when there is one for each vertex; polygon() leaves them
            // empty, and the attribute is then left out.
            if (p.normals.size() == p.positions.size()) {
                data.clear();
                append_bytes(data, p.normals);
                const int normal_accessor = add_accessor(add_view(data, false), 5126, vertices, "VEC3", "");
                meshes += ",\"NORMAL\":" + std::to_string(normal_accessor);
            }
            meshes += "}";
            if (!p.indices.empty()) {
                data.clear();
                append_bytes(data, p.indices);
                const int index_accessor = add_accessor(add_view(data, true), 5125, p.indices.size(), "SCALAR", "");
                meshes += ",\"indices\":" + std::to_string(index_accessor);
            }
            if (p.material >= 0) meshes += ",\"material\":" + std::to_string(p.material);
            meshes += ",\"mode\":" + std::to_string(static_cast<int>(p.mode)) + "}";
        }
        meshes += "]}";
    }

    std::string json =
        "{\"asset\":{\"version\":\"2.0\",\"generator\":\"tessam\"},\"scene\":0,\"scenes\":[{\"nodes\":[0]}]";
    // Node 0 turns the scene's z-up into glTF's y-up; the scene's nodes follow, shifted by one. "children"
    // may not be an empty list, so an empty scene has none.
    json += ",\"nodes\":[{\"name\":\"scene\",\"rotation\":[-0.7071067811865476,0,0,0.7071067811865476]";
    if (!scene.roots.empty()) {
        json += ",\"children\":[";
        // Scene node i is written as glTF node i + 1, because the turning node takes index 0: a
        // root of 0 appears as 1.
        for (std::size_t i = 0; i < scene.roots.size(); ++i)
            json += (i ? "," : "") + std::to_string(scene.roots[i] + 1);
        json += "]";
    }
    json += "}";
    for (const Node& node : scene.nodes) {
        json += ",{\"name\":";
        append_string(json, node.name);
        // Mesh indices are not shifted, unlike the child indices below.
        if (node.mesh >= 0) json += ",\"mesh\":" + std::to_string(node.mesh);
        if (!node.children.empty()) {
            json += ",\"children\":[";
            for (std::size_t i = 0; i < node.children.size(); ++i)
                json += (i ? "," : "") + std::to_string(node.children[i] + 1);
            json += "]";
        }
        json += "}";
    }
    json += "]";
    // glTF does not allow empty top-level arrays, so the meshes, materials and buffers are each
    // left out when there are none.
    if (!scene.meshes.empty()) json += ",\"meshes\":[" + meshes + "]";
    if (!scene.materials.empty()) {
        json += ",\"materials\":[";
        for (std::size_t i = 0; i < scene.materials.size(); ++i) {
            const Material& material = scene.materials[i];
            if (i) json += ',';
            json += "{\"name\":";
            append_string(json, material.name);
            json += ",\"pbrMetallicRoughness\":{\"baseColorFactor\":[";
            for (int k = 0; k < 4; ++k) {
                if (k) json += ',';
                append_number(json, std::clamp(material.color[k], 0.0, 1.0));
            }
            json += "],\"metallicFactor\":";
            append_number(json, std::clamp(material.metallic, 0.0, 1.0));
            json += ",\"roughnessFactor\":";
            append_number(json, std::clamp(material.roughness, 0.0, 1.0));
            json += "},\"doubleSided\":true";
            // Without this entry glTF treats the material as opaque and ignores its alpha.
            if (material.color[3] < 1) json += ",\"alphaMode\":\"BLEND\"";
            json += "}";
        }
        json += "]";
    }
    if (!binary.empty()) {
        // Records the length before the padding below, so it counts only the data that the views
        // cover.
        json += ",\"buffers\":[{\"byteLength\":" + std::to_string(binary.size()) + "}]";
        json += ",\"bufferViews\":[" + views + "],\"accessors\":[" + accessors + "]";
    }
    json += "}";

    while (json.size() % 4) json += ' ';
    while (binary.size() % 4) binary += '\0';
    // The 12-byte file header, then 8 bytes of chunk header before each chunk. With 100 bytes of
    // JSON and 36 of binary, both after padding, this is 12 + 8 + 100 + 8 + 36 = 164.
    const std::size_t total = 12 + 8 + json.size() + (binary.empty() ? 0 : 8 + binary.size());
    std::string out;
    out.reserve(total);
    out += "glTF";
    append_u32(out, 2);
    append_u32(out, static_cast<std::uint32_t>(total));
    // A chunk's length leaves out its own 8-byte header, whereas the total above covers the whole
    // file.
    append_u32(out, static_cast<std::uint32_t>(json.size()));
    append_u32(out, 0x4E4F534A);  // "JSON"
    out += json;
    if (!binary.empty()) {
        append_u32(out, static_cast<std::uint32_t>(binary.size()));
        append_u32(out, 0x004E4942);  // "BIN\0"
        out += binary;
    }
    return out;
}

Primitive polygon(const std::vector<Vec3>& ring) {
    Primitive p;
    p.mode = Primitive::triangles;
    const std::size_t n = ring.size();
    // The empty primitive returned here is one that write() skips.
    if (n < 3) return p;

    // Newell's normal gives the plane's orientation for any simple ring.
    Vec3 raw{0, 0, 0};
    // The sum is twice the area along the normal. The unit square (0,0), (1,0), (1,1), (0,1) at z
    // = 0 gets 2 in z from its third edge and 0 from the others, so it faces +z.
    for (std::size_t i = 0; i < n; ++i) {
        const Vec3& a = ring[i];
        const Vec3& b = ring[(i + 1) % n];
        raw[0] += (a[1] - b[1]) * (a[2] + b[2]);
        raw[1] += (a[2] - b[2]) * (a[0] + b[0]);
        raw[2] += (a[0] - b[0]) * (a[1] + b[1]);
    }
    // A flat face needs no normals: viewers take them from the triangles' turn.
    for (const Vec3& v : ring) push(p.positions, v);

    // In the plane of the two axes other than the normal's largest, so the coordinates stay exact. Ordered to
    // turn counter-clockwise about the normal.
    const int axis = std::abs(raw[0]) > std::abs(raw[1]) ? (std::abs(raw[0]) > std::abs(raw[2]) ? 0 : 2)
                                                          : (std::abs(raw[1]) > std::abs(raw[2]) ? 1 : 2);
    // Taking the axes in cyclic order makes u, v and the normal's axis right-handed; for axis 2
    // they are x and y. A negative component means the ring is seen from behind, and the swap
    // mirrors it back to counter-clockwise.
    int u = (axis + 1) % 3, v = (axis + 2) % 3;
    if (raw[axis] < 0) std::swap(u, v);
    std::vector<triangulate::Point> flat(n);
    // Keeps the ring's order, so the triangle indices apply unchanged to the positions pushed
    // above.
    for (std::size_t i = 0; i < n; ++i) flat[i] = {ring[i][u], ring[i][v]};
    p.indices = triangulate::polygon(flat);
    // Empty indices would make write() emit the vertices as triangles in order. Clearing the
    // positions makes it skip the primitive.
    if (p.indices.empty()) p.positions.clear();
    return p;
}

Primitive tube(const Vec3& a, const Vec3& b, double diameter, int segments) {
    Primitive p;
    p.mode = Primitive::triangles;
    const Vec3 axis = normalized(sub(b, a));
    // The helper must not lie near the axis, or the cross product below would be close to zero. A
    // tube along z therefore takes x instead.
    const Vec3 helper = std::abs(axis[2]) < 0.9 ? Vec3{0, 0, 1} : Vec3{1, 0, 0};
    // The second vector needs no normalising: axis and u are perpendicular unit vectors. The angle
    // from u towards v turns counter-clockwise about the axis, which the triangle orders below
    // rely on.
    const Vec3 u = normalized(cross(axis, helper)), v = cross(axis, u);
    const double radius = diameter / 2;
    // Fewer than three segments would enclose no volume. With 24, the tube has 48 mantle vertices
    // and 25 for each cap.
    const auto s = static_cast<std::uint32_t>(std::max(segments, 3));

    for (std::uint32_t i = 0; i < s; ++i) {  // the mantle: one pair of vertices per segment
        const double t = 2 * std::numbers::pi * i / s;
        const Vec3 out{std::cos(t) * u[0] + std::sin(t) * v[0], std::cos(t) * u[1] + std::sin(t) * v[1],
                       std::cos(t) * u[2] + std::sin(t) * v[2]};
        // The order matters: vertex 2 * i lies at a and 2 * i + 1 at b, and both index loops count
        // on that.
        for (const Vec3& end : {a, b}) {
            push(p.positions, {end[0] + radius * out[0], end[1] + radius * out[1], end[2] + radius * out[2]});
            push(p.normals, out);
        }
    }
    for (std::uint32_t i = 0; i < s; ++i) {
        const std::uint32_t j = (i + 1) % s;
        // Two triangles per segment, facing outwards. With 24 segments the first gives 0, 2, 1 and
        // 1, 2, 3; the last wraps to 46, 0, 47 and 47, 0, 1.
        p.indices.insert(p.indices.end(), {2 * i, 2 * j, 2 * i + 1, 2 * i + 1, 2 * j, 2 * j + 1});
    }
    for (int cap = 0; cap < 2; ++cap) {  // the two end discs
        const Vec3& end = cap ? b : a;
        const Vec3 normal = cap ? axis : Vec3{-axis[0], -axis[1], -axis[2]};
        // Taken before the centre is pushed, so it is that vertex's index, with the rim following
        // it. For 24 segments the caps start at 48 and 73.
        const auto centre = static_cast<std::uint32_t>(p.positions.size() / 3);
        push(p.positions, end);
        push(p.normals, normal);
        for (std::uint32_t i = 0; i < s; ++i) {
            // An offset in floats, not vertices: for cap 1 and i = 2 it is vertex 5, floats 15 to
            // 17. The rim is duplicated because its normals point along the axis here and outwards
            // on the mantle.
            const std::size_t rim = 3 * (2 * i + cap);
            const Vec3 corner{p.positions[rim], p.positions[rim + 1], p.positions[rim + 2]};
            push(p.positions, corner);
            push(p.normals, normal);
        }
        for (std::uint32_t i = 0; i < s; ++i) {
            const std::uint32_t k = centre + 1 + i, l = centre + 1 + (i + 1) % s;
            // The rim turns counter-clockwise about the axis, which faces outwards at b; at a the
            // order is reversed so that the disc faces the other way.
            if (cap) p.indices.insert(p.indices.end(), {centre, k, l});
            else p.indices.insert(p.indices.end(), {centre, l, k});
        }
    }
    return p;
}

}  // namespace tessam::geometry::glb
