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

// Fields a record takes from an object: each attribute "_<name>" for the key
// "<name>". The names are made once and kept, so writing a record makes no name
// (a model document writes many). The attributes are read as one list, in their
// places where the object's class keeps them inline.
class Fields {
public:
    Fields(std::initializer_list<const char*> names);
    std::size_t size() const noexcept { return keys_.size(); }
    nb::handle key(std::size_t i) const noexcept { return keys_[i]; }
    // `values[i] = self._<name i>` for each field, in order, into empty objects.
    void read(nb::handle self, nb::object* values) const { attributes_.get(self, values); }

    static constexpr std::size_t MOST = 16;  // fields of one list

private:
    std::vector<nb::handle> keys_;
    OwnAttributes attributes_;  // "_<name>" of each key
};

// A record of one kind (its DictKeys), filled in its keys' order: each value
// is given for the key after the one before, which the record checks. The
// dict is made when every key has its value, each written in its key's place
// (a copy of a dict of the keys never grows as it fills, nor looks a key up).
class Record {
public:
    explicit Record(const DictKeys& keys);
    ~Record();
    Record(const Record&) = delete;
    Record& operator=(const Record&) = delete;

    // `record[key] = value`.
    void put(nb::handle key, nb::handle value);
    // `record[name] = self._name` for each field, in order.
    void put(const Fields& fields, nb::handle self);
    // The same, with `unset[i]` written where field i holds None.
    void put(const Fields& fields, nb::handle self, const double* unset);
    // The dict, once every key has its value.
    nb::dict done();

    static constexpr std::size_t MOST = 32;  // keys of one record

private:
    void take(nb::handle key, nb::object value);

    const DictKeys& keys_;
    std::size_t given_ = 0;
    nb::handle values_[MOST];  // the first `given_` owned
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
