// The structural program's module: the model an app builds, the analysis job that runs the program on a
// worker, and the reader of its output tables.
#include "tessam/external/framix/framix/framix.hpp"

// Fills the Python module's namespace through one shared body. The imports run first, then four
// declare functions add the enumerations, the analysis, the model and the output parser to the
// same body. Functions declared there find imported names through the module's globals when they
// are called, so an import that looks idle here may still be needed.
TESSAM_MODULE(nullptr, body) {
    using namespace tessam;
    body.import("base64");
    body.import("gzip");
    body.import("json");
    // The output parser asks for the global "ET" when it builds elements, so this alias must keep
    // its name.
    body.import_as("xml.etree.ElementTree", "ET");
    body.from_import("enum", {"Enum"});
    body.from_import("io", {"BytesIO"});
    body.from_import("typing", {"Optional", "List", "Tuple", "Dict", "Union", "BinaryIO", "TextIO", "cast"});
    // The trailing number is the level of a relative import, like leading dots in Python: 3 here,
    // 2 for external_program, 1 for object.
    body.from_import("core", {"_post_on_addon_endpoint", "File"}, 3);
    // FramixParsingError is looked up by name when a table cannot be found or converted.
    body.from_import("errors", {"ExecutionError", "LicenseError", "InternalError", "FramixParsingError"}, 3);
    body.from_import("geometry", {"Vector"}, 3);
    body.from_import("external_program", {"ExternalProgram", "_StreamedDict"}, 2);
    body.from_import("object",
                     {"Material", "Concrete", "ArbitraryProfile", "ArbitraryProfileSpan", "SectionOnBeam", "Beam",
                      "CrossSection", "RectangularCrossSection", "CircularCrossSection", "LineSupportLine",
                      "LineSupportSurface", "OpenSlab", "RigidArm", "Plane", "Node", "PointSupport", "LineLoad",
                      "PointLoad", "SurfaceLoad", "ThermalLoad", "ThermalSurfaceLoad", "FreeSurfaceLoad",
                      "FreeLineLoad", "FreePointLoad", "LoadGroup", "LoadCase", "LoadCombination", "ResultClass",
                      "PermanentLoadCase", "VariableLoadCase", "IntegrationStrip", "MeshSetup", "PointMomentNode",
                      "HingeOnBeam", "LineForceSurface", "NonLinearLoadCombination", "NonLinearFunction", "Subsoil",
                      "SurfaceSupportSurface", "CircularHollowCrossSection", "CircularComposedCrossSection",
                      "HingeOnPlane", "Orthotropy", "LineMomentOnBeam", "LineMomentOnPlane", "SectionOnPlane",
                      "InternalEdge", "Layer", "PointSupportLine", "NumericalCrossSection", "PointLoadNode",
                      "SolverSetup", "LibraryCrossSection", "ProjectData", "CrossLink"},
                     1);
    framix::declare_enumerations(body);
    framix::declare_analysis(body);
    framix::declare_model(body);
    framix::declare_output_parser(body);
}
