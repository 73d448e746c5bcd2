// The action-list module: the actions that tell the finite-element program what to do with a model.
#include "tessam/external/plavex/plavex.hpp"

// The imports fill the module's namespace, and the method bodies look names such as `json`,
// `ZipFile`, `_JobContent` and `ExecutionError` up there when they run. Removing an import that
// seems unused here would make those lookups fail at call time.
TESSAM_MODULE("Actions of the action-list finite-element program: energy optimisations, nodal-load copies and "
              "result writes, and the analysis job that runs the program on a model file with an action list.",
              body) {
    using namespace tessam::plavex;

    body.from_import("abc", {"ABC", "abstractmethod"});
    body.from_import("enum", {"Enum"});
    body.from_import("typing", {"List", "Optional", "Tuple", "Union"});
    body.import("base64");
    body.import("json");
    body.from_import("io", {"BytesIO"});
    body.from_import("zipfile", {"ZipFile"});
    body.from_import("external_program", {"ExternalProgram", "_JobContent", "_get_file_body"}, 1);
    body.from_import("core", {"File"}, 2);
    body.from_import("errors", {"ExecutionError"}, 2);

    declare_actions(body);
    // Must follow the import of ExternalProgram, which it reads from the body as the base class of
    // PlavexAnalysis.
    declare_analysis(body);
}
