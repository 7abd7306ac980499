// The global sediment balance: at every step in which the bed may change,
// the volumes of solid sediment (m^3) that went into suspension, into the
// bed and out through the open boundaries, summed over the grid for every
// size class and for all together, with the mismatch between them, reported
// as a table on the screen and in the diagnostic file.
#pragma once
#include <string>
#include <vector>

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
struct SED_BALANCE_DATA {
  std::vector<SED_BALANCE_TYPE> cur, cum, net;
};
inline SED_BALANCE_DATA sedbal;

// Zeroed records of 0..nsed (the set-up, with GLOBAL_SEDIMENT_BALANCE ON).
void SED_BALANCE_INIT();
// The balance of the step just taken, accumulated, and the report.
void SED_BALANCE_REPORT();
// The report's lines (5, or 5 + 2 nsed with several classes).
std::vector<std::string> sed_balance_lines();

}  // namespace vrx
