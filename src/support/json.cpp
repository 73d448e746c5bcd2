// JSON text as json.dumps writes it (support/json.hpp).
//
// json.dumps encodes in one of two ways. Without an indent its C encoder
// walks the value; with one, the Python encoder does, a generator per level.
// Both give the same text for the built-in types; they differ for an app's
// subclasses and in their errors, and each difference is kept here under the
// name of its way (`c_way`):
//
//   - a float subclass: the C encoder reads its value; the Python encoder
//     compares it with itself and with the infinities, as the class compares,
//     and names it by its own repr when it refuses it;
//   - a list or tuple subclass: the C encoder takes what its iteration gives,
//     into a list, before it writes; the Python encoder asks whether it is
//     empty (its __len__ or __bool__) and iterates it as it writes;
//   - a dict subclass: the C encoder asks the dict's own storage whether it is
//     empty, takes items() into a list and refuses an item that is no pair
//     ("items must return 2-tuples"); the Python encoder asks the dict whether
//     it is empty and unpacks each item as a for statement does;
//   - a dict of the built-in type: the C encoder writes a copy of its items,
//     the Python encoder iterates it, so a hook that changes its size raises
//     the iterator's RuntimeError;
//   - a key of no JSON kind is named by its type's tp_name by the C encoder
//     ("datetime.date"), by its class's __name__ by the Python one ("date").
//
// The walk counts its levels against the interpreter's recursion limit as
// json's encoders count theirs: the frames of dumps and encode under it, then
// a level for each container and each value given to the hook. Where the
// limit stops the walk before any code of an app's has run (a hook, a
// subclass's method), json.dumps itself writes the value from the start and
// raises its own error, of its own depth; a cycle goes there too where the
// circular check is off. Where app code has run already, the walk raises the
// C encoder's RecursionError itself (the hook is not called twice).
//
// Nothing here holds a borrowed pointer into a list or dict while app code
// runs: each item is held while it is written, a dict's entries are copied
// (the C encoder's copy of its items) or iterated as its iterator iterates.
#include "support/json.hpp"

#include "support/fast_path.hpp"
#include "support/float_text.hpp"
#include "support/python.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <limits>
#include <new>
#include <cstdint>
#include <stdexcept>
#include <utility>

namespace tessam {

namespace {

using namespace nb::literals;

// --- The check that json is as loaded.
//
// Nothing here is taken from json as the process found it, since an app may
// have changed it before any of our code ran: each part is held to what the
// standard library defines. Its functions must run the code of json's own
// files, with the globals they share; the names those globals give must be
// the C accelerator's own objects, json's constants and the encoder class json
// defines, and dumps and the default encoder must hold json's defaults. While
// nothing was stored into those namespaces since the last check (their
// versions), one comparison each is enough.

// What the standard library defines, read from its own files and modules.
struct Defined {
    // The code of json's dumps, JSONEncoder's four methods and _make_iterencode.
    nb::object dumps, init, encode, iterencode, default_, make_iterencode;
    nb::object make_encoder, escape_ascii, escape;  // the C accelerator's
    bool found = false;
};

// The code object named `name` among `code`'s constants (a function or class body it defines).
nb::object defined_code(nb::handle code, const char* name) {
    nb::object constants = attribute(code.ptr(), "co_consts"_name.ptr());
    for (nb::handle constant : constants) {
        if (!PyCode_Check(constant.ptr())) continue;
        if (to_utf8(attribute(constant.ptr(), "co_name"_name.ptr())) == name) return nb::borrow(constant);
    }
    throw std::runtime_error(name);
}

// The code that json's package and one of its modules compile to, from the standard library's folder.
std::pair<nb::object, nb::object> json_file_codes(const char* module) {
    nb::object sys = nb::module_::import_("sys");
    nb::object where = nb::getattr(sys, "_stdlib_dir", nb::none());
    if (where.is_none()) where = nb::module_::import_("sysconfig").attr("get_path")("stdlib");
    nb::object finder = nb::module_::import_("importlib.machinery").attr("PathFinder");
    nb::list places;
    places.append(where);
    nb::object package = finder.attr("find_spec")("json", places);
    nb::object inner = finder.attr("find_spec")(module, package.attr("submodule_search_locations"));
    return {package.attr("loader").attr("get_code")("json"), inner.attr("loader").attr("get_code")(module)};
}

// What `fill` reads of the standard library's files and modules into a `Definitions`, or one that found nothing
// where the files or the accelerator are missing (then json's own functions do every piece of work). Memory that
// ran out, or an interrupt, is no answer: it is raised, and the next check asks again.
template <class Definitions, class Fill>
Definitions read_definitions(Fill fill) {
    Definitions d;
    try {
        fill(d);
        d.found = true;
    } catch (nb::python_error& error) {
        if (error.matches(PyExc_MemoryError) || !error.matches(PyExc_Exception)) throw;
        d = Definitions();
    } catch (std::runtime_error&) {
        d = Definitions();
    }
    return d;
}

const Defined& defined() {
    static Once<Defined> made;
    return made.get([] {
        return read_definitions<Defined>([](Defined& d) {
            auto [package_code, encoder_code] = json_file_codes("json.encoder");
            nb::object encoder_class = defined_code(encoder_code, "JSONEncoder");
            d.dumps = defined_code(package_code, "dumps");
            d.init = defined_code(encoder_class, "__init__");
            d.encode = defined_code(encoder_class, "encode");
            d.iterencode = defined_code(encoder_class, "iterencode");
            d.default_ = defined_code(encoder_class, "default");
            d.make_iterencode = defined_code(encoder_code, "_make_iterencode");
            nb::object accelerator = nb::module_::import_("_json");
            d.make_encoder = accelerator.attr("make_encoder");
            d.escape_ascii = accelerator.attr("encode_basestring_ascii");
            d.escape = accelerator.attr("encode_basestring");
        });
    });
}

// The json that passed the last check, with what that check read.
struct Passed {
    PyObject *module = nullptr, *module_dict = nullptr, *encoder_dict = nullptr, *encoder_class = nullptr,
             *default_encoder = nullptr, *state = nullptr, *make_defaults = nullptr, *dumps_defaults = nullptr;
    PyObject* functions[6] = {};  // dumps, __init__, encode, iterencode, default, _make_iterencode
    PyObject* codes[6] = {};
    std::uint64_t module_version = 0, encoder_version = 0, state_version = 0, dumps_defaults_version = 0;
    unsigned int class_tag = 0;

