// The support library's test probe: an example class written as every SDK class is, and the other words.
//
// Built for the tests only (the TESSAM_PROBE build option), never shipped.
#include <algorithm>
#include <cstdlib>
#include <new>
#include <stdexcept>
#include <type_traits>

#include "support/support.hpp"
#include "support/json.hpp"
#include "support/xml.hpp"

namespace {

using namespace tessam;

// --- The example: an abstract base and a concrete class with a nested enumeration.

nb::object shape_area(const Args&) {
    raise_error(PyExc_NotImplementedError, "Shape.area is abstract");
}

nb::object shape_describe(const Args& a) {
    return message("{} of area {}", nb::type_name(a[0].type()), a["self"].attr("area"));
}

nb::object rectangle_init(const Args& a) {
    if (nb::cast<double>(a["width"]) <= 0 || nb::cast<double>(a["height"]) <= 0)
        raise_error(PyExc_ValueError, "Input arguments 'width' and 'height' should be positive.");
    set_attributes(a, {"_width", "_height", "_label"});
    return nb::none();
}

nb::object rectangle_area(const Args& a) {
    return nb::float_(nb::cast<double>(a[0].attr("_width")) * nb::cast<double>(a[0].attr("_height")));
}

nb::object rectangle_kind(const Args& a) {
    const bool square = nb::cast<double>(a[0].attr("_width")) == nb::cast<double>(a[0].attr("_height"));
    // Looked up when called: an app or a test may replace the module's names.
    return a.global("Rectangle").attr("Kind").attr(square ? "SQUARE" : "OBLONG");
}

nb::object rectangle_get_label(const Args& a) { return a[0].attr("_label"); }

// One getter for both sides: the attribute it reads is the constant bound to it.
constexpr const char* width_attribute = "_width";
constexpr const char* height_attribute = "_height";
nb::object rectangle_side(const Args& a) { return a[0].attr(a.constant<const char*>()); }

nb::object rectangle_set_label(const Args& a) {
    nb::setattr(a[0], "_label", expect_exact(a["value"], Exact::str));
    return nb::none();
}

nb::object rectangle_square(const Args& a) { return a["cls"](a["side"], a["side"]); }

nb::object rectangle_unit(const Args&) { return nb::float_(1.0); }

nb::object kind_describe(const Args& a) { return message("a {} rectangle", a[0].attr("value")); }

// super().__init__(side, side, label=label)
nb::object square_init(const Args& a) {
    using namespace nb::literals;
    a.super().attr("__init__")(a["side"], a["side"], "label"_a = a["label"]);
    return nb::none();
}

void declare_shapes(ModuleBody& body) {
    ClassStatement shape(body, "Shape", {body["ABC"]});
    shape.doc("A plane figure.");
    shape.abstract_property("area", {.get = shape_area, .doc = "The area of the figure."});
    shape.method("describe", "(self) -> str", shape_describe);
    shape.finish();

    ClassStatement rectangle(body, "Rectangle", {body["Shape"]});
    rectangle.doc("A rectangle of a width and a height.");
    {
        ClassStatement kind(rectangle, "Kind", {nb::handle(&PyUnicode_Type), body["Enum"]});
        kind.attribute("SQUARE", nb::str("square"));
        kind.attribute("OBLONG", nb::str("oblong"));
        kind.method("describe", "(self) -> str", kind_describe);
        kind.finish();
    }
    rectangle.attribute("DEFAULT_LABEL", nb::str("rectangle"));
    rectangle.method("__init__", "(self, width: float, height: float, *, label: str = DEFAULT_LABEL)",
                     rectangle_init);
    rectangle.property("area", {.get = rectangle_area, .doc = "The area, width times height."});
    rectangle.property("kind", {.get = rectangle_kind});
    rectangle.property("label", {.get = rectangle_get_label, .set = rectangle_set_label});
    rectangle.property("width", {.get = Body(rectangle_side, &width_attribute), .get_signature = "(self) -> float"});
    rectangle.property("height", {.get = Body(rectangle_side, &height_attribute)});
    rectangle.class_method("square", "(cls, side: float)", "A rectangle of equal sides.", rectangle_square);
    rectangle.static_method("unit_area", "()", rectangle_unit);
    rectangle.finish();

    ClassStatement square(body, "Square", {body["Rectangle"]});
    square.method("__init__", "(self, side: float, *, label: str = 'square')", square_init);
    square.finish();
}

// --- Other metaclasses: an integer enumeration with an alias, and a form-like
// class made by the core module's metaclass.

void declare_others(ModuleBody& body) {
    {
        ClassStatement level(body, "Level", {body["IntEnum"]});
        level.attribute("LOW", nb::int_(1));
        level.attribute("HIGH", nb::int_(2));
        level.attribute("DEFAULT", nb::int_(1));  // an alias of LOW
        level.finish();
    }
    {
        ClassStatement form(body, "Form", {}, body["_OrderedClass"]);
        form.attribute("width", nb::int_(1));
        form.attribute("_hidden", nb::int_(2));
        form.attribute("height", nb::int_(3));
        form.finish();
    }
}

// --- Exposing the support features to the tests.

// The body of functions made at run time: the bound values by parameter name.
nb::object bound_values(const Args& a) {
    nb::dict result;
    nb::object parameters = a.function().attr("__signature__").attr("parameters");
    std::size_t i = 0;
    for (nb::handle name : parameters) result[name] = a[i++];
    return result;
}

nb::object make_function_body(const Args& a) {
    return make_function(nb::cast<std::string>(a["name"]), nb::cast<std::string>(a["name"]),
                         nb::cast<std::string>(a["signature"]), bound_values, a.globals());
}

// A function whose body does nothing: what a call of it costs is the binding.
nb::object make_empty_function_body(const Args& a) {
    return make_function(nb::cast<std::string>(a["name"]), nb::cast<std::string>(a["name"]),
                         nb::cast<std::string>(a["signature"]), [](const Args&) {}, a.globals());
}

// The same whose body gives 1, as an __init__ that wrongly returns a value.
nb::object make_one_function_body(const Args& a) {
    return make_function(nb::cast<std::string>(a["name"]), nb::cast<std::string>(a["name"]),
                         nb::cast<std::string>(a["signature"]), [](const Args&) { return nb::int_(1); }, a.globals());
}

nb::object raise_message(const Args& a) { raise_error(a["type"], to_utf8(a["message"])); }

nb::object raise_bare(const Args& a) { raise_error(a["type"]); }

// except KeyError: raise ValueError(...)            (the KeyError becomes the context)
// except KeyError: raise ValueError(...) from None  (the context is suppressed)
// except KeyError as e: raise ValueError(...) from e
nb::object raise_while_handling(const Args& a) {
    const std::string how = nb::cast<std::string>(a["how"]);
    try {
        nb::dict().attr("__getitem__")("missing");
    } catch (nb::python_error& e) {
        if (!e.matches(PyExc_KeyError)) throw;
        Handling handling(e);
        if (how == "context") raise_error(PyExc_ValueError, "while handling");
        if (how == "from_none") raise_error_from(PyExc_ValueError, "from none", nb::none());
        raise_error_from(PyExc_ValueError, "from cause", e.value());
    }
    return nb::none();
}

nb::object throw_cpp(const Args& a) {
    const std::string kind = nb::cast<std::string>(a["kind"]);
    if (kind == "runtime") throw std::runtime_error("a C++ failure");
    if (kind == "memory") throw std::bad_alloc();
    if (kind == "cast") return nb::int_(nb::cast<int>(nb::str("not a number")));
    throw 42;
}

nb::object warn_body(const Args& a) {
    warn(a, a["category"], a["message"], nb::cast<int>(a["stacklevel"]));
    return nb::none();
}

// --- The small operations of bodies.

nb::object call_body(const Args& a) { return call(a["callee"], a["args"], a["kwargs"]); }

// The support library's JSON writer, as a module's json.dumps(value, **options) meets it: None where json.dumps
// itself must write the value.
nb::object write_json_body(const Args& a) {
    std::optional<JsonOptions> options = JsonOptions::of(a["options"]);
    if (!options) raise_error(PyExc_ValueError, "options the writer does not take");
    nb::object written = write_json(a.global("json"), a["value"], *options,
                                    truthy(a["utf8"]) ? JsonOutput::utf8 : JsonOutput::text);
    if (!written.is_valid()) return nb::none();
    return written;
}

nb::object call_with_keywords_body(const Args& a) {
    return call_with_keywords(a["callee"], a["args"], nb::borrow<nb::dict>(a["fixed"]), a["more"]);
}

nb::object contains_body(const Args& a) { return nb::bool_(contains(a["container"], a["item"])); }

// (True, item) for a key present, (False, None) for a lookup that raised KeyError.
nb::object find_item_body(const Args& a) {
    if (nb::object found = find_item(a["container"], a["key"])) return nb::make_tuple(true, found);
    return nb::make_tuple(false, nb::none());
}

nb::object iterate_body(const Args& a) {
    nb::list items;
    for (nb::handle item : iterate(a["value"], "the value must hold items")) items.append(item);
    return items;
}

nb::object raise_from_none_body(const Args& a) {
    try {
        nb::dict().attr("__getitem__")("missing");
    } catch (nb::python_error& e) {
        Handling handling(e);
        raise_from_none(a["exception"]);
    }
    return nb::none();
}

nb::object message_body(const Args& a) {
    return message("{} is {!r}: {:.2f} of {} ({})", a["value"], std::string("text"), 2.5, 7, "done");
}

nb::object to_float_body(const Args& a) { return nb::float_(to_float(a["value"])); }

nb::object to_long_long_body(const Args& a) { return nb::int_(to_long_long(a["value"])); }

// A value kept as a static keeps it: its handle is the value itself.
nb::object kept_body(const Args& a) { return nb::bool_(kept(nb::borrow(a["value"])).is(a["value"])); }

// The text through C++ and back, and its UTF-8 length in C++.
nb::object decode_base64_body(const Args& a) { return decode_base64(a["base64"], a["value"]); }

nb::object utf8_round_trip_body(const Args& a) {
    const std::string text = to_utf8(a["value"]);
    return nb::make_tuple(from_utf8(text), text.size());
}

// `with manager: <a C++ failure>`: (whether the block ran to its end, or its failure was swallowed).
nb::object with_failure_body(const Args& a) {
    const bool completed = with_block(a["manager"], [](nb::handle) { throw std::runtime_error("a C++ failure"); });
    return nb::bool_(completed);
}

nb::object check_body(const Args& a) {
    check_assert(nb::cast<bool>(a["condition"]), "the condition does not hold");
    return nb::none();
}

nb::object global_body(const Args& a) { return a.global(nb::cast<std::string>(a["name"]).c_str()); }

// An app callback that raises is logged through the module logger, with the
// exception attached, and handed back as a record; the caller goes on.
nb::object guarded_body(const Args& a) {
    try {
        return nb::make_tuple(a["callback"](), nb::none());
    } catch (nb::python_error& e) {
        if (!e.matches(PyExc_Exception)) throw;
        Handling handling(e);
        a.global("logger").attr("exception")("The callback failed");
        return nb::make_tuple(nb::none(), nb::str(e.value()));
    }
}

nb::object exact_body(const Args& a) {
    const std::string type = nb::cast<std::string>(a["type"]);
    return expect_exact(a["value"], type == "str" ? Exact::str : type == "dict" ? Exact::dict : Exact::list);
}

}  // namespace

