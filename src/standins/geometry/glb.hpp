// Writing a 3D scene as a glTF 2.0 binary (GLB). Plain C++, no Python.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace tessam::geometry::glb {

using Vec3 = std::array<double, 3>;

struct Material {
    std::string name;
    std::array<double, 4> color{1, 1, 1, 1};  // linear RGBA, 0 to 1
    double metallic = 0;
    double roughness = 1;
};

struct Primitive {
    enum Mode : int { lines = 1, triangles = 4 };
    Mode mode = triangles;
    std::vector<float> positions;  // x, y, z per vertex
    std::vector<float> normals;    // empty, or one per vertex
    std::vector<std::uint32_t> indices;  // empty: the vertices in order
    int material = -1;
};

struct Node {  // a node's name also names its mesh
    std::string name;
    int mesh = -1;  // index into Scene::meshes, or -1
    std::vector<int> children;
};

struct Scene {
    std::vector<Material> materials;
    std::vector<std::vector<Primitive>> meshes;
    std::vector<Node> nodes;
    std::vector<int> roots;  // nodes of the scene
};

// The GLB file of a scene. The scene's z axis points up, glTF's y: the roots
// hang under one node that turns one into the other.
std::string write(const Scene& scene);

// A flat polygon through an open ring, as triangles turning counter-clockwise
// about its normal, without normals of their own. A self-crossing ring gets a
// bounded best-effort cover; one with no area gets nothing.
Primitive polygon(const std::vector<Vec3>& ring);

// A closed tube of the given diameter around the segment from a to b.
Primitive tube(const Vec3& a, const Vec3& b, double diameter, int segments = 24);

}  // namespace tessam::geometry::glb
