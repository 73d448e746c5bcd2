// The class groups of the geotechnical module, declared by module.cpp in order,
// and what their bodies share.
#pragma once

#include <string>

#include "support/support.hpp"

namespace tessam::geo {

// Soil.__eq__: soils are equal when their names are. While Soil keeps this
// body, the layout operations compare names themselves.
nb::object soil_eq(const Args& a);

// SoilLayer.thickness: the layout operations use the distance of the levels
// while a layer's class keeps this property.
nb::object soil_layer_thickness(const Args& a);

// --- Class statements, in the order the module body runs them.

void declare_classification(ModuleBody& body);       // classification.cpp: the classification methods
void declare_qualification_plot(ModuleBody& body);   // qualification_plot.cpp: _QualificationTablePlot
void declare_gef(ModuleBody& body);                  // gef.cpp: GEFData, GEFFile, gef_visualization
void declare_soils(ModuleBody& body);                // soils.cpp: Soil, UndefinedSoil, PiezoLine, SoilLayer
void declare_soil_layer_2d(ModuleBody& body);        // layouts_2d.cpp: SoilLayer2D
void declare_layouts(ModuleBody& body);              // layouts.cpp: SoilLayout, its filter step, PositionalSoilLayout
void declare_layout_2d(ModuleBody& body);            // layouts_2d.cpp: SoilLayout2D and its helper functions

// --- Shared by the bodies (common.cpp).

// `value is True`: this module's flags count only True itself.
bool is_true(nb::handle value);

// munch's converters, looked up in the module at call time.
nb::object munchify(const Args& a, nb::handle value);
nb::object unmunchify(const Args& a, nb::handle value);

// Whole metres from a level range, as the plots tick their level axes:
// numpy.arange(numpy.round(low), numpy.round(high + 1), 1.0).
nb::object level_ticks(const Args& a, nb::handle low, nb::handle high);

}  // namespace tessam::geo
