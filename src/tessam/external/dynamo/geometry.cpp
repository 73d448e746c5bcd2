// convert_geometry_to_glb: Dynamo's geometry as a trimesh scene, exported as
// GLB. Each entry gives a mesh per triangle colour, a path of its segments and
// a cloud of its points. geometry_core does the numbers. trimesh gets numpy
// views of the packed single-precision bytes, or gathered rows where a colour's
// triangles lie apart.
#include "tessam/external/dynamo/dynamo.hpp"
#include "tessam/external/dynamo/geometry_core.hpp"

#include <nanobind/ndarray.h>

#include <bit>
#include <cstdint>
#include <tuple>
#include <utility>

namespace tessam::dynamo {

namespace {

// What one conversion uses, looked up in the module when it starts.
struct Libraries {
    nb::object scene;
    nb::object base64, struct_error, empty;
    nb::object trimesh, texture_visuals, pbr_material, path_3d, line, point_cloud;

    explicit Libraries(const Args& a) {
        nb::object tm = a.global("trimesh");
        scene = tm.attr("Scene"_name)();
        base64 = a.global("base64");
        struct_error = a.global("struct").attr("error"_name);
        empty = a.global("np").attr("empty"_name);
        trimesh = tm.attr("Trimesh"_name);
        texture_visuals = tm.attr("visual"_name).attr("TextureVisuals"_name);
        pbr_material = tm.attr("visual"_name).attr("material"_name).attr("PBRMaterial"_name);
        path_3d = tm.attr("path"_name).attr("Path3D"_name);
        line = tm.attr("path"_name).attr("entities"_name).attr("Line"_name);
        point_cloud = tm.attr("points"_name).attr("PointCloud"_name);
    }
};

// A member of a geometry entry, its base64 decoded: the bytes, kept alive while
// their view is read.
struct Member {
    nb::handle name;  // interned, as every member name is
    nb::object bytes;
    core::Bytes view;
};

Member decoded(const Libraries& lib, nb::handle entry, nb::handle name) {
    nb::object data = decode_base64(lib.base64, entry[name]);
    if (!nb::isinstance<nb::bytes>(data))
        raise_error(PyExc_TypeError, message("base64 decoding of '{}' gave {}, not bytes", name, type_name_of(data)));
    nb::bytes bytes = nb::borrow<nb::bytes>(data);
    core::Bytes view(static_cast<const unsigned char*>(bytes.data()), bytes.size());
    // A short last group fails as unpacking it would.
    if (!core::whole_items(view)) raise_error(lib.struct_error, "unpack requires a buffer of 4 bytes");
    return {name, std::move(data), view};
}

// numpy's words for the arrays trimesh gets. The element types are dtype
// objects, since a name would be parsed anew for every array. The array type
// lays rows over existing bytes.
struct Arrays {
    nb::object ndarray, float32, uint8, int64;

    explicit Arrays(const Args& a) {
        nb::object np = a.global("np");
        ndarray = np.attr("ndarray"_name);
        nb::object dtype = np.attr("dtype"_name);
        float32 = dtype("float32");
        uint8 = dtype("uint8");
        int64 = dtype("int64");
    }
};

// What the builders of one conversion share.
struct Conversion {
    Libraries lib;
    Arrays arrays;
    nb::object add_geometry;

