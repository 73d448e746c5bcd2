// Points, vectors and the objects of a 3D scene, and _GLTF, their conversion into a glTF binary.
#include <array>
#include <cmath>
#include <limits>
#include <map>
#include <string>
#include <tuple>
#include <unordered_map>

#include "standins/geometry/geometry.hpp"
#include "standins/geometry/glb.hpp"

namespace tessam::geometry {

namespace {

// --- Points and vectors keep their coordinates as given.

nb::object xyz_init(const Args& a) {
    set_attributes(a, {"_x", "_y", "_z"});
    return nb::none();
}

nb::object get_x(const Args& a) { return a[0].attr("_x"); }
nb::object get_y(const Args& a) { return a[0].attr("_y"); }
nb::object get_z(const Args& a) { return a[0].attr("_z"); }

nb::object point_repr(const Args& a) {
    return message("{}({}, {}, {})", a[0].type().attr("__name__"), a[0].attr("_x"), a[0].attr("_y"), a[0].attr("_z"));
}

// Points are equal when their coordinates are; equal points hash alike.
nb::object xyz_eq(const Args& a) {
    nb::handle self = a["self"], other = a["other"];
    if (!nb::isinstance(other, self.type()) && !nb::isinstance(self, other.type()))
        return nb::not_implemented();
    for (const char* name : {"_x", "_y", "_z"})
        if (!nb::getattr(self, name).equal(nb::getattr(other, name))) return nb::bool_(false);
    return nb::bool_(true);
}

nb::object xyz_hash(const Args& a) {
    nb::handle self = a["self"];
    return nb::int_(nb::hash(nb::make_tuple(self.attr("_x"), self.attr("_y"), self.attr("_z"))));
}

void declare_xyz(ModuleBody& body, const char* name, const char* doc) {
    ClassStatement cls(body, name);
    cls.doc(doc);
    cls.method("__init__", "(self, x, y, z=0)", xyz_init);
    cls.method("__repr__", "(self)", point_repr);
    cls.method("__eq__", "(self, other)", xyz_eq);
    cls.method("__hash__", "(self)", xyz_hash);
    cls.property("x", {.get = get_x});
    cls.property("y", {.get = get_y});
    cls.property("z", {.get = get_z});
    cls.finish();
}

// --- The objects of a 3D scene.

nb::object line_init(const Args& a) {
    set_attributes(a, {"start_point", "end_point", "material"});
    return nb::none();
}

nb::object points_init(const Args& a) {
    nb::setattr(a["self"], "points", nb::list(a["points"]));
    set_attributes(a, {"material"});
    return nb::none();
}

// A coordinate as float() reads it (the objects of a scene take any number it takes).
double coordinate(nb::handle value) {
    if (is_exactly<nb::float_>(value) || is_exactly<nb::int_>(value)) return real_number(value);
    return to_float(value);
}

std::vector<std::array<double, 3>> ring_of(nb::handle points) {
    std::vector<std::array<double, 3>> ring;
    for (nb::handle point : points)
        ring.push_back({coordinate(point.attr("x")), coordinate(point.attr("y")), coordinate(point.attr("z"))});
    return ring;
}

// A ring's Newell normal, as long as twice the area it encloses, whatever plane it lies in.
std::array<double, 3> newell(const std::vector<std::array<double, 3>>& ring) {
    // Summed as a fan of triangles from the first point, which keeps far-off
    // coordinates from cancelling the area of a small ring.
    std::array<double, 3> n{0, 0, 0};
    for (std::size_t i = 1; i + 1 < ring.size(); ++i) {
        double u[3], v[3];
        for (int k = 0; k < 3; ++k) u[k] = ring[i][k] - ring[0][k], v[k] = ring[i + 1][k] - ring[0][k];
        n[0] += u[1] * v[2] - u[2] * v[1];
        n[1] += u[2] * v[0] - u[0] * v[2];
        n[2] += u[0] * v[1] - u[1] * v[0];
    }
    return n;
}

nb::object polygon_init(const Args& a) {
    nb::handle points = a["points"];
    if (nb::len(points) < 3) raise_error(PyExc_ValueError, "A polygon needs at least three points.");
    const auto n = newell(ring_of(points));
    const double area = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]) / 2;
    // A ring of points that are not finite is left to whoever draws it.
    if (area <= 0.0) raise_error(PyExc_ValueError, "A polygon needs a ring that encloses an area.");
    return points_init(a);
}

