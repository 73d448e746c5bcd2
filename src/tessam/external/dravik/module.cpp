// The pile-driving module: the job that sends the app's ".gwt" input file to a
// worker of the wave-equation program and hands back its output file.
#include "support/support.hpp"
#include "standins/external/external_program/job_bodies.hpp"

namespace tessam::dravik {
namespace {

using namespace nb::literals;

// Builds the class on ExternalProgram, which supplies the running of the job. The methods here
// fill in what is particular to this program: the input file and program name, the job content,
// the translation of one worker message, and the reading of the result.
void declare_analysis(ModuleBody& body) {
    // The base class is read from the module at this point, so its import must already have run.
    ClassStatement cls(body, "DravikAnalysis", {body["ExternalProgram"]});
    cls.doc(
        "\n"
        "    Performs an analysis with the pile-driving wave-equation program on a worker.\n"
        "\n"
        "    The analysis is started by calling `execute` with an appropriate timeout (in seconds). After `execute`,\n"
        "    `get_output_file` gives the output file.\n"
        "\n"
        "    Example::\n"
        "\n"
        "        analysis = DravikAnalysis(input_file=input_file)\n"
        "        analysis.execute(timeout=10)\n"
        "        output_file = analysis.get_output_file()\n"
        "\n"
        "    Exceptions which can be raised during calculation:\n"
        "\n"
        "        - tessam.errors.ExecutionError: generic error. Error message provides more information.\n"
        "    ");
    cls.method("__init__", "(self, input_file: Union[BytesIO, File]) -> None",
               ":param input_file: the program's input file (.gwt).",
               [](const Args& a) {
                   // The file is stored before the base's __init__ is called, and is kept as
                   // given, whether BytesIO or File.
                   set_own(a["self"], "input_file"_name, a["input_file"]);
                   a.super().attr("__init__"_name)("dravik", "version"_a = 1);
               });
    // The one worker message this program's worker reports, matched exactly.
    cls.method("_handle_execution_error", "(self, message: str) -> None", [](const Args& a) {
        nb::handle message = a["message"];
        // Any other message, even the same text with a full stop added, returns without raising
        // here and is left to the caller.
        if (nb::isinstance<nb::str>(message) && nb::borrow<nb::str>(message).equal(nb::str("DRAVIK analysis error")))
            raise_error(a.global("ExecutionError"),
                        "Cannot complete DRAVIK analysis, please check generated input file");
    });
    // This body is shared code from external_program, not written for this class.
    cls.method("_generate_job_content", "(self) -> _JobContent", external_program::input_file_body_job_content);
    cls.method("get_output_file", "(self, *, as_file: bool = False) -> Optional[Union[BytesIO, File]]",
               "Retrieve the output file. `execute` must be called first.\n"
               "\n"
               "        :param as_file: return as BytesIO (default) or File\n"
               "        ",
               [](const Args& a) {
                   nb::object content = a["self"].attr("_get_result_content"_name)();
                   nb::object file = a.global("_get_file_body")(content["body"_name]);
                   // A missing file is returned as None whatever as_file says. Otherwise as_file
                   // wraps the whole buffer in a new File, since getvalue ignores the current read
                   // position; without it the BytesIO itself is returned.
                   if (!file.is_none() && truthy(a["as_file"]))
                       return a.global("File").attr("from_data"_name)(file.attr("getvalue"_name)());
                   return file;
               });
    cls.finish();
}

}  // namespace
}  // namespace tessam::dravik

// Imports come first because the class statement takes its base from them and its methods look up
// File, ExecutionError and _get_file_body in this module.
TESSAM_MODULE("The analysis job that runs the pile-driving wave-equation program on a worker.", body) {
    using namespace tessam::dravik;

    body.import("base64");
    body.from_import("io", {"BytesIO"});
    body.from_import("typing", {"Optional", "Union"});
    // Level 1 is the package this module lies in; the level 2 of the next imports is the package
    // above it.
    body.from_import("external_program", {"ExternalProgram", "_JobContent", "_get_file_body"}, 1);
    body.from_import("core", {"File"}, 2);
    body.from_import("errors", {"ExecutionError"}, 2);

    declare_analysis(body);
}
