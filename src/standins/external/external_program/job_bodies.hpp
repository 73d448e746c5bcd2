// Method bodies that several integrations' jobs share, compiled into each job's
// module.
#pragma once

#include "support/support.hpp"

namespace tessam::external_program {

using namespace nb::literals;

// The whole content of an app's BytesIO or File input, as bytes. A stream gives
// its whole buffer, whatever its position, and keeps that position.
inline nb::object file_bytes(const Args& a, nb::handle file) {
    return nb::isinstance(file, a.global("BytesIO")) ? file.attr("getvalue"_name)()
                                                     : file.attr("getvalue_binary"_name)();
}

// Bytes as the base64 text a job content carries.
inline nb::object base64_text(const Args& a, nb::handle data) {
    return a.global("base64").attr("b64encode"_name)(data).attr("decode"_name)("utf-8");
}

// `_generate_job_content(self)` of a job whose content is its `input_file` as
// base64 in the one member "body".
inline nb::object input_file_body_job_content(const Args& a) {
    nb::object data = file_bytes(a, get_own(a["self"], "input_file"_name));
    return a.global("_JobContent")("body"_a = base64_text(a, data));
}

// `get_output_file(self, extension, *, as_file)` of a job whose worker sends
// its output files by extension: None for one not sent, else a BytesIO, or a
// File if asked.
inline nb::object output_file_by_extension(const Args& a) {
    nb::object content = a["self"].attr("_get_result_content"_name)();
    nb::object file = a.global("_get_zarurad_file_body")(content, a["extension"]);
    if (!file.is_none() && truthy(a["as_file"]))
        return a.global("File").attr("from_data"_name)(file.attr("getvalue"_name)());
    return file;
}

// `_handle_execution_error(self, message)` for the shared table's messages. A
// known message raises its error. Any other returns, and the job base raises
// ExecutionError with the worker's words.
inline nb::object shared_table_handle_execution_error(const Args& a) {
    nb::object entry =
        a.global("_zarurad_exception_map").attr("get"_name)(a["message"], nb::make_tuple("", nb::none()));
    auto [text, error] = unpack_pair(entry);
    if (!error.is_none()) raise_instance(error(text));
    return nb::none();
}

}  // namespace tessam::external_program
