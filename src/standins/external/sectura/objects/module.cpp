// The section-model object module: the object classes, enumerations and
// material tables of a concrete-section check model.
#include "support/support.hpp"

#include <string>
#include <string_view>
#include <utility>

namespace {

using namespace tessam;

// `class name(Enum): MEMBER = 1 ...`, numbered from 1 in the order given.
void enumeration(ModuleBody& body, const char* name, std::string_view members) {
    // The base is looked up by name as the class is declared, so Enum has to be imported into the
    // module body before the first call.
    ClassStatement cls(body, name, {body["Enum"]});
    long next = 1;
    // Takes one name per turn. "SMOOTH RIBBED" gives SMOOTH = 1, then RIBBED = 2; after the last
    // name no space is found, the rest becomes empty and the loop ends. An empty piece, as from a
    // doubled space, is skipped without using up a number.
    while (!members.empty()) {
        const std::size_t end = members.find(' ');
        // Copied into a string because a piece of a string_view has no terminating null, which
        // c_str() below must supply.
        const std::string member(members.substr(0, end));
        if (!member.empty()) cls.attribute(member.c_str(), nb::int_(next++));
        members = end == std::string_view::npos ? std::string_view() : members.substr(end + 1);
    }
    cls.finish();
}

// A tuple of names, as `_fields` and `_lists` hold them.
nb::tuple names(std::initializer_list<const char*> texts) {
    // Gathered in a list first, since a tuple cannot grow. No texts give an empty tuple.
    nb::list made;
    for (const char* text : texts) made.append(nb::str(text));
    return nb::tuple(made);
}

// `class name(base): """doc"""; _fields = (...)`: an object that holds what it is given.
void object_class(ModuleBody& body, const char* name, const char* base, std::initializer_list<const char*> fields,
                  const char* doc) {
    // The base must already be declared under this name, so the order of the calls in the module
    // body matters.
    ClassStatement cls(body, name, {body[base]});
    cls.doc(doc);
    // This hides the base's `_fields` and does not add to them, so a derived class has to repeat
    // the inherited names: CheckMember1D lists "id" again. `_lists` is not set here and is
    // inherited.
    cls.attribute("_fields", names(fields));
    cls.finish();
}

// A model object points to its material by id instead of holding it. The type name comes from the
// caller and not from the material's class, so a MatReinforcementEc2 is still referred to as
// "MatReinforcement".
nb::object material_reference(const Args& a, const char* type_name) {
    return a.global("_ReferenceElement")(get_own(a["material"], "id"_name), type_name);
}

// `list` is the name of an attribute that open_init made from the class's `_lists`. Items stay in
// the order of the calls that added them.
void add_to(nb::handle self, nb::handle list, nb::handle made) { get_own(self, list).attr("append"_name)(made); }

// --- _OpenObject

// Every object takes its class's fields, by position in that order or by name.
// A field not given is None; any other keyword is kept as given.
nb::object open_init(const Args& a) {
    nb::handle self = a["self"];
    // An app subclass may give any sequence as its fields: taken as list(fields).
    nb::list fields = new_list(self.type().attr("_fields"_name));
    nb::tuple given = nb::borrow<nb::tuple>(a["args"]);
    const std::size_t count = nb::len(fields), positional = nb::len(given);
    // Checked before anything is set, so a refused call leaves no attributes behind. CheckMember
    // has one field, so two positional values are refused.
    if (positional > count) raise_too_many_positional(self.type().attr("__name__"_name), count, positional);
    // Setting every field, even to None, puts the fields first and in declared order in
    // `__dict__`, and `_serialize` writes them in that order.
    for (std::size_t i = 0; i < count; ++i) nb::setattr(self, fields[i], i < positional ? given[i] : nb::none());
    // Runs after the fields so that a keyword replaces the None just set; replacing a value keeps
    // the field's place in the order. Other keywords follow the fields and are serialized too.
    for (auto [key, value] : nb::borrow<nb::dict>(a["kwargs"])) nb::setattr(self, key, value);
    // Each instance gets new lists, since a list held on the class would be shared by all its
    // objects. Coming last, this also replaces a keyword of the same name with an empty list.
    for (nb::handle list : self.type().attr("_lists"_name)) nb::setattr(self, list, nb::list());
    return nb::none();
}

// An attribute as the model document holds it: objects as their own record,
// enumeration members by value, sequences as lists.
nb::object serialized(nb::handle value, nb::handle enum_type) {
    // Tested first, so a member of an enumeration that also derives from tuple or dict still gives
    // its value and is not taken apart. The value itself is not converted further.
    if (nb::isinstance(value, enum_type)) return value.attr("value"_name);
    // Builds a new list, converting each item in turn: a bar's coordinates (0.1, 0.2) become [0.1,
    // 0.2], and a list of bars becomes a list of their records.
    if (nb::isinstance<nb::list>(value) || nb::isinstance<nb::tuple>(value)) {
        nb::list out;
        for (nb::handle item : value) out.append(serialized(item, enum_type));
        return out;
    }
    if (nb::isinstance<nb::dict>(value)) {
        // Read by items(): a dict of an app's own kind says what it holds.
        nb::dict out;
        for (nb::handle pair : value.attr("items"_name)()) {
            auto [key, item] = unpack_pair(pair);
            // Only the values are converted; keys stay as they are. The components of a
            // CrossSectionComponent are plain dicts and pass through here, which turns their
            // material references into records.
            out[key] = serialized(item, enum_type);
        }
        return out;
    }
    // Goes by the method and not by the class, so an object outside the `_OpenObject` family can
    // take part by having `_serialize`, and a subclass's own version is the one called.
    if (nb::hasattr(value, "_serialize"_name)) return value.attr("_serialize"_name)();
    // Numbers, strings and None pass unchanged, so a field that was not given appears in the
    // record as None.
    return nb::borrow(value);
}

void declare_open_object(ModuleBody& body) {
    ClassStatement cls(body, "_OpenObject");
    cls.doc("An object of a section-check model.");
    // Empty defaults let open_init read both names on any derived class, including one that
    // declares no lists.
    cls.attribute("_fields", nb::tuple());
    cls.attribute("_lists", nb::tuple());
    cls.method("__init__", "(self, *args, **kwargs) -> None", open_init);
    cls.method("_serialize", "(self) -> dict", [](const Args& a) {
        // Fetched once here and handed down the recursion, so serialized need not look it up for
        // each value.
        nb::object enum_type = a.global("Enum");
        nb::dict out;
        // Whatever an object's __dict__ is, it is read by its items().
        for (nb::handle pair : a["self"].attr("__dict__"_name).attr("items"_name)()) {
            auto [key, value] = unpack_pair(pair);
            // Covers whatever the object holds at the time of the call: fields, extra keywords,
            // lists and attributes set after construction.
            out[key] = serialized(value, enum_type);
        }
        return out;
    });
    cls.finish();
}

// Classes with methods declare, like the data classes, their lists and methods
// first, then docstring and fields.

// --- ReinforcedCrossSection

// A layer's bars stand evenly from the origin bar to the last. The origin is
// moved by the two distances (none when not given).
nb::object rcs_create_bar_layer(const Args& a) {
    const long long count = to_long_long(a["number_of_bars"]);
    // The spacing below divides by count - 1, which would be zero for a single bar. The check
    // comes before any bar is added, so a refused layer leaves the section unchanged.
    if (count < 2) raise_error(PyExc_ValueError, "A bar layer needs at least 2 bars");
    auto [y, z] = unpack_pair(a["origin"]);
    const double y0 = to_float(y), z0 = to_float(z);
    const double dy = a["delta_y"].is_none() ? 0.0 : to_float(a["delta_y"]);
    const double dz = a["delta_z"].is_none() ? 0.0 : to_float(a["delta_z"]);
    for (long long i = 0; i < count; ++i) {
        // Runs from 0 to exactly 1, so both ends get a bar. With origin (0.1, 0.05), delta_y 0.3
        // and 4 bars, t is 0, 1/3, 2/3, 1 and y is about 0.1, 0.2, 0.3, 0.4 while z stays 0.05.
        // Working from i each time keeps rounding errors from adding up along the layer.
        const double t = static_cast<double>(i) / static_cast<double>(count - 1);
        nb::object reinforced_bar = a.global("ReinforcedBar");
        // The layer is not kept as a unit: its bars go singly into the same list that create_bar
        // fills, each with its own material reference.
        nb::object bar = reinforced_bar(nb::make_tuple(y0 + t * dy, z0 + t * dz), a["diameter"],
                                        material_reference(a, "MatReinforcement"));
        add_to(a["self"], "bars"_name, bar);
    }
    return nb::none();
}

void declare_reinforced_cross_section(ModuleBody& body) {
    ClassStatement cls(body, "ReinforcedCrossSection", {body["_OpenObject"]});
    cls.attribute("_lists", names({"bars", "stirrups"}));
    cls.method("create_bar", "(self, coordinates, diameter, material) -> None", [](const Args& a) {
        // The coordinates are stored as given, without the conversion to floats that a layer's
        // origin goes through.
        nb::object bar =
            a.global("ReinforcedBar")(a["coordinates"], a["diameter"], material_reference(a, "MatReinforcement"));
        add_to(a["self"], "bars"_name, bar);
    });
    cls.method("create_bar_layer",
               "(self, *, origin, diameter, material, number_of_bars, delta_y=None, delta_z=None) -> None",
               rcs_create_bar_layer);
    cls.method("create_stirrup",
               "(self, points, diameter, material, distance, shear_check=None, torsion_check=None, "
               "mandrel_diameter_factor=None, anchorage_length=None) -> None",
               [](const Args& a) {
                   // Passed by position, so this order must match the `_fields` of Stirrup. An
                   // option left out arrives as None, the same value open_init gives a missing
                   // field.
                   nb::object stirrup = a.global("Stirrup")(
                       a["points"], a["diameter"], material_reference(a, "MatReinforcement"), a["distance"],
                       a["shear_check"], a["torsion_check"], a["mandrel_diameter_factor"], a["anchorage_length"]);
                   add_to(a["self"], "stirrups"_name, stirrup);
               });
    cls.doc("A cross-section with its bars, bar layers and stirrups.");
    // The two lists are left out of the fields, so they cannot be given by position and are filled
    // through the create methods.
    cls.attribute("_fields", names({"id", "name", "cross_section"}));
    cls.finish();
}

void declare_standard_check_section(ModuleBody& body) {
    ClassStatement cls(body, "StandardCheckSection", {body["CheckSection"]});
    cls.attribute("_lists", names({"extremes"}));
    cls.method("create_extreme",
               "(self, *, accidental=None, fatigue=None, frequent=None, fundamental=None, characteristic=None, "
               "quasi_permanent=None) -> None",
               [](const Args& a) {
                   // Made empty and then set by name, because the order of this method's arguments
                   // differs from the `_fields` of CheckSectionExtreme. The constructor has
                   // already set all six to None, so the record keeps the order of the fields, and
                   // loads not given stay None.
                   nb::object extreme = a.global("CheckSectionExtreme")();
                   nb::setattr(extreme, "accidental"_name, a["accidental"]);
                   nb::setattr(extreme, "fatigue"_name, a["fatigue"]);
                   nb::setattr(extreme, "frequent"_name, a["frequent"]);
                   nb::setattr(extreme, "fundamental"_name, a["fundamental"]);
                   nb::setattr(extreme, "characteristic"_name, a["characteristic"]);
                   nb::setattr(extreme, "quasi_permanent"_name, a["quasi_permanent"]);
                   add_to(a["self"], "extremes"_name, extreme);
               });
    cls.doc("A check section of a member, with its load extremes.");
    cls.attribute("_fields", names({"id", "description", "check_member", "reinf_section"}));
    cls.finish();
}

// The base materials' names and strengths (MPa; strains in units of 1e-4).
void bind_material_tables(ModuleBody& body) {
    // Both tables are keyed by enumeration members. Concrete and steel can share a dict although
    // both number from 1, because members of different plain Enum classes are never equal: C12_15
    // and B_400A remain two keys.
    nb::dict material_names, properties;
    nb::handle concrete = body["ConcreteMaterial"];
    const std::pair<const char*, int> grades[] = {{"C12_15", 12}, {"C16_20", 16}, {"C20_25", 20}, {"C25_30", 25},
                                                  {"C30_37", 30}, {"C35_45", 35}, {"C40_50", 40}, {"C45_55", 45},
                                                  {"C50_60", 50}, {"C55_67", 55}, {"C60_75", 60}, {"C70_85", 70},
                                                  {"C80_95", 80}, {"C90_105", 90}};
    // A grade listed here must also be a member of ConcreteMaterial, or the attribute lookup below
    // fails while the module loads.
    for (const auto& [member, fck] : grades) {
        std::string text(member);
        // Turns C12_15 into C12/15. Each name in the table needs its underscore, since the result
        // of find is used as an index unchecked.
        text[text.find('_')] = '/';
        nb::dict name, values;
        name["name"_name] = nb::str(text.c_str());
        values["fck"_name] = nb::int_(fck);
        material_names[concrete.attr(interned(member))] = name;
        properties[concrete.attr(interned(member))] = values;
    }
    nb::handle steel = body["ReinforcementMaterial"];
    const struct { const char* member; const char* name; double ratio; int epsuk; } kinds[] = {
        {"B_400A", "B 400A", 1.05, 25}, {"B_400B", "B 400B", 1.08, 50}, {"B_400C", "B 400C", 1.15, 75},
        {"B_500A", "B 500A", 1.05, 25}, {"B_500B", "B 500B", 1.08, 50}, {"B_500C", "B 500C", 1.15, 75}};
    for (const auto& kind : kinds) {
        nb::dict name, values;
        name["name"_name] = nb::str(kind.name);
        // Index 2 is the first digit of the grade: '4' in B_400A gives 400, and anything else
        // gives 500. A grade of another strength would need more than a new row in the table.
        values["fyk"_name] = nb::int_(kind.member[2] == '4' ? 400 : 500);
        values["ftk_by_fyk"_name] = nb::float_(kind.ratio);
        values["epsuk"_name] = nb::int_(kind.epsuk);
        material_names[steel.attr(interned(kind.member))] = name;
        properties[steel.attr(interned(kind.member))] = values;
    }
    body.bind("_MATERIAL_NAMES", material_names);
    body.bind("_MATERIAL_PROPERTIES", properties);
}

void declare_cross_section_component(ModuleBody& body) {
    ClassStatement cls(body, "CrossSectionComponent", {body["CrossSection"]});
    cls.attribute("_lists", names({"components"}));
    cls.method("create_component", "(self, outline, material, *, openings=None) -> None", [](const Args& a) {
        // A component is a plain dict and not a model object, so these keys are the ones that
        // appear in the serialized record. "openings" is present even when it is None.
        nb::dict component;
        component["outline"_name] = a["outline"];
        component["material"_name] = material_reference(a, "MatConcrete");
        component["openings"_name] = a["openings"];
        add_to(a["self"], "components"_name, component);
    });
    cls.doc("A general cross-section made of components.");
    cls.attribute("_fields", names({"id", "name"}));
    cls.finish();
}

}  // namespace

