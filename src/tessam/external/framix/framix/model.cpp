// Model: one structural model's object lists, the model document and the input file.
#include <cmath>

#include "tessam/external/framix/framix/model.hpp"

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

// The place of the first non-finite number in a decoded document, as "key[index].key", or empty.
bool find_non_finite(nb::handle value, std::string& place) {
    // Only an exact float is tested, since an int, a string, a boolean or None cannot be infinite
    // or NaN. The place stays empty at the number itself, and each caller on the way out puts its
    // own key or index in front. For {"nodes": [{"x": NaN}]} the inner dict gives ".x", the list
    // "[0].x" and the outer dict ".nodes[0].x".
    if (is_exactly<nb::float_>(value)) return !std::isfinite(nb::cast<double>(value));
    if (nb::isinstance<nb::dict>(value)) {
        for (auto [entry_key, item] : nb::borrow<nb::dict>(value)) {
            // Held: the text of a key further in may be an app's code, which may change this dict.
            nb::object key = nb::borrow(entry_key);
            std::string inner;
            // Depth first in the document's order, so of several non-finite numbers the first one
            // is named. A key is turned into text only on the way back from a hit.
            if (find_non_finite(item, inner)) {
                place = "." + to_utf8(key) + inner;
                return true;
            }
        }
        return false;
    }
    // Lists are the only sequence searched, which is enough here: a document read back from JSON
    // holds no tuples.
    if (nb::isinstance<nb::list>(value)) {
        std::size_t index = 0;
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

// The address of a row's `list` member becomes the constant of its getter, so the rows must live
// as long as the class does. A table at namespace scope meets that.
struct ListProperty {
    const char* name;
    const char* list;
    const char* signature;
};

// TESSAM_LIST(nodes, Node) becomes {"nodes", "_nodes", "(self) -> Tuple[Node, ...]"}: the
// property, the attribute behind it and the signature all come from one spelling.
#define TESSAM_LIST(name, cls) ListProperty{#name, "_" #name, "(self) -> Tuple[" #cls ", ...]"}
// Covers the names in LISTS except _arbitrary_profile_spans, which has no property and no document
// key of its own; create_arbitrary_profile checks its spans against that list.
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


nb::object model_init(const Args& a) {
    nb::handle self = a[0];
    set_own(self, "_layers"_name, nb::dict());
    // A factory's id list has to be named in LISTS, because this loop is what gives a new model
    // the attribute that the factory counts and appends to.
    for (const char* list : LISTS) nb::setattr(self, interned(list), nb::list());
    struct Setting {
        const char* argument;
        const char* attribute;
        const char* cls;
    };
    for (Setting s : {Setting{"mesh_setup", "_mesh_setup", "MeshSetup"},
                      Setting{"solver_setup", "_solver_setup", "SolverSetup"},
                      Setting{"project_data", "_project_data", "ProjectData"}}) {
        nb::handle given = a[s.argument];
        // The test is for truth, not for None, so a given object that is false is replaced by a
        // default as well. The default class is called only when it is needed.
        nb::setattr(self, interned(s.attribute), truthy(given) ? nb::borrow(given) : a.global(s.cls)());
    }
    return nb::none();
}

// One body for every list property: each declaration's constant names its list.
nb::object list_property(const Args& a) {
    // The tuple is a snapshot: changing the model's list through it is impossible, and objects
    // made later do not show up in a tuple taken earlier.
    return a.global("tuple")(get_own(a["self"], interned(a.constant<const char*>())));
}

// Serializes the model, posts it and unpacks the two files of the reply. Serialization stands
// outside the try block, so a ModelError about a non-finite number reaches the caller as it is,
// before any request is sent.
nb::object model_generate_xml_input(const Args& a) {
    nb::handle self = a[0];
    nb::object document = self.attr("_serialize"_name)();
    nb::dict body;
    body["input"_name] = document;
    nb::object reply;
    try {
        reply = a.global("_post_on_addon_endpoint")("fillframixtemplate/v6/jobs/", body, "timeout"_a = 60);
    } catch (nb::python_error& e) {
        // Only InternalError is turned into the advice to check the model; any other Python error
        // goes on unchanged.
        if (!e.matches(a.global("InternalError"))) throw;
        // Takes its own reference to the original error, which becomes the cause of the new one.
        nb::object cause = nb::borrow(e.value());
        raise_error_from(PyExc_Exception, "Input file could not be generated, please check your model", cause);
    }
    nb::object wrapper = a.global("_StreamedDict").attr("from_dict"_name)(reply);
    // An empty member is no file in either form: both are taken before either is tested.
    const bool as_file = truthy(a["as_file"]);
    // In the file form the wrapper is asked to decompress; in the stream form the value is taken
    // raw and decoded further down.
    nb::object input_file = as_file ? wrapper.attr("get_value_as_file"_name)("input_file", "decompress"_a = true)
                                    : nb::object(wrapper["input_file"]);
    nb::object def_file = as_file ? wrapper.attr("get_value_as_file"_name)("def_file", "decompress"_a = true)
                                  : nb::object(wrapper["def_file"]);
    // With both members empty, the error names the input file, as it is tested first.
    if (!truthy(input_file)) raise_error(PyExc_ValueError, "Could not generate xml input file");
    if (!truthy(def_file)) raise_error(PyExc_ValueError, "Could not generate def-file");
    if (as_file) return nb::make_tuple(input_file, def_file);
    nb::object base64 = a.global("base64");
    nb::object decompress = a.global("gzip").attr("decompress"_name);
    nb::object stream = a.global("BytesIO");
    // The order undoes the packing: base64 text to gzip bytes, gzip bytes to the file's content,
    // and that into a stream standing at its start.
    nb::object input_stream = stream(decompress(decode_base64(base64, input_file)));
    return nb::make_tuple(input_stream, stream(decompress(decode_base64(base64, def_file))));
}

// Builds a mapping in the document's key order: eight keys set one by one, then the 36 of
// DOCUMENT_LISTS, then the three settings. The mapping still holds the model's own objects; the
// JSON step turns them into plain data.
nb::object model_serialize(const Args& a) {
    nb::handle self = a[0];
    nb::dict mapping;
    nb::object concrete = get_own(self, "_concrete_materials"_name);
    nb::object parts = a.global("Concrete").attr("ECPart"_name);
    nb::list general, bridges;
    // Through the list's own iterator, which holds each item and reads the end
    // anew: a material's part and its comparison may be an app's code, which may
    // change the list.
    for (nb::handle item : nb::iter(concrete)) {
        nb::object part = get_own(item, "ec_part"_name);
        // Both parts share one id list in the model and are separated only here, so the ids within
        // one document key may have gaps.
        if (part.equal(parts.attr("GENERAL"_name))) general.append(item);
        else if (part.equal(parts.attr("BRIDGES"_name))) bridges.append(item);
    }
    mapping["concrete_en1992_1_1"_name] = general;
    mapping["concrete_en1992_2"_name] = bridges;
    // The mapping by name becomes a list in the order in which the layers were made.
    mapping["layers"_name] = new_list(get_own(self, "_layers"_name).attr("values"_name)());
    // The key "subsoils" reads the attribute "_subsoils". The list itself goes into the mapping,
    // not a copy.
    for (const char* key : {"nonlinear_functions", "subsoils", "orthotropy_objects"})
        mapping[interned(key)] = get_own(self, interned(message("_{}", key).c_str()));
    nb::object numerical_class = a.global("NumericalCrossSection");
    nb::list plain, numerical;
    // The same for the sections: an instance check may ask an app's __class__.
    for (nb::handle item : nb::iter(get_own(self, "_cross_sections"_name)))
        (nb::isinstance(item, numerical_class) ? numerical : plain).append(item);
    // The sections are numbered together and written under two keys. If the second of three is
    // numerical, cross_sections holds numbers 1 and 3 and numerical_cross_sections holds number 2.
    mapping["cross_sections"_name] = plain;
    mapping["numerical_cross_sections"_name] = numerical;
    for (const char* key : DOCUMENT_LISTS)
        mapping[interned(key)] = get_own(self, interned(message("_{}", key).c_str()));
    mapping["mesh_setup"_name] = get_own(self, "_mesh_setup"_name);
    mapping["solver_setup"_name] = get_own(self, "_solver_setup"_name);
    mapping["project_data"_name] = get_own(self, "_project_data"_name);

    nb::object json = a.global("json");
    nb::handle hook = a.enclosed();
    // Starts as true so that the route through json's text is always searched; only model_document
    // can clear it.
    bool unsure = true;
    nb::object document;
    if (interpreters_json(json)) {
        document = model_document(mapping, json, hook, unsure);
    } else {
        // Writing and reading back leaves plain dicts, lists and scalars. By default json writes
        // NaN and Infinity and reads them again as floats, so they survive to the search below.
        nb::object text = json.attr("dumps"_name)(mapping, "default"_a = hook);
        document = json.attr("loads"_name)(text);
    }
    // The program reads strict JSON: a non-finite number is the app's fault, named by its place.
    std::string place;
    // The search walks the whole document, so it is skipped when the direct route has ruled out
    // non-finite numbers.
    if (unsure && find_non_finite(document, place)) {
        // Imported here: the module's namespace holds only the names an app may take from it.
        nb::object model_error = import_names(a.globals(), "errors", {"ModelError"}, 3)[0];
        // The document is a dict at the top, so a place begins with a dot, which is dropped:
        // ".nodes[0].x" is reported as "nodes[0].x".
        raise_error(model_error, message("The model holds a number that is not finite at {}", place.substr(1)));
    }
    return document;
}

}  // namespace

void declare_model(ModuleBody& body) {
    ClassStatement cls(body, "Model");
    cls.doc("One model of the structural finite-element program: every object of it is made through the model's "
            "factory methods, which number it within its kind and check that the objects it refers to belong to "
            "this model.");
    cls.method("__init__",
               "(self, *, mesh_setup: MeshSetup = None, solver_setup: SolverSetup = None, "
               "project_data: ProjectData = None) -> None",
               model_init);
    // The layers need a getter of their own because they are kept in a dict, whose plain iteration
    // would give names instead of layers.
    cls.property("layers", {.get = [](const Args& a) {
                                return a.global("tuple")(get_own(a["self"], "_layers"_name).attr("values"_name)());
                            },
                            .get_signature = "(self) -> Tuple[Layer, ...]"});
    // The loop variable must stay a reference: &p.list then points into the table, whereas the
    // address of a copy would dangle after the iteration.
    for (const ListProperty& p : LIST_PROPERTIES)
        cls.property(p.name, {.get = Body(list_property, &p.list), .get_signature = p.signature});
    // The settings are handed out as the stored objects, not as copies, so a change made through
    // one of these three properties is in the next document.
    cls.property("mesh_setup",
                 {.get = [](const Args& a) -> nb::object { return get_own(a["self"], "_mesh_setup"_name); },
                  .get_signature = "(self) -> MeshSetup"});
    cls.property("solver_setup",
                 {.get = [](const Args& a) -> nb::object { return get_own(a["self"], "_solver_setup"_name); },
                  .get_signature = "(self) -> SolverSetup"});
    cls.property("project_data",
                 {.get = [](const Args& a) -> nb::object { return get_own(a["self"], "_project_data"_name); },
                  .get_signature = "(self) -> ProjectData"});
    declare_factories(cls);
    cls.method("generate_xml_input",
               "(self, as_file: bool = False) -> Union[Tuple[BytesIO, BytesIO], Tuple[File, File]]",
               "The program's XML input file and definition file of this model, from the template-filling "
               "service.\n\n:param as_file: the result type: a pair of BytesIO (default) or, when True, of File\n",
               model_generate_xml_input);
    // The function object is kept in a variable because it is needed twice: as the class attribute
    // and as the holder of the hook that model_serialize fetches with a.enclosed().
    nb::object serialize = cls.function("_serialize", "(self) -> dict", model_serialize);
    cls.attribute("_serialize", serialize);
    // The hook json calls for each object of ours, `lambda x: x._serialize()`: made once, with the method.
    enclose(serialize, cls.function("<lambda>", "(x)", [](const Args& a) -> nb::object {
        // The method is looked up on the object at each call, so a subclass's own _serialize is
        // the one used.
        return a["x"].attr("_serialize"_name)();
    }));
    cls.finish();
}

}  // namespace tessam::framix
