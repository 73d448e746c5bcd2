// Class statements performed in C++: the namespace, its members, and the metaclass call.
#include "support/class_statement.hpp"

#include <cstring>
#include <stdexcept>

namespace tessam {

namespace {

nb::object builtin(const char* name) { return nb::module_::import_("builtins").attr(name); }

void set_item(nb::handle ns, const char* name, nb::handle value) {
    // Through the mapping protocol: an enumeration's namespace records members here.
    if (PyObject_SetItem(ns.ptr(), nb::str(name).ptr(), value.ptr()) < 0) throw nb::python_error();
}

}  // namespace

ClassStatement::ClassStatement(ModuleBody& body, const char* name, std::initializer_list<nb::handle> bases,
                               nb::handle metaclass, nb::dict keywords, Location where)
    : body_(body), outer_(nullptr), name_(name), qualname_(name) {
    body_.at(where);
    prepare(bases, metaclass, keywords);
}

ClassStatement::ClassStatement(ClassStatement& outer, const char* name, std::initializer_list<nb::handle> bases,
                               nb::handle metaclass, nb::dict keywords, Location where)
    : body_(outer.body_), outer_(&outer), name_(name), qualname_(outer.qualname_ + "." + name) {
    body_.at(where);
    prepare(bases, metaclass, keywords);
}

void ClassStatement::prepare(std::initializer_list<nb::handle> bases, nb::handle metaclass, nb::dict keywords) {
    nb::list listed;
    for (nb::handle base : bases) listed.append(base);
    original_bases_ = nb::steal(PyList_AsTuple(listed.ptr()));
    if (!original_bases_) throw nb::python_error();
    nb::object types = nb::module_::import_("types");
    // Bases may stand in for others through __mro_entries__, as in a class statement.
    bases_ = types.attr("resolve_bases")(original_bases_);
    if (metaclass) keywords["metaclass"] = metaclass;
    nb::object prepared = types.attr("prepare_class")(nb::str(name_.c_str()), bases_, keywords);
    metaclass_ = prepared[0];
    ns_ = prepared[1];
    keywords_ = prepared[2];
    set_item(ns_, "__module__", nb::str(body_.name().c_str()));
    set_item(ns_, "__qualname__", nb::str(qualname_.c_str()));
}

ClassStatement& ClassStatement::local_to(const char* function_qualname) {
    if (!functions_.empty() || outer_) throw std::logic_error("class statement " + qualname_ + " made local too late");
    local_ = true;
    qualname_ = std::string(function_qualname) + ".<locals>." + name_;
    set_item(ns_, "__qualname__", nb::str(qualname_.c_str()));
    return *this;
}

ClassStatement& ClassStatement::binding_texts(BindingTexts texts) {
    texts_ = texts;
    return *this;
}

ClassStatement& ClassStatement::doc(const char* text) {
    set_item(ns_, "__doc__", nb::str(text));
    return *this;
}

ClassStatement& ClassStatement::attribute(const char* name, nb::handle value) {
    set_item(ns_, name, value);
    return *this;
}

ClassStatement& ClassStatement::attribute_eval(const char* name, const char* expression) {
    PyObject* value = PyRun_String(expression, Py_eval_input, body_.ns().ptr(), ns_.ptr());
    if (!value) throw nb::python_error();
    return attribute(name, nb::steal(value));
}

nb::object ClassStatement::function(const char* name, const char* signature, const char* doc, Body body) {
    nb::object made = make_function(name, qualname_ + "." + name, signature, body, body_.ns(), ns_, doc);
    if (texts_ != BindingTexts::interpreter) set_binding_texts(made, texts_);
    functions_.push_back(made);
    return made;
}

ClassStatement& ClassStatement::method(const char* name, const char* signature, const char* doc, Body body) {
    nb::object made = function(name, signature, doc, body);
    if (std::strcmp(name, "__new__") == 0) made = builtin("staticmethod")(made);
    else if (std::strcmp(name, "__init_subclass__") == 0 || std::strcmp(name, "__class_getitem__") == 0)
        made = builtin("classmethod")(made);
    return attribute(name, made);
}

ClassStatement& ClassStatement::class_method(const char* name, const char* signature, const char* doc, Body body) {
    return attribute(name, builtin("classmethod")(function(name, signature, doc, body)));
}

ClassStatement& ClassStatement::static_method(const char* name, const char* signature, const char* doc,
                                              Body body) {
    return attribute(name, builtin("staticmethod")(function(name, signature, doc, body)));
}

ClassStatement& ClassStatement::abstract_method(const char* name, const char* signature, const char* doc,
                                                Body body) {
    nb::object abstract = nb::module_::import_("abc").attr("abstractmethod");
    return attribute(name, abstract(function(name, signature, doc, body)));
}

ClassStatement& ClassStatement::property(const char* name, const Property& accessors) {
    nb::object fget = function(name, accessors.get_signature, accessors.doc, accessors.get);
    nb::object fset = accessors.set ? function(name, accessors.set_signature, accessors.set) : nb::none();
    nb::object fdel = accessors.del ? function(name, "(self)", accessors.del) : nb::none();
    // Without a doc of its own the property takes its getter's, as in Python.
    return attribute(name, builtin("property")(fget, fset, fdel, nb::none()));
}

ClassStatement& ClassStatement::abstract_property(const char* name, const Property& accessors) {
    nb::object abstract = nb::module_::import_("abc").attr("abstractmethod");
    nb::object fget = abstract(function(name, accessors.get_signature, accessors.doc, accessors.get));
    nb::object fset = accessors.set ? function(name, accessors.set_signature, accessors.set) : nb::none();
    nb::object fdel = accessors.del ? function(name, "(self)", accessors.del) : nb::none();
    return attribute(name, builtin("property")(fget, fset, fdel, nb::none()));
}

nb::object ClassStatement::finish(Location where) {
    if (finished_) throw std::logic_error("class statement " + qualname_ + " finished twice");
    finished_ = true;
    body_.at(where);
    if (!original_bases_.equal(bases_)) set_item(ns_, "__orig_bases__", original_bases_);
    PyObject* made = PyObject_Call(metaclass_.ptr(), nb::make_tuple(nb::str(name_.c_str()), bases_, ns_).ptr(),
                                   keywords_.ptr());
    if (!made) throw nb::python_error();
    nb::object cls = nb::steal(made);
    for (nb::handle function : functions_) set_owner(function, cls);
    functions_.clear();
    if (outer_) outer_->attribute(name_.c_str(), cls);
    else if (!local_) body_.bind(name_.c_str(), cls, where);
    return cls;
}

}  // namespace tessam
