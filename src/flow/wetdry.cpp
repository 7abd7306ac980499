// Wetting and drying: depths and wet flags from the water level, closed
// boundaries, narrow channels, ponding, edge flags, newly wetted cells and
// closed faces.
#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "flow/flow.h"
#include "grid/grid_data.h"
#include "interp/interp.h"

namespace vrx {

namespace {

int nbr(int k, int i) { return grid.cell2cell(k, i); }

// Whether the cell gained water through its faces during the last step (the
// face fluxes point out of the cell).
bool filling(int i) {
  float q = 0.0f;
  for (int k = 1; k <= grid.ncface(i); ++k) q += flow.flux(k, i);
  return q < 0.0f;
}

// Step 1: depth and flag of every cell, ghosts included.
void depths_and_flags(int mode) {
  const FLOW_SETTINGS& s = flow_settings;
  const long nd = grid_sizes.NCELLS_D;
  const float gravinv = s.gravinv, dry = s.DRYING_DEPTH, hmin = s.MIN_DEPTH;
  const float* p = flow.p.data();
  const float* zb = grid.zb.data();
  float* h = flow.h.data();
  int* iwet = flow.iwet.data();
  PARALLEL_REGION(nd >= kParallelMinVector, [&] {
#pragma omp for schedule(static)
    for (long i = 0; i < nd; ++i) {
      const float d = p[i] * gravinv - zb[i];
      if (d < dry) {
        iwet[i] = 0;
        h[i] = std::max(d, hmin);
      } else {
        h[i] = d;
        if (mode == 0) iwet[i] = 1;
      }
    }
  });
}

// Water thinner than the drying depth that a step carried into a cell, that
// still moves (its velocity, taken from its inflow faces at the end of the
// step, is not zero) and that the cell is still gaining (the edge of a front
// running onto dry land) keeps flowing: the cell stays wet. Thin water that
// no inflow feeds, or that drains away as flats fall dry, dries; its level
// stays as it is.
void keep_moving_thin_water() {
  const long nd = grid_sizes.NCELLS_D;
  const int n = grid_sizes.NCELLS;
  const float gravinv = flow_settings.gravinv;
  const float film = kFilmFraction * flow_settings.MIN_DEPTH;
  int* iwet = flow.iwet.data();
  const int* before = flow.iwet1.data();
  const float* p = flow.p.data();
  const float* zb = grid.zb.data();
  const float* u = flow.u.data();
  const float* v = flow.v.data();
  if (flow.iwet1.size() < static_cast<std::size_t>(nd)) return;
  PARALLEL_REGION(n >= kParallelMinVector, [&] {
#pragma omp for schedule(static)
    for (int i = 0; i < n; ++i)
      if (iwet[i] == 0 && before[i] == 1 && p[i] * gravinv - zb[i] > film &&
          (u[i] != 0.0f || v[i] != 0.0f) && filling(i + 1))
        iwet[i] = 1;
  });
}

// The width a front crosses in cell i: the side of a square of its area.
float cell_width(int i) { return std::sqrt(grid.areap(i)); }

// A dry cell next to a wet cell is opened to the flow when the neighbour's
// water level stands at least the drying depth above the dry cell's bed, or
// when the neighbour's water stands above that bed, moves toward the cell,
// is rising and its leading edge has run across the neighbour
// (flow.front_run, FLOW_FRONT_RUN): the thin edge of a front running onto
// dry land reaches the next cell no faster than its water moves. The cell
// takes part in the step with the water it holds, and water that flows in
// fills it; a cell opened by the thin edge takes over the distance the edge
// ran beyond the neighbour. Only cells wet at the start of the step open
// their neighbours.
void open_wetting_cells() {
  const FLOW_SETTINGS& s = flow_settings;
  const int n = grid_sizes.NCELLS;
  const long nd = grid_sizes.NCELLS_D;
  const float gravinv = s.gravinv, dry = s.DRYING_DEPTH;
  const float film = kFilmFraction * flow_settings.MIN_DEPTH;
  int* iwet = flow.iwet.data();
  int* snap = flow.work_flag.data();
  const bool runs = flow.front_run.size() >= static_cast<std::size_t>(nd);
  float* run = runs ? flow.front_run.data() : nullptr;
  PARALLEL_REGION(nd >= kParallelMinCells, [&] {
#pragma omp for schedule(static)
    for (long i = 0; i < nd; ++i) snap[i] = iwet[i];
#pragma omp for schedule(static)
    for (int i = 1; i <= n; ++i) {
      if (snap[i - 1] != 0) continue;
      bool open = false;
      for (int k = 1; k <= grid.ncface(i) && !open; ++k) {
        const int nb = nbr(k, i);
        if (snap[nb - 1] == 0) continue;
        const float reach = flow.p(nb) * gravinv - grid.zb(i);
        if (reach >= dry) {
          open = true;
          break;
        }
        // The face normal points out of cell i, so water of a neighbour
        // moving toward i has a negative normal component.
        const float un = nb > n ? 0.0f : flow.u(nb) * grid.fnx(k, i) + flow.v(nb) * grid.fny(k, i);
        if (!(reach > film && un < 0.0f && filling(nb))) continue;
        if (!runs) {
          open = true;
        } else if (run[nb - 1] >= cell_width(nb)) {
          open = true;
          run[i - 1] = std::max(run[i - 1], run[nb - 1] - cell_width(nb));
        }
      }
      if (open) iwet[i - 1] = 1;
    }
  });
}

// The water a dry cell holds is its level above its bed. A level below the
// bed (dry land under the surface a run starts from) means no water: the
// level is raised to the bed, which changes no volume, so that water flowing
// in later fills the cell from its bed. Done only where a run starts from
// rest at time 0: afterwards, and in a run continued from a hot start, a dry
// cell's level is what the steps left it (no step leaves a cell below its
// bed: FLOW_DRAINED_CELLS).
void dry_levels_to_bed() {
  FLOW_STATE& f = flow;
  const int n = grid_sizes.NCELLS;
  const float g = flow_settings.GRAVITY;
  const bool old1 = f.p1.size() == f.p.size(), old2 = f.p2.size() == f.p.size();
  for (int i = 1; i <= n; ++i) {
    if (f.iwet(i) != 0) continue;
    const float pb = g * grid.zb(i);
    if (f.p(i) < pb) f.p(i) = pb;
    if (old1 && f.p1(i) < pb) f.p1(i) = pb;
    if (old2 && f.p2(i) < pb) f.p2(i) = pb;
  }
}

// The ghost behind a closed face is dry. Behind a dry cell it mirrors the
// level the cell holds (as the pressure correction leaves it), also before
// the first step of a run continued from a file.
void closed_boundaries() {
  const WALL_FACES& w = wall_faces;
  for (int j = 1; j <= w.nwallfaces; ++j) {
    const int c = w.wall_cell(j), gh = nbr(w.wall_face(j), c);
    flow.iwet(gh) = 0;
    if (flow.iwet(c) == 0) flow.p(gh) = flow.p(c);
  }
}

// Whether cell i holds the drying depth or more of its own water. Such a
// cell is wet wherever it lies: the narrow-channel and isolated-cell rules
// dry only cells whose own water is thinner (a sheet, or land a wet
// neighbour's level reaches). Dried by them, a dead end or a corner of a
// falling shore kept its water out of the flow and off the written levels:
// a closed bowl swinging across its bed, after two and a half swings, held
// 0.05-0.06 m in cells flagged dry that its falling side had left behind.
bool holds_drying_depth(int i) {
  return flow.p(i) * flow_settings.gravinv - grid.zb(i) >= flow_settings.DRYING_DEPTH;
}

// Narrow channels ON: isolated wet cells dry, sweep after sweep. Each sweep
// reads the flags of a snapshot taken at its start; as flags are only
// cleared, the final set is the same as with in-place updates.
void dry_isolated_cells() {
  const long n = grid_sizes.NCELLS;
  const long nd = grid_sizes.NCELLS_D;
  const float gravinv = flow_settings.gravinv, dry = flow_settings.DRYING_DEPTH;
  const float* p = flow.p.data();
  const float* zb = grid.zb.data();
  int* iwet = flow.iwet.data();
  int* snap = flow.work_flag.data();
  const int* nf = grid.ncface.data();
  const int* c2c = grid.cell2cell.data();
  const long nmf = grid_sizes.NMAXFACES;
  for (;;) {
    long dried = 0;
    PARALLEL_REGION(nd >= kParallelMinHeavyCells, [&] {
#pragma omp for schedule(static)
      for (long i = 0; i < nd; ++i) snap[i] = iwet[i];
#pragma omp for schedule(static) reduction(+ : dried)
      for (long i = 0; i < n; ++i) {
        if (iwet[i] == 0 || p[i] * gravinv - zb[i] >= dry) continue;
        int wet = 0;
        for (int k = 0; k < nf[i]; ++k) wet += snap[c2c[i * nmf + k] - 1];
        if (nf[i] < 1 || wet == 0) {
          iwet[i] = 0;
          ++dried;
        }
      }
    });
    if (dried == 0) break;
  }
}

// The depth the width tests compare: the cell's own depth, or the depth a
// wet neighbour's higher level gives it (a cell holding little water beside
// deeper water is no narrow edge for that).
float reach_depth(int i) {
  float d = flow.h(i);
  for (int k = 1; k <= grid.ncface(i); ++k) {
    const int nb = nbr(k, i);
    if (flow.iwet(nb) != 0) d = std::max(d, flow.p(nb) * flow_settings.gravinv - grid.zb(i));
  }
  return d;
}

// Sum of iwet over the faces of cell i with side dir.
int wet_on_side(int i, int dir) {
  int s = 0;
  for (int k = 1; k <= grid.ncface(i); ++k)
    if (grid.FACE_DIR(k, i) == dir) s += flow.iwet(nbr(k, i));
  return s;
}

// Sum of iwet over the cells two steps away on side dir of cell i.
int wet_two_away(int i, int dir) {
  int s = 0;
  for (int k = 1; k <= grid.ncface(i); ++k) {
    if (grid.FACE_DIR(k, i) != dir) continue;
    const int n = nbr(k, i);
    for (int m = 1; m <= grid.ncface(n); ++m) {
      const int nn = nbr(m, n);
      if (nn >= 1 && grid.FACE_DIR(m, n) == dir) s += flow.iwet(nn);
    }
  }
  return s;
}

// Whether wet cell i, holding less than the drying depth of its own water,
// is a dead end or lies in a one- or two-cell-wide channel shallower than
// that width's drying depth (`sides`: the grid gives the sides of its
// faces).
bool narrow_cell(int i, bool sides) {
  if (holds_drying_depth(i)) return false;
  const FLOW_SETTINGS& s = flow_settings;
  const int nf = grid.ncface(i);
  int wet = 0;
  for (int k = 1; k <= nf; ++k) wet += flow.iwet(nbr(k, i));
  bool dry = nf < 1 || wet <= 1;
  // The width tests apply only below their depths (each test that holds
  // dries the cell; the order does not change the outcome).
  const float h = dry || !sides ? flow.h(i) : reach_depth(i);
  if (!dry && sides && h < s.DRYING_DEPTH_ONE_CELL) {
    const int a = wet_on_side(i, 1) + wet_on_side(i, 3);
    const int b = wet_on_side(i, 2) + wet_on_side(i, 4);
    dry = a == 0 || b == 0;
  }
  if (!dry && sides && h < s.DRYING_DEPTH_TWO_CELL)
    dry = wet_on_side(i, 1) + wet_two_away(i, 3) == 0 || wet_on_side(i, 2) + wet_two_away(i, 4) == 0 ||
          wet_on_side(i, 4) + wet_two_away(i, 2) == 0;
  return dry;
}

// Narrow channels OFF: dead ends and one- and two-cell-wide channels dry,
// one cell after another in ascending order, in place.
void dry_narrow_channels() {
  const int n = grid_sizes.NCELLS;
  const bool sides = grid.FACE_DIR.n2() >= static_cast<std::size_t>(grid_sizes.NCELLS_D);
  for (;;) {
    int dried = 0;
    for (int i = 1; i <= n; ++i) {
      if (flow.iwet(i) == 0) continue;
      if (narrow_cell(i, sides)) {
        flow.iwet(i) = 0;
        ++dried;
      }
    }
    if (dried == 0) break;
  }
}

void edge_flags() {
  const long n = grid_sizes.NCELLS;
  const long nmf = grid_sizes.NMAXFACES;
  const int* iwet = flow.iwet.data();
  const int* nf = grid.ncface.data();
  const int* c2c = grid.cell2cell.data();
  int* edge = flow.iwetedge.data();
  PARALLEL_REGION(n >= kParallelMinHeavyCells, [&] {
#pragma omp for schedule(static)
    for (long i = 0; i < n; ++i) {
      int dry = 0;
      for (int k = 0; k < nf[i]; ++k) dry += iwet[c2c[i * nmf + k] - 1] == 0;
      edge[i] = (iwet[i] == 1 && dry >= 2) ? 1 : 0;
    }
  });
}

// Cells wet now and dry at the previous level start from the mean velocity
// and viscosity of their wet neighbours; five sweeps, in place, in
// ascending order over the newly wet cells.
void newly_wetted_cells() {
  std::vector<int>& list = flow.work_list;
  list.clear();
  for (int i = 1; i <= grid_sizes.NCELLS; ++i)
    if (flow.iwet(i) == 1 && flow.iwet1(i) == 0) list.push_back(i);
  if (list.empty()) return;
  for (int sweep = 0; sweep < 5; ++sweep)
    for (const int i : list) {
      float wet = 0.0f, su = 0.0f, sv = 0.0f, svis = 0.0f;
      for (int k = 1; k <= grid.ncface(i); ++k) {
        const int n = nbr(k, i);
        wet += static_cast<float>(flow.iwet(n));
        su += flow.u(n);
        sv += flow.v(n);
        svis += flow.vis(n);
      }
      const float w = wet + 1.0e-15f;
      flow.u(i) = (su / w) / 1.25f;
      flow.v(i) = (sv / w) / 1.25f;
      flow.vis(i) = svis / w;
    }
}

// Zero flux and face viscosity on both sides of every face with a dry side.
// Each face pair is visited once, by the cell that owns it, so the cells can
// be shared out among threads.
void close_dry_faces() {
  const int n = grid_sizes.NCELLS;
  const bool owned = grid.FACE_OWN_COUNT.size() >= static_cast<std::size_t>(n) &&
                     grid.FACE_OWN_LIST.n2() >= static_cast<std::size_t>(n);
  PARALLEL_REGION(owned && n >= kParallelMinHeavyCells, [&] {
#pragma omp for schedule(static)
    for (int i = 1; i <= n; ++i) {
      const int count = owned ? grid.FACE_OWN_COUNT(i) : grid.ncface(i);
      for (int j = 1; j <= count; ++j) {
        const int k = owned ? grid.FACE_OWN_LIST(j, i) : j;
        const int nb = nbr(k, i);
        if (flow.iwet(i) * flow.iwet(nb) != 0) continue;
        flow.flux(k, i) = 0.0f;
        flow.visk(k, i) = 0.0f;
        const int kb = grid.FACE_BACK.n2() > 0 ? grid.FACE_BACK(k, i) : 0;
        if (kb >= 1) {
          flow.flux(kb, nb) = 0.0f;
          flow.visk(kb, nb) = 0.0f;
        }
      }
    }
  });
}

}  // namespace

void FLOW_POND() {
  const int n = grid_sizes.NCELLS;
  const long nd = grid_sizes.NCELLS_D;
  Array1<int>& W = flow.work_flag;
  int* w = W.data();
  PARALLEL_REGION(nd >= kParallelMinVector, [&] {
#pragma omp for schedule(static)
    for (long i = 0; i < nd; ++i) w[i] = 0;
  });
  if (flow_hooks.BOUND_POND_SEEDS) flow_hooks.BOUND_POND_SEEDS(flow.iwet, W);
  if (flow_hooks.STRUCT_COPY_VALUES) flow_hooks.STRUCT_COPY_VALUES(flow.iwet, W);
  // The water connected to the seeds through wet cells: a flood fill from
  // every active cell marked 1, each cell marked once. A marked cell marks
  // its neighbours with their wet flag, so the fill passes through wet cells
  // only; a ghost cell takes its flag but passes nothing on.
  std::vector<int> front;
  auto fill = [&] {
    while (!front.empty()) {
      const int i = front.back();
      front.pop_back();
      for (int k = 1; k <= grid.ncface(i); ++k) {
        const int nb = nbr(k, i);
        const int was = W(nb);
        W(nb) = flow.iwet(nb);
        if (W(nb) == 1 && was != 1 && nb <= n) front.push_back(nb);
      }
    }
  };
  for (int i = 1; i <= n; ++i)
    if (W(i) == 1) front.push_back(i);
  fill();
  // Water that a river pours over a brink is no pond. The sheet on the
  // brink is thinner than the drying depth (the flow falls through its
  // critical depth there) and is dried as the step starts wherever its cell
  // lost a little more than it gained in the last step, which a steady
  // throughflow does as often as not; the pool below it, cut off by that
  // flag alone, was dried whatever its depth. On the flow cost benchmark's
  // cascade (1 m bed steps, a river of 0.5 m^3/s) whole ledges of 0.1-0.19 m
  // of water, 80 triangles each, were dried and opened again step after
  // step, the wet count going between 312 and 476 of 480 cells, and 173 of
  // 4,130 steps of a day at 300 s ended at the iteration limit. A wet cell
  // into which a cell just dried (wet at the end of the last step) poured
  // water over a brink (the dried cell's bed above the level here) joins
  // the water connected to the boundaries, and so does its body.
  if (flow.iwet1.size() >= static_cast<std::size_t>(n)) {
    const float gi = flow_settings.gravinv;
    for (int i = 1; i <= n; ++i) {
      if (flow.iwet(i) != 1 || W(i) == 1) continue;
      for (int k = 1; k <= grid.ncface(i); ++k) {
        const int nb = nbr(k, i);
        if (nb <= n && flow.iwet(nb) == 0 && flow.iwet1(nb) == 1 && flow.flux(k, i) < 0.0f &&
            grid.zb(nb) > flow.p(i) * gi) {
          W(i) = 1;
          front.push_back(i);
          break;
        }
      }
    }
    fill();
  }
  int* iwet = flow.iwet.data();
  PARALLEL_REGION(nd >= kParallelMinVector, [&] {
#pragma omp for schedule(static)
    for (long i = 0; i < nd; ++i)
      if (w[i] == 0 && iwet[i] == 1) iwet[i] = 0;
  });
}

void FLOW_WETDRY(int mode) {
  const FLOW_SETTINGS& s = flow_settings;
  depths_and_flags(mode);
  if (flow_clock.FLOW_STEP == 0 && flow_clock.TIME_SEC8 == 0.0) dry_levels_to_bed();
  if (mode == 0) keep_moving_thin_water();
  closed_boundaries();
  if (mode == 0) open_wetting_cells();
  if (flow_hooks.STRUCT_WETDRY) flow_hooks.STRUCT_WETDRY();
  if (s.NARROW_CHANNELS) dry_isolated_cells();
  else dry_narrow_channels();
  if (!s.WATER_PONDING) FLOW_POND();
  // Cells fed by an inflowing flux boundary take its water whatever their
  // depth or width (no narrow-channel or ponding test applies to them).
  if (mode == 0 && flow_hooks.BOUND_WET_INFLOW) flow_hooks.BOUND_WET_INFLOW(flow.iwet);
  if (grid_sizes.NCELLS_POLY == 0) edge_flags();
  newly_wetted_cells();
  if (s.TURBULENCE_MODEL == 4 && !flow.dwall.empty()) FLOW_WETDRY_AUX(flow.dwall);
  close_dry_faces();
}

// A cell opened at the start of the step holds little or no water, and its
// momentum's storage term, taken from the water it held at the previous
// level, gave it no inertia: the correction of the levels then filled it
// from a deep neighbour within one iteration whatever the step's length (the
// face's flux grew as the step was cut), and a step that opened a dry step
// beside a river's first cells failed down to its shortest cut. The storage
// term of a newly wet cell is taken at least from the depth its wet
// neighbours' levels give it, the water that is to fill it (that water starts
// at rest, as the cell's own did).
namespace {
// The momentum storage of newly wet cell i taken at least from the depth its
// wet neighbours' levels give it.
void newly_wet_inertia(int i) {
  const FLOW_CLOCK& c = flow_clock;
  const float b = 1.0f / c.HYDRO_TIMESTEP;
  // The storage of a steady depth in the step's time scheme.
  const bool second = c.TIME_ORDER == 2 && flow.u2.size() == flow.u1.size() && !flow.u2.empty();
  const float cnew = second ? c.TIME_COEF_NEW : 1.0f;
  const float held = -grid.areap(i) * b * cnew * reach_depth(i);
  if (held < flow.sp0uv(i)) flow.sp0uv(i) = held;
}
}  // namespace

void FLOW_NEWLY_WET_INERTIA() {
  const int n = grid_sizes.NCELLS;
  if (flow.iwet1.size() < static_cast<std::size_t>(n)) return;
  for (int i = 1; i <= n; ++i)
    if (flow.iwet(i) == 1 && flow.iwet1(i) == 0) newly_wet_inertia(i);
}

int FLOW_OPEN_HELD_CELLS(int ring) {
  const FLOW_SETTINGS& s = flow_settings;
  const int n = grid_sizes.NCELLS;
  const long nd = grid_sizes.NCELLS_D;
  const float gi = s.gravinv, dry = s.DRYING_DEPTH, hmin = s.MIN_DEPTH, grav = s.GRAVITY;
  const float dt = flow_clock.HYDRO_TIMESTEP;
  const float film = kFilmFraction * hmin;
  std::vector<int>& list = flow.work_list;
  list.clear();
  // Only a dry cell beside a wet one can open. Those cells are found again
  // only when a wet flag has moved since they were found (at the start of
  // a step, after an opening): the later iterations of a step look at the
  // front alone, not at every cell of dry land.
  std::vector<int>& cand = flow.open_candidates;
  std::vector<int>& seen = flow.open_candidates_wet;
  const int* wetv = flow.iwet.data();
  const std::size_t nw = flow.iwet.size();
  if (seen.size() != nw || !std::equal(wetv, wetv + nw, seen.begin())) {
    seen.assign(wetv, wetv + nw);
    cand.clear();
    for (int i = 1; i <= n; ++i) {
      if (flow.iwet(i) != 0) continue;
      for (int k = 1; k <= grid.ncface(i); ++k)
        if (flow.iwet(nbr(k, i)) == 1) {
          cand.push_back(i);
          break;
        }
    }
  }
  for (const int i : cand) {
    // Only dry land (a film at most) is opened within the step. A sheet
    // thinner than the drying depth standing in the cell (a river's water
    // on a dry flat, water left as the land drains) is opened at the next
    // step's start, by the level of a neighbour wet then: within the
    // iterations, the level of the cell opened just before it, still
    // filling in an unconverged iterate, topped the sheet by the drying
    // depth, and a river's sheet on a dry flat opened a cell an iteration
    // down its whole length, converged on its thin-water rows to the
    // iteration limit, and dried again at the next step's start.
    if (flow.p(i) * gi - grid.zb(i) > film) continue;
    // The level of the dry cell: its bed, or the film it holds.
    const float own = std::max(flow.p(i) * gi, grid.zb(i));
    float reach = -1.0f;  // taken at the first overtopping neighbour
    for (int k = 1; k <= grid.ncface(i); ++k) {
      const int nb = nbr(k, i);
      if (flow.iwet(nb) != 1 || !(flow.p(nb) * gi - own > dry)) continue;
      // The water of the neighbour crosses `ring` cells within the step no
      // faster than its current and its long-wave speed carry it.
      if (reach < 0.0f) reach = static_cast<float>(ring) * cell_width(i);
      const float d = std::max(flow.p(nb) * gi - grid.zb(nb), 0.0f);
      const float speed = std::hypot(flow.u(nb), flow.v(nb)) + std::sqrt(grav * d);
      if (speed * dt < reach) continue;
      list.push_back(i);
      break;
    }
  }
  if (list.empty()) return 0;
  // Gates, weirs and culvert ends keep the flags of the step's start (the
  // structures set theirs): a structure cell is found as one whose value
  // the structures copy.
  if (flow_hooks.STRUCT_COPY_VALUES) {
    static Array1<int> mark, held;
    mark.assign(static_cast<std::size_t>(nd), 2);
    held.assign(static_cast<std::size_t>(nd), 0);
    flow_hooks.STRUCT_COPY_VALUES(mark, held);
    std::erase_if(list, [&](int i) { return held(i) == 2; });
  }
  // Marked 1 in work_flag: the cells opened now.
  int* opened = flow.work_flag.data();
  std::fill(opened, opened + nd, 0);
  for (const int i : list) flow.iwet(i) = 1, opened[i - 1] = 1;
  // An opened cell that the step's narrow-channel rule would dry again (a
  // dead end, a channel too narrow for its depth) stays dry.
  const bool sides = grid.FACE_DIR.n2() >= static_cast<std::size_t>(nd);
  for (bool changed = !s.NARROW_CHANNELS; changed;) {
    changed = false;
    for (const int i : list)
      if (flow.iwet(i) == 1 && narrow_cell(i, sides)) flow.iwet(i) = 0, opened[i - 1] = 0, changed = true;
  }
  std::erase_if(list, [&](int i) { return opened[i - 1] == 0; });
  // An opened cell starts, as a cell opened at the start of a step, from the
  // mean velocity and viscosity of the neighbours that were wet, and with the
  // inertia of the water about to fill it.
  for (const int i : list) {
    float wet = 0.0f, su = 0.0f, sv = 0.0f, svis = 0.0f;
    for (int k = 1; k <= grid.ncface(i); ++k) {
      const int nb = nbr(k, i);
      if (flow.iwet(nb) != 1 || opened[nb - 1] != 0) continue;
      wet += 1.0f;
      su += flow.u(nb);
      sv += flow.v(nb);
      svis += flow.vis(nb);
    }
    const float w = wet + 1.0e-15f;
    flow.u(i) = su / w / 1.25f;
    flow.v(i) = sv / w / 1.25f;
    flow.vis(i) = svis / w;
    flow.h(i) = std::max(flow.p(i) * gi - grid.zb(i), hmin);
    newly_wet_inertia(i);
  }
  if (list.empty()) return 0;
  if (grid_sizes.NCELLS_POLY == 0) edge_flags();
  if (s.TURBULENCE_MODEL == 4 && !flow.dwall.empty()) FLOW_WETDRY_AUX(flow.dwall);
  return static_cast<int>(list.size());
}

double FLOW_DRAINED_CELLS() {
  FLOW_STATE& f = flow;
  const GRID_ARRAYS& g = grid;
  const FLOW_CLOCK& c = flow_clock;
  const int n = grid_sizes.NCELLS;
  const float grav = flow_settings.GRAVITY, gi = flow_settings.gravinv, md = flow_settings.MIN_DEPTH;
  const double dt = c.HYDRO_TIMESTEP;
  // The storage of a level change in the step's time scheme.
  const double cnew = c.TIME_ORDER == 2 && f.p2.size() == f.p.size() && c.TIME_COEF_NEW > 0.0f
                          ? static_cast<double>(c.TIME_COEF_NEW)
                          : 1.0;
  const bool back = grid.FACE_BACK.n2() > 0;
  double put_back = 0.0;
  // Below its bed by more than the rounding of its level.
  const double eps = 4.0 * std::numeric_limits<float>::epsilon();
  auto owed = [&](int i) {
    const double zb = g.zb(i), e = static_cast<double>(f.p(i)) * gi;
    return zb - e > eps * (std::fabs(zb) + std::fabs(e)) ? zb - e : 0.0;
  };
  // The cells are taken in ascending order, and a wet cell that a cut takes
  // below its bed after its turn is taken again, in the order the cuts reach
  // it: a chain of cells each draining the next settles along the chain.
  // Swept over the grid a fixed eight times, a chain longer than eight cells
  // draining against the order of their numbers kept its last cells below
  // their beds: a flat that a wind turning within a 900 s step drained
  // towards deeper water on the alternating mesh kept 2 wet cells so. Cycles
  // of cells draining each other settle in turn; the count of turns is
  // bounded all the same.
  // Most steps leave no wet cell below its bed: nothing to settle.
  bool any = false;
  for (int i = 1; i <= n && !any; ++i) any = f.iwet(i) == 1 && owed(i) > 0.0;
  if (!any) return 0.0;
  std::vector<int> ring(static_cast<std::size_t>(std::max(n, 0)));
  std::vector<char> queued(ring.size(), 1);
  for (int i = 1; i <= n; ++i) ring[static_cast<std::size_t>(i - 1)] = i;
  std::size_t head = 0, count = ring.size();
  const long most = 64L * std::max(n, 1);
  for (long turn = 0; count > 0 && turn < most; ++turn) {
    const int i = ring[head];
    head = head + 1 == ring.size() ? 0 : head + 1;
    --count;
    queued[static_cast<std::size_t>(i - 1)] = 0;
    if (f.iwet(i) != 1) continue;
    const double o = owed(i);
    if (!(o > 0.0)) continue;
    // The outflows to active cells and through open boundaries: a pump
    // draws no more than its cells hold.
    double out = 0.0;
    for (int k = 1; k <= g.ncface(i); ++k)
      if (f.flux(k, i) > 0.0f) out += f.flux(k, i);
    if (!(out > 0.0)) continue;
    const double A = g.areap(i);
    const double share = std::min(1.0, o * A * cnew / (dt * out));
    for (int k = 1; k <= g.ncface(i); ++k) {
      const int J = g.cell2cell(k, i);
      if (!(f.flux(k, i) > 0.0f)) continue;
      const double cut = share * f.flux(k, i);
      f.flux(k, i) = static_cast<float>(f.flux(k, i) - cut);
      const int kb = back ? grid.FACE_BACK(k, i) : 0;
      if (kb >= 1) f.flux(kb, J) = -f.flux(k, i);
      // An open boundary's ghost holds no water of the grid's.
      if (J <= n) {
        FLOW_P_ADD(J, -grav * cut * dt / (g.areap(J) * cnew));
        f.h(J) = std::max(md, f.p(J) * gi - g.zb(J));
        const std::size_t j = static_cast<std::size_t>(J - 1);
        if (!queued[j] && f.iwet(J) == 1 && owed(J) > 0.0) {
          ring[(head + count) % ring.size()] = J;
          ++count;
          queued[j] = 1;
        }
      }
      FLOW_P_ADD(i, grav * cut * dt / (A * cnew));
      put_back += cut * dt;
    }
    f.h(i) = std::max(md, f.p(i) * gi - g.zb(i));
  }
  return put_back;
}

void FLOW_WETDRY0() {
  const FLOW_SETTINGS& s = flow_settings;
  depths_and_flags(0);
  closed_boundaries();
  if (s.NARROW_CHANNELS) dry_isolated_cells();
  else dry_narrow_channels();
  if (!s.WATER_PONDING) FLOW_POND();
  if (grid_sizes.NCELLS_POLY == 0) edge_flags();
  newly_wetted_cells();
  if (s.TURBULENCE_MODEL == 4 && !flow.dwall.empty()) FLOW_WETDRY_AUX(flow.dwall);
  // Faces whose wet state changed since the previous level: closed faces
  // lose their flux and viscosity, opened faces get a flux from the face
  // velocity and a viscosity from the cells.
  const int n = grid_sizes.NCELLS;
  for (int i = 1; i <= n; ++i)
    for (int k = 1; k <= grid.ncface(i); ++k) {
      const int nb = nbr(k, i);
      const int now = flow.iwet(i) * flow.iwet(nb);
      const int before = flow.iwet1(i) * flow.iwet1(nb);
      if (now == before) continue;
      const int kb = grid.FACE_BACK.n2() > 0 ? grid.FACE_BACK(k, i) : 0;
      float q = 0.0f, vk = 0.0f;
      if (now == 1) {
        const float w = interp_lib.FACE_WEIGHTS(k, i);
        const float uf = (1.0f - w) * flow.u(i) + w * flow.u(nb);
        const float vf = (1.0f - w) * flow.v(i) + w * flow.v(nb);
        q = (uf * grid.fnx(k, i) + vf * grid.fny(k, i)) * grid.ds(k, i) * flow.hk(k, i);
        vk = (1.0f - w) * flow.vis(i) + w * flow.vis(nb);
      }
      flow.flux(k, i) = q;
      flow.visk(k, i) = vk;
      if (kb >= 1) {
        flow.flux(kb, nb) = -q;
        flow.visk(kb, nb) = vk;
      }
    }
}

}  // namespace vrx

namespace vrx {

void FLOW_FRONT_RUN() {
  const int n = grid_sizes.NCELLS;
  if (flow.front_run.size() < static_cast<std::size_t>(grid_sizes.NCELLS_D)) return;
  const float gi = flow_settings.gravinv, dry = flow_settings.DRYING_DEPTH;
  const float film = kFilmFraction * flow_settings.MIN_DEPTH;
  const float dt = flow_clock.HYDRO_TIMESTEP;
  float* run = flow.front_run.data();
  PARALLEL_REGION(n >= kParallelMinCells, [&] {
#pragma omp for schedule(static)
    for (int i = 1; i <= n; ++i) {
      const float d = flow.p(i) * gi - grid.zb(i);
      if (flow.iwet(i) != 1 || d >= dry) {
        run[i - 1] = 0.0f;
      } else if (d > film && filling(i)) {
        run[i - 1] += dt * std::sqrt(flow.u(i) * flow.u(i) + flow.v(i) * flow.v(i));
      }
    }
  });
}

}  // namespace vrx