    void clear() {
        for (PyObject** held : {&module, &module_dict, &encoder_dict, &encoder_class, &default_encoder, &state,
                                &make_defaults, &dumps_defaults})
            Py_CLEAR(*held);
        for (int i = 0; i < 6; ++i) {
            Py_CLEAR(functions[i]);
            Py_CLEAR(codes[i]);
        }
        module_version = encoder_version = state_version = dumps_defaults_version = 0;
        class_tag = 0;
    }
};

Passed& passed() {
    static Passed* made = new Passed();
    return *made;
}

// Held while the check goes on: a lookup may run an app's key's __eq__.
nb::object entry_of(PyObject* dict, const char* name) {
    PyObject* found = PyDict_GetItemWithError(dict, interned(name).ptr());
    if (!found && PyErr_Occurred()) throw nb::python_error();
    return nb::borrow(found);
}

// A dict of exactly these entries, each the very object named.
bool holds_exactly(PyObject* dict, std::initializer_list<std::pair<const char*, PyObject*>> entries) {
    if (!dict || !PyDict_CheckExact(dict) || PyDict_GET_SIZE(dict) != static_cast<Py_ssize_t>(entries.size()))
        return false;
    for (auto [name, value] : entries)
        if (entry_of(dict, name).ptr() != value) return false;
    return true;
}

// json.dumps's keyword defaults as json defines them: with any other, dumps(value) writes with that one.
bool dumps_defaults(PyObject* defaults) {
    return holds_exactly(defaults, {{"skipkeys", Py_False}, {"ensure_ascii", Py_True}, {"check_circular", Py_True},
                                    {"allow_nan", Py_True}, {"cls", Py_None}, {"indent", Py_None},
                                    {"separators", Py_None}, {"default", Py_None}, {"sort_keys", Py_False}});
}

// A function that runs json's own code `code` with the globals `globals`
// (any globals where none is given yet, into it).
bool runs(PyObject* function, PyObject* code, PyObject*& globals) {
    if (!function || !PyFunction_Check(function)) return false;
    PyObject* own = PyFunction_GET_CODE(function);
    if (globals && PyFunction_GET_GLOBALS(function) != globals) return false;
    // Code objects compare by their contents; one found equal is known by identity after.
    static std::vector<std::pair<PyObject*, PyObject*>> equal;  // kept, so that no other code takes the address
    if (std::find(equal.begin(), equal.end(), std::pair{own, code}) == equal.end()) {
        const int same = PyObject_RichCompareBool(own, code, Py_EQ);
        if (same < 0) throw nb::python_error();
        if (!same) return false;
        if (equal.size() < 64) equal.emplace_back(Py_NewRef(own), code);
    }
    globals = PyFunction_GET_GLOBALS(function);
    return true;
}

// A built-in function of the builtins module, by its name.
bool builtin(PyObject* value, const char* name) {
    if (!PyCFunction_CheckExact(value)) return false;
    PyObject* self = PyCFunction_GET_SELF(value);
    if (!self || !PyModule_CheckExact(self) || PyModule_GetDict(self) != PyEval_GetBuiltins()) return false;
    return to_utf8(attribute(value, "__name__"_name.ptr())) == name;
}

// A class that a class statement of json's makes: of type, on object alone,
// with `names` names of its own (the module's, its doc, its dict's and weak
// references' slots among them) and no other.
bool plain_class(PyObject* cls, Py_ssize_t names) {
    if (!cls || !PyType_Check(cls) || Py_TYPE(cls) != &PyType_Type) return false;
    PyObject* mro = reinterpret_cast<PyTypeObject*>(cls)->tp_mro;
    if (!mro || PyTuple_GET_SIZE(mro) != 2 || PyTuple_GET_ITEM(mro, 0) != cls ||
        PyTuple_GET_ITEM(mro, 1) != reinterpret_cast<PyObject*>(&PyBaseObject_Type))
        return false;
    PyObject* class_dict = class_namespace(cls);
    if (PyDict_GET_SIZE(class_dict) != names || !entry_of(class_dict, "__module__").is_valid() ||
        !entry_of(class_dict, "__doc__").is_valid())
        return false;
    for (const char* name : {"__dict__", "__weakref__"}) {
        nb::object slot = entry_of(class_dict, name);
        if (!slot.is_valid() || Py_TYPE(slot.ptr()) != &PyGetSetDescr_Type) return false;
    }
    return true;
}

bool checked(nb::handle json) {
    Passed& p = passed();
    p.clear();
    const Defined& d = defined();
    if (!d.found || !PyModule_CheckExact(json.ptr())) return false;
    PyObject* module_dict = PyModule_GetDict(json.ptr());
    PyObject* globals = module_dict;
    nb::object dumps_held = entry_of(module_dict, "dumps");
    PyObject* dumps = dumps_held.ptr();
    if (!runs(dumps, d.dumps.ptr(), globals)) return false;
    nb::object dumps_defaults_held = nb::borrow(PyFunction_GET_KW_DEFAULTS(dumps));
    if (!dumps_defaults(dumps_defaults_held.ptr())) return false;
    // The class that dumps instantiates, and whose instance it calls without options.
    nb::object class_held = entry_of(module_dict, "JSONEncoder");
    PyObject* encoder_class = class_held.ptr();
    if (!plain_class(encoder_class, 10)) return false;
    auto* type = reinterpret_cast<PyTypeObject*>(encoder_class);
    PyObject* class_dict = class_namespace(encoder_class);
    for (auto [name, text] : {std::pair{"item_separator", ", "}, std::pair{"key_separator", ": "}}) {
        nb::object separator = entry_of(class_dict, name);
        if (!separator.is_valid() || !PyUnicode_CheckExact(separator.ptr()) ||
            PyUnicode_CompareWithASCIIString(separator.ptr(), text) != 0)
            return false;
    }
    PyObject* encoder_dict = nullptr;
    nb::object methods[4];
    const std::pair<const char*, PyObject*> own_methods[] = {
        {"__init__", d.init.ptr()},
        {"encode", d.encode.ptr()},
        {"iterencode", d.iterencode.ptr()},
        {"default", d.default_.ptr()}};
    for (int i = 0; i < 4; ++i) {
        methods[i] = entry_of(class_dict, own_methods[i].first);
        if (!runs(methods[i].ptr(), own_methods[i].second, encoder_dict)) return false;
    }
    // json.encoder's names, as its methods read them.
    if (entry_of(encoder_dict, "c_make_encoder").ptr() != d.make_encoder.ptr() ||
        entry_of(encoder_dict, "encode_basestring_ascii").ptr() != d.escape_ascii.ptr() ||
        entry_of(encoder_dict, "encode_basestring").ptr() != d.escape.ptr())
        return false;
    nb::object infinity_held = entry_of(encoder_dict, "INFINITY");
    PyObject* infinity = infinity_held.ptr();
    if (!infinity || !PyFloat_CheckExact(infinity) || !(PyFloat_AS_DOUBLE(infinity) > 0) ||
        std::isfinite(PyFloat_AS_DOUBLE(infinity)))
        return false;
    // Any infinity writes as json's own; one put in place of the first found is
    // still taken for an app's change, so that json.dumps writes with it.
    static PyObject* const first_infinity = Py_NewRef(infinity);
    if (infinity != first_infinity) return false;
    // The Python encoder, whose defaults bind the built-ins it uses.
    nb::object make_held = entry_of(encoder_dict, "_make_iterencode");
    PyObject* make_iterencode = make_held.ptr();
    PyObject* make_globals = encoder_dict;
    if (!runs(make_iterencode, d.make_iterencode.ptr(), make_globals)) return false;
    nb::object make_defaults_held = nb::borrow(PyFunction_GET_DEFAULTS(make_iterencode));
    PyObject* make_defaults = make_defaults_held.ptr();
    if (!make_defaults || !PyTuple_CheckExact(make_defaults) || PyTuple_GET_SIZE(make_defaults) != 10) return false;
    const auto as_object = [](PyTypeObject* t) { return reinterpret_cast<PyObject*>(t); };
    const PyObject* const bound[] = {PyExc_ValueError,       as_object(&PyDict_Type),    as_object(&PyFloat_Type),
                                     nullptr,                as_object(&PyLong_Type),    nullptr,
                                     as_object(&PyList_Type), as_object(&PyUnicode_Type), as_object(&PyTuple_Type),
                                     _PyType_Lookup(&PyLong_Type, "__repr__"_name.ptr())};
    for (Py_ssize_t i = 0; i < 10; ++i) {
        PyObject* value = PyTuple_GET_ITEM(make_defaults, i);
        if (i == 3 || i == 5 ? !builtin(value, i == 3 ? "id" : "isinstance") : value != bound[i]) return false;
    }
    // No name of json.encoder's that its encoder reads from builtins is shadowed there.
    for (const char* name :
         {"float", "int", "repr", "id", "isinstance", "list", "dict", "str", "tuple", "sorted", "ValueError", "TypeError"})
        if (entry_of(encoder_dict, name).is_valid()) return false;
    // The default encoder: of the class, with json's defaults and nothing else.
    nb::object encoder_held = entry_of(module_dict, "_default_encoder");
    PyObject* default_encoder = encoder_held.ptr();
    if (!default_encoder || Py_TYPE(default_encoder) != type) return false;
    nb::object state = owned(PyObject_GenericGetDict(default_encoder, nullptr));
    if (!holds_exactly(state.ptr(), {{"skipkeys", Py_False}, {"ensure_ascii", Py_True}, {"check_circular", Py_True},
                                     {"allow_nan", Py_True}, {"sort_keys", Py_False}, {"indent", Py_None}}))
        return false;

    (void)_PyType_Lookup(type, "encode"_name.ptr());  // gives the class a version tag if it has none
    p.module = Py_NewRef(json.ptr());
    p.module_dict = Py_NewRef(module_dict);
    p.encoder_dict = Py_NewRef(encoder_dict);
    p.encoder_class = Py_NewRef(encoder_class);
    p.default_encoder = Py_NewRef(default_encoder);
    p.state = state.release().ptr();
    p.make_defaults = Py_NewRef(make_defaults);
    p.dumps_defaults = dumps_defaults_held.release().ptr();
    PyObject* functions[6] = {dumps,           methods[0].ptr(), methods[1].ptr(),
                              methods[2].ptr(), methods[3].ptr(), make_iterencode};
    for (int i = 0; i < 6; ++i) {
        p.functions[i] = Py_NewRef(functions[i]);
        p.codes[i] = Py_NewRef(PyFunction_GET_CODE(functions[i]));
    }
    p.module_version = tessam_dict_version(module_dict);
    p.encoder_version = tessam_dict_version(encoder_dict);
    p.state_version = tessam_dict_version(p.state);
    p.dumps_defaults_version = tessam_dict_version(p.dumps_defaults);
    p.class_tag = tessam_type_tag(type);
    return true;
}

// Whether nothing the last check read was changed since: its namespaces'
// versions, the default encoder's class and dict, the functions' code, dumps's
// keyword defaults.
bool unchanged(nb::handle json) {
    const Passed& p = passed();
    if (json.ptr() != p.module || !p.module_version || tessam_dict_version(p.module_dict) != p.module_version ||
        tessam_dict_version(p.encoder_dict) != p.encoder_version ||
        !tessam_type_tag_holds(reinterpret_cast<PyTypeObject*>(p.encoder_class), p.class_tag) ||
        Py_TYPE(p.default_encoder) != reinterpret_cast<PyTypeObject*>(p.encoder_class) ||
        PyFunction_GET_DEFAULTS(p.functions[5]) != p.make_defaults ||
        PyFunction_GET_KW_DEFAULTS(p.functions[0]) != p.dumps_defaults ||
        tessam_dict_version(p.dumps_defaults) != p.dumps_defaults_version)
        return false;
    for (int i = 0; i < 6; ++i)
        if (PyFunction_GET_CODE(p.functions[i]) != p.codes[i]) return false;
    PyObject** state = _PyObject_GetDictPtr(p.default_encoder);
    return state && *state == p.state && tessam_dict_version(p.state) == p.state_version;
}

}  // namespace

bool json_as_loaded(nb::handle json) { return unchanged(json) || checked(json); }

namespace {

// --- The check that json reads as loaded.
//
// json.loads(text) without options reads with json's default decoder: its
// decode skips json's whitespace and calls the decoder's scanner, which took
// the decoder's hooks when the decoder was made. So loads must run json's own
// code with json's keyword defaults, and the default decoder must be of a
// class with json's decode and raw_decode and nothing beside them, its scanner
// the accelerator's with no hook, floats and ints made by their own types and
// json's constants for NaN and the infinities. Held to the standard library's
// files, as the writer's check is.

struct DefinedReader {
    nb::object loads, decode, raw_decode;  // the code of json's files
    nb::object make_scanner;               // the C accelerator's
    bool found = false;
};

const DefinedReader& defined_reader() {
    static Once<DefinedReader> made;
    return made.get([] {
        return read_definitions<DefinedReader>([](DefinedReader& d) {
            auto [package_code, decoder_code] = json_file_codes("json.decoder");
            nb::object decoder_class = defined_code(decoder_code, "JSONDecoder");
            d.loads = defined_code(package_code, "loads");
            d.decode = defined_code(decoder_class, "decode");
            d.raw_decode = defined_code(decoder_class, "raw_decode");
            d.make_scanner = nb::module_::import_("_json").attr("make_scanner");
        });
    });
}

// The json that passed the last reading check, with what that check read.
struct ReadPassed {
    PyObject *module = nullptr, *module_dict = nullptr, *loads = nullptr, *loads_code = nullptr,
             *loads_defaults = nullptr, *decoder_class = nullptr, *default_decoder = nullptr, *state = nullptr,
             *decode = nullptr, *decode_code = nullptr, *raw_decode = nullptr, *raw_decode_code = nullptr,
             *whitespace = nullptr, *constants = nullptr;
    std::uint64_t module_version = 0, loads_defaults_version = 0, state_version = 0, constants_version = 0;
    unsigned int class_tag = 0;

