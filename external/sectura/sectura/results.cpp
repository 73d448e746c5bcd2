// The readers of the section-check program's result XML: streaming, and whole-tree.
#include "external/sectura/sectura/sectura.hpp"

namespace tessam::sectura {

void declare_results(ModuleBody& body) {
    {
        ClassStatement cls(body, "SecturaOutputFileParser");
        cls.doc("Reads the section-check program's result XML one section at a time.");
        {
            ClassStatement nested(cls, "SectionResult");
            nested.doc("The check results of one section, one entry per extreme.");
            nested.finish();
        }
        cls.finish();
    }
    {
        ClassStatement cls(body, "OutputFileParser");
        cls.finish();
    }
}

}  // namespace tessam::sectura
