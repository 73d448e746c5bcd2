// The concrete-section module: section-check models, their XML input, the job
// that runs the program on a worker, and the readers of its results.
#include "tessam/external/sectura/sectura/sectura.hpp"

// Imports come before the declare calls because a declaration may need a name at once:
// declare_prototypes takes body["ABC"] as a base class while it runs.
TESSAM_MODULE(nullptr, body) {
    using namespace tessam;
    using namespace tessam::sectura;

    body.import("base64");
    body.import("gzip");
    body.import("json");
    body.import("math");
    // The name ET matters: OutputFileParser looks it up as a module global to recognise
    // ET.ParseError and raise ParsingError in its place.
    body.import_as("xml.etree.ElementTree", "ET");
    body.from_import("abc", {"ABC", "abstractmethod"});
    body.from_import("enum", {"Enum"});
    body.from_import("io", {"BytesIO", "StringIO"});
    body.from_import("typing", {"List", "Tuple", "Dict", "Any", "Optional", "Union", "Sequence", "BinaryIO", "Iterator"});
    // CrossSectionType must stay in this list, as the prototypes' _type getters look it up as a
    // module global when they are read, not when the classes are declared.
    body.from_import("objects",
                     {"_OpenObject", "_ReferenceElement", "CheckMember", "CheckMember1D", "MatReinforcement",
                      "MatConcrete", "MatConcreteEc2", "MatReinforcementEc2", "CrossSection", "CrossSectionParameter",
                      "ReinforcedCrossSection", "ReinforcedBar", "Stirrup", "CheckSection", "StandardCheckSection",
                      "ConcreteMemberDataEc2", "ExposureClassesDataEc2", "ThermalState", "BarSurface", "ReinfClass",
                      "ReinfType", "ReinfDiagramType", "ReinfFabrication", "ConcDiagramType", "ConcAggregateType",
                      "ConcCementClass", "ConcDependentParams", "CrossSectionType", "CheckSectionExtreme",
                      "LoadingSLS", "LoadingULS", "MemberType", "TwoWaySlabType", "CalculationSetup",
                      "ConcreteMaterial", "ReinforcementMaterial", "_MATERIAL_NAMES", "_MATERIAL_PROPERTIES",
                      "CodeSettings", "ProjectData", "FatigueLoading", "CrossSectionComponent"},
                     1);
    body.from_import("external_program", {"ExternalProgram", "_JobContent"}, 2);
    // ParsingError is also what the result readers raise when no section has the id asked for.
    body.from_import("errors", {"ExecutionError", "ParsingError", "InternalError"}, 3);
    body.from_import("core", {"_post_on_addon_endpoint", "File"}, 3);

    declare_analysis(body);
    declare_model(body);
    declare_prototypes(body);
    declare_members(body);
    declare_simple_model(body);
    // Makes the streaming reader first, since the tree reader keeps references to its
    // SectionResult class and check methods.
    declare_results(body);
}
