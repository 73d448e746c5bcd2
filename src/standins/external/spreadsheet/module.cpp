// The spreadsheet cells an Excel job fills in and reads back. Input cells,
// named or direct, hold values. Output cells, named or direct, take the
// worker's results and know their own entry of a run's results.
#include "support/support.hpp"

namespace tessam::spreadsheet {
namespace {

using namespace nb::literals;

// Every body reads its arguments by position (self first, then the
// parameters in declared order) and the cell's attributes by the short road:
// cells are made and serialised by the thousand.

// The value as an older worker takes it: always as text.
nb::object cell_value(const Args& a) {
    nb::object value = get_own(a[0], "value"_name);
    return truthy(a[1]) ? nb::object(nb::str(value)) : value;
}

void put_address(nb::dict& entry, nb::handle self) {
    entry["sheet_name"_name] = get_own(self, "sheet_name"_name);
    entry["column"_name] = get_own(self, "column"_name);
    entry["row"_name] = get_own(self, "row"_name);
}

// An entry that is not a mapping, or lacks a member, is nobody's result.
nb::object member(nb::handle entry, nb::handle key) {
    if (!nb::isinstance<nb::dict>(entry)) return nb::object();
    return nb::borrow<nb::dict>(entry).get(key, nb::handle());
}

bool same(nb::handle entry, nb::handle key, nb::handle value) {
    nb::object found = member(entry, key);
    return found.is_valid() && found.equal(value);
}

// Output cells: the result stays None until a run gives it a value.
void declare_result(ClassStatement& cls) {
    cls.property("result", {.get = [](const Args& a) { return get_own(a[0], "_result"_name); },
                            .get_signature = "(self) -> Any",
                            .set = [](const Args& a) { set_own(a[0], "_result"_name, a[1]); },
                            .doc = "The cell's value after a run; None before."});
}

void declare_named_input_cell(ModuleBody& body) {
    ClassStatement cls(body, "NamedInputCell");
    cls.doc("An input cell addressed by its name in the workbook.");
    cls.method("__init__", "(self, name: str, value: Any)",
               [](const Args& a) { set_attributes(a, {"name", "value"}); });
    cls.method("serialize", "(self, use_old_worker_interface: bool = False) -> dict",
               "The cell's entry; with `use_old_worker_interface` the value is given as text.", [](const Args& a) {
                   nb::dict entry;
                   entry["name"_name] = get_own(a[0], "name"_name);
                   entry["value"_name] = cell_value(a);
                   return entry;
               });
    cls.finish();
}

void declare_direct_input_cell(ModuleBody& body) {
    ClassStatement cls(body, "DirectInputCell");
    cls.doc("An input cell addressed by worksheet, column and row.");
    cls.method("__init__", "(self, sheet_name: str, column: str, row: int, value: Any)",
               [](const Args& a) { set_attributes(a, {"sheet_name", "column", "row", "value"}); });
    cls.method("serialize", "(self, use_old_worker_interface: bool = False) -> dict",
               "The cell's entry; with `use_old_worker_interface` the value is given as text.", [](const Args& a) {
                   nb::dict entry;
                   put_address(entry, a[0]);
                   entry["value"_name] = cell_value(a);
                   return entry;
               });
    cls.finish();
}

void declare_named_output_cell(ModuleBody& body) {
    ClassStatement cls(body, "NamedOutputCell");
    cls.doc("An output cell addressed by its name; a run writes its value into `result`.");
    cls.method("__init__", "(self, name: str)", [](const Args& a) {
        set_attributes(a, {"name"});
        set_own(a[0], "_result"_name, nb::none());
    });
    cls.method("serialize", "(self) -> dict", "The cell's entry.", [](const Args& a) {
        nb::dict entry;
        entry["name"_name] = get_own(a[0], "name"_name);
        return entry;
    });
    cls.method("equals", "(self, result) -> bool", "Whether a result entry is this cell's.",
               [](const Args& a) { return same(a[1], "name"_name, get_own(a[0], "name"_name)); });
    declare_result(cls);
    cls.finish();
}

void declare_direct_output_cell(ModuleBody& body) {
    ClassStatement cls(body, "DirectOutputCell");
    cls.doc("An output cell addressed by worksheet, column and row; a run writes its value into `result`.");
    cls.method("__init__", "(self, sheet_name: str, column: str, row: int)", [](const Args& a) {
        set_attributes(a, {"sheet_name", "column", "row"});
        set_own(a[0], "_result"_name, nb::none());
    });
    cls.method("serialize", "(self) -> dict", "The cell's entry.", [](const Args& a) {
        nb::dict entry;
        put_address(entry, a[0]);
        return entry;
    });
    cls.method("equals", "(self, result) -> bool", "Whether a result entry is this cell's.", [](const Args& a) {
        nb::handle self = a[0], entry = a[1];
        return same(entry, "sheet_name"_name, get_own(self, "sheet_name"_name)) &&
               same(entry, "column"_name, get_own(self, "column"_name)) && same(entry, "row"_name, get_own(self, "row"_name));
    });
    declare_result(cls);
    cls.finish();
}

}  // namespace
}  // namespace tessam::spreadsheet

TESSAM_MODULE("Cells of an Excel workbook: input cells with their values and output cells that receive results.",
              body) {
    using namespace tessam::spreadsheet;

    body.from_import("typing", {"Any"});
    declare_named_input_cell(body);
    declare_direct_input_cell(body);
    declare_named_output_cell(body);
    declare_direct_output_cell(body);
}
