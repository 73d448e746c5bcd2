// The families of lines (with the members defined on them) and of domains.
#include "tessam/external/strukel/strukel.hpp"

namespace tessam::strukel {

namespace {

using namespace nb::literals;

// The ellipse-arc record every line carries: all of it zero.
nb::dict ellipse_arc() {
    // The values are paired with the keys by position: two points first, then four numbers.
    // Inserting a key means inserting its value at the same place in make.
    static const DictKeys keys{"Center", "NormalVector", "Alfa", "Ratio", "StartAlfa", "EndAlfa"};
    const nb::handle zero = zero_float();
    return keys.make({zero_point(), zero_point(), zero, zero, zero, zero});
}

// The circle-arc record of a straight line.
nb::dict zero_arc() {
    // Has the first three keys of the ellipse record and no more, the shape a circle arc needs. It
    // stands in where no CircleArc object exists to serialize itself.
    static const DictKeys keys{"Center", "NormalVector", "Alfa"};
    return keys.make({zero_point(), zero_point(), zero_float()});
}

// Chooses the geometry type, resolves both nodes to ids, records the call and then builds the
// Line. The Line also receives this family, which lets methods on the line, such as
// line.define_as_beam in the model's example, reach back to it.
nb::object line_create(const Args& a) {
    nb::handle self = a["self"], start = a["start_node"], end = a["end_node"], given = a["circle_arc"];
    // This one flag selects both the geometry type and the arc record, so the two cannot
    // contradict each other.
    const bool curved = truthy(given);
    nb::object line_class = a.global("Line"_name);
    nb::object geom_type = line_class.attr("_GeomType"_name).attr(curved ? "CIRCLE_ARC"_name : "STRAIGHT_LINE"_name);
    static const DictKeys record{"StartNode", "EndNode", "GeomType", "GeomData"};
    static const DictKeys geometry{"CircleArc", "EllipseArc"};
    // Both nodes are resolved before the record is made. A node that the model does not hold is
    // refused here, while nothing has yet been recorded or kept.
    nb::object start_id = owned_id(a, self, start, "_nodes"_name, "node");
    nb::object end_id = owned_id(a, self, end, "_nodes"_name, "node");
    nb::object type = enum_value(geom_type);
    // A straight line writes the zero arc's record (centre and normal at the
    // origin, angle 0.0).
    nb::object arc = curved ? nb::object(given.attr("_serialize"_name)()) : zero_arc();
    // Both arc records are present whatever the geometry is; GeomType tells which one counts. For
    // a curved line the circle arc holds the given data and the ellipse arc is still zero.
    nb::dict p = record.make({start_id, end_id, type, geometry.make({arc, ellipse_arc()})});
    record_call(self, "Add"_name, p);
    return keep(self, instantiate(line_class, {next_id(self), self, start, end}));
}

// Turns an existing line into a beam. The result is a Member, which is stored in the _members
// registry and not in the family's object list, so the length of model.lines stays the same.
nb::object line_define_as_beam(const Args& a) {
    nb::handle self = a["self"], line = a["line"], css_start = a["css_start"], css_end = a["css_end"];
    nb::dict p;
    p["MaterialIndex"_name] = owned_id(a, self, a["material"], "_materials"_name, "material");
    p["StartCrossSectionIndex"_name] = owned_id(a, self, css_start, "_cross_sections"_name, "cross-section");
    // Without an end section the start section is used at both ends: css_start with id 2 and
    // css_end = None give 2 for both indices. The substitute goes through the same ownership
    // check.
    p["EndCrossSectionIndex"_name] =
        owned_id(a, self, truthy(css_end) ? css_end : css_start, "_cross_sections"_name, "cross-section");
    p["StartEccentricity"_name] = zero_point();
    p["EndEccentricity"_name] = zero_point();
    // The material, the sections and the line are checked by this point, before _set_reference or
    // record_call changes the instructions. Moving the reference step up would let it record a
    // property for a beam that is then refused.
    p["LineIndex"_name] = owned_id(a, self, line, "_lines"_name, "line");
    nb::handle reference = a["local_z_reference"];
    // The reference is set before the beam is recorded. If it is not a vector, _set_reference
    // raises and neither the "DefineAsBeam" call nor the member comes into being.
    if (truthy(reference)) self.attr("_set_reference"_name)(line, reference);
    record_call(self, "DefineAsBeam"_name, p);
    nb::object member_class = a.global("Member"_name);
    nb::object member = instantiate(member_class, {line, member_class.attr("_Type"_name).attr("BEAM"_name)});
    nb::object members = get_own(self, "_members"_name), key = id_of(line);
    // The registry is keyed by the line's id, so it holds at most one member per line. Defining
    // the same line again replaces the Member, and a dict keeps the place of the first insertion.
    members[key] = member;
    return member;
}

void declare_line_interface(ModuleBody& body) {
    FamilyStatement cls(body, "LineInterface", "Do not use this __init__ directly, but use :attr:`Model.lines`",
                        {"(self, o: object) -> bool", "(self, i: int) -> Line", "(self) -> Iterator[Line]",
                         "(self) -> int"});
    cls.method("__init__", "(self) -> None", [](const Args& a) {
        // The base __init__ must run because it makes _instructions and _objects; without it
        // create and the container methods would find no lists to work on.
        a.super().attr("__init__"_name)();
        // ResultInterface reads this registry by its name to find the default members for line
        // forces, so renaming it means changing result_request too.
        set_own(a["self"], "_members"_name, nb::dict());
    });
    cls.method("create", "(self, start_node: Node, end_node: Node, circle_arc: CircleArc = None) -> Line",
               "Create a line between start and end node.\n"
               "\n"
               "        :param start_node: start node.\n"
               "        :param end_node: end node.\n"
               "        :param circle_arc: circular arc between the nodes (default: straight line).\n"
               "        ",
               line_create);
    cls.method("define_as_beam",
               "(self, line: Line, material: Material, css_start: CrossSection, css_end: CrossSection = None, *, "
               "local_z_reference: Reference = None) -> Member",
               "Define a line as beam with given material and cross-section.\n"
               "\n"
               "        :param line: line to define as beam.\n"
               "        :param material: material of the beam.\n"
               "        :param css_start: cross-section at start node of the beam.\n"
               "        :param css_end: cross-section at end node of the beam (default: same as css_start).\n"
               "        :param local_z_reference: local z-reference, must be of type 'vector' (default: auto).\n"
               "        ",
               line_define_as_beam);
    cls.method("split_by_number", "(self, line: Line, n: int) -> None",
               "Split a line in 'n' equal parts.\n"
               "\n"
               "        :param line: line to split.\n"
               "        :param n: number of parts after the split.\n"
               "        ",
               [](const Args& a) {
                   // Just the call is recorded. No Line objects are made for the parts, so after a
                   // split into n = 4 the family still lists the one line that was passed in.
                   nb::handle self = a["self"];
                   nb::dict p;
                   p["N"_name] = a["n"];
                   p["LineIndex"_name] = owned_id(a, self, a["line"], "_lines"_name, "line");
                   record_call(self, "SplitByN"_name, p);
               });
    // Reached from define_as_beam but also callable by itself, so it checks its own arguments. The
    // type is tested before ownership: a point reference gets the message about the type,
    // whichever model it belongs to.
    cls.method("_set_reference", "(self, line: Line, reference: Reference) -> None", [](const Args& a) {
        nb::handle self = a["self"], reference = a["reference"];
        if (!nb::isinstance(reference, a.global("_ReferenceVector")))
            raise_error(a.global("ModelError"), "reference must be of type 'vector'");
        nb::dict value;
        value["ReferenceIndex"_name] = owned_id(a, self, reference, "_references"_name, "reference");
        value["LineIndex"_name] = owned_id(a, self, a["line"], "_lines"_name, "line");
        // This goes in through add_property, not through record_call as the family's other methods
        // do. An instruction list keeps functions and properties apart, as the copying in
        // model_serialize shows.
        get_own(self, "_instructions"_name).attr("add_property"_name)("Reference"_name, value);
    });
    cls.finish();
}

// The ids of objects of the family, each refused unless the model holds it.
nb::list ids_of(const Args& a, nb::handle self, nb::handle objects, const char* family, const char* what) {
    // Accepts any iterable and keeps its order and its duplicates. An empty one gives an empty
    // list, and the first refused object raises, so no partial list reaches the caller.
    nb::list ids;
    for (nb::handle object : nb::iter(objects)) ids.append(owned_id(a, self, object, family, what));
    return ids;
}

// Builds the surface attributes as a nested record beside the line ids. The arguments fill the
// thickness, the surface type and the material; the remaining attributes are fixed at zero.
nb::object domain_create(const Args& a) {
    nb::handle self = a["self"];
    nb::dict p;
    // The ids stand in the order in which the caller listed the lines; nothing is sorted here.
    p["LineIds"_name] = ids_of(a, self, a["lines"], "_lines", "line");
    nb::dict surface;
    surface["Thickness"_name] = a["thickness"];
    surface["SurfaceType"_name] = a["surface_type"].attr("value"_name);
    surface["RefZId"_name] = nb::int_(0);
    surface["RefXId"_name] = nb::int_(0);
    surface["MaterialId"_name] = owned_id(a, self, a["material"], "_materials"_name, "material");
    surface["ElasticFoundation"_name] = zero_point();
    // A record of its own with integer zeros per axis, while the foundation and the resistance
    // take zero_point().
    nb::dict non_linearity;
    non_linearity["x"_name] = nb::int_(0);
    non_linearity["y"_name] = nb::int_(0);
    non_linearity["z"_name] = nb::int_(0);
    surface["NonLinearity"_name] = non_linearity;
    surface["Resistance"_name] = zero_point();
    surface["Characteristics"_name] = nb::int_(0);
    p["SurfaceAttr"_name] = surface;
    record_call(self, "Add"_name, p);
    // Like a Line, the Domain gets its id and this family. It does not receive the lines or the
    // thickness, which live in the recorded call.
    return keep(self, a.global("Domain")(next_id(self), self));
}

// The three ways a mesh fits to loads. A value given (not None) switches the
// fit on; a value that tests true travels as the fit value.
struct Fit {
    // The argument is the name looked up in the call, is_key receives the 0 or 1 switch and
    // value_key receives the number. The names must match the signature of
    // generate_mesh_on_domains.
    const char* argument;
    const char* is_key;
    const char* value_key;
};
constexpr Fit fits[] = {
    {"fit_to_point_loads", "IsFitToPointLoad", "FitToPointLoadValue"},
    {"fit_to_line_loads", "IsFitToLineLoad", "FitToLineLoadValue"},
    {"fit_to_surface_loads", "IsFitToSurfaceLoad", "FitToSurfaceLoadValue"},
};

// Checks the quality, fills the mesh parameters, resolves the domains and records one call for all
// of them together. It makes no object, so the family's list is left alone.
nb::object domain_generate_mesh_on_domains(const Args& a) {
    nb::handle self = a["self"], quality = a["quad_mesh_quality"];
    // These are Python comparisons, so both ends are included: 1 and 6 pass, 0 and 7 raise
    // ModelError. A value that cannot be compared with an integer, such as None or a string,
    // raises Python's TypeError instead.
    if (!(nb::int_(1) <= quality && quality <= nb::int_(6)))
        raise_error(a.global("ModelError"), "'quad_mesh_quality' must be in range 1-6");
    nb::dict mesh;
    mesh["MeshSize"_name] = a["mesh_size"];
    mesh["MeshType"_name] = a["mesh_type"].attr("value"_name);
    for (const Fit& fit : fits) {
        nb::handle value = a[fit.argument];
        // None gives switch 0 and value 0.0, and 0.5 gives 1 and 0.5. An explicit 0.0 gives 1 and
        // 0.0: the fit is on although the value is zero, which is why the two lines use different
        // tests.
        mesh[interned(fit.is_key)] = nb::int_(value.is_none() ? 0 : 1);
        mesh[interned(fit.value_key)] = truthy(value) ? nb::borrow(value) : nb::object(nb::float_(0.0));
    }
    mesh["MeshGeometryType"_name] = a["mesh_geometry"].attr("value"_name);
    mesh["QuadMeshQuality"_name] = quality;
    nb::dict p;
    p["MeshParameters"_name] = mesh;
    p["DomainIds"_name] = ids_of(a, self, a["domains"], "_domains", "domain");
    record_call(self, "GenerateMeshOnSelectedDomains"_name, p);
    return nb::none();
}

// What each eccentricity type needs, checked in this order.
struct Needed {
    // The argument is required for the eccentricity types named in the list, which are attribute
    // names of Domain.EccentricityType. A misspelt one would show up as an AttributeError only
    // when that argument is left out.
    const char* argument;
    std::initializer_list<const char*> types;
};
// The row order decides which missing argument is reported first. TWO_WAY with nothing given names
// ecc_1; with ecc_1 and ecc_2 given it names p1. Each backing array of the lists lives as long as
// this namespace-scope array, so the rows can be read at any call.
const Needed needed[] = {
    {"ecc_1", {"CONSTANT", "ONE_WAY", "TWO_WAY"}},
    {"ecc_2", {"ONE_WAY", "TWO_WAY"}},
    {"p1", {"ONE_WAY", "TWO_WAY"}},
    {"p2", {"ONE_WAY", "TWO_WAY"}},
    {"ecc_3", {"TWO_WAY"}},
    {"p3", {"TWO_WAY"}},
};

nb::object domain_set_eccentricity(const Args& a) {
    nb::handle self = a["self"], type = a["eccentricity_type"];
    nb::object types = a.global("Domain").attr("EccentricityType"_name);
    for (const Needed& value : needed) {
        // Just None counts as missing. An eccentricity of 0.0 was given on purpose and satisfies
        // the requirement.
        if (!a[value.argument].is_none()) continue;
        for (const char* member : value.types) {
            if (type.equal(types.attr(interned(member))))
                raise_error(a.global("ModelError"), message("'{}' must be set for eccentricity_type = {}",
                                                            value.argument, type.attr("name"_name)));
        }
    }
    nb::dict eccentricity;
    // The domain is resolved after the check of the required arguments, so a call with both
    // mistakes reports the missing argument first.
    nb::object index = owned_id(a, self, a["domain"], "_domains"_name, "domain");
    eccentricity["ExcentricityType"_name] = type.attr("value"_name);
    // The first entry spells out std::pair so that the list's element type can be deduced; the
    // bare braces after it then convert to that type. For CONSTANT with ecc_1 = 0.1 this writes
    // 0.1, 0.0 and 0.0.
    for (const auto& [key, argument] : {std::pair{"exc1", "ecc_1"}, {"exc2", "ecc_2"}, {"exc3", "ecc_3"}}) {
        nb::handle value = a[argument];
        eccentricity[interned(key)] = truthy(value) ? nb::borrow(value) : nb::object(nb::float_(0.0));
    }
    for (const auto& [key, argument] : {std::pair{"P1", "p1"}, {"P2", "p2"}, {"P3", "p3"}}) {
        nb::handle value = a[argument];
        // A tuple tests true by its length and not by its contents, so (0, 0, 0) still goes
        // through point_record; None becomes the zero point. The result always has three points,
        // whatever the type uses.
        eccentricity[interned(key)] = truthy(value) ? point_record(value) : zero_point();
    }
    eccentricity["GroupID"_name] = nb::int_(0);
    nb::dict p;
    p["Index"_name] = index;
    p["DomainExcentricity"_name] = eccentricity;
    record_call(self, "SetExcentricity"_name, p);
    return nb::none();
}

void declare_domain_interface(ModuleBody& body) {
    FamilyStatement cls(body, "DomainInterface", "Do not use this __init__ directly, but use :attr:`Model.domains`",
                        {"(self, o: object) -> bool", "(self, i: int) -> Domain", "(self) -> Iterator[Domain]",
                         "(self) -> int"});
    cls.method("create",
               "(self, lines: List[Line], *, surface_type: Domain.SurfaceType, thickness: float, "
               "material: Material) -> Domain",
               "Create a domain from given lines.\n"
               "\n"
               "        :param lines: lines to create the domain from, must form a closed loop.\n"
               "        :param surface_type: finite element surface type.\n"
               "        :param thickness: thickness of the surface [m].\n"
               "        :param material: material of the surface.\n"
               "        ",
               domain_create);
    cls.method("generate_mesh_on_domains",
               "(self, domains: List[Domain], mesh_geometry: Domain.MeshGeometry, mesh_size: float, *, "
               "mesh_type: Domain.MeshType = Domain.MeshType.UNIFORM, fit_to_point_loads: float = None, "
               "fit_to_line_loads: float = None, fit_to_surface_loads: float = None, "
               "quad_mesh_quality: int = 2) -> None",
               "Generate a mesh on one or more domains.\n"
               "\n"
               "        :param domains: domain(s) to generate the mesh on.\n"
               "        :param mesh_geometry: mesh geometry type.\n"
               "        :param mesh_size: average mesh size [m].\n"
               "        :param mesh_type: contour division method (default: uniform).\n"
               "        :param fit_to_point_loads: fit the mesh to point loads (default: false).\n"
               "        :param fit_to_line_loads: fit the mesh to line loads (default: false).\n"
               "        :param fit_to_surface_loads: fit the mesh to surface loads (default: false).\n"
               "        :param quad_mesh_quality: smoothing quality, 1 - 6 (default: 2).\n"
               "        ",
               domain_generate_mesh_on_domains);
    // The eccentricities and points default to None because which of them are required depends on
    // eccentricity_type. Python cannot express that in a signature, so the body checks it from the
    // needed table.
    cls.method("set_eccentricity",
               "(self, domain: Domain, eccentricity_type: Domain.EccentricityType, *, ecc_1: float = None, "
               "p1: Tuple[float, float, float] = None, ecc_2: float = None, p2: Tuple[float, float, float] = None, "
               "ecc_3: float = None, p3: Tuple[float, float, float] = None) -> None",
               "Set eccentricity for a domain.\n"
               "\n"
               "        :param domain: domain to set the eccentricity of.\n"
               "        :param eccentricity_type: type of eccentricity.\n"
               "        :param ecc_1: eccentricity [m] at reference point 1.\n"
               "        :param p1: (x, y, z) position [m] of reference point 1.\n"
               "        :param ecc_2: eccentricity [m] at reference point 2.\n"
               "        :param p2: (x, y, z) position [m] of reference point 2.\n"
               "        :param ecc_3: eccentricity [m] at reference point 3.\n"
               "        :param p3: (x, y, z) position [m] of reference point 3.\n"
               "        ",
               domain_set_eccentricity);
    cls.finish();
}

}  // namespace

// Both families look up _Interface in the body, so declare_interfaces must have run before this.
void declare_lines(ModuleBody& body) {
    declare_line_interface(body);
    declare_domain_interface(body);
}

}  // namespace tessam::strukel
