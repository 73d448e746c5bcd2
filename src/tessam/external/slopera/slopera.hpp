// The class statement of the slope-stability module, declared by module.cpp.
#pragma once

#include "support/support.hpp"

namespace tessam::slopera {

void declare_analysis(ModuleBody& body);  // analysis.cpp: SloperaAnalysis

}  // namespace tessam::slopera
