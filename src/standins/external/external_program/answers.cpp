// Reading a worker's answer: file bodies by member or by extension, and the
// worker messages of the geotechnical programs' jobs.
#include "standins/external/external_program/external_program.hpp"

namespace tessam::external_program {

namespace {

// The answer is outside input: a body that is not base64 text is the worker's
// fault, reported as a failed run, not the decoder's terse error.
nb::object decoded(const Args& a, nb::handle body) {
    if (!nb::isinstance<nb::str>(body))
        raise_error(a.global("ExecutionError"), "The worker's answer holds a file that is not base64 text");
    nb::object data;
    try {
        data = decode_base64(a.global("base64"), body);
    } catch (nb::python_error& e) {
        // binascii.Error for a bad character or padding, ValueError for a text
        // outside ASCII: both the worker's fault.
        if (!e.matches(PyExc_ValueError)) throw;
        Handling handling(e);
        raise_error_from(a.global("ExecutionError"), "The worker's answer holds a file that is not base64 text",
                         e.value());
    }
    return a.global("BytesIO")(data);
}

}  // namespace

void declare_answers(ModuleBody& body) {
    // An empty body holds no file.
    body.def("_get_file_body", "(file_body) -> Optional[BytesIO]",
             "The file of a file-body member of a worker's answer (base64 text), or None when it holds none.",
             [](const Args& a) -> nb::object {
                 nb::handle file_body = a["file_body"];
                 if (file_body.is_none() || (nb::isinstance<nb::str>(file_body) && nb::len(file_body) == 0))
                     return nb::none();
                 return decoded(a, file_body);
             });
    // The answer holds each output file under its extension (".fod", ".err",
    // ".error.log", ...). The extension is only a key, never a path or a
    // pattern. A present file counts, even an empty one.
    body.def("_get_zarurad_file_body", "(result_content, extension) -> Optional[BytesIO]",
             "The output file with the given extension in a worker's answer, or None when the answer has none.",
             [](const Args& a) -> nb::object {
                 nb::handle content = a["result_content"], extension = a["extension"];
                 if (!nb::isinstance<nb::str>(extension) || !nb::isinstance<nb::dict>(content)) return nb::none();
                 nb::object file_body = nb::borrow<nb::dict>(content).get(extension, nb::none());
                 if (file_body.is_none()) return nb::none();
                 return decoded(a, file_body);
             });

    // The geotechnical programs' worker messages, each with the text and class
    // of the error a job raises for it.
    struct Row {
        const char* message;
        const char* text;
        const char* error;
    };
    static constexpr Row rows[] = {
        {"Program link not found", "The program link was not found, please check the worker installation on the server",
         "ExecutionError"},
        {"Missing input", "Input is missing, please check the input file", "ExecutionError"},
        {"Failed creating model", "The model cannot be generated, please check the input file", "ExecutionError"},
        {"Failed calculation", "The analysis cannot be completed, please check the input, the license and the server",
         "ExecutionError"},
        {"No license available", "No license of the program is available on the worker", "LicenseError"},
    };
    nb::dict table;
    for (const Row& row : rows) table[row.message] = nb::make_tuple(nb::str(row.text), body[row.error]);
    body.bind("_zarurad_exception_map", table);
}

}  // namespace tessam::external_program
