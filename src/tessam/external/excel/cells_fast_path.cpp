// Filling and reading the output cells. Every result entry is compared with
// every cell, and an app may give its cells an `equals` of its own, which
// then sees each of those calls in turn. Cells whose `equals` is their
// module's own compare a few members of the entry with the cell's attributes
// of the same names; where those are plain values, and nothing that the fill
// runs can be an app's code, an index by those values gives the very matches
// of the scan, in its order, for one pass over the cells. It reads the cells'
// attributes where their classes keep them, so it stands on the C API.
// Measured by benchmarks/excel_benchmark.py.
#include "tessam/external/excel/cells_fast_path.hpp"

#include "support/fast_path.hpp"

#include <cstring>
#include <vector>

namespace tessam::excel {

using namespace nb::literals;

const CellKind named_cells{"spreadsheet.NamedOutputCell.equals", {"name"}};
const CellKind direct_cells{"spreadsheet.DirectOutputCell.equals", {"sheet_name", "column", "row"}};

namespace {

// Values whose equality and hash run no code of an app's and agree, so a
// dict finds exactly the values that `==` finds equal.
bool plain_value(PyObject* value) {
    return value == Py_None || PyUnicode_CheckExact(value) || PyLong_CheckExact(value) || PyBool_Check(value) ||
           PyFloat_CheckExact(value);
}

// `a == b`, as `equals` and the readers compare, with two texts compared here.
bool same_value(PyObject* a, PyObject* b) {
    if (a == b) return true;
    if (PyUnicode_CheckExact(a) && PyUnicode_CheckExact(b)) {
        const Py_ssize_t length = PyUnicode_GET_LENGTH(a);
        if (length != PyUnicode_GET_LENGTH(b) || PyUnicode_KIND(a) != PyUnicode_KIND(b)) return false;
        return std::memcmp(PyUnicode_DATA(a), PyUnicode_DATA(b),
                           static_cast<std::size_t>(length) * PyUnicode_KIND(a)) == 0;
    }
    const int equal = PyObject_RichCompareBool(a, b, Py_EQ);
    if (equal < 0) throw nb::python_error();
    return equal == 1;
}

Body::Function shared(const char* key) { return shared_body(key); }

void fill_if_equal(nb::handle cell, nb::handle entry) {
    if (truthy(Method(cell, "equals"_name)(entry))) nb::setattr(cell, "result"_name, entry["value"_name]);
}

// The scan as written: each entry against every cell, each cell's `equals`
// as it finds it, the cells' list walked afresh for each entry.
void scan_entry(nb::handle entry, nb::handle cells) {
    for (nb::handle cell : iterate(cells, "output cells must be a list")) fill_if_equal(cell, entry);
}

// The rest of one entry's scan of a list of ours, from a place on, as the
// list's iterator goes on: by place, while the list is that long.
void scan_entry_from(nb::handle entry, nb::handle cells, Py_ssize_t place) {
    for (; place < PyList_GET_SIZE(cells.ptr()); ++place)
        fill_if_equal(nb::borrow(PyList_GET_ITEM(cells.ptr(), place)), entry);
}

// Whether `cell.<name>` is there, read into `value`.
bool holds(nb::handle cell, nb::handle name, nb::object& value) {
    try {
        value = get_own(cell, name);
        return true;
    } catch (nb::python_error& e) {
        if (!e.matches(PyExc_AttributeError)) throw;
        return false;
    }
}

// A cell's result before it is replaced, or null for a cell made without one.
nb::object result_held(nb::handle cell) {
    nb::object value;
    return holds(cell, "_result"_name, value) ? value : nb::object();
}

// The attributes of a kind of cells, interned.
using Names = std::vector<nb::object>;

Names names_of(const CellKind& kind) {
    Names names;
    for (const char* attribute : kind.attributes) names.push_back(interned(attribute));
    return names;
}

// Whether storing `result` on an instance of `type` and reading the
// attributes of `kind` runs nothing but the cells' module's own code: the
// class keeps the generic protocol and has no finaliser, `result` is that
// module's property, and the attributes are plain reads.
bool fills_plainly(PyTypeObject* type, const Names& names, Body::Function set_result) {
    nb::handle cls(reinterpret_cast<PyObject*>(type));
    if (!instantiates_plainly(cls) || !reads_plainly(cls, "_result"_name)) return false;
    for (const nb::object& name : names)
        if (!reads_plainly(cls, name)) return false;
    nb::handle result = found_on_class(cls, "result"_name);
    if (!result || !Py_IS_TYPE(result.ptr(), &PyProperty_Type)) return false;
    nb::object setter = owned(PyObject_GetAttr(result.ptr(), "fset"_name.ptr()));
    return runs_body(setter, set_result);
}

// The cells of a list by the values of their attributes, each value (or
// tuple of them) mapped to the places of its cells, in list order.
class Index {
public:
    Index(const Names& names, Body::Function equals, Body::Function set_result)
        : names_(names), equals_(equals), set_result_(set_result) {}

