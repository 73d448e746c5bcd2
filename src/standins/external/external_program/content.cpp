// What a job hands to a worker (_JobContent) and the wrapper of a service's
// reply whose members are files (_StreamedDict).
#include "standins/external/external_program/external_program.hpp"

namespace tessam::external_program {

namespace {

using namespace nb::literals;

// --- _JobContent

nb::object job_content_serialize(const Args& a) { return a.global("dict")(a["self"]); }

constexpr const char* job_content_doc =
    "The content of a buffered analysis job: one member per keyword (or per item of one mapping), each a\n"
    "    JSON value; file contents are base64 text. A job returns it from `_generate_job_content`.\n"
    "    ";

// --- _StreamedDict

nb::object streamed_from_dict(const Args& a) { return a["cls"](a["dictionary"]); }

// A member holding no text holds no file: the result is None, never an empty File.
nb::object streamed_get_value_as_file(const Args& a) {
    nb::object value = nb::borrow<nb::dict>(a["self"]).get(a["key"], nb::none());
    if (!truthy(value)) return nb::none();
    nb::object data = decode_base64(a.global("base64"), value);
    if (truthy(a["decompress"])) data = a.global("gzip").attr("decompress")(data);
    return a.global("File").attr("from_data")(data);
}

}  // namespace

void declare_contents(ModuleBody& body) {
    nb::object dict_type = body.eval("dict");
    {
        ClassStatement cls(body, "_JobContent", {dict_type});
        cls.doc(job_content_doc);
        cls.method("_serialize", "(self) -> dict", job_content_serialize, "The members as a plain dictionary.");
        cls.finish();
    }
    ClassStatement cls(body, "_StreamedDict", {dict_type});
    cls.doc("A service's reply whose members may hold files as base64 text, gzip-compressed or not.");
    cls.class_method("from_dict", "(cls, dictionary)", streamed_from_dict, "Wraps a decoded service reply.");
    cls.method("get_value_as_file", "(self, key, decompress=False)", streamed_get_value_as_file,
               "The member's file as a File (gunzipped when `decompress` is true), or None when the member holds "
               "none.");
    cls.finish();
}

}  // namespace tessam::external_program
