// Excel: the analysis job that has a worker fill a workbook's input cells,
// run its macros and read its output cells; an older worker gets one more run
// in the job content it understands.
#include "tessam/external/excel/excel.hpp"
#include "standins/external/external_program/job_bodies.hpp"

#include <string>

namespace tessam::excel {

namespace {

using namespace nb::literals;

// None becomes a fresh list, so two jobs built without cells never share one. Any other value is
// kept as the same object, not copied: results filled in later show on the cells the caller
// passed. The test is for None, so an empty list given by the caller also stays the caller's own
// list.
nb::object new_list_if_none(nb::handle value) { return value.is_none() ? nb::object(nb::list()) : nb::borrow(value); }

// --- construction and job content

nb::object excel_init(const Args& a) {
    // The five lists are stored under private names, which the content builder, the result filler
    // and the getters read back later. Renaming one here means renaming it in each of those
    // functions.
    nb::handle self = a["self"];
    nb::setattr(self, "_named_input_cells", new_list_if_none(a["named_input_cells"]));
    nb::setattr(self, "_named_output_cells", new_list_if_none(a["named_output_cells"]));
    nb::setattr(self, "_direct_input_cells", new_list_if_none(a["direct_input_cells"]));
    nb::setattr(self, "_direct_output_cells", new_list_if_none(a["direct_output_cells"]));
    nb::setattr(self, "_macros", new_list_if_none(a["macros"]));
    nb::setattr(self, "template", a["template"]);
    nb::setattr(self, "_extension", a["extension"]);
    // These three stay None until _process_result stores an answer. The filled_template property
    // relies on that None to tell that there is no workbook yet.
    nb::setattr(self, "_success", nb::none());
    nb::setattr(self, "_error_string", nb::none());
    nb::setattr(self, "_filled_template", nb::none());
    nb::setattr(self, "_typed_results", a["typed_results"]);
    // Only a macro workbook with results as text is what the first job
    // interface knows; everything else needs the second.
    const bool first = nb::isinstance<nb::str>(a["extension"]) && a["extension"].equal(nb::str(".xlsm")) &&
                       !truthy(a["typed_results"]);
    // With the defaults, ".xlsm" and typed_results false, the version is 1. With ".xlsx", or with
    // typed_results true, it is 2. An extension that is not a str also gives 2, because the
    // isinstance test fails first and the comparison is never reached.
    a.super().attr("__init__")("excel", "version"_a = nb::int_(first ? 1 : 2));
    return nb::none();
}

// Calls each item's Python serialize method and keeps the list's order. An invalid handle as flag
// means that serialize takes no argument; a flag holding Python False is still a valid handle and
// is passed on. So the test is whether there is a flag, not what its value is.
nb::list entries(nb::handle cells, nb::handle flag) {
    nb::list made;
    for (nb::handle cell : iterate(cells, "cells must be a list"))
        made.append(flag.is_valid() ? cell.attr("serialize")(flag) : cell.attr("serialize")());
    return made;
}

nb::object excel_generate_job_content(const Args& a) {
    // The flag is false for the first run and true when excel_execute builds the content again for
    // an older worker.
    nb::handle self = a["self"], flag = a["use_old_worker_interface"];
    // The template is read and encoded on each call, so a second run for an older worker encodes
    // it again.
    nb::object encoded = external_program::base64_text(a, external_program::file_bytes(a, self.attr("template")));

    nb::dict input, output, content;
    // Only the input cells are told which interface is in use. Output cells and macros have one
    // form for both, so they are serialized without the flag.
    input["named_cells"] = entries(self.attr("_named_input_cells"), flag);
    input["direct_cells"] = entries(self.attr("_direct_input_cells"), flag);
    output["named_cells"] = entries(self.attr("_named_output_cells"), nb::handle());
    output["direct_cells"] = entries(self.attr("_direct_output_cells"), nb::handle());
    // The order of this list is the order in which the macros are listed for the worker, so it
    // must stay the order the caller gave.
    nb::list macros = entries(self.attr("_macros"), nb::handle());
    content["template"] = encoded;
    content["input"] = input;
    content["macros"] = macros;
    content["output"] = output;
    // This limit is fixed and travels in the content. The timeout given to execute goes to the
    // base's execute instead and does not change this number.
    content["command_execution_timeout_seconds"] = nb::int_(10);
    content["extension"] = self.attr("_extension");
    return a.global("_JobContent")(content);
}

// --- the run

nb::object excel_execute(const Args& a) {
    nb::handle self = a["self"], timeout = a["timeout"];
    // The base's method is looked up once and used for both runs. Calling self's execute for the
    // second run would enter this function again.
    nb::object base_execute = a.super().attr("execute");
    base_execute("timeout"_a = timeout);
    // Only the error for an older worker leads on to the second run. Success returns from inside
    // the try, and any other Python error, such as the one for a failed run, is thrown on
    // unchanged.
    try {
        self.attr("_process_result")();
        return nb::none();
    } catch (nb::python_error& e) {
        if (!e.matches(a.global("_OldExcelWorkerError"))) throw;
    }
    // The warning comes before the check for typed results, so the user learns about the old
    // worker even when the ValueError follows.
    warn(a, PyExc_UserWarning,
         "You are using an old worker, which should be replaced by a newer version.Contact TESSAM to get a new worker");
    // An older worker cannot give typed results: say so before running the
    // workbook a second time for nothing.
    if (truthy(self.attr("_typed_results")))
        raise_error(PyExc_ValueError, "It is not possible to use  typed_results=True together with an old worker. "
                                      "Contact TESSAM to get a new worker");
    // The content is built anew with the flag set, then its members are merged into the job
    // content already in place: members with the same key are replaced and the others stay.
    nb::object members = self.attr("_generate_job_content")(true).attr("_serialize")();
    self.attr("_job_content").attr("update")(members);
    // The second run gets the full timeout again. With the default of 30 the two runs together may
    // wait up to 60 seconds.
    base_execute("timeout"_a = timeout);
    // With true, an answer without "result_v2" is accepted and the old-worker error cannot be
    // raised again, so there is at most one more run.
    self.attr("_process_result")(true);
    return nb::none();
}

// Turns messages about the workbook's own cells and macros into an ExecutionError with the text
// unchanged. Other messages pass by returning None.
nb::object excel_handle_execution_error(const Args& a) {
    nb::handle text = a["message"];
    // A message that is not a str, None included, has no text to compare and is let through.
    if (!nb::isinstance<nb::str>(text)) return nb::none();
    const std::string message = to_utf8(text);
    // The prefix must stand at the very start and includes its trailing space. "Error running
    // macro Main" raises; "Job: Error running macro Main" does not.
    for (const char* prefix : {"Filling named cell ", "Filling direct cell ", "Error running macro "})
        if (message.starts_with(prefix)) raise_error(a.global("ExecutionError"), text);
    return nb::none();
}

// The readable text of the worker's messages; empty when it sent none.
nb::object messages_text(nb::handle content) {
    // A warning "a" and an error "b" give "Warning: a \nError: b". With the warning alone the text
    // keeps its trailing space and line break. A member that is absent or the empty text adds
    // nothing.
    std::string text;
    nb::object empty = nb::str("");
    if (nb::object warning = find_item(content, nb::str("warning_message")); warning && !warning.equal(empty))
        text += "Warning: " + to_utf8(warning) + " \n";
    if (nb::object error = find_item(content, nb::str("error_message")); error && !error.equal(empty))
        text += "Error: " + to_utf8(error);
    return from_utf8(text);
}

// Never gives an empty text, unlike messages_text, so the result can go straight into an error
// message.
nb::object excel_create_error_string(const Args& a) {
    nb::object text = messages_text(a["result_content"]);
    return nb::len(text) ? text : nb::object(nb::str("unknown errors"));
}

// Works in a fixed order: find the results, record the worker's verdict and messages, stop on
// failure, then store the workbook and fill the cells. Each step relies on the ones before it.
nb::object excel_process_result(const Args& a) {
    nb::handle self = a["self"];
    if (!truthy(self.attr("result_available")())) raise_error(PyExc_RuntimeError, "[Excel] Run execute first");
    nb::object content = self.attr("_result_content");
    // The presence of "result_v2" is what tells a newer worker from an older one; no version
    // number is compared.
    nb::object results = find_item(content, nb::str("result_v2"));
    if (!results) {
        // Raised before anything is stored on the job, so excel_execute can run it again from an
        // unchanged state.
        if (!truthy(a["use_old_worker_interface"])) raise_error(a.global("_OldExcelWorkerError"));
        // excel_execute has already refused typed results by this point. This check covers a
        // direct call with the flag set.
        if (truthy(self.attr("_typed_results")))
            raise_error(PyExc_ValueError, "It is not possible to use  typed_results=True together with an old "
                                          "worker. Contact TESSAM to get a new worker");
        // Read by index and not with find_item, so an answer that has neither member fails here
        // instead of going on without results.
        results = content["result"];
    }
    // find_item gives an empty object for an absent member. It is replaced with None, since an
    // empty object cannot be stored as an attribute.
    nb::object success = find_item(content, nb::str("success"));
    if (!success) success = nb::none();
    // Only a worker that says it succeeded has succeeded: an answer that
    // does not say so is a failed run, not a finished one.
    const bool succeeded = success.is(Py_True);
    nb::object text = messages_text(content);
    // Text from the worker is kept even after a success, so a warning stays readable. Success
    // without text gives None, and failure without text gives "unknown errors".
    nb::setattr(self, "_error_string",
                nb::len(text) ? text : succeeded ? nb::none() : nb::object(nb::str("unknown errors")));
    // Verdict and error text are stored before the raise below, so a caller that catches the error
    // can still read success and error_message.
    nb::setattr(self, "_success", success);
    // On failure the function ends here, with the filled workbook and the output cells left as
    // they were.
    if (!succeeded) {
        nb::object reason = nb::len(text) ? text : nb::object(nb::str("unknown errors"));
        raise_error(PyExc_RuntimeError, message("External Excel run failed: {}", reason));
    }
    // The workbook is outside input: its lines may be wrapped, but any other
    // character outside the alphabet is an error, not something to skip.
    nb::object workbook = decode_base64(a.global("base64"), results["filled_template"]);
    // Reached only if decoding succeeded; a decoding error leaves the earlier value in place.
    nb::setattr(self, "_filled_template", a.global("BytesIO")(workbook));
    nb::object named = find_item(results, nb::str("named_cells"));
    nb::object direct = find_item(results, nb::str("direct_cells"));
    // A missing list is passed as None, which fill skips. So a worker that returns only named
    // cells leaves the direct ones untouched.
    self.attr("_fill_output_cells")("named_cell_results"_a = named ? named : nb::none(),
                                    "direct_cell_results"_a = direct ? direct : nb::none());
    return nb::none();
}

// Compares each result with each cell, so 200 results and 200 cells make 40,000 calls of equals.
// There is no break: two cells that equal one entry both get its value, and if two entries match
// one cell the later one stays. A cell without a match keeps the result it had.
void fill(nb::handle results, nb::handle cells) {
    if (results.is_none()) return;
    for (nb::handle entry : iterate(results, "cell results must be a list"))
        for (nb::handle cell : iterate(cells, "output cells must be a list"))
            if (truthy(cell.attr("equals")(entry))) nb::setattr(cell, "result", entry["value"]);
}

// Writes into the cell objects held by the job, which are also the caller's objects, so nothing
// has to be returned.
nb::object excel_fill_output_cells(const Args& a) {
    nb::handle self = a["self"];
    fill(a["named_cell_results"], self.attr("_named_output_cells"));
    fill(a["direct_cell_results"], self.attr("_direct_output_cells"));
    return nb::none();
}

// --- reading the results

nb::object excel_result_available(const Args& a) { return nb::bool_(!a["self"].attr("_result_content").is_none()); }

// Guards the getters. It asks through the Python method, so a subclass that overrides
// result_available is respected.
void require_run(const Args& a) {
    if (!truthy(a["self"].attr("result_available")()))
        raise_error(PyExc_RuntimeError, "[Excel] Execute first before trying to get results");
}

// Looks through the job's own output cells, not the worker's answer. With two cells of the same
// name the first in the list wins, and a name the job never listed raises RuntimeError.
nb::object excel_get_named_cell_result(const Args& a) {
    require_run(a);
    nb::handle name = a["name"];
    for (nb::handle cell : iterate(a["self"].attr("_named_output_cells"), "output cells must be a list"))
        if (cell.attr("name").equal(name)) return cell.attr("result");
    raise_error(PyExc_RuntimeError, message("[Excel] Cell with name {} could not be found in output", name));
}

// All three parts must be equal in the Python sense, so the row 5 matches 5 but not the text "5".
// The first full match is returned.
nb::object excel_get_direct_cell_result(const Args& a) {
    require_run(a);
    nb::handle sheet = a["sheet_name"], column = a["column"], row = a["row"];
    for (nb::handle cell : iterate(a["self"].attr("_direct_output_cells"), "output cells must be a list"))
        if (cell.attr("sheet_name").equal(sheet) && cell.attr("column").equal(column) && cell.attr("row").equal(row))
            return cell.attr("result");
    raise_error(PyExc_RuntimeError,
                message("[Excel] Cell with signature ({}, {}, {}) could not be found in output", sheet, column, row));
}

// Hands out the stored stream itself, not a copy, so callers share one read position.
nb::object excel_filled_template(const Args& a) {
    nb::object stream = a["self"].attr("_filled_template");
    if (stream.is_none())
        raise_error(a.global("SpreadsheetError"), "Execute calculation first before trying to get the filled template");
    return stream;
}

// getvalue returns the whole buffer whatever the read position is, so the File is complete even
// after someone has read from the stream. Going through the property also gives its error before a
// run.
nb::object excel_get_filled_template(const Args& a) {
    nb::object stream = a["self"].attr("filled_template");
    return a.global("File").attr("from_data")(stream.attr("getvalue")());
}

nb::object excel_success(const Args& a) { return a["self"].attr("_success"); }
nb::object excel_error_message(const Args& a) { return a["self"].attr("_error_string"); }

constexpr const char* excel_doc =
    "An Excel workbook evaluated on a worker: the worker fills the input cells, runs the macros in order,\n"
    "    reads the output cells and returns their values with the filled workbook.\n"
    "\n"
    "    After `execute`, each output cell's `result` holds its value; read it from the cell or with\n"
    "    `get_named_cell_result` and `get_direct_cell_result`. The filled workbook is `filled_template` (a\n"
    "    BytesIO) or `get_filled_template()` (a File).\n"
    "    ";

}  // namespace

// The base class is taken from the module body, so ExternalProgram must be imported there before
// this runs. The private methods are called by name through self elsewhere in this code, so the
// names declared here must match those calls.
void declare_excel(ModuleBody& body) {
    ClassStatement cls(body, "Excel", {body["ExternalProgram"]});
    cls.doc(excel_doc);
    // The list parameters default to None and not to a list; excel_init makes the fresh lists.
    cls.method("__init__",
               "(self, template: Union[BytesIO, File], named_input_cells: List[NamedInputCell] = None, "
               "direct_input_cells: List[DirectInputCell] = None, macros: List[Macro] = None, "
               "named_output_cells: List[NamedOutputCell] = None, direct_output_cells: List[DirectOutputCell] = None, "
               "extension: str = '.xlsm', typed_results: bool = False)",
               excel_init,
               ":param template: the workbook, as a BytesIO or a File.\n"
               ":param macros: the macros to run, first to last.\n"
               ":param extension: '.xlsm' (a workbook with macros) or '.xlsx'.\n"
               ":param typed_results: results typed as their cells instead of as text.\n");
    cls.method("_handle_execution_error", "(self, message: str) -> None", excel_handle_execution_error);
    cls.method("_generate_job_content", "(self, use_old_worker_interface: bool = False) -> _JobContent",
               excel_generate_job_content);
    cls.method("execute", "(self, timeout: (int) = 30) -> None", excel_execute,
               "Evaluates the workbook on a worker and fills the output cells.\n\n"
               ":param timeout: how long to wait for the worker at most, in seconds.\n");
    cls.method("_process_result", "(self, use_old_worker_interface: bool = False) -> None", excel_process_result);
    cls.static_method("_create_error_string", "(result_content: dict, /) -> str", excel_create_error_string);
    cls.method("_fill_output_cells",
               "(self, named_cell_results: List[dict] = None, direct_cell_results: List[dict] = None) -> None",
               excel_fill_output_cells);
    cls.method("result_available", "(self) -> bool", excel_result_available, "Whether the job has run.");
    cls.method("get_named_cell_result", "(self, name: str) -> Any", excel_get_named_cell_result,
               "The result of the named output cell.");
    cls.method("get_direct_cell_result", "(self, sheet_name: str, column: str, row: (int)) -> Any",
               excel_get_direct_cell_result, "The result of the direct output cell.");
    cls.method("get_filled_template", "(self) -> File", excel_get_filled_template,
               "The filled workbook as a new File.");
    // Only a getter is given, as for the two properties after it: their values are set through the
    // private attributes.
    cls.property("filled_template", {.get = excel_filled_template, .get_signature = "(self) -> BytesIO",
                                     .doc = "The filled workbook."});
    cls.property("success", {.get = excel_success, .get_signature = "(self) -> Optional[bool]",
                             .doc = "Whether the worker reported success; None before a run."});
    cls.property("error_message", {.get = excel_error_message, .get_signature = "(self) -> Optional[str]",
                                   .doc = "The worker's warning and error texts; None before a run."});
    cls.finish();
}

}  // namespace tessam::excel
