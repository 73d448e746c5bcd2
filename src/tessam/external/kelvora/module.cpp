// The newer slope-stability module: the job that sends the app's ".stix" model
// file to a worker and hands back its output files by extension.
#include "support/support.hpp"
#include "standins/external/external_program/job_bodies.hpp"

namespace tessam::kelvora {
namespace {

using namespace nb::literals;

// Streamed: the file's base64 goes straight into the base's stream, so neither
// the file nor its text is held whole. The file's stream is released also when
// writing fails.
nb::object analysis_write_job_content(const Args& a) {
    // nb::handle takes no reference of its own, so both values rely on the caller's arguments
    // staying alive for the whole call.
    nb::handle self = a["self"], w = a["w"];
    // Reads back the value that `__init__` stored under the same name; whatever was stored must
    // offer `open_binary`.
    with_block(get_own(self, "input_file"_name).attr("open_binary"_name)(), [&](nb::handle stream) {
        // Writes one member without surrounding braces, so those are left to the caller. For a
        // file holding the bytes abc, the three writes together give "body": "YWJj". Base64 text
        // has no quotes or backslashes, so it needs no escaping between the quotes.
        w.attr("write"_name)("\"body\": \"");
        self.attr("_write_file_content_to_file"_name)(w, stream, "base64_encoding"_a = true);
        // Reached only when the content was written in full; an exception above leaves the member
        // without its closing quote.
        w.attr("write"_name)("\"");
    });
    return nb::none();
}

void declare_analysis(ModuleBody& body) {
    // The base class is looked up at once, so `ExternalProgram` has to be in the module body
    // before this function runs.
    ClassStatement cls(body, "KelvoraAnalysis", {body["ExternalProgram"]});
    cls.doc(
        "\n"
        "    Performs an analysis with the newer slope-stability program on a worker.\n"
        "\n"
        "    The analysis is started by calling `execute` with an appropriate timeout (in seconds). After `execute`,\n"
        "    `get_output_file` gives the output files.\n"
        "\n"
        "    Example::\n"
        "\n"
        "        input_file = File()\n"
        "        model.serialize(Path(input_file.source))  # the model writer writes the .stix file\n"
        "        analysis = KelvoraAnalysis(input_file=input_file)\n"
        "        analysis.execute(timeout=10)\n"
        "        output_file = analysis.get_output_file()\n"
        "\n"
        "    Exceptions which can be raised during calculation:\n"
        "\n"
        "        - tessam.errors.ExecutionError: generic error. Error message provides more information.\n"
        "    ");
    cls.method("__init__", "(self, input_file: File) -> None",
               ":param input_file: a File holding the program's model file (.stix).",
               [](const Args& a) {
                   a.super().attr("__init__"_name)("kelvora", "version"_a = 1);
                   // Stored without a type check: an object of the wrong kind shows up only when
                   // the job content is written.
                   set_own(a["self"], "input_file"_name, a["input_file"]);
               });
    cls.method("_handle_execution_error", "(self, message: str) -> None",
               external_program::shared_table_handle_execution_error);
    cls.method("_write_job_content", "(self, w: TextIO) -> None", analysis_write_job_content);
    cls.method("get_output_file", "(self, extension: str = '.stix') -> Optional[File]",
               "Retrieve an output file. `execute` must be called first.\n"
               "\n"
               "        :param extension: extension of the file: '.stix'\n"
               "        ",
               [](const Args& a) {
                   nb::object content = a["self"].attr("_get_result_content"_name)();
                   nb::object file = a.global("_get_zarurad_file_body")(content, a["extension"]);
                   // No file for the extension: None goes back as it is, since `getvalue` below
                   // needs a real object.
                   if (file.is_none()) return file;
                   return a.global("File").attr("from_data"_name)(file.attr("getvalue"_name)());
               });
    cls.finish();
}

}  // namespace
}  // namespace tessam::kelvora

// The imports come first because declare_analysis reads `ExternalProgram` from the body, while
// `File` and `_get_zarurad_file_body` are looked up when `get_output_file` is called.
TESSAM_MODULE("The analysis job that runs the newer slope-stability program on a worker.", body) {
    using namespace tessam::kelvora;

    body.from_import("typing", {"Optional", "TextIO"});
    body.from_import("external_program",
                     {"ExternalProgram", "_zarurad_exception_map", "_get_zarurad_file_body"}, 1);
    body.from_import("core", {"File"}, 2);

    declare_analysis(body);
}
