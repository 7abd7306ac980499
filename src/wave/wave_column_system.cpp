// Column system of one stretch (rows jstart..jend of column i) and one
// frequency: the steady wave-action balance by first-order upwind finite
// volumes. Propagation along the march is implicit from the upstream column
// (right-hand side); across the rows and across the direction bins
// (refraction by depth and current) the fluxes are upwinded; diffraction is
// a diffusion scaled by akap; sources are wind input (rate and seed),
// whitecapping, bottom friction, mud, nonlinear transfer and depth breaking
// (the larger of breaking and whitecapping). The first and last rows of the
// stretch close it by cell type, reflecting into the mirrored direction
// where a listed wall stands.
//
// Row p = (j - jstart) nd + m; slots 1 diagonal, 2 cell j-1, 3 cell j+1,
// 4 direction m-1, 5 direction m+1.
#include <omp.h>

#include <algorithm>
#include <atomic>
#include <cmath>

#include "wave/wave_column.h"
#include "wave/wave_driver.h"
#include "wave/wave_solver.h"

namespace vrx {

float WAVE_RFL_COEF(int i, int j) {
  const WAVE_GRID_DATA& w = wave;
  for (int k = 1; k <= w.nfr; ++k)
    if (w.ifr[k] == i && w.jfr[k] == j) return w.cfr[k];
  return 0.0f;
}

float WAVE_RFL_ANGLE(int i, int j) {
  const WAVE_GRID_DATA& w = wave;
  for (int k = 1; k <= w.nfr; ++k)
    if (w.ifr[k] == i && w.jfr[k] == j) return w.afr[k];
  return 0.0f;
}

namespace {

constexpr int kAssembleRowsPerThread = 1024;

struct EdgeWave {
  float k, cp, cg, sig, dsdh;
  bool blocked;  // an opposing current stops the waves of this direction
};

EdgeWave edge_wave(float th, float h, float u, float v, float omega, float g, float kh0, float k0) {
  EdgeWave e;
  e.blocked = !wave_dispersion_from(th, h, u, v, omega, kh0, k0, e.cp, e.cg, e.sig, e.k);
  const float ch = std::cosh(std::min(10.0f, e.k * h));
  e.dsdh = (g / 2.0f) * e.k * e.k / (ch * ch * e.sig);
  return e;
}

// Replaces the coupling of slot `slot` (2 lower side, 3 upper side) of row p
// by the reflection into the mirrored direction of the same cell.
void reflect_row(const WaveWork& ww, int p, int slot, int m, float phim, int i, int j) {
  WAVE_GRID_DATA& w = wave;
  const int nd = w.ndw;
  const float psi = WAVE_RFL_ANGLE(i, j) * w.pi / 180.0f;
  const float rc = w.ifwd == 1 ? WAVE_RFL_COEF(i, j) : 0.0f;
  const bool reflected = (slot == 2) ? (psi > phim) : (phim > psi);
  const float a = reflected ? ww.wave_wcoef(slot, p) * rc * rc : 0.0f;
  const int pm = p + (nd - 1) - 2 * m + static_cast<int>(2.0f * psi / w.dth) + 2;
  for (int k = 1; k <= 5; ++k) {
    if (k == slot) continue;
    if (ww.wave_wcol(k, p) == pm && pm != 0) {
      ww.wave_wcoef(k, p) += a;  // the mirrored variable is already a neighbour
      return;
    }
  }
  ww.wave_wcoef(slot, p) = a;
  ww.wave_wcol(slot, p) = pm;
}

}  // namespace

void WAVE_COLUMN_ASSEMBLE(const WaveWork& ww, int i, int jstart, int jend, int& n, float f, float df, int ifr,
                          int icap) {
  WAVE_GRID_DATA& w = wave;
  const int nd = w.ndw;
  const float g = w.grav, dth = w.dth, pi = w.pi;
  n = nd * (jend - jstart + 1);

  // ---- constants of the call ----
  const float omega = w.twopi * f;
  const float w2 = omega * omega;
  float g0 = 2e-5f * w2 / (g * dth * 0.03f);
  float k0 = 0.01f * std::pow(omega, 3.5f) / (g * dth * df);
  if (nd == 7 && w.iprpw == 2) {
    g0 = 2.7e-5f * w2 / (g * dth * 0.03f);
    k0 = 0.012f * std::pow(omega, 3.5f) / (g * dth * df);
  }
  const float w5 = w2 * w2 * omega;
  const float a1 = w5 / (8.0f * pi * pi * df * df * df * df * g);
  const float a2 = w5 * w2 * omega / (2.0f * pi * pi * dth * dth * df * df * df * g);
  // the record's wind; a wind field gives every row its own (below)
  const float wrec = w.wnd_spd;
  // the wind's reach builds up over the first few hundred metres of fetch,
  // measured from the seaward column; a sub-step takes the reach at its
  // middle
  const int nsub = std::max(1, w.xsub);
  const float sublen = w.xstep / static_cast<float>(nsub);
  const float xmid = w.xmarch - (static_cast<float>(nsub - std::min(ww.sub, nsub)) + 0.5f) * sublen;
  const float reach = std::tanh(std::max(0.0f, xmid) / 200.0f);
  float kappa = w.akap;
  if (i <= icap && w.akap >= 1.0f) kappa = 1.0f;
  if (w.ivar2(clampi(i, 1, static_cast<int>(w.ivar2.size()))) == 0) kappa = std::min(kappa, 1.0f);
  const float kap = 1e-4f * kappa;
  const float ffast =
      w.fastflag == 2 ? std::pow((w.nd + 1.0f) / (nd + 1.0f), 1.4f) : 1.0f;
  const float fpw = std::min(1.25f, 3.0f * w.fpm) / omega;
  const float psat =
      w5 * std::exp(0.74f * std::min(10.0f, fpw * fpw * fpw * fpw)) / (0.03f * dth);
  const float phishift = w.iview > 0 ? dth / 2.0f : 0.0f;
  // per-bin angles and their sines and cosines, the same for every row
  float cosm[WAVE_MAX_DIR + 2], sinm[WAVE_MAX_DIR + 2], phi[WAVE_MAX_DIR + 2];
  for (int m = 1; m <= nd; ++m) {
    const float thm = w.theta[m];
    cosm[m] = std::cos(thm);
    sinm[m] = std::sin(thm);
    phi[m] = -pi / 2.0f + m * dth - phishift;
  }

  for (int p = 1; p <= n; ++p) {
    for (int k = 1; k <= 5; ++k) {
      ww.wave_wcoef(k, p) = 0.0f;
      ww.wave_wcol(k, p) = 0;
    }
    ww.wrhs(p) = 0.0f;
  }
  int n45 = 0;
  if (w.igrav == 1)
    for (int j = jstart; j <= jend; ++j)
      if (w.celltype(i, j) == 4 || w.celltype(i, j) == 5) ++n45;
  const bool damp = w.igrav >= 2 || (w.igrav == 1 && n45 >= 2);

  // the rows are independent (each writes its own system rows, action and
  // breaking cell): a large stretch built outside the frequency-parallel
  // solve shares its rows among the threads, all in the caller's work area
  // a thread takes at least kAssembleRowsPerThread system rows (directions x
  // cells); smaller stretches are built on the calling thread
  const int nthreads =
      omp_in_parallel() ? 1 : std::max(1, std::min(omp_get_max_threads(), n / kAssembleRowsPerThread));
  const bool rows_parallel = nthreads > 1;
  // the march step spans columns iu+1..i: the upstream column is iu, and the
  // along-march differences run from the step's left face (column il) to the
  // cell's right face, over the step's length xstep
  const int iu = std::max(1, i - w.kstep), il = iu + 1;
  const int lside = w.kstep > 1 ? 3 : 1;
#pragma omp parallel for schedule(static) if (rows_parallel) num_threads(nthreads)
  for (int j = jstart; j <= jend; ++j) {
    const int r = j - jstart + 1;
    const int ctype = w.celltype(i, j);
    const float depth = w.dtot(i, j);
    const float tp = (i > 1) ? w.tp_fld(iu, j) : (w.dmax1 < 0.01f ? 1.0f : w.TP);
    // wind of the row: the field's own where there is one
    float wsp = wrec, wdirn = w.wnd_dir;
    if (w.windflag > 0) {
      const float ux = w.uwnd(i, j), vy = w.vwnd(i, j);
      wsp = std::sqrt(ux * ux + vy * vy);
      wdirn = std::atan2(vy, ux);
    }
    // the wind's reach and the threshold of the nonlinear transfer follow
    // the wind over the row, as its growth does
    const float wreach = wsp * reach;
    const float lambda = (wsp >= 0.1f && w.hs_in < 0.5f) ? 1.5f : 10.0f;
    const float rho = wsp > 0.1f ? w.twopi / (tp + 1.0f) / omega : w.twopi / tp / omega;
    const float grow = (w.nonln == 1 && wsp > 0.1f) ? 1.5f * g0 : g0;
    bool nonlin = false;
    float a1r = 0.0f, a2r = 0.0f;
    if (w.nonln == 1 && rho < lambda) {
      nonlin = true;
      const float mu = std::min(lambda, rho);
      const float ha = std::fabs(depth);
      const float fd = std::min(std::tanh((ha / 100.0f) * (ha / 100.0f)),
                                std::cosh(std::min(9.424f, w2 * ha / g)) / 6200.0f);
      const float mu12 = std::pow(mu, 12.0f) * fd * fd;
      a1r = mu12 * a1;
      a2r = mu12 * a2;
    }
    const float hu = i > 1 ? w.hs_fld(iu, j) : w.hs_in;
    const float mudf = std::min(1.0f, hu / (std::fabs(depth) + 0.01f));
    const float mudp = w.imud >= 0 ? w.mud(i, j) * mudf
                                   : std::sqrt(2.0f * w.mud(i, j) / omega) * mudf;
    const float dy = dyrow(j);
    const float ay = 2.0f * kap / (omega * dy * dy);
    // face values and differences from the cell's four corners
    const float u11 = ucurn_at(i, j), u21 = ucurn_at(i + 1, j);
    const float u12 = ucurn_at(i, j + 1), u22 = ucurn_at(i + 1, j + 1);
    const float v11 = vcurn_at(i, j), v21 = vcurn_at(i + 1, j);
    const float v12 = vcurn_at(i, j + 1), v22 = vcurn_at(i + 1, j + 1);
    const float d11 = dnode_at(i, j), d21 = dnode_at(i + 1, j);
    const float d12 = dnode_at(i, j + 1), d22 = dnode_at(i + 1, j + 1);
    const float ul = (ucurn_at(il, j) + ucurn_at(il, j + 1)) / 2.0f, ur = (u21 + u22) / 2.0f;
    const float vb = (v11 + v21) / 2.0f, vt = (v12 + v22) / 2.0f;
    const float dxu = ur - ul, dyu = ((u12 + u22) - (u11 + u21)) / 2.0f;
    const float dxv = (v21 + v22) / 2.0f - (vcurn_at(il, j) + vcurn_at(il, j + 1)) / 2.0f,
                dyv = ((v12 + v22) - (v11 + v21)) / 2.0f;
    const float dxh = (d21 + d22) / 2.0f - (dnode_at(il, j) + dnode_at(il, j + 1)) / 2.0f,
                dyh = ((d12 + d22) - (d11 + d21)) / 2.0f;
    const float h = std::max(0.01f, depth);
    const float uc = w.ucur(i, j), vc = w.vcur(i, j);
    float onset = 0.0f;
    const float brk = wave_break_rate(ww, w.iwvbk, ctype, i, r, j, uc, vc, onset);
    const float xs = w.xstep;
    // the transport along the march is taken over one sub-step of the step
    const float xsub = xs / static_cast<float>(std::max(1, w.xsub));
    // A breaking rate that switches on at a finite value is taken at the
    // height the row had in the column finished last and held over the
    // whole step. Where the waves cross the step in less time than the rate
    // needs to bring them down to the onset height, the held rate would take
    // them far below it, where the formula gives no breaking at all. The
    // rate is bounded so that breaking alone never takes a row below the
    // onset height within the step: over each of the n sub-steps a bin whose
    // action leaves the cell at the rate rx keeps at least the share
    // 1/ratio^(1/n) of it, the rate at most rx (ratio^(1/n) - 1), ratio being
    // the row's energy over the energy at the onset. The bound acts only
    // where the row is within one step's loss of the onset: a resolved step
    // keeps the formula's rate.
    bool brk_bounded = false;
    float brk_share = 0.0f;
    // The wind's input of the step is held too, and a row brought down to
    // the onset height by the step's end would end the step above it by the
    // wind's growth over the whole step, more the longer the step: the level
    // a sea reaches where breaking holds it would rise with the cell size.
    // Breaking may also take up the wind's input of all but one of the
    // sub-steps, so that a long step ends where a step of one sub-step ends.
    const float wind_part = 1.0f - 1.0f / static_cast<float>(nsub);
    if (brk > 0.0f && onset > 0.0f) {
      brk_bounded = true;
      const float ratio = w.hcol_row[j] / onset;
      brk_share = ratio > 1.0f ? std::pow(ratio * ratio, 1.0f / static_cast<float>(nsub)) - 1.0f : 0.0f;
    }
    const float gam = damp ? std::tanh(5.0f * f * hu * hu) * std::tanh(std::sqrt(g * hu) / (wsp + 0.01f))
                           : 1.0f;
    const bool interior = j != jstart && j != jend;
    const float wcdamp = 1.0f + 5.0f * std::tanh(w.rowhs(j));
    // friction factor of the row (the wave number enters per direction)
    float q = i >= 2 ? hu / std::sqrt(h) : 0.01f;
    float cf = w.fric(i, j);
    if (cf > 0.08f && q > 0.5f) cf = 0.08f + (cf - 0.08f) * (w.TP >= 8.0f ? 0.25f : 0.5f);
    const float ffric = q * (w2 / (2.0f * std::sqrt(g))) * cf;

    // the waves at the two edges of every bin; the upper edge of bin m is
    // the lower edge of bin m+1 whenever both angles round alike
    EdgeWave elo[WAVE_MAX_DIR + 2], ehi[WAVE_MAX_DIR + 2];
    float kh0, k0w;
    wave_first_guess(h, omega, kh0, k0w);
    // without a current the edge waves do not depend on the direction
    const bool still = wave_still(uc, vc);
    const EdgeWave still_wave = still ? edge_wave(0.0f, h, uc, vc, omega, g, kh0, k0w) : EdgeWave{};
    float th_hi_prev = 0.0f;
    for (int m = 1; m <= nd; ++m) {
      const float thlo = w.theta[m] - dth / 2.0f, thhi = w.theta[m] + dth / 2.0f;
      if (still) {
        elo[m] = ehi[m] = still_wave;
      } else {
        if (m > 1 && thlo == th_hi_prev)
          elo[m] = ehi[m - 1];
        else
          elo[m] = edge_wave(thlo, h, uc, vc, omega, g, kh0, k0w);
        ehi[m] = edge_wave(thhi, h, uc, vc, omega, g, kh0, k0w);
      }
      th_hi_prev = thhi;
    }
    // turning speed of every bin, divided by the bin width, at the bin's own
    // angle: the action leaving a bin across either face turns at the speed
    // of the waves it holds (the speed at the face nearer the normal, taken
    // for both, would lag the turning by the ratio sin(theta - dth/2)/sin(theta))
    float cbin[WAVE_MAX_DIR + 2];
    for (int m = 1; m <= nd; ++m) {
      const float se = sinm[m], ce = cosm[m];
      const float dsk = (elo[m].dsdh / elo[m].k + ehi[m].dsdh / ehi[m].k) / 2.0f;
      cbin[m] = (dsk * (dxh / xs * se - dyh / dy * ce) + (dxu * se * ce + dxv * se * se) / xs -
                 (dyu * ce * ce + dyv * se * ce) / dy) *
                gam / dth;
    }
    for (int m = 1; m <= nd; ++m) {
      const int p = (r - 1) * nd + m;
      const int c = r - 1;  // lower corner row offset
      const float cgl = (ww.cg_corner(c, lside, m) + ww.cg_corner(c + 1, lside, m)) / 2.0f;
      const float cl = (ww.cp_corner(c, lside, m) + ww.cp_corner(c + 1, lside, m)) / 2.0f;
      const float cgr = (ww.cg_corner(c, 2, m) + ww.cg_corner(c + 1, 2, m)) / 2.0f;
      const float cr = (ww.cp_corner(c, 2, m) + ww.cp_corner(c + 1, 2, m)) / 2.0f;
      const float cgb = (ww.cg_corner(c, 1, m) + ww.cg_corner(c, 2, m)) / 2.0f;
      const float cb = (ww.cp_corner(c, 1, m) + ww.cp_corner(c, 2, m)) / 2.0f;
      const float cgt = (ww.cg_corner(c + 1, 1, m) + ww.cg_corner(c + 1, 2, m)) / 2.0f;
      const float ct = (ww.cp_corner(c + 1, 1, m) + ww.cp_corner(c + 1, 2, m)) / 2.0f;
      const float qbt = cb * cgb + ct * cgt, qlr = cl * cgl + cr * cgr;
      const float cs = cosm[m], sn = sinm[m];
      const float rxl = (cgl * cs + ul) / xsub, rxr = (cgr * cs + ur) / xsub;
      const float ryb = (cgb * sn + vb) / dy, ryt = (cgt * sn + vt) / dy;
      const float dd = kap * (qlr / (dy * dy) + qbt / (xs * xs)) / (4.0f * omega);
      const EdgeWave& lo = elo[m];
      const EdgeWave& hi = ehi[m];
      const float kbar = (lo.k + hi.k) / 2.0f;
      const float cgm = (lo.cg + hi.cg) / 2.0f;
      const float nn = (lo.cg + hi.cg) / (lo.cp + hi.cp);
      const float kbh = (lo.k * h + hi.k * h) / 2.0f;
      const float kth = kap * kbar * cgm / (dth * dth);
      // whitecapping on the upstream action
      float nact = ww.wave_wdir(j, m);
      const float phim = phi[m];
      float wc = 0.0f;
      // no whitecapping without wind, forward or reflected
      if (!(wsp < 0.01f)) {
        const float aw = nact > 0.0f ? 2.0f * std::sqrt(omega * nact) : 0.0f;
        wc = cgb * k0 *
             std::min(2.0f, (1.0f + 0.3f * wsp) /
                                std::sqrt(wsp * wsp + 2.0f * wsp * cgb * std::cos(wdirn - phim) +
                                          cgb * cgb + 0.1f)) /
             std::tanh(kbh) * std::pow(aw / cb, 1.5f);
        if (w.ibwd_run == 0) wc /= wcdamp;
      }
      // wind input: growth rate and seed level
      float gw = 0.0f;
      if (w.ibwd_run == 0 && wsp >= 0.1f) {
        float s = wreach * std::cos(wdirn - phim) - cgb;
        if (depth < 5.0f) s *= 2.0f - std::tanh(depth / 2.0f);
        const float sp = w.nonln == 1 ? std::max(1.0f, s) : std::max(0.0f, s);
        const float rr = wsp > cgb ? wsp / cgb : 1.0f;
        gw = grow * sp * std::log10(rr) / rr;
        if (i >= 2) {
          gw /= 0.5f * (1.0f - std::tanh(depth / 5.0f)) + 0.8f + 3.0f * std::tanh(w.rowhs(j));
          const float cc = std::cos((w.dpeak_row[j] - wdirn) / 2.0f) * std::cos((wdirn - phim) / 2.0f);
          const float c2 = cc * cc, c4 = c2 * c2, c8 = c4 * c4;
          gw *= c8 * c2;
        }
        gw *= std::sqrt(ffast);
        float seed = sp * w.wsw[m] / rr / psat * ffast;
        if (i >= 2 && w.dtot(iu, j) < 0.1f) seed = 0.0f;
        nact = std::max(nact, seed);
        ww.wave_wdir(j, m) = nact;
      }
      const float shk = std::sinh(std::min(5.0f, kbh));
      const float ff = ffric / (shk * shk);
      if (w.iprpw == 3 && ctype == 2) gw = wc = 0.0f;
      // diagonal
      float mudt;
      if (w.imud >= 0)
        mudt = 4.0f * w2 / (cb * cb) * mudp;
      else
        mudt = kbar * kbar * mudp * cgm / (2.0f * kbh + std::sinh(std::min(5.0f, 2.0f * kbh)));
      // Local sources. Where the wind outgrows the losses the net growth
      // enters as the rate that grows the action over the sub-step by
      // exp(a), a = net rate / outflow rate, as along a ray of frozen rates:
      // as -net itself the implicit step would grow it by 1/(1 - a), more
      // the longer the step (and without bound as a nears 1).
      const float brkm = brk_bounded ? std::min(brk, std::max(0.0f, rxr) * brk_share + gw * wind_part) : brk;
      const float net = gw - std::max(brkm, wc);
      const float src = net > 0.0f && rxr > 0.0f ? rxr * std::expm1(-net / rxr) : -net;
      float diag = mudt + std::max(0.0f, rxr) + ay * qbt / 2.0f + ff + src;
      if (nonlin) {
        const float neps = nact + 1e-10f;
        if (kbh < pi) {
          const float nm = m > 1 ? ww.wave_wdir(j, m - 1) : nact;
          const float np = m < nd ? ww.wave_wdir(j, m + 1) : nact;
          const float t = 2.0f * nn - 1.0f;
          const float qq =
              (((t * t * std::cosh(std::min(10.0f, 2.0f * kbh)) + 1.0f) / 2.0f) / (nn * nn) - 1.0f) /
              (nn * omega);
          const float n2 = nn * nn;
          diag -= a2r * kbar * kbar * kbar * qq * n2 * n2 *
                  (nm * nm * nm + np * np * np - 2.0f * nact * nact * nact) / neps;
        }
        const float e0 = spec_col(j, ifr, m);
        const float em = ifr > 1 ? spec_col(j, ifr - 1, m) : 0.0f;
        const float ep = ifr < w.nfw ? spec_col(j, ifr + 1, m) : 0.0f;
        const float n2 = nn * nn;
        diag -= a1r * kbar * kbar * kbar * n2 * n2 * nn *
                (3.0f * ep * ep * ep - em * em * em - 2.0f * e0 * e0 * e0) / neps;
      }
      diag += std::max(0.0f, ryt) - std::min(0.0f, ryb);
      diag += std::fabs(cbin[m]);
      if (interior) diag += dd;
      diag += 2.0f * kth;
      ww.wave_wcoef(1, p) = diag;
      ww.wave_wcol(1, p) = p;
      // couplings
      ww.wave_wcoef(2, p) = ay * (qbt / 4.0f - cb * cgb) - std::max(0.0f, ryb);
      ww.wave_wcol(2, p) = p - nd;
      ww.wave_wcoef(3, p) = ay * (qbt / 4.0f - ct * cgt) + std::min(0.0f, ryt);
      ww.wave_wcol(3, p) = p + nd;
      if (m > 1) {
        ww.wave_wcoef(4, p) = -std::max(0.0f, cbin[m - 1]) - kth;
        ww.wave_wcol(4, p) = p - 1;
      }
      if (m < nd) {
        ww.wave_wcoef(5, p) = std::min(0.0f, cbin[m + 1]) - kth;
        ww.wave_wcol(5, p) = p + 1;
      }
      // inflow from the upstream column (none behind a dry cell)
      if (ctype >= 6 && ctype <= 9)
        ww.wrhs(p) = 0.0f;
      else
        ww.wrhs(p) = std::max(0.0f, rxl) * nact + (interior ? dd * nact : 0.0f);
      // closures of the first and last row
      if (j == jstart) {
        if (ctype == 2) {
          ww.wave_wcoef(1, p) += ww.wave_wcoef(2, p);
          ww.wave_wcoef(2, p) = 0.0f;
          ww.wave_wcol(2, p) = 0;
        } else if (ctype == 3) {
          ww.wave_wcoef(2, p) = 0.0f;
          ww.wave_wcol(2, p) = 0;
        } else if (ctype == 9) {
          ww.wave_wcoef(2, p) = 0.0f;
          ww.wave_wcol(2, p) = 0;
          ww.wrhs(p) = 0.0f;
        } else if (ctype == 4 || ctype == 6) {
          reflect_row(ww, p, 2, m, phim, i, j);
        }
      }
      if (j == jend) {
        if (ctype == 2) {
          ww.wave_wcoef(1, p) += ww.wave_wcoef(3, p);
          ww.wave_wcoef(3, p) = 0.0f;
          ww.wave_wcol(3, p) = 0;
        } else if (ctype == 3) {
          ww.wave_wcoef(3, p) = 0.0f;
          ww.wave_wcol(3, p) = 0;
        } else if (ctype == 9) {
          ww.wave_wcoef(3, p) = 0.0f;
          ww.wave_wcol(3, p) = 0;
          ww.wrhs(p) = 0.0f;
        } else if (ctype == 5 || ctype == 7) {
          reflect_row(ww, p, 3, m, phim, i, j);
        }
      }
      // Where an opposing current blocks the waves of this frequency and
      // direction, none travel on: the action that reaches the cell breaks
      // there and none is left in it (without this the still-water wave
      // would carry it on against the current, squeezed ever higher).
      if (lo.blocked || hi.blocked) {
        ww.wave_wcoef(1, p) = 1.0f;
        for (int k = 2; k <= 5; ++k) {
          ww.wave_wcoef(k, p) = 0.0f;
          ww.wave_wcol(k, p) = 0;
        }
        ww.wrhs(p) = 0.0f;
        std::atomic_ref<int>(wave_run.blocked(i, j)).store(1, std::memory_order_relaxed);
      }
    }
  }
}

}  // namespace vrx
