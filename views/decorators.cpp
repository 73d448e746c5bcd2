/*
 * Declares the abstract class View and then the decorator subclasses, each tied to the result
 * class that its decorated method must return. Both the base and the result class are looked up by
 * name in the module body, so ABC and the result classes have to be available there before
 * declare_views runs, and View has to be finished before the first subclass. A single helper
 * builds the subclasses. Those that are given a signature get a constructor of their own, and the
 * others inherit View's.
 */
#include "views/views.hpp"

namespace tessam::views {

namespace {

// Signature shared by GeometryView and GeometryAndDataView. It names view_mode, default_shadow and
// up_axis with their defaults where View's signature has **kwargs, so it has no place for other
// keywords.
const char* const geometry_form =
    "(self, label: str, duration_guess: int, *, description: str = None, update_label: str = None, "
    "view_mode: str = '3D', default_shadow: bool = False, up_axis: str = 'Z')";

// One line for each parameter, in the order of geometry_form. The two constants are passed side by
// side and nothing here compares them, so a parameter added to or renamed in one has to be changed
// in the other too.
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

// Leaves the number and names of the arguments open. A decorator with this form does not require
// label and duration_guess by its signature, although the usage examples pass both.
const char* const any_arguments = "(self, *args: Any, **kwargs: Any)";

// A decorator class: `class <name>(View): _result_type = <result>`, with its
// own constructor where it has one.
void decorator(ModuleBody& body, const char* name, const char* result, const char* doc,
               const char* init = nullptr, const char* init_doc = nullptr) {
    // The base is fetched from the body at this moment, which is why View cannot be declared after
    // its subclasses.
    ClassStatement cls(body, name, {body["View"]});
    cls.doc(doc);
    // The class object is stored, not its name, so the result class must exist by now. This plain
    // class attribute takes the place of View's abstract property; a subclass without it would
    // stay abstract and could not be instantiated.
    cls.attribute("_result_type", body[result]);
    // A null init leaves __init__ out of the class, and ordinary inheritance then leads to View's
    // constructor. A null init_doc with a non-null init is also a normal case, used with
    // any_arguments.
    if (init) cls.method("__init__", init, not_available, init_doc);
    cls.finish();
}

}  // namespace

// Only View's place at the front is fixed by lookups. The decorators after it do not look each
// other up, so a new one can go anywhere below View.
void declare_views(ModuleBody& body) {
    {
        // The block keeps this statement local, and finish() is reached inside it, before any
        // subclass asks the body for View.
        ClassStatement cls(body, "View", {body["ABC"]});
        cls.doc("The base class of the function decorators that specify which view a controller method returns; "
                "not to be used directly in an app.");
        // Subclasses without a constructor of their own, such as DataView, are constructed through
        // this form. label and duration_guess have no defaults and are required; what follows the
        // star can be given by name only.
        cls.method("__init__",
                   "(self, label: str, duration_guess: int, *, description: str = None, update_label: str = None, "
                   "**kwargs: Any)",
                   not_available,
                   "label: the name shown on the view's tab in the interface, for example 3D Representation.\n"
                   "duration_guess: the estimated computation time of the view in seconds; views estimated above "
                   "3 seconds get a manual refresh button. The estimate need only be close to the real maximum "
                   "time.\n"
                   "description: further information, shown to the user as a tooltip on hover.\n"
                   "update_label: the name shown on the update button of a slow view.");
        // For @DataView('Results', duration_guess=1), Python first constructs the decorator object
        // and then calls it with the function defined below. Whatever this call returns is bound
        // to the method's name in the controller class.
        cls.method("__call__", "(self, view_function: Callable) -> Callable", not_available,
                   "Applies the decorator to the controller method.");
        // Each subclass made by decorator() answers this with a class attribute, so reading
        // _result_type there gives the class directly, without running a getter.
        cls.abstract_property("_result_type", "(self) -> Type[_ViewResult]", not_available,
                          "The result class that the decorated method must return.");
        cls.method("_wrapper", "(self, *args: Any, **kwargs: Any) -> _ViewResult", not_available,
                   "Evaluates the view method, enforcing its signature and validating the type of its result.");
        cls.method("_serialize", "(self) -> dict", not_available);
        cls.finish();
    }

    // The result name is only a string to the compiler, so a misspelt one goes unnoticed until
    // declare_views runs and looks it up.
    decorator(body, "GeometryView", "GeometryResult",
              "A geometry view, 2D or 3D::\n\n"
              "    @GeometryView('3D model', duration_guess=1)\n"
              "    def get_geometry_view(self, params, **kwargs):\n"
              "        return GeometryResult(geometry)\n",
              geometry_form, geometry_form_doc);
    // No init is passed, so DataView takes View's signature, where a further keyword lands in
    // **kwargs.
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
              geometry_form, geometry_form_doc);
    // With any_arguments, SVGView('Drawing', duration_guess=1) puts 'Drawing' in args and
    // duration_guess in kwargs. No init_doc follows, so it keeps its null default.
    decorator(body, "SVGView", "SVGResult",
              "An SVG image; superseded by ImageView::\n\n"
              "    @SVGView('Drawing', duration_guess=1)\n"
              "    def get_svg_view(self, params, **kwargs):\n"
              "        return SVGResult(svg)\n",
              any_arguments);
    // Derives from View like the others, not from SVGView, so an isinstance check for SVGView does
    // not match this decorator.
    decorator(body, "SVGAndDataView", "SVGAndDataResult",
              "An SVG image and data; superseded by ImageAndDataView::\n\n"
              "    @SVGAndDataView('Drawing', duration_guess=1)\n"
              "    def get_svg_view(self, params, **kwargs):\n"
              "        return SVGAndDataResult(svg, data)\n",
              any_arguments);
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
    // MapResult derives from GeoJSONResult, but the decorators do not mirror that: MapView and
    // GeoJSONView are siblings under View.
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
    // Unlike the decorators for one image type, this one has no open signature: it inherits View's
    // constructor and so requires label and duration_guess.
    decorator(body, "ImageView", "ImageResult",
              "An image of type svg, jpeg, png or gif::\n\n"
              "    @ImageView('Image', duration_guess=1)\n"
              "    def get_image_view(self, params, **kwargs):\n"
              "        return ImageResult.from_path('plot.png')\n");
    // The result class appears twice, as the lookup name and in the usage example, and the two
    // have to be kept in step by hand.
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
              any_arguments);
    decorator(body, "PNGAndDataView", "PNGAndDataResult",
              "A PNG image and data; superseded by ImageAndDataView::\n\n"
              "    @PNGAndDataView('Image', duration_guess=1)\n"
              "    def get_png_view(self, params, **kwargs):\n"
              "        return PNGAndDataResult(png, data)\n",
              any_arguments);
    // The lookup needs the exact name under which the result class was declared: JPGResult,
    // although other texts here call the format jpeg.
    decorator(body, "JPGView", "JPGResult",
              "A JPG image; superseded by ImageView::\n\n"
              "    @JPGView('Image', duration_guess=1)\n"
              "    def get_jpg_view(self, params, **kwargs):\n"
              "        return JPGResult(jpg)\n",
              any_arguments);
    decorator(body, "JPGAndDataView", "JPGAndDataResult",
              "A JPG image and data; superseded by ImageAndDataView::\n\n"
              "    @JPGAndDataView('Image', duration_guess=1)\n"
              "    def get_jpg_view(self, params, **kwargs):\n"
              "        return JPGAndDataResult(jpg, data)\n",
              any_arguments);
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
    // Apart from DataView, this is the one decorator in the list without an AndData counterpart;
    // PDFResult's constructor likewise has no data parameter.
    decorator(body, "PDFView", "PDFResult",
              "A PDF document::\n\n"
              "    @PDFView('Report', duration_guess=1)\n"
              "    def get_pdf_view(self, params, **kwargs):\n"
              "        return PDFResult.from_path('report.pdf')\n");
}

}  // namespace tessam::views
