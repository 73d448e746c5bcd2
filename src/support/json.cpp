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
#include <limits>
#include <new>
#include <cstdint>

namespace tessam {

namespace {

using namespace nb::literals;

// --- The check that json is as loaded.

// The parts of json that dumps runs, as the module had them when first asked.
struct Parts {
    PyObject *module, *module_dict, *encoder_module, *encoder_dict, *encoder_class, *default_encoder,
        *default_encoder_dict;
    // name, value as loaded, the namespace it is read from
    struct Part {
        PyObject* name;
        PyObject* value;
        PyObject* where;
    };
    std::vector<Part> parts;
    std::vector<std::pair<PyObject*, PyObject*>> default_state;  // the default encoder's attributes
    PyObject *make_iterencode, *make_defaults, *make_code;
    // The versions at the last check that passed; 0 where there are none to take.
    std::uint64_t module_version = 0, encoder_version = 0, state_version = 0;
    unsigned int class_tag = 0;
};

PyObject* own_member(PyObject* where, const char* name) {
    PyObject* found = PyObject_GetAttrString(where, name);
    if (!found) throw nb::python_error();
    return found;  // kept for good, with the module
}

const Parts* loaded_parts() {
    static const Parts* parts = [] {
        auto* made = new Parts();
        nb::object json = nb::module_::import_("json");
        nb::object encoder = nb::module_::import_("json.encoder");
        made->module = json.inc_ref().ptr();
        made->module_dict = PyModule_GetDict(made->module);
        made->encoder_module = encoder.inc_ref().ptr();
        made->encoder_dict = PyModule_GetDict(made->encoder_module);
        made->encoder_class = own_member(made->module, "JSONEncoder");
        made->default_encoder = own_member(made->module, "_default_encoder");
        made->default_encoder_dict = own_member(made->default_encoder, "__dict__");
        for (const char* name : {"dumps", "JSONEncoder", "_default_encoder", "encoder"})
            made->parts.push_back({interned(name).release().ptr(), own_member(made->module, name), made->module_dict});
        for (const char* name : {"c_make_encoder", "encode_basestring_ascii", "encode_basestring", "INFINITY",
                                 "_make_iterencode", "JSONEncoder"})
            made->parts.push_back(
                {interned(name).release().ptr(), own_member(made->encoder_module, name), made->encoder_dict});
        for (const char* name : {"__init__", "encode", "iterencode", "default"}) {
            PyObject* found = PyDict_GetItemString(class_namespace(made->encoder_class), name);
            made->parts.push_back({interned(name).release().ptr(), Py_XNewRef(found), class_namespace(made->encoder_class)});
        }
        Py_ssize_t position = 0;
        PyObject *key, *value;
        while (PyDict_Next(made->default_encoder_dict, &position, &key, &value))
            made->default_state.emplace_back(Py_NewRef(key), Py_NewRef(value));
        made->make_iterencode = own_member(made->encoder_module, "_make_iterencode");
        made->make_defaults = Py_XNewRef(PyFunction_GetDefaults(made->make_iterencode));
        made->make_code = Py_NewRef(PyFunction_GetCode(made->make_iterencode));
        return made;
    }();
    return parts;
}

bool parts_in_place(Parts& parts) {
    for (const Parts::Part& part : parts.parts) {
        PyObject* now = PyDict_GetItemWithError(part.where, part.name);
        if (!now && PyErr_Occurred()) throw nb::python_error();
        if (now != part.value) return false;
    }
    // No name of json.encoder's that its encoder reads from builtins is shadowed there.
    for (const char* name : {"float", "int", "repr", "id", "isinstance", "list", "dict", "str", "tuple"}) {
        PyObject* now = PyDict_GetItemString(parts.encoder_dict, name);
        if (now) return false;
    }
    if (!PyDict_CheckExact(parts.default_encoder_dict) ||
        PyDict_GET_SIZE(parts.default_encoder_dict) != static_cast<Py_ssize_t>(parts.default_state.size()))
        return false;
    for (const auto& [key, value] : parts.default_state)
        if (PyDict_GetItemWithError(parts.default_encoder_dict, key) != value) return false;
    if (PyErr_Occurred()) throw nb::python_error();
    return true;
}

}  // namespace

bool json_as_loaded(nb::handle json) {
    auto& parts = const_cast<Parts&>(*loaded_parts());
    if (json.ptr() != parts.module) return false;
    // The Python encoder's own function, whose defaults hold the names it binds.
    if (PyFunction_GetDefaults(parts.make_iterencode) != parts.make_defaults ||
        PyFunction_GetCode(parts.make_iterencode) != parts.make_code)
        return false;
    auto* type = reinterpret_cast<PyTypeObject*>(parts.encoder_class);
    const std::uint64_t module_version = tessam_dict_version(parts.module_dict),
                        encoder_version = tessam_dict_version(parts.encoder_dict),
                        state_version = tessam_dict_version(parts.default_encoder_dict);
    if (module_version && module_version == parts.module_version && encoder_version == parts.encoder_version &&
        state_version == parts.state_version && tessam_type_tag_holds(type, parts.class_tag))
        return true;
    if (!parts_in_place(parts)) return false;
    (void)_PyType_Lookup(type, "encode"_name.ptr());  // gives the class a version tag if it has none
    parts.module_version = module_version;
    parts.encoder_version = encoder_version;
    parts.state_version = state_version;
    parts.class_tag = tessam_type_tag(type);
    return true;
}

// --- Options

JsonOptions JsonOptions::indented(int spaces) {
    JsonOptions options;
    options.indent = std::string(spaces > 0 ? static_cast<std::size_t>(spaces) : 0, ' ');
    options.item_separator = ",";
    return options;
}

std::optional<JsonOptions> JsonOptions::of(nb::handle kwargs) {
    JsonOptions options;
    bool separators = false;
    if (!kwargs.is_valid() || kwargs.is_none()) return options;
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
    return options;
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
        if (PyUnicode_Check(value)) return text(value);  // encode's own road for a text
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
        Level guard(*this);
        if (PyList_Check(v) || PyTuple_Check(v)) return array(v, level);
        if (PyDict_Check(v)) return object(v, level);
        any(v, level);  // _iterencode, a level of its own
    }

    [[gnu::always_inline]] void value(PyObject* v, int level) { c_way_ ? any(v, level) : inner(v, level); }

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
        static const nb::handle infinity = kept(nb::float_(std::numeric_limits<double>::infinity()));
        static const nb::handle negative = kept(nb::float_(-std::numeric_limits<double>::infinity()));
        auto holds = [&](PyObject* other, int op) { return truthy(owned(PyObject_RichCompare(v, other, op))); };
        double x;
        if (holds(v, Py_NE)) x = std::numeric_limits<double>::quiet_NaN();
        else if (holds(infinity.ptr(), Py_EQ)) x = std::numeric_limits<double>::infinity();
        else if (holds(negative.ptr(), Py_EQ)) x = -std::numeric_limits<double>::infinity();
        else {
            nb::object written = owned(PyFloat_Type.tp_repr(v));
            return ascii_text(written.ptr());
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
