// The slope-stability module: the job that sends the app's .sti input file to a
// worker of the program and hands back its output files by extension.
#include "support/support.hpp"
#include "standins/external/external_program/job_bodies.hpp"

namespace tessam::slopera {
namespace {

using namespace nb::literals;

// Defines a Python class, SloperaAnalysis, that carries one input file to a worker and returns the
// worker's output files by extension. The class derives from the ExternalProgram already bound in
// the module body, so the imports must run before this function. Its constructor stores the file
// on the instance. The job content, the error handling and the output lookup are bodies shared
// from external_program, bound here under this class's method names.
void declare_analysis(ModuleBody& body) {
    ClassStatement cls(body, "SloperaAnalysis", {body["ExternalProgram"]});
    cls.doc(
        "\n"
        "    Performs an analysis with the slope-stability program on a worker.\n"
        "\n"
        "    The analysis is started by calling `execute` with an appropriate timeout (in seconds). After `execute`,\n"
        "    `get_output_file` gives the output files.\n"
        "\n"
        "    Example::\n"
        "\n"
        "        analysis = SloperaAnalysis(input_file=input_file)\n"
        "        analysis.execute(timeout=10)\n"
        "        output_file = analysis.get_output_file()\n"
        "\n"
        "    Exceptions which can be raised during calculation:\n"
        "\n"
        "        - tessam.errors.ExecutionError: generic error. Error message provides more information.\n"
        "    ");
    cls.method("__init__", "(self, input_file: Union[BytesIO, File]) -> None",
               ":param input_file: the program's input file (.sti).",
               [](const Args& a) {
                   // Stored before the base constructor runs, so the attribute already exists for
                   // anything that constructor calls. The value is kept as given: neither its type
                   // nor its content is checked here.
                   set_own(a["self"], "input_file"_name, a["input_file"]);
                   a.super().attr("__init__"_name)("slopera", "version"_a = 1);
               });
    cls.method("_handle_execution_error", "(self, message: str) -> None",
               external_program::shared_table_handle_execution_error);
    cls.method("_generate_job_content", "(self) -> _JobContent", external_program::input_file_body_job_content);
    // as_file is keyword-only: get_output_file('.err', as_file=True) is accepted,
    // get_output_file('.err', True) is not.
    cls.method("get_output_file",
               "(self, extension: str = '.sto', *, as_file: bool = False) -> Optional[Union[BytesIO, File]]",
               "Retrieve an output file. `execute` must be called first.\n"
               "\n"
               "        :param extension: extension of the file: one of '.sto', '.error.log', '.err'\n"
               "        :param as_file: return as BytesIO (default) or File\n"
               "        ",
               external_program::output_file_by_extension);
    cls.finish();
}

}  // namespace
}  // namespace tessam::slopera

TESSAM_MODULE("The analysis job that runs the slope-stability program on a worker.", body) {
    using namespace tessam::slopera;

    body.import("base64");
    body.from_import("io", {"BytesIO"});
    // Optional, Union, BytesIO and File appear below only inside signature texts, so a search for
    // C++ uses of them finds nothing.
    body.from_import("typing", {"Optional", "Union"});
    body.from_import("external_program",
                     {"ExternalProgram", "_JobContent", "_zarurad_exception_map", "_get_zarurad_file_body"}, 1);
    body.from_import("core", {"File"}, 2);

    // Comes last because the class statement looks up ExternalProgram in the body at once.
    declare_analysis(body);
}
