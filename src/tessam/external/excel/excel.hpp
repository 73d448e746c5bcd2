// The class groups of the Excel module, declared by module.cpp in order.
#pragma once

#include "support/support.hpp"

namespace tessam::excel {

void declare_macro(ModuleBody& body);  // macro.cpp: Macro
void declare_excel(ModuleBody& body);  // job.cpp: Excel

}  // namespace tessam::excel
