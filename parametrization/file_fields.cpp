/*
 * Declares the upload fields, one for a single file and one for several, on top of a shared
 * abstract base. The base's constructor passes the common arguments to Field and keeps the
 * restrictions on file type and size itself. The two concrete classes inherit that constructor and
 * add their type string and their own validation and conversion methods.
 */
#include "parametrization/parametrization.hpp"

namespace tessam::parametrization {

namespace {

using namespace nb::literals;

// Field accepts keyword arguments only, so the common ones are forwarded by name. The two
// restrictions are unknown to Field and are stored here, once its checks have passed.
nb::object file_field_init(const Args& a) {
    nb::handle self = a["self"], file_types = a["file_types"];
    parent(a, "__init__")("ui_name"_a = a["ui_name"], "name"_a = a["name"], "flex"_a = a["flex"],
                          "visible"_a = a["visible"], "description"_a = a["description"]);
    // A list of its own: the app's sequence may change after the declaration.
    nb::setattr(self, "_file_types", file_types.is_none() ? nb::object(nb::none()) : a.global("list")(file_types));
    // Stored as self._max_size, in bytes; None means no limit.
    keep(a, {"max_size"});
    return nb::none();
}

}  // namespace

// Needs Field in body, and finishes _FileField before the two classes that derive from it.
void declare_file_fields(ModuleBody& body) {
    {
        ClassStatement cls(body, "_FileField", {body["Field"], body["ABC"]});
        cls.method("__init__",
                   "(self, ui_name: str, file_types: Sequence[str] = None, *, max_size: int = None, "
                   "name: str = None, visible: VisibleType = True, flex: int = None, description: str = None)",
                   file_field_init,
                   "\nSee Field for the parameters ui_name, name, visible, flex and description.\n\n"
                   ":param file_types: Optional restriction on the file type(s), as extensions with their leading "
                   "point, matched without regard to case, e.g. ['.png', '.jpg', '.jpeg'].\n"
                   ":param max_size: Optional restriction on the file size in bytes, e.g. 10_000_000 for 10 MB.\n");
        abstract_property(cls, "_type", "(self) -> str", does_nothing, "Type of select field required for frontend.");
        // Left abstract together with _type, so the base cannot be instantiated. Each derived
        // class defines both.
        cls.abstract_method("_specific_validation", "(self, value: Any, params: Union[dict, Munch]) -> None",
                            not_implemented);
        cls.method("_generate_entity_type", "(self, name: str) -> dict", not_built);
        cls.method("_generate",
                   "(self, name: str, params: Munch, *, entity_id: int, entity_name: str, "
                   "dynamic_array_name: str = None) -> Dict[str, Any]",
                   not_built);
        cls.finish();
    }
    {
        // Declares no __init__, so FileField('Photo', ['.png']) runs file_field_init with the
        // signature of the base.
        ClassStatement cls(body, "FileField", {body["_FileField"]});
        cls.doc("Lets the user upload a file.\n\nData: a FileResource; None when nothing is uploaded.");
        cls.attribute("_type", nb::str("file"));
        cls.method("_specific_validation", "(self, value: Any, params: Union[dict, Munch]) -> None", not_built);
        cls.static_method("_serialize_param", "(value: FileResource) -> int", not_built);
        cls.static_method("_deserialize_param", "(value: Any, api: _API = None) -> Optional[FileResource]",
                          not_built);
        cls.finish();
    }
    {
        // A sibling of FileField, not a subclass, so an isinstance test for one does not match the
        // other.
        ClassStatement cls(body, "MultiFileField", {body["_FileField"]});
        cls.doc("Lets the user upload multiple files.\n\nData: a list of FileResource; an empty list when nothing "
                "is uploaded.");
        cls.attribute("_type", nb::str("multi_file"));
        cls.method("_specific_validation", "(self, value: Any, params: Union[dict, Munch]) -> None", not_built);
        cls.static_method("_serialize_param", "(value: List[FileResource]) -> List[int]", not_built);
        cls.static_method("_deserialize_param", "(value: Any, api: _API = None) -> List[FileResource]", not_built);
        cls.finish();
    }
}

}  // namespace tessam::parametrization
