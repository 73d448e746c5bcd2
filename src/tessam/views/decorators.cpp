// View, the base of the view decorators, and the decorator of each view result.
#include "tessam/views/views.hpp"

#include <string>

namespace tessam::views {

namespace {

// Declares the Python classes that decorate a controller's view methods. Constructing a decorator
// checks and stores its settings; applying it stores the function and hands back the decorator's
// own `_wrapper`, which later runs that function and checks what it returns. `_serialize` turns
// the stored settings into the mapping that describes the view. Subclasses supply the
// `_result_type` that the wrapper and the serialisation rely on, and some add a constructor that
// prepares its arguments before calling the base one. View must be declared first, because the
// others look it up by name.
const char* const geometry_form_doc =
    "label: the name shown on the view's tab in the interface, for example 3D Representation.\n"
    "duration_guess: the estimated computation time of the view in seconds; views estimated above 3 seconds "
    "get a manual refresh button.\n"
    "description: further information, shown to the user as a tooltip on hover.\n"
    "update_label: the name shown on the update button of a slow view.\n"
    "view_mode: '3D', the camera moves freely and the user chooses between orthographic and perspective "
    "view; or '2D', the camera is fixed on the xy-plane and the view is orthographic.\n"
    "default_shadow: whether the shadow is shown when the editor opens; the user can still switch it off.\n"
    "up_axis: the upward axis, 'Y' or 'Z'.";

using namespace nb::literals;

// --- View

// The limits of the texts the platform shows on a view's tab and button.
void check_length(const Args& a, const char* name, std::size_t maximum) {
    // Both checked texts default to None, which has no length, so None has to leave before len is
    // taken.
    nb::handle value = a[name];
    if (value.is_none()) return;
    // This is Python's len, so a str is counted in characters and not in encoded bytes. The
    // maximum itself is allowed: a description of 200 passes, and one of 201 raises with "(201 /
    // 200)".
    const std::size_t length = nb::len(value);
    if (length <= maximum) return;
    // The label has not been type-checked yet when this runs, so the message formats whatever the
    // caller passed.
    raise_error(PyExc_ValueError, message("The '{}' in View {} exceeds the maximum number of characters ({} / {})",
                                          name, a["label"], length, maximum));
}

// Every check comes before the first attribute is set, so a refused call leaves none of these
// settings on the instance. The order also decides which error wins: a call with both an overlong
// description and a non-string label gets the ValueError about the length, not the ViewError.
nb::object view_init(const Args& a) {
    nb::handle self = a["self"];
    check_length(a, "description", 200);
    check_length(a, "update_label", 30);
    if (!is_exactly<nb::str>(a["label"]))
        raise_error(a.global("ViewError"), "Input argument 'label' should be of type string.");
    // Exactly an int: a bool or a float such as 2.0 is refused.
    if (!is_exactly<nb::int_>(a["duration_guess"]))
        raise_error(a.global("ViewError"), "Input argument 'duration_guess' should be an integer.");
    // `_serialize` reads these same attribute names back, so a rename has to be made in both
    // places.
    set_attributes(a, {"_label", "_duration_guess", "_description", "_update_label"});
    // Keywords that the signature does not name are kept here as one mapping and serialised as
    // "view_settings". The geometry constructor relies on this: GeometryView('3D model',
    // duration_guess=1) arrives with view_mode '3D', default_shadow False and up_axis [0, 0, 1].
    set_own(self, "_view_settings"_name, a["kwargs"]);
    return nb::none();
}

// The view method runs on every view request. Its signature must take the
// request's keyword arguments; its result must be of the decorator's class.
nb::object view_wrapper(const Args& a) {
    nb::handle self = a["self"];
    // `__call__` stores this function, so the wrapper can only work once the decorator has been
    // applied.
    nb::object function = get_own(self, "_view_function"_name);
    // The signature is inspected on every call and before the function runs, so a wrong signature
    // shows up when the view is requested, not when the controller class is defined.
    nb::object signature = a.global("signature")(function);
    nb::object name = function.attr("__name__"_name);
    // The test looks at the signature's text, so the name matters as well as the stars: "(self,
    // params, **kwargs: Any)" passes, while "(self, params, **options)" is refused.
    if (!contains(nb::str(signature), "**kwargs"))
        raise_error(a.global("ViewError"),
                    message("Signature of view method '{}' should be of format func(self, ..., **kwargs)", name));
    // Iterating the signature's parameters gives their names in declaration order, and the loop
    // stops after one. For "(params, **kwargs)" the result is "params".
    nb::object first = nb::none();
    for (nb::handle parameter : signature.attr("parameters"_name)) {
        first = nb::borrow(parameter);
        break;
    }
    // A view method without self (a static one) gets the keyword arguments
    // alone.
    const bool takes_self = first.equal(nb::str("self"));
    // Whether the positional arguments are passed on depends purely on that first name being
    // "self". For "(params, **kwargs)" the tuple is empty, and params has to arrive among the
    // keyword arguments.
    nb::object result = call(function, takes_self ? nb::object(nb::borrow(a["args"])) : nb::object(nb::tuple()),
                             a["kwargs"]);
    // The lookup goes through the instance, so it finds the class that the concrete decorator
    // declared in place of View's abstract property.
    nb::object result_type = get_own(self, "_result_type"_name);
    // Instances of a subclass of the result type are accepted too. A view method that forgets its
    // return statement gives None and ends in this error.
    if (!nb::isinstance(result, result_type))
        raise_error(a.global("ViewError"), message("Result of view method '{}' should be of type '{}'.", name,
                                                   result_type.attr("__name__"_name)));
    return result;
}

void declare_view(ModuleBody& body) {
    // ABC must already be in the module body here; as the base it makes Python refuse to
    // instantiate a class whose abstract property has not been replaced.
    ClassStatement cls(body, "View", {body["ABC"]});
    cls.doc("The base class of the function decorators that specify which view a controller method returns; "
            "not to be used directly in an app.");
    cls.method("__init__",
               "(self, label: str, duration_guess: int, *, description: str = None, update_label: str = None, "
               "**kwargs: Any)",
               "label: the name shown on the view's tab in the interface, for example 3D Representation.\n"
               "duration_guess: the estimated computation time of the view in seconds; views estimated above "
               "3 seconds get a manual refresh button. The estimate need only be close to the real maximum "
               "time.\n"
               "description: further information, shown to the user as a tooltip on hover.\n"
               "update_label: the name shown on the update button of a slow view.",
               view_init);
    cls.method("__call__", "(self, view_function: Callable) -> Callable",
               "Applies the decorator to the controller method.", [](const Args& a) -> nb::object {
                   // An instance holds a single function, and a second application would replace
                   // the first. What is returned is the wrapper looked up on this instance, so the
                   // name in the controller class leads back to the settings and function stored
                   // here.
                   set_attributes(a, {"_view_function"});
                   return a["self"].attr("_wrapper"_name);
               });
    // The getter only raises; a usable decorator replaces the property with a plain class
    // attribute, as decorator() does below.
    cls.abstract_property("_result_type", {.get = [](const Args&) { raise_error(PyExc_NotImplementedError); },
                                           .get_signature = "(self) -> Type[_ViewResult]",
                                           .doc = "The result class that the decorated method must return."});
    cls.method("_wrapper", "(self, *args: Any, **kwargs: Any) -> _ViewResult",
               "Evaluates the view method, enforcing its signature and validating the type of its result.",
               view_wrapper);
    cls.method("_serialize", "(self) -> dict", [](const Args& a) {
        nb::handle self = a["self"];
        nb::dict definition;
        // These values exist once View's constructor has run. Texts that were not given stay in
        // the mapping as None, so the keys are the same for each view.
        definition["label"_name] = get_own(self, "_label"_name);
        definition["duration_guess"_name] = get_own(self, "_duration_guess"_name);
        definition["description"_name] = get_own(self, "_description"_name);
        definition["update_label"_name] = get_own(self, "_update_label"_name);
        definition["view_settings"_name] = get_own(self, "_view_settings"_name);
        // The type name comes from the result class, not from the decorator, so a result class
        // used with a new decorator needs a `_view_type_name`.
        definition["view_type"_name] = get_own(self, "_result_type"_name).attr("_view_type_name"_name);
        return definition;
    });
    cls.finish();
}

// --- The geometry decorators: their own settings, checked before the common ones.

nb::object geometry_view_init(const Args& a) {
    // The axis is settled before View's constructor is called, so a bad up_axis is reported ahead
    // of a bad label or duration_guess.
    nb::handle up_axis = a["up_axis"], view_mode = a["view_mode"];
    nb::list axis;
    if (up_axis.equal(nb::str("Y"))) {
        // 'Y' conflicts with the fixed xy-plane camera of '2D'. 'Z' is the default and is accepted
        // in both modes.
        if (view_mode.equal(nb::str("2D")))
            raise_error(PyExc_ValueError, "Cannot set 'up_axis' if view_mode is set to '2D'.");
        // The axis is stored as an x, y, z direction instead of the letter: 'Y' becomes [0, 1, 0]
        // and 'Z' becomes [0, 0, 1].
        for (int c : {0, 1, 0}) axis.append(c);
    } else if (up_axis.equal(nb::str("Z"))) {
        for (int c : {0, 0, 1}) axis.append(c);
    } else {
        // The comparison is exact, so 'y' or 'X' ends here. Raising also guarantees that the list
        // is filled when it is passed on.
        raise_error(PyExc_ValueError, "'up_axis' should be 'Y' or 'Z'.");
    }
    // View's signature does not name view_mode, default_shadow and up_axis, so they fall into its
    // **kwargs and become the view settings. The common arguments go through View's own checks.
    a.super().attr("__init__"_name)(a["label"], a["duration_guess"], "description"_a = a["description"],
                               "update_label"_a = a["update_label"], "view_mode"_a = view_mode,
                               "default_shadow"_a = a["default_shadow"], "up_axis"_a = axis);
    return nb::none();
}

// --- The older fixed-type image decorators: a warning, then View's constructor.

// Bound to the constructor of each of the six decorators.
struct DeprecatedView {
    // Printed in the warning, so it must equal the name under which the class is declared below.
    const char* name;
    // Chooses the replacement that the warning names: SVGView points to ImageView, SVGAndDataView
    // to ImageAndDataView.
    bool with_data;
};

// The constructors keep the addresses of these constants and read them whenever a decorator is
// constructed, long after declare_views has returned, so they must stay at namespace scope.
constexpr DeprecatedView svg_view{"SVGView", false}, svg_and_data_view{"SVGAndDataView", true},
    png_view{"PNGView", false}, png_and_data_view{"PNGAndDataView", true}, jpg_view{"JPGView", false},
    jpg_and_data_view{"JPGAndDataView", true};

nb::object deprecated_view_init(const Args& a) {
    // One body serves all six classes; the constant bound to the constructor tells it which class
    // it is acting for.
    const DeprecatedView& view = a.constant<DeprecatedView>();
    warn(a, PyExc_DeprecationWarning,
         message("{} will be replaced by the generic {} in the future, which allows for a dynamic image type. Run "
                 "'tessam-cli fix -u 82' to automatically update your code.\nSee upgrade instruction U82 for more "
                 "detail.",
                 view.name, view.with_data ? "ImageAndDataView" : "ImageView"));
    // The arguments are handed over unchanged, so a missing label or a wrong duration_guess is
    // reported by View's constructor, after the warning.
    call(a.super().attr("__init__"_name), a["args"], a["kwargs"]);
    return nb::none();
}

// A decorator class: `class <name>(View): _result_type = <result>`, with its
// own constructor where it has one.
void decorator(ModuleBody& body, const char* name, const char* result, const char* doc,
               const char* init = nullptr, Body init_body = nullptr, const char* init_doc = nullptr) {
    // View and the result class are looked up by name at this moment, so both must already be
    // declared in the module body.
    ClassStatement cls(body, name, {body["View"]});
    cls.doc(doc);
    // Replaces the abstract property, which is what makes the class instantiable.
    cls.attribute("_result_type", body[result]);
    // Without a constructor of its own the class inherits View's, including its habit of keeping
    // extra keywords as view settings.
    if (init) cls.method("__init__", init, init_doc, init_body);
    cls.finish();
}

}  // namespace

// The result classes named here must be in the module body before this runs. Among these calls
// only View's has to come first, as no decorator builds on another one.
void declare_views(ModuleBody& body) {
    declare_view(body);

    // The defaults in this signature are what geometry_view_init receives for omitted arguments,
    // so they must be values it accepts: 'Z' works with either view mode.
    decorator(body, "GeometryView", "GeometryResult",
              "A geometry view, 2D or 3D::\n\n"
              "    @GeometryView('3D model', duration_guess=1)\n"
              "    def get_geometry_view(self, params, **kwargs):\n"
              "        return GeometryResult(geometry)\n",
              "(self, label: str, duration_guess: int, *, description: str = None, update_label: str = None, "
              "view_mode: str = '3D', default_shadow: bool = False, up_axis: str = 'Z')",
              geometry_view_init, geometry_form_doc);
    decorator(body, "DataView", "DataResult",
              "A data view with calculation results::\n\n"
              "    @DataView('Results', duration_guess=1)\n"
              "    def get_data_view(self, params, **kwargs):\n"
              "        return DataResult(DataGroup(DataItem('Force', 12.5, suffix='kN')))\n");
    // Its constructor takes the geometry view's documentation.
    decorator(body, "GeometryAndDataView", "GeometryAndDataResult",
              "Geometries and data combined::\n\n"
              "    @GeometryAndDataView('Model and results', duration_guess=1)\n"
              "    def get_view(self, params, **kwargs):\n"
              "        return GeometryAndDataResult(geometry, DataGroup(DataItem('Mass', 20, suffix='t')))\n",
              "(self, label: str, duration_guess: int, *, description: str = None, update_label: str = None, "
              "view_mode: str = '3D', default_shadow: bool = False, up_axis: str = 'Z')",
              geometry_view_init, geometry_form_doc);
    // The bound constant has to belong to the class named in the same call; a mismatch would still
    // construct, but would warn about the wrong class.
    decorator(body, "SVGView", "SVGResult",
              "An SVG image; superseded by ImageView::\n\n"
              "    @SVGView('Drawing', duration_guess=1)\n"
              "    def get_svg_view(self, params, **kwargs):\n"
              "        return SVGResult(svg)\n",
              "(self, *args: Any, **kwargs: Any)", Body(deprecated_view_init, &svg_view));
    decorator(body, "SVGAndDataView", "SVGAndDataResult",
              "An SVG image and data; superseded by ImageAndDataView::\n\n"
              "    @SVGAndDataView('Drawing', duration_guess=1)\n"
              "    def get_svg_view(self, params, **kwargs):\n"
              "        return SVGAndDataResult(svg, data)\n",
              "(self, *args: Any, **kwargs: Any)", Body(deprecated_view_init, &svg_and_data_view));
    decorator(body, "GeoJSONView", "GeoJSONResult",
              "GeoJSON (geographic data)::\n\n"
              "    @GeoJSONView('Map', duration_guess=1)\n"
              "    def get_geojson_view(self, params, **kwargs):\n"
              "        return GeoJSONResult({'type': 'FeatureCollection', 'features': []})\n");
    decorator(body, "GeoJSONAndDataView", "GeoJSONAndDataResult",
              "GeoJSON and data::\n\n"
              "    @GeoJSONAndDataView('Map', duration_guess=1)\n"
              "    def get_geojson_view(self, params, **kwargs):\n"
              "        return GeoJSONAndDataResult(geojson, data)\n");
    decorator(body, "MapView", "MapResult",
              "A map (geographic data)::\n\n"
              "    @MapView('Map', duration_guess=1)\n"
              "    def get_map_view(self, params, **kwargs):\n"
              "        return MapResult([MapPoint(52.0, 4.5)])\n");
    decorator(body, "MapAndDataView", "MapAndDataResult",
              "A map and data::\n\n"
              "    @MapAndDataView('Map', duration_guess=1)\n"
              "    def get_map_view(self, params, **kwargs):\n"
              "        return MapAndDataResult([MapPoint(52.0, 4.5)], data)\n");
    decorator(body, "ImageView", "ImageResult",
              "An image of type svg, jpeg, png or gif::\n\n"
              "    @ImageView('Image', duration_guess=1)\n"
              "    def get_image_view(self, params, **kwargs):\n"
              "        return ImageResult.from_path('plot.png')\n");
    decorator(body, "ImageAndDataView", "ImageAndDataResult",
              "An image (svg, jpeg, png or gif) and data::\n\n"
              "    @ImageAndDataView('Image', duration_guess=1)\n"
              "    def get_image_view(self, params, **kwargs):\n"
              "        return ImageAndDataResult(image, data)\n");
    decorator(body, "PNGView", "PNGResult",
              "A PNG image; superseded by ImageView::\n\n"
              "    @PNGView('Image', duration_guess=1)\n"
              "    def get_png_view(self, params, **kwargs):\n"
              "        return PNGResult(png)\n",
              "(self, *args: Any, **kwargs: Any)", Body(deprecated_view_init, &png_view));
    decorator(body, "PNGAndDataView", "PNGAndDataResult",
              "A PNG image and data; superseded by ImageAndDataView::\n\n"
              "    @PNGAndDataView('Image', duration_guess=1)\n"
              "    def get_png_view(self, params, **kwargs):\n"
              "        return PNGAndDataResult(png, data)\n",
              "(self, *args: Any, **kwargs: Any)", Body(deprecated_view_init, &png_and_data_view));
    decorator(body, "JPGView", "JPGResult",
              "A JPG image; superseded by ImageView::\n\n"
              "    @JPGView('Image', duration_guess=1)\n"
              "    def get_jpg_view(self, params, **kwargs):\n"
              "        return JPGResult(jpg)\n",
              "(self, *args: Any, **kwargs: Any)", Body(deprecated_view_init, &jpg_view));
    decorator(body, "JPGAndDataView", "JPGAndDataResult",
              "A JPG image and data; superseded by ImageAndDataView::\n\n"
              "    @JPGAndDataView('Image', duration_guess=1)\n"
              "    def get_jpg_view(self, params, **kwargs):\n"
              "        return JPGAndDataResult(jpg, data)\n",
              "(self, *args: Any, **kwargs: Any)", Body(deprecated_view_init, &jpg_and_data_view));
    decorator(body, "WebView", "WebResult",
              "Web content::\n\n"
              "    @WebView('Page', duration_guess=1)\n"
              "    def get_web_view(self, params, **kwargs):\n"
              "        return WebResult(html='<p>Hello</p>')\n");
    decorator(body, "WebAndDataView", "WebAndDataResult",
              "Web content and data::\n\n"
              "    @WebAndDataView('Page', duration_guess=1)\n"
              "    def get_web_view(self, params, **kwargs):\n"
              "        return WebAndDataResult(html='<p>Hello</p>', data=data)\n");
    decorator(body, "PlotlyView", "PlotlyResult",
              "A Plotly figure::\n\n"
              "    @PlotlyView('Chart', duration_guess=1)\n"
              "    def get_plotly_view(self, params, **kwargs):\n"
              "        return PlotlyResult(figure.to_json())\n");
    decorator(body, "PlotlyAndDataView", "PlotlyAndDataResult",
              "A Plotly figure and a data view combined::\n\n"
              "    @PlotlyAndDataView('Chart', duration_guess=1)\n"
              "    def get_plotly_view(self, params, **kwargs):\n"
              "        return PlotlyAndDataResult(figure.to_json(), data)\n");
    // Uses View's constructor as it stands, so the estimate is still required and must be exactly
    // an int.
    decorator(body, "PDFView", "PDFResult",
              "A PDF document::\n\n"
              "    @PDFView('Report', duration_guess=1)\n"
              "    def get_pdf_view(self, params, **kwargs):\n"
              "        return PDFResult.from_path('report.pdf')\n");
}

}  // namespace tessam::views
