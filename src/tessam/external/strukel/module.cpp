// The instruction-list module: a structural model built as remote calls of the
// program, the family interfaces that record them, and the analysis job.
#include "tessam/external/strukel/strukel.hpp"

TESSAM_MODULE(nullptr, body) {
    using namespace tessam::strukel;

    body.import("base64");
    body.from_import("abc", {"ABC", "abstractmethod"});
    body.from_import("typing", {"List", "Tuple", "Any", "Dict", "Optional", "Iterator", "Union"});
    body.from_import("enum", {"Enum", "auto"});
    body.from_import("io", {"BytesIO"});
    body.from_import("external_program", {"ExternalProgram", "_JobContent", "_get_file_body"}, 1);
    body.from_import("core", {"File"}, 2);
    body.from_import("errors", {"ModelError"}, 2);

    declare_analysis(body);
    declare_records(body);
    declare_references(body);
    declare_objects(body);
    declare_interfaces(body);
    declare_lines(body);
    declare_supports(body);
    declare_model(body);
}
