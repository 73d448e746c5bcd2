// Nodes, beams, cross links, arbitrary profiles with their spans, and rigid arms.
#include "tessam/external/framix/object/object.hpp"

namespace tessam::framix_object {

namespace {

// --- Node

void declare_node(ModuleBody& body) {
    // A handle owns no reference, so this relies on the class staying in body while the function
    // runs. The base must already be declared there, which declare_materials does.
    nb::handle base = body["_FramixObject"];
    ClassStatement cls(body, "Node", {base});
    // The macros and the literals stand side by side without commas, so they join into one
    // docstring argument. A comma slipped in between would split it and shift the arguments that
    // follow.
    cls.method("__init__", "(self, object_id: int, name: str, x: float, y: float, z: float)",
               TESSAM_MEMBER_BUILDER_DOC("create_node") TESSAM_ID_AND_NAME_DOC
                ":param x: X coordinate [m]\n"
                ":param y: Y coordinate [m]\n"
                ":param z: Z coordinate [m]",
               [](const Args& a) {
                   keep_with_id_and_name(a, {"_object_id", "_name", "x", "y", "z"});
               });
    // The coordinates need no conversion, and attribute and key share a name, so the three names
    // are all that plain_piece needs besides the node and the type name. A value that must be
    // written as an id or an enum value would need a written-out body, as in Beam.
    cls.method("_serialize", "(self) -> Dict[str, dict]",
               [](const Args& a) { return plain_piece(a[0], "Node"_name, {"x"_name, "y"_name, "z"_name}); });
    instantiate_directly(cls.finish());
}

// --- Beam

void declare_beam(ModuleBody& body) {
    nb::handle base = body["_FramixObject"];
    ClassStatement cls(body, "Beam", {base});
    cls.method("__init__",
               "(self, object_id: int, name: str, begin_node: Node, end_node: Node, cross_section: CrossSection, "
               "ez: float = None, lcs_rotation: float = None, layer: Layer = None)",
               TESSAM_MEMBER_BUILDER_DOC("create_beam") TESSAM_ID_AND_NAME_DOC
                ":param begin_node: node at the start of the beam\n"
                ":param end_node: node at the end of the beam\n"
                ":param cross_section: a cross-section created before\n"
                ":param ez: eccentricity in the Z direction with respect to the beam's centre line [m]\n"
                ":param lcs_rotation: rotation of the beam's local coordinate system [deg]\n"
                ":param layer: layer to which the beam is added",
               [](const Args& a) {
                   // Underscored names lie behind the getters below, which come without setters.
                   // The exceptions are _layer, which has no property, and lcs_rotation, which is
                   // a public attribute and can be changed directly on the beam.
                   keep_with_id_and_name(a, {"_object_id", "_name", "_begin_node", "_end_node", "_cross_section", "_ez",
                                      "lcs_rotation", "_layer"});
               });
    cls.property("begin_node",
                 {.get = [](const Args& a) -> nb::object { return get_own(a["self"], "_begin_node"_name); },
                  .get_signature = "(self) -> Node"});
    cls.property("end_node", {.get = [](const Args& a) -> nb::object { return get_own(a["self"], "_end_node"_name); },
                              .get_signature = "(self) -> Node"});
    cls.property("cross_section",
                 {.get = [](const Args& a) -> nb::object { return get_own(a["self"], "_cross_section"_name); },
                  .get_signature = "(self) -> CrossSection"});
    // No eccentricity and a zero one read alike.
    cls.property("ez", {.get = [](const Args& a) {
                            // The fallback covers both None and zero: an ez of None or 0 reads as
                            // 0.0, while -0.05 is returned unchanged. Callers can calculate with
                            // the result without testing for None, but they cannot tell from it
                            // whether an eccentricity was given.
                            nb::object ez = get_own(a["self"], "_ez"_name);
                            return truthy(ez) ? ez : nb::float_(0.0);
                        }, .get_signature = "(self) -> float"});
    cls.method("_serialize", "(self) -> Dict[str, dict]",
               [](const Args& a) {
                   nb::handle self = a[0];
                   // The three keys named here are the required references, and each is assigned
                   // right below. The optional entries ez, lcs_rotation and layer are left out of
                   // the list, since whether they belong in the piece depends on their values.
                   nb::dict entries = fixed_entries(self, "Beam"_name,
                                                    {"begin_node"_name, "end_node"_name, "cross_section"_name});
                   // Nodes and the cross-section are model objects of their own, so the beam
                   // refers to them by id. The ids are read at this moment and not when the beam
                   // was created.
                   entries["begin_node"_name] = id_of(get_own(self, "_begin_node"_name));
                   entries["end_node"_name] = id_of(get_own(self, "_end_node"_name));
                   entries["cross_section"_name] = id_of(get_own(self, "_cross_section"_name));
                   // This reads _ez and not the ez property. The property turns a missing
                   // eccentricity into 0.0, and the piece could then no longer distinguish a beam
                   // without one from a beam with an explicit zero.
                   put_present(entries, "ez"_name, get_own(self, "_ez"_name));
                   put_present(entries, "lcs_rotation"_name, get_own(self, "lcs_rotation"_name));
                   put_present_id(entries, "layer"_name, get_own(self, "_layer"_name));
                   return piece("Beam"_name, entries);
               });
    instantiate_directly(cls.finish());
}

// --- CrossLink

void declare_cross_link(ModuleBody& body) {
    nb::handle base = body["_FramixObject"];
    ClassStatement cls(body, "CrossLink", {base});
    cls.method("__init__", "(self, object_id: int, name: str, beam_1: Beam, beam_2: Beam)",
               TESSAM_MEMBER_BUILDER_DOC("create_cross_link") TESSAM_ID_AND_NAME_DOC
                ":param beam_1: first beam\n"
                ":param beam_2: second beam",
               [](const Args& a) {
                   // Both beams are kept under public names without properties, so assigning to
                   // beam_1 or beam_2 later changes what _serialize writes.
                   keep_with_id_and_name(a, {"_object_id", "_name", "beam_1", "beam_2"});
               });
    cls.method("_serialize", "(self) -> Dict[str, dict]",
               [](const Args& a) {
                   nb::handle self = a[0];
                   nb::dict entries = id_and_name(self);
                   // Only the ids of the beams enter the piece. The link does not carry the beams
                   // themselves, so they have to reach the model as pieces of their own.
                   entries["beam_1"_name] = id_of(get_own(self, "beam_1"_name));
                   entries["beam_2"_name] = id_of(get_own(self, "beam_2"_name));
                   return piece("CrossLink"_name, entries);
               });
    instantiate_directly(cls.finish());
}

// --- ArbitraryProfileSpan

void declare_arbitrary_profile_span(ModuleBody& body) {
    // No base class is given: a span has neither id nor name and exists only as part of a profile.
    // This is why its constructor, its docstring and its _serialize do without the id and name
    // helpers used by the other classes.
    ClassStatement cls(body, "ArbitraryProfileSpan");
    enumerations(cls, {
        {"TypeOfCss", "PRISMATIC PARAM_HAUNCH TWO_CSS",
         "- **PRISMATIC** - The cross-section of the span is constant.\n"
         "- **PARAM_HAUNCH** - A standard haunch is inserted into the span.\n"
         "- **TWO_CSS** - Two cross-sections corresponding to the two end-points of the span are defined.\n"
         "  The cross-section varies over the span from one section to the other."},
        {"Alignment",
         "DEFAULT CENTER_LINE TOP_SURFACE BOTTOM_SURFACE LEFT_SURFACE RIGHT_SURFACE TOP_LEFT TOP_RIGHT "
         "BOTTOM_LEFT BOTTOM_RIGHT",
         "Haunch alignment of the span, as in the structural program's help on haunches:\n\n"
         "- **DEFAULT** - see \"Default\"\n"
         "- **CENTER_LINE** - see \"Centre line\"\n"
         "- **TOP_SURFACE** - see \"Top surface\"\n"
         "- **BOTTOM_SURFACE** - see \"Bottom surface\"\n"
         "- **LEFT_SURFACE** - see \"Left surface\"\n"
         "- **RIGHT_SURFACE** - see \"Right surface\"\n"
         "- **TOP_LEFT**\n"
         "- **TOP_RIGHT**\n"
         "- **BOTTOM_LEFT**\n"
         "- **BOTTOM_RIGHT**"},
    });
    cls.method("__init__",
               "(self, length: float, type_of_css: TypeOfCss, cross_section_start: CrossSection, "
               "cross_section_end: CrossSection, alignment: Alignment)",
               TESSAM_MEMBER_BUILDER_DOC("create_arbitrary_profile_span")
               ":param length: length of the span\n"
               ":param type_of_css: how the cross-section varies over the span\n"
               ":param cross_section_start: cross-section, created before, at the start point of the span\n"
               ":param cross_section_end: cross-section, created before, at the end point of the span\n"
               ":param alignment: haunch alignment of the span",
               [](const Args& a) {
                   // Plain set_attributes is enough here, because there is no id or name to keep.
                   // The two cross-sections take an underscore since properties of the same name
                   // expose them; the other three are public and can be changed on the span.
                   set_attributes(a,
                                  {"length", "type_of_css", "_cross_section_start", "_cross_section_end", "alignment"});
               });
    cls.property("cross_section_start", {.get = [](const Args& a) -> nb::object {
                                             return get_own(a["self"], "_cross_section_start"_name);
                                         },
                                         .get_signature = "(self) -> CrossSection"});
    cls.property("cross_section_end", {.get = [](const Args& a) -> nb::object {
                                           return get_own(a["self"], "_cross_section_end"_name);
                                       }, .get_signature = "(self) -> CrossSection"});
    cls.method("_serialize", "(self) -> Dict[str, dict]",
               [](const Args& a) {
                   nb::handle self = a[0];
                   // The entries start empty instead of from id_and_name, which would look for an
                   // id and a name that a span does not have.
                   nb::dict entries;
                   entries["length"_name] = get_own(self, "length"_name);
                   entries["type_of_css"_name] = value_of(get_own(self, "type_of_css"_name));
                   // Both end sections are written whatever type_of_css says; nothing here
                   // branches on it. A PRISMATIC span therefore also needs its end section,
                   // normally the same one as at the start, so that an id can be taken from it.
                   entries["cross_section_start"_name] = id_of(get_own(self, "_cross_section_start"_name));
                   entries["cross_section_end"_name] = id_of(get_own(self, "_cross_section_end"_name));
                   entries["alignment"_name] = value_of(get_own(self, "alignment"_name));
                   return piece("ArbitraryProfileSpan"_name, entries);
               });
    instantiate_directly(cls.finish());
}

// --- ArbitraryProfile

void declare_arbitrary_profile(ModuleBody& body) {
    nb::handle base = body["_FramixObject"];
    ClassStatement cls(body, "ArbitraryProfile", {base});
    enumerations(cls, {
        {"CDef", "ABSOLUTE RELATIVE",
         "- **ABSOLUTE** - absolute\n"
         "- **RELATIVE** - relative"},
    });
    cls.method("__init__",
               "(self, object_id: int, name: str, beam: Beam, c_def: CDef, cross_section: CrossSection, "
               "spans: List[ArbitraryProfileSpan])",
               TESSAM_MEMBER_BUILDER_DOC("create_arbitrary_profile") TESSAM_ID_AND_NAME_DOC
                ":param beam: the beam that gets the arbitrary profile\n"
                ":param c_def: coordinate definition of the profile: absolute or relative\n"
                ":param cross_section: a cross-section created before\n"
                ":param spans: the spans of the profile, in order",
               [](const Args& a) {
                   // The profile keeps references to the beam, the cross-section and the spans,
                   // and turns them into ids or a list only in _serialize. Of the values added
                   // here, c_def alone is public and can be reassigned directly.
                   keep_with_id_and_name(a, {"_object_id", "_name", "_beam", "c_def", "_cross_section", "_spans"});
               });
    cls.property("beam", {.get = [](const Args& a) -> nb::object { return get_own(a["self"], "_beam"_name); },
                          .get_signature = "(self) -> Beam"});
    cls.property("cross_section",
                 {.get = [](const Args& a) -> nb::object { return get_own(a["self"], "_cross_section"_name); },
                  .get_signature = "(self) -> CrossSection"});
    // Each read returns a new list, so adding, removing or reordering spans in it does not alter
    // the profile. The span objects in it are the stored ones, though: setting length on one of
    // them does change what is serialized.
    cls.property("spans", {.get = [](const Args& a) { return new_list(get_own(a["self"], "_spans"_name)); },
                           .get_signature = "(self) -> List[ArbitraryProfileSpan]"});
    // The spans themselves, which the document writer replaces by their pieces.
    // A list of the piece's own, so changing the piece leaves the profile be.
    cls.method("_serialize", "(self) -> Dict[str, dict]",
               [](const Args& a) {
                   nb::handle self = a[0];
                   nb::dict entries = id_and_name(self);
                   // The beam can be named by its id because it is an object of the model. A span
                   // has no id to refer to, so the next entry has to carry the spans whole.
                   entries["beam"_name] = id_of(get_own(self, "_beam"_name));
                   entries["spans"_name] = new_list(get_own(self, "_spans"_name));
                   entries["c_def"_name] = value_of(get_own(self, "c_def"_name));
                   entries["cross_section"_name] = id_of(get_own(self, "_cross_section"_name));
                   return piece("ArbitraryProfile"_name, entries);
               });
    instantiate_directly(cls.finish());
}

}  // namespace

// The order keeps a class ahead of those that name it in a signature: Node before Beam, Beam
// before CrossLink, and both Beam and ArbitraryProfileSpan before ArbitraryProfile. Four of the
// five also need _FramixObject in body, so declare_materials has to run earlier.
void declare_members(ModuleBody& body) {
    declare_node(body);
    declare_beam(body);
    declare_cross_link(body);
    declare_arbitrary_profile_span(body);
    declare_arbitrary_profile(body);
}

// RigidArm is declared by a call of its own and is not included in declare_members. It too needs
// the base class to be in body already.
void declare_rigid_arm(ModuleBody& body) {
    ClassStatement cls(body, "RigidArm", {body["_FramixObject"]});
    cls.method("__init__",
               "(self, object_id: int, name: str, master_node: Node, slave_node: Node, hinge_on_master: bool, "
               "hinge_on_slave: bool)",
               TESSAM_BUILDER_DOC("create_rigid_arm") TESSAM_ID_AND_NAME_DOC
                ":param master_node: master node of the arm\n"
                ":param slave_node: slave node of the arm\n"
                ":param hinge_on_master: True to insert a hinge on the master node\n"
                ":param hinge_on_slave: True to insert a hinge on the slave node",
               [](const Args& a) {
                   nb::handle name = a["name"];
                   // A name of None is replaced by the letter N followed by the id, so an arm with
                   // id 7 is called N7. The parameter has no default, so the caller has to pass
                   // None explicitly to get this. An empty string is not None and is kept as
                   // given. Both branches are made nb::object so that kept owns its value, whether
                   // newly built or borrowed from the arguments.
                   nb::object kept = name.is_none() ? nb::object(message("N{}", a["object_id"])) : nb::borrow(name);
                   // The id and name are passed explicitly, because the name to store may differ
                   // from the argument. The form that takes only the arguments would have no
                   // access to the substitute built above.
                   keep_id_and_name(a, a["object_id"], kept);
                   set_attributes(a, {"_master_node", "_slave_node", "hinge_on_master", "hinge_on_slave"});
               });
    cls.property("master_node",
                 {.get = [](const Args& a) -> nb::object { return get_own(a["self"], "_master_node"_name); },
                  .get_signature = "(self) -> Node"});
    cls.property("slave_node",
                 {.get = [](const Args& a) -> nb::object { return get_own(a["self"], "_slave_node"_name); },
                  .get_signature = "(self) -> Node"});
    cls.method("_serialize", "(self) -> Dict[str, dict]",
               [](const Args& a) {
                   nb::handle self = a[0];
                   nb::dict entries = id_and_name(self);
                   entries["master_node"_name] = id_of(get_own(self, "_master_node"_name));
                   entries["slave_node"_name] = id_of(get_own(self, "_slave_node"_name));
                   // The hinge flags are required arguments and are assigned directly, so both
                   // keys are in the piece even when the flag is False. Readers can tell a missing
                   // hinge from one that was never specified.
                   entries["hinge_on_master"_name] = get_own(self, "hinge_on_master"_name);
                   entries["hinge_on_slave"_name] = get_own(self, "hinge_on_slave"_name);
                   return piece("RigidArm"_name, entries);
               });
    instantiate_directly(cls.finish());
}

}  // namespace tessam::framix_object