    // False where a cell's `equals`, its `result` or its attributes could be
    // an app's, or an attribute is no plain value: then only the scan tells.
    bool build(nb::handle cells) {
        cells_.clear();
        groups_.clear();
        places_ = owned(PyDict_New());
        const Py_ssize_t count = PyList_GET_SIZE(cells.ptr());
        cells_.reserve(static_cast<std::size_t>(count));
        for (Py_ssize_t i = 0; i < count; ++i) cells_.push_back(nb::borrow(PyList_GET_ITEM(cells.ptr(), i)));
        std::vector<PyTypeObject*> plain_types;
        for (const nb::object& cell : cells_) {
            PyTypeObject* type = Py_TYPE(cell.ptr());
            bool known = false;
            for (PyTypeObject* seen : plain_types) known = known || seen == type;
            if (!known) {
                if (!fills_plainly(type, names_, set_result_)) return false;
                plain_types.push_back(type);
            }
            if (!Method(cell, "equals"_name).runs(equals_)) return false;
            nb::object key = key_of_cell(cell);
            if (!key) return false;
            PyObject* found = PyDict_GetItemWithError(places_.ptr(), key.ptr());
            if (!found && PyErr_Occurred()) throw nb::python_error();
            std::size_t group = groups_.size();
            if (found) {
                group = PyLong_AsSize_t(found);
            } else {
                nb::object number = owned(PyLong_FromSize_t(group));
                if (PyDict_SetItem(places_.ptr(), key.ptr(), number.ptr()) < 0) throw nb::python_error();
                groups_.emplace_back();
            }
            groups_[group].push_back(&cell - cells_.data());
        }
        return true;
    }

    // The places of the cells whose attributes equal the key's values.
    const std::vector<std::ptrdiff_t>* cells_of(nb::handle key) const {
        PyObject* found = PyDict_GetItemWithError(places_.ptr(), key.ptr());
        if (!found) {
            if (PyErr_Occurred()) throw nb::python_error();
            return nullptr;
        }
        return &groups_[PyLong_AsSize_t(found)];
    }

    nb::handle cell(std::ptrdiff_t place) const { return cells_[static_cast<std::size_t>(place)]; }

private:
    nb::object key_of_cell(nb::handle cell) const {
        nb::object values[3];
        for (std::size_t i = 0; i < names_.size(); ++i) {
            // A cell without the attribute fails in the scan, after what
            // the scan did before it.
            if (!holds(cell, names_[i], values[i]) || !plain_value(values[i].ptr())) return nb::object();
        }
        if (names_.size() == 1) return values[0];
        return owned(PyTuple_Pack(3, values[0].ptr(), values[1].ptr(), values[2].ptr()));
    }