    void clear() {
        for (PyObject** held : {&module, &module_dict, &loads, &loads_code, &loads_defaults, &decoder_class,
                                &default_decoder, &state, &decode, &decode_code, &raw_decode, &raw_decode_code,
                                &whitespace, &constants})
            Py_CLEAR(*held);
        module_version = loads_defaults_version = state_version = constants_version = 0;
        class_tag = 0;
    }
};

ReadPassed& read_passed() {
    static ReadPassed* made = new ReadPassed();
    return *made;
}

// decode's one default: the match of json's whitespace pattern, a pattern the
// regular expression engine compiled.
bool json_whitespace(PyObject* defaults) {
    if (!defaults || !PyTuple_CheckExact(defaults) || PyTuple_GET_SIZE(defaults) != 1) return false;
    PyObject* match = PyTuple_GET_ITEM(defaults, 0);
    if (!PyCFunction_Check(match) || !PyCFunction_GET_SELF(match)) return false;
    PyObject* pattern = PyCFunction_GET_SELF(match);
    if (std::strcmp(Py_TYPE(pattern)->tp_name, "re.Pattern") != 0) return false;
    PyObject* engine = PyType_GetModule(Py_TYPE(pattern));
    if (!engine) {
        PyErr_Clear();  // not a type of an extension module's
        return false;
    }
    if (!PyModule_Check(engine) || to_utf8(owned(PyModule_GetNameObject(engine))) != "_sre" ||
        to_utf8(attribute(match, "__name__"_name.ptr())) != "match")
        return false;
    constexpr long verbose_multiline_dotall_unicode = 64 | 8 | 16 | 32;
    nb::object text = attribute(pattern, "pattern"_name.ptr()), flags = attribute(pattern, "flags"_name.ptr());
    return PyUnicode_CheckExact(text.ptr()) && PyUnicode_CompareWithASCIIString(text.ptr(), "[ \\t\\n\\r]*") == 0 &&
           PyLong_CheckExact(flags.ptr()) && PyLong_AsLong(flags.ptr()) == verbose_multiline_dotall_unicode;
}

// The bound lookup of a dict of json's three constants, each the float it names.
PyObject* json_constants(PyObject* parse_constant) {
    if (!PyCFunction_Check(parse_constant) ||
        to_utf8(attribute(parse_constant, "__name__"_name.ptr())) != "__getitem__")
        return nullptr;
    PyObject* constants = PyCFunction_GET_SELF(parse_constant);
    if (!constants || !PyDict_CheckExact(constants) || PyDict_GET_SIZE(constants) != 3) return nullptr;
    for (auto [name, sign] : {std::pair{"-Infinity", -1}, std::pair{"Infinity", 1}, std::pair{"NaN", 0}}) {
        nb::object number = entry_of(constants, name);
        if (!number.is_valid() || !PyFloat_CheckExact(number.ptr())) return nullptr;
        const double value = PyFloat_AS_DOUBLE(number.ptr());
        if (sign == 0 ? !std::isnan(value) : !(std::isinf(value) && (value > 0) == (sign > 0))) return nullptr;
    }
    return constants;
}

bool read_checked(nb::handle json) {
    ReadPassed& p = read_passed();
    p.clear();
    const DefinedReader& d = defined_reader();
    if (!d.found || !PyModule_CheckExact(json.ptr())) return false;
    PyObject* module_dict = PyModule_GetDict(json.ptr());
    PyObject* globals = module_dict;
    nb::object loads = entry_of(module_dict, "loads");
    if (!runs(loads.ptr(), d.loads.ptr(), globals)) return false;
    nb::object loads_defaults = nb::borrow(PyFunction_GET_KW_DEFAULTS(loads.ptr()));
    if (!holds_exactly(loads_defaults.ptr(), {{"cls", Py_None}, {"object_hook", Py_None}, {"parse_float", Py_None},
                                              {"parse_int", Py_None}, {"parse_constant", Py_None},
                                              {"object_pairs_hook", Py_None}}))
        return false;
    // The built-ins loads reads for a text, not shadowed in json.
    for (const char* name : {"isinstance", "str"})
        if (entry_of(module_dict, name).is_valid()) return false;
    // The default decoder: its class json's, with decode and raw_decode and the constructor.
    nb::object decoder = entry_of(module_dict, "_default_decoder");
    if (!decoder.is_valid()) return false;
    PyObject* decoder_class = reinterpret_cast<PyObject*>(Py_TYPE(decoder.ptr()));
    if (!plain_class(decoder_class, 7)) return false;
    PyObject* class_dict = class_namespace(decoder_class);
    nb::object decode = entry_of(class_dict, "decode"), raw_decode = entry_of(class_dict, "raw_decode");
    PyObject* decoder_globals = nullptr;
    if (!entry_of(class_dict, "__init__").is_valid() || !runs(decode.ptr(), d.decode.ptr(), decoder_globals) ||
        !runs(raw_decode.ptr(), d.raw_decode.ptr(), decoder_globals))
        return false;
    nb::object whitespace = nb::borrow(PyFunction_GET_DEFAULTS(decode.ptr()));
    if (!json_whitespace(whitespace.ptr())) return false;
    // Its own attributes: no method of its own, and the accelerator's scanner made with the default hooks.
    nb::object state = owned(PyObject_GenericGetDict(decoder.ptr(), nullptr));
    if (!PyDict_CheckExact(state.ptr()) || entry_of(state.ptr(), "decode").is_valid() ||
        entry_of(state.ptr(), "raw_decode").is_valid())
        return false;
    nb::object scanner = entry_of(state.ptr(), "scan_once");
    if (!scanner.is_valid() || Py_TYPE(scanner.ptr()) != reinterpret_cast<PyTypeObject*>(d.make_scanner.ptr()))
        return false;
    const auto as_object = [](PyTypeObject* t) { return reinterpret_cast<PyObject*>(t); };
    for (auto [name, value] : {std::pair{"object_hook", Py_None}, std::pair{"object_pairs_hook", Py_None},
                               std::pair{"parse_float", as_object(&PyFloat_Type)},
                               std::pair{"parse_int", as_object(&PyLong_Type)}, std::pair{"strict", Py_True}})
        if (attribute(scanner.ptr(), interned(name).ptr()).ptr() != value) return false;
    nb::object parse_constant = attribute(scanner.ptr(), "parse_constant"_name.ptr());
    PyObject* constants = json_constants(parse_constant.ptr());
    if (!constants) return false;

    auto* type = reinterpret_cast<PyTypeObject*>(decoder_class);
    (void)_PyType_Lookup(type, "decode"_name.ptr());  // gives the class a version tag if it has none
    p.module = Py_NewRef(json.ptr());
    p.module_dict = Py_NewRef(module_dict);
    p.loads = Py_NewRef(loads.ptr());
    p.loads_code = Py_NewRef(PyFunction_GET_CODE(loads.ptr()));
    p.loads_defaults = loads_defaults.release().ptr();
    p.decoder_class = Py_NewRef(decoder_class);
    p.default_decoder = decoder.release().ptr();
    p.state = state.release().ptr();
    p.decode = Py_NewRef(decode.ptr());
    p.decode_code = Py_NewRef(PyFunction_GET_CODE(decode.ptr()));
    p.raw_decode = Py_NewRef(raw_decode.ptr());
    p.raw_decode_code = Py_NewRef(PyFunction_GET_CODE(raw_decode.ptr()));
    p.whitespace = whitespace.release().ptr();
    p.constants = Py_NewRef(constants);
    p.module_version = tessam_dict_version(module_dict);
    p.loads_defaults_version = tessam_dict_version(p.loads_defaults);
    p.state_version = tessam_dict_version(p.state);
    p.constants_version = tessam_dict_version(constants);
    p.class_tag = tessam_type_tag(type);
    return true;
}

// Whether nothing the last reading check read was changed since.
bool read_unchanged(nb::handle json) {
    const ReadPassed& p = read_passed();
    auto* type = reinterpret_cast<PyTypeObject*>(p.decoder_class);
    if (json.ptr() != p.module || !p.module_version || tessam_dict_version(p.module_dict) != p.module_version ||
        PyFunction_GET_CODE(p.loads) != p.loads_code || PyFunction_GET_KW_DEFAULTS(p.loads) != p.loads_defaults ||
        tessam_dict_version(p.loads_defaults) != p.loads_defaults_version ||
        !tessam_type_tag_holds(type, p.class_tag) || Py_TYPE(p.default_decoder) != type ||
        PyFunction_GET_CODE(p.decode) != p.decode_code || PyFunction_GET_CODE(p.raw_decode) != p.raw_decode_code ||
        PyFunction_GET_DEFAULTS(p.decode) != p.whitespace ||
        tessam_dict_version(p.constants) != p.constants_version)
        return false;
    PyObject** state = _PyObject_GetDictPtr(p.default_decoder);
    return state && *state == p.state && tessam_dict_version(p.state) == p.state_version;
}

}  // namespace

bool json_reads_as_loaded(nb::handle json) { return read_unchanged(json) || read_checked(json); }

// --- Options

JsonOptions JsonOptions::indented(int spaces) {
    JsonOptions options;
    options.indent = std::string(spaces > 0 ? static_cast<std::size_t>(spaces) : 0, ' ');
    options.item_separator = ",";
    return options;
}

std::optional<JsonOptions> JsonOptions::of(nb::handle kwargs) {
    // Made in its place and given back whole: no copy of the options is made.
    std::optional<JsonOptions> made(std::in_place);
    JsonOptions& options = *made;
    bool separators = false;
    if (!kwargs.is_valid() || kwargs.is_none()) return made;
    if (!PyDict_Check(kwargs.ptr())) return std::nullopt;
    Py_ssize_t position = 0;
    PyObject *key, *value;
    auto flag = [](PyObject* v, bool& to) {
        if (!PyBool_Check(v)) return false;
        to = v == Py_True;
        return true;
    };
    auto text = [](PyObject* v, std::string& to) {
        if (!PyUnicode_CheckExact(v)) return false;
        Py_ssize_t size = 0;
        const char* chars = PyUnicode_AsUTF8AndSize(v, &size);
        if (!chars) {
            PyErr_Clear();
            return false;
        }
        to.assign(chars, static_cast<std::size_t>(size));
        return true;
    };
    while (PyDict_Next(kwargs.ptr(), &position, &key, &value)) {
        if (!PyUnicode_Check(key)) return std::nullopt;
        const std::string name = to_utf8(nb::handle(key));
        bool ok = true;
        if (name == "skipkeys") ok = flag(value, options.skipkeys);
        else if (name == "ensure_ascii") ok = flag(value, options.ensure_ascii);
        else if (name == "check_circular") ok = flag(value, options.check_circular);
        else if (name == "allow_nan") ok = flag(value, options.allow_nan);
        else if (name == "sort_keys") ok = flag(value, options.sort_keys);
        else if (name == "default") options.default_ = value == Py_None ? nb::handle() : nb::handle(value);
        else if (name == "cls") ok = value == Py_None;
        else if (name == "indent") {
            if (value == Py_None) options.indent.reset();
            else if (PyLong_CheckExact(value)) {
                const long spaces = PyLong_AsLong(value);
                if (spaces == -1 && PyErr_Occurred()) {
                    PyErr_Clear();
                    return std::nullopt;
                }
                if (spaces > (1 << 20)) return std::nullopt;
                options.indent = std::string(spaces > 0 ? static_cast<std::size_t>(spaces) : 0, ' ');
            } else {
                std::string indent;
                ok = text(value, indent);
                options.indent = indent;
            }
        } else if (name == "separators") {
            if (value == Py_None) continue;
            if (!(PyTuple_CheckExact(value) || PyList_CheckExact(value)) || PySequence_Fast_GET_SIZE(value) != 2)
                return std::nullopt;
            ok = text(PySequence_Fast_GET_ITEM(value, 0), options.item_separator) &&
                 text(PySequence_Fast_GET_ITEM(value, 1), options.key_separator);
            separators = true;
        } else {
            return std::nullopt;
        }
        if (!ok) return std::nullopt;
    }
    if (options.indent && !separators) options.item_separator = ",";
    return made;
}

namespace {

// --- The writer

constexpr char hex_digits[] = "0123456789abcdef";

// What escapes a character below 128 needs: 0 none, 1 a short one (its letter
// in `short_escape`), 2 \u00XX.
struct EscapeTable {
    unsigned char kind[128];
    char letter[128];
    constexpr EscapeTable(bool ascii) : kind(), letter() {
        for (int c = 0; c < 0x20; ++c) kind[c] = 2;
        if (ascii) kind[0x7F] = 2;
        kind['"'] = 1, letter['"'] = '"';
        kind['\\'] = 1, letter['\\'] = '\\';
        kind['\b'] = 1, letter['\b'] = 'b';
        kind['\f'] = 1, letter['\f'] = 'f';
        kind['\n'] = 1, letter['\n'] = 'n';
        kind['\r'] = 1, letter['\r'] = 'r';
        kind['\t'] = 1, letter['\t'] = 't';
    }
};
constexpr EscapeTable ascii_escapes(true), unicode_escapes(false);

// Thrown where json.dumps must write the value itself.
struct HandOff {};

class Writer {
public:
    Writer(const JsonOptions& options, JsonOutput output)
        : o_(options), c_way_(!options.indent), utf8_(output == JsonOutput::utf8), floor_(detail::stack_floor()) {
        if (floor_ == detail::no_floor) throw nb::python_error();
        if (options.indent) {
            indent_ = *options.indent;
            for (unsigned char c : indent_) non_ascii_ |= c >= 0x80;
        }
        for (unsigned char c : options.item_separator) non_ascii_ |= c >= 0x80;
        item_separator_ = options.item_separator.data(), item_separator_size_ = options.item_separator.size();
        key_separator_ = options.key_separator.data(), key_separator_size_ = options.key_separator.size();
        for (unsigned char c : options.key_separator) non_ascii_ |= c >= 0x80;
    }
    ~Writer() {
        Py_XDECREF(buffer_);
        for (PyObject* held : entries_) Py_DECREF(held);
    }
    Writer(const Writer&) = delete;
    Writer& operator=(const Writer&) = delete;