// The centre of the enclosed area, as (x, y, z): area-weighted in the plane of
// the ring's largest projection, the mean of the points across it.
nb::object polygon_centroid(const Args& a) {
    const std::vector<std::array<double, 3>> ring = ring_of(a["self"].attr("points"));
    if (ring.empty()) raise_error(PyExc_ValueError, "A polygon without points has no centroid.");
    const auto n = newell(ring);
    int drop = 2;  // the axis along which the ring is projected away
    if (std::abs(n[0]) > std::abs(n[drop])) drop = 0;
    if (std::abs(n[1]) > std::abs(n[drop])) drop = 1;
    const int u = (drop + 1) % 3, v = (drop + 2) % 3;
    double twice_area = 0, cu = 0, cv = 0, mean = 0;
    for (std::size_t i = 0; i < ring.size(); ++i) {
        const auto& p = ring[i];
        const auto& q = ring[(i + 1) % ring.size()];
        const double w = p[u] * q[v] - q[u] * p[v];
        twice_area += w;
        cu += (p[u] + q[u]) * w;
        cv += (p[v] + q[v]) * w;
        mean += p[drop];
    }
    std::array<double, 3> c{};
    if (twice_area != 0.0) {
        c[u] = cu / (3 * twice_area);
        c[v] = cv / (3 * twice_area);
    } else {
        for (const auto& p : ring) c[u] += p[u] / ring.size(), c[v] += p[v] / ring.size();
    }
    c[drop] = mean / ring.size();
    return nb::make_tuple(c[0], c[1], c[2]);
}

// The stored form of a polyline: its points as [x, y, z] lists, in order.
nb::object polyline_serialize(const Args& a) {
    nb::list points;
    for (nb::handle point : a["self"].attr("points")) {
        nb::list xyz;
        for (const char* name : {"x", "y", "z"}) xyz.append(point.attr(name));
        points.append(xyz);
    }
    return points;
}

nb::object polyline_deserialize(const Args& a) {
    nb::object point = a.global("Point");
    nb::list points;
    for (nb::handle xyz : a["value"]) {
        auto coordinates = unpack(xyz, 3);
        points.append(point(coordinates[0], coordinates[1], coordinates[2]));
    }
    return a["cls"](points);
}

nb::object polyline_start(const Args& a) { return a[0].attr("points")[0]; }
nb::object polyline_end(const Args& a) { return a[0].attr("points")[-1]; }

nb::object extrusion_init(const Args& a) {
    set_attributes(a, {"diameter", "line", "material"});
    return nb::none();
}

nb::object group_init(const Args& a) {
    nb::setattr(a["self"], "objects", nb::list(a["objects"]));
    return nb::none();
}

nb::object material_init(const Args& a) {
    set_attributes(a, {"name", "color", "threejs_roughness", "threejs_metalness", "threejs_opacity"});
    return nb::none();
}

// --- The conversion of objects into a GLB scene.

// The objects become few meshes: one per material, kind of object and way of
// drawing (triangles or lines), in the order they first appear, whatever the
// groups that hold them; each holds one primitive, so a scene of many small
// objects costs a few accessors rather than three per object.
class SceneBuilder {
public:
    explicit SceneBuilder(const Args& a)
        : group_(a.global("Group")), line_(a.global("Line")), polyline_(a.global("Polyline")),
          polygon_(a.global("Polygon")), extrusion_(a.global("CircularExtrusion")), point_(a.global("Point")) {}

    void add(nb::handle object) {
        // A group that holds itself would nest without end.
        RecursionGuard guard(" while converting nested groups to glTF");
        if (nb::isinstance(object, group_)) {
            for (nb::handle child : object.attr("objects")) add(child);
            return;
        }
        const glb::Primitive made = shape(object);
        // An empty polyline or a ring without area draws nothing: a mesh needs a primitive.
        if (made.positions.empty()) return;
        for (float c : made.positions)
            if (!std::isfinite(c)) refuse_coordinates(object);
        glb::Primitive& batch = batch_for(object, made.mode);
        const auto offset = static_cast<std::uint32_t>(batch.positions.size() / 3);
        batch.positions.insert(batch.positions.end(), made.positions.begin(), made.positions.end());
        batch.normals.insert(batch.normals.end(), made.normals.begin(), made.normals.end());
        if (made.indices.empty()) {
            for (std::uint32_t i = 0; i < made.positions.size() / 3; ++i) batch.indices.push_back(offset + i);
        } else {
            for (std::uint32_t i : made.indices) batch.indices.push_back(offset + i);
        }
    }

