// The views module: its class groups, in module.cpp's order, and what their bodies share.
#pragma once

#include <string>

#include "support/support.hpp"

namespace tessam::views {

// --- Class statements, in the order the module body runs them.

void declare_data(ModuleBody& body);         // data.cpp: DataStatus, DataItem, DataGroup
void declare_map(ModuleBody& body);          // map.cpp: MapEntityLink, MapFeature and its kinds, MapLegend, MapLabel
void declare_label(ModuleBody& body);        // label.cpp: Label
void declare_sub_results(ModuleBody& body);  // sub_results.cpp: _SubResult, _ViewResult, the seven parts
void declare_results(ModuleBody& body);      // results.cpp: the view results
void declare_summary(ModuleBody& body);      // summary.cpp: SummaryItem, Summary
void declare_views(ModuleBody& body);        // decorators.cpp: View and its decorators
void declare_interaction(ModuleBody& body);  // interaction.cpp: InteractionEvent

// --- Shared by the bodies (common.cpp).

// The platform's temporary storage, through a new REST client:
// `with file.open_binary() as stream: url = API()._upload_temporary_file(stream, file_name[, view_type])`.
// Gives the download URL; a null view type is not passed.
nb::object upload_temporary(const Args& a, nb::handle file, const char* file_name, const char* view_type);

}  // namespace tessam::views
