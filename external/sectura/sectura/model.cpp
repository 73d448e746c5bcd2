// The section model container, the encoder of its document and the open model.
#include "external/sectura/sectura/sectura.hpp"

namespace tessam::sectura {

void declare_model(ModuleBody& body) {
    {
        ClassStatement cls(body, "_Model");
        cls.finish();
    }
    {
        ClassStatement cls(body, "_EnumEncoder", {body["json"].attr("JSONEncoder")});
        cls.doc("To auto-serialize Enum type.");
        cls.finish();
    }
    {
        ClassStatement cls(body, "OpenModel", {body["_Model"]});
        cls.finish();
    }
}

}  // namespace tessam::sectura
