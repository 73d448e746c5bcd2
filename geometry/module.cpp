// Geometry of the platform: geographic points, polylines and polygons.
#include "geometry/geometry.hpp"

TESSAM_MODULE("Geometry objects of the platform.", body) {
    tessam::geometry::declare_geographic(body);
}
