// DynamoFile: a Dynamo graph (.dyn, a JSON document) whose input nodes are set
// by name, written out again as a new File.
#include "tessam/external/dynamo/dynamo.hpp"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

namespace tessam::dynamo {

namespace {

using namespace nb::literals;

[[noreturn]] void no_node_named(nb::handle name) {
    raise_error(PyExc_ValueError, message("Could not find Node with name '{}'", name));
}

// --- The graph's text, written here as json.dumps(data, indent=2) writes it.
//
// With an indent, the json module encodes in Python, a generator per level
// and a piece of text per token: a graph of a million keys takes seconds. A
// graph as json.loads read it holds dicts, lists, texts, numbers, booleans
// and None only, whose text follows from json's rules alone; it is written
// here, as long as json and the parts of its encoder that dumps runs are
// those the module found when it loaded. Anything else (a value of another
// type or a subclass, a container inside itself, deep nesting, a patched
// json) is left to json.dumps itself, from the start, with all its errors.

// json and the parts of its encoder that json.dumps(data, indent=2) runs.
struct JsonParts {
    nb::handle json, dumps, encoder_class, init, encode, iterencode, default_;
    nb::handle encoder_module, make_iterencode, make_iterencode_defaults, encode_ascii, infinity;

    static JsonParts of(nb::handle json) {
        nb::object cls = json.attr("JSONEncoder"_name);
        nb::object encoder = json.attr("encoder"_name);
        nb::object make = encoder.attr("_make_iterencode"_name);
        return {kept(nb::borrow(json)), kept(json.attr("dumps"_name)), kept(cls), kept(cls.attr("__init__"_name)),
                kept(cls.attr("encode"_name)), kept(cls.attr("iterencode"_name)), kept(cls.attr("default"_name)),
                kept(encoder), kept(make), kept(make.attr("__defaults__"_name)),
                kept(encoder.attr("encode_basestring_ascii"_name)), kept(encoder.attr("INFINITY"_name))};
    }

    // Whether `json` is the module as loaded, each part still in its place.
    bool unchanged(nb::handle now) const {
        if (!now.is(json)) return false;
        nb::object cls = json.attr("JSONEncoder"_name);
        nb::object make = encoder_module.attr("_make_iterencode"_name);
        return json.attr("dumps"_name).is(dumps) && cls.is(encoder_class) && cls.attr("__init__"_name).is(init) &&
               cls.attr("encode"_name).is(encode) && cls.attr("iterencode"_name).is(iterencode) &&
               cls.attr("default"_name).is(default_) && json.attr("encoder"_name).is(encoder_module) &&
               make.is(make_iterencode) && make.attr("__defaults__"_name).is(make_iterencode_defaults) &&
               encoder_module.attr("encode_basestring_ascii"_name).is(encode_ascii) &&
               encoder_module.attr("INFINITY"_name).is(infinity);
    }
};

const JsonParts* json_as_loaded = nullptr;

// The nesting that json's own encoder takes without nearing the recursion limit.
constexpr std::size_t deepest = 100;

class IndentedJson {
public:
    // False where json.dumps itself must write the value.
    bool value(nb::handle v) {
        if (is_exactly<nb::str>(v)) return text(v), true;
        if (v.is_none()) return out_ += "null", true;
        if (is_exactly<nb::bool_>(v)) return out_ += v.is(Py_True) ? "true" : "false", true;
        if (is_exactly<nb::int_>(v)) return ascii(nb::repr(v)), true;
        if (is_exactly<nb::float_>(v)) return number(v), true;
        const bool list = is_exactly<nb::list>(v) || is_exactly<nb::tuple>(v);
        if (!list && !is_exactly<nb::dict>(v)) return false;
        if (path_.size() >= deepest || std::find(path_.begin(), path_.end(), v.ptr()) != path_.end()) return false;
        path_.push_back(v.ptr());
        const bool written = list ? items(v) : members(nb::borrow<nb::dict>(v));
        path_.pop_back();
        return written;
    }

    std::string& text() { return out_; }

private:
    bool items(nb::handle v) {
        const std::size_t size = nb::len(v);
        if (size == 0) return out_ += "[]", true;
        out_ += '[';
        const bool list = is_exactly<nb::list>(v);
        for (std::size_t i = 0; i < size; ++i) {
            out_ += i ? "," : "";
            indent(path_.size());
            nb::object item = list ? nb::object(nb::borrow<nb::list>(v)[i]) : nb::object(nb::borrow<nb::tuple>(v)[i]);
            if (!value(item)) return false;
        }
        indent(path_.size() - 1);
        return out_ += ']', true;
    }

    bool members(const nb::dict& d) {
        if (d.size() == 0) return out_ += "{}", true;
        out_ += '{';
        bool first = true;
        for (auto [key, v] : d) {
            out_ += first ? "" : ",";
            first = false;
            indent(path_.size());
            if (!name(key)) return false;
            out_ += ": ";
            if (!value(v)) return false;
        }
        indent(path_.size() - 1);
        return out_ += '}', true;
    }

    // A key as json writes it: texts as they are, numbers, booleans and None as their JSON text, quoted.
    bool name(nb::handle key) {
        if (is_exactly<nb::str>(key)) return text(key), true;
        out_ += '"';
        if (is_exactly<nb::float_>(key)) number(key);
        else if (key.is(Py_True)) out_ += "true";
        else if (key.is(Py_False)) out_ += "false";
        else if (key.is_none()) out_ += "null";
        else if (is_exactly<nb::int_>(key)) ascii(nb::repr(key));
        else return false;
        return out_ += '"', true;
    }

    void indent(std::size_t level) {
        out_ += '\n';
        out_.append(2 * level, ' ');
    }

