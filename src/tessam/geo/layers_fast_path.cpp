// Fast path of the layout operations: reading many layers' levels, soils and
// properties, and merging properties. On classified layouts of 10,000 layers
// the generic handles' per-layer cost dominates, so this uses the C API
// (interned names, exact-type tests, dict access without temporaries).
// benchmarks/geo_layout_benchmark.py measures it against plain Python.
#include "tessam/geo/layers_fast_path.hpp"
#include "support/fast_path.hpp"

#include <string_view>
#include <unordered_map>

namespace tessam::geo::fast {

namespace {

// The attribute names the layers are read by.
PyObject* top_name() { return "top_of_layer"_name.ptr(); }
PyObject* bottom_name() { return "bottom_of_layer"_name.ptr(); }
PyObject* soil_name() { return "soil"_name.ptr(); }
PyObject* properties_name() { return "properties"_name.ptr(); }

// A level as a float parameter takes it; a float's own value without a call.
double level(PyObject* value) {
    return PyFloat_CheckExact(value) ? PyFloat_AS_DOUBLE(value) : real_number(nb::handle(value));
}

bool plain_number(PyObject* value) {
    return PyFloat_CheckExact(value) || PyLong_CheckExact(value) || PyBool_Check(value);
}

// A level that the rules may take as a C double ahead of time: a float, or an
// int or bool that a double holds exactly, so each comparison and difference
// comes out as the interpreter's would.
bool plain_level(PyObject* value) {
    if (PyFloat_CheckExact(value)) return true;
    if (!PyLong_CheckExact(value) && !PyBool_Check(value)) return false;
    int overflow = 0;
    const long long whole = PyLong_AsLongLongAndOverflow(value, &overflow);
    constexpr long long exact = 1LL << 53;
    return overflow == 0 && whole >= -exact && whole <= exact;
}

// Whether a layer's class keeps its levels, and its soil where that is read,
// as plain attributes, known per class for one read.
class PlainLayers {
public:
    explicit PlainLayers(bool soil) : soil_(soil) {}

    bool plain(PyObject* layer) {
        PyTypeObject* type = Py_TYPE(layer);
        if (type != last_type_) {
            type_ = nb::borrow(reinterpret_cast<PyObject*>(type));
            last_type_ = type;
            last_plain_ = reads_plainly(type_, "top_of_layer"_name) && reads_plainly(type_, "bottom_of_layer"_name) &&
                          (!soil_ || reads_plainly(type_, "soil"_name));
        }
        return last_plain_;
    }

private:
    bool soil_;
    PyTypeObject* last_type_ = nullptr;
    nb::object type_;  // holds the class `last_type_` points to
    bool last_plain_ = false;
};

bool plain_scalar(PyObject* value) {
    return value == Py_None || PyFloat_CheckExact(value) || PyLong_CheckExact(value) || PyBool_Check(value) ||
           PyUnicode_CheckExact(value);
}

// Soils that keep the module's equality and have a text or None as name are
// told apart by name here; any other soil is left unnamed (id -1), for the
// caller to compare as the operation is written.
class SoilIds {
public:
    // A Soil.__eq__ that an app put in the module's place is the one every comparison asks.
    explicit SoilIds(nb::handle soil_class)
        : equality_(attribute(soil_class.ptr(), "__eq__"_name.ptr())), own_(runs_body(equality_, soil_eq)) {}

    bool unnamed() const noexcept { return unnamed_; }

    int id(PyObject* soil) {
        if (own_equality(soil)) {
            nb::object name = attribute(soil, "name"_name.ptr());
            if (name.is_none()) {
                if (none_id_ < 0) none_id_ = next_id_++;
                return none_id_;
            }
            if (PyUnicode_CheckExact(name.ptr())) {
                Py_ssize_t size = 0;
                const char* data = PyUnicode_AsUTF8AndSize(name.ptr(), &size);
                if (!data) {
                    // A name without UTF-8 (a lone surrogate) is still a name:
                    // the interpreter compares it, as any other soil.
                    if (!PyErr_ExceptionMatches(PyExc_UnicodeEncodeError)) throw nb::python_error();
                    PyErr_Clear();
                    return unnamed_id();
                }
                const std::string_view key(data, static_cast<std::size_t>(size));
                if (auto found = by_name_.find(key); found != by_name_.end()) return found->second;
                const int made = next_id_++;
                names_.push_back(std::move(name));  // keeps the text the key points into
                by_name_.emplace(key, made);
                return made;
            }
        }
        return unnamed_id();
    }

private:
    int unnamed_id() noexcept {
        unnamed_ = true;
        return -1;
    }

