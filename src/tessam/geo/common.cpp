// Small helpers shared by the bodies of the geotechnical module.
#include "tessam/geo/geo.hpp"
#include "tessam/geo/layers_fast_path.hpp"

namespace tessam::geo {

// Bridges from the C++ bodies to Python: the helpers taking Args fetch the module's globals on
// each call, while is_true tests identity with the True singleton, so 1 gives false.
bool is_true(nb::handle value) { return value.is(nb::bool_(true)); }

nb::object munchify(const Args& a, nb::handle value) { return fast::munchify(a.global("munchify"_name), value); }

nb::object unmunchify(const Args& a, nb::handle value) { return a.global("unmunchify")(value); }

nb::object level_ticks(const Args& a, nb::handle low, nb::handle high) {
    nb::object np = a.global("np");
    nb::object round = np.attr("round"_name);
    nb::object arange = np.attr("arange"_name);
    nb::object start = round(low);
    // arange leaves out its stop, hence the added 1: a high of 1.25 becomes 2.25, rounds to 2, and
    // the last tick is 1.
    return arange(start, round(nb::borrow(high) + nb::int_(1)), 1.0);
}

}  // namespace tessam::geo
