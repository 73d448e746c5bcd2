// CalcSetting, ResultType and FramixAnalysis. In the job a worker reads the structural program's XML input
// into a template model and runs the calculation. It exports the output XML, and on request the updated model
// or an engineering report.
#include "tessam/external/framix/framix/framix.hpp"
#include "tessam/external/framix/framix/output_core.hpp"
#include "support/xml.hpp"

namespace tessam::framix {

using namespace nb::literals;

namespace {

// One enumeration entry: the Python member's name and its text value. Both are plain pointers,
// which is fine for the literals used in the tables below.
struct Member {
    const char* name;
    const char* value;
};

// Name and value are the same for each entry. The value is what analysis_write_job_content sends
// as "calculation_setting", so a changed value changes the job and not just its label in Python.
constexpr Member CALC_SETTINGS[] = {
    {"NONE", "NONE"}, {"NOC", "NOC"}, {"LIN", "LIN"}, {"NEL", "NEL"}, {"EIG", "EIG"},
    {"STB", "STB"},   {"INF", "INF"}, {"MOB", "MOB"}, {"TDA", "TDA"}, {"SLN", "SLN"},
    {"PHA", "PHA"},   {"NPH", "NPH"}, {"CSS", "CSS"}, {"NST", "NST"}, {"TID", "TID"}};

// NONE is the one entry whose value differs from its name: it is sent to the worker as "XML",
// meaning that nothing is returned besides the output XML.
constexpr Member RESULT_TYPES[] = {{"NONE", "XML"}, {"MODEL", "MODEL"}, {"ENGINEERING_REPORT", "ENGINEERING_REPORT"}};

// The table's length is deduced from the array, so an entry can be added without keeping a count
// in step.
template <std::size_t N>
void enumeration(ModuleBody& body, const char* name, const char* doc, const Member (&members)[N]) {
    // Enum is looked up in the module body, so it must be imported there before the enumerations
    // are declared.
    ClassStatement cls(body, name, {body["Enum"]});
    cls.doc(doc);
    // Adds the entries as plain str attributes in table order; Enum makes members of them when the
    // class is created. Two entries with the same value would make the second an alias of the
    // first, so values must stay distinct.
    for (const Member& member : members) cls.attribute(member.name, nb::str(member.value));
    cls.finish();
}

}  // namespace

// FramixAnalysis uses CalcSetting.LIN and ResultType.MODEL as defaults in its signature, so both
// enumerations must exist before those defaults are evaluated.
void declare_enumerations(ModuleBody& body) {
    enumeration(body, "CalcSetting", "Enumeration of calculation settings:", CALC_SETTINGS);
    enumeration(body, "ResultType", "Enumeration of result types:", RESULT_TYPES);
}

namespace {

// The worker's messages for the program's exit states.
struct ExitStatus {
    // Compared with the worker's message as a whole, so it must match to the letter.
    const char* message;
    // The name of an exception class, looked up in the module's globals at the time of raising;
    // the module must therefore import each class named in the table.
    const char* error;
    const char* text;
};

// State 6 is the only one that raises LicenseError. States 2 and 3 give the same text, so the user
// cannot tell them apart from it.
constexpr ExitStatus EXIT_STATUSES[] = {
    {"Framix execution error: exit status 1", "ExecutionError", "Error running FRAMIX analysis, unable to initialize MFC"},
    {"Framix execution error: exit status 2", "ExecutionError", "Error running FRAMIX analysis"},
    {"Framix execution error: exit status 3", "ExecutionError", "Error running FRAMIX analysis"},
    {"Framix execution error: exit status 4", "ExecutionError", "Error running FRAMIX analysis, cannot open project file"},
    {"Framix execution error: exit status 5", "ExecutionError",
     "Error running FRAMIX analysis, cannot perform calculation with current settings and input"},
    {"Framix execution error: exit status 6", "LicenseError", "Error running FRAMIX analysis, no license available"},
    {"Framix execution error: exit status 7", "ExecutionError",
     "Error running FRAMIX analysis, cannot update the project file with the given input XML file"},
    {"Framix execution error: exit status 8", "ExecutionError", "Error running FRAMIX analysis, cannot generate exports"},
    {"Framix execution error: exit status 9", "ExecutionError", "Error running FRAMIX analysis, cannot create output XML file"}};

// The "uri" of the def element that ends last: the empty text without one, None when it has no "uri". The
// stream is put back where it was, even when the document is not well-formed.
nb::object analysis_get_xml_def_name(const Args& a) {
    nb::handle stream = a["input_file"];
    // The position is put back on both ways out: by restoring_on_failure if something throws, and
    // by the seek after it if parsing succeeds.
    nb::object position = stream.attr("tell"_name)();
    output::DefinitionName handler;
    restoring_on_failure(stream, position, [&] {
        // Parsing starts at the beginning whatever the position was, so a stream that was already
        // read still gives the name.
        stream.attr("seek"_name)(0);
        xml::StreamParser parser(handler);
        // The parser reports bad XML as a status, and this turns it into a Python error inside the
        // guarded part, so that the stream is restored before the error leaves.
        if (feed_from_stream(parser, stream) == xml::StreamParser::Status::failed) raise_parse_error(parser.error());
        return nb::none();
    });
    stream.attr("seek"_name)(position);
    // The two flags keep apart a document without a def element, which gives "", and one whose def
    // element has no "uri", which gives None. For uri="model.def" the result is "model.def".
    if (!handler.seen) return nb::str("");
    return handler.uri ? nb::object(from_utf8(*handler.uri)) : nb::none();
}

// The three files as byte streams: a BytesIO as it is, a File opened (and closed by the caller).
struct Streams {
    // The slots follow the order input, definition, model, which the writer below depends on.
    nb::object streams[3];
    // Marks the streams this job opened itself. A caller's BytesIO stays false and is left open.
    bool opened[3] = {false, false, false};