// --- XML from outside: the first element of a local name, captured whole,
// as an Element (TreeBuilder) or in the compact form (CompactBuilder).

// With `each`, every element of the name is handed out in turn: the parse is
// suspended at each one's end tag and resumed for the next.
template <class Builder>
class FirstOfName final : public xml::Handler {
public:
    explicit FirstOfName(std::string wanted, bool each = false) : wanted_(std::move(wanted)), each_(each) {}
    void start_element(std::string_view name, std::span<const xml::Attribute> attributes) override {
        if (builder.building()) {
            builder.start_element(name, attributes);
        } else if (xml::local_name(name) == wanted_) {
            builder.begin(name, attributes);
        }
    }
    void end_element(std::string_view) override {
        if (!builder.building()) return;
        builder.end_element();
        if (builder.done()) each_ ? suspend() : stop();
    }
    void characters(std::string_view text) override {
        if (builder.building()) builder.characters(text);
    }
    Builder builder;

private:
    std::string wanted_;
    bool each_;
};

// With `as_interpreter`, read as the interpreter's own expat parser reads: the
// encodings its codecs know, and the pieces of a text stream as UTF-8.
template <class Builder>
nb::object first_element(const Args& a) {
    FirstOfName<Builder> handler(to_utf8(a["local_name"]));
    xml::StreamParser parser(handler);
    const bool as_interpreter = truthy(a["as_interpreter"]);
    if (as_interpreter) read_interpreter_encodings(parser);
    xml::StreamParser::Status status =
        feed_from_stream(parser, a["stream"], static_cast<std::size_t>(to_long_long(a["piece_size"])),
                         as_interpreter ? TextPieces::utf8 : TextPieces::refused);
    if (status == xml::StreamParser::Status::failed) raise_parse_error(parser.error());
    if (!handler.builder.done()) return nb::none();
    return element_tree(handler.builder.take());
}

