// The project, mesh and solver settings an app gives the model.
#include "external/framix/object/object.hpp"

namespace tessam::framix_object {

// Declares three settings classes from signature strings, each in its own block that opens a
// ClassStatement, adds an __init__ and a _serialize and closes with finish(). They share
// _FramixObject as base, which is looked up in body once at the start, so that name must be there
// before this function runs. None of the three refers to another, so the blocks can change places.
// The arguments of each __init__ are keyword-only.
void declare_settings(ModuleBody& body) {
    nb::handle base = body["_FramixObject"];
    {
        ClassStatement cls(body, "ProjectData", {base});
        cls.method("__init__",
                   "(self, *, name: str = None, part: str = None, description: str = None, author: str = None, "
                   "date: str = None)",
                   not_yet,
                   "Basic data of the project. A value left at None keeps the one of the template model.\n\n"
                   ":param name: name of the project\n"
                   ":param part: name of the project part\n"
                   ":param description: description of the project\n"
                   ":param author: name of the author\n"
                   ":param date: date of the last modification, as text");
        cls.method("_serialize", "(self) -> Dict[str, dict]", not_yet);
        cls.finish();
    }
    {
        ClassStatement cls(body, "MeshSetup", {base});
        // Unlike the other two classes, these arguments have numbers as defaults and not None:
        // MeshSetup(average_2d=0.5) leaves average_1d at 1.0 and division_2d_1d at 50. There is no
        // value here that means "keep the one of the template".
        cls.method("__init__", "(self, *, average_1d: float = 1.0, average_2d: float = 1.0, division_2d_1d: int = 50)",
                   not_yet,
                   "Settings of the finite-element mesh.\n\n"
                   ":param average_1d: average size of the elements of cables, tendons, elements on subsoil and "
                   "nonlinear soil springs [m]\n"
                   ":param average_2d: average size of two-dimensional and curved elements [m]\n"
                   ":param division_2d_1d: division for the upgrade of two-dimensional to one-dimensional elements");
        cls.method("_serialize", "(self) -> Dict[str, dict]", not_yet);
        cls.finish();
    }
    {
        ClassStatement cls(body, "SolverSetup", {base});
        // None and False are different answers for neglect_shear_force_deformation: None is "not
        // given", False is a choice. Code that reads it has to compare with None and not test for
        // truth.
        cls.method("__init__",
                   "(self, *, neglect_shear_force_deformation: bool = None, bending_theory: str = None, "
                   "solver_type: str = None, number_of_sections: float = None, "
                   "reinforcement_coefficient: float = None)",
                   not_yet,
                   "Settings of the solver. A value left at None keeps the one of the template model.\n\n"
                   ":param neglect_shear_force_deformation: whether the deformation due to shear forces is neglected\n"
                   ":param bending_theory: bending theory of the plate and shell analysis: \"mindlin\" or "
                   "\"kirchhoff\"\n"
                   ":param solver_type: type of solver: \"direct\" or \"iterative\"\n"
                   ":param number_of_sections: number of sections on an average member\n"
                   ":param reinforcement_coefficient: coefficient for reinforcement");
        cls.method("_serialize", "(self) -> Dict[str, dict]", not_yet);
        cls.finish();
    }
}

}  // namespace tessam::framix_object
