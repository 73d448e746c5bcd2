// The member handles the simple model returns: one member's reinforcement and extremes.
#include "tessam/external/sectura/sectura/sectura.hpp"

namespace tessam::sectura {

// Declares the Python class Member and three subclasses of it that add nothing but a docstring. A
// Member owns no lists: it holds a reinforced section and a check section, reads its bars and
// stirrups from the first and its extremes from the second, and hands each create call on to one
// of them. The creators turn lengths such as diameters into floats, pass the rest on as given and
// return nothing, so a caller finds what was made through the properties. Member has to be
// finished before the subclasses, which take it from the module body as their base.
void declare_members(ModuleBody& body) {
    {
        ClassStatement cls(body, "Member");
        cls.doc("Base class of all member types.");
        // The properties and creators below read these two attributes, so a subclass with its own
        // __init__ must still set both, or call this one.
        cls.method("__init__", "(self, rcs: ReinforcedCrossSection, check_section: CheckSection)", [](const Args& a) {
            set_own(a["self"], "_rcs"_name, a["rcs"]);
            set_own(a["self"], "_check_section"_name, a["check_section"]);
        });
        // Each a new list, so the caller's changes leave the member as it is.
        cls.property("bars",
                     {.get = [](const Args& a) {
                          // The section's list is read anew at each access, so the result shows
                          // the bars as they are now and an earlier result does not grow with
                          // later ones.
                          return new_list(get_own(get_own(a["self"], "_rcs"_name), "bars"_name));
                      },
                      .get_signature = "(self) -> List[ReinforcedBar]"});
        cls.property("stirrups",
                     {.get = [](const Args& a) {
                          return new_list(get_own(get_own(a["self"], "_rcs"_name), "stirrups"_name));
                      },
                      .get_signature = "(self) -> List[Stirrup]"});
        cls.property("extremes", {.get = [](const Args& a) {
                                      // Extremes belong to the check section, while bars and
                                      // stirrups belong to the reinforced section; two members
                                      // sharing one of these objects would share its lists too.
                                      nb::object check_section = get_own(a["self"], "_check_section"_name);
                                      return new_list(get_own(check_section, "extremes"_name));
                                  },
                                  .get_signature = "(self) -> List[CheckSectionExtreme]"});
        cls.method("create_bar",
                   "(self, coordinates: Tuple[float, float], diameter: float, material: MatReinforcement) -> None",
                   "Create a single reinforcement bar.\n\n"
                   ":param coordinates: (Y, Z) coordinates of the bar [m]\n"
                   ":param diameter: diameter of the bar [m]\n"
                   ":param material: reinforcement material, created by create_reinforcement_material",
                   [](const Args& a) {
                       // The section gets a Python float even for an integer argument, so 1
                       // arrives as 1.0. The conversion comes before the section is called, so a
                       // diameter that cannot be converted raises with nothing created.
                       nb::object diameter = nb::float_(to_float(a["diameter"]));
                       get_own(a["self"], "_rcs"_name)
                           .attr("create_bar"_name)(a["coordinates"], diameter, a["material"]);
                   });
        cls.method("create_bar_layer",
                   "(self, *, origin: Tuple[float, float], diameter: float, material: MatReinforcement, "
                   "number_of_bars: int, delta_y: (float) = None, delta_z: (float) = None) -> None",
                   "Create a layer of bars, from the origin bar to the last one.\n\n"
                   ":param origin: (Y, Z) coordinates of the first bar [m]\n"
                   ":param diameter: diameter of the bars [m]\n"
                   ":param material: reinforcement material, created by create_reinforcement_material\n"
                   ":param number_of_bars: number of bars (minimum of 2)\n"
                   ":param delta_y: distance from the first bar to the last bar in Y [m]\n"
                   ":param delta_z: distance from the first bar to the last bar in Z [m]",
                   [](const Args& a) {
                       nb::object diameter = nb::float_(to_float(a["diameter"]));
                       // The layer's values travel by name, so the keys must match the parameter
                       // names of the section's create_bar_layer. The two distances are passed
                       // even when they are None, and the number of bars goes on unchecked, which
                       // leaves both rules to the section.
                       nb::dict options;
                       options["origin"_name] = a["origin"];
                       options["diameter"_name] = diameter;
                       options["material"_name] = a["material"];
                       options["number_of_bars"_name] = a["number_of_bars"];
                       options["delta_y"_name] = a["delta_y"];
                       options["delta_z"_name] = a["delta_z"];
                       call(get_own(a["self"], "_rcs"_name).attr("create_bar_layer"_name), nb::tuple(), options);
                   });
        cls.method("create_stirrup",
                   "(self, points: Sequence[Union[Tuple[float, float], Tuple[Tuple[float, float], "
                   "Tuple[float, float]]]], diameter: float, material: MatReinforcement, distance: float, "
                   "shear_check: bool = None, torsion_check: bool = None, mandrel_diameter_factor: (float) = None, "
                   "anchorage_length: (float) = None) -> None",
                   "Create a stirrup.\n\n"
                   ":param points: (X, Y) vertices of the stirrup [m], or ((X, Y), (X, Y)) arcs: end point and a\n"
                   "    point on the arc\n"
                   ":param diameter: diameter of the stirrup [m]\n"
                   ":param material: reinforcement material, created by create_reinforcement_material\n"
                   ":param distance: longitudinal distance between stirrups [m]\n"
                   ":param shear_check: taken into account in the shear check (default: False)\n"
                   ":param torsion_check: taken into account in the torsion check (default: False)\n"
                   ":param mandrel_diameter_factor: inner mandrel diameter per stirrup diameter (default: 1.0)\n"
                   ":param anchorage_length: anchorage length [m] (default: 0.0)",
                   [](const Args& a) {
                       // Both lengths are converted before the section is called, so a failure in
                       // either one leaves the section without a new stirrup.
                       nb::object diameter = nb::float_(to_float(a["diameter"]));
                       nb::object distance = nb::float_(to_float(a["distance"]));
                       // These eight values go by position and must keep the order of the
                       // section's create_stirrup. Optional ones that were not given arrive there
                       // as None; the defaults named in the docstring are not filled in here.
                       get_own(a["self"], "_rcs"_name).attr("create_stirrup"_name)(
                           a["points"], diameter, a["material"], distance, a["shear_check"], a["torsion_check"],
                           a["mandrel_diameter_factor"], a["anchorage_length"]);
                   });
        cls.method("create_extreme",
                   "(self, *, accidental: LoadingULS = None, fatigue: FatigueLoading = None, "
                   "frequent: LoadingSLS = None, fundamental: LoadingULS = None, characteristic: LoadingSLS = None, "
                   "quasi_permanent: LoadingSLS = None) -> None",
                   "Create an extreme: one load case with its internal forces on the member.\n\n"
                   ":param accidental: accidental loading\n"
                   ":param fatigue: fatigue loading\n"
                   ":param frequent: frequent loading\n"
                   ":param fundamental: fundamental loading\n"
                   ":param characteristic: characteristic loading\n"
                   ":param quasi_permanent: quasi-permanent loading",
                   [](const Args& a) {
                       // The dict holds all six kinds of loading, with None for those not given,
                       // so the check section sees the same six keywords on each call and decides
                       // itself what a missing loading means.
                       nb::dict loadings;
                       loadings["accidental"_name] = a["accidental"];
                       loadings["fatigue"_name] = a["fatigue"];
                       loadings["frequent"_name] = a["frequent"];
                       loadings["fundamental"_name] = a["fundamental"];
                       loadings["characteristic"_name] = a["characteristic"];
                       loadings["quasi_permanent"_name] = a["quasi_permanent"];
                       // The empty tuple means that nothing goes by position; a loading renamed
                       // here must be renamed in the check section's create_extreme as well.
                       call(get_own(a["self"], "_check_section"_name).attr("create_extreme"_name), nb::tuple(),
                            loadings);
                   });
        cls.finish();
    }
    // Another member type without methods of its own needs just one more row here.
    const struct { const char* name; const char* doc; } kinds[] = {
        {"Beam", "Do not use this __init__ directly, but create the object by Model.create_beam"},
        {"CompressionMember", "Do not use this __init__ directly, but create the object by Model.create_compression_member"},
        {"OneWaySlab", "Do not use this __init__ directly, but create the object by Model.create_one_way_slab"}};
    for (const auto& kind : kinds) {
        // With Member as the single base and no __init__ declared, each kind is built like Member,
        // from a reinforced section and a check section.
        ClassStatement cls(body, kind.name, {body["Member"]});
        cls.doc(kind.doc);
        cls.finish();
    }
}

}  // namespace tessam::sectura
