// Model's factory methods, in the class's order: one table entry each (the
// checks in order, the id list, the default name, the constructor's keywords).
#include "tessam/external/framix/framix/model.hpp"

namespace tessam::framix {

namespace {

// --- Layers, materials, subsoils, orthotropy and cross-sections

constexpr Factory CONCRETE{"Concrete", "_concrete_materials", nullptr,
                           "part thermal_expansion unit_mass wet_density e_modulus poisson g_modulus log_decrement "
                           "specific_heat thermal_conductivity fck",
                           {},
                           Numbering::by_caller};
// The trailing members are left out, which means no checks and numbering by list. With two
// functions in the model the next one gets id 3. The name is passed on as given, because the
// prefix is nullptr.
constexpr Factory NONLINEAR_FUNCTION{"NonLinearFunction", "_nonlinear_functions", nullptr,
                                     "function_type positive_end negative_end impulse"};
// The optional mode skips the check when nonlinear_function is None, so a linear subsoil needs no
// function. A function that is given must be one this model made; one from another model is
// refused with the message here.
constexpr Factory SUBSOIL{"Subsoil", "_subsoils", nullptr,
                          "stiffness c1x c1y c1z nonlinear_function c2x c2y is_drained water_air_in_clay_subgrade "
                          "specific_weight fi sigma_oc c cu",
                          {{"nonlinear_function", "_nonlinear_functions",
                            "Non-linear function not defined in current model", Mode::optional}}};
// Keywords are case-sensitive: D11 and d11 are two different arguments of the constructor, and
// both sets have to stay in the list. The material is not checked, as the model keeps no list of
// the materials passed to its factories.
constexpr Factory ORTHOTROPY{"Orthotropy", "_orthotropy_objects", nullptr,
                             "material thickness D11 D22 D12 D33 D44 D55 d11 d22 d12 d33 kxy kyx"};
// A span gets neither id nor name but is still appended to its list. That list is what
// ARBITRARY_PROFILE checks its spans against, so without the registration no span could be used in
// a profile. The start section is checked before the end section.
constexpr Factory SPAN{"ArbitraryProfileSpan", "_arbitrary_profile_spans", nullptr,
                       "length type_of_css cross_section_start cross_section_end alignment",
                       {{"cross_section_start", "_cross_sections", "Cross-section start not defined in current model"},
                        {"cross_section_end", "_cross_sections", "Cross-section end not defined in current model"}},
                       Numbering::none};
// The cross-section factories share one id list, so numbers run on across the kinds: a rectangular
// section made first gets 1 and a circular one made next gets 2. A beam can therefore check any
// kind of section against a single list.
constexpr Factory RECTANGULAR{"RectangularCrossSection", "_cross_sections", nullptr, "material width height"};
// The name of the class is the main difference from the other section entries; the list stays the
// shared one, so that the id remains unique among all sections.
constexpr Factory CIRCULAR{"CircularCrossSection", "_cross_sections", nullptr, "material diameter"};
// The hollow section adds thickness to the keywords of the solid one. Both numbers go to the
// constructor as they come; the entry has no check that compares them.
constexpr Factory CIRCULAR_HOLLOW{"CircularHollowCrossSection", "_cross_sections", nullptr, "material diameter thickness"};
// The two materials are separate keywords, so a caller's material_2 cannot end up in the place of
// material whatever the order in this text.
constexpr Factory CIRCULAR_COMPOSED{"CircularComposedCrossSection", "_cross_sections", nullptr,
                                    "material material_2 diameter thickness"};
// Numbered with the other sections, yet the document has a separate key for this class: _serialize
// picks these objects out of the shared list with an instance check. A new class derived from it
// would be written under the same key.
constexpr Factory NUMERICAL{"NumericalCrossSection", "_cross_sections", nullptr,
                            "material A Ay Az AL AD cYUCS cZUCS alpha Iy Iz Wely Welz Wply Wplz Mply_plus Mply_min "
                            "Mplz_plus Mplz_min dy dz It Iw beta_y beta_z"};
// The prefix is followed by the number in the shared section list, not by a count of library
// sections. After one rectangular and one circular section, the first nameless library section is
// CS3.
constexpr Factory LIBRARY{"LibraryCrossSection", "_cross_sections", "CS", "material section profile"};

// --- Members, sections, planes, edges and strips

constexpr Factory BEAM{"Beam", "_beams", "B", "begin_node end_node cross_section ez lcs_rotation layer",
                       {{"begin_node", "_nodes", "Begin node not defined in current model"},
                        {"end_node", "_nodes", "End node not defined in current model"},
                        {"cross_section", "_cross_sections", "Cross-section not defined in current model"},
                        {"layer", "_layers", "Layer not defined in current model", Mode::optional}}};
// The checks run in the order written, so if neither beam belongs to the model the error speaks of
// beam 1. Without a name the first link is called CL1.
constexpr Factory CROSS_LINK{"CrossLink", "_cross_links", "CL", "beam_1 beam_2",
                             {{"beam_1", "_beams", "Beam 1 not defined in current model"},
                              {"beam_2", "_beams", "Beam 2 not defined in current model"}}};
// The spans are checked one by one in their order, and a single foreign span refuses the whole
// profile. The checks come before the construction, so a refused call leaves no half-made profile
// in the list.
constexpr Factory ARBITRARY_PROFILE{
    "ArbitraryProfile", "_arbitrary_profiles", nullptr, "beam c_def cross_section spans",
    {{"beam", "_beams", "Beam not defined in current model"},
     {"cross_section", "_cross_sections", "Cross-section not defined in current model"},
     {"spans", "_arbitrary_profile_spans", "One or more spans not defined in current model", Mode::each}}};
// Freedoms and stiffnesses are passed on without a check, since only the beam is an object of the
// model. A keyword added to the method's signature has to be added here too, or the constructor
// will not receive it.
constexpr Factory HINGE_ON_BEAM{"HingeOnBeam", "_hinges_on_beam", "H",
                                "beam position freedom_ux freedom_uy freedom_uz freedom_fix freedom_fiy freedom_fiz "
                                "stiffness_ux stiffness_uy stiffness_uz stiffness_fix stiffness_fiy stiffness_fiz",
                                {{"beam", "_beams", "Beam not defined in current model"}}};
// The method demands a name, so no prefix is set. The sections on beams have a numbering of their
// own, apart from that of the sections on planes.
constexpr Factory SECTION_ON_BEAM{"SectionOnBeam", "_sections_on_beam", nullptr,
                                  "beam c_def position_x origin repeat delta_x",
                                  {{"beam", "_beams", "Beam not defined in current model"}}};
// Takes points in space instead of planes, so there is nothing of the model to look up and the
// checks stay empty. With four sections present, a false name becomes SE5.
constexpr Factory SECTION_ON_PLANE{"SectionOnPlane", "_sections_on_plane", "SE", "point_1 point_2 draw direction_of_cut"};
// Both nodes are looked up in the same list, but each has its own message, so that the caller can
// tell which end is foreign to the model.
constexpr Factory RIGID_ARM{"RigidArm", "_rigid_arms", nullptr, "master_node slave_node hinge_on_master hinge_on_slave",
                            {{"master_node", "_nodes", "Master node not defined in current model"},
                             {"slave_node", "_nodes", "Slave node not defined in current model"}}};
// Shared by the two plane entries, so that both refuse a foreign layer in the same words. A plane
// without a layer passes.
constexpr Check PLANE_LAYER{"layer", "_layers", "Layer not defined in current model", Mode::optional};
// Also shared by both plane entries. Optional, because an isotropic plane is made without an
// orthotropy object.
constexpr Check PLANE_ORTHOTROPY{"orthotropy", "_orthotropy_objects", "Orthotropy not defined in current model",
                                 Mode::optional};
// When internal_nodes is left out the constructor gets a new empty list, not None. The list is new
// for each call, so two planes never share one and adding a node to one leaves the other alone.
constexpr Check INTERNAL_NODES{"internal_nodes", "_nodes", "One or more internal nodes not defined in current model",
                               Mode::each_or_empty};
// The checks run from the corner nodes over the internal nodes and the layer to the orthotropy.
// The corner nodes use the plain each mode, so what the caller gave is passed on and not replaced
// by an empty list.
constexpr Factory PLANE{"Plane", "_planes", "S",
                        "thickness material plane_type corner_nodes layer internal_nodes swap_orientation "
                        "lcs_rotation fem_model orthotropy",
                        {{"corner_nodes", "_nodes", "One or more corner nodes not defined in current model", Mode::each},
                         INTERNAL_NODES, PLANE_LAYER, PLANE_ORTHOTROPY}};
// The body adds the vertex node and the axis point.
constexpr Factory CIRCULAR_PLANE{"Plane", "_planes", "S",
                                 "thickness material plane_type layer center_node internal_nodes swap_orientation "
                                 "lcs_rotation fem_model orthotropy",
                                 {{"center_node", "_nodes", "Center node not defined in current model"},
                                  INTERNAL_NODES, PLANE_LAYER, PLANE_ORTHOTROPY}};
// An opening needs its plane in the model first. The corner nodes are checked for belonging to the
// model only; whether they lie in the plane is not something this entry tests.
constexpr Factory OPEN_SLAB{"OpenSlab", "_open_slabs", nullptr, "plane corner_nodes",
                            {{"plane", "_planes", "Plane not defined in current model"},
                             {"corner_nodes", "_nodes", "One or more corner nodes not defined in current model",
                              Mode::each}}};
// The edge made here is kept in the list that the edge mode searches, so it can afterwards carry
// line supports, hinges and line loads in place of a plane and an edge number.
constexpr Factory INTERNAL_EDGE{"InternalEdge", "_internal_edges", "ES", "plane node_1 node_2",
                                {{"plane", "_planes", "Plane not defined in current model"},
                                 {"node_1", "_nodes", "Node 1 not defined in current model"},
                                 {"node_2", "_nodes", "Node 2 not defined in current model"}}};
// The fixed name mode goes with a method that has no name argument: the second strip is always
// called CM2. Under numbering by list the protocol would have to ask for a name that the signature
// does not offer.
constexpr Factory INTEGRATION_STRIP{"IntegrationStrip", "_integration_strips", "CM", "plane point_1 point_2 width",
                                    {{"plane", "_planes", "Plane not defined in current model"}},
                                    Numbering::fixed_name};

// --- Supports and hinges

constexpr Check EDGE{"edge", nullptr, nullptr, Mode::edge};
// The freedom and stiffness tuples reach the constructor whole. The name comes from the caller, so
// there is no prefix.
constexpr Factory POINT_SUPPORT{"PointSupport", "_point_supports", nullptr,
                                "node spring_type freedom stiffness c_sys default_size angle",
                                {{"node", "_nodes", "Node not defined in current model"}}};
// The class and list names end in Line, yet the object is a point support; the prefix Sb and the
// beam check are what set it apart from LINE_SUPPORT_ON_BEAM. Its numbers are independent of those
// of the supports on nodes.
constexpr Factory POINT_SUPPORT_ON_BEAM{
    "PointSupportLine", "_point_supports_line", "Sb",
    "beam x stiffness_x y stiffness_y z stiffness_z rx stiffness_rx ry stiffness_ry rz stiffness_rz default_size c_sys "
    "c_def position_x origin repeat delta_x",
    {{"beam", "_beams", "Beam not defined in current model"}}};
// TESSAM_FUNCTION(rx) becomes a check of the argument "function_rx" with the message "function_rx
// is not defined in current model". The neighbouring string literals join at compile time, so the
// result can stand in a constexpr table.
#define TESSAM_FUNCTION(axis) \
    Check { "function_" #axis, "_nonlinear_functions", "function_" #axis " is not defined in current model", Mode::optional }
// The beam and the six functions make seven checks, and Factory has room for eight. A function
// left out is skipped by the optional mode, so a support with constant stiffnesses needs none.
constexpr Factory LINE_SUPPORT_ON_BEAM{
    "LineSupportLine", "_line_supports_line", "Slb",
    "beam x stiffness_x function_x y stiffness_y function_y z stiffness_z function_z rx stiffness_rx function_rx "
    "ry stiffness_ry function_ry rz stiffness_rz function_rz c_sys extent c_def position_x1 position_x2 origin",
    {{"beam", "_beams", "Beam not defined in current model"}, TESSAM_FUNCTION(x), TESSAM_FUNCTION(y),
     TESSAM_FUNCTION(z), TESSAM_FUNCTION(rx), TESSAM_FUNCTION(ry), TESSAM_FUNCTION(rz)}};
#undef TESSAM_FUNCTION
// EDGE names no list and no message because the mode chooses: for (plane, 2) the plane is sought
// among the planes, while any other value is sought among the internal edges.
constexpr Factory LINE_SUPPORT_ON_PLANE{
    "LineSupportSurface", "_line_supports_surface", "Sle",
    "edge x stiffness_x y stiffness_y z stiffness_z rx stiffness_rx ry stiffness_ry rz stiffness_rz c_sys c_def "
    "position_x1 position_x2 origin",
    {EDGE}};
// Both references are required. The subsoil must come from create_subsoil of the same model, and
// the plane is checked first, so a call with two foreign objects is refused because of the plane.
constexpr Factory SURFACE_SUPPORT{"SurfaceSupportSurface", "_surface_supports", "SS", "plane subsoil",
                                  {{"plane", "_planes", "Plane not defined in current model"},
                                   {"subsoil", "_subsoils", "Subsoil not defined in current model"}}};
// Has the same edge check as the line support, so a hinge can lie on a numbered plane edge or on
// an internal edge. A nameless first hinge here is L1, while one on a beam is H1, and the two
// kinds are counted apart.
constexpr Factory HINGE_ON_PLANE{"HingeOnPlane", "_hinges_on_plane", "L",
                                 "edge ux stiffness_ux uy stiffness_uy uz stiffness_uz fix stiffness_fix c_def "
                                 "position_x1 position_x2 origin",
                                 {EDGE}};

// --- Load groups, load cases, combinations and result classes

constexpr Factory LOAD_GROUP{"LoadGroup", "_load_groups", nullptr, "load_option relation load_type"};
// The primary effect is looked up before the new case is registered, so it has to be a case made
// earlier and can never be the case itself. Permanent and variable cases share the list, so either
// kind is accepted.
constexpr Factory PERMANENT_LOAD_CASE{
    "PermanentLoadCase", "_load_cases", nullptr, "description load_group load_type direction primary_effect",
    {{"load_group", "_load_groups", "Load group not defined in current model"},
     {"primary_effect", "_load_cases", "Primary effect load case not defined in current model", Mode::optional}}};
// Continues the numbering of the permanent cases: after two permanent ones the first variable case
// gets id 3. Combinations and loads can thus refer to both kinds through the one list.
constexpr Factory VARIABLE_LOAD_CASE{
    "VariableLoadCase", "_load_cases", nullptr,
    "description load_group load_type specification duration primary_effect",
    {{"load_group", "_load_groups", "Load group not defined in current model"},
     {"primary_effect", "_load_cases", "Primary effect load case not defined in current model", Mode::optional}}};
// In "combination_type=load_type" the constructor's keyword stands before the sign and the
// method's argument after it. The load cases arrive as a dict, whose iteration gives its keys: the
// cases are checked, and the factors go on with the dict untouched.
constexpr Factory LOAD_COMBINATION{"LoadCombination", "_load_combinations", nullptr,
                                   "combination_type=load_type load_cases description",
                                   {{"load_cases", "_load_cases", "One or more load cases not defined in current model",
                                     Mode::each}}};
// Uses the same renamed keyword as the linear combination but a list of its own, so the ids of the
// two kinds overlap: both can have a number 1. Only this kind has a default name, such as NC1.
constexpr Factory NONLINEAR_LOAD_COMBINATION{
    "NonLinearLoadCombination", "_nonlinear_load_combinations", "NC", "combination_type=load_type load_cases description",
    {{"load_cases", "_load_cases", "One or more load cases not defined in current model", Mode::each}}};
// The two arguments are checked against different lists, so a nonlinear combination given among
// the linear ones is refused. Either may be left out, and the constructor then gets a new empty
// list for it.
constexpr Factory RESULT_CLASS{
    "ResultClass", "_result_classes", nullptr, "combinations nonlinear_combinations",
    {{"combinations", "_load_combinations", "One or more load combinations not defined in current model",
      Mode::each_or_empty},
     {"nonlinear_combinations", "_nonlinear_load_combinations",
      "One or more nonlinear load combinations not defined in current model", Mode::each_or_empty}}};

// --- Loads

constexpr Check LOAD_CASE{"load_case", "_load_cases", "Load case not defined in current model"};
// This check and the next two are shared by the load entries, so that a foreign beam, node or
// plane is refused in the same words by each of them.
constexpr Check ON_BEAM{"beam", "_beams", "Beam not defined in current model"};
constexpr Check ON_NODE{"node", "_nodes", "Node not defined in current model"};
constexpr Check ON_PLANE{"plane", "_planes", "Plane not defined in current model"};
// The load case is checked before the node although the node comes first in the call. If both are
// foreign, the error speaks of the load case.
constexpr Factory POINT_LOAD_NODE{"PointLoadNode", "_point_loads_node", "F", "node load_case load direction c_sys angle",
                                  {LOAD_CASE, ON_NODE}};
// Several of these arguments are None by default in the signature and reach the constructor as
// None; this table puts no defaults in their place.
constexpr Factory POINT_LOAD{"PointLoad", "_point_loads", nullptr,
                             "load_case beam direction load_type load_value c_sys c_def position_x origin repeat ey ez "
                             "angle",
                             {LOAD_CASE, ON_BEAM}};
// Here the node is checked before the load case, the other way round from POINT_LOAD_NODE. The
// order decides which message a caller sees when both are foreign, so swapping them changes
// behaviour.
constexpr Factory POINT_MOMENT_NODE{"PointMomentNode", "_point_moments_node", "M", "node load_case load direction c_sys",
                                    {ON_NODE, LOAD_CASE}};
// The list holds every line force on a beam, whatever its distribution; forces along plane edges
// are counted separately under LINE_LOAD_ON_PLANE.
constexpr Factory LINE_LOAD{"LineLoad", "_line_loads", nullptr,
                            "load_case beam load_type distribution load_start load_end direction c_sys position_start "
                            "position_end c_def origin ey ez",
                            {LOAD_CASE, ON_BEAM}};
// A nameless moment is LM and its number in this list. The one on a plane has the longer prefix
// LMS, so default names of the two kinds differ even where their numbers are equal.
constexpr Factory LINE_MOMENT_ON_BEAM{"LineMomentOnBeam", "_line_moments_on_beam", "LM",
                                      "beam load_case m1 m2 direction c_def position_x1 position_x2 origin",
                                      {LOAD_CASE, ON_BEAM}};
// The load case is checked first, then the edge by the mode of EDGE, which supplies its own list.
// The edge value itself, tuple or internal edge, is what the constructor receives.
constexpr Factory LINE_MOMENT_ON_PLANE{"LineMomentOnPlane", "_line_moments_on_plane", "LMS",
                                       "edge load_case m1 m2 direction c_def position_x1 position_x2 origin",
                                       {LOAD_CASE, EDGE}};
// The id list breaks the naming pattern of the others: it is "_line_force_surface_list", and the
// property and the document key carry the same ending. All three have to keep it to find one
// another.
constexpr Factory LINE_LOAD_ON_PLANE{"LineForceSurface", "_line_force_surface_list", "LFS",
                                     "edge load_case p1 p2 direction location c_sys c_def position_x1 position_x2 origin",
                                     {LOAD_CASE, EDGE}};
// The name is required by the method, so there is no prefix. One load refers to one plane; a load
// over several planes is the free surface load further down.
constexpr Factory SURFACE_LOAD{"SurfaceLoad", "_surface_loads", nullptr,
                               "load_case plane direction load_type load_value c_sys location", {LOAD_CASE, ON_PLANE}};
// All the temperature differences are passed, whichever distribution is chosen. The choice between
// them is not made in this table.
constexpr Factory THERMAL_LOAD{"ThermalLoad", "_thermal_loads", nullptr,
                               "load_case beam distribution delta left_delta right_delta top_delta bottom_delta "
                               "position_start position_end c_def origin",
                               {LOAD_CASE, ON_BEAM}};
// Kept in a list apart from the thermal loads on beams, so each of the two has its own number 1.
constexpr Factory THERMAL_SURFACE_LOAD{"ThermalSurfaceLoad", "_thermal_surface_loads", nullptr,
                                       "load_case plane delta top_delta bottom_delta", {LOAD_CASE, ON_PLANE}};
// Without a selection the constructor gets an empty list, which stands for no choice made by the
// caller. The points have no check, because they are coordinates and not nodes of the model.
constexpr Factory FREE_SURFACE_LOAD{
    "FreeSurfaceLoad", "_free_surface_loads", nullptr, "load_case direction q1 q2 q3 points distribution selection",
    {LOAD_CASE,
     {"selection", "_planes", "One or more planes are not defined in current model", Mode::each_or_empty}}};
// Tied to the model only by its load case: both ends are given as coordinates, so no node or plane
// has to exist first.
constexpr Factory FREE_LINE_LOAD{"FreeLineLoad", "_free_line_loads", nullptr,
                                 "load_case point_1 point_2 direction magnitude_1 magnitude_2", {LOAD_CASE}};
// As with the free line load, the position is a pair of coordinates and the load case is the one
// reference to be checked.
constexpr Factory FREE_POINT_LOAD{"FreePointLoad", "_free_point_loads", nullptr,
                                  "load_case direction magnitude position", {LOAD_CASE}};

}  // namespace

// Declares the methods in the order they have in the class. Each signature and its table entry
// belong together: the names in the entry's keywords and checks are looked up among the arguments
// bound by the signature, so renaming an argument means changing both. The entries are passed by
// address and stay valid because they are constants at namespace scope.
void declare_factories(ClassStatement& cls) {
    // --- Layers, materials, subsoils, orthotropy and cross-sections
    // No table entry: the layers are a mapping by name.
    cls.method("create_layer",
               "(self, name: str = None, *, comment: str = None, structural_model_only: bool = None, "
               "current_used_activity: bool = None) -> Layer",
               "A new layer; without a name it is named Layer followed by its id.", [](const Args& a) {
                   nb::handle self = a[0];
                   nb::object layers = get_own(self, "_layers"_name);
                   // The layers are numbered by the size of the mapping: with two layers present
                   // the next one gets id 3.
                   const std::size_t number = nb::len(layers) + 1;
                   nb::object id = nb::int_(number);
                   // The default name is settled before the duplicate test, so a generated name is
                   // tested too. If the first layer was named Layer2 by the caller, a nameless
                   // second one also becomes Layer2 and is refused.
                   nb::object name = default_name(a["name"], "Layer", number);
                   // Without this test the assignment below would replace the older layer under
                   // the same key. The mapping would not grow, and the next layer would get an id
                   // already in use.
                   if (contains(layers, name))
                       raise_error(PyExc_ValueError, message("Layer '{}' already exists in current model.", name));
                   // Constructed before it is entered, so an error in the constructor leaves the
                   // mapping and the numbering as they were.
                   nb::object layer = a.global("Layer")(id, name, a["comment"], a["structural_model_only"],
                                                        a["current_used_activity"]);
                   // The key is the name at this moment. The membership check looks among the
                   // values, so it does not depend on the key.
                   layers[name] = layer;
                   return layer;
               });
    // The one method here whose object_id comes from the caller, which is why its entry is
    // numbered by caller. It has a body of its own because the part has to be checked before the
    // common steps.
    cls.method("update_concrete_material",
               "(self, object_id: int, name: str, part: Concrete.ECPart, thermal_expansion: float = None, "
               "unit_mass: float = None, wet_density: float = None, e_modulus: float = None, poisson: float = None, "
               "g_modulus: float = None, log_decrement: float = None, specific_heat: float = None, "
               "thermal_conductivity: float = None, *, fck: float = None) -> Concrete",
               "New values for properties of a concrete material of the template model, named by its id there; "
               "the part is GENERAL (EN 1992-1-1) or BRIDGES (EN 1992-2).",
               Body(model_update_concrete_material, &CONCRETE));
    // To be called before the subsoils and line supports that refer to the function, as their
    // checks look for it in the model's list.
    cls.method("create_nonlinear_function",
               "(self, name: str, function_type: NonLinearFunction.Type, positive_end: NonLinearFunction.Support, "
               "negative_end: NonLinearFunction.Support, impulse: List[Tuple[float, float]]) -> NonLinearFunction",
               "A new nonlinear spring law.", Body(model_factory, &NONLINEAR_FUNCTION));
    // Its documented refusal of a call without stiffness is in a compiled
    // module's words ("create_subsoil() needs keyword-only argument stiffness").
    cls.binding_texts(BindingTexts::compiled_module);
    // The star after the name makes all else keyword-only, and stiffness has no default, so
    // leaving it out is refused while binding, before the factory runs.
    cls.method("create_subsoil",
               "(self, name: str, *, stiffness: float, c1x: float = None, c1y: float = None, c1z: Subsoil.C1z = None, "
               "nonlinear_function: NonLinearFunction = None, c2x: float = None, c2y: float = None, "
               "is_drained: bool = None, water_air_in_clay_subgrade: bool = None, specific_weight: float = None, "
               "fi: float = None, sigma_oc: float = None, c: float = None, cu: float = None) -> Subsoil",
               "A new subsoil of stiffness c1z [N/m3] under surface supports.", Body(model_factory, &SUBSOIL));
    // The wording chosen above holds for the methods declared after it, so it is set back here.
    // Otherwise every later factory would refuse a bad call in a compiled module's words.
    cls.binding_texts(BindingTexts::interpreter);
    // Apart from the name, the material and the thickness, the arguments default to None, and the
    // constructor is the one to deal with those left out.
    cls.method("create_orthotropy",
               "(self, name: str, material: Material, thickness: float, D11: float = None, D22: float = None, "
               "D12: float = None, D33: float = None, D44: float = None, D55: float = None, d11: float = None, "
               "d22: float = None, d12: float = None, d33: float = None, kxy: float = None, "
               "kyx: float = None) -> Orthotropy",
               "A new stiffness matrix of an orthotropic plate or wall.", Body(model_factory, &ORTHOTROPY));
    // Made before the profile that uses it, and after the two cross-sections it refers to. The
    // same section may serve as start and end.
    cls.method("create_arbitrary_profile_span",
               "(self, length: float, type_of_css: ArbitraryProfileSpan.TypeOfCss, cross_section_start: CrossSection, "
               "cross_section_end: CrossSection, alignment: ArbitraryProfileSpan.Alignment) -> ArbitraryProfileSpan",
               "A new span of an arbitrary profile; it has neither id nor name.", Body(model_factory, &SPAN));
    cls.method("create_rectangular_cross_section",
               "(self, name: str, material: Material, width: float, height: float) -> RectangularCrossSection",
               "A new rectangular cross-section of width by height.", Body(model_factory, &RECTANGULAR));
    cls.method("create_circular_cross_section",
               "(self, name: str, material: Material, diameter: float) -> CircularCrossSection",
               "A new solid circular cross-section.", Body(model_factory, &CIRCULAR));
    cls.method("create_circular_hollow_cross_section",
               "(self, name: str, material: Material, diameter: float, thickness: float) -> CircularHollowCrossSection",
               "A new hollow circular cross-section.", Body(model_factory, &CIRCULAR_HOLLOW));
    cls.method("create_circular_composed_cross_section",
               "(self, name: str, material: Material, material_2: Material, diameter: float, "
               "thickness: float) -> CircularComposedCrossSection",
               "A new circular cross-section of an outer material and an inner one (material_2).",
               Body(model_factory, &CIRCULAR_COMPOSED));
    // Every property is keyword-only and optional, which keeps a call with more than twenty
    // numbers from depending on their order.
    cls.method("create_numerical_cross_section",
               "(self, name: str, material: Material, *, A: float = None, Ay: float = None, Az: float = None, "
               "AL: float = None, AD: float = None, cYUCS: float = None, cZUCS: float = None, alpha: float = None, "
               "Iy: float = None, Iz: float = None, Wely: float = None, Welz: float = None, Wply: float = None, "
               "Wplz: float = None, Mply_plus: float = None, Mply_min: float = None, Mplz_plus: float = None, "
               "Mplz_min: float = None, dy: float = None, dz: float = None, It: float = None, Iw: float = None, "
               "beta_y: float = None, beta_z: float = None) -> NumericalCrossSection",
               "A new cross-section given by its properties alone.", Body(model_factory, &NUMERICAL));
    // The order of the arguments differs from that in the entry (material first there). That is
    // harmless, because the constructor is called with keywords.
    cls.method("create_library_cross_section",
               "(self, section: LibraryCrossSection.Section, profile: str, material: Material, *, "
               "name: str = None) -> LibraryCrossSection",
               "A new cross-section of the program's profile library.", Body(model_factory, &LIBRARY));

    // --- Members, sections, planes, edges and strips
    // No table entry: a node refers to nothing that could be checked.
    cls.method("create_node", "(self, name: str, x: float, y: float, z: float) -> Node", "A new node at (x, y, z).",
               [](const Args& a) {
                   nb::handle self = a[0];
                   // The number is taken before the node is registered. Registering first would
                   // already count the new node and give it an id one too high.
                   nb::object id = nb::int_(next_number(self, "_nodes"_name));
                   // The arguments by position: name, x, y, z.
                   nb::object node = instantiate(module_class(a, "Node"_name, "Node"), {id, a[1], a[2], a[3], a[4]});
                   // Comes last, after the constructor has succeeded. From here on the node passes
                   // the membership checks of beams, planes and supports.
                   register_object(self, "_nodes"_name, node);
                   return node;
               });
    // The nodes and the cross-section have to be made first by the same model. Identity counts in
    // the check, so a node with equal coordinates from another model is refused.
    cls.method("create_beam",
               "(self, begin_node: Node, end_node: Node, cross_section: CrossSection, *, name: str = None, "
               "ez: float = None, lcs_rotation: float = None, layer: Layer = None) -> Beam",
               "A new beam from begin_node to end_node.", Body(model_factory, &BEAM));
    cls.method("create_cross_link", "(self, beam_1: Beam, beam_2: Beam, *, name: str = None) -> CrossLink",
               "A new cross link of two beams.", Body(model_factory, &CROSS_LINK));
    // Needs the beam, the cross-section and the spans beforehand, which makes it the last of a
    // chain: sections, then spans and beam, then the profile.
    cls.method("create_arbitrary_profile",
               "(self, name: str, beam: Beam, c_def: ArbitraryProfile.CDef, cross_section: CrossSection, "
               "spans: List[ArbitraryProfileSpan]) -> ArbitraryProfile",
               "A new profile of spans laid on a beam.", Body(model_factory, &ARBITRARY_PROFILE));
    // The defaults free the rotation fiy alone and hold the other five, so a call with only beam
    // and position gives an ordinary bending hinge with all stiffnesses at zero.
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
               "A new hinge at the begin, the end or both ends of a beam.", Body(model_factory, &HINGE_ON_BEAM));
    cls.method("create_section_on_beam",
               "(self, name: str, beam: Beam, c_def: SectionOnBeam.CDef, position_x: float, "
               "origin: SectionOnBeam.Origin, repeat: int, delta_x: float) -> SectionOnBeam",
               "A new result section on a beam.", Body(model_factory, &SECTION_ON_BEAM));
    // The name is keyword-only and has no default, so it must be written out in the call even if
    // it is None to ask for the generated one.
    cls.method("create_section_on_plane",
               "(self, point_1: Tuple[float, float, float], point_2: Tuple[float, float, float], *, name: str, "
               "draw: SectionOnPlane.Draw = None, direction_of_cut: Tuple[float, float, float] = None) -> SectionOnPlane",
               "A new result section across the planes from point_1 to point_2; a false name gives SE and the id.",
               Body(model_factory, &SECTION_ON_PLANE));
    cls.method("create_rigid_arm",
               "(self, name: str, master_node: Node, slave_node: Node, hinge_on_master: bool, "
               "hinge_on_slave: bool) -> RigidArm",
               "A new rigid arm from a master node to a slave node.", Body(model_factory, &RIGID_ARM));
    // The material stands behind the star without a default, so it must be given by keyword. The
    // order of corner_nodes matters to later calls, as an edge tuple counts along it.
    cls.method("create_plane",
               "(self, corner_nodes: List[Node], thickness: float, *, material: Material, name: str = None, "
               "plane_type: Plane.Type = None, layer: Layer = None, internal_nodes: List[Node] = None, "
               "swap_orientation: bool = None, lcs_rotation: float = None, fem_model: Plane.FEMModel = None, "
               "orthotropy: Orthotropy = None) -> Plane",
               "A new plane bounded by its corner nodes; edge n runs from corner node n to the next.",
               Body(model_factory, &PLANE));
    // The diameter and the axis are in the signature but not in the keywords of CIRCULAR_PLANE:
    // the body uses them up itself, and adding them to the entry would hand the constructor
    // arguments meant for the body.
    cls.method("create_circular_plane",
               "(self, center_node: Node, diameter: float, thickness: float, *, material: Material, "
               "axis: Union[Vector, Tuple[float, float, float]] = None, name: str = None, "
               "plane_type: Plane.Type = None, layer: Layer = None, internal_nodes: List[Node] = None, "
               "swap_orientation: bool = None, lcs_rotation: float = None, fem_model: Plane.FEMModel = None, "
               "orthotropy: Orthotropy = None) -> Plane",
               "A new circular plane about its centre node and axis (default (0, 0, 1)); a node on the circle, "
               "named after the centre node with _vertex, is made with it.",
               Body(model_create_circular_plane, &CIRCULAR_PLANE));
    cls.method("create_open_slab", "(self, name: str, plane: Plane, corner_nodes: List[Node]) -> OpenSlab",
               "A new opening in a plane.", Body(model_factory, &OPEN_SLAB));
    // To be called before any support, hinge or line load that takes this edge, since those look
    // for it by identity in the model's list.
    cls.method("create_internal_edge", "(self, plane: Plane, node_1: Node, node_2: Node, *, name: str = None) -> InternalEdge",
               "A new internal edge of a plane.", Body(model_factory, &INTERNAL_EDGE));
    cls.method("create_integration_strip",
               "(self, plane: Plane, point_1: Tuple[float, float, float], point_2: Tuple[float, float, float], "
               "width: float) -> IntegrationStrip",
               "A new strip on a plane over which results are integrated; it is named CM and its id.",
               Body(model_factory, &INTEGRATION_STRIP));

