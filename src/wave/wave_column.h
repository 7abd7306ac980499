// Layouts of the spectral solver's column arrays and safe readers of the
// local grid (internal to src/wave).
//
// Column arrays hold one grid column of the march: rows j = 0..NJ+1 (row 0
// and NJ+1 are spare), working frequencies f = 1..nf, direction bins
// m = 1..nd. (j, f, m) lies at j + ld (f - 1) + ld nf (m - 1): rows fastest,
// so one frequency and direction of a whole column is contiguous.
//
// Reads one column or row beyond the local grid (column NI+1 in the corner
// kinematics, the slopes and the reflection tests) go through the readers
// below: cell sizes and depths repeat the last column or row, the cell type
// there is dry. They never touch another row's memory.
#pragma once
#include <algorithm>
#include <cmath>
#include <cstddef>

#include "wave/wave_grid_data.h"

namespace vrx {

inline int wave_nd() { return wave.ndw; }

inline std::size_t per_slot2() { return static_cast<std::size_t>(wave.col_ld) * wave.col_nd; }
inline std::size_t per_slot_sys() { return static_cast<std::size_t>(wave.col_nsys) + 1; }

inline std::size_t col3(int j, int f, int m) {
  return static_cast<std::size_t>(j) +
         static_cast<std::size_t>(wave.col_ld) *
             (static_cast<std::size_t>(f - 1) +
              static_cast<std::size_t>(wave.col_nf) * static_cast<std::size_t>(m - 1));
}
inline float& spec_col(int j, int f, int m) { return wave.spec_col[col3(j, f, m)]; }
inline float& spec_prev(int j, int f, int m) { return wave.spec_prev[col3(j, f, m)]; }
inline float& wk(int j, int f, int m) { return wave.wk[col3(j, f, m)]; }
// erow(j, 0): total energy of row j; erow(j, f): energy of frequency f
inline float& erow(int j, int f) {
  return wave.erow[static_cast<std::size_t>(j) + static_cast<std::size_t>(wave.col_ld) * f];
}
inline std::size_t col2(int j, int m) {
  return static_cast<std::size_t>(j) + static_cast<std::size_t>(wave.col_ld) * (m - 1);
}
// corner speeds: corner row offset c = 0..rows, side s = 1 (column i), 2
// (column i+1) or 3 (the left face of a march step over several columns)
inline std::size_t corner3(int c, int s, int m) {
  return static_cast<std::size_t>(c) +
         static_cast<std::size_t>(wave.col_ld) *
             (static_cast<std::size_t>(s - 1) + 3 * static_cast<std::size_t>(m - 1));
}

// The work area of one frequency's column solve: its slot of the work arrays
// (action, kinematics, corner speeds, peak wave per row, the column system).
// Without nonlinear transfer the frequencies of a column are independent and
// are solved side by side, each thread in its own slot; a serial solve uses
// slot 0. Every routine of the solve takes the area it works in.
// last_frequency tells the breaking formulas that the cell results they
// record will stand (the last frequency's values are kept, as a serial solve
// leaves them).
struct WaveWork {
  int slot = 0;
  bool last_frequency = true;
  int sub = 1;  // sub-step of the march step being solved, 1..wave.xsub

