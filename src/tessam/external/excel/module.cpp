// The Excel module: a workbook evaluated on a worker, with its input cells,
// macros and output cells, and the worker's results read back onto the cells.
#include "tessam/external/excel/excel.hpp"

TESSAM_MODULE("Excel workbooks evaluated on a worker: input cells, macros, output cells and the filled workbook.",
              body) {
    using namespace tessam;
    using namespace tessam::excel;

    body.import("base64");
    body.import("warnings");
    body.from_import("io", {"BytesIO"});
    body.from_import("typing", {"Any", "List", "Optional", "Union"});
    body.from_import("external_program", {"ExternalProgram", "_JobContent"}, 1);
    body.from_import("spreadsheet", {"NamedInputCell", "NamedOutputCell", "DirectInputCell", "DirectOutputCell"}, 1);
    body.from_import("core", {"File"}, 2);
    body.from_import("errors", {"ExecutionError", "SpreadsheetError", "_OldExcelWorkerError"}, 2);

    declare_macro(body);
    declare_excel(body);
}
