// The face fluxes salinity is carried by: the flow's, with each wet cell's
// water balance closed.
//
// The flow's outer iterations end at a tolerance, and the fluxes of a cell's
// faces then differ from the change of the water it holds by a little: on
// meshes by up to a few 1e-4 of the cell's water in a step. The salinity
// equation takes its time term with the water at the start of the step (the
// level above the bed, as the flow keeps its water; the balances here are
// in that water too), so
// that a uniform salinity stays uniform; with fluxes that do not close a
// cell's balance, such a cell gains or loses its own salinity times the
// water its faces miss, and across a front between fresh and salt water that
// does not cancel: a closed basin's salt drifted by some 1e-5 in half a day
// on an irregular mesh. Taking the time term with the depth at the end of the
// step instead keeps the salt but moves a uniform salinity by the same
// share, up to a hundredth of a ppt in a step.
//
// Here the misses are moved onto the faces: a correction of the face fluxes,
// the differences of a potential across the faces (a linear solve over the
// wet cells, each wet region's water error spread over its cells by their
// water so that the system is consistent, one cell of each region held at
// zero; solved again on what a solve left), leaves every wet cell's balance
// closed but for its share of its region's error. With the corrected fluxes
// the salinity equation keeps both: the salt of a closed basin to the
// flow's own water error, and a uniform salinity uniform. Faces to ghost
// cells and to dry cells keep the flow's flux, and so do the cells of the
// structures and open boundaries and their neighbours, whose water their own
// terms carry. Where no cell misses more than the rounding, the flow's
// fluxes serve as they are.
#include <algorithm>
#include <cmath>
#include <vector>

#include "flow/flow.h"
#include "flow/flow_imp.h"
#include "grid/grid_data.h"
#include "salinity/salinity.h"
#include "solvers/solve.h"

