// The spectral wave solver: the steady wave-action balance with currents,
// marched column by column over the local grid of a view pass.
//
// The driver calls, for every spectrum and view pass, on the data set of
// wave_grid_data.h:
//   WAVE_BOUNDARY_SPECTRUM   lays the incident table on the seaward rows
//   WAVE_SPECTRUM_SOLVE      marches the wave-action balance over the columns:
//                            per column the column solve (kinematics, the
//                            system of each wet stretch and frequency, its
//                            solver), structures, column statistics,
//                            radiation stresses, set-up and run-up; then the
//                            backward reflection sweep when it is on
//   WAVE_RADSTRESS_FORCE     the wave force from the radiation stresses (irs > 0)
//
// Frame: i the column along the march (1 seaward), j the row across it;
// directions in radians from the marching direction, bins m = 1..ndw over
// the half plane. Energy (spec_col) and action (energy over the relative
// frequency, wdir) are distinct: the column solve converts before the system
// build and back after the solve.
//
// Gravity: the system build uses the stored `grav` (9.806); the dispersion
// relation, the radiation stresses and the bore formula the literal 9.806;
// the breaking building blocks carry constants formed with 9.81.
#pragma once

namespace vrx {

struct WaveWork;

// ---- Entry points of the driver ----
void WAVE_BOUNDARY_SPECTRUM();
// The wind sea that seeds a calm boundary under a wind of `speed` m/s: its
// limit frequency (Hz), below which its density falls as
// exp(-0.74 (flim/f)^4), and the share of its full level it holds.
float wave_seed_limit(float speed);
float wave_seed_share(float speed);
// iopen: the leading columns of open deep water, read only.
void WAVE_SPECTRUM_SOLVE(int& iopen);
void WAVE_RADSTRESS_FORCE();

// Depths of the cell corners from the cell depths (dtot to dnode): the mean
// of the wet cells around each corner, land left out.
void wave_node_depths();

// ---- Building blocks (plain values; also used by the flow side) ----
// Wave number k, relative frequency sigma, phase and group speed of a
// component of absolute angular frequency omega in direction theta over
// depth h (> 0) in the current (u, v).
void WAVE_DISPERSION(float theta, float h, float u, float v, float omega, float& cp, float& cg,
                     float& sigma, float& k);
// Breaker height for depth h and wave number k (the slope is not used).
float WAVE_BREAKER_HEIGHT(float h, float slope, float k);
// Breaking fraction q, dissipation d (<= 0), flag and rate for breaker
// height hb, root-mean-square height h and peak frequency fp (Hz).
void WAVE_BREAK_DISS_A(float hb, float h, float fp, float& q, float& d, int& flag, float& rate);
// The same with the error-function fraction over the depth.
void WAVE_BREAK_DISS_B(float depth, float hb, float h, float fp, float& q, float& d, int& flag,
                       float& rate);

// ---- Column solve and its parts ----
void WAVE_COLUMN_SOLVE(int i, int icap);
void WAVE_KINEMATICS(const WaveWork& ww, int i, int jstart, int jend, int ifr);
void WAVE_CORNER_KINEMATICS(const WaveWork& ww, int i, int jstart, int jend, float f);
// Builds the system of rows jstart..jend of column i for frequency f (Hz,
// bin width df, index ifr); returns the number of rows n.
void WAVE_COLUMN_ASSEMBLE(const WaveWork& ww, int i, int jstart, int jend, int& n, float f, float df, int ifr,
                          int icap);
float WAVE_RFL_COEF(int i, int j);
float WAVE_RFL_ANGLE(int i, int j);

// Linear solvers of the column system (ierr: 1 a diagonal slot naming
// another row, 2 the iteration limit; left unchanged on success).
void GSR(const WaveWork& ww, int i, int lo, int hi, int n, int& ierr);
void GSM(const WaveWork& ww, int i, int lo, int hi, int n, int& ierr);
void ADI(const WaveWork& ww, int i, int lo, int hi, int n, int& ierr);

// ---- Breaking formulas of one stretch row (B first; by the option iwvbk) ----
void WAVE_BREAK_HB_DEEP(const WaveWork& ww, float& b, int ctype, int i, int r, int j, float u, float v);
void WAVE_BREAK_HB_LOCAL(const WaveWork& ww, float& b, int ctype, int i, int r, int j);
void WAVE_BREAK_BORE(const WaveWork& ww, float& b, int ctype, int i, int r, int j);
void WAVE_BREAK_DISS_EVAL1(const WaveWork& ww, float& b, int ctype, int i, int r, int j);
void WAVE_BREAK_DISS_EVAL2(const WaveWork& ww, float& b, int ctype, int i, int r, int j);

// ---- Per-column fields of the march ----
void WAVE_COLUMN_RADSTRESS(int i);
void WAVE_FLUX_SPECTRAL(int i);
void WAVE_FLUX_BULK(int i);
// The breaking dissipation (dbrk_fld, <= 0) implied by the converging part
// of the energy-flux fields, times g; with ibk 2 or 3 the march ends with it.
void WAVE_FLUX_DIVERGENCE();

// Spectral density at output point p (|kout| selected points first, then the
// nest points), frequency f and direction bin m of the last solve.
float wave_spec_pt(int p, int f, int m);

}  // namespace vrx
