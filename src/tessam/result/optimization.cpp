// OptimizationResultElement and OptimizationResult: an optimisation table of designs.
#include "tessam/result/result.hpp"

namespace tessam::result {

namespace {

// --- OptimizationResultElement

nb::object element_init(const Args& a) {
    nb::handle self = a["self"], analysis_result = a["analysis_result"];
    nb::setattr(self, "_parameter_set", a["params"]);
    // An analysis that is None or empty is stored as a new dict, so element_serialize can call get
    // on it without a test for None.
    nb::setattr(self, "_analysis_result", truthy(analysis_result) ? nb::borrow(analysis_result) : nb::object(nb::dict()));
    return nb::none();
}

// The params pass through _serialize_params, while the analysis goes into the document as it is
// stored. The display texts are an addition to those raw values, not a replacement.
nb::object element_serialize(const Args& a) {
    nb::handle self = a["self"], output_headers = a["output_headers"];
    nb::object analysis = self.attr("_analysis_result");
    nb::dict document;
    document["design"] = a.global("_serialize_params")(self.attr("_parameter_set"));
    document["analysis"] = analysis;
    // An empty dict of headers is not None, so it still adds 'output_display_data', as an empty
    // list.
    if (!output_headers.is_none()) {
        // One text per header, in the headers' order, so that position i of every row belongs to header i.
        nb::list shown;
        nb::object get = analysis.attr("get");
        nb::str empty("");
        // For headers {'a': 'A', 'b': 'B'} and analysis {'b': 3} this gives ['', '3']. The empty
        // default keeps the place of the missing 'a', and nb::str turns each value into text.
        for (nb::handle key : output_headers) shown.append(nb::str(get(key, empty)));
        document["output_display_data"] = shown;
    }
    return document;
}

// --- OptimizationResult

nb::object optimization_init(const Args& a) {
    nb::handle self = a["self"], columns = a["result_column_names_input"], headers = a["output_headers"];
    nb::handle image = a["image"];
    // This is the name Python itself gives to __results inside the class. The string must match
    // the one read in optimization_serialize, as no rewriting happens for names set from C++.
    nb::setattr(self, "_OptimizationResult__results", a["results"]);
    nb::setattr(self, "result_column_names_input", truthy(columns) ? nb::borrow(columns) : nb::object(nb::list()));
    nb::setattr(self, "_output_headers", truthy(headers) ? nb::borrow(headers) : nb::object(nb::dict()));
    nb::list view_results;
    // Without an image the list stays empty, so the loops over the views need no special case.
    if (truthy(image)) view_results.append(image);
    nb::setattr(self, "_view_results", view_results);
    return nb::none();
}

nb::object optimization_serialize(const Args& a) {
    nb::handle self = a["self"];
    nb::object view_results = self.attr("_view_results");
    nb::list definitions, data;
    // Each view adds one definition here and one data entry in the loop below, in the same order,
    // so the two lists pair up by position.
    for (nb::handle view : view_results) {
        nb::dict definition;
        definition["label"] = "";
        definition["type"] = view.attr("_view_type_name");
        definitions.append(definition);
    }
    // The image shows as the platform's own view result document; what the
    // image result checks against a summary does not apply next to a table.
    for (nb::handle view : view_results) data.append(view.attr("_serialize")());

    nb::object output_headers = self.attr("_output_headers");
    nb::dict document;
    document["input_columns"] = self.attr("result_column_names_input");
    nb::list rows;
    // Rows follow the order of the results. All of them get the same headers object, whose values
    // become the labels below, so text i of a row stands under label i.
    for (nb::handle element : self.attr("_OptimizationResult__results"))
        rows.append(element.attr("_serialize")(output_headers));
    document["optimization"] = rows;
    // The values view is turned into a list of labels; the keys serve only to pick each row's
    // texts.
    document["output_headers"] = new_list(output_headers.attr("values")());
    nb::dict views;
    views["definitions"] = definitions;
    views["data"] = data;
    document["views"] = views;
    return document;
}

}  // namespace

void declare_optimization_result_element(ModuleBody& body) {
    ClassStatement cls(body, "OptimizationResultElement");
    cls.method("__init__", "(self, params: Union[dict, Munch], analysis_result: dict = None)", element_init,
               ":param params: the design's complete params, nested by the form's structure.\n"
               ":param analysis_result: the design's analysis results by key.\n");
    cls.method("_serialize", "(self, output_headers: Optional[dict]) -> dict", element_serialize);
    cls.finish();
}

// _SerializableObject must already be bound in body when this runs, because the base class is read
// from it here.
void declare_optimization_result(ModuleBody& body) {
    ClassStatement cls(body, "OptimizationResult", {body["_SerializableObject"]});
    cls.method("__init__",
               "(self, results: List[OptimizationResultElement], result_column_names_input: List[str] = None, "
               "output_headers: dict = None, image: Union[ImageResult, PNGResult, JPGResult, SVGResult] = None)",
               optimization_init,
               ":param results: one element per design; the list order is the row order.\n"
               ":param result_column_names_input: dotted paths of the input params shown as columns.\n"
               ":param output_headers: the column label of each analysis-result key shown, in column order.\n"
               ":param image: an image shown next to the table.\n");
    cls.method("_serialize", "(self) -> dict", optimization_serialize);
    cls.finish();
}

}  // namespace tessam::result
