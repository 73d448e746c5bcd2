// The declarations of the Dynamo module, made by module.cpp in order.
#pragma once

#include "support/support.hpp"

namespace tessam::dynamo {

void declare_graph(ModuleBody& body);     // graph.cpp: DynamoFile
void declare_output(ModuleBody& body);    // output.cpp: get_dynamo_result
void declare_geometry(ModuleBody& body);  // geometry.cpp: convert_geometry_to_glb

}  // namespace tessam::dynamo
