// Model: the object lists of one structural model, their identity sets, the model document and the input file.
#include <cmath>
#include <cstdint>

#include "external/framix/framix/framix.hpp"

namespace tessam::framix {

using namespace nb::literals;

namespace {

// The 42 object lists, in the order the constructor makes them (after the layer mapping).
constexpr const char* LISTS[] = {
    "_cross_sections", "_concrete_materials", "_subsoils", "_nonlinear_functions", "_orthotropy_objects", "_nodes",
    "_beams", "_cross_links", "_arbitrary_profile_spans", "_arbitrary_profiles", "_hinges_on_beam",
    "_hinges_on_plane", "_sections_on_beam", "_planes", "_open_slabs", "_internal_edges", "_rigid_arms",
    "_point_supports", "_point_supports_line", "_line_supports_line", "_line_supports_surface", "_surface_supports",
    "_load_cases", "_load_groups", "_load_combinations", "_nonlinear_load_combinations", "_result_classes",
    "_point_loads", "_point_loads_node", "_point_moments_node", "_line_loads", "_line_moments_on_beam",
    "_line_moments_on_plane", "_line_force_surface_list", "_surface_loads", "_thermal_loads",
    "_thermal_surface_loads", "_free_surface_loads", "_free_line_loads", "_free_point_loads", "_integration_strips",
    "_sections_on_plane"};

// The document keys 9 to 44, each the list of the same name with a leading underscore.
constexpr const char* DOCUMENT_LISTS[] = {
    "nodes", "beams", "cross_links", "arbitrary_profiles", "hinges_on_beam", "sections_on_beam", "planes",
    "open_slabs", "internal_edges", "rigid_arms", "point_supports", "point_supports_line", "line_supports_line",
    "line_supports_surface", "surface_supports", "hinges_on_plane", "load_cases", "load_groups",
    "load_combinations", "nonlinear_load_combinations", "result_classes", "point_loads_node", "point_loads",
    "point_moments_node", "line_loads", "line_moments_on_beam", "line_moments_on_plane", "line_force_surface_list",
    "surface_loads", "thermal_loads", "thermal_surface_loads", "free_surface_loads", "free_line_loads",
    "free_point_loads", "integration_strips", "sections_on_plane"};

// Beside each list, the set of its objects' identities: a membership check costs the same in a model of any size.
nb::handle known_sets(nb::handle self) { return self.attr("_known"_name); }

// The object's address as a Python int, so membership is about being the very same object: an
// equal copy is a stranger, and no object's own equality or hash is called. An address is unique
// only while its object lives, and the model's references to the objects it registered keep those
// addresses from being reused.
nb::object identity(nb::handle object) { return nb::int_(reinterpret_cast<std::uintptr_t>(object.ptr())); }

// The list name, leading underscore included, is the key into the sets that model_init made, and a
// name it did not make raises a KeyError. None is in none of the sets, so a required argument
// given as None is refused with the same message as an object from another model.
bool is_member(nb::handle self, const char* list, nb::handle object) {
    return contains(nb::borrow(known_sets(self))[interned(list)], identity(object));
}

// Appends a new object to a list and its identity to the list's set.
void register_object(nb::handle self, const char* list, nb::handle object) {
    // The list and the set have to grow together: next_id counts the list, while is_member reads
    // only the set. An object in just one of them would either be refused by later factories or
    // leave its id to be given out again.
    nb::list(self.attr(interned(list))).append(object);
    nb::set(nb::borrow(known_sets(self))[interned(list)]).add(identity(object));
}

// Ids count from 1 within one list, so classes that share a list share its numbering. The id is
// not reserved: it has to be taken before register_object appends the object, and if the
// constructor raises in between, the next call gets the same id.
nb::object next_id(nb::handle self, const char* list) { return nb::int_(nb::len(nb::object(self.attr(interned(list)))) + 1); }

// A false name (None or empty) becomes the prefix followed by the id.
nb::object default_name(nb::handle name, const char* prefix, nb::handle id) {
    // With the prefix "B" and the id 3, a name of None or "" becomes "B3". Any other name comes
    // back as the object that was passed.
    if (truthy(name)) return nb::borrow(name);
    return message("{}{}", prefix, id);
}

// Gives the instance its own empty containers, on which every other method here relies: a dict of
// layers by name, one list for each other kind of object, and one identity set for each of them.
// The three setups follow, given or default.
nb::object model_init(const Args& a) {
    nb::handle self = a[0];
    nb::setattr(self, "_layers"_name, nb::dict());
    nb::dict known;
    // Layers live in a dict rather than a list, so they are absent from LISTS and set up by hand.
    // Their identity set still goes beside the others, which lets is_member take "_layers" like
    // any list name.
    known["_layers"_name] = nb::set();
    // Each list name used by a Factory, a ListProperty or the document has to appear in LISTS. One
    // that is missing would not show until a method first asks for the attribute or the set.
    for (const char* list : LISTS) {
        nb::setattr(self, interned(list), nb::list());
        known[interned(list)] = nb::set();
    }
    nb::setattr(self, "_known"_name, known);
    // One optional constructor argument, the attribute that keeps it, and the class to instantiate
    // when it is left out.
    struct Setting {
        const char* argument;
        const char* attribute;
        const char* cls;
    };
    for (Setting s : {Setting{"mesh_setup", "_mesh_setup", "MeshSetup"},
                      Setting{"solver_setup", "_solver_setup", "SolverSetup"},
                      Setting{"project_data", "_project_data", "ProjectData"}}) {
        // Only None brings in the default, and that is a new instance for each model, so two
        // models never share default settings. A given object is kept by reference: changes made
        // to it later still reach the document, which is built from the attribute when asked for.
        nb::handle given = a[s.argument];
        nb::setattr(self, interned(s.attribute), given.is_none() ? a.global(s.cls)() : nb::borrow(given));
    }
    return nb::none();
}

// --- Properties

nb::object list_property(const Args& a) {
    // The bound constant is the list's attribute name from LIST_PROPERTIES. The caller gets a
    // tuple, a snapshot: nobody can append through it and so get round register_object, and
    // objects created afterwards do not appear in a tuple fetched before.
    return a.global("tuple")(a[0].attr(interned(a.constant<const char*>())));
}

// The dict keeps insertion order, so the layers come out in the order of their ids.
nb::object model_layers(const Args& a) { return a.global("tuple")(nb::dict(a[0].attr("_layers"_name)).values()); }
nb::object model_mesh_setup(const Args& a) { return a[0].attr("_mesh_setup"_name); }
nb::object model_solver_setup(const Args& a) { return a[0].attr("_solver_setup"_name); }
nb::object model_project_data(const Args& a) { return a[0].attr("_project_data"_name); }

// --- The model document

// The place of the first number that is not finite in a decoded document, as "key[index].key", or empty.
bool find_non_finite(nb::handle value, std::string& place) {
    // NaN and the infinities arrive here as floats, because Python's json writes them as NaN and
    // Infinity and reads those words back. Integers and booleans are not floats and fall through
    // to the final false. A number adds nothing to the place; the levels above it put their own
    // step in front.
    if (is_exactly<nb::float_>(value)) return !std::isfinite(nb::cast<double>(value));
    if (nb::isinstance<nb::dict>(value)) {
        for (auto [key, item] : nb::borrow<nb::dict>(value)) {
            std::string inner;
            if (find_non_finite(item, inner)) {
                // The path is built from the inside out. For an infinite value under "x" in the
                // third entry of "nodes", the number gives an empty string, its dict ".x", the
                // list "[2].x" and the document ".nodes[2].x". The search stops at the first hit,
                // so one place is reported even when several numbers are bad.
                place = "." + to_utf8(key) + inner;
                return true;
            }
        }
        return false;
    }
    if (nb::isinstance<nb::list>(value)) {
        std::size_t index = 0;
        // The index counts every item, finite or not, so the reported position is the zero-based
        // one in the document's list.
        for (nb::handle item : nb::borrow<nb::list>(value)) {
            std::string inner;
            if (find_non_finite(item, inner)) {
                place = "[" + std::to_string(index) + "]" + inner;
                return true;
            }
            ++index;
        }
    }
    return false;
}

// Works in two stages: first a mapping whose lists still hold model objects, then a trip through
// JSON text that turns them into plain data. The keys come out in the order they are assigned
// here. The result shares nothing with the model, so a caller may change it freely.
nb::object model_serialize(const Args& a) {
    nb::handle self = a[0];
    nb::dict mapping;
    nb::list concrete = self.attr("_concrete_materials"_name);
    nb::object parts = a.global("Concrete").attr("ECPart"_name);
    nb::list general, bridges;
    // One model list becomes two document lists, each in creation order. If the first and third
    // materials are GENERAL and the second is BRIDGES, the lists hold the first and third, and the
    // second, so a position in either list does not tell an object's place in the model.
    for (nb::handle item : concrete) {
        nb::object part = item.attr("ec_part"_name);
        if (part.equal(parts.attr("GENERAL"_name))) general.append(item);
        else if (part.equal(parts.attr("BRIDGES"_name))) bridges.append(item);
    }
    mapping["concrete_en1992_1_1"_name] = general;
    mapping["concrete_en1992_2"_name] = bridges;
    mapping["layers"_name] = new_list(nb::dict(self.attr("_layers"_name)).values());
    // The document key is the attribute name without its underscore: "subsoils" is read from
    // "_subsoils". These three come before the cross-sections, apart from the long table below, to
    // keep the order of the keys.
    for (const char* key : {"nonlinear_functions", "subsoils", "orthotropy_objects"})
        mapping[interned(key)] = self.attr(interned(message("_{}", key).c_str()));
    nb::object numerical_class = a.global("NumericalCrossSection");
    nb::list plain, numerical;
    // Cross-sections are split by class in the same way. The conditional picks which of the two
    // lists receives the item, and an instance of a subclass of NumericalCrossSection goes with
    // the numerical ones.
    for (nb::handle item : nb::list(self.attr("_cross_sections"_name)))
        (nb::isinstance(item, numerical_class) ? numerical : plain).append(item);
    mapping["cross_sections"_name] = plain;
    mapping["numerical_cross_sections"_name] = numerical;
    // Eight keys are in the mapping by now, so the 36 names of this table take places 9 to 44, and
    // the three setups after it take 45 to 47. Moving a name within the table moves its key in the
    // document.
    for (const char* key : DOCUMENT_LISTS) mapping[interned(key)] = self.attr(interned(message("_{}", key).c_str()));
    mapping["mesh_setup"_name] = self.attr("_mesh_setup"_name);
    mapping["solver_setup"_name] = self.attr("_solver_setup"_name);
    mapping["project_data"_name] = self.attr("_project_data"_name);

    nb::object json = a.global("json");
    // The json module calls this for each value it cannot encode and then encodes what comes back,
    // calling it again for any object nested inside. An object without a _serialize method
    // therefore stops the dump with an AttributeError.
    nb::object hook = nb::cpp_function([](nb::handle value) { return value.attr("_serialize"_name)(); });
    nb::object text = json.attr("dumps")(mapping, "default"_a = hook);
    // Reading the text back leaves only dicts, lists, strings, numbers, booleans and None: tuples
    // have become lists and integer keys strings. find_non_finite depends on this, since it
    // descends into dicts and lists and nothing else.
    nb::object document = json.attr("loads")(text);
    // The program reads strict JSON: a number that is not finite is the app's fault, named by its place.
    std::string place;
    // The document is a dict, so a place found in it starts with a dot, which substr(1) drops:
    // ".nodes[2].x" is reported as "nodes[2].x".
    if (find_non_finite(document, place))
        raise_error(a.global("ModelError"), message("The model holds a number that is not finite at {}", place.substr(1)));
    return document;
}

// --- The input file and the definition file

nb::object model_generate_xml_input(const Args& a) {
    nb::handle self = a[0];
    // Called through the Python attribute, so a subclass that overrides _serialize is respected. A
    // number that is not finite raises ModelError here, before any request is sent.
    nb::object document = self.attr("_serialize"_name)();
    nb::dict body;
    body["input"_name] = document;
    nb::object reply;
    try {
        reply = a.global("_post_on_addon_endpoint")("fillframixtemplate/v6/jobs/", body, "timeout"_a = 60);
    } catch (nb::python_error& e) {
        // Only InternalError is recast, as a plain Exception that points the user to the model and
        // carries the original as its cause. Everything else, a timeout for example, leaves as it
        // came unless it is an InternalError too.
        if (!e.matches(a.global("InternalError"))) throw;
        nb::object cause = nb::borrow(e.value());
        raise_error_from(PyExc_Exception, "Input file could not be generated, please check your model", cause);
    }
    nb::object wrapper = a.global("_StreamedDict").attr("from_dict")(reply);
    // Both branches read the same two entries of the reply, and both return the input file first
    // and the definition file second. Here the wrapper does the decompressing, and both files are
    // fetched before either is tested, so if both are empty the message is about the input file.
    if (truthy(a["as_file"])) {
        nb::object input_file = wrapper.attr("get_value_as_file")("input_file", "decompress"_a = true);
        nb::object def_file = wrapper.attr("get_value_as_file")("def_file", "decompress"_a = true);
        if (!truthy(input_file)) raise_error(PyExc_ValueError, "Could not generate xml input file");
        if (!truthy(def_file)) raise_error(PyExc_ValueError, "Could not generate def-file");
        return nb::make_tuple(input_file, def_file);
    }
    // Each entry is gzip data written as base64 text, so the base64 has to be undone before the
    // decompression. This branch holds both files in memory in full.
    nb::object b64decode = a.global("base64").attr("b64decode");
    nb::object decompress = a.global("gzip").attr("decompress");
    nb::object input_bytes = decompress(b64decode(wrapper["input_file"]));
    nb::object def_bytes = decompress(b64decode(wrapper["def_file"]));
    // A BytesIO made from bytes stands at position 0, so the caller can read it without a seek.
    return nb::make_tuple(a.global("BytesIO")(input_bytes), a.global("BytesIO")(def_bytes));
}

// --- Factories

nb::object model_create_layer(const Args& a) {
    // Layers do not go through model_factory because they are kept by name: this is the one
    // factory here that refuses a name already in use. Otherwise the steps are the same, with the
    // id from the count, then the name, the object and its registration.
    nb::handle self = a[0];
    nb::dict layers = self.attr("_layers"_name);
    nb::object id = nb::int_(nb::len(layers) + 1);
    nb::object name = default_name(a["name"], "Layer", id);
    // The test comes after the default name is made, so generated names are tested too: if the
    // first layer was called "Layer2", an unnamed second one has the id 2, becomes "Layer2" and is
    // refused. Without the test, the assignment below would replace the earlier layer, the count
    // would stay the same and the next id would repeat.
    if (contains(layers, name))
        raise_error(PyExc_ValueError, message("Layer '{}' already exists in current model.", name));
    nb::object layer = a.global("Layer")(id, name, a["comment"], a["structural_model_only"], a["current_used_activity"]);
    layers[name] = layer;
    // Does by hand what register_object does for lists. Without it, create_beam would refuse the
    // layer as not defined in the model.
    nb::set(nb::borrow(known_sets(self))["_layers"_name]).add(identity(layer));
    return layer;
}

// A node refers to no other object, so there is nothing to check, and its name is passed on as
// given, with no default. It is registered last, so a constructor that raises leaves the model
// unchanged.
nb::object model_create_node(const Args& a) {
    nb::handle self = a[0];
    nb::object node = a.global("Node")(next_id(self, "_nodes"), a["name"], a["x"], a["y"], a["z"]);
    register_object(self, "_nodes", node);
    return node;
}


// --- The factory protocol, one table entry for each factory

enum class Mode { required, optional, each, each_or_empty };

// One membership test on one factory argument. Under required the value itself must be known;
// optional lets a false value such as None pass. Under each, every item must be known, which an
// empty collection satisfies. With each_or_empty, a false value is skipped here and later replaced
// by a new list in keywords_with_empty_lists.
struct Check {
    const char* argument;
    const char* list;  // "_layers" looks among the layers
    const char* message;
    Mode mode = Mode::required;
};

// All that sets one table-driven factory apart from another; model_factory supplies the steps.
// Slots of checks left out of an entry are zeroed, and a null argument marks the end, so the used
// ones must come first with no gap between them. The words in arguments and checks must match
// parameter names in the method's signature in declare_model.
struct Factory {
    const char* cls;
    const char* list;          // the id list, appended to
    const char* prefix;        // the default name, or nullptr: the name as given
    const char* arguments;     // the constructor's keywords after the id and the name, space-separated
    Check checks[8] = {};
    bool named = true;         // false: the class takes no name (the name argument is the fixed prefix + id)
};

// Each referenced object must be one this model made; a collection stops at its first stranger.
void check_members(nb::handle self, const Args& a, const Factory& f) {
    // Checks run in table order and the first failure raises, so the order of an entry decides
    // which message is seen when several arguments are strangers.
    for (const Check& c : f.checks) {
        if (!c.argument) break;
        nb::handle value = a[c.argument];
        switch (c.mode) {
            case Mode::optional:
                // The continue belongs to the loop and goes on to the next check. A value that is
                // present falls through to the same test as a required one.
                if (!truthy(value)) continue;
                [[fallthrough]];
            case Mode::required:
                if (!is_member(self, c.list, value)) raise_error(PyExc_ValueError, c.message);
                break;
            case Mode::each_or_empty:
                if (!truthy(value)) continue;
                [[fallthrough]];
            case Mode::each:
                // Iterating a dict yields its keys. For load_cases given as {case: 1.35}, the load
                // case is what gets tested, and the factor is not looked at.
                for (nb::handle item : iterate(value, "a collection of model objects is expected"))
                    if (!is_member(self, c.list, item)) raise_error(PyExc_ValueError, c.message);
                break;
        }
    }
}

// The constructor's keyword arguments, each the factory's argument of the same name.
nb::dict constructor_keywords(const Args& a, const char* arguments) {
    nb::dict keywords;
    // The view walks along the table's string without copying it. Words must be parted by exactly
    // one space: a second one would produce an empty word and a lookup of an argument without a
    // name.
    std::string_view rest(arguments);
    while (!rest.empty()) {
        std::size_t end = rest.find(' ');
        // "keyword=argument" where the constructor names an argument otherwise.
        std::string_view word = rest.substr(0, end);
        // For "combination_type=load_type" the keyword is combination_type and its value is the
        // factory's argument load_type. A plain word has no equals sign, so substr up to npos
        // takes all of it and both names are the same.
        std::size_t equals = word.find('=');
        // Copied to a string because interned takes a C string, and a view into the middle of the
        // list does not end with a null character.
        std::string keyword(word.substr(0, equals));
        std::string argument(equals == std::string_view::npos ? word : word.substr(equals + 1));
        keywords[interned(keyword.c_str())] = a[argument];
        // The last word has no space after it. The loop must end before remove_prefix, because
        // npos + 1 wraps around to 0, which would remove nothing and read the same word forever.
        if (end == std::string_view::npos) break;
        rest.remove_prefix(end + 1);
    }
    return keywords;
}

// A collection that may be left out reaches the constructor as a new empty list.
nb::dict keywords_with_empty_lists(const Args& a, const Factory& f) {
    nb::dict keywords = constructor_keywords(a, f.arguments);
    // Runs after the keywords are complete and overwrites the None already stored. The check's
    // argument name serves as the keyword here, so an argument with this mode cannot also be
    // renamed with an equals sign. Each such argument gets a list of its own, never one shared
    // between objects.
    for (const Check& c : f.checks) {
        if (!c.argument) break;
        if (c.mode == Mode::each_or_empty && !truthy(a[c.argument])) keywords[interned(c.argument)] = nb::list();
    }
    return keywords;
}

// The id and the name go by position and the rest by keyword, so a class made with both must take
// them as its first two constructor parameters. The class is found by its name in the module's
// globals when the factory is called, so the tables need only a string.
nb::object made_by(const Args& a, const Factory& f, nb::handle id, nb::handle name, nb::dict keywords) {
    nb::object cls = a.global(f.cls);
    return f.named || name ? call(cls, nb::make_tuple(id, name), keywords) : call(cls, nb::make_tuple(id), keywords);
}

// The body behind every create method that is bound to a Factory entry. References are checked
// first, then the id, the name, the object and its registration follow. In a model with two beams,
// an unnamed create_beam takes the id 3 and the name "B3". An error at any step before
// registration leaves the lists and sets as they were.
nb::object model_factory(const Args& a) {
    const Factory& f = a.constant<Factory>();
    nb::handle self = a[0];
    check_members(self, a, f);
    nb::object id = next_id(self, f.list);
    nb::object name;
    if (!f.named) name = message("{}{}", f.prefix, id);
    else if (f.prefix) name = default_name(a["name"], f.prefix, id);
    else name = nb::borrow(a["name"]);
    nb::object made = made_by(a, f, id, name, keywords_with_empty_lists(a, f));
    // From here on the object passes is_member, so other factories of the same model accept it,
    // and the next id moves up by one.
    register_object(self, f.list, made);
    return made;
}

// The first unnamed beam becomes Beam(1, "B1", begin_node=..., end_node=..., ...). Four of its
// arguments are references and are checked; ez and lcs_rotation go to the constructor untouched. A
// layer left out is skipped by the check and reaches the constructor as None.
constexpr Factory BEAM{"Beam", "_beams", "B", "begin_node end_node cross_section ez lcs_rotation layer",
                       {{"begin_node", "_nodes", "Begin node not defined in current model"},
                        {"end_node", "_nodes", "End node not defined in current model"},
                        {"cross_section", "_cross_sections", "Cross-section not defined in current model"},
                        {"layer", "_layers", "Layer not defined in current model", Mode::optional}}};
// Four entries append to "_cross_sections", so their ids run on across the shapes, and a beam
// accepts any of them through its single check on that list.
constexpr Factory RECTANGULAR{"RectangularCrossSection", "_cross_sections", nullptr, "material width height"};
// Each beam has a check of its own, so the message tells which of the two is the stranger.
constexpr Factory CROSS_LINK{"CrossLink", "_cross_links", "CL", "beam_1 beam_2",
                             {{"beam_1", "_beams", "Beam 1 not defined in current model"},
                              {"beam_2", "_beams", "Beam 2 not defined in current model"}}};
constexpr Factory RIGID_ARM{"RigidArm", "_rigid_arms", nullptr, "master_node slave_node hinge_on_master hinge_on_slave",
                            {{"master_node", "_nodes", "Master node not defined in current model"},
                             {"slave_node", "_nodes", "Slave node not defined in current model"}}};
// The adjacent literals are joined into one string, so the first must end with a space. Without it
// the words would run together as "freedom_fizstiffness_ux", and the argument lookup would fail.
constexpr Factory HINGE_ON_BEAM{"HingeOnBeam", "_hinges_on_beam", "H",
                                "beam position freedom_ux freedom_uy freedom_uz freedom_fix freedom_fiy freedom_fiz "
                                "stiffness_ux stiffness_uy stiffness_uz stiffness_fix stiffness_fiy stiffness_fiz",
                                {{"beam", "_beams", "Beam not defined in current model"}}};
constexpr Factory POINT_SUPPORT{"PointSupport", "_point_supports", nullptr,
                                "node spring_type freedom stiffness c_sys default_size angle",
                                {{"node", "_nodes", "Node not defined in current model"}}};
constexpr Factory LOAD_GROUP{"LoadGroup", "_load_groups", nullptr, "load_option relation load_type"};
// The primary effect is looked up in the very list that the new case will join. It must therefore
// have been created earlier, and a case cannot name itself.
constexpr Factory PERMANENT_LOAD_CASE{
    "PermanentLoadCase", "_load_cases", nullptr, "description load_group load_type direction primary_effect",
    {{"load_group", "_load_groups", "Load group not defined in current model"},
     {"primary_effect", "_load_cases", "Primary effect load case not defined in current model", Mode::optional}}};
// Shares "_load_cases" with the permanent cases: a permanent case followed by a variable one get
// the ids 1 and 2, and the primary effect may be of either kind.
constexpr Factory VARIABLE_LOAD_CASE{
    "VariableLoadCase", "_load_cases", nullptr,
    "description load_group load_type specification duration primary_effect",
    {{"load_group", "_load_groups", "Load group not defined in current model"},
     {"primary_effect", "_load_cases", "Primary effect load case not defined in current model", Mode::optional}}};
// The method's argument is called load_type, but the constructor's is combination_type, hence the
// equals sign. The check sees only the keys of load_cases, while the constructor receives the
// whole dict with its factors.
constexpr Factory LOAD_COMBINATION{"LoadCombination", "_load_combinations", nullptr,
                                   "combination_type=load_type load_cases description",
                                   {{"load_cases", "_load_cases", "One or more load cases not defined in current model",
                                     Mode::each}}};
// The load case is checked before the node, although the method takes the node first. If both are
// strangers, the message is about the load case.
constexpr Factory POINT_LOAD_NODE{"PointLoadNode", "_point_loads_node", "F", "node load_case load direction c_sys angle",
                                  {{"load_case", "_load_cases", "Load case not defined in current model"},
                                   {"node", "_nodes", "Node not defined in current model"}}};
constexpr Factory CIRCULAR{"CircularCrossSection", "_cross_sections", nullptr, "material diameter"};
constexpr Factory CIRCULAR_HOLLOW{"CircularHollowCrossSection", "_cross_sections", nullptr, "material diameter thickness"};
// The default name uses the id shared by all cross-sections: after two rectangular ones, an
// unnamed library section is "CS3", not "CS1".
constexpr Factory LIBRARY{"LibraryCrossSection", "_cross_sections", "CS", "material section profile"};
constexpr Factory NONLINEAR_FUNCTION{"NonLinearFunction", "_nonlinear_functions", nullptr,
                                     "function_type positive_end negative_end impulse"};
constexpr Factory SECTION_ON_BEAM{"SectionOnBeam", "_sections_on_beam", nullptr,
                                  "beam c_def position_x origin repeat delta_x",
                                  {{"beam", "_beams", "Beam not defined in current model"}}};
constexpr Factory INTERNAL_EDGE{"InternalEdge", "_internal_edges", "ES", "plane node_1 node_2",
                                {{"plane", "_planes", "Plane not defined in current model"},
                                 {"node_1", "_nodes", "Node 1 not defined in current model"},
                                 {"node_2", "_nodes", "Node 2 not defined in current model"}}};
constexpr Factory POINT_LOAD{"PointLoad", "_point_loads", nullptr,
                             "load_case beam direction load_type load_value c_sys c_def position_x origin repeat ey ez "
                             "angle",
                             {{"load_case", "_load_cases", "Load case not defined in current model"},
                              {"beam", "_beams", "Beam not defined in current model"}}};
// The order of these words need not follow the method's signature, where c_def comes before c_sys:
// values are fetched by name and passed by keyword.
constexpr Factory LINE_LOAD{"LineLoad", "_line_loads", nullptr,
                            "load_case beam load_type distribution load_start load_end direction c_sys position_start "
                            "position_end c_def origin ey ez",
                            {{"load_case", "_load_cases", "Load case not defined in current model"},
                             {"beam", "_beams", "Beam not defined in current model"}}};
constexpr Factory POINT_MOMENT_NODE{"PointMomentNode", "_point_moments_node", "M", "node load_case load direction c_sys",
                                    {{"load_case", "_load_cases", "Load case not defined in current model"},
                                     {"node", "_nodes", "Node not defined in current model"}}};
// The corner nodes are tested one by one, up to the first stranger. An empty collection passes the
// check and goes to the constructor as it is.
constexpr Factory OPEN_SLAB{"OpenSlab", "_open_slabs", nullptr, "plane corner_nodes",
                            {{"plane", "_planes", "Plane not defined in current model"},
                             {"corner_nodes", "_nodes", "One or more corner nodes not defined in current model",
                              Mode::each}}};
constexpr Factory SURFACE_SUPPORT{"SurfaceSupportSurface", "_surface_supports", "SS", "plane subsoil",
                                  {{"plane", "_planes", "Plane not defined in current model"},
                                   {"subsoil", "_subsoils", "Subsoil not defined in current model"}}};
// Supports on beams have a list of their own, apart from the supports on nodes, so the first
// unnamed one is "Sb1" however many node supports the model holds.
constexpr Factory POINT_SUPPORT_ON_BEAM{
    "PointSupportLine", "_point_supports_line", "Sb",
    "beam x stiffness_x y stiffness_y z stiffness_z rx stiffness_rx ry stiffness_ry rz stiffness_rz default_size c_sys "
    "c_def position_x origin repeat delta_x",
    {{"beam", "_beams", "Beam not defined in current model"}}};
// Kept apart from the linear combinations, with separate ids. A nonlinear combination is therefore
// not accepted in the combinations argument of a result class, only in nonlinear_combinations.
constexpr Factory NONLINEAR_LOAD_COMBINATION{
    "NonLinearLoadCombination", "_nonlinear_load_combinations", "NC", "combination_type=load_type load_cases description",
    {{"load_cases", "_load_cases", "One or more load cases not defined in current model", Mode::each}}};
// Either collection may be None or empty, in which case its check is skipped and the constructor
// gets a new list. Each is checked against its own kind of combination.
constexpr Factory RESULT_CLASS{
    "ResultClass", "_result_classes", nullptr, "combinations nonlinear_combinations",
    {{"combinations", "_load_combinations", "One or more load combinations not defined in current model",
      Mode::each_or_empty},
     {"nonlinear_combinations", "_nonlinear_load_combinations",
      "One or more nonlinear load combinations not defined in current model", Mode::each_or_empty}}};

// One read-only list property: its Python name, the attribute behind it and the signature shown to
// Python. list_property receives the address of the list field as its constant.
struct ListProperty {
    const char* name;
    const char* list;
    const char* signature;
};

// Builds all three strings from two words, so that the property and its attribute cannot drift
// apart: TESSAM_LIST(nodes, Node) gives "nodes", "_nodes" and "(self) -> Tuple[Node, ...]".
#define TESSAM_LIST(name, cls) ListProperty{#name, "_" #name, "(self) -> Tuple[" #cls ", ...]"}
constexpr ListProperty LIST_PROPERTIES[] = {
    TESSAM_LIST(concrete_materials, Concrete), TESSAM_LIST(nonlinear_functions, NonLinearFunction),
    TESSAM_LIST(subsoils, Subsoil), TESSAM_LIST(orthotropy_objects, Orthotropy),
    TESSAM_LIST(cross_sections, CrossSection), TESSAM_LIST(nodes, Node), TESSAM_LIST(beams, Beam),
    TESSAM_LIST(cross_links, CrossLink), TESSAM_LIST(arbitrary_profiles, ArbitraryProfile),
    TESSAM_LIST(hinges_on_beam, HingeOnBeam), TESSAM_LIST(hinges_on_plane, HingeOnPlane),
    TESSAM_LIST(sections_on_beam, SectionOnBeam), TESSAM_LIST(sections_on_plane, SectionOnPlane),
    TESSAM_LIST(planes, Plane), TESSAM_LIST(open_slabs, OpenSlab), TESSAM_LIST(internal_edges, InternalEdge),
    TESSAM_LIST(rigid_arms, RigidArm), TESSAM_LIST(point_supports, PointSupport),
    TESSAM_LIST(point_supports_line, PointSupportLine), TESSAM_LIST(line_supports_line, LineSupportLine),
    TESSAM_LIST(line_supports_surface, LineSupportSurface), TESSAM_LIST(surface_supports, SurfaceSupportSurface),
    TESSAM_LIST(load_cases, LoadCase), TESSAM_LIST(load_groups, LoadGroup),
    TESSAM_LIST(load_combinations, LoadCombination),
    TESSAM_LIST(nonlinear_load_combinations, NonLinearLoadCombination),
    TESSAM_LIST(result_classes, ResultClass), TESSAM_LIST(point_loads_node, PointLoadNode),
    TESSAM_LIST(point_loads, PointLoad), TESSAM_LIST(point_moments_node, PointMomentNode),
    TESSAM_LIST(line_loads, LineLoad), TESSAM_LIST(line_moments_on_beam, LineMomentOnBeam),
    TESSAM_LIST(line_moments_on_plane, LineMomentOnPlane), TESSAM_LIST(line_force_surface_list, LineForceSurface),
    TESSAM_LIST(surface_loads, SurfaceLoad), TESSAM_LIST(thermal_loads, ThermalLoad),
    TESSAM_LIST(thermal_surface_loads, ThermalSurfaceLoad), TESSAM_LIST(free_surface_loads, FreeSurfaceLoad),
    TESSAM_LIST(free_line_loads, FreeLineLoad), TESSAM_LIST(free_point_loads, FreePointLoad),
    TESSAM_LIST(integration_strips, IntegrationStrip)};
#undef TESSAM_LIST

}  // namespace

// Binds the bodies above to Python names. To add a table-driven factory, write a Factory entry and
// a method here whose signature has a parameter for each word and check of the entry, since the
// bodies fetch arguments by these names. A new kind of object also needs its list in LISTS, and
// one in the document table if it is to be written out.
void declare_model(ModuleBody& body) {
    ClassStatement cls(body, "Model");
    cls.doc("One model of the structural finite-element program: every object of it is made through the model's "
            "factory methods, which number it within its kind and check that the objects it refers to belong to "
            "this model.");
    cls.method("__init__",
               "(self, *, mesh_setup: MeshSetup = None, solver_setup: SolverSetup = None, "
               "project_data: ProjectData = None) -> None",
               model_init);
    // The loop variable is a reference, so the address taken is that of the table's own field,
    // which lasts as long as the program. A copy would be gone after its turn of the loop.
    for (const ListProperty& p : LIST_PROPERTIES)
        cls.property(p.name, {.get = Body(list_property, &p.list), .get_signature = p.signature});
    // Layers are not in the table because their container is a dict, whose values have to be taken
    // out first.
    cls.property("layers", {.get = model_layers, .get_signature = "(self) -> Tuple[Layer, ...]"});
    cls.property("mesh_setup", {.get = model_mesh_setup, .get_signature = "(self) -> MeshSetup"});
    cls.property("solver_setup", {.get = model_solver_setup, .get_signature = "(self) -> SolverSetup"});
    cls.property("project_data", {.get = model_project_data, .get_signature = "(self) -> ProjectData"});
    // Must keep this name: model_generate_xml_input calls it through the instance.
    cls.method("_serialize", "(self) -> dict", model_serialize);
    cls.method("generate_xml_input",
               "(self, as_file: bool = False) -> Union[Tuple[BytesIO, BytesIO], Tuple[File, File]]",
               model_generate_xml_input,
               "The program's XML input file and definition file of this model, from the template-filling "
               "service.\n\n:param as_file: the result type: a pair of BytesIO (default) or, when True, of File\n");
    cls.method("create_layer",
               "(self, name: str = None, *, comment: str = None, structural_model_only: bool = None, "
               "current_used_activity: bool = None) -> Layer",
               model_create_layer, "A new layer; without a name it is named Layer followed by its id.");
    cls.method("create_node", "(self, name: str, x: float, y: float, z: float) -> Node", model_create_node,
               "A new node at (x, y, z).");
    // The name is required wherever the Factory entry has no prefix and defaults to None wherever
    // it has one. The two must be changed together, since an entry without a prefix hands even
    // None to the constructor as the name.
    cls.method("create_rectangular_cross_section",
               "(self, name: str, material: Material, width: float, height: float) -> RectangularCrossSection",
               Body(model_factory, &RECTANGULAR), "A new rectangular cross-section of width by height.");
    cls.method("create_circular_cross_section",
               "(self, name: str, material: Material, diameter: float) -> CircularCrossSection",
               Body(model_factory, &CIRCULAR), "A new solid circular cross-section.");
    cls.method("create_circular_hollow_cross_section",
               "(self, name: str, material: Material, diameter: float, thickness: float) -> CircularHollowCrossSection",
               Body(model_factory, &CIRCULAR_HOLLOW), "A new hollow circular cross-section.");
    cls.method("create_library_cross_section",
               "(self, section: LibraryCrossSection.Section, profile: str, material: Material, *, "
               "name: str = None) -> LibraryCrossSection",
               Body(model_factory, &LIBRARY), "A new cross-section of the program's profile library.");
    cls.method("create_nonlinear_function",
               "(self, name: str, function_type: NonLinearFunction.Type, positive_end: NonLinearFunction.Support, "
               "negative_end: NonLinearFunction.Support, impulse: List[Tuple[float, float]]) -> NonLinearFunction",
               Body(model_factory, &NONLINEAR_FUNCTION), "A new nonlinear spring law.");
    cls.method("create_beam",
               "(self, begin_node: Node, end_node: Node, cross_section: CrossSection, *, name: str = None, "
               "ez: float = None, lcs_rotation: float = None, layer: Layer = None) -> Beam",
               Body(model_factory, &BEAM), "A new beam from begin_node to end_node.");
    cls.method("create_cross_link", "(self, beam_1: Beam, beam_2: Beam, *, name: str = None) -> CrossLink",
               Body(model_factory, &CROSS_LINK), "A new cross link of two beams.");
    cls.method("create_section_on_beam",
               "(self, name: str, beam: Beam, c_def: SectionOnBeam.CDef, position_x: float, "
               "origin: SectionOnBeam.Origin, repeat: int, delta_x: float) -> SectionOnBeam",
               Body(model_factory, &SECTION_ON_BEAM), "A new result section on a beam.");
    cls.method("create_open_slab", "(self, name: str, plane: Plane, corner_nodes: List[Node]) -> OpenSlab",
               Body(model_factory, &OPEN_SLAB), "A new opening in a plane.");
    cls.method("create_internal_edge", "(self, plane: Plane, node_1: Node, node_2: Node, *, name: str = None) -> InternalEdge",
               Body(model_factory, &INTERNAL_EDGE), "A new internal edge of a plane.");
    cls.method("create_point_load",
               "(self, name: str, load_case: LoadCase, beam: Beam, direction: PointLoad.Direction, "
               "load_type: PointLoad.Type, load_value: float, c_sys: PointLoad.CSys = None, "
               "c_def: PointLoad.CDef = None, position_x: float = None, origin: PointLoad.Origin = None, "
               "repeat: int = None, ey: float = None, ez: float = None, *, "
               "angle: Tuple[float, float, float] = None) -> PointLoad",
               Body(model_factory, &POINT_LOAD), "A new point force on a beam.");
    cls.method("create_line_load",
               "(self, name: str, load_case: LoadCase, beam: Beam, load_type: LineLoad.Type, "
               "distribution: LineLoad.Distribution, load_start: float, load_end: float, "
               "direction: LineLoad.Direction, position_start: float, position_end: float, c_def: LineLoad.CDef, "
               "c_sys: LineLoad.CSys, origin: LineLoad.Origin, ey: float, ez: float) -> LineLoad",
               Body(model_factory, &LINE_LOAD), "A new line force on a beam.");
    cls.method("create_point_moment_node",
               "(self, node: Node, load_case: LoadCase, load: float, direction: PointMomentNode.Direction, "
               "name: str = None, c_sys: PointMomentNode.CSys = PointMomentNode.CSys.GLOBAL) -> PointMomentNode",
               Body(model_factory, &POINT_MOMENT_NODE), "A new point moment on a node.");
    // The defaults stand only in the signature. The Factory entry holds names without values, so a
    // default is changed here and nowhere else.
    cls.method("create_hinge_on_beam",
               "(self, beam: Beam, position: HingeOnBeam.Position, *, name: str = None, "
               "freedom_ux: HingeOnBeam.Freedom = HingeOnBeam.Freedom.RIGID, "
               "freedom_uy: HingeOnBeam.Freedom = HingeOnBeam.Freedom.RIGID, "
               "freedom_uz: HingeOnBeam.Freedom = HingeOnBeam.Freedom.RIGID, "
               "freedom_fix: HingeOnBeam.Freedom = HingeOnBeam.Freedom.RIGID, "
               "freedom_fiy: HingeOnBeam.Freedom = HingeOnBeam.Freedom.FREE, "
               "freedom_fiz: HingeOnBeam.Freedom = HingeOnBeam.Freedom.RIGID, stiffness_ux: float = 0.0, "
               "stiffness_uy: float = 0.0, stiffness_uz: float = 0.0, stiffness_fix: float = 0.0, "
               "stiffness_fiy: float = 0.0, stiffness_fiz: float = 0.0) -> HingeOnBeam",
               Body(model_factory, &HINGE_ON_BEAM), "A new hinge at the begin, the end or both ends of a beam.");
    cls.method("create_rigid_arm",
               "(self, name: str, master_node: Node, slave_node: Node, hinge_on_master: bool, "
               "hinge_on_slave: bool) -> RigidArm",
               Body(model_factory, &RIGID_ARM), "A new rigid arm from a master node to a slave node.");
    cls.method("create_point_support",
               "(self, name: str, node: Node, spring_type: PointSupport.Type, freedom: Tuple[PointSupport.Freedom, "
               "PointSupport.Freedom, PointSupport.Freedom, PointSupport.Freedom, PointSupport.Freedom, "
               "PointSupport.Freedom], stiffness: Tuple[float, float, float, float, float, float], "
               "c_sys: PointSupport.CSys, default_size: float = 0.2, *, "
               "angle: Tuple[float, float, float] = None) -> PointSupport",
               Body(model_factory, &POINT_SUPPORT), "A new support of a node.");
    // Arguments left out are not dropped on the way: the constructor gets every keyword of the
    // entry, with None for those not given.
    cls.method("create_point_support_on_beam",
               "(self, beam: Beam, *, name: str = None, x: PointSupportLine.Freedom = None, stiffness_x: float = None, "
               "y: PointSupportLine.Freedom = None, stiffness_y: float = None, z: PointSupportLine.Freedom = None, "
               "stiffness_z: float = None, rx: PointSupportLine.Freedom = None, stiffness_rx: float = None, "
               "ry: PointSupportLine.Freedom = None, stiffness_ry: float = None, rz: PointSupportLine.Freedom = None, "
               "stiffness_rz: float = None, default_size: float = None, c_sys: PointSupportLine.CSys = None, "
               "c_def: PointSupportLine.CDef = None, position_x: float = None, origin: PointSupportLine.Origin = None, "
               "repeat: int = None, delta_x: float = None) -> PointSupportLine",
               Body(model_factory, &POINT_SUPPORT_ON_BEAM), "A new point support on a beam.");
    cls.method("create_surface_support", "(self, plane: Plane, subsoil: Subsoil, *, name: str = None) -> SurfaceSupportSurface",
               Body(model_factory, &SURFACE_SUPPORT), "A new bedding of a plane on a subsoil.");
    cls.method("create_load_group",
               "(self, name: str, load_option: LoadGroup.LoadOption, relation: LoadGroup.RelationOption = None, "
               "load_type: LoadGroup.LoadTypeOption = None) -> LoadGroup",
               Body(model_factory, &LOAD_GROUP), "A new group of load cases.");
    // The checks impose an order on the caller: a load group comes before its load cases, these
    // before the combinations, and the combinations before a result class that refers to them.
    cls.method("create_permanent_load_case",
               "(self, name: str, description: str, load_group: LoadGroup, load_type: LoadCase.PermanentLoadType, "
               "direction: LoadCase.Direction = None, primary_effect: LoadCase = None) -> PermanentLoadCase",
               Body(model_factory, &PERMANENT_LOAD_CASE), "A new permanent load case in a load group.");
    cls.method("create_variable_load_case",
               "(self, name: str, description: str, load_group: LoadGroup, load_type: LoadCase.VariableLoadType, "
               "specification: LoadCase.Specification = None, duration: LoadCase.Duration = None, "
               "primary_effect: LoadCase = None) -> VariableLoadCase",
               Body(model_factory, &VARIABLE_LOAD_CASE), "A new variable load case in a load group.");
    // load_cases maps each load case to its factor, so the same case cannot appear twice in one
    // combination.
    cls.method("create_load_combination",
               "(self, name: str, load_type: LoadCombination.Type, load_cases: Dict[LoadCase, float], *, "
               "description: str = None) -> LoadCombination",
               Body(model_factory, &LOAD_COMBINATION), "A new combination of load cases with their factors.");
    cls.method("create_nonlinear_load_combination",
               "(self, load_type: NonLinearLoadCombination.Type, load_cases: Dict[LoadCase, float], *, "
               "name: str = None, description: str = None) -> NonLinearLoadCombination",
               Body(model_factory, &NONLINEAR_LOAD_COMBINATION), "A new nonlinear combination of load cases.");
    cls.method("create_result_class",
               "(self, name: str, combinations: List[LoadCombination] = None, "
               "nonlinear_combinations: List[NonLinearLoadCombination] = None) -> ResultClass",
               Body(model_factory, &RESULT_CLASS), "A new class of results over combinations.");
    cls.method("create_point_load_node",
               "(self, node: Node, load_case: LoadCase, load: float, *, name: str = None, "
               "direction: PointLoadNode.Direction = None, c_sys: PointLoadNode.CSys = None, "
               "angle: Tuple[float, float, float] = None) -> PointLoadNode",
               Body(model_factory, &POINT_LOAD_NODE), "A new point force on a node.");
    cls.finish();
}

}  // namespace tessam::framix
