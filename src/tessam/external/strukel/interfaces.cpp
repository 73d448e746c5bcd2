// The base of the twelve family interfaces (_Interface) and the families of
// references, materials, nodes and cross-sections.
#include "tessam/external/strukel/strukel.hpp"

namespace tessam::strukel {

namespace {

using namespace nb::literals;

// The family's container methods hand each request to its object list.
nb::object family_contains(const Args& a) {
    // Membership is the list's own test, which takes an element as found when it is the same
    // object or compares equal to it.
    return get_own(a["self"], "_objects"_name).attr("__contains__"_name)(a["o"]);
}
nb::object family_getitem(const Args& a) {
    // A Python list's __getitem__ takes both integers and slices, so nodes[-1] is the last object,
    // nodes[1:3] gives a new list, and an index past the end raises IndexError without any check
    // here.
    return get_own(a["self"], "_objects"_name).attr("__getitem__"_name)(a["i"]);
}
// The iterator runs over the live list, not over a copy, so an object appended while a caller
// loops is visited too. Callers that add objects in the loop should take list(...) first.
nb::object family_iter(const Args& a) { return get_own(a["self"], "_objects"_name).attr("__iter__"_name)(); }
nb::object family_len(const Args& a) { return get_own(a["self"], "_objects"_name).attr("__len__"_name)(); }

}  // namespace

// The four bodies are shared by the families because they find the list through self; just the
// signatures differ, to carry the element type. The bodies read their arguments by name, so a
// signature passed in must call them "o" and "i".
void declare_containers(ClassStatement& cls, const Containers& signatures) {
    cls.method("__contains__", signatures.contains, family_contains);
    cls.method("__getitem__", signatures.getitem, family_getitem);
    cls.method("__iter__", signatures.iter, family_iter);
    cls.method("__len__", signatures.len, family_len);
}

// Looks up the base class in the module body while constructing, so _Interface must be declared
// before the first family. The caller adds the family's own methods afterwards and then calls
// finish() itself.
FamilyStatement::FamilyStatement(ModuleBody& body, const char* name, const char* doc, const Containers& containers)
    : ClassStatement(body, name, {body["_Interface"]}) {
    // The this-> is required: the parameter doc hides the inherited method of the same name.
    this->doc(doc);
    declare_containers(*this, containers);
}

namespace {

// The base derives from ABC and leaves the container methods abstract, so Python refuses to
// instantiate it. A family becomes instantiable because declare_containers overrides those four
// names; adding another abstract method here would mean overriding it there as well.
void declare_interface(ModuleBody& body) {
    ClassStatement cls(body, "_Interface", {body["ABC"]});
    cls.method("__init__", "(self) -> None", [](const Args& a) {
        // Two separate stores are made per instance: _instructions holds the calls that travel in
        // the payload, _objects holds the Python objects that the container methods show. A family
        // with an __init__ of its own must call this one first, as the line family does.
        set_own(a["self"], "_instructions"_name, a.global("_InstructionList")());
        set_own(a["self"], "_objects"_name, nb::list());
    });
    cls.abstract_method("__contains__", "(self, o: object) -> bool", not_implemented);
    cls.abstract_method("__getitem__", "(self, i: int)", not_implemented);
    cls.abstract_method("__iter__", "(self)", not_implemented);
    cls.abstract_method("__len__", "(self) -> int", not_implemented);
    // The payload comes from the recorded calls alone; _objects takes no part in it. An object
    // that is kept but not recorded would be visible in Python and absent from the payload.
    cls.method("_serialize", "(self) -> dict", [](const Args& a) -> nb::object {
        return get_own(a["self"], "_instructions"_name).attr("serialize"_name)();
    });
    cls.finish();
}

// Calls _add_reference as a Python attribute of self and hands the reference back, since that
// method itself returns None. The create methods for points, vectors, axes, planes and angles end
// here, so they share one way of recording.
nb::object add_new_reference(const Args& a, nb::object reference) {
    a["self"].attr("_add_reference"_name)(reference);
    return reference;
}

void declare_reference_interface(ModuleBody& body) {
    FamilyStatement cls(body, "ReferenceInterface",
                        "Do not use this __init__ directly, but use :attr:`Model.references`",
                        {"(self, o: object) -> bool", "(self, i: int) -> Reference", "(self) -> Iterator[Reference]",
                         "(self) -> int"});
    cls.method("create_point", "(self, x: float, y: float, z: float) -> Reference",
               "Create a reference point.\n"
               "\n"
               "        :param x: x-position of the point [m].\n"
               "        :param y: y-position of the point [m].\n"
               "        :param z: z-position of the point [m].\n"
               "        ",
               [](const Args& a) {
                   // The reference is built completely before add_new_reference sees it. If its
                   // constructor raises, for instance on a bad coordinate, no "Add" call has been
                   // recorded.
                   return add_new_reference(a, a.global("_ReferencePoint")(next_id(a["self"]), a["x"], a["y"], a["z"]));
               });
    cls.method("create_vector",
               "(self, point_1: Tuple[float, float, float], point_2: Tuple[float, float, float]) -> Reference",
               "Create a reference vector.\n"
               "\n"
               "        :param point_1: (x, y, z) position of the start point [m].\n"
               "        :param point_2: (x, y, z) position of the end point [m].\n"
               "        ",
               [](const Args& a) {
                   // The two point tuples pass to the constructor as given. Their form in the
                   // payload is decided later, by the _serialize method of the reference, when
                   // _add_reference asks for it.
                   return add_new_reference(
                       a, a.global("_ReferenceVector")(next_id(a["self"]), a["point_1"], a["point_2"]));
               });
    cls.method("create_axis",
               "(self, point_1: Tuple[float, float, float], point_2: Tuple[float, float, float]) -> Reference",
               "Create a reference axis.\n"
               "\n"
               "        :param point_1: (x, y, z) position of the start point [m].\n"
               "        :param point_2: (x, y, z) position of the end point [m].\n"
               "        ",
               [](const Args& a) {
                   return add_new_reference(
                       a, a.global("_ReferenceAxis")(next_id(a["self"]), a["point_1"], a["point_2"]));
               });
    cls.method("create_plane",
               "(self, point_1: Tuple[float, float, float], point_2: Tuple[float, float, float], "
               "point_3: Tuple[float, float, float]) -> Reference",
               "Create a reference plane.\n"
               "\n"
               "        :param point_1: (x, y, z) position of point 1 [m].\n"
               "        :param point_2: (x, y, z) position of point 2 [m].\n"
               "        :param point_3: (x, y, z) position of point 3 [m].\n"
               "        ",
               [](const Args& a) {
                   return add_new_reference(
                       a, a.global("_ReferencePlane")(next_id(a["self"]), a["point_1"], a["point_2"], a["point_3"]));
               });
    cls.method("create_angle", "(self, angle: float) -> Reference",
               "Create a reference angle.\n"
               "\n"
               "        :param angle: angle [rad].\n"
               "        ",
               [](const Args& a) {
                   return add_new_reference(a, a.global("_ReferenceAngle")(next_id(a["self"]), a["angle"]));
               });
    // Serves any kind of reference without a case distinction: the kind comes from the object's
    // _type enum and the data from its _serialize method. A new kind needs those two and a create
    // method, but no change here.
    cls.method("_add_reference", "(self, reference: Reference) -> None", [](const Args& a) {
        nb::handle self = a["self"], reference = a["reference"];
        nb::dict item;
        item["ReferenceType"_name] = get_own(reference, "_type"_name).attr("value"_name);
        item["ReferenceData"_name] = reference.attr("_serialize"_name)();
        nb::dict parameters;
        // The type and data sit together under the single key "Item", so the recorded "Add" call
        // has one parameter and not two.
        parameters["Item"_name] = item;
        // Recording comes before keeping, so a failure while serializing or recording leaves the
        // reference out of the family.
        record_call(self, "Add"_name, parameters);
        keep(self, reference);
    });
    cls.finish();
}

// The directions that fall back to the x-direction's float when left out.
struct Fallback {
    // The key is the name in the record, given is the argument that normally fills it, and
    // x_direction is the argument used when given is None. A null x_direction marks a value
    // without a substitute, which is then written as it came.
    const char* key;
    const char* given;
    const char* x_direction;
};

// Settles the id and the name first, writes both the fixed and the given values into one record,
// and then makes the Material from the same id and name. Record and object therefore agree on what
// the material is called.
nb::object material_create_concrete_eurocode(const Args& a) {
    nb::handle self = a["self"];
    nb::int_ id = next_id(self);
    // The name is worked out once and used twice, in the record and in the Material. Passing
    // a["name"] to either of them would let the two differ when the caller gave None.
    nb::object name = effective_name(a, self, a["name"], id, "Material with name '");
    nb::handle code = a["material_code"];
    nb::dict p;
    p["NationalDesignName"_name] = nb::str("");
    // None and an empty string end up alike here: both write an empty MaterialDesignName.
    p["MaterialDesignName"_name] = (!code.is_none() && truthy(code)) ? nb::borrow(code) : nb::object(nb::str(""));
    p["Name"_name] = name;
    p["FillColour"_name] = nb::int_(0);
    p["ContourColour"_name] = nb::int_(0);
    // Key by key in the program's order; a direction left out takes the
    // x-direction's value.
    static constexpr Fallback rows[] = {
        {"Ex", "e_x", nullptr},         {"Ey", "e_y", "e_x"},         {"Ez", "e_z", "e_x"},
        {"Nux", "nu_x", nullptr},       {"Nuy", "nu_y", "nu_x"},      {"Nuz", "nu_z", "nu_x"},
        {"Alfax", "alpha_x", nullptr},  {"Alfay", "alpha_y", "alpha_x"}, {"Alfaz", "alpha_z", "alpha_x"},
        {"Rho", "rho", nullptr},        {"Fck", "f_ck", nullptr},     {"GammaC", "gamma_c", nullptr},
        {"Alfacc", "alpha_cc", nullptr}, {"Fit", "phi_t", nullptr},
    };
    // With e_x = 3.0e7 and e_y left out, "Ey" gets 3.0e7. The test is for None and not for truth,
    // so e_y = 0.0 would be written as 0.0, and alpha_y left out with the default alpha_x gives
    // 0.0.
    for (const Fallback& row : rows) {
        nb::handle value = a[row.given];
        // The x_direction pointer is tested before it serves as a lookup name, so a row with
        // nullptr cannot reach the second lookup even when its value is None.
        p[interned(row.key)] = (value.is_none() && row.x_direction) ? a[row.x_direction] : value;
    }
    record_call(self, "AddConcrete_EuroCode"_name, p);
    return keep(self, a.global("Material")(id, name));
}

void declare_material_interface(ModuleBody& body) {
    FamilyStatement cls(body, "MaterialInterface", "Do not use this __init__ directly, but use :attr:`Model.materials`",
                        {"(self, o: object) -> bool", "(self, i: int) -> Material", "(self) -> Iterator[Material]",
                         "(self) -> int"});
    // The star makes the parameters keyword-only, which is also what lets required ones such as
    // nu_x and rho follow ones with a default. Without it Python would reject this signature. The
    // names must match the given column of the fallback table.
    cls.method("create_concrete_eurocode",
               "(self, *, e_x: float, e_y: float = None, e_z: float = None, nu_x: float, nu_y: float = None, "
               "nu_z: float = None, alpha_x: float = 0.0, alpha_y: float = None, alpha_z: float = None, "
               "rho: float, f_ck: float, gamma_c: float, alpha_cc: float, phi_t: float = 0.0, "
               "material_code: str = None, name: str = None) -> Material",
               "Create a concrete material according to the Eurocode.\n"
               "\n"
               "        :param e_x: Young's modulus of elasticity in local x-direction [kN/m2].\n"
               "        :param e_y: Young's modulus of elasticity in local y-direction [kN/m2] (default: e_x).\n"
               "        :param e_z: Young's modulus of elasticity in local z-direction [kN/m2] (default: e_x).\n"
               "        :param nu_x: Poisson's ratio in local x-direction, 0 - 0.5 [-].\n"
               "        :param nu_y: Poisson's ratio in local y-direction, 0 - 0.5 [-] (default: nu_x).\n"
               "        :param nu_z: Poisson's ratio in local z-direction, 0 - 0.5 [-] (default: nu_x).\n"
               "        :param alpha_x: thermal expansion coefficient in local x-direction [1/C].\n"
               "        :param alpha_y: thermal expansion coefficient in local y-direction [1/C] "
               "(default: alpha_x).\n"
               "        :param alpha_z: thermal expansion coefficient in local z-direction [1/C] "
               "(default: alpha_x).\n"
               "        :param rho: density [kg/m3].\n"
               "        :param f_ck: characteristic compressive cylinder strength at 28 days [kN/m2].\n"
               "        :param gamma_c: safety factor [-].\n"
               "        :param alpha_cc: concrete strength-reduction factor for sustained loading [-].\n"
               "        :param phi_t: creeping factor [-].\n"
               "        :param material_code: material code name, as shown in the program's interface "
               "(default: auto).\n"
               "        :param name: material name, as shown in the program's interface (default: auto).\n"
               "        ",
               material_create_concrete_eurocode);
    cls.method("add_from_catalog", "(self, name: str, national_design_code: Material.DesignCode) -> Material",
               "Adds a material from the catalog.\n"
               "\n"
               "        :param name: name of the material to be added (must exist in the corresponding national "
               "design code).\n"
               "        :param national_design_code: national design code in which the material with given name "
               "resides.\n"
               "        ",
               [](const Args& a) {
                   nb::handle self = a["self"];
                   nb::dict p;
                   // The record takes the enum's value, so the argument has to be a DesignCode
                   // member; a plain string has no value attribute and raises before anything is
                   // recorded.
                   p["NationalDesignCode"_name] = a["national_design_code"].attr("value"_name);
                   p["MaterialName"_name] = a["name"];
                   record_call(self, "AddFromCatalog"_name, p);
                   // The name goes unchanged into both the record and the Material, without the
                   // effective_name step of create_concrete_eurocode, because it has to match an
                   // entry of the catalog.
                   return keep(self, a.global("Material")(next_id(self), a["name"]));
               });
    cls.finish();
}

void declare_node_interface(ModuleBody& body) {
    FamilyStatement cls(body, "NodeInterface", "Do not use this __init__ directly, but use :attr:`Model.nodes`",
                        {"(self, o: object) -> bool", "(self, i: int) -> Node", "(self) -> Iterator[Node]",
                         "(self) -> int"});
    cls.method("create", "(self, x: float, y: float, z: float) -> Node",
               "Create a node at the given position.\n"
               "\n"
               "        :param x: x-position of the node [m].\n"
               "        :param y: y-position of the node [m].\n"
               "        :param z: z-position of the node [m].\n"
               "        ",
               [](const Args& a) {
                   nb::handle self = a["self"];
                   // The key set is built on the first call and reused afterwards. Values are
                   // matched to keys by position, so their order in make must follow this list:
                   // create(1, 0, 0) gives x = 1, y = 0, z = 0.
                   static const DictKeys point{"x", "y", "z"};
                   record_call(self, "Add"_name, point.make({a["x"], a["y"], a["z"]}));
                   // The Node gets the same three coordinates as the record, so the position read
                   // from the object in Python is the one that was sent.
                   return keep(self, instantiate(a.global("Node"), {next_id(self), a["x"], a["y"], a["z"]}));
               });
    cls.finish();
}

void declare_cross_section_interface(ModuleBody& body) {
    FamilyStatement cls(body, "CrossSectionInterface",
                        "Do not use this __init__ directly, but use :attr:`Model.cross_sections`",
                        {"(self, o: object) -> bool", "(self, i: int) -> CrossSection",
                         "(self) -> Iterator[CrossSection]", "(self) -> int"});
    cls.method("create_circular", "(self, diameter: float, *, name: str = None) -> CrossSection",
               "Create a circular cross-section with given diameter.\n"
               "\n"
               "        :param diameter: diameter of the cross-section [m].\n"
               "        :param name: name of the cross-section, must be unique (default: auto).\n"
               "        ",
               [](const Args& a) {
                   nb::handle self = a["self"];
                   nb::int_ id = next_id(self);
                   // As with materials, the effective name is fixed before the record is filled,
                   // so that the recorded shape and the CrossSection object carry the same one
                   // even if the caller gave none.
                   nb::object name = effective_name(a, self, a["name"], id, "Cross-section with name '");
                   nb::dict p;
                   p["Name"_name] = name;
                   // The diameter is written as given, in metres and without conversion to a
                   // radius: 0.3 is recorded as d = 0.3.
                   p["d"_name] = a["diameter"];
                   record_call(self, "AddCircle"_name, p);
                   return keep(self, a.global("CrossSection")(id, name));
               });
    cls.method("create_rectangular",
               "(self, width: float, height: float, *, process: CrossSection.Process = CrossSection.Process.OTHER, "
               "name: str = None) -> CrossSection",
               "Create a rectangular cross-section with given width and height.\n"
               "\n"
               "        :param width: width of the cross-section [m].\n"
               "        :param height: height of the cross-section [m].\n"
               "        :param process: manufacturing process (default: other).\n"
               "        :param name: name of the cross-section, must be unique (default: auto).\n"
               "        ",
               [](const Args& a) {
                   // Follows the same steps as the circular section and differs in the dimensions,
                   // the process and the recorded function. Width goes under "b" and height under
                   // "h", so create_rectangular(0.2, 0.5) records b = 0.2 and h = 0.5.
                   nb::handle self = a["self"];
                   nb::int_ id = next_id(self);
                   nb::object name = effective_name(a, self, a["name"], id, "Cross-section with name '");
                   nb::dict p;
                   p["Name"_name] = name;
                   p["b"_name] = a["width"];
                   p["h"_name] = a["height"];
                   // The enum member is reduced to its value, because the member itself is a
                   // Python object that has no place in a plain record.
                   p["Process"_name] = a["process"].attr("value"_name);
                   record_call(self, "AddRectangular"_name, p);
                   return keep(self, a.global("CrossSection")(id, name));
               });
    cls.finish();
}

}  // namespace

// The base has to come first, since each FamilyStatement fetches _Interface from the body on
// construction. The four families do not look each other up while being declared; their bodies
// fetch the classes they need when they are called.
void declare_interfaces(ModuleBody& body) {
    declare_interface(body);
    declare_reference_interface(body);
    declare_material_interface(body);
    declare_node_interface(body);
    declare_cross_section_interface(body);
}

}  // namespace tessam::strukel
