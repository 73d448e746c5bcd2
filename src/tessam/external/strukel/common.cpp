// What the instruction-list module's bodies share: nested enumerations, point
// records, recording, ids, names, and the test that an object belongs to the
// interface's model.
#include "tessam/external/strukel/strukel.hpp"

namespace tessam::strukel {

void enumeration(ModuleBody& body, ClassStatement& owner, const char* name, const char* doc, Members members) {
    ClassStatement cls(owner, name, {body["Enum"]});
    if (doc) cls.doc(doc);
    for (const auto& [member, value] : members) cls.attribute(member, nb::int_(value));
    cls.finish();
}

nb::object not_implemented(const Args&) { raise_error(PyExc_NotImplementedError); }

nb::handle zero_float() {
    // One 0.0 for every record that writes it, as a constant of Python code is one.
    static Once<nb::object> zero;
    return zero.get([] { return nb::float_(0.0); });
}

nb::dict point_record(double x, double y, double z) {
    static const DictKeys keys{"x", "y", "z"};
    return keys.make({nb::float_(x), nb::float_(y), nb::float_(z)});
}

nb::dict point_record(nb::handle xyz) {
    // All three items are read and converted before the record exists, as the
    // point's constructor converts all three before storing one.
    const double x = real_number(xyz[nb::int_(0)]);
    const double y = real_number(xyz[nb::int_(1)]);
    const double z = real_number(xyz[nb::int_(2)]);
    return point_record(x, y, z);
}

nb::dict zero_point() {
    static const DictKeys keys{"x", "y", "z"};
    const nb::handle zero = zero_float();
    return keys.make({zero, zero, zero});
}

nb::object id_of(nb::handle object) { return get_through(object, "id"_name, object_id, "_id"_name); }

void add_function(nb::handle instructions, nb::handle name, nb::handle parameters) {
    // The list's own add_function takes a text and a dictionary the interface
    // built, so its work is the append; an app's or a subclass's is called.
    Method add(instructions, "add_function"_name);
    if (add.runs(instruction_add_function)) {
        append(get_own(instructions, "_functions"_name), nb::make_tuple(name, parameters));
    } else {
        add(name, parameters);
    }
}

void record_call(nb::handle self, nb::handle name, nb::handle parameters) {
    add_function(get_own(self, "_instructions"_name), name, parameters);
}

nb::int_ next_id(nb::handle self) { return nb::int_(nb::len(get_own(self, "_objects"_name)) + 1); }

nb::object keep(nb::handle self, nb::handle item) {
    append(get_own(self, "_objects"_name), item);
    return nb::borrow(item);
}

nb::object effective_name(const Args& a, nb::handle self, nb::handle name, nb::handle id, const char* opening) {
    nb::object chosen = (!name.is_none() && truthy(name)) ? nb::borrow(name) : nb::object(nb::str(id));
    for (nb::handle object : get_own(self, "_objects"_name)) {
        if (get_own(object, "name"_name).equal(chosen))
            raise_error(a.global("ModelError"), message("{}{}' already exists", opening, chosen));
    }
    return chosen;
}

namespace {

// `getattr(self, "_model", None)`: an interface made outside a model has none.
nb::object model_of(nb::handle self) {
    try {
        return get_own(self, "_model"_name);
    } catch (nb::python_error& e) {
        if (!e.matches(PyExc_AttributeError)) throw;
        return nb::none();
    }
}

// Whether a family's object list holds `object` at the place its id names.
bool held_at(nb::handle objects, nb::handle id, nb::handle object) {
    if (!is_exactly<nb::int_>(id)) return false;
    const long long index = to_long_long(id) - 1;
    if (is_exactly<nb::list>(objects)) {
        // Read by place: nothing runs between the length and the item.
        nb::list list = nb::borrow<nb::list>(objects);
        return index >= 0 && index < static_cast<long long>(list.size()) &&
               nb::handle(list[static_cast<std::size_t>(index)]).is(object);
    }
    if (index < 0 || index >= static_cast<long long>(nb::len(objects))) return false;
    return objects[nb::int_(index)].is(object);
}

}  // namespace

nb::object owned_id(const Args& a, nb::handle self, nb::handle object, nb::handle family, const char* what) {
    nb::object id = id_of(object);
    nb::object model = model_of(self);
    if (model.is_none()) return id;
    if (!held_at(get_own(get_own(model, family), "_objects"_name), id, object))
        raise_error(a.global("ModelError"), message("{} is not part of this model", what));
    return id;
}

nb::object owned_id(const Args& a, nb::handle self, nb::handle object, const char* family, const char* what) {
    return owned_id(a, self, object, interned(family), what);
}

namespace {

// Whether `member` is one of the values of the line family's member map, by
// identity, read where no app code runs: in an exact dict, under the line id
// its constructor stored, else by a walk of the values.
bool registered(nb::handle members, nb::handle member) {
    if (!is_exactly<nb::dict>(members)) return false;
    if (reads_plainly(member.type(), "_id"_name)) {
        nb::object key = nb::getattr(member, "_id"_name, nb::none());
        if (is_exactly<nb::int_>(key)) {
            nb::object found = find_item(members, key);
            if (found && found.is(member)) return true;
        }
    }
    for (auto [key, value] : nb::borrow<nb::dict>(members))
        if (value.is(member)) return true;
    return false;
}

}  // namespace

nb::object owned_member_id(const Args& a, nb::handle self, nb::handle member) {
    nb::object id = id_of(member);
    nb::object model = model_of(self);
    if (model.is_none()) return id;
    // A member of the map is this model's whatever its class gives as its id
    // or its line is now; one defined over (its line defined again) is known
    // by its line, held at its id.
    nb::object lines = get_own(model, "_lines"_name);
    if (registered(get_own(lines, "_members"_name), member)) return id;
    nb::object line = nb::getattr(member, "_line"_name, nb::none());
    if (line.is_none() || !held_at(get_own(lines, "_objects"_name), id, line))
        raise_error(a.global("ModelError"), "member is not part of this model");
    return id;
}


}  // namespace tessam::strukel
