// Column statistics of the march: for a column c whose spectrum is known,
// the spectra of the output points, the wave height of every cell with its
// depth-limited cap and the breaking flags near dry land, the peak
// frequency and period, the peak and mean directions, swell and wind sea,
// the spectra arriving at backward-reflection cells and, under wind, the
// smoothing of the incident heights. Then the per-column fields that depend
// on them (radiation stresses, set-up, run-up, energy fluxes).
#include <algorithm>
#include <cmath>
#include <string>

#include "base/text_format.h"
#include "wave/wave_column.h"
#include "wave/wave_march_steps.h"
#include "wave/wave_solver.h"

namespace vrx {

namespace {

void point_spectra(int c) {
  WAVE_GRID_DATA& w = wave;
  const int nk = std::max(0, w.kout);
  auto serve = [&](int p, int io, int jo) {
    int i, j;
    wave_local_of(w.irot, w.NI, w.NJ, io, jo, i, j);
    if (i != c || j < 1 || j > w.NJ) return;
    for (int m = 1; m <= w.ndw; ++m)
      for (int f = 1; f <= w.nfw; ++f)
        w.spec_pt[pt3(w.spt_np, p, f, m)] = spec_col(j, f, m) / (w.dfreq[f] * w.dth);
  };
  for (int p = 1; p <= nk && p < static_cast<int>(w.kout_i.size()); ++p)
    serve(p, w.kout_i[p], w.kout_j[p]);
  const int base = std::abs(w.kout);
  for (int q = 1; q <= w.nnest && q < static_cast<int>(w.nest_i.size()); ++q)
    serve(base + q, w.nest_i[q], w.nest_j[q]);
}

// Heights with the depth-limited cap; breaking flags near dry land.
void heights(int c) {
  WAVE_GRID_DATA& w = wave;
  const int nj = w.NJ, ni = w.NI;
  const int m0 = wave_dir_bin(0.0f);  // bin of the marching direction
  float hsum = 0.0f;
  int nsum = 0;
  float hmax = 0.0f;
  w.jc_row = std::max(1, nj / 2);
  for (int j = 1; j <= nj; ++j) {
    const float d = w.dtot(c, j);
    if (d < 0.01f) continue;
    float h = w.hfac * std::sqrt(std::max(erow(j, 0), 1e-15f));
    bool capped = false;
    // the cap limits the height by the depth: it does not act where the
    // water is at least half a wavelength deep for the input's peak wave,
    // where the breaker height becomes a steepness limit of that one
    // frequency (0.14 of its wavelength) while a wind sea grows to longer
    // waves
    const float kpk = c >= 2 ? std::fabs(wk(j, w.ipkf, m0)) : 0.0f;
    if (c >= 2 && kpk * d < w.pi) {
      const float k = kpk;
      const float s = (dnode_at(c, j) + dnode_at(c, j + 1) - dnode_at(c + 1, j) - dnode_at(c + 1, j + 1)) /
                      (dxcol(c) + dxcol(c + 1));
      const float hb = WAVE_BREAKER_HEIGHT(d, s, k);
      const float hr = h / 1.4142135f;
      if (hr >= 1.01f * hb) {
        const float f = (hb / hr) * (hb / hr);
        for (int m = 1; m <= w.ndw; ++m)
          for (int ff = 1; ff <= w.nfw; ++ff) spec_col(j, ff, m) *= f;
        h = 1.4142135f * hb;
        w.ibrk(c, j) = 1;
        capped = true;
      }
    }
    if (!capped && w.ibrk(c, j) != 1) {
      // a dry cell close ahead makes the waves break
      bool near = false;
      for (int i2 = c; i2 <= std::min(c + 3, ni) && !near; ++i2)
        for (int j2 = std::max(1, j - 3); j2 <= std::min(nj, j + 3); ++j2) {
          if (!(w.dtot(i2, j2) < 0.01f) || w.celltype(i2, j2) == -1) continue;
          const int di = i2 - c, dj = j2 - j;
          const float dxx = di * dxcol(c), dyy = dj * dyrow(j);
          if (di * di + dj * dj < 3 || std::trunc(dxx * dxx + dyy * dyy) <= 10.0f * h * h) {
            near = true;
            break;
          }
        }
      if (near) w.ibrk(c, j) = 1;
    }
    w.hs_fld(c, j) = h;
    w.hcol_row[j] = h;
    if (h > 0.005f) {
      hsum += h;
      ++nsum;
    }
    if (h > hmax) {
      hmax = h;
      w.jc_row = j;
    }
  }
  const float avg = nsum > 0 ? hsum / nsum : 0.0f;
  const bool tofile = c % 10 == 0;
  wave_progress_line((w.ipass <= 1 ? "Average wave height = " : "Seaward wave height = ") +
                         fmt_F(avg, 10, 2),
                     tofile);
}

// Peak frequency of row j taken between the bins: the top of the parabola
// through the energies of the peak bin kpk and its two neighbours (none
// beyond the ends of the list, nor below 0.04 Hz where no peak is sought),
// in the bin index, mapped to frequency geometrically between the peak bin
// and the neighbour it leans to. Where two neighbouring bins hold the same
// energy the top lies halfway between them whichever is taken for the
// peak, so the frequency moves continuously as energy moves from bin to bin.
float peak_between_bins(int j, int kpk) {
  const WAVE_GRID_DATA& w = wave;
  const int nf = w.nfw;
  const float* f = w.freqw.data();
  if (nf < 2) return f[kpk];
  auto e = [&](int k) { return k >= 1 && k <= nf && f[k] >= 0.04f ? erow(j, k) : 0.0f; };
  const float el = e(kpk - 1), ek = e(kpk), eu = e(kpk + 1);
  const float curv = el - 2.0f * ek + eu;
  if (!(curv < 0.0f)) return f[kpk];
  const float d = std::clamp(0.5f * (el - eu) / curv, -0.5f, 0.5f);
  // the neighbour's frequency, or the list's spacing carried on past its end
  float fn;
  if (d < 0.0f)
    fn = kpk > 1 ? f[kpk - 1] : f[1] * f[1] / f[2];
  else
    fn = kpk < nf ? f[kpk + 1] : f[nf] * f[nf] / f[nf - 1];
  return f[kpk] * std::pow(fn / f[kpk], std::fabs(d));
}

void row_statistics(int c) {
  WAVE_GRID_DATA& w = wave;
  const int nj = w.NJ, nf = w.nfw, nd = w.ndw;
  const float rad2deg = 1.0f / w.deg2rad;
  for (int j = 1; j <= nj; ++j) {
    for (int f = 1; f <= nf; ++f) {
      float s = 0.0f;
      for (int m = 1; m <= nd; ++m) s += spec_col(j, f, m);
      erow(j, f) = s;
    }
    // peak frequency: ties go to the higher frequency
    w.fpeak[j] = w.freqw[nf];
    float emax = 0.0f;
    int kpk = 0;
    for (int f = nf; f >= 1; --f)
      if (w.freqw[f] >= 0.04f && erow(j, f) > emax) {
        emax = erow(j, f);
        w.fpeak[j] = w.freqw[f];
        kpk = f;
      }
    w.fpeak_fine[j] = kpk > 0 ? peak_between_bins(j, kpk) : w.fpeak[j];
    const float h = w.hs_fld(c, j);
    if (w.irs >= 2 && w.ibrk(c, j) == 0 && h > 0.001f) {
      const float m0 = (h / w.hfac) * (h / w.hfac);
      float s = 0.0f;
      for (int f = 1; f <= nf; ++f) s += w.freqw[f] * erow(j, f) * erow(j, f) / w.dfreq[f];
      const float qp = 2.0f * s / (m0 * m0);
      w.hrow[j] = (w.hrow[j] + h / std::sqrt(qp)) / 2.0f;
      if (std::fabs(w.hstab_row[j] - h) < 0.05f * w.hstab_row[j])
        w.hstab_row[j] = (w.hstab_row[j] + h) / 2.0f;
      w.hsmo_row[j] = 0.6666f * h + 0.3333f * w.hsmo_row[j];
    }
    float tp = 1.0f / w.fpeak[j];
    // a young sea from a calm boundary: the peak period is held below a
    // bound that grows with the height
    const float tp_cap = wave_young_sea_period_cap(h);
    if (tp_cap > 0.0f) {
      tp = std::min(1.0f / w.fpeak[j], tp_cap);
      w.fpeak[j] = 1.0f / tp;
    }
    w.tp_fld(c, j) = tp;
    if (tp_cap > 0.0f) w.fpeak_fine[j] = std::max(w.fpeak_fine[j], 1.0f / tp_cap);
    // directions
    float dmax = 0.0f, ss = 0.0f, cs = 0.0f;
    w.dpeak_row[j] = w.wnd_dir;
    for (int m = 1; m <= nd; ++m) {
      float dm = 0.0f;
      for (int f = 1; f <= nf; ++f) dm += spec_col(j, f, m);
      if (dm > dmax) {
        dmax = dm;
        w.dpeak_row[j] = w.theta[m];
      }
      ss += dm * w.sinth[m];
      cs += dm * w.costh[m];
    }
    const float dmean = std::atan2(ss, cs);
    w.dirrow(j) = dmean;
    w.dir_fld(c, j) = dmean * rad2deg;
    if (w.iwet < 0) {
      int s;
      if (w.fpeak[j] > 0.09f) {
        s = nf;
        for (int f = 1; f <= nf; ++f)
          if (w.freqw[f] > 0.09f) {
            s = f;
            break;
          }
        if (s == 1) s = 0;
      } else {
        s = 1;
        for (int f = 1; f <= nf; ++f)
          if (w.freqw[f] == w.fpeak[j]) {
            s = f;
            break;
          }
        if (s + 1 < nf && w.freqw[s + 1] <= 0.11f) ++s;
      }
      auto part = [&](int f0, int f1, float tdef, float& hh, float& tt, float& dd) {
        float m0 = 0.0f, m1 = 0.0f, sn = 0.0f, cn = 0.0f;
        for (int f = f0; f <= f1; ++f) {
          m0 += erow(j, f);
          m1 += w.freqw[f] * erow(j, f);
          for (int m = 1; m <= nd; ++m) {
            sn += spec_col(j, f, m) * w.sinth[m];
            cn += spec_col(j, f, m) * w.costh[m];
          }
        }
        hh = w.hfac * std::sqrt(m0);
        tt = m0 > 1e-4f ? m0 / m1 : tdef;
        dd = std::atan2(sn, cn) * rad2deg;
      };
      float hsw, tsw, dsw, hse, tse, dse;
      part(1, s, 10.0f, hsw, tsw, dsw);
      part(s + 1, nf, 1.0f, hse, tse, dse);
      auto combine = [&](float& h1, float& t1, float& d1, float h2, float t2, float d2) {
        if (w.ipass <= 1) {
          h1 = h2;
          t1 = t2;
          d1 = d2;
          return;
        }
        const float a = h1 * h1, b = h2 * h2;
        const float d2r = d2 * w.deg2rad, d1r = d1 * w.deg2rad + w.pi;
        const float hn = std::sqrt(a + b);
        const float tn = (t1 * a + t2 * b) / (0.01f + a + b);
        const float dn = std::atan2(a * std::sin(d1r) + b * std::sin(d2r),
                                    a * std::cos(d1r) + b * std::cos(d2r)) * rad2deg;
        h1 = hn;
        t1 = tn;
        d1 = dn;
      };
      combine(w.hsw_fld(c, j), w.tsw_fld(c, j), w.dsw_fld(c, j), hsw, tsw, dsw);
      combine(w.hsea_fld(c, j), w.tsea_fld(c, j), w.dsea_fld(c, j), hse, tse, dse);
    }
    if (w.ibwd == 1)
      for (int k = 1; k <= w.nbr; ++k)
        if (w.ibr[k] == c && w.jbr[k] == j) {
          for (int m = 1; m <= nd; ++m)
            for (int f = 1; f <= nf; ++f) spec_rfl(k, f, m) = spec_col(j, f, m);
          break;
        }
  }
}

// Under wind the incident height follows the shallow rows of the column.
// March distance over which the incident height of a row in shallow water
// eases by its depth factor (m).
constexpr float kIncidentEaseLength = 100.0f;

void incident_heights(int c) {
  WAVE_GRID_DATA& w = wave;
  const int nj = w.NJ;
  std::vector<float>& wr = w.wrow_w;
  for (int j = 1; j <= nj; ++j) {
    const float d = w.dtot(c, j);
    const float dm = dep_at(c, j - 1), dp = dep_at(c, j + 1);
    // in water shallower than 2.5 m the incident height eases by the factor
    // 5/(d + 2.5) per 100 m of march, whatever the cell size: taken once a
    // column it would ease sixteen times as fast in 25 m cells as in 400 m
    // cells, and with it the easing of the wind's growth and of whitecapping
    const float F = std::pow(5.0f / (std::max(d, 0.01f) + 2.5f), dxcol(c) / kIncidentEaseLength);
    const float hin = w.rowhs(j);
    if (d > 2.5f)
      wr[j] = hin;
    else if (j == 1)
      wr[1] = w.rowhs(std::min(2, nj)) / F;
    else if (j == nj)
      wr[nj] = w.rowhs(nj - 1) / F;
    else if (dm < 0.5f && dp < 0.5f)
      wr[j] = 0.0f;
    else if (dm < 2.5f && dp < 2.5f)
      wr[j] = (w.rowhs(j - 1) + hin + w.rowhs(j + 1)) / 3.0f / F;
    else if (dm < 2.5f)
      wr[j] = (w.rowhs(j - 1) + hin) / 2.0f / F;
    else if (dp < 2.5f)
      wr[j] = (hin + w.rowhs(j + 1)) / 2.0f / F;
    else
      wr[j] = hin;
  }
  if (nj < 2) return;
  for (int j = 2; j <= nj - 1; ++j) w.rowhs(j) = (wr[j - 1] + wr[j] + wr[j + 1]) / 3.0f;
  w.rowhs(1) = (wr[1] + wr[2]) / 2.0f;
  w.rowhs(nj) = (wr[nj - 1] + wr[nj]) / 2.0f;
}

}  // namespace

void wave_process_column(int c) {
  WAVE_GRID_DATA& w = wave;
  wave_structures(c);
  point_spectra(c);
  wave_progress_line("Column " + free_int(c), c % 10 == 0);
  heights(c);
  row_statistics(c);
  if (w.wnd_spd >= 0.1f) incident_heights(c);
  if (w.irs > 0) WAVE_COLUMN_RADSTRESS(c);
  if (w.irs >= 2) wave_setup_column(c);
  if (w.irunup <= 0 && w.nrun > 0) wave_runup_cells(c);
  if (w.ibk == 2) WAVE_FLUX_SPECTRAL(c);
  if (w.ibk == 3) WAVE_FLUX_BULK(c);
}

}  // namespace vrx
