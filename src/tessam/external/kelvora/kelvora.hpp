// The class statement of the newer slope-stability module, declared by module.cpp.
#pragma once

#include "support/support.hpp"

namespace tessam::kelvora {

void declare_analysis(ModuleBody& body);  // analysis.cpp: KelvoraAnalysis

}  // namespace tessam::kelvora
