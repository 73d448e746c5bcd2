// The object base, layers, materials, nonlinear functions, subsoils,
// orthotropy and concrete updates.
#include "tessam/external/framix/object/object.hpp"

namespace tessam::framix_object {

namespace {

// The twelve terms serve twice: the constructor of Orthotropy stores them as attributes under
// these names, and _serialize writes them under the same names as keys. Each must therefore be
// spelled exactly as in the constructor's signature, and a new term needs both an entry here and a
// parameter there. Case matters: D11 is a plate stiffness in Nm, d11 a membrane stiffness in N/m.
constexpr const char* STIFFNESS_TERMS[] = {"D11", "D22", "D12", "D33", "D44", "D55",
                                           "d11", "d22", "d12", "d33", "kxy", "kyx"};

// Shared in the same way by the constructor and _serialize of Concrete, so each name must match a
// constructor parameter. Python dicts keep insertion order, so the order here is also the order of
// these keys in the piece, after part: thermal_expansion first, fck last.
constexpr const char* CONCRETE_PROPERTIES[] = {"thermal_expansion", "unit_mass",     "wet_density",
                                               "e_modulus",         "poisson",       "g_modulus",
                                               "log_decrement",     "specific_heat", "thermal_conductivity",
                                               "fck"};

// --- _FramixObject

void declare_framix_object(ModuleBody& body) {
    ClassStatement cls(body, "_FramixObject");
    cls.method("__init__", "(self, object_id: int, name: str)", framix_object_init);
    // The two getters read _object_id and _name from the instance. A derived constructor has to
    // store its id and name under exactly these attributes, or the inherited properties find
    // nothing to read.
    cls.property("object_id", {.get = [](const Args& a) -> nb::object { return get_own(a["self"], "_object_id"_name); },
                               .get_signature = "(self) -> int",
                               .doc = "ID of the object in FRAMIX."});
    cls.property("name", {.get = [](const Args& a) -> nb::object { return get_own(a["self"], "_name"_name); },
                          .get_signature = "(self) -> str",
                          .doc = "Name of the object in FRAMIX."});
    // The base class is passed to keep_own_object_id, while the derived classes below go to
    // instantiate_directly. Both take what finish returns, so they have to follow the last method
    // and property.
    keep_own_object_id(cls.finish());
}

// --- Layer

void declare_layer(ModuleBody& body) {
    ClassStatement cls(body, "Layer", {body["_FramixObject"]});
    cls.method("__init__",
               "(self, object_id: int, name: str, comment: str = None, structural_model_only: bool = None, "
               "current_used_activity: bool = None)",
               "Do not use this __init__ directly, but create the object by "
               ":meth:`~.framix.Model.create_layer`.\n\n"
               ":param object_id: id of the layer\n"
               ":param name: name of the layer\n"
               ":param comment: optional comment\n"
               ":param structural_model_only: True: the layer is not taken into account for the calculation\n"
               ":param current_used_activity: whether the layer is visible on the screen of the program",
               [](const Args& a) {
                   // The leading underscore belongs to the attribute, not to the parameter: the
                   // argument comment is kept as _comment. Layer adds no properties for its three
                   // optional settings, so _serialize has to read them back under the underscored
                   // names. A setting added to the signature must be added here and there too.
                   keep_with_id_and_name(a, {"_object_id", "_name", "_comment", "_structural_model_only",
                                      "_current_used_activity"});
               });
    cls.method("_serialize", "(self) -> Dict[str, dict]",
               [](const Args& a) {
                   nb::handle self = a[0];
                   nb::dict entries = id_and_name(self);
                   // The three settings default to None in the signature, so they go through
                   // put_present. A plain assignment would create the key whatever the value.
                   put_present(entries, "comment"_name, get_own(self, "_comment"_name));
                   put_present(entries, "structural_model_only"_name, get_own(self, "_structural_model_only"_name));
                   put_present(entries, "current_used_activity"_name, get_own(self, "_current_used_activity"_name));
                   return piece("Layer"_name, entries);
               });
    instantiate_directly(cls.finish());
}

// --- Material

void declare_material(ModuleBody& body) {
    ClassStatement cls(body, "Material", {body["_FramixObject"]});
    cls.method("__init__", "(self, object_id: int, name: str)",
               "Reference to an existing material in the .esa template file in which the xml input file will "
               "be loaded.\n\n"
               ":param object_id: ID of the existing material.\n"
               ":param name: name of the existing material.",
               [](const Args& a) { keep_id_and_name(a); });
    // Not a piece of its own: the entries that stand where a material is used.
    cls.method("_serialize", "(self) -> Dict[str, Any]",
               [](const Args& a) {
                   nb::handle self = a[0];
                   // Built from an empty dict and returned without a call to piece, so no class
                   // name is attached. A material with id 4 and name C30 gives an id entry of 4
                   // and a name entry of C30, and nothing else.
                   nb::dict entries;
                   entries["id"_name] = get_own(self, "_object_id"_name);
                   entries["name"_name] = get_own(self, "_name"_name);
                   return entries;
               });
    instantiate_directly(cls.finish());
}

// --- NonLinearFunction

void declare_non_linear_function(ModuleBody& body) {
    ClassStatement cls(body, "NonLinearFunction", {body["_FramixObject"]});
    // An entry gives the name of the enum, its members in one space-separated string, and their
    // documentation. The enums become attributes of the class, which is how the Subsoil
    // constructor below can read C1z from self. Renaming a member here therefore also means
    // changing the code that looks it up by name.
    enumerations(cls, {
        {"Type", "TRANSLATION ROTATION NONLINEAR_SUBSOIL",
         "- **TRANSLATION** - translational spring: displacement [m] against force [N]\n"
         "- **ROTATION** - rotational spring: rotation [rad] against moment [Nm]\n"
         "- **NONLINEAR_SUBSOIL** - nonlinear subsoil: displacement [m] against pressure [Pa]"},
        {"Support", "RIGID FREE FLEXIBLE",
         "- **RIGID** - rigid\n"
         "- **FREE** - free\n"
         "- **FLEXIBLE** - flexible"},
    });
    cls.method("__init__",
               "(self, object_id: int, name: str, function_type: Type, positive_end: Support, "
               "negative_end: Support, impulse: List[Tuple[float, float]])",
               "Do not use this __init__ directly, but create the object by "
               ":meth:`~.framix.Model.create_nonlinear_function`.\n\n"
               ":param object_id: id of the function\n"
               ":param name: name of the function\n"
               ":param function_type: kind of function\n"
               ":param positive_end: type of support at the positive end\n"
               ":param negative_end: type of support at the negative end\n"
               ":param impulse: the function as X-Y pairs, in [m, N] for TRANSLATION, [rad, Nm] for ROTATION, "
               "[m, Pa] for NONLINEAR_SUBSOIL",
               [](const Args& a) {
                   // The kind of function and the two end supports are kept under public names, so
                   // they can be replaced on the object until it is serialized. The pairs go to
                   // _impulse instead, because impulse is the name of the property that hands out
                   // copies.
                   keep_with_id_and_name(a, {"_object_id", "_name", "function_type", "positive_end", "negative_end",
                                      "_impulse"});
               });
    // Each read makes a new list from the stored one. Appending a pair such as (0.1, 500.0) to the
    // returned list leaves the function unchanged, so a caller must not expect to extend the curve
    // this way.
    cls.property("impulse", {.get = [](const Args& a) { return new_list(get_own(a["self"], "_impulse"_name)); },
                             .get_signature = "(self) -> List[Tuple[float, float]]"});
    cls.method("_serialize", "(self) -> Dict[str, dict]",
               [](const Args& a) {
                   nb::handle self = a[0];
                   nb::dict entries = id_and_name(self);
                   // The attributes hold enum members, while the piece takes what value_of makes
                   // of them. Storing the members directly would put Python enum objects into the
                   // entries.
                   entries["function_type"_name] = value_of(get_own(self, "function_type"_name));
                   entries["positive_end"_name] = value_of(get_own(self, "positive_end"_name));
                   entries["negative_end"_name] = value_of(get_own(self, "negative_end"_name));
                   // This reads the property and not the _impulse attribute, so the piece gets the
                   // fresh list made by the getter. Changing the list in the piece afterwards does
                   // not reach the function.
                   entries["impulse"_name] = get_own(self, "impulse"_name);
                   return piece("NonLinearFunction"_name, entries);
               });
    instantiate_directly(cls.finish());
}

// --- Subsoil

void declare_subsoil(ModuleBody& body) {
    ClassStatement cls(body, "Subsoil", {body["_FramixObject"]});
    enumerations(cls, {
        {"C1z", "FLEXIBLE NONLINEAR_FUNCTION",
         "- **FLEXIBLE** - a constant stiffness, the value of stiffness\n"
         "- **NONLINEAR_FUNCTION** - the nonlinear function given in nonlinear_function"},
    });
    cls.method("__init__",
               "(self, object_id: int, name: str, stiffness: float, c1x: float = None, c1y: float = None, "
               "c1z: C1z = None, nonlinear_function: NonLinearFunction = None, c2x: float = None, "
               "c2y: float = None, is_drained: bool = None, water_air_in_clay_subgrade: bool = None, "
               "specific_weight: float = None, fi: float = None, sigma_oc: float = None, c: float = None, "
               "cu: float = None)",
               "Do not use this __init__ directly, but create the object by "
               ":meth:`~.framix.Model.create_subsoil`.\n\n"
               ":param object_id: id of the subsoil\n"
               ":param name: name of the subsoil\n"
               ":param stiffness: stiffness c1z [N/m3]\n"
               ":param c1x: stiffness c1x [N/m3]\n"
               ":param c1y: stiffness c1y [N/m3]\n"
               ":param c1z: kind of the vertical stiffness c1z\n"
               ":param nonlinear_function: the nonlinear function of c1z; only with c1z = NONLINEAR_FUNCTION\n"
               ":param c2x: c2x [N/m]\n"
               ":param c2y: c2y [N/m]\n"
               ":param is_drained: True for drained, False for undrained\n"
               ":param water_air_in_clay_subgrade: water or air in a clay subgrade\n"
               ":param specific_weight: specific weight [kg/m3]\n"
               ":param fi: fi' [deg]\n"
               ":param sigma_oc: sigma oc [Pa]\n"
               ":param c: c' [Pa]\n"
               ":param cu: cu [Pa]",
               [](const Args& a) {
                   nb::handle self = a[0];
                   // The check runs before anything is stored, so a rejected call leaves no
                   // half-filled subsoil. It raises when c1z is NONLINEAR_FUNCTION and no function
                   // was given. With c1z left at None or set to FLEXIBLE the comparison is false
                   // and a missing function is accepted. The enum is looked up through self
                   // because enumerations placed it on the class.
                   if (a["nonlinear_function"].is_none() &&
                       a["c1z"].equal(get_own(self, "C1z"_name).attr("NONLINEAR_FUNCTION"_name)))
                       raise_error(PyExc_ValueError, "nonlinear_function must be set with c1z = NONLINEAR_FUNCTION");
                   // This list is not in parameter order: stiffness comes first among the values
                   // in the signature but follows c1z here. Values are thus matched to attributes
                   // by name and not by position, and a misspelled entry cannot be made good by
                   // its place in the list.
                   keep_with_id_and_name(a, {"_object_id", "_name", "c1x", "c1y", "c1z", "stiffness", "_nonlinear_function",
                                      "c2x", "c2y", "is_drained", "water_air_in_clay_subgrade", "specific_weight", "fi",
                                      "sigma_oc", "c", "cu"});
               });
    cls.property("nonlinear_function", {.get = [](const Args& a) -> nb::object {
                                            return get_own(a["self"], "_nonlinear_function"_name);
                                        },
                                        .get_signature = "(self) -> Optional[NonLinearFunction]"});
    cls.method("_serialize", "(self) -> Dict[str, dict]",
               [](const Args& a) {
                   nb::handle self = a[0];
                   nb::dict entries = id_and_name(self);
                   // The stiffness has no default in the signature, so it is assigned directly and
                   // its key is part of every subsoil piece. The other values are optional and
                   // take the put_present helpers.
                   entries["stiffness"_name] = get_own(self, "stiffness"_name);
                   put_present(entries, "c1x"_name, get_own(self, "c1x"_name));
                   put_present(entries, "c1y"_name, get_own(self, "c1y"_name));
                   // Three forms of optional entry meet here. The plain numbers go in as they are,
                   // c1z is an enum member and needs its value taken, and the nonlinear function
                   // is another model object, which the piece refers to by id instead of
                   // containing it.
                   put_present_value(entries, "c1z"_name, get_own(self, "c1z"_name));
                   put_present_id(entries, "nonlinear_function"_name, get_own(self, "_nonlinear_function"_name));
                   // For these nine the attribute and the key share one name, so a single handle
                   // serves for both the lookup and the entry. A value kept under an underscored
                   // attribute, such as _nonlinear_function, cannot join this loop.
                   for (nb::handle key : {"c2x"_name, "c2y"_name, "is_drained"_name, "water_air_in_clay_subgrade"_name,
                                          "specific_weight"_name, "fi"_name, "sigma_oc"_name, "c"_name, "cu"_name})
                       put_present(entries, key, get_own(self, key));
                   return piece("Subsoil"_name, entries);
               });
    instantiate_directly(cls.finish());
}

// --- Orthotropy

void declare_orthotropy(ModuleBody& body) {
    ClassStatement cls(body, "Orthotropy", {body["_FramixObject"]});
    // The member carries an explicit value of 3, unlike the members of the other enumerations
    // here. It is the only one, and no constructor parameter selects it.
    enumerations(cls, {{"_Type", "STANDARD=3"}});
    cls.method("__init__",
               "(self, object_id: int, name: str, material: Material, thickness: float, D11: float = None, "
               "D22: float = None, D12: float = None, D33: float = None, D44: float = None, D55: float = None, "
               "d11: float = None, d22: float = None, d12: float = None, d33: float = None, kxy: float = None, "
               "kyx: float = None)",
               "Do not use this __init__ directly, but create the object by "
               ":meth:`~.framix.Model.create_orthotropy`.\n\n"
               ":param object_id: id of the orthotropy\n"
               ":param name: name of the orthotropy\n"
               ":param material: material\n"
               ":param thickness: thickness of the plate or wall [m]\n"
               ":param D11: plate stiffness matrix parameter [Nm]\n"
               ":param D22: plate stiffness matrix parameter [Nm]\n"
               ":param D12: plate stiffness matrix parameter [Nm]\n"
               ":param D33: plate stiffness matrix parameter [Nm]\n"
               ":param D44: plate stiffness matrix parameter [N/m]\n"
               ":param D55: plate stiffness matrix parameter [N/m]\n"
               ":param d11: membrane stiffness matrix parameter [N/m]\n"
               ":param d22: membrane stiffness matrix parameter [N/m]\n"
               ":param d12: membrane stiffness matrix parameter [N/m]\n"
               ":param d33: membrane stiffness matrix parameter [N/m]\n"
               ":param kxy: stiffness coefficient [N/m]\n"
               ":param kyx: stiffness coefficient [N/m]",
               [](const Args& a) {
                   nb::handle self = a[0];
                   keep_id_and_name(a);
                   // The type is fixed at construction and does not come from the arguments. The
                   // names differ only in case: _Type is the enum on the class, _type the member
                   // kept on the instance. Mixing them up would make _serialize take the value of
                   // the enum class itself.
                   set_own(self, "_type"_name, get_own(self, "_Type"_name).attr("STANDARD"_name));
                   set_attributes(a, {"_material", "thickness"});
                   // A second call, because the terms come from the shared array and not from a
                   // list written out here. That keeps the stored attributes and the serialized
                   // keys in step.
                   set_attributes(a, STIFFNESS_TERMS);
               });
    cls.method("_serialize", "(self) -> Dict[str, dict]",
               [](const Args& a) {
                   nb::handle self = a[0];
                   nb::dict entries = id_and_name(self);
                   entries["type"_name] = value_of(get_own(self, "_type"_name));
                   // The Material object itself goes in, not its id as with the nonlinear function
                   // of a subsoil. Its own _serialize supplies the id and name entries meant to
                   // stand in this place.
                   entries["material"_name] = get_own(self, "_material"_name);
                   entries["thickness"_name] = get_own(self, "thickness"_name);
                   // A function-local static is initialized once, on the first call, so later
                   // calls reuse the same key objects instead of interning twelve names again.
                   static const auto keys = interned_names(STIFFNESS_TERMS);
                   // All twelve terms may be left out of the constructor call, so each is passed
                   // through put_present. Setting only D11 and D22 is a valid call and leaves the
                   // other ten at None.
                   for (nb::handle key : keys) put_present(entries, key, get_own(self, key));
                   return piece("Orthotropy"_name, entries);
               });
    instantiate_directly(cls.finish());
}

}  // namespace

// The base class has to come first, since the five others fetch _FramixObject from body as they
// are declared. The rest keeps a class ahead of those that name it in a signature: Material before
// Orthotropy, NonLinearFunction before Subsoil.
void declare_materials(ModuleBody& body) {
    declare_framix_object(body);
    declare_layer(body);
    declare_material(body);
    declare_non_linear_function(body);
    declare_subsoil(body);
    declare_orthotropy(body);
}

// Concrete is not part of declare_materials and needs its own call. That call has to come after
// declare_materials, because the base class is taken from body here as well.
void declare_concrete(ModuleBody& body) {
    ClassStatement cls(body, "Concrete", {body["_FramixObject"]});
    enumerations(cls, {
        {"ECPart", "GENERAL BRIDGES",
         "- **GENERAL** - concrete EN 1992-1-1\n"
         "- **BRIDGES** - concrete EN 1992-2"},
    });
    // The bare star makes fck keyword-only. After self, the signature takes up to twelve
    // positional arguments, ending with thermal_conductivity; fck must be passed by name, so it
    // cannot be filled by accident from a longer argument list.
    cls.method("__init__",
               "(self, object_id: int, name: str, part: ECPart, thermal_expansion: float = None, "
               "unit_mass: float = None, wet_density: float = None, e_modulus: float = None, poisson: float = None, "
               "g_modulus: float = None, log_decrement: float = None, specific_heat: float = None, "
               "thermal_conductivity: float = None, *, fck: float = None)",
               "Do not use this __init__ directly, but create the object by "
               ":meth:`~.framix.Model.update_concrete_material`.\n\n"
               ":param object_id: id of the concrete material in the template model\n"
               ":param name: name shown in the structural program\n"
               ":param part: part of EN 1992 the concrete follows\n"
               ":param thermal_expansion: coefficient of thermal expansion [m/mK]\n"
               ":param unit_mass: density [kg/m3]\n"
               ":param wet_density: wet density [kg/m3]\n"
               ":param e_modulus: Young's modulus [Pa]\n"
               ":param poisson: Poisson's ratio\n"
               ":param g_modulus: shear modulus [Pa]\n"
               ":param log_decrement: logarithmic decrement\n"
               ":param specific_heat: specific heat [J/kgK]\n"
               ":param thermal_conductivity: thermal conductivity [W/mK]\n"
               ":param fck: characteristic compressive cylinder strength [Pa]",
               [](const Args& a) {
                   keep_with_id_and_name(a, {"_object_id", "_name", "_part"});
                   set_attributes(a, CONCRETE_PROPERTIES);
               });
    // One value goes by several names: the parameter and the serialized key are part, the
    // attribute is _part, and the property is ec_part. A rename has to follow all of them.
    cls.property("ec_part", {.get = [](const Args& a) -> nb::object { return get_own(a["self"], "_part"_name); },
                             .get_signature = "(self) -> \"Concrete.ECPart\""});
    cls.method("_serialize", "(self) -> Dict[str, dict]",
               [](const Args& a) {
                   nb::handle self = a[0];
                   nb::dict entries = id_and_name(self);
                   entries["part"_name] = value_of(get_own(self, "_part"_name));
                   static const auto keys = interned_names(CONCRETE_PROPERTIES);
                   // These are plain assignments, unlike the put_present loop in Orthotropy. All
                   // ten keys appear in every concrete piece, and a property that was not given is
                   // written as None. Code that reads the piece can rely on the keys but not on
                   // the values being numbers.
                   for (nb::handle key : keys) entries[key] = get_own(self, key);
                   return piece("Concrete"_name, entries);
               });
    instantiate_directly(cls.finish());
}

}  // namespace tessam::framix_object
