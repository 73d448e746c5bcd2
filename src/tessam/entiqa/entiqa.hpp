// The REST client module: its class statements, in load order, and what its
// request bodies share.
#pragma once

#include <initializer_list>
#include <string>
#include <vector>

#include "support/support.hpp"

namespace tessam::entiqa {

// --- Class statements, in the order the module body runs them.

void declare_memo(ModuleBody& body);             // memo.cpp
void declare_file_resources(ModuleBody& body);   // files.cpp
void declare_records(ModuleBody& body);          // records.cpp: User, EntityType, _ResolvedEntity, EntityRevision
void declare_entity(ModuleBody& body);           // entity.cpp
void declare_entity_list(ModuleBody& body);      // entity_list.cpp
void declare_api(ModuleBody& body);              // api.cpp

// The text of `_PRIVILEGED_PARAM_DESCRIPTION`.
extern const char* const privileged_param_description;

// The docstring of an operation that takes `privileged`: its own text, the
// module's description of the flag, then `closing`.
std::string privileged_doc(ModuleBody& body, const char* own, const char* closing = "\n");

// --- Helpers of the request bodies. Module names are looked up at call time.

// `_Context.session`, the job's HTTP session.
nb::object session(const Args& a);
// `_REQUEST_TIMEOUT`.
nb::object request_timeout(const Args& a);

// `reply.status_code == code`, the status read anew at each test.
bool status_is(nb::handle reply, long code);

// What a request accepts of its reply's status. A status in `ok` passes; one in
// `refused` raises `refusal(message)`. Any other raises `failure(message)`, or
// InternalError() without a failure named.
struct ReplyCheck {
    std::initializer_list<long> ok = {200};
    nb::handle failure = nb::handle();
    nb::handle refusal = nb::handle();
    nb::handle message = nb::handle();
    std::initializer_list<long> refused = {403, 404};
};

// The status check of every request, with its messages as data:
//
//     check_reply(a, reply, {.refusal = a.global("EntityNotFoundError"), .message = message("...", id)});
void check_reply(const Args& a, nb::handle reply, const ReplyCheck& check);

// `raise TypeError("Incorrect entity id '<value>' (must be integer)")`.
[[noreturn]] void raise_incorrect_entity_id(nb::handle value);

// `from .parametrization import <names>`, run where needed. The form module
// loads this one as it loads, so this one never imports it at load.
std::vector<nb::object> import_from_form_module(const Args& a, std::initializer_list<const char*> names);

}  // namespace tessam::entiqa
