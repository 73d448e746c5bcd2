// The file fields: uploads of one or several files, stored as their source ids.
#include "tessam/parametrization/platform_ids.hpp"

namespace tessam::parametrization {

namespace {

using namespace nb::literals;

// --- Stored values: an uploaded file is stored as its source id.

// The resource keeps the client it is given, None included. It reaches the
// platform only when its file is asked for.
nb::object resource_of(const Args& a, nb::handle id, nb::handle api) { return a.global("FileResource")(id, api); }

// Supplies the shared id functions with what differs for files: names, messages and the way to
// build a resource. The bodies below keep its address, so it has to outlive declare_file_fields;
// at namespace scope it lasts for the whole program.
constexpr PlatformObject resource = {
    "FileField", "MultiFileField", "_source_id", "FileResource cannot be instantiated from a non-integer source id.",
    "Could not create a list of FileResource objects: value is not a sequence.",
    "Could not create a list of FileResource objects: array value cannot be None.", resource_of};

}  // namespace

// _FileField has to be declared first, because the two concrete classes take it from the module
// body as their base. It holds the constructor and both generating methods, while the subclasses
// add the type, the check and the conversion between ids and resources.
void declare_file_fields(ModuleBody& body) {
    {
        ClassStatement cls(body, "_FileField", {body["Field"], body["ABC"]});
        cls.method("__init__",
                   "(self, ui_name: str, file_types: Sequence[str] = None, *, max_size: int = None, "
                   "name: str = None, visible: VisibleType = True, flex: int = None, description: str = None)",
                   "\nSee Field for the parameters ui_name, name, visible, flex and description.\n\n"
                   ":param file_types: Optional restriction on the file type(s), as extensions with their leading "
                   "point, matched without regard to case, e.g. ['.png', '.jpg', '.jpeg'].\n"
                   ":param max_size: Optional restriction on the file size in bytes, e.g. 10_000_000 for 10 MB.\n",
                   [](const Args& a) {
                       // Field's constructor runs first, so its checks on the description and the
                       // callback can refuse the declaration before file_types is read. Prefix,
                       // suffix and default are not offered here and keep Field's default of None.
                       nb::handle self = a["self"], file_types = a["file_types"];
                       a.super().attr("__init__"_name)("ui_name"_a = a["ui_name"], "name"_a = a["name"],
                                                       "flex"_a = a["flex"], "visible"_a = a["visible"],
                                                       "description"_a = a["description"]);
                       // A list of its own: the app's sequence may change after the declaration.
                       set_own(self, "_file_types"_name,
                               file_types.is_none() ? nb::object(nb::none()) : a.global("list")(file_types));
                       // Stored as given, without a check on its value. None means that no size
                       // limit is set.
                       set_attributes(a, {"_max_size"});
                   });
        // Each subclass replaces this with a plain class attribute. Until it does, the property
        // stays abstract and Python refuses to create an instance.
        cls.abstract_property("_type", {.get = does_nothing, .get_signature = "(self) -> str",
                                        .doc = "Type of select field required for frontend."});
        cls.abstract_method("_specific_validation", "(self, value: Any, params: Union[dict, Munch]) -> None",
                            not_implemented);
        // Describes what is fixed by the declaration. It receives no params, so nothing in it can
        // depend on what the user has filled in.
        cls.method("_generate_entity_type", "(self, name: str) -> dict", [](const Args& a) {
            nb::handle self = a["self"], name = a["name"];
            nb::dict specification = platform_field_head(self, name);
            specification["allowed_file_extensions"_name] = own_copy(get_own(self, "_file_types"_name));
            // The limit goes out in bytes exactly as declared: 10_000_000 stays 10_000_000, and
            // None is sent when there is no limit.
            specification["max_size_bytes"_name] = get_own(self, "_max_size"_name);
            // Visibility needs the params of a request, which are not known here. The key is
            // present with None, next to an empty list of exceptions, so the specification has the
            // same keys for every file field.
            specification["visible"_name] = nb::none();
            specification["callback_exceptions"_name] = nb::list();
            return specification;
        });
        // generate_of knows this body and runs it directly, so a file field that keeps it needs no
        // Python call when the form is generated.
        cls.method("_generate",
                   "(self, name: str, params: Munch, *, entity_id: int, entity_name: str, "
                   "dynamic_array_name: str = None) -> Dict[str, Any]",
                   visibility_only_generate);
        cls.finish();
    }
    {
        ClassStatement cls(body, "FileField", {body["_FileField"]});
        cls.doc("Lets the user upload a file.\n\nData: a FileResource; None when nothing is uploaded.");
        cls.attribute("_type", nb::str("file"));
        // The body gets the table as its data, which is how one function can serve several fields
        // with their own messages. specific_validation_with has no branch for it, so the check is
        // made through an ordinary method call.
        cls.method("_specific_validation", "(self, value: Any, params: Union[dict, Munch]) -> None",
                   Body(check_id, &resource));
        cls.static_method("_serialize_param", "(value: FileResource) -> int", Body(serialize_id, &resource));
        // Static, so a stored value can be converted without a field instance at hand. The api may
        // be left out, and the resource then holds None as its client.
        cls.static_method("_deserialize_param", "(value: Any, api: _API = None) -> Optional[FileResource]",
                          Body(deserialize_id, &resource));
        cls.finish();
    }
    {
        ClassStatement cls(body, "MultiFileField", {body["_FileField"]});
        cls.doc("Lets the user upload multiple files.\n\nData: a list of FileResource; an empty list when nothing "
                "is uploaded.");
        cls.attribute("_type", nb::str("multi_file"));
        // Works on the whole stored list, where FileField checks one id. Both use the same table,
        // which therefore carries the messages for a value that is not a sequence and for None.
        cls.method("_specific_validation", "(self, value: Any, params: Union[dict, Munch]) -> None",
                   Body(check_ids, &resource));
        cls.static_method("_serialize_param", "(value: List[FileResource]) -> List[int]",
                          Body(serialize_ids, &resource));
        cls.static_method("_deserialize_param", "(value: Any, api: _API = None) -> List[FileResource]",
                          Body(deserialize_ids, &resource));
        cls.finish();
    }
}

}  // namespace tessam::parametrization
