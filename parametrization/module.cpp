// The form module: the vocabulary an app declares its input form with.
#include "parametrization/parametrization.hpp"

TESSAM_MODULE("Form elements, constraint expressions, buttons and groups of an app's input form, "
              "and the functions that read, store and restore its params.",
              body) {
    using namespace tessam;
    using namespace tessam::parametrization;

    // These imports are more than a convenience: method bodies look the names up in the module
    // when they run, as `deep_copy` does with `copy` and the serializer with `datetime`.
    body.import("copy");
    body.import("datetime");
    body.import("logging");
    body.import("math");
    body.import("numbers");
    body.import("warnings");
    body.from_import("abc", {"ABC", "abstractmethod"});
    body.from_import("collections", {"OrderedDict"});
    // `step_init` calls `signature` to inspect an `on_next` callback.
    body.from_import("inspect", {"getfullargspec", "signature"});
    body.from_import("typing",
                     {"Any", "Callable", "cast", "Dict", "List", "Optional", "Union", "Type", "Tuple", "Sequence"});
    body.from_import("entiqa", {"Entity", "_API", "API", "FileResource"}, 1);
    body.from_import("core", {"ISCLOSE_ATOL", "_OrderedClass", "UserException", "_Context"}, 1);
    body.from_import("errors", {"_ParamNotFoundError", "UserError"}, 1);
    body.from_import("geometry", {"GeoPoint", "GeoPolyline", "GeoPolygon"}, 1);
    // What numpy and munch warn about while they first load is not the app's concern.
    body.ignoring_warnings([&] {
        // The serializer reads its array and scalar types from `np`, so the alias has to keep this
        // name.
        body.import_as("numpy", "np");
        body.from_import("munch", {"Munch", "munchify"});
    });

    // Evaluated in the module's namespace, so it needs the `logging` import above.
    body.bind("logger", body.eval("logging.getLogger(__name__)"));

    // The classes they name come later in the load, hence the names as text.
    body.bind("MinMaxType", body.eval("Union[float, 'Lookup', 'FunctionLookup', 'RowLookup', Callable]"));
    body.bind("VisibleType", body.eval("Union[bool, 'BoolOperator', 'Lookup', 'FunctionLookup', "
                                       "'DynamicArrayConstraint', 'RowLookup', Callable]"));

    body.bind("_DATE_FORMAT", nb::str("%Y-%m-%d"));
    body.bind("_DATETIME_FORMAT", nb::str("%Y-%m-%dT%H:%M:%S"));
    body.bind("_PARAMS_BLACKLIST", body.eval("{'name', 'filename'}"));

    // The order matters because a class statement looks up its bases by name: `_AttrGroup` has to
    // exist before the layout groups, and `Field` before the geo fields.
    declare_attr_group(body);
    declare_buttons(body);
    declare_constraints(body);
    declare_dynamic_array(body);
    declare_field(body);
    declare_value_fields(body);
    declare_output_and_line_break(body);
    declare_boolean_field(body);
    declare_choice_fields(body);
    declare_entity_fields(body);
    declare_file_fields(body);
    declare_table(body);
    declare_geo_fields(body);
    declare_text_area_field(body);
    declare_text_and_hidden(body);
    declare_option_list_element(body);
    declare_parametrization(body);
    declare_layout_groups(body);
    // Comes last because it collects the geo, date, entity and file field classes from the body
    // into `_FIELD_TYPE_MAPPING`, so they must all be declared by then.
    declare_params(body);
}
