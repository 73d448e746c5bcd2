// The section-check job: the input XML as job body, the result XML and the
// program's model file on request, the worker's messages as errors.
#include "external/sectura/sectura/sectura.hpp"

namespace tessam::sectura {

void declare_analysis(ModuleBody& body) {
    ClassStatement cls(body, "SecturaAnalysis", {body["ExternalProgram"]});
    cls.doc("Runs the section-check program on a worker.\n\n"
            "Give it the program's XML input file (an in-memory byte stream or a File), as written by\n"
            "``generate_xml_input``, and start it with ``execute(timeout)``. Afterwards\n"
            "``get_output_file`` gives the result XML and, when asked for with ``return_sectura_file``,\n"
            "``get_sectura_file`` the program's own model file.");
    cls.finish();
}

}  // namespace tessam::sectura
