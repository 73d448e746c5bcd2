// The short roads to methods and attributes, exposed to the tests beside the generic roads they replace.
#include "support/support.hpp"

#include "support/internals.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace tessam;

// --- A meter, of a plain class (its attributes kept inline by the interpreter)
// or of an OrderedDict subclass (its __dict__ a dict at a fixed place).

nb::object meter_init(const Args& a) {
    set_attributes(a, {"_reading", "_unit"});
    return nb::none();
}

// What `_tally` gives, computed once for both roads: the reading moved on by a step.
nb::object tally(nb::handle self, nb::handle step, nb::handle label) {
    return nb::make_tuple("tally", real_number(get_own(self, "_reading"_name)) + real_number(step), label);
}

nb::object meter_tally(const Args& a) { return tally(a["self"], a["step"], a["label"]); }

// The reading alone: a method whose call costs more than its work.
nb::object meter_current(const Args& a) { return get_own(a[0], "_reading"_name); }

// Another compiled function, which a test puts on the class in the method's place.
nb::object other_tally(const Args& a) { return nb::make_tuple("other", a["step"], a["label"]); }

nb::object declare_meter(ModuleBody& body, const char* name, std::initializer_list<nb::handle> bases) {
    ClassStatement cls(body, name, bases);
    cls.method("__init__", "(self, reading: float = 0, unit: str = 'm')", meter_init);
    cls.method("_tally", "(self, step: float = 1, label: str = None)", meter_tally);
    cls.method("_current", "(self)", meter_current);
    return cls.finish();
}

// --- The words, called from Python.

nb::object call_method_body(const Args& a) {
    nb::handle self = a["obj"], name = a["name"];
    nb::tuple values = nb::borrow<nb::tuple>(a["values"]);
    switch (nb::len(values)) {
        case 0: return call_method(self, name);
        case 1: return call_method(self, name, values[0]);
        case 2: return call_method(self, name, values[0], values[1]);
        case 3: return call_method(self, name, values[0], values[1], values[2]);
        default: raise_error(PyExc_ValueError, "at most three values");
    }
}

// ("direct", ...) when `obj._tally` is still the meter's own body, its work done
// here without a call; ("called", ...) with what the method found gives.
nb::object own_or_called_body(const Args& a) {
    Method method(a["obj"], "_tally"_name);
    if (method.runs(meter_tally)) return nb::make_tuple("direct", tally(a["obj"], nb::float_(1.0), nb::none()));
    return nb::make_tuple("called", method());
}

nb::object get_own_body(const Args& a) { return get_own(a["obj"], a["name"]); }

nb::object set_own_body(const Args& a) {
    set_own(a["obj"], a["name"], a["value"]);
    return nb::none();
}

nb::object direct_roads_body(const Args&) {
    const DirectRoads& roads = direct_roads();
    nb::dict counts;
    counts["calls"] = roads.calls;
    counts["reads"] = roads.reads;
    counts["stores"] = roads.stores;
    counts["inline_reads"] = roads.inline_reads;
    counts["inline_stores"] = roads.inline_stores;
    counts["instances"] = roads.instances;
    return counts;
}

// The switches of the interpreter's internals this build takes the short roads into.
nb::object internals_body(const Args&) {
    nb::dict switches;
    switches["inline_values"] = bool(TESSAM_INLINE_VALUES);
    switches["dict_tables"] = bool(TESSAM_DICT_TABLES);
    switches["dict_versions"] = bool(TESSAM_DICT_VERSIONS);
    switches["type_versions"] = bool(TESSAM_TYPE_VERSIONS);
    switches["recursion_counter"] = bool(TESSAM_RECURSION_COUNTER);
    switches["element_slots"] = bool(TESSAM_ELEMENT_SLOTS);
    switches["long_digits"] = bool(TESSAM_LONG_DIGITS);
    switches["floats_in_place"] = bool(TESSAM_FLOATS_IN_PLACE);
    switches["lookup_slots"] = bool(TESSAM_LOOKUP_SLOTS);
    switches["iterator_slots"] = bool(TESSAM_ITERATOR_SLOTS);
    return switches;
}

