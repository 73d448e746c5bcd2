// The spreadsheet cells an Excel job fills in and reads back. Input cells,
// named or direct, hold values. Output cells, named or direct, take the
// worker's results and know their own entry of a run's results.
#include "support/support.hpp"

namespace tessam::spreadsheet {
namespace {

using namespace nb::literals;

// Every body reads its arguments by position (self first, then the
// parameters in declared order) and the cell's attributes by the short roads:
// cells are made and serialised by the thousand. Each list of attributes that
// an entry or a constructor takes is read or stored as one, in its places.

// The attributes of an input cell's entry, in the entry's order, the value
// last: as text for an older worker. A flag of the bool type tells its truth
// without running code, so the attributes are read at once. Any other flag is
// asked after the address is read and before the value, as the entry's display
// asks it.
void read_entry(const Args& a, const OwnAttributes& attributes, nb::object* values) {
    nb::handle self = a[0], old_worker = a[1];
    const std::size_t last = attributes.size() - 1;
    bool as_text;
    if (is_exactly<nb::bool_>(old_worker)) {
        attributes.get(self, values);
        as_text = truthy(old_worker);
    } else {
        for (std::size_t i = 0; i < last; ++i) values[i] = get_own(self, attributes.name(i));
        as_text = truthy(old_worker);
        values[last] = get_own(self, attributes.name(last));
    }
    if (as_text) values[last] = nb::str(values[last]);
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

// The bodies that an Excel job recognises (see the keys they are shared
// under): it runs the entries' bodies in place of their calls, and fills many
// cells from an index of the results where the scan of every cell for every
// result would give the same.
nb::object named_input_cell_serialize(const Args& a) {
    static const OwnAttributes attributes{"name", "value"};
    static const DictKeys keys{"name", "value"};
    nb::object values[2];
    read_entry(a, attributes, values);
    return keys.make({values[0], values[1]});
}

nb::object direct_input_cell_serialize(const Args& a) {
    static const OwnAttributes attributes{"sheet_name", "column", "row", "value"};
    static const DictKeys keys{"sheet_name", "column", "row", "value"};
    nb::object values[4];
    read_entry(a, attributes, values);
    return keys.make({values[0], values[1], values[2], values[3]});
}

nb::object named_output_cell_serialize(const Args& a) {
    static const OwnAttributes attributes{"name"};
    static const DictKeys keys{"name"};
    nb::object name;
    attributes.get(a[0], &name);
    return keys.make({name});
}

nb::object direct_output_cell_serialize(const Args& a) {
    static const OwnAttributes attributes{"sheet_name", "column", "row"};
    static const DictKeys keys{"sheet_name", "column", "row"};
    nb::object values[3];
    attributes.get(a[0], values);
    return keys.make({values[0], values[1], values[2]});
}

nb::object output_cell_set_result(const Args& a) {
    set_own(a[0], "_result"_name, a[1]);
    return nb::none();
}

nb::object named_output_cell_equals(const Args& a) {
    return nb::bool_(same(a[1], "name"_name, get_own(a[0], "name"_name)));
}

nb::object direct_output_cell_equals(const Args& a) {
    nb::handle self = a[0], entry = a[1];
    return nb::bool_(same(entry, "sheet_name"_name, get_own(self, "sheet_name"_name)) &&
                     same(entry, "column"_name, get_own(self, "column"_name)) &&
                     same(entry, "row"_name, get_own(self, "row"_name)));
}

// Output cells: the result stays None until a run gives it a value.
void declare_result(ClassStatement& cls) {
    cls.property("result", {.get = [](const Args& a) { return get_own(a[0], "_result"_name); },
                            .get_signature = "(self) -> Any",
                            .set = output_cell_set_result,
                            .doc = "The cell's value after a run; None before."});
}

void declare_named_input_cell(ModuleBody& body) {
    ClassStatement cls(body, "NamedInputCell");
    cls.doc("An input cell addressed by its name in the workbook.");
    cls.method("__init__", "(self, name: str, value: Any)", [](const Args& a) {
        static const OwnAttributes attributes{"name", "value"};
        attributes.set(a[0], {a[1], a[2]});
    });
    cls.method("serialize", "(self, use_old_worker_interface: bool = False) -> dict",
               "The cell's entry; with `use_old_worker_interface` the value is given as text.",
               named_input_cell_serialize);
    instantiate_directly(cls.finish());
}

void declare_direct_input_cell(ModuleBody& body) {
    ClassStatement cls(body, "DirectInputCell");
    cls.doc("An input cell addressed by worksheet, column and row.");
    cls.method("__init__", "(self, sheet_name: str, column: str, row: int, value: Any)", [](const Args& a) {
        static const OwnAttributes attributes{"sheet_name", "column", "row", "value"};
        attributes.set(a[0], {a[1], a[2], a[3], a[4]});
    });
    cls.method("serialize", "(self, use_old_worker_interface: bool = False) -> dict",
               "The cell's entry; with `use_old_worker_interface` the value is given as text.",
               direct_input_cell_serialize);
    instantiate_directly(cls.finish());
}

void declare_named_output_cell(ModuleBody& body) {
    ClassStatement cls(body, "NamedOutputCell");
    cls.doc("An output cell addressed by its name; a run writes its value into `result`.");
    cls.method("__init__", "(self, name: str)", [](const Args& a) {
        static const OwnAttributes attributes{"name", "_result"};
        attributes.set(a[0], {a[1], nb::none()});
    });
    cls.method("serialize", "(self) -> dict", "The cell's entry.", named_output_cell_serialize);
    cls.method("equals", "(self, result) -> bool", "Whether a result entry is this cell's.",
               named_output_cell_equals);
    declare_result(cls);
    instantiate_directly(cls.finish());
}

void declare_direct_output_cell(ModuleBody& body) {
    ClassStatement cls(body, "DirectOutputCell");
    cls.doc("An output cell addressed by worksheet, column and row; a run writes its value into `result`.");
    cls.method("__init__", "(self, sheet_name: str, column: str, row: int)", [](const Args& a) {
        static const OwnAttributes attributes{"sheet_name", "column", "row", "_result"};
        attributes.set(a[0], {a[1], a[2], a[3], nb::none()});
    });
    cls.method("serialize", "(self) -> dict", "The cell's entry.", direct_output_cell_serialize);
    cls.method("equals", "(self, result) -> bool", "Whether a result entry is this cell's.",
               direct_output_cell_equals);
    declare_result(cls);
    instantiate_directly(cls.finish());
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
    share_body("spreadsheet.NamedInputCell.serialize", named_input_cell_serialize);
    share_body("spreadsheet.DirectInputCell.serialize", direct_input_cell_serialize);
    share_body("spreadsheet.NamedOutputCell.serialize", named_output_cell_serialize);
    share_body("spreadsheet.DirectOutputCell.serialize", direct_output_cell_serialize);
    share_body("spreadsheet.NamedOutputCell.equals", named_output_cell_equals);
    share_body("spreadsheet.DirectOutputCell.equals", direct_output_cell_equals);
    share_body("spreadsheet.OutputCell.result.set", output_cell_set_result);
}
