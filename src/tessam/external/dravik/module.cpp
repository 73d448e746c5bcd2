// The pile-driving module: the analysis job that runs the wave-equation program on a worker.
#include "tessam/external/dravik/dravik.hpp"

TESSAM_MODULE("The analysis job that runs the pile-driving wave-equation program on a worker.", body) {
    using namespace tessam::dravik;

    body.import("base64");
    body.from_import("io", {"BytesIO"});
    body.from_import("typing", {"Optional", "Union"});
    body.from_import("external_program", {"ExternalProgram", "_JobContent", "_get_file_body"}, 1);
    body.from_import("core", {"File"}, 2);
    body.from_import("errors", {"ExecutionError"}, 2);

    declare_analysis(body);
}