  std::size_t base(std::size_t per_slot) const { return per_slot * static_cast<std::size_t>(slot); }
  float& sig_col(int j, int m) const { return wave.sig_col[base(per_slot2()) + col2(j, m)]; }
  float& sig_prev(int j, int m) const { return wave.sig_prev[base(per_slot2()) + col2(j, m)]; }
  float& wave_wdir(int j, int m) const { return wave.wdir[base(per_slot2()) + col2(j, m)]; }
  float& wsave(int j, int m) const { return wave.wsave[base(per_slot2()) + col2(j, m)]; }
  // per-row values of the stretch (r) or of the grid row (j)
  float& hpk_row(int r) const { return wave.hpk_row[base(wave.col_ld) + r]; }
  float& slope_row(int r) const { return wave.slope_row[base(wave.col_ld) + r]; }
  float& lpk_row(int r) const { return wave.lpk_row[base(wave.col_ld) + r]; }
  float& cpk_row(int r) const { return wave.cpk_row[base(wave.col_ld) + r]; }
  float& sigpk_row(int r) const { return wave.sigpk_row[base(wave.col_ld) + r]; }
  float& khpk_row(int r) const { return wave.khpk_row[base(wave.col_ld) + r]; }
  float& wsum(int j) const { return wave.wsum[base(wave.col_ld) + j]; }
  float& cp_corner(int c, int s, int m) const { return wave.cp_corner[base(3 * per_slot2()) + corner3(c, s, m)]; }
  float& cg_corner(int c, int s, int m) const { return wave.cg_corner[base(3 * per_slot2()) + corner3(c, s, m)]; }
  // column system, rows p = 1..n
  float* wcoef_base() const { return wave.wcoef.data() + base(5 * per_slot_sys()); }
  int* wcol_base() const { return wave.wcol.data() + base(5 * per_slot_sys()); }
  float& wave_wcoef(int k, int p) const { return wcoef_base()[5 * static_cast<std::size_t>(p - 1) + (k - 1)]; }
  int& wave_wcol(int k, int p) const { return wcol_base()[5 * static_cast<std::size_t>(p - 1) + (k - 1)]; }
  // right-hand side, iterate and previous sweep, indexed by p = 1..n
  float* wrhs_base() const { return wave.wrhs.data() + base(per_slot_sys()); }
  float* wsol_base() const { return wave.wsol.data() + base(per_slot_sys()); }
  float* wprev_base() const { return wave.wprev.data() + base(per_slot_sys()); }
  float& wrhs(int p) const { return wrhs_base()[p]; }
  float& wsol(int p) const { return wsol_base()[p]; }
};

// point spectra (p, f, m) and arrivals at backward-reflection cells (k, f, m)
inline std::size_t pt3(int np, int p, int f, int m) {
  return static_cast<std::size_t>(p - 1) +
         static_cast<std::size_t>(np) *
             (static_cast<std::size_t>(f - 1) +
              static_cast<std::size_t>(wave.col_nf) * static_cast<std::size_t>(m - 1));
}
inline float& spec_rfl(int k, int f, int m) {
  return wave.spec_rfl[pt3(wave.nbr > 0 ? wave.nbr : 1, k, f, m)];
}

// Safe readers of the local grid (see the header comment).
inline int clampi(int v, int lo, int hi) { return v < lo ? lo : (v > hi ? hi : v); }
inline float dep_at(int i, int j) {
  return wave.dtot(clampi(i, 1, wave.NI), clampi(j, 1, wave.NJ));
}
inline float dxcol(int i) { return wave.dxl(clampi(i, 1, wave.NI)); }
inline float dyrow(int j) { return wave.dyl(clampi(j, 1, wave.NJ)); }
inline int type_at(int i, int j) {
  if (i < 1 || i > wave.NI || j < 1 || j > wave.NJ) return 0;
  return wave.celltype(i, j);
}
inline float dnode_at(int i, int j) {
  return wave.dnode(clampi(i, 1, wave.NI + 1), clampi(j, 1, wave.NJ + 1));
}
inline float ucurn_at(int i, int j) {
  return wave.ucurn(clampi(i, 1, wave.NI + 1), clampi(j, 1, wave.NJ + 1));
}
inline float vcurn_at(int i, int j) {
  return wave.vcurn(clampi(i, 1, wave.NI + 1), clampi(j, 1, wave.NJ + 1));
}

// Sizes the column arrays for the pass's rows, working frequencies and
// directions, the point spectra and the reflection arrivals (grows only).
void wave_solver_shape();

// Direction bin of an angle a measured from the marching direction's
// neighbour: trunc((a + pi/2 - dth)/dth + 1.5), evaluated in double so that
// an exact half-bin tie (odd bin counts) is not lost to rounding, clamped to
// 1..ndw.
int wave_dir_bin(float a);

// The dispersion relation in two parts: the still-water first guess, which
// depends on the depth and the frequency only, and the rest. Without any
// current the result does not depend on the direction either: callers
// evaluate it once per depth and frequency (the same bits as per direction).
void wave_first_guess(float h, float omega, float& kh0, float& k0);
// False where an opposing current blocks the waves (no wave of the
// frequency travels forward against it): the still-water wave is given.
bool wave_dispersion_from(float theta, float h, float u, float v, float omega, float kh0, float k0,
                          float& cp, float& cg, float& sigma, float& k);
inline bool wave_still(float u, float v) { return u == 0.0f && v == 0.0f; }

// Longest along-march sub-step of wind growth (m). Under wind the growth of
// a step longer than this is solved in equal sub-steps, each from the action
// the one before left: the whitecapping and the wind's reach of a sub-step
// are those at its start and middle, which drift over a long step.
constexpr float kWindSubstep = 100.0f;

// March distance over which the growth limiters allow their factor (m). A
// step or sub-step longer than this may grow by the factor raised to its
// length over this distance, so that the limit on growth per metre of fetch
// does not tighten as the cells grow; a shorter step keeps the whole factor.
constexpr float kGrowthLimitLength = 25.0f;

// Exponent of a growth limiter's factor over a march step of length x (m).
inline float wave_growth_limit_power(float x) { return std::max(1.0f, x / kGrowthLimitLength); }

// Sub-steps of the current march step (w.xstep): 1 without wind and in the
// backward sweep.
inline int wave_wind_substeps() {
  const WAVE_GRID_DATA& w = wave;
  if (w.wnd_spd < 0.1f || w.ibwd_run != 0 || !(w.xstep > kWindSubstep)) return 1;
  return static_cast<int>(std::ceil(w.xstep / kWindSubstep - 1e-4f));
}

// Bound on the peak period the column statistics give a young sea from a
// calm boundary under wind, by its height h (m); 0 where no bound applies.
inline float wave_young_sea_period_cap(float h) {
  const WAVE_GRID_DATA& w = wave;
  if (!(w.istr_seen == 0 && w.hs_in < 0.3f && w.wnd_spd > 0.1f)) return 0.0f;
  return std::max(1.0f, 0.5f * (std::sqrt(h / 0.04f) + w.tp_in));
}

// Level of the saturation range of a wind sea, alpha of the energy density
// alpha g^2 (2 pi)^-4 f^-5 in deep water; over finite depth the density a
// saturated sea holds at wave number k with group speed cg, alpha pi/(k^3 cg)
// (m^2/Hz). A bin above it under wind breaks down to it.
constexpr float kSatAlpha = 0.02f;

// The highest significant height a sea can carry over depth d (m) with its
// spectral peak at wave number kp (rad/m), over a bed that shoals by `slope`
// along the waves (positive where the depth decreases):
// b/kp tanh(gamma kp d / b). In deep water the steepness limit, Hs at most
// b/kp (0.095 of the peak wavelength; single waves break at 0.14); in
// shallow water the depth limit gamma d, 0.45 of the depth over a flat bed,
// where a wind sea saturates, rising with the slope to the surf-zone level
// (0.95 of the depth at a slope of 1:100, more on steeper beds), since waves
// carried up a slope reach shallower water before they can break down.
constexpr float kSeaSteepnessLimit = 0.6f;
constexpr float kSeaDepthLimitFlat = 0.45f;
constexpr float kSeaDepthLimitSlope = 50.0f;
inline float wave_sea_height_limit(float d, float kp, float slope) {
  const float gam = kSeaDepthLimitFlat + kSeaDepthLimitSlope * std::max(0.0f, slope);
  const float b = kSeaSteepnessLimit;
  return b / kp * std::tanh(gam * kp * d / b);
}

// Breaking rate of row r (grid row j) of the stretch by the option iwvbk.
// `onset` receives the significant height below which the formula's rate
// drops to 0 from a finite value (0 for the formulas whose rate falls off
// smoothly, and where nothing breaks).
float wave_break_rate(const WaveWork& ww, int iwvbk, int ctype, int i, int r, int j, float u, float v,
                      float& onset);

// Root-mean-square height, as a share of the breaker height, at which the
// dissipation formulas A and B switch breaking on.
float wave_break_onset_a();
float wave_break_onset_b();

// Exceedance fraction and the breaking rate built on it.
float wave_exceedance(float x);
float wave_exceedance_rate(float hb, float delta, float h, float cpk, float xstep);

// Progress line of the march: screen, and the diagnostic file when it is
// held open (and `to_file` is set).
void wave_progress_line(const std::string& line, bool to_file);

}  // namespace vrx
