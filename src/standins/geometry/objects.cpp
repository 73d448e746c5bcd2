// Points, vectors and 3D scene objects, and _GLTF, which converts them into a
// glTF binary.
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

// The points of a polyline or a polygon, a list of their own, and the material.
nb::object points_init(const Args& a) {
    // The list is new but holds the caller's own point objects, which is what lets the profile
    // operations hand the very same points back. The number of points is not checked here, so an
    // empty polyline can be made; Polygon checks its ring before it calls this.
    set_own(a["self"], "points"_name, nb::list(a["points"]));
    set_attributes(a, {"material"});
    return nb::none();
}

// --- Points and vectors keep their coordinates as given.

void declare_xyz(ModuleBody& body, const char* name, const char* doc) {
    ClassStatement cls(body, name);
    cls.doc(doc);
    cls.method("__init__", "(self, x, y, z=0)", [](const Args& a) { set_attributes(a, {"_x", "_y", "_z"}); });
    cls.method("__repr__", "(self)", [](const Args& a) {
        nb::handle self = a["self"];
        nb::object x = get_own(self, "_x"_name), y = get_own(self, "_y"_name), z = get_own(self, "_z"_name);
        // The name is taken from the object's type, so a Vector or a subclass shows its own;
        // Point(1, 2) reads Point(1, 2, 0).
        return message("{}({}, {}, {})", self.type().attr("__name__"_name), x, y, z);
    });
    // Points are equal when their coordinates are; equal points hash alike.
    cls.method("__eq__", "(self, other)", [](const Args& a) -> nb::object {
        nb::handle self = a["self"], other = a["other"];
        // One type has to derive from the other, so a Point compares with an instance of a
        // subclass. A Point and a Vector get NotImplemented from both sides, and Python then
        // settles on unequal even for the same coordinates.
        if (!nb::isinstance(other, self.type()) && !nb::isinstance(self, other.type()))
            return nb::not_implemented();
        // Compared as Python numbers, so Point(1, 2) equals Point(1.0, 2.0).
        for (nb::handle name : {"_x"_name, "_y"_name, "_z"_name})
            if (!nb::getattr(self, name).equal(nb::getattr(other, name))) return nb::bool_(false);
        return nb::bool_(true);
    });
    cls.method("__hash__", "(self)", [](const Args& a) {
        nb::handle self = a["self"];
        nb::object x = get_own(self, "_x"_name), y = get_own(self, "_y"_name), z = get_own(self, "_z"_name);
        // Python hashes 1 and 1.0 alike, so the hash of the tuple agrees with __eq__. The type is
        // left out, so a Point and a Vector may share a hash without being equal. A coordinate
        // that cannot be hashed raises TypeError.
        return nb::int_(nb::hash(nb::make_tuple(x, y, z)));
    });
    // SceneBuilder::coordinates compares these three property objects by identity to see whether a
    // subclass of Point has replaced one, so they have to stay attributes of the class.
    cls.property("x", {.get = [](const Args& a) -> nb::object { return get_own(a["self"], "_x"_name); }});
    cls.property("y", {.get = [](const Args& a) -> nb::object { return get_own(a["self"], "_y"_name); }});
    cls.property("z", {.get = [](const Args& a) -> nb::object { return get_own(a["self"], "_z"_name); }});
    cls.finish();
}

// --- The objects of a 3D scene.

void declare_transformable_object(ModuleBody& body) {
    ClassStatement cls(body, "TransformableObject");
    cls.doc("Base of the objects of a 3D scene.");
    cls.finish();
}

void declare_line(ModuleBody& body) {
    ClassStatement cls(body, "Line", {body["TransformableObject"]});
    cls.doc("A straight line between two points.");
    cls.method("__init__", "(self, start_point, end_point, *, material=None)",
               [](const Args& a) { set_attributes(a, {"start_point", "end_point", "material"}); });
    cls.finish();
}