    glb::Scene finish() {
        for (std::size_t m = 0; m < scene_.meshes.size(); ++m) scene_.roots.push_back(static_cast<int>(m));
        return std::move(scene_);
    }

private:
    // glTF holds positions as 32-bit floats, and no infinities or NaN.
    [[noreturn]] static void refuse_coordinates(nb::handle object) {
        raise_error(PyExc_ValueError, message("Cannot convert an object of type '{}' to glTF: its coordinates must be "
                                              "finite numbers within the range of a 32-bit float.",
                                              object.type().attr("__name__")));
    }

    glb::Primitive& batch_for(nb::handle object, glb::Primitive::Mode mode) {
        nb::handle type = object.type();
        auto [named, fresh_type] = type_names_.try_emplace(type.ptr());
        if (fresh_type) {
            named->second = to_utf8(type.attr("__name__"));
            held_.push_back(nb::borrow(type));
        }
        std::string name = named->second;
        const int material = this->material(object.attr("material"));
        auto key = std::make_tuple(material, static_cast<int>(mode), name);
        auto [found, fresh] = batches_.try_emplace(std::move(key), static_cast<int>(scene_.meshes.size()));
        if (fresh) {
            glb::Primitive primitive;
            primitive.mode = mode;
            primitive.material = material;
            scene_.meshes.push_back({std::move(primitive)});
            scene_.nodes.push_back({std::move(name), found->second, {}});
        }
        return scene_.meshes[found->second].front();
    }

    // A coordinate as float() gives it, without the detour for the common kinds.

    // A point's coordinates; a Point, or a subclass that reads them as Point does,
    // is read from its attributes rather than through its three properties.
    glb::Vec3 coordinates(nb::handle point) {
        nb::handle type = point.type();
        auto [known, fresh] = plain_reading_.try_emplace(type.ptr(), false);
        if (fresh) {
            bool plain = nb::isinstance(point, point_);
            for (const char* name : {"x", "y", "z"}) plain = plain && type.attr(name).is(point_.attr(name));
            known->second = plain;
            held_.push_back(nb::borrow(type));
        }
        if (known->second)
            return {to_float(nb::getattr(point, x_)), to_float(nb::getattr(point, y_)), to_float(nb::getattr(point, z_))};
        return {to_float(point.attr("x")), to_float(point.attr("y")), to_float(point.attr("z"))};
    }

    glb::Primitive shape(nb::handle object) {
        if (nb::isinstance(object, line_)) {
            glb::Primitive p;
            p.mode = glb::Primitive::lines;
            for (const glb::Vec3& end : {coordinates(object.attr("start_point")), coordinates(object.attr("end_point"))})
                for (double c : end) p.positions.push_back(static_cast<float>(c));
            return p;
        }
        if (nb::isinstance(object, polyline_)) {
            // A polyline is drawn as the segments between neighbouring points.
            glb::Primitive p;
            p.mode = glb::Primitive::lines;
            std::uint32_t count = 0;
            for (nb::handle point : object.attr("points")) {
                for (double c : coordinates(point)) p.positions.push_back(static_cast<float>(c));
                if (count > 0) p.indices.insert(p.indices.end(), {count - 1, count});
                ++count;
            }
            if (count < 2) p.positions.clear();
            return p;
        }
        if (nb::isinstance(object, polygon_)) {
            std::vector<glb::Vec3> ring;
            for (nb::handle point : object.attr("points")) {
                ring.push_back(coordinates(point));
                for (double c : ring.back())  // checked before the ring is cut into triangles
                    if (!(std::abs(c) <= std::numeric_limits<float>::max())) refuse_coordinates(object);
            }
            return glb::polygon(ring);
        }
        if (nb::isinstance(object, extrusion_)) {
            nb::object line = object.attr("line");
            return glb::tube(coordinates(line.attr("start_point")), coordinates(line.attr("end_point")),
                             to_float(object.attr("diameter")));
        }
        raise_error(PyExc_TypeError, message("Cannot convert an object of type '{}' to glTF.",
                                             object.type().attr("__name__")));
    }

