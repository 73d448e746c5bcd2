// Color: a colour of red, green and blue components.
#include "standins/core/core.hpp"

#include <cstdio>

namespace tessam::core {

namespace {

// The narrowing loses nothing for components that `color_init` accepted, as they lie between 0 and
// 255.
int component(nb::handle self, nb::handle name) { return static_cast<int>(to_long_long(get_own(self, name))); }

nb::object color_init(const Args& a) {
    // Checked in the order r, g, b, so the error names the first unsuitable one.
    for (const char* name : {"r", "g", "b"}) {
        nb::handle value = a[name];
        // In Python `bool` is a subclass of `int`, so True would otherwise pass as 1.
        const bool integer = nb::isinstance<nb::int_>(value) && !nb::isinstance<nb::bool_>(value);
        // Compared as Python integers: a value too large for C++ is out of range, not a failed conversion.
        if (!integer || value < nb::int_(0) || value > nb::int_(255))
            raise_error(PyExc_ValueError, message("Input argument '{}' should be an integer between 0 and 255.", name));
        nb::setattr(a["self"], interned(name), value);
    }
    // None means that no packed value was given; the `zodozadi` property then computes one from
    // the components.
    set_own(a["self"], "_zodozadi"_name, nb::none());
    return nb::none();
}

// The packed integer of an external program: red in the low byte, then green, then blue.
nb::object color_from_zodozadi(const Args& a) {
    nb::handle value = a["value"];
    // Refuses bools and negative numbers but sets no upper limit.
    if (!nb::isinstance<nb::int_>(value) || nb::isinstance<nb::bool_>(value) || value < nb::int_(0))
        raise_error(PyExc_ValueError, "Input argument 'value' should be a non-negative integer.");
    // As Python integers: a packed value of any size keeps its low three bytes.
    const nb::int_ byte(0xFF), eight(8), sixteen(16);
    // Calling `cls` runs the checks of `__init__` and gives a subclass its own type. The value
    // 0x1E140A splits into 0x0A, 0x14 and 0x1E, so r = 10, g = 20, b = 30.
    nb::object color = a["cls"](value & byte, (value >> eight) & byte, (value >> sixteen) & byte);
    // Has to follow the construction, because `__init__` resets this attribute to None. Storing
    // the whole value preserves bits above the low three bytes, which the components cannot hold.
    nb::setattr(color, "_zodozadi"_name, value);
    return color;
}

}  // namespace

void declare_color(ModuleBody& body) {
    ClassStatement cls(body, "Color");
    cls.doc("A colour of red, green and blue components, integers from 0 to 255.");
    cls.method("__init__", "(self, r: int, g: int, b: int)", color_init);
    cls.method("__repr__", "(self)", [](const Args& a) {
        nb::handle self = a["self"];
        nb::object r = get_own(self, "r"_name), g = get_own(self, "g"_name), b = get_own(self, "b"_name);
        return message("Color(r={}, g={}, b={})", r, g, b);
    });
    // Built through `cls`, like the other named colours, so a subclass gets an instance of itself.
    cls.class_method("white", "(cls)", [](const Args& a) { return a["cls"](255, 255, 255); });
    cls.class_method("black", "(cls)", [](const Args& a) { return a["cls"](0, 0, 0); });
    cls.class_method("tessam_black", "(cls)", "The dark grey of the platform's style.",
                     [](const Args& a) { return a["cls"](30, 30, 30); });
    cls.class_method("random", "(cls)", [](const Args& a) {
        // `randint` includes both bounds, so 0 and 255 can both occur.
        nb::object randint = a.global("random").attr("randint"_name);
        nb::object r = randint(0, 255), g = randint(0, 255), b = randint(0, 255);
        return a["cls"](r, g, b);
    });
    cls.class_method("from_zodozadi", "(cls, value: int)", "The colour of an external program's packed integer.",
                     color_from_zodozadi);
    cls.property("rgb", {.get =
                             [](const Args& a) {
                                 nb::handle self = a["self"];
                                 nb::object r = get_own(self, "r"_name), g = get_own(self, "g"_name),
                                            b = get_own(self, "b"_name);
                                 return nb::make_tuple(r, g, b);
                             },
                         .doc = "The components as a tuple (r, g, b)."});
    cls.property("hex", {.get =
                             [](const Args& a) {
                                 nb::handle self = a["self"];
                                 // Room for '#', six digits and the closing zero byte, which is
                                 // enough while each component is at most 255.
                                 char text[8];
                                 const int r = component(self, "r"_name), g = component(self, "g"_name),
                                           b = component(self, "b"_name);
                                 // Two digits each, padded with a zero: 30, 30, 30 gives '#1e1e1e'
                                 // and 0, 0, 0 gives '#000000'.
                                 std::snprintf(text, sizeof text, "#%02x%02x%02x", r, g, b);
                                 return nb::str(text);
                             },
                         .doc = "The colour as text '#rrggbb'."});
    cls.property("zodozadi", {.get =
                                  [](const Args& a) -> nb::object {
                                      nb::handle self = a["self"];
                                      nb::object packed = get_own(self, "_zodozadi"_name);
                                      // A colour made from a packed value returns that very value,
                                      // so the round trip is exact even for bits beyond the three
                                      // components.
                                      if (!packed.is_none()) return packed;
                                      // The reverse of the split in `color_from_zodozadi`: 10, 20,
                                      // 30 gives 10 + 5120 + 1966080 = 1971210. The largest
                                      // result, 16777215, fits an int.
                                      return nb::int_(component(self, "r"_name) + (component(self, "g"_name) << 8) +
                                                      (component(self, "b"_name) << 16));
                                  },
                              .doc = "The colour as an external program's packed integer."});
    cls.finish();
}

}  // namespace tessam::core
