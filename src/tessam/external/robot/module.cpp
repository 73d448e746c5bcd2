// The Robot module: the analysis job that runs Robot on a worker.
#include "tessam/external/robot/robot.hpp"

TESSAM_MODULE("The analysis job that runs Robot on a worker: results, the Robot model file, or both.", body) {
    using namespace tessam::robot;

    body.import("base64");
    body.from_import("typing", {"Optional"});
    body.from_import("external_program", {"ExternalProgram", "_JobContent"}, 1);
    body.from_import("core", {"File"}, 2);

    declare_analysis(body);
}
