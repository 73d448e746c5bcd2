// _Context: the running job as the SDK sees it.
#include "standins/core/core.hpp"

namespace tessam::core {

namespace {

// The HTTP library takes a tenth of a second to import, more than the rest of a
// module load. It is imported when the job first talks to the platform.
nb::object http_session(const Args& a) {
    nb::handle self = a["self"];
    nb::object made = nb::getattr(self, "_made"_name, nb::none());
    if (made.is_none()) {
        made = nb::module_::import_("requests").attr("Session"_name)();
        set_own(self, "_made"_name, made);
    }
    return made;
}

void declare_session(ModuleBody& body) {
    ClassStatement cls(body, "_Session");
    cls.doc("The job's HTTP session: a session of the HTTP library, made when the job first uses it.");
    // All a session offers (get, post, headers, ...) is the real session's,
    // made on first use.
    cls.method("__getattr__", "(self, name)", [](const Args& a) {
        nb::handle name = a["name"];
        if (name.equal("_made"_name)) raise_from_none(nb::handle(PyExc_AttributeError)(name));
        return nb::getattr(http_session(a), name);
    });
    cls.finish();
}

void declare_context_class(ModuleBody& body) {
    ClassStatement cls(body, "_Context");
    cls.doc(
        "The running job as the SDK sees it. The platform's job runner sets `job_token` and "
        "`api_endpoint` (the REST base URL) before it calls the app; `session` is the job's HTTP "
        "session and `api_local_cache` the REST client's memo of read requests.");
    cls.attribute("job_token", nb::none());
    cls.attribute("api_endpoint", nb::none());
    cls.attribute("session", body["_Session"]());
    cls.attribute("api_local_cache", body["OrderedDict"]());
    cls.attribute("tessam_enforce_field_constraints", nb::bool_(true));
    cls.finish();
}

}  // namespace

void declare_context(ModuleBody& body) {
    declare_session(body);
    declare_context_class(body);
}

}  // namespace tessam::core
