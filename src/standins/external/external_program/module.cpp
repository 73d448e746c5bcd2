// The platform's analysis jobs: the base of every job, the content a job sends
// to a worker, and the readers of the worker's answer.
#include "standins/external/external_program/external_program.hpp"

TESSAM_MODULE("Analysis jobs run by the platform's workers: job base, job content and the worker's answer.",
              body) {
    using namespace tessam;
    using namespace tessam::external_program;

    body.import("base64");
    body.import("binascii");
    body.import("codecs");
    body.import("gzip");
    body.import("json");
    body.import("tempfile");
    body.import("time");
    body.from_import("io", {"BytesIO", "TextIOWrapper"});
    body.from_import("typing", {"Any", "Dict", "Optional", "TextIO", "Union"});
    body.from_import("urllib.parse", {"quote"});
    body.import("requests");
    body.from_import("core", {"File", "_Context", "_get_api_endpoint", "_get_requests_headers"}, 2);
    body.from_import("errors", {"ExecutionError", "InternalError", "LicenseError"}, 2);

    declare_contents(body);
    declare_answers(body);
    declare_job(body);
}
