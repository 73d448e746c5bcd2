// The class groups of the concrete-section module, declared by module.cpp in order.
#pragma once

#include "support/support.hpp"

namespace tessam::sectura {

// analysis.cpp: SecturaAnalysis
void declare_analysis(ModuleBody& body);
// model.cpp: _Model, _EnumEncoder, OpenModel
void declare_model(ModuleBody& body);
// prototypes.cpp: _SectionPrototype, SectionPrototype1D, RectSection, GeneralShape, _SectionPrototype2D
void declare_prototypes(ModuleBody& body);
// members.cpp: Member, Beam, CompressionMember, OneWaySlab
void declare_members(ModuleBody& body);
// simple_model.cpp: Model
void declare_simple_model(ModuleBody& body);
// results.cpp: SecturaOutputFileParser (with SectionResult), OutputFileParser
void declare_results(ModuleBody& body);

}  // namespace tessam::sectura
