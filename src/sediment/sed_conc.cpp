// The total-load concentration equation of one size class, its boundary
// links, the bed change of one grain size and the depth after a bed change.
//
// Cell equation (convention of SOLVE), C the concentration of the class:
//   ap C(i) = sum_f acoef(f,i) C(cell2cell(f,i)) + su(i),  ap = sum_f acoef(f,i) - sp(i)
// storage   A/dt (h1 C1/b1 -> h1 C + (1/b - 1) h C), b the total-load
//           correction factor: with the flow's continuity the stored load
//           h C / b is carried exactly from step to step; in a rubble mound
//           A is the pores' share of the area, as in the flow's continuity;
// exchange  A alpha ws (C* - C) with the bed, C* the capacity limited by the
//           material the bed can give in one step: where that limit holds
//           the cell takes what the bed can give as a fixed source,
//           A alpha ws (C*lim - C0) from the iteration's first guess C0, and
//           its bed gives exactly that (SED_EXCHANGE_LIMITED);
// faces     fn(D, F) of the convection scheme, D = hk dsxy (visk r + (1 - r)
//           dispersion u* d), r the suspended share at the face.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <limits>

#include "base/diag.h"
#include "base/threads.h"
#include "discretisation/schemes.h"
#include "flow/flow.h"
#include "flow/friction.h"
#include "boundary/boundary_data.h"
#include "grid/grid_data.h"
#include "interp/interp.h"
#include "sediment/sed_data.h"
#include "sediment/sed_inflow.h"
#include "sediment/sed_init.h"
#include "sediment/sed_water.h"
#include "sediment/sediment.h"
#include "solvers/solve.h"

