// Free loads and the loads on beams, plane edges, nodes and planes.
#include "tessam/external/framix/object/object.hpp"

namespace tessam::framix_object {

namespace {

// Declares to Python the load classes of a Framix model, each through a ClassStatement that puts
// nested enumerations, an __init__, properties and serialising on one class. Data takes one path:
// an __init__ checks its arguments and keeps them as attributes on the Python object, and the
// properties and _serialize later read those same attributes, so the attribute names are the
// contract between them. _serialize gathers the entries into a dict and hands it to piece with the
// class's name. FreeLoad has to be declared before the three classes that name it as their base,
// and _FramixObject and ABC must already be in the module body.
nb::object kept_load_case(const Args& a) { return get_own(a["self"], "_load_case"_name); }
nb::object kept_beam(const Args& a) { return get_own(a["self"], "_beam"_name); }
nb::object kept_node(const Args& a) { return get_own(a["self"], "_node"_name); }
// The plane is not stored on its own: it is worked out from the kept edge at each read. That edge
// is either a plane with an edge number or an InternalEdge, and edge_plane is given whichever was
// kept.
nb::object plane_of_edge(const Args& a) { return edge_plane(get_own(a["self"], "_edge"_name)); }

// The options of a load along a stretch, written each when it is set.
void put_stretch(nb::dict entries, nb::handle self) {
    // The class must have stored all four attributes before this runs, as None where nothing was
    // given: the two line moments do so through MOMENT_ATTRIBUTES, LineForceSurface through the
    // list in line_force_init. The enumeration members c_def and origin go through
    // put_present_value, the two plain numbers through put_present.
    put_present_value(entries, "c_def"_name, get_own(self, "_c_def"_name));
    put_present(entries, "position_x1"_name, get_own(self, "_position_x1"_name));
    put_present(entries, "position_x2"_name, get_own(self, "_position_x2"_name));
    put_present_value(entries, "origin"_name, get_own(self, "_origin"_name));
}

// `FreeLoad.__init__`'s stores after its base's.
void store_free_load(nb::handle self, nb::handle load_case, nb::handle direction, nb::handle select,
                     nb::handle validity, nb::handle load_type, nb::handle c_sys) {
    // Of these six only direction gets a public name, so the serialisers of the three derived
    // classes read "direction" but "_select", "_validity", "_load_type" and "_c_sys". Renaming one
    // here means renaming it in put_free_load_options and in those serialisers too.
    set_own(self, "_load_case"_name, load_case);
    set_own(self, "direction"_name, direction);
    set_own(self, "_validity"_name, validity);
    set_own(self, "_load_type"_name, load_type);
    set_own(self, "_select"_name, select);
    set_own(self, "_c_sys"_name, c_sys);
}

// Has two uses: it is the body of FreeLoad.__init__, and keep_free_load names it to bases_own when
// it decides whether the stores can be made directly. Whatever is added here has to be added to
// the direct branch of keep_free_load as well, or the two ways of building a load would differ.
nb::object free_load_init(const Args& a) {
    keep_id_and_name(a);
    store_free_load(a[0], a["load_case"], a["direction"], a["select"], a["validity"], a["load_type"], a["c_sys"]);
    return nb::none();
}

// `super().__init__(object_id, name, load_case, direction, select, validity, load_type, system)` in a class whose
// base is FreeLoad.
void keep_free_load(const Args& a, nb::handle select) {
    // The coordinate system is called system in the derived constructors and c_sys in FreeLoad's
    // own, so it is fetched here under the derived name. select is a parameter instead of being
    // read from the arguments, since FreeSurfaceLoad takes no such argument and works it out from
    // its selection.
    nb::handle self = a[0], object_id = a["object_id"], name = a["name"], load_case = a["load_case"],
               direction = a["direction"], validity = a["validity"], load_type = a["load_type"], system = a["system"];
    // There are two ways to the same result. When bases_own accepts these two initialisers for the
    // object's bases, their stores are made straight from C++; otherwise the base's __init__ is
    // called as Python would call it, so that a different base initialiser still gets its turn.
    if (bases_own(a, {free_load_init, framix_object_init})) {
        store_id_and_name(self, object_id, name);
        // The last argument lands in "_c_sys": a load built with system=GLOBAL is later written
        // with that member under the entry "c_sys".
        store_free_load(self, load_case, direction, select, validity, load_type, system);
    } else {
        // The arguments go by position, so their order has to stay that of FreeLoad.__init__'s
        // signature: select comes fifth, before validity and load_type, although the derived
        // constructors list these differently.
        base_init(a)(object_id, name, load_case, direction, select, validity, load_type, system);
    }
}

// Every free load's piece ends with the load type, validity and coordinate
// system, each when set.
void put_free_load_options(nb::dict entries, nb::handle self) {
    // Used by the line and point loads, whose pieces end with these three entries in this order.
    // FreeSurfaceLoad writes the same three itself, because its distribution and selection entries
    // stand between them.
    put_present_value(entries, "load_type"_name, get_own(self, "_load_type"_name));
    put_present_value(entries, "validity"_name, get_own(self, "_validity"_name));
    put_present_value(entries, "c_sys"_name, get_own(self, "_c_sys"_name));
}

// A new list of what is kept; none kept gives an empty one.
nb::object list_of(nb::handle kept) { return truthy(kept) ? new_list(kept) : nb::list(); }

// The constructor arguments that the two line moment classes have in common. A leading underscore
// belongs to the attribute and not to the argument: "_c_def" keeps the argument c_def, "m1" keeps
// m1. What the moment acts on is left out, since one class keeps "_beam" and the other "_edge";
// each stores that itself.
constexpr const char* MOMENT_ATTRIBUTES[] = {"_load_case", "m1",           "m2",           "_direction",
                                             "_c_def",     "_position_x1", "_position_x2", "_origin"};

// The moment's entries after the edge or beam: "load_case", "m1", then what is
// set.
void put_moment(nb::dict entries, nb::handle self) {
    // The load case and m1 are required by both constructors and are written without a test. From
    // m2 on an entry appears only when a value was given, so a uniform moment, made with m1 alone,
    // is told by the absence of "m2".
    entries["load_case"_name] = id_of(get_own(self, "_load_case"_name));
    entries["m1"_name] = get_own(self, "m1"_name);
    put_present(entries, "m2"_name, get_own(self, "m2"_name));
    put_present_value(entries, "direction"_name, get_own(self, "_direction"_name));
    put_stretch(entries, self);
}

// One getter for the four options whose absence reads as a member of its own,
// told apart by data.
struct Fallback {
    // The attribute that holds what the constructor was given, with its leading underscore.
    const char* attribute;
    // The name of the enumeration nested in the load's class; it is looked up through the object,
    // so the member returned is of that class's own enumeration.
    const char* enumeration;
    // The member to return when nothing was kept. For the location the three fields are
    // "_location", "Location" and "LENGTH", so a force made without a location reads as
    // Location.LENGTH.
    const char* member;
};
// The properties of LineForceSurface are given the addresses of these four and read them at each
// access, so they need static storage and cannot become locals of the function that declares the
// class.
constexpr Fallback FORCE_C_SYS{"_c_sys", "CSys", "LOCAL"}, FORCE_LOCATION{"_location", "Location", "LENGTH"},
    FORCE_C_DEF{"_c_def", "CDef", "RELATIVE"}, FORCE_ORIGIN{"_origin", "Origin", "FROM_START"};

nb::object kept_or_fallback(const Args& a) {
    // The Fallback comes from the pointer that was bound to this getter with Body when the
    // property was declared. One function thus serves c_sys, location, c_def and origin, and a
    // fifth such property would need just another Fallback.
    const Fallback& fallback = a.constant<Fallback>();
    nb::handle self = a[0];
    nb::object kept = get_own(self, interned(fallback.attribute));
    // The test is for truth and not for None, so whatever counts as false in Python reads as the
    // fallback. The attribute itself is left as it was, which lets _serialize still see that
    // nothing was given.
    if (truthy(kept)) return kept;
    return get_own(self, interned(fallback.enumeration)).attr(interned(fallback.member));
}

// The first five entries of both node loads.
nb::dict node_load_entries(nb::handle self) {
    // PointLoadNode and PointMomentNode start from this dict and add their own entries after it.
    // Both constructors must therefore keep "_node", "_load_case" and "load" under exactly these
    // names.
    nb::dict entries = id_and_name(self);
    entries["node"_name] = id_of(get_own(self, "_node"_name));
    entries["load_case"_name] = id_of(get_own(self, "_load_case"_name));
    entries["load"_name] = get_own(self, "load"_name);
    return entries;
}

namespace {

// --- FreeLoad

void declare_free_load(ModuleBody& body) {
    // ABC comes in as the second base so that an abstract __init__ is enforced: Python refuses to
    // create a FreeLoad itself, while a derived class that defines its own __init__ can be
    // created.
    ClassStatement cls(body, "FreeLoad", {body["_FramixObject"], body["ABC"]});
    cls.doc(" Abstract base class of all free loads. ");
    // These enumerations are inherited, and the derived loads use them as FreeLoad.Direction,
    // FreeLoad.Validity and so on. Location is taken by no argument of FreeLoad itself; the line
    // and surface loads need it. Each string lists the member names separated by spaces.
    enumerations(cls, {
        {"Direction", "X Y Z"},
        {"Select", "AUTO SELECT"},
        {"Type", "FORCE"},
        {"Validity", "ALL NEG_Z POS_Z FROM_TO ZERO_Z NEG_Z_INCL_ZERO POS_Z_INCL_ZERO"},
        {"CSys", "GLOBAL MEMBER_LCS LOAD_LCS"},
        {"Location", "LENGTH PROJECTION"},
    });
    // Abstract but not empty: the body does the common stores, and a derived class reaches it
    // through keep_free_load. The signature's order matters there, because that call passes the
    // values by position.
    cls.abstract_method("__init__",
                        "(self, object_id: int, name: str, load_case: LoadCase, direction: Direction, "
                        "select: Select, validity: Validity = None, load_type: Type = None, c_sys: CSys = None)",
                        "Do not use this __init__ directly, but create the object by "
                        ":meth:`~.framix.Model.create_free_line_load`, "
                        ":meth:`~.framix.Model.create_free_point_load` or "
                        ":meth:`~.framix.Model.create_free_surface_load`.",
                        free_load_init);
    // Only a getter is given. The load case is kept under a private name and is read, not
    // assigned, through this property.
    cls.property("load_case", {.get = kept_load_case, .get_signature = "(self) -> LoadCase"});
    instantiate_directly(cls.finish());
}

// --- FreeLineLoad

nb::object free_line_load_serialize(const Args& a) {
    // Unlike the surface load, this one writes distribution, select and location without asking
    // whether they were given: their arguments default to real members and not to None, so there
    // is a value to take.
    nb::handle self = a[0];
    nb::dict entries = id_and_name(self);
    entries["point_1"_name] = plain_copy(get_own(self, "point_1"_name));
    entries["point_2"_name] = plain_copy(get_own(self, "point_2"_name));
    entries["load_case"_name] = id_of(get_own(self, "_load_case"_name));
    // Enumeration members go through value_of and the load case through id_of, so the entries hold
    // a value or an id in place of the Python object. The magnitudes further down are plain
    // numbers and go in as they were kept.
    entries["direction"_name] = value_of(get_own(self, "direction"_name));
    entries["distribution"_name] = value_of(get_own(self, "_distribution"_name));
    entries["magnitude_1"_name] = get_own(self, "magnitude_1"_name);
    entries["magnitude_2"_name] = get_own(self, "magnitude_2"_name);
    entries["select"_name] = value_of(get_own(self, "_select"_name));
    entries["location"_name] = value_of(get_own(self, "_location"_name));
    put_free_load_options(entries, self);
    return piece("FreeLineLoad"_name, entries);
}

void declare_free_line_load(ModuleBody& body) {
    ClassStatement cls(body, "FreeLineLoad", {body["FreeLoad"]});
    // The only enumeration of its own; the rest come from FreeLoad. It is declared ahead of
    // __init__, whose signature names Distribution.TRAPEZOIDAL as a default.
    enumerations(cls, {{"Distribution", "UNIFORM TRAPEZOIDAL"}});
    cls.method("__init__",
               "(self, object_id: int, name: str, load_case: LoadCase, point_1: Tuple[float, float], "
               "point_2: Tuple[float, float], direction: FreeLoad.Direction, magnitude_1: float, "
               "magnitude_2: float, distribution: Distribution = Distribution.TRAPEZOIDAL, "
               "validity: FreeLoad.Validity = FreeLoad.Validity(0), load_type: FreeLoad.Type = FreeLoad.Type(0), "
               "select: FreeLoad.Select = FreeLoad.Select(0), system: FreeLoad.CSys = FreeLoad.CSys(0), "
               "location: FreeLoad.Location = FreeLoad.Location(0))",
               TESSAM_BUILDER_DOC("create_free_line_load") TESSAM_ID_AND_NAME_DOC
               ":param load_case: load case in which the load is placed\n"
               ":param point_1: XY coordinate of the first point\n"
               ":param point_2: XY coordinate of the second point\n"
               ":param direction: axis of the load\n"
               ":param magnitude_1: magnitude of the load in point_1 [N]\n"
               ":param magnitude_2: magnitude of the load in point_2 [N]\n"
               ":param distribution: distribution along the line\n"
               ":param validity: Z range in which the load is valid\n"
               ":param load_type: kind of load\n"
               ":param select: how the loaded parts are chosen\n"
               ":param system: coordinate system of the load\n"
               ":param location: length or projection",
               [](const Args& a) {
                   // The six values common to free loads, with the id and name, are kept by the
                   // shared helper; the list after it names just what the line load adds.
                   // distribution and location get private names and no property here, while
                   // points and magnitudes stay plain attributes that a caller can change before
                   // the load is serialised.
                   keep_free_load(a, a["select"]);
                   set_attributes(a,
                                  {"point_1", "point_2", "magnitude_1", "magnitude_2", "_distribution", "_location"});
               });
    cls.method("_serialize", "(self) -> Dict[str, dict]", free_line_load_serialize);
    instantiate_directly(cls.finish());
}

// --- FreePointLoad

void declare_free_point_load(ModuleBody& body) {
    ClassStatement cls(body, "FreePointLoad", {body["FreeLoad"]});
    cls.method("__init__",
               "(self, object_id: int, name: str, load_case: LoadCase, direction: FreeLoad.Direction, "
               "magnitude: float, position: Tuple[float, float], load_type: FreeLoad.Type = FreeLoad.Type(0), "
               "validity: FreeLoad.Validity = FreeLoad.Validity(0), select: FreeLoad.Select = FreeLoad.Select(0), "
               "system: FreeLoad.CSys = FreeLoad.CSys(0))",
               TESSAM_BUILDER_DOC("create_free_point_load") TESSAM_ID_AND_NAME_DOC
               ":param load_case: load case in which the load is placed\n"
               ":param direction: axis of the load\n"
               ":param magnitude: magnitude of the load [N]\n"
               ":param position: XY coordinate of the load\n"
               ":param load_type: kind of load\n"
               ":param validity: Z range in which the load is valid\n"
               ":param select: how the loaded parts are chosen\n"
               ":param system: coordinate system of the load",
               [](const Args& a) {
                   // Same division as in the line load: the helper keeps what FreeLoad knows, and
                   // the list adds the magnitude and the position, both under public names.
                   keep_free_load(a, a["select"]);
                   set_attributes(a, {"magnitude", "position"});
               });
    cls.method("_serialize", "(self) -> Dict[str, dict]",
               [](const Args& a) {
                   nb::handle self = a[0];
                   nb::dict entries = id_and_name(self);
                   // The entries have their own order, with the load case first and the position
                   // after the magnitude; the line load instead begins with its two points. The
                   // three optional entries again come last, through put_free_load_options.
                   entries["load_case"_name] = id_of(get_own(self, "_load_case"_name));
                   entries["direction"_name] = value_of(get_own(self, "direction"_name));
                   entries["select"_name] = value_of(get_own(self, "_select"_name));
                   entries["magnitude"_name] = get_own(self, "magnitude"_name);
                   entries["position"_name] = plain_copy(get_own(self, "position"_name));
                   put_free_load_options(entries, self);
                   return piece("FreePointLoad"_name, entries);
               });
    instantiate_directly(cls.finish());
}

// --- FreeSurfaceLoad

nb::object free_surface_load_init(const Args& a) {
    // The order of steps matters. The polygon is checked before anything is kept; then the values
    // are stored; the checks on q2 and q3 come last, because they ask the distribution property,
    // which reads the "_distribution" stored just before. Although points defaults to None in the
    // signature, leaving it out is an error here.
    nb::handle self = a[0];
    nb::handle points = a["points"], selection = a["selection"];
    // No points count as none at all.
    if (!truthy(points) || nb::len(points) < 3) raise_error(PyExc_ValueError, "Polygon must have at least 3 points");
    // Select is declared on FreeLoad and is found through the object by inheritance. A selection
    // of None or an empty list gives AUTO, and a list with one plane or more gives SELECT, so the
    // caller does not pass the select mode at all.
    nb::object selects = get_own(self, "Select"_name);
    nb::object select = truthy(selection) ? selects.attr("SELECT"_name) : selects.attr("AUTO"_name);
    keep_free_load(a, select);
    // The derived class's own values. Those with an underscore are read back through the
    // properties q2, q3, points, distribution and selection; "_location" has no property and is
    // read by the serialiser alone. q1 is a plain public attribute.
    set_attributes(a, {"q1", "_q2", "_q3", "_points", "_distribution", "_location", "_selection"});
    // A load without a distribution is one over the polygon's points.
    nb::object distribution = get_own(self, "distribution"_name);
    // The enumeration is taken from the object's class, so the comparisons below are with members
    // of the same Distribution that the property falls back on.
    nb::object distributions = get_own(self, "Distribution"_name);
    nb::object points_kind = distributions.attr("POINTS"_name);
    // UNIFORM is the one distribution that does without q2. With distribution left out the
    // property answers POINTS, so a load given q1 alone is refused here with a message that names
    // POINTS, and one meant to be uniform has to say UNIFORM. The message uses the distribution as
    // read and not the argument, which may be None.
    if (a["q2"].is_none() && (distribution.equal(distributions.attr("DIR_X"_name)) ||
                              distribution.equal(distributions.attr("DIR_Y"_name)) || distribution.equal(points_kind)))
        raise_error(PyExc_ValueError, message("q2 should be defined with distribution = {}.", distribution));
    // Reached by a POINTS load only once q2 is there, so a load that lacks both is told about q2
    // first. DIR_X and DIR_Y need two magnitudes and pass without q3. A magnitude of 0 counts as
    // given, since the test is for None.
    if (a["q3"].is_none() && distribution.equal(points_kind))
        raise_error(PyExc_ValueError, message("q3 should be defined with distribution = {}.", distribution));
    return nb::none();
}

nb::object free_surface_load_serialize(const Args& a) {
    nb::handle self = a[0];
    nb::dict entries = id_and_name(self);
    // Load case, direction, q1 and points are entered without a test: the first three are required
    // arguments, and the constructor has already refused a load with fewer than 3 points.
    entries["load_case"_name] = id_of(get_own(self, "_load_case"_name));
    entries["direction"_name] = value_of(get_own(self, "direction"_name));
    entries["q1"_name] = get_own(self, "q1"_name);
    entries["points"_name] = plain_copy(get_own(self, "_points"_name));
    // Whether these are written depends on their having been given and not on the distribution: a
    // q2 passed along with UNIFORM is kept and written too.
    put_present(entries, "q2"_name, get_own(self, "_q2"_name));
    put_present(entries, "q3"_name, get_own(self, "_q3"_name));
    // put_free_load_options is not used here, because distribution has to come between the load
    // type and the validity, and selection between the validity and the coordinate system.
    put_present_value(entries, "load_type"_name, get_own(self, "_load_type"_name));
    // Only a distribution that was given: the stand-in for none is not written.
    if (!get_own(self, "_distribution"_name).is_none())
        entries["distribution"_name] = value_of(get_own(self, "distribution"_name));
    put_present_value(entries, "validity"_name, get_own(self, "_validity"_name));
    nb::object selection = get_own(self, "_selection"_name);
    // An empty selection is treated like none and leaves the entry out, in line with the
    // constructor, which chose AUTO for it. The select mode has no entry in this piece: it shows
    // only through the presence or absence of "selection".
    if (truthy(selection)) entries["selection"_name] = ids_of(selection);
    put_present_value(entries, "c_sys"_name, get_own(self, "_c_sys"_name));
    put_present_value(entries, "location"_name, get_own(self, "_location"_name));
    return piece("FreeSurfaceLoad"_name, entries);
}

void declare_free_surface_load(ModuleBody& body) {
    ClassStatement cls(body, "FreeSurfaceLoad", {body["FreeLoad"]});
    enumerations(cls, {{"Distribution", "UNIFORM DIR_X DIR_Y POINTS"}});
    cls.method("__init__",
               "(self, object_id: int, name: str, load_case: LoadCase, direction: FreeLoad.Direction, q1: float, "
               "q2: float = None, q3: float = None, points: List[Tuple[float, float]] = None, "
               "distribution: Distribution = None, load_type: FreeLoad.Type = None, "
               "validity: FreeLoad.Validity = None, system: FreeLoad.CSys = None, "
               "location: FreeLoad.Location = None, selection: List[Plane] = None)",
               TESSAM_BUILDER_DOC("create_free_surface_load") TESSAM_ID_AND_NAME_DOC
               ":param load_case: load case in which the load is placed\n"
               ":param direction: direction of the load\n"
               ":param q1: magnitude of the load in the first point [N]\n"
               ":param q2: magnitude of the load in the second point [N]; for DIR_X, DIR_Y and POINTS only\n"
               ":param q3: magnitude of the load in the third point [N]; for POINTS only\n"
               ":param points: the polygon as a list of XY coordinates, at least 3\n"
               ":param distribution: distribution of the load (default POINTS)\n"
               ":param load_type: kind of load\n"
               ":param validity: Z range in which the load is valid\n"
               ":param system: coordinate system of the load\n"
               ":param location: true area or projection\n"
               ":param selection: one or more planes on which the load is generated; without planes the choice "
               "is automatic",
               free_surface_load_init);
    // q2 and q3 are returned as kept, None included. They have no setter, so the checks made in
    // the constructor are not bypassed by assigning to the property.
    cls.property("q2", {.get = [](const Args& a) -> nb::object { return get_own(a["self"], "_q2"_name); },
                        .get_signature = "(self) -> Optional[float]"});
    cls.property("q3", {.get = [](const Args& a) -> nb::object { return get_own(a["self"], "_q3"_name); },
                        .get_signature = "(self) -> Optional[float]"});
    // The caller gets a new list at each read, so appending to it or removing from it does not
    // change the polygon that was checked and will be serialised.
    cls.property("points", {.get = [](const Args& a) { return list_of(get_own(a["self"], "_points"_name)); },
                            .get_signature = "(self) -> Optional[List[Tuple[float, float]]]"});
    // The fallback is applied at reading and is not stored. "_distribution" stays None when none
    // was given, which is how the serialiser can leave the entry out while this property still
    // answers POINTS.
    cls.property("distribution", {.get = [](const Args& a) {
                                      nb::handle self = a[0];
                                      nb::object distribution = get_own(self, "_distribution"_name);
                                      return distribution.is_none()
                                                 ? nb::object(get_own(self, "Distribution"_name).attr("POINTS"_name))
                                                 : distribution;
                                  }, .get_signature = "(self) -> \"FreeSurfaceLoad.Distribution\""});
    // As with points, what is returned is a new list, and its planes are the ones kept. No
    // selection reads as an empty list although the signature says Optional.
    cls.property("selection", {.get = [](const Args& a) { return list_of(get_own(a["self"], "_selection"_name)); },
                               .get_signature = "(self) -> Optional[List[Plane]]"});
    cls.method("_serialize", "(self) -> Dict[str, dict]", free_surface_load_serialize);
    instantiate_directly(cls.finish());
}

}  // namespace

// FreeLoad goes first: the other three look it up in the module body as their base and cannot be
// declared without it. Among themselves those three may stand in any order.
void declare_free_loads(ModuleBody& body) {
    declare_free_load(body);
    declare_free_line_load(body);
    declare_free_point_load(body);
    declare_free_surface_load(body);
}

namespace {

// --- LineLoad

nb::object line_load_serialize(const Args& a) {
    nb::handle self = a[0];
    // The fourteen names given here are the ones assigned below, in the same order. Keep the two
    // in step when an entry is added, removed or moved.
    nb::dict entries = fixed_entries(self, "LineLoad"_name,
                                     {"beam"_name, "load_type"_name, "load_case"_name, "direction"_name,
                                      "distribution"_name, "load_start"_name, "load_end"_name, "c_sys"_name,
                                      "position_start"_name, "position_end"_name, "c_def"_name, "origin"_name,
                                      "ey"_name, "ez"_name});
    // Every argument of a LineLoad is required, so nothing is left out of its piece and no entry
    // is tested first. The load type comes before the load case here, whereas the constructor
    // takes the load case first; order in the piece follows this code and not the signature.
    entries["beam"_name] = id_of(get_own(self, "_beam"_name));
    entries["load_type"_name] = value_of(get_own(self, "load_type"_name));
    entries["load_case"_name] = id_of(get_own(self, "_load_case"_name));
    entries["direction"_name] = value_of(get_own(self, "direction"_name));
    entries["distribution"_name] = value_of(get_own(self, "distribution"_name));
    entries["load_start"_name] = get_own(self, "load_start"_name);
    entries["load_end"_name] = get_own(self, "load_end"_name);
    entries["c_sys"_name] = value_of(get_own(self, "c_sys"_name));
    entries["position_start"_name] = get_own(self, "position_start"_name);
    entries["position_end"_name] = get_own(self, "position_end"_name);
    entries["c_def"_name] = value_of(get_own(self, "c_def"_name));
    entries["origin"_name] = value_of(get_own(self, "origin"_name));
    entries["ey"_name] = get_own(self, "ey"_name);
    entries["ez"_name] = get_own(self, "ez"_name);
    return piece("LineLoad"_name, entries);
}

void declare_line_load(ModuleBody& body) {
    nb::handle base = body["_FramixObject"];
    ClassStatement cls(body, "LineLoad", {base});
    // Each load class declares enumerations of its own, even where the members are the same as in
    // another class. LineLoad.Direction and PointLoad.Direction are thus separate types, and code
    // that compares members should take them from the class of the load at hand.
    enumerations(cls, {
        {"CSys", "GLOBAL LOCAL"},
        {"CDef", "ABSOLUTE RELATIVE", CDEF_BEAM_DOC},
        {"Direction", "X Y Z"},
        {"Distribution", "UNIFORM TRAPEZOIDAL"},
        {"Origin", "FROM_START FROM_END", ORIGIN_BEAM_DOC},
        {"Type", "FORCE SELF_WEIGHT"},
    });
    cls.method("__init__",
               "(self, object_id: int, name: str, load_case: LoadCase, beam: Beam, load_type: Type, "
               "distribution: Distribution, load_start: float, load_end: float, direction: Direction, "
               "c_sys: CSys, position_start: float, position_end: float, c_def: CDef, origin: Origin, "
               "ey: float, ez: float)",
               TESSAM_BUILDER_DOC("create_line_load") TESSAM_ID_AND_NAME_DOC
               ":param load_case: load case in which the load is placed\n"
               ":param beam: beam on which the load acts\n"
               ":param load_type: kind of load\n"
               ":param distribution: distribution along the loaded stretch\n"
               ":param load_start: magnitude of the load at the start point [N]\n"
               ":param load_end: magnitude of the load at the end point [N]\n"
               ":param direction: axis of the load\n"
               ":param c_sys: coordinate system of the load\n"
               ":param position_start: position of the start point on the beam [m]; a fraction between 0 and 1 "
               "when c_def is RELATIVE\n"
               ":param position_end: position of the end point on the beam [m]; a fraction between 0 and 1 when "
               "c_def is RELATIVE\n"
               ":param c_def: how the two positions are given\n"
               ":param origin: end of the beam from which the positions are measured\n"
               ":param ey: eccentricity in the Y direction from the beam's centre line [m]\n"
               ":param ez: eccentricity in the Z direction from the beam's centre line [m]",
               [](const Args& a) {
                   // The names are matched to the arguments without their leading underscore.
                   // "_beam" and "_load_case" are private and are read through the properties
                   // below; the other values are public attributes, and line_load_serialize picks
                   // them up as they are when it is called, including later changes.
                   keep_with_id_and_name(a, {"_object_id", "_name", "_load_case", "_beam", "load_type", "distribution",
                                      "load_start", "load_end", "direction", "c_sys", "position_start", "position_end",
                                      "c_def", "origin", "ey", "ez"});
               });
    cls.property("beam", {.get = kept_beam, .get_signature = "(self) -> Beam"});
    cls.property("load_case", {.get = kept_load_case, .get_signature = "(self) -> LoadCase"});
    cls.method("_serialize", "(self) -> Dict[str, dict]", line_load_serialize);
    instantiate_directly(cls.finish());
}

// --- LineMomentOnBeam

void declare_line_moment_on_beam(ModuleBody& body) {
    nb::handle base = body["_FramixObject"];
    ClassStatement cls(body, "LineMomentOnBeam", {base});
    enumerations(cls, {
        {"CDef", "ABSOLUTE RELATIVE", CDEF_BEAM_DOC},
        {"Direction", "X Y Z"},
        {"Origin", "FROM_START FROM_END", ORIGIN_BEAM_DOC},
    });
    cls.method("__init__",
               "(self, object_id: int, name: str, beam: Beam, load_case: LoadCase, m1: float, m2: float = None, "
               "direction: Direction = None, c_def: CDef = None, position_x1: float = None, "
               "position_x2: float = None, origin: Origin = None)",
               TESSAM_BUILDER_DOC("create_line_moment_on_beam") TESSAM_ID_AND_NAME_DOC
               ":param beam: beam on which the moment acts\n"
               ":param load_case: load case in which the moment is placed\n"
               ":param m1: magnitude of the moment on point 1 [Nm/m]\n"
               ":param m2: magnitude of the moment on point 2 [Nm/m]; None gives a uniform moment of "
               "magnitude m1\n"
               ":param direction: axis of the moment\n"
               ":param c_def: how the two positions are given\n"
               ":param position_x1: position of point 1 along the beam, measured from origin ([m] with "
               "ABSOLUTE, else [-])\n"
               ":param position_x2: position of point 2 along the beam, measured from origin ([m] with "
               "ABSOLUTE, else [-])\n"
               ":param origin: end of the beam from which position_x1 and position_x2 are measured",
               [](const Args& a) {
                   // The id and name are kept first, then the positions are checked, and only then
                   // are the beam and the moment's values stored.
                   nb::handle self = a[0];
                   keep_id_and_name(a);
                   // ABSOLUTE is passed in because each load class has its own CDef enumeration
                   // and check_positions serves several of them. The two positions are handed over
                   // as given and may be None.
                   check_positions(a["c_def"], get_own(self, "CDef"_name).attr("ABSOLUTE"_name), a["position_x1"],
                                   a["position_x2"]);
                   // Stored apart from the shared list, whose eight names also serve
                   // LineMomentOnPlane, which has an edge and no beam.
                   set_own(self, "_beam"_name, a["beam"]);
                   set_attributes(a, MOMENT_ATTRIBUTES);
               });
    cls.method("_serialize", "(self) -> Dict[str, dict]",
               [](const Args& a) {
                   nb::handle self = a[0];
                   nb::dict entries = id_and_name(self);
                   // The beam goes in directly after the id and name, and put_moment adds the
                   // rest. In LineMomentOnPlane an "edge" entry takes this place and all that
                   // follows is the same.
                   entries["beam"_name] = id_of(get_own(self, "_beam"_name));
                   put_moment(entries, self);
                   return piece("LineMomentOnBeam"_name, entries);
               });
    instantiate_directly(cls.finish());
}

// --- LineMomentOnPlane

void declare_line_moment_on_plane(ModuleBody& body) {
    nb::handle base = body["_FramixObject"];
    ClassStatement cls(body, "LineMomentOnPlane", {base});
    enumerations(cls, {
        {"CDef", "ABSOLUTE RELATIVE", CDEF_EDGE_DOC},
        {"Direction", "X Y Z"},
        {"Origin", "FROM_START FROM_END", ORIGIN_EDGE_DOC},
    });
    cls.method("__init__",
               "(self, object_id: int, name: str, edge: Union[Tuple[Plane, int], \"InternalEdge\"], "
               "load_case: LoadCase, m1: float, m2: float = None, direction: Direction = None, "
               "c_def: CDef = None, position_x1: float = None, position_x2: float = None, origin: Origin = None)",
               TESSAM_BUILDER_DOC("create_line_moment_on_plane") TESSAM_ID_AND_NAME_DOC
               ":param edge: a plane and the number of one of its edges (edge 1 runs from the plane's first "
               "corner node to its second, and so on), or an InternalEdge\n"
               ":param load_case: load case in which the moment is placed\n"
               ":param m1: magnitude of the moment on point 1 [Nm/m]\n"
               ":param m2: magnitude of the moment on point 2 [Nm/m]; None gives a uniform moment of "
               "magnitude m1\n"
               ":param direction: axis of the moment\n"
               ":param c_def: how the two positions are given\n"
               ":param position_x1: position of point 1 along the edge, measured from origin ([m] with "
               "ABSOLUTE, else [-])\n"
               ":param position_x2: position of point 2 along the edge, measured from origin ([m] with "
               "ABSOLUTE, else [-])\n"
               ":param origin: end of the edge from which position_x1 and position_x2 are measured",
               [](const Args& a) {
                   nb::handle self = a[0];
                   keep_id_and_name(a);
                   nb::handle edge = a["edge"];
                   // The edge is checked before it is stored. The call has one argument here,
                   // where line_force_init passes true as a second one to let any number stand for
                   // a circular plane.
                   check_edge_number(edge);
                   check_positions(a["c_def"], get_own(self, "CDef"_name).attr("ABSOLUTE"_name), a["position_x1"],
                                   a["position_x2"]);
                   // The edge is kept whole, in the form it was passed, and not split into plane
                   // and number. Both the plane property and the "edge" entry are derived from it
                   // when they are asked for.
                   set_own(self, "_edge"_name, edge);
                   set_attributes(a, MOMENT_ATTRIBUTES);
               });
    cls.property("plane", {.get = plane_of_edge, .get_signature = "(self) -> Plane"});
    cls.method("_serialize", "(self) -> Dict[str, dict]",
               [](const Args& a) {
                   nb::handle self = a[0];
                   nb::dict entries = id_and_name(self);
                   // edge_entry gets the kept edge as it is, so the two forms, a plane with a
                   // number or an InternalEdge, are told apart in there and not by this
                   // serialiser.
                   entries["edge"_name] = edge_entry(get_own(self, "_edge"_name));
                   put_moment(entries, self);
                   return piece("LineMomentOnPlane"_name, entries);
               });
    instantiate_directly(cls.finish());
}

// --- LineForceSurface

nb::object line_force_init(const Args& a) {
    // All three checks, on the edge, the positions and the location, come before set_attributes. A
    // load refused by one of them has had only its id and name kept.
    nb::handle self = a[0];
    keep_id_and_name(a);
    nb::handle edge = a["edge"];
    // The edges of a circular plane are not numbered: any number stands.
    check_edge_number(edge, true);
    check_positions(a["c_def"], get_own(self, "CDef"_name).attr("ABSOLUTE"_name), a["position_x1"], a["position_x2"]);
    nb::handle c_sys = a["c_sys"];
    // With c_sys LOCAL the location has to be LENGTH. The arguments are compared as passed and not
    // as the properties would read them: LOCAL with LENGTH is accepted, LOCAL with PROJECTION is
    // refused, and so is LOCAL with the location left out, since None does not equal LENGTH.
    nb::object length = get_own(self, "Location"_name).attr("LENGTH"_name);
    if (c_sys.equal(get_own(self, "CSys"_name).attr("LOCAL"_name)) && !a["location"].equal(length))
        raise_error(PyExc_ValueError, message("location must be {} with c_sys = {}.", length, c_sys));
    // c_sys, location, c_def and origin are stored as given, None included, under the private
    // names that the four Fallback constants refer to. direction, p1 and p2 are public and have no
    // fallback.
    set_attributes(a, {"_edge", "_load_case", "direction", "p1", "p2", "_c_sys", "_location", "_c_def",
                       "_position_x1", "_position_x2", "_origin"});
    return nb::none();
}

void declare_line_force_surface(ModuleBody& body) {
    nb::handle base = body["_FramixObject"];
    ClassStatement cls(body, "LineForceSurface", {base});
    enumerations(cls, {
        {"CSys", "GLOBAL LOCAL"},
        {"Direction", "X Y Z"},
        {"Distribution", "UNIFORM TRAPEZOIDAL"},
        {"Location", "LENGTH PROJECTION"},
        {"CDef", "ABSOLUTE RELATIVE", CDEF_EDGE_DOC},
        {"Origin", "FROM_START FROM_END", ORIGIN_EDGE_DOC},
    });
    cls.method("__init__",
               "(self, object_id: int, name: str, edge: Union[Tuple[\"Plane\", int], \"InternalEdge\"], "
               "load_case: LoadCase, p1: float, p2: float = None, direction: Direction = None, "
               "location: Location = None, c_sys: CSys = None, c_def: CDef = None, position_x1: float = None, "
               "position_x2: float = None, origin: Origin = None)",
               TESSAM_BUILDER_DOC("create_line_load_on_plane") TESSAM_ID_AND_NAME_DOC
               ":param edge: a plane and the number of one of its edges (edge 1 runs from the plane's first "
               "corner node to its second, and so on), or an InternalEdge\n"
               ":param load_case: load case in which the force is placed\n"
               ":param p1: magnitude of the force on point 1 [N/m]\n"
               ":param p2: magnitude of the force on point 2 [N/m]; None gives a uniform force of magnitude p1\n"
               ":param direction: axis of the force\n"
               ":param location: whether the force refers to the length of the edge or to its projection\n"
               ":param c_sys: coordinate system of the force\n"
               ":param c_def: how the two positions are given\n"
               ":param position_x1: position of point 1 along the edge, measured from origin ([m] with "
               "ABSOLUTE, else [-])\n"
               ":param position_x2: position of point 2 along the edge, measured from origin ([m] with "
               "ABSOLUTE, else [-])\n"
               ":param origin: end of the edge from which position_x1 and position_x2 are measured",
               line_force_init);
    cls.property("plane", {.get = plane_of_edge, .get_signature = "(self) -> Plane"});
    cls.property("load_case", {.get = kept_load_case, .get_signature = "(self) -> LoadCase"});
    // The getter is shared, and the address bound with it says which attribute to read and what to
    // answer when it is empty. Here a force without a coordinate system reads as LOCAL.
    cls.property("c_sys",
                 {.get = Body(kept_or_fallback, &FORCE_C_SYS), .get_signature = "(self) -> \"LineForceSurface.CSys\""});
    cls.property("location",
                 {.get = Body(kept_or_fallback, &FORCE_LOCATION),
                  .get_signature = "(self) -> \"LineForceSurface.Location\""});
    // Read from p2 when asked: a force without a second magnitude is uniform.
    cls.property("distribution", {.get = [](const Args& a) -> nb::object {
                                      // The test is for None and not for zero: p1 = 10 with p2 = 0
                                      // is TRAPEZOIDAL, falling to nothing at point 2, while p1 =
                                      // 10 alone is UNIFORM. Since p2 is a public attribute,
                                      // changing it later changes the answer.
                                      nb::handle self = a[0];
                                      nb::object distributions = get_own(self, "Distribution"_name);
                                      return get_own(self, "p2"_name).is_none() ? distributions.attr("UNIFORM"_name)
                                                                            : distributions.attr("TRAPEZOIDAL"_name);
                                  },
                                  .get_signature = "(self) -> \"LineForceSurface.Distribution\""});
    cls.property("c_def",
                 {.get = Body(kept_or_fallback, &FORCE_C_DEF), .get_signature = "(self) -> \"LineForceSurface.CDef\""});
    // The positions have no fallback, unlike c_def and origin: None is returned as such and tells
    // the caller that no position was given.
    cls.property("position_x1",
                 {.get = [](const Args& a) -> nb::object { return get_own(a["self"], "_position_x1"_name); },
                  .get_signature = "(self) -> Optional[float]"});
    cls.property("position_x2",
                 {.get = [](const Args& a) -> nb::object { return get_own(a["self"], "_position_x2"_name); },
                  .get_signature = "(self) -> Optional[float]"});
    cls.property("origin",
                 {.get = Body(kept_or_fallback, &FORCE_ORIGIN),
                  .get_signature = "(self) -> \"LineForceSurface.Origin\""});
    // What was given, not what the properties read in its absence.
    cls.method("_serialize", "(self) -> Dict[str, dict]",
               [](const Args& a) {
                   // The private attributes are read here on purpose. Through the properties, a
                   // force made without options would be written with LOCAL, LENGTH, RELATIVE and
                   // FROM_START, as if the caller had chosen them.
                   nb::handle self = a[0];
                   nb::dict entries = id_and_name(self);
                   entries["edge"_name] = edge_entry(get_own(self, "_edge"_name));
                   entries["load_case"_name] = id_of(get_own(self, "_load_case"_name));
                   entries["p1"_name] = get_own(self, "p1"_name);
                   // The distribution has no entry. A uniform force is one whose piece has no
                   // "p2", which matches how the distribution property decides.
                   put_present(entries, "p2"_name, get_own(self, "p2"_name));
                   put_present_value(entries, "direction"_name, get_own(self, "direction"_name));
                   put_present_value(entries, "c_sys"_name, get_own(self, "_c_sys"_name));
                   put_present_value(entries, "location"_name, get_own(self, "_location"_name));
                   put_stretch(entries, self);
                   return piece("LineForceSurface"_name, entries);
               });
    instantiate_directly(cls.finish());
}

}  // namespace

// These four classes derive from _FramixObject and not from one another, so unlike the free loads
// they do not depend on being declared in this order.
void declare_edge_loads(ModuleBody& body) {
    declare_line_load(body);
    declare_line_moment_on_beam(body);
    declare_line_moment_on_plane(body);
    declare_line_force_surface(body);
}

namespace {

// --- PointLoadNode

void declare_point_load_node(ModuleBody& body) {
    nb::handle base = body["_FramixObject"];
    ClassStatement cls(body, "PointLoadNode", {base});
    enumerations(cls, {{"CSys", "GLOBAL LOCAL"}, {"Direction", "X Y Z"}});
    cls.method("__init__",
               "(self, object_id: int, name: str, node: Node, load_case: LoadCase, load: float, "
               "direction: Direction = None, c_sys: CSys = None, angle: Tuple[float, float, float] = None)",
               TESSAM_BUILDER_DOC("create_point_load_node") TESSAM_ID_AND_NAME_DOC
               ":param node: node on which the force acts\n"
               ":param load_case: load case in which the force is placed\n"
               ":param load: magnitude of the force [N]\n"
               ":param direction: axis of the force\n"
               ":param c_sys: coordinate system of the force\n"
               ":param angle: angles (Rx, Ry, Rz) of the force about the global X, Y and Z axes [deg]",
               [](const Args& a) {
                   // "_node", "_load_case" and "load" must keep these names, as node_load_entries
                   // reads them for this class and for PointMomentNode. direction, c_sys and angle
                   // stay None when they are left out.
                   keep_with_id_and_name(a, {"_object_id", "_name", "_node", "_load_case", "load", "direction", "c_sys",
                                      "angle"});
               });
    cls.property("node", {.get = kept_node, .get_signature = "(self) -> Node"});
    cls.property("load_case", {.get = kept_load_case, .get_signature = "(self) -> LoadCase"});
    cls.method("_serialize", "(self) -> Dict[str, dict]",
               [](const Args& a) {
                   nb::handle self = a[0];
                   nb::dict entries = node_load_entries(self);
                   // Direction and coordinate system are optional for a force on a node, so each
                   // is written only when set. PointMomentNode requires both and writes them
                   // without a test.
                   put_present_value(entries, "direction"_name, get_own(self, "direction"_name));
                   put_present_value(entries, "c_sys"_name, get_own(self, "c_sys"_name));
                   nb::object angle = get_own(self, "angle"_name);
                   // The angle is a tuple and not a number, so it goes through plain_copy as
                   // coordinates do, and the test for None is spelled out here in place of a call
                   // to put_present.
                   if (!angle.is_none()) entries["angle"_name] = plain_copy(angle);
                   return piece("PointLoadNode"_name, entries);
               });
    instantiate_directly(cls.finish());
}

// --- PointLoad

nb::object point_load_serialize(const Args& a) {
    nb::handle self = a[0];
    nb::dict entries = id_and_name(self);
    // The beam stands before the load case, though the constructor takes the load case first. The
    // five entries from here to load_value come from required arguments; what follows them is
    // optional.
    entries["beam"_name] = id_of(get_own(self, "_beam"_name));
    entries["load_case"_name] = id_of(get_own(self, "_load_case"_name));
    entries["direction"_name] = value_of(get_own(self, "direction"_name));
    entries["load_type"_name] = value_of(get_own(self, "load_type"_name));
    entries["load_value"_name] = get_own(self, "load_value"_name);
    // From here on an entry that was not given is missing from the piece and is not written as
    // null. The fixed order still holds for those that are there: with only position_x and ez set,
    // the piece ends with those two in that order.
    put_present_value(entries, "c_sys"_name, get_own(self, "c_sys"_name));
    put_present_value(entries, "c_def"_name, get_own(self, "c_def"_name));
    put_present(entries, "position_x"_name, get_own(self, "position_x"_name));
    put_present_value(entries, "origin"_name, get_own(self, "origin"_name));
    put_present(entries, "repeat"_name, get_own(self, "repeat"_name));
    put_present(entries, "ey"_name, get_own(self, "ey"_name));
    put_present(entries, "ez"_name, get_own(self, "ez"_name));
    nb::object angle = get_own(self, "angle"_name);
    if (!angle.is_none()) entries["angle"_name] = plain_copy(angle);
    return piece("PointLoad"_name, entries);
}

void declare_point_load(ModuleBody& body) {
    nb::handle base = body["_FramixObject"];
    ClassStatement cls(body, "PointLoad", {base});
    enumerations(cls, {
        {"CSys", "GLOBAL LOCAL"},
        {"CDef", "ABSOLUTE RELATIVE", CDEF_BEAM_DOC},
        {"Direction", "X Y Z"},
        {"Distribution", "UNIFORM TRAPEZOIDAL"},
        {"Origin", "FROM_START FROM_END", ORIGIN_BEAM_DOC},
        {"Type", "FORCE"},
    });
    // The bare * in the signature makes angle a keyword-only argument. Positional arguments end
    // with ez, and a call that passes an angle has to name it.
    cls.method("__init__",
               "(self, object_id: int, name: str, load_case: LoadCase, beam: Beam, direction: Direction, "
               "load_type: Type, load_value: float, c_sys: CSys = None, c_def: CDef = None, "
               "position_x: float = None, origin: Origin = None, repeat: int = None, ey: float = None, "
               "ez: float = None, *, angle: Tuple[float, float, float] = None)",
               TESSAM_BUILDER_DOC("create_point_load") TESSAM_ID_AND_NAME_DOC
               ":param load_case: load case in which the load is placed\n"
               ":param beam: beam on which the load acts\n"
               ":param direction: axis of the load\n"
               ":param load_type: kind of load\n"
               ":param load_value: magnitude of the load [N]\n"
               ":param c_sys: coordinate system of the load\n"
               ":param c_def: how position_x is given\n"
               ":param position_x: position of the load along the beam, measured from origin: between 0 and the "
               "beam length with ABSOLUTE, between 0 and 1 with RELATIVE\n"
               ":param origin: end of the beam from which position_x is measured\n"
               ":param repeat: number of loads acting on the beam, distributed uniformly\n"
               ":param ey: eccentricity in the Y direction from the beam's centre line [m]\n"
               ":param ez: eccentricity in the Z direction from the beam's centre line [m]\n"
               ":param angle: angles (Rx, Ry, Rz) of the load about the X, Y and Z axes [deg]",
               [](const Args& a) {
                   // The attribute names without their underscore are the constructor's arguments,
                   // angle among them. The options are public and None when left out, and
                   // point_load_serialize relies on that to leave their entries out.
                   keep_with_id_and_name(a, {"_object_id", "_name", "_load_case", "_beam", "direction", "load_type",
                                      "load_value", "c_sys", "c_def", "position_x", "origin", "repeat", "ey", "ez",
                                      "angle"});
               });
    cls.property("beam", {.get = kept_beam, .get_signature = "(self) -> Beam"});
    cls.property("load_case", {.get = kept_load_case, .get_signature = "(self) -> LoadCase"});
    cls.method("_serialize", "(self) -> Dict[str, dict]", point_load_serialize);
    instantiate_directly(cls.finish());
}

// --- PointMomentNode

void declare_point_moment_node(ModuleBody& body) {
    nb::handle base = body["_FramixObject"];
    ClassStatement cls(body, "PointMomentNode", {base});
    enumerations(cls, {{"CSys", "GLOBAL LOCAL"}, {"Direction", "X Y Z"}});
    cls.method("__init__",
               "(self, object_id: int, name: str, node: Node, load_case: LoadCase, load: float, "
               "direction: Direction, c_sys: CSys)",
               TESSAM_BUILDER_DOC("create_point_moment_node") TESSAM_ID_AND_NAME_DOC
               ":param node: node on which the moment acts\n"
               ":param load_case: load case in which the moment is placed\n"
               ":param load: magnitude of the moment [Nm]\n"
               ":param direction: axis of the moment\n"
               ":param c_sys: coordinate system of the moment",
               [](const Args& a) {
                   // The same names as in PointLoadNode less the angle, and with no defaults:
                   // direction and c_sys have to be passed.
                   keep_with_id_and_name(a, {"_object_id", "_name", "_node", "_load_case", "load", "direction", "c_sys"});
               });
    cls.property("node", {.get = kept_node, .get_signature = "(self) -> Node"});
    cls.property("load_case", {.get = kept_load_case, .get_signature = "(self) -> LoadCase"});
    cls.method("_serialize", "(self) -> Dict[str, dict]",
               [](const Args& a) {
                   nb::handle self = a[0];
                   nb::dict entries = node_load_entries(self);
                   // value_of is applied without a test because the constructor requires both
                   // arguments. If either were made optional, these lines would have to change to
                   // put_present_value, as in PointLoadNode.
                   entries["direction"_name] = value_of(get_own(self, "direction"_name));
                   entries["c_sys"_name] = value_of(get_own(self, "c_sys"_name));
                   return piece("PointMomentNode"_name, entries);
               });
    instantiate_directly(cls.finish());
}

}  // namespace

// The three classes are independent of one another; what PointLoadNode and PointMomentNode have in
// common sits in node_load_entries and not in a shared base class.
void declare_point_loads(ModuleBody& body) {
    declare_point_load_node(body);
    declare_point_load(body);
    declare_point_moment_node(body);
}

namespace {

// --- SurfaceLoad

void declare_surface_load(ModuleBody& body) {
    nb::handle base = body["_FramixObject"];
    ClassStatement cls(body, "SurfaceLoad", {base});
    enumerations(cls, {
        {"Direction", "X Y Z"},
        {"Type", "FORCE SELF_WEIGHT"},
        {"CSys", "GLOBAL LOCAL"},
        {"Location", "LENGTH PROJECTION"},
    });
    cls.method("__init__",
               "(self, object_id: int, name: str, load_case: LoadCase, plane: Plane, direction: Direction, "
               "load_type: Type, load_value: float, c_sys: CSys, location: Location)",
               TESSAM_BUILDER_DOC("create_surface_load") TESSAM_ID_AND_NAME_DOC
               ":param load_case: load case in which the load is placed\n"
               ":param plane: plane on which the load acts\n"
               ":param direction: axis of the load\n"
               ":param load_type: kind of load\n"
               ":param load_value: magnitude of the load [N]\n"
               ":param c_sys: coordinate system of the load\n"
               ":param location: whether the load refers to the plane itself or to its projection",
               [](const Args& a) {
                   // All nine arguments are required. The plane and load case are private with a
                   // property each; the remaining values are public and are read by _serialize at
                   // the time of the call.
                   keep_with_id_and_name(a, {"_object_id", "_name", "_load_case", "_plane", "direction", "load_type",
                                      "load_value", "c_sys", "location"});
               });
    cls.property("plane", {.get = [](const Args& a) -> nb::object { return get_own(a["self"], "_plane"_name); },
                           .get_signature = "(self) -> Plane"});
    cls.property("load_case", {.get = kept_load_case, .get_signature = "(self) -> LoadCase"});
    // The plane comes before the load case, though the constructor takes the
    // load case first.
    cls.method("_serialize", "(self) -> Dict[str, dict]",
               [](const Args& a) {
                   nb::handle self = a[0];
                   nb::dict entries = id_and_name(self);
                   entries["plane"_name] = id_of(get_own(self, "_plane"_name));
                   entries["load_case"_name] = id_of(get_own(self, "_load_case"_name));
                   // The five entries from here on are written whatever they hold, since none of
                   // their arguments has a default. Four are enumeration members and go through
                   // value_of; load_value is a plain number.
                   entries["direction"_name] = value_of(get_own(self, "direction"_name));
                   entries["load_type"_name] = value_of(get_own(self, "load_type"_name));
                   entries["load_value"_name] = get_own(self, "load_value"_name);
                   entries["c_sys"_name] = value_of(get_own(self, "c_sys"_name));
                   entries["location"_name] = value_of(get_own(self, "location"_name));
                   return piece("SurfaceLoad"_name, entries);
               });
    instantiate_directly(cls.finish());
}

// --- ThermalLoad

void declare_thermal_load(ModuleBody& body) {
    nb::handle base = body["_FramixObject"];
    ClassStatement cls(body, "ThermalLoad", {base});
    // CDef and Origin carry the same beam texts as in LineLoad, because here too the positions are
    // measured along a beam. Distribution has its own members: CONSTANT goes with delta, LINEAR
    // with the four differences per face.
    enumerations(cls, {
        {"Distribution", "CONSTANT LINEAR"},
        {"CDef", "ABSOLUTE RELATIVE", CDEF_BEAM_DOC},
        {"Origin", "FROM_START FROM_END", ORIGIN_BEAM_DOC},
    });
    cls.method("__init__",
               "(self, object_id: int, name: str, load_case: LoadCase, beam: Beam, distribution: Distribution, "
               "delta: float, left_delta: float, right_delta: float, top_delta: float, bottom_delta: float, "
               "position_start: float, position_end: float, c_def: CDef, origin: Origin)",
               TESSAM_BUILDER_DOC("create_thermal_load") TESSAM_ID_AND_NAME_DOC
               ":param load_case: load case in which the load is placed\n"
               ":param beam: beam on which the load acts\n"
               ":param distribution: one temperature difference or one per face\n"
               ":param delta: temperature difference in case of a CONSTANT distribution\n"
               ":param left_delta: temperature difference in the +Y direction\n"
               ":param right_delta: temperature difference in the -Y direction\n"
               ":param top_delta: temperature difference in the +Z direction\n"
               ":param bottom_delta: temperature difference in the -Z direction\n"
               ":param position_start: position of the start point on the beam, measured from origin [m]; a "
               "fraction between 0 and 1 when c_def is RELATIVE\n"
               ":param position_end: position of the end point on the beam, measured from origin [m]; a "
               "fraction between 0 and 1 when c_def is RELATIVE\n"
               ":param c_def: how the two positions are given\n"
               ":param origin: end of the beam from which the positions are measured",
               [](const Args& a) {
                   // The five temperature differences are kept under the very names they have in
                   // the piece, which the loop in _serialize relies on. The lists place c_def
                   // ahead of the positions, but values are matched by name, so the signature's
                   // different order does no harm.
                   keep_with_id_and_name(a, {"_object_id", "_name", "_load_case", "_beam", "distribution", "delta",
                                      "left_delta", "right_delta", "top_delta", "bottom_delta", "c_def",
                                      "position_start", "position_end", "origin"});
               });
    cls.property("beam", {.get = kept_beam, .get_signature = "(self) -> Beam"});
    cls.property("load_case", {.get = kept_load_case, .get_signature = "(self) -> LoadCase"});
    cls.method("_serialize", "(self) -> Dict[str, dict]",
               [](const Args& a) {
                   nb::handle self = a[0];
                   nb::dict entries = id_and_name(self);
                   entries["beam"_name] = id_of(get_own(self, "_beam"_name));
                   entries["load_case"_name] = id_of(get_own(self, "_load_case"_name));
                   entries["distribution"_name] = value_of(get_own(self, "distribution"_name));
                   // One name serves as attribute to read and as entry to write. All five
                   // differences are written whichever distribution was chosen, so a CONSTANT load
                   // carries the four values per face as well, as they were passed.
                   for (nb::handle key : {"delta"_name, "left_delta"_name, "right_delta"_name, "top_delta"_name,
                                          "bottom_delta"_name})
                       entries[key] = get_own(self, key);
                   entries["c_def"_name] = value_of(get_own(self, "c_def"_name));
                   entries["position_start"_name] = get_own(self, "position_start"_name);
                   entries["position_end"_name] = get_own(self, "position_end"_name);
                   entries["origin"_name] = value_of(get_own(self, "origin"_name));
                   return piece("ThermalLoad"_name, entries);
               });
    instantiate_directly(cls.finish());
}

// --- ThermalSurfaceLoad

nb::object thermal_surface_load_init(const Args& a) {
    // The arguments are kept first and the distribution is derived after that. The caller does not
    // pass a distribution: which of the three differences were given decides it.
    nb::handle self = a[0];
    keep_with_id_and_name(a, {"_object_id", "_name", "_load_case", "_plane", "delta", "top_delta", "bottom_delta"});
    nb::object distributions = get_own(self, "Distribution"_name);
    nb::object distribution;
    // delta is looked at first and wins: with delta given, the load is CONSTANT even if top_delta
    // and bottom_delta are there too. The test is for None, so delta = 0 is CONSTANT as well.
    // Without delta, top_delta = 5 and bottom_delta = -5 give LINEAR, while top_delta = 5 alone is
    // refused.
    if (!a["delta"].is_none()) {
        distribution = distributions.attr("CONSTANT"_name);
    } else if (a["top_delta"].is_none() || a["bottom_delta"].is_none()) {
        raise_error(PyExc_ValueError, "top_delta and bottom_delta must be defined if delta = None");
    } else {
        distribution = distributions.attr("LINEAR"_name);
    }
    // The two branches that get this far have each set distribution; the one between them leaves
    // by raising. A new branch has to do one or the other, since the variable starts out as an
    // empty nb::object.
    set_own(self, "_distribution"_name, distribution);
    return nb::none();
}

void declare_thermal_surface_load(ModuleBody& body) {
    nb::handle base = body["_FramixObject"];
    ClassStatement cls(body, "ThermalSurfaceLoad", {base});
    enumerations(cls, {{"Distribution", "CONSTANT LINEAR"}});
    cls.method("__init__",
               "(self, object_id: int, name: str, load_case: LoadCase, plane: Plane, delta: float = None, "
               "top_delta: float = None, bottom_delta: float = None)",
               TESSAM_BUILDER_DOC("create_thermal_surface_load") TESSAM_ID_AND_NAME_DOC
               ":param load_case: load case in which the load is placed\n"
               ":param plane: plane on which the load acts\n"
               ":param delta: temperature difference in case of a constant distribution\n"
               ":param top_delta: temperature difference in the +Z direction\n"
               ":param bottom_delta: temperature difference in the -Z direction",
               thermal_surface_load_init);
    // The distribution is not written: a null "delta" tells a linear load.
    cls.method("_serialize", "(self) -> Dict[str, dict]",
               [](const Args& a) {
                   nb::handle self = a[0];
                   nb::dict entries = id_and_name(self);
                   entries["plane"_name] = id_of(get_own(self, "_plane"_name));
                   entries["load_case"_name] = id_of(get_own(self, "_load_case"_name));
                   // The three are written even when they are None, unlike the optional entries of
                   // the point loads. A load with top_delta = 5 and bottom_delta = -5 therefore
                   // has "delta" as null next to 5 and -5, and that null is needed to recognise
                   // it.
                   for (nb::handle key : {"delta"_name, "top_delta"_name,
                                          "bottom_delta"_name}) entries[key] = get_own(self, key);
                   return piece("ThermalSurfaceLoad"_name, entries);
               });
    instantiate_directly(cls.finish());
}

}  // namespace

// Three classes without ties to one another. Each derives directly from _FramixObject, so a
// further load of this kind can be added at any place in the list.
void declare_surface_and_thermal_loads(ModuleBody& body) {
    declare_surface_load(body);
    declare_thermal_load(body);
    declare_thermal_surface_load(body);
}

}  // namespace

// The one function here outside the unnamed namespace, and so the way in for the rest of the
// program. A new load class needs its own declare function and a call in one of these four groups;
// without that call it never reaches the module.
void declare_loads(ModuleBody& body) {
    declare_free_loads(body);
    declare_edge_loads(body);
    declare_point_loads(body);
    declare_surface_and_thermal_loads(body);
}

}  // namespace tessam::framix_object
