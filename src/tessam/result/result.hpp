// The controller results module: its class statements, in the order module.cpp runs them.
#pragma once

#include "support/support.hpp"

namespace tessam::result {

// --- Statements of the module body, in the order it runs them.

void declare_set_params_result(ModuleBody& body);            // set_params_result.cpp: SetParamsResult
void declare_download_result(ModuleBody& body);              // download.cpp: DownloadResult
void declare_optimization_result_element(ModuleBody& body);  // optimization.cpp: OptimizationResultElement
void declare_optimization_result(ModuleBody& body);          // optimization.cpp: OptimizationResult
void declare_tessam_result(ModuleBody& body);                // tessam_result.cpp: TessamResult
void declare_safe_file_name(ModuleBody& body);               // download.cpp: _create_safe_file_name

}  // namespace tessam::result
