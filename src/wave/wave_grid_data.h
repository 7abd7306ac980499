// The wave model's one data set: options, grid, input fields, spectra, cell
// lists, the local grid of the current view pass and the result fields.
//
// Everything lives in the global `wave` (type WAVE_GRID_DATA). The driver
// (wave_model.cpp) sizes the grid fields once per run, when the depth file's
// header gives NI and NJ (WAVE_GRID_ALLOCATE); nothing is allocated after
// that, and every value stays from one call of WAVE_MODEL to the next, which
// is what lets a later coupled call skip the set-up.
//
// Two frames:
//   * the grid's own orientation (the depth file's): dep, dep0, eta, etaf,
//     ucur0, vcur0, frfl, brfl, dxs, dys. Sized NI x NJ of the depth file;
//     their own n1()/n2() give that size even while NI/NJ are exchanged.
//   * the local grid of the pass, turned so that the seaward boundary is
//     column 1 and the march runs towards larger i. `irot` (0..3) is the
//     quarter turns; an odd `irot` exchanges NI and NJ. Local fields are
//     re-dimensioned per pass with Array2::assign to (NI, NJ) (cells) or
//     (NI+1, NJ+1) (nodes): the element count does not change under the
//     exchange, so this never reallocates.
//
//        own grid, irot 1 (lower-right corner is the local origin):
//
//          j ^  +--------+           local (i, j) = own (NI+1-j, i)
//            |  |        |           dtot(i, j)   = dep(NI+1-j, i) + eta_in
//            |  |        | <- local column 1 is the own bottom row
//            |  +--------+
//            +------------> i
//
// All grid fields are 1-based (i, j), i (the column) fastest. Spectral
// tables are spectrum(frequency, direction bin).
#pragma once
#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "base/arrays.h"

namespace vrx {

// Static limits of the data set.
constexpr int WAVE_MAX_GRID = 2500;       // NI, NJ
constexpr int WAVE_MAX_FREQ = 50;         // frequencies of a spectrum
constexpr int WAVE_MAX_DIR = 50;          // direction bins of a spectrum
constexpr int WAVE_MAX_POINTS = 2500;     // boundary points of the multi-point form
constexpr int WAVE_MAX_RUNUP = 150000;    // run-up cells (message value 149999)
constexpr int WAVE_MAX_FWD_RFL = 10000;   // forward reflection cells
constexpr int WAVE_MAX_BWD_RFL = 5000;    // backward reflection cells
constexpr int WAVE_MAX_STRUCT = 4000;     // features, breakwaters, mounds (each)
constexpr int WAVE_NUM_FILES = 20;        // entries of WAVE_FILES

// File-name table of the simulation file, entries 0..19:
// 0 options, 1 depth, 2 current, 3 spectrum, 4 wave field, 5 selected
// heights, 6 selected spectra, 7 nest output, 8 breaking, 9 radiation
// stress, 10 structures, 11 water level, 12 mud, 13 friction, 14 forward
// reflection, 15 backward reflection, 16 second spectrum, 17 wind, 18 XMDF,
// 19 set-up.
using WAVE_FILES = std::array<std::string, WAVE_NUM_FILES>;

struct WAVE_GRID_DATA {
  // ---- Constants (set at every full set-up) ----
  float grav = 9.806f;
  float pi = 3.14159265f, pi2 = 1.57079633f, twopi = 6.28318531f;
  float deg2rad = 0.0174532925f;

  // ---- Run scalars ----
  int itms = 0;     // spectrum counter (nspec)
  int ipass = 0;    // view pass: 0 single, 1 first, 2 second (ispec_sub)
  int irot = 0;     // rotation state of the local grid, 0..3 (icorner)
  int isteer = 0;   // 1 when the simulation file's name is a steering cycle
  int iidate = 0;   // steering cycle number from that name
  WAVE_FILES files;  // WAVE_FILES: the run's file names (sim_names)
  std::array<const char*, WAVE_NUM_FILES> file_keys{};  // the key of a name the default stands for; null when named
  std::array<int, WAVE_NUM_FILES> file_lines{};         // the simulation file's line that named each file (0: default)
  std::string sim_name;  // the simulation file's name as given ("none" without one)

  // ---- Options (WAVE_OPTIONS) ----
  int iprp = 1, icur = 0, ibk = 0, irs = 0, kout = 0, ibnd = 0, iwet = 0, ibf = 0;
  int iark = 0, iarkr = 0;
  float akap = 1.0f, bf = 0.0f, ark = 0.5f, arkr = 0.3f;
  int iwvbk = 0, nonln = 0, igrav = 0, irunup = 0, imud = 0, iwnd = 0;
  int isolv = 0, ixmdf = 0, iproc = 1, iview = 0, iroll = 0;
  int iprpw = 1;  // working copy of iprp for the pass (iprp_run)
  // Selected output cells (|kout| pairs, own-grid indices) and nest points.
  std::vector<int> kout_i, kout_j;  // kout_pts
  int nnest = 0;                    // ninest
  std::vector<int> nest_i, nest_j;

