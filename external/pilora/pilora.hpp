// The class groups of the pile-foundation module, declared by module.cpp in
// order, and what their class statements and bodies share.
#pragma once

#include <initializer_list>

#include "support/support.hpp"

namespace tessam::pilora {

// --- Class statements, in the order the module body runs them.

void declare_analysis(ModuleBody& body);      // analysis.cpp: PiloraAnalysis
void declare_enumerations(ModuleBody& body);  // enumerations.cpp: the twelve enumerations
void declare_naming(ModuleBody& body);        // enumerations.cpp: _TYPE_NAMING, _MATERIAL_NAMING, _SLIP_LAYER_NAMING
void declare_options(ModuleBody& body);       // options.cpp: Metadata and the calculation options
void declare_soil(ModuleBody& body);          // soil.cpp: _Material, _CPT, ProfileLayer, _Profile
void declare_shapes(ModuleBody& body);        // shapes.cpp: _PileShape (with _Shape) and the twelve shapes
void declare_pile_types(ModuleBody& body);    // pile_types.cpp: the configurations, _PileType, _Pile
void declare_models(ModuleBody& body);        // models.cpp: _Model, BearingPilesModel, TensionPilesModel
void declare_parsers(ModuleBody& body);       // parsers.cpp: OutputFileParser and the version parsers

// --- Shared by the bodies (common.cpp).

// The body of a member whose behaviour is not available in this build:
// NotImplementedError naming the member.
nb::object not_available(const Args& a);

// `self._<name> = <name>` for each named parameter, in the order given.
void keep_arguments(const Args& a, std::initializer_list<const char*> names);

}  // namespace tessam::pilora
