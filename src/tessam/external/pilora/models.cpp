// The bearing-piles and tension-piles models: name-keyed registries of
// materials, profiles, pile types and piles; the model document and the input
// file.
#include "tessam/external/pilora/pilora.hpp"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace tessam::pilora {

namespace {

using namespace nb::literals;

// The two name limits are lengths that still pass, tested with >, so 25 characters are accepted
// and 26 refused. The other two are compared with the count before the new entry, using >=, so the
// 350th profile is stored and the 351st refused. The error messages spell the same numbers out as
// text and have to be changed along with these.
constexpr std::size_t MAX_MATERIAL_NAME = 25, MAX_PROFILES = 350, MAX_PILE_NAME = 10, MAX_PILES = 200;

// --- _Model

// The model document goes into temporary storage. The template-filling service
// reads it there and leaves the input file at a second location.
nb::object model_generate_input_file(const Args& a) {
    // Validation comes first, so an incomplete model is refused before a document is built or
    // anything is uploaded. Both calls go through self, which lets a subclass's override take
    // part.
    a["self"].attr("_validate"_name)();
    nb::object document = a["self"].attr("_generate_input"_name)(a["metadata"]);
    nb::object api = a.global("API")();
    // A NaN or infinity anywhere in the document ends here as a ModelError that names its place,
    // still before the upload.
    nb::bytes text = document_json(document, a.global("ModelError"), a.global("json"));
    nb::object input_url = api.attr("_upload_temporary_file"_name)(a.global("BytesIO")(text));
    // The three parts are used by position: the first two tell the service where and how to leave
    // the input file, the third is where it is read back from below.
    std::vector<nb::object> location = unpack(api.attr("_generate_temporary_file_urls"_name)(), 3);
    nb::dict request;
    request["input_url"_name] = input_url;
    request["upload_url"_name] = location[0];
    request["upload_data"_name] = location[1];
    try {
        a.global("_post_on_addon_endpoint")("fillpiloratemplate/v2/jobs/", request, "timeout"_a = 60);
    } catch (nb::python_error& e) {
        // Only an InternalError is turned into the general message; a failure of another kind goes
        // on to the caller unchanged. What is raised is a plain Exception, so a caller that
        // catches only ModelError does not catch it.
        if (!e.matches(a.global("InternalError"))) throw;
        Handling handling(e);
        raise_error_from(PyExc_Exception, "Input file could not be generated, please check your model", e.value());
    }
    // Reached only when the request raised nothing, since the file at this location is the one the
    // service was asked to write.
    nb::object file = a.global("File").attr("from_url"_name)(location[2]);
    if (truthy(a["as_file"])) return file;
    // The default result reads the whole file into memory, while as_file returns the File object
    // without reading its content here.
    return a.global("BytesIO")(file.attr("getvalue_binary"_name)());
}

// Fills a new model from the rows its own kind supplies: _default_materials is abstract in the
// base, so the lookup through self finds the bearing or the tension list. Each row goes through
// _create_material, so default names obey the same duplicate and length rules as a user's.
nb::object model_create_default_materials(const Args& a) {
    nb::handle self = a["self"];
    nb::object material = a.global("_Material");
    for (nb::handle row : get_own(self, "_default_materials"_name)) {
        // A row has eleven fields used by position. The keywords in the call below are not in the
        // row's order: e0 is field 9 but is written before cu, cc and ca, which are 6, 7 and 8. A
        // change to the row layout has to be followed index by index.
        std::vector<nb::object> v = unpack(row, 11);
        // name, soil type, gam_dry, gam_wet, phi, cohesion, cu, cc, ca, e0, colour
        self.attr("_create_material"_name)(v[0], material(v[1], v[2], v[3], "phi"_a = v[4], "cohesion"_a = v[5],
                                                           "e0"_a = v[9], "cu"_a = v[6], "cc"_a = v[7],
                                                           "ca"_a = v[8], "color"_a = v[10]));
    }
    return nb::none();
}

// Every check comes before the one store at the end, so a refused profile leaves the registry as
// it was. The materials its layers name must already be in the model, which is why materials are
// created before profiles.
nb::object model_create_profile(const Args& a) {
    nb::handle name = a["name"], profile = a["profile"];
    nb::object profiles = get_own(a["self"], "_profiles"_name), materials = get_own(a["self"], "_materials"_name);
    nb::object model_error = a.global("ModelError");
    const std::size_t count = nb::len(profiles);
    // The limit is tested before the name: in a model with 350 profiles, even a name already taken
    // is reported as too many profiles.
    if (count >= MAX_PROFILES)
        raise_error(model_error, message("Maximum number of profiles is 350 (currently: {})", count));
    if (contains(profiles, name)) raise_error(model_error, message("Profile with name '{}' already exists", name));
    // Counts layers from 1 for the message, so an unknown material in the first layer is reported
    // as layer 1. A profile without layers passes this loop.
    std::size_t number = 0;
    for (nb::handle layer : get_own(profile, "layers"_name)) {
        ++number;
        // A layer holds its material's name, not the material object, so the test is a key lookup
        // in the registry.
        nb::object material = get_own(layer, "material"_name);
        if (!contains(materials, material))
            raise_error(model_error,
                        message("Material with name '{}' does not exist (layer {}).", material, number));
    }
    profiles[name] = profile;
    return nb::none();
}

// --- CPTs read from a parsed GEF file

constexpr double NOT_AVAILABLE = 987000000.0;

// An optional measurement column: absent, None and empty all add nothing.
nb::object optional_column(nb::handle gef_data, const char* name) {
    // The result for a missing column is an empty handle, not Python's None, so callers can test
    // it with a plain if. A column that is present but empty is treated the same, and therefore
    // adds no field to the rows.
    nb::object column = nb::getattr(gef_data, interned(name), nb::none());
    if (column.is_none() || nb::len(column) == 0) return nb::object();
    return column;
}

// Turns parsed GEF data into a pair of the CPT's name and a _CPT, without touching a model. Levels
// are divided by 1000 on the way, friction ratios multiplied by 100, incomplete rows dropped, and
// whatever the file tells about its origin is passed on as keywords.
nb::object model_cpt_from_gef_data(const Args& a) {
    nb::handle gef = a["gef_data"];
    nb::object fs = optional_column(gef, "fs"), rf = optional_column(gef, "Rf");
    nb::object elevation = get_own(gef, "elevation"_name), qc = get_own(gef, "qc"_name);
    const std::size_t elevations = nb::len(elevation);
    // The shorter of the two columns sets the number of rows: 5 elevations and 3 qc values give 3
    // rows. The friction columns are read at the same indices, so one that is present needs at
    // least that many entries.
    const std::size_t count = std::min(elevations, nb::len(qc));
    nb::object unavailable = nb::float_(NOT_AVAILABLE);
    // Python integers, so that the arithmetic below is Python's own: an elevation of 1500 divided
    // by 1000 gives 1.5 even when the column holds integers.
    nb::int_ thousand(1000), hundred(100);
    nb::list rows;
    for (std::size_t i = 0; i < count; ++i) {
        nb::list row;
        // The width of a row depends on the columns the file has: level and qc make 2 fields, fs
        // adds 1, and Rf adds 2, the placeholder and the ratio. With both present a row has 5
        // fields. The choice is made per file, so the rows of one CPT are equally wide.
        row.append(elevation[i] / thousand);
        row.append(qc[i]);
        if (fs) row.append(fs[i]);
        if (rf) {
            // The placeholder takes the field ahead of the ratio whenever there is an Rf column.
            // It is a number, so it does not make the row count as incomplete below.
            row.append(unavailable);
            nb::object friction = rf[i];
            // A missing ratio stays None so that the row is dropped below; multiplying None would
            // raise a TypeError instead. A ratio of 0.02 becomes 2.0.
            row.append(friction.is_none() ? friction : friction * hundred);
        }
        // One None among the values drops the whole row, so later rows move up and an index into
        // rows need not match the index in the file's columns.
        bool complete = true;
        for (nb::handle value : row) complete = complete && !value.is_none();
        if (complete) rows.append(row);
    }

    nb::object ground_level = nb::borrow(a["manual_ground_level"]);
    // A level given by hand is used whatever its value, 0.0 included.
    if (ground_level.is_none()) {
        // A missing attribute reads as None and fails the number test just as a text would, so
        // both end in the request for a manual level.
        nb::object level = nb::getattr(gef, "ground_level_wrt_reference"_name, nb::none());
        if (!nb::isinstance<nb::int_>(level) && !nb::isinstance<nb::float_>(level))
            raise_error(a.global("ModelError"),
                        "Could not read ground level from cpt. Please provide a manual ground level.");
        // Only the level from the file is divided: -1250 becomes -1.25. A manual level is used as
        // given and must already be in the unit of the result.
        ground_level = level / nb::int_(1000);
    }

    // Collects keywords for _CPT. A value that is absent, None or otherwise false is left out
    // altogether, so the constructor's own default applies instead of an empty value.
    nb::dict provenance;
    // Pairs of the attribute on the parsed file and the keyword of _CPT. They differ for client,
    // which is passed as client_name, and further down for gef_version_number, passed as
    // gef_version.
    const std::pair<const char*, const char*> texts[] = {
        {"project_name", "project_name"}, {"project_id", "project_id"}, {"client", "client_name"}};
    for (const auto& [attribute, keyword] : texts) {
        nb::object value = nb::getattr(gef, interned(attribute), nb::none());
        if (truthy(value)) provenance[interned(keyword)] = value;
    }
    nb::object coordinates = nb::getattr(gef, "x_y_coordinates"_name, nb::none());
    // Tests the pair, not its numbers: the tuple (0, 0) is not empty and counts as coordinates.
    if (truthy(coordinates)) {
        provenance["x"_name] = coordinates[0];
        provenance["y"_name] = coordinates[1];
    }
    for (const auto& [attribute, keyword] :
         {std::pair{"excavation_depth", "excavation_depth"}, std::pair{"gef_version_number", "gef_version"}}) {
        nb::object value = nb::getattr(gef, interned(attribute), nb::none());
        // The test is on truth, so an excavation depth of 0 is left out in the same way as an
        // absent one.
        if (truthy(value)) provenance[interned(keyword)] = value;
    }
    nb::object file_date = nb::getattr(gef, "gef_file_date"_name, nb::none());
    if (truthy(file_date)) {
        try {
            // strptime raises before the store, so on failure the key is missing rather than half
            // set. The text 2021-03-05 parses; 05-03-2021 raises a ValueError and is passed over.
            // Errors of other types are not swallowed.
            provenance["file_date"_name] = a.global("datetime").attr("strptime"_name)(file_date, "%Y-%m-%d");
        } catch (nb::python_error& e) {
            // A date in another form leaves the CPT at its default date.
            if (!e.matches(PyExc_ValueError)) throw;
        }
    }

    // Read without a default, unlike the provenance above: the name is half of the result, and
    // model_import_profile falls back on it.
    nb::object name = get_own(gef, "name"_name);
    // Kept apart from provenance because it is set for each file whatever the file holds.
    // Measurements typed in by the user go through model_create_profile_from_rows, which passes
    // false.
    nb::dict imported;
    imported["imported"_name] = true;
    nb::object cpt = call_with_keywords(a.global("_CPT"),
                                        nb::make_tuple(rows, ground_level, a["cpt_rule"], a["min_layer_thickness"]),
                                        imported, provenance);
    return nb::make_tuple(name, cpt);
}

// Writes what both model kinds have in common. It is registered as an abstract method with a
// working body: each kind overrides _serialize and reaches this one through super, adding its
// model type.
nb::object model_serialize(const Args& a) {
    nb::handle self = a["self"];
    // Built once and shared by later calls. The puts below must follow this order exactly, because
    // Record compares each key with the next one expected and throws a logic_error on a mismatch;
    // done() throws when one of the ten is still missing. A new key therefore needs its put at the
    // same place.
    static const DictKeys keys{"construction_sequence", "calculation_options", "excavation_level",
                               "cone_resistance_reduction_type", "reduction_cone_resistance", "soil_names", "soils",
                               "profiles", "pile_types", "piles"};
    Record model(keys);
    model.put("construction_sequence"_name, enum_value(get_own(self, "_construction_sequence"_name)));
    model.put("calculation_options"_name, call_method(get_own(self, "_calculation_options"_name), "_serialize"_name));
    model.put("excavation_level"_name, get_own(self, "_excavation_level"_name));
    // Not a stored value: the property derives it from the reduction each time it is read.
    model.put("cone_resistance_reduction_type"_name, enum_value(get_own(self, "_cone_resistance_reduction_type"_name)));
    nb::object reduction = get_own(self, "_reduction_cone_resistance"_name);
    // None is written as 0. The reader can still tell it from a distance of 0 by the type written
    // just before, which is SAFE for None and BEGEMANN for a number.
    model.put("reduction_cone_resistance"_name, reduction.is_none() ? nb::int_(0) : reduction);
    // A list of the registry's keys, sorted on its own so that the registry keeps its order. The
    // soils written next follow the order of creation, so the two need not run in parallel:
    // creating Sand and then Clay gives the names Clay, Sand and the soils Sand, Clay.
    nb::list names = new_list(get_own(self, "_materials"_name));
    names.sort();
    model.put("soil_names"_name, names);
    model.put("soils"_name, call_method(self, "_serialize_materials"_name));
    model.put("profiles"_name, call_method(self, "_serialize_profiles"_name));
    model.put("pile_types"_name, call_method(self, "_serialize_pile_types"_name));
    model.put("piles"_name, call_method(self, "_serialize_piles"_name));
    return model.done();
}

// The objects of a registry written under their names, in registry order:
// each its `serialize(name)`, whose work `record` does here while it is the
// module's own `body`.
template <class Record>
nb::object serialize_registry(nb::handle registry, Body::Function body, Record&& record) {
    nb::list entries;
    for (nb::handle item : registry.attr("items"_name)()) {
        auto [name, entry] = unpack_pair(item);
        // The method is looked up on each entry, since a registry may hold entries of different
        // classes.
        Method serialize(entry, "serialize"_name);
        // The shortcut is taken only while the method found is the module's own. An entry whose
        // class overrides serialize has its override called with the name. The shortcut must build
        // the same entry as the method it replaces, or the document would depend on which path
        // ran. The conversion gives both branches one type.
        entries.append(serialize.runs(body) ? nb::object(record(entry, name)) : serialize(name));
    }
    return entries;
}

// The same list without a shortcut: each entry's serialize is called whatever its class. Pile
// types are written this way.
nb::object serialize_registry(nb::handle registry) {
    nb::list entries;
    for (nb::handle item : registry.attr("items"_name)()) {
        auto [name, entry] = unpack_pair(item);
        entries.append(call_method(entry, "serialize"_name, name));
    }
    return entries;
}

// Declares the abstract base. ABCMeta refuses to instantiate a class while _default_materials or
// _serialize is still abstract, so a further model kind has to define both.
void declare_model(ModuleBody& body) {
    ClassStatement cls(body, "_Model", {}, body["ABCMeta"]);
    cls.attribute("_SOIL_VERSION", nb::int_(1003));
    cls.attribute("_PILORA_VERSION", nb::int_(1011));
    cls.method("__init__",
               "(self, construction_sequence: ConstructionSequence, calculation_options: _CalculationOptions, "
               "excavation_level: float, reduction_cone_resistance: float = None, *, "
               "create_default_materials: bool = True)",
               [](const Args& a) {
                   nb::handle self = a["self"];
                   set_attributes(a, {"_construction_sequence", "_calculation_options", "_excavation_level",
                                      "_reduction_cone_resistance"});
                   // The four registries are made per instance and must exist before the default
                   // materials are created, because _create_material reads and fills _materials.
                   // Python dicts keep insertion order, so the order of creation is the order in
                   // which entries are written to the document.
                   set_own(self, "_materials"_name, nb::dict());
                   set_own(self, "_profiles"_name, nb::dict());
                   set_own(self, "_pile_types"_name, nb::dict());
                   set_own(self, "_piles"_name, nb::dict());
                   // Goes through self during the base's constructor, so the subclass's list of
                   // materials is already the one used.
                   if (truthy(a["create_default_materials"])) self.attr("_create_default_materials"_name)();
               });
    // The public properties return the serialized form, built afresh at each access, and not the
    // registries themselves. Reading one in a loop serializes everything each time, so keep the
    // result when it is needed more than once.
    cls.property("materials", {.get = [](const Args& a) { return a["self"].attr("_serialize_materials"_name)(); },
                               .get_signature = "(self) -> Dict[str, Dict[str, Any]]",
                               .doc = "Lists all materials currently in de model"});
    cls.property("profiles", {.get = [](const Args& a) { return a["self"].attr("_serialize_profiles"_name)(); },
                              .get_signature = "(self) -> List[Dict[str, Any]]",
                              .doc = "Lists all profiles currently in the model"});
    cls.property("pile_types", {.get = [](const Args& a) { return a["self"].attr("_serialize_pile_types"_name)(); },
                                .get_signature = "(self) -> List[Dict[str, Any]]",
                                .doc = "Lists all pile types currently in the model"});
    cls.property("piles", {.get = [](const Args& a) { return a["self"].attr("_serialize_piles"_name)(); },
                           .get_signature = "(self) -> List[Dict[str, Any]]",
                           .doc = "Lists all piles currently in the model"});
    // The getter does nothing; it is there for subclasses to replace. _serialize is abstract too,
    // but its body is used through super.
    cls.abstract_property("_default_materials", {.get = [](const Args&) {}, .get_signature = "(self) -> List[tuple]"});
    // None: the safe method of the standard; a number is a distance for
    // Begemann's method. A truth value is no distance and reduces by hand.
    cls.property("_cone_resistance_reduction_type",
                 {.get =
                      [](const Args& a) -> nb::object {
                          // Python's bool is a subclass of int, so the bool test has to come
                          // before the number tests, or True would count as a distance of 1. As
                          // written, None gives SAFE, 0 and 2.5 give BEGEMANN, and True or a text
                          // gives MANUAL.
                          nb::object reduction = get_own(a["self"], "_reduction_cone_resistance"_name);
                          nb::handle member = "MANUAL"_name;
                          if (reduction.is_none()) member = "SAFE"_name;
                          else if (!nb::isinstance<nb::bool_>(reduction) &&
                                   (nb::isinstance<nb::int_>(reduction) || nb::isinstance<nb::float_>(reduction)))
                              member = "BEGEMANN"_name;
                          return a.global("_ReductionConeResistance").attr(member);
                      },
                  .get_signature = "(self) -> _ReductionConeResistance"});
    cls.method("generate_input_file", "(self, metadata: Metadata = None, *, as_file: bool = False) -> "
               "Union[File, BytesIO]",
               "Validates the model and returns the pile program's input file (.foi).\n"
               "\n"
               ":param metadata: metadata to be written to the input file; None for default data\n"
               ":param as_file: the result type: a BytesIO (default) or, when True, a File\n",
               model_generate_input_file);
    // Builds the whole document: the model's content first, then the metadata under its own key.
    // Nothing is checked here; generate_input_file calls _validate beforehand.
    cls.method("_generate_input", "(self, metadata: Metadata = None) -> Dict[str, Any]", [](const Args& a) {
        nb::handle metadata = a["metadata"];
        nb::dict document;
        // Copies the entries into a new dict, so adding the metadata does not alter the dict that
        // _serialize returned.
        document.update(a["self"].attr("_serialize"_name)());
        // Metadata that is None, or false in any other way, is replaced by a Metadata made without
        // arguments, so the document has this key in either case.
        nb::object header = truthy(metadata) ? nb::borrow(metadata) : a.global("Metadata")();
        document["metadata"_name] = header.attr("_serialize"_name)();
        return document;
    });
    // Tests only that the three registries are not empty and reports the first that is: a new
    // model is told about profiles, even though pile types and piles are missing too. Names,
    // limits and layer materials are tested when entries are created, so writing into a registry
    // directly passes those rules by.
    cls.method("_validate", "(self) -> None", [](const Args& a) {
        nb::handle self = a["self"];
        nb::object model_error = a.global("ModelError");
        if (nb::len(get_own(self, "_profiles"_name)) == 0)
            raise_error(model_error, "Invalid model: create or import at least 1 profile.");
        if (nb::len(get_own(self, "_pile_types"_name)) == 0)
            raise_error(model_error, "Invalid model: create at least 1 pile type.");
        if (nb::len(get_own(self, "_piles"_name)) == 0)
            raise_error(model_error, "Invalid model: create at least 1 pile.");
    });
    cls.method("_create_material", "(self, name: str, material: _Material) -> None", [](const Args& a) {
        nb::handle name = a["name"];
        // The registry is the dict itself, not a copy, so the store at the end changes the model.
        // Both checks come before it.
        nb::object materials = get_own(a["self"], "_materials"_name), model_error = a.global("ModelError");
        if (contains(materials, name))
            raise_error(model_error, message("Material with name '{}' already exists", name));
        // Python's len counts characters, not encoded bytes, so an accented letter counts as one.
        if (nb::len(name) > MAX_MATERIAL_NAME)
            raise_error(model_error, "Name of material can be max. 25 characters long");
        materials[name] = a["material"];
    });
    cls.method("_create_default_materials", "(self) -> None", model_create_default_materials);
    cls.method("_create_profile", "(self, name: str, profile: _Profile) -> None", model_create_profile);
    // Static, so a GEF file can be read without a model. It returns the name along with the CPT
    // because an import may be given no name of its own.
    cls.static_method("_cpt_from_gef_data",
                      "(gef_data: GEFData, manual_ground_level: float = None, *, cpt_rule: CPTRule = CPTRule.NEN, "
                      "min_layer_thickness: float = 0.1) -> Tuple[str, _CPT]",
                      model_cpt_from_gef_data);
    cls.method("_create_pile_type", "(self, name: str, pile_type: _PileType) -> None", [](const Args& a) {
        nb::handle name = a["name"];
        // The base refuses only a name already taken; pile types have no limit on number or name
        // length here. BearingPilesModel puts its verification rule in front of this.
        nb::object pile_types = get_own(a["self"], "_pile_types"_name);
        if (contains(pile_types, name))
            raise_error(a.global("ModelError"), message("Pile type with name '{}' already exists", name));
        pile_types[name] = a["pile_type"];
    });
    cls.method("_create_pile", "(self, name: str, pile: _Pile) -> None", [](const Args& a) {
        nb::handle name = a["name"];
        nb::object piles = get_own(a["self"], "_piles"_name), model_error = a.global("ModelError");
        // The name is tested before the limit, the other way round from profiles: with 200 piles
        // in the model, a name already in use is reported as such. With 199 piles a new one is
        // still accepted and becomes the 200th.
        if (contains(piles, name)) raise_error(model_error, message("Pile with name '{}' already exists", name));
        if (nb::len(name) > MAX_PILE_NAME) raise_error(model_error, "Name of pile can be max. 10 characters long");
        if (nb::len(piles) >= MAX_PILES) raise_error(model_error, "Maximum number of piles reached (200)");
        piles[name] = a["pile"];
    });
    cls.abstract_method("_serialize", "(self) -> Dict[str, Any]", model_serialize);
    cls.method("_serialize_materials", "(self) -> Dict[str, Dict[str, Any]]", [](const Args& a) {
        // Materials are written as a dict keyed by name, while profiles, pile types and piles
        // become lists. That is why a material's serialize takes no name and why this loop does
        // not use serialize_registry.
        nb::dict soils;
        for (nb::handle item : get_own(a["self"], "_materials"_name).attr("items"_name)()) {
            auto [name, material] = unpack_pair(item);
            Method serialize(material, "serialize"_name);
            // The same shortcut as in serialize_registry: material_record stands in only while
            // serialize is the module's own, and an override is called.
            soils[name] = serialize.runs(material_serialize) ? nb::object(material_record(material)) : serialize();
        }
        return soils;
    });
    cls.method("_serialize_profiles", "(self) -> List[Dict[str, Any]]",
               [](const Args& a) {
                   // profile_record needs the call's arguments besides the profile and its name,
                   // so the lambda carries them in by reference; it is used only during this call.
                   // pile_record takes just the entry and the name and is passed as it is.
                   return serialize_registry(get_own(a["self"], "_profiles"_name), profile_serialize,
                                             [&](nb::handle profile, nb::handle name) {
                                                 return profile_record(a, profile, name);
                                             });
               });
    cls.method("_serialize_pile_types", "(self) -> List[Dict[str, Any]]",
               [](const Args& a) { return serialize_registry(get_own(a["self"], "_pile_types"_name)); });
    cls.method("_serialize_piles", "(self) -> List[Dict[str, Any]]",
               [](const Args& a) {
                   return serialize_registry(get_own(a["self"], "_piles"_name), pile_serialize, pile_record);
               });
    cls.finish();
}

// --- Shared by both model kinds

// `BearingPilesModel(...)` and `TensionPilesModel(...)`: the base with the same values.
nb::object model_kind_init(const Args& a) {
    // Hands the values on unchanged. The base then stores them, makes the registries and, if
    // asked, creates the default materials of the kind being constructed. create_default_materials
    // is keyword-only in the base, so it cannot be given by position.
    a.super().attr("__init__"_name)(a["construction_sequence"], a["calculation_options"], a["excavation_level"],
                                    a["reduction_cone_resistance"],
                                    "create_default_materials"_a = a["create_default_materials"]);
    return nb::none();
}

// The profile arguments of each model kind after the phreatic level.
struct ProfileKind {
    // Unused places are null because the rest of the array is zero-initialised. The tension kind
    // gives 2 names and stops at the third place; the bearing kind fills all 5 and stops at the
    // array's end. A sixth name needs a larger array.
    const char* names[5];  // ends at the first null
};
// Each name serves twice, as an argument in the signature of create_profile and import_profile and
// as a keyword of _Profile, so it must be spelt the same in both. The order is free, since the
// values are passed by keyword.
constexpr ProfileKind BEARING_PROFILE{{"pile_tip_level", "overconsolidation_ratio", "top_positive_skin_friction",
                                       "bottom_negative_skin_friction", "expected_ground_level_settlement"}},
    TENSION_PROFILE{{"pile_tip_level", "top_tension_zone"}};

// Used by both ways of making a profile. The kind comes from the constant its method was declared
// with, so a method that calls this must be registered as a Body with a pointer to a ProfileKind.
nb::object make_profile(const Args& a, nb::handle cpt) {
    nb::dict levels;
    for (const char* name : a.constant<ProfileKind>().names) {
        if (!name) break;
        levels[interned(name)] = a[name];
    }
    return call(a.global("_Profile"), nb::make_tuple(cpt, a["layers"], a["x"], a["y"], a["phreatic_level"]), levels);
}

nb::object model_create_profile_from_rows(const Args& a) {
    nb::handle measurements = a["measurements"];
    // The level of the first row is taken as ground level: rows (1.2, 0.5) and (1.0, 3.4) give
    // 1.2. The measurements therefore may not be empty, and the row at the surface has to come
    // first.
    nb::object ground_level = measurements[0][0];
    nb::list rows;
    // Each row becomes a new list, so tuples are accepted and the CPT does not share row objects
    // with the caller.
    for (nb::handle row : measurements) rows.append(new_list(row));
    nb::object cpt =
        a.global("_CPT")(rows, ground_level, a["cpt_rule"], a["min_layer_thickness"], "imported"_a = false);
    // The CPT and the profile are built before the name and the layers are checked, so a value
    // their constructors refuse is reported ahead of a duplicate name or an unknown material.
    a["self"].attr("_create_profile"_name)(a["name"], make_profile(a, cpt));
    return nb::none();
}

nb::object model_import_profile(const Args& a) {
    // Called through self with the first two values by position and the options by keyword, as the
    // static method's signature demands. A manual ground level of None makes it read the level
    // from the file.
    auto [cpt_name, cpt] = unpack_pair(a["self"].attr("_cpt_from_gef_data"_name)(
        a["cpt"], a["manual_ground_level"], "cpt_rule"_a = a["cpt_rule"],
        "min_layer_thickness"_a = a["min_layer_thickness"]));
    nb::object profile = make_profile(a, cpt);
    nb::handle name = a["name"];
    // None and an empty text both take the name from the CPT. The usual duplicate check applies to
    // that name too, so importing one file twice without a name is refused the second time.
    a["self"].attr("_create_profile"_name)(truthy(name) ? nb::borrow(name) : cpt_name, profile);
    return nb::none();
}

// The order is that of the positional arguments of _BearingPileTypeConfig, because
// create_pile_type passes the values without keywords. Moving an entry would hand values to the
// wrong parameters without an error at compile time. Each name must also be an argument of
// create_pile_type's Python signature.
constexpr const char* BEARING_CONFIGURATION[] = {
    "pile_type", "slip_layer", "type_sand_gravel", "type_clay_loam_peat", "type_p", "load_settlement_curve",
    "material", "factor_sand_gravel", "factor_clay_loam_peat", "factor_pile_class", "e_modulus",
    "slip_layer_adhesion", "use_pre_2016", "as_prefab", "qciii_reduction", "overrule_tip_section_factor",
    "overrule_tip_shape_factor"};
// Six names in the positional order of _TensionPileTypeConfig. It starts with type_sand_gravel, as
// this kind takes no pile_type or slip_layer.
constexpr const char* TENSION_CONFIGURATION[] = {"type_sand_gravel", "type_clay_loam_peat", "material",
                                                 "factor_sand_gravel", "factor_clay_loam_peat",
                                                 "unit_weight_material"};

// A new pile type's configuration, made of the arguments of its names in order.
template <std::size_t N>
void create_pile_type(const Args& a, const char* config_class, const char* const (&names)[N]) {
    // The array's length is deduced, so adding a name to a list needs no count changed here.
    // Arguments the user left out arrive as their defaults, mostly None, and are passed on like
    // the others.
    nb::list arguments;
    for (const char* name : names) arguments.append(a[name]);
    nb::object config = call(a.global(config_class), nb::tuple(arguments), nb::dict());
    nb::object pile_type = a.global("_PileType")(a["shape"], config);
    // Stored through self, so for a bearing model the verification rule is applied before the
    // duplicate check. The configuration and pile type already exist by then, so their own errors
    // come first.
    a["self"].attr("_create_pile_type"_name)(a["name"], pile_type);
}

// A type of its own for the number, because a method's constant is fetched by its type.
struct ModelType {
    int number;
};
// The numbers are written to the document as model_type. The objects have static storage, so the
// pointers given to Body stay valid for as long as the module's methods can be called.
constexpr ModelType BEARING{0}, TENSION{1};

nb::object model_kind_serialize(const Args& a) {
    nb::dict model;
    // The type is put in first and the shared content added after it, which makes model_type the
    // first key. The shared record has no key of that name, so the update does not replace it.
    model["model_type"_name] = nb::int_(a.constant<ModelType>().number);
    model.update(a.super().attr("_serialize"_name)());
    return model;
}

// --- The documentation both kinds share, in pieces.

constexpr const char* MODEL_ARGUMENTS =
    ":param construction_sequence: the construction sequence of the model\n"
    ":param calculation_options: the calculation options\n"
    ":param excavation_level: excavation level [m]\n"
    ":param reduction_cone_resistance: distance from the pile edge to the excavation boundary [m], to apply the\n"
    "    Begemann reduction of the cone resistance; None applies the safe (NEN) reduction\n"
    ":param create_default_materials: whether the model starts with the pile program's default materials\n";

// Stops after diameter_d50, the last argument both kinds have in common before they part. Each
// kind appends its own lines, ending with color, so the text follows the order of its signature.
constexpr const char* MATERIAL_HEAD =
    "Creates a material and adds it to the model.\n\n"
    ":param name: name of the new material (max. 25 characters, not yet in the model)\n"
    ":param soil_type: soil type [-]\n"
    ":param gamma_unsat: gamma-unsaturated, dry [kN/m³]\n"
    ":param gamma_sat: gamma-saturated, wet [kN/m³]\n"
    ":param friction_angle: phi [degree]\n"
    ":param diameter_d50: median [mm]\n";

// Ends at pile_tip_level, where the signatures of the two kinds part. The kind's zone text comes
// next and CPT_ARGUMENTS last.
constexpr const char* PROFILE_HEAD =
    "Creates a profile from CPT measurements and adds it to the model.\n\n"
    ":param name: name of the new profile, unique in the model\n"
    ":param layers: list of layers.\n"
    ":param x: [m]\n"
    ":param y: [m]\n"
    ":param measurements: CPT measurement rows: (level [m], qc-value [MPa])\n"
    ":param phreatic_level: [m]\n"
    ":param pile_tip_level: [m]\n";

// Has no measurements line, since those come from the file. The kind's zone text follows, then
// IMPORT_TAIL and CPT_ARGUMENTS, in the order of import_profile's arguments.
constexpr const char* IMPORT_HEAD =
    "Imports a profile from a parsed CPT file and adds it to the model.\n\n"
    ":param cpt: the parsed CPT file\n"
    ":param layers: list of layers.\n"
    ":param x: [m]\n"
    ":param y: [m]\n"
    ":param phreatic_level: [m]\n"
    ":param pile_tip_level: [m]\n";

// Kept apart from the head because these two arguments come after the levels that differ per kind.
constexpr const char* IMPORT_TAIL =
    ":param name: name of the new profile, unique in the model; None takes the name of the CPT\n"
    ":param manual_ground_level: ground level [m] overriding the one read from the CPT; None uses the CPT's\n";

constexpr const char* CPT_ARGUMENTS =
    ":param cpt_rule: CPT interpretation rule\n"
    ":param min_layer_thickness: minimum layer thickness [m]\n";

// --- BearingPilesModel

void declare_bearing_model(ModuleBody& body) {
    // The texts are declared before cls and so are destroyed after it, which keeps the c_str()
    // pointers valid while the class is put together. The first piece is a std::string because two
    // character pointers cannot be joined with +.
    const std::string model_doc = std::string("Bearing Piles (EC7-NL) model.\n\n") + MODEL_ARGUMENTS;
    const std::string material_doc =
        std::string(MATERIAL_HEAD) + ":param color: colour of the material; None for white\n";
    const std::string zone =
        ":param overconsolidation_ratio: overconsolidation ratio of bearing zone [-]\n"
        ":param top_positive_skin_friction: top of positive skin friction [m]\n"
        ":param bottom_negative_skin_friction: bottom of negative skin friction [m]\n"
        ":param expected_ground_level_settlement: [m]\n";
    const std::string profile_doc = PROFILE_HEAD + zone + CPT_ARGUMENTS;
    const std::string import_doc = IMPORT_HEAD + zone + IMPORT_TAIL + CPT_ARGUMENTS;
    ClassStatement cls(body, "BearingPilesModel", {body["_Model"]});
    cls.method("__init__",
               "(self, construction_sequence: ConstructionSequence, "
               "calculation_options: BearingPilesCalculationOptions, excavation_level: float, "
               "reduction_cone_resistance: float = None, *, create_default_materials: bool = True)",
               model_doc.c_str(), model_kind_init);
    cls.method("create_material",
               "(self, name: str, soil_type: SoilType, gamma_unsat: float, gamma_sat: float, "
               "friction_angle: float, diameter_d50: float = 0.2, color: Color = None) -> None",
               material_doc.c_str(), [](const Args& a) {
                   // The friction angle is passed under the keyword phi. Cohesion, cu, cc, ca and
                   // e0, which the default materials do set, are not passed and stay at the
                   // defaults of _Material.
                   nb::object material =
                       a.global("_Material")(a["soil_type"], a["gamma_unsat"], a["gamma_sat"], a["color"],
                                             "phi"_a = a["friction_angle"], "diameter_d50"_a = a["diameter_d50"]);
                   a["self"].attr("_create_material"_name)(a["name"], material);
               });
    cls.method("create_profile",
               "(self, name: str, layers: List[ProfileLayer], x: float, y: float, "
               "measurements: List[Tuple[float, float]], phreatic_level: float, pile_tip_level: float, "
               "overconsolidation_ratio: float, top_positive_skin_friction: float, "
               "bottom_negative_skin_friction: float, expected_ground_level_settlement: float, *, "
               "cpt_rule: CPTRule = CPTRule.NEN, min_layer_thickness: float = 0.1) -> None",
               profile_doc.c_str(), Body(model_create_profile_from_rows, &BEARING_PROFILE));
    // Shares its function with the tension kind; the constant in Body selects which level
    // arguments are read.
    cls.method("import_profile",
               "(self, cpt: GEFData, layers: List[ProfileLayer], x: float, y: float, phreatic_level: float, "
               "pile_tip_level: float, overconsolidation_ratio: float, top_positive_skin_friction: float, "
               "bottom_negative_skin_friction: float, expected_ground_level_settlement: float, "
               "name: str = None, manual_ground_level: float = None, *, cpt_rule: CPTRule = CPTRule.NEN, "
               "min_layer_thickness: float = 0.1) -> None",
               import_doc.c_str(), Body(model_import_profile, &BEARING_PROFILE));
    // A verification calculates one pile type.
    cls.method("_create_pile_type", "(self, name: str, pile_type: _PileType) -> None", [](const Args& a) {
        nb::handle self = a["self"];
        // The rule looks at the pile types already present, so the first one passes and the second
        // is refused, whatever its name. The base's duplicate check is therefore not reached in a
        // verification that has its one pile type. Other calculation types go straight on to the
        // base.
        nb::object main_type = get_own(get_own(self, "_calculation_options"_name), "_main_calculation_type"_name);
        if (main_type.equal(a.global("_MainCalculationType").attr("VERIFICATION"_name)) &&
            nb::len(get_own(self, "_pile_types"_name)) > 0)
            raise_error(a.global("ModelError"),
                        "Cannot create more than 1 pile type in combination with calculation of type 'Verification'");
        a.super().attr("_create_pile_type"_name)(a["name"], a["pile_type"]);
    });
    // The arguments after name and shape are named in BEARING_CONFIGURATION in this same order. A
    // new argument has to be added to that list too, or its value would be accepted and never
    // reach the configuration.
    cls.method("create_pile_type",
               "(self, name: str, shape: _PileShape, pile_type: PileType, slip_layer: PileSlipLayer, "
               "type_sand_gravel: PileType = None, type_clay_loam_peat: PileTypeClayLoamPeat = None, "
               "type_p: PileType = None, load_settlement_curve: PileLoadSettlementCurve = None, "
               "material: PileMaterial = None, factor_sand_gravel: float = None, "
               "factor_clay_loam_peat: float = None, factor_pile_class: float = None, e_modulus: float = None, "
               "slip_layer_adhesion: float = None, *, use_pre_2016: bool = False, as_prefab: bool = False, "
               "qciii_reduction: float = None, overrule_tip_section_factor: float = None, "
               "overrule_tip_shape_factor: float = None) -> None",
               "Creates a pile type and adds it to the model.\n"
               "\n"
               ":param name: name of the new pile type, unique in the model\n"
               ":param shape: the pile's shape, an instance of a shape class\n"
               ":param pile_type: predefined or user-defined pile type; only certain types are valid with\n"
               "    the given shape\n"
               ":param slip_layer: slip layer\n"
               ":param type_sand_gravel: pile type for alpha_s sand/gravel\n"
               ":param type_clay_loam_peat: pile type for alpha_s clay/loam/peat\n"
               ":param type_p: pile type for alpha_p\n"
               ":param load_settlement_curve: curve of pile load against settlement\n"
               ":param material: pile material\n"
               ":param factor_sand_gravel: alpha_s sand/gravel [-], for a user-defined type_sand_gravel\n"
               ":param factor_clay_loam_peat: alpha_s clay/loam/peat [-], for a user-defined "
               "type_clay_loam_peat\n"
               ":param factor_pile_class: alpha_p [-], for a user-defined type_p\n"
               ":param e_modulus: Young's modulus of the pile material [kN/m2], for a user-defined material\n"
               ":param slip_layer_adhesion: representative cohesion of the slip layer [kN/m2], for a\n"
               "    user-defined slip layer\n"
               ":param use_pre_2016: use the rules from before 2016\n"
               ":param as_prefab: as prefab\n"
               ":param qciii_reduction: qc;III reduction [%]\n"
               ":param overrule_tip_section_factor: pile tip cross-section factor s [-]\n"
               ":param overrule_tip_shape_factor: pile tip shape factor beta [-]\n",
               [](const Args& a) { create_pile_type(a, "_BearingPileTypeConfig", BEARING_CONFIGURATION); });
    cls.method("create_pile",
               "(self, name: str, x: float, y: float, pile_head_level: float, surcharge: float, "
               "limit_state_str_geo: float, serviceability_limit_state: float) -> None",
               "Creates a pile and adds it to the model.\n"
               "\n"
               ":param name: name of the new pile, unique in the model (max. 10 characters)\n"
               ":param x: [m]\n"
               ":param y: [m]\n"
               ":param pile_head_level: [m R.L.]\n"
               ":param surcharge: [kN/m2]\n"
               ":param limit_state_str_geo: load in the limit state STR/GEO [kN]\n"
               ":param serviceability_limit_state: load in the serviceability limit state [kN]\n",
               [](const Args& a) {
                   // The loads are passed by keyword because the two kinds give _Pile different
                   // ones: surcharge and two limit-state loads here, load_max_min for tension
                   // piles.
                   nb::object pile =
                       a.global("_Pile")(a["x"], a["y"], "pile_head_level"_a = a["pile_head_level"],
                                         "surcharge"_a = a["surcharge"],
                                         "limit_state_str_geo"_a = a["limit_state_str_geo"],
                                         "serviceability_limit_state"_a = a["serviceability_limit_state"]);
                   a["self"].attr("_create_pile"_name)(a["name"], pile);
               });
    // Replaces the base's abstract property, one of the two members that must be defined before
    // the class can be instantiated; _serialize below is the other.
    cls.property("_default_materials", {.get = bearing_default_materials,
                                        .get_signature = "(self) -> List[tuple]"});
    // Writes model_type 0 ahead of the shared content. The tension kind registers the same
    // function with its own constant.
    cls.method("_serialize", "(self) -> Dict[str, Any]", Body(model_kind_serialize, &BEARING));
    cls.finish();
}

// --- TensionPilesModel

void declare_tension_model(ModuleBody& body) {
    const std::string model_doc = std::string("Tension Piles (EC7-NL) model.\n\n") + MODEL_ARGUMENTS;
    // The lines on cone resistance, tension and void ratios stand between the shared head and
    // color, as those arguments do in the signature.
    const std::string material_doc = std::string(MATERIAL_HEAD) +
                                     ":param max_cone_resist_type: [-]\n"
                                     ":param max_cone_resist: [MPa]\n"
                                     ":param apply_tension: True (default) / False\n"
                                     ":param min_void_ratio: [-]\n"
                                     ":param max_void_ratio: [-]\n"
                                     ":param color: colour of the material; None for white\n";
    const std::string zone = ":param top_tension_zone: Top of tension zone [m]\n";
    const std::string profile_doc = PROFILE_HEAD + zone + CPT_ARGUMENTS;
    const std::string import_doc = IMPORT_HEAD + zone + IMPORT_TAIL + CPT_ARGUMENTS;
    ClassStatement cls(body, "TensionPilesModel", {body["_Model"]});
    cls.method("__init__",
               "(self, construction_sequence: ConstructionSequence, "
               "calculation_options: TensionPilesCalculationOptions, excavation_level: float, "
               "reduction_cone_resistance: float = None, *, create_default_materials: bool = True)",
               model_doc.c_str(), model_kind_init);
    cls.method("create_material",
               "(self, name: str, soil_type: SoilType, gamma_unsat: float, gamma_sat: float, "
               "friction_angle: float, diameter_d50: float = 0.2, "
               "max_cone_resist_type: MaxConeResistType = MaxConeResistType.STANDARD, "
               "max_cone_resist: float = 0.0, apply_tension: bool = True, min_void_ratio: float = 0.4, "
               "max_void_ratio: float = 0.8, color: Color = None) -> None",
               material_doc.c_str(), [](const Args& a) {
                   // apply_tension is passed under the keyword use_tension and friction_angle
                   // under phi; the other keywords have the names of their arguments.
                   nb::object material = a.global("_Material")(
                       a["soil_type"], a["gamma_unsat"], a["gamma_sat"], a["color"], "phi"_a = a["friction_angle"],
                       "diameter_d50"_a = a["diameter_d50"], "max_cone_resist_type"_a = a["max_cone_resist_type"],
                       "max_cone_resist"_a = a["max_cone_resist"], "use_tension"_a = a["apply_tension"],
                       "min_void_ratio"_a = a["min_void_ratio"], "max_void_ratio"_a = a["max_void_ratio"]);
                   a["self"].attr("_create_material"_name)(a["name"], material);
               });
    // top_tension_zone takes the place of the four bearing levels after pile_tip_level. It must
    // match the name in TENSION_PROFILE, by which make_profile reads it.
    cls.method("create_profile",
               "(self, name: str, layers: List[ProfileLayer], x: float, y: float, "
               "measurements: List[Tuple[float, float]], phreatic_level: float, pile_tip_level: float, "
               "top_tension_zone: float, *, cpt_rule: CPTRule = CPTRule.NEN, "
               "min_layer_thickness: float = 0.1) -> None",
               profile_doc.c_str(), Body(model_create_profile_from_rows, &TENSION_PROFILE));
    cls.method("import_profile",
               "(self, cpt: GEFData, layers: List[ProfileLayer], x: float, y: float, phreatic_level: float, "
               "pile_tip_level: float, top_tension_zone: float, name: str = None, "
               "manual_ground_level: float = None, *, cpt_rule: CPTRule = CPTRule.NEN, "
               "min_layer_thickness: float = 0.1) -> None",
               import_doc.c_str(), Body(model_import_profile, &TENSION_PROFILE));
    // The base's _create_pile_type is not overridden for this kind, so the only check at storing
    // is for a duplicate name, and there may be several pile types.
    cls.method("create_pile_type",
               "(self, name: str, shape: _PileShape, type_sand_gravel: PileType, "
               "type_clay_loam_peat: PileTypeClayLoamPeat, material: PileMaterial, "
               "factor_sand_gravel: float = None, factor_clay_loam_peat: float = None, "
               "unit_weight_material: float = None) -> None",
               "Creates a pile type and adds it to the model.\n"
               "\n"
               ":param name: name of the new pile type, unique in the model\n"
               ":param shape: the pile's shape, an instance of a shape class\n"
               ":param type_sand_gravel: pile type for alpha_t sand/gravel; only certain types are valid\n"
               "    with the given shape\n"
               ":param type_clay_loam_peat: pile type for alpha_t clay/loam/peat\n"
               ":param material: pile material\n"
               ":param factor_sand_gravel: alpha_t sand/gravel [-], for a user-defined type_sand_gravel\n"
               ":param factor_clay_loam_peat: alpha_t clay/loam/peat [-], for a user-defined "
               "type_clay_loam_peat\n"
               ":param unit_weight_material: unit weight of the pile material [kN/m3], for a user-defined\n"
               "    material\n",
               [](const Args& a) { create_pile_type(a, "_TensionPileTypeConfig", TENSION_CONFIGURATION); });
    cls.method("create_pile",
               "(self, name: str, x: float, y: float, pile_head_level: float, "
               "load_max_min: Tuple[float, float] = None) -> None",
               "Creates a pile and adds it to the model.\n"
               "\n"
               ":param name: name of the new pile, unique in the model (max. 10 characters)\n"
               ":param x: [m]\n"
               ":param y: [m]\n"
               ":param pile_head_level: [m R.L.]\n"
               ":param load_max_min: (maximum load [kN], minimum load [kN]) of alternating loads; None\n"
               "    when the pile has no alternating loads\n",
               [](const Args& a) {
                   // load_max_min is handed over as given, None included, which stands for a pile
                   // without alternating loads. The name is checked afterwards in _create_pile, as
                   // for bearing piles.
                   nb::object pile = a.global("_Pile")(a["x"], a["y"], "pile_head_level"_a = a["pile_head_level"],
                                                       "load_max_min"_a = a["load_max_min"]);
                   a["self"].attr("_create_pile"_name)(a["name"], pile);
               });
    cls.property("_default_materials", {.get = tension_default_materials,
                                        .get_signature = "(self) -> List[tuple]"});
    // Writes model_type 1; the rest of the model's content comes from the base through super.
    cls.method("_serialize", "(self) -> Dict[str, Any]", Body(model_kind_serialize, &TENSION));
    cls.finish();
}

}  // namespace

// The base has to be declared first: both kinds read _Model back from the body as their base
// class. The two kinds do not depend on each other.
void declare_models(ModuleBody& body) {
    declare_model(body);
    declare_bearing_model(body);
    declare_tension_model(body);
}

}  // namespace tessam::pilora
