// The global sediment balance: at every step in which the bed may change,
// the volumes of solid sediment (m^3) that went into suspension, into the
// bed and out through the open boundaries, summed over the grid for every
// size class and for all together, with the mismatch between them, reported
// as a table on the screen and in the diagnostic file.
#pragma once
#include <string>
#include <type_traits>
#include <vector>

#include "base/arrays.h"

namespace vrx {

struct SED_BALANCE_TYPE {
  double storage = 0.0;     // change of the suspended volume (net: the volume now)
  double bedvol = 0.0;      // net change of the bed volume, + when the bed gains
  double erosion = 0.0;     // sum of the cell bed changes <= 0 (negative)
  double deposition = 0.0;  // sum of the positive cell bed changes
  double balance = 0.0;     // bedvol / max(M, 1) + efflux + storage
  double efflux = 0.0;      // net volume out through the open boundaries
  double total = 0.0;       // deposition - erosion + |storage| + |efflux|
  double error = 0.0;       // 100 balance / max(total, 1e-25), per cent
};

// Index 0 the sums over all classes, index k class k (0..nsed): the last
// step, the sums over every step since the set-up, and the state now
// against the start of the run (bed terms at index 0 only; its efflux is
// the cumulative one).
// zb_start is the bed the net line compares with (8-byte, with the bed's
// rounding remainder): the bed at the start of the run, or carried from the
// run a hot-start file continues.
struct SED_BALANCE_DATA {
  std::vector<SED_BALANCE_TYPE> cur, cum, net;
  Array1<double> zb_start;
  bool missed = false;  // the run has warned that the balance misses
};
inline SED_BALANCE_DATA sedbal;
static_assert(sizeof(SED_BALANCE_TYPE) == 8 * sizeof(double) && std::is_standard_layout_v<SED_BALANCE_TYPE>,
              "a balance record is stored as eight doubles");

// Zeroed records of 0..nsed (the set-up, with GLOBAL_SEDIMENT_BALANCE ON).
void SED_BALANCE_INIT();
// The balance of the step just taken, accumulated, and the report.
void SED_BALANCE_REPORT();
// The report's lines (5, or 5 + 2 nsed with several classes).
std::vector<std::string> sed_balance_lines();
// The state a continued run's report goes on from, sized and formed (the
// bed of the start of the run when no report has formed it yet): the
// cumulative records as 8 (nsed + 1) doubles and zb_start.
void SED_BALANCE_CARRY_PREPARE();
// A run started from a file that does not hold that state: the cumulative
// sums start from zero and the net line compares with the bed the run
// starts from.
void SED_BALANCE_START_ANEW();

}  // namespace vrx
