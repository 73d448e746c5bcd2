// The class groups of the core module, declared by module.cpp in order.
#pragma once

#include "support/support.hpp"

namespace tessam::core {

void declare_classes(ModuleBody& body);    // classes.cpp: UserException, _OrderedClass, _SerializableObject
void declare_context(ModuleBody& body);    // context.cpp: _Session, _Context
void declare_requests(ModuleBody& body);   // requests.cpp: the request plumbing and _MultipartEncoder
void declare_color(ModuleBody& body);      // color.cpp: Color
void declare_file(ModuleBody& body);       // file.cpp: _FileWriter, File

}  // namespace tessam::core