namespace vrx {

namespace {

using uz = std::size_t;
using U = uz;  // U(i): an int converted to an index

using V4 = float __attribute__((vector_size(16)));

V4 load4(const float* a) {
  V4 v;
  std::memcpy(&v, a, sizeof v);
  return v;
}
void store4(float* a, V4 v) { std::memcpy(a, &v, sizeof v); }

// What the exchange with the bed of one class reads: cell vectors (0-based)
// and the class's settling velocity, the largest bed change, the bulk
// density and the accelerated step. bed_share, when not null, is each
// cell's share of its area where the bed changes (the pores of a rubble
// mound, 1 elsewhere).
struct ExchangeInputs {
  const float *alphat, *P, *C, *zb, *hardbot, *Sb, *areap, *su0, *sp0, *bed_share, *cap;
  float ws, bed_change_max, bulk, Mdt;
};

// The exchange of a class with the bed in cells 0..3 of the vectors at i
// (every lane formed, the ones without exchange, alpha ws = 0, then passed
// over by masks): the step's capacity cap limited by what the bed can give
// in one step (the erodible thickness above the hard bottom, at most the
// largest bed change) into CtstarP, the capacity Ctkstar of the surface,
// and su, sp from the storage terms su0, sp0. Where the bed changes in a
// share of the area only (a mound's pores), what the cell's water takes
// lowers that share's bed by itself over the share: the bed gives the share
// of the thickness.
//
// Where the limit holds, what the bed gives does not depend on the water's
// concentration: the exchange is the fixed source A alpha ws (C*lim - C0),
// C0 the concentration the iteration starts from, with no implicit part,
// and lim takes C*lim - C0 (+inf where the limit does not hold). Taken as
// A alpha ws (C*lim - C) with C*lim following C0, the limited cells lagged
// one iteration behind their water: beside an exposed hard bottom the
// iterations converged by a third a step, stopped above their tolerance and
// the bed change no longer matched what the water took (sand made).
void exchange4(const ExchangeInputs& x, int i, float* CtstarP, float* Ctkstar, float* su, float* sp, float* lim) {
  const V4 zero = {}, tiny = {1.0e-6f, 1.0e-6f, 1.0e-6f, 1.0e-6f};
  const V4 P = load4(x.P + i), C = load4(x.C + i), Sb = load4(x.Sb + i);
  const V4 aw = load4(x.alphat + i) * x.ws;
  const V4 room = load4(x.zb + i) - load4(x.hardbot + i);
  V4 e = x.bed_change_max < room ? x.bed_change_max + zero : room;
  if (x.bed_share) e *= load4(x.bed_share + i);
  V4 Cmax = C + Sb / (aw + tiny);
  const V4 give = x.bulk * e * P / (x.Mdt * aw);
  Cmax = e * P > zero ? Cmax + give : Cmax;
  Cmax = Cmax < zero ? zero : Cmax;
  const V4 q = Cmax / (P < tiny ? tiny : P);
  const V4 cp0 = load4(x.cap + i);
  const auto held = (q < cp0) & (aw > zero);
  const V4 cp = held ? q : cp0;
  store4(CtstarP + i, cp);
  const V4 cs = cp * P;
  store4(Ctkstar + i, cs);
  const V4 s = load4(x.areap + i) * aw;
  const V4 inf = zero + std::numeric_limits<float>::infinity();
  store4(lim + i, held ? cs - C : inf);
  store4(su + i, load4(x.su0 + i) + s * (held ? cs - C : cs));
  store4(sp + i, load4(x.sp0 + i) - (held ? zero : s));
}

// exchange4 over cells 0..n-1; the cells after the last group of four
// through a copy of four.
void exchange_kept(int n, const ExchangeInputs& x, float* CtstarP, float* Ctkstar, float* su, float* sp,
                   float* lim) {
  const int n4 = n / 4 * 4;
#pragma omp parallel for schedule(static) if (n > kParallelMinCells)
  for (int b = 0; b < n4 / 4; ++b) exchange4(x, 4 * b, CtstarP, Ctkstar, su, sp, lim);
  if (n4 == n) return;
  float t[16][4] = {};
  const float* in[11] = {x.alphat, x.P, x.C, x.zb, x.hardbot, x.Sb, x.areap, x.su0, x.sp0, x.bed_share, x.cap};
  float* io[5] = {CtstarP, Ctkstar, su, sp, lim};
  for (int j = n4; j < n; ++j) {
    for (int a = 0; a < 11; ++a) t[a][j - n4] = in[a] ? in[a][j] : 1.0f;
    for (int a = 0; a < 5; ++a) t[11 + a][j - n4] = io[a][j];
  }
  const ExchangeInputs y{t[0], t[1], t[2], t[3], t[4], t[5], t[6], t[7], t[8], x.bed_share ? t[9] : nullptr, t[10],
                         x.ws, x.bed_change_max, x.bulk, x.Mdt};
  exchange4(y, 0, t[11], t[12], t[13], t[14], t[15]);
  for (int j = n4; j < n; ++j)
    for (int a = 0; a < 5; ++a) io[a][j] = t[11 + a][j - n4];
}

template <class Scheme>
void assemble(Scheme fn, int k) {
  SED_PARAMS& p = sed_params;
  SED_CELL_DATA& c = sed_cell;
  SED_STEP_STATE& st = sed_step;
  FLOW_STATE& f = flow;
  const GRID_ARRAYS& g = grid;
  const FLOW_CLOCK& clk = flow_clock;
  const int n = grid_sizes.NCELLS;
  const float dt = clk.HYDRO_TIMESTEP;
  const uz K = U(k);
  const bool three = clk.TIME_ORDER == 2 && !c.Ctk2.empty() && !c.btk2.empty() && !f.h2.empty();
  const float c0 = clk.TIME_COEF_NEW, c1 = clk.TIME_COEF_OLD, c2 = clk.TIME_COEF_OLDER;
  Array1<float>& C = st.phi;
  const Array2<float>& P1 = c.pbk[0];
  const float ws = sed_class.wsfall(K), d = sed_class.diam(K);
  const float M = std::max(p.MORPH_ACCEL_FACTOR, 1.0f);
  const float bulk = p.SEDIMENT_DENSITY * p.ONE_MINUS_POROSITY;
  const float disp = p.BEDLOAD_DISPERSION_PARAMETER;
  const Array2<float>& W = interp_lib.FACE_WEIGHTS;
  const bool weights = W.n2() >= U(grid_sizes.NCELLS_D);
  int bad = INT_MAX;
  // The face coefficients formed in an earlier iteration of this step, or
  // the store that takes the ones formed now.
  const uz na = f.acoef.n1() * U(n);
  Array2<float>* keep = nullptr;
  float* keep_su = nullptr;
  float* keep_sp = nullptr;
  bool kept = false;
  if (st.keep_faces) {
    if (st.faces.size() < K) {
      st.faces.resize(K);
      st.store_su.resize(K);
      st.store_sp.resize(K);
      st.faces_kept.resize(K, 0);
    }
    keep = &st.faces[K - 1];
    if (keep->n1() != f.acoef.n1() || keep->n2() != U(n) || st.store_su[K - 1].size() != U(n) ||
        st.store_sp[K - 1].size() != U(n)) {
      keep->assign(f.acoef.n1(), U(n), 0.0f);
      st.store_su[K - 1].assign(U(n), 0.0f);
      st.store_sp[K - 1].assign(U(n), 0.0f);
      st.faces_kept[K - 1] = 0;
    }
    keep_su = st.store_su[K - 1].data();
    keep_sp = st.store_sp[K - 1].data();
    kept = st.faces_kept[K - 1] != 0;
    if (kept) std::copy_n(keep->data(), na, f.acoef.data());
  }

  // The capacity as the step formed it, kept for the later iterations,
  // which limit it anew.
  if (st.cap.n1() != c.CtstarP.n1() || st.cap.n2() != c.CtstarP.n2())
    st.cap.assign(c.CtstarP.n1(), c.CtstarP.n2(), 0.0f);
  if (!kept) std::copy_n(c.CtstarP.data() + (K - 1) * c.CtstarP.n1(), c.CtstarP.n1(), st.cap.data() + (K - 1) * st.cap.n1());
  if (st.lim.size() != U(grid_sizes.NCELLS_D)) st.lim.assign(U(grid_sizes.NCELLS_D), 0.0f);
  // The exchange with the bed, added to the storage terms: the kept ones in
  // a later iteration, those just formed (in place) in the first. The bed
  // of a rubble mound changes in its pores only.
  const Array1<float>* bed_share = sed_hooks.water_share;
  const ExchangeInputs x{c.alphat.data(), P1.data() + (K - 1) * P1.n1(), C.data(), grid.zb.data(),
                         c.hardbot.data(), c.Sb.data() + (K - 1) * c.Sb.n1(), g.areap.data(),
                         kept ? keep_su : f.su.data(), kept ? keep_sp : f.sp.data(),
                         bed_share && bed_share->size() >= U(n) ? bed_share->data() : nullptr,
                         st.cap.data() + (K - 1) * st.cap.n1(), ws, p.BED_CHANGE_MAX, bulk, M * dt};
  auto exchange = [&] {
    exchange_kept(n, x, c.CtstarP.data() + (K - 1) * c.CtstarP.n1(), c.Ctkstar.data() + (K - 1) * c.Ctkstar.n1(),
                  f.su.data(), f.sp.data(), st.lim.data());
  };
  if (kept) {
    exchange();
    // A dry cell: see below.
    for (int i = 1; i <= n; ++i) {
      const uz I = U(i);
      if (f.iwet(I) != 0) continue;
      int active = 0;
      for (int m = 1; m <= g.ncface(I); ++m) active += g.cell2cell(U(m), I) <= n;
      f.su(I) = 0.0f;
      f.sp(I) = 0.0f;
      if (active == 0) {
        f.sp(I) = -1.0f;
        f.su(I) = C(I);
      }
    }
  } else {
  // The load is stored in the water: in the pores of a rubble mound only.
  const Array1<float>* share = sed_hooks.water_share;
  const float* open = share && share->size() >= U(n) ? share->data() : nullptr;
#pragma omp parallel if (n > kParallelMinHeavyCells)
  {
    // Storage of the new level from the water of the old ones; only the
    // extra part (1/b - 1) of the new level uses the new water. A cell dry
    // at the start of the step brings no load: its sand settled as it fell
    // dry.
#pragma omp for schedule(static)
    for (int i = 1; i <= n; ++i) {
      const float a = static_cast<float>(f.iwet(U(i))) * g.areap(U(i)) / dt * (open ? open[i - 1] : 1.0f);
      const float rb = 1.0f / c.btk(U(i), K) - 1.0f;
      const float held = sed_wet_before(U(i)) ? a : 0.0f;
      if (three) {
        const float H1 = c1 * sed_water_old(U(i)), H2 = c2 * sed_water_older(U(i));
        f.su(U(i)) = held * (H1 * c.Ctk1(U(i), K) / c.btk1(U(i), K) - H2 * c.Ctk2(U(i), K) / c.btk2(U(i), K));
        f.sp(U(i)) = -a * ((H1 - H2) + c0 * sed_water_new(U(i)) * rb);
      } else {
        const float h1 = sed_water_old(U(i));
        f.su(U(i)) = held * h1 * c.Ctk1(U(i), K) / c.btk1(U(i), K);
        f.sp(U(i)) = -a * (h1 + rb * sed_water_new(U(i)));
      }
      f.sp(U(i)) -= a * std::max(-sed_water_unheld(U(i)), 0.0f);
      if (keep_su != nullptr) {
        keep_su[i - 1] = f.su(U(i));
        keep_sp[i - 1] = f.sp(U(i));
      }
    }
  }
  exchange();
#pragma omp parallel if (n > kParallelMinHeavyCells)
  {
#pragma omp for schedule(static) reduction(min : bad)
    for (int i = 1; i <= n; ++i) {
      const uz I = U(i);
      const int nf = g.ncface(I);
      const float us = fric.ustar.empty() ? 0.0f : fric.ustar(I);
      for (int m = 1; m <= nf; ++m) {
        const uz F = U(m);
        const int nb = g.cell2cell(F, I);
        const float w = weights ? W(F, I) : 0.5f;
        const float r = (1.0f - w) * c.rsk(I, K) + w * c.rsk(U(nb), K);
        float D = f.hk(F, I) * g.dsxy(F, I) * (st.visk(F, I) * r + (1.0f - r) * disp * us * d);
        float Fl = f.flux(F, I);
        const float a = fn(D, Fl);
        f.acoef(F, I) = a;
        if (std::isnan(a) || std::fabs(a) > 1.0e20f) bad = std::min(bad, i);
      }
      if (f.iwet(I) == 1) {
        // Dry neighbours are cut off (they take a wet neighbour's value below).
        for (int m = 1; m <= nf; ++m)
          if (f.iwet(U(g.cell2cell(U(m), I))) == 0) f.acoef(U(m), I) = 0.0f;
      } else if (f.iwet(I) == 0) {
        // A dry cell: the mean of its wet active neighbours, or the
        // dsxy-weighted mean of all its active neighbours when none is wet,
        // or its own value when it has no active neighbour.
        int wet = 0, active = 0;
        for (int m = 1; m <= nf; ++m) {
          const int nb = g.cell2cell(U(m), I);
          if (nb <= n) {
            ++active;
            wet += f.iwet(U(nb)) == 1;
          }
        }
        for (int m = 1; m <= nf; ++m) {
          const int nb = g.cell2cell(U(m), I);
          f.acoef(U(m), I) = nb > n ? 0.0f : wet > 0 ? static_cast<float>(f.iwet(U(nb))) : g.dsxy(U(m), I);
        }
        f.su(I) = 0.0f;
        f.sp(I) = 0.0f;
        if (active == 0) {
          f.sp(I) = -1.0f;
          f.su(I) = C(I);
        }
      }
    }
  }
  }
  if (bad != INT_MAX) {
    if (solver.solver_dump) solver.solver_dump(bad, 4);
    DIAG_ERROR("Problem calculating transport capacity");
  }
  if (keep != nullptr && !kept) {
    std::copy_n(f.acoef.data(), na, keep->data());
    st.faces_kept[K - 1] = 1;
  }
  // Each dry neighbour of wet cells carries the concentration of its
  // lowest-numbered wet neighbour (serial: one writer per cell). Within the
  // iterations of a step the pairs, which follow the wet cells alone, are
  // found once.
  if (st.keep_faces && st.dry_pairs_kept) {
    const std::vector<int>& q = st.dry_pairs;
    for (std::size_t j = 0; j + 1 < q.size(); j += 2) C(U(q[j])) = C(U(q[j + 1]));
    return;
  }
  st.dry_pairs.clear();
  Array1<int>& mark = st.mark;
  ++st.mark_stamp;
  for (int i = 1; i <= n; ++i) {
    if (f.iwet(U(i)) != 1) continue;
    for (int m = 1; m <= g.ncface(U(i)); ++m) {
      const uz nb = U(g.cell2cell(U(m), U(i)));
      if (f.iwet(nb) == 0 && mark(nb) != st.mark_stamp) {
        mark(nb) = st.mark_stamp;
        C(nb) = C(U(i));
        st.dry_pairs.push_back(static_cast<int>(nb));
        st.dry_pairs.push_back(i);
      }
    }
  }
  st.dry_pairs_kept = st.keep_faces;
}

}  // namespace

void COEFFSOURCESINK_C(int scheme_code, int k) {
  // Upwind serves NONE and every higher-order code, whose correction is deferred.
  with_base_scheme(scheme_code, false, [k](auto fn) { assemble(fn, k); });
}

void SED_CONC_BOUNDARY(int k) {
  SED_CELL_DATA& c = sed_cell;
  FLOW_STATE& f = flow;
  Array1<float>& C = sed_step.phi;
  const uz K = U(k);
  Array2<float>& P1 = c.pbk[0];
  for (const CELLSTRING_TYPE& s : bnd.cellstrings)
    for (int j = 1; j <= s.ncells; ++j) {
      const uz i = U(s.cells(U(j))), m = U(s.faces(U(j)));
      if (f.iwet(i) == 0) continue;
      const uz g = U(grid.cell2cell(m, i));
      if (f.flux(m, i) < 0.0f) {
        // Inflow: the ghost capacity of the inflow conditions, weighted by
        // the cell's mixing-layer fraction, as a known source; or the load
        // a given rate sets, whatever the fraction (which the bed's sorting
        // moves within the step: a class the bed lacks, brought by the
        // inflow alone, took its load times the fraction it then gained
        // over the nothing it had). The face passes the inflow's load and
        // nothing else: mixing across it with the water outside would carry
        // sand out of the model where the river brings less than the cell
        // holds (a clear-water river against an eroding bed), past the
        // inflow's account.
        const bool given = g <= sed_bc.given.size() && sed_bc.given[g - 1] != 0;
        C(g) = given ? c.Ctkstar(g, K) : P1(i, K) * c.CtstarP(g, K);
        f.acoef(m, i) = -f.flux(m, i);
        f.sp(i) -= f.acoef(m, i);
        f.su(i) += f.acoef(m, i) * C(g);
      } else {
        C(g) = C(i);
        if (P1.n1() >= g) P1(g, K) = P1(i, K);
      }
      f.acoef(m, i) = 0.0f;
    }
}

double SED_BOUNDARY_EFFLUX(const Array1<float>& C) {
  const FLOW_STATE& f = flow;
  double q = 0.0;
  for (const CELLSTRING_TYPE& s : bnd.cellstrings)
    for (int j = 1; j <= s.ncells; ++j) {
      const uz i = U(s.cells(U(j))), m = U(s.faces(U(j)));
      if (f.iwet(i) == 0) continue;
      const float F = f.flux(m, i);
      q += double(F) * (F < 0.0f ? C(U(grid.cell2cell(m, i))) : C(i));
    }
  return q * flow_clock.HYDRO_TIMESTEP / sed_params.SEDIMENT_DENSITY;
}

void SED_EXCHANGE_LIMITED(int k) {
  SED_CELL_DATA& c = sed_cell;
  const SED_STEP_STATE& st = sed_step;
  const int n = grid_sizes.NCELLS;
  const uz K = U(k);
  const Array1<float>& C = st.phi;
  const Array2<float>& P1 = c.pbk[0];
#pragma omp parallel for schedule(static) if (n > kParallelMinCells)
  for (int i = 1; i <= n; ++i) {
    const float d = st.lim(U(i));
    if (!(d < std::numeric_limits<float>::infinity())) continue;
    const float cs = C(U(i)) + d;
    c.Ctkstar(U(i), K) = cs;
    const float P = P1(U(i), K);
    if (P > 1.0e-6f) c.CtstarP(U(i), K) = cs / P;
  }
}

void BEDCHANGE() {
  const SED_PARAMS& p = sed_params;
  SED_CELL_DATA& c = sed_cell;
  const int n = grid_sizes.NCELLS;
  const float F = p.MORPH_ACCEL_FACTOR * flow_clock.HYDRO_TIMESTEP / p.ONE_MINUS_POROSITY / p.SEDIMENT_DENSITY;
  const float ws = sed_class.wsfall(1);
  // The sand of the water of a cell that falls dry settles on its bed; the
  // bed gives also what the under-relaxed solve left unbalanced.
  const float settle = p.MORPH_ACCEL_FACTOR / p.ONE_MINUS_POROSITY / p.SEDIMENT_DENSITY;
  const Array2<float>& rr = sed_step.unrelaxed;
  const bool kept = rr.n1() >= U(n) && rr.n2() >= 1;
#pragma omp parallel for schedule(static) if (n > kParallelMinCells)
  for (int i = 1; i <= n; ++i)
    c.dzb(U(i)) = (c.alphat(U(i)) * ws * (c.Ctk(U(i), 1) - c.Ctkstar(U(i), 1)) + c.Sb(U(i), 1) -
                   (kept ? rr(U(i), 1) / grid.areap(U(i)) : 0.0f)) *
                      F +
                  settle * (sed_settling_load(U(i), 1) + std::max(sed_water_unheld(U(i)), 0.0f) * c.Ctk(U(i), 1));
}

void SED_CONCDEPTHCHANGE() {
  SED_CELL_DATA& c = sed_cell;
  FLOW_STATE& f = flow;
  const int n = grid_sizes.NCELLS, ns = sed_params.nsed;
  const float ginv = flow_settings.gravinv, dry = flow_settings.DRYING_DEPTH;
  // The load stays in the water: the concentration follows the water's
  // change with the bed, also in a thin film (sed_water).
#pragma omp parallel for schedule(static) if (n > kParallelMinCells)
  for (int i = 1; i <= n; ++i) {
    const uz I = U(i);
    const float w0 = sed_water(f.h(I), f.p(I), c.zb1(I));
    f.h(I) = std::max(f.p(I) * ginv - grid.zb(I), dry);
    const float w = sed_water(f.h(I), f.p(I), grid.zb(I));
    if (f.iwet(I) != 0 && w > 0.0f)
      for (int k = 1; k <= ns; ++k) c.Ctk(I, U(k)) = c.Ctk(I, U(k)) * w0 / w;
  }
}

}  // namespace vrx
