// Values that are platform ids: checks of stored ids, and conversions between ids and objects.
#include "tessam/parametrization/platform_ids.hpp"

namespace tessam::parametrization {

// The two name entries differ: "name" comes from value_name, while "parametrization_path" is the
// given `name` unchanged. Keys go in in this order, which a Python dict keeps, so entries a caller
// adds later follow them.
nb::dict platform_field_head(nb::handle field, nb::handle name) {
    nb::dict specification;
    specification["name"_name] = value_name(field, name);
    specification["description"_name] = get_own(field, "_description"_name);
    specification["parametrization_path"_name] = name;
    specification["ui_name"_name] = get_own(field, "_ui_name"_name);
    specification["flex"_name] = get_own(field, "_flex"_name);
    specification["type"_name] = get_own(field, "_type"_name);
    return specification;
}

// The test is isinstance, so int subclasses pass too, True and False among them; object_from_id is
// stricter and takes only an exact int.
nb::object check_id(const Args& a) {
    nb::handle value = a["value"];
    if (value.is_none() || nb::isinstance<nb::int_>(value)) return nb::none();
    raise_error(PyExc_ValueError, message("{} value ({!s}) is of type '{!s}', but should be of type 'integer' or None.",
                                          a.constant<PlatformObject>().single, value, value.type()));
}

nb::object check_ids(const Args& a) {
    nb::handle value = a["value"];
    const char* multi = a.constant<PlatformObject>().multi;
    // Only a list or a subclass of it passes; a tuple of ids is refused. An empty list is valid.
    if (!nb::isinstance<nb::list>(value))
        raise_error(PyExc_ValueError, message("{} value ({!s}) is of type '{!s}', but should be of type 'list'.",
                                              multi, value, value.type()));
    // Unlike check_id, None is not accepted as an item. The first bad item raises, so the message
    // names that item and its type, not the whole list.
    for (nb::handle item : value) {
        if (nb::isinstance<nb::int_>(item)) continue;
        raise_error(PyExc_ValueError, message("{} list value ({!s}) is of type '{!s}', but should be of type "
                                              "'integer'.",
                                              multi, item, item.type()));
    }
    return nb::none();
}

nb::object serialize_id(const Args& a) {
    return get_own(a["value"], interned(a.constant<PlatformObject>().id_attribute));
}

nb::object serialize_ids(const Args& a) {
    const char* id_attribute = a.constant<PlatformObject>().id_attribute;
    nb::list ids;
    for (nb::handle object : a["value"]) ids.append(get_own(object, interned(id_attribute)));
    return ids;
}

namespace {

// Shared by the single and the list form: None comes back as None, which deserialize_id returns as
// it is and deserialize_ids turns into an error.
nb::object object_from_id(const Args& a, const PlatformObject& kind, nb::handle value) {
    if (value.is_none()) return nb::none();
    // An exact type check, so that a stored True raises instead of being looked up as id 1.
    if (!is_exactly<nb::int_>(value)) raise_error(PyExc_TypeError, kind.not_an_id);
    return kind.from_id(a, value, a["api"]);
}

}  // namespace

nb::object deserialize_id(const Args& a) { return object_from_id(a, a.constant<PlatformObject>(), a["value"]); }

nb::object deserialize_ids(const Args& a) {
    const PlatformObject& kind = a.constant<PlatformObject>();
    nb::list objects;
    for (nb::handle item : iterate(a["value"], kind.not_a_list)) {
        nb::object object = object_from_id(a, kind, item);
        // Reached for a None item and also when `from_id` itself returns None, so the result holds
        // no None. The error drops the objects made so far.
        if (object.is_none()) raise_error(PyExc_TypeError, kind.none_in_list);
        objects.append(object);
    }
    return objects;
}

}  // namespace tessam::parametrization