    void top(PyObject* value) {
        // dumps's and encode's frames; then iterencode's, which calls the C
        // encoder, or the Python encoder's first generator.
        Level dumps(*this), encode(*this);
        // encode's own road for a text, where isinstance takes the value for one
        if (Py_TYPE(value) == &PyUnicode_Type || exact_container(value) || own_class(Py_TYPE(value))) {
            if (PyUnicode_Check(value)) return text(value);
        } else {
            before_app_code();
            if (is_instance(value, &PyUnicode_Type)) return PyUnicode_Check(value) ? text(value) : escaped(value);
        }
        Level iterencode(*this);
        any(value, 0);
    }

    bool app_ran() const { return app_ran_; }

    nb::object finish() {
        if (!buffer_) resize(0);
        if (!surrogates_ && (utf8_ || !non_ascii_)) {
            resize(size_);
            PyObject* done = buffer_;
            buffer_ = nullptr;
            return nb::steal(done);
        }
        nb::object text = owned(PyUnicode_DecodeUTF8(data_, static_cast<Py_ssize_t>(size_), surrogates_ ? "surrogatepass" : nullptr));
        if (utf8_) return owned(PyUnicode_AsUTF8String(text.ptr()));  // the encoder's error
        return text;
    }

private:
    // --- The buffer: the result's own object, grown in place (bytes; a str
    // of one byte a character where the text turns out ASCII).
    [[gnu::always_inline]] char* room(std::size_t more) {
        if (capacity_ - size_ < more) grow(more);
        return data_ + size_;
    }
    [[gnu::noinline]] void grow(std::size_t more) {
        std::size_t grown = capacity_ ? capacity_ * 2 : 4096;
        while (grown - size_ < more) grown *= 2;
        resize(grown);
    }
    void resize(std::size_t capacity) {
        const auto length = static_cast<Py_ssize_t>(capacity);
        if (!buffer_) {
            buffer_ = utf8_ ? PyBytes_FromStringAndSize(nullptr, length) : PyUnicode_New(length, 127);
        } else if (utf8_ ? _PyBytes_Resize(&buffer_, length) : PyUnicode_Resize(&buffer_, length)) {
            buffer_ = nullptr;
        }
        if (!buffer_) throw nb::python_error();
        data_ = utf8_ ? PyBytes_AS_STRING(buffer_) : static_cast<char*>(PyUnicode_DATA(buffer_));
        capacity_ = capacity;
    }
    // Short pieces copied in place: a call of memcpy costs more than they do.
    [[gnu::always_inline]] void put(const char* text, std::size_t length) {
        char* out = room(length);
        if (length <= 16) {
            for (std::size_t i = 0; i < length; ++i) out[i] = text[i];
        } else {
            std::memcpy(out, text, length);
        }
        size_ += length;
    }
    void put(const std::string& text) { put(text.data(), text.size()); }
    void put(char c) {
        *room(1) = c;
        ++size_;
    }

