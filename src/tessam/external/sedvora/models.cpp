// The settlement models: the shared base (options, materials, loads,
// calculation times, validation, the model document and the input file), the
// one-dimensional soil column and the two-dimensional cross-section.
#include "tessam/external/sedvora/sedvora.hpp"

#include <string>
#include <vector>

namespace tessam::sedvora {

namespace {

using namespace nb::literals;

// --- The soil parameters of a material: name, declared type, default.

struct SoilParameter {
    std::string name;
    bool is_float;
    std::string default_text;
};

const std::vector<SoilParameter>& soil_parameters() {
    static const std::vector<SoilParameter> parameters = [] {
        std::vector<SoilParameter> p;
        auto add = [&](const std::string& name, bool is_float, const char* value) {
            p.push_back({name, is_float, value});
        };
        add("initial_void_ratio", true, "0.0");
        add("cohesion", true, "0.0");
        add("phi", true, "0.0");
        add("precon_isotache_type", false, "0");
        add("precon_koppejan_type", false, "0");
        add("use_equivalent_age", false, "0");
        add("equivalent_age", true, "0.0");
        add("pc", true, "0.0");
        add("ocr", true, "1.0");
        add("pop", true, "0.0");
        add("limit_stress", true, "1.0");
        add("drained", false, "0");
        add("ap_as_approximation_by_cp_cs", false, "0");
        add("cv", true, "10.0");
        add("permeability_ver", true, "0.05");
        add("permeability_hor_factor", true, "1.0");
        add("storage_type", false, "0");
        add("permeability_strain_modulus", true, "1e+15");
        add("use_prob_defaults", false, "1");
        const char* stochastic[] = {"gam_dry", "gam_wet", "cv", "pc", "pri_comp_index", "sec_comp_index",
                                    "sec_comp_rate", "ocr", "permeability_ver", "pop", "permeability_hor_factor",
                                    "initial_void_ratio", "permeability_strain_modulus", "limit_stress", "cp", "cp1",
                                    "cs", "cs1", "ap", "asec", "car", "ca", "r_ratio", "c_ratio", "s_ratio",
                                    "cr_index", "cc_index", "csw_index"};
        for (const char* name : stochastic) add(std::string("std_") + name, true, "0.0");
        for (const char* name : stochastic) add(std::string("dist_") + name, false, "2");
        for (const char* name : {"cor_cp_cp1", "cor_cs_cp1", "cor_cs1_cp1", "cor_ap_cp1", "cor_asec_cp1",
                                 "cor_cr_index_cc_index", "cor_r_ratio_c_ratio", "cor_ca_cc_index_or_c_ratio",
                                 "cor_pri_comp_index_sec_comp_index", "cor_sec_comp_rate_sec_comp_index"})
            add(name, true, "0.0");
        add("cp", true, "1.0");
        add("cp1", true, "1.0");
        add("cs", true, "1.0");
        add("cs1", true, "1.0");
        add("ap", true, "1.0");
        add("asec", true, "1.0");
        add("car", true, "0.0");
        add("ca", true, "1.0");
        add("comp_ratio", false, "1");
        add("r_ratio", true, "1.0");
        add("c_ratio", true, "1.0");
        add("s_ratio", true, "0.0");
        add("cr_index", true, "1.0");
        add("cc_index", true, "1.0");
        add("csw_index", true, "0.0");
        add("pri_comp_index", true, "0.01");
        add("sec_comp_index", true, "0.1");
        add("sec_comp_rate", true, "0.005");
        add("horizontal_behaviour_type", false, "2");
        add("elasticity", true, "1000.0");
        add("default_elasticity", false, "1");
        return p;
    }();
    return parameters;
}

const std::string& create_material_signature() {
    static const std::string signature = [] {
        std::string s = "(self, name: str, gam_dry: float, gam_wet: float, color: Color = None, *";
        for (const SoilParameter& p : soil_parameters())
            s += ", " + p.name + (p.is_float ? ": float = " : ": int = ") + p.default_text;
        return s + ") -> None";
    }();
    return signature;
}

// --- _Model

nb::object model_init(const Args& a) {
    nb::handle self = a["self"];
    nb::object model_error = a.global("ModelError"), models = a.global("CalculationModel");
    set_attributes(a, {"_calculation_model", "_consolidation_model"});
    nb::dict strain;
    strain[models.attr("NEN_BJERRUM"_name)] = nb::bool_(false);
    strain[models.attr("ISOTACHE"_name)] = nb::bool_(true);
    strain[models.attr("NEN_KOPPEJAN"_name)] = a["natural_strain"];
    nb::setattr(self, "_natural_strain"_name, strain[a["calculation_model"]]);
    set_attributes(a, {"_reliability_analysis", "_fit_for_settlement_plate", "_horizontal_displacements",
                       "_limits", "_water_unit_weight"});
    nb::handle discretization = a["verticals_discretization"];
    if (!(nb::int_(5) <= discretization && discretization <= nb::int_(500)))
        raise_error(model_error, "verticals_discretization must be between 5 and 500");
    set_attributes(a, {"_verticals_discretization", "_verticals_z_coordinate", "_maintain_profile"});
    nb::handle profile_time = a["profile_time"], end = a["end_of_settlement_calculation"];
    if (!(nb::int_(0) <= profile_time && profile_time <= nb::int_(100000) && profile_time <= end))
        raise_error(model_error, "profile_time must be between 0 and 100000 and <= end_of_settlement_calculation");
    set_attributes(a, {"_profile_time", "_profile_unit_weight_above_phreatic_level",
                       "_profile_unit_weight_below_phreatic_level", "_end_of_settlement_calculation",
                       "_stress_distribution_loads"});
    nb::handle drain = a["vertical_drain"];
    const bool has_drains = truthy(drain);
    nb::setattr(self, "_has_vertical_drains"_name, nb::bool_(has_drains));
    nb::setattr(self, "_vertical_drain"_name, has_drains ? nb::borrow(drain) : self.attr("_DEFAULT_VERTICAL_DRAIN"_name));
    nb::setattr(self, "_materials"_name, nb::dict());
    nb::setattr(self, "_verticals"_name, nb::list());
    nb::setattr(self, "_non_uniform_loads"_name, a.global("OrderedDict")());
    nb::setattr(self, "_other_loads"_name, nb::dict());
    nb::setattr(self, "_calculation_times"_name, nb::list());
    if (truthy(a["create_default_materials"])) {
        nb::object create = self.attr("create_material"_name);
        nb::dict defaults = nb::borrow<nb::dict>(self.attr("_DEFAULT_MATERIALS"_name));
        for (auto [name, entry] : defaults) {
            std::vector<nb::object> row = unpack(entry, 3);
            create(name, row[0], row[1], "color"_a = row[2]);
        }
    }
    return nb::none();
}

nb::object model_materials(const Args& a) {
    nb::dict copy;
    copy.update(self_attr(a, "_materials"));
    return copy;
}

nb::object model_verticals(const Args& a) { return new_list(self_attr(a, "_verticals")); }

nb::object model_create_material(const Args& a) {
    nb::handle name = a["name"];
    nb::object materials = self_attr(a, "_materials"), model_error = a.global("ModelError");
    if (contains(materials, name)) raise_error(model_error, message("Material with name '{}' already exists", name));
    if (nb::len(name) > 25) raise_error(model_error, "Name can be max. 25 characters long");
    nb::dict parameters;
    parameters["color"_name] = a["color"];
    for (const SoilParameter& p : soil_parameters())
        parameters[interned(p.name == "pop" ? "pop_" : p.name.c_str())] = a[p.name.c_str()];
    materials[name] = call(a.global("_Material"), nb::make_tuple(a["gam_dry"], a["gam_wet"]), parameters);
    return nb::none();
}

nb::object model_create_uniform_load(const Args& a) {
    nb::object load = a.global("_UniformLoad")(a["time"], a["unit_weight"], a["height"], a["y_application"]);
    self_attr(a, "_add_other_load")(a["name"], load);
    return nb::none();
}

nb::object model_set_calculation_times(const Args& a) {
    nb::handle times = a["time"];
    nb::object model_error = a.global("ModelError");
    if (nb::len(times) != nb::len(a.global("set")(times))) raise_error(model_error, "All times must be unique");
    nb::object end = self_attr(a, "_end_of_settlement_calculation");
    for (nb::handle time : times)
        if (!(nb::int_(0) <= time && time <= end))
            raise_error(model_error,
                        message("All times must be >= 0 and <= end of settlement calculation ({})", end));
    nb::setattr(a["self"], "_calculation_times"_name, new_list(times));
    return nb::none();
}

nb::object model_generate_input(const Args& a) {
    nb::handle self = a["self"], metadata = a["metadata"], dissipation = a["dissipation_calculation"];
    self.attr("_validate"_name)();
    nb::object header = truthy(metadata) ? nb::borrow(metadata) : a.global("Metadata")();
    nb::dict document;
    document.update(self.attr("_serialize"_name)());
    document.update(header.attr("_serialize"_name)());
    document["dissipation_calculation"] = truthy(dissipation) ? dissipation.attr("x"_name) : nb::none();
    return document;
}

nb::object model_generate_input_file(const Args& a) {
    nb::dict document;
    document["input"] = self_attr(a, "_generate_input")(a["metadata"], a["dissipation_calculation"]);
    nb::object reply;
    try {
        reply = a.global("_post_on_addon_endpoint")("fillsedvoratemplate/v1/jobs/", document, "timeout"_a = 60);
    } catch (nb::python_error& e) {
        if (!e.matches(a.global("InternalError"))) throw;
        Handling handling(e);
        raise_error_from(PyExc_Exception, "Input file could not be generated, please check your model", e.value());
    }
    nb::object text = reply["input_file"];
    if (truthy(a["as_file"])) return a.global("File").attr("from_data"_name)(text);
    return a.global("BytesIO")(text.attr("encode"_name)("utf-8"));
}

nb::object model_validate(const Args& a) {
    nb::handle self = a["self"];
    if (!truthy(self.attr("_has_vertical_drains"_name))) return nb::none();
    nb::object model_error = a.global("ModelError"), drain = self.attr("_vertical_drain"_name);
    nb::object limits = self.attr("_limits"_name);
    nb::object left = limits[nb::int_(0)], right = limits[nb::int_(1)];
    for (const char* name : {"range_to", "range_from"}) {
        nb::object value = drain.attr(name);
        if (!(left <= value && value <= right))
            raise_error(model_error, message("Vertical drains '{}' ({}) must be between model limits ({} - {})", name,
                                             value, left, right));
    }
    auto check_level = [&](const char* name, nb::handle value) {
        if (!(self.attr("_min_vertical_drains"_name) <= value && value <= self.attr("_max_vertical_drains"_name)))
            raise_error(model_error,
                        message("Vertical drains '{}' ({}) must be between top and bottom limits ({} - {})", name,
                                value, self.attr("_min_vertical_drains"_name), self.attr("_max_vertical_drains"_name)));
    };
    check_level("bottom_position", drain.attr("bottom_position"_name));
    nb::object position = drain.attr("position_drain"_name);
    if (!position.is_none()) check_level("position_drain", position);
    return nb::none();
}

nb::object model_add_other_load(const Args& a) {
    nb::handle name = a["name"];
    nb::object loads = self_attr(a, "_other_loads");
    if (contains(loads, name))
        raise_error(a.global("ModelError"), message("Load with name '{}' already exists", name));
    loads[name] = a["load"];
    return nb::none();
}

nb::object model_serialize(const Args& a) {
    nb::handle self = a["self"];
    nb::dict document;
    document["calculation_model"] = self.attr("_calculation_model"_name).attr("value"_name);
    document["consolidation_model"] = self.attr("_consolidation_model"_name).attr("value"_name);
    document["strain_type"] = nb::str(truthy(self.attr("_natural_strain"_name)) ? "Natural" : "Linear");
    for (const char* name : {"maintain_profile", "profile_time", "profile_unit_weight_above_phreatic_level",
                             "profile_unit_weight_below_phreatic_level", "end_of_settlement_calculation",
                             "verticals_discretization", "verticals_z_coordinate", "stress_distribution_loads",
                             "has_vertical_drains"})
        document[name] = self.attr(interned((std::string("_") + name).c_str()));
    document["soils"] = self.attr("_serialize_materials"_name)();
    document["verticals"] = self.attr("_serialize_verticals"_name)();
    document["non_uniform_loads"] = self.attr("_serialize_non_uniform_loads"_name)();
    document["other_loads"] = self.attr("_serialize_other_loads"_name)();
    document["residual_times"] = self.attr("_calculation_times"_name);
    document["vertical_drain"] = self.attr("_vertical_drain"_name).attr("_serialize"_name)();
    return document;
}

nb::object model_serialize_materials(const Args& a) {
    nb::object pairs = a.global("sorted")(self_attr(a, "_materials").attr("items"_name)());
    nb::list pieces;
    for (nb::handle pair : pairs) {
        auto [name, material] = unpack_pair(pair);
        pieces.append(material.attr("_serialize"_name)(name));
    }
    return pieces;
}

nb::object model_serialize_verticals(const Args& a) {
    nb::list pieces;
    for (nb::handle vertical : self_attr(a, "_verticals")) pieces.append(vertical.attr("_serialize"_name)());
    return pieces;
}

nb::object serialize_registry(nb::object registry) {
    nb::list pieces;
    for (nb::handle pair : registry.attr("items"_name)()) {
        auto [name, load] = unpack_pair(pair);
        pieces.append(load.attr("_serialize"_name)(name));
    }
    return pieces;
}

nb::object model_serialize_non_uniform_loads(const Args& a) {
    return serialize_registry(self_attr(a, "_non_uniform_loads"));
}
nb::object model_serialize_other_loads(const Args& a) { return serialize_registry(self_attr(a, "_other_loads")); }

// --- Model1D

constexpr const char* MODEL_1D_OPTIONS[] = {
    "natural_strain", "water_unit_weight", "create_default_materials", "verticals_discretization",
    "verticals_z_coordinate", "maintain_profile", "profile_unit_weight_above_phreatic_level",
    "profile_unit_weight_below_phreatic_level", "end_of_settlement_calculation", "vertical_drain"};

nb::object model_1d_init(const Args& a) {
    nb::dict options;
    for (const char* name : MODEL_1D_OPTIONS) options[name] = a[name];
    call(a.super().attr("__init__"_name), nb::make_tuple(a["calculation_model"], a["consolidation_model"]), options);
    nb::handle self = a["self"];
    nb::setattr(self, "_geometry"_name,
                a.global("_Geometry1D")(-10.0, list_of(nb::make_tuple(0.0, "Undetermined"))));
    nb::setattr(self, "_verticals"_name, list_of(a.global("_Vertical")(0.0)));
    return nb::none();
}

nb::object geometry_of(const Args& a, const char* name) { return self_attr(a, "_geometry").attr(name); }
nb::object model_1d_bottom_level(const Args& a) { return geometry_of(a, "bottom_level"); }
nb::object model_1d_top_level(const Args& a) { return geometry_of(a, "top_level"); }
nb::object model_1d_layers(const Args& a) { return geometry_of(a, "layers"); }
nb::object model_1d_phreatic_level(const Args& a) { return geometry_of(a, "phreatic_level"); }

nb::object model_1d_update_geometry(const Args& a) {
    nb::handle layers = a["layers"];
    nb::object materials = self_attr(a, "_materials");
    std::size_t number = 0;
    for (nb::handle layer : layers) {
        ++number;
        nb::object material = layer[nb::int_(1)];
        if (!contains(materials, material))
            raise_error(a.global("ModelError"),
                        message("Material with name '{}' does not exist (layer {})", material, number));
    }
    nb::object geometry = a.global("_Geometry1D")(a["bottom_level"], layers, a["phreatic_level"]);
    nb::setattr(a["self"], "_geometry"_name, geometry);
    return nb::none();
}

nb::object model_1d_serialize(const Args& a) {
    nb::dict document;
    document.update(a.super().attr("_serialize"_name)());
    document["model_type"] = nb::int_(0);
    document["geometry"] = self_attr(a, "_geometry").attr("_serialize"_name)();
    return document;
}

nb::object model_1d_min(const Args& a) { return self_attr(a, "bottom_level"); }
nb::object model_1d_max(const Args& a) { return self_attr(a, "top_level"); }

// --- Model2D

constexpr const char* MODEL_2D_OPTIONS[] = {
    "natural_strain", "limits", "water_unit_weight", "verticals_discretization", "verticals_z_coordinate",
    "maintain_profile", "profile_time", "profile_unit_weight_above_phreatic_level",
    "profile_unit_weight_below_phreatic_level", "end_of_settlement_calculation", "stress_distribution_loads",
    "vertical_drain"};

nb::object model_2d_init(const Args& a) {
    nb::dict options;
    for (const char* name : MODEL_2D_OPTIONS) options[name] = a[name];
    call(a.super().attr("__init__"_name),
         nb::make_tuple(a["calculation_model"], a["consolidation_model"], a["create_default_materials"]), options);
    nb::handle self = a["self"];
    nb::setattr(self, "_points"_name, nb::list());
    nb::setattr(self, "_pl_lines"_name, nb::list());
    nb::setattr(self, "_phreatic_line"_name, nb::int_(0));
    nb::setattr(self, "_boundaries"_name, nb::list());
    nb::setattr(self, "_layers"_name, nb::list());
    nb::object create_point = self.attr("create_point"_name);
    nb::list points;
    for (nb::handle pair : a["boundary_bottom"]) {
        auto [x, y] = unpack_pair(pair);
        points.append(create_point(x, y));
    }
    self.attr("_create_boundary"_name)(points);
    return nb::none();
}

nb::object model_2d_curves(const Args& a) {
    nb::list curves;
    for (const char* registry : {"_boundaries", "_pl_lines"})
        for (nb::handle line : self_attr(a, registry))
            for (nb::handle curve : line.attr("_curves"_name)) curves.append(curve);
    return curves;
}

nb::object model_2d_create_point(const Args& a) {
    nb::object point = a.global("_Point")(a["x"], a["y"]);
    self_attr(a, "_points").attr("append"_name)(point);
    return point;
}

// The model's curves by value, each to the first equal one of `_curves`: kept
// in the private attribute "_curve_index" as (index, boundaries, pl-lines),
// made anew when the two counts no longer are those it was made for, and
// grown by the model itself as it adds a boundary or a pl-line. A new
// boundary is sorted in among the others, so the order of `_curves` changes,
// but the model never holds two different curves that are equal: every curve
// of its lines is the one this index hands out.
nb::dict curve_index(nb::handle self) {
    const std::size_t boundaries = nb::len(nb::object(self.attr("_boundaries"_name)));
    const std::size_t lines = nb::len(nb::object(self.attr("_pl_lines"_name)));
    nb::object cached = nb::getattr(self, "_curve_index"_name, nb::none());
    if (!cached.is_none()) {
        std::vector<nb::object> parts = unpack(cached, 3);
        if (to_long_long(parts[1]) == static_cast<long long>(boundaries) &&
            to_long_long(parts[2]) == static_cast<long long>(lines))
            return nb::borrow<nb::dict>(parts[0]);
    }
    nb::dict index;
    for (nb::handle curve : self.attr("_curves"_name)) index.attr("setdefault"_name)(curve, curve);
    nb::setattr(self, "_curve_index"_name, nb::make_tuple(index, boundaries, lines));
    return index;
}

// After the model added `line` to its boundaries or pl-lines.
void index_new_line(nb::handle self, nb::handle line, bool boundary) {
    nb::object cached = nb::getattr(self, "_curve_index"_name, nb::none());
    if (cached.is_none()) return;
    std::vector<nb::object> parts = unpack(cached, 3);
    const long long boundaries = to_long_long(parts[1]) + (boundary ? 1 : 0);
    const long long lines = to_long_long(parts[2]) + (boundary ? 0 : 1);
    if (boundaries != static_cast<long long>(nb::len(nb::object(self.attr("_boundaries"_name)))) ||
        lines != static_cast<long long>(nb::len(nb::object(self.attr("_pl_lines"_name))))) {
        nb::delattr(self, "_curve_index");
        return;
    }
    for (nb::handle curve : line.attr("_curves"_name)) parts[0].attr("setdefault"_name)(curve, curve);
    nb::setattr(self, "_curve_index"_name, nb::make_tuple(parts[0], boundaries, lines));
}

// The first of the model's curves equal to each new one, through the index.
nb::object model_2d_create_curves(const Args& a) {
    nb::handle self = a["self"], points = a["points"];
    nb::object limits = self.attr("_limits"_name);
    if (!points[nb::int_(0)].attr("x"_name).equal(limits[nb::int_(0)]) ||
        !points[nb::int_(-1)].attr("x"_name).equal(limits[nb::int_(1)]))
        raise_error(a.global("ModelError"),
                    "First and last points must be on the left and right boundary limits respectively");
    nb::dict known = curve_index(self);
    nb::object make = a.global("_Curve");
    nb::list curves;
    const std::size_t count = nb::len(points);
    for (std::size_t i = 0; i + 1 < count; ++i) {
        nb::object curve = make(points[nb::int_(i)], points[nb::int_(i + 1)]);
        if (nb::object found = find_item(known, curve)) curve = found;
        curves.append(curve);
    }
    return curves;
}

nb::object model_2d_create_curve(const Args& a) {
    nb::object curve = a.global("_Curve")(a["p1"], a["p2"]);
    for (nb::handle known : self_attr(a, "_curves"))
        if (known.equal(curve)) return nb::borrow(known);
    return curve;
}

// `kind(curves)`, a failed connection check becoming `message` without context.
nb::object curve_list_of(const Args& a, const char* kind, nb::handle curves, const char* text) {
    try {
        return a.global(kind)(curves);
    } catch (nb::python_error& e) {
        if (!e.matches(PyExc_AssertionError)) throw;
    }
    raise_from_none(a.global("ModelError")(text));
}

nb::object model_2d_create_boundary(const Args& a) {
    nb::handle self = a["self"];
    nb::object curves = self.attr("_create_curves"_name)(a["points"]);
    nb::object boundary =
        curve_list_of(a, "_Boundary", curves, "Points of the boundary must be ascending in X-direction");
    nb::list boundaries = nb::borrow<nb::list>(self.attr("_boundaries"_name));
    for (nb::handle known : boundaries)
        if (known.equal(boundary)) return nb::borrow(known);
    // The list is kept sorted by area, so the new boundary goes in after every
    // boundary of a smaller or equal area: what a stable sort of the list
    // with the new one appended gives, at log n areas instead of n.
    nb::object key = a.global("_Boundary").attr("area_above_horizontal"_name);
    nb::object at = nb::module_::import_("bisect").attr("bisect_right"_name)(boundaries, key(boundary), "key"_a = key);
    boundaries.attr("insert"_name)(at, boundary);
    index_new_line(self, boundary, true);
    return boundary;
}

nb::object model_2d_create_pl_line(const Args& a) {
    nb::handle self = a["self"];
    nb::object curves = self.attr("_create_curves"_name)(a["points"]);
    nb::object line = curve_list_of(a, "_PlLine", curves, "Points of the pl-line must be ascending in X-direction");
    nb::list lines = nb::borrow<nb::list>(self.attr("_pl_lines"_name));
    for (nb::handle known : lines)
        if (known.equal(line)) return nb::borrow(known);
    // A refused phreatic line is not kept: the numbering of later lines stays right.
    nb::object phreatic = self.attr("_phreatic_line"_name);
    if (truthy(a["is_phreatic"]) && !phreatic.equal(nb::int_(0)))
        raise_error(a.global("ModelError"), message("Phreatic line is already set: {}", phreatic));
    lines.append(line);
    index_new_line(self, line, false);
    if (truthy(a["is_phreatic"])) nb::setattr(self, "_phreatic_line"_name, nb::int_(nb::len(lines)));
    return line;
}

nb::object model_2d_create_layer(const Args& a) {
    nb::handle self = a["self"], material = a["material"];
    nb::object model_error = a.global("ModelError");
    if (!contains(self.attr("_materials"_name), material))
        raise_error(model_error, message("Material with name '{}' does not exist", material));
    for (const char* name : {"pl_line_top", "pl_line_bottom"}) {
        nb::handle reference = a[name];
        if (nb::isinstance<nb::int_>(reference) && !reference.equal(nb::int_(0)) && !reference.equal(nb::int_(99)))
            raise_error(model_error,
                        message("'{}' must be 0 or 99 or of type _PlLine created with 'create_pl_line'", name));
    }
    nb::list layers = nb::borrow<nb::list>(self.attr("_layers"_name));
    if (nb::len(layers) == 0 && a["pl_line_bottom"].equal(nb::int_(99)))
        raise_error(model_error, "Interpolation value for pl-line (99) cannot be assigned to bottom of geometry.");
    nb::list boundaries = nb::borrow<nb::list>(self.attr("_boundaries"_name));
    const std::size_t before = nb::len(boundaries);
    nb::object top = self.attr("_create_boundary"_name)(a["boundary_top"]);
    nb::object bottom = nb::len(layers) > 0 ? item(layers, -1).attr("boundary_top"_name) : item(boundaries, 0);
    if (top.equal(bottom)) {
        // A boundary made only for this layer goes again, so the next layer's bottom stays right.
        if (nb::len(boundaries) > before) {
            boundaries.attr("remove"_name)(top);
            if (nb::hasattr(self, "_curve_index"_name)) nb::delattr(self, "_curve_index");
        }
        raise_error(model_error, "Boundary top is similar to boundary bottom.");
    }
    nb::object layer = a.global("_Layer")(top, bottom, material, a["pl_line_top"], a["pl_line_bottom"]);
    layers.append(layer);
    return layer;
}

nb::object model_2d_create_vertical(const Args& a) {
    nb::handle self = a["self"], x = a["x"];
    auto [left, right] = unpack_pair(self.attr("_limits"_name));
    nb::object model_error = a.global("ModelError");
    if (x < left)
        raise_error(model_error,
                    message("Vertical with x-coordinate {} is smaller than left limit of geometry ({}).", x, left));
    if (x > right)
        raise_error(model_error,
                    message("Vertical with x-coordinate {} is greater than right limit of geometry ({}).", x, right));
    nb::list verticals = nb::borrow<nb::list>(self.attr("_verticals"_name));
    for (nb::handle vertical : verticals)
        if (vertical.attr("x"_name).equal(x)) return nb::borrow(vertical);
    nb::object vertical = a.global("_Vertical")(x);
    verticals.append(vertical);
    verticals.attr("sort"_name)("key"_a = a.global("_Vertical").attr("x"_name).attr("fget"_name));
    return vertical;
}

nb::object model_2d_create_non_uniform_load(const Args& a) {
    nb::handle self = a["self"], name = a["name"], points = a["points"];
    nb::object model_error = a.global("ModelError");
    const std::size_t length = nb::len(name);
    if (length > 25)
        raise_error(model_error,
                    message("Name of non-uniform load can be max 25 characters long (is {} for {}).", length, name));
    nb::object loads = self.attr("_non_uniform_loads"_name);
    if (contains(loads, name))
        raise_error(model_error, message("Non-uniform load with name '{}' already exists.", name));
    nb::object first = points[nb::int_(0)], last = points[nb::int_(-1)];
    nb::object set = a.global("set");
    nb::object loads_points = set(), boundary_points = set();
    for (nb::handle load : loads.attr("values"_name)())
        for (nb::handle point : load.attr("points"_name)) loads_points.attr("add"_name)(point);
    for (nb::handle boundary : self.attr("_boundaries"_name))
        for (nb::handle point : boundary.attr("points"_name))
            boundary_points.attr("add"_name)(nb::make_tuple(point.attr("x"_name), point.attr("y"_name)));
    nb::object valid = loads_points.attr("union"_name)(boundary_points);
    if (!contains(valid, first))
        raise_error(model_error,
                    message("First point of non-uniform load {} is not in points or in points of non-uniform load.",
                            first));
    if (!contains(valid, last))
        raise_error(model_error,
                    message("Last point of non-uniform load {} is not in points or in points of non-uniform load.",
                            last));
    nb::object load = a.global("_NonUniformLoad")(name, points, a["time"], a["end_time"], a["gamma_dry"],
                                                  a["gamma_wet"], a["temporary"]);
    loads[name] = load;
    return load;
}

nb::object model_2d_validate(const Args& a) {
    nb::handle self = a["self"];
    a.global("_Model").attr("_validate"_name)(self);
    nb::object model_error = a.global("ModelError");
    nb::object layers = self.attr("_layers"_name);
    if (nb::len(layers) == 0) raise_error(model_error, "Model should have at least 1 layer.");
    nb::object top = layers[nb::int_(-1)].attr("pl_line_top"_name);
    if (top.equal(nb::int_(99)))
        raise_error(model_error, message("pl_line_top for top layer cannot have interpolation value (99): {}", top));
    if (self.attr("_phreatic_line"_name).equal(nb::int_(0))) raise_error(model_error, "No phreatic line is set for the model.");
    return nb::none();
}

// Positions of the first equal element of a list, found through one index
// instead of a walk of the list per lookup; an element that is not there
// gives the error of a list's `index`.
class FirstPositions {
public:
    explicit FirstPositions(nb::handle items) {
        std::size_t i = 0;
        for (nb::handle item : items) index_.attr("setdefault"_name)(item, nb::int_(i++));
    }
    nb::object at(nb::handle item, long offset) const {
        nb::object found = find_item(index_, item);
        if (!found) raise_error(PyExc_ValueError, message("{!r} is not in list", item));
        return nb::int_(to_long_long(found) + offset);
    }

private:
    nb::dict index_;
};

nb::object model_2d_serialize_points(const Args& a) {
    nb::list triples;
    for (nb::handle point : self_attr(a, "_points"))
        triples.append(nb::make_tuple(point.attr("x"_name), point.attr("y"_name), 0));
    return triples;
}

nb::object model_2d_serialize_curves(const Args& a) {
    const FirstPositions points(self_attr(a, "_points"));
    nb::list pairs;
    for (nb::handle curve : self_attr(a, "_curves"))
        pairs.append(nb::make_tuple(points.at(curve.attr("p1"_name), 1), points.at(curve.attr("p2"_name), 1)));
    return pairs;
}

nb::object curve_numbers(const Args& a, const char* registry) {
    const FirstPositions curves(self_attr(a, "_curves"));
    nb::list lists;
    for (nb::handle line : self_attr(a, registry)) {
        nb::list numbers;
        for (nb::handle curve : line.attr("curves"_name)) numbers.append(curves.at(curve, 1));
        lists.append(numbers);
    }
    return lists;
}

nb::object model_2d_serialize_boundaries(const Args& a) { return curve_numbers(a, "_boundaries"); }
nb::object model_2d_serialize_pl_lines(const Args& a) { return curve_numbers(a, "_pl_lines"); }

nb::object model_2d_serialize_layers(const Args& a) {
    const FirstPositions boundaries(self_attr(a, "_boundaries")), lines(self_attr(a, "_pl_lines"));
    nb::object pl_line = a.global("_PlLine");
    nb::list pieces;
    for (nb::handle layer : self_attr(a, "_layers")) {
        nb::dict piece;
        piece["material"] = layer.attr("material"_name);
        piece["boundary_top"] = boundaries.at(layer.attr("boundary_top"_name), 0);
        piece["boundary_bottom"] = boundaries.at(layer.attr("boundary_bottom"_name), 0);
        for (auto [key, name] : {std::pair{"pl_top", "pl_line_top"}, std::pair{"pl_bottom", "pl_line_bottom"}}) {
            nb::object reference = layer.attr(name);
            piece[key] = nb::isinstance(reference, pl_line) ? lines.at(reference, 1) : reference;
        }
        pieces.append(piece);
    }
    return pieces;
}

nb::object model_2d_serialize(const Args& a) {
    nb::handle self = a["self"];
    nb::dict document;
    document.update(a.super().attr("_serialize"_name)());
    document["model_type"] = nb::int_(1);
    document["points"] = self.attr("_serialize_points"_name)();
    document["curves"] = self.attr("_serialize_curves"_name)();
    document["boundaries"] = self.attr("_serialize_boundaries"_name)();
    document["pl_lines"] = self.attr("_serialize_pl_lines"_name)();
    document["layers"] = self.attr("_serialize_layers"_name)();
    document["phreatic_line"] = self.attr("_phreatic_line"_name);
    return document;
}

nb::object highest_y(const Args& a, bool top) {
    nb::object layers = self_attr(a, "_layers");
    if (nb::len(layers) == 0) raise_from_none(a.global("ModelError")("Create at least 1 layer"));
    nb::object layer = layers[nb::int_(top ? -1 : 0)];
    nb::list heights;
    for (nb::handle point : layer.attr(top ? "boundary_top" : "boundary_bottom").attr("points"_name))
        heights.append(point.attr("y"_name));
    return a.global("max")(heights);
}

nb::object model_2d_min(const Args& a) { return highest_y(a, false); }
nb::object model_2d_max(const Args& a) { return highest_y(a, true); }

// --- Class statements

constexpr const char* MODEL_INIT =
    "(self, calculation_model: CalculationModel, consolidation_model: ConsolidationModel, "
    "create_default_materials: bool = True, *, natural_strain: bool = False, reliability_analysis: bool = False, "
    "fit_for_settlement_plate: bool = False, horizontal_displacements: bool = False, "
    "limits: Tuple[float, float] = (0.0, 100.0), water_unit_weight: float = 9.81, "
    "verticals_discretization: int = 100, verticals_z_coordinate: float = 0.0, maintain_profile: bool = False, "
    "profile_time: int = 0, profile_unit_weight_above_phreatic_level: float = 10.0, "
    "profile_unit_weight_below_phreatic_level: float = 10.0, end_of_settlement_calculation: int = 10000, "
    "stress_distribution_loads: bool = False, vertical_drain: VerticalDrain = None)";

constexpr const char* MODEL_1D_INIT =
    "(self, calculation_model: CalculationModel, consolidation_model: ConsolidationModel, "
    "create_default_materials: bool = True, *, natural_strain: bool = False, water_unit_weight: float = 9.81, "
    "verticals_discretization: int = 100, verticals_z_coordinate: float = 0.0, maintain_profile: bool = False, "
    "profile_unit_weight_above_phreatic_level: float = 10.0, "
    "profile_unit_weight_below_phreatic_level: float = 10.0, end_of_settlement_calculation: int = 10000, "
    "vertical_drain: VerticalDrain = None)";

constexpr const char* MODEL_2D_INIT =
    "(self, calculation_model: CalculationModel, consolidation_model: ConsolidationModel, "
    "boundary_bottom: List[Tuple[float, float]], create_default_materials: bool = True, *, "
    "natural_strain: bool = False, limits: Tuple[float, float] = (0.0, 100.0), water_unit_weight: float = 9.81, "
    "verticals_discretization: int = 100, verticals_z_coordinate: float = 0.0, maintain_profile: bool = False, "
    "profile_time: int = 0, profile_unit_weight_above_phreatic_level: float = 10.0, "
    "profile_unit_weight_below_phreatic_level: float = 10.0, end_of_settlement_calculation: int = 10000, "
    "stress_distribution_loads: bool = False, vertical_drain: VerticalDrain = None)";

constexpr const char* OPTIONS_DOC =
    ":param calculation_model: Specifies which calculation model is used.\n"
    ":param consolidation_model: Specifies which consolidation model is used.\n"
    ":param create_default_materials: start with default materials or none.\n"
    ":param natural_strain: Indicates if natural strain is used. If False, linear strain is used.\n"
    ":param water_unit_weight: unit weight of water in [kN/m³].\n"
    ":param verticals_discretization: discretisation of the verticals, 5 to 500.\n"
    ":param end_of_settlement_calculation: end of the settlement calculation [days].\n"
    ":param vertical_drain: parameters for vertical drains, or None (default) to disable option.\n"
    "\n"
    "Inherited public members: materials, create_material, create_uniform_load, set_calculation_times and\n"
    "generate_input_file.";

nb::dict default_materials(ModuleBody& body) {
    struct Row {
        const char* name;
        double dry, wet;
        long color;
    };
    constexpr Row rows[] = {{"Dense Sand", 19.0, 21.0, 15728396}, {"Gravel", 18.0, 20.0, 5244889},
                            {"Loam", 20.0, 20.0, 13407356},       {"Loose Sand", 17.0, 19.0, 42495},
                            {"Medium Clay", 17.0, 17.0, 11141025}, {"Muck", 11.0, 11.0, 4163021},
                            {"Peat", 12.0, 12.0, 7077877},         {"Sand", 18.0, 20.0, 851951},
                            {"Soft Clay", 14.0, 14.0, 16575398},   {"Stiff Clay", 19.0, 19.0, 2763429},
                            {"Undetermined", 0.01, 0.02, 16777215}};
    nb::object from_zodozadi = body["Color"].attr("from_zodozadi"_name);
    nb::dict table;
    for (const Row& row : rows) table[row.name] = nb::make_tuple(row.dry, row.wet, from_zodozadi(row.color));
    return table;
}

nb::object default_vertical_drain(ModuleBody& body) {
    nb::object types = body["DrainType"], grids = body["DrainGrid"];
    return body["VerticalDrain"](types.attr("STRIP"_name), 0.0, 100.0, 0.0, 1.0, 0.1, "thickness"_a = 0.003,
                                 "grid"_a = grids.attr("TRIANGULAR"_name), "start_of_drainage"_a = 0.0,
                                 "phreatic_level_in_drain"_a = 0.0);
}

}  // namespace

void declare_models(ModuleBody& body) {
    {
        ClassStatement cls(body, "_Model", {}, body["ABCMeta"]);
        cls.attribute("_SOIL_VERSION", nb::int_(1005));
        cls.attribute("_GEOMETRY_VERSION", nb::int_(1000));
        cls.attribute("_SEDVORA_VERSION", nb::int_(1007));
        cls.attribute("_DEFAULT_MATERIALS", default_materials(body));
        cls.attribute("_DEFAULT_VERTICAL_DRAIN", default_vertical_drain(body));
        cls.abstract_method("__init__", MODEL_INIT, model_init);
        cls.property("materials", {.get = model_materials, .get_signature = "(self) -> Dict[str, _Material]"});
        cls.property("verticals", {.get = model_verticals, .get_signature = "(self) -> List[_Vertical]"});
        cls.method("create_material", create_material_signature().c_str(), model_create_material,
                   "Create a material with the given name and properties.\n"
                   "\n"
                   ":param name: max. 25 characters.\n"
                   ":param gam_dry: unit weight above the phreatic level [kN/m³].\n"
                   ":param gam_wet: unit weight below the phreatic level [kN/m³].\n"
                   ":param color: color for visualization in zodozadi software (None for random color).");
        cls.method("create_uniform_load",
                   "(self, name: str, time: int, unit_weight: float, height: float, y_application: float) -> None",
                   model_create_uniform_load,
                   "Create a uniform load with the given name and properties.\n"
                   "\n"
                   ":param time: time [days] at which the load is applied; -1 for an initial load.\n"
                   ":param unit_weight: unit weight [kN/m³].\n"
                   ":param height: height [m].\n"
                   ":param y_application: level of application [m].");
        cls.method("set_calculation_times", "(self, *time: int) -> None", model_set_calculation_times,
                   "(Re)set calculation time(s)\n"
                   "\n"
                   ":param time: time(s) [days] at which results are obtained, each >= 0 and <= the end of the\n"
                   "    settlement calculation, all unique.");
        cls.method("_generate_input",
                   "(self, metadata: Metadata = None, dissipation_calculation: _Vertical = None) -> Dict[str, Any]",
                   model_generate_input);
        cls.method("generate_input_file",
                   "(self, metadata: Metadata = None, *, dissipation_calculation: _Vertical = None, "
                   "as_file: bool = False) -> Union[BytesIO, File]",
                   model_generate_input_file,
                   "Generate a sedvora input file.\n"
                   "\n"
                   ":param metadata: metadata to be written to the input file; default data when None.\n"
                   ":param dissipation_calculation: vertical for a dissipation calculation, None for none.\n"
                   ":param as_file: return as BytesIO (default) or File.");
        cls.method("_validate", "(self) -> None", model_validate);
        cls.method("_add_other_load", "(self, name: str, load: _OtherLoad) -> None", model_add_other_load);
        cls.abstract_method("_serialize", "(self) -> Dict[str, Any]", model_serialize);
        cls.method("_serialize_materials", "(self) -> List[Dict[str, Any]]", model_serialize_materials);
        cls.method("_serialize_verticals", "(self) -> List[Dict[str, float]]", model_serialize_verticals);
        cls.method("_serialize_non_uniform_loads", "(self) -> List[Dict[str, Any]]",
                   model_serialize_non_uniform_loads);
        cls.method("_serialize_other_loads", "(self) -> List[Dict[str, Any]]", model_serialize_other_loads);
        cls.abstract_property("_min_vertical_drains", {.get = nothing, .get_signature = "(self) -> float"});
        cls.abstract_property("_max_vertical_drains", {.get = nothing, .get_signature = "(self) -> float"});
        cls.finish();
    }
    {
        ClassStatement cls(body, "Model1D", {body["_Model"]});
        cls.doc(
            "Model for a 1D sedvora analysis.\n"
            "\n"
            "Example::\n"
            "\n"
            "    model = Model1D(CalculationModel.NEN_KOPPEJAN, ConsolidationModel.TERZAGHI)\n"
            "    model.create_material('my_mat', 21.0, 19.0, color=Color(0, 0, 0))\n"
            "    model.update_geometry(-1.0, [(1.0, 'Loam'), (0.0, 'my_mat')], phreatic_level=-3.0)\n"
            "    model.create_uniform_load('my_load', 0, 0.001, 0.0, 0.0)\n"
            "    input_file = model.generate_input_file()\n");
        cls.method("__init__", MODEL_1D_INIT, model_1d_init, OPTIONS_DOC);
        cls.property("bottom_level", {.get = model_1d_bottom_level, .get_signature = "(self) -> float"});
        cls.property("top_level", {.get = model_1d_top_level, .get_signature = "(self) -> float"});
        cls.property("layers", {.get = model_1d_layers, .get_signature = "(self) -> List[Tuple[float, str]]"});
        cls.property("phreatic_level", {.get = model_1d_phreatic_level, .get_signature = "(self) -> Optional[float]"});
        cls.method("update_geometry",
                   "(self, bottom_level: float, layers: List[Tuple[float, str]], phreatic_level: float = None) -> None",
                   model_1d_update_geometry,
                   "Overwrite the current (default if not updated before) geometry with the given data.\n"
                   "\n"
                   ":param bottom_level: bottom level of the bottom-most layer [m].\n"
                   ":param layers: (top level [m], material name) of each layer, from the top down.\n"
                   ":param phreatic_level: phreatic level [m].");
        cls.method("_serialize", "(self) -> Dict[str, Any]", model_1d_serialize);
        cls.property("_min_vertical_drains", {.get = model_1d_min, .get_signature = "(self) -> float"});
        cls.property("_max_vertical_drains", {.get = model_1d_max, .get_signature = "(self) -> float"});
        cls.finish();
    }
    {
        ClassStatement cls(body, "Model2D", {body["_Model"]});
        cls.doc(
            "Model for a 2D sedvora analysis.\n"
            "\n"
            "Example::\n"
            "\n"
            "    drain = VerticalDrain(DrainType.SAND_WALL, range_from=10.0, range_to=90.0, bottom_position=1.0,\n"
            "                          center_to_center=2.0, width_diameter=0.5, start_of_drainage=0.0,\n"
            "                          phreatic_level_in_drain=4.0)\n"
            "    model = Model2D(CalculationModel.NEN_KOPPEJAN, ConsolidationModel.TERZAGHI,\n"
            "                    [(0.0, 0.0), (100.0, 0.0)], vertical_drain=drain)\n"
            "    top_1 = [model.create_point(0.0, 5.0), model.create_point(100.0, 5.0)]\n"
            "    top_2 = [model.create_point(0.0, 8.0), model.create_point(100.0, 8.0)]\n"
            "    top_3 = [model.create_point(0.0, 10.0), model.create_point(100.0, 10.0)]\n"
            "    pl_1 = model.create_pl_line([model.create_point(0.0, 9.0), model.create_point(100.0, 9.0)],\n"
            "                                is_phreatic=True)\n"
            "    pl_2 = model.create_pl_line([model.create_point(0.0, 6.0), model.create_point(100.0, 6.0)])\n"
            "    model.create_layer(top_1, 'Sand', 99, 0)\n"
            "    model.create_layer(top_2, 'Soft Clay', pl_2, 99)\n"
            "    model.create_layer(top_3, 'Loam', pl_1, 99)\n"
            "    for x in (45.0, 50.0, 55.0):\n"
            "        model.create_vertical(x)\n"
            "    model.create_non_uniform_load('load1', [(25, 10.0), (50.0, 12.0), (75, 10.0)])\n"
            "    model.set_calculation_times(1, 4, 2, 5)\n"
            "    input_file = model.generate_input_file()\n");
        cls.method("__init__", MODEL_2D_INIT, model_2d_init,
                   ":param boundary_bottom: The bottom boundary of the geometry.\n"
                   ":param limits: left and right x limits of the geometry [m].\n"
                   ":param profile_time: time of the maintained profile [days].\n"
                   ":param stress_distribution_loads: True for 'Simulate', False for 'None' (default).\n");
        cls.property("_curves",
                     {.get = model_2d_curves,
                      .get_signature = "(self) -> List[_Curve]",
                      .doc = "Consist of only unique curves; guaranteed upon creation of _Boundary and _PlLine."});
        cls.method("create_point", "(self, x: float, y: float) -> _Point", model_2d_create_point,
                   "Create a point with given x and y coordinates.");
        cls.method("create_pl_line", "(self, points: List[_Point], is_phreatic: bool = False) -> _PlLine",
                   model_2d_create_pl_line,
                   "Create a piezometric level line (pl-line) from the given points.\n"
                   "\n"
                   ":param points: points from the left to the right limit, ascending in x, without duplicates.\n"
                   ":param is_phreatic: True makes it the phreatic line (only one per model).");
        cls.method("create_layer",
                   "(self, boundary_top: List[_Point], material: str, pl_line_top: Union[_PlLine, int], "
                   "pl_line_bottom: Union[_PlLine, int]) -> _Layer",
                   model_2d_create_layer,
                   "Define layers from bottom to top.\n"
                   "\n"
                   ":param boundary_top: points of the top boundary of the layer.\n"
                   ":param material: name of a created material.\n"
                   ":param pl_line_top: a pl-line, or 0 (no pressure) or 99 (interpolation).\n"
                   ":param pl_line_bottom: a pl-line, or 0 (no pressure) or 99 (interpolation).");
        cls.method("create_vertical", "(self, x: float) -> _Vertical", model_2d_create_vertical,
                   "Create vertical based on x-coordinate.");
        cls.method("create_non_uniform_load",
                   "(self, name: str, points: List[Tuple[float, float]], time: int = 0, end_time: int = 0, "
                   "gamma_dry: float = 10.0, gamma_wet: float = 10.0, temporary: bool = False) -> _NonUniformLoad",
                   model_2d_create_non_uniform_load,
                   "Create a non-uniform load.\n"
                   "\n"
                   ":param name: name of the load, max. 25 characters.\n"
                   ":param points: x-y outline of the load; its first and last points lie on a layer or on another\n"
                   "    non-uniform load.\n"
                   ":param time: time [days] at which the load is applied; -1 for an initial load.\n"
                   ":param end_time: time [days] at which a temporary load is removed.\n"
                   ":param gamma_dry: total unit weight above the phreatic level [kN/m³].\n"
                   ":param gamma_wet: total unit weight below the phreatic level [kN/m³].\n"
                   ":param temporary: whether the load is temporary.");
        cls.method("_create_curves", "(self, points: List[_Point]) -> List[_Curve]", model_2d_create_curves);
        cls.method("_create_curve", "(self, p1: _Point, p2: _Point) -> _Curve", model_2d_create_curve);
        cls.method("_create_boundary", "(self, points: List[_Point]) -> _Boundary", model_2d_create_boundary);
        cls.method("_validate", "(self) -> None", model_2d_validate);
        cls.method("_serialize", "(self) -> Dict[str, Any]", model_2d_serialize);
        cls.method("_serialize_points", "(self) -> List[Tuple[float, float, float]]", model_2d_serialize_points);
        cls.method("_serialize_curves", "(self) -> List[Tuple[int, int]]", model_2d_serialize_curves);
        cls.method("_serialize_boundaries", "(self) -> List[List[int]]", model_2d_serialize_boundaries);
        cls.method("_serialize_pl_lines", "(self) -> List[List[int]]", model_2d_serialize_pl_lines);
        cls.method("_serialize_layers", "(self) -> List[Dict[str, Any]]", model_2d_serialize_layers);
        cls.property("_min_vertical_drains", {.get = model_2d_min, .get_signature = "(self) -> float"});
        cls.property("_max_vertical_drains", {.get = model_2d_max, .get_signature = "(self) -> float"});
        cls.finish();
    }
}

}  // namespace tessam::sedvora
