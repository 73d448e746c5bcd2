// StrukelAnalysis: the job that runs the instruction-list program on a worker
// and hands back its results, model file and result file.
#include "tessam/external/strukel/strukel.hpp"
#include "standins/external/external_program/job_bodies.hpp"

namespace tessam::strukel {

namespace {

using namespace nb::literals;

// Turns a model and two flags into a job for the worker, then reads the worker's answer back. The
// constructor stores the model, the flags and an optional report template on the instance; this
// function makes the command and the serialized input from them. The same flags later decide which
// file getter may be used, so they link the request to the answer. Both file getters share one
// body and differ only in a constant record, while get_results returns what is left of the answer
// without the files.
nb::object analysis_generate_job_content(const Args& a) {
    nb::handle self = a["self"];
    // The flags are read by Python truthiness, so 1 counts as True and None as False.
    const bool results = truthy(get_own(self, "_return_results"_name));
    const bool model_file = truthy(get_own(self, "_return_model"_name));
    if (!results && !model_file)
        raise_error(PyExc_ValueError, "At least one of 'return_results' or 'return_model' should be True.");
    // The case with neither flag has already raised, so CreateModel means the model file alone.
    // Both flags give RunReturnModel, and results alone give Run.
    const char* command = results ? (model_file ? "RunReturnModel" : "Run") : "CreateModel";

    nb::object model = get_own(self, "_model"_name);
    nb::dict wanted;
    nb::list combinations, cases;
    // The ids of all the model's combinations and cases are sent, in the order the model yields
    // them.
    for (nb::handle combination : get_own(model, "load_combinations"_name))
        combinations.append(get_own(combination, "id"_name));
    for (nb::handle load_case : get_own(model, "load_cases"_name)) cases.append(get_own(load_case, "id"_name));
    wanted["LoadCombinations"_name] = combinations;
    wanted["LoadCases"_name] = cases;
    // Merged last, so a key the serialized results share with the two above replaces that entry:
    // update on {"LoadCases": [1, 2]} with {"LoadCases": [1]} leaves [1].
    wanted.attr("update"_name)(model.attr("results"_name).attr("_serialize"_name)());

    // Stays an invalid handle when the stored template is falsy, such as the default None. The
    // is_valid test below then leaves the report_template key out altogether, rather than sending
    // it as None.
    nb::object template_bytes;
    nb::object given = get_own(self, "_report_template"_name);
    if (truthy(given)) template_bytes = external_program::file_bytes(a, given);

    // The keys become the keyword arguments of _JobContent, so their spelling, including the mixed
    // case, is part of that call.
    nb::dict members;
    members["Model"_name] = model.attr("_serialize"_name)();
    members["Results"_name] = wanted;
    members["command"_name] = nb::str(command);
    if (template_bytes.is_valid())
        members["report_template"_name] = external_program::base64_text(a, template_bytes);
    return call(a.global("_JobContent"), nb::tuple(), members);
}

// One of the two files of the worker's answer, with the flag that asks for it.
struct Wanted {
    // Instance attribute, set by the constructor, that must be truthy for the file to be handed
    // out.
    const char* flag;
    // Key of the file in the result content; get_results leaves out the same keys.
    const char* member;
    // Text of the ValueError raised when the flag is falsy.
    const char* unavailable;
};
// These records are bound to the methods by address, so they need static storage, which a
// constexpr at namespace scope has.
constexpr Wanted model_file{"_return_model", "ModelFile", "The model is not available when return_model = False"};
constexpr Wanted result_file{"_return_results", "ResultFile",
                             "The result file is not available when return_results = False"};

// Body of both get_model_file and get_result_file; the bound constant tells which file is meant.
// The flag is tested before the content is fetched, so a job made with return_model=False gets the
// ValueError from get_model_file even if execute was never called.
nb::object analysis_get_file(const Args& a) {
    const Wanted& wanted = a.constant<Wanted>();
    nb::handle self = a["self"];
    if (!truthy(get_own(self, interned(wanted.flag)))) raise_error(PyExc_ValueError, wanted.unavailable);
    nb::object content = self.attr("_get_result_content"_name)();
    nb::object body = a.global("_get_file_body")(content[interned(wanted.member)]);
    // None is tested first because it has no getvalue: a missing body is returned as None even
    // with as_file=True. Otherwise as_file=True builds a File from the body's bytes, and False
    // returns the body itself.
    if (!body.is_none() && truthy(a["as_file"]))
        return a.global("File").attr("from_data"_name)(body.attr("getvalue"_name)());
    return body;
}

}  // namespace

void declare_analysis(ModuleBody& body) {
    ClassStatement cls(body, "StrukelAnalysis", {body["ExternalProgram"]});
    cls.doc(
        "\n"
        "    Performs an analysis with the instruction-list structural program on a worker.\n"
        "\n"
        "    The analysis is started by calling `execute` with an appropriate timeout (in seconds). After `execute`,\n"
        "    `get_results` gives the results, `get_model_file` the model file and `get_result_file` the result file.\n"
        "\n"
        "    Example::\n"
        "\n"
        "        analysis = StrukelAnalysis(model, return_results=True, return_model=True)\n"
        "        analysis.execute(timeout=10)\n"
        "        results = analysis.get_results()\n"
        "        model_file = analysis.get_model_file()\n"
        "        result_file = analysis.get_result_file()\n"
        "\n"
        "    Exceptions which can be raised during calculation:\n"
        "\n"
        "        - tessam.errors.ExecutionError: generic error. Error message provides more information.\n"
        "    ");
    cls.method("__init__",
               "(self, model: 'Model', *, return_results: bool = True, return_model: bool = False, "
               "report_template: Union[BytesIO, File] = None)",
               ":param model: the program's model (a Model).\n"
               "        :param return_results: If True, an analysis will be run and the result file is returned.\n"
               "        :param return_model: If True, the model file is returned.\n"
               "        :param report_template: report template that is added to the program's file (optional).\n"
               "        ",
               [](const Args& a) {
                   // The base constructor runs first, so nothing it calls can read the four
                   // attributes set next. The flags are not checked here: a job with both False is
                   // constructed normally and raises only when its content is generated.
                   a.super().attr("__init__"_name)("queue_name"_a = "strukel", "version"_a = 1);
                   set_attributes(a, {"_model", "_return_results", "_return_model", "_report_template"});
               });
    cls.method("_generate_job_content", "(self) -> _JobContent", analysis_generate_job_content);
    cls.method("get_results", "(self) -> dict",
               "Retrieve the results (only if return_results = True).\n"
               "\n"
               "        `execute` must be called first.\n"
               "\n"
               "        The result dictionary is of the form (keys are only present if requested)::\n"
               "\n"
               "            {\n"
               "                \"Forces\": dict,\n"
               "                \"Displacements\": dict,\n"
               "                \"Sections\": dict,\n"
               "            }\n"
               "        ",
               [](const Args& a) {
                   // A subclass's content may be any mapping: its items() are read.
                   nb::object content = a["self"].attr("_get_result_content"_name)();
                   // Filled as a new dictionary, so the content keeps its file entries and the
                   // file getters still work after get_results.
                   nb::dict results;
                   for (nb::handle item : content.attr("items"_name)()) {
                       auto [key, value] = unpack_pair(item);
                       // These two names repeat the member keys of the file records above and must
                       // change with them. Content with "Forces" and "ModelFile" comes back with
                       // "Forces" alone.
                       if (key.equal("ModelFile"_name) || key.equal("ResultFile"_name)) continue;
                       results[key] = value;
                   }
                   return results;
               });
    // Body pairs the shared function with the record it reads through a.constant, here the one for
    // the model file.
    cls.method("get_model_file", "(self, *, as_file: bool = False) -> Optional[Union[BytesIO, File]]",
               "Retrieve the model file (only if return_model = True).\n"
               "\n"
               "        `execute` must be called first.\n"
               "\n"
               "        :param as_file: return as BytesIO (default) or File ::version(v13.5.0)\n"
               "        ",
               Body(analysis_get_file, &model_file));
    cls.method("get_result_file", "(self, *, as_file: bool = False) -> Optional[Union[BytesIO, File]]",
               "Retrieve the result file (only if return_results = True).\n"
               "\n"
               "        `execute` must be called first.\n"
               "\n"
               "        :param as_file: return as BytesIO (default) or File ::version(v13.5.0)\n"
               "        ",
               Body(analysis_get_file, &result_file));
    cls.finish();
}

}  // namespace tessam::strukel
