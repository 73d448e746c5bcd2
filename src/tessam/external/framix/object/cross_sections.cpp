// The cross-section family: simple shapes, composed, numerical and library sections.
#include "tessam/external/framix/object/object.hpp"

namespace tessam::framix_object {

namespace {

// `CrossSection.__init__`: the base's stores, then the material.
nb::object cross_section_init(const Args& a) {
    // The two base names have to come first in this list, since keep_with_id_and_name skips
    // exactly two when the base's `__init__` has already stored them.
    keep_with_id_and_name(a, {"_object_id", "_name", "material"});
    return nb::none();
}

// `super().__init__(object_id, name, material)` in a class whose base is CrossSection.
void keep_cross_section(const Args& a) {
    // The chain names the initialisers that super() would run, nearest base first. If
    // cross_section_init ever stores more, the direct list here needs the same addition, or the
    // two routes would build different objects.
    if (bases_own(a, {cross_section_init, framix_object_init})) set_attributes(a, {"_object_id", "_name", "material"});
    else base_init(a)(a["object_id"], a["name"], a["material"]);
}

// `ComposedCrossSection.__init__`: CrossSection's, then the second material.
nb::object composed_cross_section_init(const Args& a) {
    // The material and the base's attributes are stored before the second material, as a Python
    // `super().__init__` call at the top of the body would do.
    keep_cross_section(a);
    set_attributes(a, {"material_2"});
    return nb::none();
}

// `super().__init__(object_id, name, material, material_2)` in a class whose base is ComposedCrossSection.
void keep_composed_cross_section(const Args& a) {
    // One level deeper than keep_cross_section, so the chain has three functions and the direct
    // route sets four attributes in one go. The super() route hands over the same four values, and
    // composed_cross_section_init then stores them.
    if (bases_own(a, {composed_cross_section_init, cross_section_init, framix_object_init}))
        set_attributes(a, {"_object_id", "_name", "material", "material_2"});
    else
        base_init(a)(a["object_id"], a["name"], a["material"], a["material_2"]);
}

// A numerical cross-section's properties: the order of its keyword parameters,
// its attributes and the keys it writes.
constexpr const char* SECTION_PROPERTIES[] = {
    "A",  "Ay",  "Az",   "AL",   "AD",        "cYUCS",    "cZUCS",     "alpha",    "Iy", "Iz", "Wely",   "Welz",
    "Wply", "Wplz", "Mply_plus", "Mply_min", "Mplz_plus", "Mplz_min", "dy", "dz", "It", "Iw", "beta_y", "beta_z"};

// This is pasted between other string literals, which the compiler joins into one. Its last line
// ends in a newline so that the class's own ":param" lines can follow directly.
#define COMMON_PARAMETERS_DOC                                \
    ":param object_id: id of the cross-section\n"                \
    ":param name: name of the cross-section as shown in the program\n" \
    ":param material: material of the cross-section\n"

// --- CrossSection

void declare_cross_section(ModuleBody& body) {
    // The base classes are looked up by name in the module body, so both names must be there
    // before this runs.
    ClassStatement cls(body, "CrossSection", {body["_FramixObject"], body["ABC"]});
    cls.doc("Abstract base class of all cross sections.");
    // The initialiser is abstract yet has a real body. A concrete section has to define its own
    // `__init__`, and that one reaches this body through super() or makes the same stores directly
    // when bases_own recognises the chain.
    cls.abstract_method("__init__", "(self, object_id: int, name: str, material: Material)", cross_section_init);
    instantiate_directly(cls.finish());
}

// --- RectangularCrossSection

void declare_rectangular_cross_section(ModuleBody& body) {
    ClassStatement cls(body, "RectangularCrossSection", {body["CrossSection"]});
    cls.method("__init__", "(self, object_id: int, name: str, material: Material, width: float, height: float)",
               TESSAM_BUILDER_DOC("create_rectangular_cross_section") COMMON_PARAMETERS_DOC
                ":param width: width of the cross-section [m]\n"
                ":param height: height of the cross-section [m]",
               [](const Args& a) {
                   // The shared attributes are stored first and the dimensions after them. The
                   // dimensions are kept as given, with no check of sign or range.
                   keep_cross_section(a);
                   set_attributes(a, {"width", "height"});
               });
    cls.method("_serialize", "(self) -> Dict[str, dict]",
               [](const Args& a) {
                   // The names listed are both the attributes read and the keys written, so
                   // renaming an attribute also changes the output.
                   return plain_piece(a[0], "RectangularCrossSection"_name,
                                      {"material"_name, "width"_name, "height"_name});
               });
    instantiate_directly(cls.finish());
}

// --- CircularCrossSection

void declare_circular_cross_section(ModuleBody& body) {
    ClassStatement cls(body, "CircularCrossSection", {body["CrossSection"]});
    cls.method("__init__", "(self, object_id: int, name: str, material: Material, diameter: float)",
               TESSAM_BUILDER_DOC("create_circular_cross_section") COMMON_PARAMETERS_DOC
               ":param diameter: diameter of the cross-section [m]",
               [](const Args& a) {
                   // A circle adds a single dimension to what keep_cross_section stores; the
                   // material is already in place when the diameter is set.
                   keep_cross_section(a);
                   set_attributes(a, {"diameter"});
               });
    cls.method("_serialize", "(self) -> Dict[str, dict]",
               [](const Args& a) {
                   return plain_piece(a[0], "CircularCrossSection"_name, {"material"_name, "diameter"_name});
               });
    instantiate_directly(cls.finish());
}

// --- CircularHollowCrossSection

void declare_circular_hollow_cross_section(ModuleBody& body) {
    ClassStatement cls(body, "CircularHollowCrossSection", {body["CrossSection"]});
    cls.method("__init__",
               "(self, object_id: int, name: str, material: Material, diameter: float, thickness: float)",
               TESSAM_BUILDER_DOC("create_circular_hollow_cross_section") COMMON_PARAMETERS_DOC
                ":param diameter: diameter of the cross-section [m]\n"
                ":param thickness: wall thickness [m]",
               [](const Args& a) {
                   // Diameter and thickness are stored independently and are not compared, so a
                   // wall thicker than the radius is accepted here.
                   keep_cross_section(a);
                   set_attributes(a, {"diameter", "thickness"});
               });
    cls.method("_serialize", "(self) -> Dict[str, dict]",
               [](const Args& a) {
                   return plain_piece(a[0], "CircularHollowCrossSection"_name,
                                      {"material"_name, "diameter"_name, "thickness"_name});
               });
    instantiate_directly(cls.finish());
}

// --- ComposedCrossSection

void declare_composed_cross_section(ModuleBody& body) {
    // ABC has to come after CrossSection, which already derives from it. Python cannot find a
    // consistent method resolution order when a base is listed before its own subclass, and
    // creating the class would fail with a TypeError.
    ClassStatement cls(body, "ComposedCrossSection", {body["CrossSection"], body["ABC"]});
    cls.doc("Abstract base class of all cross sections, composed of two materials.");
    // The abstract mark is needed again at this level: by supplying an `__init__`, this class
    // would otherwise satisfy CrossSection's abstract one and could be instantiated.
    cls.abstract_method("__init__", "(self, object_id: int, name: str, material: Material, material_2: Material)",
                        composed_cross_section_init);
    instantiate_directly(cls.finish());
}

// --- CircularComposedCrossSection

void declare_circular_composed_cross_section(ModuleBody& body) {
    ClassStatement cls(body, "CircularComposedCrossSection", {body["ComposedCrossSection"]});
    cls.method("__init__",
               "(self, object_id: int, name: str, material: Material, material_2: Material, diameter: float, "
               "thickness: float)",
               TESSAM_BUILDER_DOC("create_circular_composed_cross_section") COMMON_PARAMETERS_DOC
                ":param material_2: inner material of the cross-section\n"
                ":param diameter: diameter of the cross-section [m]\n"
                ":param thickness: thickness [m]",
               [](const Args& a) {
                   // This must be the composed variant. keep_cross_section would hand the base
                   // three values, while ComposedCrossSection's `__init__` also requires
                   // material_2.
                   keep_composed_cross_section(a);
                   set_attributes(a, {"diameter", "thickness"});
               });
    cls.method("_serialize", "(self) -> Dict[str, dict]",
               [](const Args& a) {
                   // Both materials are written under their attribute names, ahead of the
                   // dimensions.
                   return plain_piece(a[0], "CircularComposedCrossSection"_name,
                                      {"material"_name, "material_2"_name, "diameter"_name, "thickness"_name});
               });
    instantiate_directly(cls.finish());
}

// --- NumericalCrossSection

void declare_numerical_cross_section(ModuleBody& body) {
    ClassStatement cls(body, "NumericalCrossSection", {body["CrossSection"]});
    // The bare `*` makes the section properties keyword-only, so a caller cannot shift one number
    // into the next parameter's place. They all default to None, which stands for "not given" up
    // to the point of writing.
    cls.method("__init__",
               "(self, object_id: int, name: str, material: Material, *, A: float = None, Ay: float = None, "
               "Az: float = None, AL: float = None, AD: float = None, cYUCS: float = None, cZUCS: float = None, "
               "alpha: float = None, Iy: float = None, Iz: float = None, Wely: float = None, "
               "Welz: float = None, Wply: float = None, Wplz: float = None, Mply_plus: float = None, "
               "Mply_min: float = None, Mplz_plus: float = None, Mplz_min: float = None, dy: float = None, "
               "dz: float = None, It: float = None, Iw: float = None, beta_y: float = None, "
               "beta_z: float = None)",
               TESSAM_BUILDER_DOC("create_numerical_cross_section") COMMON_PARAMETERS_DOC
                ":param A: cross-sectional area [m2]\n"
                ":param Ay: shear area in the y direction [m2]\n"
                ":param Az: shear area in the z direction [m2]\n"
                ":param AL: circumference per unit length [m2/m]\n"
                ":param AD: drying surface per unit length [m2/m]\n"
                ":param cYUCS: centroid in the y direction of the input axis system [mm]\n"
                ":param cZUCS: centroid in the z direction of the input axis system [mm]\n"
                ":param alpha: rotation angle of the axis system [deg]\n"
                ":param Iy: moment of inertia about the y axis [m4]\n"
                ":param Iz: moment of inertia about the z axis [m4]\n"
                ":param Wely: elastic section modulus about the y axis [m3]\n"
                ":param Welz: elastic section modulus about the z axis [m3]\n"
                ":param Wply: plastic section modulus about the y axis [m3]\n"
                ":param Wplz: plastic section modulus about the z axis [m3]\n"
                ":param Mply_plus: plastic moment about the y axis for a positive moment [Nm]\n"
                ":param Mply_min: plastic moment about the y axis for a negative moment [Nm]\n"
                ":param Mplz_plus: plastic moment about the z axis for a positive moment [Nm]\n"
                ":param Mplz_min: plastic moment about the z axis for a negative moment [Nm]\n"
                ":param dy: shear centre coordinate on the y axis, measured from the centroid [mm]\n"
                ":param dz: shear centre coordinate on the z axis, measured from the centroid [mm]\n"
                ":param It: torsional constant [m4]\n"
                ":param Iw: warping constant [m6]\n"
                ":param beta_y: mono-symmetry constant about the y axis [mm]\n"
                ":param beta_z: mono-symmetry constant about the z axis [mm]",
               [](const Args& a) {
                   keep_cross_section(a);
                   // All 24 properties become attributes, also those left at None. The writer can
                   // therefore read each name without first asking whether it exists. A new
                   // property has to be added to the signature and to SECTION_PROPERTIES alike.
                   set_attributes(a, SECTION_PROPERTIES);
               });
    cls.method("_serialize", "(self) -> Dict[str, dict]",
               [](const Args& a) {
                   nb::handle self = a[0];
                   nb::dict entries = id_and_name(self);
                   // The material is written as the kept object itself, not by id as the hinges
                   // write their beam.
                   entries["material"_name] = get_own(self, "material"_name);
                   // The key handles are made on the first call and reused by later ones. They own
                   // no reference, so the interned strings behind them have to stay alive between
                   // calls.
                   static const auto keys = interned_names(SECTION_PROPERTIES);
                   // Properties left at None are dropped. With A=0.01 and alpha=0.0 given, the
                   // piece holds object_id, name, material, A and alpha, because zero is a value
                   // and None is not.
                   for (nb::handle key : keys) put_present(entries, key, get_own(self, key));
                   return piece("NumericalCrossSection"_name, entries);
               });
    instantiate_directly(cls.finish());
}

// --- LibraryCrossSection

void declare_library_cross_section(ModuleBody& body) {
    ClassStatement cls(body, "LibraryCrossSection", {body["CrossSection"]});
    // Unnumbered names go on from the last number given: RECTANGULAR_HOLLOW is 2, FULL_RECTANGULAR
    // is 7, COLD_FORMED_ANGLE is 111 and THQ is 156. Inserting a name in the middle of such a run
    // therefore shifts the values written for the ones behind it. The literals are joined by the
    // compiler, so each line but the last needs its trailing space, or two names would merge into
    // one.
    enumerations(cls, {
        {"Section",
         "I=1 RECTANGULAR_HOLLOW CIRCULAR_HOLLOW L CHANNEL T FULL_RECTANGULAR FULL_CIRCULAR=11 "
         "ASYMMETRIC_I=101 ROLLED_Z "
         "GENERAL_COLD_FORMED=110 COLD_FORMED_ANGLE COLD_FORMED_CHANNEL COLD_FORMED_Z COLD_FORMED_C "
         "COLD_FORMED_OMEGA COLD_FORMED_C_EAVES_BEAM COLD_FORMED_C_PLUS COLD_FORMED_ZED "
         "COLD_FORMED_ZED_ASYMMETRIC_LIPS COLD_FORMED_ZED_INCLINED_LIP COLD_FORMED_SIGMA "
         "COLD_FORMED_SIGMA_STIFFENED COLD_FORMED_SIGMA_PLUS COLD_FORMED_SIGMA_EAVES_BEAM "
         "COLD_FORMED_SIGMA_PLUS_EAVES_BEAM COLD_FORMED_ZED_BOTH_LIPS_INCLINED COLD_FORMED_I_PLUS "
         "COLD_FORMED_IS_PLUS COLD_FORMED_SIGMA_ASYMMETRIC COLD_FORMED_2C "
         "RAIL_TYPE_KA=150 RAIL_TYPE_KF RAIL_TYPE_KG SFB IFBA IFBB THQ "
         "VIRTUAL_JOIST=160 MINUS_L=1002"},
    });
    cls.method("__init__", "(self, object_id: int, name: str, material: Material, section: Section, profile: str)",
               TESSAM_BUILDER_DOC("create_library_cross_section") COMMON_PARAMETERS_DOC
                ":param section: shape family of the profile, e.g. I\n"
                ":param profile: profile name including its dimensions, e.g. \"SHS30/30/2.0\"",
               [](const Args& a) {
                   // Section and profile are kept as passed, and nothing here compares the
                   // profile's text with the chosen shape family.
                   keep_cross_section(a);
                   set_attributes(a, {"section", "profile"});
               });
    cls.method("_serialize", "(self) -> Dict[str, dict]",
               [](const Args& a) {
                   nb::handle self = a[0];
                   nb::dict entries = id_and_name(self);
                   entries["material"_name] = get_own(self, "material"_name);
                   // The enumeration member is turned into its number here, at writing time, so
                   // Section.I is written as 1. The object itself goes on holding the member.
                   entries["section"_name] = value_of(get_own(self, "section"_name));
                   entries["profile"_name] = get_own(self, "profile"_name);
                   return piece("LibraryCrossSection"_name, entries);
               });
    instantiate_directly(cls.finish());
}

}  // namespace

// The order matters, because a class statement looks its bases up in the module body. CrossSection
// comes before all the others, and ComposedCrossSection before CircularComposedCrossSection. The
// remaining classes could change places.
void declare_cross_sections(ModuleBody& body) {
    declare_cross_section(body);
    declare_rectangular_cross_section(body);
    declare_circular_cross_section(body);
    declare_circular_hollow_cross_section(body);
    declare_composed_cross_section(body);
    declare_circular_composed_cross_section(body);
    declare_numerical_cross_section(body);
    declare_library_cross_section(body);
}

}  // namespace tessam::framix_object
