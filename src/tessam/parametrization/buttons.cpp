// The view interactions and the action buttons, which start a job of the app when pressed.
#include "tessam/parametrization/parametrization.hpp"

namespace tessam::parametrization {

namespace {

// The four buttons take the same arguments and hand them all to _ActionButton.
nb::object button_init(const Args& a) {
    // The arguments travel by position, so their order here has to match the signature of
    // _ActionButton.__init__: ui_name, method, longpoll, visible, always_available, flex,
    // description, interaction. No names are passed, so reordering one side without the other
    // would put values into the wrong parameters.
    a.super().attr("__init__"_name)(a["ui_name"], a["method"], a["longpoll"], a["visible"], a["always_available"],
                                    a["flex"], a["description"], a["interaction"]);
    return nb::none();
}

// This text serves the base and the four buttons alike. It names no default for longpoll because
// the buttons differ: False for DownloadButton, True for the other three.
const char* const button_init_doc =
    "\n:param ui_name: Name which is visible in the user interface.\n"
    ":param method: Name of the controller method that is invoked when the button is pressed.\n"
    ":param longpoll: True when the process that the button starts cannot be completed within the time-out "
    "limit.\n"
    ":param visible: Visibility of the button. A constraint expression can be used when it depends on other "
    "input fields.\n"
    ":param always_available: True keeps the button available to users who may not change anything in the "
    "editor, so that they can still, for example, download product reports.\n"
    ":param flex: Width of the button, a value between 0 and 100 (33 when none is given).\n"
    ":param description: More information shown to the user as a tooltip on hover (at most 200 characters).\n"
    ":param interaction: The view interaction carried out through this button.\n";

// --- Interactions

void declare_interaction(ModuleBody& body) {
    // The base is looked up in the body by name, so it has to be there before this statement runs.
    ClassStatement cls(body, "Interaction", {body["ABC"]});
    // Abstract, yet with a working body: a subclass has to define its own __init__ but can still
    // reach this one through super, as MapSelectInteraction does to get _view and _selection
    // stored.
    cls.abstract_method("__init__", "(self, view: str, selection: Sequence[str] = None)",
                        "\n:param view: Method name of the view to interact with.\n"
                        ":param selection: The interaction groups whose features or objects can be interacted "
                        "with. Interaction groups are created on the view result (e.g. a MapResult) with "
                        "'interaction_groups'. None enables interaction with every feature or object that has "
                        "an 'identifier', ignoring interaction groups.\n",
                        [](const Args& a) { set_attributes(a, {"_view", "_selection"}); });
    // The getter computes nothing. A concrete interaction replaces the property with a plain class
    // attribute, and _serialize below reads that value into "type".
    cls.abstract_property("_type", {.get = does_nothing, .get_signature = "(self) -> str",
                                    .doc = "Type of interaction, required for frontend."});
    // Builds the part of the dict that interactions share. It is abstract too, so a subclass has
    // to override it and can extend the result of this body through super.
    cls.abstract_method("_serialize", "(self) -> dict", [](const Args& a) {
        nb::handle self = a["self"];
        // The selection is read once and then decides "include": ['points'] is sent as a copy of
        // the list, while both [] and None are sent as None.
        nb::object selection = get_own(self, "_selection"_name);
        nb::dict serialized;
        serialized["type"_name] = get_own(self, "_type"_name);
        serialized["view"_name] = get_own(self, "_view"_name);
        // An empty selection means the same to the editor as none at all.
        serialized["include"_name] = truthy(selection) ? own_copy(selection) : nb::none();
        return serialized;
    });
    cls.finish();
}

// Adds the limits on the number of selected features to the base interaction. The view and the
// selection stay in the care of Interaction, whose two abstract methods are both extended here
// through super.
void declare_map_select_interaction(ModuleBody& body) {
    ClassStatement cls(body, "MapSelectInteraction", {body["Interaction"]});
    // The class attribute takes the place of the abstract property in Interaction; without it the
    // class would still count as abstract and could not be instantiated.
    cls.attribute("_type", nb::str("map_select"));
    cls.method("__init__",
               "(self, view: str, *, selection: Sequence[str] = None, min_select: int = 1, "
               "max_select: int = None)",
               "Interaction for the selection of one or more features in a map view.\n\n"
               "Example::\n\n"
               "    interaction = MapSelectInteraction('my_map_view', selection=['points'])\n"
               "    button = ActionButton('Analysis', 'calculation', interaction=interaction)\n\n"
               ":param view: Method name of the view to interact with.\n"
               ":param selection: The interaction groups whose features can be selected. Interaction groups "
               "are created on the view result (e.g. a MapResult) with 'interaction_groups'. None enables "
               "interaction with every feature that has an 'identifier', ignoring interaction groups.\n"
               ":param min_select: Minimum number of features the user must select (at least 1).\n"
               ":param max_select: Maximum number of features the user may select; None for no limit.\n",
               [](const Args& a) {
                   nb::handle min_select = a["min_select"], max_select = a["max_select"];
                   // The base stores the view and the selection first; the limits are checked
                   // after that, each just before it is stored.
                   a.super().attr("__init__"_name)(a["view"], a["selection"]);
                   // With min_select=0 this raises ValueError, while 1 passes. The comparison is
                   // Python's own, so a value that cannot be compared with an int raises from the
                   // comparison itself.
                   if (min_select < nb::int_(1)) raise_error(PyExc_ValueError, "min_select must be >= 1");
                   set_attributes(a, {"_min_select"});
                   // None means no upper limit and skips the comparison. Equal limits are allowed:
                   // min_select=3 with max_select=3 asks for exactly three features, whereas
                   // max_select=2 would raise.
                   if (!max_select.is_none() && max_select < min_select)
                       raise_error(PyExc_ValueError, "max_select must be >= min_select");
                   set_attributes(a, {"_max_select"});
               });
    // For MapSelectInteraction('my_map_view', selection=['points']) the result holds type
    // 'map_select', view 'my_map_view', include ['points'], min_select 1 and max_select None.
    cls.method("_serialize", "(self) -> dict", [](const Args& a) {
        nb::handle self = a["self"];
        // The limits are added to a copy, so the dict that the base method returned stays as it
        // was, whoever else may hold it.
        nb::object serialized = a.super().attr("_serialize"_name)().attr("copy"_name)();
        serialized["min_select"_name] = get_own(self, "_min_select"_name);
        serialized["max_select"_name] = get_own(self, "_max_select"_name);
        return serialized;
    });
    cls.finish();
}

// --- Buttons

nb::object action_button_generate_entity_type(const Args& a) {
    // Collects the part of the specification that does not depend on the request. The params are
    // not available here, so the visibility and the callback exceptions get placeholders that
    // _generate overwrites.
    nb::handle self = a["self"], name = a["name"];
    nb::object interaction = get_own(self, "_interaction"_name);
    nb::dict spec;
    // A button uses its name as its parametrization path as well; both keys hold the same object.
    spec["name"_name] = name;
    spec["parametrization_path"_name] = name;
    spec["ui_name"_name] = get_own(self, "_ui_name"_name);
    spec["description"_name] = get_own(self, "_description"_name);
    spec["method"_name] = get_own(self, "_method"_name);
    spec["longpoll"_name] = get_own(self, "_longpoll"_name);
    // The value comes from the class attribute that each concrete button sets, for example
    // "download-button".
    spec["type"_name] = get_own(self, "_button_type"_name);
    spec["alwaysAvailable"_name] = get_own(self, "_always_available"_name);
    spec["flex"_name] = get_own(self, "_flex"_name);
    // Placeholders: _generate replaces this None and the empty list below once the visibility has
    // been worked out for the request.
    spec["visible"_name] = nb::none();
    spec["callback_exceptions"_name] = nb::list();
    // The key is left out altogether when there is no interaction, so a reader of the
    // specification has to test for its presence and not for None. The call goes through Python
    // and so reaches the subclass's _serialize.
    if (truthy(interaction)) spec["interaction"_name] = interaction.attr("_serialize"_name)();
    return spec;
}

}  // namespace

// The order matters: MapSelectInteraction looks up Interaction in the body as its base, so
// Interaction has to be declared first.
void declare_interactions(ModuleBody& body) {
    declare_interaction(body);
    declare_map_select_interaction(body);
}

// Has to run before the functions that declare the four buttons, since each of them looks up
// _ActionButton in the body. The base holds all the behaviour; a concrete button adds its type,
// its defaults and its documentation.
void declare_action_button_base(ModuleBody& body) {
    ClassStatement cls(body, "_ActionButton", {body["ABC"]});
    cls.doc("Base of a button that starts a job of the app when the user presses it.");
    // Apart from interaction, no parameter has a default here. The defaults that users see live in
    // the signatures of the concrete buttons, which pass every value on through button_init.
    cls.method("__init__",
               "(self, ui_name: str, method: str, longpoll: bool, visible: VisibleType, always_available: bool, "
               "flex: Optional[int], description: Optional[str], interaction: Interaction = None)",
               button_init_doc, [](const Args& a) {
                   nb::handle ui_name = a["ui_name"];
                   // Both checks come before anything is stored, so an exception from either
                   // leaves the button without any of the attributes below. The ui_name is handed
                   // along to identify the button.
                   check_callback(a, a["visible"], ui_name);
                   check_description(a["description"], ui_name, "button");
                   // Each attribute is named after an argument with an underscore in front.
                   // Renaming one here means renaming it in the signature and in the get_own calls
                   // that build the specification.
                   set_attributes(a, {"_ui_name", "_description", "_method", "_longpoll", "_visible",
                                      "_always_available", "_flex", "_interaction"});
               });
    // Each concrete button overrides this property with a class attribute, which ends up as "type"
    // in the specification.
    cls.abstract_property("_button_type", {.get = does_nothing, .get_signature = "(self) -> str",
                                           .doc = "Type definition necessary for frontend"});
    cls.method("_generate_entity_type", "(self, name: str) -> dict", action_button_generate_entity_type);
    // A button is never a dynamic array column: its visibility is one value and
    // its callback exceptions are always reported.
    cls.method("_generate", "(self, name: str, params: Munch, *, entity_id: int, entity_name: str) -> dict",
               [](const Args& a) {
                   nb::handle self = a["self"], name = a["name"];
                   // Called through Python, so a subclass that overrides _generate_entity_type has
                   // its own specification completed here.
                   nb::object spec = self.attr("_generate_entity_type"_name)(name);
                   nb::list records;
                   // A button derives from ABC and not from Field, so the visibility handler is
                   // fetched from the global Field. The lookup happens per request, so Field need
                   // not exist yet when this class is declared.
                   nb::object handler = a.global("Field").attr("_handle_visible_constraint"_name);
                   nb::object given = get_own(self, "_visible"_name);
                   // The null handle stands where a field would give the name of its dynamic
                   // array. The list of records is passed in empty and read again below, both for
                   // the specification and for the exception entries.
                   nb::object visible = request_visibility(handler, given, a["params"], nb::handle(), a["entity_id"],
                                                           a["entity_name"], records);
                   spec["visible"_name] = visible;
                   spec["callback_exceptions"_name] = records;
                   // The empty list takes the place of the constraint violations that a choice
                   // field reports; a button has no stored value that could break a constraint.
                   return request_state(spec, callback_exception_entries(self, name, records), nb::list());
               });
    cls.finish();
}

void declare_download_button(ModuleBody& body) {
    ClassStatement cls(body, "DownloadButton", {body["_ActionButton"]});
    cls.doc(
        "Button to download a result to a file: the controller method returns a DownloadResult.\n\n"
        "Example::\n\n"
        "    button = DownloadButton('Download file', 'get_download_result', longpoll=True)\n\n"
        "    # in the controller:\n"
        "    def get_download_result(self, params, **kwargs):\n"
        "        return DownloadResult(file_content='file_content', file_name='some_file.txt')\n");
    // This value reaches the editor as "type" through _generate_entity_type of the base.
    cls.attribute("_button_type", nb::str("download-button"));
    // Here longpoll defaults to False, unlike in the other three buttons, so a download that takes
    // long has to ask for it explicitly, as the example above does.
    cls.method("__init__",
               "(self, ui_name: str, method: str, longpoll: bool = False, *, visible: VisibleType = True, "
               "always_available: bool = False, flex: int = None, description: str = None, "
               "interaction: Interaction = None)",
               button_init_doc, button_init);
    cls.finish();
}

void declare_action_button(ModuleBody& body) {
    ClassStatement cls(body, "ActionButton", {body["_ActionButton"]});
    cls.doc(
        "Button to perform a (heavy) calculation without returning a result.\n\n"
        "Example::\n\n"
        "    button = ActionButton('Analysis', 'calculation', longpoll=True)\n\n"
        "    # in the controller:\n"
        "    def calculation(self, params, **kwargs):\n"
        "        ...  # e.g. store the results of an external analysis\n");
    cls.attribute("_button_type", nb::str("analyse-button"));
    // ActionButton('Analysis', 'calculation') reaches the base with longpoll True, visible True,
    // always_available False and None for flex, description and interaction.
    cls.method("__init__",
               "(self, ui_name: str, method: str, longpoll: bool = True, *, visible: VisibleType = True, "
               "always_available: bool = False, flex: int = None, description: str = None, "
               "interaction: Interaction = None)",
               button_init_doc, button_init);
    cls.finish();
}

void declare_optimization_button(ModuleBody& body) {
    ClassStatement cls(body, "OptimizationButton", {body["_ActionButton"]});
    cls.doc(
        "Button to perform an optimisation routine: the controller method returns an "
        "OptimizationResult.\n\n"
        "Example::\n\n"
        "    button = OptimizationButton('Optimization', 'get_optimal_result', longpoll=True)\n\n"
        "    # in the controller:\n"
        "    def get_optimal_result(self, params, **kwargs):\n"
        "        return OptimizationResult(...)\n");
    cls.attribute("_button_type", nb::str("optimise-button"));
    // The star makes everything after longpoll keyword-only in the Python signature, while
    // button_init still hands the values to the base by position.
    cls.method("__init__",
               "(self, ui_name: str, method: str, longpoll: bool = True, *, visible: VisibleType = True, "
               "always_available: bool = False, flex: int = None, description: str = None, "
               "interaction: Interaction = None)",
               button_init_doc, button_init);
    cls.finish();
}

// Differs from the other buttons in its type string and documentation alone; setting the params is
// left to what the controller method returns.
void declare_set_params_button(ModuleBody& body) {
    ClassStatement cls(body, "SetParamsButton", {body["_ActionButton"]});
    cls.doc(
        "Button to perform an analysis and override current input fields: the controller method "
        "returns a SetParamsResult.\n\n"
        "Example::\n\n"
        "    button = SetParamsButton('Set params', 'set_param_a', longpoll=True)\n\n"
        "    # in the controller:\n"
        "    def set_param_a(self, params, **kwargs):\n"
        "        return SetParamsResult({'number_a': 5})\n");
    cls.attribute("_button_type", nb::str("set-params-button"));
    cls.method("__init__",
               "(self, ui_name: str, method: str, longpoll: bool = True, *, visible: VisibleType = True, "
               "always_available: bool = False, flex: int = None, description: str = None, "
               "interaction: Interaction = None)",
               button_init_doc, button_init);
    cls.finish();
}

}  // namespace tessam::parametrization
