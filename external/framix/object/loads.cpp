// Free loads and the loads on beams, plane edges, nodes and planes.
#include "external/framix/object/object.hpp"

namespace tessam::framix_object {

namespace {

// Declares the Python classes for loads in four groups: free loads placed by coordinates, loads
// along beams and plane edges, loads at nodes and points of beams, and loads on planes together
// with temperature loads. declare_loads runs the four helpers on one module body, which is the
// state they share: they read base classes from it and declare their own classes in it. Free loads
// hang under an abstract FreeLoad, declared before its subclasses, while the others derive
// straight from _FramixObject. Those others also take the beam, plane, edge or node they act on,
// so that object is created first.
void declare_free_loads(ModuleBody& body) {
    {
        // Python accepts this base order whether or not _FramixObject already derives from ABC,
        // and members of _FramixObject win in the lookup. LoadCase lists the two the other way
        // round.
        ClassStatement cls(body, "FreeLoad", {body["_FramixObject"], body["ABC"]});
        cls.doc(" Abstract base class of all free loads. ");
        // The three free loads share these enumerations and refer to them as FreeLoad.Direction
        // and so on. Location is declared here although this constructor does not take it, because
        // the line and surface loads do. Validity limits a load by height: its names divide the Z
        // axis at zero, with or without zero itself, or stand for a range.
        enumerations(cls, {
            {"Direction", "X Y Z"},
            {"Select", "AUTO SELECT"},
            {"Type", "FORCE"},
            {"Validity", "ALL NEG_Z POS_Z FROM_TO ZERO_Z NEG_Z_INCL_ZERO POS_Z_INCL_ZERO"},
            {"CSys", "GLOBAL MEMBER_LCS LOAD_LCS"},
            {"Location", "LENGTH PROJECTION"},
        });
        // Being abstract, this keeps FreeLoad itself from being instantiated. The three subclasses
        // supply their own __init__, which is why the docstring points to three Model methods
        // instead of one.
        cls.abstract_method("__init__",
                            "(self, object_id: int, name: str, load_case: LoadCase, direction: Direction, "
                            "select: Select, validity: Validity = None, load_type: Type = None, c_sys: CSys = None)",
                            not_yet,
                            "Do not use this __init__ directly, but create the object by "
                            ":meth:`~.framix.Model.create_free_line_load`, "
                            ":meth:`~.framix.Model.create_free_point_load` or "
                            ":meth:`~.framix.Model.create_free_surface_load`.");
        // The three subclasses inherit this getter and do not declare it again.
        cls.property("load_case", {.get = not_yet, .get_signature = "(self) -> LoadCase"});
        cls.finish();
    }
    {
        ClassStatement cls(body, "FreeLineLoad", {body["FreeLoad"]});
        // This Distribution sits here and not in FreeLoad because FreeSurfaceLoad has one of its
        // own with other members.
        enumerations(cls, {{"Distribution", "UNIFORM TRAPEZOIDAL"}});
        // The defaults build FreeLoad members by value, and in Python FreeLoad.Validity(0) raises
        // an error unless a member has the value 0, so renumbering those enumerations can break
        // this signature. With the default TRAPEZOIDAL both magnitudes count: 1000 at point_1 and
        // 3000 at point_2 describe a load of 2000 halfway.
        cls.method("__init__",
                   "(self, object_id: int, name: str, load_case: LoadCase, point_1: Tuple[float, float], "
                   "point_2: Tuple[float, float], direction: FreeLoad.Direction, magnitude_1: float, "
                   "magnitude_2: float, distribution: Distribution = Distribution.TRAPEZOIDAL, "
                   "validity: FreeLoad.Validity = FreeLoad.Validity(0), load_type: FreeLoad.Type = FreeLoad.Type(0), "
                   "select: FreeLoad.Select = FreeLoad.Select(0), system: FreeLoad.CSys = FreeLoad.CSys(0), "
                   "location: FreeLoad.Location = FreeLoad.Location(0))",
                   not_yet,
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
                   ":param location: length or projection");
        cls.method("_serialize", "(self) -> Dict[str, dict]", not_yet);
        cls.finish();
    }
    {
        ClassStatement cls(body, "FreePointLoad", {body["FreeLoad"]});
        // load_type comes before validity here but after it in FreeLineLoad, so keywords are the
        // surer way to pass them. There is no location argument, as a single point has neither
        // length nor projection.
        cls.method("__init__",
                   "(self, object_id: int, name: str, load_case: LoadCase, direction: FreeLoad.Direction, "
                   "magnitude: float, position: Tuple[float, float], load_type: FreeLoad.Type = FreeLoad.Type(0), "
                   "validity: FreeLoad.Validity = FreeLoad.Validity(0), select: FreeLoad.Select = FreeLoad.Select(0), "
                   "system: FreeLoad.CSys = FreeLoad.CSys(0))",
                   not_yet,
                   TESSAM_BUILDER_DOC("create_free_point_load") TESSAM_ID_AND_NAME_DOC
                   ":param load_case: load case in which the load is placed\n"
                   ":param direction: axis of the load\n"
                   ":param magnitude: magnitude of the load [N]\n"
                   ":param position: XY coordinate of the load\n"
                   ":param load_type: kind of load\n"
                   ":param validity: Z range in which the load is valid\n"
                   ":param select: how the loaded parts are chosen\n"
                   ":param system: coordinate system of the load");
        cls.method("_serialize", "(self) -> Dict[str, dict]", not_yet);
        cls.finish();
    }
    {
        ClassStatement cls(body, "FreeSurfaceLoad", {body["FreeLoad"]});
        // The choice decides how many magnitudes are needed: UNIFORM uses q1 alone, DIR_X and
        // DIR_Y add q2, and POINTS adds both q2 and q3.
        enumerations(cls, {{"Distribution", "UNIFORM DIR_X DIR_Y POINTS"}});
        // The options default to None here, not to ready-made members as in the other two free
        // loads. The documented distribution is POINTS, so a call that gives q1 alone and wants a
        // uniform load has to name UNIFORM. A polygon needs at least three points, since fewer
        // enclose no area. There is no select argument: giving planes in selection makes the
        // choice explicit, and leaving them out makes it automatic.
        cls.method("__init__",
                   "(self, object_id: int, name: str, load_case: LoadCase, direction: FreeLoad.Direction, q1: float, "
                   "q2: float = None, q3: float = None, points: List[Tuple[float, float]] = None, "
                   "distribution: Distribution = None, load_type: FreeLoad.Type = None, "
                   "validity: FreeLoad.Validity = None, system: FreeLoad.CSys = None, "
                   "location: FreeLoad.Location = None, selection: List[Plane] = None)",
                   not_yet,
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
                   "is automatic");
        // q2, q3 and points may be None on a valid load, so code that reads them has to check
        // first. The type of distribution has no None, even though its argument may be None.
        cls.property("q2", {.get = not_yet, .get_signature = "(self) -> Optional[float]"});
        cls.property("q3", {.get = not_yet, .get_signature = "(self) -> Optional[float]"});
        cls.property("points", {.get = not_yet, .get_signature = "(self) -> Optional[List[Tuple[float, float]]]"});
        cls.property("distribution", {.get = not_yet, .get_signature = "(self) -> \"FreeSurfaceLoad.Distribution\""});
        cls.property("selection", {.get = not_yet, .get_signature = "(self) -> Optional[List[Plane]]"});
        cls.method("_serialize", "(self) -> Dict[str, dict]", not_yet);
        cls.finish();
    }
}

// Declares the loads that run along a line: LineLoad and LineMomentOnBeam on a beam,
// LineMomentOnPlane and LineForceSurface on a plane edge. They are independent classes with their
// own nested enumerations, so LineLoad.Direction and LineForceSurface.Direction are different
// types although both list X, Y and Z.
void declare_edge_loads(ModuleBody& body) {
    nb::handle base = body["_FramixObject"];
    {
        ClassStatement cls(body, "LineLoad", {base});
        // The BEAM docstrings go with positions along a beam and the EDGE ones with positions
        // along a plane edge; a new class has to take the pair that matches its own positions.
        enumerations(cls, {
            {"CSys", "GLOBAL LOCAL"},
            {"CDef", "ABSOLUTE RELATIVE", CDEF_BEAM_DOC},
            {"Direction", "X Y Z"},
            {"Distribution", "UNIFORM TRAPEZOIDAL"},
            {"Origin", "FROM_START FROM_END", ORIGIN_BEAM_DOC},
            {"Type", "FORCE SELF_WEIGHT"},
        });
        // No argument has a default, so a call spells out the whole load, eccentricities included.
        // Both positions share c_def and origin: on an 8 m beam, 0.25 and 0.5 with RELATIVE
        // describe the same stretch as 2.0 and 4.0 with ABSOLUTE. With FROM_END that stretch lies
        // between 4 m and 6 m from the start, so changing origin mirrors it.
        cls.method("__init__",
                   "(self, object_id: int, name: str, load_case: LoadCase, beam: Beam, load_type: Type, "
                   "distribution: Distribution, load_start: float, load_end: float, direction: Direction, "
                   "c_sys: CSys, position_start: float, position_end: float, c_def: CDef, origin: Origin, "
                   "ey: float, ez: float)",
                   not_yet,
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
                   ":param ez: eccentricity in the Z direction from the beam's centre line [m]");
        cls.property("beam", {.get = not_yet, .get_signature = "(self) -> Beam"});
        cls.property("load_case", {.get = not_yet, .get_signature = "(self) -> LoadCase"});
        cls.method("_serialize", "(self) -> Dict[str, dict]", not_yet);
        cls.finish();
    }
    {
        ClassStatement cls(body, "LineMomentOnBeam", {base});
        // There is no Distribution here because the shape follows from m2: None stands for a
        // uniform moment, a number for one that runs from m1 to m2.
        enumerations(cls, {
            {"CDef", "ABSOLUTE RELATIVE", CDEF_BEAM_DOC},
            {"Direction", "X Y Z"},
            {"Origin", "FROM_START FROM_END", ORIGIN_BEAM_DOC},
        });
        // beam comes before load_case, the reverse of LineLoad. None and 0.0 are different inputs
        // for m2: with m1 at 500, None stands for 500 Nm/m along the stretch, while 0.0 describes
        // a moment that falls to zero at point 2. Code that reads m2 has to compare it with None,
        // since a plain truth test would treat the two alike.
        cls.method("__init__",
                   "(self, object_id: int, name: str, beam: Beam, load_case: LoadCase, m1: float, m2: float = None, "
                   "direction: Direction = None, c_def: CDef = None, position_x1: float = None, "
                   "position_x2: float = None, origin: Origin = None)",
                   not_yet,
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
                   ":param origin: end of the beam from which position_x1 and position_x2 are measured");
        cls.method("_serialize", "(self) -> Dict[str, dict]", not_yet);
        cls.finish();
    }
    {
        ClassStatement cls(body, "LineMomentOnPlane", {base});
        enumerations(cls, {
            {"CDef", "ABSOLUTE RELATIVE", CDEF_EDGE_DOC},
            {"Direction", "X Y Z"},
            {"Origin", "FROM_START FROM_END", ORIGIN_EDGE_DOC},
        });
        // edge is either a tuple or a single InternalEdge, so its form has to be tested before it
        // is unpacked. Edge numbers start at 1: for a plane with corner nodes A, B, C and D, edge
        // 1 runs from A to B and edge 2 from B to C. That direction matters, since it settles
        // which end counts as the start for origin.
        cls.method("__init__",
                   "(self, object_id: int, name: str, edge: Union[Tuple[Plane, int], \"InternalEdge\"], "
                   "load_case: LoadCase, m1: float, m2: float = None, direction: Direction = None, "
                   "c_def: CDef = None, position_x1: float = None, position_x2: float = None, origin: Origin = None)",
                   not_yet,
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
                   ":param origin: end of the edge from which position_x1 and position_x2 are measured");
        // This is typed as a Plane, not as the edge argument, so the edge number cannot be read
        // from it.
        cls.property("plane", {.get = not_yet, .get_signature = "(self) -> Plane"});
        cls.method("_serialize", "(self) -> Dict[str, dict]", not_yet);
        cls.finish();
    }
    {
        ClassStatement cls(body, "LineForceSurface", {base});
        // Distribution is no constructor argument; it is the type of the distribution property
        // below. The documented meaning of p2 separates its two members: None is a uniform force,
        // and a second value lets the force vary between the points.
        enumerations(cls, {
            {"CSys", "GLOBAL LOCAL"},
            {"Direction", "X Y Z"},
            {"Distribution", "UNIFORM TRAPEZOIDAL"},
            {"Location", "LENGTH PROJECTION"},
            {"CDef", "ABSOLUTE RELATIVE", CDEF_EDGE_DOC},
            {"Origin", "FROM_START FROM_END", ORIGIN_EDGE_DOC},
        });
        // The class is LineForceSurface but its builder is create_line_load_on_plane, and the load
        // acts along one edge in N/m, not over the area of the plane. LENGTH and PROJECTION differ
        // on a sloping edge: if a 5 m edge has a projection of 4 m, 1000 N/m totals 5000 N over
        // the length and 4000 N over the projection.
        cls.method("__init__",
                   "(self, object_id: int, name: str, edge: Union[Tuple[\"Plane\", int], \"InternalEdge\"], "
                   "load_case: LoadCase, p1: float, p2: float = None, direction: Direction = None, "
                   "location: Location = None, c_sys: CSys = None, c_def: CDef = None, position_x1: float = None, "
                   "position_x2: float = None, origin: Origin = None)",
                   not_yet,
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
                   ":param origin: end of the edge from which position_x1 and position_x2 are measured");
        cls.property("plane", {.get = not_yet, .get_signature = "(self) -> Plane"});
        cls.property("load_case", {.get = not_yet, .get_signature = "(self) -> LoadCase"});
        // c_sys, location, c_def and origin may be passed as None, but their getters are typed
        // without None, so readers expect a concrete member. position_x1 and position_x2 are typed
        // as Optional and need a check before arithmetic.
        cls.property("c_sys", {.get = not_yet, .get_signature = "(self) -> \"LineForceSurface.CSys\""});
        cls.property("location", {.get = not_yet, .get_signature = "(self) -> \"LineForceSurface.Location\""});
        cls.property("distribution", {.get = not_yet,
                                      .get_signature = "(self) -> \"LineForceSurface.Distribution\""});
        cls.property("c_def", {.get = not_yet, .get_signature = "(self) -> \"LineForceSurface.CDef\""});
        cls.property("position_x1", {.get = not_yet, .get_signature = "(self) -> Optional[float]"});
        cls.property("position_x2", {.get = not_yet, .get_signature = "(self) -> Optional[float]"});
        cls.property("origin", {.get = not_yet, .get_signature = "(self) -> \"LineForceSurface.Origin\""});
        cls.method("_serialize", "(self) -> Dict[str, dict]", not_yet);
        cls.finish();
    }
}

// Declares the loads that act at a point: a force or a moment on a node, and a force somewhere
// along a beam. The beam version needs position, origin and eccentricity arguments, which the node
// versions do without because the node itself fixes the place.
void declare_point_loads(ModuleBody& body) {
    nb::handle base = body["_FramixObject"];
    {
        ClassStatement cls(body, "PointLoadNode", {base});
        enumerations(cls, {{"CSys", "GLOBAL LOCAL"}, {"Direction", "X Y Z"}});
        // The angles are in degrees, so a quarter turn about Z is (0, 0, 90). angle can be passed
        // by position here, whereas PointLoad accepts it by keyword alone.
        cls.method("__init__",
                   "(self, object_id: int, name: str, node: Node, load_case: LoadCase, load: float, "
                   "direction: Direction = None, c_sys: CSys = None, angle: Tuple[float, float, float] = None)",
                   not_yet,
                   TESSAM_BUILDER_DOC("create_point_load_node") TESSAM_ID_AND_NAME_DOC
                   ":param node: node on which the force acts\n"
                   ":param load_case: load case in which the force is placed\n"
                   ":param load: magnitude of the force [N]\n"
                   ":param direction: axis of the force\n"
                   ":param c_sys: coordinate system of the force\n"
                   ":param angle: angles (Rx, Ry, Rz) of the force about the global X, Y and Z axes [deg]");
        cls.property("node", {.get = not_yet, .get_signature = "(self) -> Node"});
        cls.property("load_case", {.get = not_yet, .get_signature = "(self) -> LoadCase"});
        cls.method("_serialize", "(self) -> Dict[str, dict]", not_yet);
        cls.finish();
    }
    {
        ClassStatement cls(body, "PointLoad", {base});
        // Type has the single member FORCE, without the SELF_WEIGHT that LineLoad offers, yet
        // load_type remains a required argument.
        enumerations(cls, {
            {"CSys", "GLOBAL LOCAL"},
            {"CDef", "ABSOLUTE RELATIVE", CDEF_BEAM_DOC},
            {"Direction", "X Y Z"},
            {"Distribution", "UNIFORM TRAPEZOIDAL"},
            {"Origin", "FROM_START FROM_END", ORIGIN_BEAM_DOC},
            {"Type", "FORCE"},
        });
        // The bare * makes angle keyword-only: a positional call ends at ez, and one value more is
        // a TypeError in Python instead of being taken as angles. The meaning of position_x
        // depends on c_def: halfway along a 10 m beam is 5.0 with ABSOLUTE and 0.5 with RELATIVE,
        // so 5.0 with RELATIVE lies outside the documented range of 0 to 1.
        cls.method("__init__",
                   "(self, object_id: int, name: str, load_case: LoadCase, beam: Beam, direction: Direction, "
                   "load_type: Type, load_value: float, c_sys: CSys = None, c_def: CDef = None, "
                   "position_x: float = None, origin: Origin = None, repeat: int = None, ey: float = None, "
                   "ez: float = None, *, angle: Tuple[float, float, float] = None)",
                   not_yet,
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
                   ":param angle: angles (Rx, Ry, Rz) of the load about the X, Y and Z axes [deg]");
        cls.property("beam", {.get = not_yet, .get_signature = "(self) -> Beam"});
        cls.property("load_case", {.get = not_yet, .get_signature = "(self) -> LoadCase"});
        cls.method("_serialize", "(self) -> Dict[str, dict]", not_yet);
        cls.finish();
    }
    {
        ClassStatement cls(body, "PointMomentNode", {base});
        enumerations(cls, {{"CSys", "GLOBAL LOCAL"}, {"Direction", "X Y Z"}});
        // direction and c_sys have no defaults, so a call modelled on PointLoadNode may need both
        // added. With no angle argument either, a moment about a skew axis has to be split into
        // components along X, Y and Z, one object per component.
        cls.method("__init__",
                   "(self, object_id: int, name: str, node: Node, load_case: LoadCase, load: float, "
                   "direction: Direction, c_sys: CSys)",
                   not_yet,
                   TESSAM_BUILDER_DOC("create_point_moment_node") TESSAM_ID_AND_NAME_DOC
                   ":param node: node on which the moment acts\n"
                   ":param load_case: load case in which the moment is placed\n"
                   ":param load: magnitude of the moment [Nm]\n"
                   ":param direction: axis of the moment\n"
                   ":param c_sys: coordinate system of the moment");
        cls.property("node", {.get = not_yet, .get_signature = "(self) -> Node"});
        cls.property("load_case", {.get = not_yet, .get_signature = "(self) -> LoadCase"});
        cls.method("_serialize", "(self) -> Dict[str, dict]", not_yet);
        cls.finish();
    }
}

// Declares the force and temperature loads on a plane and the temperature load on a stretch of
// beam. The two plane classes take no positions, while ThermalLoad needs a start, an end and the
// way they are measured.
void declare_surface_and_thermal_loads(ModuleBody& body) {
    nb::handle base = body["_FramixObject"];
    {
        ClassStatement cls(body, "SurfaceLoad", {base});
        enumerations(cls, {
            {"Direction", "X Y Z"},
            {"Type", "FORCE SELF_WEIGHT"},
            {"CSys", "GLOBAL LOCAL"},
            {"Location", "LENGTH PROJECTION"},
        });
        // The choice of location matters for a sloping plane: if a roof of 10 m2 has a projection
        // of 8 m2, the same load_value gives totals in the ratio 10 to 8 for LENGTH and
        // PROJECTION.
        cls.method("__init__",
                   "(self, object_id: int, name: str, load_case: LoadCase, plane: Plane, direction: Direction, "
                   "load_type: Type, load_value: float, c_sys: CSys, location: Location)",
                   not_yet,
                   TESSAM_BUILDER_DOC("create_surface_load") TESSAM_ID_AND_NAME_DOC
                   ":param load_case: load case in which the load is placed\n"
                   ":param plane: plane on which the load acts\n"
                   ":param direction: axis of the load\n"
                   ":param load_type: kind of load\n"
                   ":param load_value: magnitude of the load [N]\n"
                   ":param c_sys: coordinate system of the load\n"
                   ":param location: whether the load refers to the plane itself or to its projection");
        cls.property("plane", {.get = not_yet, .get_signature = "(self) -> Plane"});
        cls.property("load_case", {.get = not_yet, .get_signature = "(self) -> LoadCase"});
        cls.method("_serialize", "(self) -> Dict[str, dict]", not_yet);
        cls.finish();
    }
    {
        ClassStatement cls(body, "ThermalLoad", {base});
        // Distribution settles which temperature arguments count: CONSTANT goes with delta, LINEAR
        // with the four values per face.
        enumerations(cls, {
            {"Distribution", "CONSTANT LINEAR"},
            {"CDef", "ABSOLUTE RELATIVE", CDEF_BEAM_DOC},
            {"Origin", "FROM_START FROM_END", ORIGIN_BEAM_DOC},
        });
        // None of the five temperature arguments has a default, so a CONSTANT load still has to
        // pass the four face values and a LINEAR one still has to pass delta. The sides are tied
        // to axes, left to +Y and right to -Y, top to +Z and bottom to -Z, so swapping a pair
        // reverses the gradient across the beam.
        cls.method("__init__",
                   "(self, object_id: int, name: str, load_case: LoadCase, beam: Beam, distribution: Distribution, "
                   "delta: float, left_delta: float, right_delta: float, top_delta: float, bottom_delta: float, "
                   "position_start: float, position_end: float, c_def: CDef, origin: Origin)",
                   not_yet,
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
                   ":param origin: end of the beam from which the positions are measured");
        cls.property("beam", {.get = not_yet, .get_signature = "(self) -> Beam"});
        cls.property("load_case", {.get = not_yet, .get_signature = "(self) -> LoadCase"});
        cls.method("_serialize", "(self) -> Dict[str, dict]", not_yet);
        cls.finish();
    }
    {
        ClassStatement cls(body, "ThermalSurfaceLoad", {base});
        enumerations(cls, {{"Distribution", "CONSTANT LINEAR"}});
        // There is no distribution argument; delta belongs to the constant case, and top_delta and
        // bottom_delta give the values per face. Zero is a real temperature difference, so None
        // and not 0.0 marks a value that was left out. Left and right are absent, in contrast to
        // ThermalLoad, because the two faces of a plane lie on its Z sides.
        cls.method("__init__",
                   "(self, object_id: int, name: str, load_case: LoadCase, plane: Plane, delta: float = None, "
                   "top_delta: float = None, bottom_delta: float = None)",
                   not_yet,
                   TESSAM_BUILDER_DOC("create_thermal_surface_load") TESSAM_ID_AND_NAME_DOC
                   ":param load_case: load case in which the load is placed\n"
                   ":param plane: plane on which the load acts\n"
                   ":param delta: temperature difference in case of a constant distribution\n"
                   ":param top_delta: temperature difference in the +Z direction\n"
                   ":param bottom_delta: temperature difference in the -Z direction");
        cls.method("_serialize", "(self) -> Dict[str, dict]", not_yet);
        cls.finish();
    }
}

}  // namespace

// The helpers have internal linkage, so this function is the way into them from other source
// files. Their relative order is free, since none looks up a class that another declares: FreeLoad
// is fetched by name, but within the helper that declares it. What has to be in the module body
// beforehand are _FramixObject and ABC, which the helpers read as base classes.
void declare_loads(ModuleBody& body) {
    declare_free_loads(body);
    declare_edge_loads(body);
    declare_point_loads(body);
    declare_surface_and_thermal_loads(body);
}

}  // namespace tessam::framix_object
