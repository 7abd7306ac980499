// The roller solver: the steady roller balance on the wave grid by sweeps in
// pseudo-time, the roller stresses from the divergence of the roller's
// momentum flux, and their share of the wave forcing.
//
// Index picture of one sweep (i the column along x, j the row along y):
//
//        j+1   .   E(i,j+1)   .
//        j   E(i-1,j)  E(i,j)  E(i+1,j)      i = 2 .. nx-1 outer,
//        j-1   .   E(i,j-1)   .              j = 1 .. ny   inner
//
// Cell (i, j) sees the new values of column i-1 and of rows below it in
// column i. The work copies are stored with j fastest, so the inner loop
// is unit stride; the plain layout (i fastest) runs the very same
// arithmetic in the same order and so gives the same bits.
#include <algorithm>
#include <cmath>
#include <span>

#include "base/diag.h"
#include "base/series.h"
#include "base/text_format.h"
#include "base/threads.h"
#include "coupling/coupling.h"
#include "coupling/roller.h"
#include "grid/grid_data.h"
#include "wave/wave_grid_data.h"

namespace vrx {

namespace {

constexpr int kMaxSweeps = 1000;

// What one sweep reads besides the work fields.
struct SweepSet {
  int nx, ny;
  float dt, hdt;   // pseudo-time step and half of it
  float gcoef;     // g x dissipation coefficient
  float eff;       // breaking efficiency
  const float *dxf, *dyf, *dxc, *dyc;  // spans, 1-based through [i - 1]
};

enum Scheme { kUpwind1 = 1, kLax = 2, kUpwind2 = 3 };

// x flux difference at column i of a row; q(m) = a(m) E(m), with m the
// offset from the cell in columns and s the column stride.
template <int S>
inline float flux_x(const SweepSet& g, int i, const float* E, const float* a, long s) {
  const float* dxf = g.dxf;
  const float ai = a[0];
  auto q = [&](int m) { return a[m * s] * E[m * s]; };
  if constexpr (S == kUpwind1) {
    if (ai > 0.0f) return (q(0) - q(-1)) / dxf[i - 2];
    if (ai < 0.0f) return (q(1) - q(0)) / dxf[i - 1];
    return 0.0f;
  } else if constexpr (S == kLax) {
    return (q(1) - q(-1)) / g.dxc[i - 1] -
           g.hdt * (a[s] * q(1) - 2.0f * ai * q(0) + a[-s] * q(-1)) / (dxf[i - 1] * dxf[i - 2]);
  } else {
    if (ai > 0.0f) {
      if (i > 2) return (3.0f * q(0) - 4.0f * q(-1) + q(-2)) / (2.0f * dxf[i - 2]);
      return (q(0) - q(-1)) / dxf[0];
    }
    if (i < g.nx - 1) return (4.0f * q(1) - 3.0f * q(0) - q(2)) / (2.0f * dxf[i - 1]);
    return (q(1) - q(0)) / dxf[i - 1];
  }
}

// y flux difference at row j; r(n) = b(n) E(n), s the row stride.
template <int S>
inline float flux_y(const SweepSet& g, int j, const float* E, const float* b, long s) {
  const float* dyf = g.dyf;
  const float bj = b[0];
  const int ny = g.ny;
  auto r = [&](int m) { return b[m * s] * E[m * s]; };
  if constexpr (S == kUpwind2) {
    if (bj > 0.0f) {
      if (j > 2) return (3.0f * r(0) - 4.0f * r(-1) + r(-2)) / (2.0f * dyf[j - 2]);
      if (j == 2) return (r(0) - r(-1)) / dyf[0];
      return 0.0f;
    }
    if (j < ny - 1) return (4.0f * r(1) - 3.0f * r(0) - r(2)) / (2.0f * dyf[j - 1]);
    if (j == ny - 1) return (r(1) - r(0)) / dyf[j - 1];
    return 0.0f;
  } else {
    if constexpr (S == kLax) {
      if (j > 1 && j < ny)
        return (r(1) - r(-1)) / g.dyc[j - 1] -
               g.hdt * (b[s] * r(1) - 2.0f * bj * r(0) + b[-s] * r(-1)) / (dyf[j - 1] * dyf[j - 2]);
    }
    // First-order upwind, forward where the velocity is not positive.
    if (j > 1 && bj > 0.0f) return (r(0) - r(-1)) / dyf[j - 2];
    if (j < ny && bj <= 0.0f) return (r(1) - r(0)) / dyf[j - 1];
    return 0.0f;
  }
}

// One Gauss-Seidel sweep over the interior columns; returns the sum of the
// squared changes. T: the work fields are stored with j fastest.
template <int S, bool T>
double sweep(const SweepSet& g, ROLLER_WORK& w) {
  const long nx = g.nx, ny = g.ny;
  const long si = T ? ny : 1, sj = T ? 1 : nx;  // strides of i and j
  float* E = w.E.data();
  float* D = w.D.data();
  const float *Q = w.Q.data(), *cel = w.cel.data(), *cx = w.cx.data(), *cy = w.cy.data();
  const unsigned char* act = w.active.data();
  double sum = 0.0;
  for (int i = 2; i <= nx - 1; ++i)
    for (int j = 1; j <= ny; ++j) {
      const long p = (i - 1) * si + (j - 1) * sj;
      if (!act[p]) continue;
      const float fx = flux_x<S>(g, i, E + p, cx + p, si);
      const float fy = flux_y<S>(g, j, E + p, cy + p, sj);
      const float d = g.gcoef * E[p] / cel[p];
      D[p] = d;
      const float dE = g.dt * (g.eff * Q[p] - fx - d - fy);
      E[p] = std::max(E[p] + dE, 0.0f);
      sum += static_cast<double>(dE) * static_cast<double>(dE);
    }
  return sum;
}

template <bool T>
double sweep_any(int scheme, const SweepSet& g, ROLLER_WORK& w) {
  if (scheme == kUpwind1) return sweep<kUpwind1, T>(g, w);
  if (scheme == kLax) return sweep<kLax, T>(g, w);
  return sweep<kUpwind2, T>(g, w);
}

void progress_line(int k, float err) { DIAG_MESSAGE("   " + fmt_I(k, 4) + "  " + fmt_E(err, 12, 3)); }

// Plain field (i fastest) to and from the sweep layout.
void to_layout(const float* src, float* dst, int nx, int ny, bool t) {
  const long n = static_cast<long>(nx) * ny;
  if (!t) {
    std::copy(src, src + n, dst);
    return;
  }
#pragma omp parallel for schedule(static) if (n >= kParallelMinVector)
  for (int i = 0; i < nx; ++i)
    for (int j = 0; j < ny; ++j) dst[static_cast<long>(i) * ny + j] = src[static_cast<long>(j) * nx + i];
}

void from_layout(const float* src, float* dst, int nx, int ny, bool t) {
  const long n = static_cast<long>(nx) * ny;
  if (!t) {
    std::copy(src, src + n, dst);
    return;
  }
#pragma omp parallel for schedule(static) if (n >= kParallelMinVector)
  for (int j = 0; j < ny; ++j)
    for (int i = 0; i < nx; ++i) dst[static_cast<long>(j) * nx + i] = src[static_cast<long>(i) * ny + j];
}

// The roller stress, in the wave grid's axes, into the axes of wg_strx: the
// wave model's forcing is along its own grid turned by irot quarter turns,
// which the wave-to-flow transfer turns back with the rest.
void to_forcing_axes(int irot, float x, float y, float& fx, float& fy) {
  switch (irot & 3) {
    case 1: fx = y; fy = -x; break;
    case 2: fx = -x; fy = -y; break;
    case 3: fx = -y; fy = x; break;
    default: fx = x; fy = y; break;
  }
}

}  // namespace

void ROL_SOLVE() {
  ROLLER_DATA& r = roller_data;
  STEERING_WAVE_ARRAYS& a = steering_wave;
  const int nx = steering.wave_nx, ny = steering.wave_ny;
  const long n = static_cast<long>(nx) * ny;
  const float g = flow_settings.GRAVITY, hdry = flow_settings.DRYING_DEPTH;
  const bool t = !r.sweep_plain;
  ROLLER_WORK& w = r.work;
  if (static_cast<long>(w.E.size()) != n) {
    for (std::vector<float>* f : {&w.E, &w.D, &w.Q, &w.cel, &w.cx, &w.cy}) f->assign(n, 0.0f);
    w.active.assign(n, 0);
  }

  DIAG_MESSAGE("", "*** Starting Roller ****");
  const float taper = std::max(5.0f * hdry, 0.05f);

  // Cell quantities, straight into the sweep layout: columns i of the
  // j-fastest copies are contiguous, rows j of the plain ones.
  const long si = t ? ny : 1, sj = t ? 1 : nx;
  auto cell = [&](int i, int j) {
    const long p = (i - 1) * si + (j - 1) * sj;
    const float h = a.wg_h(i, j);
    const float c = std::sqrt(g * std::max(h, hdry));
    w.cel[p] = c;
    w.active[p] = (h > hdry && a.wg_hgt(i, j) > 1.0e-6f) ? 1 : 0;
    w.cx[p] = c * a.wg_dirx(i, j) + a.wg_u(i, j);
    w.cy[p] = c * a.wg_diry(i, j) + a.wg_v(i, j);
  };
  if (t) {
#pragma omp parallel for schedule(static) if (n >= kParallelMinCells)
    for (int i = 1; i <= nx; ++i)
      for (int j = 1; j <= ny; ++j) cell(i, j);
  } else {
#pragma omp parallel for schedule(static) if (n >= kParallelMinCells)
    for (int j = 1; j <= ny; ++j)
      for (int i = 1; i <= nx; ++i) cell(i, j);
  }

  // Pseudo-time step from the shortest crossing time of a forward span;
  // the current does not enter it.
  float m = 1.0e20f;
#pragma omp parallel for schedule(static) reduction(min : m) if (n >= kParallelMinCells)
  for (int j = 1; j <= ny; ++j)
    for (int i = 1; i <= nx - 1; ++i) {
      const long p = (i - 1) * si + (j - 1) * sj;
      m = std::min(m, std::min(r.roller_dxf(i), r.roller_dyf(j)) / std::max(w.cel[p], 0.1f));
    }
  const float dt = r.roller_courant * m;
  DIAG_MESSAGE("Iteration  Error");

  // The iteration works on copies: a diverged one leaves E and the roller
  // dissipation as they were on entry.
  to_layout(r.roller_energy.data(), w.E.data(), nx, ny, t);
  to_layout(r.roller_diss.data(), w.D.data(), nx, ny, t);
  to_layout(a.wg_diss.data(), w.Q.data(), nx, ny, t);
  const SweepSet set{nx, ny, dt, dt / 2.0f, g * r.roller_diss_coef, r.roller_efficiency,
                     r.roller_dxf.data(), r.roller_dyf.data(), r.roller_dxc.data(),
                     r.roller_dyc.data()};
  const float tol = r.roller_tol;
  float eref = 0.0f, err = 0.0f;
  int k = 1;
  bool diverged = false;
  for (; k <= kMaxSweeps; ++k) {
    double sum = 0.0;
    if (nx >= 3) sum = t ? sweep_any<true>(r.roller_scheme, set, w) : sweep_any<false>(r.roller_scheme, set, w);
    err = static_cast<float>(std::sqrt(sum / static_cast<double>(n)));
    if (k == 1) {
      progress_line(1, err);
      eref = err;
      continue;
    }
    if (k < 20) continue;
    if (err < tol) break;
    const float change = std::fabs(err - eref);
    if (change < 1.0e-6f) break;
    if (change / std::max(err, tol) < 0.01f) break;
    if (k % 50 == 0) {
      progress_line(k, err);
      // An error that is no longer a finite number has diverged too.
      if (!std::isfinite(err) || err > eref) {
        diverged = true;
        break;
      }
      eref = err;
    }
  }
  r.last_sweeps = k;
  r.last_diverged = diverged;
  if (diverged) {
    DIAG_WARNING("Roller Model Divergent", "  Roller Stresses Ignored", "*** Roller Finished ****");
    return;
  }
  progress_line(k, err);
  from_layout(w.E.data(), r.roller_energy.data(), nx, ny, t);
  from_layout(w.D.data(), r.roller_diss.data(), nx, ny, t);

  // Momentum fluxes of the roller (plain layout, in the freed work fields)
  // and its dissipation added to the waves'.
  float* sxx = w.cel.data();
  float* sxy = w.cx.data();
  float* syy = w.cy.data();
#pragma omp parallel for schedule(static) if (n >= kParallelMinCells)
  for (int j = 1; j <= ny; ++j)
    for (int i = 1; i <= nx; ++i) {
      const long p = (i - 1) + static_cast<long>(j - 1) * nx;
      const float e = r.roller_energy(i, j), dx = a.wg_dirx(i, j), dy = a.wg_diry(i, j);
      sxx[p] = e * dx * dx;
      sxy[p] = e * dx * dy;
      syy[p] = e * dy * dy;
      a.wg_diss(i, j) += r.roller_diss(i, j);
    }

  // Stresses: minus the divergence of the momentum flux, differences over
  // the centred spans (one-sided at the edges), tapered to nothing in very
  // shallow water. Every cell is its own, so rows may go to any thread.
  const float pi = 3.14159265f;
#pragma omp parallel for schedule(static) if (n >= kParallelMinCells)
  for (int j = 1; j <= ny; ++j) {
    const long jp = std::min(j + 1, ny) - 1, jm = std::max(j - 1, 1) - 1;
    for (int i = 1; i <= nx; ++i) {
      const long ip = std::min(i + 1, nx) - 1, im = std::max(i - 1, 1) - 1;
      const long row = static_cast<long>(j - 1) * nx;
      const float wt =
          0.5f - 0.5f * std::cos(pi * std::min(std::max(a.wg_h(i, j) - taper, 0.0f), taper) / taper);
      const float dxc = r.roller_dxc(i), dyc = r.roller_dyc(j);
      r.roller_strx(i, j) = wt * (-(sxx[row + ip] - sxx[row + im]) / dxc -
                                  (sxy[jp * nx + i - 1] - sxy[jm * nx + i - 1]) / dyc);
      r.roller_stry(i, j) = wt * (-(sxy[row + ip] - sxy[row + im]) / dxc -
                                  (syy[jp * nx + i - 1] - syy[jm * nx + i - 1]) / dyc);
    }
  }

  // Per unit water density, and into the wave forcing.
  const float f = 1.0f / flow_settings.WATER_DENSITY;
  const int irot = wave.irot;
#pragma omp parallel for schedule(static) if (n >= kParallelMinCells)
  for (int j = 1; j <= ny; ++j)
    for (int i = 1; i <= nx; ++i) {
      r.roller_strx(i, j) *= f;
      r.roller_stry(i, j) *= f;
      float fx, fy;
      to_forcing_axes(irot, r.roller_strx(i, j), r.roller_stry(i, j), fx, fy);
      a.wg_strx(i, j) += fx;
      a.wg_stry(i, j) += fy;
    }

  ROLLER_DATASETS_WRITE();

  // The roller's stresses (in the flow grid's axes) and dissipation on the
  // flow cells, for the output.
  const WAVE_FORCING& wf = wave_forcing;
  const int nd = grid_sizes.NCELLS_D;
  if (nd > 0 && static_cast<int>(wf.wavfl_ij.n2()) >= nd) {
    ROLLER_FLOW_FIELDS& rf = roller_flow;
    WAVE_TOFLOW_VEC(r.roller_strx, r.roller_stry, rf.rollstrx, rf.rollstry);
    WAVE_TOFLOW_SCAL(r.roller_diss, rf.rolldiss);
    ROTATE_VECTOR(nd, grid_settings.GRID_ROTATION - steering.wave_angle,
                  std::span<float>(rf.rollstrx.vec()), std::span<float>(rf.rollstry.vec()));
  }
  DIAG_MESSAGE("*** Roller Finished ****", "");
}

}  // namespace vrx
