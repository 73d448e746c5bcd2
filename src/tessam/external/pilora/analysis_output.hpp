// The bodies of the analysis job and of the output-file parsers, bound by the
// class statements of analysis.cpp and parsers.cpp.
#pragma once

#include "support/support.hpp"

namespace tessam::pilora {

// PiloraAnalysis (analysis_job.cpp).
nb::object analysis_handle_execution_error(const Args& a);
nb::object analysis_write_job_content(const Args& a);
nb::object analysis_get_output_file(const Args& a);

// OutputFileParser and the version parsers (output_reader.cpp).
nb::object parser_new(const Args& a);
nb::object parser_init(const Args& a);
nb::object parser_raw_results(const Args& a);
nb::object parser_abstract(const Args& a);  // the base's calculation_parameters and results: None
nb::object parse_tables(const Args& a);
nb::object bearing_v17_parameters(const Args& a);
nb::object bearing_v17_results(const Args& a);
nb::object tension_v17_parameters(const Args& a);
nb::object tension_v17_results(const Args& a);
nb::object verification_v17_init(const Args& a);
nb::object verification_v17_empty(const Args& a);  // its calculation_parameters and results: {}
nb::object bearing_v19_init(const Args& a);
nb::object bearing_v19_parameters(const Args& a);
nb::object v19_results(const Args& a);
nb::object verification_v19_parameters(const Args& a);

}  // namespace tessam::pilora
