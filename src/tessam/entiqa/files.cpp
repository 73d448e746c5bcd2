// Stored files: the handle that file fields hold, and the platform's record of a file.
#include "tessam/entiqa/entiqa.hpp"

namespace tessam::entiqa {

namespace {

using namespace nb::literals;

// A resource made without a client reaches the running job's platform anew at each access.
nb::object client_of(const Args& a) {
    nb::object api = get_own(a["self"], "_api"_name);
    // Any falsy _api counts as no client, not only None. The client made here is not stored on the
    // resource.
    return truthy(api) ? api : a.global("API")();
}

void declare_file_resource(ModuleBody& body) {
    // The resource holds just a source id and perhaps a client. Both properties ask the client
    // again at each access and keep no result here, so creating a resource costs no request.
    ClassStatement cls(body, "FileResource");
    cls.doc("A file stored on the platform, as file fields hold it in the params.\n"
            "\n"
            ".. warning:: Do not instantiate this class directly, it is created by the file fields.\n");
    cls.method("__init__", "(self, source_id: int, api: '_API' = None)",
               ":param source_id: source id of the stored file\n"
               ":param api: client through which the file is reached (default: a client of the running job)\n",
               [](const Args& a) { set_attributes(a, {"_source_id", "_api"}); });
    cls.property("file", {.get =
                              [](const Args& a) {
                                  nb::object fetch = client_of(a).attr("_get_file_by_source_id"_name);
                                  // The id is passed by keyword, so the client method must keep
                                  // the parameter name source_id.
                                  return fetch("source_id"_a = get_own(a["self"], "_source_id"_name));
                              },
                          .doc = "URL file (File) attached to the resource."});
    cls.property("filename",
                 {.get =
                      [](const Args& a) -> nb::object {
                          // Goes through the file's record rather than its content: the client is
                          // asked for the record of this source id, and the name is read from it.
                          nb::object fetch = client_of(a).attr("_get_file_resource"_name);
                          return fetch("source_id"_a = get_own(a["self"], "_source_id"_name)).attr("filename"_name);
                      },
                  .doc = "Name of the file attached to the resource (requires a request to the platform)."});
    cls.finish();
}

void declare_file_record(ModuleBody& body) {
    ClassStatement cls(body, "_FileResource");
    cls.doc("The platform's record of a stored file.");
    // Everything is keyword-only, so scope and filename, both strings, cannot be swapped by
    // position.
    cls.method("__init__", "(self, *, source_id: int, scope: str, entity_id: Optional[int], filename: str)",
               ":param source_id: source id of the stored file\n"
               ":param scope: 'entity' or 'workspace'\n"
               ":param entity_id: the entity the file belongs to in 'entity' scope, else None\n"
               ":param filename: name of the file\n",
               [](const Args& a) { set_attributes(a, {"source_id", "scope", "entity_id", "filename"}); });
    cls.class_method("_from_json", "(cls, source_id: int, response_json: dict)", [](const Args& a) {
        nb::handle record = a["response_json"];
        // All three keys must be present: a missing one raises KeyError before a record is made.
        // For a file outside 'entity' scope, entity_id must therefore still be there, with the
        // value None. Other keys in the response are ignored.
        nb::object scope = record["scope"_name];
        nb::object entity_id = record["entity_id"_name];
        nb::object filename = record["filename"_name];
        // Built through cls, so a subclass gets records of its own type. The source id is the
        // caller's and is not read from the response.
        return a["cls"]("source_id"_a = a["source_id"], "scope"_a = scope, "entity_id"_a = entity_id,
                        "filename"_a = filename);
    });
    cls.finish();
}

}  // namespace

void declare_file_resources(ModuleBody& body) {
    declare_file_resource(body);
    declare_file_record(body);
}

}  // namespace tessam::entiqa
