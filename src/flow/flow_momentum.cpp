// The momentum equations of one outer iteration of the implicit step:
// step-constant sources, momentum coefficients with the convection scheme
// and its deferred correction, the velocity boundary passes, the face
// fluxes and the end-of-step cell update. The pressure correction lives in
// pressure_correction.cpp.
#include <algorithm>
#include <bit>
#include <cassert>
#include <cstddef>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "base/diag.h"
#include "base/text_format.h"
#include "discretisation/defcor.h"
#include "discretisation/discretisation.h"
#include "discretisation/face_flux.h"
#include "discretisation/face_operators.h"
#include "discretisation/schemes.h"
#include "flow/flow.h"
#include "flow/flow_imp.h"
#include "flow/friction.h"
#include "grid/grid_data.h"
#include "interp/interp.h"
#include "solvers/solve.h"
#include "solvers/vector_kernels.h"

namespace vrx {

namespace {
inline void call_momentum_hook(void (*hook)()) {
  if (hook) hook();
}
}  // namespace

void FLOW_STEP_WORK_INIT() {
  const std::size_t nf = static_cast<std::size_t>(std::max(grid_sizes.NMAXFACES, 1));
  const std::size_t nd = static_cast<std::size_t>(std::max(grid_sizes.NCELLS_D, 0));
  if (flow_step_work.W.n1() != nf || flow_step_work.W.n2() != nd) flow_step_work.W.assign(nf, nd, 0.0f);
}

// ---- step-constant sources ----------------------------------------------------
void FLOW_SRCSNK_STATIC() {
  FLOW_STATE& f = flow;
  const GRID_ARRAYS& g = grid;
  const FLOW_CLOCK& c = flow_clock;
  const int n = grid_sizes.NCELLS;
  const float dt = c.HYDRO_TIMESTEP;
  const float a = 1.0f / (flow_settings.GRAVITY * dt);
  const float b = 1.0f / dt;
  if (c.TIME_ORDER == 2 && f.u2.size() == f.u1.size() && !f.u2.empty()) {
    const float c1 = c.TIME_COEF_OLD, c2 = c.TIME_COEF_OLDER;
    PARALLEL_REGION(n >= kParallelMinHeavyCells, [&] {
#pragma omp for schedule(static)
      for (int i = 1; i <= n; ++i) {
        const float A = g.areap(i);
        f.sp0pp(i) = -A * a;
        f.su0pp(i) = A * a * (c1 * f.p1(i) - c2 * f.p2(i));
        f.sp0uv(i) = -A * b * (c1 * f.h1(i) - c2 * f.h2(i));
        f.su0u(i) = A * b * (c1 * f.h1(i) * f.u1(i) - c2 * f.h2(i) * f.u2(i));
        f.su0v(i) = A * b * (c1 * f.h1(i) * f.v1(i) - c2 * f.h2(i) * f.v2(i));
      }
    });
  } else {
    PARALLEL_REGION(n >= kParallelMinHeavyCells, [&] {
#pragma omp for schedule(static)
      for (int i = 1; i <= n; ++i) {
        const float A = g.areap(i);
        f.sp0pp(i) = -A * a;
        f.su0pp(i) = A * a * f.p1(i);
        f.sp0uv(i) = -A * b * f.h1(i);
        f.su0u(i) = A * b * f.h1(i) * f.u1(i);
        f.su0v(i) = A * b * f.h1(i) * f.v1(i);
      }
    });
  }
  // Wave (radiation-stress) forcing of a run with waves, kinematic.
  if (flow_waves_present() && flow_hooks.wave_fields) {
    const FLOW_WAVE_FIELDS w = flow_hooks.wave_fields();
    if (w.wavestrx || w.wavestry) {
      PARALLEL_REGION(n >= kParallelMinCells, [&] {
#pragma omp for schedule(static)
        for (int i = 1; i <= n; ++i) {
          const float A = g.areap(i);
          f.su0u(i) += (w.wavestrx ? w.wavestrx[i - 1] : 0.0f) * A;
          f.su0v(i) += (w.wavestry ? w.wavestry[i - 1] : 0.0f) * A;
        }
      });
    }
  }
  // Eulerian wind stress, kinematic.
  const FLOW_WIND_STRESS ws = flow_hooks.wind_stress ? flow_hooks.wind_stress() : FLOW_WIND_STRESS{};
  if (ws.uniform || (ws.taux && ws.tauy)) {
    PARALLEL_REGION(n >= kParallelMinCells, [&] {
#pragma omp for schedule(static)
      for (int i = 1; i <= n; ++i) {
        const float A = g.areap(i);
        f.su0u(i) += (ws.uniform ? ws.taux0 : ws.taux[i - 1]) * A;
        f.su0v(i) += (ws.uniform ? ws.tauy0 : ws.tauy[i - 1]) * A;
      }
    });
  }
}

// ---- momentum coefficients ------------------------------------------------------
namespace {
// Whether every active cell has the largest number of faces (a mesh of
// triangles alone, a Cartesian grid without telescoping): the faces of the
// active cells then fill their face arrays without a gap, and a pass over
// the faces need not go cell by cell.
bool faces_fill_arrays() {
  // A step's cells keep their faces: FLOW_IMP looks once a step.
  if (flow_step_work.faces_fill >= 0) return flow_step_work.faces_fill == 1;
  return FLOW_FACES_FILL_ARRAYS();
}
}  // namespace

bool FLOW_FACES_FILL_ARRAYS() {
  const int n = grid_sizes.NCELLS, nf = grid_sizes.NMAXFACES;
  if (n <= 0 || grid.ncface.size() < static_cast<std::size_t>(n)) return false;
  // One pass without a branch (in vector lanes): the passes that ask run
  // several times an outer iteration.
  const int* c = grid.ncface.data();
  int differ = 0;
  for (int i = 0; i < n; ++i) differ |= c[i] ^ nf;
  return differ == 0;
}

namespace {

// The momentum sources and sink of the cells 0..n-1 (see coef_uv), in a
// loop the compiler may run in vector lanes: no array is another.
// Work-sharing: called inside a parallel region.
void coef_uv_cells(int n, const float* __restrict area, const float* __restrict fcor,
                   const float* __restrict su0u, const float* __restrict su0v, const float* __restrict sp0uv,
                   const float* __restrict u, const float* __restrict v, const float* __restrict h,
                   const float* __restrict dpx, const float* __restrict dpy, const float* __restrict bsfactor,
                   const float* __restrict cfrict, const float* __restrict uelwc, float* __restrict su,
                   float* __restrict sv, float* __restrict spfric, float* __restrict sp) {
  if (fcor) {
#pragma omp for schedule(static)
    for (int c = 0; c < n; ++c) {
      const float A = area[c];
      const float fc = fcor[c];
      su[c] = su0u[c] + (fc * v[c] - dpx[c]) * h[c] * A;
      sv[c] = su0v[c] + (-fc * u[c] - dpy[c]) * h[c] * A;
      spfric[c] = bsfactor[c] * cfrict[c] * uelwc[c] * A;
      sp[c] = sp0uv[c] - spfric[c];
    }
  } else {
#pragma omp for schedule(static)
    for (int c = 0; c < n; ++c) {
      const float A = area[c];
      const float fc = 0.0f;
      su[c] = su0u[c] + (fc * v[c] - dpx[c]) * h[c] * A;
      sv[c] = su0v[c] + (-fc * u[c] - dpy[c]) * h[c] * A;
      spfric[c] = bsfactor[c] * cfrict[c] * uelwc[c] * A;
      sp[c] = sp0uv[c] - spfric[c];
    }
  }
}

template <class Fn>
void coef_uv(Fn fn) {
  FLOW_STATE& f = flow;
  FRICTION_STATE& fr = fric;
  const GRID_ARRAYS& g = grid;
  const int n = grid_sizes.NCELLS;
  const bool has_fcor = f.fcor.size() == f.u.size();
  // Each face's coefficient is its own: over gap-free face arrays one flat
  // pass does them all (no per-cell loop of three or four faces).
  const std::size_t nf = static_cast<std::size_t>(grid_sizes.NMAXFACES);
  const bool flat = faces_fill_arrays() && f.visk.n1() == nf && f.hk.n1() == nf && g.dsxy.n1() == nf &&
                    f.flux.n1() == nf && f.acoef.n1() == nf;
  const long nfaces = flat ? static_cast<long>(n) * grid_sizes.NMAXFACES : 0;
  PARALLEL_REGION(n >= kParallelMinHeavyCells, [&] {
    if (flat) {
      coef_uv_cells(n, g.areap.data(), has_fcor ? f.fcor.data() : nullptr, f.su0u.data(), f.su0v.data(),
                    f.sp0uv.data(), f.u.data(), f.v.data(), f.h.data(), f.dpx.data(), f.dpy.data(),
                    fr.bsfactor.data(), fr.cfrict.data(), fr.uelwc.data(), f.su.data(), f.sv.data(),
                    fr.spfric.data(), f.sp.data());
    } else {
#pragma omp for schedule(static)
      for (int i = 1; i <= n; ++i) {
        const float A = g.areap(i);
        const float fc = has_fcor ? f.fcor(i) : 0.0f;
        f.su(i) = f.su0u(i) + (fc * f.v(i) - f.dpx(i)) * f.h(i) * A;
        f.sv(i) = f.su0v(i) + (-fc * f.u(i) - f.dpy(i)) * f.h(i) * A;
        fr.spfric(i) = fr.bsfactor(i) * fr.cfrict(i) * fr.uelwc(i) * A;
        f.sp(i) = f.sp0uv(i) - fr.spfric(i);
        for (int k = 1; k <= g.ncface(i); ++k) {
          const float D = f.visk(k, i) * f.hk(k, i) * g.dsxy(k, i);
          f.acoef(k, i) = fn(D, f.flux(k, i));
        }
      }
    }
    if (flat) {
      const float *visk = f.visk.data(), *hk = f.hk.data(), *dsxy = g.dsxy.data(), *flux = f.flux.data();
      float* acoef = f.acoef.data();
#pragma omp for schedule(static)
      for (long x = 0; x < nfaces; ++x) acoef[x] = fn(visk[x] * hk[x] * dsxy[x], flux[x]);
    }
  });
}
}  // namespace

void COEFFSOURCESINK_UV(int scheme_code) {
  with_base_scheme(scheme_code, true, [](auto fn) { coef_uv(fn); });
  call_momentum_hook(flow_step_hooks.COEF_UV_FORCING);
  call_momentum_hook(flow_step_hooks.VEG_DRAG);
  // Bed friction acts on the current without the wave mass flux.
  if (flow_waves_present() && flow_settings.WAVE_FLUX) {
    FLOW_STATE& f = flow;
    const int n = grid_sizes.NCELLS;
    PARALLEL_REGION(n >= kParallelMinVector, [&] {
#pragma omp for schedule(static)
      for (int i = 1; i <= n; ++i) {
        f.su(i) += fric.spfric(i) * f.us(i);
        f.sv(i) += fric.spfric(i) * f.vs(i);
      }
    });
  }
}

void FLOW_DEFCOR_UV(int code) {
  FLOW_STATE& f = flow;
  const bool all_simple = grid_sizes.NCELLS_SIMPLE >= grid_sizes.NCELLS;
  const DEFCOR_FLOW fl{f.iwet, f.flux, f.acoef};
  if (code == 0) return;
  if (code == 5) {
    if (all_simple)
      DEFCORHLPAVEC(fl, f.u, f.v, f.su, f.sv);
    else
      DEFCORHLPAGRADVEC(fl, f.u, f.v, f.dux, f.duy, f.dvx, f.dvy, f.su, f.sv);
  } else if (code >= 6 && code <= 9) {
    const NVD_FUNCTION nvd = nvd_of_scheme(code);
    if (all_simple)
      DEFCORGAMMAVEC(fl, nvd, f.u, f.v, f.su, f.sv);
    else
      DEFCORGAMMAGRADVEC(fl, nvd, f.u, f.v, f.dux, f.duy, f.dvx, f.dvy, f.su, f.sv);
  } else if (!all_simple) {
    DEFCORPARAGRADVEC(fl, f.dux, f.duy, f.dvx, f.dvy, f.su, f.sv);
  }
}

// ---- closed-basin boundary terms ----------------------------------------------
namespace {
// The rows of the cells 0..n-1 without wall friction: a dry cell's turned
// into u = v = 0, a wet cell's sink copied to both components. In a loop
// the compiler may run in vector lanes (no array is another); work-sharing,
// called inside a parallel region.
void wet_dry_rows(int n, const int* __restrict wet, float* __restrict sp, float* __restrict u,
                  float* __restrict v, float* __restrict su, float* __restrict sv, float* __restrict spu,
                  float* __restrict spv) {
#pragma omp for schedule(static)
  for (int c = 0; c < n; ++c) {
    const float w = wet[c] == 1 ? 1.0f : 0.0f;
    const float s = w * sp[c] + (w - 1.0f);
    sp[c] = s;
    u[c] *= w;
    v[c] *= w;
    su[c] *= w;
    sv[c] *= w;
    spu[c] = s;
    spv[c] = s;
  }
}
}  // namespace

void BOUND_UV_WETDRY() {
  FLOW_STATE& f = flow;
  const GRID_ARRAYS& g = grid;
  const int n = grid_sizes.NCELLS;
  if (!fric.WALL_FRICTION_ON) {
    PARALLEL_REGION(n >= kParallelMinCells, [&] {
      wet_dry_rows(n, f.iwet.data(), f.sp.data(), f.u.data(), f.v.data(), f.su.data(), f.sv.data(),
                   f.spu.data(), f.spv.data());
    });
    return;
  }
  const float factor = fric.WALL_FRICTION_FACTOR;
  PARALLEL_REGION(n >= kParallelMinCells, [&] {
#pragma omp for schedule(static)
    for (int i = 1; i <= n; ++i) {
      if (f.iwet(i) != 1) {
        f.u(i) = f.v(i) = f.su(i) = f.sv(i) = 0.0f;
        f.sp(i) = f.spu(i) = f.spv(i) = -1.0f;
        continue;
      }
      f.spu(i) = f.sp(i);
      f.spv(i) = f.sp(i);
      for (int k = 1; k <= g.ncface(i); ++k) {
        if (f.iwet(g.cell2cell(k, i)) != 0) continue;
        const float z = factor * fric.z0(i);
        const float hs = f.hk(k, i) * g.ds(k, i);
        if (std::fabs(g.fny(k, i)) > 0.999f) {
          f.spu(i) -= FRIC_CD_LOGLAW(std::fabs(g.ry(k, i)), z) * std::fabs(f.u(i)) * hs;
        } else if (std::fabs(g.fnx(k, i)) > 0.999f) {
          f.spv(i) -= FRIC_CD_LOGLAW(std::fabs(g.rx(k, i)), z) * std::fabs(f.v(i)) * hs;
        } else {
          const float d = std::sqrt(g.rx(k, i) * g.rx(k, i) + g.ry(k, i) * g.ry(k, i));
          const float nx = g.fnx(k, i), ny = g.fny(k, i);
          const float un = nx * f.u(i) + ny * f.v(i);
          const float tx = f.u(i) - nx * un, ty = f.v(i) - ny * un;
          const float A = FRIC_CD_LOGLAW(d, z) * std::sqrt(tx * tx + ty * ty) * hs;
          f.spu(i) -= A;
          f.spv(i) -= A;
        }
      }
    }
  });
}

void BOUND_UV() {
  call_momentum_hook(flow_step_hooks.BOUND_UV_RECORDS);
  BOUND_UV_WETDRY();
  call_momentum_hook(flow_step_hooks.BOUND_UV_AFTER);
}


void FLOW_CONVFLUX() {
  FLOW_STATE& f = flow;
  const GRID_ARRAYS& g = grid;
  const int n = grid_sizes.NCELLS;
  const Array2<float>& fw = interp_lib.FACE_WEIGHTS;
  PARALLEL_REGION(n >= kParallelMinHeavyCells, [&] {
#pragma omp for schedule(static)
    for (int i = 1; i <= n; ++i)
      for (int m = 1; m <= g.FACE_OWN_COUNT(i); ++m) {
        const int k = g.FACE_OWN_LIST(m, i);
        const int J = g.cell2cell(k, i);
        const float w = fw(k, i);
        const float nx = g.fnx(k, i), ny = g.fny(k, i);
        const float F = g.ds(k, i) * f.hk(k, i) * static_cast<float>(f.iwet(i) * f.iwet(J)) *
                        ((1.0f - w) * (f.u(i) * nx + f.v(i) * ny) + w * (f.u(J) * nx + f.v(J) * ny));
        f.flux(k, i) = F;
        f.flux(g.FACE_BACK(k, i), J) = -F;
      }
  });
  call_momentum_hook(flow_step_hooks.BOUND_FLUX_FACES);
}

// ---- end of the step ----------------------------------------------------------------
// Thin water (wet, thinner than the minimum depth) carries no momentum of its
// own worth the name: it moves with the water that flows in. Water running
// from a deeper cell onto thin water or dry land spreads as a rarefaction,
// along which u + 2 sqrt(g h) keeps the value it has in the cell it comes
// from: the water arriving through a face has the upstream cell's velocity
// plus 2 (sqrt(g h_up) - sqrt(g h)) along the flow into the cell, h_up being
// the upstream water above this cell's bed (no more than its depth), where
// the upstream cell holds the drying depth or more (from thinner water, its
// velocity alone). The upstream velocity is the one the step leaves that
// cell, thin water's too: the friction and the level slope of the step have
// acted on it. Passed on as the previous step left it, a film's velocity
// went down a chain of films a cell a step, untouched by friction: a river
// of 1 m^3/s onto a dry 1:2000 plain at 1 s steps ran as a sheet just under
// the drying depth at 0.51 m/s, its front at 680 m at 1,200 s where the
// water can reach 350 m. The cell takes the inflow-weighted mean over its
// inflow faces; through a boundary face, the face velocity. No inflow, or
// more outflow than inflow: at rest. `uv0` holds the upstream velocities (u
// in row 1, v in row 2).
namespace {
void thin_water_velocity(int i, const Array2<float>& uv0) {
  FLOW_STATE& f = flow;
  const GRID_ARRAYS& g = grid;
  const int n = grid_sizes.NCELLS;
  const float gi = flow_settings.gravinv, grav = flow_settings.GRAVITY, dry = flow_settings.DRYING_DEPTH;
  const float hi = std::max(0.0f, f.p(i) * gi - g.zb(i));
  float qin = 0.0f, qu = 0.0f, qv = 0.0f, qnet = 0.0f;
  for (int k = 1; k <= g.ncface(i); ++k) qnet += f.flux(k, i);
  // Thin water the cell is losing (flats falling dry) is not a front: at rest.
  for (int k = 1; k <= g.ncface(i) && qnet < 0.0f; ++k) {
    const float q = f.flux(k, i);
    if (!(q < 0.0f)) continue;
    const float nx = g.fnx(k, i), ny = g.fny(k, i);
    const int J = g.cell2cell(k, i);
    float ux, uy;
    if (J > n) {
      const float un = q / (f.hk(k, i) * g.ds(k, i));
      ux = un * nx;
      uy = un * ny;
    } else {
      // Only water of the drying depth or more drives the rarefaction:
      // water thinner than that passes its velocity on as it is, so the
      // gain is not compounded along a chain of films.
      const float hj = f.p(J) * gi - g.zb(J);
      const float up = std::max(0.0f, std::min(hj, f.p(J) * gi - g.zb(i)));
      const float gain =
          hj < dry ? 0.0f : 2.0f * std::max(0.0f, std::sqrt(grav * up) - std::sqrt(grav * hi));
      // The outward normal of cell i points against the inflow.
      ux = uv0(1, J) - gain * nx;
      uy = uv0(2, J) - gain * ny;
    }
    qin -= q;
    qu -= q * ux;
    qv -= q * uy;
  }
  f.u(i) = qin > 0.0f ? qu / qin : 0.0f;
  f.v(i) = qin > 0.0f ? qv / qin : 0.0f;
  f.us(i) = f.vs(i) = 0.0f;
  f.uv(i) = std::sqrt(f.u(i) * f.u(i) + f.v(i) * f.v(i));
  f.eta(i) = f.p(i) * gi;
}
}  // namespace

void VELFACE_ETA() {
  FLOW_STATE& f = flow;
  const GRID_ARRAYS& g = grid;
  const int n = grid_sizes.NCELLS;
  const bool mesh = grid_sizes.NCELLS_POLY != 0;
  const float mind = flow_settings.MIN_DEPTH, gi = flow_settings.gravinv;
  // The velocities the thin-water cells read: as the step left them, thin
  // water included, whose momentum the step has taken through its friction
  // and its level slope.
  FLOW_STEP_WORK_INIT();
  Array2<float>& W = flow_step_work.W;
  const bool keep = W.n1() >= 2;
  PARALLEL_REGION(n >= kParallelMinHeavyCells, [&] {
    if (keep) {
#pragma omp for schedule(static)
      for (int i = 1; i <= n; ++i) {
        W(1, i) = f.u(i);
        W(2, i) = f.v(i);
      }
    }
#pragma omp for schedule(static)
    for (int i = 1; i <= n; ++i) {
      const int nf = g.ncface(i);
      if (!THIN_WATER(f.h(i), mind) && f.iwet(i) == 1) {
        if (!mesh) {
          float xmin = 1.0e6f, xmax = -1.0e6f, ymin = 1.0e6f, ymax = -1.0e6f;
          for (int k = 1; k <= nf; ++k) {
            const float un = f.flux(k, i) / (f.hk(k, i) * g.ds(k, i));
            const float ux = g.fnx(k, i) * un, uy = g.fny(k, i) * un;
            xmin = std::min(xmin, ux);
            xmax = std::max(xmax, ux);
            ymin = std::min(ymin, uy);
            ymax = std::max(ymax, uy);
          }
          f.u(i) = std::min(std::max(f.u(i), xmin), xmax);
          f.v(i) = std::min(std::max(f.v(i), ymin), ymax);
          const float du = f.u(i) - f.us(i), dv = f.v(i) - f.vs(i);
          f.uv(i) = std::sqrt(du * du + dv * dv);
        }
        f.eta(i) = f.p(i) * gi;
      } else if (keep && f.iwet(i) == 1 && f.p(i) * gi > g.zb(i)) {
        thin_water_velocity(i, W);
      } else {
        f.h(i) = std::max(f.h(i), mind);
        f.u(i) = f.v(i) = f.us(i) = f.vs(i) = f.uv(i) = 0.0f;
        // A cell that drained to the minimum depth during the step is still
        // flagged wet until the next wet/dry pass: it keeps its true level, so
        // that output, statistics and transport never read the dry fill on a
        // wet cell.
        f.eta(i) = f.iwet(i) == 1 ? f.p(i) * gi : -999.0f;
      }
      for (int k = 1; k <= nf; ++k) f.viskflow(k, i) = f.visk(k, i);
    }
  });
  call_momentum_hook(flow_step_hooks.BOUND_FLUX_REPORT);
}

}  // namespace vrx
