// The output cells of a job: filled from a run's results and read back.
#pragma once

#include "support/support.hpp"

namespace tessam::excel {

// The cells of one kind: the attributes their `equals` compares with the
// members of the same names in a result entry, in its order.
struct CellKind {
    const char* equals_key;          // under which the cells' module shares the body of their `equals`
    std::initializer_list<const char*> attributes;
};

extern const CellKind named_cells, direct_cells;

// For each entry of `results` (None: nothing), in order, every cell of `cells`,
// in order, whose `equals` of the entry is true gets the entry's "value" as its
// `result`.
void fill_cells(nb::handle results, nb::handle cells, const CellKind& kind);

// The `result` of the first cell of `cells` whose attributes of `kind` equal
// `values`, compared in order, each only while the ones before held; null
// when none does.
nb::object first_result(nb::handle cells, const CellKind& kind, std::initializer_list<nb::handle> values);

// `[cell.serialize(*flag) for cell in cells]`, no flag when it is null. A
// cell whose `serialize` is the compiled function with `body` (null: none
// is) has that body run in place of the call.
nb::object entries_of(nb::handle cells, nb::handle flag, Body::Function body);

}  // namespace tessam::excel
