// The geotechnical module: soils, one- and two-dimensional soil layouts, CPT
// data, its classification and its plots.
#include "tessam/geo/geo.hpp"

TESSAM_MODULE("Geotechnical data: soils, soil layouts, GEF cone-penetration tests and their classification.",
              body) {
    using namespace tessam;
    body.import("base64");
    body.import("math");
    body.import("os");
    body.import("warnings");
    body.import("functools");
    body.from_import("abc", {"ABC", "abstractmethod"});
    body.from_import("io", {"BytesIO", "StringIO"});
    body.from_import("typing", {"cast", "Dict", "List", "Optional", "Tuple", "Union"});
    body.from_import("core", {"Color", "ISCLOSE_RTOL", "ISCLOSE_ATOL", "_post_on_addon_endpoint", "File"}, 1);
    body.from_import("errors", {"GEFClassificationError", "GEFParsingError"}, 1);
    body.from_import("geometry",
                     {"CircularExtrusion", "Group", "Line", "Material", "Point", "Polyline", "Polygon",
                      "TransformableObject"},
                     1);
    body.from_import("views", {"Label"}, 1);
    // The numeric and plotting libraries may warn while loading; an app that
    // turns warnings into errors must still import this module.
    body.ignoring_warnings([&] {
        body.import_as("numpy", "np");
        body.import_as("pandas", "pd");
        body.import_as("matplotlib.pyplot", "plt");
        body.from_import("matplotlib.patches", {"Rectangle"});
        body.from_import("munch", {"Munch", "munchify", "unmunchify"});
    });

    body.bind("GEFParsingException", body["GEFParsingError"]);

    geo::declare_classification(body);
    geo::declare_qualification_plot(body);
    geo::declare_gef(body);
    geo::declare_soils(body);
    geo::declare_soil_layer_2d(body);
    geo::declare_layouts(body);
    geo::declare_layout_2d(body);
}