    // --- Supports and hinges
    cls.method("create_point_support",
               "(self, name: str, node: Node, spring_type: PointSupport.Type, freedom: Tuple[PointSupport.Freedom, "
               "PointSupport.Freedom, PointSupport.Freedom, PointSupport.Freedom, PointSupport.Freedom, "
               "PointSupport.Freedom], stiffness: Tuple[float, float, float, float, float, float], "
               "c_sys: PointSupport.CSys, default_size: float = 0.2, *, "
               "angle: Tuple[float, float, float] = None) -> PointSupport",
               "A new support of a node.", Body(model_factory, &POINT_SUPPORT));
    cls.method("create_point_support_on_beam",
               "(self, beam: Beam, *, name: str = None, x: PointSupportLine.Freedom = None, stiffness_x: float = None, "
               "y: PointSupportLine.Freedom = None, stiffness_y: float = None, z: PointSupportLine.Freedom = None, "
               "stiffness_z: float = None, rx: PointSupportLine.Freedom = None, stiffness_rx: float = None, "
               "ry: PointSupportLine.Freedom = None, stiffness_ry: float = None, rz: PointSupportLine.Freedom = None, "
               "stiffness_rz: float = None, default_size: float = None, c_sys: PointSupportLine.CSys = None, "
               "c_def: PointSupportLine.CDef = None, position_x: float = None, origin: PointSupportLine.Origin = None, "
               "repeat: int = None, delta_x: float = None) -> PointSupportLine",
               "A new point support on a beam.", Body(model_factory, &POINT_SUPPORT_ON_BEAM));
    // Each of the six directions has three arguments: a freedom, a stiffness and a function. Only
    // the functions are objects of the model and are checked.
    cls.method("create_line_support_on_beam",
               "(self, beam: Beam, *, name: str = None, "
               "x: LineSupportLine.Freedom = None, stiffness_x: float = None, function_x: NonLinearFunction = None, "
               "y: LineSupportLine.Freedom = None, stiffness_y: float = None, function_y: NonLinearFunction = None, "
               "z: LineSupportLine.Freedom = None, stiffness_z: float = None, function_z: NonLinearFunction = None, "
               "rx: LineSupportLine.Freedom = None, stiffness_rx: float = None, function_rx: NonLinearFunction = None, "
               "ry: LineSupportLine.Freedom = None, stiffness_ry: float = None, function_ry: NonLinearFunction = None, "
               "rz: LineSupportLine.Freedom = None, stiffness_rz: float = None, function_rz: NonLinearFunction = None, "
               "c_sys: LineSupportLine.CSys = None, extent: LineSupportLine.Extent = None, "
               "c_def: LineSupportLine.CDef = None, position_x1: float = None, position_x2: float = None, "
               "origin: LineSupportLine.Origin = None) -> LineSupportLine",
               "A new line support along a beam.", Body(model_factory, &LINE_SUPPORT_ON_BEAM));
    // The edge may be written as (plane, 1) or as the object returned by create_internal_edge. A
    // bare plane is not a tuple and would be sought among the internal edges, hence refused.
    cls.method("create_line_support_on_plane",
               "(self, edge: Union[Tuple[Plane, int], InternalEdge], *, name: str = None, "
               "x: LineSupportSurface.Freedom = None, stiffness_x: float = None, "
               "y: LineSupportSurface.Freedom = None, stiffness_y: float = None, "
               "z: LineSupportSurface.Freedom = None, stiffness_z: float = None, "
               "rx: LineSupportSurface.Freedom = None, stiffness_rx: float = None, "
               "ry: LineSupportSurface.Freedom = None, stiffness_ry: float = None, "
               "rz: LineSupportSurface.Freedom = None, stiffness_rz: float = None, "
               "c_sys: LineSupportSurface.CSys = None, c_def: LineSupportSurface.CDef = None, "
               "position_x1: float = None, position_x2: float = None, "
               "origin: LineSupportSurface.Origin = None) -> LineSupportSurface",
               "A new line support of a plane edge (a plane and an edge number) or an internal edge.",
               Body(model_factory, &LINE_SUPPORT_ON_PLANE));
    cls.method("create_surface_support", "(self, plane: Plane, subsoil: Subsoil, *, name: str = None) -> SurfaceSupportSurface",
               "A new bedding of a plane on a subsoil.", Body(model_factory, &SURFACE_SUPPORT));
    cls.method("create_hinge_on_plane",
               "(self, edge: Union[Tuple[Plane, int], InternalEdge], *, name: str = None, "
               "ux: HingeOnPlane.Freedom = None, stiffness_ux: float = None, uy: HingeOnPlane.Freedom = None, "
               "stiffness_uy: float = None, uz: HingeOnPlane.Freedom = None, stiffness_uz: float = None, "
               "fix: HingeOnPlane.Freedom = None, stiffness_fix: float = None, c_def: HingeOnPlane.CDef = None, "
               "position_x1: float = None, position_x2: float = None, "
               "origin: HingeOnPlane.Origin = None) -> HingeOnPlane",
               "A new hinge on a plane edge (a plane and an edge number) or an internal edge.",
               Body(model_factory, &HINGE_ON_PLANE));

