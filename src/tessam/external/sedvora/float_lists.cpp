// Lists of floats from C++ doubles, made at full length and filled in place
// (filled_list). A two-dimensional model's result file holds millions of
// numbers, and appending each through a handle costs as much again as reading
// it. Measured by benchmarks/sedvora_benchmark.py (vertical_results beside
// plain Python).
#include "tessam/external/sedvora/float_lists.hpp"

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
