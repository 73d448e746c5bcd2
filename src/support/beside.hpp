// What a body keeps beside one of Python's objects: a C++ value in no
// attribute of the object, so vars(), copies and pickles never see it, and
// holding no reference to the object, which goes when the app lets it go. What
// such a value holds is a hint, checked against the object's own data each
// time before it is trusted.
#pragma once

#include <nanobind/nanobind.h>

#include <algorithm>
#include <cstddef>
#include <unordered_map>
#include <utility>

namespace tessam {

namespace nb = nanobind;

// A weak reference to `object`, or an invalid handle where its type takes none.
nb::object weakly(nb::handle object);

// What a weak reference refers to, or None once that object is gone. Borrowed.
inline nb::handle referent(nb::handle weak) noexcept { return PyWeakref_GET_OBJECT(weak.ptr()); }

// One `Value` for each object that was given one:
//
//     KeptBeside<Index>& kept = *new KeptBeside<Index>;   // kept to the end, made once
//     Index* index = kept.find(self);                     // null: none yet
//     if (!index) index = kept.make(self);                // null where `self` takes no weak reference
//
// An entry is found by the object's address and holds a weak reference to the
// object, so one made later at the same address finds nothing. The entries of
// objects that are gone are dropped as the table grows. A `Value` holds C++
// data and weak references only, so dropping one runs no Python code.
template <class Value>
class KeptBeside {
public:
    Value* find(nb::handle owner) noexcept {
        auto found = entries_.find(owner.ptr());
        if (found == entries_.end() || !referent(found->second.owner).is(owner)) return nullptr;
        return &found->second.value;
    }

    // A new value for `owner`, in place of any it had.
    Value* make(nb::handle owner) {
        nb::object weak = weakly(owner);
        if (!weak.is_valid()) return nullptr;
        if (entries_.size() >= 2 * swept_) {
            std::erase_if(entries_, [](const auto& entry) { return referent(entry.second.owner).is_none(); });
            swept_ = std::max<std::size_t>(entries_.size(), 8);
        }
        auto [at, _] = entries_.insert_or_assign(owner.ptr(), Entry{std::move(weak), Value{}});
        return &at->second.value;
    }

    void drop(nb::handle owner) noexcept { entries_.erase(owner.ptr()); }

private:
    struct Entry {
        nb::object owner;  // weakly
        Value value;
    };
    std::unordered_map<PyObject*, Entry> entries_;
    std::size_t swept_ = 8;
};

}  // namespace tessam