// Each element handed out; a compact one is handed back once read
// (CompactBuilder::recycle), so the next is captured in its storage.
template <class Builder>
nb::object each_element(const Args& a) {
    FirstOfName<Builder> handler(to_utf8(a["local_name"]), true);
    xml::StreamParser parser(handler);
    const auto piece_size = static_cast<std::size_t>(to_long_long(a["piece_size"]));
    nb::list found;
    using Status = xml::StreamParser::Status;
    for (Status status = feed_from_stream(parser, a["stream"], piece_size);;) {
        if (status == Status::failed) raise_parse_error(parser.error());
        if (status == Status::finished) return found;
        if (status == Status::suspended) {
            auto tree = handler.builder.take();
            found.append(element_tree(tree));
            if constexpr (std::is_same_v<Builder, xml::CompactBuilder>) {
                handler.builder.recycle(tree);
                if (tree.size() != 1 || tree.has_children(0)) raise_error(PyExc_AssertionError, "not emptied");
            }
            status = parser.resume();
        } else {
            status = feed_from_stream(parser, a["stream"], piece_size);
        }
    }
}

nb::object first_element_body(const Args& a) {
    return truthy(a["compact"]) ? first_element<xml::CompactBuilder>(a) : first_element<xml::TreeBuilder>(a);
}

