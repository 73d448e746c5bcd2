// The core classes: UserException, the ordered-class metaclass and the serialisable base.
#include "standins/core/core.hpp"

namespace tessam::core {

namespace {

void declare_user_exception(ModuleBody& body) {
    ClassStatement cls(body, "UserException", {PyExc_Exception});
    cls.doc("An exception whose message is shown to the app's user.");
    cls.finish();
}

void declare_ordered_class(ModuleBody& body) {
    // Deriving from `type` is what lets other classes name this one as their metaclass.
    ClassStatement cls(body, "_OrderedClass", {&PyType_Type});
    cls.doc("Metaclass whose classes list the names declared in their body, in order, as `__fields__`.");
    // The names a class body declares, in declaration order, without the ones
    // the interpreter puts there itself.
    cls.method("__new__", "(mcs, name, bases, namespace, **kwargs)", [](const Args& a) {
        nb::object args = nb::make_tuple(a["mcs"], a["name"], a["bases"], a["namespace"]);
        // The class must exist before `__fields__` can be set on it. Keywords from the class
        // statement go on to `type.__new__`, which hands them to `__init_subclass__`.
        nb::object cls = call(nb::handle(&PyType_Type).attr("__new__"_name), args, a["kwargs"]);
        nb::list fields;
        for (nb::handle key : a["namespace"]) {
            const std::string name = to_utf8(key);
            // The length test keeps names made of underscores alone, such as `____`, from
            // counting. `__module__` is left out, and so is a declared `__init__`, while `_x`
            // stays.
            const bool dunder = name.size() > 4 && name.starts_with("__") && name.ends_with("__");
            if (!dunder) fields.append(key);
        }
        // Set on each new class itself, so a subclass lists its own names and not those of its
        // bases.
        nb::setattr(cls, "__fields__"_name, fields);
        return cls;
    });
    cls.finish();
}

void declare_serializable_object(ModuleBody& body) {
    ClassStatement cls(body, "_SerializableObject");
    cls.doc("Base of the results a controller serialises for the platform.");
    // Subclasses have to override this; calling the base version raises NotImplementedError.
    cls.method("_serialize", "(self)", [](const Args&) { raise_error(PyExc_NotImplementedError); });
    cls.finish();
}

}  // namespace

void declare_classes(ModuleBody& body) {
    declare_user_exception(body);
    declare_ordered_class(body);
    declare_serializable_object(body);
}

}  // namespace tessam::core
