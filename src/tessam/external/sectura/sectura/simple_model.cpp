// The simple model: whole beams, compression members and one-way slabs in one call.
#include "tessam/external/sectura/sectura/sectura.hpp"

#include <array>
#include <cstddef>

namespace tessam::sectura {

namespace {

using namespace nb::literals;

// A member is added whole or not at all. A failure part-way takes back what the
// call added, so ids stay in step across the four lists.
nb::object create_1d_section(const Args& a) {
    // These are the lists on self whose lengths are recorded before the work starts and restored
    // after a failure. If a step is added to this function that appends to another list, that
    // list's name belongs here too, or its entry would outlive a failed call.
    static constexpr std::array<const char*, 5> GROWN = {"_cross_section_list", "_reinforced_cross_section_list",
                                                         "_check_member_list", "_check_section_list",
                                                         "_attribute_list"};
    nb::handle self = a["self"];
    // before[i] holds the length of list i at entry, which is also the index of the first entry
    // this call could append to it. The lengths must be read ahead of the first creating call, or
    // the undo would keep part of what was added.
    std::array<std::size_t, GROWN.size()> before{};
    for (std::size_t i = 0; i < GROWN.size(); ++i) before[i] = nb::len(get_own(self, interned(GROWN[i])));
    try {
        nb::handle cs = a["cs"], material = a["material"];
        nb::object cross_section;
        // A GeneralShape carries its own outline and openings, so it is drawn as a component
        // inside a cross section. The other prototypes are described by a type and a set of
        // parameters and take the second branch.
        if (nb::isinstance(cs, a.global("GeneralShape"))) {
            // This branch needs two calls, since the component is created on the object that the
            // first call returns. If the outline is refused by the second call, whatever the first
            // one added to the lists is taken back in the catch block.
            cross_section = self.attr("_create_cross_section_component"_name)();
            nb::object outline = get_own(cs, "_outline"_name), openings = get_own(cs, "_openings"_name);
            cross_section.attr("create_component"_name)(outline, material, "openings"_a = openings);
        } else {
            nb::object type = get_own(cs, "_type"_name);
            // The parameters are copied into a new dict, so the call gets its own mapping and the
            // prototype's stays as it was. The same prototype can then serve for several members.
            nb::object parameters = a.global("dict")(get_own(cs, "_parameters"_name));
            cross_section = call(self.attr("_create_cross_section_parameter"_name),
                                 nb::make_tuple(type, material, nb::none()), parameters);
        }
        // The order from here on is fixed by the data: the reinforced section is built around
        // cross_section, the check section ties the member to that reinforced section, and the
        // design data is attached to the member last. Each step uses an object returned by an
        // earlier one.
        nb::object rcs = self.attr("_create_reinforced_cross_section"_name)(cross_section, a["rcs_name"]);
        nb::object member = self.attr("_create_check_member1d"_name)();
        nb::object section = self.attr("_add_check_section"_name)(member, rcs, a["name"]);
        // TwoWaySlabType.SLAB is passed whatever the member type is, so beams and compression
        // members get it as well. Settings the caller left out arrive here as None and are handed
        // on as None; no default is filled in at this point. A failure in this last step still
        // undoes everything before it.
        self.attr("_add_member_data_ec2"_name)(member, a["member_type"], a.global("TwoWaySlabType").attr("SLAB"_name),
                                               "calculation_setup"_a = a["calculation_control"],
                                               "coeff_kx_for_wmax"_a = a["coeff_kx"],
                                               "exposure_class_data"_a = a["exposure_classes"],
                                               "creep_coefficient"_a = a["creep_coefficient"],
                                               "relative_humidity"_a = a["relative_humidity"]);
        // The member object is not part of the result. The order, reinforced section first and
        // check section second, is what create_member relies on when it unpacks the pair.
        return nb::make_tuple(rcs, section);
    } catch (nb::python_error& e) {
        Handling handling(e);
        // The lists are cut back one by one, independently of how far the try block came. A list
        // that was not reached still has its old length and is left alone by the test below.
        for (std::size_t i = 0; i < GROWN.size(); ++i) {
            nb::object list = get_own(self, interned(GROWN[i]));
            // Everything from the old length to the end is deleted in place. With 3 entries before
            // and 5 now, the slice starts at 3 and removes entries 3 and 4. This is correct only
            // as long as the steps above append; an entry inserted further forward would push an
            // older one into the deleted part.
            if (nb::len(list) > before[i]) nb::del(list[nb::slice(nb::int_(before[i]), nb::none(), nb::none())]);
        }
        // The bare throw passes on the error that was caught, so the caller still sees the
        // original cause after the lists have been restored.
        throw;
    }
}

// The member type a creator passes on and the handle class it returns.
struct Kind {
    // Name of an attribute of the Python enumeration MemberType. It is looked up when a creator is
    // called, so a wrong name shows up then and not while compiling.
    const char* member_type;
    // Name of the Python class that wraps the result, also looked up at call time. It is called
    // with the reinforced section and the check section.
    const char* handle;
};
// The two names in a Kind need not resemble each other: a COLUMN is returned as a
// CompressionMember, and a OneWaySlab is passed on as BEAM_SLAB. The constants live at namespace
// scope because declare_simple_model registers their addresses, which must stay valid for as long
// as the methods can be called.
constexpr Kind BEAM{"BEAM", "Beam"}, COLUMN{"COLUMN", "CompressionMember"}, SLAB{"BEAM_SLAB", "OneWaySlab"};

// One body serves the three public creators. The Kind registered with the method decides the
// member type going in and the class coming out: create_beam finds BEAM here, so it passes
// MemberType.BEAM and returns a Beam.
nb::object create_member(const Args& a) {
    const Kind& kind = a.constant<Kind>();
    // The arguments go by position and must follow the signature of _create_1d_section. Two of
    // them, name and rcs_name, are both strings, so swapping them would raise no type error but
    // would exchange the names. The call goes through the attribute on self, so an override in a
    // Python subclass is used.
    nb::object made = a["self"].attr("_create_1d_section"_name)(
        a.global("MemberType").attr(interned(kind.member_type)), a["cs"], a["material"], a["calculation_control"],
        a["name"], a["rcs_name"], a["exposure_classes"], a["coeff_kx"], a["creep_coefficient"],
        a["relative_humidity"]);
    std::vector<nb::object> pair = unpack(made, 2);
    return a.global(kind.handle)(pair[0], pair[1]);
}

}  // namespace

// The beam, compression member and one-way slab creators share parameters and
// documentation.
#define MEMBER_SIGNATURE(result)                                                                                   \
    "(self, cs: SectionPrototype1D, material: MatConcrete, *, calculation_control: CalculationSetup = None, "      \
    "name: str = None, rcs_name: str = None, exposure_classes: ExposureClassesDataEc2 = None, "                    \
    "coeff_kx: (float) = None, creep_coefficient: (float) = None, relative_humidity: (float) = None) -> " result
// The text opens with a blank line because it is joined to a creator's summary sentence by literal
// concatenation. The defaults it mentions are not set by the signature, which gives None for each
// optional parameter.
#define MEMBER_PARAMETERS                                                                                          \
    "\n\n"                                                                                                        \
    ":param cs: Cross section prototype.\n"                                                                       \
    ":param material: Material of the cross section, created by create_concrete_material.\n"                      \
    ":param calculation_control: Calculation control settings (default: Capacity N-M(-M), Shear, "                \
    "Interaction, Stress Limitation, Crack width, Detailing).\n"                                                  \
    ":param name: Name of the cross section (default: 'S{i}').\n"                                                 \
    ":param rcs_name: Name of the reinforced cross section (default: 'R{i}').\n"                                  \
    ":param exposure_classes: Corrosion exposure classes (default: no corrosion).\n"                              \
    ":param coeff_kx: (Dutch annex only) Coefficient k_x acc. 7.3.1 (default: 1.0).\n"                            \
    ":param creep_coefficient: Final value of creep coefficient (default: calculated by sectura).\n"              \
    ":param relative_humidity: Percentage of relative humidity (default: 65)."

// Builds the Python class Model on _Model, which is looked up in the module body here and
// therefore has to be declared earlier. The material creators forward to inherited helpers, while
// the member creators meet in _create_1d_section.
void declare_simple_model(ModuleBody& body) {
    ClassStatement cls(body, "Model", {body["_Model"]});
    // Both settings are keyword-only for the user but are passed to the base constructor by
    // position, so their order in the call matters. A setting left out is passed as None.
    cls.method("__init__", "(self, *, project_data: ProjectData = None, code_settings: CodeSettings = None) -> None",
               "A simple section-check model: whole members in one call, from a section prototype.\n\n"
               "Example::\n\n"
               "    model = Model()\n"
               "    concrete = model.create_concrete_material(ConcreteMaterial.C12_15)\n"
               "    steel = model.create_reinforcement_material(ReinforcementMaterial.B_400A)\n"
               "    beam = model.create_beam(RectSection(0.5, 1.0), concrete)\n"
               "    for y, z in [(-0.101, -0.175), (0.101, -0.175), (0.101, 0.175), (-0.101, 0.175)]:\n"
               "        beam.create_bar((y, z), 0.016, steel)\n"
               "    beam.create_extreme(frequent=LoadingSLS(...), fundamental=LoadingULS(...))\n"
               "    input_file = model.generate_xml_input()\n\n"
               "The input file is meant for SecturaAnalysis; OpenModel is the alternative front end, one call per\n"
               "program object. The model gives no guarantee that an input file describes a valid model: validity\n"
               "depends on many things, such as combinations of parameters. Validate a model by hand before using it\n"
               "in an automated way.\n\n"
               ":param project_data: project data (default: the program's default project data)\n"
               ":param code_settings: code settings (default: the program's default settings)",
               [](const Args& a) { return a.super().attr("__init__"_name)(a["project_data"], a["code_settings"]); });
    cls.method("create_concrete_material",
               "(self, base_material: ConcreteMaterial, name: str = None, *, unit_mass: float = 2500.0, "
               "fck: (float) = None, stone_diameter: float = 0.016, "
               "cement_class: ConcCementClass = ConcCementClass.R, "
               "aggregate_type: ConcAggregateType = ConcAggregateType.QUARTZITE, "
               "diagram_type: ConcDiagramType = ConcDiagramType.PARABOLIC, silica_fume: bool = False, "
               "plain_concrete_diagram: bool = False, dep_params: ConcDependentParams = None) -> MatConcreteEc2",
               "Create a concrete material, to be used in :meth:`~.create_beam` and similar methods.\n\n"
               ":param base_material: sectura base material to start with.\n"
               ":param name: Name of the material (default: base_material name).\n"
               ":param unit_mass: Unit mass [kg/m3] (default: 2500 kg/m3).\n"
               ":param fck: Characteristic compressive cylinder strength of concrete at 28 days [MPa] "
               "(default: base_material fck).\n"
               ":param stone_diameter: Aggregate size (default: 16 mm).\n"
               ":param cement_class: Cement class (default: R).\n"
               ":param aggregate_type: Aggregate type (default: Quartzite).\n"
               ":param diagram_type: Type of stress-strain diagram for ULS calculation (default: Parabolic).\n"
               ":param silica_fume: Contains silica fume (default: False) (EN 1992-2:2008-07 only).\n"
               ":param plain_concrete_diagram: Stress strain diagram with tension part (default: False).\n"
               ":param dep_params: Collection of a series of dependent parameters (see ConcDependentParams for more "
               "info).\n"
               "If None, values will be calculated based on 'fck' (default: None).",
               [](const Args& a) {
                   // All values are forwarded as given, without consulting the base material here.
                   // The public parameter fck changes its name on the way and arrives as fck_28;
                   // the other keywords keep theirs.
                   return a["self"].attr("_create_matconcrete_ec2"_name)(
                       a["base_material"], a["name"], "unit_mass"_a = a["unit_mass"], "fck_28"_a = a["fck"],
                       "stone_diameter"_a = a["stone_diameter"], "cement_class"_a = a["cement_class"],
                       "aggregate_type"_a = a["aggregate_type"], "diagram_type"_a = a["diagram_type"],
                       "silica_fume"_a = a["silica_fume"], "plain_concrete_diagram"_a = a["plain_concrete_diagram"],
                       "dep_params"_a = a["dep_params"]);
               });
    cls.method("create_reinforcement_material",
               "(self, base_material: ReinforcementMaterial, name: str = None, *, unit_mass: float = 7850.0, "
               "e_modulus: float = 200000.0, fyk: (float) = None, ftk_by_fyk: (float) = None, "
               "epsuk: (float) = None, type_: ReinfType = ReinfType.BARS, "
               "bar_surface: BarSurface = BarSurface.RIBBED, class_: ReinfClass = ReinfClass.B, "
               "fabrication: ReinfFabrication = ReinfFabrication.HOT_ROLLED, "
               "diagram_type: ReinfDiagramType = ReinfDiagramType.BILINEAR_INCLINED) -> MatReinforcementEc2",
               "Create a reinforcement material, to be used in the bars, bar layers and stirrups of a member.\n\n"
               "Its characteristic tensile strength is the yield strength times the ratio k in use.\n\n"
               ":param base_material: sectura base material to start with.\n"
               ":param name: Name of the material (default: base_material name).\n"
               ":param unit_mass: Unit mass [kg/m3] (default: 7850 kg/m3).\n"
               ":param e_modulus: Young's modulus [MPa] (default: 200000 MPa).\n"
               ":param fyk: Characteristic yield strength [MPa] (default: base_material fyk).\n"
               ":param ftk_by_fyk: Ratio k = ftk / fyk (default: base_material ftk_by_fyk).\n"
               ":param epsuk: Characteristic strain at maximum load [1e-4] (default: base_material epsuk).\n"
               ":param type_: Type of reinforcement (default: Bars).\n"
               ":param bar_surface: Bar surface (default: Ribbed).\n"
               ":param class_: Class of reinforcement (default: B).\n"
               ":param fabrication: Fabrication of reinforcement (default: Hot rolled).\n"
               ":param diagram_type: Type of material diagram (default: Bilinear with an inclined top branch).",
               [](const Args& a) {
                   nb::handle base = a["base_material"];
                   nb::object properties = a.global("_MATERIAL_PROPERTIES");
                   // The test is for truth and not for None, so an fyk of 0 also falls back to the
                   // value of the base material. The properties are indexed only when a fallback
                   // is needed.
                   nb::object fyk = truthy(a["fyk"]) ? nb::borrow(a["fyk"]) : nb::object(properties[base]["fyk"_name]);
                   // The ratio is resolved in the same way and separately from fyk, so a caller
                   // can override one and keep the base material's value for the other.
                   nb::object ratio = truthy(a["ftk_by_fyk"]) ? nb::borrow(a["ftk_by_fyk"])
                                                              : nb::object(properties[base]["ftk_by_fyk"_name]);
                   // The tensile strength is derived from the two resolved values, which keeps the
                   // three consistent: fyk 500 with a ratio of 1.08 gives ftk 540. In contrast,
                   // epsuk is passed on unresolved and stays None when the caller omits it.
                   return a["self"].attr("_create_matreinforcement_ec2"_name)(
                       base, a["name"], "unit_mass"_a = a["unit_mass"], "e_modulus"_a = a["e_modulus"], "fyk"_a = fyk,
                       "ftk_by_fyk"_a = ratio, "ftk"_a = fyk * ratio, "epsuk"_a = a["epsuk"], "type_"_a = a["type_"],
                       "bar_surface"_a = a["bar_surface"], "class_"_a = a["class_"],
                       "fabrication"_a = a["fabrication"], "diagram_type"_a = a["diagram_type"]);
               });
    // Registered as a method so that create_member can reach it through self. Its parameter order
    // is a contract with that function, which fills it by position.
    cls.method("_create_1d_section",
               "(self, member_type: MemberType, cs: SectionPrototype1D, material: MatConcrete, "
               "calculation_control: CalculationSetup = None, name: str = None, rcs_name: str = None, "
               "exposure_classes: ExposureClassesDataEc2 = None, coeff_kx: (float) = None, "
               "creep_coefficient: (float) = None, relative_humidity: (float) = None) "
               "-> Tuple[ReinforcedCrossSection, CheckSection]",
               create_1d_section);
    // Body joins the shared function to the constant it will read back. Another kind of member
    // needs a new Kind and one more registration like this, with no new creation code.
    cls.method("create_beam",
               MEMBER_SIGNATURE("Beam"),
               "Create a beam section." MEMBER_PARAMETERS,
               Body(create_member, &BEAM));
    cls.method("create_compression_member",
               MEMBER_SIGNATURE("CompressionMember"),
               "Create a compression member section." MEMBER_PARAMETERS,
               Body(create_member, &COLUMN));
    cls.method("create_one_way_slab",
               MEMBER_SIGNATURE("OneWaySlab"),
               "Create a one-way slab member section." MEMBER_PARAMETERS,
               Body(create_member, &SLAB));
    cls.finish();
}

}  // namespace tessam::sectura