nb::object each_element_body(const Args& a) {
    return truthy(a["compact"]) ? each_element<xml::CompactBuilder>(a) : each_element<xml::TreeBuilder>(a);
}

// A text read as the interpreter reads a str: as UTF-8, whatever it declares.
nb::object first_element_of_text_body(const Args& a) {
    FirstOfName<xml::TreeBuilder> handler(to_utf8(a["local_name"]));
    xml::StreamParser parser(handler, "UTF-8");
    if (parser.feed(to_utf8(a["text"]), true) == xml::StreamParser::Status::failed)
        raise_parse_error(parser.error());
    if (!handler.builder.done()) return nb::none();
    return element_tree(handler.builder.take());
}

nb::object tree_round_trip_body(const Args& a) {
    const xml::CompactTree tree = compact_from_tree(a["element"]);
    if (nb::handle node = a["subtree"]; !node.is_none()) {
        const long long at = to_long_long(node);
        if (at < 0 || static_cast<std::size_t>(at) >= tree.size())
            raise_error(PyExc_IndexError, message("no node {} in a tree of {}", at, tree.size()));
        return element_tree(tree.subtree(static_cast<xml::CompactTree::Node>(at)));
    }
    return element_tree(tree);
}

// An element tree of a few levels, with siblings, that lives while `callback()`
// runs (it may take all the memory there is: see below) and is taken apart after it.
nb::object take_apart_after_body(const Args& a) {
    xml::TreeBuilder builder;
    builder.begin("root", {});
    for (int level = 0; level < 4; ++level) {
        builder.start_element("sibling", {});
        builder.end_element();
        builder.start_element("nested", {});
    }
    for (int level = 0; level < 4; ++level) builder.end_element();
    builder.end_element();
    {
        const xml::Element tree = builder.take();
        a["callback"]();
    }
    return nb::none();
}

