// The section prototypes from which the simple model builds its members.
#include "external/sectura/sectura/sectura.hpp"

namespace tessam::sectura {

// The order follows inheritance: a base is looked up by name in the body, so _SectionPrototype
// comes before the 1D and 2D bases, and SectionPrototype1D before its two shapes.
void declare_prototypes(ModuleBody& body) {
    {
        ClassStatement cls(body, "_SectionPrototype", {body["ABC"]});
        cls.doc("Abstract base class of all section prototypes.");
        cls.finish();
    }
    {
        // ABC stands behind _SectionPrototype, which already derives from it; Python refuses a
        // base list that names a class ahead of its own subclass.
        ClassStatement cls(body, "SectionPrototype1D", {body["_SectionPrototype"], body["ABC"]});
        cls.doc("Abstract base class of all 1D (beam-like) section prototypes.");
        cls.finish();
    }
    {
        ClassStatement cls(body, "RectSection", {body["SectionPrototype1D"]});
        cls.finish();
    }
    {
        ClassStatement cls(body, "GeneralShape", {body["SectionPrototype1D"]});
        cls.finish();
    }
    {
        ClassStatement cls(body, "_SectionPrototype2D", {body["_SectionPrototype"], body["ABC"]});
        cls.doc("Abstract base class of all 2D (plate-like) section prototypes.");
        cls.finish();
    }
}

}  // namespace tessam::sectura
