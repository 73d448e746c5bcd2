// The project, mesh and solver settings an app gives the model.
#include "tessam/external/framix/object/object.hpp"

namespace tessam::framix_object {

namespace {

// The settings are not numbered: each is object 1, without a name.
void keep_settings_id(const Args& a) { keep_id_and_name(a, nb::int_(1), nb::str("")); }

// A choice given as text: None and the empty text leave it to the template model.
bool is_one_of(nb::handle value, nb::handle first, nb::handle second) {
    // The None test comes first because None has no length, and nb::len would raise on it. A
    // number given by mistake also raises there, before any comparison. The comparison is Python
    // equality, so case matters: "mindlin" passes where "Mindlin" is refused.
    return value.is_none() || nb::len(value) == 0 || value.equal(first) || value.equal(second);
}

// These strings serve as attribute names in __init__ and as entry keys in _serialize. Renaming one
// here therefore changes the written output too, and it must still agree with the parameter in the
// signature.
constexpr const char* SOLVER_SETTINGS[] = {"neglect_shear_force_deformation", "bending_theory", "solver_type",
                                           "number_of_sections", "reinforcement_coefficient"};

// --- ProjectData

void declare_project_data(ModuleBody& body) {
    nb::handle base = body["_FramixObject"];
    ClassStatement cls(body, "ProjectData", {base});
    cls.method("__init__",
               "(self, *, name: str = None, part: str = None, description: str = None, author: str = None, "
               "date: str = None)",
               "Basic data of the project. A value left at None keeps the one of the template model.\n\n"
               ":param name: name of the project\n"
               ":param part: name of the project part\n"
               ":param description: description of the project\n"
               ":param author: name of the author\n"
               ":param date: date of the last modification, as text",
               [](const Args& a) {
                   nb::handle self = a[0];
                   // The argument called name is the project's, so the id and the object's own
                   // name are fixed first and the argument goes to a separate attribute with a
                   // trailing underscore.
                   keep_settings_id(a);
                   // The project's name; the object's own name stays empty.
                   set_own(self, "name_"_name, a["name"]);
                   // These four are stored under the names that _serialize later uses both to read
                   // them and as entry keys.
                   set_attributes(a, {"part", "description", "author", "date"});
               });
    cls.method("_serialize", "(self) -> Dict[str, dict]",
               [](const Args& a) {
                   nb::handle self = a[0];
                   nb::dict entries;
                   // The attribute name_ is written under the key "name", the one entry whose key
                   // differs from its attribute. No object id is written for the project data.
                   put_present(entries, "name"_name, get_own(self, "name_"_name));
                   for (nb::handle key : {"part"_name, "description"_name, "author"_name, "date"_name})
                       put_present(entries, key, get_own(self, key));
                   return piece("ProjectData"_name, entries);
               });
    instantiate_directly(cls.finish());
}

// --- MeshSetup

void declare_mesh_setup(ModuleBody& body) {
    nb::handle base = body["_FramixObject"];
    ClassStatement cls(body, "MeshSetup", {base});
    cls.method("__init__", "(self, *, average_1d: float = 1.0, average_2d: float = 1.0, division_2d_1d: int = 50)",
               "Settings of the finite-element mesh.\n\n"
               ":param average_1d: average size of the elements of cables, tendons, elements on subsoil and "
               "nonlinear soil springs [m]\n"
               ":param average_2d: average size of two-dimensional and curved elements [m]\n"
               ":param division_2d_1d: division for the upgrade of two-dimensional to one-dimensional elements",
               [](const Args& a) {
                   keep_settings_id(a);
                   set_attributes(a, {"average_1d", "average_2d", "division_2d_1d"});
               });
    cls.method("_serialize", "(self) -> Dict[str, dict]",
               [](const Args& a) {
                   nb::handle self = a[0];
                   nb::dict entries;
                   // The mesh settings do write their id, which is the fixed 1 from
                   // keep_settings_id.
                   entries["object_id"_name] = get_own(self, "_object_id"_name);
                   // These are written without a test for None. With no arguments the entries are
                   // 50, 1.0 and 1.0, so the mesh defaults of the signature go out instead of
                   // being left to the template model.
                   for (nb::handle key : {"division_2d_1d"_name, "average_2d"_name, "average_1d"_name})
                       entries[key] = get_own(self, key);
                   return piece("MeshSetup"_name, entries);
               });
    instantiate_directly(cls.finish());
}

// --- SolverSetup

void declare_solver_setup(ModuleBody& body) {
    nb::handle base = body["_FramixObject"];
    ClassStatement cls(body, "SolverSetup", {base});
    cls.method("__init__",
               "(self, *, neglect_shear_force_deformation: bool = None, bending_theory: str = None, "
               "solver_type: str = None, number_of_sections: float = None, "
               "reinforcement_coefficient: float = None)",
               "Settings of the solver. A value left at None keeps the one of the template model.\n\n"
               ":param neglect_shear_force_deformation: whether the deformation due to shear forces is neglected\n"
               ":param bending_theory: bending theory of the plate and shell analysis: \"mindlin\" or "
               "\"kirchhoff\"\n"
               ":param solver_type: type of solver: \"direct\" or \"iterative\"\n"
               ":param number_of_sections: number of sections on an average member\n"
               ":param reinforcement_coefficient: coefficient for reinforcement",
               [](const Args& a) {
                   keep_settings_id(a);
                   // Both choices are checked before set_attributes runs, so a refused text leaves
                   // none of the solver settings stored, although the id is already kept. The
                   // remaining three settings are stored without a check here.
                   if (!is_one_of(a["bending_theory"], "mindlin"_name, "kirchhoff"_name))
                       raise_error(PyExc_ValueError, "'bending_theory' should be one of 'mindlin' | 'kirchhoff'");
                   if (!is_one_of(a["solver_type"], "direct"_name, "iterative"_name))
                       raise_error(PyExc_ValueError, "'solver_type' should be one of 'direct' | 'iterative'");
                   set_attributes(a, SOLVER_SETTINGS);
               });
    cls.method("_serialize", "(self) -> Dict[str, dict]",
               [](const Args& a) {
                   nb::handle self = a[0];
                   nb::dict entries;
                   // The Python strings are made on the first call and kept for later ones. A
                   // function-local static delays this until the interpreter is running, which a
                   // namespace-level object could not rely on.
                   static const auto keys = interned_names(SOLVER_SETTINGS);
                   for (nb::handle key : keys) put_present(entries, key, get_own(self, key));
                   return piece("SolverSetup"_name, entries);
               });
    instantiate_directly(cls.finish());
}

}  // namespace

// Each of the three looks up _FramixObject in the body, so that class must be there before this
// runs. They do not refer to one another, so their own order is free.
void declare_settings(ModuleBody& body) {
    declare_project_data(body);
    declare_mesh_setup(body);
    declare_solver_setup(body);
}

}  // namespace tessam::framix_object
