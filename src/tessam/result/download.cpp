// DownloadResult, a download of one file or a ZIP archive, and _create_safe_file_name.
#include "tessam/result/result.hpp"

namespace tessam::result {

namespace {

using namespace nb::literals;

bool is_instance(nb::handle value, const Args& a, const char* class_name) {
    return nb::isinstance(value, a.global(class_name));
}

// --- DownloadResult

nb::object download_init(const Args& a) {
    nb::handle self = a["self"], file_content = a["file_content"], zipped_files = a["zipped_files"];
    nb::handle file_name = a["file_name"];
    if (file_name.is_none()) raise_error(PyExc_ValueError, "Provide a 'file_name'");
    if (file_content.is_none() && zipped_files.is_none())
        raise_error(PyExc_ValueError, "Provide at least one of 'file_content' or 'zipped_files'");
    if (!file_content.is_none() && !zipped_files.is_none())
        raise_error(PyExc_ValueError, "Provide one of 'file_content' or 'zipped_files', not both");
    // The safe name is made before anything is stored, so a failure leaves nothing behind.
    nb::object safe_name = a.global("_create_safe_file_name")(file_name);
    set_attributes(a, {"_file_content"});
    nb::setattr(self, "_file_name", safe_name);
    set_attributes(a, {"_encoding", "_zipped_files"});
    return nb::none();
}

// The members' bytes are read whole, so where an app left a stream does not matter.
nb::object member_bytes(const Args& a, nb::handle content) {
    if (is_instance(content, a, "BytesIO")) return content.attr("getvalue")();
    if (is_instance(content, a, "File")) return content.attr("getvalue_binary")();
    raise_error(PyExc_NotImplementedError);
}

nb::object zip_archive(const Args& a, nb::handle members) {
    nb::object archive = a.global("File")();
    nb::object zipfile = a.global("zipfile");
    nb::object writer = zipfile.attr("ZipFile")(archive.attr("source"), "w", zipfile.attr("ZIP_DEFLATED"));
    // Leaving the block finishes the archive, also when a member is refused.
    with_block(writer, [&](nb::handle zf) {
        for (nb::handle entry : members.attr("items")()) {
            auto [name, content] = unpack_pair(entry);
            nb::object data = member_bytes(a, content);
            zf.attr("writestr")(name, data);
        }
    });
    return archive;
}

nb::object download_serialize(const Args& a) {
    nb::handle self = a["self"];
    nb::object zipped_files = self.attr("_zipped_files");
    nb::object content;
    if (!zipped_files.is_none()) {
        content = zip_archive(a, zipped_files);
    } else {
        content = self.attr("_file_content");
        if (nb::isinstance<nb::str>(content))
            content = a.global("BytesIO")(content.attr("encode")(self.attr("_encoding")));
        else if (nb::isinstance<nb::bytes>(content))
            content = a.global("BytesIO")(content);
    }

    nb::object api = a.global("API")();
    nb::object file_name = self.attr("_file_name");
    nb::object url;
    if (is_instance(content, a, "BytesIO")) {
        // The whole stream travels, wherever the app left its position: an
        // upload from the end would send an empty file and still give a URL.
        nb::object whole = a.global("BytesIO")(content.attr("getvalue")());
        url = api.attr("_upload_temporary_file")(whole, file_name);
    } else if (is_instance(content, a, "File")) {
        const bool completed = with_block(content.attr("open_binary")(), [&](nb::handle stream) {
            url = api.attr("_upload_temporary_file")(stream, file_name);
        });
        // A stream whose exit swallowed the upload's error has given no URL to send.
        if (!completed) raise_unbound_local("url");
    } else {
        raise_error(PyExc_NotImplementedError);
    }
    nb::dict document;
    document["url"] = url;
    return document;
}

// --- _create_safe_file_name

// Only ASCII letters, digits and dots are kept, one underscore per other
// character: no separator or other special character of a path survives.
nb::object create_safe_file_name(const Args& a) {
    return a.global("re").attr("sub")("[^A-Za-z0-9.]", "_", a["file_name"]);
}

constexpr const char* download_doc =
    "A download of one file, or of several files gathered in one ZIP archive, as the answer of a download\n"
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
    "    ";

}  // namespace

void declare_download_result(ModuleBody& body) {
    ClassStatement cls(body, "DownloadResult", {body["_SerializableObject"]});
    cls.doc(download_doc);
    cls.method("__init__",
               "(self, file_content: Union[str, bytes, File, BytesIO] = None, file_name: str = None, "
               "encoding: str = 'utf-8', *, zipped_files: Dict[str, Union[File, BytesIO]] = None)",
               download_init,
               ":param file_content: content of a single file.\n"
               ":param file_name: the download name, extension included (of the archive when zipped_files is "
               "given).\n"
               ":param encoding: encoding of file_content when it is text.\n"
               ":param zipped_files: files gathered in one ZIP archive, by their names inside it.\n");
    cls.method("_serialize", "(self) -> dict", download_serialize);
    cls.finish();
}

void declare_safe_file_name(ModuleBody& body) {
    body.def("_create_safe_file_name", "(file_name: str) -> str", create_safe_file_name);
}

}  // namespace tessam::result
