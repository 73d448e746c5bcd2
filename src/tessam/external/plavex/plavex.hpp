// The class statements of the action-list module, declared by module.cpp in order.
#pragma once

#include "support/support.hpp"

namespace tessam::plavex {

void declare_actions(ModuleBody& body);  // actions.cpp: LoadingType, PlavexAction and the three actions
void declare_analysis(ModuleBody& body);  // analysis.cpp: PlavexAnalysis

}  // namespace tessam::plavex
