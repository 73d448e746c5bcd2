// Macro: one macro of the workbook that the worker runs.
#include "tessam/external/excel/excel.hpp"

namespace tessam::excel {

namespace {

nb::object macro_init(const Args& a) {
    set_attributes(a, {"command"});
    return nb::none();
}

// The attribute is called command, but the worker's entry calls it "name": Macro("Main") becomes
// {"name": "Main"}.
nb::object macro_serialize(const Args& a) {
    nb::dict entry;
    entry["name"] = a["self"].attr("command");
    return entry;
}

}  // namespace

// Macro has no base class, so this needs nothing from the module body beforehand, unlike Excel,
// which needs its base imported.
void declare_macro(ModuleBody& body) {
    ClassStatement cls(body, "Macro");
    cls.doc("A macro of the workbook, run by the worker in the order the job lists it.");
    cls.method("__init__", "(self, command: str)", macro_init, ":param command: the name of the macro to run.\n");
    cls.method("serialize", "(self) -> dict", macro_serialize, "The macro's entry of the job content.");
    cls.finish();
}

}  // namespace tessam::excel
