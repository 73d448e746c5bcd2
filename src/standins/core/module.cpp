// The core module's body: the running job's context, request plumbing, files and colours.
#include "standins/core/core.hpp"

// Fills the module's namespace with imports and constants first, then the class groups, because
// declaring a group already reads names: _Context calls OrderedDict and _FileWriter derives from
// io.BytesIO.
TESSAM_MODULE("Core services of the platform for the running job.", body) {
    using namespace tessam;
    body.import("io");
    body.import("os");
    body.import("random");
    body.from_import("collections", {"OrderedDict"});
    body.from_import("urllib.parse", {"urlsplit"});
    body.from_import("errors", {"InternalError"}, 1);

    body.bind("ISCLOSE_ATOL", nb::float_(1e-9));
    body.bind("ISCLOSE_RTOL", nb::float_(1e-9));
    body.bind("_USER_AGENT", nb::str("tessam/0.1.0"));
    // In seconds, handed to the session's get when a File first fetches its URL.
    body.bind("_FILE_REQUEST_TIMEOUT", nb::int_(60));

    core::declare_classes(body);
    core::declare_context(body);
    core::declare_requests(body);
    core::declare_color(body);
    core::declare_file(body);
}
