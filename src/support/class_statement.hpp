// Class statements, performed in C++ as the interpreter performs them.
//
// The metaclass prepares the namespace; members fill it in order; the metaclass
// is called once; the class is bound in its module or outer class.
#pragma once

#include <nanobind/nanobind.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "support/function.hpp"
#include "support/module.hpp"

namespace tessam {

namespace nb = nanobind;

// A property's accessors. The signatures let a getter record its result and a
// setter check its value:
//
//     cls.property("label", {.get = label_get, .set = label_set, .doc = "The label."});
//     cls.property("data", {.get = data_get, .get_signature = "(self) -> dict"});
struct Property {
    Body get = nullptr;
    const char* get_signature = "(self)";
    Body set = nullptr;
    const char* set_signature = "(self, value)";
    Body del = nullptr;
    const char* doc = nullptr;  // also the getter's __doc__, as for a decorated getter
};

class ClassStatement {
public:
    using Location = ModuleBody::Location;

    // `class name(*bases, metaclass=metaclass, **keywords):` in a module. An
    // empty metaclass handle means "determined from the bases", as in Python.
    ClassStatement(ModuleBody& body, const char* name, std::initializer_list<nb::handle> bases = {},
                   nb::handle metaclass = nb::handle(), nb::dict keywords = nb::dict(),
                   Location where = Location::current());
    // The same, nested in the body of an outer class (finish it first).
    ClassStatement(ClassStatement& outer, const char* name, std::initializer_list<nb::handle> bases = {},
                   nb::handle metaclass = nb::handle(), nb::dict keywords = nb::dict(),
                   Location where = Location::current());
    ClassStatement(const ClassStatement&) = delete;
    ClassStatement& operator=(const ClassStatement&) = delete;

    // A class statement inside that function (say so before any member). The
    // class is `<function>.<locals>.<name>`; finish() binds it nowhere.
    ClassStatement& local_to(const char* function_qualname);

    // How functions declared from here on refuse a call that does not bind (the
    // interpreter's words until said otherwise).
    ClassStatement& binding_texts(BindingTexts texts);

    // The docstring, `__doc__`.
    ClassStatement& doc(const char* text);
    // `name = value`; also an enumeration member in an enumeration's body.
    ClassStatement& attribute(const char* name, nb::handle value);
    // `name = <expression>`, evaluated in the class body (class names first, then the module's).
    ClassStatement& attribute_eval(const char* name, const char* expression);

    // `def name<signature>: "doc"; body`: the documentation, when there is
    // one, before the body, as a def reads. As in Python, `__new__` becomes a
    // static method and `__init_subclass__` and `__class_getitem__` class methods.
    ClassStatement& method(const char* name, const char* signature, const char* doc, Body body);
    ClassStatement& method(const char* name, const char* signature, Body body) {
        return method(name, signature, nullptr, body);
    }
    ClassStatement& class_method(const char* name, const char* signature, const char* doc, Body body);
    ClassStatement& class_method(const char* name, const char* signature, Body body) {
        return class_method(name, signature, nullptr, body);
    }
    ClassStatement& static_method(const char* name, const char* signature, const char* doc, Body body);
    ClassStatement& static_method(const char* name, const char* signature, Body body) {
        return static_method(name, signature, nullptr, body);
    }
    // `@abstractmethod def ...`: the body runs when a subclass calls it through super().
    ClassStatement& abstract_method(const char* name, const char* signature, const char* doc, Body body);
    ClassStatement& abstract_method(const char* name, const char* signature, Body body) {
        return abstract_method(name, signature, nullptr, body);
    }

    // `@property def name(self): ...`, with its `@name.setter` and `@name.deleter` when given.
    ClassStatement& property(const char* name, const Property& accessors);
    // `@property @abstractmethod def name(self): ...`.
    ClassStatement& abstract_property(const char* name, const Property& accessors);

    // A compiled function made as a method of this class would be, not bound:
    // for decorators of one's own.
    nb::object function(const char* name, const char* signature, const char* doc, Body body);
    nb::object function(const char* name, const char* signature, Body body) {
        return function(name, signature, nullptr, body);
    }

    // The class namespace as filled so far.
    nb::object ns() const noexcept { return ns_; }
    const std::string& qualname() const noexcept { return qualname_; }

    // Calls the metaclass and binds the class; returns it.
    nb::object finish(Location where = Location::current());

private:
    void prepare(std::initializer_list<nb::handle> bases, nb::handle metaclass, nb::dict keywords);

    ModuleBody& body_;
    ClassStatement* outer_;
    std::string name_;
    std::string qualname_;
    nb::object bases_;
    nb::object original_bases_;
    nb::object metaclass_;
    nb::object keywords_;
    nb::object ns_;
    std::vector<nb::object> functions_;  // told their class when it exists
    bool finished_ = false;
    bool local_ = false;
    BindingTexts texts_ = BindingTexts::interpreter;
};

}  // namespace tessam
