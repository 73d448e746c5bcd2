// The class groups of the structural object module, declared by module.cpp in order, and what their class
// statements and bodies share.
#pragma once

#include <initializer_list>
#include <span>
#include <vector>

#include "support/support.hpp"

namespace tessam::framix_object {

// --- Class statements, in the order the module body runs them.

// materials.cpp: _FramixObject, Layer, Material, NonLinearFunction, Subsoil, Orthotropy
void declare_materials(ModuleBody& body);
// cross_sections.cpp: CrossSection and its seven kinds
void declare_cross_sections(ModuleBody& body);
// members.cpp: Node, Beam, CrossLink, ArbitraryProfileSpan, ArbitraryProfile
void declare_members(ModuleBody& body);
// hinges.cpp: HingeOnBeam, HingeOnPlane
void declare_hinges(ModuleBody& body);
// planes.cpp: Plane
void declare_plane(ModuleBody& body);
// supports.cpp: LineSupport, LineSupportLine, LineSupportSurface, SurfaceSupportSurface
void declare_line_supports(ModuleBody& body);
// planes.cpp: OpenSlab, InternalEdge
void declare_openings(ModuleBody& body);
// supports.cpp: PointSupport, PointSupportLine
void declare_point_supports(ModuleBody& body);
// members.cpp: RigidArm
void declare_rigid_arm(ModuleBody& body);
// results.cpp: SectionOnBeam
void declare_section_on_beam(ModuleBody& body);
// load_cases.cpp: LoadGroup, LoadCase, PermanentLoadCase, VariableLoadCase
void declare_load_cases(ModuleBody& body);
// results.cpp: LoadCombination, NonLinearLoadCombination, ResultClass, IntegrationStrip, SectionOnPlane
void declare_results(ModuleBody& body);
// settings.cpp: ProjectData, MeshSetup, SolverSetup
void declare_settings(ModuleBody& body);
// materials.cpp: Concrete
void declare_concrete(ModuleBody& body);
// loads.cpp: the free loads and the loads on beams, plane edges, nodes and planes
void declare_loads(ModuleBody& body);

// --- Shared by the class statements (common.cpp).

// One nested enumeration of a class: its name, its documentation, and its members in order as "NAME
// NAME=value ...". A member without a value takes its predecessor's plus one (the first 0).
struct Enumeration {
    const char* name;
    const char* members;
    const char* doc = nullptr;
};

// `class <name>(Enum): ...` for each, in order, nested in the owner's body.
void enumerations(ClassStatement& owner, std::initializer_list<Enumeration> list);

// The documentation the enumerations of several classes share.
extern const char* const FREEDOM_DOC;        // FREE, RIGID, FLEXIBLE of supports and hinges
extern const char* const CDEF_BEAM_DOC;      // ABSOLUTE, RELATIVE along a beam
extern const char* const ORIGIN_BEAM_DOC;    // FROM_START, FROM_END of a beam
extern const char* const CDEF_EDGE_DOC;      // ABSOLUTE, RELATIVE along a plane edge
extern const char* const ORIGIN_EDGE_DOC;    // FROM_START, FROM_END of a plane edge

// A constructor documentation's opening: apps make the object through the model builder.
#define TESSAM_BUILDER_DOC(method) \
    "Do not use this __init__ directly, but create the object by :meth:`~.framix.Model." method "`.\n\n"

// The same opening as the members word it (nodes, beams, cross links, arbitrary profiles and spans): the
// method reference ends the line, with no full stop.
#define TESSAM_MEMBER_BUILDER_DOC(method) \
    "Do not use this __init__ directly, but create the object by :meth:`~.framix.Model." method "`\n\n"

// The first two parameters of a constructor's documentation.
#define TESSAM_ID_AND_NAME_DOC                                                                   \
    ":param object_id: id of the object, numbered from 1 in creation order by the model builder\n" \
    ":param name: name shown in the structural program\n"

// --- Shared by the bodies (common.cpp).

// A constructor's call of its base's, `super().__init__(...)`. While the bases' constructors on the chain
// (`chain`: the base's first, `_FramixObject`'s last) are each the module's own as type(self) finds them,
// `bases_own` holds and the body makes their stores itself, in place of the calls; otherwise it calls
// `base_init(a)`, so an app's replaced or wrapped constructor runs as in Python.
bool bases_own(const Args& a, std::initializer_list<Body::Function> chain) noexcept;
nb::object base_init(const Args& a);

// `_FramixObject.__init__`: keeps the id and the name.
nb::object framix_object_init(const Args& a);
// Its stores, `self._object_id = object_id; self._name = name`.
void store_id_and_name(nb::handle self, nb::handle object_id, nb::handle name);
// `super().__init__(object_id, name)` in a class whose base is `_FramixObject`.
void keep_id_and_name(const Args& a, nb::handle object_id, nb::handle name);
// The same with the bound "object_id" and "name".
void keep_id_and_name(const Args& a);
// The same, then `self.<name> = <name>` for the rest of `names`, whose first two are "_object_id" and "_name":
// one list of stores while the base's constructor is the module's own.
void keep_with_id_and_name(const Args& a, std::initializer_list<const char*> names);

// `{class_name: entries}`, the piece of the model document an object writes.
nb::dict piece(nb::handle class_name, nb::dict entries);
// The first two entries of every piece, "object_id" and "name", from the kept ones.
nb::dict id_and_name(nb::handle self);

// A piece's entries, keys always "object_id", "name", then `keys` in order: the first two from the kept ones,
// the rest None until the body sets them. Optional keys follow as the body adds them (object_fast_path.cpp).
// A class name always has the same keys.
nb::dict fixed_entries(nb::handle self, nb::handle class_name, std::initializer_list<nb::handle> keys);
// `{class_name: {"object_id", "name", then each attribute under its own name}}`, the same way.
nb::dict plain_piece(nb::handle self, nb::handle class_name, std::initializer_list<nb::handle> attributes);

// The interned names of a table of literals, in order, made once by each caller that keeps them: `static
// const auto keys = interned_names(TABLE);`.
std::vector<nb::handle> interned_names(std::span<const char* const> names);

// object_fast_path.cpp: records the base's own `object_id` property, which id_of reads past (declare_materials).
void keep_own_object_id(nb::handle base);

// `reference.object_id`, `member.value`: how the document writes an object and an enumeration member. This
// module's members are read without the descriptor machinery of `value`.
nb::object id_of(nb::handle reference);
nb::object value_of(nb::handle member);
// `[item.object_id for item in items]`.
nb::list ids_of(nb::handle items);

// `if value is not None: entries[key] = value`; the same for an id or a member's value.
void put_present(nb::dict entries, nb::handle key, nb::handle value);
void put_present_id(nb::dict entries, nb::handle key, nb::handle reference);
void put_present_value(nb::dict entries, nb::handle key, nb::handle member);

// A value as a piece writes it: a list (and each list in it) copied, so changing the piece changes nothing of
// the object. Any other value is itself.
nb::object plain_copy(nb::handle value);

// --- Plane edges: a tuple (plane, n), n numbering the outline edges from 1, or an internal edge.

// `isinstance(edge, tuple)`: only a tuple is a numbered edge; a list counts as an internal edge.
bool is_numbered_edge(nb::handle edge);
// The plane of an edge: the tuple's first element, else the edge's own `plane`.
nb::object edge_plane(nb::handle edge);
// A numbered edge must exist: 0 < n <= the plane's corner nodes, else ValueError. With `polygons_only`, a
// plane without corner nodes (a circular one) is not tested. Other edges are not looked at.
void check_edge_number(nb::handle edge, bool polygons_only = false);
// A piece's "edge" entry: (plane id, n) for a numbered edge, as a tuple or list, else the edge's id.
nb::object edge_entry(nb::handle edge, bool as_tuple = false);
// A stretch measured absolutely needs both its ends: ValueError when `c_def` equals `absolute` and a
// position is None.
void check_positions(nb::handle c_def, nb::handle absolute, nb::handle position_x1, nb::handle position_x2);

}  // namespace tessam::framix_object
