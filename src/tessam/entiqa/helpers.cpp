// Helpers shared by the request bodies of the REST client.
#include "tessam/entiqa/entiqa.hpp"

namespace tessam::entiqa {

using namespace nb::literals;

// Begins with a line break so that it can be appended directly to a method's own parameter text.
const char* const privileged_param_description =
    "\n"
    ":param privileged: bypass the user access restrictions managed by the admin of an application.\n"
    "\n"
    "    .. warning:: If not used properly, (confidential) information which SHOULD NOT be accessible by a user may\n"
    "      leak (for instance by including data in a view). Please consider the following when using this flag:\n"
    "\n"
    "      - Make sure the app's admin is aware that the code circumvents certain permissions at specific places.\n"
    "      - Make sure to test the implementation thoroughly, to ensure no confidential data is leaked.\n"
    "\n"
    "    API calls can only bypass the restrictions if the key `uses_privileged_api` is set to true in the "
    "manifest. \n"
    "    This is to provide an additional layer of security / awareness.\n";

std::string privileged_doc(ModuleBody& body, const char* own, const char* closing) {
    // Read from the module body, not from the C++ constant, so the name must be bound there before
    // the first doc text is built with it.
    return std::string(own) + to_utf8(body["_PRIVILEGED_PARAM_DESCRIPTION"]) + closing;
}

// Looked up anew for each request, so a session replaced on _Context is used from the next request
// on.
nb::object session(const Args& a) { return a.global("_Context").attr("session"_name); }

nb::object request_timeout(const Args& a) { return a.global("_REQUEST_TIMEOUT"); }

bool status_is(nb::handle reply, long code) { return get_own(reply, "status_code"_name).equal(nb::int_(code)); }

namespace {

bool status_among(nb::handle reply, std::initializer_list<long> codes) {
    // An empty list of codes matches nothing.
    for (long code : codes)
        if (status_is(reply, code)) return true;
    return false;
}

nb::str reply_message(const ReplyCheck& check) {
    // Without a subject the text is used as it stands, so braces in it are not treated as a place
    // to fill.
    return check.subject.is_valid() ? message(check.message, check.subject) : nb::str(check.message);
}

}  // namespace

void check_reply(const Args& a, nb::handle reply, const ReplyCheck& check) {
    // The order decides the error. With ok {200} and refused {404}, a 404 raises the refusal, if
    // one is named, while a 500 raises the failure if there is one and InternalError otherwise.
    if (status_among(reply, check.ok)) return;
    // The refusal is a name looked up in the module's globals when it is raised; the failure below
    // is the exception type itself.
    if (check.refusal && status_among(reply, check.refused)) raise_error(a.global(check.refusal), reply_message(check));
    if (check.failure) raise_error(check.failure, reply_message(check));
    raise_error(a.global("InternalError"));
}

nb::object send(const Args& a, const char* verb, nb::handle url, nb::handle params, nb::handle json) {
    // An argument counts as absent only when its handle is invalid. A Python None is a valid
    // handle and is sent on as params=None or json=None.
    nb::object headers = get_own(a["self"], "_headers"_name);
    nb::object timeout = request_timeout(a);
    nb::object http = session(a);
    // The verb is the name of the session method to call, such as "get".
    nb::handle name = interned(verb);
    // The keywords in the order a request names them, the absent ones left out.
    if (params.is_valid() && json.is_valid())
        return call_method_with(http, name, {url},
                                {{"params"_name, params}, {"headers"_name, headers}, {"json"_name, json},
                                 {"timeout"_name, timeout}});
    if (params.is_valid())
        return call_method_with(http, name, {url},
                                {{"params"_name, params}, {"headers"_name, headers}, {"timeout"_name, timeout}});
    if (json.is_valid())
        return call_method_with(http, name, {url},
                                {{"headers"_name, headers}, {"json"_name, json}, {"timeout"_name, timeout}});
    return call_method_with(http, name, {url}, {{"headers"_name, headers}, {"timeout"_name, timeout}});
}

void store_attributes(nb::handle self, detail::InlinePlaces& places, std::span<const nb::handle> names,
                      std::span<const nb::handle> values) {
    // store_inline reports how many leading attributes it has stored, and the loop sets the rest
    // one by one. If it stores 4 of 6, indices 4 and 5 are set here. The two spans run in
    // parallel, so there must be a value for each name.
    for (std::size_t stored = detail::store_inline(self, places, names, values); stored < names.size(); ++stored)
        set_own(self, names[stored], values[stored]);
}

nb::object lower_text(nb::handle flag) {
    // A bool's text is one of two: no text made and lowered.
    if (flag.is(nb::bool_(true))) return nb::borrow("true"_name);
    if (flag.is(nb::bool_(false))) return nb::borrow("false"_name);
    // Anything but the two bools takes Python's own text: 1 gives "1", not "true", and None gives
    // "none".
    return nb::str(flag).attr("lower"_name)();
}

void raise_incorrect_entity_id(nb::handle value) {
    raise_error(PyExc_TypeError, message("Incorrect entity id '{}' (must be integer)", value));
}

std::vector<nb::object> import_from_form_module(const Args& a, std::initializer_list<const char*> names) {
    return import_names(a.globals(), "parametrization", std::vector<const char*>(names), 1);
}

}  // namespace tessam::entiqa
