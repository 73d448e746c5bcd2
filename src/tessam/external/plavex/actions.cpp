// LoadingType, PlavexAction and the three actions: each an action id and a
// configuration rebuilt from the attributes at every read.
#include "tessam/external/plavex/plavex.hpp"

namespace tessam::plavex {

namespace {

using namespace nb::literals;

// The configurations carry the members' integer values, 1 or 2, not the members, so changing a
// number here changes what each action writes.
void declare_loading_type(ModuleBody& body) {
    ClassStatement cls(body, "LoadingType", {body["Enum"]});
    cls.doc("Whether the numbers of an action's list of cases are load cases or load combinations.");
    cls.attribute("LOAD_CASE", nb::int_(1));
    cls.attribute("LOAD_COMBINATION", nb::int_(2));
    cls.finish();
}

// Keeps the id and leaves `_config` to the subclasses. Being abstract on an ABC, the property
// stops the base, and any subclass that does not define `_config`, from being instantiated.
void declare_plavex_action(ModuleBody& body) {
    ClassStatement cls(body, "PlavexAction", {body["ABC"]});
    cls.doc("The base of the actions of the action-list program: an action id and its configuration.");
    cls.method("__init__", "(self, id_: int)", ":param id_: the action id the program knows the action by.",
               [](const Args& a) { set_own(a["self"], "_id"_name, a["id_"]); });
    // The getter raises NotImplementedError, which a subclass meets only if its own `_config`
    // defers to the base.
    cls.abstract_property("_config", {.get = [](const Args&) { raise_error(PyExc_NotImplementedError); },
                                      .get_signature = "(self) -> dict"});
    cls.finish();
}

// `load_cases` has no default, so a caller who wants all cases must pass None explicitly; `goal`
// and `accuracy` must be given by name.
void declare_energy_optimization_action(ModuleBody& body) {
    ClassStatement cls(body, "EnergyOptimizationAction", {body["PlavexAction"]});
    cls.doc(
        "Iterates the magnitude of the first nodal load of each case until the energy at that node\n"
        "    approximately equals `goal`.");
    cls.method("__init__",
               "(self, load_cases: Optional[List[int]], loading_type: LoadingType = LoadingType.LOAD_CASE, *, "
               "goal: float, accuracy: float)",
               ":param load_cases: the cases to optimise; None for all load cases or combinations.\n"
               "        :param loading_type: whether the cases are load cases or load combinations.\n"
               "        :param goal: the energy to reach (Nm).\n"
               "        :param accuracy: the iteration ends once the change in displacement at the node is\n"
               "            lower than this (m); a lower accuracy in general means more iterations.\n"
               "        ",
               [](const Args& a) {
                   // The base constructor stores the action id, which is fixed per class and not
                   // open to the caller: 0 here, 5 for the copy action and 4 for the results
                   // action.
                   a.super().attr("__init__"_name)(nb::int_(0));
                   set_attributes(a, {"load_cases", "loading_type", "goal", "accuracy"});
               });
    cls.property("_config", {.get =
                                 [](const Args& a) {
                                     // The dict is built anew from the current attributes, so a
                                     // `goal` changed after construction shows in the next read,
                                     // and editing a returned dict leaves the action's attributes
                                     // as they were.
                                     nb::handle self = a["self"];
                                     nb::dict config;
                                     config["goal"_name] = get_own(self, "goal"_name);
                                     config["accuracy"_name] = get_own(self, "accuracy"_name);
                                     // The key is present even when the cases are None, whereas
                                     // `WriteResultsAction` leaves its key out.
                                     config["loads"_name] = get_own(self, "load_cases"_name);
                                     // Reads `value` from the stored member, so LOAD_CASE is
                                     // written as 1; a plain integer as `loading_type` would fail
                                     // here, at the read, and not in the constructor. Keys are
                                     // spelled per action: `loadingType` here, `LoadingType` in
                                     // the results action.
                                     config["loadingType"_name] = get_own(self, "loading_type"_name).attr("value"_name);
                                     return config;
                                 },
                             .get_signature = "(self) -> dict"});
    cls.finish();
}

// Splits the pairs into two parallel lists: [(1, 11), (2, 12)] gives `SlsLoads` [1, 2] and
// `UlsLoads` [11, 12]. Entries with the same index belong together, so neither list may be sorted
// or stripped of duplicates on its own. No pairs give two empty lists.
nb::object copy_config(const Args& a) {
    nb::handle self = a["self"];
    nb::list from, to;
    // The pairs are walked again at every read of `_config`, so `copy_from_to` should be a list or
    // another collection that can be iterated repeatedly; a generator would be used up by the
    // first read.
    for (nb::handle pair : iterate(get_own(self, "copy_from_to"_name), "copy_from_to must be iterable")) {
        auto [source, target] = unpack_pair(pair);
        from.append(source);
        to.append(target);
    }
    nb::dict config;
    config["Factor"_name] = get_own(self, "factor"_name);
    config["SlsLoads"_name] = from;
    config["UlsLoads"_name] = to;
    config["loadingType"_name] = get_own(self, "loading_type"_name).attr("value"_name);
    return config;
}

void declare_copy_nodal_load_action(ModuleBody& body) {
    ClassStatement cls(body, "CopyNodalLoadAction", {body["PlavexAction"]});
    cls.doc(
        "Copies the first nodal load of each copy-from case into the paired copy-to case, its magnitude\n"
        "    multiplied by `factor`; both cases must hold at least one nodal load.");
    cls.method("__init__",
               "(self, copy_from_to: List[Tuple[int, int]], loading_type: LoadingType = LoadingType.LOAD_CASE, "
               "*, factor: float = 1.0)",
               ":param copy_from_to: (copy-from, copy-to) pairs of case numbers.\n"
               "        :param loading_type: whether the cases are load cases or load combinations.\n"
               "        :param factor: the factor of the copied magnitude.\n"
               "        ",
               [](const Args& a) {
                   // The pairs are stored as they come; their shape matters only once
                   // `copy_config` unpacks them.
                   a.super().attr("__init__"_name)(nb::int_(5));
                   set_attributes(a, {"copy_from_to", "loading_type", "factor"});
               });
    cls.property("_config", {.get = copy_config, .get_signature = "(self) -> dict"});
    cls.finish();
}

// Both parameters have defaults, so a call without arguments asks for the results of all load
// cases.
void declare_write_results_action(ModuleBody& body) {
    ClassStatement cls(body, "WriteResultsAction", {body["PlavexAction"]});
    cls.doc(
        "Writes the nodal deformations (X, Y, Z) and member internal forces (location, My, Mz, Fy, Fz) of\n"
        "    the model as the actions before it left it, for each requested case.");
    cls.method("__init__",
               "(self, load_cases: Optional[List[int]] = None, loading_type: LoadingType = LoadingType.LOAD_CASE)",
               ":param load_cases: the cases whose results are written; None for all.\n"
               "        :param loading_type: whether the cases are load cases or load combinations.\n"
               "        ",
               [](const Args& a) {
                   a.super().attr("__init__"_name)(nb::int_(4));
                   set_attributes(a, {"load_cases", "loading_type"});
               });
    cls.property("_config", {.get =
                                 [](const Args& a) {
                                     nb::handle self = a["self"];
                                     nb::dict config;
                                     // The prefix is a constant, not an argument, so each instance
                                     // of this action writes the same one.
                                     config["FilenamePrefix"_name] = nb::str("summary");
                                     config["LoadingType"_name] = get_own(self, "loading_type"_name).attr("value"_name);
                                     nb::object cases = get_own(self, "load_cases"_name);
                                     // None and an empty list both leave `Loads` out, which stands
                                     // for all cases; [3, 4] is passed on as it is.
                                     if (truthy(cases)) config["Loads"_name] = cases;
                                     return config;
                                 },
                             .get_signature = "(self) -> dict"});
    cls.finish();
}

}  // namespace

// The order matters: the three actions look up `PlavexAction` in the module body as their base,
// and their signatures use `LoadingType` for a default, so those two are declared first. `Enum`
// and `ABC` must already be in the body when this is called.
void declare_actions(ModuleBody& body) {
    declare_loading_type(body);
    declare_plavex_action(body);
    declare_energy_optimization_action(body);
    declare_copy_nodal_load_action(body);
    declare_write_results_action(body);
}

}  // namespace tessam::plavex
