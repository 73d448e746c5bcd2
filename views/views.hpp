// The class groups of the views module, declared by module.cpp in order, and
// what their class statements and bodies share.
#pragma once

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

// --- Shared by the class statements (common.cpp).

// The body of the members whose behaviour the module does not provide yet:
// NotImplementedError naming the member, never a stand-in result.
nb::object not_available(const Args& a);

}  // namespace tessam::views
