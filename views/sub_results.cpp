/*
 * Registers the abstract base of the parts of a view result, the abstract base of the view
 * results, and the seven typed parts, by running one class statement after another against the
 * module body. A view result is not itself a part: it exposes its parts through a dictionary, and
 * both sides share one validation signature. A part has to serialise itself, while validation is
 * optional because the base supplies a version that accepts everything. The base part has to be
 * declared before the seven that derive from it.
 */
#include "views/views.hpp"

namespace tessam::views {

namespace {

// The fallback behind the abstract method. A concrete part overrides it, so it is reached when an
// override calls up to its base, and it then raises instead of returning an empty value that could
// pass for real output.
nb::object sub_result_serialize(const Args&) { raise_error(PyExc_NotImplementedError); }

// A part has nothing to check against the summary unless it says otherwise.
nb::object sub_result_validate(const Args&) { return nb::none(); }

// One body serves both abstract properties of the view result base, since neither has a value to
// give at that level. A subclass that defers to it gets NotImplementedError with the text "ABC".
nb::object view_result_abstract(const Args&) { raise_error(PyExc_NotImplementedError, "ABC"); }

}  // namespace

// Each class statement sits in its own block, so its helper object is gone before the next one
// starts. Bases are looked up by name in the module body, which ties the order: moving a part
// above _SubResult would leave that lookup without its class.
void declare_sub_results(ModuleBody& body) {
    {
        ClassStatement cls(body, "_SubResult", {body["ABC"]});
        cls.doc("One typed part of a view result. A view result is a combination of such parts, so that the "
                "kinds of view combine freely; every part provides at least its serialisation.");
        // The return type is a union because the parts differ: the data part gives a list, the
        // other six give a dict. Code that handles parts through this base has to cope with both.
        cls.abstract_method("_serialize", "(self) -> Union[list, dict]", sub_result_serialize);
        cls.method("_validate", "(self, summary: 'Summary', method_name: str) -> None", sub_result_validate,
                   "Checks the part against the summary of the entity type.");
        cls.finish();
    }
    {
        // Derives from ABC directly and not from _SubResult, so a result cannot stand in as a part
        // of another result by its type.
        ClassStatement cls(body, "_ViewResult", {body["ABC"]});
        cls.doc("The base of a view result; a subclass is made of the parts that carry the data to visualise.");
        cls.method("__init__", "(self, version: int)", not_available);
        cls.abstract_property("_view_type_name", "(self) -> str", view_result_abstract,
                          "The name of the view type of the result.");
        cls.abstract_property("_sub_results", "(self) -> Dict[str, _SubResult]", view_result_abstract,
                          "The parts of the result, each under the key of its part.");
        // Takes the same two arguments as the _validate of a part, so the summary and the method
        // name can be handed on unchanged.
        cls.method("_validate", "(self, summary: 'Summary', method_name: str) -> None", not_available,
                   "Has every part of the result check itself against the summary, for the view method of "
                   "that name.");
        cls.method("_serialize", "(self) -> dict", not_available);
        cls.finish();
    }
    {
        ClassStatement cls(body, "_DataSubResult", {body["_SubResult"]});
        cls.doc("The data part of a view result.");
        cls.method("__init__", "(self, data: DataGroup)", not_available);
        cls.method("_serialize", "(self) -> list", not_available);
        // Static, so a group can be measured without building a part first. Called with the group
        // alone, both depths start at 1.
        cls.static_method("_get_maximum_data_depth",
                          "(data_group: DataGroup, current_depth: int = 1, max_depth: int = 1) -> int", not_available,
                          "How many levels deep a group of data items is nested.");
        // The one override of _validate among the seven parts; the other six inherit the version
        // that returns None.
        cls.method("_validate", "(self, summary: 'Summary', method_name: str) -> None", not_available,
                   "Checks the data against the summary of the entity type.");
        cls.finish();
    }
    {
        ClassStatement cls(body, "_GeometrySubResult", {body["_SubResult"]});
        cls.doc("The geometry part of a view result.");
        cls.method("__init__",
                   "(self, geometry: Union[TransformableObject, Sequence[TransformableObject], File], "
                   "labels: List[Label] = None)",
                   not_available);
        cls.method("_serialize", "(self) -> dict", not_available);
        cls.finish();
    }
    {
        ClassStatement cls(body, "_ImageSubResult", {body["_SubResult"]});
        cls.doc("The image part of a view result.");
        // image_type may be None but has no default, so the caller has to state it either way.
        cls.method("__init__", "(self, image: File, image_type: Optional[str])", not_available);
        cls.method("_serialize", "(self) -> dict", not_available);
        // A separate method, not an override of _validate: it takes no summary and returns a
        // string.
        cls.method("_validate_type", "(self) -> str", not_available,
                   "Checks the image's content against the expected type and gives the image type.");
        cls.finish();
    }
    {
        ClassStatement cls(body, "_GeoJSONSubResult", {body["_SubResult"]});
        cls.doc("The GeoJSON part of a view result.");
        cls.method("__init__",
                   "(self, geojson: dict, labels: List[MapLabel] = None, legend: MapLegend = None, "
                   "interaction_groups: Dict[str, Sequence[Union[int, str, MapFeature]]] = None)",
                   not_available);
        cls.method("_serialize", "(self) -> dict", not_available);
        cls.finish();
    }
    {
        ClassStatement cls(body, "_WebSubResult", {body["_SubResult"]});
        cls.doc("The web part of a view result.");
        // The star makes both arguments keyword-only, so a call has to say html= or url= and
        // cannot confuse a file with an address by position.
        cls.method("__init__", "(self, *, html: File = None, url: str = None)", not_available);
        cls.method("_serialize", "(self) -> dict", not_available);
        cls.finish();
    }
    {
        ClassStatement cls(body, "_PlotlySubResult", {body["_SubResult"]});
        cls.doc("The Plotly part of a view result.");
        cls.method("__init__", "(self, figure: Union[str, dict])", not_available);
        cls.method("_serialize", "(self) -> dict", not_available);
        cls.finish();
    }
    {
        ClassStatement cls(body, "_PDFSubResult", {body["_SubResult"]});
        cls.doc("The PDF part of a view result.");
        cls.method("__init__", "(self, *, file: File = None, url: str = None)", not_available);
        cls.method("_serialize", "(self) -> dict", not_available);
        cls.finish();
    }
}

}  // namespace tessam::views
