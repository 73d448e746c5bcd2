// _AttrGroup, the attribute store of the form containers: their attributes live, in order, in `_attrs`.
#include "parametrization/containers.hpp"

namespace tessam::parametrization {

namespace {

using namespace nb::literals;

// Every attribute but `_attrs` itself lives, in order of first assignment, in
// the ordered mapping `_attrs`.

nb::object object_getattribute(nb::handle self, nb::handle name) {
    return nb::handle(reinterpret_cast<PyObject*>(&PyBaseObject_Type)).attr("__getattribute__")(self, name);
}

nb::object attr_group_init(const Args& a) {
    nb::setattr(a["self"], "_attrs", a.global("OrderedDict")());
    return nb::none();
}

nb::object attr_group_getattr(const Args& a) {
    nb::handle self = a["self"], name = a["name"];
    // `_attrs` is read from the instance itself, so an instance whose
    // constructor has not run answers AttributeError rather than recursing.
    nb::object attrs = object_getattribute(self, nb::str("_attrs"));
    if (!name.is_none() && nb::str(name).equal(nb::str("_attrs"))) return attrs;
    PyObject* value = PyObject_GetItem(attrs.ptr(), name.ptr());
    if (value) return nb::steal(value);
    if (!PyErr_ExceptionMatches(PyExc_KeyError)) throw nb::python_error();
    PyErr_Clear();
    nb::object error = nb::handle(PyExc_AttributeError)(name);
    PyException_SetCause(error.ptr(), nullptr);  // raise AttributeError(name) from None
    raise_instance(error);
}

nb::object attr_group_setattr(const Args& a) {
    nb::handle self = a["self"], name = a["name"], value = a["value"];
    if (!name.is_none() && nb::str(name).equal(nb::str("_attrs"))) {
        if (PyObject_GenericSetAttr(self.ptr(), name.ptr(), value.ptr()) < 0) throw nb::python_error();
        return nb::none();
    }
    nb::object attrs = nb::getattr(self, "_attrs");
    if (PyObject_SetItem(attrs.ptr(), name.ptr(), value.ptr()) < 0) throw nb::python_error();
    return nb::none();
}

}  // namespace

void declare_attr_group(ModuleBody& body) {
    ClassStatement cls(body, "_AttrGroup");
    cls.method("__init__", "(self) -> None", attr_group_init);
    cls.method("__getattr__", "(self, name: str) -> Any", attr_group_getattr);
    cls.method("__setattr__", "(self, name: str, value: Any) -> None", attr_group_setattr);
    cls.finish();
}

}  // namespace tessam::parametrization
