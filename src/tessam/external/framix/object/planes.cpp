// Planes, their openings and internal edges.
#include "tessam/external/framix/object/object.hpp"

namespace tessam::framix_object {

namespace {

// The caller's own list of nodes, kept as given; none or empty becomes a new empty list.
nb::object node_list(nb::handle nodes) { return truthy(nodes) ? nb::borrow(nodes) : nb::object(nb::list()); }

// Shared by plain and circular planes: what a call leaves out arrives as None and, apart from the
// two node lists, is stored as None, which plane_serialize later takes as "not given". The one
// rule checked here is that an orthotropic model comes with its orthotropy.
nb::object plane_init(const Args& a) {
    nb::handle self = a[0];
    keep_id_and_name(a);
    // ORTHOTROPIC with no orthotropy raises ValueError. ISOTROPIC or no fem_model passes with or
    // without an orthotropy, and one that is given is then stored and written as usual.
    nb::handle fem_model = a["fem_model"];
    // None equals no member: the enumeration need not be looked up for it.
    if (a["orthotropy"].is_none() && !fem_model.is_none() &&
        fem_model.equal(get_own(self, "FEMModel"_name).attr("ORTHOTROPIC"_name)))
        raise_error(PyExc_ValueError, message("orthotropy must be defined when fem_model = {}", fem_model));
    // The stores are split in two calls because the node lists between them are not kept exactly
    // as passed: node_list has to replace a missing one first.
    set_attributes(a, {"_layer", "material", "plane_type", "thickness"});
    // A list with nodes in it is shared with the caller, so appending to it later also changes the
    // plane. An empty list is replaced by a new one, so appending to the caller's empty list
    // afterwards does not reach the plane.
    set_own(self, "_corner_nodes"_name, node_list(a["corner_nodes"]));
    set_own(self, "_internal_nodes"_name, node_list(a["internal_nodes"]));
    set_attributes(a, {"_swap_orientation", "_lcs_rotation", "_fem_model", "_orthotropy", "_center_node",
                       "_vertex_node", "_axis"});
    return nb::none();
}

// Writes a plane in two parts: six entries that are there for any plane, then the optional ones,
// added in the order below when they are not None. A plane with id 3 and corner nodes 1, 2 and 4
// and nothing optional gives object_id 3, name, material, thickness, corner_nodes [1, 2, 4] and
// internal_nodes [].
nb::object plane_serialize(const Args& a) {
    nb::handle self = a[0];
    // The keys and their order come from a dict cached under the class name at the first call, so
    // a different list passed later for "Plane" would have no effect. A key listed here but not
    // assigned below would be written as None.
    nb::dict entries = fixed_entries(self, "Plane"_name,
                                     {"material"_name, "thickness"_name, "corner_nodes"_name, "internal_nodes"_name});
    entries["material"_name] = get_own(self, "material"_name);
    entries["thickness"_name] = get_own(self, "thickness"_name);
    // The constructor turns a missing list into an empty one, so ids_of has a list to walk even
    // for a circular plane made without corner nodes; such a plane writes [].
    entries["corner_nodes"_name] = ids_of(get_own(self, "_corner_nodes"_name));
    entries["internal_nodes"_name] = ids_of(get_own(self, "_internal_nodes"_name));
    put_present_id(entries, "layer"_name, get_own(self, "_layer"_name));
    put_present_value(entries, "plane_type"_name, get_own(self, "plane_type"_name));
    // The test is for None and not for truth: an explicit False here, or a rotation of 0.0 on the
    // next line, is written, while a value that was not given leaves its key out.
    put_present(entries, "swap_orientation"_name, get_own(self, "_swap_orientation"_name));
    put_present(entries, "lcs_rotation"_name, get_own(self, "_lcs_rotation"_name));
    put_present_value(entries, "fem_model"_name, get_own(self, "_fem_model"_name));
    put_present_id(entries, "orthotropy"_name, get_own(self, "_orthotropy"_name));
    put_present_id(entries, "center_node"_name, get_own(self, "_center_node"_name));
    put_present_id(entries, "vertex_node"_name, get_own(self, "_vertex_node"_name));
    // The axis may be a tuple, which plain_copy would pass through as it is; new_list turns (0.0,
    // 0.0, 1.0) into [0.0, 0.0, 1.0].
    nb::object axis = get_own(self, "_axis"_name);
    if (!axis.is_none()) entries["axis"_name] = new_list(axis);
    return piece("Plane"_name, entries);
}

}  // namespace

// Declares Plane with its enumerations nested in the class, where plane_init finds FEMModel
// through self.
void declare_plane(ModuleBody& body) {
    ClassStatement cls(body, "Plane", {body["_FramixObject"]});
    // No member states a value, so they count from 0 in the order listed: ISOTROPIC 0, ORTHOTROPIC
    // 1; PLATE 0, WALL 1, SHELL 2. plane_serialize writes these numbers, so reordering the names
    // or inserting one changes what existing planes mean in the document.
    enumerations(cls, {
        {"FEMModel", "ISOTROPIC ORTHOTROPIC"},
        {"Type", "PLATE WALL SHELL",
         "- **PLATE** - A standard plate: a planar two-dimensional member with any number of straight or curved "
         "edges.\n"
         "- **WALL** - A vertical two-dimensional member whose base is straight or curved.\n"
         "- **SHELL** - A member bounded by border lines or curves; its shape is given by four, three or two curves "
         "or straight lines."},
    });
    cls.method("__init__",
               "(self, object_id: int, name: str, thickness: float, material: Material, *, plane_type: Type = None, "
               "layer: Layer = None, corner_nodes: List[Node] = None, internal_nodes: List[Node] = None, "
               "swap_orientation: bool = None, lcs_rotation: float = None, fem_model: FEMModel = None, "
               "orthotropy: \"Orthotropy\" = None, center_node: Node = None, vertex_node: Node = None, "
               "axis: Tuple[float, float, float] = None)",
               "Do not use this __init__ directly, but create the object by :meth:`~.framix.Model.create_plane` "
               "or :meth:`~.framix.Model.create_circular_plane`.\n\n" TESSAM_ID_AND_NAME_DOC
               ":param thickness: thickness of the plane [m]\n"
               ":param material: material of the plane, a material of the template model\n"
               ":param plane_type: kind of plane: plate, wall or shell\n"
               ":param layer: layer to which the plane is added\n"
               ":param corner_nodes: nodes at the corners of the plane, in order around it; they number the "
               "plane's edges\n"
               ":param internal_nodes: nodes inside the plane\n"
               ":param swap_orientation: whether the orientation of the plate is swapped\n"
               ":param lcs_rotation: rotation of the plane's local coordinate system [deg]\n"
               ":param fem_model: finite-element model used in the calculation: isotropic or orthotropic\n"
               ":param orthotropy: orthotropy of the plane; only for fem_model ORTHOTROPIC\n"
               ":param center_node: circular plane only: the node at the centre of the plane\n"
               ":param vertex_node: circular plane only: a node on the circle, at half the diameter from the "
               "centre node\n"
               ":param axis: circular plane only: direction of the circle's axis",
               plane_init);
    // Hands out a new list, so appending to the result leaves the plane as it was. The nodes in it
    // are the plane's own objects, which the membership test of InternalEdge relies on.
    cls.property("corner_nodes",
                 {.get = [](const Args& a) { return new_list(get_own(a["self"], "_corner_nodes"_name)); },
                  .get_signature = "(self) -> List[Node]"});
    cls.property("internal_nodes", {.get = [](const Args& a) {
                                        return new_list(get_own(a["self"], "_internal_nodes"_name));
                                    }, .get_signature = "(self) -> List[Node]"});
    // None and False both read as False here, so the getter does not tell whether the orientation
    // was given. plane_serialize reads the stored attribute instead and keeps that difference.
    cls.property("swap_orientation", {.get = [](const Args& a) {
                                          nb::object swap = get_own(a["self"], "_swap_orientation"_name);
                                          return truthy(swap) ? swap : nb::bool_(false);
                                      }, .get_signature = "(self) -> bool"});
    // A rotation that is None or zero reads as the float 0.0, even if an integer 0 was stored;
    // another value, such as 90, comes back as stored.
    cls.property("lcs_rotation", {.get = [](const Args& a) {
                                      nb::object rotation = get_own(a["self"], "_lcs_rotation"_name);
                                      return truthy(rotation) ? rotation : nb::float_(0.0);
                                  }, .get_signature = "(self) -> float"});
    cls.method("_serialize", "(self) -> Dict[str, dict]", plane_serialize);
    instantiate_directly(cls.finish());
}

namespace {

// --- OpenSlab

void declare_open_slab(ModuleBody& body) {
    nb::handle base = body["_FramixObject"];
    ClassStatement cls(body, "OpenSlab", {base});
    cls.method("__init__", "(self, object_id: int, name: str, plane: Plane, corner_nodes: List[Node])",
               TESSAM_BUILDER_DOC("create_open_slab") TESSAM_ID_AND_NAME_DOC
               ":param plane: plane in which the opening lies\n"
               ":param corner_nodes: nodes at the corners of the opening, in order",
               [](const Args& a) {
                   // corner_nodes is a required argument, so there is no missing list to replace:
                   // the caller's own list is kept, an empty one included.
                   keep_with_id_and_name(a, {"_object_id", "_name", "_plane", "_corner_nodes"});
               });
    cls.property("plane", {.get = [](const Args& a) -> nb::object { return get_own(a["self"], "_plane"_name); },
                           .get_signature = "(self) -> Plane"});
    cls.property("corner_nodes", {.get = [](const Args& a) {
                                      return new_list(get_own(a["self"], "_corner_nodes"_name));
                                  }, .get_signature = "(self) -> List[Node]"});
    cls.method("_serialize", "(self) -> Dict[str, dict]",
               [](const Args& a) {
                   nb::handle self = a[0];
                   // Built entry by entry, without the cached keys a plane uses, so the order of
                   // the assignments is the order of the keys. There are no optional entries.
                   nb::dict entries = id_and_name(self);
                   entries["plane"_name] = id_of(get_own(self, "_plane"_name));
                   entries["corner_nodes"_name] = ids_of(get_own(self, "_corner_nodes"_name));
                   return piece("OpenSlab"_name, entries);
               });
    instantiate_directly(cls.finish());
}

// --- InternalEdge

void declare_internal_edge(ModuleBody& body) {
    nb::handle base = body["_FramixObject"];
    ClassStatement cls(body, "InternalEdge", {base});
    cls.method("__init__", "(self, object_id: int, name: str, plane: Plane, node_1: Node, node_2: Node)",
               TESSAM_BUILDER_DOC("create_internal_edge") TESSAM_ID_AND_NAME_DOC
               ":param plane: plane that contains the edge\n"
               ":param node_1: node at the start of the edge\n"
               ":param node_2: node at the end of the edge",
               [](const Args& a) {
                   // The id and name are stored before the checks and the other attributes after
                   // them, so a rejected edge has neither plane nor nodes set.
                   keep_id_and_name(a);
                   nb::handle plane = a["plane"];
                   // The very node objects of the plane count, as membership by equality finds them.
                   nb::object nodes = get_own(plane, "corner_nodes"_name);
                   // Both getters return new lists, so joining them leaves the plane's own lists
                   // alone. With corners n1, n2, n3 and internal node n4, the edge may run between
                   // any of these four.
                   nodes = nodes + get_own(plane, "internal_nodes"_name);
                   // Node 1 is tested first, so when neither node belongs to the plane the message
                   // names Node 1.
                   if (!contains(nodes, a["node_1"]))
                       raise_error(PyExc_ValueError, "Node 1 is not found as a corner or internal node of the plane");
                   if (!contains(nodes, a["node_2"]))
                       raise_error(PyExc_ValueError, "Node 2 is not found as a corner or internal node of the plane");
                   set_attributes(a, {"_plane", "_node_1", "_node_2"});
               });
    // For an edge that is not a (plane, n) tuple, edge_plane asks for this property, so its name
    // is part of how an internal edge is used as a plane edge.
    cls.property("plane", {.get = [](const Args& a) -> nb::object { return get_own(a["self"], "_plane"_name); },
                           .get_signature = "(self) -> Plane"});
    cls.property("node_1", {.get = [](const Args& a) -> nb::object { return get_own(a["self"], "_node_1"_name); },
                            .get_signature = "(self) -> Node"});
    cls.property("node_2", {.get = [](const Args& a) -> nb::object { return get_own(a["self"], "_node_2"_name); },
                            .get_signature = "(self) -> Node"});
    cls.method("_serialize", "(self) -> Dict[str, dict]",
               [](const Args& a) {
                   nb::handle self = a[0];
                   nb::dict entries = id_and_name(self);
                   entries["plane"_name] = id_of(get_own(self, "_plane"_name));
                   // The two ends keep separate keys, so the direction of the edge, from node_1 to
                   // node_2, survives in the document.
                   entries["node_1"_name] = id_of(get_own(self, "_node_1"_name));
                   entries["node_2"_name] = id_of(get_own(self, "_node_2"_name));
                   return piece("InternalEdge"_name, entries);
               });
    instantiate_directly(cls.finish());
}

}  // namespace

// A group of its own, apart from declare_plane, because the module body declares the line supports
// between Plane and these two classes.
void declare_openings(ModuleBody& body) {
    declare_open_slab(body);
    declare_internal_edge(body);
}

}  // namespace tessam::framix_object
