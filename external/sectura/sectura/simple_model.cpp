// The simple model: whole beams, compression members and one-way slabs in one call.
#include "external/sectura/sectura/sectura.hpp"

namespace tessam::sectura {

void declare_simple_model(ModuleBody& body) {
    ClassStatement cls(body, "Model", {body["_Model"]});
    cls.finish();
}

}  // namespace tessam::sectura