  // ---- Grid (own orientation) ----
  int NI = 0, NJ = 0;       // grid size; exchanged while irot is odd (ni, nj)
  float dx = 0, dy = 0;     // header cell sizes
  float xlen = 0, ylen = 0;
  double x0 = 0, y0 = 0;    // grid origin (xorig, yorig)
  float azimuth = 0;        // grid orientation, degrees (grid_ang)
  float sin_az = 0, cos_az = 1;  // (sin_ang, cos_ang)
  float dmin = 10000, dmax = 0;    // depth range of the grid (dep_max = dmax)
  float dmin1 = 10000, dmax1 = 0;  // raw depth range of column 1 (dmax_grid = dmax1)
  float hsmin = 0.001f;            // calm threshold
  float hbmax1 = 0;                // incident height cap
  Array1<float> dxs, dys;          // cell size per column (NI) and per row (NJ)
  Array2<float> dep;    // depth grid (dep_in before the water level)
  Array2<float> dep0;   // exchange depth: copy of dep, then the coupling's bed
  Array2<float> eta;    // water level of the wave grid (coupling's eta_in field)
  Array2<float> etaf;   // water-level buffer
  Array2<float> ucur0, vcur0;  // current in the grid's own axes (u_in, v_in)
  Array2<float> frfl, brfl;    // forward and backward reflection coefficients

  // ---- File-present flags ----
  bool etafile = false;   // water-level file in use
  bool mudfile = false, fricfile = false;
  int windflag = 0;       // wind file in use (iwnd_fld)
  int wave2 = 0;          // second spectrum file in use
  bool nestfile = false;  // "nest.dat" replaces the spectrum file
  int iblock = 0;         // "block.dat" read for this pass
  int nstout = 0;         // "nst.dat" open for the nest spectra
  int ncycle = 0, icycw = 0, icycs = 0;  // cycle counters
  int npts2 = 1;          // boundary points of the second spectrum file

  // ---- Local grid of the pass ----
  Array2<float> dtot;        // total depth (dep of the numerics)
  Array1<float> dxl, dyl;    // cell sizes along local columns and rows (dxcol, dyrow)
  Array2<int> celltype;      // cell type, -1..9 (itype)
  Array2<float> mud;         // mud field (mud_fld)
  Array2<float> fric;        // friction coefficient (fric_fld)
  float fricmax = 0;
  Array2<float> ucur, vcur;  // current along the local axes
  Array2<float> uwnd, vwnd;  // wind along the local axes (wndx_fld, wndy_fld)
  Array2<float> ucurn, vcurn;  // current at the nodes, (NI+1) x (NJ+1) (ucorn, vcorn)
  Array2<float> dnode;       // total depth at the nodes, (NI+1) x (NJ+1) (dcorn)
  Array1<float> dcmin;       // smallest total depth per column (dmin_col)
  Array1<int> ivar2, ivar3;  // column flags of non-uniform depth (dcol_flag, dcol_flag2)
  Array1<float> dirrow;      // incident direction per seaward row, rad (dir_row)

  // ---- Hand-over to the solver ----
  float dir_bnd = 0;        // incident direction, rad (dir_in)
  int istr = 10000;         // first structure column of the local grid minus 1
  int ni1 = 0, nj1 = 0;     // node counts NI+1, NJ+1
  int nis = 0, njs = 0;     // result grid size
  int ifwd = 0, ibwd = 0;   // reflection switches (irfl_on_fwd, irfl_on_bwd)
  int iopen = 1;            // leading open deep-water columns (icap)
  float hfac = 4.0f;        // height-to-energy scalar

