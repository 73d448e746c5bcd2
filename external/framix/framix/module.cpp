// The structural model builder module: the model an app builds one structural model on.
#include "external/framix/framix/framix.hpp"

// Fills the body of a Python module on which an app builds its structural model. It first binds
// the standard modules, the typing names and the shared types of neighbouring packages in that
// body, then passes the same body to framix::declare_model. The imports come first so that these
// names are already present when the model is declared.
TESSAM_MODULE("The structural model builder: one model of the structural finite-element program, its objects "
              "made through validating factories, and the program's input file and definition file.",
              body) {
    using namespace tessam;
    body.import("base64");
    body.import("gzip");
    body.import("json");
    body.from_import("io", {"BytesIO"});
    body.from_import("typing", {"Dict", "Tuple", "List", "Union", "Any", "Optional"});
    // The last argument is the relative import level, like the number of leading dots in Python: 3
    // climbs to the root package with core, errors and geometry, 2 stops at external, and 1 stays
    // in external.framix, where object lives. Calls without it import by absolute name.
    body.from_import("core", {"_post_on_addon_endpoint", "File"}, 3);
    body.from_import("errors", {"ModelError", "InternalError"}, 3);
    body.from_import("geometry", {"Vector"}, 3);
    body.from_import("external_program", {"_StreamedDict"}, 2);
    body.from_import("object",
                     {"Layer", "Material", "NonLinearFunction", "Subsoil", "Orthotropy", "CrossSection",
                      "RectangularCrossSection", "CircularCrossSection", "CircularHollowCrossSection",
                      "CircularComposedCrossSection", "NumericalCrossSection", "LibraryCrossSection", "Node", "Beam",
                      "CrossLink", "ArbitraryProfileSpan", "ArbitraryProfile", "HingeOnBeam", "HingeOnPlane", "Plane",
                      "LineSupportLine", "LineSupportSurface", "SurfaceSupportSurface", "OpenSlab", "InternalEdge",
                      "PointSupport", "PointSupportLine", "RigidArm", "SectionOnBeam", "LoadGroup", "LoadCase",
                      "PermanentLoadCase", "VariableLoadCase", "LoadCombination", "NonLinearLoadCombination",
                      "ResultClass", "IntegrationStrip", "SectionOnPlane", "ProjectData", "MeshSetup", "SolverSetup",
                      "Concrete", "PointLoad", "PointLoadNode", "PointMomentNode", "LineLoad", "LineMomentOnBeam",
                      "LineMomentOnPlane", "LineForceSurface", "SurfaceLoad", "ThermalLoad", "ThermalSurfaceLoad",
                      "FreeSurfaceLoad", "FreeLineLoad", "FreePointLoad"},
                     1);
    framix::declare_model(body);
}
