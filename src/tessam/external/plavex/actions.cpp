// LoadingType, PlavexAction and the three actions: each an action id and a
// configuration rebuilt from the attributes at every read.
#include "tessam/external/plavex/plavex.hpp"

namespace tessam::plavex {

namespace {

using namespace nb::literals;

nb::object action_init(const Args& a) {
    nb::setattr(a["self"], "_id"_name, a["id_"]);
    return nb::none();
}

nb::object action_config(const Args&) { raise_error(PyExc_NotImplementedError); }

nb::object energy_init(const Args& a) {
    a.super().attr("__init__")(nb::int_(0));
    set_attributes(a, {"load_cases", "loading_type", "goal", "accuracy"});
    return nb::none();
}

nb::object energy_config(const Args& a) {
    nb::handle self = a["self"];
    nb::dict config;
    config["goal"_name] = self.attr("goal"_name);
    config["accuracy"_name] = self.attr("accuracy"_name);
    config["loads"_name] = self.attr("load_cases"_name);
    config["loadingType"_name] = self.attr("loading_type"_name).attr("value"_name);
    return config;
}

nb::object copy_init(const Args& a) {
    a.super().attr("__init__")(nb::int_(5));
    set_attributes(a, {"copy_from_to", "loading_type", "factor"});
    return nb::none();
}

nb::object copy_config(const Args& a) {
    nb::handle self = a["self"];
    nb::list from, to;
    for (nb::handle pair : iterate(self.attr("copy_from_to"_name), "copy_from_to must be iterable")) {
        auto [source, target] = unpack_pair(pair);
        from.append(source);
        to.append(target);
    }
    nb::dict config;
    config["Factor"_name] = self.attr("factor"_name);
    config["SlsLoads"_name] = from;
    config["UlsLoads"_name] = to;
    config["loadingType"_name] = self.attr("loading_type"_name).attr("value"_name);
    return config;
}

nb::object write_init(const Args& a) {
    a.super().attr("__init__")(nb::int_(4));
    set_attributes(a, {"load_cases", "loading_type"});
    return nb::none();
}

nb::object write_config(const Args& a) {
    nb::handle self = a["self"];
    nb::dict config;
    config["FilenamePrefix"_name] = nb::str("summary");
    config["LoadingType"_name] = self.attr("loading_type"_name).attr("value"_name);
    nb::object cases = self.attr("load_cases"_name);
    if (truthy(cases)) config["Loads"_name] = cases;
    return config;
}

}  // namespace

void declare_actions(ModuleBody& body) {
    {
        ClassStatement cls(body, "LoadingType", {body["Enum"]});
        cls.doc("Whether the numbers of an action's list of cases are load cases or load combinations.");
        cls.attribute("LOAD_CASE", nb::int_(1));
        cls.attribute("LOAD_COMBINATION", nb::int_(2));
        cls.finish();
    }
    {
        ClassStatement cls(body, "PlavexAction", {body["ABC"]});
        cls.doc("The base of the actions of the action-list program: an action id and its configuration.");
        cls.method("__init__", "(self, id_: int)", action_init, ":param id_: the action id the program knows the action by.");
        cls.abstract_property("_config", {.get = action_config, .get_signature = "(self) -> dict"});
        cls.finish();
    }
    {
        ClassStatement cls(body, "EnergyOptimizationAction", {body["PlavexAction"]});
        cls.doc(
            "Iterates the magnitude of the first nodal load of each case until the energy at that node\n"
            "    approximately equals `goal`.");
        cls.method("__init__",
                   "(self, load_cases: Optional[List[int]], loading_type: LoadingType = LoadingType.LOAD_CASE, *, "
                   "goal: float, accuracy: float)",
                   energy_init,
                   ":param load_cases: the cases to optimise; None for all load cases or combinations.\n"
                   "        :param loading_type: whether the cases are load cases or load combinations.\n"
                   "        :param goal: the energy to reach (Nm).\n"
                   "        :param accuracy: the iteration ends once the change in displacement at the node is\n"
                   "            lower than this (m); a lower accuracy in general means more iterations.\n"
                   "        ");
        cls.property("_config", {.get = energy_config, .get_signature = "(self) -> dict"});
        cls.finish();
    }
    {
        ClassStatement cls(body, "CopyNodalLoadAction", {body["PlavexAction"]});
        cls.doc(
            "Copies the first nodal load of each copy-from case into the paired copy-to case, its magnitude\n"
            "    multiplied by `factor`; both cases must hold at least one nodal load.");
        cls.method("__init__",
                   "(self, copy_from_to: List[Tuple[int, int]], loading_type: LoadingType = LoadingType.LOAD_CASE, "
                   "*, factor: float = 1.0)",
                   copy_init,
                   ":param copy_from_to: (copy-from, copy-to) pairs of case numbers.\n"
                   "        :param loading_type: whether the cases are load cases or load combinations.\n"
                   "        :param factor: the factor of the copied magnitude.\n"
                   "        ");
        cls.property("_config", {.get = copy_config, .get_signature = "(self) -> dict"});
        cls.finish();
    }
    {
        ClassStatement cls(body, "WriteResultsAction", {body["PlavexAction"]});
        cls.doc(
            "Writes the nodal deformations (X, Y, Z) and member internal forces (location, My, Mz, Fy, Fz) of\n"
            "    the model as the actions before it left it, for each requested case.");
        cls.method("__init__",
                   "(self, load_cases: Optional[List[int]] = None, loading_type: LoadingType = LoadingType.LOAD_CASE)",
                   write_init,
                   ":param load_cases: the cases whose results are written; None for all.\n"
                   "        :param loading_type: whether the cases are load cases or load combinations.\n"
                   "        ");
        cls.property("_config", {.get = write_config, .get_signature = "(self) -> dict"});
        cls.finish();
    }
}

}  // namespace tessam::plavex
