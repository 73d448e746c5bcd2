// The views module's body: the building blocks of views, the view results and the view decorators.
#include "tessam/views/views.hpp"

// The module's names come into being in the order of these calls, imports first: declare_feature,
// for one, looks up ABC in the body as it runs.
TESSAM_MODULE("Views of a controller: data, geometry, images, maps, web pages, Plotly charts and PDF documents.",
              body) {
    using namespace tessam;
    body.import("base64");
    body.import("json");
    body.import("re");
    body.import("warnings");
    body.import("os");
    // The closing 1 makes the import relative to the package, as in 'from ._vendor import
    // filetype'.
    body.from_import("_vendor", {"filetype"}, 1);
    body.from_import("abc", {"ABC", "abstractmethod"});
    body.from_import("collections", {"OrderedDict"});
    body.from_import("enum", {"Enum"});
    body.from_import("inspect", {"signature"});
    body.from_import("io", {"BytesIO", "StringIO"});
    body.from_import("typing", {"Any", "Callable", "Tuple", "Dict", "List", "Optional", "Type", "Union", "Sequence"});
    body.from_import("entiqa", {"API"}, 1);
    body.from_import("core", {"Color", "File"}, 1);
    body.from_import("errors", {"ViewError", "SummaryError"}, 1);
    body.from_import("geometry", {"Point", "TransformableObject", "GeoPoint", "GeoPolygon", "GeoPolyline", "_GLTF"}, 1);

    views::declare_data(body);
    views::declare_map(body);
    views::declare_label(body);
    views::declare_sub_results(body);
    // Every result names _ViewResult or another result as its base, so _ViewResult has to be in
    // the body by now.
    views::declare_results(body);
    views::declare_summary(body);
    views::declare_views(body);
    views::declare_interaction(body);
}
