// SedvoraAnalysis: the analysis job that runs the settlement program on a worker.
#include "tessam/external/sedvora/sedvora.hpp"
#include "standins/external/external_program/job_bodies.hpp"

namespace tessam::sedvora {

using namespace nb::literals;

// Registers SedvoraAnalysis as a subclass of ExternalProgram, which must already be in the module
// body. The constructor keeps the input file and passes the program name to the base class; error
// handling and job content come from shared bodies. After execute, the results are read in layers:
// get_sld_file calls get_output_file, which picks one file out of the job's result content.
void declare_analysis(ModuleBody& body) {
    ClassStatement cls(body, "SedvoraAnalysis", {body["ExternalProgram"]});
    cls.doc(
        "Performs an analysis with the settlement program on a worker.\n"
        "\n"
        "The analysis is started with the inherited `execute`, given a suitable timeout in seconds. Afterwards\n"
        "`get_output_file` returns an output file as a byte stream, and `get_sld_file` the result file as a\n"
        "text stream, to be read with `OutputFileParser`.\n"
        "\n"
        "Example::\n"
        "\n"
        "    analysis = SedvoraAnalysis(input_file)\n"
        "    analysis.execute(timeout=10)\n"
        "    results = OutputFileParser(analysis.get_sld_file()).vertical_results\n"
        "\n"
        "Exceptions which can be raised during the calculation:\n"
        "\n"
        "    - tessam.errors.ExecutionError: generic error. The error message provides more information.\n");
    cls.method("__init__", "(self, input_file: Union[BytesIO, File])",
               ":param input_file: the settlement program's input file (.sli).", [](const Args& a) {
                   // The input file is stored before the base constructor runs, so the attribute
                   // already exists for anything that constructor calls.
                   set_own(a["self"], "input_file"_name, a["input_file"]);
                   a.super().attr("__init__"_name)("sedvora", "version"_a = 1);
               });
    cls.method("_handle_execution_error", "(self, message: str) -> None",
               external_program::shared_table_handle_execution_error);
    cls.method("_generate_job_content", "(self) -> _JobContent", external_program::input_file_body_job_content);
    cls.method("get_output_file",
               "(self, extension: str = '.sld', *, as_file: bool = False) -> Optional[Union[BytesIO, File]]",
               "Call the inherited `execute` first; `get_output_file` afterwards returns one output file of the\n"
               "finished analysis.\n"
               "\n"
               ":param extension: extension of the wanted file: one of '.sld', '.slo', '.error.log' and '.err'.\n"
               ":param as_file: the result type: a BytesIO (default) or, when True, a File.\n"
               "\n"
               ":returns: the output file, or None when the analysis gave no file with that extension.",
               [](const Args& a) -> nb::object {
                   nb::object content = a["self"].attr("_get_result_content"_name)();
                   // The lookup gives None when the result holds no file with this extension, and
                   // the two return paths below both pass that None on to the caller.
                   nb::object file = a.global("_get_zarurad_file_body")(content, a["extension"]);
                   if (truthy(a["as_file"])) {
                       // This test has to come before getvalue, which None does not have. Without
                       // it a missing file would end in an AttributeError instead of the
                       // documented None.
                       if (file.is_none()) return nb::none();
                       return a.global("File").attr("from_data"_name)(file.attr("getvalue"_name)());
                   }
                   return file;
               });
    cls.method("get_sld_file", "(self, *, as_file: bool = False) -> Union[StringIO, File]",
               "Call the inherited `execute` first; `get_sld_file` afterwards returns the result file (.sld).\n"
               "\n"
               ":param as_file: the result type: a StringIO (default) or, when True, a File.\n"
               "\n"
               ":raises ValueError: when the result file cannot be obtained.",
               [](const Args& a) {
                   nb::object file =
                       a["self"].attr("get_output_file"_name)("extension"_a = ".sld", "as_file"_a = a["as_file"]);
                   // A missing file is reported as None for either value of as_file, so one test
                   // covers both result types. It turns the optional result of get_output_file
                   // into an error.
                   if (file.is_none()) raise_error(PyExc_ValueError, "sld file could not be obtained.");
                   if (truthy(a["as_file"])) return file;
                   // Without as_file the result is a byte stream, so its whole content is decoded
                   // before it is wrapped as text. Bytes that are not valid UTF-8 raise
                   // UnicodeDecodeError, which in Python is a kind of ValueError. StringIO leaves
                   // the line ends as they are in the file.
                   return a.global("StringIO")(file.attr("getvalue"_name)().attr("decode"_name)("utf-8"));
               });
    cls.finish();
}

}  // namespace tessam::sedvora
