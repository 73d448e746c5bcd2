// The standard soils every new model starts with: one table per model kind,
// with the same names, soil types and colours and each kind's numbers.
#include "tessam/external/pilora/pilora.hpp"

namespace tessam::pilora {

namespace {

// One row of either table. The rows are filled by position, so the order of these fields is also
// the order of the values in each row, and `rows` hands them on in that same order. Moving a field
// here means moving its column in both tables and its place in the tuple.
struct MaterialRow {
    // Points to a string literal, which lives as long as the program, so the row owns nothing. It
    // becomes the first item of the Python tuple. A name stands at the same position in both
    // tables, which makes the two easy to compare side by side.
    const char* name;
    // Looked up as an attribute by its text when `rows` runs. A misspelled member therefore
    // compiles and raises only when the list is asked for. The tables use CLAY, GRAVEL, LOAM, PEAT
    // and SAND.
    const char* soil_type;  // member of SoilType
    // Eight columns of one type, so the compiler cannot notice two swapped numbers. The tables
    // give some patterns to check an edit against: gam_wet is never below gam_dry, cohesion and cu
    // are both zero in the GRAVEL and SAND rows, and in the rows whose name starts with B the two
    // are equal while cc and ca are 1.0.
    double gam_dry, gam_wet, phi, cohesion, cu, cc, ca, e0;
    // Kept as a plain number so that the tables can be constexpr; the Python colour object is made
    // only in `rows`. The largest value used is 16777215, which fits a long also where that type
    // has 32 bits.
    long color;  // as Color.from_zodozadi takes it
};

// The first row reads as gam_dry 18.0, gam_wet 18.0, phi 20.0, cohesion 8.0, cu 8.0, cc 1.0, ca
// 1.0, e0 0.001001 and color 10871211. The array has no written size: a row added here reaches the
// result by itself. The order of the rows is the order in the list that Python gets, with
// "Undetermined" last.
constexpr MaterialRow BEARING_MATERIALS[] = {
    {"BClay, clean, moderate", "CLAY", 18.0, 18.0, 20.0, 8.0, 8.0, 1.0, 1.0, 0.001001, 10871211},
    {"BClay, clean, modstiff", "CLAY", 19.0, 19.0, 20.0, 15.0, 15.0, 1.0, 1.0, 0.001001, 12837291},
    {"BClay, clean, stiff", "CLAY", 19.0, 19.0, 20.0, 15.0, 15.0, 1.0, 1.0, 0.001001, 11526571},
    {"BClay, clean, weak", "CLAY", 17.0, 17.0, 20.0, 4.0, 4.0, 1.0, 1.0, 0.001001, 12181931},
    {"BClay, sl san, moderate", "CLAY", 18.0, 18.0, 22.0, 8.0, 8.0, 1.0, 1.0, 0.001001, 11527851},
    {"BClay, sl san, modstiff", "CLAY", 19.0, 19.0, 22.0, 15.0, 15.0, 1.0, 1.0, 0.001001, 13493931},
    {"BClay, sl san, stiff", "CLAY", 19.0, 19.0, 22.0, 15.0, 15.0, 1.0, 1.0, 0.001001, 12183211},
    {"BClay, sl san, weak", "CLAY", 17.0, 17.0, 22.0, 4.0, 4.0, 1.0, 1.0, 0.001001, 12838571},
    {"BGravel, clean, moderate", "GRAVEL", 19.0, 21.0, 40.0, 0.0, 0.0, 1.0, 1.0, 0.256082, 9205895},
    {"BGravel, clean, stiff", "GRAVEL", 19.0, 21.0, 40.0, 0.0, 0.0, 1.0, 1.0, 0.256082, 9861255},
    {"BGravel, ve sil, moderate", "GRAVEL", 20.0, 22.0, 37.0, 0.0, 0.0, 1.0, 1.0, 0.256082, 8549255},
    {"BGravel, ve sil, stiff", "GRAVEL", 20.0, 22.0, 37.0, 0.0, 0.0, 1.0, 1.0, 0.256082, 9204615},
    {"BLoam, clean, moderate", "LOAM", 19.0, 19.0, 22.0, 4.0, 4.0, 1.0, 1.0, 0.001001, 10850182},
    {"BLoam, clean, modstiff", "LOAM", 20.0, 20.0, 22.0, 8.0, 8.0, 1.0, 1.0, 0.001001, 12816262},
    {"BLoam, clean, stiff", "LOAM", 20.0, 20.0, 22.0, 8.0, 8.0, 1.0, 1.0, 0.001001, 11505542},
    {"BLoam, clean, weak", "LOAM", 18.0, 18.0, 22.0, 2.0, 2.0, 1.0, 1.0, 0.001001, 12160902},
    {"BLoam, sl san, moderate", "LOAM", 19.0, 19.0, 25.0, 4.0, 4.0, 1.0, 1.0, 0.001001, 11506822},
    {"BLoam, sl san, modstiff", "LOAM", 20.0, 20.0, 25.0, 8.0, 8.0, 1.0, 1.0, 0.001001, 13472902},
    {"BLoam, sl san, stiff", "LOAM", 20.0, 20.0, 25.0, 8.0, 8.0, 1.0, 1.0, 0.001001, 12162182},
    {"BLoam, sl san, weak", "LOAM", 18.0, 18.0, 25.0, 2.0, 2.0, 1.0, 1.0, 0.001001, 12817542},
    {"BPeat, sl san, moderate", "PEAT", 14.0, 14.0, 15.0, 10.0, 10.0, 1.0, 1.0, 0.001001, 3418799},
    {"BPeat, sl san, stiff", "PEAT", 14.0, 14.0, 15.0, 10.0, 10.0, 1.0, 1.0, 0.001001, 4074159},
    {"BPeat, sl san, weak", "PEAT", 12.0, 12.0, 15.0, 5.0, 5.0, 1.0, 1.0, 0.001001, 4729519},
    {"BSand, clean, loose", "SAND", 17.0, 19.0, 30.0, 0.0, 0.0, 1.0, 1.0, 0.256082, 1368569},
    {"BSand, clean, moderate", "SAND", 18.0, 20.0, 35.0, 0.0, 0.0, 1.0, 1.0, 0.256082, 2023929},
    {"BSand, clean, stiff", "SAND", 18.0, 20.0, 35.0, 0.0, 0.0, 1.0, 1.0, 0.256082, 2679289},
    {"BSand, ve sil, loose", "SAND", 17.0, 19.0, 27.0, 0.0, 0.0, 1.0, 1.0, 0.256082, 711929},
    {"BSand, ve sil, moderate", "SAND", 18.0, 20.0, 30.0, 0.0, 0.0, 1.0, 1.0, 0.256082, 1367289},
    {"BSand, ve sil, stiff", "SAND", 18.0, 20.0, 30.0, 0.0, 0.0, 1.0, 1.0, 0.256082, 2022649},
    {"Clay, clean, moderate", "CLAY", 19.0, 19.0, 17.5, 13.0, 100.0, 0.0921, 0.0037, 0.001001, 10871201},
    {"Clay, clean, stiff", "CLAY", 20.0, 20.0, 25.0, 15.0, 200.0, 0.0768, 0.0031, 0.001001, 11526561},
    {"Clay, clean, weak", "CLAY", 17.0, 17.0, 17.5, 5.0, 50.0, 0.1535, 0.0061, 0.001001, 12181921},
    {"Clay, organ, moderate", "CLAY", 16.0, 16.0, 15.0, 1.0, 30.0, 0.1535, 0.0077, 0.001001, 12841121},
    {"Clay, organ, weak", "CLAY", 15.0, 15.0, 15.0, 1.0, 25.0, 0.2302, 0.0115, 0.001001, 14151841},
    {"Clay, sl san, moderate", "CLAY", 20.0, 20.0, 22.5, 13.0, 120.0, 0.0768, 0.0031, 0.001001, 11527841},
    {"Clay, sl san, stiff", "CLAY", 21.0, 21.0, 27.5, 15.0, 170.0, 0.046, 0.0018, 0.001001, 12183201},
    {"Clay, sl san, weak", "CLAY", 18.0, 18.0, 22.5, 5.0, 80.0, 0.1151, 0.0046, 0.001001, 12838561},
    {"Clay, ve san, stiff", "CLAY", 20.0, 20.0, 32.5, 1.0, 10.0, 0.0164, 0.0007, 0.001001, 12839841},
    {"Gravel, sl sil, loose", "GRAVEL", 18.0, 20.0, 35.0, 0.0, 0.0, 0.0029, 0.0, 0.256082, 7237245},
    {"Gravel, sl sil, moderate", "GRAVEL", 19.0, 21.0, 37.5, 0.0, 0.0, 0.0024, 0.0, 0.256082, 7892605},
    {"Gravel, sl sil, stiff", "GRAVEL", 20.0, 22.0, 40.0, 0.0, 0.0, 0.002, 0.0, 0.256082, 8547965},
    {"Gravel, ve sil, loose", "GRAVEL", 19.0, 21.0, 32.5, 0.0, 0.0, 0.0048, 0.0, 0.256082, 7893885},
    {"Gravel, ve sil, moderate", "GRAVEL", 20.0, 22.0, 35.0, 0.0, 0.0, 0.0029, 0.0, 0.256082, 8549245},
    {"Gravel, ve sil, stiff", "GRAVEL", 21.0, 22.5, 40.0, 0.0, 0.0, 0.0018, 0.0, 0.180505, 9204605},
    {"Loam, sl san, moderate", "LOAM", 21.0, 21.0, 32.5, 2.5, 200.0, 0.0329, 0.0013, 0.001001, 11506812},
    {"Loam, sl san, stiff", "LOAM", 22.0, 22.0, 35.0, 3.8, 300.0, 0.023, 0.0009, 0.001001, 12162172},
    {"Loam, sl san, weak", "LOAM", 20.0, 20.0, 30.0, 1.0, 100.0, 0.0512, 0.002, 0.001001, 12817532},
    {"Loam, ve san, stiff", "LOAM", 20.0, 20.0, 35.0, 1.0, 100.0, 0.0329, 0.0013, 0.001001, 12818812},
    {"Peat, mod pl, moderate", "PEAT", 13.0, 13.0, 15.0, 5.0, 30.0, 0.2302, 0.0115, 0.001001, 6045349},
    {"Peat, not pl, weak", "PEAT", 12.0, 12.0, 15.0, 2.5, 20.0, 0.307, 0.0153, 0.001001, 6699429},
    {"Sand, clean, loose", "SAND", 18.0, 20.0, 32.5, 0.0, 0.0, 0.0048, 0.0, 0.256082, 1368559},
    {"Sand, clean, moderate", "SAND", 19.0, 21.0, 35.0, 0.0, 0.0, 0.0029, 0.0, 0.256082, 2023919},
    {"Sand, clean, stiff", "SAND", 20.0, 22.0, 40.0, 0.0, 0.0, 0.0019, 0.0, 0.256082, 2679279},
    {"Sand, sl sil, moderate", "SAND", 19.0, 21.0, 32.5, 0.0, 0.0, 0.0044, 0.0, 0.256082, 710639},
    {"Sand, ve sil, loose", "SAND", 19.0, 21.0, 30.0, 0.0, 0.0, 0.0073, 0.0, 0.256082, 711919},
    {"Undetermined", "LOAM", 0.01, 0.02, 0.0, 0.0, 0.0, 1.0, 1.0, 0.0, 16777215},
};

constexpr MaterialRow TENSION_MATERIALS[] = {
    {"BClay, clean, moderate", "CLAY", 17.0, 17.0, 20.0, 4.0, 4.0, 1.0, 1.0, 0.001001, 10871211},
    {"BClay, clean, modstiff", "CLAY", 18.0, 18.0, 20.0, 8.0, 8.0, 1.0, 1.0, 0.001001, 12837291},
    {"BClay, clean, stiff", "CLAY", 19.0, 19.0, 20.0, 15.0, 15.0, 1.0, 1.0, 0.001001, 11526571},
    {"BClay, clean, weak", "CLAY", 16.0, 16.0, 20.0, 2.0, 2.0, 1.0, 1.0, 0.001001, 12181931},
    {"BClay, sl san, moderate", "CLAY", 17.0, 17.0, 22.0, 4.0, 4.0, 1.0, 1.0, 0.001001, 11527851},
    {"BClay, sl san, modstiff", "CLAY", 18.0, 18.0, 22.0, 8.0, 8.0, 1.0, 1.0, 0.001001, 13493931},
    {"BClay, sl san, stiff", "CLAY", 19.0, 19.0, 22.0, 15.0, 15.0, 1.0, 1.0, 0.001001, 12183211},
    {"BClay, sl san, weak", "CLAY", 16.0, 16.0, 22.0, 2.0, 2.0, 1.0, 1.0, 0.001001, 12838571},
    {"BGravel, clean, moderate", "GRAVEL", 18.0, 20.0, 35.0, 0.0, 0.0, 1.0, 1.0, 0.256082, 9205895},
    {"BGravel, clean, stiff", "GRAVEL", 19.0, 21.0, 40.0, 0.0, 0.0, 1.0, 1.0, 0.256082, 9861255},
    {"BGravel, ve sil, moderate", "GRAVEL", 19.0, 21.0, 32.0, 0.0, 0.0, 1.0, 1.0, 0.256082, 8549255},
    {"BGravel, ve sil, stiff", "GRAVEL", 20.0, 22.0, 37.0, 0.0, 0.0, 1.0, 1.0, 0.256082, 9204615},
    {"BLoam, clean, moderate", "LOAM", 18.0, 18.0, 22.0, 2.0, 2.0, 1.0, 1.0, 0.001001, 10850182},
    {"BLoam, clean, modstiff", "LOAM", 19.0, 19.0, 22.0, 4.0, 4.0, 1.0, 1.0, 0.001001, 12816262},
    {"BLoam, clean, stiff", "LOAM", 20.0, 20.0, 22.0, 8.0, 8.0, 1.0, 1.0, 0.001001, 11505542},
    {"BLoam, clean, weak", "LOAM", 17.0, 17.0, 22.0, 0.0, 0.0, 1.0, 1.0, 0.001001, 12160902},
    {"BLoam, sl san, moderate", "LOAM", 18.0, 18.0, 25.0, 2.0, 2.0, 1.0, 1.0, 0.001001, 11506822},
    {"BLoam, sl san, modstiff", "LOAM", 19.0, 19.0, 25.0, 4.0, 4.0, 1.0, 1.0, 0.001001, 13472902},
    {"BLoam, sl san, stiff", "LOAM", 20.0, 20.0, 25.0, 8.0, 8.0, 1.0, 1.0, 0.001001, 12162182},
    {"BLoam, sl san, weak", "LOAM", 17.0, 17.0, 25.0, 0.0, 0.0, 1.0, 1.0, 0.001001, 12817542},
    {"BPeat, sl san, moderate", "PEAT", 12.0, 12.0, 15.0, 5.0, 5.0, 1.0, 1.0, 0.001001, 3418799},
    {"BPeat, sl san, stiff", "PEAT", 14.0, 14.0, 15.0, 10.0, 10.0, 1.0, 1.0, 0.001001, 4074159},
    {"BPeat, sl san, weak", "PEAT", 10.0, 10.0, 15.0, 2.0, 2.0, 1.0, 1.0, 0.001001, 4729519},
    {"BSand, clean, loose", "SAND", 16.0, 18.0, 27.0, 0.0, 0.0, 1.0, 1.0, 0.256082, 1368569},
    {"BSand, clean, moderate", "SAND", 17.0, 19.0, 30.0, 0.0, 0.0, 1.0, 1.0, 0.256082, 2023929},
    {"BSand, clean, stiff", "SAND", 18.0, 20.0, 35.0, 0.0, 0.0, 1.0, 1.0, 0.256082, 2679289},
    {"BSand, ve sil, loose", "SAND", 16.0, 18.0, 25.0, 0.0, 0.0, 1.0, 1.0, 0.256082, 711929},
    {"BSand, ve sil, moderate", "SAND", 17.0, 19.0, 27.0, 0.0, 0.0, 1.0, 1.0, 0.256082, 1367289},
    {"BSand, ve sil, stiff", "SAND", 18.0, 20.0, 30.0, 0.0, 0.0, 1.0, 1.0, 0.256082, 2022649},
    {"Clay, clean, moderate", "CLAY", 17.0, 17.0, 17.5, 5.0, 50.0, 0.1535, 0.0061, 0.001001, 10871201},
    {"Clay, clean, stiff", "CLAY", 19.0, 19.0, 17.5, 13.0, 100.0, 0.0921, 0.0037, 0.001001, 11526561},
    {"Clay, clean, weak", "CLAY", 14.0, 14.0, 17.5, 0.0, 25.0, 0.3289, 0.0131, 0.001001, 12181921},
    {"Clay, organ, moderate", "CLAY", 15.0, 15.0, 15.0, 0.0, 25.0, 0.2302, 0.0115, 0.001001, 12841121},
    {"Clay, organ, weak", "CLAY", 13.0, 13.0, 15.0, 0.0, 10.0, 0.307, 0.0153, 0.001001, 14151841},
    {"Clay, sl san, moderate", "CLAY", 18.0, 18.0, 22.5, 5.0, 80.0, 0.1151, 0.0046, 0.001001, 11527841},
    {"Clay, sl san, stiff", "CLAY", 20.0, 20.0, 22.5, 13.0, 120.0, 0.0768, 0.0031, 0.001001, 12183201},
    {"Clay, sl san, weak", "CLAY", 15.0, 15.0, 22.5, 0.0, 40.0, 0.2302, 0.0092, 0.001001, 12838561},
    {"Clay, ve san, stiff", "CLAY", 18.0, 18.0, 27.5, 0.0, 0.0, 0.0921, 0.0037, 0.001001, 12839841},
    {"Gravel, sl sil, loose", "GRAVEL", 17.0, 19.0, 32.5, 0.0, 0.0, 0.0058, 0.0, 0.256082, 7237245},
    {"Gravel, sl sil, moderate", "GRAVEL", 18.0, 20.0, 35.0, 0.0, 0.0, 0.0029, 0.0, 0.256082, 7892605},
    {"Gravel, sl sil, stiff", "GRAVEL", 19.0, 21.0, 37.5, 0.0, 0.0, 0.0024, 0.0, 0.256082, 8547965},
    {"Gravel, ve sil, loose", "GRAVEL", 18.0, 20.0, 30.0, 0.0, 0.0, 0.0073, 0.0, 0.256082, 7893885},
    {"Gravel, ve sil, moderate", "GRAVEL", 19.0, 21.0, 32.5, 0.0, 0.0, 0.0048, 0.0, 0.256082, 8549245},
    {"Gravel, ve sil, stiff", "GRAVEL", 20.0, 22.0, 35.0, 0.0, 0.0, 0.0029, 0.0, 0.256082, 9204605},
    {"Loam, sl san, moderate", "LOAM", 20.0, 20.0, 27.5, 1.0, 100.0, 0.0512, 0.002, 0.001001, 11506812},
    {"Loam, sl san, stiff", "LOAM", 21.0, 21.0, 27.5, 2.5, 200.0, 0.0329, 0.0013, 0.001001, 12162172},
    {"Loam, sl san, weak", "LOAM", 19.0, 19.0, 27.5, 0.0, 50.0, 0.0921, 0.0037, 0.001001, 12817532},
    {"Loam, ve san, stiff", "LOAM", 19.0, 19.0, 27.5, 0.0, 50.0, 0.0512, 0.002, 0.001001, 12818812},
    {"Peat, mod pl, moderate", "PEAT", 12.0, 12.0, 15.0, 2.5, 20.0, 0.307, 0.0153, 0.001001, 6045349},
    {"Peat, not pl, weak", "PEAT", 10.0, 10.0, 15.0, 1.0, 10.0, 0.4605, 0.023, 0.001001, 6699429},
    {"Sand, clean, loose", "SAND", 17.0, 19.0, 30.0, 0.0, 0.0, 0.0144, 0.0, 0.256082, 1368559},
    {"Sand, clean, moderate", "SAND", 18.0, 20.0, 32.5, 0.0, 0.0, 0.0048, 0.0, 0.256082, 2023919},
    {"Sand, clean, stiff", "SAND", 19.0, 21.0, 35.0, 0.0, 0.0, 0.0029, 0.0, 0.256082, 2679279},
    {"Sand, sl sil, moderate", "SAND", 18.0, 20.0, 27.0, 0.0, 0.0, 0.0064, 0.0, 0.256082, 710639},
    {"Sand, ve sil, loose", "SAND", 18.0, 20.0, 25.0, 0.0, 0.0, 0.0144, 0.0, 0.256082, 711919},
    {"Undetermined", "LOAM", 0.01, 0.02, 0.0, 0.0, 0.0, 1.0, 1.0, 0.0, 16777215},
};

// Takes the table by reference to an array, so that N is deduced and the loop knows where to stop;
// a plain pointer would lose the length. Both tables can thus share this one body even if their
// lengths come to differ. Each call builds a new list, so a caller that changes its list does not
// touch the tables or the list of another call.
template <std::size_t N>
nb::object rows(const Args& a, const MaterialRow (&table)[N]) {
    // Looked up through a, so `SoilType` and `Color` must be among the globals that a gives access
    // to. Both are fetched once before the loop because they are the same for each row.
    nb::object soil_type = a.global("SoilType");
    // Holds the bound Python callable, which the loop then calls once per row with that row's
    // number.
    nb::object from_zodozadi = a.global("Color").attr("from_zodozadi"_name);
    // From here on the name means the list and hides the function template of the same name.
    nb::list rows;
    // Each row becomes a tuple of eleven items: name, soil type member, the eight numbers and the
    // colour object. The first bearing row gives ("BClay, clean, moderate", SoilType.CLAY, 18.0,
    // 18.0, 20.0, 8.0, 8.0, 1.0, 1.0, 0.001001, colour made from 10871211). Code that unpacks
    // these tuples depends on both the count and the order. If a lookup or the colour call raises,
    // the exception leaves the function and the list begun so far is dropped, so the caller never
    // sees a partial one.
    for (const MaterialRow& row : table)
        rows.append(nb::make_tuple(row.name, soil_type.attr(interned(row.soil_type)), row.gam_dry, row.gam_wet,
                                   row.phi, row.cohesion, row.cu, row.cc, row.ca, row.e0, from_zodozadi(row.color)));
    return rows;
}

}  // namespace

// The argument a serves only for looking up globals; no argument of the Python call affects the
// result.
nb::object bearing_default_materials(const Args& a) { return rows(a, BEARING_MATERIALS); }
// Differs from the function above in the table alone, so both return tuples of the same layout.
nb::object tension_default_materials(const Args& a) { return rows(a, TENSION_MATERIALS); }

}  // namespace tessam::pilora
