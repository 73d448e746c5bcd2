// PlavexAnalysis: the job that sends a model file and an action list to a
// worker of the action-list program, and reads entries of the result archive.
#include "tessam/external/plavex/plavex.hpp"
#include "support/json.hpp"
#include "standins/external/external_program/job_bodies.hpp"

#include <string>

namespace tessam::plavex {

namespace {

using namespace nb::literals;

// Shared by the four messages in `input_messages` below, so a caller sees one text whichever of
// those steps failed on the worker.
constexpr const char* input_failure = "Error creating PLAVEX input file, please check worker installation and permissions";

// Turns worker messages into an ExecutionError by exact, case-sensitive comparison of the whole
// text. A message with anything added, such as "Error hashing file: x", matches nothing. An
// unrecognised message returns None without raising, just as a None message does, so returning
// from here does not mean that the run succeeded.
nb::object analysis_handle_execution_error(const Args& a) {
    nb::handle message = a["message"];
    // None has to be sorted out first, because the conversion to text below needs a string.
    if (message.is_none()) return nb::none();
    static constexpr const char* input_messages[] = {"Error creating PLAVEX input", "Error creating signature file",
                                                     "Error hashing file", "Error signing hash"};
    const std::string text = to_utf8(message);
    for (const char* known : input_messages)
        if (text == known) raise_error(a.global("ExecutionError"), input_failure);
    if (text == "Error running PLAVEX analysis")
        raise_error(a.global("ExecutionError"), "Error running PLAVEX analysis, please check all inputs, license and server");
    return nb::none();
}

// {"filename": ..., "type": ..., "body": <base64 text of the bytes>}
nb::dict file_description(const Args& a, nb::handle name, const char* type, nb::handle data) {
    // The same three keys describe the model, each action's configuration and the list of ids, so
    // a change to them changes all three parts of the job.
    nb::dict file;
    file["filename"_name] = name;
    file["type"_name] = nb::str(type);
    file["body"_name] = external_program::base64_text(a, data);
    return file;
}

// Gives the serialised form that `file_description` can encode directly. It goes through the
// module's own `json` global, which is why the module body has to import it.
nb::object json_bytes(const Args& a, nb::handle value) {
    return json_dumps(a.global("json"), value, JsonOutput::utf8);
}

// Builds the job from three parts: the model file, one JSON file per action, and a JSON list of
// the action ids. The configurations and the ids come from two walks over the same actions, so
// entry n of one belongs to entry n of the other. An empty action list still gives a job, with no
// configurations and an empty id list.
nb::object analysis_generate_job_content(const Args& a) {
    nb::handle self = a["self"];
    nb::object data = external_program::file_bytes(a, get_own(self, "_rfx_file"_name));
    nb::object model = file_description(a, nb::str("input.rfx"), "rfx", data);
    nb::object actions = get_own(self, "_actions"_name);
    nb::list configs, ids;
    std::size_t position = 0;
    for (nb::handle action : iterate(actions, "actions must be iterable")) {
        // The counter is raised before it is used, so numbering starts at 1: three actions give
        // config1.json, config2.json and config3.json.
        nb::str name(("config" + std::to_string(++position) + ".json").c_str());
        configs.append(file_description(a, name, "json", json_bytes(a, get_own(action, "_config"_name))));
    }
    // This second walk needs actions that can be iterated more than once, as a list can. A
    // generator would be used up by the loop above and leave no ids here.
    for (nb::handle action : iterate(actions, "actions must be iterable")) ids.append(get_own(action, "_id"_name));
    nb::object listed = file_description(a, nb::str("actions.json"), "json", json_bytes(a, ids));
    return a.global("_JobContent")("model"_a = model, "plavex_configs"_a = configs, "actions"_a = listed);
}

// Reads the fixed entry "results.rfx" through `_get_file_from_zip` and turns only a KeyError,
// which ZipFile raises for an entry it does not hold, into an ExecutionError.
nb::object analysis_get_model(const Args& a) {
    try {
        return a["self"].attr("_get_file_from_zip"_name)("results.rfx", "as_file"_a = a["as_file"]);
    } catch (nb::python_error& e) {
        // Other errors pass through unchanged, among them the ExecutionError that `no_archive`
        // raises when there is no result yet. Its advice to call .execute() therefore reaches the
        // caller.
        if (!e.matches(PyExc_KeyError)) throw;
        Handling handling(e);
        raise_error_from(a.global("ExecutionError"), "Could not find model within the result file", nb::none());
    }
}

// Works like `analysis_get_model`, but an absent entry is a ValueError here, since it depends on
// the load case the caller asked for. Load case 3 is looked up as "summary_3.json".
nb::object analysis_get_result(const Args& a) {
    // The load case is turned into text without a check that it is a number. A value whose text
    // contains a slash is refused with a KeyError by `_get_file_from_zip` and so ends in the same
    // ValueError as an unknown load case.
    nb::object text = a.global("str")(a["load_case"]);
    nb::object name = nb::str("summary_") + text + nb::str(".json");
    try {
        return a["self"].attr("_get_file_from_zip"_name)(name, "as_file"_a = a["as_file"]);
    } catch (nb::python_error& e) {
        if (!e.matches(PyExc_KeyError)) throw;
        Handling handling(e);
        raise_error_from(PyExc_ValueError,
                         message("Could not find results for load case/combination {}. Perform a "
                                 "'WriteResultsAction' on the desired load cases to make it available here.",
                                 text),
                         nb::none());
    }
}

// Raised from two places in `analysis_result_content`: when the reply lacks a key, and when it has
// no file body.
[[noreturn]] void no_archive(const Args& a) {
    raise_error_from(a.global("ExecutionError"),
                     "Zip-file with results not available. Call .execute() before calling .get_model() or "
                     ".get_result()",
                     nb::none());
}

// Fetches the archive as a stream from the "body" of the reply's "model" entry. Either key may be
// missing, and both cases end in the same error.
nb::object analysis_result_content(const Args& a) {
    nb::object stream;
    try {
        nb::object content = a["self"].attr("_get_result_content"_name)();
        stream = a.global("_get_file_body")(content["model"_name]["body"_name]);
    } catch (nb::python_error& e) {
        if (!e.matches(PyExc_KeyError)) throw;
        Handling handling(e);
        no_archive(a);
    }
    // A body can also come back as None without any KeyError, so this case needs its own test
    // before the stream goes to ZipFile.
    if (stream.is_none()) no_archive(a);
    return stream;
}

// An entry is looked up by its exact stored name. A name with a directory part
// or a parent step is none of the archive's own files: refused as absent.
nb::object analysis_file_from_zip(const Args& a) {
    nb::handle name = a["file_name"];
    const std::string text = to_utf8(name);
    // The test runs before the result is fetched, so such a name gives a KeyError even if nothing
    // has been executed. Two dots are refused anywhere in the name, as in "a..b.json", not just as
    // a path step.
    if (text.find('/') != std::string::npos || text.find('\\') != std::string::npos ||
        text.find("..") != std::string::npos)
        raise_instance(nb::handle(PyExc_KeyError)(name));
    nb::object stream = a["self"].attr("_get_plavex_result_content"_name)();
    nb::object data;
    // The entry is read completely while both blocks are open. `data` is declared outside them
    // because it is used after the entry and the archive have been closed.
    with_block(a.global("ZipFile")(stream), [&](nb::handle archive) {
        with_block(archive.attr("open"_name)(name), [&](nb::handle entry) { data = entry.attr("read"_name)(); });
    });
    if (truthy(a["as_file"])) return a.global("File").attr("from_data"_name)(data);
    return a.global("BytesIO")(data);
}

}  // namespace

void declare_analysis(ModuleBody& body) {
    // The base class is taken from the module body by name, so ExternalProgram must have been
    // imported there before this function is called.
    ClassStatement cls(body, "PlavexAnalysis", {body["ExternalProgram"]});
    cls.doc(
        "\n"
        "    Performs an analysis with the action-list finite-element program on a worker. The worker performs the\n"
        "    actions one after the other, in list order.\n"
        "\n"
        "    Example::\n"
        "\n"
        "        actions = [\n"
        "            EnergyOptimizationAction([1, 2], goal=10000, accuracy=0.1),\n"
        "            CopyNodalLoadAction([(1, 3), (2, 4)], factor=1.5),\n"
        "            WriteResultsAction([1, 2, 3, 4]),\n"
        "        ]\n"
        "        analysis = PlavexAnalysis(rfx_file, actions)\n"
        "        analysis.execute(timeout=600)\n"
        "        model = analysis.get_model()\n"
        "        result = analysis.get_result(3)\n"
        "\n"
        "    Exceptions which can be raised during calculation:\n"
        "\n"
        "        - tessam.errors.ExecutionError: generic error. Error message provides more information.\n"
        "    ");
    cls.method("__init__", "(self, rfx_file: Union[BytesIO, File], actions: List[PlavexAction]) -> None",
               ":param rfx_file: the program's model file (.rfx).\n"
               "        :param actions: the actions the worker performs, in order.\n"
               "        ",
               [](const Args& a) {
                   a.super().attr("__init__"_name)("plavex", 1);
                   // `_generate_job_content` reads these two attributes back by the same names, so
                   // a rename has to be made in both places.
                   set_attributes(a, {"_rfx_file", "_actions"});
               });
    cls.method("_handle_execution_error", "(self, message: str) -> None", analysis_handle_execution_error);
    cls.method("_generate_job_content", "(self) -> _JobContent", analysis_generate_job_content);
    cls.method("get_model", "(self, *, as_file: bool = False) -> Union[BytesIO, File]",
               "The model in its state after the actions. `execute` must be called first.\n"
               "\n"
               "        :param as_file: return as BytesIO (default) or File\n"
               "        ",
               analysis_get_model);
    cls.method("get_result", "(self, load_case: int, *, as_file: bool = False) -> Union[BytesIO, File]",
               "The results of one load case or combination that a WriteResultsAction wrote: nodal deformations\n"
               "        X, Y, Z (m) and member internal forces (location (m), My, Mz (Nm), Fy, Fz (N)), as JSON.\n"
               "        `execute` must be called first.\n"
               "\n"
               "        :param load_case: number of the load case or combination.\n"
               "        :param as_file: return as BytesIO (default) or File\n"
               "        ",
               analysis_get_result);
    cls.method("_get_plavex_result_content", "(self) -> BytesIO", analysis_result_content);
    cls.method("_get_file_from_zip", "(self, file_name: str, *, as_file: bool) -> Union[BytesIO, File]",
               analysis_file_from_zip);
    cls.finish();
}

}  // namespace tessam::plavex