// Rebuilds from [x, y, z] entries, so [[1, 2, 0], [3, 4, 0]] gives two points. Also the body of
// the class method _deserialize.
nb::object polyline_deserialize(const Args& a) {
    nb::object point = a.global("Point");
    nb::list points;
    for (nb::handle xyz : a["value"]) {
        auto coordinates = unpack(xyz, 3);
        points.append(point(coordinates[0], coordinates[1], coordinates[2]));
    }
    // Called through cls, so a subclass gets an instance of its own. The serialized form carries
    // no material, and the result is made without one.
    return a["cls"](points);
}

void declare_polyline(ModuleBody& body) {
    ClassStatement cls(body, "Polyline", {body["TransformableObject"]});
    cls.doc("A line through points, in order.");
    cls.method("__init__", "(self, points, *, material=None)", points_init);
    // Both ends are looked up in the list at each call, so they follow later changes to it. On an
    // empty polyline they raise IndexError.
    cls.property("start_point",
                 {.get = [](const Args& a) -> nb::object { return get_own(a["self"], "points"_name)[0]; }});
    cls.property("end_point",
                 {.get = [](const Args& a) -> nb::object { return get_own(a["self"], "points"_name)[-1]; }});
    cls.method("serialize", "(self) -> list", "The points as [x, y, z] lists, in order.", [](const Args& a) {
        nb::list points;
        for (nb::handle point : get_own(a["self"], "points"_name)) {
            nb::list xyz;
            // Asks for the public x, y and z, not the underscored attributes, so any object that
            // has these three can be a point. A point made without z is written with 0.
            for (nb::handle name : {"x"_name, "y"_name, "z"_name}) xyz.append(get_own(point, name));
            points.append(xyz);
        }
        return points;
    });
    cls.class_method("deserialize", "(cls, value)", "The polyline of what serialize wrote.", polyline_deserialize);
    // Adds the methods defined in polylines.cpp while the class is still open, before finish().
    declare_profile_operations(cls, polyline_deserialize);
    cls.finish();
}

// A coordinate as float() reads it: scene objects take any number it takes.
double coordinate(nb::handle value) {
    // Exact floats and ints are read directly; anything else, subclasses of the two included, goes
    // through to_float.
    if (is_exactly<nb::float_>(value) || is_exactly<nb::int_>(value)) return real_number(value);
    return to_float(value);
}

// One row per point, in ring order and with repeated points kept, since newell and
// polygon_centroid both depend on the order.
std::vector<std::array<double, 3>> ring_of(nb::handle points) {
    std::vector<std::array<double, 3>> ring;
    for (nb::handle point : points)
        ring.push_back({coordinate(get_own(point, "x"_name)), coordinate(get_own(point, "y"_name)),
                        coordinate(get_own(point, "z"_name))});
    return ring;
}

// A ring's Newell normal, as long as twice its area, in any plane.
std::array<double, 3> newell(const std::vector<std::array<double, 3>>& ring) {
    // Summed as a fan from the first point, so far-off coordinates do not
    // cancel a small ring's area.
    std::array<double, 3> n{0, 0, 0};
    // Adds the cross product of each fan triangle's two sides from ring[0]. For (0,0), (2,0),
    // (2,1), (0,1) at z 0 the two triangles add 2 each, giving (0, 0, 4) for an area of 2.
    // Triangles that turn the other way subtract, which keeps concave rings right. With fewer than
    // three points the loop does not run and the result is zero.
    for (std::size_t i = 1; i + 1 < ring.size(); ++i) {
        double u[3], v[3];
        for (int k = 0; k < 3; ++k) u[k] = ring[i][k] - ring[0][k], v[k] = ring[i + 1][k] - ring[0][k];
        n[0] += u[1] * v[2] - u[2] * v[1];
        n[1] += u[2] * v[0] - u[0] * v[2];
        n[2] += u[0] * v[1] - u[1] * v[0];
    }
    return n;
}