// --- XML from outside: a handler that calls back into Python at each start tag, and may fail there.

class EachStart final : public xml::Handler {
public:
    explicit EachStart(nb::handle callback) : callback_(callback) {}
    void start_element(std::string_view name, std::span<const xml::Attribute>) override {
        if (name == "cpp") throw std::runtime_error("a C++ failure in a handler");
        callback_(from_utf8(name));
    }
    void end_element(std::string_view) override {}
    void characters(std::string_view) override {}

private:
    nb::handle callback_;
};

nb::object each_start_body(const Args& a) {
    EachStart handler(a["callback"]);
    xml::StreamParser parser(handler);
    if (feed_from_stream(parser, a["stream"], 4) == xml::StreamParser::Status::failed)
        raise_parse_error(parser.error());
    return nb::none();
}

// For the tests that run out of memory: every block of `smallest` bytes or
// more that the C allocator still gives, the largest first, then each small
// size on its own (the allocator keeps freed small blocks by size), chained
// through the blocks themselves so that holding them allocates nothing; and the
// way to give them back. Plain C functions, called through ctypes, so that no
// compiled call comes between.
extern "C" [[gnu::visibility("default")]] void* tessam_probe_take_all_memory(std::size_t smallest) {
    void* taken = nullptr;
    auto take = [&](std::size_t size) {
        while (void* block = std::malloc(size)) {
            *static_cast<void**>(block) = taken;
            taken = block;
        }
    };
    smallest = std::max(smallest, sizeof(void*));
    for (std::size_t size = 1 << 20; size > 4096 && size >= smallest; size /= 2) take(size);
    for (std::size_t size = 4096; size >= smallest; size -= sizeof(void*)) take(size);
    return taken;
}

extern "C" [[gnu::visibility("default")]] void tessam_probe_give_back(void* taken) {
    while (taken) {
        void* next = *static_cast<void**>(taken);
        std::free(taken);
        taken = next;
    }
}

// class <name>(*bases, metaclass=..., **keywords): "A class made at a call."  -- bound in this module.
nb::object make_class_body(const Args& a) {
    ModuleBody body(nb::module_::import_("tessam._probe"));
    const std::string name = nb::cast<std::string>(a["name"]);
    nb::tuple bases = nb::borrow<nb::tuple>(a["bases"]);
    nb::handle metaclass = a["metaclass"].is_none() ? nb::handle() : a["metaclass"];
    nb::dict keywords = nb::borrow<nb::dict>(a["keywords"]);
    auto made = [&](std::initializer_list<nb::handle> listed) {
        ClassStatement cls(body, name.c_str(), listed, metaclass, keywords);
        cls.doc("A class made at a call.");
        return cls.finish();
    };
    switch (nb::len(bases)) {
        case 0: return made({});
        case 1: return made({bases[0]});
        case 2: return made({bases[0], bases[1]});
        default: raise_error(PyExc_ValueError, "at most two bases");
    }
}

