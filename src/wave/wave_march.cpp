// Spectrum march: the steady wave field of one input spectrum, column by
// column from the seaward column towards the last. Each column is solved
// from the one before (wave_column_solve.cpp); in deep water whose depth and
// current change little along the march several columns are passed with one
// solve spanning them all, and filled by straight-line interpolation. A
// freshly solved column is limited against unphysical growth and against
// the depth and steepness a sea can carry; every column
// then goes through structures, the column statistics, the radiation
// stresses, the set-up and the run-up (wave_column_stats.cpp,
// wave_setup_runup.cpp). The backward reflection sweep may follow.
#include <algorithm>
#include <array>
#include <cmath>
#include <string>

#include "base/diag.h"
#include "base/run_stop.h"
#include "wave/wave_column.h"
#include "wave/wave_driver.h"
#include "wave/wave_march_steps.h"
#include "wave/wave_solver.h"

namespace vrx {

void wave_progress_line(const std::string& line, bool to_file) {
  if (to_file && diag_file_data.held_open)
    DIAG_MESSAGE(line);
  else
    screen_line(line);
}

namespace {

void scale_row(int j, float factor) {
  WAVE_GRID_DATA& w = wave;
  for (int m = 1; m <= w.ndw; ++m)
    for (int f = 1; f <= w.nfw; ++f) spec_col(j, f, m) *= factor;
}

void copy_row(int jto, int jfrom, float factor = 1.0f) {
  WAVE_GRID_DATA& w = wave;
  for (int m = 1; m <= w.ndw; ++m)
    for (int f = 1; f <= w.nfw; ++f) spec_col(jto, f, m) = factor * spec_col(jfrom, f, m);
}

// Limits lateral growth under wind from the second spectrum of a record on,
// and the height of rows behind a dry cell.
void lateral_wind_limiter(int I) {
  WAVE_GRID_DATA& w = wave;
  const int nj = w.NJ;
  const float gfac = 1.02f + 0.001f * w.wnd_spd * std::fabs(std::sin(w.wnd_dir));
  auto limit = [&](int j, int jn) {
    if (erow(jn, 0) >= 0.001f && w.dtot(I, j) >= 1.0f && erow(j, 0) >= 0.01f &&
        erow(jn, 0) / erow(j, 0) > gfac) {
      erow(jn, 0) = gfac * erow(j, 0);
      copy_row(jn, j, gfac);
    }
  };
  for (int j = 1; j <= nj - 1; ++j)
    if (std::sin(w.dpeak_row[j + 1]) > 0.0f) limit(j, j + 1);
  for (int j = nj; j >= 2; --j)
    if (std::sin(w.dpeak_row[j - 1]) < 0.0f) limit(j, j - 1);
  for (int j = 1; j <= nj; ++j) {
    const float d = w.dtot(I, j);
    if (w.dtot(I - 1, j) < 0.01f && d >= 0.1f) {
      const float r = std::sqrt(erow(j, 0)) / d;
      if (r > 0.1f) {
        erow(j, 0) = 0.01f * d * d;
        scale_row(j, 0.01f / (r * r));
      }
    }
  }
}

// Growth limiters of a column reached by a single step.
void growth_limiters(int I) {
  WAVE_GRID_DATA& w = wave;
  const int nj = w.NJ;
  const float hf = w.hfac;
  if (w.wnd_spd < 0.1f) {
    if (I <= 1) return;
    for (int j = 1; j <= nj; ++j) {
      if (w.dtot(I, j) < 0.01f) continue;
      const float h = hf * std::sqrt(erow(j, 0));
      const float hp = w.hs_fld(I - 1, j);
      if (h < 0.5f || hp < 0.5f) continue;
      const float r = h / hp;
      if (r >= 1.15f) {
        erow(j, 0) = 1.32f * (hp / hf) * (hp / hf);
        scale_row(j, 1.32f / (r * r));
      }
    }
  } else if (I == 1) {
    if (w.ibnd != 0) return;
    for (int j = 1; j <= nj; ++j) {
      if (w.dtot(1, j) < 0.01f) continue;
      const float r = hf * std::sqrt(std::max(erow(j, 0), 1e-15f)) / w.rowhs(j);
      if (r >= 1.2f) {
        erow(j, 0) = (w.rowhs(j) / hf) * (w.rowhs(j) / hf);
        scale_row(j, 1.0f / (r * r));
      }
    }
  } else {
    // the limit holds per distance of march
    const float ex = wave_growth_limit_power(w.xstep);
    const float rlim = std::pow(1.5f, ex);
    const float efac = std::pow(2.0f, ex);
    for (int j = 1; j <= nj; ++j) {
      if (w.dtot(I, j) < 0.01f || erow(j, 0) < 1e-5f) continue;
      const float h = hf * std::sqrt(erow(j, 0));
      float hp = w.hs_fld(I - 1, j);
      if (hp < 0.012f && w.dtot(I, j) < 0.1f) continue;
      if (!(hp / h <= 0.85f)) continue;
      if (w.dtot(I - 1, j) < 0.01f)
        hp = 0.5f;
      else if (hp < 0.012f)
        hp = 0.012f;
      const float r = h / hp;
      if (r >= rlim) {
        erow(j, 0) = efac * (hp / hf) * (hp / hf);
        scale_row(j, efac / (r * r));
      }
    }
  }
}

// Depth- and steepness-limited breaking of a solved column: under wind no
// frequency holds more than the saturated density (kSatAlpha), and a row
// whose sea is higher than it can carry (wave_sea_height_limit, at the row's
// depth and spectral peak) loses the excess. The breaking of a step takes
// at most the excess, never more, so that a sea
// held at its limit follows the limit as it grows with the peak period and
// the depth, and never falls below it. The peak is the one the column
// statistics report (the bin of most energy, and the period bound of a young
// sea), so that the limit holds for the reported period.
void sea_state_limit(int I) {
  WAVE_GRID_DATA& w = wave;
  const int nj = w.NJ, nf = w.nfw, nd = w.ndw;
  if (nf < 1) return;
  const bool wind = w.wnd_spd >= 0.1f;
  std::array<float, WAVE_MAX_FREQ + 2> ebin{}, sat{};
  auto scale_bin = [&](int j, int f, float q) {
    for (int m = 1; m <= nd; ++m) spec_col(j, f, m) *= q;
    ebin[f] *= q;
  };
  for (int j = 1; j <= nj; ++j) {
    const float d = w.dtot(I, j);
    if (d < 0.01f || w.celltype(I, j) == -1) continue;
    float e0 = 0.0f, emax = 0.0f;
    int kpk = 0;
    bool clipped = false;
    for (int f = nf; f >= 1; --f) {
      float s = 0.0f;
      for (int m = 1; m <= nd; ++m) s += spec_col(j, f, m);
      ebin[f] = s;
      sat[f] = 0.0f;
      if (wind) {
        // saturation of the wind sea, bin by bin
        float cp, cg, sg, k;
        WAVE_DISPERSION(0.0f, d, 0.0f, 0.0f, w.twopi * w.freqw[f], cp, cg, sg, k);
        sat[f] = kSatAlpha * w.pi / (k * k * k * cg) * w.dfreq[f];
        if (s > sat[f]) {
          scale_bin(j, f, sat[f] / s);
          clipped = true;
        }
      }
      e0 += ebin[f];
      if (w.freqw[f] >= 0.04f && ebin[f] > emax) {
        emax = ebin[f];
        kpk = f;
      }
    }
    // the row's total as the column solve formed it stands unless a bin was
    // clipped
    if (clipped) erow(j, 0) = e0;
    if (kpk == 0 || !(e0 > 0.0f)) continue;
    const float h = w.hfac * std::sqrt(e0);
    const float slope = (dnode_at(I, j) + dnode_at(I, j + 1) - dnode_at(I + 1, j) - dnode_at(I + 1, j + 1)) /
                        (dxcol(I) + dxcol(I + 1));
    auto limit_at = [&](float tp) {
      float cp, cg, sg, k;
      WAVE_DISPERSION(0.0f, d, 0.0f, 0.0f, w.twopi / tp, cp, cg, sg, k);
      return wave_sea_height_limit(d, k, slope);
    };
    const float tpk = 1.0f / w.freqw[kpk];
    float hlim = limit_at(tpk);
    // a young sea reports a period bounded by its height: the limit is
    // taken at the period the row will report once it is held there
    for (int it = 0; it < 4; ++it) {
      const float cap = wave_young_sea_period_cap(std::min(h, hlim));
      if (!(cap > 0.0f && cap < tpk)) break;
      const float next = limit_at(cap);
      if (!(next < hlim)) break;
      hlim = next;
    }
    if (!(h > hlim)) continue;
    const float etarget = (hlim / h) * (hlim / h) * e0;
    float excess = e0 - etarget;
    if (wind) {
      // A wind sea loses its excess where it is saturated: each bin gives
      // in proportion to its energy times the square of its saturation, so
      // that the bins still growing below saturation (the longer waves)
      // keep their growth, take over the peak and carry the limit up with
      // the period, as a sea held at its limit grows in period, not at the
      // rate the columns come.
      for (int pass = 0; pass < 4 && excess > 1e-6f * e0; ++pass) {
        double wsum = 0.0;
        for (int f = 1; f <= nf; ++f) {
          const float sf = sat[f] > 0.0f ? ebin[f] / sat[f] : 1.0f;
          wsum += static_cast<double>(ebin[f]) * sf * sf;
        }
        if (!(wsum > 0.0)) break;
        const double lam = excess / wsum;
        for (int f = 1; f <= nf; ++f) {
          const float sf = sat[f] > 0.0f ? ebin[f] / sat[f] : 1.0f;
          const float take = static_cast<float>(std::min(1.0, lam * sf * sf));
          const float before = ebin[f];
          scale_bin(j, f, 1.0f - take);
          excess -= before - ebin[f];
        }
      }
    }
    if (excess > 1e-6f * e0) {
      const float q = etarget / std::max(1e-30f, etarget + excess);
      for (int f = 1; f <= nf; ++f) scale_bin(j, f, q);
    }
    erow(j, 0) = etarget;
  }
}

void blocked_rows(int I) {
  WAVE_GRID_DATA& w = wave;
  for (int j = 5; j <= w.NJ - 4; ++j) {
    if (w.celltype(I, j) != 2) continue;
    if (w.celltype(I, j + 1) == 0) {
      copy_row(j, j - 1);
      erow(j, 0) = erow(j - 1, 0);
    }
    if (w.celltype(I, j - 1) == 0) {
      copy_row(j, j + 1);
      erow(j, 0) = erow(j + 1, 0);
    }
  }
}

// Row 1 follows row 2 when its wave numbers differ by more than 5 %.
void lateral_boundary_row() {
  WAVE_GRID_DATA& w = wave;
  float s1p[8] = {0}, s2p[8] = {0};
  int q = 0;
  for (int m = 1; m <= w.ndw; ++m)
    for (int f = 1; f <= w.nfw; ++f, q = (q + 1) & 7) {
      s1p[q] += wk(1, f, m);
      s2p[q] += wk(2, f, m);
    }
  float s1 = 0.0f, s2 = 0.0f;
  for (int k = 0; k < 8; ++k) {
    s1 += s1p[k];
    s2 += s2p[k];
  }
  if (s2 == 0.0f) return;  // row 2 was in no solved stretch
  if (std::fabs(s1 / s2 - 1.0f) > 0.05f) {
    for (int m = 1; m <= w.ndw; ++m)
      for (int f = 1; f <= w.nfw; ++f) {
        wk(1, f, m) = wk(2, f, m);
        spec_col(1, f, m) = spec_col(2, f, m);
      }
    erow(1, 0) = erow(2, 0);
  }
}

// Largest change along one march step of several columns: of the depth,
// relative to the step's upstream depth, and of each current component (m/s).
constexpr float kStepDepthChange = 0.05f;
constexpr float kStepCurrentChange = 0.05f;

// The next step after column I: several columns at once where the water
// ahead is deep and its depth and current change little, at most 250 m.
int next_step(int I) {
  WAVE_GRID_DATA& w = wave;
  const int ni = w.NI, nj = w.NJ;
  const int ncolmax = 10000;
  int k = 1;
  // a step spans only columns whose depth and current differ little from
  // column I's: the one solve takes the refraction and shoaling of the whole
  // step at its end, exact only where the along-march gradients are small
  auto gentle = [&](int c, int j) {
    if (w.celltype(c, j) == -1 || w.celltype(I, j) == -1) return true;
    const float d0 = w.dtot(I, j);
    return std::fabs(w.dtot(c, j) - d0) <= kStepDepthChange * d0 &&
           std::fabs(w.ucur(c, j) - w.ucur(I, j)) <= kStepCurrentChange &&
           std::fabs(w.vcur(c, j) - w.vcur(I, j)) <= kStepCurrentChange;
  };
  if (w.nostep != 1) {
    bool stop = false;
    for (int j = 2; j <= nj - 1; ++j)
      if (w.celltype(I, j) != -1 && (w.dtot(I, j) < 0.01f || w.ibrk(I, j) == 1)) stop = true;
    if (stop) {
      w.nostep = 1;
    } else {
      if (I + 2 <= ni && I + 2 < ncolmax) {
        int count = 0;
        for (int c = I + 2; c <= ni && c < ncolmax; ++c) {
          bool deep = true;
          for (int j = 2; j <= nj - 1; ++j) {
            const float d = w.celltype(c, j) == -1 ? 10.0f : w.dtot(c, j);
            if (d < 25.0f || !gentle(c, j)) {
              deep = false;
              break;
            }
          }
          if (!deep) break;
          ++count;
        }
        k = 1 + count;
        if (k > 10 && w.wnd_spd >= 0.1f) k = 10;
      }
      if (w.wnd_spd >= 10.0f) {
        const float v = w.dcmin(I);
        if (v < 30.0f)
          k = 2;
        else
          k = std::min(k, 3);
        if (v < 20.0f || I < 20) k = 1;
      }
    }
  }
  if (I + k > ni) k = ni - I;
  // distance cap
  float xs = 0.0f;
  for (int c = I; c <= I + k - 1; ++c) {
    xs += dxcol(c);
    if (xs > 250.0f && k >= 2) {
      k = c - I;
      xs -= dxcol(c);
      break;
    }
  }
  if (k <= 0) {
    k = 1;
    xs = dxcol(I);
  }
  w.xstep = xs;
  w.kstep = k;
  return k;
}

}  // namespace

void WAVE_SPECTRUM_SOLVE(int& icap) {
  WAVE_GRID_DATA& w = wave;
  wave_solver_shape();
  const int ni = w.NI, nj = w.NJ, nf = w.nfw, nd = w.ndw;
  w.celltype0 = w.celltype;
  wave_run.blocked.assign(ni, nj, 0);
  w.tp_in = 1.0f / w.freqw[nf];
  for (int j = 1; j <= nj; ++j)
    for (int i = 1; i <= ni; ++i) {
      w.tp_fld(i, j) = w.tp_in;
      w.hs_fld(i, j) = 0.0f;
      w.dir_fld(i, j) = 0.0f;
      w.setup_fld(i, j) = 0.0f;
    }
  std::fill(w.spec_pt.begin(), w.spec_pt.begin() + static_cast<std::size_t>(w.spt_np) * nf * nd,
            0.0f);
  for (int j = 0; j < w.col_ld; ++j) {
    w.hrow[j] = w.hstab_row[j] = w.hsmo_row[j] = w.hs_in;
    w.hrow1[j] = w.hrow2[j] = w.hs_in;
  }
  w.ibwd_brk = 0;
  w.ibwd_run = 0;
  w.nostep = 0;
  w.kstep = 1;
  w.runup_flagged = 0;
  if (w.ipass <= 1) w.istr_seen = 0;  // a new spectrum record
  int inext = 1, k = 1;
  const std::size_t nused = static_cast<std::size_t>(w.col_ld) * nf * nd;
  for (;;) {
    // a stop signal ends a wave-alone run within the march: the spectrum is
    // not written
    if (!wave_coupled() && run_stop_signal() != 0) {
      wave_run.stopped_in_march = true;
      return;
    }
    WAVE_COLUMN_SOLVE(inext, icap);
    const int I = inext;
    if (w.ipass >= 2 && I >= 2 && w.wnd_spd >= 3.0f) lateral_wind_limiter(I);
    if (k == 1) growth_limiters(I);
    sea_state_limit(I);
    if (w.iblock == 1 && nj >= 9) blocked_rows(I);
    lateral_boundary_row();
    if (k > 1) {
      // columns passed over lie on the straight line between the two solved ones
      for (std::size_t q = 0; q < nused; ++q) {
        const float a = w.spec_prev[q], e = w.spec_col[q];
        w.spec_col[q] = a;
        w.spec_prev[q] = (e - a) / k;
      }
      for (int j = 1; j <= nj; ++j) {
        const float a = w.erow_prev[j], e = erow(j, 0);
        erow(j, 0) = a;
        w.erow_prev[j] = (e - a) / k;
      }
    }
    for (int c = I - k + 1; c <= I; ++c) {
      if (k > 1) {
        for (std::size_t q = 0; q < nused; ++q) w.spec_col[q] += w.spec_prev[q];
        for (int j = 1; j <= nj; ++j) erow(j, 0) += w.erow_prev[j];
      }
      wave_process_column(c);
    }
    std::copy(w.spec_col.begin(), w.spec_col.begin() + nused, w.spec_prev.begin());
    for (int j = 1; j <= nj; ++j) w.erow_prev[j] = erow(j, 0);
    if (I >= ni || (w.hs_fld(I, w.jc_row) < 1e-15f && I >= ni / 2)) break;
    k = next_step(I);
    inext = I + k;
    if (k > 1)
      for (int j = 1; j <= nj; ++j) w.tp_fld(inext - 1, j) = w.tp_fld(I, j);
  }
  if (w.ibwd == 1 && w.nbr > 0) wave_backward_sweep(icap);
  // the cells where an opposing current stopped waves, for the run's report
  long long nblocked = 0;
  for (int j = 1; j <= nj; ++j)
    for (int i = 1; i <= ni; ++i) nblocked += wave_run.blocked(i, j) != 0;
  if (nblocked > 0) {
    wave_run.blocked_cells += nblocked;
    if (wave_run.blocked_last != w.itms) ++wave_run.blocked_spectra;
    wave_run.blocked_last = w.itms;
  }
  // the breaking output of the energy-flux options is the flux's convergence
  if (w.ibk == 2 || w.ibk == 3) WAVE_FLUX_DIVERGENCE();
}

}  // namespace vrx