    // --- Code of an app's, and the dicts written as they stand meanwhile

    // A dict of the built-in type that the C encoder writes: read in place
    // while nothing but this walk runs, its entries not yet written copied
    // (the encoder's copy of its items) before any code of an app's runs.
    struct LiveDict {
        PyObject* dict;
        Py_ssize_t position = 0;
        bool copied = false;
        std::size_t next = 0;
        std::vector<PyObject*> rest;  // the copy, key then value, held
    };

    void before_app_code() {
        app_ran_ = true;
        for (LiveDict& open : live_) {
            if (open.copied) continue;
            PyObject *k, *item;
            while (PyDict_Next(open.dict, &open.position, &k, &item)) {
                open.rest.push_back(Py_NewRef(k));
                open.rest.push_back(Py_NewRef(item));
            }
            open.copied = true;
        }
    }

    // A value of the built-in kinds written at once, where nothing else can
    // run while it is; false for any other (a non-finite float among them).
    [[gnu::always_inline]] bool quick(PyObject* v) {
        PyTypeObject* type = Py_TYPE(v);
        if (type == &PyUnicode_Type) return text(v), true;
        if (type == &PyLong_Type) return integer(v), true;
        if (type == &PyFloat_Type) {
            const double x = PyFloat_AS_DOUBLE(v);
            if (!std::isfinite(x)) return false;
            return number(x), true;
        }
        if (v == Py_None) return put("null", 4), true;
        if (v == Py_True) return put("true", 4), true;
        if (v == Py_False) return put("false", 5), true;
        return false;
    }

    // Values that are written without running anything and without making an object.
    static bool plain(PyObject* v) {
        PyTypeObject* type = Py_TYPE(v);
        return type == &PyUnicode_Type || type == &PyFloat_Type || type == &PyLong_Type || v == Py_None ||
               type == &PyBool_Type;
    }

    void live_object(PyObject* v, int level) {
        live_.push_back(LiveDict{v, 0, false, 0, {}});
        const std::size_t index = live_.size() - 1;
        struct Done {
            Writer& writer;
            ~Done() {
                for (PyObject* held : writer.live_.back().rest) Py_DECREF(held);
                writer.live_.pop_back();
            }
        } done{*this};
        Py_ssize_t written = 0;
        for (;;) {
            LiveDict& open = live_[index];
            PyObject *k, *item;
            if (!open.copied) {
                if (!PyDict_Next(v, &open.position, &k, &item)) break;
            } else {
                if (open.next >= open.rest.size()) break;
                k = open.rest[open.next];
                item = open.rest[open.next + 1];
                open.next += 2;
            }
            if (PyUnicode_CheckExact(k)) {
                // A text key and a value of the built-in kinds: written at once.
                const std::size_t mark = size_;
                if (written) separator(level + 1);
                text(k);
                put(key_separator_, key_separator_size_);
                if (quick(item)) {
                    ++written;
                    continue;
                }
                size_ = mark;
            }
            nb::object held_key = nb::borrow(k), held_value = nb::borrow(item);
            entry(k, item, level, written);
        }
        close('}', level);
    }

    // --- Levels and the circular check

    // A level counted as json's encoders count theirs (the file's head),
    // against the recursion limit and the stack that is left.
    class Level {
    public:
        [[gnu::always_inline]] explicit Level(Writer& writer) {
            if (reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0)) < writer.floor_) [[unlikely]] {
                detail::refuse_level(writer.floor_, where);
                refused(writer);
            }
#if TESSAM_RECURSION_COUNTER
            // The thread state's count read in place, as the interpreter's inline code reads it.
            tstate_ = _PyThreadState_UncheckedGet();
            if (tstate_->recursion_remaining > 0) [[likely]] {
                --tstate_->recursion_remaining;
                return;
            }
#endif
            if (Py_EnterRecursiveCall(where)) refused(writer);
        }
        ~Level() {
#if TESSAM_RECURSION_COUNTER
            ++tstate_->recursion_remaining;
#else
            Py_LeaveRecursiveCall();
#endif
        }
        Level(const Level&) = delete;
        Level& operator=(const Level&) = delete;

    private:
        static constexpr const char* where = " while encoding a JSON object";
        [[noreturn]] static void refused(Writer& writer) {
            if (!writer.app_ran_ && PyErr_ExceptionMatches(PyExc_RecursionError)) {
                PyErr_Clear();
                throw HandOff{};
            }
            throw nb::python_error();
        }
#if TESSAM_RECURSION_COUNTER
        PyThreadState* tstate_;
#endif
    };

    // A container or a value given to the hook, on the path while it is written (json's markers).
    class Marked {
    public:
        Marked(Writer& writer, PyObject* item) : writer_(writer) {
            if (!writer.o_.check_circular) return;
            if (std::find(writer.path_.begin(), writer.path_.end(), item) != writer.path_.end())
                raise_error(PyExc_ValueError, "Circular reference detected");
            writer.path_.push_back(item);
            marked_ = true;
        }
        ~Marked() {
            if (marked_) writer_.path_.pop_back();
        }
        Marked(const Marked&) = delete;
        Marked& operator=(const Marked&) = delete;

    private:
        Writer& writer_;
        bool marked_ = false;
    };

    void newline(int level) {
        put('\n');
        for (int i = 0; i < level; ++i) put(indent_);
    }

    // --- Values

    bool is_container(PyObject* v) { return PyList_Check(v) || PyTuple_Check(v) || PyDict_Check(v); }

    // A value that needs no level: true where it was written.
    [[gnu::always_inline]] bool scalar(PyObject* v) {
        PyTypeObject* type = Py_TYPE(v);
        if (type == &PyUnicode_Type) return text(v), true;
        if (type == &PyFloat_Type) return real(v), true;
        if (type == &PyLong_Type) return integer(v), true;
        if (v == Py_None) return put("null", 4), true;
        if (v == Py_True) return put("true", 4), true;
        if (v == Py_False) return put("false", 5), true;
        return false;
    }

    // A value of a subclass of json's scalar types: true where it was written.
    bool subclass_scalar(PyObject* v) {
        if (PyUnicode_Check(v)) return text(v), true;
        if (PyLong_Check(v)) return integer(v), true;
        if (PyFloat_Check(v)) return real(v), true;
        return false;
    }

    // A list, tuple or dict of the built-in type: 1, 2; else 0.
    [[gnu::always_inline]] static int exact_container(PyObject* v) {
        PyTypeObject* type = Py_TYPE(v);
        return type == &PyList_Type || type == &PyTuple_Type ? 1 : type == &PyDict_Type ? 2 : 0;
    }

    // A value at the top, or the hook's value: the C encoder's
    // encoder_listencode_obj, and the Python encoder's _iterencode inside the
    // level its caller counted, which walk alike.
    void any(PyObject* v, int level) {
        if (const int kind = exact_container(v)) {
            Level guard(*this);
            return kind == 1 ? array(v, level) : object(v, level);
        }
        if (scalar(v)) return;
        if (!c_way_ && !own_class(Py_TYPE(v))) return classed(v, level, true);
        if (subclass_scalar(v)) return;
        if (PyList_Check(v) || PyTuple_Check(v)) {
            Level guard(*this);
            return array(v, level);
        }
        if (PyDict_Check(v)) {
            Level guard(*this);
            return object(v, level);
        }
        Marked marked(*this, v);
        nb::object made = hooked(v);
        Level guard(*this);
        any(made.ptr(), level);
    }

    // The Python encoder: a value inside a container (the generator of the container's level).
    void inner(PyObject* v, int level) {
        if (const int kind = exact_container(v)) {
            Level guard(*this);
            return kind == 1 ? array(v, level) : object(v, level);
        }
        if (scalar(v)) return;
        if (!own_class(Py_TYPE(v))) return classed(v, level, false);
        if (subclass_scalar(v)) return;
        Level guard(*this);
        if (PyList_Check(v) || PyTuple_Check(v)) return array(v, level);
        if (PyDict_Check(v)) return object(v, level);
        any(v, level);  // _iterencode, a level of its own
    }

