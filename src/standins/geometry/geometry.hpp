// The class groups of the geometry module, declared by module.cpp in order.
#pragma once

#include "support/support.hpp"

namespace tessam::geometry {

void declare_geographic(ModuleBody& body);  // geographic.cpp: GeoPoint, GeoPolyline, GeoPolygon
void declare_objects(ModuleBody& body);     // objects.cpp: Point, Vector and the objects of a 3D scene, _GLTF

// polylines.cpp: the profile operations in the class statement of Polyline.
void declare_profile_operations(ClassStatement& cls, Body deserialize);

}  // namespace tessam::geometry
