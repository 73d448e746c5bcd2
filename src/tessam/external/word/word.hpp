// The class groups of the Word module, declared by module.cpp in order.
#pragma once

#include "support/support.hpp"

namespace tessam::word {

void declare_components(ModuleBody& body);  // components.cpp: WordFileComponent, WordFileTag, WordFileImage
void declare_rendering(ModuleBody& body);   // rendering.cpp: WordFileResult, WordFileTemplate and the functions

}  // namespace tessam::word