    [[gnu::always_inline]] void value(PyObject* v, int level) { c_way_ ? any(v, level) : inner(v, level); }

    // Whether reading an object's __class__ gives its type and runs no code of
    // an app's: then isinstance answers from the type alone, as the C encoder's
    // checks do.
    static bool own_class(PyTypeObject* type) {
        static PyObject* const object_class = _PyType_Lookup(&PyBaseObject_Type, "__class__"_name.ptr());
        return type->tp_getattro == PyObject_GenericGetAttr && _PyType_Lookup(type, "__class__"_name.ptr()) == object_class;
    }

    static bool is_instance(PyObject* v, PyTypeObject* type) {
        const int is = PyObject_IsInstance(v, reinterpret_cast<PyObject*>(type));
        if (is < 0) throw nb::python_error();
        return is;
    }

    enum class Kind { text, integer, real, array, object, other };

    // The Python encoder's isinstance tests of a value, in their order, for a
    // value whose __class__ is not its type's own: each test reads it again.
    Kind classified(PyObject* v) {
        before_app_code();
        if (is_instance(v, &PyUnicode_Type)) return Kind::text;
        if (is_instance(v, &PyLong_Type)) return Kind::integer;
        if (is_instance(v, &PyFloat_Type)) return Kind::real;
        static Once<nb::object> sequences;
        const int sequence = PyObject_IsInstance(v, sequences.get([] {
            return nb::make_tuple(nb::handle(reinterpret_cast<PyObject*>(&PyList_Type)),
                                  nb::handle(reinterpret_cast<PyObject*>(&PyTuple_Type)));
        }).ptr());
        if (sequence < 0) throw nb::python_error();
        if (sequence) return Kind::array;
        if (is_instance(v, &PyDict_Type)) return Kind::object;
        return Kind::other;
    }

    // A value as the Python encoder classifies it by isinstance, at the top
    // (`iterencode`: _iterencode, which gives other values to the hook) or in
    // a container (which gives them to _iterencode, a level of its own).
    void classed(PyObject* v, int level, bool iterencode) {
        const Kind kind = classified(v);
        if (kind == Kind::text) return PyUnicode_Check(v) ? text(v) : escaped(v);
        if (kind == Kind::integer) return PyLong_Check(v) ? integer(v) : int_text(v);
        if (kind == Kind::real) return PyFloat_Check(v) ? real(v) : compared(v);
        if (kind == Kind::other && iterencode) {
            Marked marked(*this, v);
            nb::object made = hooked(v);
            Level guard(*this);
            return any(made.ptr(), level);
        }
        Level guard(*this);
        if (kind == Kind::array) return array(v, level);
        if (kind == Kind::object) return object(v, level);
        any(v, level);
    }

    // json's escape of a text, or int.__repr__, called on a value that only
    // says it is one (they refuse it); what they give is written as it is.
    void escaped(PyObject* v) {
        const Defined& d = defined();
        verbatim(owned(PyObject_CallOneArg((o_.ensure_ascii ? d.escape_ascii : d.escape).ptr(), v)));
    }
    void int_text(PyObject* v) {
        static PyObject* const repr = _PyType_Lookup(&PyLong_Type, "__repr__"_name.ptr());
        verbatim(owned(PyObject_CallOneArg(repr, v)));
    }
    void verbatim(nb::object written) {
        if (!PyUnicode_Check(written.ptr())) raise_error(PyExc_TypeError, "expected a str");
        Py_ssize_t size = 0;
        const char* chars = PyUnicode_AsUTF8AndSize(written.ptr(), &size);
        if (!chars) throw nb::python_error();
        for (Py_ssize_t i = 0; i < size; ++i) non_ascii_ |= static_cast<unsigned char>(chars[i]) >= 0x80;
        put(chars, static_cast<std::size_t>(size));
    }

    nb::object hooked(PyObject* v) {
        before_app_code();
        if (!o_.default_.is_valid()) {
            nb::object cls = attribute(v, "__class__"_name.ptr());
            raise_error(PyExc_TypeError,
                        message("Object of type {} is not JSON serializable", attribute(cls.ptr(), "__name__"_name.ptr())));
        }
        return owned(PyObject_CallOneArg(o_.default_.ptr(), v));
    }

    void integer(PyObject* v) {
        long digit;
        if (tessam_one_digit_int(v, &digit)) return decimal(digit);
        int overflow = 0;
        const long long small = PyLong_AsLongLongAndOverflow(v, &overflow);
        if (small == -1 && PyErr_Occurred()) throw nb::python_error();
        if (!overflow) return decimal(small);
        // int's own repr, a subclass's too, with its limit of digits; held while it is made.
        nb::object held = nb::borrow(v);
        nb::object written = owned(PyLong_Type.tp_repr(v));
        ascii_text(written.ptr());
    }

    // An integer's decimal digits, two at a time.
    [[gnu::always_inline]] void decimal(long long value) {
        static constexpr char pairs[] =
            "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
            "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
            "8081828384858687888990919293949596979899";
        char digits[20];
        char* first = digits + sizeof digits;
        unsigned long long rest = value < 0 ? 0ULL - static_cast<unsigned long long>(value)
                                            : static_cast<unsigned long long>(value);
        while (rest >= 100) {
            const unsigned pair = static_cast<unsigned>(rest % 100) * 2;
            rest /= 100;
            *--first = pairs[pair + 1];
            *--first = pairs[pair];
        }
        if (rest >= 10) {
            *--first = pairs[rest * 2 + 1];
            *--first = pairs[rest * 2];
        } else {
            *--first = static_cast<char>('0' + rest);
        }
        char* out = room(21);
        std::size_t n = 0;
        if (value < 0) out[n++] = '-';
        for (char* d = first; d < digits + sizeof digits; ++d) out[n++] = *d;
        size_ += n;
    }

    void ascii_text(PyObject* s) {
        put(static_cast<const char*>(PyUnicode_DATA(s)), static_cast<std::size_t>(PyUnicode_GET_LENGTH(s)));
    }

    // A float where a value or a key is: float.__repr__, or json's names for the others.
    void real(PyObject* v) {
        double x = PyFloat_AS_DOUBLE(v);
        if (!c_way_ && Py_TYPE(v) != &PyFloat_Type && Py_TYPE(v)->tp_richcompare != PyFloat_Type.tp_richcompare)
            return compared(v);
        if (std::isfinite(x)) return number(x);
        not_finite(v, x);
    }

    void not_finite(PyObject* v, double x) {
        if (!o_.allow_nan) {
            if (o_.report_not_finite) throw JsonNotFinite{x, {}};
            if (c_way_) raise_error(PyExc_ValueError, "Out of range float values are not JSON compliant");
            if (Py_TYPE(v) != &PyFloat_Type) before_app_code();
            raise_error(PyExc_ValueError, message("Out of range float values are not JSON compliant: {}", nb::repr(v)));
        }
        if (x != x) return put("NaN", 3);
        if (x > 0) return put("Infinity", 8);
        put("-Infinity", 9);
    }

    // The Python encoder's floatstr for a float whose class compares in its own way.
    void compared(PyObject* v) {
        before_app_code();
        static Once<nb::object> positive_infinity, negative_infinity;
        const nb::handle infinity =
            positive_infinity.get([] { return nb::float_(std::numeric_limits<double>::infinity()); });
        const nb::handle negative =
            negative_infinity.get([] { return nb::float_(-std::numeric_limits<double>::infinity()); });
        auto holds = [&](PyObject* other, int op) { return truthy(owned(PyObject_RichCompare(v, other, op))); };
        double x;
        if (holds(v, Py_NE)) x = std::numeric_limits<double>::quiet_NaN();
        else if (holds(infinity.ptr(), Py_EQ)) x = std::numeric_limits<double>::infinity();
        else if (holds(negative.ptr(), Py_EQ)) x = -std::numeric_limits<double>::infinity();
        else if (PyFloat_Check(v)) {
            nb::object written = owned(PyFloat_Type.tp_repr(v));
            return ascii_text(written.ptr());
        } else {
            // float.__repr__ of a value that only says it is a float: it refuses it
            static PyObject* const repr = _PyType_Lookup(&PyFloat_Type, "__repr__"_name.ptr());
            return verbatim(owned(PyObject_CallOneArg(repr, v)));
        }
        not_finite(v, x);
    }

    // float.__repr__ (support/float_text.hpp).
    void number(double x) {
        char* const first = room(float_repr_room);
        size_ += static_cast<std::size_t>(write_float_repr(first, x) - first);
    }

    // --- Texts: quoted, escaped as json's escapes escape them, read from the text's own storage.

    char* escape_unit(char* out, Py_UCS4 unit) {
        out[0] = '\\', out[1] = 'u';
        out[2] = hex_digits[unit >> 12 & 0xF], out[3] = hex_digits[unit >> 8 & 0xF];
        out[4] = hex_digits[unit >> 4 & 0xF], out[5] = hex_digits[unit & 0xF];
        return out + 6;
    }

    // A character below 128 that needs an escape.
    char* escape_low(char* out, unsigned c, const EscapeTable& table) {
        if (table.kind[c] == 1) {
            out[0] = '\\', out[1] = table.letter[c];
            return out + 2;
        }
        return escape_unit(out, c);
    }

