// DynamoFile: a Dynamo graph (.dyn, a JSON document) whose input nodes are set
// by name and which is written out again as a new File.
#include "tessam/external/dynamo/dynamo.hpp"

namespace tessam::dynamo {

namespace {

using namespace nb::literals;

[[noreturn]] void no_node_named(nb::handle name) {
    raise_error(PyExc_ValueError, message("Could not find Node with name '{}'", name));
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
    // The graph as the JSON encoder writes it with an indent of two: ASCII, keys
    // in their order, floats in their shortest form.
    cls.method("generate", "(self) -> File", "The graph with its updates, as a new File.", [](const Args& a) {
        nb::object text = a.global("json").attr("dumps"_name)(a["self"].attr("_data"_name), "indent"_a = 2);
        return a.global("File").attr("from_data"_name)(text.attr("encode"_name)("utf-8"));
    });
    cls.method("update", "(self, name: str, value: Any) -> None",
               "Sets the input value of the node called `name`.\n"
               "\n"
               ":param name: the node's name in the graph.\n"
               ":param value: its new input value, written as JSON.\n",
               [](const Args& a) {
                   nb::handle self = a["self"], name = a["name"];
                   nb::object id = self.attr("get_node_id"_name)(name);
                   for (nb::handle node : nb::iter(self.attr("_data"_name)["Nodes"_name])) {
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
                   for (nb::handle view : nb::iter(a["self"].attr("_data"_name)["View"_name]["NodeViews"_name]))
                       if (truthy(equal_to(view["Name"_name], name))) return expect_exact(view["Id"_name], Exact::str);
                   no_node_named(name);
               });
    cls.finish();
}

}  // namespace tessam::dynamo