namespace vrx {

namespace {

// The factors of the potential's matrix, kept apart from those of the
// salinity equation and made anew at every solve, so that a run continued
// from a hot start solves as the run that wrote it did.
ILU_KEPT potential_factors;

// Solves of the potential in a step, and the miss of a cell's water (a
// share of it) below which its balance is taken as closed: some ten times
// the rounding of the fluxes and depths in 4-byte reals.
constexpr int kRounds = 6;
constexpr double kClosed = 1.0e-6;
// Cells below this count take the first pass on one thread.
constexpr int kParallelFluxCells = 4000;

// Work of the region search, sized once for the grid.
std::vector<int> region, queue, first_of;
// Cells of the structures and open boundaries (2) and their neighbours (1),
// whose water the structures' and boundaries' own terms carry: they keep
// the flow's fluxes.
std::vector<char> owned;
std::vector<double> region_miss, region_water;

}  // namespace

SAL_HELD SAL_WATER(int level) {
  const FLOW_STATE& f = flow;
  const Array1<float>& p = level == 0 ? f.p : level == 1 ? f.p1 : f.p2;
  const Array1<float>& h = level == 0 ? f.h : level == 1 ? f.h1 : f.h2;
  SAL_HELD w;
  w.gravinv = flow_settings.gravinv;
  // Without the level of that time (no earlier level kept) the depth stands in.
  if (!p.empty() && p.size() == f.p.size() && grid.zb.size() >= p.size()) {
    w.level = p.data();
    w.bed = grid.zb.data();
  } else if (!h.empty()) {
    w.depth = h.data();
  }
  return w;
}

void SAL_FLUX_CLOSE() {
  SALINITY_DATA& s = salinity;
  FLOW_STATE& f = flow;
  const GRID_ARRAYS& g = grid;
  const FLOW_CLOCK& clk = flow_clock;
  const int n = grid_sizes.NCELLS;
  const long nd = grid_sizes.NCELLS_D;
  const std::size_t nmf = static_cast<std::size_t>(grid_sizes.NMAXFACES);
  s.flux_closed = false;
  if (s.fluxpot.size() != static_cast<std::size_t>(nd)) s.fluxpot.assign(static_cast<std::size_t>(nd), 0.0f);
  if (region.size() != static_cast<std::size_t>(n)) {
    region.assign(static_cast<std::size_t>(n), 0);
    queue.assign(static_cast<std::size_t>(n), 0);
    owned.assign(static_cast<std::size_t>(n), 0);
    if (flow_step_hooks.CELL_OWNER) {
      for (int i = 1; i <= n; ++i)
        if (!flow_step_hooks.CELL_OWNER(i).empty()) owned[static_cast<std::size_t>(i - 1)] = 2;
      // Their neighbours too: a weir's or gate's cell passes its water
      // between its neighbours.
      for (int i = 1; i <= n; ++i) {
        if (owned[static_cast<std::size_t>(i - 1)] != 2) continue;
        for (int k = 1; k <= g.ncface(i); ++k) {
          const int nb = g.cell2cell(k, i);
          if (nb <= n && owned[static_cast<std::size_t>(nb - 1)] == 0) owned[static_cast<std::size_t>(nb - 1)] = 1;
        }
      }
    }
  }
  const float dt = clk.HYDRO_TIMESTEP;
  const bool three = clk.TIME_ORDER == 2 && !f.h2.empty();
  const float tnew = clk.TIME_COEF_NEW, cold = clk.TIME_COEF_OLD, colder = clk.TIME_COEF_OLDER;
  const Array1<float>* share = sal_hooks.water_share;
  const float* open = share && share->size() >= static_cast<std::size_t>(n) ? share->data() : nullptr;
  auto free_cell = [&](int i) { return f.iwet(i) == 1 && owned[static_cast<std::size_t>(i - 1)] == 0; };
  auto wet_pair = [&](int i, int k) {
    const int nb = g.cell2cell(k, i);
    return nb <= n && free_cell(i) && free_cell(nb) && f.hk(k, i) > 0.0f && g.dsxy(k, i) > 0.0f;
  };
  // Rain and evaporation, m/s over the wet cells.
  float P = 0.0f, E = 0.0f;
  const double rain = flow_step_hooks.PRECIP_EVAP && flow_step_hooks.PRECIP_EVAP(P, E)
                          ? static_cast<double>(P - E) * clk.RAMP_FACTOR / 3600.0
                          : 0.0;
  auto volume_rate = [&](int i) {  // the cell's water over the step, m3/s
    return static_cast<double>(open ? g.areap(i) / dt * open[i - 1] : g.areap(i) / dt);
  };

  // The change of the water a cell holds over the step (d0 at its end), m,
  // in the step's time scheme: its level above its bed, as the flow keeps
  // its water.
  const SAL_HELD held0 = SAL_WATER(0), held1 = SAL_WATER(1), held2 = SAL_WATER(2);
  auto held_change = [&](int i, double d0) {
    return three ? static_cast<double>(tnew) * d0 - static_cast<double>(cold) * held1(i) +
                       static_cast<double>(colder) * held2(i)
                 : d0 - held1(i);
  };
  // A cell's miss over its water: where none is above the rounding of the
  // fluxes, the flow's fluxes are taken as they are.
  double worst = 0.0;
#pragma omp parallel for schedule(static) reduction(max : worst) if (n > kParallelFluxCells)
  for (int i = 1; i <= n; ++i) {
    if (!free_cell(i)) continue;
    const double c = volume_rate(i), d0 = held0(i), cw = c * d0;
    if (!(cw > 0.0)) continue;
    double miss = c * held_change(i, d0);
    for (int k = 1; k <= g.ncface(i); ++k) miss += f.flux(k, i);
    miss -= rain * g.areap(i);
    worst = std::max(worst, std::fabs(miss) / cw);
  }
  if (!(worst > kClosed)) return;
  if (s.flux.n1() != f.flux.n1() || s.flux.n2() != f.flux.n2()) s.flux.assign(f.flux.n1(), f.flux.n2(), 0.0f);
  std::copy_n(f.flux.data(), f.flux.n1() * f.flux.n2(), s.flux.data());
  s.flux_closed = true;

  // The wet regions: cells joined through faces between wet cells.
  std::fill(region.begin(), region.end(), 0);
  int nreg = 0;
  region_miss.clear();
  region_water.clear();
  for (int i0 = 1; i0 <= n; ++i0) {
    if (!free_cell(i0) || region[static_cast<std::size_t>(i0 - 1)] != 0) continue;
    ++nreg;
    region_miss.push_back(0.0);
    region_water.push_back(0.0);
    std::size_t head = 0, tail = 0;
    queue[tail++] = i0;
    region[static_cast<std::size_t>(i0 - 1)] = nreg;
    while (head < tail) {
      const int i = queue[head++];
      for (int k = 1; k <= g.ncface(i); ++k) {
        if (!wet_pair(i, k)) continue;
        const int nb = g.cell2cell(k, i);
        if (region[static_cast<std::size_t>(nb - 1)] != 0) continue;
        region[static_cast<std::size_t>(nb - 1)] = nreg;
        queue[tail++] = nb;
      }
    }
  }
  if (nreg == 0) return;

  first_of.assign(static_cast<std::size_t>(nreg), 0);
  for (int i = 1; i <= n; ++i) {
    const int r = region[static_cast<std::size_t>(i - 1)];
    if (r != 0 && first_of[static_cast<std::size_t>(r - 1)] == 0) first_of[static_cast<std::size_t>(r - 1)] = i;
  }

  // Each wet cell's miss: the change of its water and the water its faces
  // carry out, per second, less its share of its region's miss; the
  // largest, in shares of the cell's water.
  Array1<float>& su = f.su;
  Array1<float>& sp = f.sp;
  Array2<float>& a = f.acoef;
  auto misses = [&] {
    std::fill(region_miss.begin(), region_miss.end(), 0.0);
    std::fill(region_water.begin(), region_water.end(), 0.0);
    for (int i = 1; i <= n; ++i) {
      const std::size_t r = static_cast<std::size_t>(region[static_cast<std::size_t>(i - 1)]);
      if (r == 0) continue;
      const double c = volume_rate(i);
      const double d0 = held0(i);
      double miss = c * held_change(i, d0);
      for (int k = 1; k <= g.ncface(i); ++k) miss += s.flux(k, i);
      miss -= rain * g.areap(i);
      s.rsal(i) = static_cast<float>(miss);
      region_miss[r - 1] += miss;
      region_water[r - 1] += c * d0;
    }
    double worst = 0.0;
    for (int i = 1; i <= n; ++i) {
      const std::size_t r = static_cast<std::size_t>(region[static_cast<std::size_t>(i - 1)]);
      if (r == 0) continue;
      const double w = region_water[r - 1], cw = volume_rate(i) * held0(i);
      const double m = s.rsal(i) - (w > 0.0 ? region_miss[r - 1] * cw / w : 0.0);
      s.rsal(i) = static_cast<float>(m);
      if (cw > 0.0) worst = std::max(worst, std::fabs(m) / cw);
    }
    return worst;
  };

  // The potential: sum over the faces of w (P(i) - P(nb)) = -miss, w = hk
  // dsxy; the first cell of each region held at zero.
  for (int i = 1; i <= n; ++i) {
    const int r = region[static_cast<std::size_t>(i - 1)];
    for (std::size_t k = 1; k <= nmf; ++k) a(static_cast<int>(k), i) = 0.0f;
    sp(i) = 0.0f;
    if (r == 0 || first_of[static_cast<std::size_t>(r - 1)] == i) {
      sp(i) = -1.0f;
      continue;
    }
    for (int k = 1; k <= g.ncface(i); ++k)
      if (wet_pair(i, k)) a(k, i) = f.hk(k, i) * g.dsxy(k, i);
  }
  // A few solves, each on what the last left: the salinity equation's
  // solver settings may stop one short of the rounding of the fluxes.
  SOLVER_SWAP_KEPT(5, potential_factors);
  for (int round = 1; round <= kRounds && misses() > kClosed; ++round) {
    for (int i = 1; i <= n; ++i) {
      const int r = region[static_cast<std::size_t>(i - 1)];
      su(i) = r == 0 || first_of[static_cast<std::size_t>(r - 1)] == i ? 0.0f : -s.rsal(i);
    }
    for (long i = 1; i <= nd; ++i) s.fluxpot(static_cast<int>(i)) = 0.0f;
    SOLVE(a, su, sp, s.rsal, s.fluxpot, 5, f.iwet);
    // A failed solve (a potential not finite, or further from its solution
    // than it started) leaves the fluxes as the last round made them.
    if (solver.FLOW_STATUS == 0) break;
    // The corrected fluxes, each face's correction made once and taken
    // with opposite signs by its two cells.
    for (int i = 1; i <= n; ++i)
      for (int k = 1; k <= g.ncface(i); ++k) {
        const int nb = g.cell2cell(k, i);
        if (nb <= i || !wet_pair(i, k)) continue;
        const float d = f.hk(k, i) * g.dsxy(k, i) * (s.fluxpot(i) - s.fluxpot(nb));
        s.flux(k, i) += d;
        s.flux(g.FACE_BACK(k, i), nb) -= d;
      }
  }
  SOLVER_SWAP_KEPT(5, potential_factors);
  potential_factors.valid = false;
}

}  // namespace vrx
