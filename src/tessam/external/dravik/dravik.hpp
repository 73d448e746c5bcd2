// The class statement of the pile-driving module, declared by module.cpp.
#pragma once

#include "support/support.hpp"

namespace tessam::dravik {

void declare_analysis(ModuleBody& body);  // analysis.cpp: DravikAnalysis

}  // namespace tessam::dravik
