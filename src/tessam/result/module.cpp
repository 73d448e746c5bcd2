// The result module: what an app's button methods answer with. New params, a
// download of one file or a ZIP archive, an optimisation table of designs, or
// several of them combined.
#include "support/support.hpp"
#include "tessam/result/result_fast_path.hpp"

namespace tessam::result {
namespace {

using namespace nb::literals;

// The class is fetched by name through a.global at each call, not kept in C++, so the test uses
// whatever class the name gives at that moment.
bool is_instance(nb::handle value, const Args& a, nb::handle class_name) {
    return nb::isinstance(value, a.global(class_name));
}

// Only ASCII letters, digits and dots are kept, one underscore per other
// character: no path separator or special character survives.
nb::object create_safe_file_name(const Args& a) {
    nb::object re = a.global("re"_name);
    // An empty object from the fast path means that it made no name, and the regular expression
    // below then does the work. Either way 'my file/v1.txt' should give 'my_file_v1.txt'. Dots are
    // kept wherever they stand, so '../a' gives '.._a'.
    if (nb::object safe = fast::safe_file_name(re, a["file_name"])) return safe;
    return re.attr("sub"_name)("[^A-Za-z0-9.]", "_", a["file_name"]);
}

// --- SetParamsResult

void declare_set_params_result(ModuleBody& body) {
    // The base class is read from body here, so the import that binds _SerializableObject has to
    // run before this function.
    ClassStatement cls(body, "SetParamsResult", {body["_SerializableObject"]});
    cls.doc("New values for the params of the entity being edited, as the answer of a set-params button.\n"
            "\n"
            "    The values are nested by the form's structure; params that are not named keep their values. To set\n"
            "    the number field 'numberfield_1' in section 'section_1' of tab 'tab_1':\n"
            "\n"
            "    .. code-block:: python\n"
            "\n"
            "        @SetParamsButton('Set params', method='set_params')\n"
            "        def set_params(self, params, **kwargs):\n"
            "            return SetParamsResult({'tab_1': {'section_1': {'numberfield_1': 1234}}})\n"
            "\n"
            "    A field is cleared only by sending its empty value (None for a number field).\n"
            "    ");
    // The params are stored without any check of their shape. A value that cannot be serialised
    // therefore shows up in _serialize, not where the result is built.
    cls.method("__init__", "(self, params: Union[dict, Munch])",
               ":param params: the new values, nested by the form's structure.\n",
               [](const Args& a) { set_own(a["self"], "_data"_name, a["params"]); });
    // The document has the single key 'parameters'. The conversion of the nested values is left
    // wholly to _serialize_params, which runs again at each call, on what _data holds then.
    cls.method("_serialize", "(self) -> dict", [](const Args& a) {
        nb::dict document;
        document["parameters"_name] = a.global("_serialize_params")(get_own(a["self"], "_data"_name));
        return document;
    });
    // One top-level key, as a mapping lookup gives it: a missing key is the
    // lookup's KeyError.
    cls.method("get", "(self, key: str) -> Any", "The value given under one top-level key (no dotted paths).\n",
               [](const Args& a) -> nb::object { return get_own(a["self"], "_data"_name)[a["key"]]; });
    cls.finish();
}

// --- DownloadResult

nb::object download_init(const Args& a) {
    nb::handle self = a["self"], file_content = a["file_content"], zipped_files = a["zipped_files"];
    nb::handle file_name = a["file_name"];
    if (file_name.is_none()) raise_error(PyExc_ValueError, "Provide a 'file_name'");
    // These tests look for None, not for emptiness. An empty text, empty bytes or an empty dict of
    // members counts as given, so DownloadResult('', 'a.txt') is accepted and gives an empty file.
    if (file_content.is_none() && zipped_files.is_none())
        raise_error(PyExc_ValueError, "Provide at least one of 'file_content' or 'zipped_files'");
    // After this check exactly one of the two is not None. download_serialize relies on that: it
    // looks at _zipped_files first and takes _file_content for granted otherwise.
    if (!file_content.is_none() && !zipped_files.is_none())
        raise_error(PyExc_ValueError, "Provide one of 'file_content' or 'zipped_files', not both");
    // The safe name is made before anything is stored, so a failure leaves
    // nothing behind.
    nb::object make_safe = a.global("_create_safe_file_name"_name);
    nb::object safe_name;
    if (runs_body(make_safe, create_safe_file_name)) safe_name = fast::safe_file_name(a.global("re"_name), file_name);
    if (!safe_name) safe_name = make_safe(file_name);
    // The attributes are set in two calls so that _file_name lands between _file_content and
    // _encoding. The order of assignment is the order in which an ordinary instance dict lists
    // them.
    set_attributes(a, {"_file_content"});
    set_own(self, "_file_name"_name, safe_name);
    set_attributes(a, {"_encoding", "_zipped_files"});
    return nb::none();
}

// The members' bytes are read whole, wherever an app left a stream.
nb::object member_bytes(const Args& a, nb::handle content) {
    // getvalue gives the full buffer of a BytesIO and leaves its position alone, so the same
    // stream can be serialised again. Members must be BytesIO or File: plain str or bytes, which
    // are accepted as the content of a single file, end in NotImplementedError here.
    if (is_instance(content, a, "BytesIO"_name)) return content.attr("getvalue"_name)();
    if (is_instance(content, a, "File"_name)) return content.attr("getvalue_binary"_name)();
    raise_error(PyExc_NotImplementedError);
}

// Builds the archive in the source of a new File and returns that File, so download_serialize
// sends it through its File branch. The return has to come after the block: a ZIP file gets its
// central directory only when the writer closes, and without it the archive cannot be opened.
nb::object zip_archive(const Args& a, nb::handle members) {
    nb::object archive = a.global("File"_name)();
    nb::object zipfile = a.global("zipfile");
    nb::object zip_file = zipfile.attr("ZipFile"_name);
    nb::object writer = zip_file(get_own(archive, "source"_name), "w", zipfile.attr("ZIP_DEFLATED"_name));
    // Leaving the block finishes the archive, also when a member is refused.
    with_block(writer, [&](nb::handle zf) {
        for (nb::handle entry : members.attr("items"_name)()) {
            auto [name, content] = unpack_pair(entry);
            // The bytes are fetched before writestr is called, so a member of an unsupported type
            // raises before an entry for it is started. The name goes in as the dict key gives it,
            // without the replacement of characters that the download name gets.
            nb::object data = member_bytes(a, content);
            zf.attr("writestr"_name)(name, data);
        }
    });
    return archive;
}

// Brings the content to a BytesIO or a File, uploads it under the stored name and returns only the
// resulting URL. The URL is not kept on the object, so each call uploads once more.
nb::object download_serialize(const Args& a) {
    nb::handle self = a["self"];
    nb::object zipped_files = get_own(self, "_zipped_files"_name);
    nb::object content;
    bool whole = false;  // a stream made here, from its start
    if (!zipped_files.is_none()) {
        // The archive comes back as a File, so whole stays false without effect: that flag is read
        // only in the BytesIO branch.
        content = zip_archive(a, zipped_files);
    } else {
        content = get_own(self, "_file_content"_name);
        // Only text uses _encoding; bytes are wrapped unchanged. With the default 'utf-8' the text
        // 'é' becomes the two bytes C3 A9. A character that the encoding cannot express raises
        // here, before the API object is made.
        if (nb::isinstance<nb::str>(content)) {
            Method encode(content, "encode"_name);
            content = a.global("BytesIO"_name)(encode(get_own(self, "_encoding"_name)));
            whole = true;
        } else if (nb::isinstance<nb::bytes>(content)) {
            content = a.global("BytesIO"_name)(content);
            // A BytesIO built from bytes starts at position 0, so it can be uploaded directly and
            // the copy made further down for an app's own stream is not needed.
            whole = true;
        }
    }

    nb::object api = a.global("API"_name)();
    nb::object file_name = get_own(self, "_file_name"_name);
    nb::object url;
    if (is_instance(content, a, "BytesIO"_name)) {
        // The whole stream travels, wherever the app left its position. An
        // upload from the end would send an empty file and still give a URL.
        if (!whole) content = a.global("BytesIO"_name)(content.attr("getvalue"_name)());
        url = api.attr("_upload_temporary_file"_name)(content, file_name);
    } else if (is_instance(content, a, "File"_name)) {
        // The upload has to happen inside the block, while the stream is open. The lambda captures
        // by reference, which is how url gets out of it; it stays unset if the upload raises.
        const bool completed = with_block(content.attr("open_binary"_name)(), [&](nb::handle stream) {
            url = api.attr("_upload_temporary_file"_name)(stream, file_name);
        });
        // A stream whose exit swallowed the upload's error has given no URL to send.
        if (!completed) raise_unbound_local("url");
    } else {
        // The constructor does not look at the type of file_content, so a value such as a number
        // is refused only here, when the result is serialised.
        raise_error(PyExc_NotImplementedError);
    }
    nb::dict document;
    document["url"_name] = url;
    return document;
}

void declare_download_result(ModuleBody& body) {
    ClassStatement cls(body, "DownloadResult", {body["_SerializableObject"]});
    cls.doc("A download of one file, or of several files gathered in one ZIP archive, as the answer of a download\n"
            "    button.\n"
            "\n"
            "    .. code-block:: python\n"
            "\n"
            "        DownloadResult('content', 'my_file.txt')\n"
            "        DownloadResult(zipped_files={'a.txt': File.from_data('a'), 'b.txt': BytesIO(b'b')}, "
            "file_name='my_file.zip')\n"
            "\n"
            "    In the download name every character other than an ASCII letter, a digit or a dot becomes an\n"
            "    underscore; names of archive members are kept as given.\n"
            "    ");
    cls.method("__init__",
               "(self, file_content: Union[str, bytes, File, BytesIO] = None, file_name: str = None, "
               "encoding: str = 'utf-8', *, zipped_files: Dict[str, Union[File, BytesIO]] = None)",
               ":param file_content: content of a single file.\n"
               ":param file_name: the download name, extension included (of the archive when zipped_files is "
               "given).\n"
               ":param encoding: encoding of file_content when it is text.\n"
               ":param zipped_files: files gathered in one ZIP archive, by their names inside it.\n",
               download_init);
    cls.method("_serialize", "(self) -> dict", download_serialize);
    cls.finish();
}

// --- OptimizationResultElement

nb::object element_serialize(const Args& a) {
    nb::handle self = a["self"], output_headers = a["output_headers"];
    // The constructor puts an empty dict in place of a missing analysis, so the call to get below
    // works for an element without results too.
    nb::object analysis = get_own(self, "_analysis_result"_name);
    nb::dict document;
    document["design"_name] = a.global("_serialize_params")(get_own(self, "_parameter_set"_name));
    document["analysis"_name] = analysis;
    // None leaves the key 'output_display_data' out of the document, while an empty dict gives it
    // an empty list.
    if (!output_headers.is_none()) {
        // One text per header, in header order, so position i of every row
        // belongs to header i.
        nb::list shown;
        nb::object get = analysis.attr("get"_name);
        nb::str empty("");
        // Iterating the headers yields their keys. With headers {'mass': 'Mass', 'cost': 'Cost'}
        // and analysis {'mass': 12.5} the list is ['12.5', '']: a missing key still fills its
        // position, or later texts would move one column to the left. A key that is present with
        // the value None shows as the text 'None'.
        for (nb::handle key : output_headers) shown.append(nb::str(get(key, empty)));
        document["output_display_data"_name] = shown;
    }
    return document;
}

void declare_optimization_result_element(ModuleBody& body) {
    ClassStatement cls(body, "OptimizationResultElement");
    cls.method("__init__", "(self, params: Union[dict, Munch], analysis_result: dict = None)",
               ":param params: the design's complete params, nested by the form's structure.\n"
               ":param analysis_result: the design's analysis results by key.\n",
               [](const Args& a) {
                   nb::handle self = a["self"], analysis_result = a["analysis_result"];
                   set_own(self, "_parameter_set"_name, a["params"]);
                   // Any falsy value, an empty dict included, is replaced by a new dict. An empty
                   // dict that the caller passes and fills afterwards therefore has no effect on
                   // this element.
                   set_own(self, "_analysis_result"_name,
                           truthy(analysis_result) ? nb::borrow(analysis_result) : nb::object(nb::dict()));
               });
    cls.method("_serialize", "(self, output_headers: Optional[dict]) -> dict", element_serialize);
    cls.finish();
}

// --- OptimizationResult

nb::object optimization_init(const Args& a) {
    nb::handle self = a["self"], columns = a["result_column_names_input"], headers = a["output_headers"];
    nb::handle image = a["image"];
    // Python rewrites a private name such as __results inside a class to
    // _OptimizationResult__results. An attribute set from C++ gets no such rewriting, so the full
    // name is spelled out, here and in optimization_serialize alike.
    set_own(self, "_OptimizationResult__results"_name, a["results"]);
    set_own(self, "result_column_names_input"_name,
            truthy(columns) ? nb::borrow(columns) : nb::object(nb::list()));
    set_own(self, "_output_headers"_name, truthy(headers) ? nb::borrow(headers) : nb::object(nb::dict()));
    nb::list view_results;
    // The list holds either no view or one. The image is tested for truth only; its class is not
    // checked, and an object without _view_type_name fails when the table is serialised.
    if (truthy(image)) view_results.append(image);
    set_own(self, "_view_results"_name, view_results);
    return nb::none();
}

// Gathers the columns, the rows and the optional image into one document. Each element's
// _serialize is called with the table's headers, which keeps the texts of the rows in step with
// the column labels.
nb::object optimization_serialize(const Args& a) {
    nb::handle self = a["self"];
    nb::object view_results = get_own(self, "_view_results"_name);
    nb::list definitions, data;
    // definitions and data are filled from the same list in the same order, so entry i of one
    // describes entry i of the other. Any filtering would have to be applied to both loops.
    for (nb::handle view : view_results) {
        nb::dict definition;
        definition["label"_name] = "";
        definition["type"_name] = get_own(view, "_view_type_name"_name);
        definitions.append(definition);
    }
    // The image shows as the platform's own view result document. The image
    // result's checks against a summary do not apply next to a table.
    for (nb::handle view : view_results) data.append(view.attr("_serialize"_name)());

    // optimization_init stores a dict when no headers are given, so the rows receive an empty dict
    // and not None, and each element then adds an empty 'output_display_data'.
    nb::object output_headers = get_own(self, "_output_headers"_name);
    nb::dict document;
    document["input_columns"_name] = get_own(self, "result_column_names_input"_name);
    nb::list rows;
    for (nb::handle element : get_own(self, "_OptimizationResult__results"_name))
        rows.append(element.attr("_serialize"_name)(output_headers));
    document["optimization"_name] = rows;
    // Only the labels travel, not the analysis keys. A dict gives its values in the same order as
    // its keys, so {'mass': 'Mass', 'cost': 'Cost'} becomes ['Mass', 'Cost'] and matches the texts
    // that element_serialize makes from those keys.
    document["output_headers"_name] = new_list(output_headers.attr("values"_name)());
    // The 'views' entry is present without an image as well; both of its lists are then empty.
    nb::dict views;
    views["definitions"_name] = definitions;
    views["data"_name] = data;
    document["views"_name] = views;
    return document;
}

void declare_optimization_result(ModuleBody& body) {
    ClassStatement cls(body, "OptimizationResult", {body["_SerializableObject"]});
    cls.method("__init__",
               "(self, results: List[OptimizationResultElement], result_column_names_input: List[str] = None, "
               "output_headers: dict = None, image: Union[ImageResult, PNGResult, JPGResult, SVGResult] = None)",
               ":param results: one element per design; the list order is the row order.\n"
               ":param result_column_names_input: dotted paths of the input params shown as columns.\n"
               ":param output_headers: the column label of each analysis-result key shown, in column order.\n"
               ":param image: an image shown next to the table.\n",
               optimization_init);
    cls.method("_serialize", "(self) -> dict", optimization_serialize);
    cls.finish();
}

// --- TessamResult

void declare_tessam_result(ModuleBody& body) {
    ClassStatement cls(body, "TessamResult", {body["_SerializableObject"]});
    cls.doc("Several results of a button method combined into one answer: an optimisation table, new params and a\n"
            "    download, each optional.\n"
            "    ");
    cls.method("__init__",
               "(self, optimisation_result: OptimizationResult = None, set_parameters_result: SetParamsResult = None, "
               "download_result: DownloadResult = None, *, optimization_result: OptimizationResult = None, "
               "set_params_result: SetParamsResult = None)",
               ":param optimisation_result: older name of optimization_result.\n"
               ":param set_parameters_result: older name of set_params_result.\n"
               ":param download_result: a download.\n"
               ":param optimization_result: an optimisation table.\n"
               ":param set_params_result: new params.\n",
               [](const Args& a) {
                   nb::handle self = a["self"];
                   // The current names win over the older ones when both are given.
                   nb::handle optimization = a["optimization_result"], set_params = a["set_params_result"];
                   // The choice is made by truth, so None under the current name falls back to the
                   // older one. If that is None too, None is stored and _serialize passes over
                   // this part.
                   set_own(self, "_optimization_result"_name,
                           truthy(optimization) ? optimization : a["optimisation_result"]);
                   set_own(self, "_set_params_result"_name,
                           truthy(set_params) ? set_params : a["set_parameters_result"]);
                   set_own(self, "_download_result"_name, a["download_result"]);
               });
    // Ordinary dict updates: a later result's key replaces an earlier value in
    // place.
    cls.method("_serialize", "(self) -> dict", [](const Args& a) {
        nb::handle self = a["self"];
        nb::dict merged;
        // The order of the names decides which result wins on a shared key. The three result
        // classes declared above use different keys: the table's four, then 'parameters', then
        // 'url'. With all parts None the merged document is an empty dict.
        for (nb::handle name : {"_optimization_result"_name, "_set_params_result"_name, "_download_result"_name}) {
            nb::object part = get_own(self, name);
            if (!part.is_none()) merged.attr("update"_name)(part.attr("_serialize"_name)());
        }
        return merged;
    });
    cls.finish();
}

}  // namespace
}  // namespace tessam::result