  // ---- Spectrum ----
  int nf = 0, nd = 0;                      // file's counts (nf_in, nd_in)
  std::array<float, WAVE_MAX_FREQ + 2> freq{};   // file's frequencies, 1-based (freq_in)
  int nfw = 0, ndw = 0;                    // working counts (nfreq, ndir)
  std::array<float, WAVE_MAX_FREQ + 2> freqw{};  // working frequencies, 1-based (freq)
  std::array<float, WAVE_MAX_FREQ + 2> dfreq{};  // bin widths, 1-based
  Array2<float> spectrum;  // spectrum(freq, dir), 50 x 50 (spec_in)
  float dth = 0;           // direction bin width, rad (dtheta)
  std::array<float, WAVE_MAX_DIR + 2> theta{}, costh{}, sinth{};  // 1-based (theta, cosm, sinm)
  int mid = 1;             // middle direction bin
  float hs_in = 0;
  float wnd_spd = 0, wnd_dir = 0;  // wind of the spectrum: m/s; deg until conditioning, then rad (wind_u, wind_dir)
  float fp_in = 0;         // peak frequency
  float eta_in = 0;        // water level of the spectrum (wl_rec)
  double index_value = 0;  // the spectrum's index as read
  int idate = 0, itime = 0;  // (idd_hi, idd_lo)
  float fseed = 0;
  int fastflag = 0;        // 2 while fast mode is in force (ifast)
  std::array<float, WAVE_MAX_FREQ + 2> s1d{};
  int ipk = 1;             // peak index of the conditioned list
  int ipkf = 1;            // index of the frequency nearest fp_in (ifp_in)
  float TP = 0, TS = 0;    // peak period and TP/1.05 (tp_bnd = TP)
  float wlen0s = 0;        // 1.56 TS^2 (wlen0)
  float fpm = 0;           // wind-sea peak, rad/s
  std::array<float, WAVE_MAX_DIR + 2> wsw{};  // wind-sea direction weights (wspread)
  float th_mean = 0, hs_orig = 0;
  // Multi-point form.
  int npts = 1;
  float paz = 0;
  std::vector<float> pspec;  // points 2..npts: pspec[((p-1)*50 + (i-1))*50 + (k-1)]
  std::vector<float> px, py, ph, psum, pdir;  // 1-based, npts + 2 entries
  float h_rms = 0;
  // Per seaward row (NJ of the pass).
  Array1<float> rowfac;    // energy factor (bscale)
  // The wind (m/s) whose seed a row of a calm boundary under a wind field
  // takes (its share of the seed laid out in rowfac); 0 for none.
  Array1<float> rowseed;
  // The shape of the seed of such a row whose wind is not the one of the
  // seed laid out in `spectrum`: by bin and row, its energy in the bin over
  // rowfac times the laid-out seed's (1 for the rows of that wind); empty
  // when every row takes the laid-out seed's shape.
  Array2<float> rowshape;
  Array1<float> rowshift;  // direction shift in bins (bshift)
  Array1<float> rowhs;     // incident height (hin_row)

  // ---- Cell lists (own-grid indices) ----
  int nfeat = 0;
  std::vector<int> ifeat, jfeat;
  std::vector<float> dfeat;
  int nrun = 0;
  std::vector<int> irun, jrun;
  std::vector<float> zrun;
  int nbw = 0;
  std::vector<int> ibw, jbw, kbw;
  std::vector<float> vbw, dbw;
  int nmnd = 0;
  std::vector<int> imnd, jmnd, kmnd;
  std::vector<float> zmnd, hmnd;
  std::vector<int> fmnd;
  float eta_prev = 0;
  // Reflection lists (local indices), 1-based vectors of the capacities.
  int nfr = 0;
  std::vector<int> ifr, jfr;  // ijfr
  std::vector<float> afr, cfr;
  int nbr = 0;
  std::vector<int> ibr, jbr;  // ijbr
  std::vector<float> abr, cbr;

  // ---- Result fields (local grid of the pass) ----
  Array2<float> hs_fld, tp_fld, dir_fld;       // forward height, period, direction (deg)
  Array2<float> hb_fld, db_fld, tb_fld;        // backward waves
  Array2<float> hout_fld;                      // output height
  Array2<float> h1st_fld, d1st_fld, t1st_fld;  // first pass of a two-pass record
  Array2<float> hsw_fld, tsw_fld, dsw_fld;     // swell
  Array2<float> hsea_fld, tsea_fld, dsea_fld;  // wind sea
  Array2<int> ibrk;                            // depth-breaking flag
  Array2<float> dbrk_fld;                      // breaking dissipation
  Array2<float> rcel;                          // roller / energy field of the march
  Array2<float> wsxx, wsyy, wsxy;              // radiation stresses
  Array2<float> dwsxx_dx, dwsxy_dx, dwsxy_dy, dwsyy_dy;
  Array2<float> wfx, wfy;                      // wave force
  Array2<float> setup_fld;                     // wave set-up
  float tp_in = 1.0f;                          // period of the last working bin

