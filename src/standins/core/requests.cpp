// The request plumbing of the REST client and the platform's services:
// endpoint, headers, multipart bodies.
#include "standins/core/core.hpp"

namespace tessam::core {

namespace {

using namespace nb::literals;

// "Job token is not set", the text apps match, and where the token comes from.
[[noreturn]] void raise_no_job_token() {
    raise_error_with_note(PyExc_EnvironmentError, "Job token is not set",
                          "Set tessam.core._Context.job_token to the job's token (the platform's job runner sets it "
                          "for a running job)");
}

// The body is the HTTP library toolbelt's multipart encoder, imported with the
// first body (the library is slow to import). The body answers for it:
// content_type, len, read, ...
void declare_multipart_encoder(ModuleBody& body) {
    ClassStatement cls(body, "_MultipartEncoder");
    cls.doc("A multipart body of form fields followed by a file stream, sent as `data`.");
    cls.method("__init__", "(self, fields, file)", [](const Args& a) {
        nb::list fields;
        nb::object items = nb::borrow(a["fields"]).attr("items"_name)();
        for (nb::handle item : items) fields.append(item);
        fields.append(nb::make_tuple("file", nb::make_tuple("file", a["file"])));
        nb::object encoder = nb::module_::import_("requests_toolbelt").attr("MultipartEncoder"_name)(fields);
        set_own(a["self"], "_encoder"_name, encoder);
    });
    cls.method("__getattr__", "(self, name)", [](const Args& a) {
        nb::handle self = a["self"], name = a["name"];
        if (name.equal("_encoder"_name)) raise_from_none(nb::handle(PyExc_AttributeError)(name));
        return nb::getattr(get_own(self, "_encoder"_name), name);
    });
    cls.finish();
}

// A failed service reply carries {"error_type": <name>, "message": <text>}. A
// name in `error_mapping` raises its class with the message.
nb::object post_on_addon_endpoint(const Args& a) {
    nb::handle path = a["path"];
    nb::object context = a.global("_Context");
    nb::object token = context.attr("job_token"_name);
    if (token.is_none()) raise_no_job_token();
    nb::object url = a.global("_get_api_endpoint")() + nb::borrow(path);
    nb::object headers = a.global("_get_requests_headers")(token);
    nb::object internal_error = a.global("InternalError");

    nb::object response;
    try {
        response = context.attr("session"_name).attr("post"_name)(url, "json"_a = a["data"], "headers"_a = headers,
                                                                  "timeout"_a = a["timeout"]);
    } catch (nb::python_error& e) {
        // The session has imported the HTTP library by now.
        if (!e.matches(nb::module_::import_("requests").attr("RequestException"_name))) throw;
        Handling handling(e);
        raise_error_from(internal_error, message("The platform service '{}' could not be reached", path), e.value());
    }

    nb::object status = response.attr("status_code"_name);
    const bool succeeded = status.equal(nb::int_(200));
    nb::object reply = nb::none();
    try {
        reply = response.attr("json"_name)();
    } catch (nb::python_error& e) {
        if (!e.matches(PyExc_ValueError)) throw;
        if (succeeded) {
            Handling handling(e);
            raise_error_from(internal_error, message("The platform service '{}' gave a reply that is not JSON", path),
                             e.value());
        }
    }
    if (succeeded) return reply;

    nb::object mapping = nb::borrow(a["error_mapping"]);
    if (!mapping.is_none() && nb::isinstance<nb::dict>(reply)) {
        nb::object name = nb::borrow<nb::dict>(reply).get("error_type"_name, nb::none());
        if (!name.is_none() && contains(mapping, name))
            raise_error(mapping[name], nb::str(nb::borrow<nb::dict>(reply).get("message"_name, nb::str(""))));
    }
    raise_error(internal_error, message("The platform service '{}' failed with status {}", path, status));
}

}  // namespace

void declare_requests(ModuleBody& body) {
    body.def("_get_api_endpoint", "() -> str", "The REST base URL of the platform, ending in '/'.",
             [](const Args& a) -> nb::object {
                 nb::object endpoint = a.global("_Context").attr("api_endpoint"_name);
                 if (endpoint.is_none()) raise_error(PyExc_EnvironmentError, "API endpoint is not set");
                 nb::str url(endpoint);
                 // A NUL byte would cut the URL wherever a C string carries it.
                 if (contains(url, nb::str("\0", 1))) raise_error(PyExc_ValueError, "API endpoint contains a NUL byte");
                 if (!truthy(url.attr("endswith"_name)("/"))) return url + nb::str("/");
                 return url;
             });
    body.def("_get_requests_user_agent_header", "() -> dict", [](const Args& a) {
        nb::dict headers;
        headers["User-Agent"_name] = a.global("_USER_AGENT");
        return headers;
    });
    body.def("_get_requests_headers", "(token: str) -> dict", "The headers of every REST request of the job.",
             [](const Args& a) {
                 nb::dict headers;
                 headers["User-Agent"_name] = a.global("_USER_AGENT");
                 if (a["token"].is_none()) raise_no_job_token();
                 headers["Authorization"_name] = message("Bearer {}", a["token"]);
                 return headers;
             });
    declare_multipart_encoder(body);
    body.def("_post_on_addon_endpoint", "(path: str, data, *, timeout=60, error_mapping=None)",
             "Posts `data` as JSON to a platform service and returns its decoded reply; a failure raises "
             "InternalError, a service error listed in `error_mapping` the class it maps to.",
             post_on_addon_endpoint);
}

}  // namespace tessam::core
