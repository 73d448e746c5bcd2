// Walking the children of the form's containers and naming their places.
#include "tessam/parametrization/containers.hpp"
#include "tessam/parametrization/params_fast_path.hpp"

namespace tessam::parametrization {

nb::str child_path(nb::handle path, nb::handle key) { return walk::joined(path, key); }

bool is_private_name(nb::handle name) {
    // A key that is no text counts as public, and so does an empty name.
    if (!nb::isinstance<nb::str>(name)) return false;
    std::string_view utf8;
    if (nb::try_cast(name, utf8)) return !utf8.empty() && utf8.front() == '_';
    // A name without a UTF-8 form (a lone surrogate) is asked itself.
    return truthy(name.attr("startswith"_name)("_"));
}

bool is_instance(nb::handle value, nb::handle cls) {
    // The class's own check still runs when the `__mro__` lacks cls, so classes registered with an
    // abstract class are recognised too.
    return contains(value.type().attr("__mro__"_name), cls) || nb::isinstance(value, cls);
}

bool takes_part_in_validation(const Args& a, nb::handle element) {
    if (is_instance(element, a.global("_Group")) || is_instance(element, a.global("Field"))) return true;
    nb::handle cls = element.type();
    for (const char* exact : {"OutputField", "HiddenField", "DynamicArray"})
        if (cls.is(a.global(exact))) return true;
    return false;
}

nb::object item(nb::handle mapping, const char* key) { return mapping[interned(key)]; }

void extend(nb::handle target, nb::handle values) { target.attr("extend"_name)(values); }

bool constraints_enforced(const Args& a) {
    return truthy(a.global("_Context").attr("tessam_enforce_field_constraints"_name));
}

bool has_dotted_own_name(nb::handle element) {
    // Elements without `_name` are treated like those where it is None or empty: the answer is
    // false.
    nb::object own = nb::getattr(element, "_name"_name, nb::none());
    if (!truthy(own)) return false;
    return contains(own, ".");
}

}  // namespace tessam::parametrization