    void ascii(const nb::str& text) { out_ += text.c_str(); }

    // float.__repr__, or json's words for what JSON has no number for.
    void number(nb::handle v) {
        const double x = nb::cast<double>(v);
        if (x != x) out_ += "NaN";
        else if (x == std::numeric_limits<double>::infinity()) out_ += "Infinity";
        else if (x == -std::numeric_limits<double>::infinity()) out_ += "-Infinity";
        else ascii(nb::repr(v));
    }

    // A text quoted and escaped as json's ASCII encoder escapes it: printable
    // ASCII as it is, the short escapes, every other code point as \uXXXX
    // (two of them, a surrogate pair, above the basic plane; a lone surrogate
    // as itself).
    void text(nb::handle v) {
        const std::string utf8 = to_utf8(v);
        out_ += '"';
        for (std::size_t i = 0; i < utf8.size();) {
            const auto c = static_cast<unsigned char>(utf8[i]);
            if (c >= ' ' && c <= '~' && c != '"' && c != '\\') {
                out_ += static_cast<char>(c);
                ++i;
                continue;
            }
            std::uint32_t code = c;
            std::size_t length = 1;
            if (c >= 0xF0) code = c & 0x07, length = 4;
            else if (c >= 0xE0) code = c & 0x0F, length = 3;
            else if (c >= 0xC0) code = c & 0x1F, length = 2;
            for (std::size_t k = 1; k < length; ++k) code = code << 6 | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
            i += length;
            switch (code) {
                case '"': out_ += "\\\""; continue;
                case '\\': out_ += "\\\\"; continue;
                case '\b': out_ += "\\b"; continue;
                case '\f': out_ += "\\f"; continue;
                case '\n': out_ += "\\n"; continue;
                case '\r': out_ += "\\r"; continue;
                case '\t': out_ += "\\t"; continue;
                default: break;
            }
            if (code >= 0x10000) {
                code -= 0x10000;
                escape(0xD800 | (code >> 10));
                escape(0xDC00 | (code & 0x3FF));
            } else {
                escape(code);
            }
        }
        out_ += '"';
    }

    void escape(std::uint32_t unit) {
        static constexpr char hex[] = "0123456789abcdef";
        const char escaped[] = {'\\', 'u', hex[unit >> 12 & 0xF], hex[unit >> 8 & 0xF], hex[unit >> 4 & 0xF],
                                hex[unit & 0xF]};
        out_.append(escaped, sizeof escaped);
    }

    std::string out_;
    std::vector<PyObject*> path_;  // the containers being written, outermost first
};

// `json.dumps(data, indent=2).encode("utf-8")`.
nb::object indented_json(const Args& a, nb::handle data) {
    nb::object json = a.global("json");
    if (json_as_loaded && json_as_loaded->unchanged(json)) {
        IndentedJson writer;
        bool written = false;
        try {
            written = writer.value(data);
        } catch (nb::python_error&) {  // a number json cannot write either: its own error, below
        }
        if (written) return nb::bytes(writer.text().data(), writer.text().size());
    }
    nb::object text = json.attr("dumps"_name)(data, "indent"_a = 2);
    return text.attr("encode"_name)("utf-8");
}

}  // namespace

void declare_graph(ModuleBody& body) {
    static const JsonParts loaded = JsonParts::of(body["json"]);
    json_as_loaded = &loaded;
    ClassStatement cls(body, "DynamoFile");
    cls.doc("A Dynamo graph (.dyn) whose input nodes are set by name, written out again as a new File.\n"
            "\n"
            "    dynamo_file = DynamoFile(file)\n"
            "    dynamo_file.update(\"Number of floors\", 8)\n"
            "    graph = dynamo_file.generate()\n");
    cls.method("__init__", "(self, file: File)", ":param file: the Dynamo graph (.dyn).\n", [](const Args& a) {
        nb::object content = a["file"].attr("getvalue_binary"_name)();
        set_own(a["self"], "_data"_name, a.global("json").attr("loads"_name)(content));
    });
    // The graph as the JSON encoder writes it with an indent of two: ASCII,
    // keys in order, floats in their shortest form.
    cls.method("generate", "(self) -> File", "The graph with its updates, as a new File.", [](const Args& a) {
        nb::object data = get_own(a["self"], "_data"_name);
        return a.global("File").attr("from_data"_name)(indented_json(a, data));
    });
    cls.method("update", "(self, name: str, value: Any) -> None",
               "Sets the input value of the node called `name`.\n"
               "\n"
               ":param name: the node's name in the graph.\n"
               ":param value: its new input value, written as JSON.\n",
               [](const Args& a) {
                   nb::handle self = a["self"], name = a["name"];
                   nb::object id = self.attr("get_node_id"_name)(name);
                   for (nb::handle node : nb::iter(get_own(self, "_data"_name)["Nodes"_name])) {
                       if (truthy(equal_to(node["Id"_name], id))) {
                           node["InputValue"_name] = a["value"];
                           return;
                       }
                   }
                   no_node_named(name);
               });
    cls.method("get_node_id", "(self, name: str) -> str",
               "The id of the node called `name`: the first one of that name.\n"
               "\n"
               ":param name: the node's name in the graph.\n",
               [](const Args& a) {
                   nb::handle name = a["name"];
                   for (nb::handle view : nb::iter(get_own(a["self"], "_data"_name)["View"_name]["NodeViews"_name]))
                       if (truthy(equal_to(view["Name"_name], name))) return expect_exact(view["Id"_name], Exact::str);
                   no_node_named(name);
               });
    cls.finish();
}

}  // namespace tessam::dynamo
