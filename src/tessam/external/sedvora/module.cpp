// The settlement module: one- and two-dimensional models, their input file, the
// job that runs the program on a worker, and the reader of its result file.
#include "tessam/external/sedvora/sedvora.hpp"

TESSAM_MODULE("Settlements: one- and two-dimensional settlement models, their input file, the analysis job that "
              "runs the settlement program on a worker, and the reader of its result file.",
              body) {
    using namespace tessam;
    using namespace tessam::sedvora;

    body.import("base64");
    body.import("re");
    body.from_import("abc", {"ABCMeta", "abstractmethod"});
    body.from_import("collections", {"OrderedDict"});
    body.from_import("datetime", {"datetime"});
    body.from_import("enum", {"Enum"});
    body.from_import("io", {"BytesIO", "StringIO"});
    body.from_import("typing", {"Union", "List", "Dict", "Tuple", "Any", "Optional", "cast"});
    body.from_import("errors", {"ModelError", "ParsingError", "InternalError"}, 2);
    body.from_import("core", {"_post_on_addon_endpoint", "Color", "File"}, 2);
    body.from_import("external_program",
                     {"ExternalProgram", "_JobContent", "_zarurad_exception_map", "_get_zarurad_file_body"}, 1);

    declare_analysis(body);
    declare_enumerations(body);
    declare_records(body);
    declare_geometry(body);
    declare_drain(body);
    declare_geometry_1d(body);
    declare_loads(body);
    declare_models(body);
    declare_parser(body);
}
