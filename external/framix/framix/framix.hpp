// The class groups of the structural model builder module and what they share.
#pragma once

#include "support/support.hpp"

namespace tessam::framix {

// analysis.cpp: CalcSetting and ResultType; FramixAnalysis
void declare_enumerations(ModuleBody& body);
void declare_analysis(ModuleBody& body);

// model.cpp: Model, its object lists, document, input file and factories
void declare_model(ModuleBody& body);

// output_parser.cpp: OutputFileParser
void declare_output_parser(ModuleBody& body);

}  // namespace tessam::framix
