// The member handles that the simple model returns: reinforcement and extremes of one member.
#include "external/sectura/sectura/sectura.hpp"

namespace tessam::sectura {

// Member has to be declared and finished before the loop, because each of the three kinds looks it
// up through body["Member"] to name it as its base.
void declare_members(ModuleBody& body) {
    {
        ClassStatement cls(body, "Member");
        cls.doc("Base class of all member types.");
        cls.finish();
    }
    const struct { const char* name; const char* doc; } kinds[] = {
        {"Beam", "Do not use this __init__ directly, but create the object by Model.create_beam"},
        {"CompressionMember", "Do not use this __init__ directly, but create the object by Model.create_compression_member"},
        {"OneWaySlab", "Do not use this __init__ directly, but create the object by Model.create_one_way_slab"}};
    // Every row of the table becomes one class with nothing but a docstring of its own.
    for (const auto& kind : kinds) {
        ClassStatement cls(body, kind.name, {body["Member"]});
        cls.doc(kind.doc);
        cls.finish();
    }
}

}  // namespace tessam::sectura
