// The structural object module: a class for every kind of object a model of the
// structural finite-element program holds.
#include "tessam/external/framix/object/object.hpp"

// The calls run in sequence like the statements of a Python module, so a class has to be declared
// before a later group looks it up. declare_materials comes first because planes, openings and
// results fetch _FramixObject from the body as their base.
TESSAM_MODULE(nullptr, body) {
    using namespace tessam;
    body.from_import("abc", {"ABC", "abstractmethod"});
    body.from_import("enum", {"Enum"});
    body.from_import("typing", {"Dict", "Tuple", "List", "Union", "Any", "Optional"});

    framix_object::declare_materials(body);
    framix_object::declare_cross_sections(body);
    framix_object::declare_members(body);
    framix_object::declare_hinges(body);
    framix_object::declare_plane(body);
    framix_object::declare_line_supports(body);
    framix_object::declare_openings(body);
    framix_object::declare_point_supports(body);
    framix_object::declare_rigid_arm(body);
    framix_object::declare_section_on_beam(body);
    framix_object::declare_load_cases(body);
    framix_object::declare_results(body);
    framix_object::declare_settings(body);
    framix_object::declare_concrete(body);
    framix_object::declare_loads(body);

    // doctest reads a module's __test__ dict for extra examples; an empty one adds none.
    body.bind("__test__", nb::dict());
}
