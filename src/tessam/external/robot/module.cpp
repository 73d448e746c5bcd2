// The Robot module: the job in which a worker runs Robot on an STR input file
// and returns its results, the Robot model file, or both.
#include "support/support.hpp"

namespace tessam::robot {
namespace {

using namespace nb::literals;

// Derives the worker's command from the two return flags and sends it with the input file as
// base64 text. The flags themselves are not part of the job, so the command alone tells the worker
// what to return.
nb::object analysis_generate_job_content(const Args& a) {
    nb::handle self = a["self"];
    const bool results = truthy(get_own(self, "_return_results"_name));
    const bool model = truthy(get_own(self, "_return_model"_name));
    // Tested before the file is read: a job that asks for nothing sends nothing.
    if (!results && !model)
        raise_error(PyExc_ValueError, "At least one of 'return_results' or 'return_model' should be True.");
    // Both flags give "run_return_model", results alone give "run", and the model alone gives
    // "create_model". The case with neither flag has been refused above, so the last branch can
    // only mean that the model alone is wanted.
    const char* command = results ? (model ? "run_return_model" : "run") : "create_model";
    // The input has to offer `getvalue_binary`, as the File type named in the signature does. A
    // plain BytesIO has no such method and fails here, when the job is built, not in the
    // constructor.
    nb::object data = get_own(self, "_input_file"_name).attr("getvalue_binary"_name)();
    // b64encode returns bytes, so the result is decoded to a string before it goes into the job.
    nb::object text = a.global("base64").attr("b64encode"_name)(data).attr("decode"_name)();
    nb::object job_content = a.global("_JobContent");
    // Passed on as it was given, including None, which the constructor's documentation describes
    // as a request for all results.
    nb::object requested = get_own(self, "_requested_results"_name);
    return job_content("str_file"_a = text, "command"_a = nb::str(command), "requested_results"_a = requested);
}

void declare_analysis(ModuleBody& body) {
    // ExternalProgram is looked up in the module body, so its import has to come before this
    // statement.
    ClassStatement cls(body, "RobotAnalysis", {body["ExternalProgram"]});
    cls.doc(
        "\n"
        "    Performs an analysis with Robot on a worker.\n"
        "\n"
        "    The analysis is started by calling `execute` with an appropriate timeout (in seconds). After `execute`,\n"
        "    `get_results` gives the results and `get_model_file` the Robot model file.\n"
        "\n"
        "    Example::\n"
        "\n"
        "        analysis = RobotAnalysis(input_file, return_model=True, return_results=True)\n"
        "        analysis.execute(timeout=300)\n"
        "        results = analysis.get_results()\n"
        "        model_file = analysis.get_model_file()\n"
        "\n"
        "    Exceptions which can be raised during calculation:\n"
        "\n"
        "        - tessam.errors.ExecutionError: generic error. Error message provides more information.\n"
        "    ");
    cls.method("__init__",
               "(self, input_file: File, *, return_model: bool = True, return_results: bool = True, "
               "requested_results: dict = None) -> None",
               ":param input_file: Robot input file in STR format.\n"
               "        :param return_model: If True, the Robot model file (.rtd) is returned.\n"
               "        :param return_results: If True, an analysis is run and its results are returned.\n"
               "        :param requested_results: the results wanted, per kind a list of component names::\n"
               "\n"
               "            {\n"
               "                \"bar_forces\": [\"FX\", \"FY\", ...],\n"
               "                \"bar_displacements\": [...],\n"
               "                \"bar_stresses\": [...],\n"
               "                \"bar_deflections\": [...],\n"
               "                \"node_reactions\": [...],\n"
               "                \"node_displacements\": [...],\n"
               "            }\n"
               "\n"
               "            The allowed component names are those of Robot's own documentation. When None and\n"
               "            return_results is True, all results are returned.\n"
               "        ",
               [](const Args& a) {
                   // The arguments are stored without being checked. An analysis with both flags
                   // off can therefore be constructed, and is refused only when
                   // `_generate_job_content` runs. The getters below read the same flags to decide
                   // whether they may answer.
                   set_attributes(a, {"_input_file", "_return_model", "_return_results", "_requested_results"});
                   a.super().attr("__init__"_name)("robot", "version"_a = 1);
               });
    cls.method("_generate_job_content", "(self) -> _JobContent", analysis_generate_job_content);
    cls.method("get_model_file", "(self) -> Optional[File]",
               "Retrieve the Robot model file (.rtd format). `execute` must be called first.",
               [](const Args& a) -> nb::object {
                   nb::handle self = a["self"];
                   // The flag is tested before the content, which keeps two cases apart: a model
                   // that was never requested raises a ValueError, even before `execute`, while
                   // one that was requested but has no reply yet gives None.
                   if (!truthy(get_own(self, "_return_model"_name)))
                       raise_error(PyExc_ValueError, "Model not available when 'return_model' is False.");
                   nb::object content = get_own(self, "_result_content"_name);
                   if (content.is_none()) return nb::none();
                   // The reply carries the model as base64 text, so it is decoded to bytes before
                   // a File is made from it. Each call decodes again and builds a new File.
                   nb::object data = decode_base64(a.global("base64"), content["model_file"_name]);
                   return a.global("File").attr("from_data"_name)(data);
               });
    cls.method("get_results", "(self) -> Optional[dict]",
               "Retrieve the results. `execute` must be called first.\n"
               "\n"
               "        The result dictionary is keyed by the requested kinds::\n"
               "\n"
               "            {\n"
               "                \"bar_forces\": {load_case_id: {bar_id: {position: {component: value}}}},\n"
               "                \"bar_displacements\": ...,\n"
               "                \"bar_stresses\": ...,\n"
               "                \"bar_deflections\": ...,\n"
               "                \"node_reactions\": {load_case_id: {node_id: {component: value}}},\n"
               "                \"node_displacements\": ...,\n"
               "            }\n"
               "\n"
               "        Ids and positions are texts, a position with six decimals (\"0.000000\").\n"
               "        ",
               [](const Args& a) -> nb::object {
                   nb::handle self = a["self"];
                   // Follows the same order as `get_model_file`: a ValueError if results were not
                   // requested, then None as long as there is no reply.
                   if (!truthy(get_own(self, "_return_results"_name)))
                       raise_error(PyExc_ValueError, "Results not available when 'return_results' is False.");
                   nb::object content = get_own(self, "_result_content"_name);
                   if (content.is_none()) return nb::none();
                   // Unlike the model file, the results need no decoding. No copy is made here, so
                   // a caller that modifies the returned dictionary may change what a later call
                   // returns.
                   return content["results"_name];
               });
    cls.finish();
}

}  // namespace
}  // namespace tessam::robot

// The imports come first because the class statement takes ExternalProgram from the body, and
// because the methods look up `base64`, `_JobContent` and `File` as module globals when they run.
TESSAM_MODULE("The analysis job that runs Robot on a worker: results, the Robot model file, or both.", body) {
    using namespace tessam::robot;

    body.import("base64");
    body.from_import("typing", {"Optional"});
    body.from_import("external_program", {"ExternalProgram", "_JobContent"}, 1);
    body.from_import("core", {"File"}, 2);

    declare_analysis(body);
}
