// The slope-stability module: the analysis job that runs the program on a worker.
#include "tessam/external/slopera/slopera.hpp"

TESSAM_MODULE("The analysis job that runs the slope-stability program on a worker.", body) {
    using namespace tessam::slopera;

    body.import("base64");
    body.from_import("io", {"BytesIO"});
    body.from_import("typing", {"Optional", "Union"});
    body.from_import("external_program",
                     {"ExternalProgram", "_JobContent", "_zarurad_exception_map", "_get_zarurad_file_body"}, 1);
    body.from_import("core", {"File"}, 2);

    declare_analysis(body);
}