    explicit Conversion(const Args& a) : lib(a), arrays(a), add_geometry(lib.scene.attr("add_geometry"_name)) {}
};

// A new C-ordered numpy array of rows × columns, allocated by numpy, and where
// to write it.
template <class T>
std::pair<nb::object, T*> new_array(const Conversion& c, std::size_t rows, std::size_t columns, nb::handle dtype) {
    nb::object array = c.lib.empty(nb::make_tuple(rows, columns), dtype);
    auto view = nb::cast<nb::ndarray<T, nb::ndim<2>, nb::c_contig>>(array);
    return {std::move(array), view.data()};
}

// Rows of a member's bytes, without a copy: `rows` rows from row `first`, each
// `row_step` 4-byte items apart. The array keeps the bytes alive; trimesh
// copies what it keeps. On a little-endian host a colour's integer (red low)
// lies as red, green, blue, alpha, so its bytes are the channels in order.
static_assert(std::endian::native == std::endian::little, "colour rows are the packed bytes as they are");
nb::object rows_of(const Conversion& c, const Member& member, nb::handle dtype, std::size_t item, std::size_t first,
                   std::size_t rows, std::size_t columns, std::size_t row_step) {
    const std::size_t stride = row_step * core::item_size;
    return c.arrays.ndarray(nb::make_tuple(rows, columns), dtype, member.bytes, first * stride,
                            nb::make_tuple(stride, item));
}

[[noreturn]] void not_finite(const Member& member) {
    raise_error(PyExc_ValueError, message("'{}' holds a number that is not finite", member.name));
}

[[noreturn]] void wrong_count(const Member& member, std::size_t count, const char* what, std::size_t vertices,
                              const Member& of) {
    raise_error(PyExc_ValueError, message("'{}' holds {} {} for the {} vertices of '{}': one a vertex is needed",
                                          member.name, count, what, vertices, of.name));
}

// One colour a vertex; with `surplus`, those beyond the vertices are ignored.
void check_colors(const Member& colors, std::size_t expected, const Member& vertices, bool surplus = false) {
    const std::size_t count = core::color_count(colors.view);
    if (count < expected || (!surplus && count != expected)) wrong_count(colors, count, "colours", expected, vertices);
}

// `count` vertices from vertex `first` on, single-precision as Dynamo packed them.
nb::object positions(const Conversion& c, const Member& vertices, std::size_t first, std::size_t count) {
    if (!core::finite_vertices(vertices.view, first, count)) not_finite(vertices);
    return rows_of(c, vertices, c.arrays.float32, 4, first, count, 3, 3);
}

// The material of a group: its colour as factors of 0 to 1, blended unless opaque.
// The constructors here are called once a colour, thousands of times for some
// entries: their keyword names are made once, not at every call.
nb::object visual_of(const Libraries& lib, const core::Rgba& color) {
    nb::list factor;
    for (std::uint8_t channel : {color.red, color.green, color.blue, color.alpha}) factor.append(channel / 255.0);
    const nb::handle mode = color.alpha < 255 ? "BLEND"_name : "OPAQUE"_name;
    nb::object material = call_with(lib.pbr_material, {},
                                    {{"alphaMode"_name, mode}, {"doubleSided"_name, nb::bool_(true)},
                                     {"baseColorFactor"_name, factor}});
    return call_with(lib.texture_visuals, {}, {{"material"_name, material}});
}

// One mesh for each distinct colour of the entry's triangles.
void add_mesh_to_scene(const Conversion& c, nb::handle mesh_) {
    const Member vertices = decoded(c.lib, mesh_, "TriangleVertices"_name);
    const std::size_t corners = core::vertex_count(vertices.view);
    if (corners == 0) return;
    const Member normals = decoded(c.lib, mesh_, "TriangleNormals"_name);
    const Member colors = decoded(c.lib, mesh_, "TriangleVertexColors"_name);
    // Surplus normals and colours are ignored.
    if (const std::size_t count = core::vertex_count(normals.view); count < corners)
        wrong_count(normals, count, "normals", corners, vertices);
    check_colors(colors, corners, vertices, true);

    // One or two corners left over at the end form no triangle.
    const core::Grouping grouping = core::group_by_color(colors.view, corners / 3);
    for (std::size_t g = 0; g < grouping.size(); ++g) {
        const std::span<const std::size_t> faces = grouping.group(g);
        nb::object mesh_vertices, mesh_normals;
        if (core::consecutive(faces)) {
            // A run of faces (all faces, when the entry has one colour) is a
            // run of the packed arrays.
            mesh_vertices = positions(c, vertices, 3 * faces.front(), 3 * faces.size());
            mesh_normals = positions(c, normals, 3 * faces.front(), 3 * faces.size());
        } else {
            float* rows;
            std::tie(mesh_vertices, rows) = new_array<float>(c, 3 * faces.size(), 3, c.arrays.float32);
            if (!core::gather_corners(vertices.view, faces, rows)) not_finite(vertices);
            std::tie(mesh_normals, rows) = new_array<float>(c, 3 * faces.size(), 3, c.arrays.float32);
            if (!core::gather_corners(normals.view, faces, rows)) not_finite(normals);
        }
        auto [mesh_faces, face_rows] = new_array<std::int64_t>(c, faces.size(), 3, c.arrays.int64);
        core::renumbered_faces(faces.size(), face_rows);
        nb::object visual = visual_of(c.lib, grouping.colors[g]);
        c.add_geometry(call_with(c.lib.trimesh, {},
                                 {{"vertices"_name, mesh_vertices}, {"faces"_name, mesh_faces},
                                  {"vertex_normals"_name, mesh_normals}, {"visual"_name, visual}}));
    }
}

// The entry's line segments, each coloured as its first end point.
void add_path_to_scene(const Conversion& c, nb::handle mesh_) {
    const Member vertices = decoded(c.lib, mesh_, "LineStripVertices"_name);
    const std::size_t count = core::vertex_count(vertices.view);
    if (count == 0) return;
    if (count % 2 != 0)
        raise_error(PyExc_ValueError, message("'{}' holds {} vertices, an odd number: a segment has two end points",
                                              vertices.name, count));
    // A segment takes the colour of its first end point: the colour of the last vertex may be missing.
    const Member colors = decoded(c.lib, mesh_, "LineStripColors"_name);
    if (const std::size_t given = core::color_count(colors.view); given != count && given != count - 1)
        raise_error(PyExc_ValueError,
                    message("'{}' holds {} colours for the {} vertices of '{}': one a vertex is needed, the last "
                            "one may be left out",
                            colors.name, given, count, vertices.name));

    nb::list entities;
    for (std::size_t i = 0; i < count; i += 2) {
        nb::list points;
        points.append(i);
        points.append(i + 1);
        entities.append(call_with(c.lib.line, {}, {{"points"_name, points}}));
    }
    // Every second colour from the first: each row skips the colour of the
    // segment's second end.
    nb::object ends = positions(c, vertices, 0, count);
    nb::object segment_colors = rows_of(c, colors, c.arrays.uint8, 1, 0, count / 2, 4, 2);
    c.add_geometry(call_with(c.lib.path_3d, {},
                             {{"entities"_name, entities}, {"vertices"_name, ends}, {"colors"_name, segment_colors}}));
}

// The entry's points, each with its colour.
void add_point_to_scene(const Conversion& c, nb::handle mesh_) {
    const Member vertices = decoded(c.lib, mesh_, "PointVertices"_name);
    const std::size_t count = core::vertex_count(vertices.view);
    if (count == 0) return;
    const Member colors = decoded(c.lib, mesh_, "PointVertexColors"_name);
    check_colors(colors, count, vertices);
    nb::object places = positions(c, vertices, 0, count);
    nb::object point_colors = rows_of(c, colors, c.arrays.uint8, 1, 0, count, 4, 1);
    c.add_geometry(call_with(c.lib.point_cloud, {}, {{"vertices"_name, places}, {"colors"_name, point_colors}}));
}

nb::object converted(const Args& a) {
    const Conversion c(a);
    nb::object document = a.global("json").attr("loads"_name)(a["file"].attr("getvalue_binary"_name)());
    nb::object nodes = expect_exact(document, Exact::list);

    // An empty filter keeps every node entry, as no filter does.
    nb::object wanted;
    if (nb::handle filter = a["filter"]; !filter.is_none()) wanted = a.global("set")(filter);
    const bool filtering = wanted.is_valid() && nb::len(wanted) > 0;

    for (nb::handle node : nb::iter(nodes)) {
        if (filtering && !contains(wanted, node["Id"_name].attr("replace"_name)("-", ""))) continue;
        for (nb::handle entry : nb::iter(node["GeometryEntries"_name])) {
            if (!entry.is_none() && !is_exactly<nb::dict>(entry)) raise_incorrect_type("mesh_", "dict", entry);
            add_mesh_to_scene(c, entry);
            add_path_to_scene(c, entry);
            add_point_to_scene(c, entry);
        }
    }

    nb::object result = a.global("File")();
    nb::object glb = a.global("trimesh").attr("exchange"_name).attr("gltf"_name).attr("export_glb"_name)(c.lib.scene);
    with_block(result.attr("open_binary"_name)(), [&](nb::handle stream) { stream.attr("write"_name)(glb); });
    return result;
}

// trimesh logs while it builds and exports. The conversion silences it and
// re-enables its logger afterwards, however the conversion ended.
nb::object convert_geometry_to_glb(const Args& a) {
    nb::object logger = a.global("trimesh_logger");
    nb::setattr(logger, "disabled"_name, nb::bool_(true));
    nb::object result;
    try {
        result = converted(a);
    } catch (...) {
        nb::setattr(logger, "disabled"_name, nb::bool_(false));
        throw;
    }
    nb::setattr(logger, "disabled"_name, nb::bool_(false));
    return result;
}

constexpr const char* convert_doc =
    "Converts a Dynamo geometry file (.json) to a GLB file, which a GeometryResult can use directly.\n"
    "\n"
    "The ids of the nodes to keep are obtained with DynamoFile.get_node_id, e.g. for the geometry of the node\n"
    "called \"Sphere\" fetched from a generic analysis job:\n"
    "\n"
    "    dynamo_file = DynamoFile(file)\n"
    "    sphere_id = dynamo_file.get_node_id(\"Sphere\")\n"
    "    ...\n"
    "    analysis = GenericAnalysis(...)\n"
    "    analysis.execute(timeout=60)\n"
    "    geometry_file = analysis.get_output_file(\"geometry.json\", as_file=True)\n"
    "    glb_file = convert_geometry_to_glb(geometry_file, filter=[sphere_id])\n"
    "\n"
    ":param file: Dynamo geometry file (.json).\n"
    ":param filter: Filter geometric objects by id (default: include all).\n";

}  // namespace

void declare_geometry(ModuleBody& body) {
    body.def("convert_geometry_to_glb", "(file: File, filter: List[str] = None) -> File", convert_doc,
             convert_geometry_to_glb);
}

}  // namespace tessam::dynamo
