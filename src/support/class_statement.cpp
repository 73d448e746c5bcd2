// Class statements performed in C++: the namespace, its members, and the metaclass call.
#include "support/class_statement.hpp"

#include <cstring>
#include <stdexcept>

#include "support/errors.hpp"
#include "support/python.hpp"

namespace tessam {

namespace {

// A builtin as a class body finds it now: an app's replacement of
// builtins.property is what `@property` would call.
nb::object builtin(const char* name) {
    // PyDict_GetItemWithError returns null both for a missing key and for a failed lookup, so the
    // NameError is raised only when no exception is already set. The reference it gives is
    // borrowed; nb::borrow below takes one of its own.
    PyObject* found = PyDict_GetItemWithError(PyEval_GetBuiltins(), interned(name).ptr());
    if (!found) {
        if (!PyErr_Occurred()) PyErr_Format(PyExc_NameError, "name '%s' is not defined", name);
        throw nb::python_error();
    }
    return nb::borrow(found);
}

void set_item(nb::handle ns, const char* name, nb::handle value) {
    // Through the mapping protocol: an enumeration's namespace records members
    // here. The name is interned, as a class body's names are.
    if (PyObject_SetItem(ns.ptr(), interned(name).ptr(), value.ptr()) < 0) throw nb::python_error();
}

// types.resolve_bases: each base that is no class and has __mro_entries__
// stands in for what that gives. The same tuple when none does.
nb::object resolve_bases(nb::handle bases) {
    // The size and items are read by unchecked macros, so `bases` must be a tuple.
    const Py_ssize_t n = PyTuple_GET_SIZE(bases.ptr());
    nb::list resolved;
    bool changed = false;
    for (Py_ssize_t i = 0; i < n; ++i) {
        nb::handle base = PyTuple_GET_ITEM(bases.ptr(), i);
        nb::object entries;
        if (!PyType_Check(base.ptr())) {
            PyObject* found = nullptr;
            // A missing attribute leaves `found` null with no exception set; an error other than
            // AttributeError gives a negative result and is passed on.
            if (_PyObject_LookupAttr(base.ptr(), interned("__mro_entries__").ptr(), &found) < 0)
                throw nb::python_error();
            entries = nb::steal(found);
        }
        if (!entries) {
            resolved.append(base);
            continue;
        }
        // The hook gets the whole original tuple, not the list resolved so far. With bases (A, g,
        // B) and g giving (C, D), the result is (A, C, D, B); an empty tuple simply removes g.
        nb::object made = entries(bases);
        if (!PyTuple_Check(made.ptr())) raise_error(PyExc_TypeError, "__mro_entries__ must return a tuple");
        changed = true;
        for (nb::handle entry : made) resolved.append(entry);
    }
    if (!changed) return nb::borrow(bases);
    PyObject* tuple = PyList_AsTuple(resolved.ptr());
    if (!tuple) throw nb::python_error();
    return nb::steal(tuple);
}

// types._calculate_meta: the most derived metaclass of `meta` and the bases'.
nb::object calculate_meta(nb::handle meta, nb::handle bases) {
    // `winner` is a borrowed handle: the caller keeps `meta` alive, and the bases keep their own
    // types alive.
    nb::handle winner = meta;
    for (nb::handle base : nb::borrow<nb::tuple>(bases)) {
        nb::handle base_meta = reinterpret_cast<PyObject*>(Py_TYPE(base.ptr()));
        // The winner stays if it already derives from this base's metaclass, and gives way if the
        // base's derives from it. Starting from type with bases whose metaclasses are type and
        // ABCMeta, the first leaves type in place and the second replaces it with ABCMeta. Two
        // metaclasses where neither derives from the other are a conflict.
        const int below = PyObject_IsSubclass(winner.ptr(), base_meta.ptr());
        if (below < 0) throw nb::python_error();
        if (below) continue;
        const int above = PyObject_IsSubclass(base_meta.ptr(), winner.ptr());
        if (above < 0) throw nb::python_error();
        if (above) {
            winner = base_meta;
            continue;
        }
        raise_error(PyExc_TypeError,
                    "metaclass conflict: the metaclass of a derived class must be a (non-strict) subclass of the "
                    "metaclasses of all its bases");
    }
    return nb::borrow(winner);
}

}  // namespace

ClassStatement::ClassStatement(ModuleBody& body, const char* name, std::initializer_list<nb::handle> bases,
                               nb::handle metaclass, nb::dict keywords, Location where)
    : body_(body), outer_(nullptr), name_(name), qualname_(name) {
    body_.at(where);
    prepare(bases, metaclass, keywords);
}

// A nested class statement: inside `Outer`, `Inner` gets the qualname "Outer.Inner". The prefix is
// copied here, so a local_to on the outer statement has to come first. Only a pointer to `outer`
// is kept, so it must outlive this statement's finish.
ClassStatement::ClassStatement(ClassStatement& outer, const char* name, std::initializer_list<nb::handle> bases,
                               nb::handle metaclass, nb::dict keywords, Location where)
    : body_(outer.body_), outer_(&outer), name_(name), qualname_(outer.qualname_ + "." + name) {
    body_.at(where);
    prepare(bases, metaclass, keywords);
}

// The bases are resolved before the metaclass is chosen, because the default metaclass and the
// conflict check both look at the resolved bases.
void ClassStatement::prepare(std::initializer_list<nb::handle> bases, nb::handle metaclass, nb::dict keywords) {
    nb::list listed;
    for (nb::handle base : bases) listed.append(base);
    original_bases_ = nb::steal(PyList_AsTuple(listed.ptr()));
    if (!original_bases_) throw nb::python_error();
    // Bases may stand in for others through __mro_entries__, as in a class statement.
    bases_ = resolve_bases(original_bases_);
    // What types.prepare_class does, without its Python frames: the metaclass
    // given or the first base's, the most derived of it and the bases', and
    // the namespace its __prepare__ makes.
    nb::dict rest = nb::borrow<nb::dict>(PyDict_Copy(keywords.ptr()));
    // The keywords are copied because "metaclass" is removed from them below, and the caller's
    // dict must keep it.
    if (!rest) throw nb::python_error();
    nb::object meta;
    if (metaclass) {
        meta = nb::borrow(metaclass);
        // An explicit metaclass argument wins over one in the keywords. The key is usually absent
        // here, and the KeyError from deleting it is cleared.
        if (PyDict_DelItemString(rest.ptr(), "metaclass") < 0) PyErr_Clear();
    } else if (PyObject* given = PyDict_GetItemWithError(rest.ptr(), interned("metaclass").ptr())) {
        // An own reference is taken before the entry is deleted, since the lookup only lent one.
        meta = nb::borrow(given);
        if (PyDict_DelItem(rest.ptr(), interned("metaclass").ptr()) < 0) throw nb::python_error();
    } else if (PyErr_Occurred()) {
        throw nb::python_error();
    } else {
        meta = PyTuple_GET_SIZE(bases_.ptr()) ? nb::borrow(reinterpret_cast<PyObject*>(
                                                    Py_TYPE(PyTuple_GET_ITEM(bases_.ptr(), 0))))
                                              : nb::borrow(reinterpret_cast<PyObject*>(&PyType_Type));
    }
    // A metaclass may be any callable, such as a function. One that is no class has no place in a
    // subclass comparison and is used as given.
    if (PyType_Check(meta.ptr())) meta = calculate_meta(meta, bases_);
    PyObject* prepare = nullptr;
    if (_PyObject_LookupAttr(meta.ptr(), interned("__prepare__").ptr(), &prepare) < 0) throw nb::python_error();
    if (prepare) {
        nb::object prepare_function = nb::steal(prepare);
        // __prepare__ gets the same name, resolved bases and remaining keywords that finish later
        // passes to the metaclass.
        PyObject* made = PyObject_Call(prepare, nb::make_tuple(nb::str(name_.c_str()), bases_).ptr(), rest.ptr());
        if (!made) throw nb::python_error();
        ns_ = nb::steal(made);
    } else {
        ns_ = nb::dict();
    }
    metaclass_ = meta;
    keywords_ = rest;
    set_item(ns_, "__module__", nb::str(body_.name().c_str()));
    set_item(ns_, "__qualname__", nb::str(qualname_.c_str()));
}

// Turns the statement into one inside a function: class C in f gets the qualname "f.<locals>.C",
// and finish no longer binds it in the module body. Functions take their qualname from the class
// when they are made, so this must come before the first of them.
ClassStatement& ClassStatement::local_to(const char* function_qualname) {
    if (!functions_.empty() || outer_) throw std::logic_error("class statement " + qualname_ + " made local too late");
    local_ = true;
    qualname_ = std::string(function_qualname) + ".<locals>." + name_;
    set_item(ns_, "__qualname__", nb::str(qualname_.c_str()));
    return *this;
}

// Applies to functions made after this call; those already made keep their texts.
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
    return attribute(name, detail::evaluate_text(expression, body_.ns(), ns_));
}