    bool own_equality(PyObject* soil) {
        PyTypeObject* type = Py_TYPE(soil);
        if (type != last_type_) {
            nb::object eq = attribute(reinterpret_cast<PyObject*>(type), "__eq__"_name.ptr());
            last_type_ = type;
            type_ = nb::borrow(reinterpret_cast<PyObject*>(type));
            // A name an app's code gives is read where the comparison comes to it.
            last_own_ = own_ && eq.is(equality_) && reads_plainly(type_, "name"_name);
        }
        return last_own_;
    }

    nb::object equality_;
    bool own_;
    bool unnamed_ = false;

    PyTypeObject* last_type_ = nullptr;
    nb::object type_;
    bool last_own_ = false;
    std::unordered_map<std::string_view, int> by_name_;
    std::vector<nb::object> names_;
    int none_id_ = -1;
    int next_id_ = 0;
};

// Whether a layer's `thickness` is the module's own property, known per class
// for one operation: a class with a property of its own, or with its own
// attribute look-up, is read through it.
class ThicknessKinds {
public:
    bool own(PyObject* layer) {
        PyTypeObject* type = Py_TYPE(layer);
        if (type != last_type_) {
            type_ = nb::borrow(reinterpret_cast<PyObject*>(type));
            last_type_ = type;
            last_own_ = false;
            if (type->tp_getattro == PyObject_GenericGetAttr) {
                nb::object property = nb::getattr(type_, "thickness"_name, nb::none());
                last_own_ = Py_IS_TYPE(property.ptr(), &PyProperty_Type) &&
                            runs_body(nb::getattr(property, "fget"_name, nb::none()), soil_layer_thickness);
            }
        }
        return last_own_;
    }

private:
    PyTypeObject* last_type_ = nullptr;
    nb::object type_;  // holds the class `last_type_` points to
    bool last_own_ = false;
};

// munch's Munch.__init__, which only updates the new mapping with its arguments.
bool own_munch_init(nb::handle munch_class) {
    nb::object init = attribute(munch_class.ptr(), "__init__"_name.ptr());
    nb::object qualname = nb::getattr(init, "__qualname__"_name, nb::none());
    return qualname.equal(nb::str("Munch.__init__"));
}

// A member of the munch module as it is loaded, or null.
PyObject* munch_member(PyObject* name) {
    PyObject* munch = PyDict_GetItemWithError(PyImport_GetModuleDict(), "munch"_name.ptr());
    if (!munch && PyErr_Occurred()) throw nb::python_error();
    if (!munch || !PyModule_CheckExact(munch)) return nullptr;
    PyObject* member = PyDict_GetItemWithError(PyModule_GetDict(munch), name);
    if (!member && PyErr_Occurred()) throw nb::python_error();
    return member;
}

// The class that `converter(mapping)` makes, where the converter is munch's own
// munchify: its factory, munch's Munch, a dict whose __init__ adds nothing
// when given nothing. The module's name `Munch` plays no part, as munchify
// never reads it. Null for any other converter or factory (a patched
// munchify, a wrapper, a factory of an app's own): the converter is called.
PyTypeObject* munch_factory(nb::handle converter) {
    PyObject* function = converter.ptr();
    if (!PyFunction_Check(function) || function != munch_member("munchify"_name.ptr())) return nullptr;
    PyObject* defaults = PyFunction_GetDefaults(function);
    if (!defaults || !PyTuple_Check(defaults) || PyTuple_GET_SIZE(defaults) != 1) return nullptr;
    PyObject* factory = PyTuple_GET_ITEM(defaults, 0);
    if (factory != munch_member("Munch"_name.ptr()) || !PyType_Check(factory)) return nullptr;
    auto* type = reinterpret_cast<PyTypeObject*>(factory);
    if (!PyType_IsSubtype(type, &PyDict_Type) || !own_munch_init(nb::handle(factory))) return nullptr;
    return type;
}

// Whether reading a mapping's names and values by the dict's own storage is
// what `keys()` and `mapping[name]` give: a dict, or a subclass (a Munch) that
// overrides neither.
bool reads_as_dict(PyObject* mapping) {
    if (PyDict_CheckExact(mapping)) return true;
    if (!PyDict_Check(mapping)) return false;
    static PyObject* const dict_keys = _PyType_Lookup(&PyDict_Type, "keys"_name.ptr());
    static PyObject* const dict_getitem = _PyType_Lookup(&PyDict_Type, "__getitem__"_name.ptr());
    PyTypeObject* type = Py_TYPE(mapping);
    return _PyType_Lookup(type, "keys"_name.ptr()) == dict_keys &&
           _PyType_Lookup(type, "__getitem__"_name.ptr()) == dict_getitem;
}

}  // namespace

Layout read_layout(nb::handle layout, nb::handle soil_class, Soils soils) {
    return read_layers(attribute(layout.ptr(), "layers"_name.ptr()), soil_class, soils);
}

Layout read_layers(nb::handle layers, nb::handle soil_class, Soils soils) {
    Layout result;
    result.list = nb::borrow(layers);
    result.snapshot = owned(PySequence_List(result.list.ptr()));
    PyObject* snapshot = result.snapshot.ptr();
    const Py_ssize_t count = PyList_GET_SIZE(snapshot);
    result.objects.reserve(static_cast<std::size_t>(count));
    for (Py_ssize_t i = 0; i < count; ++i) result.objects.push_back(PyList_GET_ITEM(snapshot, i));
    result.layers.reserve(static_cast<std::size_t>(count));
    std::optional<SoilIds> ids;
    if (soils == Soils::named) ids.emplace(soil_class);
    PlainLayers plain(soils == Soils::named);
    ThicknessKinds kinds;
    for (PyObject* layer : result.objects) {
        nb::object top, bottom;
        if (plain.plain(layer)) {
            top = attribute(layer, top_name());
            bottom = attribute(layer, bottom_name());
        }
        if (!top || !plain_level(top.ptr()) || !plain_level(bottom.ptr())) {
            result.layers.clear();
            result.as_written = true;
            return result;
        }
        const double top_level = level(top.ptr()), bottom_level = level(bottom.ptr());
        layers::Layer record{top_level, bottom_level, 0, layers::distance(top_level, bottom_level)};
        if (ids) record.soil = ids->id(attribute(layer, soil_name()).ptr());
        if (!kinds.own(layer)) result.thickness_replaced = true;
        result.layers.push_back(record);
    }
    if (ids) result.unnamed_soils = ids->unnamed();
    return result;
}

double thickness_of(const Layout& layout, std::size_t index) {
    return real_number(attribute(layout.objects[index], "thickness"_name.ptr()));
}

nb::object munchify(nb::handle converter, nb::handle value) {
    PyObject* object = value.ptr();
    PyTypeObject* type = munch_factory(converter);
    if (type && (PyDict_CheckExact(object) || Py_TYPE(object) == type)) {
        PyObject *key, *item;
        Py_ssize_t position = 0;
        bool flat = true;
        while (flat && PyDict_Next(object, &position, &key, &item)) flat = plain_scalar(item);
        if (flat) {
            // A mapping of plain values becomes a new mapping of them, as
            // munchify makes it. munch's own class is made as dict makes it:
            // its __init__ without arguments adds nothing.
            nb::object empty = owned(PyTuple_New(0));
            nb::object made = owned(type->tp_new(type, empty.ptr(), nullptr));
            if (PyDict_Update(made.ptr(), object) < 0) throw nb::python_error();
            return made;
        }
    }
    return nb::borrow(converter)(value);
}

// --- Merging

namespace {

struct Entry {
    Entry(nb::object name_, nb::object value_) : name(std::move(name_)), value(std::move(value_)) {}
    nb::object name;
    nb::object value;     // the current value, unless `number` holds it
    bool is_number = false;  // the current value is the float in `number`
    double number = 0;
    bool changed = false;
    nb::object other;  // the lower layer's value while one pair is merged
};

struct Group {
    std::size_t upper = 0;
    std::size_t bottom_from = 0;
    double bottom = 0;
    bool absorbed = false;
    nb::object properties;
    bool loaded = false;
    std::vector<Entry> entries;
};

nb::object current_value(const Entry& entry) {
    return entry.is_number ? nb::object(nb::float_(entry.number)) : entry.value;
}

[[noreturn]] void refuse_names(nb::handle upper, nb::handle lower) {
    nb::object upper_names = new_list(upper.attr("keys"_name)());
    nb::object lower_names = new_list(lower.attr("keys"_name)());
    raise_error(PyExc_AttributeError,
                message("Cannot merge layers: layers do not share all properties. First layer properties: \n{!r}, \n"
                        " second layer properties: \n{!r}",
                        upper_names, lower_names));
}

// A truth value or a text is merged only with an equal one.
void require_equal(nb::handle name, nb::handle value, nb::handle other) {
    const int equal = PyObject_RichCompareBool(value.ptr(), other.ptr(), Py_EQ);
    if (equal < 0) throw nb::python_error();
    if (!equal)
        raise_error(PyExc_ValueError,
                    message("Cannot merge layers: values for property '{}' do not match ('{}' != '{}').", name, value,
                            other));
}

[[noreturn]] void refuse_type(nb::handle name, nb::handle value) {
    raise_error(PyExc_NotImplementedError,
                message("Cannot merge layers: values of property '{}' are of type '{}', which is not supported.", name,
                        value.type()));
}

// The names and values of a mapping that reads as a dict, in its order.
void load(Group& group) {
    PyObject *key, *value;
    Py_ssize_t position = 0;
    while (PyDict_Next(group.properties.ptr(), &position, &key, &value))
        group.entries.emplace_back(nb::borrow(key), nb::borrow(value));
    group.loaded = true;
}

// Finds the lower layer's value of every name; the names must be the same set.
// Both mappings read as dicts.
void match_names(Group& group, nb::handle lower) {
    bool same = PyDict_Size(group.properties.ptr()) == PyDict_Size(lower.ptr());
    for (Entry& entry : group.entries) {
        if (!same) break;
        PyObject* other = PyDict_GetItemWithError(lower.ptr(), entry.name.ptr());
        if (!other && PyErr_Occurred()) throw nb::python_error();
        same = other != nullptr;
        if (same) entry.other = nb::borrow(other);
    }
    if (!same) refuse_names(group.properties, lower);
}

void merge_values(Group& group, double upper_thickness, double lower_thickness) {
    for (Entry& entry : group.entries) {
        PyObject* other = entry.other.ptr();
        if (entry.is_number) {
            // The merged value of an earlier pair: a float.
        } else {
            PyObject* value = entry.value.ptr();
            if (PyBool_Check(value) || PyUnicode_Check(value)) {
                require_equal(entry.name, entry.value, other);
                continue;
            }
            if (!PyLong_Check(value) && !PyFloat_Check(value)) refuse_type(entry.name, entry.value);
        }
        const bool fast = (entry.is_number || plain_number(entry.value.ptr())) && plain_number(other);
        if (fast) {
            const double upper = entry.is_number ? entry.number : level(entry.value.ptr());
            const double lower = level(other);
            const double sum = upper_thickness * upper + lower_thickness * lower;
            const double total = upper_thickness + lower_thickness;
            // Layers of no thickness: the interpreter's own division refuses them.
            entry.number = total != 0 ? sum / total : real_number(nb::float_(sum) / nb::float_(total));
            entry.is_number = true;
        } else {
            // Other numbers (numpy's, say) keep the interpreter's arithmetic
            // and result type.
            nb::float_ tu(upper_thickness), tl(lower_thickness);
            entry.value = (tu * current_value(entry) + tl * nb::handle(other)) /
                          nb::float_(upper_thickness + lower_thickness);
            entry.is_number = false;
        }
        entry.changed = true;
    }
}

// What a merge pair by pair changed, put back in reverse order when it is refused.
class Undo {
public:
    explicit Undo(const Layout& read) : read_(read) {}

