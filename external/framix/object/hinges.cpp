// Hinges on beams and on plane edges.
#include "external/framix/object/object.hpp"

namespace tessam::framix_object {

// Declares the two Python hinge classes, one for beams and one for plane edges, through their
// nested enumerations, constructor signatures, docstrings and read accessors. Both derive from the
// _FramixObject class held by the module body, which therefore has to be declared before this
// function runs. Inside a block the order is enumerations, then the members whose signatures use
// them, then finish; the end of the block closes that class before the next one begins.
void declare_hinges(ModuleBody& body) {
    // A nanobind handle does not own a reference, so base stays valid as long as the module body
    // keeps the class alive.
    nb::handle base = body["_FramixObject"];
    {
        ClassStatement cls(body, "HingeOnBeam", {base});
        // These come before __init__ because its defaults, such as Freedom.FREE, name members of
        // the nested enumerations; in a Python class body such names have to exist when the method
        // is defined.
        enumerations(cls, {
            {"Position", "BEGIN END BOTH"},
            {"Freedom", "FREE RIGID FLEXIBLE", FREEDOM_DOC},
        });
        // The six freedoms come first and the six stiffnesses after them, which matters for
        // positional calls. The defaults describe a fully free hinge with zero stiffness, so
        // setting freedom_uy to FLEXIBLE without stiffness_uy leaves a spring of 0.0 N/m.
        cls.method("__init__",
                   "(self, object_id: int, name: str, beam: Beam, position: Position, "
                   "freedom_ux: Freedom = Freedom.FREE, freedom_uy: Freedom = Freedom.FREE, "
                   "freedom_uz: Freedom = Freedom.FREE, freedom_fix: Freedom = Freedom.FREE, "
                   "freedom_fiy: Freedom = Freedom.FREE, freedom_fiz: Freedom = Freedom.FREE, "
                   "stiffness_ux: float = 0.0, stiffness_uy: float = 0.0, stiffness_uz: float = 0.0, "
                   "stiffness_fix: float = 0.0, stiffness_fiy: float = 0.0, stiffness_fiz: float = 0.0)",
                   not_yet,
                   TESSAM_BUILDER_DOC("create_hinge_on_beam") TESSAM_ID_AND_NAME_DOC
                   ":param beam: beam to which the hinge is applied\n"
                   ":param position: where on the beam the hinge sits\n"
                   ":param freedom_ux: freedom in ux\n"
                   ":param freedom_uy: freedom in uy\n"
                   ":param freedom_uz: freedom in uz\n"
                   ":param freedom_fix: freedom in fix\n"
                   ":param freedom_fiy: freedom in fiy\n"
                   ":param freedom_fiz: freedom in fiz\n"
                   ":param stiffness_ux: stiffness in ux [N/m], used only when freedom_ux is FLEXIBLE\n"
                   ":param stiffness_uy: stiffness in uy [N/m], used only when freedom_uy is FLEXIBLE\n"
                   ":param stiffness_uz: stiffness in uz [N/m], used only when freedom_uz is FLEXIBLE\n"
                   ":param stiffness_fix: stiffness in fix [Nm/rad], used only when freedom_fix is FLEXIBLE\n"
                   ":param stiffness_fiy: stiffness in fiy [Nm/rad], used only when freedom_fiy is FLEXIBLE\n"
                   ":param stiffness_fiz: stiffness in fiz [Nm/rad], used only when freedom_fiz is FLEXIBLE");
        cls.property("beam", {.get = not_yet, .get_signature = "(self) -> Beam"});
        // The quotes make the annotation a forward reference, since a Python class name is not
        // bound until its class statement ends. Positions match those in stiffness: freedom[4] is
        // fiy, and stiffness[4] is its value in Nm/rad.
        cls.property("freedom", {.get = not_yet,
                                 .get_signature = "(self) -> Tuple[\"HingeOnBeam.Freedom\", "
                                                  "\"HingeOnBeam.Freedom\", \"HingeOnBeam.Freedom\", "
                                                  "\"HingeOnBeam.Freedom\", \"HingeOnBeam.Freedom\", "
                                                  "\"HingeOnBeam.Freedom\"]",
                                 .doc = "ux, uy, uz, fix, fiy, fiz"});
        cls.property("stiffness", {.get = not_yet,
                                   .get_signature = "(self) -> Tuple[float, float, float, float, float, float]",
                                   .doc = "ux, uy, uz, fix, fiy, fiz"});
        cls.method("_serialize", "(self) -> Dict[str, dict]", not_yet);
        cls.finish();
    }
    {
        ClassStatement cls(body, "HingeOnPlane", {base});
        enumerations(cls, {
            {"CDef", "ABSOLUTE RELATIVE", CDEF_EDGE_DOC},
            {"Freedom", "FREE RIGID FLEXIBLE", FREEDOM_DOC},
            {"Origin", "FROM_START FROM_END", ORIGIN_EDGE_DOC},
        });
        // Freedoms and stiffnesses alternate here, unlike in HingeOnBeam, so positional arguments
        // cannot be carried over between the two. Stiffness is per metre of edge: 1000 N/m2 over a
        // 2 m hinge amounts to 2000 N/m. With RELATIVE, positions 0.25 and 0.75 on a 4 m edge mark
        // the stretch from 1 m to 3 m.
        cls.method("__init__",
                   "(self, object_id: int, name: str, edge: Union[Tuple[\"Plane\", int], \"InternalEdge\"], "
                   "ux: Freedom = None, stiffness_ux: float = None, uy: Freedom = None, stiffness_uy: float = None, "
                   "uz: Freedom = None, stiffness_uz: float = None, fix: Freedom = None, "
                   "stiffness_fix: float = None, c_def: CDef = None, position_x1: float = None, "
                   "position_x2: float = None, origin: Origin = None)",
                   not_yet,
                   TESSAM_BUILDER_DOC("create_hinge_on_plane") TESSAM_ID_AND_NAME_DOC
                   ":param edge: a plane and the number of one of its edges (edge 1 runs from the plane's first "
                   "corner node to its second, and so on), or an InternalEdge\n"
                   ":param ux: freedom in ux\n"
                   ":param stiffness_ux: stiffness in ux [N/m2], used only when ux is FLEXIBLE\n"
                   ":param uy: freedom in uy\n"
                   ":param stiffness_uy: stiffness in uy [N/m2], used only when uy is FLEXIBLE\n"
                   ":param uz: freedom in uz\n"
                   ":param stiffness_uz: stiffness in uz [N/m2], used only when uz is FLEXIBLE\n"
                   ":param fix: freedom in fix\n"
                   ":param stiffness_fix: stiffness in fix [Nm/m/rad], used only when fix is FLEXIBLE\n"
                   ":param c_def: how position_x1 and position_x2 are given: absolute or relative\n"
                   ":param position_x1: position of the first end point of the hinge along the edge, measured from "
                   "origin ([m] with ABSOLUTE, else a fraction of the edge)\n"
                   ":param position_x2: position of the second end point along the edge, in the units of "
                   "position_x1\n"
                   ":param origin: end of the edge from which position_x1 and position_x2 are measured");
        // The type promises a Plane for both forms of the edge argument, the tuple and the
        // InternalEdge.
        cls.property("plane", {.get = not_yet, .get_signature = "(self) -> \"Plane\""});
        cls.method("_serialize", "(self) -> Dict[str, dict]", not_yet);
        cls.finish();
    }
}

}  // namespace tessam::framix_object
