// A CPT's classification methods: Robertson zones, a qualification table and
// the normalized soil behaviour type index.
#include "tessam/geo/geo.hpp"

#include <array>
#include <string_view>

namespace tessam::geo {

namespace {

// The complete set of accepted names: the unknown zone and zones 1 to 9. The list is only
// searched, never indexed by zone number, so its order has no effect on the outcome.
constexpr std::array<std::string_view, 10> robertson_zones = {
    "Robertson zone unknown", "Robertson zone 1", "Robertson zone 2", "Robertson zone 3",
    "Robertson zone 4",       "Robertson zone 5", "Robertson zone 6", "Robertson zone 7",
    "Robertson zone 8",       "Robertson zone 9"};

// Takes two routes. A plain string is compared as UTF-8 text; an object of another type, including
// a subclass of str, is compared by Python equality, so that its own __eq__ counts. A number such
// as 3 equals none of the names and gives false.
bool is_robertson_zone(nb::handle name) {
    if (!is_exactly<nb::str>(name)) {
        // A name of another type can still compare equal to a zone name.
        for (std::string_view zone : robertson_zones)
            if (name.equal(nb::str(zone.data(), zone.size()))) return true;
        return false;
    }
    // Converted once for all comparisons. The whole text must match, including case and spaces:
    // "Robertson zone 3" is accepted, "robertson zone 3" and "Robertson zone 10" are not.
    const std::string value = to_utf8(name);
    for (std::string_view zone : robertson_zones)
        if (value == zone) return true;
    return false;
}

// Common base of the three methods below. What they share is get_method_params, which returns a
// dict of parameters keyed by name; how each one is constructed is left to the subclass.
void declare_classification_method(ModuleBody& body) {
    ClassStatement cls(body, "_ClassificationMethod", {body["ABC"]});
    cls.doc("Abstract class to allow new classification methods to be added");
    cls.abstract_method("get_method_params", "(self) -> dict",
                        "The parameters of the method as the classification service reads them.",
                        [](const Args&) {
                            // As the method is abstract, a subclass that does not define it cannot
                            // be instantiated. This error is thus met by a subclass that calls the
                            // base version through super.
                            raise_error(PyExc_NotImplementedError, "fallback to _ClassificationMethod baseclass");
                        });
    cls.finish();
}

// Every row names one of the Robertson zones.
nb::object robertson_init(const Args& a) {
    // All rows are checked before anything is stored, and the first bad row ends the construction.
    // An empty list passes, and so do two rows for the same zone, because each row is looked at on
    // its own.
    nb::handle rows = a["soil_properties"];
    for (nb::handle row : rows) {
        // Tested before the key is read, so a row without a name gives a GEFParsingError with an
        // explanation instead of a bare KeyError.
        if (!contains(row, "name"_name))
            raise_error(a.global("GEFParsingError"),
                        "Error: Missing \"name\" key in soil_properties dict. Every soil must have at least a "
                        "\"name\" key!");
        nb::object name = row["name"_name];
        // {'name': 'Robertson zone 2', 'ui_name': 'Peat'} passes, while {'name': 'Peat'} raises
        // and the message quotes 'Peat'. Other keys are not examined.
        if (!is_robertson_zone(name))
            raise_error(a.global("GEFParsingError"),
                        message("Error: \"name\":{} provided in soil_properties does not match with Robertson zone "
                                "names",
                                name));
    }
    // Set only once every row has passed, so a constructed instance started out with valid zone
    // names. Rows changed afterwards are not checked again.
    set_own(a["self"], "soil_properties"_name, rows);
    return nb::none();
}

// The only one of the three methods that checks its rows at construction, since its names come
// from a fixed list. The other two let the user choose the soil names.
void declare_robertson_method(ModuleBody& body) {
    ClassStatement cls(body, "RobertsonMethod", {body["_ClassificationMethod"]});
    cls.doc("Classification into the zones of Robertson.\n\n"
            "`soil_properties` holds one dictionary per zone that needs soil properties. Each needs a\n"
            "\"name\" that is one of the nine Robertson zones or the unknown zone; further keys are\n"
            "properties given to the layers of that zone::\n\n"
            "    [{'name': 'Robertson zone unknown', 'ui_name': 'Unknown material'},\n"
            "     {'name': 'Robertson zone 1', 'ui_name': 'Soil, fine granular'},\n"
            "     {'name': 'Robertson zone 2', 'ui_name': 'Peat, organic soil'},\n"
            "     {'name': 'Robertson zone 3', 'ui_name': 'Clay, clayey to silty'},\n"
            "     {'name': 'Robertson zone 4', 'ui_name': 'Loam, silty clay to clayey silt'},\n"
            "     {'name': 'Robertson zone 5', 'ui_name': 'Sand, silty sand to sandy silt'},\n"
            "     {'name': 'Robertson zone 6', 'ui_name': 'Sand, clean to silty sand'},\n"
            "     {'name': 'Robertson zone 7', 'ui_name': 'Sand, gravelly to sand'},\n"
            "     {'name': 'Robertson zone 8', 'ui_name': 'Sand, very stiff to clayey sand'},\n"
            "     {'name': 'Robertson zone 9', 'ui_name': 'Soil, very stiff fine granular'}]");
    cls.method("__init__", "(self, soil_properties: List[dict])",
               "soil_properties: one dictionary per Robertson zone, each with at least its \"name\".",
               robertson_init);
    cls.method("get_method_params", "(self) -> dict", [](const Args& a) {
        // A new dict is made at each call. Its key is the same as the constructor's argument and
        // attribute, a pattern that the other methods follow too.
        nb::dict params;
        params["soil_properties"_name] = get_own(a["self"], "soil_properties"_name);
        return params;
    });
    cls.finish();
}

// Holds a table with soils of the user's choice plus the ground water level. Beyond passing both
// on as parameters, it can also draw the table.
void declare_table_method(ModuleBody& body) {
    ClassStatement cls(body, "TableMethod", {body["_ClassificationMethod"]});
    cls.doc("Classification by a qualification table.\n\n"
            "Each row of `qualification_table` describes one soil: its \"name\", its \"color\" as the\n"
            "text \"r, g, b\" (0 to 255), and bounds on the cone resistance (\"qc_min\", \"qc_max\", MPa),\n"
            "on the normalized cone resistance (\"qc_norm_min\", \"qc_norm_max\", MPa), on the friction\n"
            "number (\"rf_min\", \"rf_max\", %) and on the dry and wet unit weights (\"gamma_dry_min\",\n"
            "\"gamma_dry_max\", \"gamma_wet_min\", \"gamma_wet_max\"); None leaves a bound open, and\n"
            "further keys are material properties. The normalized cone resistance follows\n"
            "NEN 9997-1+C1:2012, table 2.b, point g; `ground_water_level` decides for every\n"
            "measurement whether the dry or the wet unit weight enters it::\n\n"
            "    [{'name': 'Peat', 'color': '166,42,42', 'qc_min': None, 'qc_max': 1,\n"
            "      'qc_norm_min': None, 'qc_norm_max': None, 'rf_min': 5, 'rf_max': None,\n"
            "      'gamma_dry_min': 10, 'gamma_dry_max': None, 'gamma_wet_min': 10, 'gamma_wet_max': None},\n"
            "     {'name': 'Sand', 'color': '255,255,0', 'qc_min': 5, 'qc_max': None,\n"
            "      'qc_norm_min': None, 'qc_norm_max': None, 'rf_min': 0, 'rf_max': 1,\n"
            "      'gamma_dry_min': 17, 'gamma_dry_max': None, 'gamma_wet_min': 19, 'gamma_wet_max': None}]");
    cls.method("__init__", "(self, qualification_table: List[dict], ground_water_level: float)",
               "qualification_table: one row per soil.\n"
               "ground_water_level: level of the ground water, in the unit of the CPT's levels.",
               [](const Args& a) { set_attributes(a, {"qualification_table", "ground_water_level"}); });
    cls.method("get_qualification_table_plot", "(self, fileformat: str) -> Union[BytesIO, StringIO]",
               "The qualification table drawn as a \"pdf\", \"png\" (byte stream) or \"svg\" (text stream).",
               [](const Args& a) {
                   // A new plot object is made at each call from the table as it stands then. The
                   // ground water level plays no part in the drawing.
                   nb::object plot = a.global("_QualificationTablePlot")(
                       "kwalificatie_tabel_plot", get_own(a["self"], "qualification_table"_name));
                   // The format goes to the plot object unchanged, so no check of its value takes
                   // place here.
                   return plot.attr("_get_visualization"_name)(a["fileformat"]);
               });
    // Returns both constructor arguments under their own names. An open bound stays None inside
    // its row; nothing is filled in or dropped here.
    cls.method("get_method_params", "(self) -> dict", [](const Args& a) {
        nb::handle self = a["self"];
        nb::dict params;
        params["qualification_table"_name] = get_own(self, "qualification_table"_name);
        params["ground_water_level"_name] = get_own(self, "ground_water_level"_name);
        return params;
    });
    cls.finish();
}

// Unlike the table method, it takes one specific weight for the whole CPT instead of unit weights
// per row, and it adds an optional resolution.
void declare_ic_method(ModuleBody& body) {
    ClassStatement cls(body, "NormalizedSoilBehaviourTypeIndexMethod", {body["_ClassificationMethod"]});
    cls.doc("Classification by the normalized soil behaviour type index Ic.\n\n"
            "Each row of `ic_table` gives a soil's \"name\", its \"color\" as the text \"r, g, b\", its\n"
            "range \"ic_min\" to \"ic_max\" and its \"cone_factor\"::\n\n"
            "    [{'name': 'Sand', 'color': '255,255,0', 'ic_min': 0, 'ic_max': 2.05, 'cone_factor': 20},\n"
            "     {'name': 'Clay', 'color': '0,128,0', 'ic_min': 2.05, 'ic_max': 3.6, 'cone_factor': 15}]\n\n"
            "One specific weight of the soil, `specific_weight_soil` (kN/m3), is assumed for all layers.\n"
            "Without `resolution` every measurement is classified; otherwise the CPT is classified in\n"
            "steps of `resolution` metres.");
    cls.method("__init__",
               "(self, ic_table: List[dict], ground_water_level: float, specific_weight_soil: float, "
               "resolution: float = None)",
               "ic_table: one row per soil.\n"
               "ground_water_level: level of the ground water, for the normalized cone resistance.\n"
               "specific_weight_soil: specific weight of the soil in kN/m3, the same for all layers.\n"
               "resolution: resolution of the classification in metres; None classifies every measurement.",
               [](const Args& a) {
                   // The four names have to match the signature and the keys read back in
                   // get_method_params; a new parameter must be added in all three places.
                   set_attributes(a, {"ic_table", "ground_water_level", "specific_weight_soil", "resolution"});
               });
    cls.method("get_method_params", "(self) -> dict", [](const Args& a) {
        nb::handle self = a["self"];
        nb::dict params;
        params["ic_table"_name] = get_own(self, "ic_table"_name);
        params["ground_water_level"_name] = get_own(self, "ground_water_level"_name);
        params["specific_weight_soil"_name] = get_own(self, "specific_weight_soil"_name);
        // The key is present even when no resolution was given. Its None is passed on as it is,
        // and it is a meaningful value: classify every measurement.
        params["resolution"_name] = get_own(self, "resolution"_name);
        return params;
    });
    cls.finish();
}

}  // namespace

// The abstract base has to be declared first, because the three others look it up in the body by
// name; their order among themselves is free. "ABC" must be in the body already, while
// GEFParsingError and _QualificationTablePlot are looked up only when a method runs.
void declare_classification(ModuleBody& body) {
    declare_classification_method(body);
    declare_robertson_method(body);
    declare_table_method(body);
    declare_ic_method(body);
}

}  // namespace tessam::geo
