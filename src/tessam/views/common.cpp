// What the bodies of the views module share: the upload to the temporary file storage.
#include "tessam/views/views.hpp"

namespace tessam::views {

nb::object upload_temporary(const Args& a, nb::handle file, const char* file_name, const char* view_type) {
    nb::object url;
    const bool completed = with_block(file.attr("open_binary"_name)(), [&](nb::handle stream) {
        nb::object upload = a.global("API")().attr("_upload_temporary_file"_name);
        url = view_type ? upload(stream, file_name, view_type) : upload(stream, file_name);
    });
    // A stream whose exit swallowed the upload's error has given no URL to send.
    if (!completed) raise_unbound_local("url");
    return url;
}

}  // namespace tessam::views