// The centre of the enclosed area as (x, y, z): area-weighted in the plane of
// the ring's largest projection, the points' mean across it.
nb::object polygon_centroid(const Args& a) {
    const std::vector<std::array<double, 3>> ring = ring_of(get_own(a["self"], "points"_name));
    // The constructor demands three points, but the list it stores can be emptied afterwards;
    // without this check the means below would divide by zero.
    if (ring.empty()) raise_error(PyExc_ValueError, "A polygon without points has no centroid.");
    const auto n = newell(ring);
    int drop = 2;  // the axis along which the ring is projected away
    // Dropping the axis where the normal is longest leaves the projection with the most area, so
    // an upright wall does not collapse into a line. On a tie the earlier choice stays, z first.
    if (std::abs(n[0]) > std::abs(n[drop])) drop = 0;
    if (std::abs(n[1]) > std::abs(n[drop])) drop = 1;
    // The two remaining axes in cyclic order: dropping z leaves x and y, dropping x leaves y and
    // z.
    const int u = (drop + 1) % 3, v = (drop + 2) % 3;
    double twice_area = 0, cu = 0, cv = 0, mean = 0;
    for (std::size_t i = 0; i < ring.size(); ++i) {
        const auto& p = ring[i];
        const auto& q = ring[(i + 1) % ring.size()];
        // The shoelace term of the edge from p to q, the last point joining the first. For (0,0),
        // (2,0), (2,1), (0,1) the terms are 0, 2, 2, 0, so twice_area is 4, cu is 12 and cv is 6,
        // and the centre is 12 / 12 = 1 and 6 / 12 = 0.5. A clockwise ring flips the sign of the
        // sums and of the divisor alike, so the centre is the same.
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
        // Points changed after construction can leave a ring without area, and then there is
        // nothing to weight by; the plain mean of the points stands in and avoids a division by
        // zero.
        for (const auto& p : ring) c[u] += p[u] / ring.size(), c[v] += p[v] / ring.size();
    }
    c[drop] = mean / ring.size();
    return nb::make_tuple(c[0], c[1], c[2]);
}

void declare_polygon(ModuleBody& body) {
    ClassStatement cls(body, "Polygon", {body["TransformableObject"]});
    cls.doc("A flat area bounded by a ring of points; the ring is open, its first point not repeated.");
    cls.method("__init__", "(self, points, *, material=None)", [](const Args& a) {
        nb::handle points = a["points"];
        // Asking for the length first also turns away generators, which have none. The points are
        // gone through twice after this, by ring_of and by points_init, and a generator would be
        // used up by the first.
        if (nb::len(points) < 3) raise_error(PyExc_ValueError, "A polygon needs at least three points.");
        const auto n = newell(ring_of(points));
        // Half the length of the normal. Points on one line give 0 and are refused, and so is a
        // bow-tie whose halves cancel, such as (0,0), (1,1), (1,0), (0,1) with -1 + 1 = 0. NaN
        // compares false with <= and passes.
        const double area = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]) / 2;
        // A ring of points that are not finite is left to whoever draws it.
        if (area <= 0.0) raise_error(PyExc_ValueError, "A polygon needs a ring that encloses an area.");
        return points_init(a);
    });
    cls.property("centroid", {.get = polygon_centroid, .get_signature = "(self) -> tuple"});
    cls.finish();
}

void declare_circular_extrusion(ModuleBody& body) {
    ClassStatement cls(body, "CircularExtrusion", {body["TransformableObject"]});
    cls.doc("A solid of circular section, of a diameter, along a line.");
    // Nothing is checked here. The diameter is turned into a number, and the line asked for its
    // start_point and end_point, only when the object is converted.
    cls.method("__init__", "(self, diameter, line, *, material=None)",
               [](const Args& a) { set_attributes(a, {"diameter", "line", "material"}); });
    cls.finish();
}

void declare_group(ModuleBody& body) {
    ClassStatement cls(body, "Group", {body["TransformableObject"]});
    cls.doc("Objects of a scene held together.");
    // The list is the group's own but stays open to change, so a group can end up inside itself;
    // SceneBuilder::add guards against that.
    cls.method("__init__", "(self, objects)",
               [](const Args& a) { set_own(a["self"], "objects"_name, nb::list(a["objects"])); });
    cls.finish();
}

