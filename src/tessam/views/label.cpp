// Label: a text label at a point of a 3D geometry view.
#include "tessam/views/views.hpp"

namespace tessam::views {

namespace {

// Runs at each serialisation and reads the attributes that the constructor stored. x, y and z are
// taken off the point, so the Point itself does not enter the dict.
nb::object label_serialize(const Args& a) {
    nb::handle self = a["self"];
    nb::object point = get_own(self, "_point"_name);
    nb::object pieces = get_own(self, "_text"_name);
    // A closing tag is the sign of HTML: '<b>x</b>' warns, 'a < b' does not. The loop stops at the
    // first match, so one call warns at most once.
    nb::object tag = nb::str("</");
    for (nb::handle piece : pieces) {
        if (contains(piece, tag)) {
            warn(a, PyExc_UserWarning, "Label text seems to be HTML code, will be shown as a plain string.");
            break;
        }
    }
    nb::dict label;
    label["x"_name] = get_own(point, "x"_name);
    label["y"_name] = get_own(point, "y"_name);
    label["z"_name] = get_own(point, "z"_name);
    label["text"_name] = pieces;
    // The same pieces in a second form: 'Column C1' and 'h = 2 m' stay separate in text and become
    // 'Column C1, h = 2 m' here. No pieces give an empty string.
    label["html"_name] = nb::str(", ").attr("join"_name)(pieces);
    label["size_factor"_name] = get_own(self, "size_factor"_name);
    label["color"_name] = get_own(get_own(self, "color"_name), "hex"_name);
    return label;
}

}  // namespace

void declare_label(ModuleBody& body) {
    ClassStatement cls(body, "Label");
    cls.doc("A text label at a point of a 3D geometry view::\n\n"
            "    Label(Point(0, 0, 2), 'Column C1', 'h = 2 m', size_factor=1.5, color=Color(200, 0, 0))\n\n"
            "Several texts are shown on separate lines.");
    cls.method("__init__", "(self, point: Point, *text: str, size_factor: float = 1.0, color: Color = Color.black())",
               "point: position of the label.\n"
               "text: the texts to show, each as one positional argument.\n"
               "size_factor: factor applied to the font size, 0 < size_factor <= 10.\n"
               "color: colour of the text.",
               [](const Args& a) {
                   // The converted number serves the range check alone. 10 passes, 0 and 10.5 are
                   // refused.
                   const double size_factor = to_float(a["size_factor"]);
                   // Written as a negation so that NaN is refused too.
                   if (!(size_factor > 0 && size_factor <= 10))
                       raise_error(PyExc_ValueError, "Size factor must be in range 0 < factor <= 10");
                   // Comes after the check, so a refused label stores none of these. The
                   // underscored names are what the point and text properties read.
                   set_attributes(a, {"_point", "_text", "size_factor", "color"});
               });
    cls.property("point", {.get = [](const Args& a) -> nb::object { return get_own(a["self"], "_point"_name); },
                           .get_signature = "(self) -> Point"});
    // One piece is given as itself, several as the tuple; none gives no text.
    cls.property("text", {.get = [](const Args& a) -> nb::object {
                              nb::object pieces = get_own(a["self"], "_text"_name);
                              // ('a', 'b') comes back as the tuple, ('a',) as 'a'.
                              if (nb::len(pieces) > 1) return pieces;
                              return pieces[nb::int_(0)];
                          },
                          .get_signature = "(self) -> Union[str, Tuple[str, ...]]"});
    cls.method("serialize", "(self) -> dict", label_serialize);
    cls.finish();
}

}  // namespace tessam::views
