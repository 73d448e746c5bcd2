// The REST clients: _API, made from a token and a base URL, and API, the
// running job's client.
//
// Every request goes through the job's HTTP session, with the client's headers
// and the module's timeout.
#include "tessam/entiqa/entiqa.hpp"

namespace tessam::entiqa {

namespace {

using namespace nb::literals;

// The client's base URL, which every request URL starts with.
nb::object host(const Args& a) { return get_own(a["self"], "host"_name); }

// `_API._privileged_query_params(privileged)`.
nb::object privileged_query_params(const Args& a) {
    // Called from Python as the client's static method. privileged_query below builds this same
    // dict itself when it finds this body on the client, so a key added or changed in one place
    // has to change in the other too.
    nb::dict query;
    query["privileged"_name] = lower_text(a["privileged"]);
    return query;
}

// `self._privileged_query_params(privileged)`: the query made here while the client's is the module's own.
nb::object privileged_query(nb::handle self, nb::handle privileged) {
    // The attribute is looked up on the client at each call, so a subclass or a patched client
    // that brings its own version is honoured. Only when runs_body recognises the body above is
    // the Python call skipped and the dict built right here.
    nb::object own = get_own(self, "_privileged_query_params"_name);
    if (!runs_body(own, privileged_query_params)) return own(privileged);
    nb::dict query;
    query["privileged"_name] = lower_text(privileged);
    return query;
}

// The query of a request that takes `privileged`.
nb::object privileged_params(const Args& a) { return privileged_query(a["self"], a["privileged"]); }

// A handle on the entity record of a write's reply.
nb::object entity_from_reply(const Args& a, nb::handle reply) {
    // Callers run check_reply first, so the reply is parsed only once the write has been accepted.
    // The record is resolved together with the client, and the entity handle is then made from
    // that resolved record, with no second request for the entity.
    nb::object resolved = a.global("_ResolvedEntity").attr("from_json"_name)(a["self"], reply.attr("json"_name)());
    return a.global("Entity").attr("_from_resolved"_name)(resolved);
}

// The children or the siblings of the entity with the given id, through its handle.
nb::object related_list(const Args& a, const char* relation) {
    // Asks through self, so an overridden get_entity takes effect. The module's own get_entity
    // sends no request, it just builds a handle, which makes this step cheap.
    nb::object entity = call_method_with(a["self"], "get_entity"_name, {a["entity_id"]},
                                         {{"privileged"_name, a["privileged"]}});
    // The relation is the name of the method to call on the handle, "children" or "siblings". The
    // privileged flag is given again here because this call takes its own, apart from the one that
    // the handle was made with.
    return call_method_with(entity, interned(relation), {},
                            {{"include_params"_name, a["include_params"]},
                             {"entity_type_names"_name, a["entity_type_names"]}, {"privileged"_name, a["privileged"]}});
}

// Names the platform keeps for itself may not be params of an entity.
void refuse_reserved_names(const Args& a, nb::handle blacklist, nb::handle params, const char* error) {
    // Walks the reserved names and looks each one up in the params, so params must be a mapping
    // with a get method. A name that is absent gives None and is passed over; the first one found
    // with a truthy value raises the error class whose global name the caller gave. Callers do
    // this before they send anything, so a refused write never reaches the platform.
    for (nb::handle name : blacklist) {
        if (truthy(params.attr("get"_name)(name)))
            raise_error(a.global(error), message("Not allowed to use '{}' as param on an entity.", name));
    }
}

// The query of a request for one entity.
nb::object entity_query(const Args& a) {
    // The type filter, limit and offset are left out, so they keep their default of None and no
    // key for them appears in the query.
    return call_method_with(a["self"], "_entity_query_params"_name, {},
                            {{"include_params"_name, a["include_params"]}, {"privileged"_name, a["privileged"]}});
}

// The entity record of a read's reply.
nb::object resolved_from_reply(const Args& a, nb::handle reply) {
    nb::object record = reply.attr("json"_name)();
    nb::object cls = a.global("_ResolvedEntity");
    // The class's from_json is fetched once and then examined. If it is still the body defined in
    // this module, resolved_record does the work directly; if it has been replaced, the
    // replacement is called with the client and the record, as Python code would do it.
    nb::object from_json = cls.attr("from_json"_name);
    if (runs_body(from_json, resolved_from_json, cls)) return resolved_record(a, from_json, cls, a["self"], record);
    return from_json(a["self"], record);
}

// The count the platform reports, and the records of the page.
nb::object read_page(const Args& a, nb::handle reply) {
    // The count and the results are read by index, so a reply that lacks either key raises
    // KeyError rather than passing for an empty page. The count is taken as reported and not from
    // the length of the list, because a page cut by limit can hold fewer records than the count
    // says.
    nb::object page = reply.attr("json"_name)();
    nb::object count = page["count"_name];
    nb::object cls = a.global("_ResolvedEntity");
    nb::object from_json = cls.attr("from_json"_name);
    // The class's own from_json does its work here, record by record.
    const bool own = runs_body(from_json, resolved_from_json, cls);
    // A borrowed handle is enough here: the call's arguments keep the client alive until the
    // function returns.
    nb::handle api = a["self"];
    nb::list records;
    for (nb::handle record : page["results"_name])
        records.append(own ? resolved_record(a, from_json, cls, api, record) : nb::object(from_json(api, record)));
    return nb::make_tuple(count, records);
}

// An empty type filter matches nothing: no need to ask.
bool empty_filter(const Args& a) {
    // None and an empty list mean different things. None sets no filter and returns false, so the
    // request is sent for entities of all types; an empty list returns true, and the callers then
    // answer with a count of 0 and no records. The None test has to come first, since None has no
    // length.
    nb::handle names = a["entity_type_names"];
    return !names.is_none() && nb::len(names) == 0;
}

// The query of a request for a page of entities.
nb::object filtered_query(const Args& a) {
    // Limit and offset travel together: _entity_query_params raises TypeError for an offset
    // without a limit, so a caller that pages must give both.
    return call_method_with(a["self"], "_entity_query_params"_name, {},
                            {{"include_params"_name, a["include_params"]}, {"privileged"_name, a["privileged"]},
                             {"entity_type_names"_name, a["entity_type_names"]}, {"limit"_name, a["limit"]},
                             {"offset"_name, a["offset"]}});
}

// A page of the children or the siblings of an entity.
nb::object related_page(const Args& a, const char* path, const char* refusal) {
    // This answer has the same shape as read_page's, a tuple of count and list, so the caller need
    // not tell the two cases apart.
    if (empty_filter(a)) return nb::make_tuple(0, nb::list());
    nb::handle entity_id = a["entity_id"];
    // The path is a template with two gaps, filled with the base URL and the entity id. No slash
    // is put between the base URL and the path, so the host has to end with one: for id 7 the
    // children's path adds "entities/7/entities/" straight after it.
    nb::object url = message(path, host(a), entity_id);
    nb::object reply = send(a, "get", url, filtered_query(a));
    // Has to come before read_page, which expects the body of a successful reply. The refusal text
    // has one gap, which is filled with the entity id.
    check_reply(a, reply, {.refusal = "EntityNotFoundError", .message = refusal, .subject = entity_id});
    return read_page(a, reply);
}

// The documentation of the methods that give entity lists.
constexpr const char* list_params_doc =
    ":param entity_type_names: Only filters the entities of the defined type(s) (default = None, returns all).\n";

std::string list_doc(const char* first_line, const char* kind) {
    // The kind is put into the sentence about include_params: "root" gives "True to include the
    // parameters of the root entities." The line on entity_type_names is the same for each list
    // method and is added last.
    return std::string(first_line) + "\n:param include_params: True to include the parameters of the " + kind +
           " entities.\n" + list_params_doc;
}

// `@_memoize def name<signature>: ...` in the class body.
void remembered(ModuleBody& body, ClassStatement& cls, const char* name, const char* signature, Body request) {
    // The function is made first, then passed through the module's _memoize, and the result is
    // bound as the class attribute. The module body must therefore hold _memoize before the class
    // is declared. A method declared this way can answer from memory, so it suits reads and must
    // not be used for writes, which have to reach the platform each time.
    cls.attribute(name, body["_memoize"](cls.function(name, signature, request)));
}

nb::object api_create_child_entity(const Args& a) {
    nb::handle params = a["params"], parent_id = a["parent_entity_id"];
    // The order of the names fixes the positions in the result: index 0 is the serializer and
    // index 1 the reserved names. Reordering the list without changing the indexes below would
    // swap them.
    std::vector<nb::object> form = import_from_form_module(a, {"_serialize_params", "_PARAMS_BLACKLIST"});
    const nb::object& serialize_params = form[0];
    // Params are optional here, and None has no get method, so the check is run only when there is
    // something to look through.
    if (truthy(params)) refuse_reserved_names(a, form[1], params, "EntityCreateError");

    nb::dict payload;
    payload["name"_name] = a["name"];
    // Turns the type's name into its id through the client. This may send a request for the list
    // of types, and an unknown name raises ValueError here, before anything has been created.
    payload["entity_type"_name] = a["self"].attr("_request_entity_type_id"_name)(a["entity_type_name"]);
    // None and an empty dict both end up as a new empty dict, so the serializer is given a mapping
    // in either case and the payload has a properties entry even when the caller gave no params.
    payload["properties"_name] = serialize_params(truthy(params) ? nb::borrow(params) : nb::object(nb::dict()));
    // The file name comes from the extra keyword arguments. Without one, or with an empty one, the
    // key is left out of the payload altogether instead of being sent empty.
    nb::object filename = a["kwargs"].attr("get"_name)("filename");
    if (truthy(filename)) payload["filename"_name] = filename;

    nb::object url = message("{}entities/{}/entities/", host(a), parent_id);
    // A post to the same path that lists the children when it is read with get. The privileged
    // flag goes into the query and the new entity's data into the JSON payload.
    nb::object reply = send(a, "post", url, privileged_params(a), payload);
    // Creation answers 200 with the new record; any other success code is not one.
    check_reply(a, reply,
                {.refusal = "EntityCreateError", .message = "Could not create entity, or you do not have permission"});
    return entity_from_reply(a, reply);
}

nb::object api_set_entity_params(const Args& a) {
    nb::handle params = a["params"], entity_id = a["entity_id"];
    std::vector<nb::object> form = import_from_form_module(a, {"_serialize_params", "_PARAMS_BLACKLIST"});
    // Params are a required argument of this method, so there is no test for None as there is on
    // creation. The check runs first, before the query and the payload are made.
    refuse_reserved_names(a, form[1], params, "EntityReviseError");

    nb::object url = message("{}entities/{}/", host(a), entity_id);
    nb::object query = privileged_params(a);
    nb::dict payload;
    // Serialization happens before the request, so a param that cannot be serialized raises while
    // the entity is still untouched. The payload holds only the properties, and the entity's name
    // is not part of it.
    payload["properties"_name] = form[0](params);
    nb::object reply = send(a, "patch", url, query, payload);
    check_reply(a, reply,
                {.refusal = "EntityReviseError",
                 .message = "Could not create a new revision for entity with id {}, or you do not have permission",
                 .subject = entity_id});
    // The handle comes from the record in this reply and so from the new revision. Reads that were
    // remembered earlier for the same id are not refreshed by this call.
    return entity_from_reply(a, reply);
}

nb::object api_entity_query_params(const Args& a) {
    nb::handle entity_type_names = a["entity_type_names"], limit = a["limit"], offset = a["offset"];
    // An offset only makes sense within a limited page. The tests are against None and not against
    // zero: offset 0 without a limit raises just as offset 50 does, while limit 50 without an
    // offset is accepted and sends only the limit.
    if (!offset.is_none() && limit.is_none())
        raise_error(PyExc_TypeError, "Not possible to use offset is not None together with limit is None");
    nb::dict query;
    // One flag drives two keys: the lowercased text of include_params is used both for properties
    // and for param_types, so the two cannot differ within a request.
    nb::object include = lower_text(a["include_params"]);
    query["properties"_name] = include;
    query["param_types"_name] = include;
    // Again None is what leaves a key out, so a limit or an offset of 0 is still sent. An empty
    // list of type names would be sent as well; the paged requests that take a filter turn that
    // case away earlier, in empty_filter.
    if (!entity_type_names.is_none()) query["entity_type"_name] = entity_type_names;
    if (!limit.is_none()) query["limit"_name] = limit;
    if (!offset.is_none()) query["offset"_name] = offset;
    // The privileged flag is merged in through the client's own method, so a replaced
    // _privileged_query_params affects these queries too.
    query.update(privileged_query(a["self"], a["privileged"]));
    return query;
}

nb::object api_request_entity_revisions(const Args& a) {
    nb::handle entity_id = a["entity_id"];
    nb::dict query;
    // Written as lower-case text and not as a Python bool, because str(True) would put "True" in
    // the URL. Revisions are requested with their param types whatever the caller asks, as the
    // method has no include_params.
    query["param_types"_name] = "true";
    query.update(privileged_params(a));
    nb::object reply = send(a, "get", message("{}entities/{}/revisions/", host(a), entity_id), query);
    check_reply(a, reply,
                {.refusal = "EntityNotFoundError",
                 .message = "Could not obtain revisions of entity with id {}, or you do not have permission to access",
                 .subject = entity_id});
    // Looked up once for the whole reply. Each revision is given the client along with its record,
    // and the list keeps the order in which the platform sent them.
    nb::object from_json = a.global("EntityRevision").attr("_from_json"_name);
    nb::list revisions;
    for (nb::handle record : reply.attr("json"_name)()) revisions.append(from_json(a["self"], record));
    return revisions;
}

nb::object api_generate_temporary_file_urls(const Args& a) {
    nb::dict payload;
    payload["file_name"_name] = a["file_name"];
    nb::handle view_type = a["view_type"];
    nb::object url = message("{}storage/temporary_file/", host(a));
    // The view type is the app's text: encoded, so "&" or "#" in it cannot add
    // to or cut the query.
    if (!view_type.is_none()) {
        // By default quote leaves "/" as it is; the empty safe argument makes it encode that as
        // well. The view type "a/b&c" thus becomes "a%2Fb%26c" and stays one value.
        nb::object quote = import_names(a.globals(), "urllib.parse", {"quote"})[0];
        url = url + nb::str("?view_type=") + quote(view_type, "safe"_a = "");
    }
    // The query argument is an empty handle because the view type, if there is one, is already
    // part of the URL.
    nb::object reply = send(a, "post", url, nb::handle(), payload);
    // Failures surface as the HTTP library's own error, not as one of the module's classes as they
    // do with check_reply. It must run before the body is parsed, since an error reply need not
    // hold these keys.
    reply.attr("raise_for_status"_name)();
    nb::object answer = reply.attr("json"_name)();
    // Both URLs are required and raise KeyError when absent. The upload data is optional at two
    // levels: without the kwargs entry, or without data inside it, an empty dict is used.
    nb::object upload_url = answer["temporary_upload_url"_name];
    nb::object upload_data =
        answer.attr("get"_name)("temporary_upload_kwargs", nb::dict()).attr("get"_name)("data", nb::dict());
    nb::object download_url = answer["temporary_download_url"_name];
    // The order is relied on by _upload_temporary_file, which takes the upload URL, the data and
    // the download URL by position.
    return nb::make_tuple(upload_url, upload_data, download_url);
}

nb::object api_upload_temporary_file(const Args& a) {
    // Asked for through self and by keyword, so a client that overrides
    // _generate_temporary_file_urls is respected as long as it returns the same three parts.
    nb::object urls = a["self"].attr("_generate_temporary_file_urls"_name)("file_name"_a = a["file_name"],
                                                                           "view_type"_a = a["view_type"]);
    std::vector<nb::object> parts = unpack(urls, 3);
    // The upload data becomes the form fields that go with the file in one multipart body.
    nb::object encoder = a.global("_MultipartEncoder")(parts[1], a["file"]);
    // The upload URL may name any host: it gets the user agent, never the job's
    // authorisation.
    nb::dict headers;
    // A multipart content type names the boundary that separates the parts, so it has to be read
    // from the same encoder that produces the body. A fixed header would leave the receiver unable
    // to split it.
    headers["Content-Type"_name] = get_own(encoder, "content_type"_name);
    headers.update(a.global("_get_requests_user_agent_header")());
    // Posts on the session directly instead of through send, which would add the client's headers.
    // The timeout therefore has to be passed by hand here.
    nb::object post = session(a).attr("post"_name);
    nb::object reply = post(parts[0], "data"_a = encoder, "timeout"_a = request_timeout(a), "headers"_a = headers);
    // Checked before the return, so a refused upload raises and the caller does not get a download
    // URL with no file behind it.
    reply.attr("raise_for_status"_name)();
    return parts[2];
}

// Declares _API member by member. The public methods carry the documentation and mostly hand over
// to entity handles or to the underscored methods, many of which are remembered; writes and
// downloads send their request themselves. Most calls follow one order: build the URL from the
// host, send, check the reply, and only then read its JSON.
void declare_api_class(ModuleBody& body) {
    ClassStatement cls(body, "_API");
    cls.method("__init__", "(self, token: str, host: str)", [](const Args& a) {
        nb::handle self = a["self"];
        // The headers are made once from the token and kept on the instance, so a client goes on
        // using the token it was created with.
        set_own(self, "_headers"_name, a.global("_get_requests_headers")(a["token"]));
        set_attributes(a, {"host"});
    });
    // A thin public front: the request and its remembered answer belong to _get_current_user
    // below.
    cls.method("get_current_user", "(self) -> User", "Retrieve information on the current user.",
               [](const Args& a) { return a["self"].attr("_get_current_user"_name)(); });
    remembered(body, cls, "_get_current_user", "(self) -> User", [](const Args& a) {
        nb::object reply = send(a, "get", message("{}users/current/", host(a)));
        check_reply(a, reply, {.failure = PyExc_ValueError, .message = "Could not retrieve current user."});
        // Each field is read by index before the User is made, so a reply that lacks one raises
        // KeyError and no half-filled user comes into being.
        nb::object record = reply.attr("json"_name)();
        nb::object first_name = record["first_name"_name];
        nb::object last_name = record["last_name"_name];
        nb::object email = record["email"_name];
        nb::object job_title = record["job_title"_name];
        return a.global("User")("first_name"_a = first_name, "last_name"_a = last_name, "email"_a = email,
                                "job_title"_a = job_title);
    });

    // Kept in a named string because cls.method takes a plain char pointer from c_str(). The
    // string must live until that call has been made; the same holds for the other documentation
    // strings below.
    const std::string get_entity_doc =
        privileged_doc(body, "Get the entity with given id.\n\n:param id_: entity_id\n");
    cls.method("get_entity", "(self, id_: int, *, privileged: bool = False) -> Entity", get_entity_doc.c_str(),
               [](const Args& a) {
                   // Nothing is requested here, so an id that does not exist goes unnoticed by
                   // this method. The handle records where it starts: the client, the id, and a
                   // list of operations whose first entry is "origin" with the privileged flag.
                   nb::list operations;
                   operations.append(nb::make_tuple("origin"_name, a["privileged"]));
                   return instantiate(a.global("Entity"), {},
                                      {{"api"_name, a["self"]}, {"origin_id"_name, a["id_"]},
                                       {"operations"_name, operations}});
               });
    const std::string root_doc = privileged_doc(body, list_doc("Get the root entities.", "root").c_str());
    cls.method("get_root_entities",
               "(self, *, include_params: bool = True, entity_type_names: Optional[List[str]] = None, "
               "privileged: bool = False) -> EntityList",
               root_doc.c_str(),
               [](const Args& a) {
                   // The word "root" tells the list which entities it stands for. The third
                   // argument, None, is the same as in get_entities_by_type; the filter and
                   // include_params follow by position, so the order matters.
                   return instantiate(a.global("EntityList"),
                                      {a["self"], "root"_name, nb::none(), a["entity_type_names"], a["include_params"]},
                                      {{"privileged"_name, a["privileged"]}});
               });
    const std::string parent_doc = privileged_doc(body, "Get the parent entity of the entity with given id.\n");
    cls.method("get_entity_parent", "(self, entity_id: int, *, privileged: bool = False) -> Entity",
               parent_doc.c_str(),
               [](const Args& a) {
                   // Two steps through Python: a handle for the given entity, then parent() on it.
                   // Both are given the privileged flag, since each call takes its own.
                   nb::object entity = call_method_with(a["self"], "get_entity"_name, {a["entity_id"]},
                                                        {{"privileged"_name, a["privileged"]}});
                   return call_method_with(entity, "parent"_name, {}, {{"privileged"_name, a["privileged"]}});
               });
    const std::string children_doc =
        privileged_doc(body, list_doc("Get the child entities of the entity with given id.", "child").c_str());
    cls.method("get_entity_children",
               "(self, entity_id: int, *, include_params: bool = True, "
               "entity_type_names: Optional[List[str]] = None, privileged: bool = False) -> EntityList",
               children_doc.c_str(),
               [](const Args& a) { return related_list(a, "children"); });
    const std::string siblings_doc = privileged_doc(
        body, list_doc("Get the sibling entities of the entity with given id.", "sibling").c_str());
    cls.method("get_entity_siblings",
               "(self, entity_id: int, *, include_params: bool = True, "
               "entity_type_names: Optional[List[str]] = None, privileged: bool = False) -> EntityList",
               siblings_doc.c_str(),
               [](const Args& a) { return related_list(a, "siblings"); });
    const std::string file_doc =
        privileged_doc(body, "Get the file of the entity with given id.\n\n:param entity_id: id of the entity\n",
                       "\n\n:return: File object (SourceType.URL)\n"
                       ":raises ValueError: if file does not have a file associated with it.\n");
    cls.method("get_entity_file", "(self, entity_id: int, *, privileged: bool = False) -> File", file_doc.c_str(),
               [](const Args& a) {
                   nb::handle entity_id = a["entity_id"];
                   // The id must be an int itself and not a subclass. True, which Python counts as
                   // an int, is refused, and so is the text "7", before either can end up in the
                   // URL.
                   if (!is_exactly<nb::int_>(entity_id)) raise_incorrect_entity_id(entity_id);
                   nb::object url = message("{}entities/{}/download/", host(a), entity_id);
                   nb::object reply = send(a, "get", url, privileged_params(a));
                   check_reply(a, reply,
                               {.failure = PyExc_ValueError,
                                .message = "Entity with id {} does not have a file.",
                                .subject = entity_id});
                   // A temporary URL needs no authorisation: the job's headers
                   // stay with the platform.
                   return a.global("File").attr("from_url"_name)(
                       reply.attr("json"_name)()["temporary_download_url"_name]);
               });
    const std::string create_doc = privileged_doc(
        body,
        " Create a child entity with given name and type from parent entity with given id.\n"
        "\n"
        ".. warning:: It is currently not possible to create a file-type entity\n"
        "\n"
        ".. warning:: Be aware that changes made using this method might not be reflected in subsequent API calls\n"
        "  because of memoization.\n"
        "\n"
        ":param parent_entity_id: id of the parent entity\n"
        ":param entity_type_name: name (not label) of the type of the entity to create; it must be a child\n"
        "  type of the type of the parent entity\n"
        ":param name: name of the new entity\n"
        ":param params: params to store on the new entity (optional)\n");
    cls.method("create_child_entity",
               "(self, parent_entity_id: int, entity_type_name: str, name: str, *, "
               "params: Optional[Union[dict, Munch]] = None, privileged: bool = False, **kwargs: Any) -> Entity",
               create_doc.c_str(),
               api_create_child_entity);
    const std::string revisions_doc =
        privileged_doc(body,
                       " Get all revisions of the entity with given id.\n"
                       "\n"
                       ":param entity_id: id of the entity to get the revisions from.\n");
    cls.method("get_entity_revisions",
               "(self, entity_id: int, *, privileged: bool = False) -> List[EntityRevision]",
               revisions_doc.c_str(),
               [](const Args& a) {
                   // By keyword, so every call for one id and flag meets one
                   // remembered reply.
                   return a["self"].attr("_request_entity_revisions"_name)("entity_id"_a = a["entity_id"],
                                                                           "privileged"_a = a["privileged"]);
               });
    const std::string delete_doc = privileged_doc(
        body, " Delete the entity with given id.\n\n:param entity_id: id of the entity to delete\n");
    cls.method("delete_entity", "(self, entity_id: int, *, privileged: bool = False) -> None", delete_doc.c_str(),
               [](const Args& a) {
                   nb::handle entity_id = a["entity_id"];
                   nb::object url = message("{}entities/{}/", host(a), entity_id);
                   nb::object reply = send(a, "delete", url, privileged_params(a));
                   // A delete may be answered with 204, which has no body, so that status is
                   // accepted beside 200. Nothing is read from the reply, and the method returns
                   // None.
                   check_reply(a, reply,
                               {.ok = {200, 204},
                                .refusal = "EntityDeleteError",
                                .message = "Could not delete entity with id {}, or you do not have permission",
                                .subject = entity_id});
               });
    const std::string set_params_doc = privileged_doc(
        body,
        " Create a new revision of the entity with given id, storing given params.\n"
        "\n"
        ".. warning:: Be aware that changes made using this method might not be reflected in subsequent API calls\n"
        "  (for example `Entity.last_saved_params`) because of memoization.\n"
        "\n"
        ":param entity_id: id of the entity to create a new revision for\n"
        ":param params: params to store on the new revision\n");
    cls.method("set_entity_params",
               "(self, entity_id: int, params: Union[dict, Munch], *, privileged: bool = False) -> Entity",
               set_params_doc.c_str(),
               api_set_entity_params);
    const std::string rename_doc = privileged_doc(
        body,
        " Rename the entity with given id (creates a revision).\n"
        "\n"
        ".. warning:: Be aware that changes made using this method might not be reflected in subsequent API calls\n"
        "  (for example `Entity.name`) because of memoization.\n"
        "\n"
        ":param entity_id: id of the entity to rename\n"
        ":param name: name of the new revision\n");
    cls.method("rename_entity", "(self, entity_id: int, name: str, *, privileged: bool = False) -> Entity",
               rename_doc.c_str(),
               [](const Args& a) {
                   nb::handle entity_id = a["entity_id"];
                   nb::dict payload;
                   payload["name"_name] = a["name"];
                   nb::object url = message("{}entities/{}/rename/", host(a), entity_id);
                   // Renaming has its own path and sends only the name, so the params are not part
                   // of this request.
                   nb::object reply = send(a, "post", url, privileged_params(a), payload);
                   check_reply(a, reply,
                               {.refusal = "EntityReviseError",
                                .message = "Could not rename entity with id {}, or you do not have permission",
                                .subject = entity_id});
                   return entity_from_reply(a, reply);
               });
    const std::string by_type_doc =
        privileged_doc(body,
                       "Get all entities of the given type.\n"
                       ":param entity_type_name: entity type to get all entities for.\n"
                       ":param include_params: True to include the parameters of the child entities.\n");
    cls.method("get_entities_by_type",
               "(self, entity_type_name: str, *, include_params: bool = True, privileged: bool = False) "
               "-> EntityList",
               by_type_doc.c_str(),
               [](const Args& a) {
                   // The list takes type names in the plural, so the single name is wrapped in a
                   // list of one.
                   nb::list names;
                   names.append(a["entity_type_name"]);
                   return instantiate(a.global("EntityList"),
                                      {a["self"], "types"_name, nb::none(), names, a["include_params"]},
                                      {{"privileged"_name, a["privileged"]}});
               });
    const std::string upload_url_doc = privileged_doc(
        body,
        "Generate a URL to which a file can be uploaded along with the creation of a child entity.\n"
        "\n"
        "It is offered so that apps need no hard-coded endpoints of the platform; any other use of it is\n"
        "discouraged.\n"
        "\n"
        ":param entity_type_name: name (not label) of the entity type of the file entity\n");
    cls.method("generate_upload_url", "(self, entity_type_name: str, *, privileged: bool = False) -> dict",
               upload_url_doc.c_str(),
               [](const Args& a) {
                   // The upload path is keyed by the type's id, so the name is translated first;
                   // an unknown name raises ValueError before the post.
                   nb::object type_id = a["self"].attr("_request_entity_type_id"_name)(a["entity_type_name"]);
                   nb::object url = message("{}entity_types/{}/upload/", host(a), type_id);
                   nb::object reply = send(a, "post", url, privileged_params(a));
                   // With no settings given, check_reply falls back on its defaults: this call has
                   // no refusal class or text of its own.
                   check_reply(a, reply, {});
                   return reply.attr("json"_name)();
               });

    cls.method("_entity_query_params",
               "(self, *, include_params: bool, privileged: bool, entity_type_names: Optional[List[str]] = None, "
               "limit: Optional[int] = None, offset: Optional[int] = None) -> dict",
               api_entity_query_params);
    // Bound with the very body that privileged_query compares against. If another function were
    // bound here, that comparison would fail and each query would take the slower way through
    // Python.
    cls.static_method("_privileged_query_params", "(privileged: bool) -> dict", privileged_query_params);

    // The arguments are keyword-only, so calls spell them out by name. As the answer is
    // remembered, a later call with the same arguments may return the record as it was before a
    // write.
    remembered(body, cls, "_request_entity",
               "(self, *, entity_id: int, include_params: bool, privileged: bool) -> _ResolvedEntity",
               [](const Args& a) {
                   nb::handle entity_id = a["entity_id"];
                   nb::object url = message("{}entities/{}/", host(a), entity_id);
                   nb::object reply = send(a, "get", url, entity_query(a));
                   check_reply(a, reply,
                               {.refusal = "EntityNotFoundError",
                                .message = "Could not find entity with id {}, or you do not have permission to access",
                                .subject = entity_id});
                   return resolved_from_reply(a, reply);
               });
    remembered(body, cls, "_request_parent_entity",
               "(self, *, entity_id: int, include_params: bool, privileged: bool) -> _ResolvedEntity",
               [](const Args& a) {
                   nb::handle entity_id = a["entity_id"];
                   nb::object url = message("{}entities/{}/parent/", host(a), entity_id);
                   nb::object reply = send(a, "get", url, entity_query(a));
                   // Handled by hand and not with check_reply, because here a 204 is a refusal and
                   // each status has its own message. Success is tested first, so all that follows
                   // raises.
                   if (status_is(reply, 200)) return resolved_from_reply(a, reply);
                   // Each refusal says why; 204 tells that the entity has no parent.
                   nb::object not_found = a.global("EntityNotFoundError");
                   // The statuses 204, 403 and 404 all raise the same class, so code that walks up
                   // the tree can catch one error for "no parent to be had"; only the text tells
                   // them apart.
                   if (status_is(reply, 204)) raise_error(not_found, message("Entity {} has no parent", entity_id));
                   if (status_is(reply, 403))
                       raise_error(not_found,
                                   message("Not permitted to access parent of entity with id {}", entity_id));
                   if (status_is(reply, 404)) raise_error(not_found, message("Entity {} not found", entity_id));
                   // Reached by any other status, 500 for example. The lambda has no return after
                   // this line and relies on raise_error to throw.
                   raise_error(a.global("InternalError"));
               });
    remembered(body, cls, "_request_children_entities",
               "(self, *, entity_id: int, entity_type_names: Optional[List[str]], include_params: bool, "
               "privileged: bool, limit: int, offset: int) -> Tuple[int, List[_ResolvedEntity]]",
               [](const Args& a) {
                   // The first text is the path template, filled with host and id; the second is
                   // the refusal, filled with the id. The siblings request below differs from this
                   // one only in these two texts.
                   return related_page(a, "{}entities/{}/entities/",
                                       "Could not find children of entity with id {}, or you do not have permission "
                                       "to access");
               });
    remembered(body, cls, "_request_sibling_entities",
               "(self, *, entity_id: int, entity_type_names: Optional[List[str]], include_params: bool, "
               "privileged: bool, limit: int, offset: int) -> Tuple[int, List[_ResolvedEntity]]",
               [](const Args& a) {
                   return related_page(a, "{}entities/{}/siblings/",
                                       "Could not find siblings of entity with id {}, or you do not have permission "
                                       "to access");
               });
    remembered(body, cls, "_request_root_entities",
               "(self, *, entity_type_names: Optional[List[str]], include_params: bool, privileged: bool, "
               "limit: int, offset: int) -> Tuple[int, List[_ResolvedEntity]]",
               [](const Args& a) -> nb::object {
                   // The return type is spelled out on the lambda because its two returns have
                   // different types, a tuple here and an object from read_page, which the
                   // compiler could not deduce as one.
                   if (empty_filter(a)) return nb::make_tuple(0, nb::list());
                   nb::object url = message("{}entities/", host(a));
                   nb::object reply = send(a, "get", url, filtered_query(a));
                   // There is no entity id in this request, so the message has no gap and no
                   // subject is given. The status 403 is listed as the refused one, where the
                   // requests for a single entity leave that setting at its default.
                   check_reply(a, reply,
                               {.refusal = "EntityNotFoundError",
                                .message = "Could not find root entities, or you do not have permission to access",
                                .refused = {403}});
                   return read_page(a, reply);
               });
    remembered(body, cls, "_request_entity_revisions",
               "(self, *, entity_id: int, privileged: bool) -> List[EntityRevision]",
               api_request_entity_revisions);
    remembered(body, cls, "_request_entity_types", "(self) -> List[EntityType]", [](const Args& a) {
        nb::object reply = send(a, "get", message("{}entity_types/", host(a)));
        check_reply(a, reply, {});
        // Unlike entities and revisions, a type is built from its record alone, without the
        // client.
        nb::object from_json = a.global("EntityType").attr("_from_json"_name);
        nb::list types;
        for (nb::handle record : reply.attr("json"_name)()) types.append(from_json(record));
        return types;
    });
    cls.method("_request_entity_type_id", "(self, entity_type_name: str) -> int", [](const Args& a) -> nb::object {
        nb::handle name = a["entity_type_name"];
        // Searches the list of types in order and returns the id of the first whose name equals
        // the given one. The list comes from the remembered request, so looking up several names
        // does not have to fetch it each time. The comparison is exact: "site" does not find
        // "Site".
        for (nb::handle entity_type : a["self"].attr("_request_entity_types"_name)()) {
            if (get_own(entity_type, "name"_name).equal(name)) return get_own(entity_type, "id"_name);
        }
        // Raised as "from None" in Python, so the traceback shows this message alone with no
        // earlier exception chained to it.
        raise_error_from(PyExc_ValueError, message("Entity type '{}' does not exist", name), nb::none());
    });
    remembered(body, cls, "_request_entities_by_type",
               "(self, *, entity_type_id: int, include_params: bool, privileged: bool, limit: int, "
               "offset: int) -> Tuple[int, List[_ResolvedEntity]]",
               [](const Args& a) {
                   // The type is already part of the path, by id, so the query below carries no
                   // type names and the test for an empty filter is not needed.
                   nb::object url = message("{}entity_types/{}/entities/", host(a), a["entity_type_id"]);
                   nb::object query = call_method_with(
                       a["self"], "_entity_query_params"_name, {},
                       {{"include_params"_name, a["include_params"]}, {"privileged"_name, a["privileged"]},
                        {"limit"_name, a["limit"]}, {"offset"_name, a["offset"]}});
                   nb::object reply = send(a, "get", url, query);
                   check_reply(a, reply, {});
                   return read_page(a, reply);
               });

    cls.method("_generate_temporary_file_urls",
               "(self, file_name: str = '', view_type: str = None) -> Tuple[str, dict, str]",
               "Generate temporary upload and download url required for file upload.\n"
               "\n"
               ":param file_name: name under which the file is downloaded, extension included\n"
               ":param view_type: kind of view that shows the file (a file of view type 'web' is served as\n"
               "  'text/html')\n"
               ":return: tuple with the (temporary) upload url, the upload data and the (temporary) download "
               "url\n",
               api_generate_temporary_file_urls);
    cls.method("_upload_temporary_file",
               "(self, file: BinaryIO, file_name: str = '', view_type: str = None) -> str",
               "The file is uploaded using a temporary upload link and a temporary download url is returned.\n"
               "\n"
               ":param file: readable byte stream with the content of the file\n"
               ":param file_name: name under which the file is downloaded, extension included\n"
               ":param view_type: kind of view that shows the file\n"
               ":return: the (temporary) download url\n",
               api_upload_temporary_file);
    remembered(body, cls, "_get_file_resource", "(self, *, source_id: int) -> _FileResource", [](const Args& a) {
        nb::handle source_id = a["source_id"];
        nb::object reply = send(a, "get", message("{}files/{}/", host(a), source_id));
        check_reply(a, reply, {.failure = PyExc_FileNotFoundError, .message = "Could not retrieve file."});
        // The id is passed beside the record, so the resource gets it from the request and not
        // from the reply.
        return a.global("_FileResource").attr("_from_json"_name)(source_id, reply.attr("json"_name)());
    });
    cls.method("_get_file_by_source_id", "(self, *, source_id: int) -> File", [](const Args& a) {
        // Sends nothing itself: the download URL and its headers are handed to File. This URL lies
        // on the platform's own host, so it needs the authorisation that the temporary URL in
        // get_entity_file does without.
        nb::object url = message("{}files/{}/download/", host(a), a["source_id"]);
        nb::object own = get_own(a["self"], "_headers"_name);
        // A new dict with just these two entries, so the File does not share the client's own
        // headers and is not given the others. Either one missing from the client raises KeyError.
        nb::dict headers;
        headers["User-Agent"_name] = own["User-Agent"_name];
        headers["Authorization"_name] = own["Authorization"_name];
        return a.global("File").attr("from_url"_name)(url, "headers"_a = headers);
    });
    // Closes the class statement, so members have to be declared above this line.
    cls.finish();
}

constexpr const char* api_doc =
    " Starting point of making an API call to, for example, retrieve properties of a parent or child entity.\n"
    "\n"
    "    The calls are made with the permissions of the user (group) that runs the app: a user who only has\n"
    "    'read-navigate' or 'read-basic' permission on an entity cannot read its params, which need 'read-all',\n"
    "    through this client either.\n"
    "\n"
    "    Example usage:\n"
    "\n"
    "    .. code-block:: python\n"
    "\n"
    "        api = API()\n"
    "        current_entity = api.get_entity(entity_id)\n"
    "        parent = current_entity.parent()\n"
    "        parent_params = parent.last_saved_params\n"
    "\n"
    "    ";

// Read by Sphinx, which writes an entry for each method named here. The names are plain text that
// the compiler does not check, so renaming a method means changing its line as well.
constexpr const char* api_init_doc =
    ".. automethod:: get_entity\n"
    ".. automethod:: get_entities_by_type\n"
    ".. automethod:: get_root_entities\n"
    ".. automethod:: get_entity_parent\n"
    ".. automethod:: get_entity_children\n"
    ".. automethod:: get_entity_siblings\n"
    ".. automethod:: get_entity_revisions\n"
    ".. automethod:: get_entity_file\n"
    ".. automethod:: get_current_user\n"
    ".. automethod:: create_child_entity\n"
    ".. automethod:: delete_entity\n"
    ".. automethod:: rename_entity\n"
    ".. automethod:: set_entity_params\n";

void declare_job_api(ModuleBody& body) {
    // The base class is looked up in the module body at this moment, so _API must already be
    // declared there.
    ClassStatement cls(body, "API", {body["_API"]});
    cls.doc(api_doc);
    cls.method("__init__", "(self)", api_init_doc,
               [](const Args& a) {
                   // Read when the client is made and not when the module is loaded, so importing
                   // the module works without a token. A token set later affects only clients made
                   // after that.
                   nb::object token = a.global("_Context").attr("job_token"_name);
                   if (token.is_none())
                       raise_error_with_note(PyExc_OSError, "Job token is not set",
                                             "Set tessam.core._Context.job_token to the job's token (the platform's "
                                             "job runner sets it for a running job)");
                   nb::object endpoint = a.global("_get_api_endpoint")();
                   // Calls the base initialiser by name with self passed explicitly, as
                   // "_API.__init__(self, token, endpoint)" would in Python. It sets the headers
                   // and the host, without which no request can be built.
                   a.global("_API").attr("__init__"_name)(a["self"], token, endpoint);
               });
    cls.finish();
}

}  // namespace

void declare_api(ModuleBody& body) {
    // The order matters: API takes _API from the module body as its base, so the base has to be
    // declared first.
    declare_api_class(body);
    declare_job_api(body);
}

}  // namespace tessam::entiqa
