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

// A failed read of a caller's stream puts the stream back where the reader
// found it.
template <class Read>
nb::object restoring_on_failure(nb::handle stream, nb::handle position, Read&& read) {
    try {
        return read();
    } catch (...) {
        stream.attr("seek"_name)(position);
        throw;
    }
}

}  // namespace tessam::framix
