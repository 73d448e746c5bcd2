// The Word module: tags and images for a Word template, and the filling of the
// template by the platform's template-filling service.
#include "tessam/external/word/word.hpp"

TESSAM_MODULE("Word documents filled from a template with tagged values and images by the platform's service.",
              body) {
    using namespace tessam;
    using namespace tessam::word;

    body.import("base64");
    body.import("json");
    body.from_import("abc", {"ABC", "abstractmethod"});
    body.from_import("io", {"BytesIO"});
    body.from_import("pathlib", {"Path"});
    body.from_import("typing", {"Any", "List", "Union"});
    body.from_import("entiqa", {"API"}, 2);
    body.from_import("core", {"_post_on_addon_endpoint", "File"}, 2);
    body.from_import("errors", {"WordFileError"}, 2);

    declare_components(body);
    declare_rendering(body);
}
