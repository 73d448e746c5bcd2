// The class statement of the Robot module, declared by module.cpp.
#pragma once

#include "support/support.hpp"

namespace tessam::robot {

void declare_analysis(ModuleBody& body);  // analysis.cpp: RobotAnalysis

}  // namespace tessam::robot
