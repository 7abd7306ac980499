// Radiation stresses and energy fluxes of a march column, and the wave force
// field of a finished solve.
//
// Column fields: the spectrum of the column integrated into Sxx, Syy, Sxy
// (with n = Cg/C of each component over the row's three-row mean depth),
// and the energy-flux vector from the spectrum or from the bulk height,
// period and direction, smoothed across three rows.
//
// Force: F = -(dSxx/dx + dSxy/dy, dSxy/dx + dSyy/dy) with centred
// differences inside and second-order one-sided ones on the first and last
// column, after the surface-roller correction of the stresses when the
// roller is on; near dry land the force is capped. A first view pass was
// solved on the grid turned through 180 degrees: its force is turned back
// and added to the second pass's.
#include <algorithm>
#include <cmath>
#include <vector>

#include "wave/wave_column.h"
#include "wave/wave_solver.h"

namespace vrx {

namespace {

// three-row mean depth of row j of column i, not above the floor: own depth
float mean_depth(int i, int j, float floor) {
  const float hb = (dep_at(i, j - 1) + wave.dtot(i, j) + dep_at(i, j + 1)) / 3.0f;
  return hb > floor ? hb : wave.dtot(i, j);
}

void smooth_rows(Array2<float>& fld, int i) {
  WAVE_GRID_DATA& w = wave;
  const int nj = w.NJ;
  if (nj < 3) return;
  std::vector<float>& v = w.wrow_v;
  for (int j = 2; j <= nj - 1; ++j) v[j] = fld(i, j);
  v[1] = v[2];
  v[nj] = v[nj - 1];
  for (int j = 2; j <= nj - 1; ++j) fld(i, j) = (v[j - 1] + v[j] + v[j + 1]) / 3.0f;
  fld(i, 1) = fld(i, 2);
  fld(i, nj) = fld(i, nj - 1);
}

void store_flux(int i, int j, float fx, float fy) {
  WAVE_GRID_DATA& w = wave;
  if (w.ipass > 1) {
    w.eflux_x(i, j) += fx;
    w.eflux_y(i, j) += fy;
  } else {
    w.eflux_x(i, j) = fx;
    w.eflux_y(i, j) = fy;
  }
}

}  // namespace

// Radiation stresses of the column spectrum stored at column i; the depths
// are read at column idep (the same column except in the backward sweep,
// whose mirrored depths of the cell lie at the mirror column).
void wave_column_radstress(int i, int idep) {
  WAVE_GRID_DATA& w = wave;
  const int nj = w.NJ, nf = w.nfw, nd = w.ndw;
  if (nj > 2)
    for (int j = 2; j <= nj - 1; ++j) {
      float sxx = 0.0f, syy = 0.0f, sxy = 0.0f;
      if (w.dtot(idep, j) > 0.001f) {
        const float hb = mean_depth(idep, j, 0.01f);
        // n(k) is formed once per wave number: without a current all
        // directions of a frequency share it
        float kf[WAVE_MAX_FREQ + 2], nf_[WAVE_MAX_FREQ + 2];
        for (int f = 1; f <= nf; ++f) kf[f] = -1.0f;
        for (int m = 1; m <= nd; ++m) {
          const float cs = w.costh[m], sn = w.sinth[m];
          const float c2 = 1.0f + cs * cs, s2 = 1.0f + sn * sn, sc = sn * cs;
          for (int f = 1; f <= nf; ++f) {
            const float k = wk(j, f, m);
            if (!(k > 1e-10f)) continue;
            const float e = spec_col(j, f, m);
            if (k != kf[f]) {
              const float kh2 = 2.0f * k * hb;
              nf_[f] = 0.5f * (1.0f + kh2 / std::sinh(std::min(10.0f, kh2)));
              kf[f] = k;
            }
            const float n = nf_[f];
            sxx += e * (n * c2 - 0.5f);
            syy += e * (n * s2 - 0.5f);
            sxy += e * n * sc;
          }
        }
        sxx *= 9.806f;
        syy *= 9.806f;
        sxy *= 9.806f;
      }
      if (w.ibwd_run == 0) {
        w.wsxx(i, j) = sxx;
        w.wsyy(i, j) = syy;
        w.wsxy(i, j) = sxy;
      } else {
        w.wsxx(i, j) += sxx;
        w.wsyy(i, j) += syy;
        w.wsxy(i, j) -= sxy;
      }
    }
  if (nj >= 2) {
    w.wsxx(i, 1) = w.wsxx(i, 2);
    w.wsyy(i, 1) = w.wsyy(i, 2);
    w.wsxy(i, 1) = w.wsxy(i, 2);
    w.wsxx(i, nj) = w.wsxx(i, nj - 1);
    w.wsyy(i, nj) = w.wsyy(i, nj - 1);
    w.wsxy(i, nj) = w.wsxy(i, nj - 1);
  }
}

void WAVE_COLUMN_RADSTRESS(int i) { wave_column_radstress(i, i); }

void WAVE_FLUX_SPECTRAL(int i) {
  WAVE_GRID_DATA& w = wave;
  const int nj = w.NJ, nf = w.nfw, nd = w.ndw;
  for (int j = 2; j <= nj - 1; ++j) {
    float fx = 0.0f, fy = 0.0f;
    if (w.dtot(i, j) > 0.001f) {
      const float hb = mean_depth(i, j, 0.001f);
      // the group speed is formed once per wave number (see the stresses)
      float kf[WAVE_MAX_FREQ + 2], gf[WAVE_MAX_FREQ + 2];
      for (int f = 1; f <= nf; ++f) kf[f] = -1.0f;
      for (int m = 1; m <= nd; ++m)
        for (int f = 1; f <= nf; ++f) {
          const float k = wk(j, f, m);
          if (!(k > 1e-10f)) continue;
          if (k != kf[f]) {
            const float kh2 = 2.0f * k * hb;
            gf[f] = w.pi * w.freqw[f] * (1.0f + kh2 / std::sinh(std::min(10.0f, kh2))) / k;
            kf[f] = k;
          }
          const float g = gf[f];
          fx += spec_col(j, f, m) * g * w.costh[m];
          fy += spec_col(j, f, m) * g * w.sinth[m];
        }
    }
    store_flux(i, j, fx, fy);
  }
  smooth_rows(w.eflux_x, i);
  smooth_rows(w.eflux_y, i);
}

void WAVE_FLUX_BULK(int i) {
  WAVE_GRID_DATA& w = wave;
  const int nj = w.NJ;
  for (int j = 2; j <= nj - 1; ++j) {
    float fx = 0.0f, fy = 0.0f;
    if (w.dtot(i, j) > 0.001f) {
      const float th = w.dirrow(j);
      const int m = wave_dir_bin(th);
      const float k = wk(j, w.ipkf, m);
      const float h = w.hs_fld(i, j), t = w.tp_fld(i, j);
      if (k > 0.0f && t > 0.0f) {  // no defined flux without a wave number or period
        const float hb = mean_depth(i, j, 0.001f);
        const float kh2 = 2.0f * k * hb;
        const float f = w.pi2 * h * h / (t * k) *
                        (0.125f + 0.25f * k * hb / std::sinh(std::min(10.0f, kh2)));
        fx = f * std::cos(th);
        fy = f * std::sin(th);
      }
    }
    store_flux(i, j, fx, fy);
  }
  smooth_rows(w.eflux_x, i);
  smooth_rows(w.eflux_y, i);
}

void WAVE_RADSTRESS_FORCE() {
  WAVE_GRID_DATA& w = wave;
  const int ni = w.NI, nj = w.NJ;
  if (ni < 3 || nj < 3) return;  // the driver refuses such grids
  const float g = w.grav;
  auto theta = [&](int i, int j) { return w.dir_fld(i, j) * w.pi / 180.0f; };
  // surface roller: energy marched across the grid, then its stresses
  if (w.ibk >= 2 && w.iroll != 0) {
    const float r = static_cast<float>(w.iroll);
    std::vector<float>& er = w.wsave;  // roller energy (negative), ni x nj
    if (er.size() < static_cast<std::size_t>(ni) * nj) er.resize(static_cast<std::size_t>(ni) * nj);
    auto E = [&](int i, int j) -> float& { return er[static_cast<std::size_t>(j - 1) * ni + (i - 1)]; };
    std::fill(er.begin(), er.begin() + static_cast<std::size_t>(ni) * nj, 0.0f);
    for (int j = 1; j <= nj; ++j)
      for (int i = 1; i <= ni; ++i) w.rcel(i, j) = std::sqrt(g * std::max(w.dtot(i, j), 0.01f));
    for (int i = 1; i <= ni - 1; ++i) {
      for (int j = 2; j <= nj - 1; ++j) {
        if (w.dtot(i, j) < 0.01f || w.hs_fld(i, j) < 0.01f) continue;
        auto A = [&](int k) { return std::sin(theta(i, k)) * w.rcel(i, k) * E(i, k); };
        const float gl = (A(j + 1) - A(j - 1)) / ((dyrow(j - 1) + dyrow(j + 1)) / 2.0f + dyrow(j));
        // The roller's damping takes the share a of its flux over the step,
        // a = dx / L with L = c max(0.5, c cos theta) / (0.025 r g) the
        // distance over which it relaxes. Where the step is shorter than
        // that the flux is marched on as it is; where it is longer (a large
        // iroll, shallow water) the roller relaxes within the step to the
        // balance of its source and its damping, the source gathered over
        // the one relaxation length: F' = dx s / a. Marched explicitly, such
        // a step would take away more than the whole flux and turn the
        // roller over, growing without bound from column to column.
        const float a = dxcol(i) * 0.025f * r * g /
                        (w.rcel(i, j) * std::max(0.5f, w.rcel(i, j) * std::cos(theta(i, j))));
        const bool relaxed = a > 1.0f;
        float s = relaxed ? ((r / 4.0f) * w.dbrk_fld(i + 1, j) - gl) / a
                          : (r / 4.0f) * w.dbrk_fld(i + 1, j) - 0.025f * r * g * E(i, j) / w.rcel(i, j) - gl;
        if (dxcol(i) > 10.0f &&
            (w.ibrk(i + 1, j) == 0 || w.ibrk(i + 1, j - 1) * w.ibrk(i + 1, j + 1) == 0))
          s = std::max(s, -1e-7f);
        const float flux = relaxed ? 0.0f : E(i, j) * w.rcel(i, j) * std::cos(theta(i, j));
        E(i + 1, j) = (flux + dxcol(i) * s) / std::max(0.5f, w.rcel(i + 1, j) * std::cos(theta(i + 1, j)));
      }
      E(i + 1, 1) = E(i + 1, 2);
      E(i + 1, nj) = E(i + 1, nj - 1);
    }
    for (int j = 1; j <= nj; ++j)
      for (int i = 1; i <= ni; ++i) {
        const float t = theta(i, j), e = E(i, j);
        w.wsxx(i, j) -= e * std::cos(t) * std::cos(t);
        w.wsyy(i, j) -= e * std::sin(t) * std::sin(t);
        w.wsxy(i, j) -= e * std::sin(2.0f * t);
      }
  }
  // derivatives
  for (int j = 1; j <= nj; ++j) {
    const float d1 = dxcol(1) + dxcol(2), dn = dxcol(ni - 1) + dxcol(ni);
    w.dwsxx_dx(1, j) = (-3.0f * w.wsxx(1, j) + 4.0f * w.wsxx(2, j) - w.wsxx(3, j)) / d1;
    w.dwsxy_dx(1, j) = (-3.0f * w.wsxy(1, j) + 4.0f * w.wsxy(2, j) - w.wsxy(3, j)) / d1;
    w.dwsxx_dx(ni, j) = (3.0f * w.wsxx(ni, j) - 4.0f * w.wsxx(ni - 1, j) + w.wsxx(ni - 2, j)) / dn;
    w.dwsxy_dx(ni, j) = (3.0f * w.wsxy(ni, j) - 4.0f * w.wsxy(ni - 1, j) + w.wsxy(ni - 2, j)) / dn;
    for (int i = 2; i <= ni - 1; ++i) {
      const float dd = (dxcol(i - 1) + dxcol(i + 1)) / 2.0f + dxcol(i);
      w.dwsxx_dx(i, j) = (w.wsxx(i + 1, j) - w.wsxx(i - 1, j)) / dd;
      w.dwsxy_dx(i, j) = (w.wsxy(i + 1, j) - w.wsxy(i - 1, j)) / dd;
    }
  }
  for (int j = 2; j <= nj - 1; ++j) {
    const float dd = (dyrow(j - 1) + dyrow(j + 1)) / 2.0f + dyrow(j);
    for (int i = 1; i <= ni; ++i) {
      w.dwsxy_dy(i, j) = (w.wsxy(i, j + 1) - w.wsxy(i, j - 1)) / dd;
      w.dwsyy_dy(i, j) = (w.wsyy(i, j + 1) - w.wsyy(i, j - 1)) / dd;
    }
  }
  for (Array2<float>* d : {&w.dwsxx_dx, &w.dwsxy_dx, &w.dwsxy_dy, &w.dwsyy_dy})
    for (int i = 1; i <= ni; ++i) {
      (*d)(i, 1) = (*d)(i, 2);
      (*d)(i, nj) = (*d)(i, nj - 1);
    }
  // force, capped near dry land
  for (int j = 1; j <= nj; ++j)
    for (int i = 1; i <= ni; ++i) {
      float fx = 0.0f, fy = 0.0f;
      if (!(w.dtot(i, j) < 0.01f)) {
        fx = -(w.dwsxx_dx(i, j) + w.dwsxy_dy(i, j));
        fy = -(w.dwsxy_dx(i, j) + w.dwsyy_dy(i, j));
        auto dry = [&](int a, int b) { return w.dtot(clampi(a, 1, ni), clampi(b, 1, nj)) <= 0.0f; };
        int n = dry(i - 1, j) + dry(i + 1, j) + dry(i, j - 1) + dry(i, j + 1);
        if (n == 0) n = dry(i - 1, j - 1) + dry(i + 1, j - 1) + dry(i - 1, j + 1) + dry(i + 1, j + 1);
        if (n >= 1) {
          const float q = 0.0005f * std::sqrt(dxcol(i) * dxcol(i) + dyrow(j) * dyrow(j)) /
                          (n * std::sqrt(fx * fx + fy * fy + 1e-10f));
          if (q < 1.0f) {
            fx *= q;
            fy *= q;
          }
        }
      }
      if (w.ipass == 2) {
        // the first pass's field, as left turned back, is added
        w.wfx(i, j) += fx;
        w.wfy(i, j) += fy;
      } else {
        w.wfx(i, j) = fx;
        w.wfy(i, j) = fy;
      }
    }
  if (w.ipass == 1) {
    // the first pass was solved on the grid turned through 180 degrees: turn
    // its field back, vectors reversed
    for (int j = 1; j <= nj; ++j)
      for (int i = 1; i <= ni; ++i) {
        const int i2 = ni + 1 - i, j2 = nj + 1 - j;
        if (j2 < j || (j2 == j && i2 <= i)) continue;  // each pair once
        const float ax = w.wfx(i, j), ay = w.wfy(i, j);
        w.wfx(i, j) = -w.wfx(i2, j2);
        w.wfy(i, j) = -w.wfy(i2, j2);
        w.wfx(i2, j2) = -ax;
        w.wfy(i2, j2) = -ay;
      }
    if (ni % 2 == 1 && nj % 2 == 1) {
      const int ic = (ni + 1) / 2, jc = (nj + 1) / 2;
      w.wfx(ic, jc) = -w.wfx(ic, jc);
      w.wfy(ic, jc) = -w.wfy(ic, jc);
    }
  }
}

}  // namespace vrx
