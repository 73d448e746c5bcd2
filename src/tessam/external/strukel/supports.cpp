// The families of node supports, line supports, load cases, loads, load
// combinations and result sections.
#include "tessam/external/strukel/strukel.hpp"

namespace tessam::strukel {

namespace {

using namespace nb::literals;

// A record of one value per direction: `{"x": a[prefix + "x"], ...}`, each
// value read through `read`.
template <class Read>
nb::dict directions(const Args& a, std::initializer_list<std::pair<const char*, const char*>> keys, Read read) {
    nb::dict record;
    // The record's keys follow the order of the list. The first text of a pair is the key written,
    // the second the name of the method's parameter, so a misspelt parameter name shows up only
    // when the method is called.
    for (const auto& [key, argument] : keys) record[interned(key)] = read(a[argument]);
    return record;
}

// Takes a new reference to the argument and leaves its type alone: an int given for a stiffness is
// recorded as an int.
nb::object as_given(nb::handle value) { return nb::borrow(value); }
// For enum arguments: the instruction gets the member's plain value, not the Python enum object.
nb::object value_of(nb::handle member) { return member.attr("value"_name); }

// The one member that has the node at an end; none or several are refused.
nb::object node_support_find_node_member(const Args& a) {
    // Walks both ends of every member and counts the hits, so that a node shared by several
    // members is told apart from one that belongs to a single member. The members come from the
    // line interface given to the constructor.
    nb::handle self = a["self"], node = a["node"];
    nb::object map = get_own(get_own(self, "_lines"_name), "_members"_name);
    // The ends are read afresh on every call: an app may give a member another
    // line, a line other ends or another class at any time.
    nb::list members = new_list(map.attr("values"_name)());
    // The counters are: hits so far, the flat number of the first hit, and the flat number of the
    // end being looked at. Every member takes up exactly two flat numbers, start then end.
    std::size_t count = 0, position = 0, index = 0;
    for (nb::handle member : members) {
        nb::object line = get_own(member, "_line"_name);
        // The ends as the line's properties give them, read in place while they are Line's own.
        nb::object start = get_through(line, "start_node"_name, line_start_node, "_node1"_name);
        nb::object finish = get_through(line, "end_node"_name, line_end_node, "_node2"_name);
        // The handles own nothing; start and finish keep the nodes alive until the inner loop is
        // done.
        for (nb::handle end : {nb::handle(start), nb::handle(finish)}) {
            // Compares identity, not equality or id. A node of another model with the same id is
            // therefore not found here.
            if (end.is(node)) {
                // Only the first hit sets the position. Later hits just raise the count, which
                // leads to the refusal below.
                if (count++ == 0) position = index;
            }
            // Must advance for ends that do not match as well, or the halving at the end would
            // pick the wrong member.
            ++index;
        }
    }
    if (count == 0) raise_error(a.global("ModelError"), "node is not part of a member (line)");
    if (count > 1)
        raise_error(a.global("ModelError"),
                    "cannot create a nodal support on a node that is part of 2 or more members");
    // Halving turns the flat number back into a list index. For the third member, index 2, the
    // start has number 4 and the end 5, and both give 2. The list was copied before the loop, so
    // the index still refers to the same order.
    return members[position / 2];
}

// Follows the order the create methods here share: look up and check, build the parameters, record
// the instruction, then keep the new object. A node that is refused raises before anything is
// recorded.
nb::object node_support_create_relative_to_member(const Args& a) {
    nb::handle self = a["self"], node = a["node"];
    // Goes through the Python attribute and not straight to the C++ function, so an override in a
    // subclass takes effect.
    nb::object member = self.attr("_find_node_member"_name)(node);
    nb::dict p;
    // The three groups use the same six direction keys: x, y and z for translation, xx, yy and zz
    // for rotation. Stiffnesses and resistances pass as given, while the non-linearities are enum
    // members and need their values taken out.
    p["Stiffnesses"_name] = directions(a,
                                       {{"x", "stiffness_x"}, {"y", "stiffness_y"}, {"z", "stiffness_z"},
                                        {"xx", "stiffness_xx"}, {"yy", "stiffness_yy"}, {"zz", "stiffness_zz"}},
                                       as_given);
    p["NonLinearity"_name] = directions(a,
                                        {{"x", "non_linearity_x"}, {"y", "non_linearity_y"}, {"z", "non_linearity_z"},
                                         {"xx", "non_linearity_xx"}, {"yy", "non_linearity_yy"},
                                         {"zz", "non_linearity_zz"}},
                                        value_of);
    p["Resistances"_name] = directions(a,
                                       {{"x", "resistance_x"}, {"y", "resistance_y"}, {"z", "resistance_z"},
                                        {"xx", "resistance_xx"}, {"yy", "resistance_yy"}, {"zz", "resistance_zz"}},
                                       as_given);
    // The node's id is taken without a separate ownership check; the search above has already
    // matched this very object to an end of one of the members.
    p["NodeId"_name] = id_of(node);
    p["BeamId"_name] = id_of(member);
    record_call(self, "AddNodalBeamRelative"_name, p);
    // The id is worked out before keep appends the object. With two supports held, next_id gives
    // 3, and the new support becomes the third item.
    return keep(self, a.global("NodeSupport")(next_id(self)));
}

void declare_node_support_interface(ModuleBody& body) {
    // The statement's constructor also declares the container methods, so only the methods
    // particular to this family follow. The four signatures go in the order contains, getitem,
    // iter, len.
    FamilyStatement cls(body, "NodeSupportInterface",
                        "Do not use this __init__ directly, but use :attr:`Model.node_supports`",
                        {"(self, o: object) -> bool", "(self, i: int) -> NodeSupport",
                         "(self) -> Iterator[NodeSupport]", "(self) -> int"});
    cls.method("__init__", "(self, lines: LineInterface)", [](const Args& a) {
        // The base constructor runs first, and only then is the family's own attribute added.
        a.super().attr("__init__"_name)();
        // Keeps the interface itself and not a copy of its members, so members created later are
        // found by _find_node_member too.
        set_own(a["self"], "_lines"_name, a["lines"]);
    });
    // Declared as a Python method because create_relative_to_member calls it by this name on self.
    cls.method("_find_node_member", "(self, node: Node) -> Member", node_support_find_node_member);
    // Everything after the node is keyword-only. The parameter names here are repeated as texts in
    // the lists passed to directions, so a rename has to be made in both places.
    cls.method("create_relative_to_member",
               "(self, node: Node, *, stiffness_x: float = 0.0, stiffness_y: float = 0.0, "
               "stiffness_z: float = 0.0, stiffness_xx: float = 0.0, stiffness_yy: float = 0.0, "
               "stiffness_zz: float = 0.0, resistance_x: float = 0.0, resistance_y: float = 0.0, "
               "resistance_z: float = 0.0, resistance_xx: float = 0.0, resistance_yy: float = 0.0, "
               "resistance_zz: float = 0.0, "
               "non_linearity_x: LineSupport.NonLinearity = LineSupport.NonLinearity.LINEAR, "
               "non_linearity_y: LineSupport.NonLinearity = LineSupport.NonLinearity.LINEAR, "
               "non_linearity_z: LineSupport.NonLinearity = LineSupport.NonLinearity.LINEAR, "
               "non_linearity_xx: LineSupport.NonLinearity = LineSupport.NonLinearity.LINEAR, "
               "non_linearity_yy: LineSupport.NonLinearity = LineSupport.NonLinearity.LINEAR, "
               "non_linearity_zz: LineSupport.NonLinearity = LineSupport.NonLinearity.LINEAR) -> NodeSupport",
               "Create a nodal support, relative to the member's local coordinate system.\n"
               "\n"
               "        :param node: node to create the support on; must be the end point of a member of type "
               "beam or rib.\n"
               "        :param stiffness_x: translational stiffness in local x-direction [kN/m].\n"
               "        :param stiffness_y: translational stiffness in local y-direction [kN/m].\n"
               "        :param stiffness_z: translational stiffness in local z-direction [kN/m].\n"
               "        :param stiffness_xx: rotational stiffness around local x-axis [kNm/rad].\n"
               "        :param stiffness_yy: rotational stiffness around local y-axis [kNm/rad].\n"
               "        :param stiffness_zz: rotational stiffness around local z-axis [kNm/rad].\n"
               "        :param resistance_x: translational resistance in local x-direction [kN/m].\n"
               "        :param resistance_y: translational resistance in local y-direction [kN/m].\n"
               "        :param resistance_z: translational resistance in local z-direction [kN/m].\n"
               "        :param resistance_xx: rotational resistance around local x-axis [kNm/m].\n"
               "        :param resistance_yy: rotational resistance around local y-axis [kNm/m].\n"
               "        :param resistance_zz: rotational resistance around local z-axis [kNm/m].\n"
               "        :param non_linearity_x: translational non-linear behavior in local x-direction.\n"
               "        :param non_linearity_y: translational non-linear behavior in local y-direction.\n"
               "        :param non_linearity_z: translational non-linear behavior in local z-direction.\n"
               "        :param non_linearity_xx: rotational non-linear behavior around local x-axis.\n"
               "        :param non_linearity_yy: rotational non-linear behavior around local y-axis.\n"
               "        :param non_linearity_zz: rotational non-linear behavior around local z-axis.\n"
               "        ",
               node_support_create_relative_to_member);
    cls.finish();
}

// Unlike the node support, this takes the member directly, so it checks the member's type and its
// place in the model itself before it records anything.
nb::object line_support_create_on_member(const Args& a) {
    nb::handle self = a["self"], member = a["member"];
    nb::object beam = a.global("Member").attr("_Type"_name).attr("BEAM"_name);
    // The type is compared by equality with Member._Type.BEAM, and the check comes first: a member
    // of another type is reported as such even if it is also foreign to the model.
    if (!get_own(member, "_type"_name).equal(beam))
        raise_error(a.global("ModelError"), "member must be of type 'beam'");
    nb::dict p;
    // Gives the id only if the member's line is the model's line of that id; otherwise the error
    // leaves the instruction list untouched.
    p["BeamId"_name] = owned_member_id(a, self, member);
    // Only the three translations are recorded here, so each group has the keys x, y and z. The
    // stiffnesses have no defaults in the signature, while resistances fall back to 0.0 and
    // non-linearities to LINEAR.
    p["StiffnessesXYZ"_name] = directions(a, {{"x", "k_x"}, {"y", "k_y"}, {"z", "k_z"}}, as_given);
    p["NonLinearityXYZ"_name] =
        directions(a, {{"x", "non_linearity_x"}, {"y", "non_linearity_y"}, {"z", "non_linearity_z"}}, value_of);
    p["ResistancesXYZ"_name] =
        directions(a, {{"x", "resistance_fx"}, {"y", "resistance_fy"}, {"z", "resistance_fz"}}, as_given);
    record_call(self, "AddBeamElasticFoundation"_name, p);
    // The support receives only its id. The stiffnesses and the other values live in the recorded
    // instruction.
    return keep(self, a.global("LineSupport")(next_id(self)));
}

void declare_line_support_interface(ModuleBody& body) {
    FamilyStatement cls(body, "LineSupportInterface",
                        "Do not use this __init__ directly, but use :attr:`Model.line_supports`",
                        {"(self, o: object) -> bool", "(self, i: int) -> LineSupport",
                         "(self) -> Iterator[LineSupport]", "(self) -> int"});
    cls.method("create_on_member",
               "(self, member: Member, k_x: float, k_y: float, k_z: float, *, "
               "non_linearity_x: LineSupport.NonLinearity = LineSupport.NonLinearity.LINEAR, "
               "non_linearity_y: LineSupport.NonLinearity = LineSupport.NonLinearity.LINEAR, "
               "non_linearity_z: LineSupport.NonLinearity = LineSupport.NonLinearity.LINEAR, "
               "resistance_fx: float = 0.0, resistance_fy: float = 0.0, resistance_fz: float = 0.0) -> LineSupport",
               "Create a line support on a member (beam), in the member's coordinate system.\n"
               "\n"
               "        :param member: member (beam) to create the line support on.\n"
               "        :param k_x: stiffness in local x-direction [kN/m/m].\n"
               "        :param k_y: stiffness in local y-direction [kN/m/m].\n"
               "        :param k_z: stiffness in local z-direction [kN/m/m].\n"
               "        :param non_linearity_x: non-linear behavior in local x-direction.\n"
               "        :param non_linearity_y: non-linear behavior in local y-direction.\n"
               "        :param non_linearity_z: non-linear behavior in local z-direction.\n"
               "        :param resistance_fx: resistance in local x-direction [kN/m].\n"
               "        :param resistance_fy: resistance in local y-direction [kN/m].\n"
               "        :param resistance_fz: resistance in local z-direction [kN/m].\n"
               "        ",
               line_support_create_on_member);
    cls.finish();
}

void declare_load_case_interface(ModuleBody& body) {
    FamilyStatement cls(body, "LoadCaseInterface",
                        "Do not use this __init__ directly, but use :attr:`Model.load_cases`",
                        {"(self, o: object) -> bool", "(self, i: int) -> LoadCase", "(self) -> Iterator[LoadCase]",
                         "(self) -> int"});
    cls.method("create", "(self, name: str = None) -> LoadCase",
               "Create a load case.\n"
               "\n"
               "        :param name: name of the load case (default: auto).\n"
               "        ",
               [](const Args& a) {
                   nb::handle self = a["self"];
                   // The id comes first because the name may be made from it, and both must be
                   // fixed before keep changes the length of the family.
                   nb::int_ id = next_id(self);
                   // Without a name the id's text is used: the third load case is called "3". If
                   // an earlier one was given that name explicitly, this raises and nothing is
                   // recorded.
                   nb::object name = effective_name(a, self, a["name"], id, "Load case with name '");
                   nb::dict p;
                   p["Name"_name] = name;
                   p["LoadCaseType"_name] =
                       a.global("LoadCase").attr("_Type"_name).attr("STANDARD"_name).attr("value"_name);
                   record_call(self, "Add"_name, p);
                   // The object gets the same id and the same settled name that went into the
                   // instruction, so a default name can be read back from it.
                   return keep(self, a.global("LoadCase")(id, name));
               });
    cls.finish();
}

// `sequence[index]`, as the load tuples are read.
nb::object item(nb::handle sequence, int index) { return sequence[nb::int_(index)]; }

// Every load method ends so: the call recorded, a new Load kept and returned.
nb::object load_made(const Args& a, nb::handle name, nb::handle parameters) {
    nb::handle self = a["self"];
    // Callers must have finished their checks and built all parameters by now, because from here
    // on the instruction list changes.
    record_call(self, name, parameters);
    // next_id counts the loads already held, so it has to run before keep appends: after four
    // loads the new one gets id 5. All load methods share this one numbering, whatever the kind of
    // load.
    return keep(self, instantiate(a.global("Load"_name), {next_id(self)}));
}

// Records one magnitude at each of three points, all acting along a single component. The
// parameters are gathered in an inner record that is then wrapped under Data.
nb::object load_create_domain_linear(const Args& a) {
    nb::handle self = a["self"], component = a["component"];
    nb::object axis = a.global("Load").attr("Axis"_name);
    bool accepted = false;
    // Accepts the component if it equals one of three named members of Load.Axis; once one
    // matches, the remaining comparisons are skipped. Any other value is refused before the load
    // case and domain are examined.
    for (const char* member : {"X", "Y", "Z"}) accepted = accepted || component.equal(axis.attr(interned(member)));
    if (!accepted) raise_error(a.global("ModelError"), "'component' must be one of (X, Y, Z)");
    nb::dict d;
    // The family is named by its attribute on the model, and the last text fills the error
    // message. An object from another model would otherwise be recorded under an id that means
    // something else here.
    d["LoadCaseId"_name] = owned_id(a, self, a["load_case"], "_load_cases"_name, "load case");
    d["DomainId"_name] = owned_id(a, self, a["domain"], "_domains"_name, "domain");
    d["DistributionType"_name] = a["distribution_type"].attr("value"_name);
    d["LoadDistributionType"_name] =
        a.global("Load").attr("_LoadDistributionType"_name).attr("LINEAR"_name).attr("value"_name);
    d["Component"_name] = component.attr("value"_name);
    static constexpr const char* load_keys[] = {"P1", "P2", "P3"};
    // The load's items are magnitudes at the points, not x, y and z components: (1.0, 2.0, 3.0)
    // puts 1.0 at point_1, 2.0 at point_2 and 3.0 at point_3.
    for (int i = 0; i < 3; ++i) d[interned(load_keys[i])] = item(a["load"], i);
    // The rows are points and the columns coordinates, in the same order as the names in the
    // points array below. A point_2 of (4.0, 0.0, 3.0) is written as x2 = 4.0, y2 = 0.0 and z2 =
    // 3.0.
    static constexpr const char* point_keys[3][3] = {{"x1", "y1", "z1"}, {"x2", "y2", "z2"}, {"x3", "y3", "z3"}};
    static constexpr const char* points[] = {"point_1", "point_2", "point_3"};
    for (int p = 0; p < 3; ++p)
        for (int i = 0; i < 3; ++i) d[interned(point_keys[p][i])] = item(a[points[p]], i);
    // The flag is inverted on the way out: load_on_hole=True writes 0, and the default False
    // writes 1. It is written as an int, not as a Python bool.
    d["WindowLoad"_name] = nb::int_(truthy(a["load_on_hole"]) ? 0 : 1);
    nb::dict p;
    p["Data"_name] = d;
    return load_made(a, "AddDomainLinear"_name, p);
}

nb::object load_create_domain_constant(const Args& a) {
    nb::handle self = a["self"];
    nb::dict d;
    d["LoadCaseId"_name] = owned_id(a, self, a["load_case"], "_load_cases"_name, "load case");
    d["DomainId"_name] = owned_id(a, self, a["domain"], "_domains"_name, "domain");
    // Here the three items are the components of one uniform load, unlike in the linear case:
    // (0.0, 0.0, -5.0) gives qx = 0.0, qy = 0.0 and qz = -5.0.
    d["qx"_name] = item(a["load"], 0);
    d["qy"_name] = item(a["load"], 1);
    d["qz"_name] = item(a["load"], 2);
    // The default comes from Load.SurfaceDistributionType, a different enum from the one the
    // linear load uses, though the key is the same.
    d["DistributionType"_name] = a["distribution_type"].attr("value"_name);
    d["SystemGLR"_name] = a["system"].attr("value"_name);
    nb::dict p;
    p["Data"_name] = d;
    // The wrapping under Data matches the linear load. The two self-weight methods pass their
    // parameters without it.
    return load_made(a, "AddDomainConstant"_name, p);
}

void declare_load_interface(ModuleBody& body) {
    FamilyStatement cls(body, "LoadInterface", "Do not use this __init__ directly, but use :attr:`Model.loads`",
                        {"(self, o: object) -> bool", "(self, i: int) -> Load", "(self) -> Iterator[Load]",
                         "(self) -> int"});
    // The star makes component and the points keyword-only, yet they have no defaults, so a caller
    // must name each of them.
    cls.method("create_domain_linear",
               "(self, load_case: LoadCase, domain: Domain, load: Tuple[float, float, float], *, "
               "component: Load.Axis, point_1: Tuple[float, float, float], point_2: Tuple[float, float, float], "
               "point_3: Tuple[float, float, float], "
               "distribution_type: Load.DistributionType = Load.DistributionType.GLOBAL, "
               "load_on_hole: bool = False) -> Load",
               "Create a linear distributed load on a domain.\n"
               "\n"
               "        :param load_case: load case to add the load to.\n"
               "        :param domain: domain to create the load on.\n"
               "        :param load: magnitude of the load at point_1, point_2 and point_3 [kN].\n"
               "        :param component: direction of the load (X, Y or Z).\n"
               "        :param point_1: (x, y, z) position of reference point 1 [m].\n"
               "        :param point_2: (x, y, z) position of reference point 2 [m].\n"
               "        :param point_3: (x, y, z) position of reference point 3 [m].\n"
               "        :param distribution_type: distribution type.\n"
               "        :param load_on_hole: apply the load on holes; False leaves out the holes of the domain.\n"
               "        ",
               load_create_domain_linear);
    cls.method("create_domain_constant",
               "(self, load_case: LoadCase, domain: Domain, load: Tuple[float, float, float], *, "
               "distribution_type: Load.SurfaceDistributionType = Load.SurfaceDistributionType.SURFACE, "
               "system: Load.System = Load.System.GLOBAL) -> Load",
               "Create a constant distributed load on a domain.\n"
               "\n"
               "        :param load_case: load case to add the load to.\n"
               "        :param domain: domain to create the load on.\n"
               "        :param load: magnitude of the load (x, y, z) [kN].\n"
               "        :param distribution_type: distribution type.\n"
               "        :param system: coordinate system.\n"
               "        ",
               load_create_domain_constant);
    cls.method("create_domain_self_weight", "(self, load_case: LoadCase, domain: Domain) -> Load",
               "Create a self-weight load on a domain.\n"
               "\n"
               "        :param load_case: load case to add the load to.\n"
               "        :param domain: domain to create the load on.\n"
               "        ",
               [](const Args& a) {
                   nb::handle self = a["self"];
                   nb::dict p;
                   // Both ids sit directly in the parameters. The domain is checked first, so it
                   // is the one reported when both objects are foreign.
                   p["DomainId"_name] = owned_id(a, self, a["domain"], "_domains"_name, "domain");
                   p["LoadCaseId"_name] = owned_id(a, self, a["load_case"], "_load_cases"_name, "load case");
                   return load_made(a, "AddDomainSelfWeight"_name, p);
               });
    cls.method("create_beam_self_weight", "(self, load_case: LoadCase, member: Member) -> Load",
               "Create a self-weight load on a member (beam).\n"
               "\n"
               "        :param load_case: load case to add the load to.\n"
               "        :param member: member to create the load on.\n"
               "        ",
               [](const Args& a) {
                   nb::handle self = a["self"];
                   nb::dict p;
                   // The key says line, but the id comes from the same member check that supplies
                   // BeamId for line supports.
                   p["LineId"_name] = owned_member_id(a, self, a["member"]);
                   p["LoadCaseId"_name] = owned_id(a, self, a["load_case"], "_load_cases"_name, "load case");
                   return load_made(a, "AddBeamSelfWeight"_name, p);
               });
    cls.finish();
}

// Splits the mapping of load cases to factors into two parallel lists, with every load case
// checked against the model. No instruction is recorded until the last one has passed.
nb::object load_combination_create(const Args& a) {
    nb::handle self = a["self"], factors = a["load_case_factors"];
    nb::int_ id = next_id(self);
    nb::object name = effective_name(a, self, a["name"], id, "Load combination with name '");
    nb::dict p;
    p["Name"_name] = name;
    p["CombinationType"_name] = a["combination_type"].attr("value"_name);
    // Values and keys of a dict come in the same order, so item i of Factors belongs to item i of
    // LoadCaseIds. Load cases 1 and 3 with factors 1.2 and 1.5 give [1.2, 1.5] and [1, 3]. An
    // empty dict gives two empty lists.
    p["Factors"_name] = new_list(factors.attr("values"_name)());
    nb::list ids;
    // Iterates the keys in their own order; sorting or skipping any here would break the pairing
    // with the factors.
    for (nb::handle load_case : nb::iter(factors.attr("keys"_name)()))
        ids.append(owned_id(a, self, load_case, "_load_cases"_name, "load case"));
    p["LoadCaseIds"_name] = ids;
    record_call(self, "Add"_name, p);
    return keep(self, a.global("LoadCombination")(id, name));
}

void declare_load_combination_interface(ModuleBody& body) {
    FamilyStatement cls(body, "LoadCombinationInterface",
                        "Do not use this __init__ directly, but use :attr:`Model.load_combinations`",
                        {"(self, o: object) -> bool", "(self, i: int) -> LoadCombination",
                         "(self) -> Iterator[LoadCombination]", "(self) -> int"});
    cls.method("create",
               "(self, combination_type: LoadCombination.Type, load_case_factors: Dict[LoadCase, float], *, "
               "name: str = None) -> LoadCombination",
               "Create a load combination from given load cases and factors.\n"
               "\n"
               "        :param combination_type: load combination type.\n"
               "        :param load_case_factors: the load cases of the combination, each with its factor.\n"
               "        :param name: name of the load combination (default: auto).\n"
               "        ",
               load_combination_create);
    cls.finish();
}

// The result block of a section: fixed, whatever the model holds.
constexpr std::pair<const char*, int> result_block[] = {
    {"AnalysisType", 0}, {"CombinationType", 0}, {"EnvelopeUID", 0}, {"LoadCaseId", 1},
    {"LoadCombinationId", 1}, {"LoadLevel", 1}, {"MinMaxType", 2}, {"ResultType", 1},
};

// Builds a nested record in which only the name and the three positions vary from call to call;
// the other entries are constants.
nb::object section_create(const Args& a) {
    nb::handle self = a["self"];
    nb::int_ id = next_id(self);
    nb::object name = effective_name(a, self, a["name"], id, "Section with name '");
    // The positions are converted before the record is put together, so a short tuple or an item
    // that is not a number raises before anything is recorded. The normal vector goes through the
    // same conversion and is not scaled to unit length here.
    nb::dict start = point_record(a["start_point"]);
    nb::dict normal = point_record(a["normal_vector"]);
    nb::dict end = point_record(a["end_point"]);
    nb::dict block;
    // A new dict is filled on each call, so no two recorded sections share one that could be
    // changed through the other.
    for (const auto& [key, value] : result_block) block[interned(key)] = nb::int_(value);
    nb::dict s;
    s["SectionType"_name] = a.global("Section").attr("_Type"_name).attr("SEGMENT"_name).attr("value"_name);
    s["Name"_name] = name;
    s["Visible"_name] = nb::int_(0);
    s["P"_name] = start;
    s["N"_name] = normal;
    s["SegmentEndP"_name] = end;
    s["InAllResultBlocks"_name] = nb::int_(1);
    s["ResultBlock"_name] = block;
    s["ForAllResultComponents"_name] = nb::int_(1);
    // These entries are the same for every section, so they are set in one loop; the dict keeps
    // them in the order listed.
    for (const char* key : {"ResultComponent", "DisplayMode", "L", "R", "DiagOnBothSide", "DiagInPlane"})
        s[interned(key)] = nb::int_(0);
    nb::dict p;
    p["Section"_name] = s;
    record_call(self, "Add"_name, p);
    // Unlike the other objects made here, a section also receives the interface that created it,
    // between its id and its name.
    return keep(self, a.global("Section")(id, self, name));
}

void declare_section_interface(ModuleBody& body) {
    FamilyStatement cls(body, "SectionInterface", "Do not use this __init__ directly, but use :attr:`Model.sections`",
                        {"(self, o: object) -> bool", "(self, i: int) -> Section", "(self) -> Iterator[Section]",
                         "(self) -> int"});
    cls.method("create",
               "(self, start_point: Tuple[float, float, float], end_point: Tuple[float, float, float], "
               "normal_vector: Tuple[float, float, float], *, name: str = None) -> Section",
               "Create a section (segment) from coordinates, to obtain results from.\n"
               "\n"
               "        :param start_point: (x, y, z) position of the start point [m].\n"
               "        :param end_point: (x, y, z) position of the end point [m].\n"
               "        :param normal_vector: (x, y, z) components of the section plane's normal vector [m].\n"
               "        :param name: name of the section (default: auto).\n"
               "        ",
               section_create);
    cls.finish();
}

}  // namespace

// Runs the class statements one after another, each complete before the next begins. The method
// bodies look up Member, Load, Section and the like only when called, so those lookups do not
// depend on the order here.
void declare_supports(ModuleBody& body) {
    declare_node_support_interface(body);
    declare_line_support_interface(body);
    declare_load_case_interface(body);
    declare_load_interface(body);
    declare_load_combination_interface(body);
    declare_section_interface(body);
}

}  // namespace tessam::strukel
