// WordFileResult, WordFileTemplate, render_word_file and the two steps both
// go through: the request body (template and tags in temporary storage, a
// location reserved for the result) and the call of the filling service.
#include "tessam/external/word/word.hpp"

namespace tessam::word {

namespace {

using namespace nb::literals;

// Accepts bytes or None, where None stands for a result without content. The check excludes
// look-alikes such as bytearray and BytesIO, so whatever the property returns is real bytes.
nb::object result_init(const Args& a) {
    nb::handle content = a["file_content"];
    if (!content.is_none() && !nb::isinstance<nb::bytes>(content))
        raise_error(PyExc_TypeError, message("file_content must be bytes or None, not {}", type_name_of(content)));
    nb::setattr(a["self"], "_file_content", content);
    return nb::none();
}

nb::object result_file_content(const Args& a) {
    nb::object content = a["self"].attr("_file_content");
    // Only None is refused. Empty bytes are valid content and are returned like any other.
    if (content.is_none()) raise_error(PyExc_ValueError, "This result does not have file_content");
    return content;
}

// Stores the inputs without reading them. The None in "_result" means "not rendered yet" and is
// what the result property checks.
nb::object template_init(const Args& a) {
    nb::handle self = a["self"];
    nb::setattr(self, "_file", a["file"]);
    nb::setattr(self, "_components", a["components"]);
    nb::setattr(self, "_result", nb::none());
    return nb::none();
}

nb::object template_from_path(const Args& a) {
    nb::object stream = a.global("BytesIO")();
    // Copies the file into memory, so the file is no longer needed when render runs later. The
    // stream ends up at its end, which does no harm because the template is read from its first
    // byte.
    with_block(a.global("open")(a["file_path"], "rb"),
               [&](nb::handle opened) { stream.attr("write")(opened.attr("read")()); });
    return a["cls"](stream, a["components"]);
}

// Fills the template and gives the body whose "result_download_url" now
// serves the filled document.
nb::object filled_body(const Args& a, nb::handle file, nb::handle components) {
    // This step must come first: it yields the locations that the service call needs. An error in
    // it, such as a duplicate tag, means that the service is not called at all.
    nb::object body = a.global("_create_fill_word_file_request_body")(file, components);
    a.global("_call_fill_word_file_addon")(body);
    return body;
}

// Each call runs the complete cycle of upload, filling and download with the stored file and
// components, and replaces the previous result.
nb::object template_render(const Args& a) {
    nb::handle self = a["self"];
    nb::object body = filled_body(a, self.attr("_file"), self.attr("_components"));
    nb::object file = a.global("File").attr("from_url")(body["result_download_url"]);
    // Fetching the bytes now detaches the result from the temporary download URL.
    nb::object result = a.global("WordFileResult")("file_content"_a = file.attr("getvalue_binary")());
    // Reached only when all steps before it succeeded, so a failed render leaves the earlier
    // result readable.
    nb::setattr(self, "_result", result);
    return result;
}

nb::object template_result(const Args& a) {
    nb::object result = a["self"].attr("_result");
    // WordFileError and not ValueError: the cause is the order of calls, render before result, and
    // not missing content in a result.
    if (result.is_none()) raise_error(a.global("WordFileError"), "Render template first before trying to get results");
    return result;
}

// The variant without state: it returns the File made from the download URL, whereas render reads
// the bytes and keeps them in a WordFileResult.
nb::object render_word_file(const Args& a) {
    nb::object body = filled_body(a, a["template"], a["components"]);
    return a.global("File").attr("from_url")(body["result_download_url"]);
}

// Gives the request body for the filling service: one URL to read the input from, and an upload
// and a download location for the result. The tags are merged and checked before the API object is
// made, so bad components cost no network traffic.
nb::object create_request_body(const Args& a) {
    nb::dict tags;
    for (nb::handle component : iterate(a["components"], "components must be a list of WordFileComponent")) {
        nb::object identifier = component.attr("identifier");
        // Must precede the update, which would overwrite the earlier entry without notice. Two
        // components named "title" therefore raise at the second one.
        if (contains(tags, identifier))
            raise_error(a.global("WordFileError"), message("There are two equal tags: {}", identifier));
        tags.attr("update")(component.attr("_serialize")());
    }

    nb::object data = read_from_start(a["template"]);

    nb::object api = a.global("API")();
    nb::dict payload;
    // The template's bytes must become text to fit in JSON; base64 yields only ASCII characters,
    // so the decode always succeeds.
    payload["file_content"] = a.global("base64").attr("b64encode")(data).attr("decode")("ascii");
    payload["tags"] = tags;
    // A tag value that JSON cannot hold makes dumps raise a TypeError here, still ahead of the
    // upload.
    nb::object file = a.global("File").attr("from_data")(a.global("json").attr("dumps")(payload));

    nb::object download_url;
    // The stream is open only within the block, so the upload is done there and its URL is passed
    // out through the captured variable.
    with_block(file.attr("open_binary")(),
               [&](nb::handle stream) { download_url = api.attr("_upload_temporary_file")(stream); });
    // The second location, for the filled document: upload URL, form data, download URL.
    auto reserved = unpack(api.attr("_generate_temporary_file_urls")(), 3);

    // "download_url" belongs to the input and "result_download_url" to the output; mixing them up
    // would hand callers the uploaded JSON instead of the document.
    nb::dict body;
    body["download_url"] = download_url;
    body["result_upload_url"] = reserved[0];
    body["result_upload_kwargs"] = reserved[1];
    body["result_download_url"] = reserved[2];
    return body;
}

nb::object call_fill_addon(const Args& a) {
    // The declared dict lets None through; the service needs a body, so None is refused as any other type.
    if (a["body"].is_none()) raise_incorrect_type("body", "dict", a["body"]);
    nb::dict mapping;
    // The service's TemplateSyntaxError is tied to WordFileError, so callers catch the same class
    // for it as for duplicate tags.
    mapping["TemplateSyntaxError"] = a.global("WordFileError");
    a.global("_post_on_addon_endpoint")("fillwordfile/v3/jobs/", a["body"], "timeout"_a = 60,
                                        "error_mapping"_a = mapping);
    // Nothing from the service's answer is passed on; success means no exception, and the document
    // is then found at the body's "result_download_url".
    return nb::none();
}

constexpr const char* template_doc =
    "A Word template (.docx) with the components that fill it. Prefer `render_word_file`, which gives the\n"
    "    filled document as a File.\n"
    "    ";

}  // namespace

// These classes have no bases to look up, and their methods find WordFileResult and the underscore
// functions by name at call time. The names given to def below must therefore match the ones used
// in filled_body.
void declare_rendering(ModuleBody& body) {
    {
        ClassStatement cls(body, "WordFileResult");
        cls.doc("The filled document of a rendered template.");
        cls.method("__init__", "(self, *, file_content: bytes = None)", result_init);
        cls.property("file_content", {.get = result_file_content, .get_signature = "(self) -> bytes",
                                      .doc = "The filled document's bytes."});
        cls.finish();
    }
    {
        ClassStatement cls(body, "WordFileTemplate");
        cls.doc(template_doc);
        cls.method("__init__", "(self, file: BytesIO, components: List[WordFileComponent])", template_init,
                   ":param file: the .docx template as a BytesIO.\n"
                   ":param components: the tags and images that fill it.\n");
        cls.class_method("from_path",
                         "(cls, file_path: Union[str, bytes, Path], components: List[WordFileComponent]) "
                         "-> 'WordFileTemplate'",
                         template_from_path, "A template read from a file.");
        cls.method("render", "(self) -> WordFileResult", template_render,
                   "Fills the template through the platform's service.");
        cls.property("result", {.get = template_result, .get_signature = "(self) -> WordFileResult",
                                .doc = "The result of the last successful render."});
        cls.finish();
    }
    body.def("render_word_file", "(template: BytesIO, components: List[WordFileComponent]) -> File",
             render_word_file,
             "Fills a Word template (.docx) with the components through the platform's service.\n\n"
             ":param template: the template as a byte stream.\n"
             ":param components: the tags and images that fill it.\n"
             ":returns: the filled document as a File.\n");
    body.def("_create_fill_word_file_request_body",
             "(template: BytesIO, components: List[WordFileComponent]) -> dict", create_request_body);
    body.def("_call_fill_word_file_addon", "(body: dict) -> None", call_fill_addon);
}

}  // namespace tessam::word
