// Pile shapes: the abstract base with the program's shape numbers, and the
// twelve shapes an app describes the cross-section of a pile type with.
#include "external/pilora/pilora.hpp"

#include <cstddef>
#include <utility>

namespace tessam::pilora {

namespace {

// `def __init__(self, <dimensions>)` that keeps each dimension under its own name.
template <const char* const* Names, std::size_t Count>
nb::object keep_dimensions(const Args& a) {
    // Argument 0 is self, so dimension i is argument i + 1. For RectPile(0.3, 0.4), i = 0 sets
    // width to 0.3 and i = 1 sets length to 0.4. Names must therefore follow the order of the
    // signature. The attributes are public, without the underscore that keep_arguments adds.
    for (std::size_t i = 0; i < Count; ++i) nb::setattr(a["self"], Names[i], a[i + 1]);
    return nb::none();
}

// Named arrays, since a template argument must point to an object with static storage. The pointer
// loses the array length, so the count is passed separately and must match.
constexpr const char* RECT_DIMENSIONS[] = {"width", "length"};
constexpr const char* USER_DIMENSIONS[] = {"circumference", "cross_section"};
constexpr const char* ROUND_DIMENSIONS[] = {"diameter"};
constexpr const char* TAPER_DIMENSIONS[] = {"diameter_tip", "increase"};

// Each member name yields its own getter without captured state. The enum member is looked up
// through the module globals when the property is read, not while the classes are declared.
template <const char* Member>
nb::object shape_member(const Args& a) {
    return a.global("_PileShape").attr("_Shape").attr(Member);
}

// A string literal cannot be a template argument, so every member name passed to shape_member
// needs a named array.
constexpr char RECT[] = "RECT", RECT_ENL[] = "RECT_ENL", SECTION[] = "SECTION", USER_DEFINED[] = "USER_DEFINED",
               ROUND[] = "ROUND", TAPER[] = "TAPER", HOLLOW[] = "HOLLOW", HOL_OPEN[] = "HOL_OPEN",
               LOST_TIP[] = "LOST_TIP", ROUND_ENL[] = "ROUND_ENL", DRIVEN[] = "DRIVEN", H[] = "H";

constexpr const char* SHAPE_RESULT = "(self) -> _PileShape._Shape";
constexpr const char* DATA_RESULT = "(self) -> List[Tuple[float, str]]";

struct Shape {
    const char* name;
    const char* base;
    const char* init;      // signature, or null for the inherited constructor
    // Used only when init is set; the rows with a null signature leave this null too.
    Body init_body;
    Body shape;
    bool hollow;           // has `internal_diameter`
    // False when the shape takes `_data` from its concrete base.
    bool own_data;
};

}  // namespace

void declare_shapes(ModuleBody& body) {
    {
        ClassStatement cls(body, "_PileShape", {}, body["ABCMeta"]);
        {
            // Opened on cls and not on the module body, so the enumeration is reached as
            // _PileShape._Shape, the path shape_member follows.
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
            // A member's number is its position in the list: ROUND gets (0, "Round pile"), RECT
            // gets 1 and USER_DEFINED gets 11. Inserting or moving an entry renumbers those after
            // it. The number also keeps every value distinct, so Enum makes no aliases.
            int number = 0;
            for (const auto& [member, text] : members) shape.attribute(member, nb::make_tuple(number++, text));
            shape.finish();
        }
        cls.abstract_property("_shape", {.get = not_available, .get_signature = "(self) -> _Shape"});
        cls.abstract_property("_data", {.get = not_available, .get_signature = DATA_RESULT});
        cls.method("_serialize", "(self) -> Dict[str, Any]", not_available);
        cls.finish();
    }

    // A base must stand above the shapes derived from it: RectPile before SectionPile, and
    // LostTipPile before RoundEnlPile before DrivenBasePile.
    const Shape shapes[] = {
        {"RectPile", "_PileShape", "(self, width: float, length: float)", keep_dimensions<RECT_DIMENSIONS, 2>, shape_member<RECT>,
         false, true},
        {"RectEnlPile", "_PileShape",
         "(self, base_width: float, base_length: float, base_height: float, shaft_width: float, "
         "shaft_length: float)",
         not_available, shape_member<RECT_ENL>, false, true},
        {"SectionPile", "RectPile", nullptr, nullptr, shape_member<SECTION>, false, false},
        {"UserPile", "_PileShape", "(self, circumference: float, cross_section: float)", keep_dimensions<USER_DIMENSIONS, 2>,
         shape_member<USER_DEFINED>, false, true},
        {"RoundPile", "_PileShape", "(self, diameter: float)", keep_dimensions<ROUND_DIMENSIONS, 1>, shape_member<ROUND>, false, true},
        {"TaperPile", "_PileShape", "(self, diameter_tip: float, increase: float)", keep_dimensions<TAPER_DIMENSIONS, 2>,
         shape_member<TAPER>, false, true},
        {"HollowPile", "_PileShape", "(self, external_diameter: float, wall_thickness: float)", not_available,
         shape_member<HOLLOW>, true, true},
        {"HollowOpenPile", "_PileShape", "(self, external_diameter: float, wall_thickness: float)", not_available,
         shape_member<HOL_OPEN>, true, true},
        {"LostTipPile", "_PileShape", "(self, base_diameter: float, pile_diameter: float)", not_available,
         shape_member<LOST_TIP>, false, true},
        {"RoundEnlPile", "LostTipPile", "(self, base_diameter: float, pile_diameter: float, base_height: float)",
         not_available, shape_member<ROUND_ENL>, false, true},
        {"DrivenBasePile", "RoundEnlPile", nullptr, nullptr, shape_member<DRIVEN>, false, false},
        {"HShapedPile", "_PileShape",
         "(self, height: float, width: float, thickness_web: float, thickness_flange: float)", not_available,
         shape_member<H>, false, true},
    };
    for (const Shape& shape : shapes) {
        ClassStatement cls(body, shape.name, {body[shape.base]});
        // Without a signature the base constructor applies, so SectionPile(0.3, 0.4) sets width
        // and length just as RectPile does.
        if (shape.init) cls.method("__init__", shape.init, shape.init_body);
        // Declared for every shape, even those with a concrete base. Otherwise SectionPile would
        // inherit the getter of RectPile and report RECT.
        cls.property("_shape", {.get = shape.shape, .get_signature = SHAPE_RESULT});
        if (shape.hollow) cls.property("internal_diameter", {.get = not_available,
                                                             .get_signature = "(self) -> float"});
        // RectPile's `_data` serves SectionPile, and RoundEnlPile's serves DrivenBasePile. A shape
        // derived directly from _PileShape must declare it, or it stays abstract.
        if (shape.own_data) cls.property("_data", {.get = not_available, .get_signature = DATA_RESULT});
        cls.finish();
    }
}

}  // namespace tessam::pilora
