// _AttrGroup, the form containers' attribute store: attributes live, in order,
// in `_attrs`.
#include "tessam/parametrization/containers.hpp"

namespace tessam::parametrization {

namespace {

using namespace nb::literals;

// Every attribute but `_attrs` lives in the ordered mapping `_attrs`, in order
// of first assignment.

bool is_attrs(nb::handle name) { return !name.is_none() && nb::str(name).equal(nb::str("_attrs")); }

nb::object attr_group_getattr(const Args& a) {
    nb::handle self = a["self"], name = a["name"];
    // `_attrs` is read from the instance itself: before the constructor has run
    // it is an AttributeError, not a recursion.
    nb::object attrs = nb::handle(&PyBaseObject_Type).attr("__getattribute__"_name)(self, "_attrs"_name);
    if (is_attrs(name)) return attrs;
    if (nb::object value = find_item(attrs, name)) return value;
    raise_from_none(nb::handle(PyExc_AttributeError)(name));
}

}  // namespace

nb::object group_attribute(nb::handle container, nb::handle name) {
    nb::handle cls = container.type();
    if (!runs_body(nb::getattr(cls, "__getattr__"_name, nb::none()), attr_group_getattr))
        return nb::getattr(container, name);
    // Class attributes (and descriptors) come before the instance's, and both
    // before `__getattr__`. A class with its own lookup is asked itself.
    nb::handle object_class(&PyBaseObject_Type);
    for (nb::handle base : cls.attr("__mro__"_name)) {
        if (base.is(object_class)) continue;
        nb::object names = base.attr("__dict__"_name);
        if (contains(names, name) || contains(names, "__getattribute__"_name)) return nb::getattr(container, name);
    }
    nb::object own = nb::getattr(container, "__dict__"_name, nb::none());
    if (!is_exactly<nb::dict>(own) || contains(own, name)) return nb::getattr(container, name);
    nb::object attrs = find_item(own, "_attrs"_name);
    if (!attrs.is_valid() || !nb::isinstance<nb::dict>(attrs)) return nb::getattr(container, name);
    if (nb::object value = find_item(attrs, name)) return value;
    return nb::getattr(container, name);
}

void declare_attr_group(ModuleBody& body) {
    ClassStatement cls(body, "_AttrGroup");
    cls.method("__init__", "(self) -> None",
               [](const Args& a) { set_own(a["self"], "_attrs"_name, a.global("OrderedDict")()); });
    cls.method("__getattr__", "(self, name: str) -> Any", attr_group_getattr);
    cls.method("__setattr__", "(self, name: str, value: Any) -> None", [](const Args& a) {
        nb::handle self = a["self"], name = a["name"], value = a["value"];
        if (is_attrs(name))
            nb::handle(&PyBaseObject_Type).attr("__setattr__"_name)(self, name, value);
        else
            nb::getattr(self, "_attrs"_name)[name] = value;
    });
    cls.finish();
}

}  // namespace tessam::parametrization