    void text(PyObject* s) {
        if (PyUnicode_READY(s) < 0) throw nb::python_error();
        const Py_ssize_t length = PyUnicode_GET_LENGTH(s);
        const int kind = PyUnicode_KIND(s);
        const void* data = PyUnicode_DATA(s);
        if (PyUnicode_IS_ASCII(s) && length <= 256) {
            // A short ASCII text, quotes and all, into room made for its worst at once.
            const EscapeTable& table = o_.ensure_ascii ? ascii_escapes : unicode_escapes;
            const auto* chars = static_cast<const unsigned char*>(data);
            char* const first = room(static_cast<std::size_t>(length) * 6 + 2);
            char* out = first;
            *out++ = '"';
            for (Py_ssize_t i = 0; i < length; ++i) {
                const unsigned char c = chars[i];
                if (!table.kind[c]) [[likely]] *out++ = static_cast<char>(c);
                else out = escape_low(out, c, table);
            }
            *out++ = '"';
            size_ += static_cast<std::size_t>(out - first);
            return;
        }
        put('"');
        if (kind == PyUnicode_1BYTE_KIND) {
            const auto* chars = static_cast<const unsigned char*>(data);
            if (PyUnicode_IS_ASCII(s)) ascii_chars(chars, static_cast<std::size_t>(length));
            else wide_chars(chars, static_cast<std::size_t>(length));
        } else if (kind == PyUnicode_2BYTE_KIND) {
            wide_chars(static_cast<const Py_UCS2*>(data), static_cast<std::size_t>(length));
        } else {
            wide_chars(static_cast<const Py_UCS4*>(data), static_cast<std::size_t>(length));
        }
        put('"');
    }

    // ASCII: copied as it is up to the characters that need an escape, a
    // piece of the text at a time into room made for its worst.
    void ascii_chars(const unsigned char* chars, std::size_t length) {
        const EscapeTable& table = o_.ensure_ascii ? ascii_escapes : unicode_escapes;
        constexpr std::size_t chunk = 4096;
        for (std::size_t start = 0; start < length; start += chunk) {
            const std::size_t stop = std::min(length, start + chunk);
            char* out = room((stop - start) * 6);
            char* const first = out;
            for (std::size_t i = start; i < stop; ++i) {
                const unsigned char c = chars[i];
                if (!table.kind[c]) *out++ = static_cast<char>(c);
                else out = escape_low(out, c, table);
            }
            size_ += static_cast<std::size_t>(out - first);
        }
    }

    template <class Char>
    void wide_chars(const Char* chars, std::size_t length) {
        const EscapeTable& table = o_.ensure_ascii ? ascii_escapes : unicode_escapes;
        constexpr std::size_t chunk = 1024;
        for (std::size_t start = 0; start < length; start += chunk) {
            const std::size_t stop = std::min(length, start + chunk);
            char* out = room((stop - start) * 12);
            char* const first = out;
            for (std::size_t i = start; i < stop; ++i) {
                const Py_UCS4 c = chars[i];
                if (c < 0x80) {
                    if (!table.kind[c]) *out++ = static_cast<char>(c);
                    else out = escape_low(out, c, table);
                } else if (o_.ensure_ascii) {
                    if (c >= 0x10000) {
                        out = escape_unit(out, 0xD800 | ((c - 0x10000) >> 10));
                        out = escape_unit(out, 0xDC00 | ((c - 0x10000) & 0x3FF));
                    } else {
                        out = escape_unit(out, c);
                    }
                } else {
                    non_ascii_ = true;
                    if (c < 0x800) {
                        *out++ = static_cast<char>(0xC0 | c >> 6);
                        *out++ = static_cast<char>(0x80 | (c & 0x3F));
                    } else if (c < 0x10000) {
                        surrogates_ |= c >= 0xD800 && c < 0xE000;  // kept as the text keeps it
                        *out++ = static_cast<char>(0xE0 | c >> 12);
                        *out++ = static_cast<char>(0x80 | (c >> 6 & 0x3F));
                        *out++ = static_cast<char>(0x80 | (c & 0x3F));
                    } else {
                        *out++ = static_cast<char>(0xF0 | c >> 18);
                        *out++ = static_cast<char>(0x80 | (c >> 12 & 0x3F));
                        *out++ = static_cast<char>(0x80 | (c >> 6 & 0x3F));
                        *out++ = static_cast<char>(0x80 | (c & 0x3F));
                    }
                }
            }
            size_ += static_cast<std::size_t>(out - first);
        }
    }

    // --- Arrays

    void array(PyObject* v, int level) {
        if (PyList_CheckExact(v) || PyTuple_CheckExact(v)) {
            const bool list = PyList_CheckExact(v);
            auto size = [&] { return list ? PyList_GET_SIZE(v) : PyTuple_GET_SIZE(v); };
            if (size() == 0) return put("[]", 2);
            Marked marked(*this, v);
            open('[', level);
            // Read by index to the list's size as it is at each step, as json reads it.
            for (Py_ssize_t i = 0; i < size(); ++i) {
                if (i) separator(level + 1);
                PyObject* item = list ? PyList_GET_ITEM(v, i) : PyTuple_GET_ITEM(v, i);
                if (quick(item)) continue;  // nothing else runs while it is written
                nb::object held = nb::borrow(item);
                element(item, level + 1, i);
            }
            return close(']', level);
        }
        before_app_code();
        if (c_way_) {
            // PySequence_Fast: what the iteration gives, taken first.
            nb::object items = owned(PySequence_Fast(v, "_iterencode_list needs a sequence"));
            if (PySequence_Fast_GET_SIZE(items.ptr()) == 0) return put("[]", 2);
            Marked marked(*this, v);
            open('[', level);
            for (Py_ssize_t i = 0; i < PySequence_Fast_GET_SIZE(items.ptr()); ++i) {
                if (i) separator(level + 1);
                nb::object item = nb::borrow(PySequence_Fast_GET_ITEM(items.ptr(), i));
                element(item.ptr(), level + 1, i);
            }
            return close(']', level);
        }
        if (!truthy(v)) return put("[]", 2);
        Marked marked(*this, v);
        open('[', level);
        nb::object iterator = owned(PyObject_GetIter(v));
        for (Py_ssize_t i = 0;; ++i) {
            nb::object item = nb::steal(PyIter_Next(iterator.ptr()));
            if (!item.is_valid()) {
                if (PyErr_Occurred()) throw nb::python_error();
                break;
            }
            if (i) separator(level + 1);
            element(item.ptr(), level + 1, i);
        }
        close(']', level);
    }

    [[gnu::always_inline]] void element(PyObject* item, int level, Py_ssize_t index) {
        if (!o_.report_not_finite) return value(item, level);
        try {
            value(item, level);
        } catch (JsonNotFinite& e) {
            e.path.insert(e.path.begin(), JsonNotFinite::Step{nb::object(), index});
            throw;
        }
    }

    void open(char bracket, int level) {
        put(bracket);
        if (o_.indent) newline(level + 1);
    }
    void separator(int level) {
        put(item_separator_, item_separator_size_);
        if (o_.indent) newline(level);
    }
    void close(char bracket, int level) {
        if (o_.indent) newline(level);
        put(bracket);
    }

    // --- Objects

    // A key as json writes it: a text as it is; a number, a truth value or
    // None as its JSON text, quoted. False where skipkeys skips it.
    bool key(PyObject* k) {
        if (Py_TYPE(k) == &PyUnicode_Type) return text(k), true;
        if (!c_way_ && !own_class(Py_TYPE(k))) return classed_key(k);
        if (PyUnicode_Check(k)) return text(k), true;
        if (PyFloat_Check(k) || k == Py_True || k == Py_False || k == Py_None || PyLong_Check(k)) {
            put('"');
            if (PyFloat_Check(k)) real(k);
            else if (k == Py_True) put("true", 4);
            else if (k == Py_False) put("false", 5);
            else if (k == Py_None) put("null", 4);
            else integer(k);
            put('"');
            return true;
        }
        if (o_.skipkeys) return false;
        nb::object name;
        if (c_way_) {
            name = nb::str(Py_TYPE(k)->tp_name);
        } else {
            before_app_code();
            name = attribute(attribute(k, "__class__"_name.ptr()).ptr(), "__name__"_name.ptr());
        }
        raise_error(PyExc_TypeError, message("keys must be str, int, float, bool or None, not {}", name));
    }

    // The Python encoder's tests of a key (str, float, the constants, int) for
    // a key whose __class__ is not its type's own.
    bool classed_key(PyObject* k) {
        before_app_code();
        if (is_instance(k, &PyUnicode_Type)) return PyUnicode_Check(k) ? text(k) : escaped(k), true;
        if (is_instance(k, &PyFloat_Type)) {
            put('"');
            PyFloat_Check(k) ? real(k) : compared(k);
            return put('"'), true;
        }
        if (is_instance(k, &PyLong_Type)) {
            put('"');
            PyLong_Check(k) ? integer(k) : int_text(k);
            return put('"'), true;
        }
        if (o_.skipkeys) return false;
        raise_error(PyExc_TypeError, message("keys must be str, int, float, bool or None, not {}",
                                             attribute(attribute(k, "__class__"_name.ptr()).ptr(), "__name__"_name.ptr())));
    }