  // ===== Fields added by the spectral solver (numerics) below this line =====
  // Column state of one solve, sized per solve to the pass's rows and the
  // working frequencies and directions (wave_column.h gives the layouts and
  // accessors; storage only grows, so a run allocates once).
  int col_ld = 0;                  // row stride: rows 0..NJ+1
  int col_nf = 0, col_nd = 0;      // frequency and direction extents of the layouts
  int col_nsys = 0;                // largest system of a column (rows times directions)
  int col_slots = 1;               // work slots: one per thread solving a frequency
  std::vector<float> spec_col;     // energy of the current column (j, f, m)
  std::vector<float> spec_prev;    // previous column, or its per-column increment
  std::vector<float> wk;           // wave number (j, f, m)
  std::vector<float> erow;         // (j, 0..nf): total energy (0) and per frequency
  std::vector<float> erow_prev;    // (j)
  std::vector<float> sig_col, sig_prev;      // relative frequency (j, m); -1 not computed
  std::vector<float> cp_corner, cg_corner;   // corner speeds (c, side, m)
  std::vector<float> hpk_row, slope_row, lpk_row, cpk_row, sigpk_row;  // peak wave per stretch row r
  std::vector<float> khpk_row;     // k h of the peak between the bins per stretch row r
  std::vector<float> hcol_row;     // height of each row in the column finished last
  std::vector<float> fpeak, dpeak_row;       // peak frequency and direction per row
  std::vector<float> fpeak_fine;   // peak frequency between the bins per row (0 none yet)
  std::vector<float> hrow, hstab_row, hsmo_row;  // height measures for the run-up
  std::vector<float> rucoef_row;   // run-up coefficient per row (1.0 until set)
  std::vector<float> wrow_w, wrow_v;          // two work rows of the march
  std::vector<float> hrow1, hrow2;            // two height rows of the statistics
  std::vector<float> wsave, wsum;  // column solve: action before the solve (j, m), (j)
  Array2<int> celltype0;           // the forward cell types at the start of a solve
  // Column system of one stretch and frequency: row p = (j - lo) nd + m.
  std::vector<float> wcoef;        // 5 per row: diagonal, j-1, j+1, m-1, m+1
  std::vector<int> wcol;           // row numbers of the slots (absent outside 1..n)
  std::vector<float> wrhs, wsol, wprev;  // right-hand side, iterate, previous sweep (1-based)
  std::vector<float> wdir;         // working action (j, m) of the column
  std::vector<float> adi_x, adi_xold, adi_d, adi_sjm, adi_sjp, adi_smm, adi_smp, adi_r, adi_p, adi_q;
  std::vector<int> adi_link, adi_first;  // ADI work, kept for the run
  // Spectra at output points (|kout| selected, then nest points) and at
  // backward-reflection cells: (p, f, m), p fastest; wave_spec_pt() reads them.
  int spt_np = 0;
  std::vector<float> spec_pt;
  std::vector<float> spec_rfl;
  // Solve scalars.
  float xstep = 0;      // length of the current march step (m)
  int kstep = 1;        // columns the current march step spans (upstream column i - kstep)
  int xsub = 1;         // sub-steps the along-march transport of the step is solved in
  float xmarch = 0;     // distance of the column being solved from the seaward column,
                        // centre to centre (m)
  int nostep = 0;       // 1 once multi-column steps are off for the solve
  int ibwd_run = 0;     // 1 while the backward sweep runs (ibwd of the march)
  int ibwd_brk = 0;     // 1 from the start of the backward sweep
  int istr_seen = 0;    // 1 once a structure of type 1..5 acted in the record
  int jc_row = 1;       // row of the largest height in the last processed column
  int runup_flagged = 0;  // the last column processed wetted run-up cells
  Array2<float> eflux_x, eflux_y;  // wave energy flux along and across the march (ibk 2, 3)
};

inline WAVE_GRID_DATA wave;

// Resets the data set to its program-start values.
void WAVE_GRID_DEFAULTS();
// Sizes every grid field for a grid of ni x nj cells (own orientation) and
// the lists to their capacities. Called once per run by the set-up.
void WAVE_GRID_ALLOCATE(int ni, int nj);
// Re-dimensions every local field to the pass's NI x NJ when the orientation
// changed (no reallocation; the fields are then cleared).
void WAVE_LOCAL_SHAPE();

// Local (column, row) of own-grid cell (i, j) under irot; ni, nj are the local sizes.
inline void wave_local_of(int irot, int ni, int nj, int i, int j, int& c, int& r) {
  switch (irot & 3) {
    case 0: c = i; r = j; break;
    case 1: c = j; r = nj + 1 - i; break;
    case 2: c = ni + 1 - i; r = nj + 1 - j; break;
    default: c = ni + 1 - j; r = i; break;
  }
}
// Own-grid cell (i, j) of local cell (c, r); ni0, nj0 are the own sizes.
inline void wave_own_of(int irot, int ni0, int nj0, int c, int r, int& i, int& j) {
  switch (irot & 3) {
    case 0: i = c; j = r; break;
    case 1: i = ni0 + 1 - r; j = c; break;
    case 2: i = ni0 + 1 - c; j = nj0 + 1 - r; break;
    default: i = r; j = nj0 + 1 - c; break;
  }
}

}  // namespace vrx
