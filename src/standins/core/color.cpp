// Color: a colour of red, green and blue components.
#include "standins/core/core.hpp"

#include <cstdio>

namespace tessam::core {

namespace {

int component(nb::handle self, const char* name) { return static_cast<int>(to_long_long(self.attr(name))); }

nb::object color_init(const Args& a) {
    for (const char* name : {"r", "g", "b"}) {
        nb::handle value = a[name];
        const bool integer = nb::isinstance<nb::int_>(value) && !nb::isinstance<nb::bool_>(value);
        // Compared as Python integers: a value too large for C++ is out of range, not a failed conversion.
        if (!integer || value < nb::int_(0) || value > nb::int_(255))
            raise_error(PyExc_ValueError, message("Input argument '{}' should be an integer between 0 and 255.", name));
        nb::setattr(a["self"], name, value);
    }
    nb::setattr(a["self"], "_zodozadi", nb::none());
    return nb::none();
}

nb::object color_repr(const Args& a) {
    nb::handle self = a[0];
    return message("Color(r={}, g={}, b={})", self.attr("r"), self.attr("g"), self.attr("b"));
}

nb::object color_white(const Args& a) { return a["cls"](255, 255, 255); }
nb::object color_black(const Args& a) { return a["cls"](0, 0, 0); }
nb::object color_tessam_black(const Args& a) { return a["cls"](30, 30, 30); }

nb::object color_random(const Args& a) {
    nb::object randint = a.global("random").attr("randint");
    return a["cls"](randint(0, 255), randint(0, 255), randint(0, 255));
}

// The packed integer of an external program: red in the low byte, then green, then blue.
nb::object color_from_zodozadi(const Args& a) {
    nb::handle value = a["value"];
    if (!nb::isinstance<nb::int_>(value) || nb::isinstance<nb::bool_>(value) || value < nb::int_(0))
        raise_error(PyExc_ValueError, "Input argument 'value' should be a non-negative integer.");
    // As Python integers: a packed value of any size keeps its low three bytes.
    const nb::int_ byte(0xFF), eight(8), sixteen(16);
    nb::object color = a["cls"](value & byte, (value >> eight) & byte, (value >> sixteen) & byte);
    nb::setattr(color, "_zodozadi", value);
    return color;
}

nb::object color_rgb(const Args& a) {
    nb::handle self = a[0];
    return nb::make_tuple(self.attr("r"), self.attr("g"), self.attr("b"));
}

nb::object color_hex(const Args& a) {
    char text[8];
    std::snprintf(text, sizeof text, "#%02x%02x%02x", component(a[0], "r"), component(a[0], "g"),
                  component(a[0], "b"));
    return nb::str(text);
}

nb::object color_zodozadi(const Args& a) {
    nb::handle self = a[0];
    nb::object kept = self.attr("_zodozadi");
    if (!kept.is_none()) return kept;
    return nb::int_(component(self, "r") + (component(self, "g") << 8) + (component(self, "b") << 16));
}

}  // namespace

void declare_color(ModuleBody& body) {
    ClassStatement cls(body, "Color");
    cls.doc("A colour of red, green and blue components, integers from 0 to 255.");
    cls.method("__init__", "(self, r: int, g: int, b: int)", color_init);
    cls.method("__repr__", "(self)", color_repr);
    cls.class_method("white", "(cls)", color_white);
    cls.class_method("black", "(cls)", color_black);
    cls.class_method("tessam_black", "(cls)", color_tessam_black, "The dark grey of the platform's style.");
    cls.class_method("random", "(cls)", color_random);
    cls.class_method("from_zodozadi", "(cls, value: int)", color_from_zodozadi,
                     "The colour of an external program's packed integer.");
    cls.property("rgb", {.get = color_rgb, .doc = "The components as a tuple (r, g, b)."});
    cls.property("hex", {.get = color_hex, .doc = "The colour as text '#rrggbb'."});
    cls.property("zodozadi", {.get = color_zodozadi, .doc = "The colour as an external program's packed integer."});
    cls.finish();
}

}  // namespace tessam::core
