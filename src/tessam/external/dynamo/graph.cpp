// DynamoFile: a Dynamo graph (.dyn, a JSON document) whose input nodes are set
// by name, written out again as a new File.
#include "tessam/external/dynamo/dynamo.hpp"

#include "support/json.hpp"

namespace tessam::dynamo {

namespace {

using namespace nb::literals;

[[noreturn]] void no_node_named(nb::handle name) {
    raise_error(PyExc_ValueError, message("Could not find Node with name '{}'", name));
}

// `json.dumps(data, indent=2).encode("utf-8")`: with an indent, the json
// module encodes in Python, a generator per level and a piece of text per
// token, and a graph of a million keys takes seconds. The support library's
// writer gives the same bytes while json is the interpreter's as loaded.
nb::object indented_json(const Args& a, nb::handle data) {
    nb::object json = a.global("json");
    static const JsonOptions two = JsonOptions::indented(2);
    if (nb::object written = write_json(json, data, two, JsonOutput::utf8); written.is_valid()) return written;
    nb::object text = json.attr("dumps"_name)(data, "indent"_a = 2);
    return text.attr("encode"_name)("utf-8");
}

}  // namespace

void declare_graph(ModuleBody& body) {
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
