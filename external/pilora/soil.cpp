// The soil of a model: materials, the CPT of a profile, profile layers and profiles.
#include "external/pilora/pilora.hpp"

namespace tessam::pilora {

namespace {

// Declares the soil side of a model, from materials to the profiles that combine a CPT with a list
// of layers. A layer refers to its material by name, as a string, and holds no _Material object.
// The constructors of _Material and ProfileLayer store their arguments under underscore names, and
// the material property of a layer reads back what its constructor stored. The other members are
// bound to not_available.
nb::object material_init(const Args& a) {
    keep_arguments(a, {"soil_type", "gam_dry", "gam_wet"});
    nb::handle color = a["color"];
    // The test is for truth, not for None, so any falsy colour is replaced by white as well. Color
    // is looked up and called only when it is needed, at construction time. This choice is why
    // color is stored by hand and left out of the keep_arguments lists around it.
    nb::setattr(a["self"], "_color", truthy(color) ? nb::borrow(color) : a.global("Color").attr("white")());
    // Resumes after color, so the attributes are set in the order of the signature.
    keep_arguments(a, {"e0", "diameter_d50", "min_void_ratio", "max_void_ratio", "cohesion", "phi", "cu",
                       "max_cone_resist_type", "max_cone_resist", "use_tension", "ca", "cc"});
    return nb::none();
}

nb::object profile_layer_init(const Args& a) {
    // Values are stored as given, without a check of levels or of whether the material name
    // exists.
    keep_arguments(a, {"top_level", "material", "ad_pore_pressure_at_top", "ad_pore_pressure_at_bottom", "ocr"});
    return nb::none();
}

// Depends on profile_layer_init having run; on an instance without `_material` the read raises
// AttributeError.
nb::object profile_layer_material(const Args& a) { return a["self"].attr("_material"); }

}  // namespace

void declare_soil(ModuleBody& body) {
    {
        ClassStatement cls(body, "_Material");
        cls.method("__init__",
                   "(self, soil_type: SoilType, gam_dry: float, gam_wet: float, color: Color = None, *, "
                   "e0: float = 0.001001, diameter_d50: float = 0.2, min_void_ratio: float = 0.4, "
                   "max_void_ratio: float = 0.8, cohesion: float = 0.0, phi: float = 20.0, cu: float = 0.0, "
                   "max_cone_resist_type: MaxConeResistType = MaxConeResistType.STANDARD, "
                   "max_cone_resist: float = 0.0, use_tension: bool = True, ca: float = 1.0, cc: float = 1.0)",
                   material_init);
        cls.property("color", {.get = not_available, .get_signature = "(self) -> Color"});
        cls.method("serialize", "(self) -> Dict[str, Any]", not_available);
        cls.finish();
    }
    {
        ClassStatement cls(body, "_CPT");
        // imported stands after the `*` without a default, so callers must always pass it, and by
        // keyword: measurements and ground_level alone are not enough.
        cls.method("__init__",
                   "(self, measurements: List[List[float]], ground_level: float, rule: CPTRule = CPTRule.NEN, "
                   "min_layer_thickness: float = 0.1, *, imported: bool, project_name: str = 'Unknown', "
                   "project_id: str = '', client_name: str = 'Unknown', file_date: datetime = None, "
                   "gef_version: str = 'Unknown', x: float = 987000000.0, y: float = 987000000.0, "
                   "excavation_depth: float = 0.0)",
                   not_available);
        cls.method("serialize", "(self) -> Dict[str, Any]", not_available);
        cls.finish();
    }
    {
        ClassStatement cls(body, "ProfileLayer");
        // A layer is given by its top level only; the signature has no bottom level or thickness.
        cls.method("__init__",
                   "(self, top_level: float, material: str, ad_pore_pressure_at_top: float = 0.0, "
                   "ad_pore_pressure_at_bottom: float = 0.0, ocr: float = 1.0)",
                   profile_layer_init,
                   "Data container for a single layer within a profile.\n"
                   "\n"
                   ":param top_level: [m]\n"
                   ":param material: name of the material.\n"
                   ":param ad_pore_pressure_at_top: [kN/m2] (Tension Piles only; ignored for other model types)\n"
                   ":param ad_pore_pressure_at_bottom: [kN/m2] (Tension Piles only; ignored for other model "
                   "types)\n"
                   ":param ocr: [-] (Tension Piles only; ignored for other model types)\n");
        cls.property("material", {.get = profile_layer_material, .get_signature = "(self) -> str"});
        cls.method("_serialize", "(self) -> Dict[str, Any]", not_available);
        cls.finish();
    }
    {
        ClassStatement cls(body, "_Profile");
        // The five values up to phreatic_level are required. The optional levels and ratios are
        // keyword-only, with None to mark one that was not given.
        cls.method("__init__",
                   "(self, cpt: _CPT, layers: List[ProfileLayer], x: float, y: float, phreatic_level: float, *, "
                   "pile_tip_level: float = None, overconsolidation_ratio: float = None, "
                   "top_positive_skin_friction: float = None, bottom_negative_skin_friction: float = None, "
                   "expected_ground_level_settlement: float = None, top_tension_zone: float = None)",
                   not_available);
        cls.property("layers", {.get = not_available, .get_signature = "(self) -> List[ProfileLayer]"});
        // As with piles, the name is supplied when serializing and is not part of the constructor.
        cls.method("serialize", "(self, name: str) -> Dict[str, Any]", not_available);
        cls.finish();
    }
}

}  // namespace tessam::pilora
