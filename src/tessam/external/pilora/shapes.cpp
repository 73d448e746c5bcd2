// Pile shapes: the abstract base with the program's shape numbers, and the
// twelve shapes that describe a pile type's cross-section.
#include "tessam/external/pilora/pilora.hpp"

#include <utility>

namespace tessam::pilora {

namespace {

using Pairs = std::initializer_list<std::pair<nb::object, const char*>>;

// A new list of (value, label) pairs: a shape's dimension rows, read from its
// attributes as they are now.
nb::object data_pairs(Pairs pairs) {
    // The list has to be new at each call: RoundEnlPile appends a row to the one it gets from
    // LostTipPile, and a shared list would grow at each read.
    nb::list data;
    for (const auto& [value, label] : pairs) data.append(nb::make_tuple(value, label));
    return data;
}

// A dimension, converted to a float by the signature.
double number(const Args& a, const char* name) { return real_number(a[name]); }

// `raise ModelError("<head>(currently <first> >= <second>)")` when `first >= second`.
void must_be_smaller(const Args& a, const char* head, double first, double second) {
    // Equality is refused too: a shaft width of 0.4 with a base width of 0.4 raises and reports
    // 0.4 >= 0.4. The numbers shown are the ones compared, so a thickness given in mm appears in
    // metres. `head` must end with a space, as the bracket follows it directly.
    if (first >= second)
        raise_error(a.global("ModelError"),
                    message("{}(currently {} >= {})", head, nb::float_(first), nb::float_(second)));
}

// The member of _PileShape._Shape that a shape class stands for.
struct ShapeMember {
    // A type of its own, so that the getter can ask for its bound constant by type.
    const char* name;
};

// The single getter behind every concrete `_shape` property. The member is looked up by name when
// the property is read, not when the class is declared.
nb::object shape_member(const Args& a) {
    return a.global("_PileShape").attr("_Shape"_name).attr(interned(a.constant<ShapeMember>().name));
}

// Each text must match a member name of _PileShape._Shape exactly, since a wrong one only shows
// when `_shape` is first read. The constants live at namespace scope because the properties keep
// their addresses.
constexpr ShapeMember RECT{"RECT"}, RECT_ENL{"RECT_ENL"}, SECTION{"SECTION"}, USER_DEFINED{"USER_DEFINED"},
    ROUND{"ROUND"}, TAPER{"TAPER"}, HOLLOW{"HOLLOW"}, HOL_OPEN{"HOL_OPEN"}, LOST_TIP{"LOST_TIP"},
    ROUND_ENL{"ROUND_ENL"}, DRIVEN{"DRIVEN"}, H{"H"};

// The dimensions a constructor keeps, each under its own name.
struct Dimensions {
    // Six places for at most five names: unused places are null, and the loop in keep_dimensions
    // stops at the first of them. A sixth name would leave no null to stop at, so the array must
    // grow with a longer list.
    const char* names[6];  // ends at the first null
};

// Copies each named argument to an attribute of the same name, without an underscore. It serves
// directly as the constructor of shapes without checks, and is called last by the constructors
// that have them. Those must be registered with their Dimensions constant as well, because the
// names are read from the same `a`.
nb::object keep_dimensions(const Args& a) {
    for (const char* const* name = a.constant<Dimensions>().names; *name; ++name)
        nb::setattr(a["self"], interned(*name), a[*name]);
    return nb::none();
}

constexpr Dimensions rect{{"width", "length"}}, rect_enl{{"base_width", "base_length", "base_height", "shaft_width",
                                                        "shaft_length"}},
    user{{"circumference", "cross_section"}}, round_pile{{"diameter"}}, taper{{"diameter_tip", "increase"}},
    hollow{{"external_diameter", "wall_thickness"}}, lost_tip{{"base_diameter", "pile_diameter"}},
    h_shaped{{"height", "width", "thickness_web", "thickness_flange"}};

constexpr const char* SHAPE_SIGNATURE = "(self) -> _PileShape._Shape";
constexpr const char* DATA_SIGNATURE = "(self) -> List[Tuple[float, str]]";

// The property `_shape` of a shape class: the member of _PileShape._Shape it stands for.
void shape_property(ClassStatement& cls, const ShapeMember& member) {
    // Takes the address of `member` for later calls, so callers pass one of the constants above
    // and never a temporary.
    cls.property("_shape", {.get = Body(shape_member, &member), .get_signature = SHAPE_SIGNATURE});
}

// --- _PileShape

void declare_pile_shape(ModuleBody& body) {
    // The abstract base leaves `_shape` and `_data` to the concrete shapes and combines them in
    // `_serialize`, which no shape in this file overrides.
    ClassStatement cls(body, "_PileShape", {}, body["ABCMeta"]);
    {
        // Declared inside the class body of _PileShape, hence reached as `_PileShape._Shape`. The
        // block completes the enumeration before the outer class goes on with its own members.
        ClassStatement shape(cls, "_Shape", {body["Enum"]});
        // The position in this list is the number written for a shape: ROUND is 0, RECT 1, and so
        // on to USER_DEFINED at 11. Moving or inserting a row changes the numbers of all rows
        // after it, so the order must be kept.
        const std::pair<const char*, const char*> members[] = {{"ROUND", "Round pile"},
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
        // The value is the pair (number, text). As the numbers differ, no two values are equal;
        // members with equal values would become aliases of one another in a Python Enum.
        for (const auto& [member, text] : members) shape.attribute(member, nb::make_tuple(number++, text));
        shape.finish();
    }
    cls.abstract_property("_shape", {.get = [](const Args&) {}, .get_signature = "(self) -> _Shape"});
    cls.abstract_property("_data", {.get = [](const Args&) {}, .get_signature = DATA_SIGNATURE});
    cls.method("_serialize", "(self) -> Dict[str, Any]", [](const Args& a) {
        nb::handle self = a["self"];
        // The member's value is the (number, text) pair made above, here split over "num" and
        // "name". A RectPile gives num 1 and name "Rectangular pile", with its width and length
        // rows under "data".
        auto [number, name] = unpack_pair(enum_value(get_own(self, "_shape"_name)));
        nb::dict shape;
        shape["num"_name] = number;
        shape["name"_name] = name;
        shape["data"_name] = get_own(self, "_data"_name);
        return shape;
    });
    cls.finish();
}

// --- RectPile, RectEnlPile, SectionPile, UserPile

void declare_rect_pile(ModuleBody& body) {
    ClassStatement cls(body, "RectPile", {body["_PileShape"]});
    cls.method("__init__", "(self, width: float, length: float)", Body(keep_dimensions, &rect));
    shape_property(cls, RECT);
    // The rows are read from the attributes at each access, so a dimension changed after
    // construction shows in the next serialisation.
    cls.property("_data", {.get =
                               [](const Args& a) {
                                   nb::handle s = a["self"];
                                   return data_pairs({{get_own(s, "width"_name), "Width [m)"},
                                                      {get_own(s, "length"_name), "Length [m)"}});
                               },
                           .get_signature = DATA_SIGNATURE});
    cls.finish();
}

// Compares the shaft with the base in both directions before anything is kept; either one being
// equal or larger refuses the pile. The base height takes part in no check.
nb::object rect_enl_init(const Args& a) {
    must_be_smaller(a, "'shaft_width' must be smaller than 'base_width' ", number(a, "shaft_width"),
                    number(a, "base_width"));
    must_be_smaller(a, "'shaft_length' must be smaller than 'base_length' ", number(a, "shaft_length"),
                    number(a, "base_length"));
    return keep_dimensions(a);
}

void declare_rect_enl_pile(ModuleBody& body) {
    ClassStatement cls(body, "RectEnlPile", {body["_PileShape"]});
    cls.method("__init__",
               "(self, base_width: float, base_length: float, base_height: float, shaft_width: float, "
               "shaft_length: float)",
               Body(rect_enl_init, &rect_enl));
    shape_property(cls, RECT_ENL);
    cls.property("_data", {.get =
                               [](const Args& a) {
                                   nb::handle s = a["self"];
                                   return data_pairs({{get_own(s, "base_width"_name), "Base width [m)"},
                                                      {get_own(s, "base_length"_name), "Base length [m)"},
                                                      {get_own(s, "base_height"_name), "Base height [m)"},
                                                      {get_own(s, "shaft_width"_name), "Shaft width [m)"},
                                                      {get_own(s, "shaft_length"_name), "Shaft length [m)"}});
                               },
                           .get_signature = DATA_SIGNATURE});
    cls.finish();
}

// Takes constructor and rows from RectPile and differs only in `_shape`, which gives number 8
// instead of 1. As a class of its own it also has its own row of allowed pile types.
void declare_section_pile(ModuleBody& body) {
    ClassStatement cls(body, "SectionPile", {body["RectPile"]});
    shape_property(cls, SECTION);
    cls.finish();
}

void declare_user_pile(ModuleBody& body) {
    ClassStatement cls(body, "UserPile", {body["_PileShape"]});
    cls.method("__init__", "(self, circumference: float, cross_section: float)", Body(keep_dimensions, &user));
    shape_property(cls, USER_DEFINED);
    cls.property("_data", {.get =
                               [](const Args& a) {
                                   nb::handle s = a["self"];
                                   return data_pairs({{get_own(s, "circumference"_name), "Circumference of pile [m)"},
                                                      {get_own(s, "cross_section"_name), "Pile area [m)"}});
                               },
                           .get_signature = DATA_SIGNATURE});
    cls.finish();
}

// --- RoundPile, TaperPile

void declare_round_pile(ModuleBody& body) {
    ClassStatement cls(body, "RoundPile", {body["_PileShape"]});
    cls.method("__init__", "(self, diameter: float)", Body(keep_dimensions, &round_pile));
    shape_property(cls, ROUND);
    cls.property("_data", {.get = [](const Args& a) {
                               return data_pairs({{get_own(a["self"], "diameter"_name), "Diameter [m)"}});
                           },
                           .get_signature = DATA_SIGNATURE});
    cls.finish();
}

// The tip diameter and the increase are kept as given, without a check between them.
void declare_taper_pile(ModuleBody& body) {
    ClassStatement cls(body, "TaperPile", {body["_PileShape"]});
    cls.method("__init__", "(self, diameter_tip: float, increase: float)", Body(keep_dimensions, &taper));
    shape_property(cls, TAPER);
    cls.property("_data", {.get =
                               [](const Args& a) {
                                   nb::handle s = a["self"];
                                   return data_pairs({{get_own(s, "diameter_tip"_name), "Diameter [m)"},
                                                      {get_own(s, "increase"_name), "Increase in diameter [m/m)"}});
                               },
                           .get_signature = DATA_SIGNATURE});
    cls.finish();
}

// --- HollowPile, HollowOpenPile: one constructor and the same rows.

// Wall thickness in mm against the external diameter in m.
nb::object hollow_init(const Args& a) {
    // The thickness is divided by 1000 to compare metres with metres. With an external diameter of
    // 0.5 the limit is 0.25: a wall of 10 mm is 0.01 and passes, one of 250 mm equals the limit
    // and raises. This also keeps the internal diameter above zero at construction.
    must_be_smaller(a, "'wall_thickness' must be smaller than half of 'external_diameter' ",
                    number(a, "wall_thickness") / 1000, 0.5 * number(a, "external_diameter"));
    return keep_dimensions(a);
}

nb::object hollow_internal_diameter(const Args& a) {
    nb::handle s = a["self"];
    // Takes the wall off on both sides and converts it to metres: 0.5 with a wall of 10 mm gives
    // 0.5 - 2 * 10 / 1000 = 0.48. It is worked out at each access from the current attributes,
    // never stored.
    return get_own(s, "external_diameter"_name) - nb::int_(2) * get_own(s, "wall_thickness"_name) / nb::int_(1000);
}

// The serialised rows hold the internal diameter in place of the wall thickness the user gave,
// read through the property so that the conversion stays in one place.
nb::object hollow_data(const Args& a) {
    nb::handle s = a["self"];
    return data_pairs({{get_own(s, "external_diameter"_name), "External diameter [m)"},
                       {get_own(s, "internal_diameter"_name), "Internal diameter [m)"}});
}

// Called once for each of the two hollow shapes, which differ only in class name and shape member.
// The classes are siblings, so neither counts as an instance of the other.
void declare_hollow_pile(ModuleBody& body, const char* name, const ShapeMember& member) {
    ClassStatement cls(body, name, {body["_PileShape"]});
    cls.method("__init__", "(self, external_diameter: float, wall_thickness: float)", Body(hollow_init, &hollow));
    shape_property(cls, member);
    cls.property("internal_diameter", {.get = hollow_internal_diameter, .get_signature = "(self) -> float"});
    cls.property("_data", {.get = hollow_data, .get_signature = DATA_SIGNATURE});
    cls.finish();
}

// --- LostTipPile, RoundEnlPile, DrivenBasePile

nb::object lost_tip_init(const Args& a) {
    // The shaft must be strictly narrower than the base: 0.5 against 0.5 raises. RoundEnlPile and
    // DrivenBasePile get the same check, as their construction passes through this body.
    must_be_smaller(a, "'pile_diameter' must be smaller than 'base_diameter' ", number(a, "pile_diameter"),
                    number(a, "base_diameter"));
    return keep_dimensions(a);
}

void declare_lost_tip_pile(ModuleBody& body) {
    ClassStatement cls(body, "LostTipPile", {body["_PileShape"]});
    cls.method("__init__", "(self, base_diameter: float, pile_diameter: float)", Body(lost_tip_init, &lost_tip));
    shape_property(cls, LOST_TIP);
    cls.property("_data", {.get =
                               [](const Args& a) {
                                   nb::handle s = a["self"];
                                   return data_pairs({{get_own(s, "base_diameter"_name), "Base diameter [m)"},
                                                      {get_own(s, "pile_diameter"_name), "Pile diameter [m)"}});
                               },
                           .get_signature = DATA_SIGNATURE});
    cls.finish();
}

void declare_round_enl_pile(ModuleBody& body) {
    ClassStatement cls(body, "RoundEnlPile", {body["LostTipPile"]});
    // The lost-tip constructor with the two diameters, then the height.
    cls.method("__init__", "(self, base_diameter: float, pile_diameter: float, base_height: float)",
               [](const Args& a) {
                   nb::handle self = a["self"];
                   // Called on the class by name, with `self` passed explicitly. DrivenBasePile
                   // inherits this constructor and so takes the same path. If the diameters are
                   // refused, the error leaves before the height is set.
                   a.global("LostTipPile").attr("__init__"_name)(self, a["base_diameter"], a["pile_diameter"]);
                   set_own(self, "base_height"_name, a["base_height"]);
               });
    shape_property(cls, ROUND_ENL);
    // The lost-tip rows, then the height.
    cls.property("_data", {.get =
                               [](const Args& a) {
                                   nb::handle s = a["self"];
                                   // Read from the class, `_data` is the property object itself,
                                   // and `fget` is its getter, called here with this instance.
                                   // Reading `_data` from the instance would come back to this
                                   // getter and recurse without end.
                                   nb::object data = a.global("LostTipPile").attr("_data"_name).attr("fget"_name)(s);
                                   // Changes the list in place, which is fine because the lost-tip
                                   // getter makes a new one for each call.
                                   data.attr("append"_name)(
                                       nb::make_tuple(get_own(s, "base_height"_name), "Base height [m)"));
                                   return data;
                               },
                           .get_signature = DATA_SIGNATURE});
    cls.finish();
}

// Only `_shape` is its own, giving number 7 in place of 2; the constructor with its diameter check
// and the three rows come from RoundEnlPile.
void declare_driven_base_pile(ModuleBody& body) {
    ClassStatement cls(body, "DrivenBasePile", {body["RoundEnlPile"]});
    shape_property(cls, DRIVEN);
    cls.finish();
}

// --- HShapedPile

// Web and flange thicknesses in mm against the profile's width and height in m.
nb::object h_shaped_init(const Args& a) {
    // Both thicknesses are brought to metres first. The web is held against the full width but the
    // flange against half the height, as an H-profile has two flanges along its height. With a
    // height of 0.3, a flange of 19 mm is 0.019 against 0.15 and passes, while 150 mm equals the
    // limit and raises.
    must_be_smaller(a, "'thickness_web' must be smaller than 'width' ", number(a, "thickness_web") / 1000,
                    number(a, "width"));
    must_be_smaller(a, "'thickness_flange' must be smaller than half of 'height' ",
                    number(a, "thickness_flange") / 1000, 0.5 * number(a, "height"));
    return keep_dimensions(a);
}

void declare_h_shaped_pile(ModuleBody& body) {
    ClassStatement cls(body, "HShapedPile", {body["_PileShape"]});
    cls.method("__init__", "(self, height: float, width: float, thickness_web: float, thickness_flange: float)",
               Body(h_shaped_init, &h_shaped));
    shape_property(cls, H);
    cls.property("_data", {.get =
                               [](const Args& a) {
                                   nb::handle s = a["self"];
                                   // The attributes stay in mm as given and only the rows are in
                                   // metres: a web of 11 mm is written as 0.011.
                                   nb::int_ thousand(1000);
                                   return data_pairs({{get_own(s, "height"_name), "Height H-shape [m)"},
                                                      {get_own(s, "width"_name), "Width H-shape [m)"},
                                                      {get_own(s, "thickness_web"_name) / thousand,
                                                       "Thickness web [m)"},
                                                      {get_own(s, "thickness_flange"_name) / thousand,
                                                       "Thickness flange [m)"}});
                               },
                           .get_signature = DATA_SIGNATURE});
    cls.finish();
}

}  // namespace

// The order follows the inheritance, as each class statement looks its base up in the module body:
// _PileShape before all others, RectPile before SectionPile, LostTipPile before RoundEnlPile, and
// that one before DrivenBasePile.
void declare_shapes(ModuleBody& body) {
    declare_pile_shape(body);
    declare_rect_pile(body);
    declare_rect_enl_pile(body);
    declare_section_pile(body);
    declare_user_pile(body);
    declare_round_pile(body);
    declare_taper_pile(body);
    declare_hollow_pile(body, "HollowPile", HOLLOW);
    declare_hollow_pile(body, "HollowOpenPile", HOL_OPEN);
    declare_lost_tip_pile(body);
    declare_round_enl_pile(body);
    declare_driven_base_pile(body);
    declare_h_shaped_pile(body);
}

}  // namespace tessam::pilora
