// The class groups of the pile-foundation module, declared by module.cpp in
// order, and what their class statements and bodies share.
#pragma once

#include <initializer_list>
#include <span>
#include <utility>
#include <vector>

#include "support/support.hpp"

namespace tessam::pilora {

// --- Class statements, in the order the module body runs them.

void declare_analysis(ModuleBody& body);      // analysis.cpp: PiloraAnalysis
void declare_enumerations(ModuleBody& body);  // enumerations.cpp: the twelve enumerations
void declare_naming(ModuleBody& body);        // enumerations.cpp: _TYPE_NAMING, _MATERIAL_NAMING, _SLIP_LAYER_NAMING
void declare_options(ModuleBody& body);       // options.cpp: Metadata and the calculation options
void declare_soil(ModuleBody& body);          // soil.cpp: _Material, _CPT, ProfileLayer, _Profile
void declare_shapes(ModuleBody& body);        // shapes.cpp: _PileShape (with _Shape) and the twelve shapes
void declare_pile_types(ModuleBody& body);    // pile_types.cpp: the configurations, _PileType, _Pile
void declare_models(ModuleBody& body);        // models.cpp: _Model, BearingPilesModel, TensionPilesModel
void declare_parsers(ModuleBody& body);       // parsers.cpp: OutputFileParser and the version parsers

// --- Shared by the bodies (document_fast_path.cpp).

// Fields a record copies from an object: each attribute "_<name>" to the key
// "<name>". The names are made once and kept, so writing a record makes no name
// (a model document writes many).
class Fields {
public:
    Fields(std::initializer_list<const char*> names);
    // `record[name] = self._name` for each field, in order.
    void copy(nb::handle self, nb::dict& record) const;
    // The same, with `unset[i]` written where field i holds None.
    void copy(nb::handle self, nb::dict& record, const double* unset) const;

private:
    std::vector<std::pair<nb::handle, nb::handle>> names_;  // (key, attribute)
};

// The keys of one kind of record, in their order. Each record is made as a
// copy of a dict that holds them all (as None), so that filling it in never
// grows it; a record is filled with `record[key] = value` (and Fields) in the
// same order (document_fast_path.cpp).
class RecordKeys {
public:
    RecordKeys(std::initializer_list<const char*> keys) : RecordKeys(std::span<const char* const>(keys)) {}
    explicit RecordKeys(std::span<const char* const> keys);
    nb::dict make() const;

private:
    nb::handle template_;  // kept for the life of the process
};

// The records of the model document, each the work of the `serialize` body
// beside it (a layer's `_serialize`), which the model's own serialisations do
// directly while an object's method is that body (soil.cpp, pile_types.cpp).
nb::dict material_record(nb::handle material);
nb::object material_serialize(const Args& a);
nb::dict cpt_record(const Args& a, nb::handle cpt);
nb::object cpt_serialize(const Args& a);
nb::dict layer_record(nb::handle layer);
nb::object layer_serialize(const Args& a);
nb::dict profile_record(const Args& a, nb::handle profile, nb::handle name);
nb::object profile_serialize(const Args& a);
nb::dict pile_record(nb::handle pile, nb::handle name);
nb::object pile_serialize(const Args& a);

// The rows of the standard soils of each model kind (default_materials.cpp).
nb::object bearing_default_materials(const Args& a);
nb::object tension_default_materials(const Args& a);

// The model document as the JSON text of the encoder's standard settings, in
// bytes (document_fast_path.cpp). A number that is not finite raises ModelError
// naming its place; what the encoder cannot write (a value, a key, a circular
// container) raises the error that `json` itself raises for it.
nb::bytes document_json(nb::handle document, nb::handle model_error, nb::handle json);

}  // namespace tessam::pilora