// Whether two classes take their step of iteration through the same slot function.
nb::object same_step_body(const Args& a) {
    nb::handle first = a["first"], second = a["second"];
    if (!PyType_Check(first.ptr()) || !PyType_Check(second.ptr())) throw nb::type_error("two classes");
    return nb::bool_(reinterpret_cast<PyTypeObject*>(first.ptr())->tp_iternext ==
                     reinterpret_cast<PyTypeObject*>(second.ptr())->tp_iternext);
}

// One road taken `count` times in a C++ loop, for the calls benchmark; the
// last result comes back, so that the roads can be checked to agree.
nb::object road_loop_body(const Args& a) {
    const std::string road = nb::cast<std::string>(a["road"]);
    nb::handle self = a["obj"], name = a["name"], value = a["value"];
    const long long count = to_long_long(a["count"]);
    nb::object result = nb::none();
    if (road == "getattr") {
        for (long long i = 0; i < count; ++i) result = self.attr(name);
    } else if (road == "get_own") {
        for (long long i = 0; i < count; ++i) result = get_own(self, name);
    } else if (road == "setattr") {
        for (long long i = 0; i < count; ++i) nb::setattr(self, name, value);
    } else if (road == "set_own") {
        for (long long i = 0; i < count; ++i) set_own(self, name, value);
    } else if (road == "bound call") {
        for (long long i = 0; i < count; ++i) result = self.attr(name)();
    } else if (road == "call_method") {
        for (long long i = 0; i < count; ++i) result = call_method(self, name);
    } else if (road == "bound call, own body") {
        for (long long i = 0; i < count; ++i) {
            nb::object method = self.attr(name);
            result = runs_body(method, meter_current) ? get_own(self, "_reading"_name) : method();
        }
    } else if (road == "Method.runs, own body") {
        for (long long i = 0; i < count; ++i) {
            Method method(self, name);
            result = method.runs(meter_current) ? get_own(self, "_reading"_name) : method();
        }
    } else if (road == "runs_body") {
        for (long long i = 0; i < count; ++i) {
            nb::object method = self.attr(name);
            result = runs_body(method, meter_tally) ? tally(self, nb::float_(1.0), nb::none()) : method();
        }
    } else if (road == "Method.runs") {
        for (long long i = 0; i < count; ++i) {
            Method method(self, name);
            result = method.runs(meter_tally) ? tally(self, nb::float_(1.0), nb::none()) : method();
        }
    } else {
        raise_error(PyExc_ValueError, message("no road {!r}", road));
    }
    return result;
}

// `cls(*args, **kwargs)` through the class-call road.
nb::object instantiate_body(const Args& a) {
    nb::tuple args = nb::borrow<nb::tuple>(a["args"]);
    nb::dict kwargs = nb::borrow<nb::dict>(a["kwargs"]);
    std::vector<nb::handle> values(args.begin(), args.end());
    nb::list names;
    for (auto [name, value] : kwargs) {
        values.push_back(value);
        names.append(name);
    }
    nb::object keywords = nb::len(names) ? nb::object(nb::tuple(names)) : nb::object();
    return instantiate(a["cls"], values, keywords);
}

// --- Lists of attribute names and of keys, given from Python. Each list keeps
// its word for the life of the process, as a body's static does, so places
// found once are used by the calls after.

template <class Word>
const Word& word_of(nb::handle texts) {
    static auto* made = new std::map<std::vector<std::string>, std::unique_ptr<Word>>();
    std::vector<std::string> key;
    for (nb::handle text : texts) key.push_back(to_utf8(text));
    auto found = made->find(key);
    if (found == made->end()) {
        std::vector<const char*> names;
        for (const std::string& text : key) names.push_back(text.c_str());
        found = made->emplace(key, std::make_unique<Word>(std::span<const char* const>(names))).first;
    }
    return *found->second;
}

