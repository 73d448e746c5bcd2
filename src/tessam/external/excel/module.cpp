// The Excel module: a workbook evaluated on a worker, with its input cells,
// macros and output cells, the worker's results read back onto the cells. An
// older worker gets one more run in the job content it understands.
#include "support/support.hpp"
#include "standins/external/external_program/job_bodies.hpp"
#include "tessam/external/excel/cells_fast_path.hpp"

#include <string>

namespace tessam::excel {
namespace {

using namespace nb::literals;

// --- Macro

nb::object macro_serialize(const Args& a) {
    // The key set is static, so it is made on the first call and reused for each later macro. The
    // values passed to make must stand in the order of the keys. The attribute command is sent as
    // "name": a macro "Main" gives {"name": "Main"}.
    static const DictKeys keys{"name"};
    return keys.make({get_own(a[0], "command"_name)});
}

void declare_macro(ModuleBody& body) {
    ClassStatement cls(body, "Macro");
    cls.doc("A macro of the workbook, run by the worker in the order the job lists it.");
    // The parameter is stored under its own name, command, which is the name macro_serialize
    // reads.
    cls.method("__init__", "(self, command: str)", ":param command: the name of the macro to run.\n",
               [](const Args& a) { set_attributes(a, {"command"}); });
    cls.method("serialize", "(self) -> dict", "The macro's entry of the job content.", macro_serialize);
    cls.finish();
}

// --- Excel

nb::object new_list_if_none(nb::handle value) { return value.is_none() ? nb::object(nb::list()) : nb::borrow(value); }

// Stores the arguments and an empty outcome on the job, then picks the interface version for the
// base class. The attribute names set here are the ones that the content builder, the result
// processing and the getters read.
nb::object excel_init(const Args& a) {
    nb::handle self = a["self"];
    // None becomes a new list for this job. A list from the caller is kept as the same object, so
    // the results written later appear on the caller's own cells.
    set_own(self, "_named_input_cells"_name, new_list_if_none(a["named_input_cells"]));
    set_own(self, "_named_output_cells"_name, new_list_if_none(a["named_output_cells"]));
    set_own(self, "_direct_input_cells"_name, new_list_if_none(a["direct_input_cells"]));
    set_own(self, "_direct_output_cells"_name, new_list_if_none(a["direct_output_cells"]));
    set_own(self, "_macros"_name, new_list_if_none(a["macros"]));
    set_own(self, "template"_name, a["template"]);
    set_own(self, "_extension"_name, a["extension"]);
    // No run has been made yet, so verdict, error text and workbook are None. The filled_template
    // getter raises for as long as its value is None.
    set_own(self, "_success"_name, nb::none());
    set_own(self, "_error_string"_name, nb::none());
    set_own(self, "_filled_template"_name, nb::none());
    set_own(self, "_typed_results"_name, a["typed_results"]);
    // The first job interface knows only a macro workbook with results as text;
    // everything else needs the second.
    const bool first = nb::isinstance<nb::str>(a["extension"]) && a["extension"].equal(nb::str(".xlsm")) &&
                       !truthy(a["typed_results"]);
    // ".xlsm" with typed_results false gives 1. ".xlsx", typed_results true or an extension that
    // is not a str gives 2.
    a.super().attr("__init__"_name)("excel", "version"_a = nb::int_(first ? 1 : 2));
    return nb::none();
}

// Finds a cell class's serialize body by its text key. The lookup is made on each build of the
// content, not when this module loads, and the key must match the one the body is shared under.
Body::Function serialize_body(const char* kind) { return shared_body(kind); }

// Builds the content for one run: by default for the current interface, and with the flag set for
// an older worker. excel_execute may therefore call it again after a first run.
nb::object excel_generate_job_content(const Args& a) {
    nb::handle self = a["self"], flag = a["use_old_worker_interface"];
    // The template is read and encoded before collection is paused, so the pause covers only the
    // building of the entries and the content.
    nb::object encoded =
        external_program::base64_text(a, external_program::file_bytes(a, get_own(self, "template"_name)));

    nb::dict input, output, content;
    // Thousands of new entries: collected, if at all, once the app has them.
    PausedCollection paused;
    // The flag goes to the two kinds of input cell only. Output cells and macros have a single
    // form and get an invalid handle, which stands for no argument.
    input["named_cells"] = entries_of(get_own(self, "_named_input_cells"_name), flag,
                                      serialize_body("spreadsheet.NamedInputCell.serialize"));
    input["direct_cells"] = entries_of(get_own(self, "_direct_input_cells"_name), flag,
                                       serialize_body("spreadsheet.DirectInputCell.serialize"));
    output["named_cells"] = entries_of(get_own(self, "_named_output_cells"_name), nb::handle(),
                                       serialize_body("spreadsheet.NamedOutputCell.serialize"));
    output["direct_cells"] = entries_of(get_own(self, "_direct_output_cells"_name), nb::handle(),
                                        serialize_body("spreadsheet.DirectOutputCell.serialize"));
    // The macros use the body defined above directly, so no key is needed. Their list order is the
    // order in which the job names them to the worker.
    nb::object macros = entries_of(get_own(self, "_macros"_name), nb::handle(), macro_serialize);
    content["template"] = encoded;
    content["input"] = input;
    content["macros"] = macros;
    content["output"] = output;
    // A fixed limit inside the content. It is separate from the timeout passed to execute, which
    // goes to the base's execute.
    content["command_execution_timeout_seconds"] = nb::int_(10);
    content["extension"] = get_own(self, "_extension"_name);
    // The guard lasts until the function returns or throws, so this call is still made while
    // collection is paused, and an error on the way ends the pause as well.
    return a.global("_JobContent")(content);
}

// Runs the job once and reads the answer; only if that answer shows an older worker does it
// rebuild the content and run once more.
nb::object excel_execute(const Args& a) {
    nb::handle self = a["self"], timeout = a["timeout"];
    // Taken from the base once and used for both runs, since self's execute would lead back into
    // this function.
    nb::object base_execute = a.super().attr("execute"_name);
    base_execute("timeout"_a = timeout);
    // The normal path returns from inside the try. A failed run, a decoding error or any other
    // Python error is thrown on as it is; only the old-worker error reaches the code below.
    try {
        self.attr("_process_result"_name)();
        return nb::none();
    } catch (nb::python_error& e) {
        if (!e.matches(a.global("_OldExcelWorkerError"))) throw;
    }
    // Given before the check for typed results, so the user is told about the worker even if the
    // next step raises.
    warn(a, PyExc_UserWarning,
         "You are using an old worker, which should be replaced by a newer version.Contact TESSAM to get a new worker");
    // An older worker cannot give typed results: say so before running the
    // workbook a second time for nothing.
    if (truthy(get_own(self, "_typed_results"_name)))
        raise_error(PyExc_ValueError, "It is not possible to use  typed_results=True together with an old worker. "
                                      "Contact TESSAM to get a new worker");
    // Passing true makes the input cells serialize in the form for the older interface.
    nb::object members = self.attr("_generate_job_content"_name)(true).attr("_serialize"_name)();
    // Merging replaces the members that have the same key and leaves any others in the job content
    // as they are.
    get_own(self, "_job_content"_name).attr("update"_name)(members);
    // The second run waits with the full timeout again: with timeout=30, up to 60 seconds for both
    // runs.
    base_execute("timeout"_a = timeout);
    // The flag lets the older answer through, so the old-worker error cannot come up a second time
    // and no further run follows.
    self.attr("_process_result"_name)(true);
    return nb::none();
}

// The readable text of the worker's messages; empty when it sent none.
nb::object messages_text(nb::handle content) {
    // For a warning "x" and an error "y" the text is "Warning: x \nError: y". An absent or empty
    // member is left out, so the length of the text tells the callers whether the worker said
    // anything.
    std::string text;
    nb::object empty = nb::str("");
    if (nb::object warning = find_item(content, nb::str("warning_message")); warning && !warning.equal(empty))
        text += "Warning: " + to_utf8(warning) + " \n";
    if (nb::object error = find_item(content, nb::str("error_message")); error && !error.equal(empty))
        text += "Error: " + to_utf8(error);
    return from_utf8(text);
}

// Reads the answer in a strict order: which interface, then verdict and messages, then workbook
// and cells. The job gets its workbook and cell values only after the verdict was True.
nb::object excel_process_result(const Args& a) {
    nb::handle self = a["self"];
    if (!truthy(self.attr("result_available"_name)())) raise_error(PyExc_RuntimeError, "[Excel] Run execute first");
    nb::object content = get_own(self, "_result_content"_name);
    // This member alone decides which interface answered. If it is there, the old-worker flag is
    // not looked at.
    nb::object results = find_item(content, nb::str("result_v2"));
    if (!results) {
        // Nothing has been stored on the job at this point, so excel_execute can catch the error
        // and start over cleanly.
        if (!truthy(a["use_old_worker_interface"])) raise_error(a.global("_OldExcelWorkerError"));
        // excel_execute refuses this combination earlier; the check here serves a direct call with
        // the flag set.
        if (truthy(get_own(self, "_typed_results"_name)))
            raise_error(PyExc_ValueError, "It is not possible to use  typed_results=True together with an old "
                                          "worker. Contact TESSAM to get a new worker");
        // Indexing raises if the member is absent, so an answer with neither kind of result does
        // not pass as an empty one.
        results = content["result"];
    }
    nb::object success = find_item(content, nb::str("success"));
    // An absent member comes back as an empty object, which cannot be stored. As None it counts as
    // not succeeded below.
    if (!success) success = nb::none();
    // Only a worker that says it succeeded has succeeded. An answer that does
    // not say so is a failed run, not a finished one.
    const bool succeeded = success.is(Py_True);
    nb::object text = messages_text(content);
    // A success with a warning keeps the warning text, a silent success gives None, and a silent
    // failure gives "unknown errors".
    set_own(self, "_error_string"_name,
            nb::len(text) ? text : succeeded ? nb::none() : nb::object(nb::str("unknown errors")));
    // Stored as the worker sent it, and before the raise, so success and error_message can be read
    // after a caught failure.
    set_own(self, "_success"_name, success);
    // Past this point the run succeeded. On failure the workbook and the cells are not touched.
    if (!succeeded) {
        nb::object reason = nb::len(text) ? text : nb::object(nb::str("unknown errors"));
        raise_error(PyExc_RuntimeError, message("External Excel run failed: {}", reason));
    }
    // The workbook is outside input: wrapped lines are read, but any other
    // character outside the alphabet is an error, not skipped.
    nb::object workbook = decode_base64(a.global("base64"), results["filled_template"]);
    // The stream is made only once decoding has gone through, so a bad text leaves the earlier
    // value in place.
    set_own(self, "_filled_template"_name, a.global("BytesIO")(workbook));
    nb::object named = find_item(results, nb::str("named_cells"));
    nb::object direct = find_item(results, nb::str("direct_cells"));
    // Called through self by its Python name, so an override in a subclass takes part. An absent
    // list of results is passed as None.
    self.attr("_fill_output_cells"_name)("named_cell_results"_a = named ? named : nb::none(),
                                    "direct_cell_results"_a = direct ? direct : nb::none());
    return nb::none();
}

// Both getters call this first, so asking before a run gives a message about the run and not one
// about a missing cell.
void require_run(const Args& a) {
    if (!truthy(a["self"].attr("result_available"_name)()))
        raise_error(PyExc_RuntimeError, "[Excel] Execute first before trying to get results");
}

// ExternalProgram is looked up in the module body right away, so its import must come before this
// call. The method names must match the names used in the calls through self above.
void declare_excel(ModuleBody& body) {
    ClassStatement cls(body, "Excel", {body["ExternalProgram"]});
    cls.doc("An Excel workbook evaluated on a worker: the worker fills the input cells, runs the macros in order,\n"
    "    reads the output cells and returns their values with the filled workbook.\n"
    "\n"
    "    After `execute`, each output cell's `result` holds its value; read it from the cell or with\n"
    "    `get_named_cell_result` and `get_direct_cell_result`. The filled workbook is `filled_template` (a\n"
    "    BytesIO) or `get_filled_template()` (a File).\n"
    "    ");
    cls.method("__init__",
               "(self, template: Union[BytesIO, File], named_input_cells: List[NamedInputCell] = None, "
               "direct_input_cells: List[DirectInputCell] = None, macros: List[Macro] = None, "
               "named_output_cells: List[NamedOutputCell] = None, direct_output_cells: List[DirectOutputCell] = None, "
               "extension: str = '.xlsm', typed_results: bool = False)",
               ":param template: the workbook, as a BytesIO or a File.\n"
               ":param macros: the macros to run, first to last.\n"
               ":param extension: '.xlsm' (a workbook with macros) or '.xlsx'.\n"
               ":param typed_results: results typed as their cells instead of as text.\n",
               excel_init);
    // Raises ExecutionError, with the text unchanged, for a message about filling a cell or
    // running a macro. A value that is not a str, or a text with another start, is let through.
    // "Filling named cell A" raises; "While Filling named cell A" does not.
    cls.method("_handle_execution_error", "(self, message: str) -> None", [](const Args& a) {
        nb::handle text = a["message"];
        if (!nb::isinstance<nb::str>(text)) return;
        const std::string message = to_utf8(text);
        for (const char* prefix : {"Filling named cell ", "Filling direct cell ", "Error running macro "})
            if (message.starts_with(prefix)) raise_error(a.global("ExecutionError"), text);
    });
    cls.method("_generate_job_content", "(self, use_old_worker_interface: bool = False) -> _JobContent",
               excel_generate_job_content);
    cls.method("execute", "(self, timeout: (int) = 30) -> None",
               "Evaluates the workbook on a worker and fills the output cells.\n\n"
               ":param timeout: how long to wait for the worker at most, in seconds.\n",
               excel_execute);
    cls.method("_process_result", "(self, use_old_worker_interface: bool = False) -> None", excel_process_result);
    // Needs no job, only an answer's content, and always yields some text because an empty one is
    // replaced.
    cls.static_method("_create_error_string", "(result_content: dict, /) -> str", [](const Args& a) {
        nb::object text = messages_text(a["result_content"]);
        return nb::len(text) ? text : nb::object(nb::str("unknown errors"));
    });
    // named_cells and direct_cells tell the helper which kind of cell it matches, so each must go
    // with its own results and its own list. The values land on the cell objects the job holds.
    cls.method("_fill_output_cells",
               "(self, named_cell_results: List[dict] = None, direct_cell_results: List[dict] = None) -> None",
               [](const Args& a) {
                   nb::handle self = a["self"];
                   fill_cells(a["named_cell_results"], get_own(self, "_named_output_cells"_name), named_cells);
                   fill_cells(a["direct_cell_results"], get_own(self, "_direct_output_cells"_name), direct_cells);
               });
    // The job counts as run once there is an answer, whatever it says: a failed run also makes
    // this true.
    cls.method("result_available", "(self) -> bool", "Whether the job has run.",
               [](const Args& a) { return !get_own(a["self"], "_result_content"_name).is_none(); });
    // The if tests whether an object was returned, not its Python truth, so a result of 0, "" or
    // None is handed back and only a missing cell raises.
    cls.method("get_named_cell_result", "(self, name: str) -> Any", "The result of the named output cell.",
               [](const Args& a) -> nb::object {
                   require_run(a);
                   nb::handle name = a["name"];
                   nb::object cells = get_own(a["self"], "_named_output_cells"_name);
                   if (nb::object result = first_result(cells, named_cells, {name})) return result;
                   raise_error(PyExc_RuntimeError,
                               message("[Excel] Cell with name {} could not be found in output", name));
               });
    // The key values must be given as sheet, column, row, the order that goes with direct_cells.
    // As in the named getter, only an empty object means that no cell matched.
    cls.method("get_direct_cell_result", "(self, sheet_name: str, column: str, row: (int)) -> Any",
               "The result of the direct output cell.", [](const Args& a) -> nb::object {
                   require_run(a);
                   nb::handle sheet = a["sheet_name"], column = a["column"], row = a["row"];
                   nb::object cells = get_own(a["self"], "_direct_output_cells"_name);
                   if (nb::object result = first_result(cells, direct_cells, {sheet, column, row})) return result;
                   raise_error(PyExc_RuntimeError,
                               message("[Excel] Cell with signature ({}, {}, {}) could not be found in output", sheet,
                                       column, row));
               });
    // Reads the public property, not the private attribute, so before a run the caller gets the
    // property's error. getvalue takes the whole buffer regardless of the read position.
    cls.method("get_filled_template", "(self) -> File", "The filled workbook as a new File.", [](const Args& a) {
        nb::object stream = get_own(a["self"], "filled_template"_name);
        return a.global("File").attr("from_data"_name)(stream.attr("getvalue"_name)());
    });
    // Returns the job's own stream, so reading it moves the position for the next caller too.
    // get_filled_template is the way to get separate data.
    cls.property("filled_template", {.get =
                                         [](const Args& a) {
                                             nb::object stream = get_own(a["self"], "_filled_template"_name);
                                             if (stream.is_none())
                                                 raise_error(a.global("SpreadsheetError"),
                                                             "Execute calculation first before trying to get the "
                                                             "filled template");
                                             return stream;
                                         },
                                     .get_signature = "(self) -> BytesIO",
                                     .doc = "The filled workbook."});
    // The raw value from the worker, which need not be a bool; only True itself was treated as
    // success.
    cls.property("success", {.get = [](const Args& a) -> nb::object { return get_own(a["self"], "_success"_name); },
                             .get_signature = "(self) -> Optional[bool]",
                             .doc = "Whether the worker reported success; None before a run."});
    cls.property("error_message",
                 {.get = [](const Args& a) -> nb::object { return get_own(a["self"], "_error_string"_name); },
                  .get_signature = "(self) -> Optional[str]",
                  .doc = "The worker's warning and error texts; None before a run."});
    cls.finish();
}

}  // namespace
}  // namespace tessam::excel

// Imports come first, then the classes. The methods look up names such as base64, BytesIO, File
// and the error classes among the module's globals when they run, so dropping an import breaks a
// call later, not the load.
TESSAM_MODULE("Excel workbooks evaluated on a worker: input cells, macros, output cells and the filled workbook.",
              body) {
    using namespace tessam;
    using namespace tessam::excel;

    body.import("base64");
    body.import("warnings");
    body.from_import("io", {"BytesIO"});
    body.from_import("typing", {"Any", "List", "Optional", "Union"});
    // The last argument is the package level: 1 looks beside this module and 2 one package higher,
    // as in the Python forms with one and two leading dots.
    body.from_import("external_program", {"ExternalProgram", "_JobContent"}, 1);
    // Excel.__init__ names these four classes in its signature.
    body.from_import("spreadsheet", {"NamedInputCell", "NamedOutputCell", "DirectInputCell", "DirectOutputCell"}, 1);
    body.from_import("core", {"File"}, 2);
    body.from_import("errors", {"ExecutionError", "SpreadsheetError", "_OldExcelWorkerError"}, 2);

    // Macro comes before Excel, whose signature names it.
    declare_macro(body);
    declare_excel(body);
}
