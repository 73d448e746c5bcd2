// The data of a data view: DataStatus, DataItem and DataGroup.
#include "tessam/views/views.hpp"
#include "tessam/views/data_fast_path.hpp"

#include <string>

namespace tessam::views {

namespace {

// --- Shared by the items and the groups

nb::object data_item_serialize(const Args& a);
// Declared ahead of their definitions because the helpers below compare these functions' addresses
// with the body a Python method runs.
nb::object data_group_init(const Args& a);
nb::object data_group_serialize(const Args& a);

// What the serialisations of one call look up once.
fast::DataClasses data_classes(const Args& a) {
    // The group class is passed on only while its `_serialize` still runs our body. Otherwise a
    // null handle goes along, which turns off the shortcut that writes [] for an empty subgroup,
    // and the replaced method is called for those too.
    nb::object group = a.global("DataGroup");
    const bool own = runs_body(nb::getattr(group, "_serialize"_name, nb::none()), data_group_serialize);
    return fast::data_classes(a.global("DataStatus"), data_item_serialize, data_group_serialize,
                              own ? nb::handle(group) : nb::handle());
}

// --- DataStatus

void declare_data_status(ModuleBody& body) {
    ClassStatement cls(body, "DataStatus", {body["Enum"]});
    cls.doc("The status of a DataItem: it sets the colour of the item's status message "
            "(info black, success green, warning orange, error red).");
    cls.attribute("INFO", nb::str("info"));
    cls.attribute("SUCCESS", nb::str("success"));
    cls.attribute("WARNING", nb::str("warning"));
    cls.attribute("ERROR", nb::str("error"));
    cls.finish();
}

// --- DataItem

// The text shown for a value: none, its text form, or the number with a fixed count of decimals.
nb::object display_value(nb::handle value, nb::handle decimals) {
    // None comes before the checks on decimals, so a missing value shows as an empty text even
    // when a number of decimals is given.
    if (value.is_none()) return nb::str("");
    if (decimals.is_none()) return nb::str(value);
    // A bool passes, being an int in Python: True with 2 decimals is shown as "1.00", by the
    // format call at the end.
    if (!nb::isinstance<nb::float_>(value) && !nb::isinstance<nb::int_>(value))
        raise_error(PyExc_TypeError, "number_of_decimals can only be used on numeric values");
    // A null result means that the fast path declines, not that it failed: it takes exact ints and
    // floats with a count from 0 to 100, and leaves ints beyond 2**53 to the format call. For
    // 12.3456 and 2 it gives "12.35".
    if (nb::object fixed = fast::fixed_decimals(value, decimals)) return fixed;
    // The decimals go into the format as text: "3" works like 3, and a count
    // that is no whole number fails in the interpreter's formatting.
    return message("{{:.{}f}}", decimals).attr("format"_name)(value);
}

// `DataGroup()`. Most items have no children, and an empty group of our own
// class, made by its own __init__, is just a new instance.
nb::object empty_group(const Args& a) {
    // `data_group_init` does nothing without arguments, which is what allows the call to be
    // skipped. If it ever sets state on an empty group, this shortcut has to go.
    nb::object group = a.global("DataGroup");
    if (nb::object made = fast::new_instance(group, data_group_init)) return made;
    return group();
}

nb::object data_item_construct_display_value(const Args& a);

nb::object data_item_init(const Args& a) {
    nb::handle self = a["self"];
    set_attributes(a, {"_label", "_value"});
    // Every item has a group of children, empty when none were given.
    nb::handle subgroup = a["subgroup"];
    // The test is truth, and an empty group is falsy, so an empty subgroup passed in is replaced
    // by a new one; items added to the passed group later do not reach this item.
    set_own(self, "_subgroup"_name, truthy(subgroup) ? nb::object(nb::borrow(subgroup)) : empty_group(a));
    set_attributes(a, {"_prefix", "_suffix"});
    // Through the instance, so that a subclass's own display rule is used.
    nb::object rule = self.attr("_construct_display_value"_name);
    nb::handle value = a["value"], decimals = a["number_of_decimals"];
    // The display text is worked out once, here, and number_of_decimals is not stored, so a later
    // change of `_value` leaves the text as it was. An overriding rule that reads the instance
    // finds the label, value, subgroup and affixes already set, but not yet the status fields.
    set_own(self, "_display_value"_name,
            runs_body(rule, data_item_construct_display_value) ? display_value(value, decimals) : rule(value, decimals));
    set_attributes(a, {"_status", "_status_message", "_explanation_label"});
    return nb::none();
}

nb::object data_item_serialize(const Args& a) {
    PausedCollection paused;
    // The class lookups are made once for the outermost call and handed down through nested
    // groups, so the whole tree is serialised by the same set of classes.
    return fast::serialize_item(a["self"], data_classes(a));
}

nb::object data_item_construct_display_value(const Args& a) {
    // `data_item_init` bypasses this wrapper while the rule is ours and calls `display_value`
    // itself, so a change to the rule belongs in `display_value`, where both ways get it.
    return display_value(a["value"], a["number_of_decimals"]);
}

// The prefix or suffix, on which a data item and its summary item must agree.
void validate_affix(const Args& a, nb::handle path, bool prefix) {
    nb::handle attribute = prefix ? "_prefix"_name : "_suffix"_name;
    // Both sides are compared by truth first, so an empty string and None both count as "no affix"
    // and agree with each other.
    nb::object own = get_own(a["self"], attribute);
    nb::object expected = get_own(a["summary_item"], attribute);
    const bool has_own = truthy(own), has_expected = truthy(expected);
    if (!has_own && has_expected) {
        // The summary shows a unit or sign the data view does not: confusing, not wrong.
        warn(a, PyExc_UserWarning,
             message(prefix ? "DataItem '{}' has no prefix, but the corresponding summary defines '{}'. This is "
                              "probably confusing for the user."
                            : "DataItem '{}' has no suffix, but the corresponding SummaryItem defines '{}'. This is "
                              "probably confusing for the user.",
                     path, expected));
    } else if (has_own && !has_expected) {
        // The reverse case is an error, not a warning: an item with suffix 'kg' whose summary item
        // has none is rejected.
        raise_error(PyExc_ValueError,
                    message(prefix ? "SummaryItem '{}' should define prefix, since corresponding DataItem defines '{}'."
                                   : "SummaryItem '{}' should define suffix, since corresponding DataItem defines '{}'.",
                            a["summary_item_key"], own));
    } else if (has_own && has_expected && own.not_equal(expected)) {
        raise_error(PyExc_ValueError, message(prefix ? "DataItem prefix does not match prefix on SummaryItem. "
                                                       "DataItem path: {}"
                                                     : "DataItem suffix does not match SummaryItem. DataItem path: {}",
                                              path));
    }
}

nb::object data_item_validate(const Args& a) {
    nb::handle self = a["self"];
    // The path only names the item in the messages; it is not followed here.
    nb::object path = get_own(a["summary_item"], "_value_path"_name);
    validate_affix(a, path, true);
    validate_affix(a, path, false);
    nb::object item_type = get_own(a["summary_item"], "_item_type"_name);
    nb::object value = get_own(self, "_value"_name);
    // An item type other than "str" or "number" is accepted unchecked. None fits "number" but not
    // "str", so an item without a value passes only where a number is expected.
    bool fits = true;
    if (item_type.equal(nb::str("str"))) {
        fits = nb::isinstance<nb::str>(value);
    } else if (item_type.equal(nb::str("number"))) {
        fits = value.is_none() || nb::isinstance<nb::int_>(value) || nb::isinstance<nb::float_>(value);
    }
    if (!fits)
        raise_error(PyExc_ValueError, message("DataItem '{}' has a different type than the the corresponding "
                                              "SummaryItem. DataItem type: {}, SummaryItem type: {}",
                                              path, value.type(), item_type));
    return nb::none();
}

void declare_data_item(ModuleBody& body) {
    ClassStatement cls(body, "DataItem");
    cls.doc("One entry of a data view: a labelled value placed in a DataGroup.\n\n"
            "An item may carry a DataGroup of its own as subgroup, so that data views nest::\n\n"
            "    DataItem('Length', 12.3456, suffix='m', number_of_decimals=2,\n"
            "             subgroup=DataGroup(DataItem('Segment 1', 4.0, suffix='m')))\n");
    // 'DataGroup' is quoted since that class is declared after this one, while the status default
    // needs DataStatus to exist already.
    cls.method("__init__",
               "(self, label: str, value: Union[float, str, None], subgroup: 'DataGroup' = None, *, "
               "prefix: str = '', suffix: str = '', number_of_decimals: Optional[int] = None, "
               "status: DataStatus = DataStatus.INFO, status_message: str = '', explanation_label: str = '')",
               "label: description of the value, shown with it.\n"
               "value: the value shown, a number or a text.\n"
               "subgroup: items shown beneath this item.\n"
               "prefix: text before the value, a currency sign say.\n"
               "suffix: text after the value, a unit say.\n"
               "number_of_decimals: decimals to which a number is rounded for display.\n"
               "status: the status that colours the status message.\n"
               "status_message: a message shown beneath the value.\n"
               "explanation_label: text shown between the label and the value, for instance a calculation.",
               data_item_init);
    cls.method("_serialize", "(self) -> dict", data_item_serialize);
    cls.property("subgroup", {.get = [](const Args& a) -> nb::object { return get_own(a["self"], "_subgroup"_name); },
                              .get_signature = "(self) -> 'DataGroup'",
                              .doc = "The group of items nested under this item."});
    cls.static_method("_construct_display_value",
                      "(value: Union[float, str, None], number_of_decimals: Optional[int]) -> str",
                      "The text shown for a value.", data_item_construct_display_value);
    cls.method("_validate", "(self, summary_item: 'SummaryItem', summary_item_key: str) -> None",
               "Checks the item against the summary item that refers to it.", data_item_validate);
    // Registered on the finished class, so that calls of DataItem go straight to `data_item_init`.
    // The body is checked again at each call; once `__init__` is replaced, the generic class call
    // takes over.
    fast::construct_directly(cls.finish(), data_item_init);
}

// --- DataGroup

// The key a positional item receives: "pos" and its position.
nb::object positional_key(std::size_t index) { return message("pos{}", index); }

// Whether a key is one that the constructor generates for a positional item.
bool is_positional_key(nb::handle key) {
    // Keys of other types can be in the mapping, since items may be set after construction; they
    // count as named keys.
    if (!nb::isinstance<nb::str>(key)) return false;
    const std::string name = to_utf8(key);
    // At least one digit must follow: "pos" alone is a named key, "pos12" a positional one, and
    // "position" fails at its "i". The test is on the form only, so a keyword "pos7" given by hand
    // counts as positional too.
    if (name.size() <= 3 || !name.starts_with("pos")) return false;
    for (char c : name.substr(3))
        if (c < '0' || c > '9') return false;
    return true;
}

nb::object data_group_init(const Args& a) {
    // The fast path holds ready-made keys for the same number of positions, "pos0" to "pos99"; it
    // formats any key beyond those.
    constexpr std::size_t MAX_DATA_ITEMS_IN_GROUP = 100;
    nb::tuple args = nb::borrow<nb::tuple>(a["args"]);
    nb::handle kwargs = a["kwargs"];
    const std::size_t positional = nb::len(args), keywords = nb::len(kwargs);
    // The limit is checked before the mixing rule, and for each kind by itself: 100 items pass,
    // 101 raise.
    if (keywords > MAX_DATA_ITEMS_IN_GROUP || positional > MAX_DATA_ITEMS_IN_GROUP)
        raise_error(PyExc_AttributeError, message("Too many DataItems in DataGroup, maximum is {}", MAX_DATA_ITEMS_IN_GROUP));
    if (positional && keywords)
        raise_error(PyExc_TypeError,
                    "DataGroup initialization contains both keyword arguments and positional arguments. "
                    "They cannot be mixed.");
    // An empty group adds nothing. A group of exactly this class takes its
    // items one by one, as OrderedDict's constructor would.
    if (!positional && !keywords) return nb::none();
    // The test is for the exact class. A subclass takes the route through `super().__init__`
    // below, as does a call made after the global DataGroup was replaced.
    if (positional && a["self"].type().is(a.global("DataGroup"))) {
        fast::set_positional_items(a["self"], args);
        return nb::none();
    }
    nb::object init = a.super().attr("__init__"_name);
    if (!positional) {
        // The keywords go in as one mapping, in the order they were given, which becomes the order
        // of the items.
        init(kwargs);
        return nb::none();
    }
    nb::list pairs;
    // A list of pairs keeps the order: two items become ("pos0", first) and ("pos1", second).
    for (std::size_t i = 0; i < positional; ++i) pairs.append(nb::make_tuple(positional_key(i), args[i]));
    init(pairs);
    return nb::none();
}

nb::object data_group_from_data_groups(const Args& a) {
    // Positional items are gathered without their old keys and numbered afresh by the constructor:
    // groups with pos0, pos1 and with pos0 give one group with pos0, pos1, pos2. Only named keys
    // can therefore clash.
    nb::list positional;
    nb::dict keywords;
    for (nb::handle group : a["groups"]) {
        for (nb::handle entry : group.attr("items"_name)()) {
            auto [key, item] = unpack_pair(entry);
            if (is_positional_key(key)) {
                positional.append(item);
            } else if (keywords.contains(key)) {
                raise_error(PyExc_KeyError, message("Key '{}' is already present in another DataGroup.", key));
            } else {
                keywords[key] = item;
            }
        }
    }
    // The constructor's rules apply to the combined result: named and positional items together
    // raise its TypeError, and more than 100 of either its AttributeError. Calling `cls` gives a
    // subclass an instance of its own.
    return call(a["cls"], nb::tuple(positional), keywords);
}

nb::object data_group_serialize(const Args& a) {
    // The whole tree of new lists and dicts is built before any of it can be
    // garbage.
    PausedCollection paused;
    return fast::serialize_group(a["self"], data_classes(a));
}

void declare_data_group(ModuleBody& body) {
    ClassStatement cls(body, "DataGroup", {body["OrderedDict"]});
    cls.doc("An ordered container of DataItems, given all by position or all by keyword.\n\n"
            "Keys identify the items: positional items are keyed pos0, pos1, ...; an item that a "
            "summary refers to is given by keyword::\n\n"
            "    DataGroup(DataItem('Weight', 1200, suffix='kg'), DataItem('Height', 2.1, suffix='m'))\n"
            "    DataGroup(output_item_1=DataItem('Force', 12, suffix='N'))\n");
    cls.method("__init__", "(self, *args: DataItem, **kwargs: DataItem)", data_group_init);
    cls.class_method("from_data_groups", "(cls, groups: List['DataGroup']) -> 'DataGroup'",
                     "One group that holds the items of all the given groups.", data_group_from_data_groups);
    cls.method("_serialize", "(self) -> list", data_group_serialize);
    // This has to name the same function as the `__init__` above: the direct call is used only
    // while the class's `__init__` runs that body.
    fast::construct_directly(cls.finish(), data_group_init);
}

}  // namespace

void declare_data(ModuleBody& body) {
    // DataStatus comes first because the signature of DataItem's `__init__` has DataStatus.INFO as
    // a default. DataGroup can come last, as the items look it up only when they are built or
    // serialised.
    declare_data_status(body);
    declare_data_item(body);
    declare_data_group(body);
}

}  // namespace tessam::views
