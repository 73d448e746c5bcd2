// The loads of a settlement model: non-uniform loads of the two-dimensional
// geometry and uniform loads of both model kinds.
#include "tessam/external/sedvora/sedvora.hpp"

namespace tessam::sedvora {

namespace {

using namespace nb::literals;

// The signature of every load's `_serialize`.
constexpr const char* SERIALIZE = "(self, name: str) -> Dict[str, Any]";

// `_serialize` is abstract under `ABCMeta`, so a load class can be instantiated only once it
// defines its own.
void declare_load(ModuleBody& body) {
    ClassStatement cls(body, "_Load", {}, body["ABCMeta"]);
    cls.abstract_method("_serialize", SERIALIZE, nothing);
    cls.finish();
}

// --- _NonUniformLoad

nb::object non_uniform_init(const Args& a) {
    nb::object model_error = a.global("ModelError");
    nb::handle time = a["time"], end_time = a["end_time"], points = a["points"];
    // Equal times pass, so the defaults of 0 and 0 are accepted. `temporary` plays no part here: a
    // time of 5 with end_time left at 0 is refused.
    if (time > end_time)
        raise_error(model_error, message("time ({}) cannot exceed end_time ({}).", time, end_time));
    // Neighbours may share an x; only a step back is refused.
    nb::object rest = points[nb::slice(nb::int_(1), nb::none(), nb::none())];
    // `rest` starts at the second point, so `points[k]` is the one before `point`. For x values 0,
    // 5, 3 the last step has k = 1 and compares 3 with 5, which raises. With one point or none,
    // `rest` is empty and nothing is compared.
    std::size_t k = 0;
    for (nb::handle point : rest) {
        auto [x, y] = unpack_pair(point);
        if (x < points[nb::int_(k)][nb::int_(0)])
            raise_error(model_error, message("Points not monotonic ascending for x-coordinate: {}", points));
        ++k;
    }
    // Reached only after both checks; `points` and `_serialize` read these attributes back.
    set_attributes(a, {"_name", "_points", "_time", "_end_time", "_gamma_dry", "_gamma_wet", "_temporary"});
    return nb::none();
}

void declare_non_uniform_load(ModuleBody& body) {
    ClassStatement cls(body, "_NonUniformLoad", {body["_Load"]});
    cls.method("__init__",
               "(self, name: str, points: List[Tuple[float, float]], time: int = 0, end_time: int = 0, "
               "gamma_dry: float = 10.0, gamma_wet: float = 10.0, temporary: bool = False)",
               non_uniform_init);
    // `Model2D.create_non_uniform_load` gathers these points in a set to see where a new load may
    // start and end, so each must be hashable, as a tuple is.
    cls.property("points", {.get = [](const Args& a) -> nb::object { return get_own(a["self"], "_points"_name); },
                            .get_signature = "(self) -> List[Tuple[float, float]]"});
    cls.method("_serialize", SERIALIZE, [](const Args& a) {
        // Pairs each output key with the attribute it is read from, built once on the first call.
        // The name written is the stored `_name`, not the `name` argument.
        static const AttributeDict piece{{"name", "_name"},           {"points", "_points"},
                                         {"time", "_time"},           {"end_time", "_end_time"},
                                         {"gamma_dry", "_gamma_dry"}, {"gamma_wet", "_gamma_wet"},
                                         {"temporary", "_temporary"}};
        return piece.make(a["self"]);
    });
    cls.finish();
}

// Declares `_serialize` abstract again, so this class stays a base only.
void declare_other_load(ModuleBody& body) {
    ClassStatement cls(body, "_OtherLoad", {body["_Load"]}, body["ABCMeta"]);
    cls.abstract_method("_serialize", SERIALIZE, nothing);
    cls.finish();
}

void declare_uniform_load(ModuleBody& body) {
    ClassStatement cls(body, "_UniformLoad", {body["_OtherLoad"]});
    cls.method("__init__", "(self, time: int, unit_weight: float, height: float, y_application: float)",
               [](const Args& a) {
                   a.super().attr("__init__"_name)();
                   set_attributes(a, {"time", "unit_weight", "height", "y_application"});
               });
    cls.method("_serialize", SERIALIZE, [](const Args& a) {
        nb::handle self = a["self"];
        nb::dict piece;
        // A uniform load stores no name of its own, so the caller supplies it.
        piece["name"_name] = a["name"];
        piece["type"_name] = nb::int_(3);
        piece["time"_name] = get_own(self, "time"_name);
        piece["unit_weight"_name] = get_own(self, "unit_weight"_name);
        piece["height"_name] = get_own(self, "height"_name);
        piece["y_application"_name] = get_own(self, "y_application"_name);
        return piece;
    });
    cls.finish();
}

}  // namespace

// The order matters: each class looks up its base in `body`, so `_Load` must come first and
// `_OtherLoad` before `_UniformLoad`.
void declare_loads(ModuleBody& body) {
    declare_load(body);
    declare_non_uniform_load(body);
    declare_other_load(body);
    declare_uniform_load(body);
}

}  // namespace tessam::sedvora
