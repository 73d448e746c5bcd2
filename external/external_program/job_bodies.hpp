// Method bodies that the jobs of several integrations share, compiled into each job's own module.
#pragma once

#include "support/support.hpp"

namespace tessam::external_program {

// `_handle_execution_error(self, message)` of a job whose worker messages are
// those of the shared table: a known message raises its error, any other
// returns, so that the job base raises ExecutionError with the worker's words.
inline nb::object shared_table_handle_execution_error(const Args& a) {
    nb::object entry = a.global("_zarurad_exception_map").attr("get")(a["message"], nb::make_tuple("", nb::none()));
    auto [text, error] = unpack_pair(entry);
    if (!error.is_none()) raise_instance(error(text));
    return nb::none();
}

}  // namespace tessam::external_program
