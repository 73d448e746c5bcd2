// The section-model object module: the object classes, enumerations and
// material tables that a concrete-section check model is made of.
#include "support/support.hpp"

#include <string>
#include <string_view>
#include <utility>

namespace {

using namespace tessam;

// `class name(Enum): MEMBER = 1 ...`, numbered from 1 in the order given.
void enumeration(ModuleBody& body, const char* name, std::string_view members) {
    // The base is looked up by name in the module body, so `Enum` has to be imported there before
    // the first enumeration is declared.
    ClassStatement cls(body, name, {body["Enum"]});
    long next = 1;
    // One name is cut off per pass. "S N R" gives S = 1 and leaves "N R", then N = 2, then R = 3;
    // with no space left, `members` becomes empty and the loop ends.
    while (!members.empty()) {
        const std::size_t end = members.find(' ');
        const std::string member(members.substr(0, end));
        // The number advances only for a non-empty name, so a doubled or trailing space in the
        // list leaves no gap in the values.
        if (!member.empty()) cls.attribute(member.c_str(), nb::int_(next++));
        members = end == std::string_view::npos ? std::string_view() : members.substr(end + 1);
    }
    cls.finish();
}

// Every object takes the fields its class lists, positionally in that order or
// by name; a field not given is None, and a further keyword is kept as given.
nb::object open_init(const Args& a) {
    // Following the signature given to `cls.method`, a[0] is self, a[1] the tuple of positional
    // arguments and a[2] the dict of keywords.
    nb::handle self = a[0];
    // The list is read from the object's own type, so this one function serves the subclasses too.
    // A subclass's `_fields` replaces its base's instead of extending it, which is why the classes
    // below repeat "id" and "name".
    nb::tuple fields = nb::borrow<nb::tuple>(self.type().attr("_fields"_name));
    nb::tuple given = nb::borrow<nb::tuple>(a[1]);
    const std::size_t count = nb::len(fields), positional = nb::len(given);
    // Checked before anything is set. A class with an empty `_fields`, such as ThermalState,
    // refuses a first positional argument here and takes keywords only.
    if (positional > count)
        raise_error(PyExc_TypeError, message("{}() takes {} positional arguments but {} were given",
                                             self.type().attr("__name__"_name), count, positional));
    // Listed fields are set even when not given, so reading one later finds None instead of
    // raising. MatConcrete("5") ends with id "5" and name None.
    for (std::size_t i = 0; i < count; ++i) nb::setattr(self, fields[i], i < positional ? given[i] : nb::none());
    // Keywords come after the loop because they must replace the None it stored. For a field also
    // given by position, the keyword's value is the one that stays.
    for (auto [key, value] : nb::borrow<nb::dict>(a[2])) nb::setattr(self, key, value);
    return nb::none();
}

// An attribute as the model document holds it: objects as their own record,
// enumeration members by value, sequences as lists.
nb::object serialized(nb::handle value, nb::handle enum_type) {
    // Enumeration members are handled first, since they have no `_serialize` and would otherwise
    // reach the last line and stay members in the result.
    if (nb::isinstance(value, enum_type)) return value.attr("value"_name);
    // Tuples come out as lists too, and nesting is followed to any depth. A dict is not entered:
    // it falls through to the last line and is passed on with its contents as they are.
    if (nb::isinstance<nb::list>(value) || nb::isinstance<nb::tuple>(value)) {
        nb::list out;
        for (nb::handle item : value) out.append(serialized(item, enum_type));
        return out;
    }
    // This calls back into `open_serialize` for the nested object, so the two functions recurse
    // through each other. The objects must form a tree: one that reaches itself through its
    // attributes would never finish.
    if (nb::hasattr(value, "_serialize")) return value.attr("_serialize"_name)();
    return nb::borrow(value);
}

nb::object open_serialize(const Args& a) {
    // `Enum` is taken from the module's globals at call time, so the import in the module body
    // must stay even if no enumeration were declared there. It is looked up once and handed down
    // the recursion.
    nb::object enum_type = a.global("Enum");
    nb::dict out;
    // Going through `__dict__` includes extra keywords and attributes assigned later, not only
    // `_fields`. Fields that are None stay in the record as None.
    for (auto [key, value] : nb::borrow<nb::dict>(a[0].attr("__dict__"_name)))
        out[key] = serialized(value, enum_type);
    return out;
}

// `class name(base): _fields = (...)`.
void object_class(ModuleBody& body, const char* name, const char* base, std::initializer_list<const char*> fields,
                  const char* doc) {
    // The base is found by its name in the body, so a class must be declared after its base; the
    // order of calls in the module body depends on this.
    ClassStatement cls(body, name, {body[base]});
    cls.doc(doc);
    nb::list names;
    for (const char* field : fields) names.append(nb::str(field));
    // Stored as a tuple because `open_init` reads it back as one. The order of the names is the
    // order of the positional arguments, so moving a name changes what existing calls mean.
    cls.attribute("_fields", nb::tuple(names));
    cls.finish();
}

}  // namespace

