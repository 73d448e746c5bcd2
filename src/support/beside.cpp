// Weak references for what a body keeps beside an object (beside.hpp).
#include "support/beside.hpp"

namespace tessam {

nb::object weakly(nb::handle object) {
    if (!PyType_SUPPORTS_WEAKREFS(Py_TYPE(object.ptr()))) return {};
    PyObject* weak = PyWeakref_NewRef(object.ptr(), nullptr);
    if (!weak) throw nb::python_error();
    return nb::steal(weak);
}

}  // namespace tessam