    void stored(nb::handle mapping, nb::handle name, nb::object before) {
        values_.push_back({nb::borrow(mapping), nb::borrow(name), std::move(before)});
    }
    void moved(nb::handle layer, nb::object bottom) { bottoms_.emplace_back(nb::borrow(layer), std::move(bottom)); }

    void put_back() {
        for (auto entry = values_.rbegin(); entry != values_.rend(); ++entry)
            if (PyObject_SetItem(entry->mapping.ptr(), entry->name.ptr(), entry->value.ptr()) < 0)
                throw nb::python_error();
        for (auto entry = bottoms_.rbegin(); entry != bottoms_.rend(); ++entry)
            if (PyObject_SetAttr(entry->first.ptr(), bottom_name(), entry->second.ptr()) < 0) throw nb::python_error();
        if (PySequence_SetSlice(read_.list.ptr(), 0, PY_SSIZE_T_MAX, read_.snapshot.ptr()) < 0)
            throw nb::python_error();
    }

private:
    struct Value {
        nb::object mapping, name, value;
    };
    const Layout& read_;
    std::vector<Value> values_;
    std::vector<std::pair<nb::object, nb::object>> bottoms_;
};

// The properties of `upper` merged with those of `lower`, each value stored at
// once; each average reads both layers' `thickness` as it is then.
void merge_properties(nb::handle upper, nb::handle lower, nb::handle properties, Undo& undo) {
    nb::object others = attribute(lower.ptr(), properties_name());
    // The names compared as sets; a lower layer without properties fails here.
    if (!nb::set(properties.attr("keys"_name)()).equal(nb::set(others.attr("keys"_name)())))
        refuse_names(properties, others);
    for (nb::handle name : nb::list(properties.attr("keys"_name)())) {
        nb::object value = owned(PyObject_GetItem(properties.ptr(), name.ptr()));
        nb::object other = owned(PyObject_GetItem(others.ptr(), name.ptr()));
        if (PyBool_Check(value.ptr()) || PyUnicode_Check(value.ptr())) {
            require_equal(name, value, other);
            continue;
        }
        if (!PyLong_Check(value.ptr()) && !PyFloat_Check(value.ptr())) refuse_type(name, value);
        nb::object upper_thickness = attribute(upper.ptr(), "thickness"_name.ptr());
        nb::object lower_thickness = attribute(lower.ptr(), "thickness"_name.ptr());
        nb::object merged =
            (upper_thickness * value + lower_thickness * other) / (upper_thickness + lower_thickness);
        if (PyObject_SetItem(properties.ptr(), name.ptr(), merged.ptr()) < 0) throw nb::python_error();
        undo.stored(properties, name, std::move(value));
    }
}

// The merge step as it is written, for a layout whose soils an app's equality
// compares or whose layers have a thickness or levels of their own: the upper
// layer of each adjacent pair compared with the lower (`upper.soil ==
// lower.soil`), the pair merged at once, and everything put back when a pair
// is refused.
void merge_pair_by_pair(const Layout& read) {
    Undo undo(read);
    PyObject* list = read.list.ptr();
    try {
        for (Py_ssize_t i = 0;;) {
            const Py_ssize_t count = PyObject_Length(list);
            if (count < 0) throw nb::python_error();
            if (i >= count - 1) break;
            nb::object upper = owned(PySequence_GetItem(list, i)), lower = owned(PySequence_GetItem(list, i + 1));
            nb::object soil = attribute(upper.ptr(), soil_name()), other = attribute(lower.ptr(), soil_name());
            if (!truthy(owned(PyObject_RichCompare(soil.ptr(), other.ptr(), Py_EQ)))) {
                ++i;
                continue;
            }
            nb::object properties = attribute(upper.ptr(), properties_name());
            if (!properties.is_none()) merge_properties(upper, lower, properties, undo);
            nb::object bottom = attribute(upper.ptr(), bottom_name());
            nb::object new_bottom = attribute(lower.ptr(), bottom_name());
            if (PyObject_SetAttr(upper.ptr(), bottom_name(), new_bottom.ptr()) < 0) throw nb::python_error();
            undo.moved(upper, std::move(bottom));
            if (PySequence_DelItem(list, i + 1) < 0) throw nb::python_error();
        }
    } catch (...) {
        undo.put_back();
        throw;
    }
}

}  // namespace

void merge_adjacent(nb::handle layout, nb::handle soil_class) {
    Layout read = read_layout(layout, soil_class, Soils::named);
    if (read.as_written || read.unnamed_soils || read.thickness_replaced) return merge_pair_by_pair(read);
    const std::size_t count = read.layers.size();
    if (count < 2) return;

    std::vector<Group> groups;
    auto start = [&](std::size_t i) {
        Group group;
        group.upper = group.bottom_from = i;
        group.bottom = read.layers[i].bottom;
        group.properties = attribute(read.objects[i], properties_name());
        groups.push_back(std::move(group));
    };
    start(0);
    for (std::size_t j = 1; j < count; ++j) {
        // Held across the app's mappings and comparisons below: only this loop
        // grows the groups, and it leaves the reference behind when it does.
        Group& group = groups.back();
        if (read.layers[group.upper].soil != read.layers[j].soil) {
            start(j);
            continue;
        }
        if (!group.properties.is_none()) {
            nb::object lower = attribute(read.objects[j], properties_name());
            // A mapping of an app's own kind (or a lower layer without one)
            // is read and written as the merge is written: pair by pair.
            // Nothing has changed yet.
            if (!reads_as_dict(group.properties.ptr()) || !reads_as_dict(lower.ptr())) return merge_pair_by_pair(read);
            if (!group.loaded) load(group);
            match_names(group, lower);
            merge_values(group, std::fabs(read.layers[group.upper].top - group.bottom),
                         layers::thickness(read.layers[j]));
        }
        group.bottom = read.layers[j].bottom;
        group.bottom_from = j;
        group.absorbed = true;
    }
    if (groups.size() == count) return;

    // Every merge succeeded: only now does the layout change.
    nb::object kept = filled_list(groups.size(), [&](std::size_t i) {
        Group& group = groups[i];
        PyObject* upper = read.objects[group.upper];
        if (group.absorbed) {
            for (Entry& entry : group.entries)
                if (entry.changed && PyObject_SetItem(group.properties.ptr(), entry.name.ptr(),
                                                      current_value(entry).ptr()) < 0)
                    throw nb::python_error();
            nb::object bottom = attribute(read.objects[group.bottom_from], bottom_name());
            if (PyObject_SetAttr(upper, bottom_name(), bottom.ptr()) < 0) throw nb::python_error();
        }
        return nb::borrow(upper);
    });
    if (PySequence_SetSlice(read.list.ptr(), 0, PY_SSIZE_T_MAX, kept.ptr()) < 0) throw nb::python_error();
}

void set_bottoms(const Layout& layout, const std::vector<std::size_t>& moved) {
    for (std::size_t i : moved) {
        nb::object top = attribute(layout.objects[i + 1], top_name());
        if (PyObject_SetAttr(layout.objects[i], bottom_name(), top.ptr()) < 0) throw nb::python_error();
    }
}

void replace_content(const Layout& layout, const std::vector<nb::object>& kept) {
    nb::object content = filled_list(kept.size(), [&](std::size_t i) { return kept[i]; });
    if (PySequence_SetSlice(layout.list.ptr(), 0, PY_SSIZE_T_MAX, content.ptr()) < 0) throw nb::python_error();
}

nb::object layer_field(const Layout& layout, std::size_t index, Field field) {
    PyObject* name = field == Field::soil         ? soil_name()
                     : field == Field::top        ? top_name()
                     : field == Field::bottom     ? bottom_name()
                                                  : properties_name();
    return attribute(layout.objects[index], name);
}

}  // namespace tessam::geo::fast