    const Names& names_;
    Body::Function equals_, set_result_;
    std::vector<nb::object> cells_;
    std::vector<std::vector<std::ptrdiff_t>> groups_;
    nb::object places_;
};

enum class Entry { matches_none, by_key, scanned };

// What the module's `equals` does with `entry`: matches no cell without
// running anything (no dict, or a member missing), is decided by its key, or
// may run an app's code (a dict of its own kind, a key or member value of an
// app's type), which only the scan runs as written.
Entry key_of_entry(nb::handle entry, const Names& names, nb::object& key) {
    PyObject* members = entry.ptr();
    if (!PyDict_Check(members)) return Entry::matches_none;
    if (!PyDict_CheckExact(members)) return Entry::scanned;
    Py_ssize_t position = 0;
    PyObject *name, *value;
    while (PyDict_Next(members, &position, &name, &value))
        if (!PyUnicode_CheckExact(name)) return Entry::scanned;
    PyObject* values[3] = {};
    for (std::size_t i = 0; i < names.size(); ++i) {
        values[i] = PyDict_GetItemWithError(members, names[i].ptr());
        if (!values[i]) {
            if (PyErr_Occurred()) throw nb::python_error();
            return Entry::matches_none;
        }
        if (!plain_value(values[i])) return Entry::scanned;
    }
    key = names.size() == 1 ? nb::borrow(values[0])
                                      : owned(PyTuple_Pack(3, values[0], values[1], values[2]));
    return Entry::by_key;
}

}  // namespace

void fill_cells(nb::handle results, nb::handle cells, const CellKind& kind) {
    if (results.is_none()) return;
    Body::Function equals = shared(kind.equals_key);
    Body::Function set_result = shared("spreadsheet.OutputCell.result.set");
    if (!PyList_CheckExact(results.ptr()) || !PyList_CheckExact(cells.ptr()) || !equals || !set_result) {
        for (nb::handle entry : iterate(results, "cell results must be a list")) scan_entry(entry, cells);
        return;
    }
    const Names names = names_of(kind);
    Index index(names, equals, set_result);
    bool built = false;
    // A list of our own walked by place runs no code between its entries.
    for (Py_ssize_t i = 0; i < PyList_GET_SIZE(results.ptr()); ++i) {
        // Whatever the entry, only cells that all keep the module's `equals`
        // may skip a call of it.
        if (!built) {
            if (!index.build(cells)) {
                // The rest, as written, from this entry on.
                for (; i < PyList_GET_SIZE(results.ptr()); ++i)
                    scan_entry(nb::borrow(PyList_GET_ITEM(results.ptr(), i)), cells);
                return;
            }
            built = true;
        }
        nb::object entry = nb::borrow(PyList_GET_ITEM(results.ptr(), i));
        nb::object key;
        const Entry found = key_of_entry(entry, names, key);
        if (found == Entry::matches_none) continue;
        if (found == Entry::scanned) {
            scan_entry(entry, cells);
            built = false;  // the app's code may have changed the cells
            continue;
        }
        const std::vector<std::ptrdiff_t>* places = index.cells_of(key);
        if (!places) continue;
        for (std::ptrdiff_t place : *places) {
            nb::handle cell = index.cell(place);
            nb::object value = entry["value"_name];
            nb::object replaced = result_held(cell);
            set_own(cell, "_result"_name, value);
            // The last hold on a result that is no plain value: releasing it
            // may run an app's code (a finaliser), which may change the cells.
            // The scan sees that at once, for the rest of this entry too.
            if (replaced && !plain_value(replaced.ptr()) && Py_REFCNT(replaced.ptr()) == 1) {
                replaced = nb::object();
                scan_entry_from(entry, cells, place + 1);
                built = false;
                break;
            }
        }
    }
}

nb::object first_result(nb::handle cells, const CellKind& kind, std::initializer_list<nb::handle> values) {
    // One attribute of the cells each, read only while the ones before held.
    static const OwnAttributes named_reads[] = {{"name"}};
    static const OwnAttributes direct_reads[] = {{"sheet_name"}, {"column"}, {"row"}};
    const OwnAttributes* reads = &kind == &named_cells ? named_reads : direct_reads;
    auto matches = [&](nb::handle cell) {
        std::size_t i = 0;
        for (nb::handle wanted : values) {
            nb::object value;
            reads[i].get(cell, &value);
            if (!same_value(value.ptr(), wanted.ptr())) return false;
            ++i;
        }
        return true;
    };
    if (PyList_CheckExact(cells.ptr())) {
        for (Py_ssize_t i = 0; i < PyList_GET_SIZE(cells.ptr()); ++i) {
            nb::object cell = nb::borrow(PyList_GET_ITEM(cells.ptr(), i));
            if (matches(cell)) return get_own(cell, "result"_name);
        }
        return nb::object();
    }
    for (nb::handle cell : iterate(cells, "output cells must be a list"))
        if (matches(cell)) return get_own(cell, "result"_name);
    return nb::object();
}

nb::object entries_of(nb::handle cells, nb::handle flag, Body::Function body) {
    auto entry = [&](nb::handle cell) {
        Method serialize(cell, "serialize"_name);
        if (!body || !serialize.runs(body)) return flag.is_valid() ? serialize(flag) : serialize();
        nb::handle function = serialize.function();
        PyObject* values[] = {cell.ptr(), flag.ptr()};
        return as_body(function, [&] { return body(Args(function.ptr(), values, flag.is_valid() ? 2 : 1)); });
    };
    if (!PyList_CheckExact(cells.ptr())) {
        nb::list made;
        for (nb::handle cell : iterate(cells, "cells must be a list")) append(made, entry(cell));
        return made;
    }
    // The entries kept aside and the list made at its size: an app's
    // `serialize` may change the length of the list it is walked from.
    std::vector<nb::object> made;
    made.reserve(static_cast<std::size_t>(PyList_GET_SIZE(cells.ptr())));
    for (Py_ssize_t i = 0; i < PyList_GET_SIZE(cells.ptr()); ++i)
        made.push_back(entry(nb::borrow(PyList_GET_ITEM(cells.ptr(), i))));
    return filled_list(made.size(), [&](std::size_t i) { return std::move(made[i]); });
}

}  // namespace tessam::excel
