// The class groups of the instruction-list module, declared by module.cpp in
// order, and what their class statements and bodies share.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <utility>

#include "support/support.hpp"

namespace tessam::strukel {

// --- Class statements, in the order the module body runs them.

void declare_analysis(ModuleBody& body);     // analysis.cpp: StrukelAnalysis
void declare_records(ModuleBody& body);      // records.cpp: _Point3D, CircleArc, _InstructionList
void declare_references(ModuleBody& body);   // references.cpp: Object, Reference and its kinds, _ReferenceData
void declare_objects(ModuleBody& body);      // objects.cpp: Material to Section, lines, members and domains
void declare_interfaces(ModuleBody& body);   // interfaces.cpp: _Interface and the reference to cross-section families
void declare_lines(ModuleBody& body);        // lines.cpp: LineInterface, DomainInterface
void declare_supports(ModuleBody& body);     // supports.cpp: the support, load-case, load, combination and section families
void declare_model(ModuleBody& body);        // model.cpp: ResultInterface, _CalculationInterface, Model

// --- Shared by the bodies (common.cpp).

// `class name(Enum): MEMBER = value ...` nested in `owner`, with its documentation when given.
using Members = std::initializer_list<std::pair<const char*, int>>;
void enumeration(ModuleBody& body, ClassStatement& owner, const char* name, const char* doc, Members members);

// The 0.0 the records write, one object for all of them.
nb::handle zero_float();
// The point record {"x", "y", "z"} of three floats.
nb::dict point_record(double x, double y, double z);
// The point record of an (x, y, z) position, read as
// `_Point3D.from_tuple(xyz).serialize()` reads it: items 0, 1 and 2 by index,
// each converted as a float parameter converts it.
nb::dict point_record(nb::handle xyz);
// The point record of the origin.
nb::dict zero_point();

// The body of an abstract method or property: `raise NotImplementedError`.
nb::object not_implemented(const Args&);

// The getter of Object.id: `self._id`.
nb::object object_id(const Args& a);
// `object.id`: `object._id` while the object's class keeps Object's property.
nb::object id_of(nb::handle object);

// The getters of Line.start_node and Line.end_node: `self._node1`, `self._node2`.
nb::object line_start_node(const Args& a);
nb::object line_end_node(const Args& a);

// What Object's constructor does: `self._id = id_`.
inline void init_object(nb::handle self, nb::handle id) { set_own(self, "_id"_name, id); }

// The body of _InstructionList.add_function.
nb::object instruction_add_function(const Args& a);
// `instructions.add_function(name, parameters)`.
void add_function(nb::handle instructions, nb::handle name, nb::handle parameters);
// `self._instructions.add_function(name, parameters)`.
void record_call(nb::handle self, nb::handle name, nb::handle parameters);
// The id a new object of the family gets: `len(self._objects) + 1`.
nb::int_ next_id(nb::handle self);
// `self._objects.append(item)`; returns the item.
nb::object keep(nb::handle self, nb::handle item);

// The family's name rule: `name` when it is a non-empty text, else the text of
// `id`. Refused with ModelError "<opening><name>' already exists" when an
// object of the family already has it.
nb::object effective_name(const Args& a, nb::handle self, nb::handle name, nb::handle id, const char* opening);

// The id of an object handed in from the interface's model. The model's family
// must hold it at that id, else the id names another object here: ModelError
// "<what> is not part of this model". An interface made outside a model checks
// nothing.
// The family is the model's attribute, an interned name (`"_nodes"_name`) or a text.
nb::object owned_id(const Args& a, nb::handle self, nb::handle object, nb::handle family, const char* what);
nb::object owned_id(const Args& a, nb::handle self, nb::handle object, const char* family, const char* what);
// The same for a member: its line must be the model's line of that id.
nb::object owned_member_id(const Args& a, nb::handle self, nb::handle member);

}  // namespace tessam::strukel

namespace tessam::strukel {

// The four container methods every family interface declares first: each
// hands the request to the family's object list. The signatures name the
// family's item class, so each family gives its own.
struct Containers {
    const char* contains;  // "(self, o: object) -> bool"
    const char* getitem;   // "(self, i: int) -> Node"
    const char* iter;      // "(self) -> Iterator[Node]"
    const char* len;       // "(self) -> int"
};
void declare_containers(ClassStatement& cls, const Containers& signatures);

// `class name(_Interface):` with the family's documentation and its container methods.
struct FamilyStatement : ClassStatement {
    FamilyStatement(ModuleBody& body, const char* name, const char* doc, const Containers& containers);
};

}  // namespace tessam::strukel
