// The result module's body: new params, downloads, optimisation tables and their combination.
#include "tessam/result/result.hpp"

TESSAM_MODULE("Results of an app's button methods: new params, downloads and optimisation tables, alone or "
              "combined.",
              body) {
    using namespace tessam;
    using namespace tessam::result;

    body.import("re");
    body.import("warnings");
    body.from_import("io", {"BytesIO"});
    body.from_import("typing", {"Dict", "Any", "List", "Optional", "Union"});
    body.import("zipfile");
    body.from_import("entiqa", {"API"}, 1);
    body.from_import("core", {"_SerializableObject", "File"}, 1);
    body.from_import("parametrization", {"_serialize_params"}, 1);
    body.from_import("views", {"SVGResult", "PNGResult", "JPGResult", "ImageResult"}, 1);
    // What munch warns about while it first loads is not the app's concern.
    body.ignoring_warnings([&] { body.from_import("munch", {"Munch"}); });

    declare_set_params_result(body);
    body.bind("SetParametersResult", body["SetParamsResult"]);
    declare_download_result(body);
    declare_optimization_result_element(body);
    body.bind("OptimisationResultElement", body["OptimizationResultElement"]);
    declare_optimization_result(body);
    body.bind("OptimisationResult", body["OptimizationResult"]);
    declare_tessam_result(body);
    declare_safe_file_name(body);
}
