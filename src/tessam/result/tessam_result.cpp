// TessamResult: several results of a button method combined into one answer.
#include "tessam/result/result.hpp"

namespace tessam::result {

namespace {

nb::object tessam_result_init(const Args& a) {
    nb::handle self = a["self"];
    // The current names win over the older ones when both are given.
    nb::handle optimization = a["optimization_result"];
    nb::handle set_params = a["set_params_result"];
    // The choice goes by truth, not by None: with optimization_result left at None and a table
    // under optimisation_result, the table is kept; with neither given, None is kept.
    nb::setattr(self, "_optimization_result", truthy(optimization) ? optimization : a["optimisation_result"]);
    nb::setattr(self, "_set_params_result", truthy(set_params) ? set_params : a["set_parameters_result"]);
    nb::setattr(self, "_download_result", a["download_result"]);
    return nb::none();
}

// Ordinary dictionary updates, so a later result's key replaces an earlier one's value in place.
nb::object tessam_result_serialize(const Args& a) {
    nb::handle self = a["self"];
    nb::dict merged;
    // The order decides which part wins: if the optimisation and download parts both had a key k,
    // the download's value would stay, at the place where k first came.
    for (const char* name : {"_optimization_result", "_set_params_result", "_download_result"}) {
        nb::object part = self.attr(name);
        // Only None is skipped, so a falsy result is still serialised; with no results at all the
        // answer is an empty dict.
        if (!part.is_none()) merged.attr("update")(part.attr("_serialize")());
    }
    return merged;
}

constexpr const char* tessam_result_doc =
    "Several results of a button method combined into one answer: an optimisation table, new params and a\n"
    "    download, each optional.\n"
    "    ";

}  // namespace

void declare_tessam_result(ModuleBody& body) {
    ClassStatement cls(body, "TessamResult", {body["_SerializableObject"]});
    cls.doc(tessam_result_doc);
    // The current names follow the `*`, so positional arguments land on the older names:
    // `TessamResult(table)` fills optimisation_result, and the fallback in `__init__` picks it up.
    cls.method("__init__",
               "(self, optimisation_result: OptimizationResult = None, set_parameters_result: SetParamsResult = None, "
               "download_result: DownloadResult = None, *, optimization_result: OptimizationResult = None, "
               "set_params_result: SetParamsResult = None)",
               tessam_result_init,
               ":param optimisation_result: older name of optimization_result.\n"
               ":param set_parameters_result: older name of set_params_result.\n"
               ":param download_result: a download.\n"
               ":param optimization_result: an optimisation table.\n"
               ":param set_params_result: new params.\n");
    cls.method("_serialize", "(self) -> dict", tessam_result_serialize);
    cls.finish();
}

}  // namespace tessam::result
