// The Dynamo module: graphs whose input nodes an app sets, output node values
// read from Dynamo's output XML, and Dynamo's geometry as GLB.
#include "tessam/external/dynamo/dynamo.hpp"

TESSAM_MODULE("Dynamo graphs: input nodes set by name, output values read from the output XML, and the geometry "
              "a graph produced as a GLB file for a geometry view.",
              body) {
    using namespace tessam;
    using namespace tessam::dynamo;

    body.import("base64");
    body.import("json");
    body.import("logging");
    body.import("struct");
    body.from_import("typing", {"Any", "BinaryIO", "List"});
    body.import_as("numpy", "np");
    body.import("trimesh");
    body.from_import("core", {"File"}, 2);

    body.bind("trimesh_logger", body["logging"].attr("getLogger"_name)("trimesh"));
    declare_graph(body);
    declare_output(body);
    declare_geometry(body);
}