    // One glTF material per Material object; objects without one share a grey.
    int material(nb::handle material) {
        const auto key = reinterpret_cast<std::uintptr_t>(material.ptr());
        if (auto found = materials_.find(key); found != materials_.end()) return found->second;
        glb::Material made;
        if (material.is_none()) {
            made.name = "default";
            made.color = {0.8, 0.8, 0.8, 1};
        } else {
            made.name = to_utf8(material.attr("name"));
            nb::object color = material.attr("color");
            if (!color.is_none()) {
                nb::object rgb = color.attr("rgb");
                for (int k = 0; k < 3; ++k) made.color[k] = to_float(rgb[nb::int_(k)]) / 255.0;
            }
            made.color[3] = to_float(material.attr("threejs_opacity"));
            made.metallic = to_float(material.attr("threejs_metalness"));
            made.roughness = to_float(material.attr("threejs_roughness"));
        }
        scene_.materials.push_back(std::move(made));
        held_.push_back(nb::borrow(material));  // keeps the key's object alive while building
        return materials_[key] = static_cast<int>(scene_.materials.size()) - 1;
    }

    glb::Scene scene_;
    nb::object group_, line_, polyline_, polygon_, extrusion_, point_;
    nb::str x_{"_x"}, y_{"_y"}, z_{"_z"};
    std::unordered_map<std::uintptr_t, int> materials_;
    std::map<std::tuple<int, int, std::string>, int> batches_;
    std::unordered_map<PyObject*, bool> plain_reading_;  // by type of point
    std::unordered_map<PyObject*, std::string> type_names_;  // by type of object
    std::vector<nb::object> held_;
};

nb::object gltf_to_gltf(const Args& a) {
    SceneBuilder builder(a);
    for (nb::handle object : nb::borrow<nb::tuple>(a["objects"])) builder.add(object);
    const std::string bytes = glb::write(builder.finish());
    return a.global("File").attr("from_data")(nb::bytes(bytes.data(), bytes.size()));
}

}  // namespace

void declare_objects(ModuleBody& body) {
    declare_xyz(body, "Point", "A point in space; z is 0 for a point in the plane.");
    declare_xyz(body, "Vector", "A vector in space.");
    {
        ClassStatement cls(body, "TransformableObject");
        cls.doc("Base of the objects of a 3D scene.");
        cls.finish();
    }
    {
        ClassStatement cls(body, "Line", {body["TransformableObject"]});
        cls.doc("A straight line between two points.");
        cls.method("__init__", "(self, start_point, end_point, *, material=None)", line_init);
        cls.finish();
    }
    {
        ClassStatement cls(body, "Polyline", {body["TransformableObject"]});
        cls.doc("A line through points, in order.");
        cls.method("__init__", "(self, points, *, material=None)", points_init);
        cls.property("start_point", {.get = polyline_start});
        cls.property("end_point", {.get = polyline_end});
        cls.method("serialize", "(self) -> list", polyline_serialize, "The points as [x, y, z] lists, in order.");
        cls.class_method("deserialize", "(cls, value)", polyline_deserialize,
                         "The polyline of what serialize wrote.");
        declare_profile_operations(cls, polyline_deserialize);
        cls.finish();
    }
    {
        ClassStatement cls(body, "Polygon", {body["TransformableObject"]});
        cls.doc("A flat area bounded by a ring of points; the ring is open, its first point not repeated.");
        cls.method("__init__", "(self, points, *, material=None)", polygon_init);
        cls.property("centroid", {.get = polygon_centroid, .get_signature = "(self) -> tuple"});
        cls.finish();
    }
    {
        ClassStatement cls(body, "CircularExtrusion", {body["TransformableObject"]});
        cls.doc("A solid of circular section, of a diameter, along a line.");
        cls.method("__init__", "(self, diameter, line, *, material=None)", extrusion_init);
        cls.finish();
    }
    {
        ClassStatement cls(body, "Group", {body["TransformableObject"]});
        cls.doc("Objects of a scene held together.");
        cls.method("__init__", "(self, objects)", group_init);
        cls.finish();
    }
    {
        ClassStatement cls(body, "Material");
        cls.doc("How an object of a scene looks: a name, a colour, roughness, metalness and opacity (0 to 1).");
        cls.method("__init__",
                   "(self, name: str, color=Color(221, 221, 221), threejs_roughness=0.5, threejs_metalness=0.5, "
                   "threejs_opacity=1)",
                   material_init);
        cls.finish();
    }
    {
        ClassStatement cls(body, "_GLTF");
        cls.doc("The conversion of 3D objects into a glTF binary file.");
        cls.static_method("to_gltf", "(*objects)", gltf_to_gltf, "A File holding the objects as GLB.");
        cls.finish();
    }
}

}  // namespace tessam::geometry
