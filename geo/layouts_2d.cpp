// Two-dimensional soil layouts: their class statements and helper functions
// take their place in the module now; their behaviour is not built yet and
// every call says so.
#include "geo/geo.hpp"

namespace tessam::geo {

namespace {

nb::object not_built(const Args& a) {
    raise_error(PyExc_NotImplementedError,
                message("{} is not available yet: two-dimensional soil layouts are not built",
                        nb::getattr(a.function(), "__qualname__")));
}

}  // namespace

void declare_soil_layer_2d(ModuleBody& body) {
    ClassStatement cls(body, "SoilLayer2D");
    cls.method("__init__", "(self, *args, **kwargs)", not_built);
    cls.finish();
}

void declare_layout_2d(ModuleBody& body) {
    {
        ClassStatement cls(body, "SoilLayout2D");
        cls.method("__init__", "(self, *args, **kwargs)", not_built);
        cls.finish();
    }
    for (const char* name : {"_loop_through_bottom_layout", "_loop_through_top_layout",
                             "_follow_left_portion_of_top_profile", "_follow_right_portion_of_top_profile",
                             "_follow_left_portion_of_bottom_profile", "_follow_right_portion_of_bottom_profile",
                             "_follow_old_layer_profiles", "_check_soil_layouts"})
        body.def(name, "(*args, **kwargs)", not_built);
}

}  // namespace tessam::geo
