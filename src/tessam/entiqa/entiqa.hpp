// The REST client module: its class statements, in load order, and what its
// request bodies share.
#pragma once

#include <initializer_list>
#include <span>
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
// InternalError() without a failure named. The message has `subject` in place
// of its `{}`, made only when it is raised.
struct ReplyCheck {
    std::initializer_list<long> ok = {200};
    nb::handle failure = nb::handle();
    const char* refusal = nullptr;
    const char* message = nullptr;
    nb::handle subject = nb::handle();
    std::initializer_list<long> refused = {403, 404};
};

// The status check of every request, with its messages as data:
//
//     check_reply(a, reply, {.refusal = "EntityNotFoundError", .message = "... id {} ...", .subject = id});
void check_reply(const Args& a, nb::handle reply, const ReplyCheck& check);

// `session.<verb>(url, params=params, headers=self._headers, json=json, timeout=_REQUEST_TIMEOUT)`, `params` and
// `json` left out when not given.
nb::object send(const Args& a, const char* verb, nb::handle url, nb::handle params = nb::handle(),
                nb::handle json = nb::handle());

// `self.<names[i]> = values[i]` in order, as an __init__ body's set_attributes
// stores them: each in the place the class keeps it while `places` (kept by
// the caller for its list of names) holds, the rest by set_own.
void store_attributes(nb::handle self, detail::InlinePlaces& places, std::span<const nb::handle> names,
                      std::span<const nb::handle> values);

// `str(flag).lower()`: "true" or "false" for a bool.
nb::object lower_text(nb::handle flag);

// records.cpp: the body of `_ResolvedEntity.from_json`. And its work for
// `cls`, `api` and `record`, with its check of the record, done in place of a
// call of `from_json` once runs_body has told it is the class's own.
nb::object resolved_from_json(const Args& a);
nb::object resolved_record(const Args& a, nb::handle from_json, nb::handle cls, nb::handle api, nb::handle record);

// entity.cpp: the body of `Entity._from_resolved`, and its work done in place of a call of it.
nb::object entity_from_resolved(const Args& a);
nb::object entity_of_resolved(nb::handle from_resolved, nb::handle cls, nb::handle resolved);

// `raise TypeError("Incorrect entity id '<value>' (must be integer)")`.
[[noreturn]] void raise_incorrect_entity_id(nb::handle value);

// entiqa_fast_path.cpp: a new instance of `cls` as the class call makes it,
// for a class made as every class is (type's call, object's __new__, nothing
// abstract) whose __init__, as the call finds it, is the compiled function with
// the body `init`; that function is put in `found`. The caller then does the
// __init__'s work on the instance, in as_body(found, ...), in place of the
// call. Null for any other class, which the caller calls.
nb::object bare_instance(nb::handle cls, Body::Function init, nb::object& found);

// entiqa_fast_path.cpp: gives the class, whose __next__ is the compiled
// function with the body `next`, a step of iteration of its own. While the
// class's __next__ is that function, the step runs `element`, that body's work
// without its StopIteration: an element, or nothing at the end.
void take_next_step(nb::handle cls, Body::Function next, Body::Function element);


// `record[key]` of a record the platform answered: a plain dict's item read in
// place, KeyError as its subscription raises it; any other value subscripted.
nb::object record_member(nb::handle record, nb::handle key);

// `[item]`, a new list of the one item.
nb::object one_item_list(nb::handle item);

// `from .parametrization import <name>`, run now: the import's own answer, read
// again only once what it rests on has changed.
nb::object form_module_name(const Args& a, nb::handle name, const char* text);

// `from .parametrization import <names>`, run where needed. The form module
// loads this one as it loads, so this one never imports it at load.
std::vector<nb::object> import_from_form_module(const Args& a, std::initializer_list<const char*> names);

}  // namespace tessam::entiqa