TESSAM_MODULE(nullptr, body) {
    // Needed beyond the enumerations below: `_serialize` looks up Enum among the module's globals
    // on each call.
    body.from_import("enum", {"Enum"});

    declare_open_object(body);
    // material_reference passes its values by position and relies on this order of the two fields.
    object_class(body, "_ReferenceElement", "_OpenObject", {"id", "type_name"},
                 "A reference to another object of the model, by id and type name.");
    object_class(body, "CheckMember", "_OpenObject", {"id"}, "A check member.");
    object_class(body, "CheckMember1D", "CheckMember", {"id"}, "A one-dimensional check member.");
    object_class(body, "MatReinforcement", "_OpenObject", {"id", "name"}, "A reinforcement material.");
    object_class(body, "MatConcrete", "_OpenObject", {"id", "name"}, "A concrete material.");
    object_class(body, "MatConcreteEc2", "MatConcrete",
                 {"id", "name", "e_modulus", "g_modulus", "poisson", "unit_mass", "specific_heat",
                  "thermal_expansion", "thermal_conductivity", "is_default", "order_in_code", "thermal_state",
                  "fck", "stone_diameter", "cement_class", "aggregate_type", "diagram_type", "silica_fume",
                  "plain_concrete_diagram", "dep_params"},
                 "A concrete material to the Eurocode, strengths and moduli in Pa.");
    object_class(body, "MatReinforcementEc2", "MatReinforcement",
                 {"id", "name", "e_modulus", "g_modulus", "poisson", "unit_mass", "specific_heat",
                  "thermal_expansion", "thermal_conductivity", "is_default", "order_in_code", "thermal_state",
                  "bar_surface", "fyk", "ftk_by_fyk", "epsuk", "ftk", "class_", "type_", "fabrication",
                  "diagram_type"},
                 "A reinforcement material to the Eurocode, strengths and moduli in Pa.");
    object_class(body, "CrossSection", "_OpenObject", {"id", "name"}, "A cross-section.");
    // The dimensions are not fields. They arrive as extra keywords, become attributes and are
    // serialized after the four named here.
    object_class(body, "CrossSectionParameter", "CrossSection", {"id", "name", "cross_section_type", "material"},
                 "A cross-section of a predefined kind, given by its dimensions as keywords.");
    // Can stand before ReinforcedBar and Stirrup because its methods look those classes up when
    // called. Only the base class has to exist at this point.
    declare_reinforced_cross_section(body);
    object_class(body, "ReinforcedBar", "_OpenObject", {"coordinates", "diameter", "material"},
                 "A reinforcing bar of a reinforced cross-section.");
    object_class(body, "Stirrup", "_OpenObject",
                 {"points", "diameter", "material", "distance", "shear_check", "torsion_check",
                  "mandrel_diameter_factor", "anchorage_length"},
                 "A stirrup of a reinforced cross-section.");
    object_class(body, "CheckSection", "_OpenObject", {"id", "description"}, "A check section.");
    declare_standard_check_section(body);
    object_class(body, "ConcreteMemberDataEc2", "_OpenObject",
                 {"member", "member_type", "two_way_slab_type", "calculation_setup", "coeff_kx_for_wmax",
                  "exposure_class_data", "creep_coefficient", "relative_humidity"},
                 "The member data of a check member.");
    // With no fields, this class refuses positional values and takes its content by keyword alone.
    object_class(body, "ExposureClassesDataEc2", "_OpenObject", {}, "The exposure classes of a member.");
    object_class(body, "ThermalState", "_OpenObject", {}, "The thermal states of a material.");
    // The position of a name is its value, and that value is what a serialized model holds.
    // Inserting or reordering names here or in the enumerations below changes the numbers of those
    // that follow.
    enumeration(body, "BarSurface", "SMOOTH RIBBED");
    enumeration(body, "ReinfClass", "A B C");
    enumeration(body, "ReinfType", "BARS WIRES");
    enumeration(body, "ReinfDiagramType", "BILINEAR_INCLINED BILINEAR_NOT_INCLINED");
    enumeration(body, "ReinfFabrication", "HOT_ROLLED COLD_WORKED");
    enumeration(body, "ConcDiagramType", "BILINEAR PARABOLIC");
    enumeration(body, "ConcAggregateType", "QUARTZITE LIMESTONE SANDSTONE BASALT");
    enumeration(body, "ConcCementClass", "S N R");
    object_class(body, "ConcDependentParams", "_OpenObject", {}, "Values of a concrete that depend on others.");
    enumeration(body, "CrossSectionType",
                "O RECT TRAPEZOID IGN IGH BEAM_SHAPE_I_HAUNCH_CHAMFER TG TTFH TGREV TCHAMFER_1 TCHAMFER_2 TWH TTFHREV "
                "TWHREV GENERAL");
    object_class(body, "CheckSectionExtreme", "_OpenObject",
                 {"fatigue", "fundamental", "accidental", "characteristic", "frequent", "quasi_permanent"},
                 "One load extreme of a check section.");
    object_class(body, "LoadingSLS", "_OpenObject", {"internal_forces"},
                 "A loading of the serviceability limit state.");
    object_class(body, "LoadingULS", "_OpenObject", {"internal_forces"}, "A loading of the ultimate limit state.");
    enumeration(body, "MemberType", "BEAM BEAM_SLAB COLUMN");
    enumeration(body, "TwoWaySlabType", "SLAB WALL");
    object_class(body, "CalculationSetup", "_OpenObject", {}, "Which checks a member takes.");
    enumeration(body, "ConcreteMaterial",
                "C12_15 C16_20 C20_25 C25_30 C30_37 C35_45 C40_50 C45_55 C50_60 C55_67 C60_75 C70_85 C80_95 C90_105");
    enumeration(body, "ReinforcementMaterial", "B_400A B_400B B_400C B_500A B_500B B_500C");
    // Has to follow both material enumerations, whose members it looks up as keys.
    bind_material_tables(body);
    object_class(body, "CodeSettings", "_OpenObject", {}, "The design-code settings of a model.");
    object_class(body, "ProjectData", "_OpenObject", {}, "The project data of a model.");
    object_class(body, "FatigueLoading", "_OpenObject", {"max_loading", "min_loading"}, "A fatigue loading.");
    declare_cross_section_component(body);
}
