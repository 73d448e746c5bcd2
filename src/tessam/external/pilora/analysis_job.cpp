// The bodies of PiloraAnalysis: the streamed job content (the input file as
// base64 text in the one member "body"), the worker messages it maps and the
// output files it hands back.
#include "tessam/external/pilora/analysis_output.hpp"

namespace tessam::pilora {

using namespace nb::literals;

nb::object analysis_handle_execution_error(const Args& a) {
    nb::object entry = a.global("_zarurad_exception_map").attr("get")(a["message"], nb::make_tuple("", nb::none()));
    auto [text, error] = unpack_pair(entry);
    if (!error.is_none()) raise_instance(error(text));
    return nb::none();
}

nb::object analysis_write_job_content(const Args& a) {
    nb::handle self = a["self"], w = a["w"];
    nb::object input = self.attr("input_file");
    nb::object stream;
    bool opened = false;
    if (nb::isinstance(input, a.global("File"))) {
        stream = input.attr("open_binary")();
        opened = true;
    } else if (nb::isinstance(input, a.global("BytesIO"))) {
        stream = input;
    } else {
        raise_error(PyExc_NotImplementedError);
    }
    // A stream opened here is closed again, also when writing fails; the
    // app's own stream stays open.
    try {
        w.attr("write")("\"body\": \"");
        self.attr("_write_file_content_to_file")(w, stream, "base64_encoding"_a = true);
        w.attr("write")("\"");
    } catch (...) {
        if (opened) stream.attr("close")();
        throw;
    }
    if (opened) stream.attr("close")();
    return nb::none();
}

nb::object analysis_get_output_file(const Args& a) {
    nb::object content = a["self"].attr("_get_result_content")();
    nb::object file = a.global("_get_zarurad_file_body")(content, a["extension"]);
    if (!file.is_none() && truthy(a["as_file"])) return a.global("File").attr("from_data")(file.attr("getvalue")());
    return file;
}

}  // namespace tessam::pilora
