// WordFileComponent, WordFileTag, WordFileImage: what goes at one tag of a
// Word template, each writing its own entry of the request's "tags".
#include "tessam/external/word/word.hpp"

namespace tessam::word {

namespace {

using namespace nb::literals;

// The constructor is abstract yet has a working body: the tag and image constructors call it
// through super, so the identifier is stored in one place. Serialization uses that attribute as
// the key of the entry, and the request body uses it to find duplicate tags.
nb::object component_init(const Args& a) {
    set_attributes(a, {"identifier"});
    return nb::none();
}

// The base has no entry to give. A subclass must return a dict whose single key is its identifier,
// because the request body merges these dicts into one "tags" dict.
nb::object component_serialize(const Args&) { raise_error(PyExc_NotImplementedError); }

nb::object tag_init(const Args& a) {
    a.super().attr("__init__")(a["identifier"]);
    set_attributes(a, {"value"});
    return nb::none();
}

// Nests the value under the identifier: identifier "name" with value "Ann" gives {"name":
// {"value": "Ann"}}. The value is passed on unconverted, so one that JSON cannot hold only fails
// when the payload is dumped.
nb::object tag_serialize(const Args& a) {
    nb::handle self = a["self"];
    nb::dict inner, entry;
    inner["value"] = self.attr("value");
    entry[self.attr("identifier")] = inner;
    return entry;
}

nb::object image_init(const Args& a) {
    nb::handle self = a["self"];
    a.super().attr("__init__")(a["identifier"]);
    // The stream is read and encoded during construction, so the instance holds text and does not
    // need the stream afterwards; from_path relies on this. The call goes through self, so a
    // subclass can replace the encoding.
    nb::setattr(self, "file_content", self.attr("_get_file_content")(a["file"]));
    set_attributes(a, {"width", "height"});
    return nb::none();
}

// The whole stream from its first byte, as base64 text; the stream is put
// back where it stood.
nb::object image_get_file_content(const Args& a) {
    nb::object data = read_from_start(a["file"]);
    // b64encode gives bytes, which JSON cannot hold, hence the decode to text. Three bytes become
    // four characters: b"abc" gives "YWJj".
    return a.global("base64").attr("b64encode")(data).attr("decode")("utf-8");
}

nb::object image_from_path(const Args& a) {
    nb::object file = a.global("open")(a["file_path"], "rb");
    nb::object made;
    with_block(file, [&](nb::handle opened) {
        // The instance must be made inside the block, while the file is still open, because the
        // constructor reads it. Calling cls rather than a fixed class lets a subclass get
        // instances of its own type.
        made = a["cls"](opened, a["identifier"], a["width"], a["height"]);
    });
    return made;
}

// The "type" key sets an image apart from a plain tag, whose entry has only "value". Width and
// height are written even when None, so an image "logo" of width 300 gives {"logo": {"value": ...,
// "type": "image", "width": 300, "height": None}}.
nb::object image_serialize(const Args& a) {
    nb::handle self = a["self"];
    nb::dict inner, entry;
    inner["value"] = self.attr("file_content");
    inner["type"] = "image";
    inner["width"] = self.attr("width");
    inner["height"] = self.attr("height");
    entry[self.attr("identifier")] = inner;
    return entry;
}

}  // namespace

// The base class comes first because the other two look it up in the body by name. "ABC" is looked
// up the same way, so it must be in the body before this function runs.
void declare_components(ModuleBody& body) {
    {
        ClassStatement cls(body, "WordFileComponent", {body["ABC"]});
        cls.doc("What goes at one tag of a Word template.");
        cls.abstract_method("__init__", "(self, identifier: str)", component_init,
                            ":param identifier: the name of the tag in the template.\n");
        cls.abstract_method("_serialize", "(self) -> dict", component_serialize);
        cls.finish();
    }
    {
        ClassStatement cls(body, "WordFileTag", {body["WordFileComponent"]});
        cls.doc("A value placed at a tag of a Word template.");
        cls.method("__init__", "(self, identifier: str, value: Any)", tag_init,
                   ":param identifier: the name of the tag in the template.\n"
                   ":param value: what the tag shows; it must be a value JSON can hold.\n");
        cls.method("_serialize", "(self) -> dict", tag_serialize);
        cls.finish();
    }
    {
        ClassStatement cls(body, "WordFileImage", {body["WordFileComponent"]});
        cls.doc("An image placed at a tag of a Word template.");
        cls.method("__init__", "(self, file: BytesIO, identifier: str, width: (int) = None, height: (int) = None)",
                   image_init,
                   ":param file: the image as a byte stream.\n"
                   ":param identifier: the name of the tag in the template.\n"
                   ":param width: the width in points; with only one of width and height the other keeps the\n"
                   "    image's aspect ratio, with neither the image keeps its own size.\n"
                   ":param height: the height in points.\n");
        cls.static_method("_get_file_content", "(file: BytesIO) -> str", image_get_file_content);
        cls.class_method("from_path",
                         "(cls, file_path: Union[str, bytes, Path], identifier: str, width: (int) = None, "
                         "height: (int) = None) -> 'WordFileImage'",
                         image_from_path, "An image read from a file.");
        cls.method("_serialize", "(self) -> dict", image_serialize);
        cls.finish();
    }
}

}  // namespace tessam::word
