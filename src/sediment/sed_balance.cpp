// The global sediment balance report. Volumes are of solid sediment (mass
// over the sediment density); the bed terms carry the morphological factor
// (the bed change was scaled by it) and are divided by it in the balance.
// A rubble mound cell holds its load, and takes its bed change, in its pores
// only: both count over the pores' share of its area, as the concentration
// equation and the bed change there count them.
// Sums are 8-byte, in cell order, on the calling thread.
#include "sediment/sed_balance.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "base/diag.h"
#include "base/text_format.h"
#include "flow/flow.h"
#include "grid/grid_data.h"
#include "sediment/sed_data.h"
#include "sediment/sed_init.h"
#include "sediment/sed_water.h"
#include "sediment/sediment.h"

namespace vrx {

namespace {

using uz = std::size_t;
using U = uz;  // U(i): an int converted to an index

void zero_terms(SED_BALANCE_TYPE& b) {
  b.storage = b.bedvol = b.erosion = b.deposition = b.efflux = 0.0;
}

void add_bed(SED_BALANCE_TYPE& b, double v) {
  b.bedvol += v;
  if (v <= 0.0) b.erosion += v;
  else b.deposition += v;
}

void close(SED_BALANCE_TYPE& b, double M, double efflux) {
  b.balance = b.bedvol / M + efflux + b.storage;
  b.total = (b.deposition - b.erosion) + std::fabs(b.storage) + std::fabs(efflux);
  b.error = b.balance * 100.0 / std::max(b.total, 1.0e-25);
}

std::string fields(double a, double b, double c, double d, double e, double f) {
  std::string s;
  for (double v : {a, b, c, d, e, f}) s += " " + fmt_E(v, 9, 2);
  return s;
}

// The share of the sand moved, in per cent, beyond which the cumulative
// balance is reported as missed.
constexpr double kBalanceMiss = 1.0;

std::string two_digits(int k) { return k >= 0 && k <= 99 ? (k < 10 ? "0" : "") + std::to_string(k) : "**"; }

}  // namespace

void SED_BALANCE_INIT() {
  const uz n = U(std::max(sed_params.nsed, 1) + 1);
  sedbal.cur.assign(n, SED_BALANCE_TYPE{});
  sedbal.cum.assign(n, SED_BALANCE_TYPE{});
  sedbal.net.assign(n, SED_BALANCE_TYPE{});
  sedbal.zb_start.clear();
  sedbal.missed = false;
}

namespace {

// The bed the net line compares with, unless a hot-start file or a start
// from a file gave it: the bed of the start of the run.
void zb_start_form() {
  const uz nd = U(std::max(grid_sizes.NCELLS_D, 0));
  if (sedbal.zb_start.size() == nd) return;
  sedbal.zb_start.assign(nd, 0.0);
  const Array1<float>& z0 = bathy_update.zb0.size() == nd ? bathy_update.zb0 : grid.zb;
  for (uz i = 1; i <= nd && i <= z0.size(); ++i) sedbal.zb_start(i) = z0(i);
}

}  // namespace

void SED_BALANCE_CARRY_PREPARE() {
  if (sedbal.cum.size() != U(sed_params.nsed + 1)) SED_BALANCE_INIT();
  zb_start_form();
}

void SED_BALANCE_START_ANEW() {
  SED_BALANCE_INIT();
  const uz nd = U(std::max(grid_sizes.NCELLS_D, 0));
  sedbal.zb_start.assign(nd, 0.0);
  const bool carry = sed_step.zb_carry.size() == nd;
  for (uz i = 1; i <= nd && i <= grid.zb.size(); ++i)
    sedbal.zb_start(i) = double(grid.zb(i)) + (carry ? sed_step.zb_carry(i) : 0.0);
}

void SED_BALANCE_REPORT() {
  const SED_PARAMS& p = sed_params;
  const SED_CELL_DATA& c = sed_cell;
  const FLOW_STATE& f = flow;
  const FLOW_CLOCK& clk = flow_clock;
  const GRID_ARRAYS& g = grid;
  const int n = grid_sizes.NCELLS, ns = p.nsed;
  if (sedbal.cur.size() != U(ns + 1)) SED_BALANCE_INIT();
  for (int k = 0; k <= ns; ++k) {
    zero_terms(sedbal.cur[U(k)]);
    zero_terms(sedbal.net[U(k)]);
  }
  const double rhos = p.SEDIMENT_DENSITY, bulk = p.ONE_MINUS_POROSITY;
  const bool three = clk.TIME_ORDER == 2 && !c.Ctk2.empty() && !c.btk2.empty() && !f.h2.empty();
  const double c0 = clk.TIME_COEF_NEW, c1 = clk.TIME_COEF_OLD, c2 = clk.TIME_COEF_OLDER;
  // Suspended sediment: the load now, and its change over the step, held in
  // the water of each cell (in the pores of a rubble mound only): the water
  // of the cells wet now, and before it that of the cells wet at the start
  // of the step (sed_water).
  const Array1<float>* share = sed_hooks.water_share;
  const float* open = share && share->size() >= U(n) ? share->data() : nullptr;
  for (int i = 1; i <= n; ++i) {
    const uz I = U(i);
    const double a = double(g.areap(I)) / rhos * (open ? open[i - 1] : 1.0f);
    const double w = double(f.iwet(I)) * a, w1 = sed_wet_before(I) ? a : 0.0;
    if (w == 0.0 && w1 == 0.0) continue;
    const double h = sed_water(f.h(I), f.p(I), g.zb(I)), h1 = sed_water_old(I);
    for (int k = 1; k <= ns; ++k) {
      const uz K = U(k);
      const double now = h * c.Ctk(I, K) / c.btk(I, K);
      const double before = h1 * c.Ctk1(I, K) / c.btk1(I, K);
      double d = 0.0;
      if (three) {
        const double older = double(sed_water_older(I)) * c.Ctk2(I, K) / c.btk2(I, K);
        d = c0 * now * w - (c1 * before - c2 * older) * w1;
      } else {
        d = now * w - before * w1;
      }
      sedbal.net[0].storage += now * w;
      sedbal.net[K].storage += now * w;
      sedbal.cur[0].storage += d;
      sedbal.cur[K].storage += d;
    }
  }
  // The bed against the bed at the start of the run (with the remainder a
  // 4-byte bed could not take). In a rubble mound the bed changes in the
  // pores only: what the water there gave the bed raised it by that over
  // the pores' share of the area.
  const bool carry = sed_step.zb_carry.size() == g.zb.size();
  zb_start_form();
  for (int i = 1; i <= n; ++i) {
    const uz I = U(i);
    const double dz = double(g.zb(I)) - sedbal.zb_start(I) + (carry ? sed_step.zb_carry(I) : 0.0);
    add_bed(sedbal.net[0], dz * bulk * g.areap(I) * (open ? open[i - 1] : 1.0f));
  }
  // The bed over the step, class by class.
  for (int k = 1; k <= ns; ++k)
    for (int i = 1; i <= n; ++i) {
      const uz I = U(i);
      const double dz = ns > 1 ? c.dzbk(I, U(k)) : c.dzb(I);
      const double v = dz * bulk * g.areap(I) * (open ? open[i - 1] : 1.0f);
      add_bed(sedbal.cur[0], v);
      add_bed(sedbal.cur[U(k)], v);
    }
  // Out through the open boundaries: what the concentration equation
  // carried through the boundary faces with their discharges (the centre's
  // u h of a boundary cell is not the discharge of its boundary face).
  for (int k = 1; k <= ns; ++k) {
    const double q = U(k) <= sed_step.efflux.size() ? sed_step.efflux[U(k) - 1] : 0.0;
    sedbal.cur[0].efflux += q;
    sedbal.cur[U(k)].efflux += q;
  }
  const double M = std::max(double(p.MORPH_ACCEL_FACTOR), 1.0);
  for (int k = 0; k <= ns; ++k) {
    SED_BALANCE_TYPE &cu = sedbal.cur[U(k)], &cm = sedbal.cum[U(k)], &nt = sedbal.net[U(k)];
    cm.efflux += cu.efflux;
    cm.storage += cu.storage;
    cm.bedvol += cu.bedvol;
    cm.erosion += cu.erosion;
    cm.deposition += cu.deposition;
    close(cu, M, cu.efflux);
    close(cm, M, cm.efflux);
    close(nt, M, cm.efflux);
  }
  std::string text;
  for (const std::string& l : sed_balance_lines()) text += (text.empty() ? "" : "\n") + l;
  DIAG_MESSAGE(text);
  // Sand made or lost: a cumulative balance off by more than a hundredth of
  // the sand moved is no rounding of the sums. Said once a run.
  const SED_BALANCE_TYPE& cm = sedbal.cum[0];
  if (!sedbal.missed && std::fabs(cm.error) > kBalanceMiss) {
    sedbal.missed = true;
    DIAG_WARNING("The sediment balance misses: sand is made or lost",
                 "  Cumulative balance: " + free_real(static_cast<float>(cm.balance)) + " m^3, " +
                     free_real(static_cast<float>(cm.error)) + " % of the sand moved",
                 "  Time: " + free_real(static_cast<float>(clk.TIME_HOURS)) + " hrs");
  }
}

std::vector<std::string> sed_balance_lines() {
  const int ns = sed_params.nsed;
  std::vector<std::string> L;
  if (sedbal.cur.size() != U(ns + 1)) return L;
  auto six = [](const SED_BALANCE_TYPE& b) {
    return fields(b.storage, b.efflux, b.erosion, b.deposition, b.balance, b.error);
  };
  L.push_back(" Sediment Balance Volumes, m^3 (Including Morphologic Acceleration Factor)");
  L.push_back("                 Storage, Net Efflux, Erosion, Deposition, Balance, % Error ");
  L.push_back(" Current       " + six(sedbal.cur[0]));
  if (ns > 1)
    for (int k = 1; k <= ns; ++k) L.push_back(" Current_" + two_digits(k) + "    " + six(sedbal.cur[U(k)]));
  L.push_back(" Cumulative    " + six(sedbal.cum[0]));
  if (ns > 1)
    for (int k = 1; k <= ns; ++k) L.push_back(" Cummulative_" + two_digits(k) + six(sedbal.cum[U(k)]));
  const SED_BALANCE_TYPE& nt = sedbal.net[0];
  L.push_back(" Net           " +
              fields(nt.storage, sedbal.cum[0].efflux, nt.erosion, nt.deposition, nt.balance, nt.error));
  return L;
}

}  // namespace vrx
