// The class groups of the analysis-job module, declared by module.cpp in order.
#pragma once

#include "support/support.hpp"

namespace tessam::external_program {

void declare_contents(ModuleBody& body);   // _JobContent, _StreamedDict
void declare_answers(ModuleBody& body);    // _get_file_body, _get_zarurad_file_body, _zarurad_exception_map
void declare_job(ModuleBody& body);        // ExternalProgram

}  // namespace tessam::external_program
