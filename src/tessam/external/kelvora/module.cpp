// The newer slope-stability module: the analysis job that runs the program on a worker.
#include "tessam/external/kelvora/kelvora.hpp"

TESSAM_MODULE("The analysis job that runs the newer slope-stability program on a worker.", body) {
    using namespace tessam::kelvora;

    body.from_import("typing", {"Optional", "TextIO"});
    body.from_import("external_program",
                     {"ExternalProgram", "_zarurad_exception_map", "_get_zarurad_file_body"}, 1);
    body.from_import("core", {"File"}, 2);

    declare_analysis(body);
}
