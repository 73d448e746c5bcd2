/*
 * Defines the Python class Label. The constructor checks the size factor and stores its arguments
 * as attributes, and serialize builds a dict of coordinates, texts and style from them. point and
 * text are properties without a setter over underscored attributes, while size_factor and color
 * are plain attributes that serialize reads afresh on each call.
 */
#include "views/views.hpp"

namespace tessam::views {

namespace {

nb::object label_init(const Args& a) {
    nb::handle self = a["self"];
    // The double serves the check alone; the argument object itself is stored below. 10 is
    // accepted, while 0 and 10.5 raise before any attribute has been set.
    const double size_factor = nb::cast<double>(a["size_factor"]);
    // Written as a negation so that NaN is refused too.
    if (!(size_factor > 0 && size_factor <= 10))
        raise_error(PyExc_ValueError, "Size factor must be in range 0 < factor <= 10");
    nb::setattr(self, "_point", a["point"]);
    nb::setattr(self, "_text", a["text"]);
    nb::setattr(self, "size_factor", a["size_factor"]);
    nb::setattr(self, "color", a["color"]);
    return nb::none();
}

nb::object label_point(const Args& a) { return a["self"].attr("_point"); }

// One piece is given as itself, several as the tuple; none has no text to give.
nb::object label_text(const Args& a) {
    nb::object pieces = a["self"].attr("_text");
    if (nb::len(pieces) > 1) return pieces;
    // On an empty tuple this sets IndexError, which the throw passes on. On success it returns a
    // new reference, which steal takes over without counting it again.
    PyObject* first = PySequence_GetItem(pieces.ptr(), 0);
    if (!first) throw nb::python_error();
    return nb::steal(first);
}

nb::object label_serialize(const Args& a) {
    nb::handle self = a["self"];
    nb::object point = self.attr("_point");
    nb::object pieces = self.attr("_text");
    // The start of a closing tag is the sign of HTML: '<b>x</b>' matches, while 'a < b' and '<br>'
    // do not.
    nb::object tag = nb::str("</");
    for (nb::handle piece : pieces) {
        const int found = PySequence_Contains(piece.ptr(), tag.ptr());
        if (found < 0) throw nb::python_error();
        if (found) {
            warn(PyExc_UserWarning, "Label text seems to be HTML code, will be shown as a plain string.");
            // One warning covers the whole label, however many pieces match.
            break;
        }
    }
    nb::dict label;
    label["x"] = point.attr("x");
    label["y"] = point.attr("y");
    label["z"] = point.attr("z");
    label["text"] = pieces;
    // 'Column C1' and 'h = 2 m' give 'Column C1, h = 2 m', and no pieces give an empty string. A
    // piece that is not a str makes the join fail with TypeError.
    PyObject* html = PyUnicode_Join(nb::str(", ").ptr(), pieces.ptr());
    if (!html) throw nb::python_error();
    label["html"] = nb::steal(html);
    label["size_factor"] = self.attr("size_factor");
    label["color"] = self.attr("color").attr("hex");
    return label;
}

}  // namespace

void declare_label(ModuleBody& body) {
    ClassStatement cls(body, "Label");
    cls.doc("A text label at a point of a 3D geometry view::\n\n"
            "    Label(Point(0, 0, 2), 'Column C1', 'h = 2 m', size_factor=1.5, color=Color(200, 0, 0))\n\n"
            "Several texts are shown on separate lines.");
    // *text collects every positional argument after point, so size_factor and color can be given
    // by name only.
    cls.method("__init__", "(self, point: Point, *text: str, size_factor: float = 1.0, color: Color = Color.black())",
               label_init,
               "point: position of the label.\n"
               "text: the texts to show, each as one positional argument.\n"
               "size_factor: factor applied to the font size, 0 < size_factor <= 10.\n"
               "color: colour of the text.");
    cls.property("point", "(self) -> Point", label_point);
    cls.property("text", "(self) -> Union[str, Tuple[str, ...]]", label_text);
    cls.method("serialize", "(self) -> dict", label_serialize);
    cls.finish();
}

}  // namespace tessam::views