TESSAM_MODULE(nullptr, body) {
    using namespace tessam;
    body.from_import("enum", {"Enum"});

    {
        // This has to be the first class, as the others derive from it directly or through another
        // class. It alone carries methods; the subclasses add just a docstring and their
        // `_fields`.
        ClassStatement cls(body, "_OpenObject");
        cls.doc("An object of a section-check model.");
        cls.attribute("_fields", nb::tuple());
        cls.method("__init__", "(self, *args, **kwargs) -> None", open_init);
        cls.method("_serialize", "(self) -> dict", open_serialize);
        cls.finish();
    }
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
    // `class_` and `type_` end in an underscore because `class` is a reserved word in Python and
    // `type` a built-in. The serialized record uses the attribute names, so the underscore appears
    // there too.
    object_class(body, "MatReinforcementEc2", "MatReinforcement",
                 {"id", "name", "e_modulus", "g_modulus", "poisson", "unit_mass", "specific_heat",
                  "thermal_expansion", "thermal_conductivity", "is_default", "order_in_code", "thermal_state",
                  "bar_surface", "fyk", "ftk_by_fyk", "epsuk", "ftk", "class_", "type_", "fabrication",
                  "diagram_type"},
                 "A reinforcement material to the Eurocode, strengths and moduli in Pa.");
    object_class(body, "CrossSection", "_OpenObject", {"id", "name"}, "A cross-section.");
    // Dimensions are not listed as fields. `open_init` keeps them as further attributes, and they
    // follow the listed fields in the serialized record.
    object_class(body, "CrossSectionParameter", "CrossSection", {"id", "name", "cross_section_type", "material"},
                 "A cross-section of a predefined kind, given by its dimensions as keywords.");
    object_class(body, "ReinforcedCrossSection", "_OpenObject", {"id", "name", "cross_section"},
                 "A cross-section with its bars, bar layers and stirrups.");
    object_class(body, "ReinforcedBar", "_OpenObject", {"coordinates", "diameter", "material"},
                 "A reinforcing bar of a reinforced cross-section.");
    object_class(body, "Stirrup", "_OpenObject", {"points", "diameter", "material", "distance"},
                 "A stirrup of a reinforced cross-section.");
    object_class(body, "CheckSection", "_OpenObject", {"id", "description"}, "A check section.");
    object_class(body, "StandardCheckSection", "CheckSection",
                 {"id", "description", "check_member", "reinf_section"},
                 "A check section of a member, with its load extremes.");
    object_class(body, "ConcreteMemberDataEc2", "_OpenObject",
                 {"member", "member_type", "two_way_slab_type", "calculation_setup", "coeff_kx_for_wmax",
                  "exposure_class_data", "creep_coefficient", "relative_humidity"},
                 "The member data of a check member.");
    object_class(body, "ExposureClassesDataEc2", "_OpenObject", {}, "The exposure classes of a member.");
    object_class(body, "ThermalState", "_OpenObject", {}, "The thermal states of a material.");
    enumeration(body, "BarSurface", "SMOOTH RIBBED");
    enumeration(body, "ReinfClass", "A B C");
    enumeration(body, "ReinfType", "BARS WIRES");
    enumeration(body, "ReinfDiagramType", "BILINEAR_INCLINED BILINEAR_NOT_INCLINED");
    enumeration(body, "ReinfFabrication", "HOT_ROLLED COLD_WORKED");
    enumeration(body, "ConcDiagramType", "BILINEAR PARABOLIC");
    enumeration(body, "ConcAggregateType", "QUARTZITE LIMESTONE SANDSTONE BASALT");
    enumeration(body, "ConcCementClass", "S N R");
    object_class(body, "ConcDependentParams", "_OpenObject", {}, "Values of a concrete that depend on others.");
    // Position decides the value: O is 1, RECT is 2 and GENERAL is 15. A name inserted in the
    // middle would shift the serialized values after it. The space ending the first literal keeps
    // TTFHREV and TWHREV apart once the literals join.
    enumeration(body, "CrossSectionType",
                "O RECT TRAPEZOID IGN IGH BEAM_SHAPE_I_HAUNCH_CHAMFER TG TTFH TGREV TCHAMFER_1 TCHAMFER_2 TWH TTFHREV "
                "TWHREV GENERAL");
    object_class(body, "CheckSectionExtreme", "_OpenObject", {"fatigue", "fundamental", "accidental", "characteristic", "frequent", "quasi_permanent"},
                 "One load extreme of a check section.");
    object_class(body, "LoadingSLS", "_OpenObject", {"internal_forces"}, "A loading of the serviceability limit state.");
    object_class(body, "LoadingULS", "_OpenObject", {"internal_forces"}, "A loading of the ultimate limit state.");
    enumeration(body, "MemberType", "BEAM BEAM_SLAB COLUMN");
    enumeration(body, "TwoWaySlabType", "SLAB WALL");
    object_class(body, "CalculationSetup", "_OpenObject", {}, "Which checks a member takes.");
    // The names must match the grade table further down, which fetches the members by these names
    // and would raise on one that is not here.
    enumeration(body, "ConcreteMaterial",
                "C12_15 C16_20 C20_25 C25_30 C30_37 C35_45 C40_50 C45_55 C50_60 C55_67 C60_75 C70_85 C80_95 C90_105");
    enumeration(body, "ReinforcementMaterial", "B500A B500B B500C");
    {
        // The base materials' names and strengths (MPa; strains in units of 1e-4).
        nb::dict names, properties;
        nb::handle concrete = body["ConcreteMaterial"];
        const std::pair<const char*, int> grades[] = {{"C12_15", 12}, {"C16_20", 16}, {"C20_25", 20}, {"C25_30", 25},
                                                      {"C30_37", 30}, {"C35_45", 35}, {"C40_50", 40}, {"C45_55", 45},
                                                      {"C50_60", 50}, {"C55_67", 55}, {"C60_75", 60}, {"C70_85", 70},
                                                      {"C80_95", 80}, {"C90_105", 90}};
        for (const auto& [member, fck] : grades) {
            std::string text(member);
            // "C12_15" becomes "C12/15". Each grade must contain an underscore, because without
            // one `find` returns npos and the write would fall outside the string.
            text[text.find('_')] = '/';
            // New dicts are made on each pass, so changing one material's entry does not touch
            // another's.
            nb::dict name, values;
            name["name"] = nb::str(text.c_str());
            values["fck"] = nb::int_(fck);
            // Both tables are keyed by the enumeration member itself, not by its name or number,
            // so a lookup needs the member.
            names[concrete.attr(member)] = name;
            properties[concrete.attr(member)] = values;
        }
        nb::handle steel = body["ReinforcementMaterial"];
        // The display name has a space that the member name lacks, so it is listed here instead of
        // being derived as for concrete. The strength is the same for all three steels and is set
        // in the loop.
        const struct { const char* member; const char* name; double ratio; int epsuk; } kinds[] = {
            {"B500A", "B 500A", 1.05, 25}, {"B500B", "B 500B", 1.08, 50}, {"B500C", "B 500C", 1.15, 75}};
        for (const auto& kind : kinds) {
            nb::dict name, values;
            name["name"] = nb::str(kind.name);
            values["fyk"] = nb::int_(500);
            values["ftk_by_fyk"] = nb::float_(kind.ratio);
            values["epsuk"] = nb::int_(kind.epsuk);
            names[steel.attr(kind.member)] = name;
            properties[steel.attr(kind.member)] = values;
        }
        body.bind("_MATERIAL_NAMES", names);
        body.bind("_MATERIAL_PROPERTIES", properties);
    }
    object_class(body, "CodeSettings", "_OpenObject", {}, "The design-code settings of a model.");
    object_class(body, "ProjectData", "_OpenObject", {}, "The project data of a model.");
    object_class(body, "FatigueLoading", "_OpenObject", {"max_loading", "min_loading"}, "A fatigue loading.");
    object_class(body, "CrossSectionComponent", "CrossSection", {"id", "name"},
                 "A general cross-section made of components.");
}
