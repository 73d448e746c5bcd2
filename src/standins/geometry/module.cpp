// The geometry module's body: geographic objects, points and the objects of a 3D scene.
#include "standins/geometry/geometry.hpp"

TESSAM_MODULE("Geometry objects of the platform.", body) {
    body.from_import("core", {"Color", "File"}, 1);
    tessam::geometry::declare_geographic(body);
    tessam::geometry::declare_objects(body);
}
