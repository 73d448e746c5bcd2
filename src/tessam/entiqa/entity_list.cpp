// EntityList and its iterator: children, siblings, root entities and a type's
// entities, fetched page by page.
#include "tessam/entiqa/entiqa.hpp"

namespace tessam::entiqa {

namespace {

using namespace nb::literals;

constexpr const char* entity_list_doc =
    ".. warning:: Do not instantiate this class directly, it is created by the API.\n"
    "\n"
    "Object which resembles a list of Entity objects.\n"
    "\n"
    "Most commonly used list operations are supported:\n"
    "\n"
    ".. code-block:: python\n"
    "\n"
    "    # indexing\n"
    "    children = entity.children()\n"
    "    children[0]  # first child entity\n"
    "    children[-1]  # last child entity\n"
    "\n"
    "    # length\n"
    "    number_of_children = len(children)\n"
    "\n"
    "    # for loops\n"
    "    for child in children:\n"
    "        # perform operation on child\n";

// Answers one page request: the relation picks the client method, and its (count, records) pair
// comes back as (count, list of entities). __len__, __getitem__ and the iterator's fetch_page all
// come through here and differ only in limit, offset and include_params. The count must stay the
// size of the whole list, not of the page, since __len__ returns it and the iterator ends by it.
nb::object entity_list_resolve(const Args& a) {
    nb::handle self = a["self"];
    nb::object api = get_own(self, "_api"_name);
    nb::object relation = get_own(self, "_relation"_name);
    nb::handle include_params = a["include_params"], limit = a["limit"], offset = a["offset"];
    nb::object privileged = get_own(self, "_privileged"_name);

    nb::object page;
    if (relation.equal("children"_name) || relation.equal("siblings"_name)) {
        const char* request =
            relation.equal("children"_name) ? "_request_children_entities" : "_request_sibling_entities";
        // A handle reached through parents resolves here to give its id.
        nb::object entity_id = get_own(get_own(self, "_origin"_name), "id"_name);
        // May be None: the constructor insists on names only for 'types', and the value is handed
        // on unchanged.
        nb::object names = get_own(self, "_entity_type_names"_name);
        page = call_method_with(api, interned(request), {},
                                {{"entity_id"_name, entity_id}, {"entity_type_names"_name, names},
                                 {"include_params"_name, include_params}, {"privileged"_name, privileged},
                                 {"limit"_name, limit}, {"offset"_name, offset}});
    } else if (relation.equal("root"_name)) {
        nb::object names = get_own(self, "_entity_type_names"_name);
        page = call_method_with(api, "_request_root_entities"_name, {},
                                {{"entity_type_names"_name, names}, {"include_params"_name, include_params},
                                 {"privileged"_name, privileged}, {"limit"_name, limit}, {"offset"_name, offset}});
    } else if (relation.equal("types"_name)) {
        // Only the first name is used for this relation. The constructor refuses None and an empty
        // list here, so there is an element 0 to read.
        nb::object type_name = get_own(self, "_entity_type_names"_name)[nb::int_(0)];
        nb::object type_id = api.attr("_request_entity_type_id"_name)(type_name);
        page = call_method_with(api, "_request_entities_by_type"_name, {},
                                {{"entity_type_id"_name, type_id}, {"include_params"_name, include_params},
                                 {"privileged"_name, privileged}, {"limit"_name, limit}, {"offset"_name, offset}});
    } else {
        // Reached on use of the list rather than at construction, since the constructor checks
        // only how relation, origin and names combine.
        raise_error(PyExc_NotImplementedError);
    }

    std::vector<nb::object> count_and_records = unpack(page, 2);
    nb::object cls = a.global("Entity");
    // Looked up at each call, so a replaced _from_resolved is noticed: own is then false and each
    // record goes through a Python call instead of straight to entity_of_resolved.
    nb::object from_resolved = cls.attr("_from_resolved"_name);
    // The class's own _from_resolved does its work here, record by record.
    const bool own = runs_body(from_resolved, entity_from_resolved, cls);
    nb::list entities;
    for (nb::handle record : count_and_records[1])
        entities.append(own ? entity_of_resolved(from_resolved, cls, record) : nb::object(from_resolved(record)));
    return nb::make_tuple(count_and_records[0], entities);
}

// The class statement of EntityList. Gives its __iter__, whose own class the
// iterator's statement then makes.
nb::object declare_entity_list_class(ModuleBody& body) {
    ClassStatement cls(body, "EntityList");
    cls.doc(entity_list_doc);
    cls.method("__init__",
               "(self, api: '_API', relation: str, origin: Optional[Entity], "
               "entity_type_names: Optional[List[str]], include_params: bool, *, privileged: bool = False)",
               [](const Args& a) {
                   nb::handle relation = a["relation"], origin = a["origin"];
                   const bool without_origin = relation.equal("root"_name) || relation.equal("types"_name);
                   // Both sides must agree. 'root' with an origin gives true against false and
                   // raises; 'children' with None gives false against true and raises as well.
                   if (without_origin != origin.is_none())
                       raise_error(PyExc_TypeError,
                                   "Invalid combination: origin is None if and only if relation == 'root' | 'types'");
                   // None and an empty list both count as not set, because resolving this relation
                   // reads the first name.
                   if (relation.equal("types"_name) && !truthy(a["entity_type_names"]))
                       raise_error(PyExc_TypeError,
                                   "Invalid combination: entity_type_names must be set if relation == 'types'");
                   set_attributes(a, {"_api", "_relation", "_origin", "_include_params", "_entity_type_names",
                                      "_privileged"});
               });
    cls.method("__len__", "(self) -> int", [](const Args& a) {
        // Only the count matters, so the smallest page is asked for, one entity without params.
        // The count is not kept on the list: each len() resolves again.
        nb::object page = call_method_with(a["self"], "_resolve"_name, {},
                                           {{"include_params"_name, nb::bool_(false)}, {"limit"_name, nb::int_(1)},
                                            {"offset"_name, nb::int_(0)}});
        return unpack(page, 2)[0];
    });
    cls.method("__getitem__", "(self, index: int) -> Entity", [](const Args& a) -> nb::object {
        nb::handle self = a["self"];
        nb::object index = nb::borrow(a["index"]);
        // Slices are refused here too. A bool is an int in Python and passes, so children[True]
        // means children[1].
        if (!nb::isinstance<nb::int_>(index))
            raise_error(PyExc_TypeError,
                        message("list indices must be integers, not {}", index.type().attr("__name__"_name)));
        // Index and length stay Python ints, so a huge index is compared correctly instead of
        // overflowing a C++ integer. Taking the length costs a resolve of its own before the one
        // for the entity.
        nb::object length = nb::int_(nb::len(self));
        // With length 5, index -1 becomes 4 and is accepted; -6 becomes -1 and is refused below,
        // as is 5.
        if (index < nb::int_(0)) index = index + length;
        if (!(nb::int_(0) <= index && index < length)) raise_list_index_out_of_range();
        nb::object page = call_method_with(self, "_resolve"_name, {},
                                           {{"include_params"_name, get_own(self, "_include_params"_name)},
                                            {"limit"_name, nb::int_(1)}, {"offset"_name, index}});
        // A page of limit 1 has its entity at position 0. The length came from an earlier resolve,
        // so if the entity has gone since then the page is empty and this lookup raises
        // IndexError.
        return unpack(page, 2)[1][nb::int_(0)];
    });
    // Iteration hands out an instance of a class of __iter__'s own (below), as
    // a Python generator would. It is type(iter(entity_list)), bound to no
    // module name.
    nb::object iterate = cls.function("__iter__", "(self) -> Iterator[Entity]",
                                      [](const Args& a) { return a.enclosed()(a["self"]); });
    // Bound by hand because the function object is needed again: it is returned so that the
    // iterator class can be enclosed in it.
    cls.attribute("__iter__", iterate);
    cls.method("_resolve", "(self, include_params: bool, limit: int, offset: int) -> Tuple[int, List[Entity]]",
               entity_list_resolve);
    cls.finish();
    return iterate;
}

// Iterating an entity list as a generator runs it. The first page is fetched
// for the first element, each further page for the element after the current
// page's last. After a failure the iteration is over. The page in hand is
// handed out through an iterator over it: an element costs one read of the
// iterator's state.

void fetch_page(nb::handle self) {
    // Expects _offset and _page_size to be set already; next_entity sets both before its first
    // call and moves the offset before each later one.
    nb::object entity_list = get_own(self, "_entity_list"_name);
    nb::object page = call_method_with(entity_list, "_resolve"_name, {},
                                       {{"include_params"_name, get_own(entity_list, "_include_params"_name)},
                                        {"limit"_name, get_own(self, "_page_size"_name)},
                                        {"offset"_name, get_own(self, "_offset"_name)}});
    auto [count, entities] = unpack_pair(page);
    // Renewed with every page, so the end test in next_entity works with the latest total.
    set_own(self, "_count"_name, count);
    set_own(self, "_page"_name, entities);
    // The page is kept beside its iterator because next_entity still needs its length once the
    // iterator has run out.
    set_own(self, "_items"_name, nb::iter(entities));
}

// The next entity, or nothing at the end.
nb::object next_entity(const Args& a) {
    nb::handle self = a["self"];
    // The usual path: while the page in hand has entities, no flag is looked at. _items is None
    // before the first page and after the end or a failure.
    if (nb::object items = get_own(self, "_items"_name); !items.is_none()) {
        if (nb::object entity = next_item(items)) return entity;
    }
    // Once over, the iteration stays over: further calls answer nothing and send no request.
    if (truthy(get_own(self, "_finished"_name))) return nb::object();
    try {
        if (!truthy(get_own(self, "_started"_name))) {
            set_own(self, "_started"_name, nb::bool_(true));
            set_own(self, "_offset"_name, nb::int_(0));
            // Read when the first element is asked for and then kept, so changing the global
            // during an iteration does not shift the offsets of its later pages.
            set_own(self, "_page_size"_name, a.global("_DEFAULT_PAGINATION_LIMIT"));
            fetch_page(self);
        }
        while (true) {
            // Serves the page just fetched. When a later call arrives with a used-up page, the
            // iterator gives nothing again and control falls through to the next page.
            if (nb::object entity = next_item(get_own(self, "_items"_name))) return entity;
            nb::object page = get_own(self, "_page"_name);
            nb::object offset = get_own(self, "_offset"_name);
            // Moves by the page size, not by the number of entities received. With a page size of
            // 100 and a count of 250, the offsets fetched are 0, 100 and 200; 300 then ends the
            // loop.
            offset = offset + get_own(self, "_page_size"_name);
            set_own(self, "_offset"_name, offset);
            // The empty-page test ends the loop even if the count promises more entities than the
            // pages deliver.
            if (offset >= get_own(self, "_count"_name) || nb::len(page) == 0) break;
            fetch_page(self);
        }
    } catch (...) {
        // The flag is set before the exception goes on, so the next call reports the end instead
        // of repeating the request, as a generator that has raised would.
        set_own(self, "_finished"_name, nb::bool_(true));
        set_own(self, "_items"_name, nb::none());
        throw;
    }
    set_own(self, "_finished"_name, nb::bool_(true));
    // Lets go of the last page's entities, which a finished iterator would otherwise keep alive.
    set_own(self, "_page"_name, nb::list());
    set_own(self, "_items"_name, nb::none());
    return nb::object();
}

nb::object iterator_next(const Args& a) {
    // next_entity marks the end with an empty object; only this wrapper turns that into
    // StopIteration.
    if (nb::object entity = next_entity(a)) return entity;
    throw nb::stop_iteration();
}

void declare_entity_list_iterator(ModuleBody& body, nb::handle iterate) {
    ClassStatement cls(body, "_EntityListIterator");
    cls.local_to("EntityList.__iter__");
    cls.doc("Iteration over an EntityList, one page of entities at a time.");
    cls.method("__init__", "(self, entity_list: EntityList)", [](const Args& a) {
        nb::handle self = a["self"];
        // Nothing is fetched here. The values below are the state next_entity takes for not yet
        // started, and _items as None sends its first call on to the fetch.
        set_attributes(a, {"_entity_list"});
        set_own(self, "_started"_name, nb::bool_(false));
        set_own(self, "_finished"_name, nb::bool_(false));
        set_own(self, "_offset"_name, nb::int_(0));
        set_own(self, "_page_size"_name, nb::none());
        set_own(self, "_count"_name, nb::none());
        set_own(self, "_page"_name, nb::list());
        set_own(self, "_items"_name, nb::none());
    });
    // Returns the iterator itself, so a second iter() carries on from the current position.
    // Starting over takes a new iter() on the list.
    cls.method("__iter__", "(self)", [](const Args& a) { return a["self"]; });
    cls.method("__next__", "(self) -> Entity", iterator_next);
    nb::object made = cls.finish();
    take_next_step(made, iterator_next, next_entity);
    // EntityList.__iter__ reaches this class through a.enclosed(), so a list can be iterated only
    // after this step.
    enclose(iterate, made);
}

}  // namespace

void declare_entity_list(ModuleBody& body) {
    // The list class comes first, because its __iter__ function is what the iterator class is
    // enclosed in.
    nb::object iterate = declare_entity_list_class(body);
    declare_entity_list_iterator(body, iterate);
}

}  // namespace tessam::entiqa
