// Structures, set-up and run-up along the march.
//
// Structures take energy out of the rows of column c that hold one: a
// floating breakwater or mound by a transmission factor of its draft, a
// porous breakwater by its transmission coefficient. The set-up of column c
// is integrated from column c-1 by the cross-shore momentum balance of the
// radiation stresses in every wet cell, and shore cells just ahead are
// wetted by set-up and run-up. Run-up cells of the
// structure file raise the depths ahead of column c to what the waves reach.
#include <algorithm>
#include <cmath>

#include "wave/wave_column.h"
#include "wave/wave_march_steps.h"
#include "wave/wave_solver.h"

namespace vrx {

namespace {

void divide_row(int j, float t) {
  WAVE_GRID_DATA& w = wave;
  erow(j, 0) /= t;
  for (int m = 1; m <= w.ndw; ++m)
    for (int f = 1; f <= w.nfw; ++f) spec_col(j, f, m) /= t;
}

// Transmission divisor of a structure of type `type` in row j of column c
// (x: draft or depth parameter, r: the porous breakwater's second parameter).
float structure_divisor(int c, int j, int type, float x, float r) {
  WAVE_GRID_DATA& w = wave;
  const float delta = (w.irot == 0 || w.irot == 2) ? dxcol(c) : dyrow(j);
  if (type >= 1 && type <= 5) {
    const int m = wave_dir_bin(w.dirrow(j));
    const float tp = c > 1 ? w.tp_fld(c - 1, j) : w.TP;
    const float fr = tp > 0.0f ? 1.0f / tp : w.freqw[1];
    int f = 1;
    for (int q = 2; q <= w.nfw; ++q)
      if (std::fabs(w.freqw[q] - fr) < std::fabs(w.freqw[f] - fr)) f = q;
    const float k = std::fabs(wk(j, f, m));
    const float d = w.dtot(c, j);
    const float a = k * delta * std::sinh(std::min(k * d, 10.0f)) /
                    std::cosh(std::min(k * std::fabs(d - x), 10.0f));
    w.istr_seen = 1;
    return 1.0f + a * a;
  }
  if (type == 6 || type == 7) {
    const float hp = c > 1 ? w.hs_fld(c - 1, j) : w.hs_in;
    const float dd = hp + 0.01f;
    const float kt =
        std::clamp(0.64f * std::pow(hp / delta, 0.31f) + 0.4f * std::max(0.0f, r) / dd, 0.01f, 0.99f);
    float t = 1.0f / (kt * kt);
    const float rr = w.hfac * std::sqrt(erow(j, 0)) / dd;
    if (type == 6 && rr > 0.9f) t = 1.25f * rr * rr;
    if (type == 7 && rr > 1.01f) t = 1.5f * rr * rr;
    return t;
  }
  return 1.0f;
}

}  // namespace

void wave_structures(int c) {
  WAVE_GRID_DATA& w = wave;
  auto act = [&](int io, int jo, int type, float x, float r) {
    int i, j;
    wave_local_of(w.irot, w.NI, w.NJ, io, jo, i, j);
    if (i != c || j < 1 || j > w.NJ) return;
    const float t = structure_divisor(c, j, type, x, r);
    if (t != 1.0f) divide_row(j, t);
  };
  for (int k = 1; k <= w.nbw; ++k) act(w.ibw[k], w.jbw[k], w.kbw[k], w.vbw[k], 0.0f);
  for (int k = 1; k <= w.nmnd; ++k) act(w.imnd[k], w.jmnd[k], w.kmnd[k], w.hmnd[k], 0.0f);
}

namespace {

// The automatic run-up cell at (c+1, J), if any: its level.
bool auto_runup_at(int c, int J, float& level) {
  WAVE_GRID_DATA& w = wave;
  bool found = false;
  for (int k = 1; k <= w.nrun; ++k) {
    int i, j;
    wave_local_of(w.irot, w.NI, w.NJ, w.irun[k], w.jrun[k], i, j);
    if (i == c + 1 && j == J) {
      level = w.zrun[k];
      found = true;
      break;
    }
  }
  return found;
}

// Wets cell (c+1, J) and its like-depth followers by the set-up and run-up;
// returns true when the cell was processed.
void auto_runup(int c, int J, float level) {
  WAVE_GRID_DATA& w = wave;
  const int nj = w.NJ, ni = w.NI;
  float& eta = w.setup_fld(c, J);
  const float e1 = w.setup_fld(c - 1, J), dm = w.dtot(c - 1, J), d0 = w.dtot(c, J);
  const float r = (dm - w.eta_in - e1 + level) / 5.0f;
  const float s = (dm - d0) / dxcol(c);
  if (w.dtot(c + 1, J) <= 0.001f && w.rucoef_row[J] == 1.0f)
    w.rucoef_row[J] = (s > 0.0f && s < 0.25f) ? 34.0f * std::pow(s, 2.8f) + 0.299f : 0.99999f;
  const float e = e1 + r;
  const float hprev = w.hs_fld(c - 1, J);
  const float q = hprev > 0.0f ? w.hs_fld(c, J) / hprev : 0.0f;
  if (dm >= 0.01f && q >= 1.05f) {
    w.hs_fld(c, J) = 1.1f * w.hs_fld(c, J) / q;
    divide_row(J, q * q);
    eta = 1.1f * e / q;
  } else {
    eta = e;
  }
  if (d0 >= 2.0f * dm) eta = e1 - r;
  const float ep = eta;
  float hm = 2.3f * w.hrow[J];
  if (w.TP > 3.0f) hm *= 1.0f + 1.5f * std::tanh(w.TP - 3.0f);
  hm = std::max(w.hstab_row[J], std::min(hm, 1.5f * w.hsmo_row[J]));
  if (ep > w.rucoef_row[J] * hm) {
    eta = (ep + e1) / 2.0f;
    return;
  }
  const float rr = 2.0f * ep + w.eta_in - level;
  if (!(rr > 0.001f)) return;
  w.celltype(c + 1, J) = 1;
  const float dold = w.dtot(c + 1, J);
  const float dnew = ep <= level - w.eta_in ? std::max(0.01f, (d0 + rr) / 2.0f)
                                            : std::max(0.01f, w.eta_in + ep - level);
  w.dtot(c + 1, J) = dnew;
  const float s2 = dnew + d0;
  w.dnode(c + 1, J) = (J == 1 ? d0 + s2 : w.dtot(c, J - 1) + s2) / 3.0f;
  w.dnode(c + 1, J + 1) = (J < nj ? s2 + w.dtot(c, J + 1) : d0 + s2) / 3.0f;
  if (c + 2 <= ni && dold != -2.0002f) {
    bool first = true;
    for (int i = c + 2, cnt = 0; i <= ni && cnt < 30; ++i, ++cnt) {
      if (w.dtot(i, J) != dold) break;
      w.celltype(i, J) = 1;
      w.dtot(i, J) = w.dtot(c + 1, J);
      w.dnode(i, J) = w.dnode(i, J + 1) = w.dtot(c + 1, J);
      if (first) {
        eta *= 0.5f;
        first = false;
      }
    }
  }
}

}  // namespace

void wave_setup_column(int c) {
  WAVE_GRID_DATA& w = wave;
  const int ni = w.NI, nj = w.NJ;
  auto& su = w.setup_fld;
  auto dep = [&](int i, int j) { return dep_at(i, j); };
  bool flagged = false;
  if (c > 1) {
    // the cross-shore momentum balance: d(eta)/dx = -(dSxx/dx + dSxy/dy) /
    // (g (h + eta)), the stresses per unit density (they carry g), stepped
    // from column c-1 over the mean depth of the two cells
    for (int J = 2; J <= nj - 1; ++J) {
      const float d = dep(c, J);
      if (!(d > 0.001f)) continue;
      const float dp = dep(c - 1, J);
      const float e1 = dp > 0.001f ? su(c - 1, J) : 0.0f;
      const float htot = std::max(0.01f, 0.5f * (d + std::max(dp, d)) + e1);
      const float ds = (w.wsxx(c, J) - w.wsxx(c - 1, J)) +
                       (w.wsxy(c, J + 1) - w.wsxy(c, J - 1)) * dxcol(c) / dyrow(J) * 0.5f;
      su(c, J) = e1 - ds / (w.grav * htot);
    }
    // rows beside a dry cell across the march take their wet neighbour's
    for (int J = 2; J <= nj - 1; ++J) {
      if (!(dep(c, J) > 0.001f)) continue;
      if (dep(c, J - 1) <= 0.001f) su(c, J) = su(c, J + 1);
      if (dep(c, J + 1) <= 0.001f) su(c, J) = su(c, J - 1);
    }
    // lateral smoothing over the wet rows; the edge rows take their inner
    // neighbour's level first, as they do after the smoothing: until then
    // they hold nothing of this column
    if (dep(c, 1) > 0.001f) su(c, 1) = su(c, 2);
    if (dep(c, nj) > 0.001f) su(c, nj) = su(c, nj - 1);
    std::vector<float>& wr = w.wrow_w;
    std::fill(wr.begin(), wr.begin() + nj + 2, 0.0f);
    for (int J = 2; J <= nj - 1; ++J) {
      if (!(dep(c, J) > 0.001f)) continue;
      float s = su(c, J);
      int n = 1;
      for (int K : {J - 1, J + 1})
        if (dep(c, K) > 0.001f) {
          s += su(c, K);
          ++n;
        }
      wr[J] = s / static_cast<float>(n);
    }
    for (int J = 2; J <= nj - 1; ++J)
      if (dep(c, J) > 0.001f) su(c, J) = wr[J];
    if (dep(c, 1) > 0.001f) su(c, 1) = su(c, 2);
    if (dep(c, nj) > 0.001f) su(c, nj) = su(c, nj - 1);
  }
  if (c > 1 && c < ni) {
    // automatic run-up
    for (int J = 1; J <= nj; ++J) {
      float level;
      const bool runup_cell = w.irunup > 0 && auto_runup_at(c, J, level);
      // the level before a run-up cell still under water relaxes towards 1 cm
      if (runup_cell && dep(c + 1, J) > 0.05f && su(c, J) > 0.01f) su(c, J) = 0.5f * su(c, J) + 0.005f;
      if (runup_cell && dep(c, J) > 0.001f && 0.5f * w.hs_fld(c, J) >= dep(c + 1, J)) {
        {
          flagged = true;
          auto_runup(c, J, level);
        }
      }
    }
    w.runup_flagged = flagged ? 1 : 0;  // serves the last column too
  } else if (c == ni) {
    flagged = w.runup_flagged == 1;
  }
  if (flagged && c + 1 <= ni) {
    std::vector<float>& wr = w.wrow_w;
    std::vector<float>& v = w.wrow_v;
    for (int J = 2; J <= nj - 1; ++J) wr[J] = (su(c, J - 1) + su(c, J) + su(c, J + 1)) / 3.0f;
    for (int J = 2; J <= nj - 1; ++J) {
      if (w.celltype(c + 1, J) > 3 && w.celltype(c + 1, J - 1) > 0 && w.celltype(c + 1, J + 1) > 0)
        w.celltype(c + 1, J) = 1;
      if (dep(c, J) > 0.001f) {
        const bool dryl = dep(c, J - 1) <= 0.001f, dryu = dep(c, J + 1) <= 0.001f;
        if (!dryl && !dryu) {
        } else if (dryl && !dryu) {
          wr[J] = (su(c, J) + su(c, J + 1)) / 2.0f;
        } else if (dryu) {
          wr[J] = (su(c, J) + su(c, J - 1)) / 2.0f;
        }
      }
    }
    wr[1] = wr[2];
    wr[nj] = wr[nj - 1];
    for (int J = 2; J <= nj - 1; ++J) {
      v[J] = (dep(c + 1, J - 1) + dep(c + 1, J + 1)) / 2.0f;
      if (dep(c + 1, J + 1) < 0.001f) v[J] = dep(c + 1, J - 1) / 2.0f;
      if (dep(c + 1, J - 1) < 0.001f) v[J] = dep(c + 1, J + 1) / 2.0f;
    }
    v[1] = v[2];
    v[nj] = v[nj - 1];
    su(c, 1) = dep(c, 1) > 0.001f ? wr[1] : (wr[1] + wr[2]) / 2.0f;
    for (int J = 2; J <= nj; ++J) {
      if (dep(c, J) <= 0.001f)
        su(c, J) = J < nj ? (wr[J - 1] + wr[J] + wr[J + 1]) / 3.0f : wr[nj];
      else
        su(c, J) = wr[J];
    }
    for (int J = 1; J <= nj; ++J) {
      const bool wetn = (J > 1 && dep(c + 1, J - 1) > 0.001f) || (J < nj && dep(c + 1, J + 1) > 0.001f);
      if (wetn && w.dtot(c + 1, J) < v[J]) {
        w.dtot(c + 1, J) = v[J];
        w.dnode(c + 1, J) = w.dnode(c + 1, J + 1) = (v[J] + dep(c, J)) / 2.0f;
      }
    }
  }
  if (c == ni) {
    for (int J = 1; J <= nj; ++J)
      if (dep(1, J) > 1e-4f) su(1, J) = su(2, J);
  }
}

void wave_runup_cells(int c) {
  WAVE_GRID_DATA& w = wave;
  const int ni = w.NI;
  for (int k = 1; k <= w.nrun; ++k) {
    int i, j;
    wave_local_of(w.irot, w.NI, w.NJ, w.irun[k], w.jrun[k], i, j);
    if (i != c + 1 || i > ni || j < 1 || j > w.NJ) continue;
    const float h = w.hs_fld(c, j);
    const float crest = w.zrun[k];  // height of the cell's top above the water
    float& d1 = w.dtot(c + 1, j);
    if (d1 <= 0.01f) {
      // a dry cell: the water the run-up leaves over its crest, the set-up
      // and 0.89 H of run-up above the crest's height; a crest above that is
      // overtopped by a layer that thins as the crest stands higher
      const float b = w.setup_fld(c, j) - crest;
      float dn = 0.89f * h + b;
      if (dn < 0.01f) {
        const float rho = std::fabs(b) / (h + 0.01f);
        dn = rho > 0.5f ? h / 5.0f / rho : 0.01f;
      }
      d1 = dn;
    } else {
      const float hh = 0.5f * h;
      const float dn = d1 + hh * std::min(1.0f, hh / d1);
      d1 = dn;
      if (c + 2 <= ni && dn >= w.dtot(c + 2, j)) w.dtot(c + 2, j) = dn;
    }
    const float a = (d1 + dep_at(c + 2, j)) / 2.0f;
    w.dnode(c + 1, j) = w.dnode(c + 1, j + 1) = a;
    if (c + 2 <= ni + 1) {
      w.dnode(c + 2, j) = std::max(w.dnode(c + 2, j), a);
      w.dnode(c + 2, j + 1) = std::max(w.dnode(c + 2, j + 1), a);
    }
    for (int ii = c + 2; ii <= std::min(ni, c + 31); ++ii) {
      if (w.dtot(ii, j) != 0.01f) break;
      w.dtot(ii, j) = std::min(d1, 0.38f * h);
    }
  }
}

}  // namespace vrx
