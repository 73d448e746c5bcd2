// The action-list module: the actions that tell the finite-element program what to do with a model.
#include "external/plavex/plavex.hpp"

TESSAM_MODULE("Actions of the action-list finite-element program: energy optimisations, nodal-load copies and "
              "result writes, each with its action id and configuration.",
              body) {
    using namespace tessam::plavex;

    body.from_import("abc", {"ABC", "abstractmethod"});
    body.from_import("enum", {"Enum"});
    body.from_import("typing", {"List", "Optional", "Tuple"});

    declare_actions(body);
}
