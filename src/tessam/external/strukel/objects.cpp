// The model objects the family interfaces hand to the app: named objects,
// nodes, lines, members, domains, supports, loads, and the nested enumerations
// whose values the remote calls carry.
#include "tessam/external/strukel/strukel.hpp"

namespace tessam::strukel {

// Reads back what Line's __init__ stored under `_node1`. It stands outside the unnamed namespace,
// so unlike the helpers below it has external linkage and other source files can call it as well
// as the `start_node` property. The stored name is spelled out in both places, so a rename has to
// change the setter and the getter together.
nb::object line_start_node(const Args& a) { return get_own(a["self"], "_node1"_name); }
nb::object line_end_node(const Args& a) { return get_own(a["self"], "_node2"_name); }

namespace {

constexpr const char* object_doc = "\n    Do not use this __init__ directly, but create the object from :class:`Model`\n    ";

// `class name(Object):` with the documentation every model object carries.
struct ObjectStatement : ClassStatement {
    // The base class is looked up in the body during construction, so `Object` must be bound there
    // before any class in this file is declared. Only the class head and its documentation are set
    // here; the function that creates the statement adds the members and then calls `finish()`.
    ObjectStatement(ModuleBody& body, const char* name) : ClassStatement(body, name, {body["Object"]}) {
        doc(object_doc);
    }
};

// What Material, CrossSection, LoadCase and LoadCombination declare alike: an
// id and a name, the name read back through `name`.
nb::object named_init(const Args& a) {
    // The id goes through the shared base initialiser, while the name is stored on the instance
    // itself, under the key that `named_name` reads.
    init_object(a["self"], a["id_"]);
    set_own(a["self"], "_name"_name, a["name"]);
    return nb::none();
}

nb::object named_name(const Args& a) { return get_own(a["self"], "_name"_name); }

// Adds a constructor and a read-only `name` to a class whose whole state is an id and a name. A
// class that must store more, such as Section with its interface, writes its own __init__ and
// shares only the `named_name` getter.
void named(ClassStatement& cls, const char* name_doc) {
    cls.method("__init__", "(self, id_: int, name: str)", named_init);
    cls.property("name", {.get = named_name, .get_signature = "(self) -> str", .doc = name_doc});
}

void declare_material(ModuleBody& body) {
    ObjectStatement cls(body, "Material");
    // The values are written out rather than counted from the position because the numbering has a
    // gap: EURO_CODE is 2 and ROMANIAN_STAS, next in the list, is 4. Counting would give
    // ROMANIAN_STAS 3 and shift each code after it by one.
    enumeration(body, cls, "DesignCode", " National design code. ",
                {{"OTHER", 0},           {"HUNGARIAN_MSZ", 1},       {"EURO_CODE", 2},    {"ROMANIAN_STAS", 4},
                 {"DUTCH_NEN", 5},       {"GERMAN_DIN1045_1", 6},    {"SWISS_SIA26X", 7}, {"EURO_CODE_GER", 8},
                 {"ITALIAN", 9},         {"EURO_CODE_AUSTRIAN", 10}, {"EURO_CODE_UK", 11}, {"EURO_CODE_NL", 12},
                 {"EURO_CODE_FIN", 13},  {"EURO_CODE_RO", 14},       {"EURO_CODE_HU", 15}, {"EURO_CODE_CZ", 16},
                 {"EURO_CODE_B", 17},    {"EURO_CODE_PL", 18},       {"EURO_CODE_DK", 19}, {"EURO_CODE_S", 20},
                 {"US", 21},             {"CA_NBCC", 22},            {"CA_ONTARIO", 23},   {"CA_BRIDGE", 24},
                 {"EURO_CODE_SK", 25}});
    named(cls, " Name of the material. ");
    cls.finish();
}

void declare_node(ModuleBody& body) {
    ObjectStatement cls(body, "Node");
    // The coordinates are kept under underscored names while the parameters are plain `x`, `y` and
    // `z`. The three getters below read exactly these underscored names, so both sides must change
    // together.
    cls.method("__init__", "(self, id_: int, x: float, y: float, z: float)", [](const Args& a) {
        init_object(a["self"], a["id_"]);
        set_attributes(a, {"_x", "_y", "_z"});
    });
    // Only a getter is supplied for each coordinate, so the property offers reading and no
    // assignment. Changing the coordinate behind it means writing `_x` directly.
    cls.property("x", {.get = [](const Args& a) -> nb::object { return get_own(a["self"], "_x"_name); },
                       .get_signature = "(self) -> float",
                       .doc = " X-coordinate. "});
    cls.property("y", {.get = [](const Args& a) -> nb::object { return get_own(a["self"], "_y"_name); },
                       .get_signature = "(self) -> float",
                       .doc = " Y-coordinate. "});
    cls.property("z", {.get = [](const Args& a) -> nb::object { return get_own(a["self"], "_z"_name); },
                       .get_signature = "(self) -> float",
                       .doc = " Z-coordinate. "});
    cls.finish();
}

void declare_cross_section(ModuleBody& body) {
    ObjectStatement cls(body, "CrossSection");
    enumeration(body, cls, "Process", " Manufacturing process. ",
                {{"OTHER", 0}, {"ROLLED", 1}, {"WELDED", 2}, {"COLD_FORMED", 3}});
    named(cls, " Name of the cross-section. ");
    cls.finish();
}

void declare_line(ModuleBody& body) {
    ObjectStatement cls(body, "Line");
    enumeration(body, cls, "_GeomType", nullptr, {{"STRAIGHT_LINE", 0}, {"CIRCLE_ARC", 1}});
    // Besides its two end nodes a line keeps the interface it was created with. The line does no
    // modelling work itself: `define_as_beam` and `split_by_number` both fetch that stored
    // interface and pass the line to it.
    cls.method("__init__", "(self, id_: int, interface: 'LineInterface', node1: Node, node2: Node)",
               [](const Args& a) {
                   init_object(a["self"], a["id_"]);
                   nb::handle self = a["self"];
                   set_own(self, "_interface"_name, a["interface"]);
                   set_own(self, "_node1"_name, a["node1"]);
                   set_own(self, "_node2"_name, a["node2"]);
               });
    cls.property("start_node", {.get = line_start_node,
                                .get_signature = "(self) -> Node",
                                .doc = " Start node of the line. "});
    cls.property("end_node", {.get = line_end_node,
                              .get_signature = "(self) -> Node",
                              .doc = " End node of the line. "});
    // 'Member' is quoted in the return annotation because `declare_objects` declares Member after
    // Line, so the class does not exist yet at this point.
    cls.method("define_as_beam",
               "(self, material: Material, css_start: CrossSection, css_end: CrossSection = None, *, "
               "local_z_reference: Reference = None) -> 'Member'",
               "Define the line as beam with given material and cross-section.\n"
               "\n"
               "        :param material: material of the beam.\n"
               "        :param css_start: cross-section at start node of the beam.\n"
               "        :param css_end: cross-section at end node of the beam (default: same as css_start).\n"
               "        :param local_z_reference: local z reference, must be of type 'vector' "
               "(default: auto).\n"
               "        ",
               [](const Args& a) {
                   nb::handle self = a["self"];
                   // The line puts itself first in the positional arguments and returns whatever
                   // the interface returns. An omitted `css_end` travels on as None; it is not
                   // replaced by `css_start` here, so the documented default is left to the
                   // interface. `local_z_reference` is keyword-only in the signature and is handed
                   // on by keyword too.
                   return call_method_with(get_own(self, "_interface"_name), "define_as_beam"_name,
                                           {self, a["material"], a["css_start"], a["css_end"]},
                                           {{"local_z_reference"_name, a["local_z_reference"]}});
               });
    cls.method("split_by_number", "(self, n: int) -> None",
               "Split the line in 'n' equal parts.\n"
               "\n"
               "        :param n: number of parts after the split.\n"
               "        ",
               [](const Args& a) {
                   nb::handle self = a["self"];
                   // The interface's result is dropped, in line with the None return type. Nothing
                   // here updates the line after the split: its stored nodes stay those given at
                   // construction.
                   get_own(self, "_interface"_name).attr("split_by_number"_name)(self, a["n"]);
               });
    cls.finish();
}

void declare_member(ModuleBody& body) {
    ObjectStatement cls(body, "Member");
    {
        // Uses Enum and auto instead of explicit numbers. Python's `auto` counts from 1 in order
        // of declaration, so BEAM becomes 1 and RIB becomes 2, and swapping the two lines would
        // swap their values. The braces end the statement's lifetime before the members of the
        // outer class continue.
        ClassStatement type(cls, "_Type", {body["Enum"]});
        type.attribute("BEAM", body["auto"]());
        type.attribute("RIB", body["auto"]());
        type.finish();
    }
    cls.method("__init__", "(self, line: Line, type_: _Type)", [](const Args& a) {
        nb::handle line = a["line"];
        init_object(a["self"], id_of(line));
        set_own(a["self"], "_line"_name, line);
        set_own(a["self"], "_type"_name, a["type_"]);
    });
    cls.finish();
}

// The options a domain hands on, by name, to its interface.
constexpr const char* mesh_options[] = {"mesh_type", "fit_to_point_loads", "fit_to_line_loads", "fit_to_surface_loads",
                                        "quad_mesh_quality"};
// Works like `mesh_options`, for `set_eccentricity`: every entry must be both a parameter of that
// method and a keyword its interface counterpart accepts.
constexpr const char* eccentricity_values[] = {"ecc_1", "p1", "ecc_2", "p2", "ecc_3", "p3"};

void declare_domain(ModuleBody& body) {
    ObjectStatement cls(body, "Domain");
    enumeration(body, cls, "SurfaceType", " Finite element type. ",
                {{"HOLE", 0}, {"MEMBRANE_STRESS", 1}, {"MEMBRANE_STRAIN", 2}, {"PLATE", 3}, {"SHELL", 4}});
    enumeration(body, cls, "MeshType", " Contour division method. ", {{"ADAPTIVE", 0}, {"UNIFORM", 1}});
    enumeration(body, cls, "MeshGeometry", " Mesh geometry type. ", {{"TRIANGLE", 0}, {"QUAD", 1}, {"MIXED", 2}});
    // Numbering starts at 1 here, while the three enumerations above start at 0. CONSTANT is 1, so
    // a zero matches no eccentricity type.
    enumeration(body, cls, "EccentricityType", " Type of eccentricity. ",
                {{"CONSTANT", 1}, {"ONE_WAY", 2}, {"TWO_WAY", 3}, {"TOP_ALIGNED", 4}, {"BOTTOM_ALIGNED", 5}});
    cls.method("__init__", "(self, id_: int, interface: 'DomainInterface')", [](const Args& a) {
        init_object(a["self"], a["id_"]);
        set_own(a["self"], "_interface"_name, a["interface"]);
    });
    // The default `MeshType.UNIFORM` refers to an enumeration nested in this class, which is why
    // the enumerations are declared ahead of the methods.
    cls.method("generate_mesh",
               "(self, mesh_geometry: MeshGeometry, mesh_size: float, *, mesh_type: MeshType = MeshType.UNIFORM, "
               "fit_to_point_loads: float = None, fit_to_line_loads: float = None, "
               "fit_to_surface_loads: float = None, quad_mesh_quality: int = 2) -> None",
               "Generate a mesh on the domain.\n"
               "\n"
               "        :param mesh_geometry: mesh geometry type.\n"
               "        :param mesh_size: average mesh size [m].\n"
               "        :param mesh_type: contour division method (default: uniform).\n"
               "        :param fit_to_point_loads: fit the mesh to point loads (default: false).\n"
               "        :param fit_to_line_loads: fit the mesh to line loads (default: false).\n"
               "        :param fit_to_surface_loads: fit the mesh to surface loads (default: false).\n"
               "        :param quad_mesh_quality: smoothing quality, 1 - 6 (default: 2).\n"
               "        ",
               [](const Args& a) {
                   nb::handle self = a["self"];
                   // The interface method takes a list of domains, so this single domain is
                   // wrapped in a list of one.
                   nb::list domains;
                   domains.append(self);
                   nb::dict keywords;
                   // Every option is sent, including those the caller left out, so the defaults
                   // that apply are those of this signature and not the interface's own. A call
                   // with only geometry and size sends UNIFORM, None for the three `fit_to`
                   // options, and 2 for the quality.
                   for (const char* option : mesh_options) keywords[interned(option)] = a[option];
                   call(get_own(self, "_interface"_name).attr("generate_mesh_on_domains"_name),
                        nb::make_tuple(domains, a["mesh_geometry"], a["mesh_size"]), keywords);
               });
    cls.method("set_eccentricity",
               "(self, eccentricity_type: EccentricityType, *, ecc_1: float = None, "
               "p1: Tuple[float, float, float] = None, ecc_2: float = None, p2: Tuple[float, float, float] = None, "
               "ecc_3: float = None, p3: Tuple[float, float, float] = None) -> None",
               "Set eccentricity for the domain.\n"
               "\n"
               "        :param eccentricity_type: type of eccentricity.\n"
               "        :param ecc_1: eccentricity [m] at reference point 1.\n"
               "        :param p1: (x, y, z) position [m] of reference point 1.\n"
               "        :param ecc_2: eccentricity [m] at reference point 2.\n"
               "        :param p2: (x, y, z) position [m] of reference point 2.\n"
               "        :param ecc_3: eccentricity [m] at reference point 3.\n"
               "        :param p3: (x, y, z) position [m] of reference point 3.\n"
               "        ",
               [](const Args& a) {
                   nb::handle self = a["self"];
                   nb::dict keywords;
                   // All six values are sent whatever the eccentricity type. A CONSTANT call with
                   // only `ecc_1=0.1` sends 0.1 for `ecc_1` and None for the other five; which
                   // values a type needs is not decided here.
                   for (const char* value : eccentricity_values) keywords[interned(value)] = a[value];
                   // Here the domain is passed directly as the first argument, not inside a list
                   // as `generate_mesh` does.
                   call(get_own(self, "_interface"_name).attr("set_eccentricity"_name),
                        nb::make_tuple(self, a["eccentricity_type"]), keywords);
               });
    cls.finish();
}

void declare_node_support(ModuleBody& body) {
    // No __init__ is declared, so construction falls to the one inherited from `Object`.
    // LineSupport, Load and `_Calculation` do the same.
    ObjectStatement cls(body, "NodeSupport");
    cls.finish();
}

void declare_line_support(ModuleBody& body) {
    ObjectStatement cls(body, "LineSupport");
    enumeration(body, cls, "NonLinearity", " Type of non-linear behavior. ",
                {{"LINEAR", 0}, {"TENSION_ONLY", 1}, {"COMPRESSION_ONLY", 2}});
    cls.finish();
}

void declare_load_case(ModuleBody& body) {
    ObjectStatement cls(body, "LoadCase");
    enumeration(body, cls, "_Type", nullptr, {{"STANDARD", 0}});
    named(cls, " Name of the load case. ");
    cls.finish();
}

void declare_load(ModuleBody& body) {
    ObjectStatement cls(body, "Load");
    enumeration(body, cls, "DistributionType", nullptr, {{"GLOBAL", 0}, {"LOCAL", 1}, {"PROJECTED", 2}});
    // PROJECTED is 1 here but 2 in DistributionType, so the two enumerations cannot stand in for
    // each other even where a member has the same name.
    enumeration(body, cls, "SurfaceDistributionType", nullptr, {{"SURFACE", 0}, {"PROJECTED", 1}});
    // GLOBAL and LOCAL have the same values as in DistributionType, but 2 is REFERENCE here and
    // PROJECTED there.
    enumeration(body, cls, "System", nullptr, {{"GLOBAL", 0}, {"LOCAL", 1}, {"REFERENCE", 2}});
    enumeration(body, cls, "_LoadDistributionType", nullptr, {{"CONSTANT", 0}, {"LINEAR", 1}});
    // The doubled names follow the single ones at a distance of three: X is 0 and XX is 3, Z is 2
    // and ZZ is 5.
    enumeration(body, cls, "Axis", nullptr, {{"X", 0}, {"Y", 1}, {"Z", 2}, {"XX", 3}, {"YY", 4}, {"ZZ", 5}});
    cls.finish();
}

void declare_load_combination(ModuleBody& body) {
    ObjectStatement cls(body, "LoadCombination");
    // Several values have two names: SLS_1 and SLS_CHAR are both 1, ULS_1 and ULS both 4, ULS_3
    // and ULS_EXCEPTIONAL both 6. A number alone therefore does not show which name the caller
    // chose, and a name added to such a pair must repeat its value.
    enumeration(body, cls, "Type", nullptr,
                {{"OTHER", 0},  {"SLS_1", 1},        {"SLS_CHAR", 1},        {"SLS_2", 2},    {"SLS_FREQ", 2},
                 {"SLS_3", 3},  {"SLS_QUASI", 3},    {"ULS_1", 4},           {"ULS", 4},      {"ULS_2", 5},
                 {"ULS_SEISMIC", 5}, {"ULS_3", 6},   {"ULS_EXCEPTIONAL", 6}, {"ULS_ALL", 7},  {"ULS_AB", 8},
                 {"ULS_A", 9},  {"ULS_B", 10},       {"ULS_ALL_AB", 11},     {"ULS_A1", 12},  {"ULS_A2", 13},
                 {"ULS_A3", 14}, {"ULS_A4", 15},     {"ULS_A5", 16},         {"ULS_A6", 17},  {"ULS_A7", 18},
                 {"ULS_A8", 19}});
    named(cls, " Name of the load combination. ");
    cls.finish();
}

void declare_calculation(ModuleBody& body) {
    ObjectStatement cls(body, "_Calculation");
    // The NO_SHOW variants lie two above their plain counterparts: AUTO_CORRECT is 1 and its
    // variant 3, NO_AUTO_CORRECT is 2 and its variant 4.
    enumeration(body, cls, "UserInteraction", nullptr,
                {{"USER_INTERACTION", 0},
                 {"AUTO_CORRECT", 1},
                 {"NO_AUTO_CORRECT", 2},
                 {"AUTO_CORRECT_NO_SHOW", 3},
                 {"NO_AUTO_CORRECT_NO_SHOW", 4}});
    cls.finish();
}

void declare_section(ModuleBody& body) {
    ObjectStatement cls(body, "Section");
    enumeration(body, cls, "_Type", nullptr, {{"PLANE", 0}, {"SEGMENT", 1}});
    // Written out instead of calling `named`, whose constructor has no place for the interface.
    // `_name` must still be set here, because the `name` property below uses the shared getter.
    cls.method("__init__", "(self, id_: int, interface: 'SectionInterface', name: str)", [](const Args& a) {
        init_object(a["self"], a["id_"]);
        set_own(a["self"], "_interface"_name, a["interface"]);
        set_own(a["self"], "_name"_name, a["name"]);
    });
    cls.property("name", {.get = named_name, .get_signature = "(self) -> str", .doc = " Name of the section. "});
    cls.finish();
}

}  // namespace

// The order follows the signatures: Line names Node, Material and CrossSection without quotes, and
// Member names Line, so each of these is declared before its user. A class moved ahead of one it
// names this way needs that annotation quoted.
void declare_objects(ModuleBody& body) {
    declare_material(body);
    declare_node(body);
    declare_cross_section(body);
    declare_line(body);
    declare_member(body);
    declare_domain(body);
    declare_node_support(body);
    declare_line_support(body);
    declare_load_case(body);
    declare_load(body);
    declare_load_combination(body);
    declare_calculation(body);
    declare_section(body);
}

}  // namespace tessam::strukel
