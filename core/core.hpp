// The class groups of the core module, declared by module.cpp in order.
#pragma once

#include "support/support.hpp"

namespace tessam::core {

void declare_classes(ModuleBody& body);    // UserException, _OrderedClass, _SerializableObject
void declare_context(ModuleBody& body);    // _Context and the request plumbing
void declare_color(ModuleBody& body);      // Color
void declare_file(ModuleBody& body);       // File

}  // namespace tessam::core
