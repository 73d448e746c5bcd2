// File and its writer: a file held in memory, at a local path or at a URL.
#include "standins/core/core.hpp"

namespace tessam::core {

namespace {

using namespace nb::literals;

void declare_file_writer(ModuleBody& body) {
    ClassStatement cls(body, "_FileWriter", {body["io"].attr("BytesIO"_name)});
    cls.doc("A writable byte stream whose content becomes the content of a File.");
    cls.method("__init__", "(self, file)", [](const Args& a) {
        a.global("io").attr("BytesIO"_name).attr("__init__"_name)(a["self"]);
        set_own(a["self"], "_file"_name, a["file"]);
    });
    // On close the written bytes stay with the file.
    cls.method("close", "(self)", [](const Args& a) {
        nb::handle self = a["self"];
        if (!truthy(get_own(self, "closed"_name))) {
            nb::object file = get_own(self, "_file"_name);
            if (get_own(file, "_stream"_name).is(self)) {
                nb::setattr(file, "_data"_name, self.attr("getvalue"_name)());
                nb::setattr(file, "_stream"_name, nb::none());
            }
        }
        a.global("io").attr("BytesIO"_name).attr("close"_name)(self);
    });
    cls.finish();
}

// A File holds its content in one of `_data` (bytes), `_path` (read when
// needed), `_url` (fetched once, on first read) or `_stream` (a writer's
// bytes). A new File holds none.

void reset(nb::handle file) {
    for (nb::handle name : {"_data"_name, "_path"_name, "_url"_name, "_headers"_name, "_stream"_name})
        nb::setattr(file, name, nb::none());
}

bool is_new(nb::handle file) {
    for (nb::handle name : {"_data"_name, "_path"_name, "_url"_name, "_stream"_name})
        if (!get_own(file, name).is_none()) return false;
    return true;
}

// Scheme and host in lower case and the port, the scheme's own where none is
// written: what a connection is made to.
nb::object origin(nb::handle scheme, nb::handle host, nb::handle port) {
    auto lower = [](nb::handle text) -> nb::object {
        return text.is_none() ? nb::none() : nb::object(text.attr("lower"_name)());
    };
    nb::object kind = lower(scheme), number = nb::borrow(port);
    if (number.is_none() && kind.equal("http"_name)) number = nb::int_(80);
    if (number.is_none() && kind.equal("https"_name)) number = nb::int_(443);
    return nb::make_tuple(kind, lower(host), number);
}

// Where a request for `url` goes, as the HTTP library makes it: the URL as it
// prepares it, read by both parsers it connects by (urllib3's and urlsplit).
// None when the URL holds user information, or cannot be prepared: such a
// URL is never the platform's.
nb::object destination(const Args& a, nb::handle url) {
    nb::object prepared = nb::module_::import_("requests.models").attr("PreparedRequest"_name)();
    try {
        prepared.attr("prepare_url"_name)(url, nb::none());
    } catch (nb::python_error& e) {
        if (!e.matches(PyExc_Exception)) throw;
        return nb::none();
    }
    nb::object sent = prepared.attr("url"_name);
    nb::object theirs = nb::module_::import_("urllib3.util").attr("parse_url"_name)(sent);
    nb::object ours = a.global("urlsplit")(sent);
    if (!theirs.attr("auth"_name).is_none() || !ours.attr("username"_name).is_none()) return nb::none();
    nb::object port;
    try {
        port = ours.attr("port"_name);
    } catch (nb::python_error& e) {
        if (!e.matches(PyExc_ValueError)) throw;
        return nb::none();
    }
    nb::object scheme = theirs.attr("scheme"_name), host = theirs.attr("host"_name);
    nb::object sent_to = origin(scheme, host, theirs.attr("port"_name));
    nb::object own_scheme = ours.attr("scheme"_name);
    return nb::make_tuple(sent_to, origin(own_scheme, ours.attr("hostname"_name), port));
}

// The name a header goes out under, as the HTTP library makes it: bytes
// decoded as ASCII (its UnicodeDecodeError where they are not), a str (or an
// instance of a subclass) as the str it holds. No method of the key runs: a
// subclass could give one text to this check and another to the connection,
// which encodes the name it is handed. Any other key is the library's to refuse.
nb::object sent_name(nb::handle key) {
    if (nb::isinstance<nb::bytes>(key)) {
        nb::bytes held = nb::borrow<nb::bytes>(key);
        return nb::bytes(held.c_str(), held.size()).attr("decode"_name)("ascii");
    }
    if (nb::isinstance<nb::str>(key)) return substring(key, 0, text_view(key).size);
    return nb::borrow(key);
}

// A character a header name may hold: a token character of HTTP.
constexpr bool is_header_name_character(std::uint32_t c) {
    if (c >= 0x80) return false;
    if ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) return true;
    return std::string_view("!#$%&'*+-.^_`|~").find(static_cast<char>(c)) != std::string_view::npos;
}

// Whether a header of that sent name carries the job's authorisation, as a
// lenient server may read it: the name in any case, once every character a
// header name cannot hold is dropped (whitespace around it, a NUL or DEL the
// HTTP library sends as they are). The one rule for what may leave the
// platform's origin.
bool is_authorization(nb::handle name) {
    if (!nb::isinstance<nb::str>(name)) return false;
    return text_view(name).visit([](auto code_points) {
        constexpr std::string_view wanted = "authorization";
        std::size_t matched = 0;
        for (std::uint32_t c : code_points) {
            if (!is_header_name_character(c)) continue;
            if (c >= 'A' && c <= 'Z') c += 'a' - 'A';
            if (matched == wanted.size() || c != static_cast<unsigned char>(wanted[matched])) return false;
            ++matched;
        }
        return matched == wanted.size();
    });
}

// The job token travels only to the platform: other hosts get the headers
// without Authorization, under any spelling (requests drops it too on a
// redirect to another host). The headers are read as `headers.items()`, an
// app's mapping too, and passed on under their sent names.
nb::object headers_for(const Args& a, nb::handle url, nb::handle headers) {
    if (headers.is_none()) return nb::none();
    nb::dict kept;
    nb::object endpoint = a.global("_Context").attr("api_endpoint"_name);
    bool same_origin = false;
    if (!endpoint.is_none()) {
        nb::object target = destination(a, url);
        same_origin = !target.is_none() && target.equal(destination(a, endpoint));
    }
    nb::object entries = headers.attr("items"_name)();
    for (nb::handle entry : nb::iter(entries)) {
        auto [key, value] = unpack_pair(entry);
        nb::object name = sent_name(key);
        if (!same_origin && is_authorization(name)) continue;
        kept[name] = value;
    }
    return kept;
}

nb::object content_of(const Args& a, nb::handle file) {
    nb::object stream = get_own(file, "_stream"_name);
    if (!stream.is_none()) return stream.attr("getvalue"_name)();
    nb::object data = get_own(file, "_data"_name);
    if (!data.is_none()) return data;
    nb::object path = get_own(file, "_path"_name);
    if (!path.is_none()) {
        nb::object opened = a.global("open")(path, "rb");
        nb::object content;
        try {
            content = opened.attr("read"_name)();
        } catch (...) {
            opened.attr("close"_name)();
            throw;
        }
        opened.attr("close"_name)();
        return content;
    }
    nb::object url = get_own(file, "_url"_name);
    if (!url.is_none()) {
        nb::object get = a.global("_Context").attr("session"_name).attr("get"_name);
        nb::object headers = headers_for(a, url, get_own(file, "_headers"_name));
        nb::object timeout = a.global("_FILE_REQUEST_TIMEOUT");
        nb::object response = get(url, "headers"_a = headers, "timeout"_a = timeout);
        response.attr("raise_for_status"_name)();
        nb::object content = response.attr("content"_name);
        nb::setattr(file, "_data"_name, content);
        return content;
    }
    return nb::bytes("", 0);
}

nb::object new_writer(const Args& a, nb::handle file) {
    nb::object writer = a.global("_FileWriter")(file);
    reset(file);
    nb::setattr(file, "_stream"_name, writer);
    return writer;
}

void declare_file_class(ModuleBody& body) {
    ClassStatement cls(body, "File");
    cls.doc("A file held in memory, at a local path or at a URL.");
    cls.method("__init__", "(self)", [](const Args& a) { reset(a["self"]); });
    cls.class_method("from_data", "(cls, data)", "A file of the given text (as UTF-8) or bytes.", [](const Args& a) {
        nb::handle data = a["data"];
        nb::object content;
        if (nb::isinstance<nb::str>(data)) content = data.attr("encode"_name)("utf-8");
        else if (nb::isinstance<nb::bytes>(data) || nb::isinstance<nb::bytearray>(data))
            content = a.global("bytes")(data);
        else raise_error(PyExc_TypeError, "Input argument 'data' should be of type str or bytes.");
        nb::object file = a["cls"]();
        nb::setattr(file, "_data"_name, content);
        return file;
    });
    cls.class_method("from_path", "(cls, file_path)", "The file at a local path.", [](const Args& a) {
        nb::object file = a["cls"]();
        nb::setattr(file, "_path"_name, a.global("os").attr("fspath"_name)(a["file_path"]));
        return file;
    });
    cls.class_method("from_url", "(cls, url: str, *, headers: dict = None)",
                     "The file at a URL, fetched when first read, with the given request headers.",
                     [](const Args& a) {
                         nb::object file = a["cls"]();
                         nb::setattr(file, "_url"_name, a["url"]);
                         nb::setattr(file, "_headers"_name, a["headers"]);
                         return file;
                     });
    cls.method("getvalue", "(self, encoding: str = 'utf-8') -> str", "The content as text.",
               [](const Args& a) { return content_of(a, a["self"]).attr("decode"_name)(a["encoding"]); });
    cls.method("getvalue_binary", "(self)", "The content as bytes.",
               [](const Args& a) { return content_of(a, a["self"]); });
    cls.method("open_binary", "(self)",
               "A byte stream for a `with` block: readable over the content, or writable on a new file.",
               [](const Args& a) {
                   nb::handle self = a["self"];
                   if (is_new(self)) return new_writer(a, self);
                   return a.global("io").attr("BytesIO"_name)(content_of(a, self));
               });
    cls.property("source", {.get = [](const Args& a) { return new_writer(a, a["self"]); },
                            .doc = "A writable byte stream, e.g. for a ZIP writer, whose bytes become the content."});
    cls.finish();
}

}  // namespace

void declare_file(ModuleBody& body) {
    declare_file_writer(body);
    declare_file_class(body);
}

}  // namespace tessam::core
