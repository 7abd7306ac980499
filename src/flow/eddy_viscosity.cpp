// Horizontal eddy viscosity of the depth-averaged flow: cell values by the
// turbulence model, values at the fringe of the wet area, face values.
#include <algorithm>
#include <bit>
#include <cstdint>
#include <cmath>
#include <cstring>
#include <vector>

#include "flow/flow.h"
#include "flow/flow_imp.h"
#include "flow/friction.h"
#include "grid/grid.h"
#include "grid/grid_data.h"
#include "interp/interp.h"

namespace vrx {

namespace {

struct EddyInputs {
  const int* iwet;
  const float *h, *uv, *dux, *duy, *dvx, *dvy, *ustar, *cfrict, *dwall;
  const float *Whgt, *Worb, *wdiss;
  float C0, Cb, Ch, Cw, Cbr, Vmax, rho, A1, A2;
};

template <int Model, bool Waves>
void cell_values(const EddyInputs& in, float* vis, int n) {
  PARALLEL_REGION(n >= kParallelMinHeavyCells, [&] {
#pragma omp for schedule(static)
    for (int i = 0; i < n; ++i) {
      if constexpr (Model == 0) {
        vis[i] = in.C0;
      } else {
        float W = 0.0f;
        if constexpr (Waves)
          W = in.Cw * in.Whgt[i] * in.Worb[i] +
              in.Cbr * in.h[i] * std::pow(std::max(in.wdiss[i], 1.0e-15f) / in.rho, 0.33333f);
        if constexpr (Model == 1) {
          vis[i] = std::min(in.C0 + in.Cb * in.cfrict[i] * in.uv[i] * in.h[i] + W, in.Vmax);
        } else {
          const float B = in.Cb * in.ustar[i] * in.h[i];
          if constexpr (Model == 2) {
            vis[i] = std::min(in.C0 + B + W, in.Vmax);
          } else {
            if (in.iwet[i] != 1) {
              vis[i] = 1.0e-6f;
              continue;
            }
            const float dux = in.dux[i], dvy = in.dvy[i];
            if constexpr (Model == 5) {
              const float sxy = in.duy[i] + in.dvx[i];
              const float S2 = 2.0f * (dux * dux + dvy * dvy) + sxy * sxy;
              vis[i] = std::min(in.C0 + B + in.A1 * std::sqrt(S2) + W, in.Vmax);
            } else {
              const float sxy = 0.5f * (in.duy[i] + in.dvx[i]);
              const float S2 = 2.0f * (dux * dux + dvy * dvy + 2.0f * sxy * sxy);
              float c;
              if constexpr (Model == 3) {
                c = in.A2;
              } else {
                const float lm = 0.41f * std::min(in.dwall[i], in.Ch * in.h[i]);
                c = lm * lm * lm * lm;
              }
              vis[i] = std::min(in.C0 + std::sqrt(B * B + c * S2) + W, in.Vmax);
            }
          }
        }
      }
    }
  });
}

template <class T>
bool same_bits(const std::vector<T>& kept, const T* now, std::size_t size) {
  return kept.size() == size && (size == 0 || std::memcmp(kept.data(), now, size * sizeof(T)) == 0);
}

// The face viscosities are the wet cells' values interpolated to the faces
// between two wet cells, and 0 elsewhere and on the faces of rubble mounds
// (the structures' pass over the faces, a fixed set of cells): a function
// of the cells' values and wet flags alone. Under the constant viscosity
// neither changes from one outer iteration to the next, and the faces are
// left as the last pass gave them, as long as they still hold its values
// (the wet/dry pass of a new step zeroes and opens faces) and the grid is
// the one it ran on.
void face_viscosities(FLOW_STATE& f) {
  FACE_VISCOSITY_KEPT& kept = flow_step_work.face_viscosity;
  const Array2<float>& fw = interp_lib.FACE_WEIGHTS;
  const std::size_t nvis = f.vis.size(), nwet = f.iwet.size(), nk = f.visk.n1() * f.visk.n2();
  const std::size_t nfw = fw.n1() * fw.n2();
  if (kept.weights == fw.data() && kept.nweights == nfw && kept.ncells == grid_sizes.NCELLS &&
      kept.ncells_d == grid_sizes.NCELLS_D && kept.structures == flow_hooks.STRUCT_EDDYVIS &&
      same_bits(kept.vis, f.vis.data(), nvis) && same_bits(kept.wet, f.iwet.data(), nwet) &&
      same_bits(kept.visk, f.visk.data(), nk))
    return;
  INTERP_SCAL_CELL2FACE(f.vis, 3, f.visk, f.iwet, false);
  if (flow_hooks.STRUCT_EDDYVIS) flow_hooks.STRUCT_EDDYVIS();
  kept.weights = fw.data();
  kept.nweights = nfw;
  kept.ncells = grid_sizes.NCELLS;
  kept.ncells_d = grid_sizes.NCELLS_D;
  kept.structures = flow_hooks.STRUCT_EDDYVIS;
  kept.vis.assign(f.vis.data(), f.vis.data() + nvis);
  kept.wet.assign(f.iwet.data(), f.iwet.data() + nwet);
  kept.visk.assign(f.visk.data(), f.visk.data() + nk);
}

// Under the constant viscosity the cells' values that the pass leaves are a
// function of the values it finds (the cells it does not write keep
// theirs, and on a Cartesian grid the fringe reads them), the constant, the
// wet flags (and the edge flags of a Cartesian grid), the grid and the
// boundaries' ghost cells. Across the outer iterations of a step none of
// these changes, and once a pass has left the values as it found them the
// next, finding the same, would leave them so again: that pass is skipped.
bool cell_viscosities_kept(const FLOW_STATE& f, float c0, bool mesh) {
  const CELL_VISCOSITY_KEPT& kept = flow_step_work.cell_viscosity;
  const Array2<float>& fw = interp_lib.FACE_WEIGHTS;
  return kept.fixed && kept.c0 == std::bit_cast<std::uint32_t>(c0) && kept.weights == fw.data() &&
         kept.nweights == fw.n1() * fw.n2() && kept.ncells == grid_sizes.NCELLS &&
         kept.ncells_d == grid_sizes.NCELLS_D && kept.ghost_copy == flow_hooks.BOUND_GHOST_COPY &&
         same_bits(kept.vis, f.vis.data(), f.vis.size()) && same_bits(kept.wet, f.iwet.data(), f.iwet.size()) &&
         (mesh || same_bits(kept.edge, f.iwetedge.data(), f.iwetedge.size()));
}

// Keeps the values a pass of the constant viscosity found (before) and
// its inputs, and whether it left the values as it found them.
void keep_cell_viscosities(const FLOW_STATE& f, float c0, std::vector<float>&& before) {
  CELL_VISCOSITY_KEPT& kept = flow_step_work.cell_viscosity;
  const Array2<float>& fw = interp_lib.FACE_WEIGHTS;
  kept.fixed = same_bits(before, f.vis.data(), f.vis.size());
  kept.vis = std::move(before);
  kept.c0 = std::bit_cast<std::uint32_t>(c0);
  kept.weights = fw.data();
  kept.nweights = fw.n1() * fw.n2();
  kept.ncells = grid_sizes.NCELLS;
  kept.ncells_d = grid_sizes.NCELLS_D;
  kept.ghost_copy = flow_hooks.BOUND_GHOST_COPY;
  kept.wet.assign(f.iwet.data(), f.iwet.data() + f.iwet.size());
  kept.edge.assign(f.iwetedge.data(), f.iwetedge.data() + f.iwetedge.size());
}

// Whether every active cell has three faces and the face arrays three rows
// (a mesh of triangles alone).
bool triangles_only() {
  const int n = grid_sizes.NCELLS;
  if (grid_sizes.NMAXFACES != 3 || grid.cell2cell.n1() != 3 ||
      grid.ncface.size() < static_cast<std::size_t>(std::max(n, 0)))
    return false;
  const int* c = grid.ncface.data();
  int differ = 0;
  for (int i = 0; i < n; ++i) differ |= c[i] ^ 3;
  return differ == 0;
}

template <int Model>
void cell_values_w(const EddyInputs& in, float* vis, int n, bool waves) {
  if (waves) cell_values<Model, true>(in, vis, n);
  else cell_values<Model, false>(in, vis, n);
}

}  // namespace

void FLOW_EDDYVIS() {
  const FLOW_SETTINGS& s = flow_settings;
  const int n = grid_sizes.NCELLS;
  const int nd = grid_sizes.NCELLS_D;
  FLOW_STATE& f = flow;
  const bool waves = flow_waves_present();
  FLOW_WAVE_FIELDS wf;
  if (waves && flow_hooks.wave_fields) wf = flow_hooks.wave_fields();
  const bool have_waves = waves && wf.Whgt && wf.Worb && wf.wdiss;

  EddyInputs in{f.iwet.data(), f.h.data(),  f.uv.data(),  f.dux.data(),
                f.duy.data(),  f.dvx.data(), f.dvy.data(), fric.ustar.data(),
                fric.cfrict.data(), f.dwall.empty() ? nullptr : f.dwall.data(),
                wf.Whgt, wf.Worb, wf.wdiss,
                s.EDDY_VISCOSITY_CONSTANT, s.EDDY_VISCOSITY_BOTTOM, s.EDDY_VISCOSITY_HORIZONTAL,
                s.EDDY_VISCOSITY_WAVE, s.EDDY_VISCOSITY_BREAKING, s.EDDY_VISCOSITY_MAX,
                s.WATER_DENSITY, s.SUBGRID_COEF, s.SUBGRID_COEF2};
  int model = s.TURBULENCE_MODEL;
  if (model == 4 && in.dwall == nullptr) model = 3;  // no wall distance: no mixing length
  std::vector<float> before;
  if (model == 0) {
    if (cell_viscosities_kept(f, s.EDDY_VISCOSITY_CONSTANT, grid_sizes.NCELLS_POLY > 0)) {
      face_viscosities(f);
      return;
    }
    // The kept values' storage serves again (no allocation once sized).
    CELL_VISCOSITY_KEPT& kept = flow_step_work.cell_viscosity;
    kept.fixed = false;
    before.swap(kept.vis);
    before.assign(f.vis.data(), f.vis.data() + f.vis.size());
  }
  float* vis = f.vis.data();
  switch (model) {
    case 0: cell_values<0, false>(in, vis, n); break;
    case 1: cell_values_w<1>(in, vis, n, have_waves); break;
    case 2: cell_values_w<2>(in, vis, n, have_waves); break;
    case 3: cell_values_w<3>(in, vis, n, have_waves); break;
    case 4: cell_values_w<4>(in, vis, n, have_waves); break;
    default: cell_values_w<5>(in, vis, n, have_waves); break;
  }

  // Ghost cells of open boundaries take their boundary cell's value.
  if (flow_hooks.BOUND_GHOST_COPY) flow_hooks.BOUND_GHOST_COPY(f.vis);

  // The fringe of the wet area reads a snapshot of vis taken here.
  float* snap = f.work_cell.data();
  int* fringe = f.work_flag.data();
  PARALLEL_REGION(nd >= kParallelMinVector, [&] {
#pragma omp for schedule(static)
    for (int i = 0; i < nd; ++i) snap[i] = vis[i];
  });
  const float C0 = s.EDDY_VISCOSITY_CONSTANT;
  const bool mesh = grid_sizes.NCELLS_POLY > 0;
  auto outside = [&](int j) { return j > n || f.iwet(j) == 0; };
  // Value a wet cell takes from the cells across from its face k.
  auto opposite_mean = [&](int k, int i) {
    const int d = SIDE_OPPOSITE[std::clamp(grid.FACE_DIR(k, i), 0, 4)];
    float sum = 0.0f, cnt = 0.0f;
    for (int m = 1; m <= grid.ncface(i); ++m)
      if (grid.FACE_DIR(m, i) == d) {
        sum += snap[grid.cell2cell(m, i) - 1] - C0;
        cnt += 1.0f;
      }
    return sum / (cnt + 1.0e-15f) + C0;
  };
  if (mesh && triangles_only()) {
    // A mesh of triangles: three faces a cell, the flag alone.
    PARALLEL_REGION(n >= kParallelMinHeavyCells, [&] {
      const int nc = n;
      const int *wet = f.iwet.data(), *c2c = grid.cell2cell.data();
#pragma omp for schedule(static)
      for (int i = 0; i < nc; ++i) {
        int out = 0;
        if (wet[i] == 1)
          for (int k = 0; k < 3; ++k) {
            const int j = c2c[3 * static_cast<std::size_t>(i) + static_cast<std::size_t>(k)];
            out |= j > nc || wet[j - 1] == 0;
          }
        fringe[i] = out;
      }
    });
  } else {
    PARALLEL_REGION(n >= kParallelMinHeavyCells, [&] {
#pragma omp for schedule(static)
      for (int i = 1; i <= n; ++i) {
        fringe[i - 1] = 0;
        if (f.iwet(i) != 1) continue;
        for (int k = 1; k <= grid.ncface(i); ++k)
          if (outside(grid.cell2cell(k, i))) {
            fringe[i - 1] = 1;
            if (!mesh) vis[i - 1] = opposite_mean(k, i);
          }
      }
    });
  }
  // Dry and ghost neighbours, in ascending cell order: the last writer is
  // the highest wet cell next to them.
  for (int i = 1; i <= n; ++i) {
    if (fringe[i - 1] == 0) continue;
    for (int k = 1; k <= grid.ncface(i); ++k) {
      const int j = grid.cell2cell(k, i);
      if (outside(j)) vis[j - 1] = mesh ? vis[i - 1] : opposite_mean(k, i);
    }
  }
  // Wet cells with two or more dry neighbours: the mean of their wet
  // neighbours.
  if (!mesh) {
    const int* edge = f.iwetedge.data();
    PARALLEL_REGION(n >= kParallelMinHeavyCells, [&] {
#pragma omp for schedule(static)
      for (int i = 1; i <= n; ++i) {
        if (edge[i - 1] != 1) continue;
        float sum = 0.0f, cnt = 0.0f;
        for (int m = 1; m <= grid.ncface(i); ++m) {
          const int j = grid.cell2cell(m, i);
          const float w = static_cast<float>(f.iwet(j));
          cnt += w;
          sum += w * (snap[j - 1] - C0);
        }
        vis[i - 1] = sum / (cnt + 1.0e-15f) + C0;
      }
    });
  }

  // Face values: no diffusion across faces with a dry side.
  // A viscosity that follows the flow changes every time: then the faces
  // are interpolated each time.
  if (model == 0) {
    keep_cell_viscosities(f, C0, std::move(before));
    face_viscosities(f);
  } else {
    INTERP_SCAL_CELL2FACE(f.vis, 3, f.visk, f.iwet, false);
    if (flow_hooks.STRUCT_EDDYVIS) flow_hooks.STRUCT_EDDYVIS();
  }
}

}  // namespace vrx
