// Lists of floats made from the numbers the result-file reader found.
#pragma once

#include "tessam/external/sedvora/parser_core.hpp"
#include "support/support.hpp"

namespace tessam::sedvora {

// The floats of one column of a table, in row order.
nb::object float_column(const sld::Table& table, std::size_t column);

// The floats of a vector.
nb::object float_list(const std::vector<double>& values);

}  // namespace tessam::sedvora
