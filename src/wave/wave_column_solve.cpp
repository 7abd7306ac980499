// Column solve: advances the directional spectrum of the march from the
// upstream column to column i. Per working frequency the upstream energy
// becomes action, the column is cut into wet stretches, and each stretch's
// system (wave_column_system.cpp) is solved by the chosen solver; growth is
// limited, the result smoothed across the rows and turned back into energy.
//
// Stretches: a stretch starts at a wet cell and ends at the first later
// cell whose type ends a stretch (anything wet but 1 or 8); dry and blocked
// cells met on the way stay inside it. The seaward column solves nothing:
// every stretch keeps the boundary spectrum.
#include <omp.h>

#include <algorithm>
#include <cmath>

#include "wave/wave_column.h"
#include "wave/wave_solver.h"

namespace vrx {

namespace {

constexpr long kColumnWorkPerThread = 3000;

template <class T>
void grow(std::vector<T>& v, std::size_t n, T x = T()) {
  if (v.size() < n) v.resize(n, x);
}

}  // namespace

void wave_solver_shape() {
  WAVE_GRID_DATA& w = wave;
  const int rows = std::max(w.NI, w.NJ);
  const int ld = rows + 2;
  const int nf = std::max(1, w.nfw), nd = std::max(1, w.ndw);
  w.col_ld = ld;
  w.col_nf = nf;
  w.col_nd = nd;
  const std::size_t n3 = static_cast<std::size_t>(ld) * nf * nd;
  grow(w.spec_col, n3);
  grow(w.spec_prev, n3);
  grow(w.wk, n3);
  grow(w.erow, static_cast<std::size_t>(ld) * (nf + 1));
  for (auto* v : {&w.erow_prev, &w.hcol_row, &w.fpeak, &w.fpeak_fine, &w.dpeak_row, &w.hrow,
                  &w.hstab_row, &w.hsmo_row, &w.wrow_w, &w.wrow_v, &w.hrow1, &w.hrow2})
    grow(*v, static_cast<std::size_t>(ld));
  grow(w.rucoef_row, static_cast<std::size_t>(ld), 1.0f);
  // work slots: one per thread when the frequencies are solved side by side
  w.col_slots = (w.nonln != 1 && w.isolv == 0) ? std::max(1, std::min(omp_get_max_threads(), nf)) : 1;
  const std::size_t ns = static_cast<std::size_t>(w.col_slots);
  for (auto* v : {&w.hpk_row, &w.slope_row, &w.lpk_row, &w.cpk_row, &w.sigpk_row, &w.khpk_row, &w.wsum})
    grow(*v, ns * ld);
  const std::size_t n2 = static_cast<std::size_t>(ld) * nd;
  for (auto* v : {&w.sig_col, &w.sig_prev, &w.wdir, &w.wsave}) grow(*v, ns * n2);
  grow(w.cp_corner, ns * n2 * 3);
  grow(w.cg_corner, ns * n2 * 3);
  w.col_nsys = rows * nd + 1;
  const std::size_t nsys = static_cast<std::size_t>(w.col_nsys) + 1;
  grow(w.wcoef, ns * 5 * nsys);
  grow(w.wcol, ns * 5 * nsys);
  grow(w.wrhs, ns * nsys);
  grow(w.wsol, ns * nsys);
  grow(w.wprev, ns * nsys);
  // energy-flux fields (ibk 2, 3) of the pass's shape
  if (w.ibk >= 2)
    for (Array2<float>* a : {&w.eflux_x, &w.eflux_y})
      if (a->n1() != static_cast<std::size_t>(w.NI) || a->n2() != static_cast<std::size_t>(w.NJ))
        a->assign(w.NI, w.NJ, 0.0f);
  w.spt_np = std::max(0, std::abs(w.kout)) + std::max(0, w.nnest);
  grow(w.spec_pt, static_cast<std::size_t>(std::max(1, w.spt_np)) * nf * nd);
  grow(w.spec_rfl, static_cast<std::size_t>(std::max(1, w.nbr)) * nf * nd);
}

float wave_spec_pt(int p, int f, int m) {
  return wave.spec_pt[pt3(wave.spt_np, p, f, m)];
}

int wave_dir_bin(float a) {
  // (pi/2 - dth)/dth + 1.5 is an exact integer for odd bin counts, which the
  // rounding of the stored bin width may put just below: a tie takes the
  // upper bin, as exact arithmetic gives
  const double dth = wave.dth;
  const double q = (static_cast<double>(a) + 1.5707963267948966 - dth) / dth + 1.5;
  int m = static_cast<int>(q + 1e-4);
  return clampi(m, 1, std::max(1, wave.ndw));
}

// sigma, k (and the speeds) of every direction at depth h in the current (u, v)
template <class Store>
void directions_at(float h, float u, float v, float omega, Store store) {
  const WAVE_GRID_DATA& w = wave;
  float kh0, k0, cp, cg, s, k;
  wave_first_guess(h, omega, kh0, k0);
  if (wave_still(u, v)) {
    wave_dispersion_from(w.theta[1], h, u, v, omega, kh0, k0, cp, cg, s, k);
    for (int m = 1; m <= w.ndw; ++m) store(m, cp, cg, s, k);
  } else {
    for (int m = 1; m <= w.ndw; ++m) {
      wave_dispersion_from(w.theta[m], h, u, v, omega, kh0, k0, cp, cg, s, k);
      store(m, cp, cg, s, k);
    }
  }
}

void WAVE_KINEMATICS(const WaveWork& ww, int i, int jstart, int jend, int ifr) {
  WAVE_GRID_DATA& w = wave;
  const int nd = w.ndw;
  const float omega = w.twopi * w.freqw[ifr];
  for (int j = jstart; j <= jend; ++j) {
    directions_at(std::max(0.01f, w.dtot(i, j)), w.ucur(i, j), w.vcur(i, j), omega,
                  [&](int m, float, float, float s, float k) {
                    ww.sig_col(j, m) = s;
                    wk(j, ifr, m) = k;
                  });
    if (i == 1) {
      for (int m = 1; m <= nd; ++m) ww.sig_prev(j, m) = ww.sig_col(j, m);
    } else {
      const int iu = std::max(1, i - w.kstep);  // the step's upstream column
      directions_at(std::max(0.01f, w.dtot(iu, j)), w.ucur(iu, j), w.vcur(iu, j), omega,
                    [&](int m, float, float, float s, float) { ww.sig_prev(j, m) = s; });
    }
  }
}

void WAVE_CORNER_KINEMATICS(const WaveWork& ww, int i, int jstart, int jend, float f) {
  WAVE_GRID_DATA& w = wave;
  const float omega = w.twopi * f;
  float cp, cg, s, k;
  // sides 1 and 2 are the cell's own faces (columns i and i+1); side 3 is
  // the left face of the march step, the upstream column's right face,
  // which is side 1 for a step of one column
  const int nsides = w.kstep > 1 ? 3 : 2;
  for (int side = 1; side <= nsides; ++side) {
    const int ic = side == 3 ? i - w.kstep + 1 : i + side - 1;
    for (int jc = jstart; jc <= jend + 1; ++jc)
      directions_at(std::max(0.01f, dnode_at(ic, jc)), ucurn_at(ic, jc), vcurn_at(ic, jc), omega,
                    [&](int m, float c, float g, float, float) {
                      ww.cp_corner(jc - jstart, side, m) = c;
                      ww.cg_corner(jc - jstart, side, m) = g;
                    });
  }
  // the peak wave of every row, for the breaking formulas
  for (int j = jstart; j <= jend; ++j) {
    const int r = j - jstart + 1;
    float wp;
    if (i > 1)
      wp = w.twopi / w.tp_fld(i - 1, j);
    else
      wp = (w.dmax1 < 0.01f) ? w.twopi : w.twopi / w.TP;
    const float h11 = std::max(0.01f, dnode_at(i, j)), h21 = std::max(0.01f, dnode_at(i + 1, j));
    const float h12 = std::max(0.01f, dnode_at(i, j + 1));
    const float h22 = std::max(0.01f, dnode_at(i + 1, j + 1));
    float h = (h11 + h21 + h12 + h22) / 4.0f;
    const int t = w.celltype(i, j);
    if (w.ifwd == 1 && t >= 4) h = w.dtot(i, j);
    if (w.ibwd == 1 && w.dtot(i, j) > 0.01f && i < w.NI && w.dtot(i + 1, j) <= 0.0f)
      h = w.dtot(i, j);
    const float th = w.dirrow(j);
    WAVE_DISPERSION(th, std::max(0.01f, h), w.ucur(i, j), w.vcur(i, j), wp, cp, cg, s, k);
    ww.sigpk_row(r) = s;
    ww.cpk_row(r) = cp;
    ww.lpk_row(r) = w.twopi / k;
    ww.hpk_row(r) = std::max(0.01f, h);
    // k h of the peak taken between the bins, for the share of breaking
    // that acts on the row: it moves smoothly as the energy moves from one
    // bin to the next, where the bin of the peak jumps, also where the peak
    // bin itself lies in deep water, so that the share never switches on or
    // off at once from one column to the next. The backward sweep reads the
    // forward march's peak bins, mirrored, and keeps their own k h.
    const float ff = (i > 1 && w.ibwd_run == 0) ? w.fpeak_fine[j] : 0.0f;
    if (ff > 0.0f) {
      float cpf, cgf, sf, kf;
      WAVE_DISPERSION(th, std::max(0.01f, h), w.ucur(i, j), w.vcur(i, j), w.twopi * ff, cpf, cgf, sf, kf);
      ww.khpk_row(r) = kf * ww.hpk_row(r);
    } else {
      ww.khpk_row(r) = k * ww.hpk_row(r);
    }
    if (t > 5) {
      ww.slope_row(r) = 0.0f;
    } else {
      const float sx = (h11 + h12 - h21 - h22) / (dxcol(i) + dxcol(i + 1));
      const float sy = (h11 + h21 - h12 - h22) / (dyrow(j) + dyrow(j + 1));
      ww.slope_row(r) = sx * std::cos(th) + sy * std::sin(th);
    }
  }
}

namespace {

// Cell types of column i as the march meets it: shadow cells behind a wet
// upstream cell take its type, the lateral rows end stretches, and the first
// wet cell beside a dry edge row reflects.
void column_types(int i) {
  WAVE_GRID_DATA& w = wave;
  const int nj = w.NJ;
  if (i >= 2)
    for (int j = 1; j <= nj; ++j) {
      const int tu = w.celltype(i - 1, j);
      if (w.celltype(i, j) >= 8 && (tu == 1 || tu == 2)) w.celltype(i, j) = tu;
    }
  if (w.celltype(i, 1) == 1) w.celltype(i, 1) = 2;
  if (w.celltype(i, nj) == 1) w.celltype(i, nj) = 2;
  if (w.celltype(i, 1) == 0)
    for (int j = 2; j <= nj; ++j)
      if (w.celltype(i, j) != 0) {
        w.celltype(i, j) = 4;
        break;
      }
  if (w.celltype(i, nj) == 0)
    for (int j = nj - 1; j >= 1; --j)
      if (w.celltype(i, j) != 0) {
        w.celltype(i, j) = 5;
        break;
      }
}

// Shadow seeding: a row beside a cell without upstream inflow gets a spread
// of its largest action into the directions that point into the shadow.
void shadow_seed(const WaveWork& ww, int i, int j) {
  WAVE_GRID_DATA& w = wave;
  const int nd = w.ndw;
  const float g = (w.fastflag == 2) ? nd / 2.0f : w.nd / 2.0f;  // centre bin
  auto peak = [&](int& M, float& wm) {
    M = 1;
    wm = ww.wave_wdir(j, 1);
    for (int m = 2; m <= nd; ++m)
      if (ww.wave_wdir(j, m) > wm) {
        wm = ww.wave_wdir(j, m);
        M = m;
      }
  };
  auto sq = [](int n) { return static_cast<float>(n) * (n + 1) * (2 * n + 1); };
  int M;
  float wm;
  if (type_at(i, j - 1) > 5) {
    peak(M, wm);
    if (M != 1) {
      const float sa = sq(M - 1);
      for (int m = 1; m <= M - 1; ++m)
        ww.wave_wdir(j, m) = std::max(ww.wave_wdir(j, m), (M - m) * wm * 150.0f / sa);
      const float sb = sq(nd - M + 1);
      const float spread = sb * (std::fabs(M - g) + 1.0f);
      for (int m = M; m <= nd; ++m)
        ww.wave_wdir(j, m) = std::max(ww.wave_wdir(j, m), (m - M + 1) * wm * 100.0f / spread);
    }
  }
  if (type_at(i, j + 1) >= 6) {
    peak(M, wm);
    if (M != nd) {
      const float sa = sq(nd - M);
      for (int m = M + 1; m <= nd; ++m)
        ww.wave_wdir(j, m) = std::max(ww.wave_wdir(j, m), (m - M) * wm * 150.0f / sa);
      const float sb = sq(M);
      const float spread = sb * (std::fabs(M - g) + 1.0f);
      for (int m = 1; m <= M; ++m)
        ww.wave_wdir(j, m) = std::max(ww.wave_wdir(j, m), (M - m + 1) * wm * 100.0f / spread);
    }
  }
}

// Solves one stretch of column i (i >= 2) for frequency ifr: the action is
// in wdir on entry and on return.
void solve_stretch(const WaveWork& ww, int i, int js, int je, int ifr, int icap) {
  WAVE_GRID_DATA& w = wave;
  const int nd = w.ndw;
  if (w.ibwd_run == 0 && w.akap != 0.0f)
    for (int j = js; j <= je; ++j)
      if (j != 1 && j != w.NJ && w.celltype(i, j) == 1) shadow_seed(ww, i, j);
  WAVE_CORNER_KINEMATICS(ww, i, js, je, w.freqw[ifr]);
  // under wind a long step is solved in sub-steps (w.xsub), each limited
  // against the action the one before left
  const float xsub = w.xstep / static_cast<float>(std::max(1, w.xsub));
  for (int sub = 1; sub <= std::max(1, w.xsub); ++sub) {
    WaveWork ws = ww;
    ws.sub = sub;
    for (int j = js; j <= je; ++j) {
      float sum = 0.0f;
      for (int m = 1; m <= nd; ++m) {
        ww.wsave(j, m) = ww.wave_wdir(j, m);
        sum += ww.wave_wdir(j, m);
      }
      ww.wsum(j) = 1e-6f + sum;
    }
    int n = 0;
    WAVE_COLUMN_ASSEMBLE(ws, i, js, je, n, w.freqw[ifr], w.dfreq[ifr], ifr, icap);
    int ierr = 0;
    if (w.isolv == 1)
      ADI(ww, i, js, je, n, ierr);
    else if (w.isolv == 2)
      GSM(ww, i, js, je, n, ierr);
    else
      GSR(ww, i, js, je, n, ierr);
    // growth limiter: with wind, or when the solver failed. Wind growth is
    // limited per distance of march; a failed solve by the factor itself
    if (w.wnd_spd >= 0.1f || ierr > 0)
      for (int j = js; j <= je; ++j) {
        if (ww.wsum(j) < 1e-5f) continue;
        float sum = 0.0f;
        for (int m = 1; m <= nd; ++m) sum += ww.wave_wdir(j, m);
        const float ratio = sum / ww.wsum(j);
        float lim = 1.0f + 0.5f * std::tanh(w.dtot(i, j) / 5.0f);
        if (ierr == 0) lim = std::pow(lim, wave_growth_limit_power(xsub));
        if (ratio > lim)
          for (int m = 1; m <= nd; ++m) ww.wave_wdir(j, m) = ww.wsave(j, m) * lim;
        else if (ratio < 0.0f)
          for (int m = 1; m <= nd; ++m) ww.wave_wdir(j, m) = ww.wsave(j, m);
      }
  }
  // lateral smoothing weighted by depth
  for (int j = js; j <= je; ++j)
    for (int m = 1; m <= nd; ++m) ww.wsave(j, m) = ww.wave_wdir(j, m);
  auto h = [&](int j) { return w.dtot(i, j); };
  if (je - js == 1) {
    for (int m = 1; m <= nd; ++m) {
      ww.wave_wdir(js, m) = (ww.wsave(js, m) * h(js) + ww.wsave(js + 1, m) * (h(js + 1) + 1e-4f)) /
                         (h(js) + h(js + 1) + 1e-4f);
      ww.wave_wdir(je, m) = (ww.wsave(je, m) * h(je) + ww.wsave(je - 1, m) * (h(je - 1) + 1e-4f)) /
                         (h(je) + h(je - 1) + 1e-4f);
    }
  } else {
    for (int j = js + 1; j <= je - 1; ++j)
      for (int m = 1; m <= nd; ++m)
        ww.wave_wdir(j, m) = (ww.wsave(j - 1, m) * h(j - 1) + ww.wsave(j, m) * (h(j) + 1e-4f) +
                           ww.wsave(j + 1, m) * h(j + 1)) /
                          (h(j - 1) + h(j) + 1e-4f + h(j + 1));
  }
}

}  // namespace

namespace {

// One frequency of column i: stretches, their systems and solves; the
// column's spectrum of this frequency is left in spec_col.
void solve_frequency(const WaveWork& ww, int i, int ifr, int icap) {
  WAVE_GRID_DATA& w = wave;
  const int nj = w.NJ, nd = w.ndw;
  for (int m = 1; m <= nd; ++m)
    for (int j = 1; j <= nj; ++j) {
      ww.wave_wdir(j, m) = 0.0f;
      ww.sig_col(j, m) = -1.0f;
      ww.sig_prev(j, m) = -1.0f;
    }
  int j = 1;
  while (j <= nj) {
    // next stretch: first wet cell, then the first later cell that ends it
    while (j <= nj && w.celltype(i, j) <= 0) ++j;
    if (j > nj) break;
    const int js = j;
    int je = 0;
    for (int jj = js + 1; jj <= nj; ++jj) {
      const int t = w.celltype(i, jj);
      if (t > 0 && t != 1 && t != 8) {
        je = jj;
        break;
      }
    }
    if (je == 0) break;
    WAVE_KINEMATICS(ww, i, js, je, ifr);
    for (int jj = js; jj <= je; ++jj)
      for (int m = 1; m <= nd; ++m) {
        const float sp = ww.sig_prev(jj, m);
        ww.wave_wdir(jj, m) = sp < 1e-10f ? 1e-4f : spec_col(jj, ifr, m) / sp;
      }
    // the seaward column keeps the boundary spectrum on every stretch
    if (i > 1) solve_stretch(ww, i, js, je, ifr, icap);
    j = je + 1;
  }
  // back to energy; rows outside every stretch have no waves
  for (int m = 1; m <= nd; ++m)
    for (int jj = 1; jj <= nj; ++jj) {
      const float s = ww.sig_col(jj, m);
      spec_col(jj, ifr, m) = s < 0.0f ? 0.0f : std::max(0.0f, ww.wave_wdir(jj, m) * s);
    }
}

}  // namespace

void WAVE_COLUMN_SOLVE(int i, int icap) {
  WAVE_GRID_DATA& w = wave;
  const int nj = w.NJ, nd = w.ndw, nf = w.nfw;
  for (int j = 0; j < w.col_ld; ++j) erow(j, 0) = 0.0f;
  column_types(i);
  w.xsub = wave_wind_substeps();
  w.xmarch = 0.0f;
  for (int c = 1; c < i; ++c) w.xmarch += 0.5f * (dxcol(c) + dxcol(c + 1));
  // without nonlinear transfer the frequencies are independent: each thread
  // solves whole frequencies in its own work slot. A thread takes at least
  // kColumnWorkPerThread unknowns (rows x directions x frequencies, about a
  // millisecond of work, bench_wave BM_WaveColumnSolve): a small column runs
  // on the calling thread and opens no parallel region
  const long work = static_cast<long>(nj) * nd * nf;
  // No more threads than the run's team of the moment (it gives way to other
  // programs' work) nor than the work slots.
  const int nthreads = static_cast<int>(
      std::min<long>(std::min(w.col_slots, omp_get_max_threads()), work / kColumnWorkPerThread));
  const bool side_by_side = nthreads > 1 && w.nonln != 1 && w.isolv == 0 && !omp_in_parallel();
  if (side_by_side) {
#pragma omp parallel for schedule(static, 1) num_threads(nthreads)
    for (int ifr = 1; ifr <= nf; ++ifr) {
      const WaveWork ww{omp_get_thread_num(), ifr == nf};
      solve_frequency(ww, i, ifr, icap);
    }
  } else {
    for (int ifr = 1; ifr <= nf; ++ifr) solve_frequency(WaveWork{0, ifr == nf}, i, ifr, icap);
  }
  w.xsub = 1;
  // total energy of each row, summed in frequency order
  for (int ifr = 1; ifr <= nf; ++ifr)
    for (int m = 1; m <= nd; ++m)
      for (int j = 1; j <= nj; ++j) erow(j, 0) += spec_col(j, ifr, m);
}

}  // namespace vrx