void declare_material(ModuleBody& body) {
    ClassStatement cls(body, "Material");
    cls.doc("How an object of a scene looks: a name, a colour, roughness, metalness and opacity (0 to 1).");
    // The values are stored without a range check. The converter divides colour channels by 255,
    // so the default 221 becomes about 0.87.
    cls.method("__init__",
               "(self, name: str, color=Color(221, 221, 221), threejs_roughness=0.5, threejs_metalness=0.5, "
               "threejs_opacity=1)",
               [](const Args& a) {
                   set_attributes(a, {"name", "color", "threejs_roughness", "threejs_metalness", "threejs_opacity"});
               });
    cls.finish();
}

// --- The conversion of objects into a GLB scene.

// The objects become few meshes, one per material, kind of object and way of
// drawing (triangles or lines), in order of first appearance, whatever their
// groups. Each holds one primitive, so many small objects cost a few accessors,
// not three each.
class SceneBuilder {
public:
    // The classes are looked up once per conversion and kept for the isinstance tests in shape and
    // coordinates.
    explicit SceneBuilder(const Args& a)
        : group_(a.global("Group")), line_(a.global("Line")), polyline_(a.global("Polyline")),
          polygon_(a.global("Polygon")), extrusion_(a.global("CircularExtrusion")), point_(a.global("Point")) {}

    // Groups are walked depth first and leave no node of their own. For anything else the shape is
    // made and checked in full before batch_for may add a mesh, so an object that draws nothing
    // leaves neither an empty mesh nor an unused material.
    void add(nb::handle object) {
        // A group that holds itself would nest without end.
        RecursionGuard guard(" while converting nested groups to glTF");
        if (nb::isinstance(object, group_)) {
            for (nb::handle child : get_own(object, "objects"_name)) add(child);
            return;
        }
        const glb::Primitive made = shape(object);
        // An empty polyline or a ring without area draws nothing; a mesh needs
        // a primitive.
        if (made.positions.empty()) return;
        // Tested after the narrowing to float: 1e39 is finite as a double but infinite here.
        for (float c : made.positions)
            if (!std::isfinite(c)) refuse_coordinates(object);
        glb::Primitive& batch = batch_for(object, made.mode);
        // The number of points already in the batch, three floats each. A batch with two lines
        // holds 12 floats, so the next line's points are 4 and 5. It has to be taken before the
        // positions are appended.
        const auto offset = static_cast<std::uint32_t>(batch.positions.size() / 3);
        batch.positions.insert(batch.positions.end(), made.positions.begin(), made.positions.end());
        // Lines and polylines bring no normals. The drawing mode is part of the batch key, so they
        // are never mixed with triangles, whose normals have to stay in step with the positions.
        batch.normals.insert(batch.normals.end(), made.normals.begin(), made.normals.end());
        if (made.indices.empty()) {
            // A Line comes without indices and gets consecutive ones, since other objects in the
            // same batch may rely on theirs.
            for (std::uint32_t i = 0; i < made.positions.size() / 3; ++i) batch.indices.push_back(offset + i);
        } else {
            for (std::uint32_t i : made.indices) batch.indices.push_back(offset + i);
        }
    }

    glb::Scene finish() {
        // batch_for adds a mesh and its node together, so the index of a mesh is also that of its
        // node, and each node becomes a root.
        for (std::size_t m = 0; m < scene_.meshes.size(); ++m) scene_.roots.push_back(static_cast<int>(m));
        // Moves the scene out, so the builder is not to be used again.
        return std::move(scene_);
    }

private:
    // glTF holds positions as 32-bit floats, and no infinities or NaN.
    [[noreturn]] static void refuse_coordinates(nb::handle object) {
        raise_error(PyExc_ValueError, message("Cannot convert an object of type '{}' to glTF: its coordinates must be "
                                              "finite numbers within the range of a 32-bit float.",
                                              object.type().attr("__name__"_name)));
    }

