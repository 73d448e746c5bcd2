// The class groups of the settlement module, declared by module.cpp in order,
// and what their bodies share.
#pragma once

#include "support/support.hpp"

namespace tessam::sedvora {

// --- Class statements, in the order the module body runs them.

void declare_analysis(ModuleBody& body);      // analysis.cpp: SedvoraAnalysis
void declare_enumerations(ModuleBody& body);  // records.cpp: the four enumerations
void declare_records(ModuleBody& body);       // records.cpp: DrainageSimpleMode, Metadata, _Material
void declare_geometry(ModuleBody& body);      // geometry.cpp: points, curves, curve lists, _Layer, _Vertical
void declare_drain(ModuleBody& body);         // records.cpp: VerticalDrain
void declare_geometry_1d(ModuleBody& body);   // geometry.cpp: _Geometry1D
void declare_loads(ModuleBody& body);         // loads.cpp: the load classes
void declare_models(ModuleBody& body);        // models.cpp: _Model, Model1D, then Model2D
void declare_model_2d(ModuleBody& body);      // model_2d.cpp: Model2D, declared by declare_models
void declare_parser(ModuleBody& body);        // parser.cpp: OutputFileParser

// The empty body of an abstract member: returns None.
nb::object nothing(const Args& a);

// `sequence[index]` through the sequence's own lookup: out of range is its
// IndexError; a negative index counts from the end.
inline nb::object item(nb::handle sequence, long index) { return sequence[nb::int_(index)]; }

// `[value]`.
inline nb::list list_of(nb::handle value) {
    nb::list list;
    list.append(value);
    return list;
}

}  // namespace tessam::sedvora
