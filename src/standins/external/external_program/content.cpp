// What a job hands to a worker (_JobContent) and the wrapper of a service's
// reply whose members are files (_StreamedDict).
#include "standins/external/external_program/external_program.hpp"

namespace tessam::external_program {

namespace {

using namespace nb::literals;

// Adds only _serialize to dict; construction, lookup and changes are dict's own. An
// ExternalProgram keeps the object between runs, so members changed after one run go out with the
// next.
void declare_job_content(ModuleBody& body) {
    ClassStatement cls(body, "_JobContent", {body.eval("dict")});
    cls.doc(
        "The content of a buffered analysis job: one member per keyword (or per item of one mapping), each a\n"
        "    JSON value; file contents are base64 text. A job returns it from `_generate_job_content`.\n"
        "    ");
    // The copy is shallow: adding or removing members in it leaves the job's content alone, but
    // nested lists and dictionaries are shared.
    cls.method("_serialize", "(self) -> dict", "The members as a plain dictionary.",
               [](const Args& a) { return a.global("dict")(a["self"]); });
    cls.finish();
}

void declare_streamed_dict(ModuleBody& body) {
    ClassStatement cls(body, "_StreamedDict", {body.eval("dict")});
    cls.doc("A service's reply whose members may hold files as base64 text, gzip-compressed or not.");
    cls.class_method("from_dict", "(cls, dictionary)", "Wraps a decoded service reply.",
                     [](const Args& a) { return a["cls"](a["dictionary"]); });
    // A member without text holds no file: None, never an empty File.
    cls.method("get_value_as_file", "(self, key, decompress=False)",
               "The member's file as a File (gunzipped when `decompress` is true), or None when the member holds "
               "none.",
               [](const Args& a) -> nb::object {
                   // A missing key gives None here rather than a KeyError, and so ends like a
                   // member that is None or ''.
                   nb::object value = a["self"].attr("get"_name)(a["key"], nb::none());
                   if (!truthy(value)) return nb::none();
                   // Base64 is the outer layer, so it comes off before gzip. The caller must know
                   // whether the member is compressed: with decompress left false, gzipped content
                   // comes back still gzipped.
                   nb::object data = decode_base64(a.global("base64"), value);
                   if (truthy(a["decompress"])) data = a.global("gzip").attr("decompress"_name)(data);
                   // from_data stores the bytes in the File, which then needs neither this reply
                   // nor a further request.
                   return a.global("File").attr("from_data"_name)(data);
               });
    cls.finish();
}

}  // namespace

void declare_contents(ModuleBody& body) {
    declare_job_content(body);
    declare_streamed_dict(body);
}

}  // namespace tessam::external_program
