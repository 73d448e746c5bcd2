// The core classes: UserException, the ordered-class metaclass and the serialisable base.
#include "standins/core/core.hpp"

namespace tessam::core {

namespace {

// The names a class body declares, in declaration order, without the ones
// the interpreter puts there itself.
nb::object ordered_class_new(const Args& a) {
    nb::object args = nb::make_tuple(a["mcs"], a["name"], a["bases"], a["namespace"]);
    nb::object cls = call(nb::handle(&PyType_Type).attr("__new__"_name), args, a["kwargs"]);
    nb::list fields;
    for (nb::handle key : a["namespace"]) {
        const std::string name = to_utf8(key);
        const bool dunder = name.size() > 4 && name.starts_with("__") && name.ends_with("__");
        if (!dunder) fields.append(key);
    }
    nb::setattr(cls, "__fields__"_name, fields);
    return cls;
}

nb::object serializable_serialize(const Args&) { raise_error(PyExc_NotImplementedError); }

}  // namespace

void declare_classes(ModuleBody& body) {
    {
        ClassStatement cls(body, "UserException", {PyExc_Exception});
        cls.doc("An exception whose message is shown to the app's user.");
        cls.finish();
    }
    {
        ClassStatement cls(body, "_OrderedClass", {&PyType_Type});
        cls.doc("Metaclass whose classes list the names declared in their body, in order, as `__fields__`.");
        cls.method("__new__", "(mcs, name, bases, namespace, **kwargs)", ordered_class_new);
        cls.finish();
    }
    {
        ClassStatement cls(body, "_SerializableObject");
        cls.doc("Base of the results a controller serialises for the platform.");
        cls.method("_serialize", "(self)", serializable_serialize);
        cls.finish();
    }
}

}  // namespace tessam::core
