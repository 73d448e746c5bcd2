// PiloraAnalysis: the analysis job that runs the pile program on a worker.
#include "tessam/external/pilora/analysis_output.hpp"
#include "tessam/external/pilora/pilora.hpp"

namespace tessam::pilora {

namespace {

using namespace nb::literals;

nb::object analysis_init(const Args& a) {
    a.super().attr("__init__")("pilora", "version"_a = 1);
    nb::setattr(a["self"], "input_file", a["input_file"]);
    return nb::none();
}

}  // namespace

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
    cls.method("__init__", "(self, input_file: Union[BytesIO, File])", analysis_init,
               ":param input_file: the pile program's input file (.foi).");
    cls.method("_handle_execution_error", "(self, message: str) -> None", analysis_handle_execution_error);
    cls.method("_write_job_content", "(self, w: TextIO) -> None", analysis_write_job_content);
    cls.method("get_output_file", "(self, extension: str = '.fod', *, as_file: bool = False) -> Optional[Union[BytesIO, File]]",
               analysis_get_output_file,
               "Call the inherited `execute` first; `get_output_file` afterwards returns one output file of the\n"
               "finished analysis.\n"
               "\n"
               ":param extension: extension of the wanted file: one of '.fos', '.fod', '.error.log' and '.err'.\n"
               ":param as_file: the result type: a BytesIO (default) or, when True, a File.\n"
               "\n"
               ":returns: the output file, or None when the analysis gave no file with that extension.");
    cls.finish();
}

}  // namespace tessam::pilora
