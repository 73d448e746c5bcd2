// The class groups of the structural model builder module and what they share.
#pragma once

#include "support/support.hpp"

namespace tessam::framix {

// model.cpp: Model, its object lists, document, input file and factories
void declare_model(ModuleBody& body);

}  // namespace tessam::framix
