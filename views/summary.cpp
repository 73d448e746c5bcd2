/*
 * Implements the summary of an entity: an ordered set of named items, each pointing at a parameter
 * or at a value of a data view. Construction checks what can be known at once, the item type and
 * the number of items. Whether a source exists is checked later by a separate validation call,
 * which needs the view methods of the controller. Serialising turns the summary into a list of
 * dictionaries in insertion order; it does not run the validation itself, so a caller that wants
 * both has to call both.
 */
#include "views/views.hpp"

#include <string>

namespace tessam::views {

namespace {

// A type object begins with an ordinary object header, which makes the cast valid. The handle is
// borrowed and takes no reference; the built-in types are static, so it cannot dangle.
nb::handle builtin_type(PyTypeObject& type) { return nb::handle(reinterpret_cast<PyObject*>(&type)); }

// --- SummaryItem

nb::object summary_item_init(const Args& a) {
    nb::handle self = a["self"], item_type = a["item_type"];
    nb::handle str_type = builtin_type(PyUnicode_Type), float_type = builtin_type(PyFloat_Type),
               int_type = builtin_type(PyLong_Type);
    // Types are compared by equality, not by subclass: str gives "str", float gives "number", but
    // bool is refused although it derives from int.
    const char* stored = nullptr;
    if (item_type.equal(str_type)) {
        stored = "str";
    } else if (item_type.equal(float_type)) {
        stored = "number";
    } else if (item_type.equal(int_type)) {
        // int is still accepted after the warning and ends up stored exactly as float would be.
        warn(PyExc_UserWarning, "SummaryItem type 'int' will be treated as floating type, please use 'float' instead.");
        stored = "number";
    } else {
        // stored is still null in this branch, so it has to end in the exception; going on would
        // build a string from a null pointer.
        nb::list accepted;
        accepted.append(str_type);
        accepted.append(float_type);
        accepted.append(int_type);
        raise_error(a.global("SummaryError"),
                    nb::cast<std::string>(text({nb::str("Invalid summary item type: "), item_type,
                                                nb::str(", should be one of: "), accepted,
                                                nb::str(". E.g. item_type=str.")})));
    }
    // Reached once the type has been accepted, so a refused item gets none of these attributes.
    // The type is kept as the short string chosen above, not as the Python type; the other values
    // are kept as given.
    nb::setattr(self, "_label", a["label"]);
    nb::setattr(self, "_item_type", nb::str(stored));
    nb::setattr(self, "_source", a["source"]);
    nb::setattr(self, "_value_path", a["value_path"]);
    nb::setattr(self, "_suffix", a["suffix"]);
    nb::setattr(self, "_prefix", a["prefix"]);
    return nb::none();
}

nb::object summary_item_validate(const Args& a) {
    nb::object source = a["self"].attr("_source");
    // A parameter needs no view method, so this source passes without a lookup. The value path is
    // not checked here for either kind of source.
    if (source.equal(nb::str("parametrization"))) return nb::none();
    // On a dictionary this tests the keys, so the names of the view methods are what counts. The
    // result is 1, 0 or -1, and -1 means a Python error is pending, for example for an unhashable
    // source. It has to be tested first: -1 counts as true and would otherwise pass as found.
    const int known = PySequence_Contains(a["existing_view_methods"].ptr(), source.ptr());
    if (known < 0) throw nb::python_error();
    if (!known)
        raise_error(a.global("SummaryError"),
                    nb::cast<std::string>(text({nb::str("Source '"), source, nb::str("' of summary item '"), a["key"],
                                                nb::str("' is not defined in controller.")})));
    return nb::none();
}

// The output keys are not all the attribute names: _source goes out as "view_method", even when it
// is 'parametrization'. SummaryItem('Force', float, 'data_view', 'output_item_1', suffix='N')
// gives label 'Force', type 'number', view_method 'data_view', value_path 'output_item_1', suffix
// 'N' and an empty prefix.
nb::object summary_item_serialize(const Args& a) {
    nb::handle self = a["self"];
    nb::dict item;
    item["label"] = self.attr("_label");
    item["type"] = self.attr("_item_type");
    item["view_method"] = self.attr("_source");
    item["value_path"] = self.attr("_value_path");
    item["suffix"] = self.attr("_suffix");
    item["prefix"] = self.attr("_prefix");
    return item;
}

// --- Summary

nb::object summary_init(const Args& a) {
    // Six items pass, a seventh raises. The error text below spells the number out, so both have
    // to change together.
    constexpr Py_ssize_t maximum_items = 6;
    nb::handle items = a["items"];
    // The size macro does no type check and needs a real dict, which the collected keyword
    // arguments are. Checking before the base initialiser runs means nothing is stored when the
    // limit is exceeded.
    if (PyDict_GET_SIZE(items.ptr()) > maximum_items)
        raise_error(a.global("SummaryError"), "Maximum 6 items in a summary");
    // Starts the lookup above Summary itself rather than above the type of the object, so a
    // subclass does not end up calling this body again. The items go in as one dictionary, which
    // keeps their keyword order.
    super_of(a.global("Summary"), a["self"]).attr("__init__")(items);
    return nb::none();
}

// Stops at the first item that raises, so one error is reported at a time; an empty summary
// passes. The key is handed over for the error text.
nb::object summary_validate(const Args& a) {
    for (nb::handle entry : a["self"].attr("items")()) {
        auto [key, item] = unpack_pair(entry);
        item.attr("_validate")(key, a["existing_view_methods"]);
    }
    return nb::none();
}

nb::object summary_serialize(const Args& a) {
    nb::list serialized;
    nb::object key_name = nb::str("key");
    for (nb::handle entry : a["self"].attr("items")()) {
        auto [key, item] = unpack_pair(entry);
        nb::object mapping = item.attr("_serialize")();
        // Goes before the merge below, where a "key" entry from the item would silently replace
        // the item's name. The item's serialiser is called through the object, so an override in a
        // subclass could add such an entry.
        const int present = PySequence_Contains(mapping.ptr(), key_name.ptr());
        if (present < 0) throw nb::python_error();
        if (present)
            raise_error(a.global("SummaryError"), "Not allowed to have a key named \"key\" in serialized SummaryItem.");
        // The name goes in first and the item's fields follow, as in {'key': 'item_1', 'label':
        // 'Force', ...}. A new dictionary is filled, so the mapping the item returned stays
        // unchanged.
        nb::dict keyed;
        keyed[key_name] = key;
        if (PyDict_Update(keyed.ptr(), mapping.ptr()) < 0) throw nb::python_error();
        serialized.append(keyed);
    }
    return serialized;
}

}  // namespace

void declare_summary(ModuleBody& body) {
    {
        ClassStatement cls(body, "SummaryItem");
        cls.doc("An entry of a summary: which input or result value the summary shows::\n\n"
                "    SummaryItem('Label', float, 'data_view', 'output_item_1', suffix='N')\n"
                "    SummaryItem('Length', float, 'parametrization', 'geometry.input.length', suffix='m')\n");
        cls.method("__init__",
                   "(self, label: str, item_type: Union[Type[str], Type[float]], source: str, value_path: str, *, "
                   "suffix: str = '', prefix: str = '')",
                   summary_item_init,
                   "label: the item's text label.\n"
                   "item_type: the type of the value, str or float.\n"
                   "source: 'parametrization' for a value of the params, otherwise the name of a data view "
                   "method of the controller.\n"
                   "value_path: dotted path of the value in the params or in the data of that view, for "
                   "example level1.level2.value.\n"
                   "suffix: text placed behind the value, such as a unit.\n"
                   "prefix: text placed in front of the value, such as a currency sign.");
        cls.method("_validate", "(self, key: str, existing_view_methods: OrderedDict) -> None", summary_item_validate,
                   "Checks the item's source against the controller's view methods; raises SummaryError.");
        cls.method("_serialize", "(self) -> dict", summary_item_serialize);
        cls.finish();
    }
    {
        ClassStatement cls(body, "Summary", {body["OrderedDict"]});
        cls.doc("The summary of resulting data items that the summary view of an entity shows::\n\n"
                "    class Controller:\n"
                "        summary = Summary(\n"
                "            item_1=SummaryItem('Force', float, 'data_view', 'output_item_1', suffix='N'),\n"
                "            item_2=SummaryItem('Length', float, 'parametrization', 'geometry.length', suffix='m'),\n"
                "            item_3=SummaryItem('Name', str, 'parametrization', 'general.name'),\n"
                "        )\n");
        // Items come in as keywords only, so each key is a string and the language already rejects
        // a repeated name in a call.
        cls.method("__init__", "(self, **items: SummaryItem)", summary_init);
        cls.method("_validate", "(self, existing_view_methods: OrderedDict) -> None", summary_validate,
                   "Validates every item; raises SummaryError.");
        cls.method("_serialize", "(self) -> List[dict]", summary_serialize);
        cls.finish();
    }
}

}  // namespace tessam::views
