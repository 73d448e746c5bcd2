// What Model's files share: the factory protocol, its table entries and the factories' bodies.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <iterator>
#include <string_view>
#include <vector>

#include "tessam/external/framix/framix/framix.hpp"

namespace tessam::framix {

// How a referenced argument is looked up in the model.
enum class Mode {
    required,       // the object must be in the list
    optional,       // checked only when it is true
    each,           // every element of the collection, in its order
    each_or_empty,  // as each; a false collection reaches the constructor as a new empty list
    edge,           // a tuple by its plane among the planes, anything else among the internal edges
};

struct Check {
    const char* argument;
    const char* list;  // "_layers" looks among the layers
    const char* message;
    Mode mode = Mode::required;
};

// How a factory numbers and names what it makes.
enum class Numbering {
    by_list,     // the id is the length of the list plus one; a false name becomes the prefix and the id
    fixed_name,  // the id by list; the name is always the prefix and the id (there is no name argument)
    by_caller,   // the caller's object_id and name, as given
    none,        // neither id nor name
};

struct Factory {
    const char* cls;
    const char* list;       // the id list, appended to
    const char* prefix;     // the default name, or nullptr: the name as given
    const char* arguments;  // the constructor's keywords after the id and the name, space-separated
    Check checks[8] = {};
    Numbering numbering = Numbering::by_list;
};

// model_protocol.cpp: the factory protocol (checks, id, name, construction, registration), run by each body
// on its table entry, `a.constant<Factory>()`.
nb::object model_factory(const Args& a);
nb::object model_update_concrete_material(const Args& a);  // the part is checked first
nb::object model_create_circular_plane(const Args& a);      // makes the vertex node too
// The protocol's steps for the factories without a table entry (create_layer, create_node): registration, a
// list's next id, the default name, the module's current class.
void register_object(nb::handle self, nb::handle list, nb::handle object);
std::size_t next_number(nb::handle self, nb::handle list);
nb::object default_name(nb::handle name, const char* prefix, std::size_t id);
nb::object module_class(const Args& a, nb::handle key, const char* name);

// The lists that some factory checks membership in.
inline constexpr const char* CHECKED_LISTS[] = {
    "_layers", "_nodes", "_beams", "_cross_sections", "_nonlinear_functions", "_arbitrary_profile_spans", "_planes",
    "_orthotropy_objects", "_internal_edges", "_subsoils", "_load_groups", "_load_cases", "_load_combinations",
    "_nonlinear_load_combinations"};
// A list's place among them, or `unchecked`.
inline constexpr std::size_t unchecked = std::size(CHECKED_LISTS);
constexpr std::size_t checked_place(std::string_view list) {
    for (std::size_t i = 0; i < std::size(CHECKED_LISTS); ++i)
        if (CHECKED_LISTS[i] == list) return i;
    return unchecked;
}

// model_fast_path.cpp: whether `object` is, by identity, in `items`, what the model holds now as the checked list
// at place `list` in CHECKED_LISTS (for the layers: among the mapping's values). The places where the model's
// objects were seen make it one probe; the list always has the last word.
bool model_holds(nb::handle model, std::size_t list, nb::handle items, nb::handle object);
// The prefix (ASCII) followed by the number in decimal digits.
nb::object numbered_text(std::string_view prefix, std::size_t number);

// model_fast_path.cpp: the model document built from the mapping of the model's lists and settings. It equals
// json's text written with `hook` and read back, while `json` writes and reads as the interpreter's own json as
// loaded (interpreters_json). `unsure` is false when no number can be non-finite.
bool interpreters_json(nb::handle json);
nb::object model_document(nb::dict mapping, nb::handle json, nb::handle hook, bool& unsure);

// model_factories.cpp: the factory methods of the class, in their order.
void declare_factories(ClassStatement& cls);

}  // namespace tessam::framix
