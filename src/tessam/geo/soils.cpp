// Soils, piezo lines and one-dimensional soil layers, with their dictionary forms.
#include "tessam/geo/geo.hpp"

namespace tessam::geo {

namespace {

using namespace nb::literals;

// `munchify(properties or {})` as the constructors keep their properties:
// None becomes an empty mapping.
nb::object properties_or_empty(const Args& a) {
    nb::handle properties = a["properties"];
    // Only None is replaced; any other value goes to munchify as given. The update_properties
    // methods do not pass through here.
    return munchify(a, properties.is_none() ? nb::object(nb::dict()) : nb::borrow(properties));
}

// A soil is identified by its name alone, while colour and properties are carried along. Its
// dictionary form holds the name, the colour's rgb value and plain properties, and from_dict
// rebuilds the soil from those three.
void declare_soil(ModuleBody& body) {
    ClassStatement cls(body, "Soil");
    cls.method("__init__", "(self, name: str, color: Color, properties: Union[dict, Munch] = None)",
               "name: name of the soil; soils with equal names are equal.\n"
               "color: colour of the soil in plots and geometry.\n"
               "properties: free properties of the soil.",
               [](const Args& a) {
                   // The colour is kept as _color, and the color property below gives it out
                   // without a setter.
                   set_attributes(a, {"name", "_color"});
                   set_own(a["self"], "properties"_name, properties_or_empty(a));
               });
    cls.class_method("from_dict", "(cls, d: Union[dict, Munch]) -> 'Soil'",
                     "The soil of a dictionary as serialize writes it.",
                     [](const Args& a) {
                         nb::handle d = a["d"];
                         nb::object name = d["name"_name];
                         nb::object color_class = a.global("Color");
                         // Undoes what serialize does with the colour: the stored rgb sequence is
                         // spread over the arguments, so [255, 0, 51] becomes Color(255, 0, 51).
                         nb::object color = call(color_class, nb::tuple(nb::object(d["color"_name])), nb::dict());
                         // The properties may be missing from the dictionary; None then leads to
                         // an empty mapping in the constructor. The name and the colour are
                         // required.
                         nb::object properties = contains(d, "properties"_name) ? nb::object(d["properties"_name])
                                                                                : nb::none();
                         return a["cls"](name, color, properties);
                     });
    cls.method("__eq__", "(self, other) -> bool", soil_eq);
    cls.method("__repr__", "(self) -> str", [](const Args& a) {
        nb::handle self = a["self"];
        nb::object name = get_own(self, "name"_name), color = get_own(self, "color"_name);
        return message("Soil(name={}, color={}, properties={})", name, color,
                       unmunchify(a, get_own(self, "properties"_name)));
    });
    cls.property("color", {.get = [](const Args& a) -> nb::object { return get_own(a["self"], "_color"_name); },
                           .get_signature = "(self) -> Color"});
    cls.method("update_properties", "(self, properties: Union[dict, Munch]) -> None",
               "Replaces the properties of the soil as a whole.",
               [](const Args& a) { set_own(a["self"], "properties"_name, munchify(a, a["properties"])); });
    cls.method("serialize", "(self) -> dict", [](const Args& a) {
        nb::handle self = a["self"];
        nb::dict d;
        d["name"_name] = get_own(self, "name"_name);
        d["color"_name] = get_own(get_own(self, "color"_name), "rgb"_name);
        // Converted back to plain dictionaries, so that the serialized form holds no Munch
        // objects.
        d["properties"_name] = unmunchify(a, get_own(self, "properties"_name));
        return d;
    });
    cls.finish();
}

// A soil with a fixed name and the colour black. Since equality goes by name, all its instances
// equal each other, and also a plain Soil that bears the same name.
void declare_undefined_soil(ModuleBody& body) {
    ClassStatement cls(body, "UndefinedSoil", {body["Soil"]});
    cls.method("__init__", "(self) -> None", [](const Args& a) {
        a.super().attr("__init__"_name)("Undefined soil layer", a.global("Color")(0, 0, 0));
    });
    cls.finish();
}

// A chain of lines' points: the first start, then every end. Each line must
// start where the one before ends.
nb::object piezo_line_from_lines(const Args& a) {
    nb::list points;
    // Holds nothing until the first line has been handled, which is why the comparison below is
    // reached only from the second line on.
    nb::object end;  // the previous line's end point
    Py_ssize_t position = 0;
    for (nb::handle line : a["lines"]) {
        if (position == 0) {
            // Only the first line adds its start point; later starts coincide with the end before
            // them. Lines A-B and B-C thus give the points A, B, C, without a double B.
            points.append(get_own(line, "start_point"_name));
        } else if (!end.equal(get_own(line, "start_point"_name))) {
            raise_error(PyExc_ValueError,
                        message("Start point of line {} does not coincide with end point of previous line.", position));
        }
        end = get_own(line, "end_point"_name);
        points.append(end);
        ++position;
    }
    // Without any lines the constructor is called with an empty list of points; there is no check
    // for that here.
    return a["cls"](points, a["phreatic"]);
}

void declare_piezo_line(ModuleBody& body) {
    ClassStatement cls(body, "PiezoLine", {body["Polyline"]});
    cls.doc("Class to represent a Piezo line.\n\n"
            "Essentially, this is a polyline with a flag added to mark the phreatic polyline.");
    cls.method("__init__", "(self, points: List[Point], phreatic: bool = False)",
               "points: the points of the line, in order.\n"
               "phreatic: True for the phreatic line.",
               [](const Args& a) {
                   set_attributes(a, {"phreatic"});
                   a.super().attr("__init__"_name)(a["points"]);
               });
    cls.method("serialize", "(self) -> dict", [](const Args& a) {
        nb::dict d;
        // The points are stored in the form that Polyline itself serializes to, so from_dict has
        // to read them back through Polyline.
        d["points"_name] = a.super().attr("serialize"_name)();
        d["phreatic"_name] = get_own(a["self"], "phreatic"_name);
        return d;
    });
    cls.class_method("from_dict", "(cls, piezo_line_dict: Union[dict, Munch]) -> 'PiezoLine'", [](const Args& a) {
        nb::handle d = a["piezo_line_dict"];
        // Read as a plain Polyline first, only to obtain its points; the PiezoLine is then built
        // from these together with the flag, which the polyline's own form does not carry.
        nb::object points = get_own(a.global("Polyline").attr("deserialize"_name)(d["points"_name]), "points"_name);
        return a["cls"](points, d["phreatic"_name]);
    });
    cls.class_method("from_lines", "(cls, lines: List[Union[Line, Polyline]], phreatic: bool = False) -> 'PiezoLine'",
                     "The piezo line through a chain of lines, each starting where the one before ends.",
                     piezo_line_from_lines);
    cls.finish();
}

// A layer refers to a soil object and adds two levels and properties of its own. Several layers
// may share one soil object, and a change to that soil's properties then shows in all of them. The
// order of the two levels is not checked.
void declare_soil_layer(ModuleBody& body) {
    ClassStatement cls(body, "SoilLayer");
    cls.method("__init__",
               "(self, soil: Soil, top_of_layer: float, bottom_of_layer: float, "
               "properties: Union[dict, Munch] = None)",
               "soil: the soil of the layer.\n"
               "top_of_layer, bottom_of_layer: levels of the layer's top and bottom (mm).\n"
               "properties: properties of the layer itself, besides those of its soil.",
               [](const Args& a) {
                   set_attributes(a, {"soil", "top_of_layer", "bottom_of_layer"});
                   set_own(a["self"], "properties"_name, properties_or_empty(a));
               });
    cls.class_method("from_dict", "(cls, soil_layer_dict: Union[dict, Munch]) -> 'SoilLayer'", [](const Args& a) {
        nb::handle d = a["soil_layer_dict"];
        // Each call makes a new Soil. Layers that shared one soil object before being serialized
        // come back with separate, equal soils, so update_soil_properties then reaches only one of
        // them.
        nb::object soil = a.global("Soil").attr("from_dict"_name)(d["soil"_name]);
        nb::object top = d["top_of_layer"_name];
        nb::object bottom = d["bottom_of_layer"_name];
        // Required here, unlike in a soil's dictionary: a plain dictionary without this key raises
        // a KeyError. An entry of None is accepted and becomes an empty mapping.
        nb::object properties = d["properties"_name];
        return a["cls"](soil, top, bottom, properties);
    });
    cls.property("thickness", {.get = soil_layer_thickness, .get_signature = "(self) -> float"});
    cls.method("__repr__", "(self) -> str", [](const Args& a) {
        nb::handle self = a["self"];
        nb::object soil = get_own(self, "soil"_name), top = get_own(self, "top_of_layer"_name);
        nb::object bottom = get_own(self, "bottom_of_layer"_name);
        return message("SoilLayer(soil='{}', top_of_layer={}, bottom_of_layer={}, properties={})", soil, top, bottom,
                       unmunchify(a, get_own(self, "properties"_name)));
    });
    cls.method("serialize", "(self) -> dict", [](const Args& a) {
        nb::handle self = a["self"];
        nb::dict d;
        // The whole soil is nested in the layer's dictionary, not just its name, so a layer can be
        // restored without a separate list of soils.
        d["soil"_name] = get_own(self, "soil"_name).attr("serialize"_name)();
        d["top_of_layer"_name] = get_own(self, "top_of_layer"_name);
        d["bottom_of_layer"_name] = get_own(self, "bottom_of_layer"_name);
        d["properties"_name] = unmunchify(a, get_own(self, "properties"_name));
        return d;
    });
    cls.method("update_soil_properties", "(self, properties: Union[dict, Munch]) -> None",
               "Replaces the properties of the layer's soil, as seen from every layer of that soil object.",
               [](const Args& a) { get_own(a["self"], "soil"_name).attr("update_properties"_name)(a["properties"]); });
    cls.method("update_properties", "(self, properties: Union[dict, Munch]) -> None",
               "Replaces the layer's own properties as a whole.",
               [](const Args& a) { set_own(a["self"], "properties"_name, munchify(a, a["properties"])); });
    cls.finish();
}

}  // namespace

// The order matters: UndefinedSoil looks up Soil in the module body as its base class, so Soil
// must be declared first. PiezoLine likewise needs Polyline, which the module body imports before
// this call.
void declare_soils(ModuleBody& body) {
    declare_soil(body);
    declare_undefined_soil(body);
    declare_piezo_line(body);
    declare_soil_layer(body);
}

// The distance between the two levels, whichever is the higher: a top of -500 and a bottom of
// -2000 give 1500, and so do the same levels swapped.
nb::object soil_layer_thickness(const Args& a) {
    nb::handle self = a["self"];
    nb::object absolute = a.global("abs");
    nb::object top = get_own(self, "top_of_layer"_name), bottom = get_own(self, "bottom_of_layer"_name);
    return absolute(top - bottom);
}

// Compares names only. Two soils called "Clay" are equal even when their colours or properties
// differ, so equality does not show that two soils can replace each other.
nb::object soil_eq(const Args& a) {
    nb::object mine = get_own(a["self"], "name"_name), theirs = get_own(a["other"], "name"_name);
    return nb::bool_(mine.equal(theirs));
}

}  // namespace tessam::geo
