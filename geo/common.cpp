// Small helpers shared by the bodies of the geotechnical module.
#include "geo/geo.hpp"

namespace tessam::geo {

// Identity with True, not truthiness: 1 or a non-empty list gives false.
bool is_true(nb::handle value) { return value.is(nb::handle(Py_True)); }

double real(nb::handle value) {
    const double result = PyFloat_AsDouble(value.ptr());
    // -1.0 is also a legitimate value, so a pending Python error tells failure from result.
    if (result == -1.0 && PyErr_Occurred()) throw nb::python_error();
    return result;
}

std::string text_of(nb::handle value) { return nb::cast<std::string>(nb::str(value)); }

std::string repr_of(nb::handle value) { return nb::cast<std::string>(nb::repr(value)); }

bool contains(nb::handle container, nb::handle item) {
    const int found = PySequence_Contains(container.ptr(), item.ptr());
    if (found < 0) throw nb::python_error();
    return found != 0;
}

std::string class_name(nb::handle value) { return nb::cast<std::string>(value.type().attr("__name__")); }

nb::object munchify(const Args& a, nb::handle value) { return a.global("munchify")(value); }

nb::object unmunchify(const Args& a, nb::handle value) { return a.global("unmunchify")(value); }

// The stop of arange is exclusive, so one is added to high before rounding: -3.2 and 0.25 give
// round(-3.2) = -3 and round(1.25) = 1, hence ticks at -3, -2, -1 and 0.
nb::object level_ticks(const Args& a, nb::handle low, nb::handle high) {
    nb::object np = a.global("np");
    nb::object round = np.attr("round");
    return np.attr("arange")(round(low), round(nb::borrow(high) + nb::int_(1)), 1.0);
}

}  // namespace tessam::geo
