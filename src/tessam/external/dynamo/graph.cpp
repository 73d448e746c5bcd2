// DynamoFile: a Dynamo graph (.dyn, a JSON document) whose input nodes are set
// by name and which is written out again as a new File.
#include "tessam/external/dynamo/dynamo.hpp"

namespace tessam::dynamo {

namespace {

using namespace nb::literals;

[[noreturn]] void no_node_named(nb::handle name) {
    raise_error(PyExc_ValueError, message("Could not find Node with name '{}'", name));
}

nb::object dynamo_file_init(const Args& a) {
    nb::object content = a["file"].attr("getvalue_binary")();
    nb::setattr(a["self"], "_data"_name, a.global("json").attr("loads")(content));
    return nb::none();
}

// The graph as the JSON encoder writes it with an indent of two: ASCII, keys
// in their order, floats in their shortest form.
nb::object dynamo_file_generate(const Args& a) {
    nb::object text = a.global("json").attr("dumps")(a["self"].attr("_data"_name), "indent"_a = 2);
    return a.global("File").attr("from_data")(text.attr("encode")("utf-8"));
}

nb::object dynamo_file_update(const Args& a) {
    nb::handle self = a["self"], name = a["name"];
    nb::object id = self.attr("get_node_id")(name);
    for (nb::handle node : nb::iter(self.attr("_data"_name)["Nodes"])) {
        if (truthy(equal_to(node["Id"], id))) {
            node["InputValue"] = a["value"];
            return nb::none();
        }
    }
    no_node_named(name);
}

nb::object dynamo_file_get_node_id(const Args& a) {
    nb::handle name = a["name"];
    for (nb::handle view : nb::iter(a["self"].attr("_data"_name)["View"]["NodeViews"]))
        if (truthy(equal_to(view["Name"], name))) return expect_exact(view["Id"], Exact::str);
    no_node_named(name);
}

}  // namespace

void declare_graph(ModuleBody& body) {
    ClassStatement cls(body, "DynamoFile");
    cls.doc("A Dynamo graph (.dyn) whose input nodes are set by name, written out again as a new File.\n"
            "\n"
            "    dynamo_file = DynamoFile(file)\n"
            "    dynamo_file.update(\"Number of floors\", 8)\n"
            "    graph = dynamo_file.generate()\n");
    cls.method("__init__", "(self, file: File)", dynamo_file_init, ":param file: the Dynamo graph (.dyn).\n");
    cls.method("generate", "(self) -> File", dynamo_file_generate, "The graph with its updates, as a new File.");
    cls.method("update", "(self, name: str, value: Any) -> None", dynamo_file_update,
               "Sets the input value of the node called `name`.\n"
               "\n"
               ":param name: the node's name in the graph.\n"
               ":param value: its new input value, written as JSON.\n");
    cls.method("get_node_id", "(self, name: str) -> str", dynamo_file_get_node_id,
               "The id of the node called `name`: the first one of that name.\n"
               "\n"
               ":param name: the node's name in the graph.\n");
    cls.finish();
}

}  // namespace tessam::dynamo