    // --- Load groups, load cases, combinations and result classes
    cls.method("create_load_group",
               "(self, name: str, load_option: LoadGroup.LoadOption, relation: LoadGroup.RelationOption = None, "
               "load_type: LoadGroup.LoadTypeOption = None) -> LoadGroup",
               "A new group of load cases.", Body(model_factory, &LOAD_GROUP));
    // Differs from the variable case in taking a direction, where the other has a specification
    // and a duration. The group has to be made first.
    cls.method("create_permanent_load_case",
               "(self, name: str, description: str, load_group: LoadGroup, load_type: LoadCase.PermanentLoadType, "
               "direction: LoadCase.Direction = None, primary_effect: LoadCase = None) -> PermanentLoadCase",
               "A new permanent load case in a load group.", Body(model_factory, &PERMANENT_LOAD_CASE));
    cls.method("create_variable_load_case",
               "(self, name: str, description: str, load_group: LoadGroup, load_type: LoadCase.VariableLoadType, "
               "specification: LoadCase.Specification = None, duration: LoadCase.Duration = None, "
               "primary_effect: LoadCase = None) -> VariableLoadCase",
               "A new variable load case in a load group.", Body(model_factory, &VARIABLE_LOAD_CASE));
    // The factors are the values of the dict, so a load case can occur only once in a combination.
    cls.method("create_load_combination",
               "(self, name: str, load_type: LoadCombination.Type, load_cases: Dict[LoadCase, float], *, "
               "description: str = None) -> LoadCombination",
               "A new combination of load cases with their factors.", Body(model_factory, &LOAD_COMBINATION));
    // Here load_type comes first and the name is an option, unlike in the linear combination.
    // Positional calls cannot be moved from one to the other unchanged.
    cls.method("create_nonlinear_load_combination",
               "(self, load_type: NonLinearLoadCombination.Type, load_cases: Dict[LoadCase, float], *, "
               "name: str = None, description: str = None) -> NonLinearLoadCombination",
               "A new nonlinear combination of load cases.", Body(model_factory, &NONLINEAR_LOAD_COMBINATION));
    // Both lists may be omitted. The combinations named must exist already, so this is called
    // after the combination factories.
    cls.method("create_result_class",
               "(self, name: str, combinations: List[LoadCombination] = None, "
               "nonlinear_combinations: List[NonLinearLoadCombination] = None) -> ResultClass",
               "A new class of results over combinations.", Body(model_factory, &RESULT_CLASS));

