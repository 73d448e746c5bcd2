// PiloraAnalysis: the job that runs the pile program on a worker. Its content
// is streamed: the input file as base64 in the one member "body".
#include "tessam/external/pilora/pilora.hpp"

namespace tessam::pilora {

namespace {

using namespace nb::literals;

nb::object analysis_write_job_content(const Args& a) {
    nb::handle self = a["self"], w = a["w"];
    nb::object input = get_own(self, "input_file"_name);
    nb::object stream;
    // Records who owns the stream: true only for one opened here, which both exits below must then
    // close.
    bool opened = false;
    // The input's type is tested here and not in `__init__`, so an unsupported object can be
    // stored and fails only when the job is written.
    if (nb::isinstance(input, a.global("File"))) {
        stream = input.attr("open_binary"_name)();
        opened = true;
    } else if (nb::isinstance(input, a.global("BytesIO"))) {
        stream = input;
    } else {
        // Raised before the first write, so w gets no partial member for an unsupported input.
        raise_error(PyExc_NotImplementedError);
    }
    // A stream opened here is closed again, also when writing fails; the app's
    // own stream stays open.
    try {
        // The quotes are written by hand around the encoded text, which is possible because base64
        // contains no character that a JSON string must escape. The braces around the member are
        // left to the caller.
        w.attr("write"_name)("\"body\": \"");
        self.attr("_write_file_content_to_file"_name)(w, stream, "base64_encoding"_a = true);
        w.attr("write"_name)("\"");
    } catch (...) {
        // The close has to come before the rethrow, which leaves the function and skips the close
        // after the block.
        if (opened) stream.attr("close"_name)();
        throw;
    }
    // Stands outside the try block, so an error raised by this close does not lead to a second
    // close in the handler.
    if (opened) stream.attr("close"_name)();
    return nb::none();
}

}  // namespace

// Needs `ExternalProgram` in the body already; the other globals are looked up when the methods
// run.
void declare_analysis(ModuleBody& body) {
    ClassStatement cls(body, "PiloraAnalysis", {body["ExternalProgram"]});
    cls.doc(
        "Performs an analysis with the pile-foundation program on a worker.\n"
        "\n"
        "The analysis is started with the inherited `execute`, given a suitable timeout in seconds; its\n"
        "results are fetched with `get_output_file` after `execute` has returned.\n"
        "\n"
        "The BytesIO given as input must hold bytes: a text is turned into bytes with the text's `encode`,\n"
        "whose default encoding is UTF-8.\n"
        "\n"
        "Example::\n"
        "\n"
        "    input_file = BytesIO(input_text.encode())\n"
        "    analysis = PiloraAnalysis(input_file=input_file)\n"
        "    analysis.execute(timeout=10)\n"
        "    output_file = analysis.get_output_file()\n"
        "\n"
        "Exceptions which can be raised during the calculation:\n"
        "\n"
        "    - tessam.errors.ExecutionError: generic error. The error message provides more information.\n");
    cls.method("__init__", "(self, input_file: Union[BytesIO, File])",
               ":param input_file: the pile program's input file (.foi).",
               [](const Args& a) {
                   a.super().attr("__init__"_name)("pilora", "version"_a = 1);
                   set_own(a["self"], "input_file"_name, a["input_file"]);
               });
    // The worker's message, mapped to the error it stands for.
    cls.method("_handle_execution_error", "(self, message: str) -> None", [](const Args& a) {
        // A message that is not in the map gives the default pair ("", None). Its error part is
        // None, so the method returns without raising and the caller has to cope with the unmapped
        // message.
        nb::object entry =
            a.global("_zarurad_exception_map").attr("get"_name)(a["message"], nb::make_tuple("", nb::none()));
        auto [text, error] = unpack_pair(entry);
        // The mapped error is called with the text from the map, so the exception carries that
        // text and not the worker's message.
        if (!error.is_none()) raise_instance(error(text));
    });
    cls.method("_write_job_content", "(self, w: TextIO) -> None", analysis_write_job_content);
    cls.method("get_output_file",
               "(self, extension: str = '.fod', *, as_file: bool = False) -> Optional[Union[BytesIO, File]]",
               "Call the inherited `execute` first; `get_output_file` afterwards returns one output file of the\n"
               "finished analysis.\n"
               "\n"
               ":param extension: extension of the wanted file: one of '.fos', '.fod', '.error.log' and '.err'.\n"
               ":param as_file: the result type: a BytesIO (default) or, when True, a File.\n"
               "\n"
               ":returns: the output file, or None when the analysis gave no file with that extension.",
               [](const Args& a) -> nb::object {
                   nb::object content = a["self"].attr("_get_result_content"_name)();
                   nb::object file = a.global("_get_zarurad_file_body")(content, a["extension"]);
                   // The None test comes first: with as_file=True and no '.err' file in the
                   // result, the caller gets None and `getvalue` is not called on it.
                   if (!file.is_none() && truthy(a["as_file"]))
                       return a.global("File").attr("from_data"_name)(file.attr("getvalue"_name)());
                   // Covers two cases: the missing file as None, and the found file unconverted
                   // when as_file is false.
                   return file;
               });
    cls.finish();
}

}  // namespace tessam::pilora
