// Line supports on beams and plane edges, surface supports, and point supports
// on nodes and beams.
#include "external/framix/object/object.hpp"

namespace tessam::framix_object {

// Declares the support classes that work along a line or over a surface, each built from signature
// strings in a block that ends with finish(). LineSupport comes first because two classes below
// take it as their base through body["LineSupport"]; they inherit its enumerations and its
// properties for freedom, stiffness and nonlinear functions. SurfaceSupportSurface and the two
// classes of declare_point_supports derive from _FramixObject directly and get none of these. The
// two functions share no state but body, which must hold _FramixObject before either runs, and ABC
// as well for this one.
void declare_line_supports(ModuleBody& body) {
    nb::handle base = body["_FramixObject"];
    {
        // ABC brings ABCMeta along as the metaclass, and that gives the abstract mark on __init__
        // its effect: Python refuses to create a plain LineSupport. _FramixObject stands first
        // among the bases, so its members win over those of ABC in a lookup.
        ClassStatement cls(body, "LineSupport", {base, body["ABC"]});
        cls.doc(" Abstract base class of all line supports. ");
        // A row is a name, its members parted by spaces and, where wanted, a docstring. The
        // members of Freedom run over two literals that the compiler joins, so the space after
        // FLEXIBLE_TENSION_ONLY must stay; without it the last two names would become
        // FLEXIBLE_TENSION_ONLYNONLINEAR. The rows come before __init__, whose signature uses
        // Freedom, CSys, CDef and Origin as bare names of the class body.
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
        // A subclass must bring its own __init__ before it can be instantiated, and both below do.
        // The signature holds six groups of freedom, stiffness and function and then the placing.
        // What is supported is left to the subclasses, which add it as beam or edge right after
        // name.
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
                            not_yet);
        // No __init__ of the line supports takes a Constraint: callers give the freedom of each
        // direction, and the constraint is there to be read. The type is in quotes since the name
        // LineSupport is not bound yet while its own class body runs.
        cls.property("constraint", {.get = not_yet, .get_signature = "(self) -> \"LineSupport.Constraint\""});
        cls.property("freedom", {.get = not_yet,
                                 .get_signature = "(self) -> Tuple[\"LineSupport.Freedom\", "
                                                  "\"LineSupport.Freedom\", \"LineSupport.Freedom\", "
                                                  "\"LineSupport.Freedom\", \"LineSupport.Freedom\", "
                                                  "\"LineSupport.Freedom\"]"});
        // An entry may be None, since each stiffness argument may be left out. A support with only
        // stiffness_z=5e6 fits this type as (None, None, 5e6, None, None, None), taken in the
        // order of the arguments.
        cls.property("stiffness", {.get = not_yet,
                                   .get_signature = "(self) -> Tuple[Optional[float], Optional[float], "
                                                    "Optional[float], Optional[float], Optional[float], "
                                                    "Optional[float]]"});
        // The functions get one property per direction, where freedom and stiffness are read as
        // tuples of six. The names repeat the function_ arguments of __init__, so a renamed
        // argument has to be renamed here too.
        for (const char* function : {"function_x", "function_y", "function_z", "function_rx", "function_ry",
                                     "function_rz"})
            cls.property(function, {.get = not_yet, .get_signature = "(self) -> Optional[NonLinearFunction]"});
        cls.finish();
    }
    {
        ClassStatement cls(body, "LineSupportLine", {body["LineSupport"]});
        // LineSupport.Freedom and its like need no quotes, as that class is complete by now. A
        // freedom and its extra values go together: FLEXIBLE needs the stiffness, NONLINEAR the
        // stiffness and the function, FREE and RIGID neither. On an 8 m beam, extent SPAN with
        // c_def RELATIVE, position_x1 0.25 and position_x2 0.75 describes a support from 2 m to 6
        // m. With origin FROM_END the measuring starts at the other end, so 0 to 0.25 would be the
        // last 2 m.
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
            not_yet,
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
            ":param origin: end of the beam from which position_x1 and position_x2 are measured");
        cls.property("beam", {.get = not_yet, .get_signature = "(self) -> Beam"});
        // The Type can be read here but is no argument of __init__, whereas PointSupport takes its
        // spring_type from the caller. LineSupportSurface has no such property.
        cls.property("spring_type", {.get = not_yet, .get_signature = "(self) -> LineSupport.Type"});
        // LineSupport declares no _serialize of its own, so both subclasses bring one, with the
        // same signature.
        cls.method("_serialize", "(self) -> Dict[str, dict]", not_yet);
        cls.finish();
    }
    {
        ClassStatement cls(body, "LineSupportSurface", {body["LineSupport"]});
        // The groups have two arguments and not three, and extent is absent, so positional calls
        // do not carry over from LineSupportLine: the sixth argument is function_x there and y
        // here. InternalEdge is in quotes, which lets the signature name a class that need not be
        // bound yet. Edges count from 1, so (plane, 2) is the edge from the second corner node to
        // the third.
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
                   not_yet,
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
                   ":param origin: end of the edge from which position_x1 and position_x2 are measured");
        cls.property("plane", {.get = not_yet, .get_signature = "(self) -> Plane"});
        cls.method("_serialize", "(self) -> Dict[str, dict]", not_yet);
        cls.finish();
    }
    {
        ClassStatement cls(body, "SurfaceSupportSurface", {base});
        // The subsoil object stands for the support's behaviour, so there are no freedoms,
        // stiffnesses or coordinate system to give, and LineSupport would not fit as a base. None
        // of the arguments has a default.
        cls.method("__init__", "(self, object_id: int, name: str, plane: Plane, subsoil: Subsoil)", not_yet,
                   TESSAM_BUILDER_DOC("create_surface_support") TESSAM_ID_AND_NAME_DOC
                   ":param plane: plane to which the support is attached\n"
                   ":param subsoil: subsoil that represents the support");
        cls.property("plane", {.get = not_yet, .get_signature = "(self) -> Plane"});
        cls.property("subsoil", {.get = not_yet, .get_signature = "(self) -> Subsoil"});
        cls.method("_serialize", "(self) -> Dict[str, dict]", not_yet);
        cls.finish();
    }
}

