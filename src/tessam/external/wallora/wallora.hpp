// The class statement of the sheet-pile-wall module, declared by module.cpp.
#pragma once

#include "support/support.hpp"

namespace tessam::wallora {

void declare_analysis(ModuleBody& body);  // analysis.cpp: WalloraAnalysis

}  // namespace tessam::wallora
