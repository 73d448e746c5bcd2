// _AttrGroup, the attribute store of the form containers: their attributes live, in order, in `_attrs`.
#include "tessam/parametrization/containers.hpp"

namespace tessam::parametrization {

namespace {

using namespace nb::literals;

// Every attribute but `_attrs` itself lives, in order of first assignment, in
// the ordered mapping `_attrs`.

nb::object attr_group_init(const Args& a) {
    nb::setattr(a["self"], "_attrs", a.global("OrderedDict")());
    return nb::none();
}

bool is_attrs(nb::handle name) { return !name.is_none() && nb::str(name).equal(nb::str("_attrs")); }

nb::object attr_group_getattr(const Args& a) {
    nb::handle self = a["self"], name = a["name"];
    // `_attrs` is read from the instance itself, so an instance whose
    // constructor has not run answers AttributeError rather than recursing.
    nb::object attrs = nb::handle(&PyBaseObject_Type).attr("__getattribute__")(self, "_attrs");
    if (is_attrs(name)) return attrs;
    if (nb::object value = find_item(attrs, name)) return value;
    raise_from_none(nb::handle(PyExc_AttributeError)(name));
}

nb::object attr_group_setattr(const Args& a) {
    nb::handle self = a["self"], name = a["name"], value = a["value"];
    if (is_attrs(name)) {
        nb::handle(&PyBaseObject_Type).attr("__setattr__")(self, name, value);
        return nb::none();
    }
    nb::getattr(self, "_attrs")[name] = value;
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
