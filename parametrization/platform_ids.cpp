// Values that are platform ids: the checks of stored ids and the conversions between ids and their objects.
#include "parametrization/platform_ids.hpp"

namespace tessam::parametrization {

// Builds a new dict from the field's Python attributes. The path entry keeps `name` exactly as
// passed, while the name entry goes through value_name, so the two can differ.
nb::dict platform_field_head(nb::handle field, nb::handle name) {
    nb::dict specification;
    specification["name"] = value_name(field, name);
    specification["description"] = field.attr("_description");
    specification["parametrization_path"] = name;
    specification["ui_name"] = field.attr("_ui_name");
    specification["flex"] = field.attr("_flex");
    specification["type"] = field.attr("_type");
    return specification;
}

namespace {

std::string type_text(nb::handle value) { return text(value.type()); }

}  // namespace

void check_id_or_none(nb::handle value, const char* single) {
    // PyLong_Check also accepts subclasses of int, so True passes here, although object_from_id
    // would refuse it.
    if (value.is_none() || PyLong_Check(value.ptr())) return;
    raise_error(PyExc_ValueError, std::string(single) + " value (" + text(value) + ") is of type '" +
                                      type_text(value) + "', but should be of type 'integer' or None.");
}

void check_id_list(nb::handle value, const char* multi) {
    // Lists and their subclasses pass; a tuple of valid ids is refused.
    if (!PyList_Check(value.ptr()))
        raise_error(PyExc_ValueError, std::string(multi) + " value (" + text(value) + ") is of type '" +
                                          type_text(value) + "', but should be of type 'list'.");
    // An empty list passes. None is refused as an item, unlike in check_id_or_none, and the
    // message quotes the offending item rather than the whole list.
    for (nb::handle item : value) {
        if (PyLong_Check(item.ptr())) continue;
        raise_error(PyExc_ValueError, std::string(multi) + " list value (" + text(item) + ") is of type '" +
                                          type_text(item) + "', but should be of type 'integer'.");
    }
}

nb::object stored_id(const PlatformObject& kind, nb::handle object) { return object.attr(kind.id_attribute); }

nb::object stored_ids(const PlatformObject& kind, nb::handle objects) {
    nb::list ids;
    // Order and duplicates are kept, so ids line up with objects by position.
    for (nb::handle object : objects) ids.append(stored_id(kind, object));
    return ids;
}

nb::object object_from_id(const PlatformObject& kind, const Args& a, nb::handle value, nb::handle api) {
    if (value.is_none()) return nb::none();
    // The exact check shuts out bool, a subclass of int, so True is not taken for id 1.
    if (!PyLong_CheckExact(value.ptr())) raise_error(PyExc_TypeError, kind.not_an_id);
    return kind.from_id(a, value, api);
}

nb::object objects_from_ids(const PlatformObject& kind, const Args& a, nb::handle value, nb::handle api) {
    const std::string opening = std::string("Could not create a list of ") + kind.name + " objects: ";
    nb::object items = iterate_or_refuse(value, (opening + "value is not a sequence.").c_str());
    nb::list objects;
    for (nb::handle item : items) {
        nb::object object = object_from_id(kind, a, item, api);
        // object_from_id passes None through, which suits a single optional value but not a list
        // item. For [3, None], 3 is converted first, then the error discards the partial list.
        if (object.is_none()) raise_error(PyExc_TypeError, opening + "array value cannot be None.");
        objects.append(object);
    }
    return objects;
}

}  // namespace tessam::parametrization
