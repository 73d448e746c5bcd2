// The form module's body: the vocabulary an app declares its input form with, in load order.
#include "tessam/parametrization/parametrization.hpp"

// The body runs from top to bottom when the module loads, and each call sees only the names bound
// before it. Functions such as the group checks look names up while running, so they may use
// classes that are bound later.
TESSAM_MODULE("Form elements, constraint expressions, buttons and groups of an app's input form, "
              "and the functions that read, store and restore its params.",
              body) {
    using namespace tessam;
    using namespace tessam::parametrization;

    body.import("copy");
    body.import("datetime");
    body.import("logging");
    body.import("math");
    body.import("numbers");
    body.import("warnings");
    body.from_import("abc", {"ABC", "abstractmethod"});
    body.from_import("collections", {"OrderedDict"});
    body.from_import("inspect", {"getfullargspec", "signature"});
    body.from_import("typing",
                     {"Any", "Callable", "cast", "Dict", "List", "Optional", "Union", "Type", "Tuple", "Sequence"});
    body.from_import("entiqa", {"Entity", "_API", "API", "FileResource"}, 1);
    body.from_import("core", {"ISCLOSE_ATOL", "_OrderedClass", "UserException", "_Context"}, 1);
    body.from_import("errors", {"_ParamNotFoundError", "UserError"}, 1);
    body.from_import("geometry", {"GeoPoint", "GeoPolyline", "GeoPolygon"}, 1);
    // What numpy and munch warn about on first load is not the app's concern.
    body.ignoring_warnings([&] {
        body.import_as("numpy", "np");
        body.from_import("munch", {"Munch", "munchify"});
    });

    // Evaluated in the module's own namespace, so it needs the logging import above.
    body.bind("logger", body.eval("logging.getLogger(__name__)"));

    // The classes they name come later in the load, hence the names as text.
    body.bind("MinMaxType", body.eval("Union[float, 'Lookup', 'FunctionLookup', 'RowLookup', Callable]"));
    body.bind("VisibleType", body.eval("Union[bool, 'BoolOperator', 'Lookup', 'FunctionLookup', "
                                       "'DynamicArrayConstraint', 'RowLookup', Callable]"));

    body.bind("_DATE_FORMAT", nb::str("%Y-%m-%d"));
    // Seconds are the finest part: formatting with this pattern drops microseconds and time zone,
    // and parsing refuses text that has them.
    body.bind("_DATETIME_FORMAT", nb::str("%Y-%m-%dT%H:%M:%S"));
    // Both field name checks fetch this set by name at each call and test whole names: 'filename'
    // is refused, 'file_name' is not.
    body.bind("_PARAMS_BLACKLIST", body.eval("{'name', 'filename'}"));

    declare_attr_group(body);
    declare_interactions(body);
    declare_action_button_base(body);
    declare_download_button(body);
    declare_action_button(body);
    // This alias and the ones further down bind a second name to the same class object, so
    // isinstance tests and subclassing work through either name. Each has to follow the
    // declaration it refers to.
    body.bind("AnalyseButton", body["ActionButton"]);
    declare_optimization_button(body);
    body.bind("OptimiseButton", body["OptimizationButton"]);
    declare_set_params_button(body);
    declare_constraints(body);
    declare_dynamic_array(body);
    declare_field(body);
    declare_value_fields(body);
    declare_output_and_line_break(body);
    declare_boolean_field(body);
    body.bind("ToggleButton", body["BooleanField"]);
    declare_select_field(body);
    declare_option_field(body);
    declare_multi_select_field(body);
    body.bind("MultipleSelectField", body["MultiSelectField"]);
    declare_autocomplete_field(body);
    // The type mapping near the end evaluates its class names at once, unlike the quoted names in
    // the unions above. Every field class listed there must therefore be bound before that line.
    declare_entity_fields(body);
    declare_file_fields(body);
    declare_table(body);
    body.bind("TableInput", body["Table"]);
    declare_geo_fields(body);
    declare_text_area_field(body);
    body.bind("TextAreaInput", body["TextAreaField"]);
    declare_text_and_hidden_field(body);
    declare_option_list_element(body);
    // Needs _OrderedClass, imported from core above. It does not depend on the layout groups,
    // which it meets only as values when a form is walked.
    declare_parametrization(body);
    body.bind("TessamParametrization", body["Parametrization"]);
    // _Group takes _AttrGroup as its base, so that name has to be bound by now.
    declare_layout_groups(body);

    declare_key_functions(body);
    // Each class that converts stored values, under its element type.
    body.bind("_FIELD_TYPE_MAPPING",
              body.eval("{cls._type: cls for cls in (GeoPointField, GeoPolylineField, GeoPolygonField, "
                        "_GeoMultiPointField, _GeoMultiPolylineField, _GeoMultiPolygonField, DateField, "
                        "EntityOptionField, ChildEntityOptionField, SiblingEntityOptionField, "
                        "EntityMultiSelectField, ChildEntityMultiSelectField, SiblingEntityMultiSelectField, "
                        "FileField, MultiFileField)}"));
    declare_params_functions(body);
}
