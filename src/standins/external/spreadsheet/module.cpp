// The spreadsheet cells an Excel job fills in and reads back: named and
// direct input cells with their values, named and direct output cells that
// take the worker's results.
#include "support/support.hpp"

namespace tessam::spreadsheet {
void declare_cells(ModuleBody& body);
}

TESSAM_MODULE("Cells of an Excel workbook: input cells with their values and output cells that receive results.",
              body) {
    using namespace tessam;
    body.from_import("typing", {"Any"});
    tessam::spreadsheet::declare_cells(body);
}
