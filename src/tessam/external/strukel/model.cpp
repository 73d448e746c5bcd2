// The results request (ResultInterface), the calculation settings
// (_CalculationInterface) and the model that owns every interface (Model).
#include "tessam/external/strukel/strukel.hpp"

namespace tessam::strukel {

namespace {

using namespace nb::literals;

// One object request: where its defaults come from, where its records go and
// what they are called.
struct Request {
    // The parameter that holds the objects has a different name in each of the three methods, so
    // the shared body looks it up through this field. It must equal the name in the method's
    // signature.
    const char* argument;
    const char* source;     // the interface whose objects are taken when the argument is None
    const char* target;     // the instruction list the records go to
    const char* by_case;    // the function name for all load cases
    const char* by_combination;  // ... and for all load combinations
    // The record key under which the object's id is written; it is the one parameter a record has.
    const char* key;
    const char* family;     // the model's family that must hold each object (none: members)
    const char* what;
};

// Displacements go to an instruction list of their own, while support forces and line forces share
// the other. ResultInterface._serialize puts the two lists under "Displacements" and "Forces".
constexpr Request displacements{"nodes", "_nodes", "_displacement_instructions", "NodalDisplacementByLoadCaseId",
                                "NodalDisplacementByLoadCombinationId", "NodeId", "_nodes", "node"};
constexpr Request support_forces{"node_supports", "_node_supports", "_force_instructions",
                                 "NodalSupportForceByLoadCaseId", "NodalSupportForceByLoadCombinationId",
                                 "NodalSupportId", "_node_supports", "node support"};
// The null family marks the special case. The default objects come from the line family's _members
// registry, and ids go through owned_member_id, because a member is not an element of a family's
// object list.
constexpr Request line_forces{"members", "_lines", "_force_instructions", "LineForcesByLoadCaseId",
                              "LineForcesByLoadCombinationId", "LineId", nullptr, "member"};

// One body serves three methods: the Request attached to the method says where to read and where
// to write. It settles the objects, picks the function name and adds one record for each object.
nb::object result_request(const Args& a) {
    const Request& request = a.constant<Request>();
    nb::handle self = a["self"];
    nb::object objects = nb::borrow(a[request.argument]);
    // None asks for what exists at the moment of the call, copied into a list; objects created
    // later are not added to the request. An empty list is not None and therefore requests
    // nothing.
    if (objects.is_none()) {
        nb::object source = get_own(self, interned(request.source));
        // Members are the values of the line family's registry; the others its objects.
        objects = new_list(request.family ? source : get_own(source, "_members"_name).attr("values"_name)());
    }
    // The choice between load cases and combinations lies in the function name alone. The record
    // has no case id, so one record covers the object for all cases or for all combinations.
    nb::object name = interned(truthy(a["by_load_case"]) ? request.by_case : request.by_combination);
    nb::object target = get_own(self, interned(request.target));
    nb::object key = interned(request.key);
    // Without a family this stays a null object. That is harmless because the loop then takes the
    // owned_member_id branch and does not touch it.
    nb::object family = request.family ? interned(request.family) : nb::object();
    for (nb::handle object : nb::iter(objects)) {
        nb::dict p;
        p[key] = request.family ? owned_id(a, self, object, family, request.what) : owned_member_id(a, self, object);
        add_function(target, name, p);
    }
    return nb::none();
}

// The methods attach the address of this pointer, so the body must read it back with the matching
// type, constant<const char*>(). Having static storage, it outlives the class declaration.
constexpr const char* surface_forces = "GetSegmentChainSurfaceForcesByLoadCombinationId";
constexpr const char* surface_stresses = "GetSegmentChainSurfaceStressesByLoadCombinationId";

// Adds one record per pair of combination and section. The records go to the section family's own
// instruction list, not to the two lists that ResultInterface makes.
nb::object result_section_request(const Args& a) {
    nb::handle self = a["self"];
    nb::object sections_interface = get_own(self, "_sections"_name);
    nb::object sections = nb::borrow(a["sections"]);
    // Here None has to be passed explicitly, as the signature gives sections no default. The copy
    // is taken once, so the inner loop walks the same sections for each combination.
    if (sections.is_none()) sections = new_list(sections_interface);
    nb::object name = interned(a.constant<const char*>());
    nb::object target = get_own(sections_interface, "_instructions"_name);
    // Combinations form the outer loop: 2 combinations and 3 sections give 6 records, the first
    // three of them for the first combination. An empty list on either side gives none.
    for (nb::handle combination : nb::iter(a["cases"])) {
        for (nb::handle section : nb::iter(sections)) {
            nb::dict p;
            p["Index"_name] = owned_id(a, self, section, "_sections"_name, "section");
            p["ChainIndex"_name] = a["chain_index"];
            p["LoadCombinationId"_name] = owned_id(a, self, combination, "_load_combinations"_name, "load combination");
            p["LoadLevelOrModeShapeOrTimeStep"_name] = nb::int_(1);
            p["AnalysisType"_name] = nb::int_(0);
            target.attr("add_function"_name)(name, p);
        }
    }
    return nb::none();
}

void declare_result_interface(ModuleBody& body) {
    // Declared without _Interface as its base, so it has no object list and no container methods.
    // It reads other families and records requests about their objects.
    ClassStatement cls(body, "ResultInterface");
    cls.method("__init__",
               "(self, nodes: NodeInterface, node_supports: NodeSupportInterface, lines: LineInterface, "
               "sections: SectionInterface) -> None",
               [](const Args& a) {
                   nb::handle self = a["self"];
                   // The four names must agree with the source fields of the requests, with
                   // "_sections" in result_section_request and with the reads in _serialize,
                   // because they are looked up again by these strings.
                   set_attributes(a, {"_nodes", "_node_supports", "_lines", "_sections"});
                   set_own(self, "_force_instructions"_name, a.global("_InstructionList")());
                   set_own(self, "_displacement_instructions"_name, a.global("_InstructionList")());
               });
    // Body joins the shared function to the address of its Request. The three requests are
    // namespace-scope constants, so the address stays valid for the lifetime of the class.
    cls.method("nodal_displacements", "(self, nodes: List[Node] = None, *, by_load_case: bool = True) -> None",
               "Request nodal displacements for all load cases or combinations.\n"
               "\n"
               "        :param nodes: nodes to request the results for (default: all nodes).\n"
               "        :param by_load_case: True for the results on all load cases, False on all load "
               "combinations.\n"
               "        ",
               Body(result_request, &displacements));
    cls.method("nodal_support_forces",
               "(self, node_supports: List[NodeSupport] = None, *, by_load_case: bool = True) -> None",
               "Request nodal support forces for all load cases or combinations.\n"
               "\n"
               "        :param node_supports: node supports to request the results for (default: all node "
               "supports).\n"
               "        :param by_load_case: True for the results on all load cases, False on all load "
               "combinations.\n"
               "        ",
               Body(result_request, &support_forces));
    cls.method("line_forces", "(self, members: List[Member] = None, *, by_load_case: bool = True) -> None",
               "Request line forces for all load cases or combinations.\n"
               "\n"
               "        :param members: members to request the results for (default: all members).\n"
               "        :param by_load_case: True for the results on all load cases, False on all load "
               "combinations.\n"
               "        ",
               Body(result_request, &line_forces));
    cls.method("section_surface_forces",
               "(self, sections: List[Section], cases: List[LoadCombination], chain_index: int = 1) -> None",
               "Request section chain's surface forces for given load combinations.\n"
               "\n"
               "        :param sections: sections to request the results for (None: all sections).\n"
               "        :param cases: load combinations to request the results for.\n"
               "        :param chain_index: index of the segment chain (default: 1).\n"
               "        ",
               Body(result_section_request, &surface_forces));
    cls.method("section_surface_stresses",
               "(self, sections: List[Section], cases: List[LoadCombination], chain_index: int = 1) -> None",
               "Request section chain's surface stresses for given load combinations.\n"
               "\n"
               "        :param sections: sections to request the results for (None: all sections).\n"
               "        :param cases: load combinations to request the results for.\n"
               "        :param chain_index: index of the segment chain (default: 1).\n"
               "        ",
               Body(result_section_request, &surface_stresses));
    cls.method("_serialize", "(self) -> dict", [](const Args& a) {
        nb::handle self = a["self"];
        nb::dict record;
        record["Forces"_name] = get_own(self, "_force_instructions"_name).attr("serialize"_name)();
        record["Displacements"_name] = get_own(self, "_displacement_instructions"_name).attr("serialize"_name)();
        // Reads the list that belongs to the section family, so whatever else was recorded there
        // travels in this part too. That is also why the family has no payload key in the parts
        // table.
        record["Sections"_name] =
            get_own(get_own(self, "_sections"_name), "_instructions"_name).attr("serialize"_name)();
        return record;
    });
    cls.finish();
}

void declare_calculation_interface(ModuleBody& body) {
    ClassStatement cls(body, "_CalculationInterface");
    cls.method("__init__", "(self) -> None", [](const Args& a) {
        // Unlike in the families, the attribute has no leading underscore here. model_serialize
        // reads it under exactly this name.
        set_own(a["self"], "instructions"_name, a.global("_InstructionList")());
    });
    // Adds a call each time it runs and does not look for an earlier one. For that reason
    // model_serialize runs it on a fresh copy and not on the model's own settings.
    cls.method("create_linear_analysis", "(self) -> None", [](const Args& a) {
        nb::dict p;
        p["UserInteraction"_name] =
            a.global("_Calculation").attr("UserInteraction"_name).attr("AUTO_CORRECT"_name).attr("value"_name);
        get_own(a["self"], "instructions"_name).attr("add_function"_name)("LinearAnalysis"_name, p);
    });
    cls.method("_serialize", "(self) -> dict", [](const Args& a) -> nb::object {
        return get_own(a["self"], "instructions"_name).attr("serialize"_name)();
    });
    cls.finish();
}

// The model's members in the order it makes them, each with its record's key in
// the model payload. None for the section family and the results request, whose
// records travel in the job's results part.
struct Part {
    // The member is the attribute name on the model, cls the class looked up when a model is
    // created, and payload_key the key of the record, or null where the payload has none.
    const char* member;
    const char* cls;
    const char* payload_key;
};
// The order matters: _lines must precede _node_supports, and _results must follow the four
// families it is given. The payload's keys come out in this order too, since a dict keeps
// insertion order.
constexpr Part parts[] = {
    {"_references", "ReferenceInterface", "References"},
    {"_materials", "MaterialInterface", "Materials"},
    {"_nodes", "NodeInterface", "Nodes"},
    {"_cross_sections", "CrossSectionInterface", "CrossSections"},
    {"_lines", "LineInterface", "Lines"},
    {"_domains", "DomainInterface", "Domains"},
    {"_node_supports", "NodeSupportInterface", "NodesSupports"},
    {"_line_supports", "LineSupportInterface", "LineSupports"},
    {"_load_cases", "LoadCaseInterface", "LoadCases"},
    {"_loads", "LoadInterface", "Loads"},
    {"_load_combinations", "LoadCombinationInterface", "LoadCombinations"},
    {"_calculations", "_CalculationInterface", "Calculation"},
    {"_sections", "SectionInterface", nullptr},
    {"_results", "ResultInterface", nullptr},
};

// Works in two passes over the table: the first creates the interfaces and stores them, the second
// gives them the way back to the model.
nb::object model_init(const Args& a) {
    nb::handle self = a["self"];
    for (const Part& part : parts) {
        nb::object cls = a.global(part.cls);
        nb::object made;
        // The comparison goes through string_view so that it tests the characters; comparing the
        // pointers themselves would depend on how literals are stored.
        if (std::string_view(part.member) == "_node_supports") {
            made = cls(get_own(self, "_lines"_name));
        } else if (std::string_view(part.member) == "_results") {
            nb::object nodes = get_own(self, "_nodes"_name), supports = get_own(self, "_node_supports"_name);
            nb::object lines = get_own(self, "_lines"_name), sections = get_own(self, "_sections"_name);
            // The results interface receives the very objects the model holds, not copies, so its
            // defaults see whatever has been created up to the moment of a request.
            made = cls(nodes, supports, lines, sections);
        } else {
            made = cls();
        }
        nb::setattr(self, interned(part.member), made);
    }
    // Each interface knows its model, so it can refuse another model's object,
    // whose id would name another object here.
    for (const Part& part : parts) {
        // The calculation settings take no objects from callers, so they have nothing to check
        // against a model. For the others this makes a reference cycle with the model, which
        // Python's cycle collector frees, not the reference count alone.
        if (std::string_view(part.member) == "_calculations") continue;
        nb::setattr(get_own(self, interned(part.member)), "_model"_name, self);
    }
    return nb::none();
}

// The property's constant is the attribute name, so one getter serves them all and returns the
// stored interface itself, not a copy.
nb::object model_property(const Args& a) { return get_own(a["self"], interned(a.constant<const char*>())); }

nb::object model_serialize(const Args& a) {
    nb::handle self = a["self"];
    // Building the payload leaves the model as it was. The linear analysis is
    // recorded on a copy of the calculation settings, so every payload of one
    // model holds the same calls, with one "LinearAnalysis".
    nb::object settings = get_own(get_own(self, "_calculations"_name), "instructions"_name);
    // A fresh interface with an empty instruction list, used for this payload and dropped
    // afterwards.
    nb::object calculation = a.global("_CalculationInterface")();
    nb::object copy = get_own(calculation, "instructions"_name);
    // extend puts the existing entries into the new lists, so what is appended to the copy does
    // not appear in the original. The entries themselves are shared, not duplicated, and must not
    // be modified here.
    get_own(copy, "_functions"_name).attr("extend"_name)(get_own(settings, "_functions"_name));
    get_own(copy, "_properties"_name).attr("extend"_name)(get_own(settings, "_properties"_name));
    // Runs after the copying, so the linear analysis follows any calls taken over from the
    // settings.
    calculation.attr("create_linear_analysis"_name)();
    nb::dict payload;
    for (const Part& part : parts) {
        // Skipping comes first because the key below must not be null. Of the fourteen parts,
        // twelve reach the payload.
        if (!part.payload_key) continue;
        // Only the calculation is replaced by the prepared copy; the other parts serialize their
        // own instructions.
        nb::object owner = std::string_view(part.member) == "_calculations" ? calculation
                                                                             : get_own(self, interned(part.member));
        payload[interned(part.payload_key)] = owner.attr("_serialize"_name)();
    }
    return payload;
}

// The thirteen properties, each with its getter's signature and documentation.
struct View {
    const char* name;
    // The attribute set by model_init. It must also appear in the parts table, or the getter would
    // look for an attribute that no model has.
    const char* member;
    const char* signature;
    const char* doc;
};
// One entry fewer than the parts table: _calculations has no property, so the calculation settings
// are not offered through the model's public names.
constexpr View views[] = {
    {"references", "_references", "(self) -> ReferenceInterface",
     "Interface for creating reference points, vectors, axes, planes and angles."},
    {"materials", "_materials", "(self) -> MaterialInterface", "Interface for creating materials."},
    {"nodes", "_nodes", "(self) -> NodeInterface", "Interface for creating nodes."},
    {"cross_sections", "_cross_sections", "(self) -> CrossSectionInterface", "Interface for creating cross-sections."},
    {"lines", "_lines", "(self) -> LineInterface", "Interface for creating lines, beams, etc."},
    {"domains", "_domains", "(self) -> DomainInterface", "Interface for creating domains."},
    {"node_supports", "_node_supports", "(self) -> NodeSupportInterface", "Interface for creating node supports."},
    {"line_supports", "_line_supports", "(self) -> LineSupportInterface", "Interface for creating line supports."},
    {"load_cases", "_load_cases", "(self) -> LoadCaseInterface", "Interface for creating load cases."},
    {"loads", "_loads", "(self) -> LoadInterface", "Interface for creating loads."},
    {"load_combinations", "_load_combinations", "(self) -> LoadCombinationInterface",
     "Interface for creating load combinations."},
    {"sections", "_sections", "(self) -> SectionInterface",
     "Interface for creating sections, on which results can be obtained."},
    {"results", "_results", "(self) -> ResultInterface",
     "Interface for requesting results from the worker (only requested results will be returned)."},
};

constexpr const char* model_doc =
    "Model of the structural program, to be used as input of :class:`StrukelAnalysis`.\n"
    "\n"
    "        Objects are created and modified through the methods of their interface; the properties of the\n"
    "        model give all interfaces. Every interface supports the following actions, shown here on\n"
    "        ``model.nodes``:\n"
    "\n"
    "            - conversion to a list: ``list(model.nodes)`` gives a list of :class:`Node`\n"
    "            - indexing and slicing: ``model.nodes[1]`` is the second node (a :class:`Node`),\n"
    "              ``model.nodes[1:3]`` the second and third (a list of :class:`Node`)\n"
    "            - iteration: ``for node in model.nodes: print(node.id)``\n"
    "            - length: ``len(model.nodes)`` is the number of nodes\n"
    "            - membership: ``node in model.nodes`` gives a bool\n"
    "\n"
    "        Example::\n"
    "\n"
    "            model = Model()\n"
    "            material = model.materials.add_from_catalog('C12/15', Material.DesignCode.EURO_CODE)\n"
    "            cross_section = model.cross_sections.create_rectangular(0.01, 0.01)\n"
    "            node_1 = model.nodes.create(0, 0, 0)\n"
    "            node_2 = model.nodes.create(1, 0, 0)\n"
    "            line = model.lines.create(node_1, node_2)\n"
    "            member = line.define_as_beam(material, cross_section)\n"
    "            model.node_supports.create_relative_to_member(node_1, stiffness_x=1e10, stiffness_y=1e10,\n"
    "                                                          stiffness_z=1e10, stiffness_xx=1e10,\n"
    "                                                          stiffness_yy=1e10, stiffness_zz=1e10)\n"
    "            load_case = model.load_cases.create()\n"
    "            model.loads.create_beam_self_weight(load_case, member)\n"
    "            model.results.nodal_displacements([node_2])\n"
    "        ";

void declare_model_class(ModuleBody& body) {
    ClassStatement cls(body, "Model");
    cls.method("__init__", "(self) -> None", model_doc, model_init);
    // The loop variable must stay a reference. The getter keeps the address of view.member, which
    // then points into the static table; with a copy it would point to a variable that is gone
    // after the iteration.
    for (const View& view : views)
        cls.property(view.name, {.get = Body(model_property, &view.member), .get_signature = view.signature,
                                 .doc = view.doc});
    cls.method("_serialize", "(self) -> dict", model_serialize);
    cls.finish();
}

}  // namespace

// The bodies find classes such as ResultInterface through a.global when they run, so the families
// must be declared by the time a Model is created, not by the time this is called.
void declare_model(ModuleBody& body) {
    declare_result_interface(body);
    declare_calculation_interface(body);
    declare_model_class(body);
}

}  // namespace tessam::strukel
