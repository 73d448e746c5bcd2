// The Word module: tags and images for a Word template, and its filling by the platform's template-filling
// service. The request body puts template and tags in temporary storage and reserves a location for the
// result; then the service is called.
#include "support/support.hpp"
#include "support/json.hpp"

namespace tessam::word {
namespace {

using namespace nb::literals;

// --- WordFileComponent, WordFileTag, WordFileImage: what goes at one tag of a template, each writing its own
// entry of the request's "tags".

void declare_component(ModuleBody& body) {
    // Base of the tag and image classes. "ABC" is looked up in the module body at this point, so
    // its import has to come first.
    ClassStatement cls(body, "WordFileComponent", {body["ABC"]});
    cls.doc("What goes at one tag of a Word template.");
    // Abstract, but with a body that does the work: subclasses reach it through super to store the
    // identifier that later keys their entry.
    cls.abstract_method("__init__", "(self, identifier: str)", ":param identifier: the name of the tag in the template.\n",
                        [](const Args& a) { set_attributes(a, {"identifier"}); });
    // A subclass returns a dict with its identifier as the single key, ready to be merged into the
    // request's "tags". The base has nothing to return, so a call that ends up here raises.
    cls.abstract_method("_serialize", "(self) -> dict", [](const Args&) { raise_error(PyExc_NotImplementedError); });
    cls.finish();
}

// Needs WordFileComponent in the body already, as it is looked up by name for the list of bases.
void declare_tag(ModuleBody& body) {
    ClassStatement cls(body, "WordFileTag", {body["WordFileComponent"]});
    cls.doc("A value placed at a tag of a Word template.");
    cls.method("__init__", "(self, identifier: str, value: Any)",
               ":param identifier: the name of the tag in the template.\n"
               ":param value: what the tag shows; it must be a value JSON can hold.\n",
               [](const Args& a) {
                   // The base constructor stores the identifier; only the value is left to store
                   // here. Serialization reads both.
                   a.super().attr("__init__"_name)(a["identifier"]);
                   set_attributes(a, {"value"});
               });
    cls.method("_serialize", "(self) -> dict", [](const Args& a) {
        nb::handle self = a["self"];
        // Two levels are built: the inner dict describes the content and the outer one files it
        // under the tag's name. Identifier "city" with value "Delft" gives {"city": {"value":
        // "Delft"}}.
        nb::dict inner, entry;
        inner["value"_name] = get_own(self, "value"_name);
        entry[get_own(self, "identifier"_name)] = inner;
        return entry;
    });
    cls.finish();
}

// An image differs from a tag in two ways: its content is turned into text at construction, and
// its entry carries a type and a size next to the value.
void declare_image(ModuleBody& body) {
    ClassStatement cls(body, "WordFileImage", {body["WordFileComponent"]});
    cls.doc("An image placed at a tag of a Word template.");
    cls.method("__init__", "(self, file: BytesIO, identifier: str, width: (int) = None, height: (int) = None)",
               ":param file: the image as a byte stream.\n"
               ":param identifier: the name of the tag in the template.\n"
               ":param width: the width in points; with only one of width and height the other keeps the\n"
               "    image's aspect ratio, with neither the image keeps its own size.\n"
               ":param height: the height in points.\n",
               [](const Args& a) {
                   nb::handle self = a["self"];
                   a.super().attr("__init__"_name)(a["identifier"]);
                   // Encoding happens here and not at serialization, so the stream may be closed
                   // once the constructor returns. The static method is reached through self,
                   // which lets a subclass supply its own.
                   set_own(self, "file_content"_name, self.attr("_get_file_content"_name)(a["file"]));
                   set_attributes(a, {"width", "height"});
               });
    // The whole stream from its first byte, as base64 text; the stream's position is kept.
    cls.static_method("_get_file_content", "(file: BytesIO) -> str", [](const Args& a) {
        nb::object data = read_from_start(a["file"]);
        // JSON has no type for bytes, so the base64 bytes are decoded to text. An empty stream
        // gives an empty string and raises nothing here.
        return a.global("base64").attr("b64encode"_name)(data).attr("decode"_name)("utf-8");
    });
    cls.class_method("from_path",
                     "(cls, file_path: Union[str, bytes, Path], identifier: str, width: (int) = None, "
                     "height: (int) = None) -> 'WordFileImage'",
                     "An image read from a file.", [](const Args& a) {
                         // Declared outside the callback so that the instance outlives the block
                         // in which the file is open.
                         nb::object made;
                         with_block(a.global("open")(a["file_path"], "rb"), [&](nb::handle opened) {
                             // The constructor reads the whole file, so it has to run while the
                             // file is open. The arguments go by position and must keep the order
                             // of the constructor's signature: file, identifier, width, height.
                             made = a["cls"](opened, a["identifier"], a["width"], a["height"]);
                         });
                         return made;
                     });
    cls.method("_serialize", "(self) -> dict", [](const Args& a) {
        nb::handle self = a["self"];
        nb::dict inner, entry;
        inner["value"_name] = get_own(self, "file_content"_name);
        // Marks the entry as an image; a plain tag writes no "type". A width or height that was
        // not given is still written, as None, which becomes null in the JSON.
        inner["type"_name] = "image";
        inner["width"_name] = get_own(self, "width"_name);
        inner["height"_name] = get_own(self, "height"_name);
        entry[get_own(self, "identifier"_name)] = inner;
        return entry;
    });
    cls.finish();
}

// --- WordFileResult, WordFileTemplate and the functions

void declare_result(ModuleBody& body) {
    // Holds the bytes of a filled document. render makes one from the downloaded file, and the
    // property below hands the bytes out.
    ClassStatement cls(body, "WordFileResult");
    cls.doc("The filled document of a rendered template.");
    cls.method("__init__", "(self, *, file_content: bytes = None)", [](const Args& a) {
        nb::handle content = a["file_content"];
        // None is accepted and means that there is no content. Anything else must be a bytes
        // object: a bytearray or a BytesIO is refused with a TypeError naming its type, so a wrong
        // argument shows up here and not when the content is read.
        if (!content.is_none() && !nb::isinstance<nb::bytes>(content))
            raise_error(PyExc_TypeError, message("file_content must be bytes or None, not {}", type_name_of(content)));
        set_own(a["self"], "_file_content"_name, content);
    });
    cls.property("file_content", {.get =
                                      [](const Args& a) {
                                          nb::object content = get_own(a["self"], "_file_content"_name);
                                          // The test is for None and not for emptiness, so b""
                                          // counts as content and is returned.
                                          if (content.is_none())
                                              raise_error(PyExc_ValueError, "This result does not have file_content");
                                          return content;
                                      },
                                  .get_signature = "(self) -> bytes",
                                  .doc = "The filled document's bytes."});
    cls.finish();
}

// Fills the template; gives the body whose "result_download_url" now serves the filled document.
nb::object filled_body(const Args& a, nb::handle file, nb::handle components) {
    // Building the body uploads the input and reserves the place for the result, so it must come
    // before the service call, which is given those locations. Both steps are looked up by the
    // names under which declare_functions defines them.
    nb::object body = a.global("_create_fill_word_file_request_body")(file, components);
    // The call's own result is not used: the filled document is fetched from the reserved download
    // URL. If the call raises, no body is returned and the callers never get to the download.
    a.global("_call_fill_word_file_addon")(body);
    return body;
}

// Keeps a template, its components and the latest result together. Constructing one contacts no
// service; the upload and the filling happen in render.
void declare_template(ModuleBody& body) {
    ClassStatement cls(body, "WordFileTemplate");
    cls.doc("A Word template (.docx) with the components that fill it. Prefer `render_word_file`, which gives the\n"
            "    filled document as a File.\n"
            "    ");
    cls.method("__init__", "(self, file: BytesIO, components: List[WordFileComponent])",
               ":param file: the .docx template as a BytesIO.\n"
               ":param components: the tags and images that fill it.\n",
               [](const Args& a) {
                   nb::handle self = a["self"];
                   set_own(self, "_file"_name, a["file"]);
                   set_own(self, "_components"_name, a["components"]);
                   // None marks a template that has not been rendered yet; the result property
                   // tests for it.
                   set_own(self, "_result"_name, nb::none());
               });
    cls.class_method("from_path",
                     "(cls, file_path: Union[str, bytes, Path], components: List[WordFileComponent]) "
                     "-> 'WordFileTemplate'",
                     "A template read from a file.", [](const Args& a) {
                         // The file's bytes go into a stream in memory, so the template can be
                         // rendered after the file itself has been closed.
                         nb::object stream = a.global("BytesIO")();
                         with_block(a.global("open")(a["file_path"], "rb"), [&](nb::handle opened) {
                             // The write leaves the stream standing at its end. It need not be
                             // rewound, because the request body reads the template from its first
                             // byte.
                             stream.attr("write"_name)(opened.attr("read"_name)());
                         });
                         return a["cls"](stream, a["components"]);
                     });
    cls.method("render", "(self) -> WordFileResult", "Fills the template through the platform's service.",
               [](const Args& a) {
                   nb::handle self = a["self"];
                   // File and components are read anew at each call, so a second render uploads
                   // again, reserves a new location and fetches a new document.
                   nb::object template_file = get_own(self, "_file"_name);
                   nb::object body = filled_body(a, template_file, get_own(self, "_components"_name));
                   nb::object file = a.global("File").attr("from_url"_name)(body["result_download_url"_name]);
                   // The document is downloaded here as bytes, so the result does not depend on
                   // how long the download URL stays valid.
                   nb::object result =
                       a.global("WordFileResult")("file_content"_a = file.attr("getvalue_binary"_name)());
                   // Stored as the last step: if the upload, the service or the download raises,
                   // the result of an earlier render stays in place.
                   set_own(self, "_result"_name, result);
                   return result;
               });
    cls.property("result", {.get =
                                [](const Args& a) {
                                    nb::object result = get_own(a["self"], "_result"_name);
                                    // Reading the result does not start a render; before the first
                                    // successful one it raises WordFileError.
                                    if (result.is_none())
                                        raise_error(a.global("WordFileError"),
                                                    "Render template first before trying to get results");
                                    return result;
                                },
                            .get_signature = "(self) -> WordFileResult",
                            .doc = "The result of the last successful render."});
    cls.finish();
}

// Works in three stages: merge the components into one "tags" dict, upload template and tags as
// one JSON file, and reserve a location for the result. The checks on the tags come first, so a
// duplicate is reported before anything is uploaded.
nb::object create_request_body(const Args& a) {
    nb::dict tags;
    for (nb::handle component : iterate(a["components"], "components must be a list of WordFileComponent")) {
        nb::object identifier = get_own(component, "identifier"_name);
        // The merge below would silently replace an earlier entry with the same key. With
        // components "name", "date" and "name", the first two are merged and the third raises. An
        // empty list passes and gives empty tags.
        if (contains(tags, identifier))
            raise_error(a.global("WordFileError"), message("There are two equal tags: {}", identifier));
        // Each component writes its own entry, so a new kind of component needs no change here as
        // long as it has an identifier and a _serialize that uses it as key.
        tags.attr("update"_name)(component.attr("_serialize"_name)());
    }

    nb::object data = read_from_start(a["template"]);

    nb::object api = a.global("API")();
    nb::dict payload;
    // Base64 text consists of ASCII characters only, so this decode cannot fail whatever the
    // template holds.
    payload["file_content"_name] = a.global("base64").attr("b64encode"_name)(data).attr("decode"_name)("ascii");
    payload["tags"_name] = tags;
    // Template and tags travel together as one JSON document in temporary storage. The request to
    // the service then stays small, since it carries locations instead of content.
    nb::object file = a.global("File").attr("from_data"_name)(json_dumps(a.global("json"), payload));

    nb::object download_url;
    // The upload has to happen within the block, while the stream is open; only the URL is carried
    // out of it.
    with_block(file.attr("open_binary"_name)(),
               [&](nb::handle stream) { download_url = api.attr("_upload_temporary_file"_name)(stream); });
    // The second location, for the filled document: upload URL, form data, download URL.
    auto reserved = unpack(api.attr("_generate_temporary_file_urls"_name)(), 3);

    // The first URL is where the service reads its input, the next two entries tell it where and
    // how to store the result, and the last is where filled_body's callers fetch the document. The
    // order of the reserved parts matters: upload URL, form data, download URL.
    nb::dict body;
    body["download_url"_name] = download_url;
    body["result_upload_url"_name] = reserved[0];
    body["result_upload_kwargs"_name] = reserved[1];
    body["result_download_url"_name] = reserved[2];
    return body;
}

// The last two names begin with an underscore but are looked up by filled_body, so renaming one
// here means renaming it there as well.
void declare_functions(ModuleBody& body) {
    body.def("render_word_file", "(template: BytesIO, components: List[WordFileComponent]) -> File",
             "Fills a Word template (.docx) with the components through the platform's service.\n\n"
             ":param template: the template as a byte stream.\n"
             ":param components: the tags and images that fill it.\n"
             ":returns: the filled document as a File.\n",
             [](const Args& a) {
                 // The same two steps as in WordFileTemplate.render, but the File is returned as
                 // it is and nothing is kept between calls.
                 nb::object body = filled_body(a, a["template"], a["components"]);
                 return a.global("File").attr("from_url"_name)(body["result_download_url"_name]);
             });
    body.def("_create_fill_word_file_request_body",
             "(template: BytesIO, components: List[WordFileComponent]) -> dict", create_request_body);
    body.def("_call_fill_word_file_addon", "(body: dict) -> None", [](const Args& a) {
        // The declared dict lets None through, but the service needs a body: None is refused like any other
        // type.
        if (a["body"].is_none()) raise_incorrect_type("body", "dict", a["body"]);
        nb::dict mapping;
        // Pairs the service's error name with WordFileError, the class that is also raised for
        // duplicate tags, so callers have one exception type for a template that cannot be filled.
        mapping["TemplateSyntaxError"_name] = a.global("WordFileError");
        a.global("_post_on_addon_endpoint")("fillwordfile/v3/jobs/", a["body"], "timeout"_a = 60,
                                            "error_mapping"_a = mapping);
    });
}

}  // namespace
}  // namespace tessam::word

TESSAM_MODULE("Word documents filled from a template with tagged values and images by the platform's service.",
              body) {
    using namespace tessam;
    using namespace tessam::word;

    // The imports come before the declarations because the first class needs "ABC" from the body.
    // The function bodies look up base64, json, API, File and WordFileError by these same names
    // when they run.
    body.import("base64");
    body.import("json");
    body.from_import("abc", {"ABC", "abstractmethod"});
    body.from_import("io", {"BytesIO"});
    body.from_import("pathlib", {"Path"});
    body.from_import("typing", {"Any", "List", "Union"});
    body.from_import("entiqa", {"API"}, 2);
    body.from_import("core", {"_post_on_addon_endpoint", "File"}, 2);
    body.from_import("errors", {"WordFileError"}, 2);

    // The component class has to be first, as tag and image name it as their base. The classes and
    // functions after them refer to each other only when called.
    declare_component(body);
    declare_tag(body);
    declare_image(body);
    declare_result(body);
    declare_template(body);
    declare_functions(body);
}
