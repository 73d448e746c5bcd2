// TextAreaField, the text input of several lines.
#include "tessam/parametrization/parametrization.hpp"

namespace tessam::parametrization {

namespace {

using namespace nb::literals;

void declare_text_area(ModuleBody& body) {
    // Field must already be in the module body, as it is looked up here as the base class.
    ClassStatement cls(body, "TextAreaField", {body["Field"]});
    cls.doc(" Multiple lines textual input. For one line use TextField. ");
    cls.attribute("_type", nb::str("textarea"));
    cls.method("__init__",
               "(self, ui_name: str, name: str = None, default: str = None, visible: VisibleType = True, "
               "flex: int = 100, *, description: str = None)",
               "See Field for the parameters ui_name, name, default, visible, flex and description; the width "
               "defaults to the full 100.\n\n"
               "Data: text; the empty text when empty.\n",
               [](const Args& a) {
                   // The signature takes no prefix or suffix, so the base initialiser gets None
                   // for both. A default of None becomes the empty text and a visible of None
                   // becomes True; other values go on unchanged, so a visible of False stays
                   // False.
                   nb::handle given = a["default"], visible = a["visible"];
                   a.super().attr("__init__"_name)(
                       "ui_name"_a = a["ui_name"], "name"_a = a["name"], "prefix"_a = nb::none(),
                       "suffix"_a = nb::none(),
                       "default"_a = given.is_none() ? nb::object(nb::str("")) : nb::borrow(given),
                       "flex"_a = a["flex"],
                       "visible"_a = visible.is_none() ? nb::object(nb::bool_(true)) : nb::borrow(visible),
                       "description"_a = a["description"]);
               });
    cls.method("_generate_entity_type", "(self, name: str) -> dict", [](const Args& a) {
        nb::handle self = a["self"];
        // The head helper starts the dictionary and the entries below are added to it; visible and
        // callback_exceptions are only placeholders at this stage, since visibility depends on the
        // params of a request, which are not passed here.
        nb::dict spec = specification_head(self, a["name"]);
        spec["default"_name] = get_own(self, "_default"_name);
        spec["flex"_name] = get_own(self, "_flex"_name);
        spec["visible"_name] = nb::none();
        spec["callback_exceptions"_name] = nb::list();
        return spec;
    });
    cls.method("_generate",
               "(self, name: str, params: Munch, *, entity_id: int, entity_name: str, dynamic_array_name: str = None) "
               "-> Dict[str, Any]",
               visibility_only_generate);
    cls.method("_specific_validation", "(self, value: Any, params: Union[dict, Munch] = None) -> None",
               [](const Args& a) {
                   nb::handle value = a["value"];
                   // Subclasses of str pass, and so does the empty text that an unset default
                   // turns into. None is refused, as it is no str.
                   if (!nb::isinstance<nb::str>(value))
                       refuse_value("TextAreaField value {} is not a string but {}", value);
               });
    cls.finish();
}

}  // namespace

void declare_text_area_field(ModuleBody& body) { declare_text_area(body); }

}  // namespace tessam::parametrization
