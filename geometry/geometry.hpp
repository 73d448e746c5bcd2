// The class groups of the geometry module, declared by module.cpp in order.
#pragma once

#include "support/support.hpp"

namespace tessam::geometry {

void declare_geographic(ModuleBody& body);  // GeoPoint, GeoPolyline, GeoPolygon

}  // namespace tessam::geometry
