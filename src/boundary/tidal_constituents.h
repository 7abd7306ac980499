// The tidal constituents the model knows by name: 37 constituents with their
// angular speed and species, and for every year 1850..2050 the nodal factor f
// and the equilibrium argument V0 + u at 0 h on 1 January.
//
// TIDAL_CONSTITUENTS_SET is the one access routine; TIDAL_FACTORS is the
// astronomical computation from which the yearly tables were generated (mean
// longitudes of Moon, Sun, lunar and solar perigee and the Moon's node, with
// the nodal terms I, nu, xi, nu', nu''). The calendar behind both is the
// Gregorian one (1900 is no leap year).
#pragma once
#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace vrx {

inline constexpr int NTIDAL_CONSTITUENTS = 37;
inline constexpr int TIDAL_TABLE_FIRST_YEAR = 1850;
inline constexpr int TIDAL_TABLE_LAST_YEAR = 2050;
inline constexpr int TIDAL_TABLE_YEARS = TIDAL_TABLE_LAST_YEAR - TIDAL_TABLE_FIRST_YEAR + 1;

struct TIDAL_CONSTITUENT {
  std::string_view name;  // as written on cards: upper case, at most 6 characters
  float speed;            // degrees per hour
  int species;            // 0 long-period, 1 diurnal, 2 semidiurnal, 3, 4, 6, 8
};

// The 37 constituents in their fixed order (index 0 is constituent 1).
extern const std::array<TIDAL_CONSTITUENT, NTIDAL_CONSTITUENTS> TIDAL_CONSTITUENT_TABLE;

// Yearly tables: row r holds the year TIDAL_TABLE_FIRST_YEAR + r; the factors
// and arguments (degrees, [0, 360)) of the 37 constituents at 0 h on 1 January,
// rounded to three decimals.
extern const float TIDAL_NODAL_FACTOR_TABLE[TIDAL_TABLE_YEARS][NTIDAL_CONSTITUENTS];
extern const float TIDAL_EQ_ARGUMENT_TABLE[TIDAL_TABLE_YEARS][NTIDAL_CONSTITUENTS];

// The 37 constituents for a year: names, speeds (deg/h), species, nodal
// factors and equilibrium arguments (deg) of 0 h on 1 January of that year.
// A year outside 1850..2050 gives factors 1 and arguments 0.
struct TIDAL_SET {
  std::array<std::string, NTIDAL_CONSTITUENTS> names;
  std::array<float, NTIDAL_CONSTITUENTS> speed;
  std::array<int, NTIDAL_CONSTITUENTS> species;
  std::array<float, NTIDAL_CONSTITUENTS> fnodal;
  std::array<float, NTIDAL_CONSTITUENTS> eqarg;
};
void TIDAL_CONSTITUENTS_SET(int year, TIDAL_SET& set);
// Whether the yearly tables hold a row for the year.
bool tidal_year_in_table(int year);
// Table position 1..37 of a constituent name (exact comparison), 0 if none.
int tidal_constituent_index(std::string_view name);

// Nodal factors and equilibrium arguments of the 37 constituents (table order)
// for a run starting at `hour` of year-month-day and lasting run_days: the
// nodal terms are taken at the middle of the run, the mean longitudes at its
// start. M1 and L2 get the factor 1.
struct TIDAL_FACTORS_RESULT {
  std::array<float, NTIDAL_CONSTITUENTS> speed;
  std::array<float, NTIDAL_CONSTITUENTS> fnodal;
  std::array<float, NTIDAL_CONSTITUENTS> eqarg;  // degrees, [0, 360)
};
void TIDAL_FACTORS(int year, int month, int day, float hour, float run_days,
                   TIDAL_FACTORS_RESULT& out);
// The same for the named constituents (names of TIDAL_FACTORS_NAMES), with
// the start and run length written to the screen; a name it does not know
// stops the run with "Constituent not found".
extern const std::array<std::string_view, NTIDAL_CONSTITUENTS> TIDAL_FACTORS_NAMES;
void TIDAL_FACTORS(int year, int month, int day, float hour, float run_days,
                   std::vector<std::string>& names, std::vector<float>& speed,
                   std::vector<float>& fnodal, std::vector<float>& eqarg);

}  // namespace vrx
