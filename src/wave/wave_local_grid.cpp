// The local grid of a view pass: child-grid rotation, height cap, calm test,
// wind-driven corner, rotation, depth conditioning, structure refresh,
// column flags, node depths, cell classification and the hand-over.
#include <algorithm>
#include <cmath>
#include <initializer_list>

#include "base/diag.h"
#include "base/files.h"
#include "base/text_format.h"
#include "wave/wave_driver.h"
#include "wave/wave_solver.h"

namespace vrx {

// Brings the shared wave record back to its starting state for one pass, with how much is cleared
// depending on ipass. Pass 0 clears all fields below, pass 1 keeps the h1st and hb groups, and
// pass 2 also keeps the currents, wind and the later groups from the pass before. The spectrum is
// zeroed here, so it has to be filled after this call and before WAVE_LOCAL_GRID reads it.
void WAVE_PASS_RESET() {
  WAVE_GRID_DATA& w = wave;
  w.irot = 0;
  w.NI = static_cast<int>(w.dep.n1());
  w.NJ = static_cast<int>(w.dep.n2());
  WAVE_LOCAL_SHAPE();
  std::fill(w.spectrum.data(), w.spectrum.data() + WAVE_MAX_FREQ * WAVE_MAX_DIR, 0.0f);
  w.s1d.fill(0.0f);
  std::fill(w.celltype.data(), w.celltype.data() + w.celltype.n1() * w.celltype.n2(), 1);
  for (std::size_t j = 1; j <= w.rowfac.size(); ++j) w.rowfac(j) = 1.0f;
  for (std::size_t j = 1; j <= w.rowseed.size(); ++j) w.rowseed(j) = 0.0f;
  w.rowshape.clear();
  // Starts high because WAVE_STRUCTURE_REFRESH only ever lowers these minima; without the reset a
  // shallower value from an earlier pass would persist.
  for (std::size_t j = 1; j <= w.dcmin.size(); ++j) w.dcmin(j) = 999.0f;
  std::fill(w.fmnd.begin(), w.fmnd.end(), 0);
  // Starting value for the minimum over structure columns in WAVE_STRUCTURE_REFRESH; with no
  // structures it ends there as 9999.
  w.istr = 10000;
  // Working copy: WAVE_LOCAL_GRID may set iprpw to 2 for a calm boundary while iprp keeps the
  // option of the run.
  w.iprpw = w.iprp;
  w.fastflag = 0;
  auto fill = [](Array2<float>& a, float v) { std::fill(a.data(), a.data() + a.n1() * a.n2(), v); };
  fill(w.mud, 0.0f);
  for (Array2<float>* a : {&w.rcel, &w.wsxx, &w.wsyy, &w.wsxy, &w.dwsxx_dx, &w.dwsxy_dx,
                           &w.dwsxy_dy, &w.dwsyy_dy, &w.setup_fld})
    fill(*a, 0.0f);
  std::fill(w.ibrk.data(), w.ibrk.data() + w.ibrk.n1() * w.ibrk.n2(), 0);
  if (w.ipass == 0) {
    fill(w.h1st_fld, 0.0f); fill(w.d1st_fld, 0.0f); fill(w.t1st_fld, 1.0f);
    fill(w.hb_fld, 0.0f); fill(w.db_fld, 0.0f); fill(w.tb_fld, 1.0f);
  }
  if (w.ipass <= 1) {
    for (Array2<float>* a : {&w.ucur, &w.vcur, &w.uwnd, &w.vwnd, &w.dbrk_fld, &w.hsw_fld,
                             &w.dsw_fld, &w.hsea_fld, &w.dsea_fld})
      fill(*a, 0.0f);
    fill(w.tsw_fld, 0.0f);
    fill(w.tsea_fld, 0.0f);
  }
}

namespace {

}  // namespace

// Child-grid rotation of a nested spectrum by the azimuth difference.
void wave_child_rotation() {
  WAVE_GRID_DATA& w = wave;
  float d = w.paz - w.azimuth;
  // The difference of two grid orientations is wrapped into (-180, 180].
  while (d > 180.0f) d -= 360.0f;
  while (d <= -180.0f) d += 360.0f;
  // degrees until the conditioning; a wind field is given in the grid's own
  // frame already
  if (!w.windflag) w.wnd_dir += d;
  // Shift in direction bins of 180 / (ndw + 1) degrees. With ndw = 35 a bin is 5 degrees, so d =
  // 12 gives s = 2.4: m = 2 whole bins and a fraction r = 0.4.
  const float s = (w.ndw + 1) * d / 180.0f;
  // Under a hundredth of a bin the spectrum is left alone, though the wind direction has already
  // been turned.
  if (std::fabs(s) < 0.01f) return;
  wave_say(" ");
  wave_say("Child Grid total rotation bin(s) = " + free_int(std::lround(s)));
  wave_say(" ");
  // Truncation goes towards zero, so the remainder keeps the sign of s: -2.4 splits into -2 and
  // -0.4, and the sign of r picks the neighbour blended in below.
  const int m = static_cast<int>(std::trunc(s));
  const float r = s - m;
  std::vector<float> W(w.ndw + 2);
  for (int i = 1; i <= w.nfw; ++i) {
    if (m != 0) {
      std::fill(W.begin(), W.end(), 0.0f);
      // Energy turned past either end collects in the end bin, so several sources can land on one
      // target and the sum must accumulate.
      for (int k = 1; k <= w.ndw; ++k) W[std::clamp(k + m, 1, w.ndw)] += w.spectrum(i, k);
      for (int k = 1; k <= w.ndw; ++k) w.spectrum(i, k) = W[k];
    }
    if (std::fabs(r) >= 0.01f) {
      // Linear blend for the fraction: with r = 0.4 each bin keeps 0.6 of itself and takes 0.4 of
      // the bin below. Results go to W first, because writing in place would feed already blended
      // values into the next bin.
      if (r > 0) {
        W[1] = (1 - r) * w.spectrum(i, 1);
        for (int k = 2; k <= w.ndw; ++k) W[k] = r * w.spectrum(i, k - 1) + (1 - r) * w.spectrum(i, k);
      } else {
        const float a = -r;
        for (int k = 1; k <= w.ndw - 1; ++k) W[k] = (1 - a) * w.spectrum(i, k) + a * w.spectrum(i, k + 1);
        W[w.ndw] = (1 - a) * w.spectrum(i, w.ndw);
      }
      for (int k = 1; k <= w.ndw; ++k) w.spectrum(i, k) = W[k];
    }
  }
}

namespace {

// Mean of the positive depths along one grid line: first index fixed when column is true, second
// index fixed otherwise. With no wet cell it returns 10, so the result is always positive and can
// be used as a divisor.
float mean_positive(const Array2<float>& d, bool column, int fixed, int n) {
  double s = 0;
  int c = 0;
  for (int k = 1; k <= n; ++k) {
    const float v = column ? d(fixed, k) : d(k, fixed);
    if (v > 0) { s += v; ++c; }
  }
  return c ? static_cast<float>(s / c) : 10.0f;
}

const char* corner_message(int irot) {
  switch (irot) {
    case 1: return "*** Set Local Lower-Right Corner as Origin";
    case 2: return "*** Set Local Upper-Right Corner as Origin";
    case 3: return "*** Set Local Upper-Left Corner as Origin";
    default: return "*** Set Local Lower-Left Corner as Origin";
  }
}

}  // namespace

// The local grid: dtot, dxl, dyl and celltype in the orientation irot.
void wave_build_local(int irot) {
  WAVE_GRID_DATA& w = wave;
  const int ni0 = static_cast<int>(w.dep.n1()), nj0 = static_cast<int>(w.dep.n2());
  w.irot = irot;
  // Odd orientations are quarter turns and exchange the extents: a 100 by 60 grid becomes 60 by
  // 100.
  w.NI = (irot & 1) ? nj0 : ni0;
  w.NJ = (irot & 1) ? ni0 : nj0;
  WAVE_LOCAL_SHAPE();
  for (int j = 1; j <= w.NJ; ++j)
    for (int i = 1; i <= w.NI; ++i) {
      int a, b;
      // (a, b) is the cell of the grid's own frame that lies at local (i, j); dep stays in its own
      // frame and only dtot is turned.
      wave_own_of(irot, ni0, nj0, i, j, a, b);
      w.dtot(i, j) = w.dep(a, b) + w.eta_in;
      w.celltype(i, j) = 1;
    }
  // The spacings turn with the cells, reversed where the local axis runs against the own one. With
  // ni0 = 100 and irot 2, dxl(1) is dxs(100); with irot 1, dxl follows dys and dyl runs backwards
  // through dxs.
  for (int k = 1; k <= w.NI; ++k)
    w.dxl(k) = irot == 0 ? w.dxs(k) : irot == 1 ? w.dys(k) : irot == 2 ? w.dxs(ni0 + 1 - k) : w.dys(nj0 + 1 - k);
  for (int k = 1; k <= w.NJ; ++k)
    w.dyl(k) = irot == 0 ? w.dys(k) : irot == 1 ? w.dxs(ni0 + 1 - k) : irot == 2 ? w.dys(nj0 + 1 - k) : w.dxs(k);
}

// Chooses the orientation of the pass and builds the local grid for it. A false return means the
// pass is calm: the result fields, nis and njs are already filled and wave_run.calm is set. A true
// return leaves dtot ready for WAVE_DEPTH_CONDITION, with wnd_dir in degrees relative to the
// chosen orientation.
bool WAVE_LOCAL_GRID() {
  WAVE_GRID_DATA& w = wave;
  wave_run.calm = false;
  if (w.ibnd > 0) wave_child_rotation();
  // Peak direction and height cap.
  int kp = 1;
  // Starting below zero lets an empty spectrum settle on bin 1; the strict comparison keeps the
  // lowest bin on a tie.
  double best = -1;
  for (int k = 1; k <= w.ndw; ++k) {
    double s = 0;
    for (int i = 1; i <= w.nfw; ++i) s += w.spectrum(i, k);
    if (s > best) { best = s; kp = k; }
  }
  w.dir_bnd = w.theta[kp];
  wave_dfreq();
  w.hs_in = wave_hs_of_spec();
  // A cap of practically zero counts as not given and becomes the height itself, which makes the
  // scaling below a factor of one.
  if (w.hbmax1 < 1e-4f) w.hbmax1 = w.hs_in;
  // With ibnd > 0 the spectrum is scaled to the cap in either direction, otherwise only downwards.
  // Energy goes with the square of height: 4 m held to 3 m multiplies each bin by 0.5625.
  if (w.hs_in > 0 && (w.ibnd > 0 || w.hs_in > w.hbmax1)) {
    const float r = (w.hbmax1 / w.hs_in) * (w.hbmax1 / w.hs_in);
    for (int i = 1; i <= WAVE_MAX_FREQ; ++i)
      for (int k = 1; k <= WAVE_MAX_DIR; ++k) w.spectrum(i, k) *= r;
    w.hs_in = w.hbmax1;
  }
  if (w.ipass == 2) {
    if (w.wave2 == 0 && std::fabs(w.wnd_dir) >= 120.0f && w.windflag == 0) {
      // The wind blows back towards this pass's seaward side: not computed.
      for (Array2<float>* a : {&w.hs_fld, &w.tp_fld, &w.dir_fld})
        std::fill(a->data(), a->data() + a->n1() * a->n2(), 0.0f);
      wave_build_local(2);
      w.nis = w.NI;
      w.njs = w.NJ;
      wave_run.calm = true;
      return false;
    }
    wave_say(" ");
    wave_say(corner_message(2));
    wave_build_local(2);
  } else {
    // Kept before the wind turning below can change hs_in.
    w.hs_orig = w.hs_in;
    wave_note(" Original 4*sqrt(E) : " + free_real(w.hs_in) + " m");
    wave_say(" isteer,iidate = " + free_int(w.isteer) + " " + free_int(w.iidate));
    // Lifts the single speed over the 0.1 thresholds that follow, so a run with a wind field is
    // not taken as calm here.
    if (w.windflag) w.wnd_spd = 1.0f;
    if (w.wnd_spd < 0.1f && w.isteer == 0 && w.hs_in < w.hsmin) {
      // Calm: no wave field is computed.
      wave_build_local(0);
      for (Array2<float>* a : {&w.hs_fld, &w.dir_fld, &w.hb_fld, &w.db_fld})
        std::fill(a->data(), a->data() + a->n1() * a->n2(), 0.0f);
      std::fill(w.hs_fld.data(), w.hs_fld.data() + w.hs_fld.n1() * w.hs_fld.n2(), 0.01f);
      for (Array2<float>* a : {&w.tp_fld, &w.tb_fld})
        std::fill(a->data(), a->data() + a->n1() * a->n2(), 1.0f);
      w.nis = w.NI;
      w.njs = w.NJ;
      // The field is uniform at this point, so row 1 stands for the column average.
      for (int k = 1; k <= w.NI; ++k) {
        wave_say(" Column " + free_int(k));
        wave_say(" Average wave height = " + fmt_F(w.hs_fld(k, 1), 10, 4));
      }
      wave_run.calm = true;
      return false;
    }
    int irot = 0;
    if (w.ipass == 0 && w.wnd_spd >= 0.1f) {
      // Only a calm boundary turns the grid toward the wind: an incident sea
      // enters from the seaward side whatever the option of the run (iprp 2
      // included), and a grid turned under it would drop it.
      bool calm_boundary = false;
      if (w.ibnd > 0) {
        // The lifted height also stays above the 0.005 test in WAVE_DEPTH_CONDITION, so the
        // boundary direction is not replaced by the wind's.
        if (w.hs_in < 0.01f) w.hs_in = 0.02f;
      } else if (w.hs_in < 0.01f) {
        w.iprpw = 2;
        calm_boundary = true;
      }
      if (calm_boundary) {
        float wd = w.wnd_dir;
        if (wd > 180) wd -= 360;
        if (wd < -180) wd += 360;
        const int ni0 = static_cast<int>(w.dep.n1()), nj0 = static_cast<int>(w.dep.n2());
        const float A = mean_positive(w.dep, true, 1, nj0);
        // Carries the spectrum over to a grid turned by a quarter, by shifting it mid bins. With
        // ndw = 35 and mid = 18, a negative sign moves bins 19 to 35 into 1 to 17; the rest is
        // dropped as it falls outside the new range.
        auto turn = [&](int dir_sign) {
          const float B = dir_sign < 0 ? mean_positive(w.dep, false, 1, ni0)
                                       : mean_positive(w.dep, false, nj0, ni0);
          // Energy is scaled by the root of the depth ratio between the new entry side and the old
          // one: 4 m against 16 m gives 0.5. A deeper side gives no increase, because of the cap
          // at one.
          const float c = std::min(1.0f, std::sqrt(B / A));
          for (int i = 1; i <= w.nfw; ++i) {
            std::vector<float> row(w.ndw + 1);
            for (int k = 1; k <= w.ndw; ++k) row[k] = w.spectrum(i, k);
            for (int k = 1; k <= w.ndw; ++k) w.spectrum(i, k) = 0.0f;
            if (dir_sign < 0)
              for (int k = 1; k <= w.ndw - w.mid; ++k) w.spectrum(i, k) = c * row[k + w.mid];
            else
              for (int k = w.mid + 1; k <= w.ndw; ++k) w.spectrum(i, k) = c * row[k - w.mid];
          }
          w.hs_in = wave_hs_of_spec();
          wave_say(" Original 4*sqrt(E) = " + free_real(w.hs_in) + " m");
        };
        // Exactly 45 degrees either way keeps the grid unturned, and exactly 135 falls through to
        // the half turn. Afterwards wd is relative to the new grid: 100 becomes 10 with irot 1,
        // -100 becomes -10 with irot 3, and -170 becomes 10 with irot 2.
        if (std::fabs(wd) <= 45) {
          irot = 0;
          wave_say(corner_message(0));
        } else if (std::fabs(wd - 90) < 45) {
          irot = 1;
          wave_say(corner_message(1));
          wd -= 90;
          turn(-1);
        } else if (std::fabs(wd + 90) < 45) {
          irot = 3;
          wave_say(corner_message(3));
          wd += 90;
          turn(+1);
        } else {
          irot = 2;
          wave_say(corner_message(2));
          if (wd < 0) wd += 360;
          wd -= 180;
          // After a half turn none of the old direction range points into the grid, so the
          // spectrum starts empty.
          std::fill(w.spectrum.data(), w.spectrum.data() + WAVE_MAX_FREQ * WAVE_MAX_DIR, 0.0f);
          w.hs_in = 0;
          wave_say(" Original 4*sqrt(E) = " + free_real(0.0f) + " m");
        }
        w.wnd_dir = wd;
      }
    }
    if (w.ipass == 0) wave_say(" ");
    wave_build_local(irot);
  }
  // Land of whatever height gets one fixed depth. It must follow wave_build_local, which writes
  // dtot anew.
  for (int j = 1; j <= w.NJ; ++j)
    for (int i = 1; i <= w.NI; ++i)
      if (w.dtot(i, j) <= -0.01f) w.dtot(i, j) = -2.0002f;
  return true;
}

// Cleans the local depths so that the later steps meet no films, lone wet side cells or one-row
// channels. The steps build on each other: films have to be zeroed before the last loop tests
// neighbours for dryness.
void WAVE_DEPTH_CONDITION() {
  WAVE_GRID_DATA& w = wave;
  Array2<float>& d = w.dtot;
  const int ni = w.NI, nj = w.NJ;
  // With practically no incident sea the boundary direction is the wind's, converted from degrees
  // to radians.
  if (w.hs_in < 0.005f && w.wnd_spd >= 0.1f) w.dir_bnd = w.wnd_dir * w.deg2rad;
  // The entry column is kept wet throughout, at no less than 0.01.
  for (int j = 1; j <= nj; ++j) d(1, j) = std::max(d(1, j), 0.01f);
  // Closes a one-cell gap in the last column with the mean of its neighbours: 2 and 4 give 3. A
  // gap of two land cells stays, since each has a negative neighbour.
  for (int j = 2; j <= nj - 1; ++j)
    if (d(ni, j) < 0.01f && d(ni, j - 1) >= 0 && d(ni, j + 1) >= 0)
      d(ni, j) = std::max(0.01f, 0.5f * (d(ni, j - 1) + d(ni, j + 1)));
  if (nj >= 2) {
    if (d(ni, nj) > 0 && d(ni, nj - 1) <= 0) d(ni, nj) = 0;
    if (d(ni, 1) > 0 && d(ni, 2) <= 0) d(ni, 1) = 0;
    // A side-row cell stays wet only if the cell next to it inside the grid is wet as well.
    for (int i = 2; i <= ni; ++i) {
      if (d(i, 1) >= 0.01f && d(i, 2) < 0.01f) d(i, 1) = 0;
      if (d(i, nj) >= 0.01f && d(i, nj - 1) < 0.01f) d(i, nj) = 0;
    }
  }
  for (int j = 2; j <= nj - 1; ++j)
    for (int i = 2; i <= ni; ++i)
      if (d(i, j) >= 0 && d(i, j) < 0.01f) d(i, j) = 0;
  // Dries a wet cell shut in on both sides across the march. Working in place does not cascade,
  // because a cell is dried only when both its neighbours are dry already.
  for (int j = 2; j <= nj - 1; ++j)
    for (int i = 2; i <= ni; ++i)
      if (d(i, j) >= 0.01f && d(i, j + 1) <= 0 && d(i, j - 1) <= 0) d(i, j) = 0;
}

// Brings structure levels, column flags and node depths up to date with the current water level
// and orientation. Structure cells are stored in the grid's own frame and turned into local (c, r)
// before use. Structure depths are written to dtot first, since the flags, node depths and minima
// below are computed from it.
void WAVE_STRUCTURE_REFRESH() {
  WAVE_GRID_DATA& w = wave;
  const int ni = w.NI, nj = w.NJ;
  w.ni1 = ni + 1;
  w.nj1 = nj + 1;
  int m = w.istr;
  int c, r;
  for (int k = 1; k <= w.nrun; ++k) {
    wave_local_of(w.irot, ni, nj, w.irun[k], w.jrun[k], c, r);
    m = std::min(m, c);
  }
  for (int k = 1; k <= w.nbw; ++k) {
    // Moves the depth by the change in level since the last refresh: 2.0 with the level going from
    // 0.5 to 0.8 becomes 2.3. eta_prev is updated after the loop so that each such entry gets the
    // same shift and a repeated call adds nothing.
    if (w.kbw[k] >= 6) w.dbw[k] = w.dbw[k] - w.eta_prev + w.eta_in;
    wave_local_of(w.irot, ni, nj, w.ibw[k], w.jbw[k], c, r);
    m = std::min(m, c);
  }
  w.eta_prev = w.eta_in;
  const int ni0 = static_cast<int>(w.dep.n1()), nj0 = static_cast<int>(w.dep.n2());
  for (int k = 1; k <= w.nmnd; ++k) {
    w.hmnd[k] = w.etaf(w.imnd[k], w.jmnd[k]) + w.eta_in - w.zmnd[k];
    wave_local_of(w.irot, ni, nj, w.imnd[k], w.jmnd[k], c, r);
    int a, b;
    // In the last column the neighbour ahead is the cell itself, which makes the slope zero.
    wave_own_of(w.irot, ni0, nj0, std::min(c + 1, ni), r, a, b);
    const float s = (w.etaf(w.imnd[k], w.jmnd[k]) - w.etaf(a, b)) / w.dxl(c);
    if (s > 0) w.fmnd[k] = 1;
    w.dtot(c, r) = w.hmnd[k];
    // A cell that is also on the run-up list may fall dry; other cells of this list are held at
    // 0.01 or more.
    bool runup = false;
    for (int q = 1; q <= w.nrun && !runup; ++q) {
      int cq, rq;
      wave_local_of(w.irot, ni, nj, w.irun[q], w.jrun[q], cq, rq);
      runup = cq == c && rq == r;
    }
    if (!runup) w.dtot(c, r) = std::max(0.01f, w.dtot(c, r));
    m = std::min(m, c);
  }
  // The last column before the first structure.
  w.istr = m - 1;
  // Column flags of non-uniform depth along the rows.
  for (std::size_t i = 1; i <= w.ivar2.size(); ++i) w.ivar2(i) = w.ivar3(i) = 0;
  for (int i = 1; i <= ni - 1; ++i) {
    if (w.istr <= i + 1) {
      w.ivar2(i) = w.ivar3(i) = 1;
      break;
    }
    // P and T are the row averages of the depth summed over two and three columns. One row
    // departing from the average marks the column: pair sums of 10, 10 and 13 average 11, so ivar2
    // is set.
    double P = 0, T = 0;
    for (int j = 1; j <= nj; ++j) {
      P += w.dtot(i, j) + w.dtot(i + 1, j);
      if (i + 2 <= ni) T += w.dtot(i, j) + w.dtot(i + 1, j) + w.dtot(i + 2, j);
    }
    P /= nj;
    T /= nj;
    bool p_var = false, t_var = false;
    for (int j = 1; j <= nj; ++j) {
      const float p = w.dtot(i, j) + w.dtot(i + 1, j);
      if (std::fabs(p - P) > 1e-5) p_var = true;
      if (i + 2 <= ni && std::fabs(p + w.dtot(i + 2, j) - T) > 1e-5) t_var = true;
    }
    // The search can stop here because the loop below carries the flag to all later columns. A
    // three-column variation alone does not stop it, as ivar2 may still be needed further on.
    if (p_var) {
      w.ivar2(i) = 1;
      break;
    }
    if (t_var) w.ivar3(i) = 1;
  }
  // Once set, a flag holds for the rest of the march.
  for (int i = 2; i <= ni; ++i) {
    if (w.ivar2(i - 1) == 1) w.ivar2(i) = 1;
    if (w.ivar3(i - 1) == 1) w.ivar3(i) = 1;
  }
  // Node depths and column minima.
  Array2<float>& dn = w.dnode;
  const Array2<float>& d = w.dtot;
  wave_node_depths();
  // Nodes between entry cells are floored at 0.01, so a greater value means real water in column
  // 1. If there is none, the second node line is rebuilt from column 2 alone, leaving the entry
  // column out of it.
  bool open = false;
  for (int j = 2; j <= nj; ++j)
    if (dn(1, j) > 0.01f) open = true;
  for (int i = 2; i <= ni; ++i)
    for (int j = 1; j <= nj; ++j) w.dcmin(i) = std::min(w.dcmin(i), d(i, j));
  if (ni >= 2) w.dcmin(1) = w.dcmin(2);
  if (!open && ni >= 2) {
    dn(2, 1) = d(2, 1);
    dn(2, nj + 1) = d(2, nj);
    for (int j = 2; j <= nj; ++j) dn(2, j) = std::max(0.01f, 0.5f * (d(2, j - 1) + d(2, j)));
  }
}

// Assigns each local cell its type and derives the reflection lists from the types. It relies on
// wave_build_local having set the types to 1, and later assignments override earlier ones: side
// rows, dry cells, cells beside land, then blocks. Both lists read the finished types, so the
// order matters.
void WAVE_CLASSIFY() {
  WAVE_GRID_DATA& w = wave;
  const int ni = w.NI, nj = w.NJ;
  Array2<float>& d = w.dtot;
  Array2<int>& t = w.celltype;
  // Block cells, local (i, j); cells outside the local grid are skipped.
  std::vector<std::pair<int, int>> blocks;
  w.iblock = 0;
  if (file_exists("block.dat")) {
    w.iblock = 1;
    wave_say(" *** block.dat FILE FOUND ***");
    wave_say("     Read block cell file");
    wave_say(" ");
    WaveTextIn f;
    f.open("block.dat");
    int n = 0;
    if (f.read_record(&n, 1) != 0) wave_error("Block cell file block.dat: line 1: the count does not read");
    for (int k = 0; k < n; ++k) {
      int v[2];
      if (f.read_record(v, 2) != 0)
        wave_error("Block cell file block.dat: line " + std::to_string(f.line_number()) +
                   ": a cell does not read");
      if (v[0] < 1 || v[0] > ni || v[1] < 1 || v[1] > nj) {
        wave_warning("Block cell file block.dat: line " + std::to_string(f.line_number()) +
                     ": cell (" + std::to_string(v[0]) + ", " + std::to_string(v[1]) +
                     ") is outside the local grid and is skipped");
        continue;
      }
      blocks.emplace_back(v[0], v[1]);
      // Zero depth makes the block count as dry when its neighbours are typed below; column 1
      // keeps its depth.
      if (v[0] != 1) d(v[0], v[1]) = 0;
    }
  }
  for (int i = 1; i <= ni; ++i) t(i, 1) = t(i, nj) = 2;
  for (int j = 1; j <= nj; ++j)
    for (int i = 1; i <= ni; ++i)
      if (d(i, j) <= 0) t(i, j) = 0;
  // Types 4 and 5 mean dry at j - 1 and at j + 1, with 5 winning when both are. Dry behind gives
  // 8, or 6 and 7 when combined with those sides, again with the j + 1 side winning.
  for (int j = 2; j <= nj - 1; ++j)
    for (int i = 2; i <= ni; ++i) {
      if (d(i, j) <= 0) continue;
      if (d(i, j - 1) <= 0) t(i, j) = 4;
      if (d(i, j + 1) <= 0) t(i, j) = 5;
      if (d(i - 1, j) <= 0) {
        t(i, j) = 8;
        if (d(i, j - 1) <= 0) t(i, j) = 6;
        if (d(i, j + 1) <= 0) t(i, j) = 7;
      }
    }
  for (int i = 2; i <= ni; ++i)
    for (int j : {1, nj})
      if (d(i, j) > 0 && d(i - 1, j) <= 0) t(i, j) = 9;
  // Blocks come last so that -1 replaces the 0 from their zero depth. Neighbours typed 4 or 5 go
  // back to 2, which keeps a block's sides out of the forward reflection list.
  for (auto [i, j] : blocks) {
    t(i, j) = -1;
    if (j < nj && t(i, j + 1) == 4) t(i, j + 1) = 2;
    if (j > 1 && t(i, j - 1) == 5) t(i, j - 1) = 2;
  }
  // Leading columns of open deep water.
  w.iopen = 1;
  if (w.dmin1 > 1.0f) {
    for (int i = 2; i <= ni; ++i) {
      bool ok = true;
      for (int j = 2; j <= nj - 1 && ok; ++j) ok = std::abs(t(i, j)) == 1 || d(i, j) >= 5.0f;
      if (!ok) break;
      w.iopen = i;
    }
  }
  // Reflection lists: wet cells beside dry ones across the rows (forward)
  // and wet cells with a dry cell ahead (backward), each with a wall angle.
  const int ni0 = static_cast<int>(w.dep.n1()), nj0 = static_cast<int>(w.dep.n2());
  // Coefficient from a field held in the grid's own frame. The constant c is used when the field
  // is empty or its value is above 1: 0.4 is taken as it is, 1.5 gives c.
  auto own_coef = [&](const Array2<float>& f, int i, int j, float c) {
    if (f.empty()) return c;
    int a, b;
    wave_own_of(w.irot, ni0, nj0, i, j, a, b);
    const float v = f(a, b);
    return v > 1.0f ? c : v;
  };
  auto edge = [&](int i, int j) { return t(i, j) >= 4; };
  w.nfr = 0;
  for (int j = 2; j <= nj - 1; ++j)
    for (int i = 2; i <= ni - 1; ++i) {
      if (t(i, j) != 4 && t(i, j) != 5) continue;
      // A full list just ends the collection when forward reflection is off; when it is on, it is
      // an error.
      if (w.nfr >= WAVE_MAX_FWD_RFL) {
        if (w.iark < 1) goto forward_done;
        wave_say(" Total forward reflection cells  = " + free_int(w.nfr + 1));
        DIAG_ERROR("Total forward reflection cells > " + std::to_string(WAVE_MAX_FWD_RFL),
                   "Need to increase total reflection cells", "allowed -- Stop run");
      }
      ++w.nfr;
      w.ifr[w.nfr] = i;
      w.jfr[w.nfr] = j;
      // Wall angle in degrees from the neighbouring edge cells, positive where the wall moves to
      // higher j along the march. A diagonal neighbour on one side gives 45; an edge cell in the
      // same row plus a diagonal one at the other end is a gentler step and gives 30. Later tests
      // override earlier ones.
      float a = 0;
      if (edge(i - 1, j - 1) && !edge(i + 1, j - 1)) a = 45;
      if (edge(i - 1, j + 1) && !edge(i + 1, j + 1)) a = -45;
      if (edge(i + 1, j - 1) && !edge(i - 1, j - 1)) a = -45;
      if (edge(i + 1, j + 1) && !edge(i - 1, j + 1)) a = 45;
      if (edge(i - 1, j) && edge(i + 1, j + 1)) a = 30;
      if (edge(i - 1, j) && edge(i + 1, j - 1)) a = -30;
      if (edge(i + 1, j) && edge(i - 1, j + 1)) a = -30;
      if (edge(i + 1, j) && edge(i - 1, j - 1)) a = 30;
      w.afr[w.nfr] = a;
      w.cfr[w.nfr] = w.iark <= 1 ? w.ark : own_coef(w.frfl, i, j, w.ark);
    }
forward_done:
  if (w.iark >= 1) {
    wave_say(" Total forward reflection cells  = " + free_int(w.nfr));
    wave_say(" ");
  }
  w.nbr = 0;
  // Blocks carry -1 and so do not count as dry here.
  auto dry = [&](int i, int j) { return t(i, j) == 0; };
  for (int j = 1; j <= nj; ++j)
    for (int i = 2; i <= ni - 1; ++i) {
      if (t(i, j) == 0 || t(i + 1, j) != 0) continue;
      if (w.nbr >= WAVE_MAX_BWD_RFL) {
        if (w.iarkr < 1) goto backward_done;
        wave_say(" Total backward reflection cells = " + free_int(w.nbr + 1));
        DIAG_ERROR("Total backward reflection cells > " + std::to_string(WAVE_MAX_BWD_RFL),
                   "Need to increase total reflection cells", "allowed -- Stop run");
      }
      ++w.nbr;
      w.ibr[w.nbr] = i;
      w.jbr[w.nbr] = j;
      const int jp = std::min(j + 1, nj), jm = std::max(j - 1, 1);
      // Zero is a wall square to the march. A dry diagonal ahead on one side gives 30, a dry cell
      // beside gives 45, and the latter drops back to 30 when the opposite diagonal ahead is dry
      // too.
      float a = 0;
      if (dry(i + 1, jp) && !dry(i + 1, jm)) a = 30;
      if (dry(i + 1, jm) && !dry(i + 1, jp)) a = -30;
      if (dry(i, jp) && !dry(i, jm)) {
        a = 45;
        if (dry(i + 1, jm)) a = 30;
      }
      if (dry(i, jm) && !dry(i, jp)) {
        a = -45;
        if (dry(i + 1, jp)) a = -30;
      }
      // On the side rows one neighbour is clamped onto the cell itself, so the angle is worked out
      // again from the inner neighbour alone.
      if (j == 1) {
        a = 0;
        if (dry(i, jp)) a = -30;
        if (dry(i - 1, jp)) a = -45;
      }
      if (j == nj) {
        a = 0;
        if (dry(i, jm)) a = 30;
        if (dry(i - 1, jm)) a = 45;
      }
      w.abr[w.nbr] = a;
      w.cbr[w.nbr] = w.iarkr <= 1 ? w.arkr : own_coef(w.brfl, i, j, w.arkr);
    }
backward_done:
  if (w.iarkr >= 1) {
    wave_note(" Total backward reflection cells = " + free_int(w.nbr));
    wave_say(" ");
  }
}

// Fills depths at the cell corners from dtot, so it has to run again after dtot changes. Node (i,
// j) sits between cells i - 1 and i and between j - 1 and j, which gives one more node than cells
// each way. Inner nodes are floored at 0.01, while those on the two side lines are not and can be
// negative beside land.
void wave_node_depths() {
  WAVE_GRID_DATA& w = wave;
  const int ni = w.NI, nj = w.NJ;
  Array2<float>& dn = w.dnode;
  const Array2<float>& d = w.dtot;
  // mean depth of the wet cells among those given; where none is wet, the
  // mean of them all (land stands at a fixed depth below the datum and must
  // not pull the face of a wet cell beside a wall into false shallows)
  auto node = [](std::initializer_list<float> cells) {
    float wet = 0.0f, all = 0.0f;
    int nwet = 0;
    for (float c : cells) {
      all += c;
      if (c > 0.0f) {
        wet += c;
        ++nwet;
      }
    }
    // Cells of 4, 2 and two land cells at -2.0002 give 3, where a plain mean would give about 1.
    return nwet > 0 ? wet / static_cast<float>(nwet) : all / static_cast<float>(cells.size());
  };
  dn(1, 1) = d(1, 1);
  dn(1, nj + 1) = d(1, nj);
  for (int j = 2; j <= nj; ++j) dn(1, j) = std::max(0.01f, node({d(1, j - 1), d(1, j)}));
  for (int i = 2; i <= ni; ++i) {
    dn(i, 1) = node({d(i - 1, 1), d(i, 1)});
    dn(i, nj + 1) = node({d(i - 1, nj), d(i, nj)});
  }
  for (int i = 1; i <= ni - 1; ++i)
    for (int j = 1; j <= nj - 1; ++j)
      dn(i + 1, j + 1) = std::max(0.01f, node({d(i, j), d(i + 1, j), d(i, j + 1), d(i + 1, j + 1)}));
  dn(ni + 1, 1) = d(ni, 1);
  dn(ni + 1, nj + 1) = d(ni, nj);
  for (int j = 2; j <= nj; ++j) dn(ni + 1, j) = std::max(0.01f, node({d(ni, j - 1), d(ni, j)}));
}

// Averages cell currents onto the same corner nodes as wave_node_depths. An inner node takes four
// cells, a side node two and a grid corner one; dry cells are included with whatever current they
// hold.
void wave_node_currents() {
  WAVE_GRID_DATA& w = wave;
  const int ni = w.NI, nj = w.NJ;
  for (int j = 1; j <= nj + 1; ++j)
    for (int i = 1; i <= ni + 1; ++i) {
      double su = 0, sv = 0;
      int n = 0;
      for (int b = j - 1; b <= j; ++b)
        for (int a = i - 1; a <= i; ++a)
          if (a >= 1 && a <= ni && b >= 1 && b <= nj) {
            su += w.ucur(a, b);
            sv += w.vcur(a, b);
            ++n;
          }
      w.ucurn(i, j) = n ? static_cast<float>(su / n) : 0.0f;
      w.vcurn(i, j) = n ? static_cast<float>(sv / n) : 0.0f;
    }
}

// Passes the finished grid on to the march. It needs ni1 and nj1 from WAVE_STRUCTURE_REFRESH, and
// the ibwd set here is what lets WAVE_SPECTRUM_SOLVE run its backward sweep.
void WAVE_HANDOVER() {
  WAVE_GRID_DATA& w = wave;
  w.nis = w.ni1 - 1;
  w.njs = w.nj1 - 1;
  w.ifwd = w.iark > 0 ? 1 : 0;
  w.ibwd = w.iarkr > 0 ? 1 : 0;
  for (int j = 1; j <= w.NJ; ++j) w.dirrow(j) = w.dir_bnd;
}

void WAVE_RESTORE_ORIENTATION() {
  WAVE_GRID_DATA& w = wave;
  // Undoes the exchange of extents of a quarter turn. irot stays as it was, so a second call would
  // swap them again.
  if (w.irot & 1) std::swap(w.NI, w.NJ);
}

}  // namespace vrx
