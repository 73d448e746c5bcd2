// Geometry of the platform: geographic objects, points and the objects of a 3D
// scene, and their conversion into a glTF binary file.
#include "geometry/geometry.hpp"

TESSAM_MODULE("Geometry objects of the platform.", body) {
    body.from_import("core", {"Color", "File"}, 1);
    tessam::geometry::declare_geographic(body);
    tessam::geometry::declare_objects(body);
}
