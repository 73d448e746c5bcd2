// The section model container, the encoder of its document and the open model.
#include "tessam/external/sectura/sectura/sectura.hpp"
#include "support/json.hpp"

namespace tessam::sectura {

namespace {

using namespace nb::literals;

// The id the next object of a list gets.
nb::int_ next_id(nb::handle self, nb::handle list) {
    // Ids count from 1: an empty list gives 1, a list of two gives 3. This keeps them unique as
    // long as entries are appended and not removed: taking the second out of three would make the
    // next id 3, which is already in use. The id must be taken before the new object is appended.
    return nb::int_(nb::len(get_own(self, list)) + 1);
}

// A reference by id names an object of this model only: another model's object
// would point at whatever this one holds under that id.
nb::object reference(const Args& a, const char* argument, nb::handle list, const char* type_name) {
    // The argument is fetched by name so that the same name can appear in the error message; it
    // must be a parameter of the calling method's signature.
    nb::handle object = a[argument];
    bool own = false;
    // The search compares identity, not equality, so a copy with the same id and values does not
    // count as this model's object. It walks the list from the start and stops at the first match.
    for (nb::handle entry : get_own(a["self"], list))
        if (entry.is(object)) {
            own = true;
            break;
        }
    // None ends up here too when a creator is called with it, since the creators append the
    // objects they have just made. The error is raised before the caller appends, so the model
    // stays as it was.
    if (!own)
        raise_error(PyExc_TypeError,
                    message("Argument '{}' is not an object of this model (got {})", argument, type_name_of(object)));
    // The result carries the id and a type name instead of the object, so the document refers to
    // an entry rather than repeating it. The type name is the caller's choice and not the object's
    // own class: both kinds of cross-section are referred to as "CrossSection".
    return a.global("_ReferenceElement")(get_own(object, "id"_name), type_name);
}

// The test is truth, not None, so an empty string counts as not given as well. The fallback is an
// ordinary argument, built before this call: a default object is made even when the given value
// wins.
nb::object given_or(nb::handle value, nb::object fallback) {
    return truthy(value) ? nb::borrow(value) : fallback;
}

// Creators call this last. When a constructor or a reference check raises first, the list is
// unchanged and the next call gets the same id again. Handing the object back lets them store and
// return it in one statement.
nb::object append(nb::handle self, nb::handle list, nb::object made) {
    get_own(self, list).attr("append"_name)(made);
    return made;
}

// The value a base material's table gives when the app gives none.
nb::object given_or_table(const Args& a, const char* argument, const char* table, const char* key) {
    // Since truth decides here too, a given 0 or empty string falls back to the table: a strength
    // of 0 gives the base material's strength.
    nb::handle given = a[argument];
    if (truthy(given)) return nb::borrow(given);
    // The table is read by base material first and by key second. It is touched just for values
    // not given, so a base material absent from the table causes no error here as long as the
    // value is given.
    return a.global(table)[a["base_material"]][interned(key)];
}

// --- _Model

nb::object create_matconcrete(const Args& a) {
    nb::handle self = a["self"];
    // The id is fixed before the object exists because the constructor takes it as its first
    // argument.
    nb::int_ id = next_id(self, "_mat_concrete_list"_name);
    // The base material supplies the name and the strength and is not itself handed to the new
    // object. The two moduli come from the arguments, so they keep their defaults whatever the
    // base material is.
    nb::object name = given_or_table(a, "name", "_MATERIAL_NAMES", "name");
    nb::object fck = given_or_table(a, "fck_28", "_MATERIAL_PROPERTIES", "fck");
    // Arguments and table are in MPa, the object holds Pa: 30 becomes 30000000.0. The product is a
    // Python one, so an integer strength works and still ends as a float.
    fck = fck * nb::float_(1e6);
    // A new state is made on each call, so materials created without one do not share a single
    // state object.
    nb::object thermal = given_or(a["thermal_state"], a.global("ThermalState")());
    nb::object material = a.global("MatConcreteEc2");
    // The moduli change from MPa to Pa like the strength: the default 32800 becomes 3.28e10. They
    // have numeric defaults in the signature, so there is no table to ask; a None given explicitly
    // goes straight to the conversion.
    nb::float_ e_modulus(to_float(a["e_modulus"]) * 1e6);
    nb::float_ g_modulus(to_float(a["g_modulus"]) * 1e6);
    // All values go by position, so this order must stay that of MatConcreteEc2's constructor. A
    // swap of two numbers, say of the moduli, would still be a valid call.
    nb::object made = material(
        id, name, e_modulus, g_modulus, a["poisson"], a["unit_mass"], a["specific_heat"], a["thermal_expansion"], a["thermal_conductivity"],
        a["is_default"], a["order_in_code"], thermal, fck, a["stone_diameter"], a["cement_class"],
        a["aggregate_type"], a["diagram_type"], a["silica_fume"], a["plain_concrete_diagram"], a["dep_params"]);
    return append(self, "_mat_concrete_list"_name, made);
}

// A tensile strength not given follows the yield strength and ratio in use, so
// a given yield strength never leaves the table's tensile strength below it.
nb::object create_matreinforcement(const Args& a) {
    nb::handle self = a["self"];
    // Reinforcement has its own list and so its own series of ids: the first steel is 1 even when
    // concretes exist already. An id therefore says which object is meant just together with its
    // type.
    nb::int_ id = next_id(self, "_mat_reinforcement_list"_name);
    nb::object name = given_or_table(a, "name", "_MATERIAL_NAMES", "name");
    nb::object thermal = given_or(a["thermal_state"], a.global("ThermalState")());
    // The yield strength stays in MPa until the tensile strength has been derived from it; scaling
    // it here already would multiply the derived value by 1e6 twice.
    nb::object fyk_mpa = given_or_table(a, "fyk", "_MATERIAL_PROPERTIES", "fyk");
    nb::object ratio = given_or_table(a, "ftk_by_fyk", "_MATERIAL_PROPERTIES", "ftk_by_fyk");
    // With a yield strength of 500 and a ratio of 1.08 this gives 540 MPa; giving 600 alone moves
    // it to 648. A given tensile strength is taken as it is, and the ratio handed on is not
    // recomputed from it.
    nb::object ftk = truthy(a["ftk"]) ? nb::borrow(a["ftk"]) : nb::object(fyk_mpa * ratio);
    nb::object epsuk = given_or_table(a, "epsuk", "_MATERIAL_PROPERTIES", "epsuk");
    nb::object material = a.global("MatReinforcementEc2");
    nb::float_ e_modulus(to_float(a["e_modulus"]) * 1e6);
    nb::float_ g_modulus(to_float(a["g_modulus"]) * 1e6);
    nb::object fyk = fyk_mpa * nb::float_(1e6);
    // The strain comes in units of 1e-4 and is stored as a plain ratio, so 500 becomes 0.05.
    nb::object epsuk_scaled = epsuk * nb::float_(1e-4);
    nb::object ftk_scaled = ftk * nb::float_(1e6);
    // The arguments go by position here as well. Note the order at the strengths: yield strength
    // in Pa, ratio without a unit, strain, then tensile strength in Pa.
    nb::object made = material(id, name, e_modulus, g_modulus, a["poisson"], a["unit_mass"], a["specific_heat"],
                               a["thermal_expansion"], a["thermal_conductivity"], a["is_default"],
                               a["order_in_code"], thermal, a["bar_surface"], fyk, ratio, epsuk_scaled, ftk_scaled,
                               a["class_"], a["type_"], a["fabrication"], a["diagram_type"]);
    return append(self, "_mat_reinforcement_list"_name, made);
}

nb::object model_generate_xml_input(const Args& a) {
    // The call goes through the Python attribute, so a subclass that overrides _serialize changes
    // what is sent. The result is plain data by then, which is why the next step needs no special
    // encoder.
    nb::object document = a["self"].attr("_serialize"_name)();
    nb::object text = json_dumps(a.global("json"), document, JsonOutput::utf8);
    // The order is JSON text, gzip, base64. Compression works on bytes, and b64encode gives bytes
    // again, so the final decode turns them into the string that the request holds.
    nb::object packed = a.global("gzip").attr("compress"_name)(text, "compresslevel"_a = 9);
    nb::dict request;
    request["input"_name] = a.global("base64").attr("b64encode"_name)(packed).attr("decode"_name)("ascii");
    nb::object reply;
    try {
        reply = a.global("_post_on_addon_endpoint")("fillsecturatemplate/v2/jobs/", request, "timeout"_a = 60);
    } catch (nb::python_error& e) {
        // An InternalError alone is turned into the message about the model. Other errors, for
        // instance one from a missing global or a failed connection raised under another type, go
        // on unchanged.
        if (!e.matches(a.global("InternalError"))) throw;
        Handling handling(e);
        // The caught error is passed along as the cause, so the details of the failure stay
        // available behind the general message.
        raise_error_from(PyExc_Exception, "Input file could not be generated, please check your model", e.value());
    }
    // The reply is unpacked in the reverse order, base64 first and gzip second. This stands
    // outside the try block, so a reply without "input_file" or with damaged data raises its own
    // error and not the one about the model.
    nb::object data =
        a.global("gzip").attr("decompress"_name)(decode_base64(a.global("base64"), reply["input_file"_name]));
    // Both ways out wrap the same decompressed bytes, already complete in memory; the choice
    // changes the type returned and not the content.
    if (truthy(a["as_file"])) return a.global("File").attr("from_data"_name)(data);
    return a.global("BytesIO")(data);
}

// The model's lists under their document keys, in document order.
constexpr const char* LISTS[][2] = {
    {"mat_concrete_list", "_mat_concrete_list"},
    {"mat_reinforcement_list", "_mat_reinforcement_list"},
    {"cross_section_list", "_cross_section_list"},
    {"reinforced_cross_section_list", "_reinforced_cross_section_list"},
    {"check_member_list", "_check_member_list"},
    {"check_section_list", "_check_section_list"},
    {"attribute_list", "_attribute_list"}};

// The document as JSON gives it back: each object as (class name, object),
// through the encoder.
nb::object model_serialize(const Args& a) {
    nb::handle self = a["self"];
    nb::dict document;
    // Each pair is the document key and the attribute holding the list. The keys enter the dict in
    // table order and a dict keeps that order, so the rows decide the order in the document.
    for (const auto& [member, list] : LISTS) {
        nb::list entries;
        // Entries keep the order of creation, so in the lists numbered by next_id the entry with
        // id 1 comes first. The class name is put beside each object because its encoded form
        // alone need not tell, for example, which of the two kinds of cross-section it is.
        for (nb::handle object : get_own(self, interned(list)))
            entries.append(nb::make_tuple(object.type().attr("__name__"_name), object));
        // A list with no entries still gets its key, with an empty list as value.
        document[interned(member)] = entries;
    }
    // The two settings objects stand for themselves, without a class name beside them, and follow
    // the lists.
    document["project_data"_name] = get_own(self, "_project_data"_name);
    document["code_settings"_name] = get_own(self, "_code_settings"_name);
    nb::object json = a.global("json");
    nb::dict options;
    // json takes the encoder as a class, not as an instance, and makes one for this call.
    options["cls"_name] = a.global("_EnumEncoder");
    // The trip through text and back leaves plain dicts, lists, strings, numbers, booleans and
    // None. Tuples come back as lists, so an entry reads ["MatConcreteEc2", {...}]. The result
    // shares nothing with the model, and changing it leaves the model as it is.
    nb::object text = call(json.attr("dumps"_name), nb::make_tuple(document), options);
    return json.attr("loads"_name)(text);
}

void declare_container(ModuleBody& body) {
    // The base class holds the state and the creators with a leading underscore, which return the
    // new objects and can be used by any kind of model built on it.
    ClassStatement cls(body, "_Model");
    cls.method("__init__", "(self, project_data: ProjectData = None, code_settings: CodeSettings = None) -> None",
               [](const Args& a) {
                   nb::handle self = a["self"];
                   // The lists must exist before the first creator runs, as next_id takes their
                   // length. The names are the same as in LISTS: a new list has to be added in
                   // both places, or it is either missing on serialising or never written to the
                   // document.
                   for (nb::handle list : {"_mat_concrete_list"_name, "_mat_reinforcement_list"_name,
                                           "_cross_section_list"_name, "_reinforced_cross_section_list"_name,
                                           "_check_member_list"_name, "_check_section_list"_name,
                                           "_attribute_list"_name})
                       nb::setattr(self, list, nb::list());
                   nb::handle project = a["project_data"], settings = a["code_settings"];
                   // Here the default is built just when it is needed, as the conditional
                   // evaluates one branch. A given object is stored itself, so later changes to it
                   // by the caller reach the document.
                   set_own(self, "_project_data"_name,
                           truthy(project) ? nb::borrow(project) : a.global("ProjectData")());
                   set_own(self, "_code_settings"_name,
                           truthy(settings) ? nb::borrow(settings) : a.global("CodeSettings")());
               });
    // The property hands out the stored object and has no setter: the project data can be changed
    // in place but not replaced through it.
    cls.property("project_data",
                 {.get = [](const Args& a) -> nb::object { return get_own(a["self"], "_project_data"_name); },
                  .get_signature = "(self) -> ProjectData"});
    cls.property("code_settings",
                 {.get = [](const Args& a) -> nb::object { return get_own(a["self"], "_code_settings"_name); },
                  .get_signature = "(self) -> CodeSettings"});
    // These defaults serve direct calls. Calls through OpenModel pass each argument explicitly, so
    // there the defaults of the public signature apply; the two signatures need to be changed
    // together.
    cls.method("_create_matconcrete_ec2",
               "(self, base_material: ConcreteMaterial, name: str = None, e_modulus: float = 32800.0, "
               "g_modulus: float = 13667.0, poisson: float = 0.2, unit_mass: float = 2500.0, "
               "specific_heat: float = 0.6, thermal_expansion: float = 1e-05, thermal_conductivity: float = 45.0, "
               "is_default: bool = False, order_in_code: int = 1, thermal_state: ThermalState = None, "
               "fck_28: (float) = None, stone_diameter: float = 0.016, "
               "cement_class: ConcCementClass = ConcCementClass.R, "
               "aggregate_type: ConcAggregateType = ConcAggregateType.QUARTZITE, "
               "diagram_type: ConcDiagramType = ConcDiagramType.PARABOLIC, silica_fume: bool = False, "
               "plain_concrete_diagram: bool = False, dep_params: ConcDependentParams = None) -> MatConcreteEc2",
               create_matconcrete);
    // For the name, the yield strength, the ratio and the strain, None means the base material's
    // table value; for the tensile strength it means yield strength times ratio. The moduli and
    // other numbers have fixed defaults that do not depend on the base material.
    cls.method("_create_matreinforcement_ec2",
               "(self, base_material: ReinforcementMaterial, name: str = None, e_modulus: float = 200000.0, "
               "g_modulus: float = 83333.0, poisson: float = 0.2, unit_mass: float = 7850.0, "
               "specific_heat: float = 0.6, thermal_expansion: float = 1e-05, thermal_conductivity: float = 45.0, "
               "is_default: bool = False, order_in_code: int = 1, thermal_state: ThermalState = None, "
               "bar_surface: BarSurface = BarSurface.RIBBED, fyk: (float) = None, ftk_by_fyk: (float) = None, "
               "epsuk: (float) = None, ftk: (float) = None, class_: ReinfClass = ReinfClass.B, "
               "type_: ReinfType = ReinfType.BARS, fabrication: ReinfFabrication = ReinfFabrication.HOT_ROLLED, "
               "diagram_type: ReinfDiagramType = ReinfDiagramType.BILINEAR_INCLINED) -> MatReinforcementEc2",
               create_matreinforcement);
    cls.method("_create_cross_section_component", "(self, name: str = None) -> CrossSectionComponent",
               [](const Args& a) {
                   nb::handle self = a["self"];
                   nb::object component = a.global("CrossSectionComponent");
                   // Component and parameter sections share this list and its ids: a component
                   // made first gets 1, a parameter section made next gets 2. A reinforced section
                   // can therefore refer to either kind in the same way.
                   nb::int_ id = next_id(self, "_cross_section_list"_name);
                   nb::object made = component(id, given_or(a["name"], nb::str("")));
                   return append(self, "_cross_section_list"_name, made);
               });
    cls.method("_create_cross_section_parameter",
               "(self, cross_section_type: CrossSectionType, material: MatConcrete, name: str = None, "
               "**parameters: Any) -> CrossSectionParameter",
               [](const Args& a) {
                   nb::handle self = a["self"];
                   nb::int_ id = next_id(self, "_cross_section_list"_name);
                   nb::object name = given_or(a["name"], nb::str(""));
                   // The material becomes a reference before the section is built, so a concrete
                   // from another model, or a reinforcement material, raises a TypeError and adds
                   // no section.
                   nb::tuple positional = nb::make_tuple(
                       id, name, a["cross_section_type"],
                       reference(a, "material", "_mat_concrete_list"_name, "MatConcrete"));
                   // The dimensions reach the constructor as keywords under the names the caller
                   // used, after the four positional values. Nothing here compares them with the
                   // section type, so that is left to the constructor. The cast to dict is sound
                   // because "**parameters" collects into a dict.
                   nb::object made =
                       call(a.global("CrossSectionParameter"), positional, nb::borrow<nb::dict>(a["parameters"]));
                   return append(self, "_cross_section_list"_name, made);
               });
    cls.method("_create_reinforced_cross_section",
               "(self, cross_section: CrossSection, name: str = None) -> ReinforcedCrossSection",
               [](const Args& a) {
                   nb::handle self = a["self"];
                   nb::int_ id = next_id(self, "_reinforced_cross_section_list"_name);
                   // The default name is built from the id, so the first section without a name is
                   // "R1". An empty name counts as not given and is replaced too.
                   nb::object name = given_or(a["name"], message("R{}", id));
                   // The section holds a reference to its cross-section, so the cross-section must
                   // have been created in this model first.
                   nb::object made = a.global("ReinforcedCrossSection")(
                       id, name, reference(a, "cross_section", "_cross_section_list"_name, "CrossSection"));
                   return append(self, "_reinforced_cross_section_list"_name, made);
               });
    cls.method("_create_check_member1d", "(self) -> CheckMember1D", [](const Args& a) {
        nb::handle self = a["self"];
        // A check member has nothing but its id here. Its type and other data are added separately
        // as an attribute that refers back to it.
        nb::object made = a.global("CheckMember1D")(next_id(self, "_check_member_list"_name));
        return append(self, "_check_member_list"_name, made);
    });
    cls.method("_add_check_section",
               "(self, check_member: CheckMember, reinf_section: ReinforcedCrossSection, "
               "description: str = None) -> CheckSection",
               [](const Args& a) {
                   nb::handle self = a["self"];
                   nb::int_ id = next_id(self, "_check_section_list"_name);
                   // The number follows the check sections and not the members: the second check
                   // section is "S2" even when it belongs to another member.
                   nb::object description = given_or(a["description"], message("S{}", id));
                   // The two references are resolved one after the other, so when both objects are
                   // foreign the error names check_member. Both have to succeed before the check
                   // section is made.
                   nb::object member = reference(a, "check_member", "_check_member_list"_name, "CheckMember");
                   nb::object section = reference(a, "reinf_section", "_reinforced_cross_section_list"_name,
                                                  "ReinforcedCrossSection");
                   nb::object made = a.global("StandardCheckSection")(id, description, member, section);
                   return append(self, "_check_section_list"_name, made);
               });
    cls.method("_add_member_data_ec2",
               "(self, member: CheckMember, member_type: MemberType, two_way_slab_type: TwoWaySlabType, "
               "calculation_setup: CalculationSetup = None, coeff_kx_for_wmax: (float) = None, "
               "exposure_class_data: ExposureClassesDataEc2 = None, creep_coefficient: (float) = None, "
               "relative_humidity: (float) = None) -> None",
               [](const Args& a) {
                   // The data refer to the member by id and get no id of their own. The reference
                   // is resolved while the arguments are built, so a member of another model
                   // raises before the list changes. The method gives nothing back, unlike the
                   // creators above.
                   append(a["self"], "_attribute_list"_name,
                          a.global("ConcreteMemberDataEc2")(
                              reference(a, "member", "_check_member_list"_name, "CheckMember"), a["member_type"],
                              a["two_way_slab_type"], a["calculation_setup"], a["coeff_kx_for_wmax"],
                              a["exposure_class_data"], a["creep_coefficient"], a["relative_humidity"]));
               });
    cls.method("generate_xml_input", "(self, *, as_file: bool = False) -> Union[BytesIO, File]",
               "Generates the input file XML representation of the sectura model.\n\n"
               "Warning: whether the input file describes a valid model depends on many things, among them the\n"
               "combination of certain parameters. No guarantee is given on this: the app developer must validate\n"
               "the model by hand thoroughly before using it in an automated way.\n\n"
               ":param as_file: return as BytesIO (default) or File",
               model_generate_xml_input);
    // It is a Python method and not just a C++ function because generate_xml_input calls it by
    // name on the object.
    cls.method("_serialize", "(self) -> Dict[str, Tuple[str, dict]]", model_serialize);
    cls.finish();
}


void declare_encoder(ModuleBody& body) {
    // The base class is taken from the module body, so json must already be there when this
    // declaration runs.
    ClassStatement cls(body, "_EnumEncoder", {body["json"].attr("JSONEncoder"_name)});
    cls.doc("To auto-serialize Enum type.");
    // Enumeration members by value, model objects by their own record.
    cls.method("default", "(self, o: Any) -> Any", [](const Args& a) -> nb::object {
        nb::handle o = a["o"];
        try {
            // json calls this method for objects it cannot write itself. The base version is asked
            // first and normally refuses with a TypeError, which leads to the two cases below.
            return a.super().attr("default"_name)(o);
        } catch (nb::python_error& e) {
            // An error of another type is not a refusal and goes on to the caller unchanged.
            if (!e.matches(PyExc_TypeError)) throw;
            Handling handling(e);
            // The enumeration test must come first, since members need have no _serialize method.
            // The value returned is encoded in turn.
            if (nb::isinstance(o, a.global("Enum"))) return o.attr("value"_name);
            // What an object returns may hold enumeration members or further objects; json then
            // calls this method again for those, so nesting is resolved level by level. An object
            // without _serialize raises an AttributeError here.
            return o.attr("_serialize"_name)();
        }
    });
    cls.finish();
}

// --- OpenModel: the container's creators under public names.

// Each public creator hands its arguments on, in order, to the same object's
// private one.
struct Forward {
    // The private method's name, looked up on the Python object at call time. A misspelt name
    // would therefore show up at the first call and not when the module is built.
    const char* target;
    // The names must stand in the order of the target's parameters. An initializer_list does not
    // own its elements: the array behind it lives as long as the object it was written into, so
    // keep a Forward as a constant at namespace scope and do not copy one out of a function.
    std::initializer_list<const char*> names;
};

// The table comes with the method, as the second value given to Body. For
// create_reinforced_cross_section(cs, "rcs") the names select cs and "rcs", and the call made is
// self._create_reinforced_cross_section(cs, "rcs").
nb::object forward(const Args& a) {
    const Forward& f = a.constant<Forward>();
    nb::list values;
    for (const char* name : f.names) values.append(a[name]);
    // Everything goes by position, also arguments that are keyword-only in the public signature.
    // Arguments not given travel as their public default, so a None still reaches the private
    // creator, which replaces it. Looking the target up on self lets a subclass override it.
    return call(a["self"].attr(interned(f.target)), nb::tuple(values), nb::dict());
}

// The order is that of _create_matconcrete_ec2. Since the values go by position, swapping two
// names here would exchange, say, the two moduli without an error.
const Forward OPEN_CONCRETE{"_create_matconcrete_ec2",
                            {"base_material", "name", "e_modulus", "g_modulus", "poisson", "unit_mass",
                             "specific_heat", "thermal_expansion", "thermal_conductivity", "is_default",
                             "order_in_code", "thermal_state", "fck_28", "stone_diameter", "cement_class",
                             "aggregate_type", "diagram_type", "silica_fume", "plain_concrete_diagram", "dep_params"}};
// The list matches the concrete one up to thermal_state and differs after it. The tensile strength
// follows the strain here, as in the private signature, and not the yield strength.
const Forward OPEN_REINFORCEMENT{"_create_matreinforcement_ec2",
                                 {"base_material", "name", "e_modulus", "g_modulus", "poisson", "unit_mass",
                                  "specific_heat", "thermal_expansion", "thermal_conductivity", "is_default",
                                  "order_in_code", "thermal_state", "bar_surface", "fyk", "ftk_by_fyk", "epsuk",
                                  "ftk", "class_", "type_", "fabrication", "diagram_type"}};
const Forward OPEN_COMPONENT{"_create_cross_section_component", {"name"}};
const Forward OPEN_REINFORCED{"_create_reinforced_cross_section", {"cross_section", "name"}};
// With no names the call passes self alone.
const Forward OPEN_MEMBER{"_create_check_member1d", {}};
const Forward OPEN_CHECK_SECTION{"_add_check_section", {"check_member", "reinf_section", "description"}};
// This one is used through a small wrapper that drops the result of forward, as the public method
// returns nothing.
const Forward OPEN_MEMBER_DATA{"_add_member_data_ec2",
                               {"member", "member_type", "two_way_slab_type", "calculation_setup",
                                "coeff_kx_for_wmax", "exposure_class_data", "creep_coefficient",
                                "relative_humidity"}};

void declare_open_model(ModuleBody& body) {
    // _Model must be in the module body by now. Its properties, generate_xml_input and _serialize
    // are inherited, so just the constructor and the public creators are declared here.
    ClassStatement cls(body, "OpenModel", {body["_Model"]});
    // The two settings are keyword-only here and go to the container's constructor by position.
    // That call also makes the empty lists, so no creator works without it.
    cls.method("__init__", "(self, *, project_data: ProjectData = None, code_settings: CodeSettings = None) -> None",
               "An open section-check model, which follows the section-check program's own object interface: one "
               "call\n"
               "per program object, the objects tied together by passing the returned objects into later calls.\n\n"
               "Warning: whether the XML input file describes a valid model depends on many things, among them\n"
               "combinations of parameters. The open model gives no guarantee on this: validate a model by hand "
               "before\n"
               "using it in an automated way.\n\n"
               "Example::\n\n"
               "    model = OpenModel()\n"
               "    concrete = model.create_matconcrete_ec2(ConcreteMaterial.C12_15)\n"
               "    cs = model.create_cross_section_parameter(CrossSectionType.RECT, concrete, 'cs', Width=2.0, "
               "Height=2.0)\n"
               "    rcs = model.create_reinforced_cross_section(cs, 'rcs')\n"
               "    steel = model.create_matreinforcement_ec2(ReinforcementMaterial.B_400A)\n"
               "    for y, z in [(-0.101, -0.175), (0.101, -0.175), (0.101, 0.175), (-0.101, 0.175)]:\n"
               "        rcs.create_bar((y, z), 0.016, steel)\n"
               "    member = model.create_check_member1d()\n"
               "    section = model.add_check_section(member, rcs, 'S 1')\n"
               "    section.create_extreme(frequent=LoadingSLS(ResultOfInternalForces(N=-100000, My=210000)),\n"
               "                           fundamental=LoadingULS(ResultOfInternalForces(N=-99999, My=200000)))\n"
               "    model.add_member_data_ec2(member, MemberType.BEAM_SLAB, TwoWaySlabType.SHELL_AS_PLATE)\n"
               "    input_file = model.generate_xml_input()\n\n"
               "Members inherited from the model container: project_data, code_settings and generate_xml_input.\n\n"
               ":param project_data: the project data (default: new ProjectData)\n"
               ":param code_settings: the design-code settings (default: new CodeSettings)",
               [](const Args& a) { return a.super().attr("__init__"_name)(a["project_data"], a["code_settings"]); });
    // From e_modulus on the arguments are keyword-only, unlike in the private creator. The
    // defaults written here are the ones used, because forward passes each of them on explicitly.
    cls.method("create_matconcrete_ec2",
               "(self, base_material: ConcreteMaterial, name: str = None, *, e_modulus: float = 32800.0, "
               "g_modulus: float = 13667.0, poisson: float = 0.2, unit_mass: float = 2500.0, "
               "specific_heat: float = 0.6, thermal_expansion: float = 1e-05, thermal_conductivity: float = 45.0, "
               "is_default: bool = False, order_in_code: int = 1, thermal_state: ThermalState = None, "
               "fck_28: (float) = None, stone_diameter: float = 0.016, "
               "cement_class: ConcCementClass = ConcCementClass.R, "
               "aggregate_type: ConcAggregateType = ConcAggregateType.QUARTZITE, "
               "diagram_type: ConcDiagramType = ConcDiagramType.PARABOLIC, silica_fume: bool = False, "
               "plain_concrete_diagram: bool = False, dep_params: ConcDependentParams = None) -> MatConcreteEc2",
               "Create a material concrete Ec2 object and add it to the model.\n\n"
               ":param base_material: sectura base material to start with.\n"
               ":param name: Name of the material (default: base_material name).\n"
               ":param e_modulus: Young's modulus [MPa] (default: 32800 MPa).\n"
               ":param g_modulus: Shear modulus [MPa] (default: 13667 MPa).\n"
               ":param poisson: Poisson's ratio (default: 0.2).\n"
               ":param unit_mass: Unit mass [kg/m3] (default: 2500 kg/m3).\n"
               ":param specific_heat: Specific heat capacity (default: 0.6).\n"
               ":param thermal_expansion: Thermal expansion [1/K] (default: 1e-05).\n"
               ":param thermal_conductivity: Thermal conductivity (default: 45).\n"
               ":param is_default: True if material is default material in sectura code (default: False).\n"
               ":param order_in_code: Order of this material in the sectura code (default: 1).\n"
               ":param thermal_state: Collection of thermal states for expansion, conductivity, specific heat, "
               "stress-strain\n"
               "and strain curvatures (default: ThermalState()).\n"
               ":param fck_28: Characteristic compressive cylinder strength of concrete at 28 days [MPa] (default: "
               "base_material fck).\n"
               ":param stone_diameter: Aggregate size (default: 16 mm).\n"
               ":param cement_class: Cement class (default: R).\n"
               ":param aggregate_type: Aggregate type (default: Quartzite).\n"
               ":param diagram_type: Type of stress-strain diagram for ULS calculation (default: Parabolic).\n"
               ":param silica_fume: Contains silica fume (default: False) (EN 1992-2:2008-07 only).\n"
               ":param plain_concrete_diagram: Stress strain diagram with tension part (default: False).\n"
               ":param dep_params: Collection of a series of dependent parameters (see ConcDependentParams for more "
               "info).\n"
               "If None, values will be calculated based on 'fck' (default: None).",
               Body(forward, &OPEN_CONCRETE));
    // The four strength and strain values stay None on the way through, so it is the private
    // creator that reads the table or derives the tensile strength.
    cls.method("create_matreinforcement_ec2",
               "(self, base_material: ReinforcementMaterial, name: str = None, *, e_modulus: float = 200000.0, "
               "g_modulus: float = 83333.0, poisson: float = 0.2, unit_mass: float = 7850.0, "
               "specific_heat: float = 0.6, thermal_expansion: float = 1e-05, thermal_conductivity: float = 45.0, "
               "is_default: bool = False, order_in_code: int = 1, thermal_state: ThermalState = None, "
               "bar_surface: BarSurface = BarSurface.RIBBED, fyk: (float) = None, ftk_by_fyk: (float) = None, "
               "epsuk: (float) = None, ftk: (float) = None, class_: ReinfClass = ReinfClass.B, "
               "type_: ReinfType = ReinfType.BARS, fabrication: ReinfFabrication = ReinfFabrication.HOT_ROLLED, "
               "diagram_type: ReinfDiagramType = ReinfDiagramType.BILINEAR_INCLINED) -> MatReinforcementEc2",
               "Create a material reinforcement Ec2 object and add it to the model.\n\n"
               ":param base_material: sectura base material to start with.\n"
               ":param name: Name of the material (default: base_material name).\n"
               ":param e_modulus: Young's modulus [MPa] (default: 200000 MPa).\n"
               ":param g_modulus: Shear modulus [MPa] (default: 83333 MPa).\n"
               ":param poisson: Poisson's ratio (default: 0.2).\n"
               ":param unit_mass: Unit mass [kg/m3] (default: 7850 kg/m3).\n"
               ":param specific_heat: Specific heat capacity (default: 0.6).\n"
               ":param thermal_expansion: Thermal expansion [1/K] (default: 1e-05).\n"
               ":param thermal_conductivity: Thermal conductivity (default: 45).\n"
               ":param is_default: True if material is default material in sectura code (default: False).\n"
               ":param order_in_code: Order of this material in the sectura code (default: 1).\n"
               ":param thermal_state: Collection of thermal states for expansion, conductivity, specific heat, "
               "stress-strain\n"
               "and strain curvatures (default: ThermalState()).\n"
               ":param bar_surface: Bar surface (default: Ribbed).\n"
               ":param fyk: Characteristic yield strength [MPa] (default: base_material fyk).\n"
               ":param ftk_by_fyk: Ratio k = ftk / fyk (default: base_material ftk_by_fyk).\n"
               ":param epsuk: Characteristic strain at maximum load [1e-4] (default: base_material epsuk).\n"
               ":param ftk: Characteristic tensile strength [MPa] (default: base_material fyk * base_material "
               "ftk_by_fyk).\n"
               ":param class_: Class of reinforcement (default: B).\n"
               ":param type_: Type of reinforcement (default: Bars).\n"
               ":param fabrication: Fabrication of reinforcement (default: Hot rolled).\n"
               ":param diagram_type: Type of material diagram (default: Bilinear with an inclined top branch).",
               Body(forward, &OPEN_REINFORCEMENT));
    cls.method("create_cross_section_component", "(self, name: str = None) -> CrossSectionComponent",
               "Create a general cross-section and add it to the model; its components are added through its\n"
               "own create_component.\n\n"
               ":param name: Name of the cross-section (default: empty).",
               Body(forward, &OPEN_COMPONENT));
    cls.method("create_cross_section_parameter",
               "(self, cross_section_type: CrossSectionType, material: MatConcrete, name: str = None, "
               "**parameters: Any) -> CrossSectionParameter",
               "Create a cross-section of a predefined type, given by its dimensions, and add it to the model.\n\n"
               "The dimensions are given as keyword arguments under the program's parameter names, per type:\n\n"
               "    - O: D\n"
               "    - RECT: Width, Height\n"
               "    - TRAPEZOID: H, Bb, Bt\n"
               "    - IGN: H, Bh, Bs, Ts, Th, Tw\n"
               "    - IGH: H, Bh, Bs, Ts, Th, Tw, Bfh, Tfh\n"
               "    - BEAM_SHAPE_I_HAUNCH_CHAMFER: Bbf, Hbf, Hbfh, Bw, H, Htfh, Htf, Btf, Bwh\n"
               "    - TG: Height, Width, TopFlangeWidth, WallWidth\n"
               "    - TTFH: Height, Width, TopFlangeWidth, WallWidth, TopFlangeHaunch\n"
               "    - TGREV: Height, Width, TopFlangeWidth, WallWidth\n"
               "    - TCHAMFER_1: Height, Width, TopFlangeWidth, WallWidth, TopFlangeHaunch2, WallHaunch2\n"
               "    - TCHAMFER_2: Height, Width, TopFlangeWidth, WallWidth, TopFlangeHaunch2, WallHaunch1, WallHaunch2\n"
               "    - TWH: Height, Width, TopFlangeWidth, WallWidth, WallHaunch\n"
               "    - TTFHREV: Height, Width, TopFlangeWidth, WallWidth, TopFlangeHaunch\n"
               "    - TWHREV: Height, Width, TopFlangeWidth, WallWidth, WallHaunch\n\n"
               ":param cross_section_type: Type of the cross-section.\n"
               ":param material: Concrete material of the cross-section, created by create_matconcrete_ec2.\n"
               ":param name: Name of the cross-section (default: empty).\n"
               ":param parameters: The dimensions of the cross-section, as keyword arguments.",
               [](const Args& a) {
                   // A Forward passes values by position and could not spread the free keywords,
                   // so this creator makes its call itself. For (RECT, concrete, "cs", Width=2.0,
                   // Height=2.0) the tuple holds the first three and the dict holds Width and
                   // Height.
                   nb::tuple positional = nb::make_tuple(a["cross_section_type"], a["material"], a["name"]);
                   return call(a["self"].attr("_create_cross_section_parameter"_name), positional, a["parameters"]);
               });
    // The 'R{i}' of the docstring is filled in by the private creator, where the id is known.
    cls.method("create_reinforced_cross_section",
               "(self, cross_section: CrossSection, name: str = None) -> ReinforcedCrossSection",
               "Create a reinforced cross-section and add it to the model; bars, bar layers and stirrups are\n"
               "added through its own create_bar, create_bar_layer and create_stirrup.\n\n"
               ":param cross_section: Cross-section, created by create_cross_section_parameter or\n"
               "create_cross_section_component.\n"
               ":param name: Name of the reinforced cross-section (default: 'R{i}').",
               Body(forward, &OPEN_REINFORCED));
    cls.method("create_check_member1d", "(self) -> CheckMember1D",
               "Create a one-dimensional check member and add it to the model; it is what add_check_section\n"
               "and add_member_data_ec2 take.",
               Body(forward, &OPEN_MEMBER));
    // The check member and the reinforced section are passed on as objects; the private method
    // checks that they belong to this model and turns them into references.
    cls.method("add_check_section",
               "(self, check_member: CheckMember, reinf_section: ReinforcedCrossSection, description: str = None) "
               "-> CheckSection",
               "Add a check section of a check member to the model; its extremes are created through its own\n"
               "create_extreme. Call add_member_data_ec2 for the same check member afterwards.\n\n"
               ":param check_member: Check member, created by create_check_member1d.\n"
               ":param reinf_section: Reinforced cross-section, created by create_reinforced_cross_section.\n"
               ":param description: Description (name) of the check section (default: 'S{i}').",
               Body(forward, &OPEN_CHECK_SECTION));
    // The member data are kept by the model; the call gives nothing back.
    cls.method("add_member_data_ec2",
               "(self, member: CheckMember, member_type: MemberType, two_way_slab_type: TwoWaySlabType, *, "
               "calculation_setup: CalculationSetup = None, coeff_kx_for_wmax: (float) = None, "
               "exposure_class_data: ExposureClassesDataEc2 = None, creep_coefficient: (float) = None, "
               "relative_humidity: (float) = None) -> None",
               "Add the member data of a check member to the model.\n\n"
               "The member must have been added to a check section by add_check_section before; member type and "
               "two-way\n"
               "slab type must suit the reinforced cross-section of that check section.\n\n"
               ":param member: Check member, created by create_check_member1d.\n"
               ":param member_type: Structural type of the member.\n"
               ":param two_way_slab_type: Two-way slab type of the member.\n"
               ":param calculation_setup: Calculation control settings (default: Capacity N-M(-M), Shear, "
               "Interaction, Stress Limitation, Crack width, Detailing).\n"
               ":param coeff_kx_for_wmax: (Dutch annex only) Coefficient kx which increases the limited concrete "
               "crack width (default: 1.0).\n"
               ":param exposure_class_data: Exposure classes (default: no corrosion).\n"
               ":param creep_coefficient: Final value of creep coefficient (default: calculated by sectura).\n"
               ":param relative_humidity: Percentage of relative humidity (default: 65).",
               Body([](const Args& a) { forward(a); }, &OPEN_MEMBER_DATA));
    cls.finish();
}

}  // namespace

// The container must come before the open model, which takes it from the module body as its base.
// The encoder is looked up by name when a model is serialised, so it needs to be declared before
// the first such call but not before either class.
void declare_model(ModuleBody& body) {
    declare_container(body);
    declare_encoder(body);
    declare_open_model(body);
}

}  // namespace tessam::sectura
