// Lists of floats made from C++ doubles as lists of known length filled in
// place (the support library's filled_list), because a result file of a
// two-dimensional model holds millions of numbers and appending each through a
// handle costs as much again as reading it. Measured by
// benchmarks/sedvora_benchmark.py (vertical_results beside plain Python).
#include "tessam/external/sedvora/float_lists_fast_path.hpp"

#include "support/fast_path.hpp"

namespace tessam::sedvora {

nb::object float_column(const sld::Table& table, std::size_t column) {
    const double* values = table.values.data() + column;
    const std::size_t stride = table.width;
    return filled_list(table.rows, [&](std::size_t i) { return nb::float_(values[i * stride]); });
}

nb::object float_list(const std::vector<double>& values) {
    return filled_list(values.size(), [&](std::size_t i) { return nb::float_(values[i]); });
}

}  // namespace tessam::sedvora
