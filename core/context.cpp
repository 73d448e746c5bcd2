// _Context: the running job as the SDK sees it.
#include "core/core.hpp"

namespace tessam::core {

// Declares a class whose attributes all sit on the class itself. The session and the cache are
// created once, here, and shared by whoever reads them through the class, so requests and
// OrderedDict must already be in the body.
void declare_context(ModuleBody& body) {
    ClassStatement cls(body, "_Context");
    cls.doc(
        "The running job as the SDK sees it. The platform's job runner sets `job_token` and "
        "`api_endpoint` (the REST base URL) before it calls the app; `session` is the job's HTTP "
        "session and `api_local_cache` the REST client's memo of read requests.");
    cls.attribute("job_token", nb::none());
    cls.attribute("api_endpoint", nb::none());
    cls.attribute("session", body["requests"].attr("Session")());
    cls.attribute("api_local_cache", body["OrderedDict"]());
    cls.attribute("tessam_enforce_field_constraints", nb::bool_(true));
    cls.finish();
}

}  // namespace tessam::core
