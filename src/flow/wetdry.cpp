// Wetting and drying: depths and wet flags from the water level, closed
// boundaries, narrow channels, ponding, edge flags, newly wetted cells and
// closed faces.
#include <algorithm>

#include "flow/flow.h"
#include "grid/grid_data.h"
#include "interp/interp.h"

namespace vrx {

namespace {

int nbr(int k, int i) { return grid.cell2cell(k, i); }

// Step 1: depth and flag of every cell, ghosts included.
void depths_and_flags(int mode) {
  const FLOW_SETTINGS& s = flow_settings;
  const long nd = grid_sizes.NCELLS_D;
  const float gravinv = s.gravinv, dry = s.DRYING_DEPTH, hmin = s.MIN_DEPTH;
  const float* p = flow.p.data();
  const float* zb = grid.zb.data();
  float* h = flow.h.data();
  int* iwet = flow.iwet.data();
#pragma omp parallel for schedule(static) if (nd >= kParallelMinVector)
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
}

void closed_boundaries() {
  const WALL_FACES& w = wall_faces;
  for (int j = 1; j <= w.nwallfaces; ++j) flow.iwet(nbr(w.wall_face(j), w.wall_cell(j))) = 0;
}

// Narrow channels ON: isolated wet cells dry, sweep after sweep. Each sweep
// reads the flags of a snapshot taken at its start; as flags are only
// cleared, the final set is the same as with in-place updates.
void dry_isolated_cells() {
  const long n = grid_sizes.NCELLS;
  const long nd = grid_sizes.NCELLS_D;
  int* iwet = flow.iwet.data();
  int* snap = flow.work_flag.data();
  const int* nf = grid.ncface.data();
  const int* c2c = grid.cell2cell.data();
  const long nmf = grid_sizes.NMAXFACES;
  for (;;) {
    long dried = 0;
#pragma omp parallel if (nd >= kParallelMinHeavyCells)
    {
#pragma omp for schedule(static)
      for (long i = 0; i < nd; ++i) snap[i] = iwet[i];
#pragma omp for schedule(static) reduction(+ : dried)
      for (long i = 0; i < n; ++i) {
        if (iwet[i] == 0) continue;
        int wet = 0;
        for (int k = 0; k < nf[i]; ++k) wet += snap[c2c[i * nmf + k] - 1];
        if (nf[i] < 1 || wet == 0) {
          iwet[i] = 0;
          ++dried;
        }
      }
    }
    if (dried == 0) break;
  }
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

// Narrow channels OFF: dead ends and one- and two-cell-wide channels dry,
// one cell after another in ascending order, in place.
void dry_narrow_channels() {
  const FLOW_SETTINGS& s = flow_settings;
  const int n = grid_sizes.NCELLS;
  const bool sides = grid.FACE_DIR.n2() >= static_cast<std::size_t>(grid_sizes.NCELLS_D);
  for (;;) {
    int dried = 0;
    for (int i = 1; i <= n; ++i) {
      if (flow.iwet(i) == 0) continue;
      const int nf = grid.ncface(i);
      int wet = 0;
      for (int k = 1; k <= nf; ++k) wet += flow.iwet(nbr(k, i));
      bool dry = nf < 1 || wet <= 1;
      // The width tests apply only below their depths (each test that holds
      // dries the cell; the order does not change the outcome).
      const float h = flow.h(i);
      if (!dry && sides && h < s.DRYING_DEPTH_ONE_CELL) {
        const int a = wet_on_side(i, 1) + wet_on_side(i, 3);
        const int b = wet_on_side(i, 2) + wet_on_side(i, 4);
        dry = a == 0 || b == 0;
      }
      if (!dry && sides && h < s.DRYING_DEPTH_TWO_CELL)
        dry = wet_on_side(i, 1) + wet_two_away(i, 3) == 0 ||
              wet_on_side(i, 2) + wet_two_away(i, 4) == 0 ||
              wet_on_side(i, 4) + wet_two_away(i, 2) == 0;
      if (dry) {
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
#pragma omp parallel for schedule(static) if (n >= kParallelMinHeavyCells)
  for (long i = 0; i < n; ++i) {
    int dry = 0;
    for (int k = 0; k < nf[i]; ++k) dry += iwet[c2c[i * nmf + k] - 1] == 0;
    edge[i] = (iwet[i] == 1 && dry >= 2) ? 1 : 0;
  }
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
#pragma omp parallel for schedule(static) if (owned && n >= kParallelMinHeavyCells)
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
}

}  // namespace

void FLOW_POND() {
  const int n = grid_sizes.NCELLS;
  const long nd = grid_sizes.NCELLS_D;
  Array1<int>& W = flow.work_flag;
  int* w = W.data();
#pragma omp parallel for schedule(static) if (nd >= kParallelMinVector)
  for (long i = 0; i < nd; ++i) w[i] = 0;
  if (flow_hooks.BOUND_POND_SEEDS) flow_hooks.BOUND_POND_SEEDS(flow.iwet, W);
  if (flow_hooks.STRUCT_COPY_VALUES) flow_hooks.STRUCT_COPY_VALUES(flow.iwet, W);
  auto visit = [&](int i, int& added) {
    if (W(i) != 1) return;
    for (int k = 1; k <= grid.ncface(i); ++k) {
      const int nb = nbr(k, i);
      added += std::max(0, flow.iwet(nb) - W(nb));
      W(nb) = flow.iwet(nb);
    }
  };
  for (;;) {
    int added = 0;
    for (int i = 1; i <= n; ++i) visit(i, added);
    for (int i = n; i >= 1; --i) visit(i, added);
    if (added == 0) break;
  }
  int* iwet = flow.iwet.data();
#pragma omp parallel for schedule(static) if (nd >= kParallelMinVector)
  for (long i = 0; i < nd; ++i)
    if (w[i] == 0 && iwet[i] == 1) iwet[i] = 0;
}

void FLOW_WETDRY(int mode) {
  const FLOW_SETTINGS& s = flow_settings;
  depths_and_flags(mode);
  closed_boundaries();
  if (flow_hooks.STRUCT_WETDRY) flow_hooks.STRUCT_WETDRY();
  if (s.NARROW_CHANNELS) dry_isolated_cells();
  else dry_narrow_channels();
  if (!s.WATER_PONDING) FLOW_POND();
  if (grid_sizes.NCELLS_POLY == 0) edge_flags();
  newly_wetted_cells();
  if (s.TURBULENCE_MODEL == 4 && !flow.dwall.empty()) FLOW_WETDRY_AUX(flow.dwall);
  close_dry_faces();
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
