// Pile shapes: the abstract base with the program's shape numbers, and the
// twelve shapes an app describes the cross-section of a pile type with.
#include "tessam/external/pilora/pilora.hpp"

#include <utility>

namespace tessam::pilora {

namespace {

using Pairs = std::initializer_list<std::pair<nb::object, const char*>>;

// A new list of (value, label) pairs.
nb::object data_pairs(Pairs pairs) {
    nb::list data;
    for (const auto& [value, label] : pairs) data.append(nb::make_tuple(value, label));
    return data;
}

double number(const Args& a, const char* name) { return nb::cast<double>(a[name]); }

// `raise ModelError("<head>(currently <first> >= <second>)")` when `first >= second`.
void must_be_smaller(const Args& a, const char* head, double first, double second) {
    if (first >= second)
        raise_error(a.global("ModelError"),
                    message("{}(currently {} >= {})", head, nb::float_(first), nb::float_(second)));
}

// --- The shape of each class.

struct ShapeMember {
    const char* name;
};

nb::object shape_member(const Args& a) {
    return a.global("_PileShape").attr("_Shape"_name).attr(a.constant<ShapeMember>().name);
}

nb::object shape_serialize(const Args& a) {
    nb::handle self = a["self"];
    auto [number, name] = unpack_pair(self.attr("_shape"_name).attr("value"_name));
    nb::dict shape;
    shape["num"_name] = number;
    shape["name"_name] = name;
    shape["data"_name] = self.attr("_data"_name);
    return shape;
}

// --- Constructors: every dimension kept under its own name.

struct Dimensions {
    const char* names[6];  // ends at the first null
};

nb::object keep_dimensions(const Args& a) {
    for (const char* const* name = a.constant<Dimensions>().names; *name; ++name)
        nb::setattr(a["self"], *name, a[*name]);
    return nb::none();
}

nb::object rect_enl_init(const Args& a) {
    must_be_smaller(a, "'shaft_width' must be smaller than 'base_width' ", number(a, "shaft_width"),
                    number(a, "base_width"));
    must_be_smaller(a, "'shaft_length' must be smaller than 'base_length' ", number(a, "shaft_length"),
                    number(a, "base_length"));
    return keep_dimensions(a);
}

// Wall thickness in mm against the external diameter in m.
nb::object hollow_init(const Args& a) {
    must_be_smaller(a, "'wall_thickness' must be smaller than half of 'external_diameter' ",
                    number(a, "wall_thickness") / 1000, 0.5 * number(a, "external_diameter"));
    return keep_dimensions(a);
}

void check_diameters(const Args& a) {
    must_be_smaller(a, "'pile_diameter' must be smaller than 'base_diameter' ", number(a, "pile_diameter"),
                    number(a, "base_diameter"));
}

nb::object lost_tip_init(const Args& a) {
    check_diameters(a);
    return keep_dimensions(a);
}

// Runs the lost-tip constructor with the two diameters, then keeps the height.
nb::object round_enl_init(const Args& a) {
    nb::handle self = a["self"];
    a.global("LostTipPile").attr("__init__"_name)(self, a["base_diameter"], a["pile_diameter"]);
    nb::setattr(self, "base_height"_name, a["base_height"]);
    return nb::none();
}

// Web and flange thicknesses in mm against the profile's width and height in m.
nb::object h_shaped_init(const Args& a) {
    must_be_smaller(a, "'thickness_web' must be smaller than 'width' ", number(a, "thickness_web") / 1000,
                    number(a, "width"));
    must_be_smaller(a, "'thickness_flange' must be smaller than half of 'height' ",
                    number(a, "thickness_flange") / 1000, 0.5 * number(a, "height"));
    return keep_dimensions(a);
}

// --- The dimension rows, read from the attributes as they are now.

nb::object rect_data(const Args& a) {
    nb::handle s = a["self"];
    return data_pairs({{s.attr("width"_name), "Width [m)"}, {s.attr("length"_name), "Length [m)"}});
}

nb::object rect_enl_data(const Args& a) {
    nb::handle s = a["self"];
    return data_pairs({{s.attr("base_width"_name), "Base width [m)"},
                       {s.attr("base_length"_name), "Base length [m)"},
                       {s.attr("base_height"_name), "Base height [m)"},
                       {s.attr("shaft_width"_name), "Shaft width [m)"},
                       {s.attr("shaft_length"_name), "Shaft length [m)"}});
}

nb::object user_data(const Args& a) {
    nb::handle s = a["self"];
    return data_pairs({{s.attr("circumference"_name), "Circumference of pile [m)"},
                       {s.attr("cross_section"_name), "Pile area [m)"}});
}

nb::object round_data(const Args& a) { return data_pairs({{a["self"].attr("diameter"_name), "Diameter [m)"}}); }

nb::object taper_data(const Args& a) {
    nb::handle s = a["self"];
    return data_pairs({{s.attr("diameter_tip"_name), "Diameter [m)"}, {s.attr("increase"_name), "Increase in diameter [m/m)"}});
}

nb::object hollow_internal_diameter(const Args& a) {
    nb::handle s = a["self"];
    return s.attr("external_diameter"_name) - nb::int_(2) * s.attr("wall_thickness"_name) / nb::int_(1000);
}

nb::object hollow_data(const Args& a) {
    nb::handle s = a["self"];
    return data_pairs({{s.attr("external_diameter"_name), "External diameter [m)"},
                       {s.attr("internal_diameter"_name), "Internal diameter [m)"}});
}

nb::object lost_tip_data(const Args& a) {
    nb::handle s = a["self"];
    return data_pairs({{s.attr("base_diameter"_name), "Base diameter [m)"}, {s.attr("pile_diameter"_name), "Pile diameter [m)"}});
}

nb::object round_enl_data(const Args& a) {
    nb::handle s = a["self"];
    nb::object data = a.global("LostTipPile").attr("_data"_name).attr("fget"_name)(s);
    data.attr("append"_name)(nb::make_tuple(s.attr("base_height"_name), "Base height [m)"));
    return data;
}

nb::object h_shaped_data(const Args& a) {
    nb::handle s = a["self"];
    nb::int_ thousand(1000);
    return data_pairs({{s.attr("height"_name), "Height H-shape [m)"},
                       {s.attr("width"_name), "Width H-shape [m)"},
                       {s.attr("thickness_web"_name) / thousand, "Thickness web [m)"},
                       {s.attr("thickness_flange"_name) / thousand, "Thickness flange [m)"}});
}

constexpr const char* SHAPE_RESULT = "(self) -> _PileShape._Shape";
constexpr const char* DATA_RESULT = "(self) -> List[Tuple[float, str]]";

constexpr Dimensions rect{{"width", "length"}}, rect_enl{{"base_width", "base_length", "base_height", "shaft_width",
                                                        "shaft_length"}},
    user{{"circumference", "cross_section"}}, round_pile{{"diameter"}}, taper{{"diameter_tip", "increase"}},
    hollow{{"external_diameter", "wall_thickness"}}, lost_tip{{"base_diameter", "pile_diameter"}},
    h_shaped{{"height", "width", "thickness_web", "thickness_flange"}};

constexpr ShapeMember RECT{"RECT"}, RECT_ENL{"RECT_ENL"}, SECTION{"SECTION"}, USER_DEFINED{"USER_DEFINED"},
    ROUND{"ROUND"}, TAPER{"TAPER"}, HOLLOW{"HOLLOW"}, HOL_OPEN{"HOL_OPEN"}, LOST_TIP{"LOST_TIP"},
    ROUND_ENL{"ROUND_ENL"}, DRIVEN{"DRIVEN"}, H{"H"};

struct Shape {
    const char* name;
    const char* base;
    const char* init;  // the signature, or null for the inherited constructor
    Body init_body;
    const ShapeMember* member;
    Body internal_diameter;  // the hollow shapes only
    Body data;               // null for the inherited rows
};

}  // namespace

void declare_shapes(ModuleBody& body) {
    {
        ClassStatement cls(body, "_PileShape", {}, body["ABCMeta"]);
        {
            ClassStatement shape(cls, "_Shape", {body["Enum"]});
            const std::pair<const char*, const char*> members[] = {
                {"ROUND", "Round pile"},
                {"RECT", "Rectangular pile"},
                {"ROUND_ENL", "Round pile with enlarged base"},
                {"RECT_ENL", "Rectangular pile with enlarged base"},
                {"TAPER", "Round tapered pile"},
                {"HOLLOW", "Round hollow pile with closed base"},
                {"LOST_TIP", "Round pile with lost tip"},
                {"DRIVEN", "Round pile with in situ formed base"},
                {"SECTION", "Section"},
                {"HOL_OPEN", "Round open-ended hollow pile"},
                {"H", "H-shaped profile"},
                {"USER_DEFINED", "User defined"}};
            int number = 0;
            for (const auto& [member, text] : members) shape.attribute(member, nb::make_tuple(number++, text));
            shape.finish();
        }
        cls.abstract_property("_shape", {.get = [](const Args&) {}, .get_signature = "(self) -> _Shape"});
        cls.abstract_property("_data", {.get = [](const Args&) {}, .get_signature = DATA_RESULT});
        cls.method("_serialize", "(self) -> Dict[str, Any]", shape_serialize);
        cls.finish();
    }

    const Shape shapes[] = {
        {"RectPile", "_PileShape", "(self, width: float, length: float)", Body(keep_dimensions, &rect), &RECT,
         nullptr, rect_data},
        {"RectEnlPile", "_PileShape",
         "(self, base_width: float, base_length: float, base_height: float, shaft_width: float, "
         "shaft_length: float)",
         Body(rect_enl_init, &rect_enl), &RECT_ENL, nullptr, rect_enl_data},
        {"SectionPile", "RectPile", nullptr, nullptr, &SECTION, nullptr, nullptr},
        {"UserPile", "_PileShape", "(self, circumference: float, cross_section: float)", Body(keep_dimensions, &user),
         &USER_DEFINED, nullptr, user_data},
        {"RoundPile", "_PileShape", "(self, diameter: float)", Body(keep_dimensions, &round_pile), &ROUND, nullptr,
         round_data},
        {"TaperPile", "_PileShape", "(self, diameter_tip: float, increase: float)", Body(keep_dimensions, &taper),
         &TAPER, nullptr, taper_data},
        {"HollowPile", "_PileShape", "(self, external_diameter: float, wall_thickness: float)",
         Body(hollow_init, &hollow), &HOLLOW, hollow_internal_diameter, hollow_data},
        {"HollowOpenPile", "_PileShape", "(self, external_diameter: float, wall_thickness: float)",
         Body(hollow_init, &hollow), &HOL_OPEN, hollow_internal_diameter, hollow_data},
        {"LostTipPile", "_PileShape", "(self, base_diameter: float, pile_diameter: float)",
         Body(lost_tip_init, &lost_tip), &LOST_TIP, nullptr, lost_tip_data},
        {"RoundEnlPile", "LostTipPile", "(self, base_diameter: float, pile_diameter: float, base_height: float)",
         round_enl_init, &ROUND_ENL, nullptr, round_enl_data},
        {"DrivenBasePile", "RoundEnlPile", nullptr, nullptr, &DRIVEN, nullptr, nullptr},
        {"HShapedPile", "_PileShape",
         "(self, height: float, width: float, thickness_web: float, thickness_flange: float)",
         Body(h_shaped_init, &h_shaped), &H, nullptr, h_shaped_data},
    };
    for (const Shape& shape : shapes) {
        ClassStatement cls(body, shape.name, {body[shape.base]});
        if (shape.init) cls.method("__init__", shape.init, shape.init_body);
        cls.property("_shape", {.get = Body(shape_member, shape.member), .get_signature = SHAPE_RESULT});
        if (shape.internal_diameter)
            cls.property("internal_diameter", {.get = shape.internal_diameter, .get_signature = "(self) -> float"});
        if (shape.data) cls.property("_data", {.get = shape.data, .get_signature = DATA_RESULT});
        cls.finish();
    }
}

}  // namespace tessam::pilora
