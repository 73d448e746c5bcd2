// The base of every model object (Object), the abstract reference and its five
// kinds, and the reference record that describes any of them (_ReferenceData).
#include "tessam/external/strukel/strukel.hpp"

namespace tessam::strukel {

// Reads the stored _id attribute directly. It stands outside the unnamed namespace because the
// header declares it for other users, and declare_object installs it as the getter of Object.id.
nb::object object_id(const Args& a) { return get_own(a["self"], "_id"_name); }

namespace {

void declare_object(ModuleBody& body) {
    ClassStatement cls(body, "Object", {body["ABC"]});
    cls.doc("\n    Abstract base class of all Strukel objects. Do not use this __init__ directly.\n    ");
    // Stores the id without converting or checking it. init_object does the same assignment for
    // constructors that do not go through this method.
    cls.method("__init__", "(self, id_: int)", [](const Args& a) { set_own(a["self"], "_id"_name, a["id_"]); });
    cls.property("id", {.get = object_id,
                        .get_signature = "(self) -> int",
                        .doc = " Object id. "});
    cls.finish();
}

void declare_reference(ModuleBody& body) {
    // Object must stand before ABC in the bases: Object already derives from ABC, and Python
    // cannot order the bases of a class that lists a parent ahead of its own subclass.
    ClassStatement cls(body, "Reference", {body["Object"], body["ABC"]});
    cls.doc("\n    Do not use this __init__ directly, but create the object from :class:`Model`\n    ");
    // The member names must match the type column of the kinds table, because declare_kinds looks
    // the members up by that text.
    enumeration(body, cls, "_Type", nullptr, {{"POINT", 1}, {"VECTOR", 2}, {"AXIS", 3}, {"PLANE", 4}, {"ANGLE", 5}});
    cls.abstract_property("_type", {.get = not_implemented, .get_signature = "(self) -> _Type"});
    cls.abstract_method("_serialize", "(self) -> dict", not_implemented);
    cls.finish();
}

// --- The five kinds, told apart by data: the reference record's slot each
// fills, and the fields its constructor keeps.

struct Kind {
    const char* name;
    const char* type;    // its Reference._Type member
    const char* slot;    // its keyword of _ReferenceData
    const char* signature;
    // The list only points at its array. That array lives as long as the program because the kinds
    // table is brace-initialized at namespace scope; a Kind copied out of a local one would be
    // left pointing at nothing.
    std::initializer_list<const char*> fields;
};

// The row order is a contract with zero_reference, which picks the class to build by row number:
// point is 0, vector 1, axis 2, plane 3 and angle 4. The field names must match the parameter
// names in the signature and the attributes data_serialize reads.
const Kind kinds[] = {
    {"_ReferencePoint", "POINT", "point", "(self, id_: int, x: float, y: float, z: float)", {"x", "y", "z"}},
    {"_ReferenceVector", "VECTOR", "vector",
     "(self, id_: int, point_1: Tuple[float, float, float], point_2: Tuple[float, float, float])",
     {"point_1", "point_2"}},
    {"_ReferenceAxis", "AXIS", "axis",
     "(self, id_: int, point_1: Tuple[float, float, float], point_2: Tuple[float, float, float])",
     {"point_1", "point_2"}},
    {"_ReferencePlane", "PLANE", "plane",
     "(self, id_: int, point_1: Tuple[float, float, float], point_2: Tuple[float, float, float], "
     "point_3: Tuple[float, float, float])",
     {"point_1", "point_2", "point_3"}},
    {"_ReferenceAngle", "ANGLE", "angle", "(self, id_: int, angle: float)", {"angle"}},
};

// One body serves all the kinds; the row bound to the method tells it which parameters to keep. It
// sets _id itself and does not call Object's constructor.
nb::object kind_init(const Args& a) {
    init_object(a["self"], a["id_"]);
    set_attributes(a, a.constant<Kind>().fields);
    return nb::none();
}

nb::object kind_serialize(const Args& a) {
    nb::dict slot;
    // Only this kind's own slot is passed, so the constructor of _ReferenceData fills the others
    // with zero references. An angle of 30.0 thus serializes with Beta 30.0 and every position at
    // the origin.
    slot[interned(a.constant<Kind>().slot)] = a["self"];
    // The class is looked up when the method runs, which lets the kinds be declared before
    // _ReferenceData exists.
    return call(a.global("_ReferenceData"), nb::tuple(), slot).attr("serialize"_name)();
}

void declare_kinds(ModuleBody& body) {
    nb::object type = body["Reference"].attr("_Type"_name);
    for (const Kind& kind : kinds) {
        ClassStatement cls(body, kind.name, {body["Reference"]});
        // A plain class attribute takes the place of the abstract property, so self._type gives
        // the enum member without a getter call.
        cls.attribute("_type", type.attr(interned(kind.type)));
        // The method keeps the address of the table row, so the row has to outlive the class; the
        // table's static storage provides that.
        cls.method("__init__", kind.signature, Body(kind_init, &kind));
        cls.method("_serialize", "(self) -> dict", Body(kind_serialize, &kind));
        cls.finish();
    }
}

// --- _ReferenceData

// The zero reference of each slot: id 0 and the origin (or the angle 0.0).
nb::object zero_reference(const Args& a, std::size_t slot) {
    // One origin shared by every zero position, as a constant is.
    static Once<nb::object> origin;
    // Sharing works because a tuple cannot be changed in place: vector, axis and plane may all
    // hold this one.
    const nb::handle zero = origin.get([] { return nb::make_tuple(0.0, 0.0, 0.0); });
    switch (slot) {
        case 0: return a.global("_ReferencePoint")(0, 0.0, 0.0, 0.0);
        case 1: return a.global("_ReferenceVector")(0, zero, zero);
        case 2: return a.global("_ReferenceAxis")(0, zero, zero);
        case 3: return a.global("_ReferencePlane")(0, zero, zero, zero);
        // Slot 4, the angle, lands here, and so would any row added after it. A new kind needs its
        // own case.
        default: return a.global("_ReferenceAngle")(0, 0.0);
    }
}

// The record of the positions of a reference: {key: point record of field}.
nb::dict positions(nb::handle reference, std::initializer_list<std::pair<const char*, const char*>> points) {
    nb::dict record;
    for (const auto& [key, field] : points) record[interned(key)] = point_record(get_own(reference, interned(field)));
    return record;
}

nb::object data_serialize(const Args& a) {
    nb::handle self = a["self"];
    nb::dict record;
    nb::object point = get_own(self, "point"_name);
    // The point's coordinates are separate attributes, unlike the tuples of the other kinds, so
    // they are converted one by one and the three-number overload of point_record is used.
    const double x = real_number(get_own(point, "x"_name)), y = real_number(get_own(point, "y"_name)),
                 z = real_number(get_own(point, "z"_name));
    nb::dict p;
    p["P"_name] = point_record(x, y, z);
    record["Point"_name] = p;
    record["Vector"_name] = positions(get_own(self, "vector"_name), {{"P1", "point_1"}, {"P2", "point_2"}});
    record["Axis"_name] = positions(get_own(self, "axis"_name), {{"P1", "point_1"}, {"P2", "point_2"}});
    record["Plane"_name] =
        positions(get_own(self, "plane"_name), {{"P1", "point_1"}, {"P2", "point_2"}, {"P3", "point_3"}});
    nb::dict beta;
    // The inner read fetches the _ReferenceAngle in the slot, the outer one its number. The number
    // is passed on as stored, without the float conversion the positions get.
    beta["Beta"_name] = get_own(get_own(self, "angle"_name), "angle"_name);
    record["Beta"_name] = beta;
    return record;
}

void declare_reference_data(ModuleBody& body) {
    ClassStatement cls(body, "_ReferenceData");
    cls.method("__init__",
               "(self, point: _ReferencePoint = None, vector: _ReferenceVector = None, axis: _ReferenceAxis = None, "
               "plane: _ReferencePlane = None, angle: _ReferenceAngle = None)",
               [](const Args& a) {
                   std::size_t slot = 0;
                   for (const Kind& kind : kinds) {
                       // Absent arguments arrive as None, and any falsy value is treated the same
                       // way. The zero reference is built only in that case.
                       nb::handle given = a[kind.slot];
                       nb::setattr(a["self"], interned(kind.slot),
                                   truthy(given) ? nb::borrow(given) : zero_reference(a, slot));
                       // The count advances for given slots too, since it must stay equal to the
                       // row number that zero_reference switches on.
                       ++slot;
                   }
               });
    cls.method("serialize", "(self) -> dict", data_serialize);
    cls.finish();
}

}  // namespace

// Object must exist before Reference, and Reference before the kinds, because each step looks its
// bases up in the module body as it runs.
void declare_references(ModuleBody& body) {
    declare_object(body);
    declare_reference(body);
    declare_kinds(body);
    declare_reference_data(body);
}

}  // namespace tessam::strukel
