// The constituent table and its access routine.
#include "boundary/tidal_constituents.h"

namespace vrx {

// Holds the fixed constituent list and copies it, with one year's nodal factors and equilibrium
// arguments, into a caller's set. The position in this list is also the column in both yearly
// tables, so a reordering here must be made there too.
const std::array<TIDAL_CONSTITUENT, NTIDAL_CONSTITUENTS> TIDAL_CONSTITUENT_TABLE = {{
    {"M2", 28.984104f, 2},    {"S2", 30.0f, 2},         {"N2", 28.43973f, 2},
    {"K1", 15.041069f, 1},    {"M4", 57.96821f, 4},     {"O1", 13.943035f, 1},
    {"M6", 86.95232f, 6},     {"MK3", 44.025173f, 3},   {"S4", 60.0f, 4},
    {"MN4", 57.423832f, 4},   {"NU2", 28.512583f, 2},   {"S6", 90.0f, 6},
    {"MU2", 27.968208f, 2},   {"2N2", 27.895355f, 2},   {"OO1", 16.139101f, 1},
    {"LDA2", 29.455626f, 2},  {"S1", 15.0f, 1},         {"M1", 14.496694f, 1},
    {"J1", 15.5854435f, 1},   {"MM", 0.5443747f, 0},    {"SSA", 0.0821373f, 0},
    {"SA", 0.0410686f, 0},    {"MSF", 1.0158958f, 0},   {"MF", 1.0980331f, 0},
    {"RHO1", 13.471515f, 1},  {"Q1", 13.398661f, 1},    {"T2", 29.958933f, 2},
    {"R2", 30.041067f, 2},    {"2Q1", 12.854286f, 1},   {"P1", 14.958931f, 1},
    {"2SM2", 31.015896f, 2},  {"M3", 43.47616f, 3},     {"L2", 29.528479f, 2},
    {"2MK3", 42.92714f, 3},   {"K2", 30.082138f, 2},    {"M8", 115.93642f, 8},
    {"MS4", 58.984104f, 4},
}};

// Both end years count as inside. The set routine relies on this test to keep its row index within
// the tables.
bool tidal_year_in_table(int year) {
  return year >= TIDAL_TABLE_FIRST_YEAR && year <= TIDAL_TABLE_LAST_YEAR;
}

// A linear search that returns the position plus one, so S2 gives 2 and 0 stays free for unknown
// names. Lower-case m2 is not found.
int tidal_constituent_index(std::string_view name) {
  for (int k = 0; k < NTIDAL_CONSTITUENTS; ++k)
    if (TIDAL_CONSTITUENT_TABLE[k].name == name) return k + 1;
  return 0;
}

void TIDAL_CONSTITUENTS_SET(int year, TIDAL_SET& set) {
  for (int k = 0; k < NTIDAL_CONSTITUENTS; ++k) {
    set.names[k] = std::string(TIDAL_CONSTITUENT_TABLE[k].name);
    set.speed[k] = TIDAL_CONSTITUENT_TABLE[k].speed;
    set.species[k] = TIDAL_CONSTITUENT_TABLE[k].species;
    // Neutral values go in first, so a year without a table row still leaves a complete set.
    set.fnodal[k] = 1.0f;
    set.eqarg[k] = 0.0f;
  }
  if (!tidal_year_in_table(year)) return;
  // Rows count from the first year: 1900 reads row 50.
  const int r = year - TIDAL_TABLE_FIRST_YEAR;
  for (int k = 0; k < NTIDAL_CONSTITUENTS; ++k) {
    set.fnodal[k] = TIDAL_NODAL_FACTOR_TABLE[r][k];
    set.eqarg[k] = TIDAL_EQ_ARGUMENT_TABLE[r][k];
  }
}

}  // namespace vrx
