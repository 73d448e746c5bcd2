// The summary of an entity type: SummaryItem and Summary.
#include "tessam/views/views.hpp"

#include <string>

namespace tessam::views {

namespace {

// --- SummaryItem

nb::object summary_item_init(const Args& a) {
    nb::handle self = a["self"], item_type = a["item_type"];
    nb::object str_type = a.global("str"), float_type = a.global("float"), int_type = a.global("int");
    const char* stored = nullptr;
    // The Python type itself is not kept: it is reduced to "str" or "number", which _serialize
    // later gives under "type". So an item given int ends up the same as one given float, only
    // with a warning first.
    if (item_type.equal(str_type)) {
        stored = "str";
    } else if (item_type.equal(float_type)) {
        stored = "number";
    } else if (item_type.equal(int_type)) {
        warn(a, PyExc_UserWarning, "SummaryItem type 'int' will be treated as floating type, please use 'float' instead.");
        stored = "number";
    } else {
        // Built for the error text only. This branch always raises, so `stored` is never null
        // below, and a refused type leaves the object without any of the attributes.
        nb::list accepted;
        accepted.append(str_type);
        accepted.append(float_type);
        accepted.append(int_type);
        raise_error(a.global("SummaryError"),
                    message("Invalid summary item type: {}, should be one of: {}. E.g. item_type=str.", item_type,
                            accepted));
    }
    // Set in two calls so that _item_type, whose value is worked out above and not taken over from
    // the argument, falls between _label and _source, in the order of the signature.
    set_attributes(a, {"_label"});
    set_own(self, "_item_type"_name, nb::str(stored));
    set_attributes(a, {"_source", "_value_path", "_suffix", "_prefix"});
    return nb::none();
}

void declare_summary_item(ModuleBody& body) {
    ClassStatement cls(body, "SummaryItem");
    cls.doc("An entry of a summary: which input or result value the summary shows::\n\n"
            "    SummaryItem('Label', float, 'data_view', 'output_item_1', suffix='N')\n"
            "    SummaryItem('Length', float, 'parametrization', 'geometry.input.length', suffix='m')\n");
    cls.method("__init__",
               "(self, label: str, item_type: Union[Type[str], Type[float]], source: str, value_path: str, *, "
               "suffix: str = '', prefix: str = '')",
               "label: the item's text label.\n"
               "item_type: the type of the value, str or float.\n"
               "source: 'parametrization' for a value of the params, otherwise the name of a data view "
               "method of the controller.\n"
               "value_path: dotted path of the value in the params or in the data of that view, for "
               "example level1.level2.value.\n"
               "suffix: text placed behind the value, such as a unit.\n"
               "prefix: text placed in front of the value, such as a currency sign.",
               summary_item_init);
    cls.method("_validate", "(self, key: str, existing_view_methods: OrderedDict) -> None",
               "Checks the item's source against the controller's view methods; raises SummaryError.",
               [](const Args& a) {
                   // 'parametrization' is accepted without a look at the view methods. For another
                   // source, such as 'data_view', the controller must have a view method of that
                   // name. The value path is not checked here.
                   nb::object source = get_own(a["self"], "_source"_name);
                   if (source.equal(nb::str("parametrization"))) return;
                   if (!contains(a["existing_view_methods"], source))
                       raise_error(a.global("SummaryError"),
                                   message("Source '{}' of summary item '{}' is not defined in controller.", source,
                                           a["key"]));
               });
    cls.method("_serialize", "(self) -> dict", [](const Args& a) {
        // Pairs of an output name and the attribute it is read from, built on the first call and
        // reused afterwards. None of the output names is "key", which summary_serialize adds
        // itself.
        static const AttributeDict item{{"label", "_label"},           {"type", "_item_type"},
                                        {"view_method", "_source"},    {"value_path", "_value_path"},
                                        {"suffix", "_suffix"},         {"prefix", "_prefix"}};
        return item.make(a["self"]);
    });
    cls.finish();
}

// --- Summary

nb::object summary_serialize(const Args& a) {
    nb::list serialized;
    nb::handle key_name = "key"_name;
    // The entries come in the order of the OrderedDict base; an empty summary gives an empty list.
    for (nb::handle entry : a["self"].attr("items"_name)()) {
        auto [key, item] = unpack_pair(entry);
        nb::object mapping = item.attr("_serialize"_name)();
        // The update() below would let a "key" from the item replace the item's name in the
        // summary. SummaryItem's own _serialize gives no such entry, so this concerns items that
        // serialize differently.
        if (contains(mapping, key_name))
            raise_error(a.global("SummaryError"), "Not allowed to have a key named \"key\" in serialized SummaryItem.");
        // "key" goes in first and so leads the result: item_1 of the class's example becomes
        // {"key": "item_1", "label": "Force", "type": "number", "view_method": "data_view", ...}.
        nb::dict keyed;
        keyed[key_name] = key;
        keyed.update(mapping);
        serialized.append(keyed);
    }
    return serialized;
}

void declare_summary_class(ModuleBody& body) {
    ClassStatement cls(body, "Summary", {body["OrderedDict"]});
    cls.doc("The summary of resulting data items that the summary view of an entity shows::\n\n"
            "    class Controller:\n"
            "        summary = Summary(\n"
            "            item_1=SummaryItem('Force', float, 'data_view', 'output_item_1', suffix='N'),\n"
            "            item_2=SummaryItem('Length', float, 'parametrization', 'geometry.length', suffix='m'),\n"
            "            item_3=SummaryItem('Name', str, 'parametrization', 'general.name'),\n"
            "        )\n");
    cls.method("__init__", "(self, **items: SummaryItem)", [](const Args& a) {
        constexpr std::size_t maximum_items = 6;
        nb::handle items = a["items"];
        // Checked before the base class is initialised, so a refused summary stores nothing: six
        // items pass, seven raise.
        if (nb::len(items) > maximum_items) raise_error(a.global("SummaryError"), "Maximum 6 items in a summary");
        a.super().attr("__init__"_name)(items);
    });
    cls.method("_validate", "(self, existing_view_methods: OrderedDict) -> None",
               "Validates every item; raises SummaryError.", [](const Args& a) {
                   // The first item that fails ends the loop with its error. The key is handed on
                   // because an item does not know its own name, and the message needs it.
                   for (nb::handle entry : a["self"].attr("items"_name)()) {
                       auto [key, item] = unpack_pair(entry);
                       item.attr("_validate"_name)(key, a["existing_view_methods"]);
                   }
               });
    cls.method("_serialize", "(self) -> List[dict]", summary_serialize);
    cls.finish();
}

}  // namespace

void declare_summary(ModuleBody& body) {
    declare_summary_item(body);
    declare_summary_class(body);
}

}  // namespace tessam::views
