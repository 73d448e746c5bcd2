// Line supports on beams and plane edges, surface supports, and point supports
// on nodes and beams.
#include "tessam/external/framix/object/object.hpp"

namespace tessam::framix_object {

namespace {

// The six directions of supports, in their fixed order, and the names of what each keeps.
constexpr std::size_t DIRECTIONS = 6;
// The index d means the same direction in all the arrays here: 0 to 2 are the translations and 3
// to 5 the rotations. The rotation check in store_line_support starts at 3 and relies on this.
// These short names also go into the error messages.
constexpr const char* DIRECTION_NAMES[DIRECTIONS] = {"x", "y", "z", "rx", "ry", "rz"};
// LineSupport and PointSupportLine both store their kinds under these names, so the helpers that
// read them back work for either class.
constexpr const char* KIND_ATTRIBUTES[DIRECTIONS] = {"_x", "_y", "_z", "_rx", "_ry", "_rz"};
constexpr const char* STIFFNESS_ATTRIBUTES[DIRECTIONS] = {"_stiffness_x",  "_stiffness_y",  "_stiffness_z",
                                                          "_stiffness_rx", "_stiffness_ry", "_stiffness_rz"};
constexpr const char* FUNCTION_ATTRIBUTES[DIRECTIONS] = {"_function_x",  "_function_y",  "_function_z",
                                                         "_function_rx", "_function_ry", "_function_rz"};
// Each string is both the name of a read-only property of LineSupport and the key under which
// LineSupportLine writes that function.
constexpr const char* FUNCTION_KEYS[DIRECTIONS] = {"function_x",  "function_y",  "function_z",
                                                   "function_rx", "function_ry", "function_rz"};

// Each direction's value of a piece's list: the member's value, or None where the direction has none. Empty
// when every direction has none.
nb::list values_or_none(nb::handle self, const std::vector<nb::handle>& attributes, bool& any) {
    // With only z given, the list is None, None, the value of z, None, None, None, and any becomes
    // true. The gaps are kept because a direction is known only by its place in the list.
    nb::list values;
    // The flag is reset here, so what the caller had in it does not matter. The caller must test
    // it before writing the list, since the list has an item per attribute even when nothing is
    // set.
    any = false;
    for (nb::handle attribute : attributes) {
        nb::object kind = get_own(self, attribute);
        if (kind.is_none()) {
            values.append(nb::none());
        } else {
            values.append(value_of(kind));
            any = true;
        }
    }
    return values;
}

// The same for values written as they are.
nb::list plain_or_none(nb::handle self, const std::vector<nb::handle>& attributes, bool& any) {
    nb::list values;
    any = false;
    for (nb::handle attribute : attributes) {
        nb::object value = get_own(self, attribute);
        // The test is for None and not for truth, so a stiffness of 0.0 counts as given and makes
        // the caller write the list.
        any = any || !value.is_none();
        values.append(value);
    }
    return values;
}

// What every line support keeps, as its subclasses hand it over.
struct LineSupportArguments {
    // These are borrowed handles that hold no reference. The struct may be used only while the
    // call's arguments are alive, so it must not be kept after __init__ returns.
    nb::handle kind[DIRECTIONS];
    nb::handle stiffness[DIRECTIONS];
    nb::handle function[DIRECTIONS];
    nb::handle c_sys, c_def, position_x1, position_x2, origin;
};

// `LineSupport.__init__` after its base's: all its checks, in order (rotations, stiffnesses, functions), then
// the attributes.
void store_line_support(nb::handle self, const LineSupportArguments& given) {
    // The enumeration is reached through the instance, so the subclasses find the one that
    // LineSupport declares. The member names below must match that declaration.
    nb::object freedom = get_own(self, "Freedom"_name);
    nb::object nonlinear = freedom.attr("NONLINEAR"_name);
    nb::object flexible = freedom.attr("FLEXIBLE"_name);
    nb::object flexible_press = freedom.attr("FLEXIBLE_PRESS_ONLY"_name);
    nb::object flexible_tension = freedom.attr("FLEXIBLE_TENSION_ONLY"_name);
    // Rotations take only these four kinds. The press-only and tension-only kinds are accepted for
    // x, y and z but refused for rx, ry and rz.
    nb::object rotation_kinds[] = {freedom.attr("FREE"_name), freedom.attr("RIGID"_name), flexible, nonlinear};
    for (std::size_t d = 3; d < DIRECTIONS; ++d) {
        nb::handle kind = given.kind[d];
        // A rotation without a kind is left alone here; it is stored as None, and the freedom
        // property later reads it as rigid.
        if (!truthy(kind)) continue;
        bool allowed = false;
        for (const nb::object& rotation : rotation_kinds) allowed = allowed || kind.equal(rotation);
        if (!allowed)
            raise_error(PyExc_ValueError,
                        message("{} must be of type FREE | RIGID | FLEXIBLE | NONLINEAR", DIRECTION_NAMES[d]));
    }
    // This covers all six directions, though a press-only or tension-only rotation has already
    // been refused above. RIGID_PRESS_ONLY and RIGID_TENSION_ONLY need no stiffness. Only None
    // counts as missing: x = FLEXIBLE with stiffness_x = 0.0 passes, while without a stiffness it
    // raises "stiffness_x must be defined when x = ...".
    for (std::size_t d = 0; d < DIRECTIONS; ++d) {
        nb::handle kind = given.kind[d];
        if (given.stiffness[d].is_none() && (kind.equal(flexible) || kind.equal(flexible_press) ||
                                             kind.equal(flexible_tension) || kind.equal(nonlinear)))
            raise_error(PyExc_ValueError, message("stiffness_{} must be defined when {} = {}", DIRECTION_NAMES[d],
                                                  DIRECTION_NAMES[d], kind));
    }
    // A nonlinear direction needs both a stiffness and a function. Because this is a separate
    // loop, a missing stiffness in z is reported before a missing function in x.
    for (std::size_t d = 0; d < DIRECTIONS; ++d) {
        nb::handle kind = given.kind[d];
        if (given.function[d].is_none() && kind.equal(nonlinear))
            raise_error(PyExc_ValueError, message("function_{} must be defined when {} = {}", DIRECTION_NAMES[d],
                                                  DIRECTION_NAMES[d], kind));
    }
    // The three name lists are built on the first call and shared by later ones. They are indexed
    // by the same d as the handles in given.
    static const auto kinds = interned_names(KIND_ATTRIBUTES);
    static const auto stiffnesses = interned_names(STIFFNESS_ATTRIBUTES);
    static const auto functions = interned_names(FUNCTION_ATTRIBUTES);
    // Nothing is stored until all three loops of checks have passed, so a refused argument leaves
    // none of these attributes behind. The id and name were stored earlier by the callers.
    for (std::size_t d = 0; d < DIRECTIONS; ++d) set_own(self, kinds[d], given.kind[d]);
    for (std::size_t d = 0; d < DIRECTIONS; ++d) set_own(self, stiffnesses[d], given.stiffness[d]);
    for (std::size_t d = 0; d < DIRECTIONS; ++d) set_own(self, functions[d], given.function[d]);
    // These five have no leading underscore and no check in this function. The caller does any
    // check on the positions itself, as line_support_surface_init does.
    set_own(self, "c_sys"_name, given.c_sys);
    set_own(self, "c_def"_name, given.c_def);
    set_own(self, "position_x1"_name, given.position_x1);
    set_own(self, "position_x2"_name, given.position_x2);
    set_own(self, "origin"_name, given.origin);
}

// The arguments from `first` on, three per direction (kind, stiffness, function). Then the stretch from
// `stretch` on: c_sys, then (after `skip` more arguments) c_def, position_x1, position_x2, origin.
LineSupportArguments with_functions(const Args& a, std::size_t first, std::size_t stretch, std::size_t skip) {
    LineSupportArguments given;
    for (std::size_t d = 0; d < DIRECTIONS; ++d) {
        // With first = 3, direction z (d = 2) is read from positions 9, 10 and 11. The six
        // directions take 18 positions, so they end at first + 17.
        given.kind[d] = a[first + 3 * d];
        given.stiffness[d] = a[first + 3 * d + 1];
        given.function[d] = a[first + 3 * d + 2];
    }
    given.c_sys = a[stretch];
    // The skipped place is for a parameter that only the subclass has. In LineSupportLine c_sys is
    // at 22 and extent at 23, so with skip = 1 this reads c_def at 22 + 1 + 1 = 24.
    given.c_def = a[stretch + 1 + skip];
    given.position_x1 = a[stretch + 2 + skip];
    given.position_x2 = a[stretch + 3 + skip];
    given.origin = a[stretch + 4 + skip];
    return given;
}

// Positions 0 to 2 are self, object_id and name. The directions therefore start at 3 and end at
// 20, which puts c_sys at 21 with the other four right after it. A change to the signature's order
// must be followed here.
nb::object line_support_init(const Args& a) {
    keep_id_and_name(a);
    store_line_support(a[0], with_functions(a, 3, 21, 0));
    return nb::none();
}

// `super().__init__(object_id, name, x, stiffness_x, function_x, ..., rz, stiffness_rz, function_rz, c_sys, c_def,
// position_x1, position_x2, origin)` in a class whose base is LineSupport.
void keep_line_support(const Args& a, const LineSupportArguments& given) {
    nb::handle self = a[0];
    // This shortcut does the work of the two named functions without a Python call: id and name
    // first, then the line support's checks and attributes. A step added to line_support_init must
    // be added here as well, or the two paths will differ.
    if (bases_own(a, {line_support_init, framix_object_init})) {
        store_id_and_name(self, a["object_id"], a["name"]);
        store_line_support(self, given);
        return;
    }
    // Otherwise the base's __init__ is called with the full list of positional values. There are 2
    // + 18 + 5 = 25 of them, in the order of LineSupport's signature; self is not among them.
    nb::object init = base_init(a);
    nb::list values;
    values.append(a["object_id"]);
    values.append(a["name"]);
    // The three values of a direction stay together, matching how with_functions reads them on the
    // other side. Grouping them by kind, stiffness and function instead would shift nearly every
    // argument.
    for (std::size_t d = 0; d < DIRECTIONS; ++d) {
        values.append(given.kind[d]);
        values.append(given.stiffness[d]);
        values.append(given.function[d]);
    }
    for (nb::handle value : {given.c_sys, given.c_def, given.position_x1, given.position_x2, given.origin})
        values.append(value);
    call(init, nb::tuple(values), nb::dict());
}

// One getter for the six functions, told apart by the attribute it reads.
struct Attribute {
    const char* name;
};
// The properties keep pointers to these elements and use them on later reads, so the array must
// outlive the declaring function. Namespace-level storage ensures that; a local array would leave
// the pointers dangling.
constexpr Attribute FUNCTION_GETTERS[DIRECTIONS] = {{"_function_x"},  {"_function_y"},  {"_function_z"},
                                                    {"_function_rx"}, {"_function_ry"}, {"_function_rz"}};

// The entries after "freedom" and "stiffness" that both line supports write when set.
void put_line_support_options(nb::dict entries, nb::handle self, bool with_extent) {
    put_present_value(entries, "c_sys"_name, get_own(self, "c_sys"_name));
    // Only LineSupportLine sets an extent, so the flag keeps the attribute from being read on an
    // object that does not have it.
    if (with_extent) put_present_value(entries, "extent"_name, get_own(self, "extent"_name));
    put_present_value(entries, "c_def"_name, get_own(self, "c_def"_name));
    // The positions are plain numbers and go through put_present, while the enumeration members
    // around them go through put_present_value.
    put_present(entries, "position_x1"_name, get_own(self, "position_x1"_name));
    put_present(entries, "position_x2"_name, get_own(self, "position_x2"_name));
    put_present_value(entries, "origin"_name, get_own(self, "origin"_name));
}

// The "stiffness" entry: the six stiffnesses, when one of them is given.
void put_stiffness(nb::dict entries, nb::handle self) {
    static const auto stiffnesses = interned_names(STIFFNESS_ATTRIBUTES);
    bool any = false;
    nb::list stiffness = plain_or_none(self, stiffnesses, any);
    // One given stiffness is enough to write all six places. With stiffness_z = 1000.0 alone the
    // entry is None, None, 1000.0, None, None, None; with none given there is no entry at all.
    if (any) entries["stiffness"_name] = stiffness;
}

// The order is that of the last seven parameters of PointSupportLine.__init__, positions 16 to 22.
// point_support_line_serialize reads the attributes back by these underscored names and writes
// them under keys without the underscore.
constexpr const char* POINT_SUPPORT_LINE_OPTIONS[] = {"_default_size", "_c_sys",  "_c_def",  "_position_x",
                                                      "_origin",       "_repeat", "_delta_x"};

// --- LineSupport

void declare_line_support(ModuleBody& body) {
    nb::handle base = body["_FramixObject"];
    // The subclasses look this class up by its name in the body. Since its __init__ is abstract,
    // each of them declares its own and passes the shared arguments on through keep_line_support.
    ClassStatement cls(body, "LineSupport", {base, body["ABC"]});
    cls.doc(" Abstract base class of all line supports. ");
    // The C++ code reaches these enumerations by name through the instance: Freedom in the checks,
    // CDef in the surface support, Constraint and Type in the properties. Renaming one, or a
    // member used there, breaks those lookups only when they run.
    enumerations(cls, {
        {"Constraint", "FIXED HINGED SLIDING CUSTOM"},
        {"Type", "LINE FOUNDATION_STRIP WALL"},
        {"Freedom",
         "FREE RIGID FLEXIBLE RIGID_PRESS_ONLY RIGID_TENSION_ONLY FLEXIBLE_PRESS_ONLY FLEXIBLE_TENSION_ONLY "
         "NONLINEAR"},
        {"CSys", "GLOBAL LOCAL"},
        {"CDef", "ABSOLUTE RELATIVE", CDEF_BEAM_DOC},
        {"Extent", "FULL SPAN",
         "- **FULL** - support across the full length\n"
         "- **SPAN** - support across a span"},
        {"Origin", "FROM_START FROM_END", ORIGIN_BEAM_DOC},
    });
    // Argument positions: self, object_id, name, then the class's own.
    cls.abstract_method("__init__",
                        "(self, object_id: int, name: str, "
                        "x: Freedom = None, stiffness_x: float = None, function_x: NonLinearFunction = None, "
                        "y: Freedom = None, stiffness_y: float = None, function_y: NonLinearFunction = None, "
                        "z: Freedom = None, stiffness_z: float = None, function_z: NonLinearFunction = None, "
                        "rx: Freedom = None, stiffness_rx: float = None, function_rx: NonLinearFunction = None, "
                        "ry: Freedom = None, stiffness_ry: float = None, function_ry: NonLinearFunction = None, "
                        "rz: Freedom = None, stiffness_rz: float = None, function_rz: NonLinearFunction = None, "
                        "c_sys: CSys = None, c_def: CDef = None, position_x1: float = None, "
                        "position_x2: float = None, origin: Origin = None)",
                        line_support_init);
    // This is a constant and reads nothing stored on the object: each direction has its own kind,
    // so the support as a whole reports CUSTOM whatever those kinds are.
    cls.property("constraint", {.get = [](const Args& a) -> nb::object {
                                    return get_own(a["self"], "Constraint"_name).attr("CUSTOM"_name);
                                }, .get_signature = "(self) -> \"LineSupport.Constraint\""});
    // A direction without a kind reads as rigid.
    cls.property("freedom", {.get = [](const Args& a) {
                                 // The tuple is built anew on each read from the six stored kinds.
                                 // With only z = FREE it is RIGID, RIGID, FREE, RIGID, RIGID,
                                 // RIGID. The stored None values stay as they are, which lets
                                 // LineSupportSurface still tell an unset direction from a rigid
                                 // one.
                                 nb::handle self = a[0];
                                 static const auto kinds = interned_names(KIND_ATTRIBUTES);
                                 nb::object rigid = get_own(self, "Freedom"_name).attr("RIGID"_name);
                                 nb::list freedom;
                                 for (nb::handle attribute : kinds) {
                                     nb::object kind = get_own(self, attribute);
                                     freedom.append(truthy(kind) ? kind : rigid);
                                 }
                                 return nb::tuple(freedom);
                             },
                             .get_signature = "(self) -> Tuple[\"LineSupport.Freedom\", "
                                              "\"LineSupport.Freedom\", \"LineSupport.Freedom\", "
                                              "\"LineSupport.Freedom\", \"LineSupport.Freedom\", "
                                              "\"LineSupport.Freedom\"]"});
    // Unlike freedom, this fills in no default: a direction without a stiffness gives None. The
    // tuple has six items even when no stiffness was given.
    cls.property("stiffness", {.get = [](const Args& a) {
                                   static const auto stiffnesses = interned_names(STIFFNESS_ATTRIBUTES);
                                   nb::list stiffness;
                                   for (nb::handle attribute : stiffnesses)
                                       stiffness.append(get_own(a["self"], attribute));
                                   return nb::tuple(stiffness);
                               },
                               .get_signature = "(self) -> Tuple[Optional[float], Optional[float], "
                                                "Optional[float], Optional[float], Optional[float], "
                                                "Optional[float]]"});
    // The six getters share one function without captures. Each property gets its own element of
    // FUNCTION_GETTERS as a constant, and that is how the shared body knows which direction it
    // serves.
    for (std::size_t d = 0; d < DIRECTIONS; ++d)
        cls.property(FUNCTION_KEYS[d], {.get = Body([](const Args& a) -> nb::object {
                                                 return get_own(a["self"], interned(a.constant<Attribute>().name));
                                             }, &FUNCTION_GETTERS[d]),
                                        .get_signature = "(self) -> Optional[NonLinearFunction]"});
    instantiate_directly(cls.finish());
}

// --- LineSupportLine

nb::object line_support_line_serialize(const Args& a) {
    nb::handle self = a[0];
    nb::dict entries = id_and_name(self);
    entries["beam"_name] = id_of(get_own(self, "_beam"_name));
    nb::list freedom;
    // This reads the freedom property and not the stored kinds, so unset directions are written
    // with the value of RIGID. The entry is therefore written even if no kind was given.
    for (nb::handle kind : get_own(self, "freedom"_name)) freedom.append(value_of(kind));
    entries["freedom"_name] = freedom;
    put_stiffness(entries, self);
    static const auto functions = interned_names(FUNCTION_ATTRIBUTES);
    static const auto keys = interned_names(FUNCTION_KEYS);
    for (std::size_t d = 0; d < DIRECTIONS; ++d) {
        nb::object function = get_own(self, functions[d]);
        // A function is written as a reference by id under its own key, such as "function_z". A
        // direction without a function leaves its key out, whereas the stiffness list marks such a
        // gap with None.
        if (truthy(function)) entries[keys[d]] = id_of(function);
    }
    // The flag is true here because the __init__ of this class stores an extent.
    put_line_support_options(entries, self, true);
    return piece("LineSupportLine"_name, entries);
}

// LineSupport is taken from the body, so it has to be declared first.
void declare_line_support_line(ModuleBody& body) {
    ClassStatement cls(body, "LineSupportLine", {body["LineSupport"]});
    cls.method(
        "__init__",
        "(self, object_id: int, name: str, beam: Beam, "
        "x: LineSupport.Freedom = None, stiffness_x: float = None, function_x: NonLinearFunction = None, "
        "y: LineSupport.Freedom = None, stiffness_y: float = None, function_y: NonLinearFunction = None, "
        "z: LineSupport.Freedom = None, stiffness_z: float = None, function_z: NonLinearFunction = None, "
        "rx: LineSupport.Freedom = None, stiffness_rx: float = None, function_rx: NonLinearFunction = None, "
        "ry: LineSupport.Freedom = None, stiffness_ry: float = None, function_ry: NonLinearFunction = None, "
        "rz: LineSupport.Freedom = None, stiffness_rz: float = None, function_rz: NonLinearFunction = None, "
        "c_sys: LineSupport.CSys = None, extent: LineSupport.Extent = None, c_def: LineSupport.CDef = None, "
        "position_x1: float = None, position_x2: float = None, origin: LineSupport.Origin = None)",
        TESSAM_BUILDER_DOC("create_line_support_on_beam") TESSAM_ID_AND_NAME_DOC
        ":param beam: beam along which the support acts\n"
        ":param x: constraint type in the X direction\n"
        ":param stiffness_x: stiffness in the X direction [N/m2], needed when x is FLEXIBLE, "
        "FLEXIBLE_PRESS_ONLY, FLEXIBLE_TENSION_ONLY or NONLINEAR\n"
        ":param function_x: nonlinear function in the X direction, needed when x is NONLINEAR\n"
        ":param y: constraint type in the Y direction\n"
        ":param stiffness_y: stiffness in the Y direction [N/m2]\n"
        ":param function_y: nonlinear function in the Y direction, needed when y is NONLINEAR\n"
        ":param z: constraint type in the Z direction\n"
        ":param stiffness_z: stiffness in the Z direction [N/m2]\n"
        ":param function_z: nonlinear function in the Z direction, needed when z is NONLINEAR\n"
        ":param rx: constraint type of the rotation about X\n"
        ":param stiffness_rx: rotational stiffness about X [Nm/m/rad], needed when rx is FLEXIBLE or NONLINEAR\n"
        ":param function_rx: nonlinear function of the rotation about X, needed when rx is NONLINEAR\n"
        ":param ry: constraint type of the rotation about Y\n"
        ":param stiffness_ry: rotational stiffness about Y [Nm/m/rad], needed when ry is FLEXIBLE or NONLINEAR\n"
        ":param function_ry: nonlinear function of the rotation about Y, needed when ry is NONLINEAR\n"
        ":param rz: constraint type of the rotation about Z\n"
        ":param stiffness_rz: rotational stiffness about Z [Nm/m/rad], needed when rz is FLEXIBLE or NONLINEAR\n"
        ":param function_rz: nonlinear function of the rotation about Z, needed when rz is NONLINEAR\n"
        ":param c_sys: coordinate system in which the directions are taken\n"
        ":param extent: whether the support covers the full length of the beam or a span\n"
        ":param c_def: how position_x1 and position_x2 are given: absolute or relative\n"
        ":param position_x1: start of the support along the beam, measured from origin ([m] with ABSOLUTE, "
        "else a fraction of the length)\n"
        ":param position_x2: end of the support along the beam, in the units of position_x1\n"
        ":param origin: end of the beam from which position_x1 and position_x2 are measured",
               [](const Args& a) {
                   nb::handle self = a[0];
                   // The beam takes position 3, which moves the directions to 4 through 21 and
                   // c_sys to 22. The skip of 1 steps over extent at 23, leaving c_def, the two
                   // positions and origin at 24 to 27.
                   keep_line_support(a, with_functions(a, 4, 22, 1));
                   // The class's own attributes follow the shared ones, so when a check in
                   // keep_line_support raises, neither the beam nor the extent is stored.
                   set_own(self, "_beam"_name, a["beam"]);
                   set_own(self, "extent"_name, a["extent"]);
               });
    cls.property("beam", {.get = [](const Args& a) -> nb::object { return get_own(a["self"], "_beam"_name); },
                          .get_signature = "(self) -> Beam"});
    // The type is fixed by the class and is not kept per object. It is only readable as a
    // property; the serializer of this class does not write it.
    cls.property("spring_type", {.get = [](const Args& a) -> nb::object {
                                     return get_own(a["self"], "Type"_name).attr("LINE"_name);
                                 },
                                 .get_signature = "(self) -> LineSupport.Type"});
    cls.method("_serialize", "(self) -> Dict[str, dict]", line_support_line_serialize);
    instantiate_directly(cls.finish());
}

// --- LineSupportSurface

nb::object line_support_surface_init(const Args& a) {
    nb::handle self = a[0];
    LineSupportArguments given;
    // Here a direction takes two places instead of three, so with_functions cannot be used.
    // Direction z (d = 2) is at 8 with its stiffness at 9, and the last one, rz, ends at 15.
    for (std::size_t d = 0; d < DIRECTIONS; ++d) {
        given.kind[d] = a[4 + 2 * d];
        given.stiffness[d] = a[5 + 2 * d];
        // The handle outlives the temporary it is made from, which works because the interpreter
        // keeps None alive. With no function in any direction, NONLINEAR is refused: x = NONLINEAR
        // with a stiffness passes the stiffness check and then raises for function_x.
        given.function[d] = nb::none();
    }
    // The six pairs fill 4 to 15, so the common tail starts at 16. This class has no extent, so
    // the five values follow one another without a gap.
    given.c_sys = a[16];
    given.c_def = a[17];
    given.position_x1 = a[18];
    given.position_x2 = a[19];
    given.origin = a[20];
    // The shared checks and attributes come before the checks on the edge and the positions. If
    // several arguments are wrong, an error about a rotation, stiffness or function is therefore
    // raised first.
    keep_line_support(a, given);
    nb::handle edge = a["edge"];
    check_edge_number(edge);
    // The positions are checked together with c_def because it decides whether they are lengths or
    // fractions of the edge. By now they have been stored, but _edge is set only after this
    // passes.
    check_positions(given.c_def, get_own(self, "CDef"_name).attr("ABSOLUTE"_name), given.position_x1,
                    given.position_x2);
    set_own(self, "_edge"_name, edge);
    return nb::none();
}

void declare_line_support_surface(ModuleBody& body) {
    ClassStatement cls(body, "LineSupportSurface", {body["LineSupport"]});
    cls.method("__init__",
               "(self, object_id: int, name: str, edge: Union[Tuple[Plane, int], \"InternalEdge\"], "
               "x: LineSupport.Freedom = None, stiffness_x: float = None, "
               "y: LineSupport.Freedom = None, stiffness_y: float = None, "
               "z: LineSupport.Freedom = None, stiffness_z: float = None, "
               "rx: LineSupport.Freedom = None, stiffness_rx: float = None, "
               "ry: LineSupport.Freedom = None, stiffness_ry: float = None, "
               "rz: LineSupport.Freedom = None, stiffness_rz: float = None, "
               "c_sys: LineSupport.CSys = None, c_def: LineSupport.CDef = None, position_x1: float = None, "
               "position_x2: float = None, origin: LineSupport.Origin = None)",
               TESSAM_BUILDER_DOC("create_line_support_on_plane") TESSAM_ID_AND_NAME_DOC
               ":param edge: a plane and the number of one of its edges (edge 1 runs from the plane's first "
               "corner node to its second, and so on), or an InternalEdge\n"
               ":param x: constraint type in the X direction\n"
               ":param stiffness_x: stiffness in the X direction [N/m2], needed when x is FLEXIBLE\n"
               ":param y: constraint type in the Y direction\n"
               ":param stiffness_y: stiffness in the Y direction [N/m2], needed when y is FLEXIBLE\n"
               ":param z: constraint type in the Z direction\n"
               ":param stiffness_z: stiffness in the Z direction [N/m2], needed when z is FLEXIBLE\n"
               ":param rx: constraint type of the rotation about X\n"
               ":param stiffness_rx: rotational stiffness about X [Nm/m/rad], needed when rx is FLEXIBLE\n"
               ":param ry: constraint type of the rotation about Y\n"
               ":param stiffness_ry: rotational stiffness about Y [Nm/m/rad], needed when ry is FLEXIBLE\n"
               ":param rz: constraint type of the rotation about Z\n"
               ":param stiffness_rz: rotational stiffness about Z [Nm/m/rad], needed when rz is FLEXIBLE\n"
               ":param c_sys: coordinate system in which the directions are taken\n"
               ":param c_def: how position_x1 and position_x2 are given: absolute or relative\n"
               ":param position_x1: start of the support along the edge, measured from origin ([m] with "
               "ABSOLUTE, else a fraction of the edge length)\n"
               ":param position_x2: end of the support along the edge, in the units of position_x1\n"
               ":param origin: end of the edge from which position_x1 and position_x2 are measured",
               line_support_surface_init);
    // The plane is not stored separately. It is worked out from the edge on each read, so the two
    // cannot disagree.
    cls.property("plane", {.get = [](const Args& a) { return edge_plane(get_own(a["self"], "_edge"_name)); },
                           .get_signature = "(self) -> Plane"});
    // Unlike a support on a beam, a direction without a kind is written as None; no kind at all leaves
    // "freedom" out.
    cls.method("_serialize", "(self) -> Dict[str, dict]",
               [](const Args& a) {
                   nb::handle self = a[0];
                   nb::dict entries = id_and_name(self);
                   entries["edge"_name] = edge_entry(get_own(self, "_edge"_name));
                   static const auto kinds = interned_names(KIND_ATTRIBUTES);
                   bool any = false;
                   // This reads the stored kinds directly and bypasses the freedom property, which
                   // would turn the unset directions into RIGID.
                   nb::list freedom = values_or_none(self, kinds, any);
                   if (any) entries["freedom"_name] = freedom;
                   put_stiffness(entries, self);
                   // The flag is false because this class stores no extent. No function entries
                   // are written either, as __init__ hands over None for all six.
                   put_line_support_options(entries, self, false);
                   return piece("LineSupportSurface"_name, entries);
               });
    instantiate_directly(cls.finish());
}

// --- SurfaceSupportSurface

void declare_surface_support_surface(ModuleBody& body) {
    nb::handle base = body["_FramixObject"];
    ClassStatement cls(body, "SurfaceSupportSurface", {base});
    cls.method("__init__", "(self, object_id: int, name: str, plane: Plane, subsoil: Subsoil)",
               TESSAM_BUILDER_DOC("create_surface_support") TESSAM_ID_AND_NAME_DOC
               ":param plane: plane to which the support is attached\n"
               ":param subsoil: subsoil that represents the support",
               [](const Args& a) {
                   // The underscored names are those the two properties and _serialize read, so
                   // they must change together.
                   keep_with_id_and_name(a, {"_object_id", "_name", "_plane", "_subsoil"});
               });
    cls.property("plane", {.get = [](const Args& a) -> nb::object { return get_own(a["self"], "_plane"_name); },
                           .get_signature = "(self) -> Plane"});
    cls.property("subsoil", {.get = [](const Args& a) -> nb::object { return get_own(a["self"], "_subsoil"_name); },
                             .get_signature = "(self) -> Subsoil"});
    cls.method("_serialize", "(self) -> Dict[str, dict]",
               [](const Args& a) {
                   nb::handle self = a[0];
                   nb::dict entries = id_and_name(self);
                   // The plane and the subsoil are written as references by id, not in full. Both
                   // entries are set without a test, since neither argument has a default.
                   entries["plane"_name] = id_of(get_own(self, "_plane"_name));
                   entries["subsoil"_name] = id_of(get_own(self, "_subsoil"_name));
                   return piece("SurfaceSupportSurface"_name, entries);
               });
    instantiate_directly(cls.finish());
}

}  // namespace

// LineSupport must come first, because the next two look it up in the body as their base.
// SurfaceSupportSurface builds on _FramixObject directly and could stand anywhere in this order.
void declare_line_supports(ModuleBody& body) {
    declare_line_support(body);
    declare_line_support_line(body);
    declare_line_support_surface(body);
    declare_surface_support_surface(body);
}

namespace {

// --- PointSupport

nb::object point_support_serialize(const Args& a) {
    nb::handle self = a[0];
    nb::dict entries = id_and_name(self);
    entries["node"_name] = id_of(get_own(self, "_node"_name));
    // The constraint property has a fixed value, so this entry is the value of CUSTOM for every
    // point support that does not override the property.
    entries["constraint"_name] = value_of(get_own(self, "constraint"_name));
    entries["spring_type"_name] = value_of(get_own(self, "spring_type"_name));
    nb::list freedom;
    for (nb::handle member : get_own(self, "freedom"_name)) freedom.append(value_of(member));
    // The entry is a tuple here, while the line supports and PointSupportLine write a list under
    // the same key. No direction is filled in or left out: the items are those of the freedom
    // given to __init__.
    entries["freedom"_name] = nb::tuple(freedom);
    entries["stiffness"_name] = plain_copy(get_own(self, "stiffness"_name));
    // The size is written without a test, so the default of 0.2 goes out when the caller gives
    // none.
    entries["default_size"_name] = get_own(self, "default_size"_name);
    entries["c_sys"_name] = value_of(get_own(self, "c_sys"_name));
    nb::object angle = get_own(self, "_angle"_name);
    // Truth decides here, so None and an empty tuple both leave the key out. An angle of (0, 0, 0)
    // is a tuple with items, hence true, and is written.
    if (truthy(angle)) entries["angle"_name] = plain_copy(angle);
    return piece("PointSupport"_name, entries);
}

void declare_point_support(ModuleBody& body) {
    nb::handle base = body["_FramixObject"];
    ClassStatement cls(body, "PointSupport", {base});
    enumerations(cls, {
        {"Constraint", "FIXED HINGED SLIDING CUSTOM"},
        {"Type", "STANDARD PAD_FOUNDATION COLUMN"},
        {"Freedom", "FREE RIGID FLEXIBLE", FREEDOM_DOC},
        {"CSys", "GLOBAL LOCAL"},
    });
    cls.method("__init__",
               "(self, object_id: int, name: str, node: Node, spring_type: Type, "
               "freedom: Tuple[Freedom, Freedom, Freedom, Freedom, Freedom, Freedom], "
               "stiffness: Tuple[float, float, float, float, float, float], c_sys: CSys, "
               "default_size: float = 0.2, angle: Tuple[float, float, float] = None)",
               TESSAM_BUILDER_DOC("create_point_support") TESSAM_ID_AND_NAME_DOC
               ":param node: node to which the support is attached\n"
               ":param spring_type: spring type of the support\n"
               ":param freedom: constraint of each component, in the order X, Y, Z, Rx, Ry, Rz\n"
               ":param stiffness: stiffness of each component in the same order [N/m]; it matters for the "
               "components that are FLEXIBLE\n"
               ":param c_sys: coordinate system of the support\n"
               ":param default_size: size of the support [m]\n"
               ":param angle: rotation of the support about the global X, Y and Z axes (Rx, Ry, Rz) [deg]",
               [](const Args& a) {
                   // This __init__ makes no check of its own that a FLEXIBLE component has a
                   // stiffness, unlike the line supports and PointSupportLine. The names without
                   // an underscore are plain attributes that users can read directly.
                   keep_with_id_and_name(a, {"_object_id", "_name", "_node", "spring_type", "freedom", "stiffness",
                                      "default_size", "c_sys", "_angle"});
               });
    cls.property("node", {.get = [](const Args& a) -> nb::object { return get_own(a["self"], "_node"_name); },
                          .get_signature = "(self) -> Node"});
    cls.property("constraint", {.get = [](const Args& a) -> nb::object {
                                    return get_own(a["self"], "Constraint"_name).attr("CUSTOM"_name);
                                },
                                .get_signature = "(self) -> \"PointSupport.Constraint\""});
    cls.method("_serialize", "(self) -> Dict[str, dict]", point_support_serialize);
    instantiate_directly(cls.finish());
}

// --- PointSupportLine

nb::object point_support_line_init(const Args& a) {
    nb::handle self = a[0];
    keep_id_and_name(a);
    // The Freedom of this class has only FREE, RIGID and FLEXIBLE, so FLEXIBLE is the one kind
    // that needs a stiffness and a single comparison is enough.
    nb::object flexible = get_own(self, "Freedom"_name).attr("FLEXIBLE"_name);
    for (std::size_t d = 0; d < DIRECTIONS; ++d) {
        // Each direction takes two positions after the beam at 3. Direction ry (d = 4) has its
        // kind at 12 and its stiffness at 13.
        nb::handle kind = a[4 + 2 * d];
        if (a[5 + 2 * d].is_none() && kind.equal(flexible))
            raise_error(PyExc_ValueError, message("stiffness_{} must be defined when {} = {}", DIRECTION_NAMES[d],
                                                  DIRECTION_NAMES[d], kind));
    }
    nb::handle repeat = a["repeat"];
    // Without a repeat both checks are skipped, and a delta_x given alone is stored as it is. A
    // repeat of 0 raises, 1 passes without a delta_x, and 3 raises unless delta_x is given.
    if (!repeat.is_none()) {
        if (repeat < nb::int_(1)) raise_error(PyExc_ValueError, "repeat must be higher than 0");
        if (repeat > nb::int_(1) && a["delta_x"].is_none())
            raise_error(PyExc_ValueError, "delta_x must be defined when repeat is higher than 1");
    }
    static const auto kinds = interned_names(KIND_ATTRIBUTES);
    static const auto stiffnesses = interned_names(STIFFNESS_ATTRIBUTES);
    // Storing starts only after the stiffness and repeat checks, so a refused argument leaves just
    // the id and name on the object.
    set_own(self, "_beam"_name, a[3]);
    for (std::size_t d = 0; d < DIRECTIONS; ++d) set_own(self, kinds[d], a[4 + 2 * d]);
    for (std::size_t d = 0; d < DIRECTIONS; ++d) set_own(self, stiffnesses[d], a[5 + 2 * d]);
    set_attributes(a, POINT_SUPPORT_LINE_OPTIONS);
    return nb::none();
}

nb::object point_support_line_serialize(const Args& a) {
    nb::handle self = a[0];
    nb::dict entries = id_and_name(self);
    entries["beam"_name] = id_of(get_own(self, "_beam"_name));
    static const auto kinds = interned_names(KIND_ATTRIBUTES);
    bool any = false;
    // As with LineSupportSurface, unset directions stay None in the list and the entry is left out
    // when all six are unset. This class has no freedom property that would turn them into RIGID.
    nb::list freedom = values_or_none(self, kinds, any);
    if (any) entries["freedom"_name] = freedom;
    // This helper also serves the line supports. It works here because __init__ stores the
    // stiffnesses under the same STIFFNESS_ATTRIBUTES names.
    put_stiffness(entries, self);
    // The options default to None, and each is written only when set. None of them gets a default
    // value here, not even the size, for which PointSupport uses 0.2.
    put_present(entries, "default_size"_name, get_own(self, "_default_size"_name));
    put_present_value(entries, "c_sys"_name, get_own(self, "_c_sys"_name));
    put_present_value(entries, "c_def"_name, get_own(self, "_c_def"_name));
    put_present(entries, "position_x"_name, get_own(self, "_position_x"_name));
    put_present_value(entries, "origin"_name, get_own(self, "_origin"_name));
    put_present(entries, "repeat"_name, get_own(self, "_repeat"_name));
    put_present(entries, "delta_x"_name, get_own(self, "_delta_x"_name));
    return piece("PointSupportLine"_name, entries);
}

void declare_point_support_line(ModuleBody& body) {
    nb::handle base = body["_FramixObject"];
    ClassStatement cls(body, "PointSupportLine", {base});
    // These enumerations belong to this class and are not shared with PointSupport. The check in
    // __init__ compares against the Freedom declared here, which it finds through the instance.
    enumerations(cls, {
        {"Freedom", "FREE RIGID FLEXIBLE", FREEDOM_DOC},
        {"CSys", "GLOBAL LOCAL"},
        {"CDef", "ABSOLUTE RELATIVE", CDEF_BEAM_DOC},
        {"Origin", "FROM_START FROM_END", ORIGIN_BEAM_DOC},
    });
    cls.method("__init__",
               "(self, object_id: int, name: str, beam: Beam, "
               "x: \"PointSupportLine.Freedom\" = None, stiffness_x: float = None, "
               "y: \"PointSupportLine.Freedom\" = None, stiffness_y: float = None, "
               "z: \"PointSupportLine.Freedom\" = None, stiffness_z: float = None, "
               "rx: \"PointSupportLine.Freedom\" = None, stiffness_rx: float = None, "
               "ry: \"PointSupportLine.Freedom\" = None, stiffness_ry: float = None, "
               "rz: \"PointSupportLine.Freedom\" = None, stiffness_rz: float = None, "
               "default_size: float = None, c_sys: \"PointSupportLine.CSys\" = None, "
               "c_def: \"PointSupportLine.CDef\" = None, position_x: float = None, "
               "origin: \"PointSupportLine.Origin\" = None, repeat: int = None, delta_x: float = None)",
               TESSAM_BUILDER_DOC("create_point_support_on_beam") TESSAM_ID_AND_NAME_DOC
               ":param beam: beam on which the supports stand\n"
               ":param x: constraint type in the X direction\n"
               ":param stiffness_x: stiffness in the X direction [N/m], needed when x is FLEXIBLE\n"
               ":param y: constraint type in the Y direction\n"
               ":param stiffness_y: stiffness in the Y direction [N/m], needed when y is FLEXIBLE\n"
               ":param z: constraint type in the Z direction\n"
               ":param stiffness_z: stiffness in the Z direction [N/m], needed when z is FLEXIBLE\n"
               ":param rx: constraint type of the rotation about X\n"
               ":param stiffness_rx: rotational stiffness about X [Nm/rad], needed when rx is FLEXIBLE\n"
               ":param ry: constraint type of the rotation about Y\n"
               ":param stiffness_ry: rotational stiffness about Y [Nm/rad], needed when ry is FLEXIBLE\n"
               ":param rz: constraint type of the rotation about Z\n"
               ":param stiffness_rz: rotational stiffness about Z [Nm/rad], needed when rz is FLEXIBLE\n"
               ":param default_size: size of the support [m]\n"
               ":param c_sys: coordinate system in which the directions are taken\n"
               ":param c_def: how position_x and delta_x are given: absolute or relative\n"
               ":param position_x: position of the (first) support along the beam, measured from origin ([m] "
               "with ABSOLUTE, else a fraction of the length)\n"
               ":param origin: end of the beam from which position_x is measured\n"
               ":param repeat: number of equally spaced supports\n"
               ":param delta_x: distance between neighbouring supports, in the units of position_x; needed "
               "when repeat is greater than 1",
               point_support_line_init);
    cls.method("_serialize", "(self) -> Dict[str, dict]", point_support_line_serialize);
    instantiate_directly(cls.finish());
}

}  // namespace

// Both classes take _FramixObject from the body, so it has to be declared before this runs.
// Neither refers to the other, nor to the classes of declare_line_supports.
void declare_point_supports(ModuleBody& body) {
    declare_point_support(body);
    declare_point_support_line(body);
}

}  // namespace tessam::framix_object
