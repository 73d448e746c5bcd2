// InteractionEvent: an event the user triggers through an interaction of the form.
#include "tessam/views/views.hpp"

namespace tessam::views {

// Declares the Python class that carries a user's interaction to a controller method, holding the
// event's type and value as given; the platform's mapping is turned into an instance through the
// ordinary constructor.
void declare_interaction(ModuleBody& body) {
    ClassStatement cls(body, "InteractionEvent");
    cls.doc("An event triggered by the user through an interaction of the form. Apps do not create it: the "
            "method of the button that carries the interaction receives it as `event`::\n\n"
            "    def select_boreholes(self, params, event, **kwargs):\n"
            "        selected = event.value  # the identifiers of the selected features\n");
    cls.method("__init__", "(self, event_type: str, value: Any)",
               "event_type: the type of the event, that of the interaction that produced it: 'map_select' for a "
               "map selection.\n"
               "value: what the user did; for 'map_select' the list of the identifiers of the selected features.",
               [](const Args& a) {
                   // Set separately because the attribute is called `type` while the parameter is
                   // `event_type`.
                   set_own(a["self"], "type"_name, a["event_type"]);
                   set_attributes(a, {"value"});
               });
    // The platform's event mapping: "type" read before "value"; other keys are ignored.
    cls.class_method("_from_dict", "(cls, event: dict) -> 'InteractionEvent'",
                     "The event of the platform's event mapping.", [](const Args& a) {
                         nb::handle event = a["event"];
                         // Both keys are required: a plain dict without one raises KeyError before
                         // any event is constructed.
                         nb::object event_type = event["type"_name];
                         // Calling `cls` rather than a fixed class lets a subclass produce its own
                         // instances.
                         return a["cls"](event_type, event["value"_name]);
                     });
    cls.finish();
}

}  // namespace tessam::views