    // One entry; `written` counts those written so far. A failed key's text is taken back out.
    void entry(PyObject* k, PyObject* v, int level, Py_ssize_t& written) {
        const std::size_t mark = size_;
        if (written) separator(level + 1);
        if (!key(k)) {
            size_ = mark;
            return;
        }
        put(key_separator_, key_separator_size_);
        ++written;
        if (quick(v)) return;
        if (!o_.report_not_finite) return value(v, level + 1);
        try {
            value(v, level + 1);
        } catch (JsonNotFinite& e) {
            e.path.insert(e.path.begin(), JsonNotFinite::Step{nb::borrow(k), 0});
            throw;
        }
    }

    static bool text_before(PyObject* x, PyObject* y) {
        if (PyUnicode_KIND(x) == PyUnicode_1BYTE_KIND && PyUnicode_KIND(y) == PyUnicode_1BYTE_KIND) {
            const std::size_t lx = static_cast<std::size_t>(PyUnicode_GET_LENGTH(x)),
                              ly = static_cast<std::size_t>(PyUnicode_GET_LENGTH(y));
            const int order = std::memcmp(PyUnicode_DATA(x), PyUnicode_DATA(y), std::min(lx, ly));
            return order < 0 || (order == 0 && lx < ly);
        }
        return PyUnicode_Compare(x, y) < 0;
    }

    void object(PyObject* v, int level) {
        const bool exact = PyDict_CheckExact(v);
        if (exact || c_way_) {
            if (PyDict_GET_SIZE(v) == 0) return put("{}", 2);
        } else {
            before_app_code();
            if (!truthy(v)) return put("{}", 2);
        }
        Marked marked(*this, v);
        open('{', level);
        Py_ssize_t written = 0;
        if (exact && c_way_ && !o_.sort_keys) return live_object(v, level);
        if (exact && o_.sort_keys) {
            // A copy of the items (the C encoder's, or sorted's); sorted here where every key is a text.
            const std::size_t first = entries_.size();
            bool texts = true;
            Py_ssize_t position = 0;
            PyObject *k, *item;
            entries_.reserve(first + 2 * static_cast<std::size_t>(PyDict_GET_SIZE(v)));
            while (PyDict_Next(v, &position, &k, &item)) {
                texts = texts && PyUnicode_CheckExact(k);
                entries_.push_back(Py_NewRef(k));
                entries_.push_back(Py_NewRef(item));
            }
            Copied copied(*this, first);
            if (!o_.sort_keys || texts) {
                if (o_.sort_keys) sort_pairs(first);
                for (std::size_t i = first; i < entries_.size(); i += 2) {
                    PyObject* pair_key = entries_[i];
                    PyObject* pair_value = entries_[i + 1];
                    entry(pair_key, pair_value, level, written);
                }
                return close('}', level);
            }
        }
        if (exact && !o_.sort_keys) {
            // The Python encoder iterates the dict as its items' iterator does, with its errors.
            const Py_ssize_t used = PyDict_GET_SIZE(v);
            Py_ssize_t left = used, position = 0;
            PyObject *k, *item;
            for (;;) {
                if (PyDict_GET_SIZE(v) != used)
                    raise_error(PyExc_RuntimeError, "dictionary changed size during iteration");
                if (!PyDict_Next(v, &position, &k, &item)) break;
                if (left == 0) raise_error(PyExc_RuntimeError, "dictionary keys changed during iteration");
                --left;
                if (plain(item) && PyUnicode_CheckExact(k)) {
                    entry(k, item, level, written);
                } else {
                    nb::object held_key = nb::borrow(k), held_value = nb::borrow(item);
                    entry(k, item, level, written);
                }
            }
            return close('}', level);
        }
        // A list of the items: of the C encoder, or sorted's; else the items as items() gives them.
        if (!exact) before_app_code();
        nb::object items;
        if (c_way_) {
            items = owned(PyMapping_Items(v));
        } else {
            items = owned(PyObject_CallMethodNoArgs(v, "items"_name.ptr()));
            if (o_.sort_keys) items = owned(PySequence_List(items.ptr()));
        }
        if (o_.sort_keys) {
            before_app_code();  // the keys' own comparisons
            if (PyList_Sort(items.ptr()) < 0) throw nb::python_error();
        }
        if (c_way_ || o_.sort_keys) {
            for (Py_ssize_t i = 0; i < PyList_GET_SIZE(items.ptr()); ++i) {
                nb::object pair = nb::borrow(PyList_GET_ITEM(items.ptr(), i));
                if (c_way_) {
                    if (!PyTuple_Check(pair.ptr()) || PyTuple_GET_SIZE(pair.ptr()) != 2)
                        raise_error(PyExc_ValueError, "items must return 2-tuples");
                    entry(PyTuple_GET_ITEM(pair.ptr(), 0), PyTuple_GET_ITEM(pair.ptr(), 1), level, written);
                } else {
                    unpacked(pair.ptr(), level, written);
                }
            }
            return close('}', level);
        }
        nb::object iterator = owned(PyObject_GetIter(items.ptr()));
        for (;;) {
            nb::object pair = nb::steal(PyIter_Next(iterator.ptr()));
            if (!pair.is_valid()) {
                if (PyErr_Occurred()) throw nb::python_error();
                break;
            }
            unpacked(pair.ptr(), level, written);
        }
        close('}', level);
    }

    // `for key, value in items`: the item unpacked as the statement unpacks it.
    void unpacked(PyObject* pair, int level, Py_ssize_t& written) {
        if (PyTuple_CheckExact(pair) && PyTuple_GET_SIZE(pair) == 2)
            return entry(PyTuple_GET_ITEM(pair, 0), PyTuple_GET_ITEM(pair, 1), level, written);
        before_app_code();
        if (!Py_TYPE(pair)->tp_iter && !PySequence_Check(pair))
            raise_error(PyExc_TypeError, message("cannot unpack non-iterable {} object", nb::str(Py_TYPE(pair)->tp_name)));
        nb::object iterator = owned(PyObject_GetIter(pair));
        nb::object parts[2];
        for (int i = 0; i < 2; ++i) {
            parts[i] = nb::steal(PyIter_Next(iterator.ptr()));
            if (!parts[i].is_valid()) {
                if (PyErr_Occurred()) throw nb::python_error();
                raise_error(PyExc_ValueError, message("not enough values to unpack (expected 2, got {})", nb::int_(i)));
            }
        }
        nb::object more = nb::steal(PyIter_Next(iterator.ptr()));
        if (more.is_valid()) raise_error(PyExc_ValueError, "too many values to unpack (expected 2)");
        if (PyErr_Occurred()) throw nb::python_error();
        entry(parts[0].ptr(), parts[1].ptr(), level, written);
    }

    void sort_pairs(std::size_t first) {
        struct Pair {
            PyObject *key, *value;
        };
        auto* pairs = reinterpret_cast<Pair*>(entries_.data() + first);
        std::sort(pairs, pairs + (entries_.size() - first) / 2,
                  [](const Pair& x, const Pair& y) { return text_before(x.key, y.key); });
    }

    // The copied entries from `first` on, given back when the dict is written or left.
    class Copied {
    public:
        Copied(Writer& writer, std::size_t first) : writer_(writer), first_(first) {}
        ~Copied() {
            for (std::size_t i = writer_.entries_.size(); i > first_; --i) Py_DECREF(writer_.entries_[i - 1]);
            writer_.entries_.resize(first_);
        }
        Copied(const Copied&) = delete;
        Copied& operator=(const Copied&) = delete;

    private:
        Writer& writer_;
        std::size_t first_;
    };

    const JsonOptions& o_;
    const bool c_way_;
    std::string indent_;
    const bool utf8_;
    const std::uintptr_t floor_;  // the thread's stack floor (enter_recursive_call)
    const char *item_separator_, *key_separator_;
    std::size_t item_separator_size_, key_separator_size_;
    PyObject* buffer_ = nullptr;
    char* data_ = nullptr;
    std::size_t size_ = 0, capacity_ = 0;
    bool non_ascii_ = false, surrogates_ = false, app_ran_ = false;
    std::vector<PyObject*> path_;     // json's markers: the containers and hooked values being written
    std::vector<PyObject*> entries_;  // the copied entries of the sorted dicts being written, key then value
    std::vector<LiveDict> live_;
};

}  // namespace

nb::object write_json(nb::handle json, nb::handle value, const JsonOptions& options, JsonOutput output) {
    if (!json_as_loaded(json)) return nb::object();
    Writer writer(options, output);
    try {
        writer.top(value.ptr());
    } catch (HandOff&) {
        return nb::object();
    }
    return writer.finish();
}

nb::object json_dumps(nb::handle json, nb::handle value, JsonOutput output) {
    static const JsonOptions defaults;
    if (nb::object written = write_json(json, value, defaults, output); written.is_valid()) return written;
    nb::object text = json.attr("dumps"_name)(value);
    if (output == JsonOutput::utf8) return text.attr("encode"_name)("utf-8");
    return text;
}

}  // namespace tessam
