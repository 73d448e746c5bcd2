// The section-check job: the input XML as job body, the result XML and the
// program's model file on request, the worker's messages as errors.
#include "tessam/external/sectura/sectura/sectura.hpp"
#include "standins/external/external_program/job_bodies.hpp"

namespace tessam::sectura {

namespace {

using namespace nb::literals;

nb::object analysis_init(const Args& a) {
    nb::handle self = a[0], result_xml = a["return_result_xml"], sectura_file = a["return_sectura_file"];
    a.super().attr("__init__")("sectura", "version"_a = sectura_file.is_none() ? 1 : 2);
    nb::setattr(self, "input_file", a["input_file"]);
    nb::setattr(self, "_return_result_xml", result_xml.is_none() ? nb::object(nb::bool_(true)) : nb::borrow(result_xml));
    nb::setattr(self, "_return_sectura_file",
                sectura_file.is_none() ? nb::object(nb::bool_(false)) : nb::borrow(sectura_file));
    return nb::none();
}

nb::object analysis_handle_execution_error(const Args& a) {
    static constexpr const char* KNOWN[][2] = {
        {"Tessam Sectura link not found", "Tessam Sectura Link not found, please check worker installation on server"},
        {"Missing input", "Input is missing, please check input file"},
        {"Failed creating model", "Sectura model cannot be generated, please check correctness of input file"},
        {"Failed calculation", "Sectura analysis cannot be completed, please check input, license and server"}};
    nb::handle message = a["message"];
    for (const auto& [worker, text] : KNOWN)
        if (nb::isinstance<nb::str>(message) && nb::str(worker).equal(message))
            raise_error(a.global("ExecutionError"), text);
    return nb::none();
}

// The whole input, wherever an in-memory stream's position stands, and without moving it.
nb::object analysis_generate_job_content(const Args& a) {
    nb::handle self = a[0];
    nb::object body = external_program::base64_text(a, external_program::file_bytes(a, self.attr("input_file")));
    return a.global("_JobContent")("body"_a = body, "return_result_xml"_a = self.attr("_return_result_xml"),
                                   "return_sectura_file"_a = self.attr("_return_sectura_file"));
}

struct Getter {
    const char* flag;
    const char* key;
    const char* refusal;
};
constexpr Getter RESULT_XML{"_return_result_xml", "body",
                            "The result file is not available when 'return_result_xml' = False"};
constexpr Getter SECTURA_FILE{"_return_sectura_file", "sectura_body",
                              "The sectura file is not available when 'return_sectura_file' = False"};

nb::object analysis_get_file(const Args& a) {
    const Getter& g = a.constant<Getter>();
    if (!truthy(a[0].attr(g.flag))) raise_error(PyExc_ValueError, g.refusal);
    return a[0].attr("_get_result")(g.key, "as_file"_a = a["as_file"]);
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
               analysis_init,
               ":param input_file: the section-check program's XML input file\n"
               ":param return_result_xml: return the result XML (default: True)\n"
               ":param return_sectura_file: return the program's own model file (default: False)");
    cls.method("_handle_execution_error", "(self, message: str) -> None", analysis_handle_execution_error);
    cls.method("_generate_job_content", "(self) -> _JobContent", analysis_generate_job_content);
    cls.method("get_output_file", "(self, *, as_file: bool = False) -> Optional[Union[BytesIO, File]]",
               Body(analysis_get_file, &RESULT_XML),
               "Returns the result XML.\n\n"
               ":param as_file: return a File instead of an in-memory byte stream");
    cls.method("get_sectura_file", "(self, *, as_file: bool = False) -> Optional[Union[BytesIO, File]]",
               Body(analysis_get_file, &SECTURA_FILE),
               "Returns the section-check program's model file.\n\n"
               ":param as_file: return a File instead of an in-memory byte stream");
    cls.finish();
}

}  // namespace tessam::sectura
