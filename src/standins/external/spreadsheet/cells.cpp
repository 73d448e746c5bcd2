// NamedInputCell, DirectInputCell, NamedOutputCell, DirectOutputCell: what a
// cell sends to the worker and how an output cell knows its own result.
#include "support/support.hpp"

namespace tessam::spreadsheet {

namespace {

using namespace nb::literals;

// The value as an older worker takes it: always as text.
nb::object cell_value(const Args& a) {
    // The value is read before the flag is tested. A true flag passes it through Python's str, so
    // 3.5 goes out as "3.5" and None as "None"; a false one hands on the attribute's own object.
    nb::object value = a["self"].attr("value");
    return truthy(a["use_old_worker_interface"]) ? nb::object(nb::str(value)) : value;
}

// These names are both the parameters in the declared signature and the attributes that the
// serialize body reads back, so a rename has to be made in all three places.
nb::object named_input_init(const Args& a) {
    set_attributes(a, {"name", "value"});
    return nb::none();
}

nb::object named_input_serialize(const Args& a) {
    nb::dict entry;
    entry["name"] = a["self"].attr("name");
    entry["value"] = cell_value(a);
    return entry;
}

nb::object direct_input_init(const Args& a) {
    set_attributes(a, {"sheet_name", "column", "row", "value"});
    return nb::none();
}

// Fills the caller's dict in place. Direct input and output cells both go through here, so their
// entries carry the same three keys in the same order, and direct_output_equals compares on
// exactly these keys.
void put_address(nb::dict& entry, nb::handle self) {
    entry["sheet_name"] = self.attr("sheet_name");
    entry["column"] = self.attr("column");
    entry["row"] = self.attr("row");
}

nb::object direct_input_serialize(const Args& a) {
    nb::dict entry;
    // The address goes in first, so the value ends up as the fourth key: a Python dict keeps
    // insertion order.
    put_address(entry, a["self"]);
    entry["value"] = cell_value(a);
    return entry;
}

// Output cells: the result stays None until a run gives it a value.
nb::object named_output_init(const Args& a) {
    set_attributes(a, {"name"});
    // The attribute has to exist from construction on, because output_result reads it without a
    // fallback and would raise before the first run.
    nb::setattr(a["self"], "_result", nb::none());
    return nb::none();
}

nb::object named_output_serialize(const Args& a) {
    nb::dict entry;
    entry["name"] = a["self"].attr("name");
    return entry;
}

// An entry that is not a mapping, or lacks a member, is nobody's result.
nb::object member(nb::handle entry, const char* key) {
    // The type test must come before the borrow below, which takes the handle as a dict without
    // checking it. The empty object returned here means "not found" and is distinct from None.
    if (!nb::isinstance<nb::dict>(entry)) return nb::object();
    // With a null default a missing key stays apart from a key that is stored with None.
    return nb::borrow<nb::dict>(entry).get(key, nb::handle());
}

bool same(nb::handle entry, const char* key, nb::handle value) {
    nb::object found = member(entry, key);
    // Validity is tested first, since a missing member leaves no object to compare. The comparison
    // is Python's ==, so a row of 3 matches 3.0 but not "3".
    return found.is_valid() && found.equal(value);
}

// The name alone decides, so two output cells with the same name both claim the same entry.
nb::object named_output_equals(const Args& a) {
    return nb::bool_(same(a["result"], "name", a["self"].attr("name")));
}

nb::object direct_output_init(const Args& a) {
    set_attributes(a, {"sheet_name", "column", "row"});
    nb::setattr(a["self"], "_result", nb::none());
    return nb::none();
}

nb::object direct_output_serialize(const Args& a) {
    nb::dict entry;
    put_address(entry, a["self"]);
    return entry;
}

nb::object direct_output_equals(const Args& a) {
    nb::handle self = a["self"], entry = a["result"];
    // All three parts of the address must match. The chain stops at the first difference, so an
    // entry for another sheet is settled without reading the cell's column and row.
    return nb::bool_(same(entry, "sheet_name", self.attr("sheet_name")) &&
                     same(entry, "column", self.attr("column")) && same(entry, "row", self.attr("row")));
}

nb::object output_result(const Args& a) { return a["self"].attr("_result"); }

// Each assignment replaces the previous result, and the value's type is not checked.
nb::object output_set_result(const Args& a) {
    nb::setattr(a["self"], "_result", a["value"]);
    return nb::none();
}

// Has to be called before the class statement is finished; both output classes share the property
// this way, and with it the "_result" attribute their constructors set.
void declare_output_members(ClassStatement& cls) {
    cls.property("result", {.get = output_result, .get_signature = "(self) -> Any", .set = output_set_result,
                            .doc = "The cell's value after a run; None before."});
}

}  // namespace

void declare_cells(ModuleBody& body) {
    {
        // Each class statement lives in a block of its own, so it is finished and destroyed before
        // the next one begins.
        ClassStatement cls(body, "NamedInputCell");
        cls.doc("An input cell addressed by its name in the workbook.");
        cls.method("__init__", "(self, name: str, value: Any)", named_input_init);
        // The parameter name must stay equal to the key that cell_value looks up in the arguments.
        cls.method("serialize", "(self, use_old_worker_interface: bool = False) -> dict", named_input_serialize,
                   "The cell's entry; with `use_old_worker_interface` the value is given as text.");
        cls.finish();
    }
    {
        ClassStatement cls(body, "DirectInputCell");
        cls.doc("An input cell addressed by worksheet, column and row.");
        cls.method("__init__", "(self, sheet_name: str, column: str, row: int, value: Any)", direct_input_init);
        cls.method("serialize", "(self, use_old_worker_interface: bool = False) -> dict", direct_input_serialize,
                   "The cell's entry; with `use_old_worker_interface` the value is given as text.");
        cls.finish();
    }
    {
        ClassStatement cls(body, "NamedOutputCell");
        cls.doc("An output cell addressed by its name; a run writes its value into `result`.");
        cls.method("__init__", "(self, name: str)", named_output_init);
        cls.method("serialize", "(self) -> dict", named_output_serialize, "The cell's entry.");
        cls.method("equals", "(self, result) -> bool", named_output_equals,
                   "Whether a result entry is this cell's.");
        declare_output_members(cls);
        cls.finish();
    }
    {
        ClassStatement cls(body, "DirectOutputCell");
        cls.doc("An output cell addressed by worksheet, column and row; a run writes its value into `result`.");
        cls.method("__init__", "(self, sheet_name: str, column: str, row: int)", direct_output_init);
        cls.method("serialize", "(self) -> dict", direct_output_serialize, "The cell's entry.");
        cls.method("equals", "(self, result) -> bool", direct_output_equals,
                   "Whether a result entry is this cell's.");
        declare_output_members(cls);
        cls.finish();
    }
}

}  // namespace tessam::spreadsheet
