// The REST client module's body: its imports, constants and class statements, in load order.
#include "tessam/entiqa/entiqa.hpp"

using namespace tessam;
using namespace tessam::entiqa;

// Runs when the module is loaded: imports first, then constants, then the class statements. The
// method bodies look their names up in this module when called, as EntityRevision does with
// datetime.
TESSAM_MODULE("Client of the platform's REST interface: entities, entity types, revisions, the current user, "
              "stored files and temporary file storage.",
              body) {
    body.import("datetime");
    body.import("hashlib");
    body.import("json");
    body.import("warnings");
    body.from_import("typing", {"Any", "BinaryIO", "Iterator", "List", "Optional", "Tuple", "Union"});

    // The closing 1 is the level of a relative import, one leading dot in Python's notation.
    body.from_import("errors",
                     {"EntityNotFoundError", "InternalError", "EntityCreateError", "EntityDeleteError",
                      "EntityReviseError"},
                     1);
    body.from_import("core",
                     {"_Context", "File", "_MultipartEncoder", "_get_requests_headers",
                      "_get_requests_user_agent_header", "_get_api_endpoint"},
                     1);
    // Only this import is wrapped, so warnings from the other imports still show.
    body.ignoring_warnings([&] { body.from_import("munch", {"Munch"}); });

    body.bind("_DEFAULT_PAGINATION_LIMIT", nb::int_(100));
    body.bind("_REQUEST_TIMEOUT", nb::int_(10));
    body.bind("_PRIVILEGED_PARAM_DESCRIPTION", nb::str(privileged_param_description));

    declare_memo(body);
    declare_file_resources(body);
    // Later signatures name the classes declared here.
    declare_records(body);
    declare_entity(body);
    declare_entity_list(body);
    declare_api(body);
}