std::vector<nb::handle> handles_of(nb::handle tuple) {
    std::vector<nb::handle> values;
    for (std::size_t i = 0; i < nb::len(tuple); ++i) values.push_back(nb::borrow<nb::tuple>(tuple)[i]);
    return values;
}

// `tuple(getattr(obj, name) for name in names)` by OwnAttributes::get.
nb::object own_attributes_get_body(const Args& a) {
    const OwnAttributes& attributes = word_of<OwnAttributes>(a["names"]);
    std::vector<nb::object> values(attributes.size());
    attributes.get(a["obj"], values.data());
    nb::list read;
    for (const nb::object& value : values) read.append(value);
    return nb::tuple(read);
}

// `for name, value in zip(names, values): setattr(obj, name, value)` by OwnAttributes::set.
nb::object own_attributes_set_body(const Args& a) {
    word_of<OwnAttributes>(a["names"]).set(a["obj"], handles_of(a["values"]));
    return nb::none();
}

// `dict(zip(keys, values))` by DictKeys::make.
nb::object dict_keys_make_body(const Args& a) { return word_of<DictKeys>(a["keys"]).make(handles_of(a["values"])); }

// `message(pattern, *values)` for up to three values.
nb::object message_of_body(const Args& a) {
    const std::string pattern = to_utf8(a["pattern"]);
    nb::tuple v = nb::borrow<nb::tuple>(a["values"]);
    switch (nb::len(v)) {
        case 0: return message(pattern.c_str());
        case 1: return message(pattern.c_str(), v[0]);
        case 2: return message(pattern.c_str(), v[0], v[1]);
        case 3: return message(pattern.c_str(), v[0], v[1], v[2]);
        default: raise_error(PyExc_ValueError, "at most three values");
    }
}

// `from <module> import <names>` from this module, `level` dots up.
nb::object from_import_body(const Args& a) {
    const std::string module = to_utf8(a["module"]);
    std::vector<std::string> texts;
    for (nb::handle name : a["names"]) texts.push_back(to_utf8(name));
    std::vector<const char*> names;
    for (const std::string& text : texts) names.push_back(text.c_str());
    nb::list found;
    const int level = static_cast<int>(to_long_long(a["level"]));
    for (nb::object value : import_names(a.globals(), module.c_str(), names, level)) found.append(value);
    return found;
}

}  // namespace

void declare_roads(ModuleBody& body) {
    declare_meter(body, "Meter", {});
    body.from_import("collections", {"OrderedDict"});
    declare_meter(body, "LedgerMeter", {body["OrderedDict"]});
    // A meter whose calls from anywhere take the class-call road of instantiate.
    instantiate_directly(declare_meter(body, "DirectMeter", {}));
    body.def("other_tally", "(self, step=1, label=None)", other_tally);
    body.def("call_method", "(obj, name: str, *values)", call_method_body);
    body.def("own_or_called", "(obj)", own_or_called_body);
    body.def("get_own", "(obj, name: str)", get_own_body);
    body.def("set_own", "(obj, name: str, value)", set_own_body);
    body.def("direct_roads", "()", direct_roads_body);
    body.def("internals", "()", internals_body);
    body.def("same_step", "(first, second)", same_step_body);
    body.def("road_loop", "(road: str, obj, name: str, count, value=None)", road_loop_body);
    body.def("instantiate", "(cls, *args, **kwargs)", instantiate_body);
    body.def("own_attributes_get", "(obj, names: tuple)", own_attributes_get_body);
    body.def("own_attributes_set", "(obj, names: tuple, values: tuple)", own_attributes_set_body);
    body.def("dict_keys_make", "(keys: tuple, values: tuple)", dict_keys_make_body);
    body.def("instantiate_directly", "(cls)", [](const Args& a) { instantiate_directly(a[0]); });
    body.def("message_of", "(pattern: str, *values)", message_of_body);
    body.def("from_import", "(module: str, names, level=0)", from_import_body);
}
