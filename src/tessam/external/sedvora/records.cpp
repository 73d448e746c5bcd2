// The enumerations, drainage schedules and vertical-drain options, an input
// file's identification record, and the soil material.
#include "tessam/external/sedvora/sedvora.hpp"

#include <utility>

namespace tessam::sedvora {

// Takes whatever arguments it is given and answers None. It stands outside the unnamed namespaces,
// so it has external linkage, unlike the helpers below.
nb::object nothing(const Args&) { return nb::none(); }

namespace {

using namespace nb::literals;

using Members = std::initializer_list<std::pair<const char*, int>>;

// Builds the class as a Python class statement would, with the base looked up in the module body.
// The name "Enum" must therefore be bound there before any enumeration is declared.
void enumeration(ModuleBody& body, const char* name, Members members) {
    ClassStatement cls(body, name, {body["Enum"]});
    // Members are set in the order of the list, and Enum iterates in definition order, so
    // reordering a list changes what a loop over the class yields.
    for (const auto& [member, value] : members) cls.attribute(member, nb::int_(value));
    cls.finish();
}

// `lower <= value <= upper`, compared as Python compares, lower bound first (a
// NaN lies in no range).
bool between(nb::handle value, nb::handle lower, nb::handle upper) {
    // The upper bound is not compared once the lower one fails. A value that Python cannot order
    // against a number, such as None, raises TypeError here instead of giving false, so callers
    // test for None first where they want their own message.
    if (!(lower <= value)) return false;
    return value <= upper;
}

// Calls with plain numbers, such as `between(start, 0, 100000)`, land here, and the bounds become
// Python floats. These temporaries live until the inner call returns, so the handles to them stay
// valid.
bool between(nb::handle value, double lower, double upper) {
    return between(value, nb::float_(lower), nb::float_(upper));
}

}  // namespace

// The numbers matter beyond the names: `drain_serialize` writes the `value` of the drain's type
// and grid, so renumbering a member of DrainType or DrainGrid changes the serialized drain.
void declare_enumerations(ModuleBody& body) {
    enumeration(body, "CalculationModel", {{"NEN_KOPPEJAN", 0}, {"NEN_BJERRUM", 1}, {"ISOTACHE", 2}});
    enumeration(body, "ConsolidationModel", {{"DARCY", 0}, {"TERZAGHI", 1}});
    enumeration(body, "DrainType", {{"STRIP", 0}, {"COLUMN", 1}, {"SAND_WALL", 2}});
    enumeration(body, "DrainGrid", {{"TRIANGULAR", 0}, {"RECTANGULAR", 1}, {"UNDETERMINED", 2}});
}

namespace {

// The constructor checks no ranges. `drain_init` does that when the object is given to a drain as
// its schedule, because the limit of the last value depends on the drain type.
void declare_simple_mode(ModuleBody& body) {
    ClassStatement cls(body, "DrainageSimpleMode");
    cls.doc("Simple drainage schema to be used in VerticalDrain.");
    cls.method("__init__",
               "(self, begin_time: float, end_time: float, underpressure: float, "
               "dewatering_head_or_pressure: float)",
               ":param begin_time: begin time of the drainage period [days].\n"
               ":param end_time: end time of the drainage period [days].\n"
               ":param underpressure: underpressure during the period [kPa].\n"
               ":param dewatering_head_or_pressure: water head [m]; tube pressure [kPa] for a sand wall.",
               [](const Args& a) {
                   // The names follow the order of the parameters in the signature; keep the two
                   // in step. `drain_init` and `drain_serialize` read the values back under these
                   // same names.
                   set_attributes(a, {"begin_time", "end_time", "underpressure", "dewatering_head_or_pressure"});
               });
    cls.finish();
}

// The constructor limits the three titles and stores everything under underscored names.
// `_serialize` drops the underscore again for the keys and turns the two flags into a date and a
// time text.
void declare_metadata(ModuleBody& body) {
    ClassStatement cls(body, "Metadata");
    cls.method("__init__",
               "(self, file_name: str = '-', company: str = '-', created_by: str = '-', title_1: str = '-', "
               "title_2: str = '-', title_3: str = '-', write_date: bool = False, write_time: bool = False)",
               ":param title_1: first identification title, max. 50 characters.\n"
               ":param title_2: second identification title, max. 50 characters.\n"
               ":param title_3: third identification title, max. 50 characters.\n"
               ":param write_date: True writes the current date, False the date 01/01/1900.\n"
               ":param write_time: True writes the current time, False the time 00:00:00.",
               [](const Args& a) {
                   nb::object model_error = a.global("ModelError");
                   for (const char* title : {"title_1", "title_2", "title_3"}) {
                       // This is Python's len(), so a str is counted in code points, not bytes: 50
                       // accented letters pass and 51 raise. The titles are checked in order
                       // before anything is stored, so the first one that is too long is reported
                       // and no attribute is set.
                       const std::size_t length = nb::len(a[title]);
                       if (length > 50)
                           raise_error(model_error, message("Max amount of character of identification title is "
                                                            "50: {} present.",
                                                            length));
                   }
                   set_attributes(a, {"_file_name", "_company", "_created_by", "_title_1", "_title_2", "_title_3",
                                      "_write_date", "_write_time"});
               });
    cls.method("_serialize", "(self) -> Dict[str, str]", [](const Args& a) {
        nb::handle self = a["self"];
        // One reading of the clock serves both entries, so they show one instant.
        nb::object now = a.global("datetime").attr("now"_name)();
        nb::dict entries;
        // The flag is tested for truth as Python does it. When it is off, the fixed text is
        // written and strftime is not called, so the output is the same on every run.
        entries["date"_name] =
            truthy(get_own(self, "_write_date"_name)) ? now.attr("strftime"_name)("%d/%m/%Y") : nb::str("01/01/1900");
        entries["time"_name] =
            truthy(get_own(self, "_write_time"_name)) ? now.attr("strftime"_name)("%H:%M:%S") : nb::str("00:00:00");
        // The key is the plain name and the attribute has an underscore in front: "title_1" is
        // read from `_title_1`.
        for (const char* name : {"file_name", "company", "created_by", "title_1", "title_2", "title_3"})
            entries[interned(name)] = get_own(self, interned((std::string("_") + name).c_str()));
        return entries;
    });
    cls.finish();
}

void declare_material(ModuleBody& body) {
    ClassStatement cls(body, "_Material");
    cls.method("__init__", "(self, gam_dry: float, gam_wet: float, color: Color = None, **kwargs: Any)",
               [](const Args& a) {
                   nb::handle self = a["self"], color = a["color"];
                   set_own(self, "gam_dry"_name, a["gam_dry"]);
                   set_own(self, "gam_wet"_name, a["gam_wet"]);
                   // Without a colour, one is drawn here, once per object, and kept. Serializing
                   // the same material twice therefore gives the same colour. Any falsy value
                   // counts as no colour, not just None.
                   set_own(self, "_color"_name,
                           truthy(color) ? nb::borrow(color) : a.global("Color").attr("random"_name)());
                   // The extra keywords go into a dict of the material's own, which `_serialize`
                   // merges into its result.
                   nb::dict kwargs;
                   kwargs.update(a["kwargs"]);
                   set_own(self, "_kwargs"_name, kwargs);
               });
    cls.property("color", {.get = [](const Args& a) -> nb::object { return get_own(a["self"], "_color"_name); },
                           .get_signature = "(self) -> Color"});
    cls.method("_serialize", "(self, name: str) -> Dict[str, Any]", [](const Args& a) {
        nb::handle self = a["self"];
        nb::dict entry;
        entry["name"_name] = a["name"];
        // The entry holds the colour's `zodozadi` attribute, not the colour object itself.
        entry["color"_name] = get_own(get_own(self, "_color"_name), "zodozadi"_name);
        entry["gam_dry"_name] = get_own(self, "gam_dry"_name);
        entry["gam_wet"_name] = get_own(self, "gam_wet"_name);
        // Merged last, so the extra keywords win over the entries above. A keyword called "name"
        // given to the constructor would replace the name passed to this method; `gam_dry` and
        // `gam_wet` bind to parameters of their own and do not end up among the extras.
        entry.update(get_own(self, "_kwargs"_name));
        return entry;
    });
    cls.finish();
}

}  // namespace

// ModelError, datetime and Color are looked up when a method runs, not while the classes are being
// declared, so they need to be bound only by the first call that uses them.
void declare_records(ModuleBody& body) {
    declare_simple_mode(body);
    declare_metadata(body);
    declare_material(body);
}

// --- VerticalDrain

namespace {

// A schedule of entries: a list, or a tuple checked and written as the same
// entries in a list.
bool detailed(nb::handle schedule) {
    // Subclasses count too, so a named tuple is a schedule of entries. Other iterables, such as a
    // generator, are not.
    return nb::isinstance<nb::list>(schedule) || nb::isinstance<nb::tuple>(schedule);
}

// Makes one pass per column, so an error in an earlier column is reported first: for [(0, -1, 0),
// (-1, 0, 0)] the time of the second entry is named, not the underpressure of the first. The
// schedule is iterated three times, which a list or tuple allows. An empty one passes.
void check_detailed_schedule(nb::handle schedule, bool sand_wall, nb::handle model_error) {
    const nb::int_ zero(0), limit(100000);
    for (nb::handle entry : schedule)
        if (!between(entry[0], zero, limit))
            raise_error(model_error, "First entry (time) of all entries in 'schedule' must be between 0 and 100000");
    for (nb::handle entry : schedule)
        if (!between(entry[1], zero, limit))
            raise_error(model_error,
                        "Second entry (underpressure) of all entries in 'schedule' must be between 0 and 100000");
    // The third value may be negative, and its limit depends on the drain type: 20000 passes as a
    // water head but raises as a tube pressure. `drain_init` applies the same two limits to a
    // simple schedule; change both together.
    const long bound = sand_wall ? 10000 : 100000;
    const char* label = sand_wall ? "tube pressure" : "water head";
    const nb::int_ lower(-bound), upper(bound);
    for (nb::handle entry : schedule)
        if (!between(entry[2], lower, upper))
            raise_error(model_error,
                        message("Third entry ({}) of all entries in 'schedule' must be between {} and {}", label,
                                -bound, bound));
}

// Runs all checks before storing anything, so a rejected drain gets no attributes. The order of
// the checks decides which message appears when several inputs are wrong.
nb::object drain_init(const Args& a) {
    nb::object model_error = a.global("ModelError"), drain_types = a.global("DrainType");
    nb::handle drain_type = a["drain_type"], thickness = a["thickness"], schedule = a["schedule"];
    const bool sand_wall = drain_type.equal(drain_types.attr("SAND_WALL"_name));
    const bool simple = nb::isinstance(schedule, a.global("DrainageSimpleMode"));
    const bool entries = detailed(schedule);
    if (drain_type.equal(drain_types.attr("STRIP"_name))) {
        // Zero counts as not set, and 0.0 equals the integer 0 in Python, so both get this
        // message, while 0.0005 gets the range message below. The None test must come before the
        // range test, which cannot compare None.
        if (thickness.is_none() || thickness.equal(nb::int_(0)))
            raise_error(model_error, message("'thickness' must be set for vertical drain of type '{}'", drain_type));
        if (!between(thickness, 0.001, 1000))
            raise_error(model_error, message("'thickness' must be between 0.001 and 1000 ({})", thickness));
    }
    if (sand_wall) {
        // A sand wall needs a position only if something is scheduled: None and an empty list pass
        // without one. The length is asked only of a list or tuple, as other schedules need not
        // have one.
        if ((simple || (entries && nb::len(schedule) > 0)) && a["position_drain"].is_none())
            raise_error(model_error,
                        message("'position_drain' must be set for vertical drain of type '{}' with schedule",
                                drain_type));
    } else {
        nb::handle grid = a["grid"];
        // A bare 0 counts as not set. A plain Enum member does not equal its number, so TRIANGULAR
        // passes although its value is 0; with IntEnum as the base it would be refused.
        if (grid.is_none() || grid.equal(nb::int_(0)))
            raise_error(model_error, message("'grid' must be set for vertical drain of type '{}'", drain_type));
    }
    // Both a simple schedule and no schedule at all come here, so a drain without a schedule still
    // needs a start and a level. Unlike the thickness, a start of 0 is accepted, since only None
    // counts as missing.
    if (!entries) {
        nb::handle start = a["start_of_drainage"];
        if (start.is_none() || a["phreatic_level_in_drain"].is_none())
            raise_error(model_error, "'start_of_drainage' and 'phreatic_level_in_drain' must be set if drainage "
                                     "schedule is not of type 'List' (detailed input)");
        if (!between(start, 0, 100000))
            raise_error(model_error, message("'start_of_drainage' must be between 0 and 100000 ({})", start));
        if (simple) {
            for (const char* name : {"begin_time", "end_time", "underpressure"}) {
                nb::object value = get_own(schedule, interned(name));
                if (!between(value, 0, 100000))
                    raise_error(model_error,
                                message("'schedule.{}' must be between 0 and 100000 ({})", name, value));
            }
            const long bound = sand_wall ? 10000 : 100000;
            nb::object value = get_own(schedule, "dewatering_head_or_pressure"_name);
            if (!between(value, nb::int_(-bound), nb::int_(bound)))
                raise_error(model_error,
                            message("'schedule.dewatering_head_or_pressure' must be between {} and {} ({})", -bound,
                                    bound, value));
        }
    } else {
        // With a detailed schedule the start and the level may stay None; `drain_serialize` then
        // writes 0.0 for them.
        check_detailed_schedule(schedule, sand_wall, model_error);
    }
    // These two are required for every drain type and have no test for None, so None fails in the
    // comparison with a TypeError, not a ModelError.
    for (const char* name : {"center_to_center", "width_diameter"}) {
        nb::handle value = a[name];
        if (!between(value, 0.001, 1000))
            raise_error(model_error, message("'{}' must be between 0.001 and 1000 ({})", name, value));
    }
    // The names follow the order of the signature. Optional values keep their None here; the
    // substitutes are put in only by `drain_serialize`.
    set_attributes(a, {"_drain_type", "range_from", "range_to", "bottom_position", "center_to_center",
                       "width_diameter", "_thickness", "_position_drain", "_grid", "_start_of_drainage",
                       "_phreatic_level_in_drain", "_schedule"});
    return nb::none();
}

// Writes the same keys whatever the drain type or schedule, filling those that do not apply with
// fixed values. The kind of schedule is worked out again from the stored object.
nb::object drain_serialize(const Args& a) {
    nb::handle self = a["self"];
    nb::object schedule = get_own(self, "_schedule"_name);
    const bool simple = nb::isinstance(schedule, a.global("DrainageSimpleMode"));
    const bool entries = detailed(schedule);
    // Replaces None only, so a stored 0 is written as it is.
    auto or_else = [&](nb::handle name, nb::object unset) {
        nb::object value = get_own(self, name);
        return value.is_none() ? unset : value;
    };
    nb::dict piece;
    piece["type"_name] = get_own(self, "_drain_type"_name).attr("value"_name);
    for (const char* name : {"range_from", "range_to", "bottom_position", "center_to_center", "width_diameter"})
        piece[interned(name)] = get_own(self, interned(name));
    piece["thickness"_name] = or_else("_thickness"_name, nb::float_(0.001));
    piece["position_drain"_name] = or_else("_position_drain"_name, nb::float_(0.0));
    nb::object grid = get_own(self, "_grid"_name);
    // A missing grid, which the constructor allows for a sand wall, is written as 0, the same
    // number as TRIANGULAR.
    piece["grid"_name] = grid.is_none() ? nb::object(nb::int_(0)) : grid.attr("value"_name);
    // No schedule gives 0, a simple one 1 and a list or tuple 2, even when it is empty.
    piece["schedule_type"_name] = nb::int_(schedule.is_none() ? 0 : simple ? 1 : 2);
    piece["start_of_drainage"_name] = or_else("_start_of_drainage"_name, nb::float_(0.0));
    piece["phreatic_level"_name] = or_else("_phreatic_level_in_drain"_name, nb::float_(0.0));
    for (const char* name : {"begin_time", "end_time", "underpressure", "dewatering_head_or_pressure"})
        piece[interned(name)] = simple ? get_own(schedule, interned(name)) : nb::object(nb::float_(0.0));
    // A list goes in as the same object, so later changes to it show in the result; a tuple is
    // turned into a new list. Without entries to write, a list with one fixed entry takes their
    // place, but an empty list stays empty.
    if (nb::isinstance<nb::list>(schedule))
        piece["detailed_schedule"_name] = schedule;
    else if (entries)
        piece["detailed_schedule"_name] = new_list(schedule);
    else
        piece["detailed_schedule"_name] = list_of(nb::make_tuple(0.0, 40.0, 0.0));
    return piece;
}

}  // namespace

void declare_drain(ModuleBody& body) {
    ClassStatement cls(body, "VerticalDrain");
    cls.doc("Data class for setting vertical drain options.");
    cls.method("__init__",
               "(self, drain_type: DrainType, range_from: float, range_to: float, bottom_position: float, "
               "center_to_center: float, width_diameter: float, thickness: float = None, "
               "position_drain: float = None, grid: DrainGrid = None, start_of_drainage: float = None, "
               "phreatic_level_in_drain: float = None, "
               "schedule: Union[DrainageSimpleMode, List[Tuple[float, float, float]]] = None)",
               ":param drain_type: drain type.\n"
               ":param range_from: range from which drainage takes place [m].\n"
               ":param range_to: range to which drainage takes place [m].\n"
               ":param bottom_position: position (depth) of the bottom of the drains [m].\n"
               ":param center_to_center: center-to-center distance of the drains [m].\n"
               ":param width_diameter: width of the drains; their diameter for COLUMN [m].\n"
               ":param thickness: thickness of a strip drain [m]; needed for STRIP.\n"
               ":param position_drain: drain position [m]; needed for SAND_WALL with a schedule.\n"
               ":param grid: drain grid type; needed for STRIP and COLUMN.\n"
               ":param start_of_drainage: start time of drainage [days]; needed unless the schedule is a list.\n"
               ":param phreatic_level_in_drain: phreatic level in the drain [m]; needed unless the schedule is a\n"
               "    list.\n"
               ":param schedule: None, a simple schedule (DrainageSimpleMode) or a detailed schedule: a list of\n"
               "    (time [days], underpressure [kPa], water head [m] or tube pressure [kPa]) entries.",
               drain_init);
    // Gives the position as stored, so None when it was left out, where `_serialize` writes 0.0.
    cls.property("position_drain",
                 {.get = [](const Args& a) -> nb::object { return get_own(a["self"], "_position_drain"_name); },
                  .get_signature = "(self) -> Optional[float]"});
    cls.method("_serialize", "(self) -> Dict[str, Any]", drain_serialize);
    cls.finish();
}

}  // namespace tessam::sedvora