// Makes a function without putting it in the namespace, so that callers can wrap it first. The
// bare function is remembered, not its wrapper, because finish sets the owner on it.
nb::object ClassStatement::function(const char* name, const char* signature, const char* doc, Body body) {
    nb::object made = make_function(name, qualname_ + "." + name, signature, body, body_.ns(), ns_, doc);
    if (texts_ != BindingTexts::interpreter) set_binding_texts(made, texts_);
    functions_.push_back(made);
    return made;
}

ClassStatement& ClassStatement::method(const char* name, const char* signature, const char* doc, Body body) {
    nb::object made = function(name, signature, doc, body);
    // Python treats these three names as static or class methods without a decorator, but type()
    // converts them only when they are plain Python functions, so the wrapping is done here.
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

// abstractmethod marks the function and returns it; ABCMeta reads the mark when finish creates the
// class.
ClassStatement& ClassStatement::abstract_method(const char* name, const char* signature, const char* doc,
                                                Body body) {
    nb::object abstract = nb::module_::import_("abc").attr("abstractmethod"_name);
    return attribute(name, abstract(function(name, signature, doc, body)));
}

ClassStatement& ClassStatement::property(const char* name, const Property& accessors) {
    // All accessors are made under the property's name, so they share one qualname, as decorated
    // accessors do in Python. An absent setter or deleter becomes None.
    nb::object fget = function(name, accessors.get_signature, accessors.doc, accessors.get);
    nb::object fset = accessors.set ? function(name, accessors.set_signature, accessors.set) : nb::none();
    nb::object fdel = accessors.del ? function(name, "(self)", accessors.del) : nb::none();
    // Without a doc of its own the property takes its getter's, as in Python.
    return attribute(name, builtin("property")(fget, fset, fdel, nb::none()));
}

ClassStatement& ClassStatement::abstract_property(const char* name, const Property& accessors) {
    nb::object abstract = nb::module_::import_("abc").attr("abstractmethod"_name);
    // Marking the getter is enough: a property counts as abstract when any of its accessors is.
    nb::object fget = abstract(function(name, accessors.get_signature, accessors.doc, accessors.get));
    nb::object fset = accessors.set ? function(name, accessors.set_signature, accessors.set) : nb::none();
    nb::object fdel = accessors.del ? function(name, "(self)", accessors.del) : nb::none();
    return attribute(name, builtin("property")(fget, fset, fdel, nb::none()));
}

// Creates the class and hands it to its place: the outer class's namespace, the module body, or,
// for a local class, the caller alone.
nb::object ClassStatement::finish(Location where) {
    if (finished_) throw std::logic_error("class statement " + qualname_ + " finished twice");
    // Set before anything below can throw, so a finish that failed cannot be tried again.
    finished_ = true;
    body_.at(where);
    // Set only if __mro_entries__ changed the bases: for Generic[T], the class gets the base
    // Generic and keeps (Generic[T],) here. It must precede the metaclass call, because type()
    // copies the namespace and later additions would not reach the class.
    if (!original_bases_.equal(bases_)) set_item(ns_, "__orig_bases__", original_bases_);
    PyObject* made = PyObject_Call(metaclass_.ptr(), nb::make_tuple(nb::str(name_.c_str()), bases_, ns_).ptr(),
                                   keywords_.ptr());
    if (!made) throw nb::python_error();
    nb::object cls = nb::steal(made);
    // The class exists only now, so its functions can be told their owner no earlier.
    for (nb::handle function : functions_) set_owner(function, cls);
    functions_.clear();
    // The outer statement must still be unfinished here, or its class would not receive this one.
    if (outer_) outer_->attribute(name_.c_str(), cls);
    else if (!local_) body_.bind(name_.c_str(), cls, where);
    return cls;
}

}  // namespace tessam
