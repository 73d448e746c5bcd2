// The section-check job: the input XML as job body; the result XML and the
// program's model file on request; the worker's messages as errors.
#include "tessam/external/sectura/sectura/sectura.hpp"
#include "standins/external/external_program/job_bodies.hpp"

namespace tessam::sectura {

namespace {

using namespace nb::literals;

// The flag that allows a file, the key it has in the worker's reply, and the
// refusal when the flag is off: one getter body for both files.
struct Getter {
    // Name of the instance attribute, with its leading underscore, exactly as the constructor
    // stores it. A mismatch would make the lookup in `analysis_get_file` fail.
    const char* flag;
    const char* key;
    const char* refusal;
};
// The method declarations below pass the address of this constant, so it has to outlive them. At
// namespace scope it lasts as long as the program.
constexpr Getter RESULT_XML{"_return_result_xml", "body",
                            "The result file is not available when 'return_result_xml' = False"};
constexpr Getter SECTURA_FILE{"_return_sectura_file", "sectura_body",
                              "The sectura file is not available when 'return_sectura_file' = False"};

// Serves both getters; the Getter bound to the method decides which file is meant. For
// `get_output_file` it tests `_return_result_xml` and asks `_get_result` for "body", and for
// `get_sectura_file` it tests `_return_sectura_file` and asks for "sectura_body".
nb::object analysis_get_file(const Args& a) {
    const Getter& g = a.constant<Getter>();
    nb::handle self = a["self"];
    // Tested before the result is asked for, so a file that was not requested gives this
    // ValueError whether or not the analysis has run.
    if (!truthy(get_own(self, interned(g.flag)))) raise_error(PyExc_ValueError, g.refusal);
    return self.attr("_get_result"_name)(g.key, "as_file"_a = a["as_file"]);
}

}  // namespace

void declare_analysis(ModuleBody& body) {
    ClassStatement cls(body, "SecturaAnalysis", {body["ExternalProgram"]});
    cls.doc("Runs the section-check program on a worker.\n\n"
            "Give it the program's XML input file (an in-memory byte stream or a File), as written by\n"
            "``generate_xml_input``, and start it with ``execute(timeout)``. Afterwards\n"
            "``get_output_file`` gives the result XML and, when asked for with ``return_sectura_file``,\n"
            "``get_sectura_file`` the program's own model file.\n\n"
            "Example::\n\n"
            "    analysis = SecturaAnalysis(model.generate_xml_input(), return_sectura_file=True)\n"
            "    analysis.execute(timeout=600)\n"
            "    result_xml = analysis.get_output_file()\n"
            "    sectura_file = analysis.get_sectura_file()");
    cls.method("__init__",
               "(self, input_file: Union[BytesIO, File], *, return_result_xml: bool = None, "
               "return_sectura_file: bool = None)",
               ":param input_file: the section-check program's XML input file\n"
               ":param return_result_xml: return the result XML (default: True)\n"
               ":param return_sectura_file: return the program's own model file (default: False)",
               [](const Args& a) {
                   nb::handle self = a["self"], result_xml = a["return_result_xml"];
                   nb::handle sectura_file = a["return_sectura_file"];
                   // The version depends on whether the argument was given, not on its value:
                   // leaving it out selects 1, while both True and False select 2. The test must
                   // use the raw argument, because the attribute stored below turns None into
                   // False and loses that difference.
                   a.super().attr("__init__"_name)("sectura", "version"_a = sectura_file.is_none() ? 1 : 2);
                   set_own(self, "input_file"_name, a["input_file"]);
                   // Only None is replaced by the default. Any other value is stored as it is,
                   // without conversion to a bool, and goes into the job in that form.
                   set_own(self, "_return_result_xml"_name,
                           result_xml.is_none() ? nb::object(nb::bool_(true)) : nb::borrow(result_xml));
                   // The default is the opposite of the one above: without the argument, the model
                   // file is not returned and `get_sectura_file` refuses.
                   set_own(self, "_return_sectura_file"_name,
                           sectura_file.is_none() ? nb::object(nb::bool_(false)) : nb::borrow(sectura_file));
               });
    cls.method("_handle_execution_error", "(self, message: str) -> None", [](const Args& a) {
        // Each pair holds the worker's exact message and the text shown to the user. The first
        // column has to match the worker letter for letter, so "link" in the first pair must not
        // be changed to match the "Link" beside it.
        static constexpr const char* KNOWN[][2] = {
            {"Tessam Sectura link not found", "Tessam Sectura Link not found, please check worker installation on server"},
            {"Missing input", "Input is missing, please check input file"},
            {"Failed creating model", "Sectura model cannot be generated, please check correctness of input file"},
            {"Failed calculation", "Sectura analysis cannot be completed, please check input, license and server"}};
        nb::handle message = a["message"];
        // A message that is not a string, None included, matches no pair. It then returns without
        // raising, as does a string that is not in the table.
        for (const auto& [worker, text] : KNOWN)
            if (nb::isinstance<nb::str>(message) && nb::str(worker).equal(message))
                raise_error(a.global("ExecutionError"), text);
    });
    // The whole input, wherever an in-memory stream's position stands, without
    // moving it.
    cls.method("_generate_job_content", "(self) -> _JobContent", [](const Args& a) {
        nb::handle self = a["self"];
        nb::object data = external_program::file_bytes(a, get_own(self, "input_file"_name));
        nb::object job_content = a.global("_JobContent");
        nb::object body = external_program::base64_text(a, data);
        nb::object result_xml = get_own(self, "_return_result_xml"_name);
        nb::object sectura_file = get_own(self, "_return_sectura_file"_name);
        // Both flags travel with the file, with the defaults already filled in by the constructor,
        // so the job does not contain None for an argument that was left out.
        return job_content("body"_a = body, "return_result_xml"_a = result_xml, "return_sectura_file"_a = sectura_file);
    });
    cls.method("get_output_file", "(self, *, as_file: bool = False) -> Optional[Union[BytesIO, File]]",
               "Returns the result XML.\n\n"
               ":param as_file: return a File instead of an in-memory byte stream",
               Body(analysis_get_file, &RESULT_XML));
    // Without `return_sectura_file=True` or another true value in the constructor, this method
    // raises the refusal held in SECTURA_FILE.
    cls.method("get_sectura_file", "(self, *, as_file: bool = False) -> Optional[Union[BytesIO, File]]",
               "Returns the section-check program's model file.\n\n"
               ":param as_file: return a File instead of an in-memory byte stream",
               Body(analysis_get_file, &SECTURA_FILE));
    cls.finish();
}

}  // namespace tessam::sectura
