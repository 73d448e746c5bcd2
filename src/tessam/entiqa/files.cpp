// Stored files: the handle that file fields hold, and the platform's record of a file.
#include "tessam/entiqa/entiqa.hpp"

namespace tessam::entiqa {

namespace {

using namespace nb::literals;

// --- FileResource

nb::object file_resource_init(const Args& a) {
    set_attributes(a, {"_source_id", "_api"});
    return nb::none();
}

// A resource made without a client reaches the running job's platform anew at each access.
nb::object client_of(const Args& a) {
    nb::object api = a["self"].attr("_api");
    return truthy(api) ? api : a.global("API")();
}

nb::object file_resource_file(const Args& a) {
    return client_of(a).attr("_get_file_by_source_id")("source_id"_a = a["self"].attr("_source_id"));
}

nb::object file_resource_filename(const Args& a) {
    return client_of(a).attr("_get_file_resource")("source_id"_a = a["self"].attr("_source_id")).attr("filename");
}

// --- _FileResource

nb::object file_record_init(const Args& a) {
    set_attributes(a, {"source_id", "scope", "entity_id", "filename"});
    return nb::none();
}

nb::object file_record_from_json(const Args& a) {
    nb::handle record = a["response_json"];
    nb::object scope = record["scope"];
    nb::object entity_id = record["entity_id"];
    nb::object filename = record["filename"];
    return a["cls"]("source_id"_a = a["source_id"], "scope"_a = scope, "entity_id"_a = entity_id,
                    "filename"_a = filename);
}

}  // namespace

void declare_file_resources(ModuleBody& body) {
    {
        ClassStatement cls(body, "FileResource");
        cls.doc("A file stored on the platform, as file fields hold it in the params.\n"
                "\n"
                ".. warning:: Do not instantiate this class directly, it is created by the file fields.\n");
        cls.method("__init__", "(self, source_id: int, api: '_API' = None)", file_resource_init,
                   ":param source_id: source id of the stored file\n"
                   ":param api: client through which the file is reached (default: a client of the running job)\n");
        cls.property("file", {.get = file_resource_file, .doc = "URL file (File) attached to the resource."});
        cls.property("filename", {.get = file_resource_filename, .doc = "Name of the file attached to the resource (requires a request to the platform)."});
        cls.finish();
    }
    {
        ClassStatement cls(body, "_FileResource");
        cls.doc("The platform's record of a stored file.");
        cls.method("__init__", "(self, *, source_id: int, scope: str, entity_id: Optional[int], filename: str)",
                   file_record_init,
                   ":param source_id: source id of the stored file\n"
                   ":param scope: 'entity' or 'workspace'\n"
                   ":param entity_id: the entity the file belongs to in 'entity' scope, else None\n"
                   ":param filename: name of the file\n");
        cls.class_method("_from_json", "(cls, source_id: int, response_json: dict)", file_record_from_json);
        cls.finish();
    }
}

}  // namespace tessam::entiqa
