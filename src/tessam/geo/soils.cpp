// Soils, piezo lines and one-dimensional soil layers, with their dictionary forms.
#include "tessam/geo/geo.hpp"

namespace tessam::geo {

namespace {

using namespace nb::literals;

// --- Soil

nb::object soil_init(const Args& a) {
    nb::handle self = a["self"], properties = a["properties"];
    set_attributes(a, {"name", "_color"});
    nb::setattr(self, "properties", munchify(a, properties.is_none() ? nb::object(nb::dict()) : nb::borrow(properties)));
    return nb::none();
}

nb::object soil_from_dict(const Args& a) {
    nb::handle d = a["d"];
    nb::object name = d["name"];
    nb::object color = call(a.global("Color"), nb::tuple(nb::object(d["color"])), nb::dict());
    nb::object properties = contains(d, nb::str("properties")) ? nb::object(d["properties"]) : nb::none();
    return a["cls"](name, color, properties);
}

nb::object soil_eq(const Args& a) {
    nb::object mine = a["self"].attr("name"), theirs = a["other"].attr("name");
    return nb::bool_(mine.equal(theirs));
}

nb::object soil_repr(const Args& a) {
    nb::handle self = a["self"];
    return message("Soil(name={}, color={}, properties={})", self.attr("name"), self.attr("color"),
                   unmunchify(a, self.attr("properties")));
}

nb::object soil_color(const Args& a) { return a["self"].attr("_color"); }

nb::object soil_update_properties(const Args& a) {
    nb::setattr(a["self"], "properties", munchify(a, a["properties"]));
    return nb::none();
}

nb::object soil_serialize(const Args& a) {
    nb::handle self = a["self"];
    nb::dict d;
    d["name"] = self.attr("name");
    d["color"] = self.attr("color").attr("rgb");
    d["properties"] = unmunchify(a, self.attr("properties"));
    return d;
}

nb::object undefined_soil_init(const Args& a) {
    a.super().attr("__init__")("Undefined soil layer", a.global("Color")(0, 0, 0));
    return nb::none();
}

// --- PiezoLine

nb::object piezo_line_init(const Args& a) {
    set_attributes(a, {"phreatic"});
    a.super().attr("__init__")(a["points"]);
    return nb::none();
}

nb::object piezo_line_serialize(const Args& a) {
    nb::dict d;
    d["points"] = a.super().attr("serialize")();
    d["phreatic"] = a["self"].attr("phreatic");
    return d;
}

nb::object piezo_line_from_dict(const Args& a) {
    nb::handle d = a["piezo_line_dict"];
    nb::object points = a.global("Polyline").attr("deserialize")(d["points"]).attr("points");
    return a["cls"](points, d["phreatic"]);
}

nb::object piezo_line_from_lines(const Args& a) {
    nb::list points;
    nb::object end;  // the previous line's end point
    Py_ssize_t position = 0;
    for (nb::handle line : a["lines"]) {
        if (position == 0) {
            points.append(line.attr("start_point"));
        } else if (!end.equal(line.attr("start_point"))) {
            raise_error(PyExc_ValueError,
                        message("Start point of line {} does not coincide with end point of previous line.", position));
        }
        end = line.attr("end_point");
        points.append(end);
        ++position;
    }
    return a["cls"](points, a["phreatic"]);
}

// --- SoilLayer

nb::object soil_layer_init(const Args& a) {
    nb::handle self = a["self"], properties = a["properties"];
    set_attributes(a, {"soil", "top_of_layer", "bottom_of_layer"});
    nb::setattr(self, "properties", munchify(a, properties.is_none() ? nb::object(nb::dict()) : nb::borrow(properties)));
    return nb::none();
}

nb::object soil_layer_from_dict(const Args& a) {
    nb::handle d = a["soil_layer_dict"];
    nb::object soil = a.global("Soil").attr("from_dict")(d["soil"]);
    nb::object top = d["top_of_layer"];
    nb::object bottom = d["bottom_of_layer"];
    nb::object properties = d["properties"];
    return a["cls"](soil, top, bottom, properties);
}

nb::object soil_layer_thickness(const Args& a) {
    nb::handle self = a["self"];
    return a.global("abs")(self.attr("top_of_layer") - self.attr("bottom_of_layer"));
}

nb::object soil_layer_repr(const Args& a) {
    nb::handle self = a["self"];
    return message("SoilLayer(soil='{}', top_of_layer={}, bottom_of_layer={}, properties={})", self.attr("soil"),
                   self.attr("top_of_layer"), self.attr("bottom_of_layer"), unmunchify(a, self.attr("properties")));
}

nb::object soil_layer_serialize(const Args& a) {
    nb::handle self = a["self"];
    nb::dict d;
    d["soil"] = self.attr("soil").attr("serialize")();
    d["top_of_layer"] = self.attr("top_of_layer");
    d["bottom_of_layer"] = self.attr("bottom_of_layer");
    d["properties"] = unmunchify(a, self.attr("properties"));
    return d;
}

nb::object soil_layer_update_soil_properties(const Args& a) {
    a["self"].attr("soil").attr("update_properties")(a["properties"]);
    return nb::none();
}

nb::object soil_layer_update_properties(const Args& a) {
    nb::setattr(a["self"], "properties", munchify(a, a["properties"]));
    return nb::none();
}

}  // namespace

void declare_soils(ModuleBody& body) {
    {
        ClassStatement cls(body, "Soil");
        cls.method("__init__", "(self, name: str, color: Color, properties: Union[dict, Munch] = None)", soil_init,
                   "name: name of the soil; soils with equal names are equal.\n"
                   "color: colour of the soil in plots and geometry.\n"
                   "properties: free properties of the soil.");
        cls.class_method("from_dict", "(cls, d: Union[dict, Munch]) -> 'Soil'", soil_from_dict,
                         "The soil of a dictionary as serialize writes it.");
        cls.method("__eq__", "(self, other) -> bool", soil_eq);
        cls.method("__repr__", "(self) -> str", soil_repr);
        cls.property("color", {.get = soil_color, .get_signature = "(self) -> Color"});
        cls.method("update_properties", "(self, properties: Union[dict, Munch]) -> None", soil_update_properties,
                   "Replaces the properties of the soil as a whole.");
        cls.method("serialize", "(self) -> dict", soil_serialize);
        cls.finish();
    }
    {
        ClassStatement cls(body, "UndefinedSoil", {body["Soil"]});
        cls.method("__init__", "(self) -> None", undefined_soil_init);
        cls.finish();
    }
    {
        ClassStatement cls(body, "PiezoLine", {body["Polyline"]});
        cls.doc("Class to represent a Piezo line.\n\n"
                "Essentially, this is a polyline with a flag added to mark the phreatic polyline.");
        cls.method("__init__", "(self, points: List[Point], phreatic: bool = False)", piezo_line_init,
                   "points: the points of the line, in order.\n"
                   "phreatic: True for the phreatic line.");
        cls.method("serialize", "(self) -> dict", piezo_line_serialize);
        cls.class_method("from_dict", "(cls, piezo_line_dict: Union[dict, Munch]) -> 'PiezoLine'",
                         piezo_line_from_dict);
        cls.class_method("from_lines",
                         "(cls, lines: List[Union[Line, Polyline]], phreatic: bool = False) -> 'PiezoLine'",
                         piezo_line_from_lines,
                         "The piezo line through a chain of lines, each starting where the one before ends.");
        cls.finish();
    }
    {
        ClassStatement cls(body, "SoilLayer");
        cls.method("__init__",
                   "(self, soil: Soil, top_of_layer: float, bottom_of_layer: float, "
                   "properties: Union[dict, Munch] = None)",
                   soil_layer_init,
                   "soil: the soil of the layer.\n"
                   "top_of_layer, bottom_of_layer: levels of the layer's top and bottom (mm).\n"
                   "properties: properties of the layer itself, besides those of its soil.");
        cls.class_method("from_dict", "(cls, soil_layer_dict: Union[dict, Munch]) -> 'SoilLayer'",
                         soil_layer_from_dict);
        cls.property("thickness", {.get = soil_layer_thickness, .get_signature = "(self) -> float"});
        cls.method("__repr__", "(self) -> str", soil_layer_repr);
        cls.method("serialize", "(self) -> dict", soil_layer_serialize);
        cls.method("update_soil_properties", "(self, properties: Union[dict, Munch]) -> None",
                   soil_layer_update_soil_properties,
                   "Replaces the properties of the layer's soil, as seen from every layer of that soil object.");
        cls.method("update_properties", "(self, properties: Union[dict, Munch]) -> None",
                   soil_layer_update_properties, "Replaces the layer's own properties as a whole.");
        cls.finish();
    }
}

}  // namespace tessam::geo