    // --- Loads
    cls.method("create_point_load_node",
               "(self, node: Node, load_case: LoadCase, load: float, *, name: str = None, "
               "direction: PointLoadNode.Direction = None, c_sys: PointLoadNode.CSys = None, "
               "angle: Tuple[float, float, float] = None) -> PointLoadNode",
               "A new point force on a node.", Body(model_factory, &POINT_LOAD_NODE));
    cls.method("create_point_load",
               "(self, name: str, load_case: LoadCase, beam: Beam, direction: PointLoad.Direction, "
               "load_type: PointLoad.Type, load_value: float, c_sys: PointLoad.CSys = None, "
               "c_def: PointLoad.CDef = None, position_x: float = None, origin: PointLoad.Origin = None, "
               "repeat: int = None, ey: float = None, ez: float = None, *, "
               "angle: Tuple[float, float, float] = None) -> PointLoad",
               "A new point force on a beam.", Body(model_factory, &POINT_LOAD));
    // The name is not keyword-only here, in contrast to the force on a node, and it comes after
    // the direction. The coordinate system has its default in the signature, so the constructor
    // gets GLOBAL rather than None.
    cls.method("create_point_moment_node",
               "(self, node: Node, load_case: LoadCase, load: float, direction: PointMomentNode.Direction, "
               "name: str = None, c_sys: PointMomentNode.CSys = PointMomentNode.CSys.GLOBAL) -> PointMomentNode",
               "A new point moment on a node.", Body(model_factory, &POINT_MOMENT_NODE));
    // No argument has a default, so a uniform load has to be given with both load_start and
    // load_end.
    cls.method("create_line_load",
               "(self, name: str, load_case: LoadCase, beam: Beam, load_type: LineLoad.Type, "
               "distribution: LineLoad.Distribution, load_start: float, load_end: float, "
               "direction: LineLoad.Direction, position_start: float, position_end: float, c_def: LineLoad.CDef, "
               "c_sys: LineLoad.CSys, origin: LineLoad.Origin, ey: float, ez: float) -> LineLoad",
               "A new line force on a beam.", Body(model_factory, &LINE_LOAD));
    cls.method("create_line_moment_on_beam",
               "(self, beam: Beam, load_case: LoadCase, m1: float, m2: float = None, *, name: str = None, "
               "direction: LineMomentOnBeam.Direction = None, c_def: LineMomentOnBeam.CDef = None, "
               "position_x1: float = None, position_x2: float = None, "
               "origin: LineMomentOnBeam.Origin = None) -> LineMomentOnBeam",
               "A new line moment [Nm/m] on a beam; without m2 it is uniform.",
               Body(model_factory, &LINE_MOMENT_ON_BEAM));
    // The load case is keyword-only and required, while in the moment on a beam it is the second
    // positional argument. This lets the edge be followed directly by the moments.
    cls.method("create_line_moment_on_plane",
               "(self, edge: Union[Tuple[Plane, int], InternalEdge], m1: float, m2: float = None, *, "
               "load_case: LoadCase, name: str = None, direction: LineMomentOnPlane.Direction = None, "
               "c_def: LineMomentOnPlane.CDef = None, position_x1: float = None, position_x2: float = None, "
               "origin: LineMomentOnPlane.Origin = None) -> LineMomentOnPlane",
               "A new line moment [Nm/m] on a plane edge or an internal edge; without m2 it is uniform.",
               Body(model_factory, &LINE_MOMENT_ON_PLANE));
    // The first three arguments follow the order used for the line moment on a plane, again with a
    // required load_case by keyword.
    cls.method("create_line_load_on_plane",
               "(self, edge: Union[Tuple[Plane, int], InternalEdge], p1: float, p2: float = None, *, "
               "load_case: LoadCase, direction: LineForceSurface.Direction = None, name: str = None, "
               "location: LineForceSurface.Location = None, c_sys: LineForceSurface.CSys = None, "
               "c_def: LineForceSurface.CDef = None, position_x1: float = None, position_x2: float = None, "
               "origin: LineForceSurface.Origin = None) -> LineForceSurface",
               "A new line force [N/m] on a plane edge or an internal edge; without p2 it is uniform.",
               Body(model_factory, &LINE_LOAD_ON_PLANE));
    cls.method("create_surface_load",
               "(self, name: str, load_case: LoadCase, plane: Plane, direction: SurfaceLoad.Direction, "
               "load_type: SurfaceLoad.Type, load_value: float, c_sys: SurfaceLoad.CSys, "
               "location: SurfaceLoad.Location) -> SurfaceLoad",
               "A new load of one magnitude over a plane.", Body(model_factory, &SURFACE_LOAD));
    // Every value must be given, even those that the chosen distribution does not use.
    cls.method("create_thermal_load",
               "(self, name: str, load_case: LoadCase, beam: Beam, distribution: ThermalLoad.Distribution, "
               "delta: float, left_delta: float, right_delta: float, top_delta: float, bottom_delta: float, "
               "position_start: float, position_end: float, c_def: ThermalLoad.CDef, "
               "origin: ThermalLoad.Origin) -> ThermalLoad",
               "A new temperature load on a beam.", Body(model_factory, &THERMAL_LOAD));
    cls.method("create_thermal_surface_load",
               "(self, name: str, load_case: LoadCase, plane: Plane, delta: float = None, top_delta: float = None, "
               "bottom_delta: float = None) -> ThermalSurfaceLoad",
               "A new temperature load on a plane: constant with delta, else linear from top_delta to bottom_delta.",
               Body(model_factory, &THERMAL_SURFACE_LOAD));
    // Only name, load case, direction and q1 are required. Planes in the selection must belong to
    // the model, and one foreign plane is enough to refuse the load.
    cls.method("create_free_surface_load",
               "(self, name: str, load_case: LoadCase, direction: FreeSurfaceLoad.Direction, q1: float, "
               "q2: float = None, q3: float = None, points: List[Tuple[float, float]] = None, *, "
               "distribution: FreeSurfaceLoad.Distribution = None, selection: List[Plane] = None) -> FreeSurfaceLoad",
               "A new load over a polygon of XY points, on the selected planes or, without a selection, on those "
               "the program chooses.",
               Body(model_factory, &FREE_SURFACE_LOAD));
    cls.method("create_free_line_load",
               "(self, name: str, load_case: LoadCase, point_1: Tuple[float, float], point_2: Tuple[float, float], "
               "direction: FreeLineLoad.Direction, magnitude_1: float, magnitude_2: float) -> FreeLineLoad",
               "A new load along a line between two XY points.", Body(model_factory, &FREE_LINE_LOAD));
    cls.method("create_free_point_load",
               "(self, name: str, load_case: LoadCase, direction: FreePointLoad.Direction, magnitude: float, "
               "position: Tuple[float, float]) -> FreePointLoad",
               "A new load at an XY position.", Body(model_factory, &FREE_POINT_LOAD));
}

}  // namespace tessam::framix
