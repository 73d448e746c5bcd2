// The entity handle: where an entity is found, resolved when its data is first read.
#include "tessam/entiqa/entiqa.hpp"

namespace tessam::entiqa {

namespace {

using namespace nb::literals;

// The children or the siblings, as a list fetched when it is read.
nb::object entity_list_of(const Args& a, const char* relation) {
    // The list is given this handle itself, not its id, so nothing here walks a chain of parent
    // steps. Both flags and the type names travel on as the caller gave them.
    nb::handle self = a["self"];
    nb::object api = get_own(self, "_api"_name);
    // EntityList is looked up among the module's names on each call, so a replaced name takes
    // effect. The first five values go by position and must keep the order of that class's
    // parameters; only the flag goes by keyword.
    return instantiate(a.global("EntityList"),
                       {api, interned(relation), self, a["entity_type_names"], a["include_params"]},
                       {{"privileged"_name, a["privileged"]}});
}

// Walks the chain. A chain with parent steps never asks for its origin, and
// only its last step carries the caller's include_params. All arguments go by
// keyword, so the memo meets equal requests under one key.
nb::object resolve_chain(nb::handle self, nb::handle include_params) {
    // A kept answer serves again unless params are wanted and its _last_saved_params is None. So
    // an answer fetched without params is enough for the name, but reading the params walks the
    // chain again, and does so on each read for as long as the stored params stay None.
    nb::object resolved = get_own(self, "_resolved"_name);
    if (!resolved.is_none() &&
        (!truthy(include_params) || !get_own(resolved, "_last_saved_params"_name).is_none()))
        return resolved;

    nb::object api = get_own(self, "_api"_name);
    nb::object operations = get_own(self, "_operations"_name);
    const std::size_t count = nb::len(operations);
    // The id that the next request is about. It starts at the origin and moves up with each parent
    // step that is not the last.
    nb::object current_id = get_own(self, "_origin_id"_name);
    // With no operations at all, the loop makes no request and None is both stored and returned.
    nb::object answer = nb::none();
    std::size_t i = 0;
    // current_id is captured by reference, so each request uses the id as the steps before it have
    // left it.
    auto request = [&](nb::handle name, nb::handle include, nb::handle privileged) {
        return call_method_with(api, name, {},
                                {{"entity_id"_name, current_id}, {"include_params"_name, include},
                                 {"privileged"_name, privileged}});
    };
    // Example: for origin id 7 and the steps origin, parent, parent, count is 3 and the origin
    // step asks nothing. At i = 1 the parent of 7 is requested without params; if its id is 5,
    // then at i = 2 the parent of 5 is requested with the caller's include_params, and that is the
    // answer.
    for (nb::handle operation : operations) {
        // Each step carries its own privileged flag, which applies to that step's request alone.
        auto [relation, privileged] = unpack_pair(operation);
        if (relation.equal("origin"_name)) {
            if (count == 1) answer = request("_request_entity"_name, include_params, privileged);
        } else if (relation.equal("parent"_name)) {
            // Of a step in the middle only the id is needed, so its params are not asked for.
            if (i + 1 < count) {
                answer = request("_request_parent_entity"_name, nb::bool_(false), privileged);
                // The next parent request starts from this id; without the move, every step would
                // ask for the origin's parent.
                current_id = get_own(answer, "id"_name);
            } else {
                answer = request("_request_parent_entity"_name, include_params, privileged);
            }
        } else {
            // An unknown relation ends the walk here, before the store below, so the handle keeps
            // whatever answer it had.
            raise_error(PyExc_NotImplementedError);
        }
        // Counts the origin step too, so i is the step's position in the list and i + 1 == count
        // marks the last one.
        ++i;
    }
    // Stored only once the whole chain has been walked: a request that raises leaves the handle as
    // it was. An earlier answer without params is replaced here by the new one.
    set_own(self, "_resolved"_name, answer);
    return answer;
}

// The compiled body of `_resolve`. It is also what resolve() compares against to tell whether the
// method is still the module's own.
nb::object entity_resolve(const Args& a) { return resolve_chain(a["self"], a["include_params"]); }

// What the properties read: the entity as the platform answers it, with or without its params; the chain walked
// here while the handle's _resolve is the module's own.
nb::object resolve(nb::handle self, bool include_params) {
    // A `_resolve` replaced on the class or in a subclass fails this test and is called as a
    // method below, so an override still governs what the properties read.
    if (Method(self, "_resolve"_name).runs(entity_resolve)) return resolve_chain(self, nb::bool_(include_params));
    return call_method_with(self, "_resolve"_name, {}, {{"include_params"_name, nb::bool_(include_params)}});
}

// The check comes before the stores, so a refused id leaves the instance without any of the four
// attributes. handle_of repeats this work for instances it makes without a class call; a change
// here must be made there too.
nb::object entity_init(const Args& a) {
    nb::handle origin_id = a["origin_id"];
    if (!is_exactly<nb::int_>(origin_id)) raise_incorrect_entity_id(origin_id);
    set_attributes(a, {"_api", "_origin_id", "_operations", "_resolved"});
    return nb::none();
}

// A handle on an answer already at hand; whatever flag fetched it, the handle reaches the entity again as an
// ordinary one.
nb::object handle_of(nb::handle cls, nb::handle resolved) {
    // The one step, a constant as the literal ("origin", False) of a Python body is one.
    static Once<nb::object> origin_step;
    // One tuple is shared by all handles made here, which is harmless since a tuple cannot change.
    // The list around it is made anew each time, so no two handles share their operations.
    const nb::handle origin = origin_step.get([] { return nb::make_tuple("origin"_name, false); });
    nb::object operations = one_item_list(origin);
    nb::object api = get_own(resolved, "_api"_name), id = get_own(resolved, "id"_name);
    // While the class's __init__ is the module's own, its body's work is done on an instance made here.
    nb::object init;
    // Null when the class is not made in the plain way or its __init__ is not entity_init.
    // Otherwise `init` receives the __init__ function that the work below runs under.
    nb::object made = bare_instance(cls, entity_init, init);
    // The real class call, with the same four values, so both paths give a handle that is already
    // resolved and has a single origin step.
    if (!made.is_valid())
        return instantiate(cls, {api, id}, {{"resolved"_name, resolved}, {"operations"_name, operations}});
    // Its body's check and stores.
    static detail::InlinePlaces places;
    // Names and values are paired by position, so the two arrays must keep the same order.
    // `places` is static because it belongs to this one list of names.
    static const nb::handle names[] = {"_api"_name, "_origin_id"_name, "_operations"_name, "_resolved"_name};
    const nb::handle values[] = {api, id, operations, resolved};
    as_body(init, [&] {
        // entity_init is not run on this path, so its check is made here, likewise ahead of the
        // stores.
        if (!is_exactly<nb::int_>(id)) raise_incorrect_entity_id(id);
        store_attributes(made, places, names, values);
        return nb::none();
    });
    return made;
}

}  // namespace

// `cls` is the class the method was called on, so a subclass gets handles of its own type.
nb::object entity_from_resolved(const Args& a) { return handle_of(a["cls"], a["resolved"]); }

// For a caller that has the class method and its arguments at hand: the same work as
// entity_from_resolved, run under the function given without binding arguments.
nb::object entity_of_resolved(nb::handle from_resolved, nb::handle cls, nb::handle resolved) {
    return as_body(from_resolved, [&] { return handle_of(cls, resolved); });
}

void declare_entity(ModuleBody& body) {
    ClassStatement cls(body, "Entity");
    cls.doc(".. warning:: Do not instantiate this class directly, it is created by the API.");
    // The bodies read their arguments by the names in these signatures, so a parameter renamed
    // here must be renamed in its body too. `resolved` defaults to None, which leaves the first
    // read to walk the chain.
    cls.method("__init__",
               "(self, api: '_API', origin_id: int, operations: List[Tuple[str, bool]], "
               "resolved: Optional[_ResolvedEntity] = None)",
               entity_init);
    cls.class_method("_from_resolved", "(cls, resolved: _ResolvedEntity) -> 'Entity'", entity_from_resolved);
    cls.property("name", {.get =
                              [](const Args& a) -> nb::object {
                                  // Passing false lets any kept answer serve, with or without
                                  // params; only a handle with none makes a request.
                                  return get_own(resolve(a["self"], false), "name"_name);
                              },
                          .doc = "Get the name of the entity."});
    cls.property("entity_type", {.get =
                                     [](const Args& a) -> nb::object {
                                         return get_own(resolve(a["self"], false), "entity_type"_name);
                                     },
                                 .doc = "Get the type of the entity."});
    // An entity reached directly by id knows its id without asking the platform.
    cls.property("id", {.get =
                            [](const Args& a) -> nb::object {
                                nb::handle self = a["self"];
                                // One step means the entity is the origin itself. With a parent
                                // step added, `_origin_id` is the id of a descendant, so the chain
                                // has to be walked to learn the entity's own.
                                if (nb::len(nb::object(get_own(self, "_operations"_name))) == 1)
                                    return get_own(self, "_origin_id"_name);
                                return get_own(resolve(self, false), "id"_name);
                            },
                        .doc = "Get the id of the entity."});
    cls.property("last_saved_params", {.get =
                                           [](const Args& a) -> nb::object {
                                               // Passing true means an answer kept without params
                                               // is not enough, so this read can make a request
                                               // even after the name has been read.
                                               return get_own(resolve(a["self"], true), "last_saved_params"_name);
                                           },
                                       .doc = "Get the params of the last saved entity revision."});
    cls.property("last_saved_summary", {.get =
                                            [](const Args& a) -> nb::object {
                                                return get_own(resolve(a["self"], false), "last_saved_summary"_name);
                                            },
                                        .doc = "Get the summary of the last saved entity revision."});

    const std::string parent_doc = privileged_doc(body, "Get the parent of the entity.\n");
    cls.method("parent", "(self, *, privileged: bool = False) -> 'Entity'", parent_doc.c_str(),
               [](const Args& a) {
                   nb::handle self = a["self"];
                   // Whatever the module's `list` makes, it is asked to append.
                   nb::object operations = a.global("list")(get_own(self, "_operations"_name));
                   operations.attr("append"_name)(nb::make_tuple("parent"_name, a["privileged"]));
                   nb::object api = get_own(self, "_api"_name), origin_id = get_own(self, "_origin_id"_name);
                   // No `resolved` is passed, since the answer kept by this handle describes the
                   // child. The class is the module's `Entity`, whatever subclass this handle has.
                   return instantiate(a.global("Entity"), {api, origin_id, operations});
               });
    const std::string children_doc =
        privileged_doc(body,
                       "Get the child entities.\n"
                       ":param include_params: True to include the parameters of the child entities.\n"
                       ":param entity_type_names: Only filters the entities of the defined type(s) "
                       "(default = None, returns all).\n");
    cls.method("children",
               "(self, *, include_params: bool = True, entity_type_names: Optional[List[str]] = None, "
               "privileged: bool = False) -> 'EntityList'",
               children_doc.c_str(),
               [](const Args& a) { return entity_list_of(a, "children"); });
    const std::string siblings_doc =
        privileged_doc(body,
                       "Get the sibling entities.\n"
                       ":param include_params: True to include the parameters of the sibling entities.\n"
                       ":param entity_type_names: Only filters the entities of the defined type(s) "
                       "(default = None, returns all).\n");
    cls.method("siblings",
               "(self, *, include_params: bool = True, entity_type_names: Optional[List[str]] = None, "
               "privileged: bool = False) -> 'EntityList'",
               siblings_doc.c_str(),
               [](const Args& a) { return entity_list_of(a, "siblings"); });
    cls.method("get_file", "(self) -> File",
               "Get the file of the entity.\n"
               "\n"
               ":return: File object (SourceType.URL)\n"
               ":raises ValueError: if file does not have a file associated with it.\n",
               [](const Args& a) {
                   nb::handle self = a["self"];
                   nb::object entity_id = get_own(self, "id"_name);
                   // The flag of the last step, the one that reached this entity: after
                   // parent(privileged=True) it is True, while a handle made from an answer at
                   // hand has ("origin", False) and gives False.
                   nb::object privileged = get_own(self, "_operations"_name)[nb::int_(-1)][nb::int_(1)];
                   return get_own(self, "_api"_name)
                       .attr("get_entity_file"_name)(entity_id, "privileged"_a = privileged);
               });
    const std::string create_child_doc = privileged_doc(
        body,
        " Create a child entity with given name and type.\n"
        "\n"
        ".. warning:: It is currently not possible to create a file-type entity\n"
        "\n"
        ".. warning:: Be aware that changes made using this method might not be reflected in subsequent API calls\n"
        "  because of internal caching.\n"
        "\n"
        ":param entity_type_name: name (not label) of the type of the entity to create; it must be a child type of\n"
        "  the type of this entity\n"
        ":param name: name of the new entity\n"
        ":param params: params to store on the new entity (optional)\n");
    cls.method("create_child",
               "(self, entity_type_name: str, name: str, *, params: Optional[Union[dict, Munch]] = None, "
               "privileged: bool = False, **kwargs: Any) -> 'Entity'",
               create_child_doc.c_str(),
               [](const Args& a) {
                   nb::handle self = a["self"];
                   // Reading the id may walk the chain, with the flags of its own steps. The
                   // `privileged` argument applies only to the creation.
                   nb::object parent_id = get_own(self, "id"_name);
                   nb::handle kwargs = a["kwargs"];
                   return get_own(self, "_api"_name).attr("create_child_entity"_name)(
                       parent_id, a["entity_type_name"], a["name"], "params"_a = a["params"],
                       "privileged"_a = a["privileged"], **kwargs);
               });
    // Revisions are always read without privilege, whatever flags the chain carries.
    cls.method("revisions", "(self) -> List[EntityRevision]", "Get all revisions of the entity.",
               [](const Args& a) {
                   nb::handle self = a["self"];
                   nb::object api = get_own(self, "_api"_name);
                   Method revisions(api, "get_entity_revisions"_name);
                   return revisions(get_own(self, "id"_name));
               });
    const std::string delete_doc = privileged_doc(body, " Delete the entity.\n");
    cls.method("delete", "(self, *, privileged: bool = False) -> None", delete_doc.c_str(),
               [](const Args& a) {
                   nb::handle self = a["self"];
                   // The id is settled before the deletion is requested. The handle's kept answer
                   // is not cleared, so properties already resolved still read as before.
                   nb::object entity_id = get_own(self, "id"_name);
                   return get_own(self, "_api"_name).attr("delete_entity"_name)(entity_id,
                                                                            "privileged"_a = a["privileged"]);
               });
    const std::string set_params_doc = privileged_doc(
        body,
        " Create a new revision of the entity, storing given params.\n"
        "\n"
        ".. warning:: Be aware that changes made using this method might not be reflected in subsequent API calls\n"
        "  (for example `Entity.last_saved_params`) because of memoization.\n"
        "\n"
        ":param params: params to store on the new revision\n");
    cls.method("set_params", "(self, params: Union[dict, Munch], *, privileged: bool = False) -> 'Entity'",
               set_params_doc.c_str(),
               [](const Args& a) {
                   nb::handle self = a["self"];
                   nb::object entity_id = get_own(self, "id"_name);
                   // Returns what the API's method returns. This handle's `_resolved` is left
                   // alone, so params it has already read stay the earlier ones.
                   return get_own(self, "_api"_name).attr("set_entity_params"_name)(entity_id, a["params"],
                                                                                "privileged"_a = a["privileged"]);
               });
    const std::string rename_doc = privileged_doc(
        body,
        " Rename the entity (creates a revision).\n"
        "\n"
        ".. warning:: Be aware that changes made using this method might not be reflected in subsequent API calls\n"
        "  (for example `Entity.name`) because of memoization.\n"
        "\n"
        ":param name: name of the new revision\n");
    cls.method("rename", "(self, name: str, *, privileged: bool = False) -> 'Entity'", rename_doc.c_str(),
               [](const Args& a) {
                   nb::handle self = a["self"];
                   nb::object entity_id = get_own(self, "id"_name);
                   // As with set_params, this handle goes on giving the name it has already
                   // resolved; the caller should use the returned value.
                   return get_own(self, "_api"_name).attr("rename_entity"_name)(entity_id, a["name"],
                                                                            "privileged"_a = a["privileged"]);
               });
    // Must be declared with entity_resolve itself, or resolve() would no longer recognise the
    // method and would call it for each property read.
    cls.method("_resolve", "(self, include_params: bool) -> _ResolvedEntity", entity_resolve);
    // The doc strings built above are locals of this function, so the pointers taken from them are
    // still valid here.
    cls.finish();
}

}  // namespace tessam::entiqa
