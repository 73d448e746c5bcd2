// A value made once per process with Python's help, the GIL its only lock.
#pragma once

#include <atomic>

namespace tessam {

// A value made once per process with Python's help: a class imported once, a
// constant object, what a library's files say.
//
//     static Once<nb::object> point_class;
//     nb::handle point = point_class.get([] { return nb::module_::import_("tessam.geometry").attr("Point"_name); });
//
// The GIL is its only lock. Making the value may run Python code (an import, a
// finalizer the collector runs when an object is made), and that code may hand
// the GIL to another thread. A C++ lock held meanwhile (a static's
// initialisation guard, std::call_once) would be waited for by a thread that
// holds the GIL, and neither thread could go on. So every thread that finds no
// value makes one, and the first one stored is the value for good; a later one
// is dropped, with the GIL held. A make must therefore have no effect beyond its
// value. A make that fails stores nothing, and the next call makes the value
// again. The value is never destroyed (the interpreter may be gone by then),
// and a `Once` is initialised as a constant, so it has no guard of its own.
template <class T>
class Once {
public:
    constexpr Once() noexcept = default;
    Once(const Once&) = delete;
    Once& operator=(const Once&) = delete;

    template <class Make>
    const T& get(Make&& make) const {
        if (const T* made = value_.load(std::memory_order_acquire)) return *made;
        return keep(new T(make()));
    }

private:
    const T& keep(T* made) const {
        const T* stored = nullptr;
        if (value_.compare_exchange_strong(stored, made, std::memory_order_acq_rel)) return *made;
        delete made;  // another thread stored its value first
        return *stored;
    }

    mutable std::atomic<const T*> value_{nullptr};
};

}  // namespace tessam