TESSAM_MODULE("Results of an app's button methods: new params, downloads and optimisation tables, alone or "
              "combined.",
              body) {
    using namespace tessam;
    using namespace tessam::result;

    body.import("re");
    // This needs the re module already bound in body, so it must stay after the import.
    fast::remember_re(body["re"]);
    body.import("warnings");
    // BytesIO, zipfile, API, File and _serialize_params are looked up by these names through
    // a.global when the methods run, so renaming an import here means changing those lookups as
    // well.
    body.from_import("io", {"BytesIO"});
    body.from_import("typing", {"Dict", "Any", "List", "Optional", "Union"});
    body.import("zipfile");
    body.from_import("entiqa", {"API"}, 1);
    body.from_import("core", {"_SerializableObject", "File"}, 1);
    body.from_import("parametrization", {"_serialize_params"}, 1);
    // Within this module's code these classes occur only in the signature text of
    // OptimizationResult; no method tests an image against them.
    body.from_import("views", {"SVGResult", "PNGResult", "JPGResult", "ImageResult"}, 1);
    // What munch warns about while it first loads is not the app's concern.
    body.ignoring_warnings([&] { body.from_import("munch", {"Munch"}); });

    declare_set_params_result(body);
    // Binds a second name to the same class object, so instances made under either name have one
    // type. The class must be declared before this line, since body is read at once.
    body.bind("SetParametersResult", body["SetParamsResult"]);
    declare_download_result(body);
    declare_optimization_result_element(body);
    body.bind("OptimisationResultElement", body["OptimizationResultElement"]);
    declare_optimization_result(body);
    body.bind("OptimisationResult", body["OptimizationResult"]);
    declare_tessam_result(body);
    // Declaring this after DownloadResult does no harm: download_init looks the name up when an
    // instance is made, not when the class is declared.
    body.def("_create_safe_file_name", "(file_name: str) -> str", create_safe_file_name);
}