// Declares the two kinds of point support: one at a node, and one or more along a beam. Neither is
// the base of the other, so each lists its own enumerations, and PointSupport.Freedom and
// PointSupportLine.Freedom are different types although their members have the same names. The two
// blocks can change places.
void declare_point_supports(ModuleBody& body) {
    nb::handle base = body["_FramixObject"];
    {
        ClassStatement cls(body, "PointSupport", {base});
        // Freedom has three members here against the eight of LineSupport: there is no press-only,
        // tension-only or nonlinear kind, and accordingly the __init__ below takes no functions.
        // Constraint is not an argument either; it is the type of a property further down.
        enumerations(cls, {
            {"Constraint", "FIXED HINGED SLIDING CUSTOM"},
            {"Type", "STANDARD PAD_FOUNDATION COLUMN"},
            {"Freedom", "FREE RIGID FLEXIBLE", FREEDOM_DOC},
            {"CSys", "GLOBAL LOCAL"},
        });
        // The components come as two tuples of six, and an entry of stiffness belongs to the entry
        // of freedom at the same place. Freedom (RIGID, RIGID, FLEXIBLE, FREE, FREE, FREE) goes
        // with stiffness (0, 0, 2e7, 0, 0, 0), where only the third number counts; the zeros are
        // fillers, since the type has no room for None. spring_type, freedom, stiffness and c_sys
        // must be given, while default_size falls back to 0.2 m.
        cls.method("__init__",
                   "(self, object_id: int, name: str, node: Node, spring_type: Type, "
                   "freedom: Tuple[Freedom, Freedom, Freedom, Freedom, Freedom, Freedom], "
                   "stiffness: Tuple[float, float, float, float, float, float], c_sys: CSys, "
                   "default_size: float = 0.2, angle: Tuple[float, float, float] = None)",
                   not_yet,
                   TESSAM_BUILDER_DOC("create_point_support") TESSAM_ID_AND_NAME_DOC
                   ":param node: node to which the support is attached\n"
                   ":param spring_type: spring type of the support\n"
                   ":param freedom: constraint of each component, in the order X, Y, Z, Rx, Ry, Rz\n"
                   ":param stiffness: stiffness of each component in the same order [N/m]; it matters for the "
                   "components that are FLEXIBLE\n"
                   ":param c_sys: coordinate system of the support\n"
                   ":param default_size: size of the support [m]\n"
                   ":param angle: rotation of the support about the global X, Y and Z axes (Rx, Ry, Rz) [deg]");
        cls.property("node", {.get = not_yet, .get_signature = "(self) -> Node"});
        cls.property("constraint", {.get = not_yet, .get_signature = "(self) -> \"PointSupport.Constraint\""});
        cls.method("_serialize", "(self) -> Dict[str, dict]", not_yet);
        cls.finish();
    }
    {
        ClassStatement cls(body, "PointSupportLine", {base});
        // CDef and Origin come in because a place on a beam has to be measured, which a node does
        // not need. They repeat the rows of LineSupport with the same docstring constants but are
        // types of their own, so a LineSupport.CDef is not a PointSupportLine.CDef.
        enumerations(cls, {
            {"Freedom", "FREE RIGID FLEXIBLE", FREEDOM_DOC},
            {"CSys", "GLOBAL LOCAL"},
            {"CDef", "ABSOLUTE RELATIVE", CDEF_BEAM_DOC},
            {"Origin", "FROM_START FROM_END", ORIGIN_BEAM_DOC},
        });
        // One object can stand for a row of supports, the last of them at position_x + (repeat -
        // 1) * delta_x. With ABSOLUTE, position_x 1, delta_x 2 and repeat 3 describe supports at
        // 1, 3 and 5 m, as 1 + 2 * 2 = 5. On a 10 m beam the same row with RELATIVE has position_x
        // 0.1 and delta_x 0.2, so c_def changes the meaning of both values at once. A single
        // support needs no delta_x. The types are quoted because PointSupportLine is not bound
        // inside its own body.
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
                   not_yet,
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
                   "when repeat is greater than 1");
        cls.method("_serialize", "(self) -> Dict[str, dict]", not_yet);
        cls.finish();
    }
}

}  // namespace tessam::framix_object
