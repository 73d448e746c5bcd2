// Hinges on beams and on plane edges.
#include "tessam/external/framix/object/object.hpp"

namespace tessam::framix_object {

namespace {

// Positions of the arguments after `self`, `object_id` and `name`.
constexpr std::size_t BEAM = 3, POSITION = 4, FIRST_FREEDOM = 5, FIRST_STIFFNESS = 11, COMPONENTS = 6;

// Six arguments from `first` on, in a new list.
nb::list six_arguments(const Args& a, std::size_t first) {
    // Starting at 5, the loop takes arguments 5 to 10, the freedoms; starting at 11 it takes 11 to
    // 16, the stiffnesses. Both runs go ux, uy, uz, fix, fiy, fiz. The positions are tied to the
    // signature of HingeOnBeam's `__init__`, so a parameter inserted there means new constants.
    nb::list kept;
    for (std::size_t i = first; i < first + COMPONENTS; ++i) kept.append(a[i]);
    return kept;
}

// These names are in the order of storing, which is not the order of the parameters: the signature
// puts each stiffness right after its freedom, while here the four freedoms come first.
constexpr const char* HINGE_ON_PLANE_ATTRIBUTES[] = {
    "_edge",         "_ux",          "_uy",          "_uz",   "_fix",         "_stiffness_ux", "_stiffness_uy",
    "_stiffness_uz", "_stiffness_fix", "_c_def", "_position_x1", "_position_x2", "_origin"};

// --- HingeOnBeam

void declare_hinge_on_beam(ModuleBody& body) {
    nb::handle base = body["_FramixObject"];
    ClassStatement cls(body, "HingeOnBeam", {base});
    // Position and Freedom are made before `__init__` is declared, since its signature uses
    // Freedom.FREE as a default. Position counts 0, 1, 2 for BEGIN, END, BOTH.
    enumerations(cls, {
        {"Position", "BEGIN END BOTH"},
        {"Freedom", "FREE RIGID FLEXIBLE", FREEDOM_DOC},
    });
    cls.method("__init__",
               "(self, object_id: int, name: str, beam: Beam, position: Position, "
               "freedom_ux: Freedom = Freedom.FREE, freedom_uy: Freedom = Freedom.FREE, "
               "freedom_uz: Freedom = Freedom.FREE, freedom_fix: Freedom = Freedom.FREE, "
               "freedom_fiy: Freedom = Freedom.FREE, freedom_fiz: Freedom = Freedom.FREE, "
               "stiffness_ux: float = 0.0, stiffness_uy: float = 0.0, stiffness_uz: float = 0.0, "
               "stiffness_fix: float = 0.0, stiffness_fiy: float = 0.0, stiffness_fiz: float = 0.0)",
               TESSAM_BUILDER_DOC("create_hinge_on_beam") TESSAM_ID_AND_NAME_DOC
               ":param beam: beam to which the hinge is applied\n"
               ":param position: where on the beam the hinge sits\n"
               ":param freedom_ux: freedom in ux\n"
               ":param freedom_uy: freedom in uy\n"
               ":param freedom_uz: freedom in uz\n"
               ":param freedom_fix: freedom in fix\n"
               ":param freedom_fiy: freedom in fiy\n"
               ":param freedom_fiz: freedom in fiz\n"
               ":param stiffness_ux: stiffness in ux [N/m], used only when freedom_ux is FLEXIBLE\n"
               ":param stiffness_uy: stiffness in uy [N/m], used only when freedom_uy is FLEXIBLE\n"
               ":param stiffness_uz: stiffness in uz [N/m], used only when freedom_uz is FLEXIBLE\n"
               ":param stiffness_fix: stiffness in fix [Nm/rad], used only when freedom_fix is FLEXIBLE\n"
               ":param stiffness_fiy: stiffness in fiy [Nm/rad], used only when freedom_fiy is FLEXIBLE\n"
               ":param stiffness_fiz: stiffness in fiz [Nm/rad], used only when freedom_fiz is FLEXIBLE",
               [](const Args& a) {
                   nb::handle self = a[0];
                   keep_id_and_name(a);
                   // The beam, the freedoms and the stiffnesses are kept under underscore names
                   // and shown through properties without a setter. The position is a plain
                   // attribute.
                   set_own(self, "_beam"_name, a[BEAM]);
                   set_own(self, "position"_name, a[POSITION]);
                   // The separate arguments are gathered into one list, so a component is known
                   // from here on just by its index: 0 is ux and 5 is fiz. The stiffness list has
                   // the same layout. A stiffness is kept whatever its freedom is; the two are not
                   // compared.
                   set_own(self, "_freedom"_name, six_arguments(a, FIRST_FREEDOM));
                   set_own(self, "_stiffness"_name, six_arguments(a, FIRST_STIFFNESS));
               });
    cls.property("beam", {.get = [](const Args& a) -> nb::object { return get_own(a["self"], "_beam"_name); },
                          .get_signature = "(self) -> Beam"});
    // New tuples of the kept lists (a tuple straight from an attribute would
    // only be the list).
    cls.property("freedom", {.get = [](const Args& a) {
                                 // The local object keeps the list alive while the tuple is built.
                                 // Callers get a tuple, so they cannot alter the hinge's own list
                                 // through it.
                                 nb::object kept = get_own(a["self"], "_freedom"_name);
                                 return nb::tuple(nb::handle(kept));
                             },
                             .get_signature = "(self) -> Tuple[\"HingeOnBeam.Freedom\", "
                                              "\"HingeOnBeam.Freedom\", \"HingeOnBeam.Freedom\", "
                                              "\"HingeOnBeam.Freedom\", \"HingeOnBeam.Freedom\", "
                                              "\"HingeOnBeam.Freedom\"]",
                             .doc = "ux, uy, uz, fix, fiy, fiz"});
    cls.property("stiffness", {.get = [](const Args& a) {
                                   nb::object kept = get_own(a["self"], "_stiffness"_name);
                                   return nb::tuple(nb::handle(kept));
                               },
                               .get_signature = "(self) -> Tuple[float, float, float, float, float, float]",
                               .doc = "ux, uy, uz, fix, fiy, fiz"});
    cls.method("_serialize", "(self) -> Dict[str, dict]",
               [](const Args& a) {
                   nb::handle self = a[0];
                   // The four names passed here are the ones assigned below, so a further entry
                   // needs both its name in this list and its own assignment.
                   nb::dict entries = fixed_entries(self, "HingeOnBeam"_name,
                                                    {"beam"_name, "position"_name, "freedom"_name, "stiffness"_name});
                   entries["beam"_name] = id_of(get_own(self, "_beam"_name));
                   entries["position"_name] = value_of(get_own(self, "position"_name));
                   nb::list freedom;
                   // The members are replaced by their numbers in component order. A hinge that is
                   // free in ux, rigid in uy and flexible in uz starts its list with 0, 1, 2.
                   for (nb::handle member : get_own(self, "_freedom"_name)) freedom.append(value_of(member));
                   entries["freedom"_name] = freedom;
                   // All six stiffnesses are written, also for components that are not FLEXIBLE,
                   // where the default is 0.0. This keeps the list aligned with the freedoms.
                   entries["stiffness"_name] = new_list(get_own(self, "_stiffness"_name));
                   return piece("HingeOnBeam"_name, entries);
               });
    instantiate_directly(cls.finish());
}

// --- HingeOnPlane

nb::object hinge_on_plane_serialize(const Args& a) {
    nb::handle self = a[0];
    nb::dict entries = id_and_name(self);
    // This piece wants the plane's id and the edge number as a tuple. An InternalEdge is written
    // as its bare id instead.
    entries["edge"_name] = edge_entry(get_own(self, "_edge"_name), true);
    // A freedom left at None is omitted, but FREE is written although its value is 0. The entries
    // alternate freedom and stiffness, following the signature and not the order in which the
    // attributes were stored.
    put_present_value(entries, "ux"_name, get_own(self, "_ux"_name));
    put_present(entries, "stiffness_ux"_name, get_own(self, "_stiffness_ux"_name));
    put_present_value(entries, "uy"_name, get_own(self, "_uy"_name));
    put_present(entries, "stiffness_uy"_name, get_own(self, "_stiffness_uy"_name));
    put_present_value(entries, "uz"_name, get_own(self, "_uz"_name));
    put_present(entries, "stiffness_uz"_name, get_own(self, "_stiffness_uz"_name));
    put_present_value(entries, "fix"_name, get_own(self, "_fix"_name));
    put_present(entries, "stiffness_fix"_name, get_own(self, "_stiffness_fix"_name));
    // The placement along the edge is optional too. A hinge created without c_def, positions and
    // origin has none of these keys in its piece.
    put_present_value(entries, "c_def"_name, get_own(self, "_c_def"_name));
    put_present(entries, "position_x1"_name, get_own(self, "_position_x1"_name));
    put_present(entries, "position_x2"_name, get_own(self, "_position_x2"_name));
    put_present_value(entries, "origin"_name, get_own(self, "_origin"_name));
    return piece("HingeOnPlane"_name, entries);
}

void declare_hinge_on_plane(ModuleBody& body) {
    nb::handle base = body["_FramixObject"];
    ClassStatement cls(body, "HingeOnPlane", {base});
    // This Freedom is a class of its own, separate from HingeOnBeam.Freedom. Members of two plain
    // Enum classes never compare equal, even though both FREE members have the value 0.
    enumerations(cls, {
        {"CDef", "ABSOLUTE RELATIVE", CDEF_EDGE_DOC},
        {"Freedom", "FREE RIGID FLEXIBLE", FREEDOM_DOC},
        {"Origin", "FROM_START FROM_END", ORIGIN_EDGE_DOC},
    });
    cls.method("__init__",
               "(self, object_id: int, name: str, edge: Union[Tuple[\"Plane\", int], \"InternalEdge\"], "
               "ux: Freedom = None, stiffness_ux: float = None, uy: Freedom = None, stiffness_uy: float = None, "
               "uz: Freedom = None, stiffness_uz: float = None, fix: Freedom = None, "
               "stiffness_fix: float = None, c_def: CDef = None, position_x1: float = None, "
               "position_x2: float = None, origin: Origin = None)",
               TESSAM_BUILDER_DOC("create_hinge_on_plane") TESSAM_ID_AND_NAME_DOC
               ":param edge: a plane and the number of one of its edges (edge 1 runs from the plane's first "
               "corner node to its second, and so on), or an InternalEdge\n"
               ":param ux: freedom in ux\n"
               ":param stiffness_ux: stiffness in ux [N/m2], used only when ux is FLEXIBLE\n"
               ":param uy: freedom in uy\n"
               ":param stiffness_uy: stiffness in uy [N/m2], used only when uy is FLEXIBLE\n"
               ":param uz: freedom in uz\n"
               ":param stiffness_uz: stiffness in uz [N/m2], used only when uz is FLEXIBLE\n"
               ":param fix: freedom in fix\n"
               ":param stiffness_fix: stiffness in fix [Nm/m/rad], used only when fix is FLEXIBLE\n"
               ":param c_def: how position_x1 and position_x2 are given: absolute or relative\n"
               ":param position_x1: position of the first end point of the hinge along the edge, measured from "
               "origin ([m] with ABSOLUTE, else a fraction of the edge)\n"
               ":param position_x2: position of the second end point along the edge, in the units of "
               "position_x1\n"
               ":param origin: end of the edge from which position_x1 and position_x2 are measured",
               [](const Args& a) {
                   nb::handle self = a[0];
                   keep_id_and_name(a);
                   nb::handle edge = a["edge"];
                   // The edge and the positions are checked before any of the hinge's own
                   // attributes is stored. For a numbered edge, this already reads the plane's
                   // corner nodes, so the plane has to be complete by now.
                   check_edge_number(edge);
                   // ABSOLUTE is looked up through self, so a subclass with its own CDef is
                   // compared with that one. ABSOLUTE with position_x1=0.0 and position_x2=None
                   // raises, while RELATIVE with both at None passes.
                   check_positions(a["c_def"], get_own(self, "CDef"_name).attr("ABSOLUTE"_name), a["position_x1"],
                                   a["position_x2"]);
                   set_attributes(a, HINGE_ON_PLANE_ATTRIBUTES);
               });
    // The plane is not stored separately but taken from the edge on each read: the first item of a
    // numbered edge, or the `plane` of an InternalEdge.
    cls.property("plane", {.get = [](const Args& a) { return edge_plane(get_own(a["self"], "_edge"_name)); },
                           .get_signature = "(self) -> \"Plane\""});
    cls.method("_serialize", "(self) -> Dict[str, dict]", hinge_on_plane_serialize);
    instantiate_directly(cls.finish());
}

}  // namespace

// Neither hinge class builds on the other, so their order is free. Both need _FramixObject in the
// module body first.
void declare_hinges(ModuleBody& body) {
    declare_hinge_on_beam(body);
    declare_hinge_on_plane(body);
}

}  // namespace tessam::framix_object
