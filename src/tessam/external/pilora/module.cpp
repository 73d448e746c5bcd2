// The pile-foundation module: models of the bearing-piles and tension-piles
// program, the job that runs it, and the parsers of its output file.
#include "tessam/external/pilora/pilora.hpp"

TESSAM_MODULE("Pile foundations: bearing-piles and tension-piles models, their input file, the analysis job "
              "that runs the pile program on a worker, and the parsers of its output file.",
              body) {
    using namespace tessam;
    using namespace tessam::pilora;

    body.import("json");
    body.import("re");
    body.import("shlex");
    body.import("warnings");
    body.from_import("abc", {"ABCMeta", "abstractmethod"});
    body.from_import("datetime", {"datetime"});
    body.from_import("enum", {"Enum"});
    body.from_import("io", {"BytesIO", "StringIO"});
    body.from_import("typing", {"Dict", "Any", "List", "Tuple", "Union", "Type", "Optional", "cast", "TextIO"});
    body.from_import("external_program", {"ExternalProgram", "_zarurad_exception_map", "_get_zarurad_file_body"}, 1);
    body.from_import("core", {"_post_on_addon_endpoint", "File", "Color"}, 2);
    body.from_import("entiqa", {"API"}, 2);
    body.from_import("errors", {"ModelError", "ParsingError", "InternalError"}, 2);
    body.from_import("geo", {"GEFData"}, 2);
    // What pandas warns about while it loads is not the app's concern.
    body.ignoring_warnings([&] { body.import_as("pandas", "pd"); });

    declare_analysis(body);
    declare_enumerations(body);
    declare_naming(body);
    declare_options(body);
    declare_soil(body);
    declare_shapes(body);
    declare_pile_types(body);
    declare_models(body);
    declare_parsers(body);
}