    // Finds or opens the mesh for an object's material, mode and type name. Two lines and a
    // polyline without material give two meshes, Line and Polyline. The returned reference lasts
    // only until the next mesh is added, which may move the vector's contents.
    glb::Primitive& batch_for(nb::handle object, glb::Primitive::Mode mode) {
        nb::handle type = object.type();
        auto [named, fresh_type] = type_names_.try_emplace(type.ptr());
        if (fresh_type) {
            named->second = to_utf8(type.attr("__name__"_name));
            // The map is keyed by the type's address; the reference held here keeps that address
            // from being reused by another type during the build.
            held_.push_back(nb::borrow(type));
        }
        std::string name = named->second;
        const int material = this->material(get_own(object, "material"_name));
        auto key = std::make_tuple(material, static_cast<int>(mode), name);
        // The value offered is the index the mesh will have if the key is new, so the mesh has to
        // be pushed before anything else adds one.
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

    // A point's coordinates. A Point, or a subclass that reads them as Point
    // does, is read from its attributes, not its three properties.
    glb::Vec3 coordinates(nb::handle point) {
        nb::handle type = point.type();
        auto [known, fresh] = plain_reading_.try_emplace(type.ptr(), false);
        if (fresh) {
            // Worked out once per type of point. Class lookup gives the property object itself, so
            // the same object as Point's means the subclass has not overridden it. A Vector is no
            // Point and is read through its properties.
            bool plain = nb::isinstance(point, point_);
            for (nb::handle name : {"x"_name, "y"_name, "z"_name})
                plain = plain && type.attr(name).is(point_.attr(name));
            known->second = plain;
            held_.push_back(nb::borrow(type));
        }
        if (known->second)
            return {to_float(nb::getattr(point, "_x"_name)), to_float(nb::getattr(point, "_y"_name)),
                    to_float(nb::getattr(point, "_z"_name))};
        return {to_float(get_own(point, "x"_name)), to_float(get_own(point, "y"_name)),
                to_float(get_own(point, "z"_name))};
    }

    // Turns one object into a primitive of its own, with indices counted from 0; add shifts them
    // into the batch. Groups are dealt with in add, so what matches no class here, a bare
    // TransformableObject for one, raises TypeError.
    glb::Primitive shape(nb::handle object) {
        if (nb::isinstance(object, line_)) {
            glb::Primitive p;
            p.mode = glb::Primitive::lines;
            const glb::Vec3 ends[] = {coordinates(get_own(object, "start_point"_name)),
                                      coordinates(get_own(object, "end_point"_name))};
            for (const glb::Vec3& end : ends)
                for (double c : end) p.positions.push_back(static_cast<float>(c));
            return p;
        }
        if (nb::isinstance(object, polyline_)) {
            // A polyline is drawn as the segments between neighbouring points.
            glb::Primitive p;
            p.mode = glb::Primitive::lines;
            std::uint32_t count = 0;
            for (nb::handle point : get_own(object, "points"_name)) {
                for (double c : coordinates(point)) p.positions.push_back(static_cast<float>(c));
                // Each point after the first closes a segment with its predecessor: three points
                // give 0, 1, 1, 2.
                if (count > 0) p.indices.insert(p.indices.end(), {count - 1, count});
                ++count;
            }
            // A single point has no segment to draw; without positions add skips the object.
            if (count < 2) p.positions.clear();
            return p;
        }
        if (nb::isinstance(object, polygon_)) {
            std::vector<glb::Vec3> ring;
            for (nb::handle point : get_own(object, "points"_name)) {
                ring.push_back(coordinates(point));
                // Written as a negated <= so that NaN, which fails any comparison, is refused
                // along with values that are too large.
                for (double c : ring.back())  // checked before the ring is cut into triangles
                    if (!(std::abs(c) <= std::numeric_limits<float>::max())) refuse_coordinates(object);
            }
            return glb::polygon(ring);
        }
        if (nb::isinstance(object, extrusion_)) {
            // Only the two ends are read, so a Polyline serves as well and counts as the straight
            // line from its first point to its last.
            nb::object line = get_own(object, "line"_name);
            const auto start = coordinates(get_own(line, "start_point"_name));
            const auto end = coordinates(get_own(line, "end_point"_name));
            return glb::tube(start, end, to_float(get_own(object, "diameter"_name)));
        }
        raise_error(PyExc_TypeError, message("Cannot convert an object of type '{}' to glTF.",
                                             object.type().attr("__name__"_name)));
    }

    // One glTF material per Material object; objects without one share a grey.
    int material(nb::handle material) {
        // Keyed by identity, not by value: two Material objects with equal fields become two glTF
        // materials. None is a single object, so all objects without a material share one entry.
        const auto key = reinterpret_cast<std::uintptr_t>(material.ptr());
        if (auto found = materials_.find(key); found != materials_.end()) return found->second;
        glb::Material made;
        if (material.is_none()) {
            made.name = "default";
            made.color = {0.8, 0.8, 0.8, 1};
        } else {
            made.name = to_utf8(get_own(material, "name"_name));
            nb::object color = get_own(material, "color"_name);
            // A material whose colour is None keeps the default colour of glb::Material; only the
            // opacity is set, as the fourth component.
            if (!color.is_none()) {
                nb::object rgb = get_own(color, "rgb"_name);
                for (int k = 0; k < 3; ++k) made.color[k] = to_float(rgb[nb::int_(k)]) / 255.0;
            }
            made.color[3] = to_float(get_own(material, "threejs_opacity"_name));
            made.metallic = to_float(get_own(material, "threejs_metalness"_name));
            made.roughness = to_float(get_own(material, "threejs_roughness"_name));
        }
        scene_.materials.push_back(std::move(made));
        held_.push_back(nb::borrow(material));  // keeps the key's object alive while building
        return materials_[key] = static_cast<int>(scene_.materials.size()) - 1;
    }

    glb::Scene scene_;
    nb::object group_, line_, polyline_, polygon_, extrusion_, point_;
    // From the address of a Material, or of None, to its index in scene_.materials.
    std::unordered_map<std::uintptr_t, int> materials_;
    // From material index, drawing mode and type name to the index in scene_.meshes.
    std::map<std::tuple<int, int, std::string>, int> batches_;
    std::unordered_map<PyObject*, bool> plain_reading_;  // by type of point
    std::unordered_map<PyObject*, std::string> type_names_;  // by type of object
    // References to the types and materials whose addresses serve as keys above, kept as long as
    // the builder.
    std::vector<nb::object> held_;
};

void declare_gltf(ModuleBody& body) {
    ClassStatement cls(body, "_GLTF");
    cls.doc("The conversion of 3D objects into a glTF binary file.");
    cls.static_method("to_gltf", "(*objects)", "A File holding the objects as GLB.", [](const Args& a) {
        // One builder takes all the arguments, so objects from different arguments can share a
        // mesh. An object that is refused raises before any File is made.
        SceneBuilder builder(a);
        for (nb::handle object : nb::borrow<nb::tuple>(a["objects"])) builder.add(object);
        const std::string bytes = glb::write(builder.finish());
        return a.global("File").attr("from_data"_name)(nb::bytes(bytes.data(), bytes.size()));
    });
    cls.finish();
}

}  // namespace

void declare_objects(ModuleBody& body) {
    declare_xyz(body, "Point", "A point in space; z is 0 for a point in the plane.");
    declare_xyz(body, "Vector", "A vector in space.");
    // Has to come before the five classes below that look it up in the body as their base.
    declare_transformable_object(body);
    declare_line(body);
    declare_polyline(body);
    declare_polygon(body);
    declare_circular_extrusion(body);
    declare_group(body);
    declare_material(body);
    declare_gltf(body);
}

}  // namespace tessam::geometry