    // Runs on each way out of the writer, errors included. If opening the second file fails, only
    // the first has its flag set and is closed.
    ~Streams() {
        for (int i = 0; i < 3; ++i)
            if (opened[i]) close(streams[i]);
    }
    // May run while an error is already unwinding, and a second exception leaving a destructor
    // would end the process. A failed close is therefore reported as unraisable and the remaining
    // streams are still closed.
    static void close(nb::handle stream) noexcept {
        try {
            stream.attr("close"_name)();
        } catch (nb::python_error& e) {
            e.discard_as_unraisable("closing a stream of the structural analysis job");
        }
    }
};

// Streamed: each file's base64 goes straight into the base's stream, never held whole. The definition file's
// name comes from the app's XML. It is sent as a JSON text and a plain base name, so it can neither add
// members nor name a path on the worker.
nb::object analysis_write_job_content(const Args& a) {
    // Works in three stages: check and open the files, work out the texts that can fail, then
    // write. The pieces written form one run of JSON members.
    nb::handle self = a["self"], w = a["w"];
    nb::object file_class = a.global("File"), bytes_io = a.global("BytesIO");
    nb::object files[3] = {get_own(self, "input_file"_name), get_own(self, "xml_def_file"_name),
                           get_own(self, "framix_model"_name)};
    // All three are checked before the first is opened, so a wrong type raises with nothing opened
    // and nothing written.
    for (nb::handle file : files)
        if (!nb::isinstance(file, file_class) && !nb::isinstance(file, bytes_io)) raise_error(PyExc_NotImplementedError);

    Streams open;
    for (int i = 0; i < 3; ++i) {
        const bool from_file = nb::isinstance(files[i], file_class);
        // The flag is set only after open_binary has returned, so a failed opening is never taken
        // for a stream to close.
        open.streams[i] = from_file ? files[i].attr("open_binary"_name)() : files[i];
        open.opened[i] = from_file;
    }
    // Called on the already opened stream. It puts the position back, so the input file written
    // later is not cut short by the parsing.
    nb::object def_name = self.attr("get_xml_def_name"_name)(open.streams[0]);
    nb::object dumps = a.global("json").attr("dumps"_name);
    // dumps adds the quotes and escapes, so "model.def" is inserted with its quotes and the write
    // below must not add its own. A name of None is treated as the empty text.
    nb::object filename = dumps(from_utf8(def_name.is_none() ? "" : output::safe_base_name(to_utf8(def_name))));

    // The members after the files, worked out before anything is written.
    nb::object result_type = get_own(self, "_result_type"_name), types = a.global("ResultType");
    // MODEL gives "esa", ENGINEERING_REPORT gives "pdf", and anything else, NONE included, gives
    // "xml".
    const char* extension = truthy(equal_to(result_type, types.attr("MODEL"_name)))                ? "esa"
                            : truthy(equal_to(result_type, types.attr("ENGINEERING_REPORT"_name))) ? "pdf"
                                                                                              : "xml";
    // Starts by closing the last file's body, its object and the files array, so it fits only
    // directly after the third file.
    nb::object rest = nb::str("\"}], \"calculation_setting\": ") +
                      dumps(get_own(self, "calculation_setting"_name).attr("value"_name)) +
                      nb::str(", \"xml_doc_name\": ") + dumps(get_own(self, "xml_doc_name"_name)) +
                      nb::str(", \"result_type\": ") + dumps(result_type.attr("value"_name)) +
                      nb::str(", \"result_extension\": ") + dumps(extension) +
                      nb::str(", \"output_document\": ") + dumps(get_own(self, "_output_document"_name));

    // No braces are written around the members, neither before "files" nor after the last one: the
    // enclosing object belongs to the caller.
    nb::object write = nb::borrow(w).attr("write"_name);
    nb::object write_file = self.attr("_write_file_content_to_file"_name);
    write("\"files\": [{\"filename\": \"framix_input.xml\", \"type\": \"xml\", \"body\": \"");
    // Each body is opened by the write before it and closed by the write after it. Base64 text
    // holds no quotes or backslashes, so it can stand in a JSON string without escaping.
    write_file(w, open.streams[0], "base64_encoding"_a = true);
    write(nb::str("\"}, {\"filename\": ") + filename + nb::str(", \"type\": \"def\", \"body\": \""));
    write_file(w, open.streams[1], "base64_encoding"_a = true);
    write("\"}, {\"filename\": \"framix_model.esa\", \"type\": \"esa\", \"body\": \"");
    write_file(w, open.streams[2], "base64_encoding"_a = true);
    write(rest);
    return nb::none();
}

// One body for the three results: the declaration's constant names the output.
nb::object analysis_get_result(const Args& a) {
    // The constant is the one bound to the called method in declare_analysis, for example
    // "output_xml" for get_xml_output_file. The method's as_file is passed on as it is.
    return a["self"].attr("_get_result"_name)(a.constant<const char*>(), "as_file"_a = a["as_file"]);
}

// These stand at namespace scope because the Body objects below are given their addresses, which
// must stay valid for as long as the methods exist.
constexpr const char* OUTPUT_XML = "output_xml";
constexpr const char* ESA_MODEL = "esa_model";
constexpr const char* ENGINEERING_REPORT = "engineering_report";

}  // namespace

void declare_analysis(ModuleBody& body) {
    ClassStatement cls(body, "FramixAnalysis", {body["ExternalProgram"]});
    cls.doc(
        "\n"
        "    Performs an analysis with the structural program on a worker.\n"
        "\n"
        "    The worker reads the XML input file into the template model (.esa) with the help of the definition\n"
        "    file, runs the calculation and exports the model's XML I/O document as the output XML. The analysis is\n"
        "    started by calling `execute` with an appropriate timeout (in seconds). After `execute`,\n"
        "    `get_xml_output_file` gives the output file.\n"
        "\n"
        "    Example::\n"
        "\n"
        "        input_file, xml_def_file = model.generate_xml_input()\n"
        "        analysis = FramixAnalysis(input_file, xml_def_file, framix_model)\n"
        "        analysis.execute(timeout=300)\n"
        "        output_file = analysis.get_xml_output_file()\n"
        "\n"
        "    Exceptions which can be raised during calculation:\n"
        "\n"
        "        - tessam.errors.LicenseError: no license is available to the program on the worker.\n"
        "        - tessam.errors.ExecutionError: generic error. Error message provides more information.\n"
        "    ");
    // result_type and output_document can be given by keyword only. An engineering report without
    // a document name raises ValueError when the job is created, not after a run. Those two are
    // stored with a leading underscore, and the writer reads them under those names.
    cls.method("__init__",
               "(self, input_file: Union[BytesIO, File], xml_def_file: Union[BytesIO, File], "
               "framix_model: Union[BytesIO, File], calculation_setting: CalcSetting = CalcSetting.LIN, "
               "xml_doc_name: str = 'output', *, result_type: ResultType = ResultType.MODEL, "
               "output_document: str = '')",
               ":param input_file: the program's XML input file (.xml).\n"
               "        :param xml_def_file: the definition file (.def) that belongs to the input file.\n"
               "        :param framix_model: the program's model file (.esa) into which the input is read.\n"
               "        :param calculation_setting: the calculation the program performs.\n"
               "        :param xml_doc_name: name of the model's XML I/O document that the program exports as "
               "output XML.\n"
               "        :param result_type: what is returned besides the output XML.\n"
               "        :param output_document: name of the report to return; it must match exactly the name of "
               "a report defined in the .esa model.\n"
               "        ",
               [](const Args& a) {
                   a.super().attr("__init__"_name)("framix", "version"_a = 2);
                   if (truthy(equal_to(a["result_type"], a.global("ResultType").attr("ENGINEERING_REPORT"_name))) &&
                       !truthy(a["output_document"]))
                       raise_error(PyExc_ValueError,
                                   "Engineering Report is selected as result type, but no output document is specified.");
                   set_attributes(a, {"input_file", "xml_def_file", "framix_model", "calculation_setting",
                                      "xml_doc_name", "_result_type", "_output_document"});
               });
    // A worker message for one of the program's exit states raises that state's error; others pass.
    cls.method("_handle_execution_error", "(self, message: str) -> None", [](const Args& a) {
        nb::handle message = a["message"];
        // None means there is no message to match, so it passes without an error.
        if (message.is_none()) return;
        const std::string text = to_utf8(message);
        // The whole text must be equal: "exit status 1" does not match a message that ends in
        // "exit status 10" or has further text after it.
        for (const ExitStatus& status : EXIT_STATUSES)
            if (text == status.message) raise_error(a.global(status.error), status.text);
    });
    cls.static_method("get_xml_def_name", "(input_file: BinaryIO) -> str",
                      "The file name of the definition file that the XML input file refers to.",
                      analysis_get_xml_def_name);
    // The content is written to w piece by piece instead of being returned as one object, which is
    // how large model files avoid being held as text in memory.
    cls.method("_write_job_content", "(self, w: TextIO) -> None", analysis_write_job_content);
    // This method and the two after it share analysis_get_result and differ only in the constant
    // bound here. Binding the wrong one would return another output under this name.
    cls.method("get_xml_output_file", "(self, as_file: bool = False) -> Optional[Union[BytesIO, File]]",
               "The output XML the program generated. `execute` must be called first.\n"
               "\n"
               "        :param as_file: return as BytesIO (default) or File\n"
               "        ",
               Body(analysis_get_result, &OUTPUT_XML));
    cls.method("get_updated_esa_model", "(self, as_file: bool = False) -> Optional[Union[BytesIO, File]]",
               "The updated model file (.esa), which holds the data the program read into the model. `execute` "
               "must be called first.\n"
               "\n"
               "        :param as_file: return as BytesIO (default) or File\n"
               "        ",
               Body(analysis_get_result, &ESA_MODEL));
    cls.method("get_engineering_report", "(self, as_file: bool = False) -> Optional[Union[BytesIO, File]]",
               "The engineering report (.pdf). `execute` must be called first.\n"
               "\n"
               "        :param as_file: return as BytesIO (default) or File\n"
               "        ",
               Body(analysis_get_result, &ENGINEERING_REPORT));
    cls.finish();
}

}  // namespace tessam::framix
