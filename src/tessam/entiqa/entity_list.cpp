// EntityList and its iterator: children, siblings, root entities and the entities of a type, fetched page by page.
#include "tessam/entiqa/entiqa.hpp"

namespace tessam::entiqa {

namespace {

using namespace nb::literals;

// --- EntityList

nb::object entity_list_init(const Args& a) {
    nb::handle relation = a["relation"], origin = a["origin"];
    const bool without_origin = relation.equal(nb::str("root")) || relation.equal(nb::str("types"));
    if (without_origin != origin.is_none())
        raise_error(PyExc_TypeError, "Invalid combination: origin is None if and only if relation == 'root' | 'types'");
    if (relation.equal(nb::str("types")) && !truthy(a["entity_type_names"]))
        raise_error(PyExc_TypeError, "Invalid combination: entity_type_names must be set if relation == 'types'");
    set_attributes(a, {"_api", "_relation", "_origin", "_include_params", "_entity_type_names", "_privileged"});
    return nb::none();
}

nb::object entity_list_len(const Args& a) {
    nb::object page = a["self"].attr("_resolve")("include_params"_a = false, "limit"_a = 1, "offset"_a = 0);
    return unpack(page, 2)[0];
}

nb::object entity_list_getitem(const Args& a) {
    nb::handle self = a["self"];
    nb::object index = nb::borrow(a["index"]);
    if (!nb::isinstance<nb::int_>(index))
        raise_error(PyExc_TypeError, message("list indices must be integers, not {}", index.type().attr("__name__")));
    nb::object length = nb::int_(nb::len(self));
    if (index < nb::int_(0)) index = index + length;
    if (!(nb::int_(0) <= index && index < length)) raise_error(PyExc_IndexError, "list index out of range");
    nb::object page = self.attr("_resolve")("include_params"_a = self.attr("_include_params"), "limit"_a = 1,
                                            "offset"_a = index);
    return unpack(page, 2)[1][nb::int_(0)];
}

nb::object entity_list_iter(const Args& a) { return a.enclosed()(a["self"]); }

nb::object entity_list_resolve(const Args& a) {
    nb::handle self = a["self"];
    nb::object api = self.attr("_api");
    nb::object relation = self.attr("_relation");
    nb::handle include_params = a["include_params"], limit = a["limit"], offset = a["offset"];
    nb::object privileged = self.attr("_privileged");

    nb::object page;
    if (relation.equal(nb::str("children")) || relation.equal(nb::str("siblings"))) {
        const char* request =
            relation.equal(nb::str("children")) ? "_request_children_entities" : "_request_sibling_entities";
        // A handle reached through parents resolves here to give its id.
        nb::object entity_id = self.attr("_origin").attr("id");
        page = api.attr(request)("entity_id"_a = entity_id, "entity_type_names"_a = self.attr("_entity_type_names"),
                                 "include_params"_a = include_params, "privileged"_a = privileged,
                                 "limit"_a = limit, "offset"_a = offset);
    } else if (relation.equal(nb::str("root"))) {
        page = api.attr("_request_root_entities")("entity_type_names"_a = self.attr("_entity_type_names"),
                                                  "include_params"_a = include_params, "privileged"_a = privileged,
                                                  "limit"_a = limit, "offset"_a = offset);
    } else if (relation.equal(nb::str("types"))) {
        nb::object type_name = self.attr("_entity_type_names")[nb::int_(0)];
        nb::object type_id = api.attr("_request_entity_type_id")(type_name);
        page = api.attr("_request_entities_by_type")("entity_type_id"_a = type_id,
                                                     "include_params"_a = include_params,
                                                     "privileged"_a = privileged, "limit"_a = limit,
                                                     "offset"_a = offset);
    } else {
        raise_error(PyExc_NotImplementedError);
    }

    std::vector<nb::object> count_and_records = unpack(page, 2);
    nb::object from_resolved = a.global("Entity").attr("_from_resolved");
    nb::list entities;
    for (nb::handle record : count_and_records[1]) entities.append(from_resolved(record));
    return nb::make_tuple(count_and_records[0], entities);
}

// --- The iteration over an entity list, as a generator runs it: the first
// page is fetched when the first element is asked for, each further page when
// the element after the last one of the current page is; after a failure the
// iteration is over.

nb::object iterator_init(const Args& a) {
    nb::handle self = a["self"];
    set_attributes(a, {"_entity_list"});
    nb::setattr(self, "_started", nb::bool_(false));
    nb::setattr(self, "_finished", nb::bool_(false));
    nb::setattr(self, "_offset", nb::int_(0));
    nb::setattr(self, "_page_size", nb::none());
    nb::setattr(self, "_count", nb::none());
    nb::setattr(self, "_page", nb::list());
    nb::setattr(self, "_position", nb::int_(0));
    return nb::none();
}

nb::object iterator_iter(const Args& a) { return nb::borrow(a["self"]); }

void fetch_page(nb::handle self) {
    nb::object entity_list = self.attr("_entity_list");
    nb::object page = entity_list.attr("_resolve")("include_params"_a = entity_list.attr("_include_params"),
                                                   "limit"_a = self.attr("_page_size"),
                                                   "offset"_a = self.attr("_offset"));
    std::vector<nb::object> count_and_entities = unpack(page, 2);
    nb::setattr(self, "_count", count_and_entities[0]);
    nb::setattr(self, "_page", count_and_entities[1]);
    nb::setattr(self, "_position", nb::int_(0));
}

nb::object iterator_next(const Args& a) {
    nb::handle self = a["self"];
    if (truthy(self.attr("_finished"))) throw nb::stop_iteration();
    try {
        if (!truthy(self.attr("_started"))) {
            nb::setattr(self, "_started", nb::bool_(true));
            nb::setattr(self, "_offset", nb::int_(0));
            nb::setattr(self, "_page_size", a.global("_DEFAULT_PAGINATION_LIMIT"));
            fetch_page(self);
        }
        while (true) {
            nb::object page = self.attr("_page");
            const std::size_t position = nb::cast<std::size_t>(self.attr("_position"));
            if (position < nb::len(page)) {
                nb::setattr(self, "_position", nb::int_(position + 1));
                return page[nb::int_(position)];
            }
            nb::object offset = self.attr("_offset") + self.attr("_page_size");
            nb::setattr(self, "_offset", offset);
            if (offset >= self.attr("_count") || nb::len(page) == 0) break;
            fetch_page(self);
        }
    } catch (...) {
        nb::setattr(self, "_finished", nb::bool_(true));
        throw;
    }
    nb::setattr(self, "_finished", nb::bool_(true));
    nb::setattr(self, "_page", nb::list());
    throw nb::stop_iteration();
}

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

}  // namespace

void declare_entity_list(ModuleBody& body) {
    nb::object iterate;
    {
        ClassStatement cls(body, "EntityList");
        cls.doc(entity_list_doc);
        cls.method("__init__",
                   "(self, api: '_API', relation: str, origin: Optional[Entity], "
                   "entity_type_names: Optional[List[str]], include_params: bool, *, privileged: bool = False)",
                   entity_list_init);
        cls.method("__len__", "(self) -> int", entity_list_len);
        cls.method("__getitem__", "(self, index: int) -> Entity", entity_list_getitem);
        // Iteration hands out an instance of a class of __iter__'s own (below),
        // reachable as type(iter(entity_list)) and by no name of the module, as
        // the generator of a Python body would be.
        iterate = cls.function("__iter__", "(self) -> Iterator[Entity]", entity_list_iter);
        cls.attribute("__iter__", iterate);
        cls.method("_resolve", "(self, include_params: bool, limit: int, offset: int) -> Tuple[int, List[Entity]]",
                   entity_list_resolve);
        cls.finish();
    }
    {
        ClassStatement cls(body, "_EntityListIterator");
        cls.local_to("EntityList.__iter__");
        cls.doc("Iteration over an EntityList, one page of entities at a time.");
        cls.method("__init__", "(self, entity_list: EntityList)", iterator_init);
        cls.method("__iter__", "(self)", iterator_iter);
        cls.method("__next__", "(self) -> Entity", iterator_next);
        enclose(iterate, cls.finish());
    }
}

}  // namespace tessam::entiqa