void declare_roads(ModuleBody& body);
TESSAM_MODULE("Probe of the support library, for its tests.", body) {
    body.import("warnings");
    body.from_import("abc", {"ABC", "abstractmethod"});
    body.import("logging");
    body.import("json");
    body.from_import("enum", {"Enum", "IntEnum"});
    body.from_import("core", {"_OrderedClass"}, 1);
    body.from_import("errors", {"UserError"}, 1);
    // A dependency loaded with its warnings silenced, as the form module loads its own.
    body.ignoring_warnings([&] { body.from_import("munch", {"Munch"}); });
    body.bind("logger", body["logging"].attr("getLogger")(body.name()));

    declare_shapes(body);
    declare_others(body);
    declare_roads(body);

    body.def("make_function", "(name: str, signature: str)",
             "A compiled function of the given signature that returns its bound arguments.",
             make_function_body);
    body.def("make_empty_function", "(name: str, signature: str)",
             "A compiled function of the given signature whose body does nothing.",
             make_empty_function_body);
    body.def("make_one_function", "(name: str, signature: str)",
             "A compiled function of the given signature whose body gives 1.",
             make_one_function_body);
    body.def("make_class", "(name: str, bases: tuple, metaclass=None, keywords: dict = {})",
             "A class statement run now: class name(*bases, metaclass=..., **keywords).", make_class_body);
    body.def("compiled_texts", "()", "How many default and annotation texts were compiled so far.",
             [](const Args&) { return detail::compiled_texts(); });
    body.def("use_compiled_module_texts", "(function)", [](const Args& a) {
        set_binding_texts(a["function"], BindingTexts::compiled_module);
    });
    body.def("raise_message", "(type, message: str)", raise_message);
    body.def("raise_bare", "(type)", raise_bare);
    body.def("raise_while_handling", "(how: str)", raise_while_handling);
    body.def("throw_cpp", "(kind: str)", throw_cpp);
    body.def("warn", "(message, category, stacklevel=1)", warn_body);
    body.def("call", "(callee, args, kwargs)", call_body);
    body.def("write_json", "(value, options: dict, utf8=False)", write_json_body);
    body.def("call_with_keywords", "(callee, args, fixed: dict, more)", call_with_keywords_body);
    body.def("contains", "(container, item)", contains_body);
    body.def("find_item", "(container, key)", find_item_body);
    body.def("iterate", "(value)", iterate_body);
    body.def("raise_from_none", "(exception)", raise_from_none_body);
    body.def("message", "(value)", message_body);
    body.def("with_failure", "(manager)", with_failure_body);
    body.def("to_float", "(value)", to_float_body);
    body.def("to_long_long", "(value)", to_long_long_body);
    body.def("kept", "(value)", kept_body);
    body.def("utf8_round_trip", "(value)", utf8_round_trip_body);
    body.def("decode_base64", "(base64, value)", decode_base64_body);
    body.def("check", "(condition)", check_body);
    body.def("lookup", "(name: str)", global_body);
    body.def("guarded", "(callback)", guarded_body);
    body.def("exact", "(value, type: str)", exact_body);
    body.def("first_element", "(stream, local_name: str, piece_size=65536, compact=False, as_interpreter=False)",
             first_element_body);
    body.def("each_element", "(stream, local_name: str, piece_size=65536, compact=False)", each_element_body);
    body.def("first_element_of_text", "(text: str, local_name: str)", first_element_of_text_body);
    body.def("tree_round_trip", "(element, subtree=None)", tree_round_trip_body);
    body.def("each_start", "(stream, callback)", each_start_body);
    body.def("take_apart_after", "(callback)", take_apart_after_body);
    // The last statement: a test sees whether the body ran to its end.
    body["logger"].attr("debug")("loaded %s", body.name());
}
